/*
 * Shows the grid in a QTableView and holds the free drawing functions that take a unit (pixels per
 * line width) instead of a view. The model answers texts, fonts, colours and alignment from the
 * grid's properties and turns cellsChanged into dataChanged. syncLayout rebuilds widths, heights,
 * hidden sections, spans and the current index at each layoutChanged. The delegate paints each
 * cell's fill, then its text or the part of a neighbour's text that spills into it, then its
 * borders. A click moves the grid's cursor through FocusCell, and the grid's cursor moves the
 * view's current index; syncing_ keeps the two from echoing.
 */
#include "platform/grid/AdvStringGridView.h"

#include <QHeaderView>
#include <QPainter>
#include <QtMath>
#include <QTextLayout>
#include <QTextOption>

namespace qyv {

QFont cellFont(const TCellProperties& p) {
  // The templates' fonts, where the machine lacks them, by the fonts of the
  // same metrics, so that texts take the widths the workbook gave them.
  static const bool substituted = [] {
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    return true;
  }();
  Q_UNUSED(substituted);
  QFont f(p.FontName);
  // A size of 0 or less draws at 10 points.
  f.setPointSizeF(p.FontSize > 0 ? p.FontSize : 10.0);
  f.setBold(p.Bold);
  f.setItalic(p.Italic);
  f.setUnderline(p.Underline);
  f.setStrikeOut(p.StrikeOut);
  return f;
}

TAdvStringGridModel::TAdvStringGridModel(TAdvStringGrid* grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid) {
  connect(grid_, &TAdvStringGrid::cellsChanged, this, [this](int r1, int r2) {
    // An empty grid has no valid index to report.
    if (grid_->RowCount() == 0 || grid_->ColCount() == 0) return;
    // Rows from the signal are clamped into the grid: cellsChanged(-1, 1000) on 50 rows reports
    // rows 0 to 49 across all columns.
    r1 = std::clamp(r1, 0, grid_->RowCount() - 1);
    r2 = std::clamp(r2, r1, grid_->RowCount() - 1);
    emit dataChanged(index(r1, 0), index(r2, grid_->ColCount() - 1));
  });
}

void TAdvStringGridModel::reset() {
  // A reset with nothing in between makes the view read the counts again and drop every index.
  beginResetModel();
  endResetModel();
}

int TAdvStringGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_->RowCount();
}

int TAdvStringGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_->ColCount();
}

QVariant TAdvStringGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Properties come through the grid's fallback (cell, row, column, default), so each role matches
  // what the cell shows.
  const TCellProperties& p = grid_->CellProperties(index.column(), index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return grid_->Cells(index.column(), index.row());
    case Qt::FontRole: return cellFont(p);
    // An invalid colour gives no value, so the view uses its palette.
    case Qt::BackgroundRole: return p.BrushColor.isValid() ? QVariant(p.BrushColor) : QVariant();
    case Qt::ForegroundRole: return p.FontColor.isValid() ? QVariant(p.FontColor) : QVariant();
    case Qt::TextAlignmentRole: return static_cast<int>(p.Alignment);
    default: return {};
  }
}

