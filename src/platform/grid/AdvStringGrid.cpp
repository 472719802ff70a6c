/*
 * Holds a sparse string grid. rows_ maps a row index to its height, properties and cells, and each
 * row's cells are kept sorted by column. Column widths and properties are vectors of colCount_
 * entries, and merged areas are QRects in grid coordinates. A cell's look comes from its own
 * properties, else its row's, else its column's, else DefaultCellProperties. Changes emit
 * cellsChanged or layoutChanged, and between BeginUpdate and EndUpdate they are only flagged and
 * then sent once. The cursor row may be refused through OnRowChanging.
 */
#include "platform/grid/AdvStringGrid.h"

#include <cmath>

#include "platform/Variant.h"

namespace qyv {

TAdvStringGrid::TAdvStringGrid(QObject* parent) : QObject(parent) {}

void TAdvStringGrid::touchCells(int r1, int r2) {
  // While an update is open the change is only remembered, and EndUpdate emits it.
  if (updating_) { pendingCells_ = true; return; }
  emit cellsChanged(r1, r2);
}

void TAdvStringGrid::touchLayout() {
  if (updating_) { pendingLayout_ = true; return; }
  emit layoutChanged();
}

void TAdvStringGrid::EndUpdate() {
  // Updates nest through a counter, and only the outermost EndUpdate emits. Unbalanced calls are
  // ignored. A layout change covers cell changes, so at most one signal is sent.
  if (updating_ > 0 && --updating_ == 0) {
    if (pendingLayout_) emit layoutChanged();
    else if (pendingCells_) emit cellsChanged(0, RowCount() - 1);
    pendingLayout_ = pendingCells_ = false;
  }
}

const TAdvStringGrid::CellData* TAdvStringGrid::findCell(int c, int r) const {
  const auto row = rows_.find(r);
  if (row == rows_.end()) return nullptr;
  const auto& cells = row->second.cells;
  // Binary search over the cells. It relies on cellAt always inserting at the sorted position.
  const auto it = std::lower_bound(cells.begin(), cells.end(), c, [](const CellData& d, int k) { return d.col < k; });
  return it != cells.end() && it->col == c ? &*it : nullptr;
}

TAdvStringGrid::CellData& TAdvStringGrid::cellAt(int c, int r) {
  // Unlike findCell, this creates the row entry and the cell when they are absent.
  auto& cells = rows_[r].cells;
  auto it = std::lower_bound(cells.begin(), cells.end(), c, [](const CellData& d, int k) { return d.col < k; });
  if (it == cells.end() || it->col != c) {
    it = cells.insert(it, CellData());
    it->col = c;
  }
  return *it;
}

const TCellProperties& TAdvStringGrid::fallback(const RowData* row, int c) const {
  // Row properties win over column properties, so a row format hides column formats in that row.
  if (row && row->props) return *row->props;
  if (c >= 0 && c < colCount_ && colProps_[static_cast<size_t>(c)]) return *colProps_[static_cast<size_t>(c)];
  return DefaultCellProperties;
}

void TAdvStringGrid::moveRows(int from, int by) {
  std::vector<std::map<int, RowData>::node_type> moved;
  // All nodes from the start row on are taken out before any key changes, so a shifted key never
  // collides with a row not yet moved. Node handles move the RowData without copying it.
  for (auto it = rows_.lower_bound(from); it != rows_.end();) moved.push_back(rows_.extract(it++));
  for (auto& node : moved) {
    node.key() += by;
    rows_.insert(std::move(node));
  }
}

void TAdvStringGrid::SetColCount(int Value) {
  Value = std::max(0, Value);
  if (Value == colCount_) return;
  colCount_ = Value;
  for (auto it = rows_.begin(); it != rows_.end();) {
    auto& cells = it->second.cells;
    // Cells at or past the new count go, and so do rows left with nothing stored. UsedRows then
    // stops reporting them.
    cells.erase(std::lower_bound(cells.begin(), cells.end(), Value, [](const CellData& d, int k) { return d.col < k; }),
                cells.end());
    if (cells.empty() && it->second.height < 0 && !it->second.props) it = rows_.erase(it);
    else ++it;
  }
  colWidths_.resize(static_cast<size_t>(Value), -1);
  colProps_.resize(static_cast<size_t>(Value));
  // Merges are walked backwards so removeAt does not skip entries. A merge that starts past the
  // last column is removed, and one that crosses it is cut.
  for (int i = merges_.size() - 1; i >= 0; --i) {
    QRect& m = merges_[i];
    if (m.left() >= Value) merges_.removeAt(i);
    else if (m.right() >= Value) m.setRight(Value - 1);
  }
  if (col_ >= Value) col_ = std::max(0, Value - 1);
  touchLayout();
}

void TAdvStringGrid::SetRowCount(int Value) {
  Value = std::max(0, Value);
  if (Value == RowCount()) return;
  // Rows are changed through RemoveRows and InsertRows so that stored rows, merges and the cursor
  // shift with them.
  if (Value < RowCount()) RemoveRows(Value, RowCount() - Value);
  else InsertRows(RowCount(), Value - RowCount());
}

QString TAdvStringGrid::Cells(int ACol, int ARow) const {
  const CellData* d = inside(ACol, ARow) ? findCell(ACol, ARow) : nullptr;
  return d ? d->text : QString();
}

void TAdvStringGrid::SetCells(int ACol, int ARow, const QString& Value) {
  if (!inside(ACol, ARow)) return;
  // Keeps the map sparse: an empty text on an absent cell creates nothing and sends no signal.
  if (Value.isEmpty() && !findCell(ACol, ARow)) return;  // nothing to keep
  cellAt(ACol, ARow).text = Value;
  touchCells(ARow, ARow);
}

bool TAdvStringGrid::IsNumberCell(int ACol, int ARow) const {
  const CellData* d = inside(ACol, ARow) ? findCell(ACol, ARow) : nullptr;
  return d && d->number;
}

void TAdvStringGrid::SetNumberCell(int ACol, int ARow, bool Value) {
  if (!inside(ACol, ARow)) return;
  if (!Value && !findCell(ACol, ARow)) return;
  cellAt(ACol, ARow).number = Value;
}

TCellProperties& TAdvStringGrid::GetCellProperties(int ACol, int ARow) {
  if (!inside(ACol, ARow)) {
    // Out of range, a scratch copy is reset and returned, so edits through it are lost.
    scratch_ = TCellProperties();
    return scratch_;
  }
  touchCells(ARow, ARow);  // the caller may change what it gets
  CellData& d = cellAt(ACol, ARow);
  // The first write gives the cell its own copy of the properties it showed, so an edit changes
  // only this cell.
  if (!d.props) d.props = fallback(&rows_[ARow], ACol);
  return *d.props;
}

const TCellProperties& TAdvStringGrid::CellProperties(int ACol, int ARow) const {
  static const TCellProperties kDefault;
  if (!inside(ACol, ARow)) return kDefault;
  const auto row = rows_.find(ARow);
  const RowData* r = row == rows_.end() ? nullptr : &row->second;
  const CellData* d = r ? findCell(ACol, ARow) : nullptr;
  return d && d->props ? *d->props : fallback(r, ACol);
}

void TAdvStringGrid::SetCellProperties(int ACol, int ARow, const TCellProperties& Value) {
  if (!inside(ACol, ARow)) return;
  cellAt(ACol, ARow).props = Value;
  touchCells(ARow, ARow);
}

void TAdvStringGrid::SetRowProperties(int ARow, const TCellProperties& Value) {
  if (ARow < 0 || ARow >= RowCount()) return;
  rows_[ARow].props = Value;
  touchCells(ARow, ARow);
}

void TAdvStringGrid::SetColProperties(int ACol, const TCellProperties& Value) {
  if (ACol < 0 || ACol >= colCount_) return;
  colProps_[static_cast<size_t>(ACol)] = Value;
  // Column properties can change how every row looks. With no rows this emits the range 0..-1.
  touchCells(0, RowCount() - 1);
}

const TCellProperties* TAdvStringGrid::RowProperties(int ARow) const {
  const auto row = rows_.find(ARow);
  return row != rows_.end() && row->second.props ? &*row->second.props : nullptr;
}

const TCellProperties* TAdvStringGrid::ColProperties(int ACol) const {
  return ACol >= 0 && ACol < colCount_ && colProps_[static_cast<size_t>(ACol)] ? &*colProps_[static_cast<size_t>(ACol)]
                                                                               : nullptr;
}

std::vector<int> TAdvStringGrid::UsedRows() const {
  std::vector<int> out;
  out.reserve(rows_.size());
  // Ascending, as the map is ordered. Rows holding only a height or properties count too.
  for (const auto& [r, data] : rows_) out.push_back(r);
  return out;
}

std::vector<int> TAdvStringGrid::UsedCols(int ARow) const {
  std::vector<int> out;
  const auto row = rows_.find(ARow);
  if (row != rows_.end())
    for (const CellData& d : row->second.cells) out.push_back(d.col);
  return out;
}

int TAdvStringGrid::RowHeights(int ARow) const {
  const auto row = rows_.find(ARow);
  return row == rows_.end() || row->second.height < 0 ? DefaultRowHeight : row->second.height;
}

void TAdvStringGrid::SetRowHeights(int ARow, int Value) {
  if (ARow < 0 || ARow >= RowCount()) return;
  // Negative heights become 0, which marks the row as hidden. A height below zero in RowData means
  // "use the default".
  rows_[ARow].height = std::max(0, Value);
  touchLayout();
}

int TAdvStringGrid::ColWidths(int ACol) const {
  if (ACol < 0 || ACol >= colCount_) return DefaultColWidth;
  const int w = colWidths_[static_cast<size_t>(ACol)];
  return w < 0 ? DefaultColWidth : w;
}

void TAdvStringGrid::SetColWidths(int ACol, int Value) {
  if (ACol < 0 || ACol >= colCount_) return;
  colWidths_[static_cast<size_t>(ACol)] = std::max(0, Value);
  touchLayout();
}

void TAdvStringGrid::MergeCells(int ACol, int ARow, int SpanX, int SpanY) {
  // Spans of 1 by 1, spans below 1 and starts outside the grid are ignored.
  if (SpanX < 1 || SpanY < 1 || (SpanX == 1 && SpanY == 1) || !inside(ACol, ARow)) return;
  // The area is clipped to the grid. MergeCells(2, 3, 4, 2) on 5 columns gives a width of 3.
  // Earlier merges that overlap it are removed.
  QRect area(ACol, ARow, std::min(SpanX, colCount_ - ACol), std::min(SpanY, RowCount() - ARow));
  for (int i = merges_.size() - 1; i >= 0; --i)
    if (merges_[i].intersects(area)) merges_.removeAt(i);
  merges_.append(area);
  touchLayout();
}

bool TAdvStringGrid::IsMergedCell(int ACol, int ARow) const {
  for (const QRect& m : merges_)
    if (m.contains(ACol, ARow)) return true;
  return false;
}

bool TAdvStringGrid::IsBaseCell(int ACol, int ARow) const {
  for (const QRect& m : merges_)
    if (m.left() == ACol && m.top() == ARow) return true;
  return false;
}

QRect TAdvStringGrid::MergedArea(int ACol, int ARow) const {
  for (const QRect& m : merges_)
    if (m.contains(ACol, ARow)) return m;
  return QRect(ACol, ARow, 1, 1);
}

void TAdvStringGrid::InsertRows(int ARow, int Count) {
  if (Count <= 0) return;
  ARow = std::clamp(ARow, 0, RowCount());
  moveRows(ARow, Count);
  rowCount_ += Count;
  for (QRect& m : merges_) {
    // Inserting at or above a merge moves it down, and inserting inside it grows it. Rows 2..4
    // with 2 rows inserted at 3 become 2..6.
    if (ARow <= m.top()) m.translate(0, Count);
    else if (ARow <= m.bottom()) m.setBottom(m.bottom() + Count);
  }
  touchLayout();
}

void TAdvStringGrid::RemoveRows(int ARow, int Count) {
  if (ARow < 0 || ARow >= RowCount() || Count <= 0) return;
  Count = std::min(Count, RowCount() - ARow);
  const int last = ARow + Count - 1;
  rows_.erase(rows_.lower_bound(ARow), rows_.upper_bound(last));
  moveRows(last + 1, -Count);
  rowCount_ -= Count;
  for (int i = merges_.size() - 1; i >= 0; --i) {
    QRect& m = merges_[i];
    if (last < m.top()) {
      m.translate(0, -Count);
      continue;
    }
    if (ARow > m.bottom()) continue;
    const int top = std::min(m.top(), ARow);
    // What is left of a merge keeps its top row, or starts at ARow if that was inside it. For rows
    // 2..6 with 3..4 removed the result is 2..4. For rows 4..6 with 2..5 removed it is 2..2.
    const int bottom = m.bottom() > last ? m.bottom() - Count : ARow - 1;
    // A merge reduced to a single cell is dropped. A one-row merge wider than one column stays.
    if (bottom < top || (bottom == top && m.width() == 1)) {
      merges_.removeAt(i);
      continue;
    }
    m.setTop(top);
    m.setBottom(bottom);
  }
  if (row_ >= RowCount()) row_ = std::max(0, RowCount() - 1);
  touchLayout();
}

void TAdvStringGrid::Clear() {
  rows_.clear();
  // Row and column counts, DefaultRowHeight, PrintSettings and the cursor are kept.
  std::fill(colWidths_.begin(), colWidths_.end(), -1);
  std::fill(colProps_.begin(), colProps_.end(), std::nullopt);
  DefaultCellProperties = TCellProperties();
  merges_.clear();
  touchLayout();
}

void TAdvStringGrid::CopyRowFrom(const TAdvStringGrid& Source, int SourceRow, int DestRow) {
  if (DestRow < 0 || DestRow >= RowCount()) return;
  RowData d;
  // The source's height is stored explicitly, even when it is only the source's default.
  d.height = Source.RowHeights(SourceRow);
  // The source's cells as they look there; a cell that looks like the
  // destination's own fallback is not kept.
  for (int c = 0; c < colCount_; ++c) {
    CellData cell;
    cell.col = c;
    cell.text = Source.Cells(c, SourceRow);
    cell.number = Source.IsNumberCell(c, SourceRow);
    const TCellProperties& props = Source.CellProperties(c, SourceRow);
    // Comparison is against the destination's column or default look, since the new row has no
    // properties. The destination row's own properties and columns past colCount_ are not carried
    // over.
    if (!(props == fallback(nullptr, c))) cell.props = props;
    if (!cell.text.isEmpty() || cell.props || cell.number) d.cells.push_back(std::move(cell));
  }
  rows_[DestRow] = std::move(d);
  touchLayout();
}

bool TAdvStringGrid::SetRow(int Value) {
  Value = std::clamp(Value, 0, std::max(0, RowCount() - 1));
  if (Value == row_) return true;
  bool allow = true;
  // The handler sees the old and the clamped new row and can refuse. The row then stays and false
  // is returned.
  if (OnRowChanging) OnRowChanging(row_, Value, allow);
  if (!allow) return false;
  row_ = Value;
  emit cursorChanged(col_, row_);
  return true;
}

void TAdvStringGrid::SetCol(int Value) {
  Value = std::clamp(Value, 0, std::max(0, colCount_ - 1));
  if (Value == col_) return;
  col_ = Value;
  emit cursorChanged(col_, row_);
}

void TAdvStringGrid::FocusCell(int ACol, int ARow) {
  // The column moves first, so it changes even when OnRowChanging refuses the row.
  SetCol(ACol);
  SetRow(ARow);
}

QString TAdvStringGrid::FormatFloat(double Value) const { return qyv::FormatFloat(FloatFormat, Value); }

QString FormatFloat(const QString& Format, double Value) {
  int decimals = 2;
  bool grouped = false;
  const QString f = Format.trimmed();
  // Only "%…f"-like texts are read. The last character 'n' turns on grouping, and the digits
  // between "." and it give the decimals (0..15). "%.3n" gives 3 decimals with groups, and
  // anything else gives 2 decimals without groups.
  if (f.startsWith(QLatin1Char('%')) && f.size() >= 2) {
    const QChar kind = f.at(f.size() - 1);
    grouped = kind == QLatin1Char('n');
    const int dot = f.indexOf(QLatin1Char('.'));
    if (dot > 0) {
      bool ok = false;
      const int d = f.mid(dot + 1, f.size() - dot - 2).toInt(&ok);
      if (ok && d >= 0 && d <= 15) decimals = d;
    }
  }
  if (!std::isfinite(Value)) return QString();
  // The absolute value is formatted so that the sign can be added only when some digit is not
  // zero. -0.001 with 2 decimals gives "0.00", not "-0.00".
  QString s = QString::number(std::fabs(Value), 'f', decimals);
  QString intPart = s, frac;
  const int p = s.indexOf(QLatin1Char('.'));
  if (p >= 0) {
    intPart = s.left(p);
    frac = s.mid(p + 1);
  }
  if (grouped) {
    QString g;
    const int n = intPart.size();
    for (int i = 0; i < n; ++i) {
      // A separator goes before each digit with a multiple of three digits after it. "1234567"
      // becomes "1 234 567" with a space as the separator.
      if (i > 0 && (n - i) % 3 == 0) g += formatSettings().thousandSeparator;
      g += intPart.at(i);
    }
    intPart = g;
  }
  s = intPart;
  if (!frac.isEmpty()) s += formatSettings().decimalSeparator + frac;
  bool zero = true;
  for (QChar c : s)
    if (c.isDigit() && c != QLatin1Char('0')) zero = false;
  if (Value < 0 && !zero) s.prepend(QLatin1Char('-'));
  return s;
}

double TAdvStringGrid::Floats(int ACol, int ARow) const {
  QString t = Cells(ACol, ARow);
  // The thousand separators and spaces that FormatFloat may add are removed before parsing.
  t.remove(formatSettings().thousandSeparator);
  t.remove(QLatin1Char(' '));
  return parseDecimal(t);
}

}  // namespace qyv
