#include "platform/grid/AdvStringGrid.h"

#include <cmath>

#include "platform/Variant.h"

namespace qyv {

TAdvStringGrid::TAdvStringGrid(QObject* parent) : QObject(parent) {}

TAdvStringGrid::RowData TAdvStringGrid::newRow() const {
  RowData r;
  r.cells.resize(static_cast<size_t>(colCount_));
  return r;
}

void TAdvStringGrid::touchCells(int r1, int r2) {
  if (updating_) { pendingCells_ = true; return; }
  emit cellsChanged(r1, r2);
}

void TAdvStringGrid::touchLayout() {
  if (updating_) { pendingLayout_ = true; return; }
  emit layoutChanged();
}

void TAdvStringGrid::EndUpdate() {
  if (updating_ > 0 && --updating_ == 0) {
    if (pendingLayout_) emit layoutChanged();
    else if (pendingCells_) emit cellsChanged(0, RowCount() - 1);
    pendingLayout_ = pendingCells_ = false;
  }
}

void TAdvStringGrid::SetColCount(int Value) {
  Value = std::max(0, Value);
  if (Value == colCount_) return;
  colCount_ = Value;
  for (RowData& r : rows_) r.cells.resize(static_cast<size_t>(Value));
  colWidths_.resize(static_cast<size_t>(Value), -1);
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
  if (Value < RowCount()) RemoveRows(Value, RowCount() - Value);
  else InsertRows(RowCount(), Value - RowCount());
}

QString TAdvStringGrid::Cells(int ACol, int ARow) const {
  return inside(ACol, ARow) ? rows_[static_cast<size_t>(ARow)].cells[static_cast<size_t>(ACol)].text : QString();
}

void TAdvStringGrid::SetCells(int ACol, int ARow, const QString& Value) {
  if (!inside(ACol, ARow)) return;
  rows_[static_cast<size_t>(ARow)].cells[static_cast<size_t>(ACol)].text = Value;
  touchCells(ARow, ARow);
}

TCellProperties& TAdvStringGrid::GetCellProperties(int ACol, int ARow) {
  if (!inside(ACol, ARow)) {
    scratch_ = TCellProperties();
    return scratch_;
  }
  touchCells(ARow, ARow);  // the caller may change what it gets
  return rows_[static_cast<size_t>(ARow)].cells[static_cast<size_t>(ACol)].props;
}

const TCellProperties& TAdvStringGrid::CellProperties(int ACol, int ARow) const {
  static const TCellProperties kDefault;
  return inside(ACol, ARow) ? rows_[static_cast<size_t>(ARow)].cells[static_cast<size_t>(ACol)].props : kDefault;
}

void TAdvStringGrid::SetCellProperties(int ACol, int ARow, const TCellProperties& Value) {
  if (!inside(ACol, ARow)) return;
  rows_[static_cast<size_t>(ARow)].cells[static_cast<size_t>(ACol)].props = Value;
  touchCells(ARow, ARow);
}

int TAdvStringGrid::RowHeights(int ARow) const {
  if (ARow < 0 || ARow >= RowCount()) return DefaultRowHeight;
  const int h = rows_[static_cast<size_t>(ARow)].height;
  return h < 0 ? DefaultRowHeight : h;
}

void TAdvStringGrid::SetRowHeights(int ARow, int Value) {
  if (ARow < 0 || ARow >= RowCount()) return;
  rows_[static_cast<size_t>(ARow)].height = std::max(0, Value);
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
  if (SpanX < 1 || SpanY < 1 || (SpanX == 1 && SpanY == 1) || !inside(ACol, ARow)) return;
  QRect area(ACol, ARow, std::min(SpanX, colCount_ - ACol), std::min(SpanY, RowCount() - ARow));
  for (int i = merges_.size() - 1; i >= 0; --i)
    if (merges_[i].intersects(area)) merges_.removeAt(i);
  merges_.append(area);
  touchLayout();
}

void TAdvStringGrid::SplitCells(int ACol, int ARow) {
  for (int i = 0; i < merges_.size(); ++i)
    if (merges_[i].contains(ACol, ARow)) {
      merges_.removeAt(i);
      touchLayout();
      return;
    }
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
  rows_.insert(rows_.begin() + ARow, static_cast<size_t>(Count), newRow());
  for (QRect& m : merges_) {
    if (ARow <= m.top()) m.translate(0, Count);
    else if (ARow <= m.bottom()) m.setBottom(m.bottom() + Count);
  }
  touchLayout();
}

void TAdvStringGrid::RemoveRows(int ARow, int Count) {
  if (ARow < 0 || ARow >= RowCount() || Count <= 0) return;
  Count = std::min(Count, RowCount() - ARow);
  const int last = ARow + Count - 1;
  rows_.erase(rows_.begin() + ARow, rows_.begin() + ARow + Count);
  for (int i = merges_.size() - 1; i >= 0; --i) {
    QRect& m = merges_[i];
    if (last < m.top()) {
      m.translate(0, -Count);
      continue;
    }
    if (ARow > m.bottom()) continue;
    const int top = std::min(m.top(), ARow);
    const int bottom = m.bottom() > last ? m.bottom() - Count : ARow - 1;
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
  for (RowData& r : rows_) r = newRow();
  std::fill(colWidths_.begin(), colWidths_.end(), -1);
  merges_.clear();
  touchLayout();
}

void TAdvStringGrid::CopyRowFrom(const TAdvStringGrid& Source, int SourceRow, int DestRow) {
  if (DestRow < 0 || DestRow >= RowCount()) return;
  RowData& d = rows_[static_cast<size_t>(DestRow)];
  for (int c = 0; c < colCount_; ++c) {
    d.cells[static_cast<size_t>(c)].text = Source.Cells(c, SourceRow);
    d.cells[static_cast<size_t>(c)].props = Source.CellProperties(c, SourceRow);
  }
  d.height = Source.RowHeights(SourceRow);
  touchLayout();
}

bool TAdvStringGrid::SetRow(int Value) {
  Value = std::clamp(Value, 0, std::max(0, RowCount() - 1));
  if (Value == row_) return true;
  bool allow = true;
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
  SetCol(ACol);
  SetRow(ARow);
}

QString TAdvStringGrid::FormatFloat(double Value) const {
  int decimals = 2;
  bool grouped = false;
  const QString f = FloatFormat.trimmed();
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
  t.remove(formatSettings().thousandSeparator);
  t.remove(QLatin1Char(' '));
  return parseDecimal(t);
}

}  // namespace qyv