Qt::ItemFlags TAdvStringGridModel::flags(const QModelIndex& index) const {
  // Without ItemIsEditable, Qt's own editors never open; editing goes through the edit view's
  // editors.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

namespace {

void drawBorder(QPainter* p, const TCellBorder& b, QPointF a, QPointF z, bool vertical, double unit) {
  // Style 0 draws nothing. Styles 2, 8, 10 and 12 are 2 units wide and style 5 is 3; the rest are
  // 1. Styles 3 and 8 are dashed, 4 and 7 dotted, 9 and 10 dash-dot, and 11 to 13 dash-dot-dot.
  if (b.Style == 0) return;
  QPen pen(b.Color.isValid() ? b.Color : QColor(Qt::black));
  // Flat caps keep a line from running past the cell's corner.
  pen.setCapStyle(Qt::FlatCap);
  qreal w = 1;
  switch (b.Style) {
    case 2: case 8: case 10: case 12: w = 2; break;
    case 5: w = 3; break;
    default: break;
  }
  switch (b.Style) {
    case 3: case 8: pen.setStyle(Qt::DashLine); break;
    case 4: case 7: pen.setStyle(Qt::DotLine); break;
    case 9: case 10: pen.setStyle(Qt::DashDotLine); break;
    case 11: case 12: case 13: pen.setStyle(Qt::DashDotDotLine); break;
    default: break;
  }
  pen.setWidthF(w * unit);
  p->setPen(pen);
  // The double line is two lines one unit wide, the second 2 units to the right of or below the
  // first: with unit 1, a bottom edge at y 19.5 draws at 19.5 and 21.5.
  if (b.Style == 6) {  // double line
    pen.setWidthF(unit);
    p->setPen(pen);
    const QPointF d = vertical ? QPointF(2 * unit, 0) : QPointF(0, 2 * unit);
    p->drawLine(a, z);
    p->drawLine(a + d, z + d);
    return;
  }
  p->drawLine(a, z);
}

}  // namespace

namespace {

// The rect of a text inside its cell: the paddings and the indent.
QRect textRect(const TCellProperties& p, const QFontMetrics& fm, const QRect& rect, double unit) {
  // Indent 2 with a '0' 7 px wide moves the text 42 px: from the right edge for right-aligned
  // text, else from the left. Paddings are 2 units at the sides and 1 unit above and below.
  const int indentPx = p.Indent * 3 * fm.horizontalAdvance(QLatin1Char('0'));
  const int padX = qRound(2 * unit), padY = qRound(unit);
  QRect tr = rect.adjusted(padX, padY, -padX, -padY);
  if (p.Alignment & Qt::AlignRight) tr.adjust(0, 0, -indentPx, 0);
  else tr.adjust(indentPx, 0, 0, 0);
  return tr;
}

// Wrapped texts break at word boundaries and, as a workbook breaks them,
// inside a word longer than the line.
QTextOption wrapOption(const TCellProperties& p) {
  Qt::Alignment a = p.Alignment;
  // Justified text is laid out left-aligned.
  if (a & Qt::AlignJustify) a = (a & ~Qt::AlignJustify) | Qt::AlignLeft;
  QTextOption o(a);
  o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return o;
}

// The height of a wrapped text at a width, laid out as QPainter lays it out.
qreal wrappedHeight(const QFont& font, const QString& text, qreal width, const QTextOption& option) {
  QTextLayout layout(text, font);
  layout.setTextOption(option);
  const qreal leading = QFontMetricsF(font).leading();
  // Starting at minus the leading counts it only between lines: n lines give n line heights plus
  // n-1 leadings.
  qreal height = -leading;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    height += leading + line.height();
  }
  layout.endLayout();
  return height;
}

int textFlags(const TCellProperties& p) {
  int flags = static_cast<int>(p.Alignment);
  if (p.Alignment & Qt::AlignJustify) flags = (flags & ~Qt::AlignJustify) | Qt::AlignLeft;
  if (p.WordWrap) flags |= Qt::TextWordWrap;
  return flags;
}

// Spills reach no further than this many columns.
constexpr int kMaxSpill = 24;

}  // namespace

void PaintCellText(QPainter* painter, const TCellProperties& p, const QString& text, const QRect& rect,
                   const QColor& textColor, double unit, double fontScale) {
  if (text.isEmpty()) return;
  QFont font = cellFont(p);
  // fontScale multiplies the point size. The paddings follow unit, while the indent follows the
  // scaled font.
  if (fontScale != 1) font.setPointSizeF(font.pointSizeF() * fontScale);
  painter->setFont(font);
  // The cell's own font colour wins over textColor.
  painter->setPen(p.FontColor.isValid() ? p.FontColor : textColor);
  const QRect tr = textRect(p, painter->fontMetrics(), rect, unit);
  if (p.WordWrap) painter->drawText(QRectF(tr), text, wrapOption(p));
  else painter->drawText(tr, textFlags(p), text);
}

bool CellTextFits(const TCellProperties& p, const QString& text, const QRect& rect) {
  if (text.isEmpty()) return true;
  const QFontMetrics fm(cellFont(p));
  // The lines may take the paddings above and below: they are drawn whole
  // in the cell.
  const QRect cell = textRect(p, fm, rect, 1);
  const QRect tr(cell.left(), rect.top(), cell.width(), rect.height());
  if (!p.WordWrap) {
    // Without wrap, each line must fit the width and all lines together must fit the height: two
    // lines of a 16 px font need 32 px.
    for (const QString& line : text.split(QLatin1Char('\n')))
      if (fm.horizontalAdvance(line) > tr.width()) return false;
    return fm.height() * (text.count(QLatin1Char('\n')) + 1) <= tr.height();
  }
  // The half pixel absorbs the rounding between the fractional layout height and the whole-pixel
  // rect.
  return wrappedHeight(cellFont(p), text, tr.width(), wrapOption(p)) <= tr.height() + 0.5;
}

void FitRowsToWrappedTexts(TAdvStringGrid& grid) {
  // The row list is taken once, before any height changes.
  for (int r : grid.UsedRows()) {
    for (int c : grid.UsedCols(r)) {
      const TCellProperties& p = grid.CellProperties(c, r);
      const QString text = grid.Cells(c, r);
      // Only wrapped, non-empty texts are measured, and each merged area only once, at its
      // top-left cell.
      if (!p.WordWrap || text.isEmpty() || (grid.IsMergedCell(c, r) && !grid.IsBaseCell(c, r))) continue;
      const QRect area = grid.MergedArea(c, r);
      int width = 0, height = 0;
      for (int col = area.left(); col <= area.right(); ++col) width += grid.ColWidths(col);
      for (int row = area.top(); row <= area.bottom(); ++row) height += grid.RowHeights(row);
      // Hidden cells stay hidden.
      if (width == 0 || grid.RowHeights(area.bottom()) == 0) continue;
      const QFont font = cellFont(p);
      const QRect tr = textRect(p, QFontMetrics(font), QRect(0, 0, width, height), 1);
      const int needed = qCeil(wrappedHeight(font, text, tr.width(), wrapOption(p)));
      // Only the area's last row grows, by the shortfall, and no row shrinks. An area of two 20 px
      // rows whose text needs 55 px makes its bottom row 35 px. Later cells of the same row
      // measure against the grown height, so the row ends at the tallest need.
      if (needed > height) grid.SetRowHeights(area.bottom(), grid.RowHeights(area.bottom()) + needed - height);
    }
  }
}

TTextSpill TextSpill(const TAdvStringGrid& grid, int ACol, int ARow) {
  TTextSpill spill;
  const QString text = grid.Cells(ACol, ARow);
  const TCellProperties& p = grid.CellProperties(ACol, ARow);
  // No spill for an empty, wrapped, merged or multi-line text.
  if (text.isEmpty() || p.WordWrap || grid.IsMergedCell(ACol, ARow) || text.contains(QLatin1Char('\n'))) return spill;
  const QFontMetrics fm(cellFont(p));
  // padding is what textRect takes off the column, so missing is the overrun including paddings: a
  // 64 px column, a 150 px text and 4 px of padding give 90.
  const int padding = grid.ColWidths(ACol) - textRect(p, fm, QRect(0, 0, grid.ColWidths(ACol), 1), 1).width();
  int missing = fm.horizontalAdvance(text) + padding - grid.ColWidths(ACol);
  if (missing <= 0) return spill;
  // Left-aligned text spills right, right-aligned text spills left, and centred text spills both
  // ways.
  const bool toLeft = p.Alignment & (Qt::AlignRight | Qt::AlignHCenter);
  const bool toRight = !(p.Alignment & Qt::AlignRight);
  // A neighbour takes the text when it is empty and not merged.
  auto free = [&](int c) {
    return c >= 0 && c < grid.ColCount() && grid.Cells(c, ARow).isEmpty() && !grid.IsMergedCell(c, ARow);
  };
  bool leftOpen = toLeft, rightOpen = toRight;
  // Each step tries the next column on every open side. A side closes at its first neighbour that
  // is not free, and the walk ends once the text fits or after kMaxSpill columns. Left-aligned,
  // missing 90, with 64 px neighbours: step 1 leaves 26 and step 2 leaves -38, so spill.right is
  // 2.
  for (int step = 1; step <= kMaxSpill && missing > 0 && (leftOpen || rightOpen); ++step) {
    // Centred text spills alike on both sides.
    const int share = leftOpen && rightOpen ? 2 : 1;
    int gained = 0;
    if (rightOpen) {
      if (free(ACol + step)) gained += grid.ColWidths(ACol + step), spill.right = step;
      else rightOpen = false;
    }
    if (leftOpen) {
      if (free(ACol - step)) gained += grid.ColWidths(ACol - step), spill.left = step;
      else leftOpen = false;
    }
    // With both sides open, the gain is rounded down to an even number of pixels.
    missing -= share == 2 ? gained / 2 * 2 : gained;
  }
  return spill;
}

void PaintCellBorders(QPainter* painter, const TAdvStringGrid& grid, const QRect& area, const QRect& rect,
                      bool drawLeft, bool drawTop, double unit) {
  // A shared edge is drawn once, by the cell left of or above it: its own
  // right/bottom border, else the neighbour's left/top one. Merged areas take
  // the borders of the cells on their edges. An edge asked for on the left or
  // the top takes the cell's own border, else the neighbour's across it.
  const TCellProperties& p = grid.CellProperties(area.left(), area.top());
  // The half-pixel inset puts one-unit lines on pixel centres inside the cell.
  const QRectF f = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
  if (drawLeft) {
    TCellBorder left = p.Left;
    if (left.Style == 0 && area.left() > 0) left = grid.CellProperties(area.left() - 1, area.top()).Right;
    drawBorder(painter, left, f.topLeft(), f.bottomLeft(), true, unit);
  }
  if (drawTop) {
    TCellBorder top = p.Top;
    if (top.Style == 0 && area.top() > 0) top = grid.CellProperties(area.left(), area.top() - 1).Bottom;
    drawBorder(painter, top, f.topLeft(), f.topRight(), false, unit);
  }
  // The right edge comes from the top-right cell and the bottom edge from the bottom-left cell.
  // The neighbour lookups can go past the last column or row, where CellProperties gives its
  // scratch object.
  TCellBorder right = grid.CellProperties(area.right(), area.top()).Right;
  TCellBorder bottom = grid.CellProperties(area.left(), area.bottom()).Bottom;
  if (right.Style == 0) right = grid.CellProperties(area.right() + 1, area.top()).Left;
  if (bottom.Style == 0) bottom = grid.CellProperties(area.left(), area.bottom() + 1).Top;
  drawBorder(painter, right, f.topRight(), f.bottomRight(), true, unit);
  drawBorder(painter, bottom, f.bottomLeft(), f.bottomRight(), false, unit);
}

namespace {

// The rect of a cell of the same row at the given column, from the one at
// `from` whose rect is `rect`.
QRect besideRect(const TAdvStringGrid& g, const QRect& rect, int from, int col) {
  // From column 3 at x 100, column 5 starts at 100 plus the widths of columns 3 and 4, and column
  // 1 at 100 minus the widths of columns 1 and 2.
  int x = rect.left();
  for (int c = from; c < col; ++c) x += g.ColWidths(c);
  for (int c = col; c < from; ++c) x -= g.ColWidths(c);
  return QRect(x, rect.top(), g.ColWidths(col), rect.height());
}

// The cell's rect widened by the columns its text spills into.
QRect spilledRect(const TAdvStringGrid& g, const QRect& cell, int col, const TTextSpill& s) {
  QRect r = cell;
  for (int c = col - s.left; c < col; ++c) r.setLeft(r.left() - g.ColWidths(c));
  for (int c = col + 1; c <= col + s.right; ++c) r.setRight(r.right() + g.ColWidths(c));
  return r;
}

}  // namespace

void TAdvStringGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  const int c = index.column(), r = index.row();
  const TCellProperties& p = grid_->CellProperties(c, r);
  const QRect rect = option.rect;
  painter->save();
  // The clip keeps a spilled text's overrun out of the neighbours, which paint their fills over
  // it. Each empty neighbour then draws its own part of the text below.
  painter->setClipRect(rect);
  painter->fillRect(rect, p.BrushColor.isValid() ? p.BrushColor : option.palette.base().color());
  // Selection tints the fill with a translucent highlight instead of replacing it.
  if (option.state & QStyle::State_Selected) {
    QColor sel = option.palette.highlight().color();
    sel.setAlpha(40);
    painter->fillRect(rect, sel);
  }
  const QString text = grid_->Cells(c, r);
  const QRect area = grid_->MergedArea(c, r);
  if (!text.isEmpty()) {
    PaintCellText(painter, p, text, spilledRect(*grid_, rect, c, TextSpill(*grid_, c, r)), option.palette.text().color());
  } else if (area.width() == 1 && area.height() == 1) {
    // The part of a neighbour's text that runs into this empty cell.
    for (const int dir : {-1, 1}) {
      // Each direction is walked outward over empty cells to the first one that holds a text; a
      // merged cell or the grid's edge ends the walk. That text is drawn here only when its spill
      // towards this cell reaches d columns, and a nearer text blocks any farther one.
      for (int d = 1; d <= kMaxSpill; ++d) {
        const int n = c + dir * d;
        if (n < 0 || n >= grid_->ColCount() || grid_->IsMergedCell(n, r)) break;
        if (grid_->Cells(n, r).isEmpty()) continue;
        const TTextSpill s = TextSpill(*grid_, n, r);
        if ((dir < 0 ? s.right : s.left) >= d)
          PaintCellText(painter, grid_->CellProperties(n, r), grid_->Cells(n, r),
                        spilledRect(*grid_, besideRect(*grid_, rect, c, n), n, s), option.palette.text().color());
        break;
      }
    }
  }
  // Only the first column and row draw their own left and top edges. Every other shared edge is
  // drawn by the cell left of it or above it.
  PaintCellBorders(painter, *grid_, area, rect, area.left() == 0, area.top() == 0);
  painter->restore();
}

TAdvStringGridView::TAdvStringGridView(TAdvStringGrid* grid, QWidget* parent)
    : QTableView(parent), grid_(grid), model_(new TAdvStringGridModel(grid, this)) {
  setModel(model_);
  setItemDelegate(new TAdvStringGridDelegate(grid, this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  // A minimum section size of 0 lets the grid's narrow widths and heights be taken as given.
  horizontalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setMinimumSectionSize(0);
  setShowGrid(true);
  setStyleSheet(QStringLiteral("QTableView { gridline-color: #e4e4e4; }"));
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Qt never opens its own editors here.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(true);
  connect(grid_, &TAdvStringGrid::layoutChanged, this, &TAdvStringGridView::syncLayout);
  connect(grid_, &TAdvStringGrid::cursorChanged, this, [this](int col, int row) {
    // During a click, syncing_ keeps this from setting the index halfway; the click handler sets
    // it once the grid's cursor has settled.
    if (!syncing_) setCurrentIndex(model_->index(row, col));
  });
  connect(this, &QTableView::clicked, this, [this](const QModelIndex& i) {
    syncing_ = true;
    grid_->FocusCell(i.column(), i.row());
    syncing_ = false;
    // The view follows wherever FocusCell left the grid's cursor.
    setCurrentIndex(model_->index(grid_->Row(), grid_->Col()));
  });
  syncLayout();
}

QRect TAdvStringGridView::ShownTextRect(int ACol, int ARow) const {
  const QRect area = grid_->MergedArea(ACol, ARow);
  QRect cell = visualRect(model_->index(area.top(), area.left()));
  int width = 0, height = 0;
  // The merged area's size comes from the view's sections, with hidden ones counting 0, and is
  // widened by its top-left cell's spill.
  for (int c = area.left(); c <= area.right(); ++c) width += isColumnHidden(c) ? 0 : columnWidth(c);
  for (int r = area.top(); r <= area.bottom(); ++r) height += isRowHidden(r) ? 0 : rowHeight(r);
  cell.setSize(QSize(width, height));
  return spilledRect(*grid_, cell, area.left(), TextSpill(*grid_, area.left(), area.top()));
}

bool TAdvStringGridView::TextFits(int ACol, int ARow, const QRect& Rect) const {
  return CellTextFits(grid_->CellProperties(ACol, ARow), grid_->Cells(ACol, ARow), Rect);
}

void TAdvStringGridView::syncLayout() {
  // The reset comes first so the view knows the current counts before sizes and spans are set. It
  // also drops the current index, which is set again at the end.
  model_->reset();
  clearSpans();
  for (int c = 0; c < grid_->ColCount(); ++c) {
    const int w = grid_->ColWidths(c);
    setColumnHidden(c, w == 0);
    if (w > 0) setColumnWidth(c, w);
  }
  // Only the rows the grid keeps can differ from the default height: the
  // work follows them, not the number of rows.
  verticalHeader()->setDefaultSectionSize(std::max(1, grid_->DefaultRowHeight));
  for (int r : grid_->UsedRows()) {
    const int h = grid_->RowHeights(r);
    // Height 0 hides the row. A row at the default height keeps the header's default size.
    if (h == 0) setRowHidden(r, true);
    else if (h != grid_->DefaultRowHeight) setRowHeight(r, h);
  }
  // Merges are QRect(column, row, columns, rows), while setSpan takes row, column, rows and
  // columns.
  for (const QRect& m : grid_->MergedCells()) setSpan(m.top(), m.left(), m.height(), m.width());
  if (grid_->RowCount() > 0 && grid_->ColCount() > 0) setCurrentIndex(model_->index(grid_->Row(), grid_->Col()));
}

}  // namespace qyv
