#include "platform/grid/AdvStringGridView.h"

#include <QHeaderView>
#include <QPainter>
#include <QTextLayout>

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
    if (grid_->RowCount() == 0 || grid_->ColCount() == 0) return;
    r1 = std::clamp(r1, 0, grid_->RowCount() - 1);
    r2 = std::clamp(r2, r1, grid_->RowCount() - 1);
    emit dataChanged(index(r1, 0), index(r2, grid_->ColCount() - 1));
  });
}

void TAdvStringGridModel::reset() {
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
  const TCellProperties& p = grid_->CellProperties(index.column(), index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return grid_->Cells(index.column(), index.row());
    case Qt::FontRole: return cellFont(p);
    case Qt::BackgroundRole: return p.BrushColor.isValid() ? QVariant(p.BrushColor) : QVariant();
    case Qt::ForegroundRole: return p.FontColor.isValid() ? QVariant(p.FontColor) : QVariant();
    case Qt::TextAlignmentRole: return static_cast<int>(p.Alignment);
    default: return {};
  }
}

Qt::ItemFlags TAdvStringGridModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

namespace {

void drawBorder(QPainter* p, const TCellBorder& b, QPointF a, QPointF z, bool vertical, double unit) {
  if (b.Style == 0) return;
  QPen pen(b.Color.isValid() ? b.Color : QColor(Qt::black));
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

void PaintCellText(QPainter* painter, const TCellProperties& p, const QString& text, const QRect& rect,
                   const QColor& textColor, double unit, double fontScale) {
  if (text.isEmpty()) return;
  QFont font = cellFont(p);
  if (fontScale != 1) font.setPointSizeF(font.pointSizeF() * fontScale);
  painter->setFont(font);
  painter->setPen(p.FontColor.isValid() ? p.FontColor : textColor);
  const int indentPx = p.Indent * 3 * painter->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  const int padX = qRound(2 * unit), padY = qRound(unit);
  QRect tr = rect.adjusted(padX, padY, -padX, -padY);
  if (p.Alignment & Qt::AlignRight) tr.adjust(0, 0, -indentPx, 0);
  else tr.adjust(indentPx, 0, 0, 0);
  int flags = static_cast<int>(p.Alignment);
  if (p.Alignment & Qt::AlignJustify) flags = (flags & ~Qt::AlignJustify) | Qt::AlignLeft;
  if (p.WordWrap) flags |= Qt::TextWordWrap;
  painter->drawText(tr, flags, text);
}

void PaintCellBorders(QPainter* painter, const TAdvStringGrid& grid, const QRect& area, const QRect& rect,
                      bool drawLeft, bool drawTop, double unit) {
  // A shared edge is drawn once, by the cell left of or above it: its own
  // right/bottom border, else the neighbour's left/top one. Merged areas take
  // the borders of the cells on their edges. An edge asked for on the left or
  // the top takes the cell's own border, else the neighbour's across it.
  const TCellProperties& p = grid.CellProperties(area.left(), area.top());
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
  TCellBorder right = grid.CellProperties(area.right(), area.top()).Right;
  TCellBorder bottom = grid.CellProperties(area.left(), area.bottom()).Bottom;
  if (right.Style == 0) right = grid.CellProperties(area.right() + 1, area.top()).Left;
  if (bottom.Style == 0) bottom = grid.CellProperties(area.left(), area.bottom() + 1).Top;
  drawBorder(painter, right, f.topRight(), f.bottomRight(), true, unit);
  drawBorder(painter, bottom, f.bottomLeft(), f.bottomRight(), false, unit);
}

void TAdvStringGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  const int c = index.column(), r = index.row();
  const TCellProperties& p = grid_->CellProperties(c, r);
  const QRect rect = option.rect;
  painter->save();
  painter->setClipRect(rect);
  painter->fillRect(rect, p.BrushColor.isValid() ? p.BrushColor : option.palette.base().color());
  if (option.state & QStyle::State_Selected) {
    QColor sel = option.palette.highlight().color();
    sel.setAlpha(40);
    painter->fillRect(rect, sel);
  }
  PaintCellText(painter, p, grid_->Cells(c, r), rect, option.palette.text().color());
  const QRect area = grid_->MergedArea(c, r);
  PaintCellBorders(painter, *grid_, area, rect, area.left() == 0, area.top() == 0);
  painter->restore();
}

TAdvStringGridView::TAdvStringGridView(TAdvStringGrid* grid, QWidget* parent)
    : QTableView(parent), grid_(grid), model_(new TAdvStringGridModel(grid, this)) {
  setModel(model_);
  setItemDelegate(new TAdvStringGridDelegate(grid, this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  horizontalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setMinimumSectionSize(0);
  setShowGrid(true);
  setStyleSheet(QStringLiteral("QTableView { gridline-color: #e4e4e4; }"));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(true);
  connect(grid_, &TAdvStringGrid::layoutChanged, this, &TAdvStringGridView::syncLayout);
  connect(grid_, &TAdvStringGrid::cursorChanged, this, [this](int col, int row) {
    if (!syncing_) setCurrentIndex(model_->index(row, col));
  });
  connect(this, &QTableView::clicked, this, [this](const QModelIndex& i) {
    syncing_ = true;
    grid_->FocusCell(i.column(), i.row());
    syncing_ = false;
    setCurrentIndex(model_->index(grid_->Row(), grid_->Col()));
  });
  syncLayout();
}

void TAdvStringGridView::syncLayout() {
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
    if (h == 0) setRowHidden(r, true);
    else if (h != grid_->DefaultRowHeight) setRowHeight(r, h);
  }
  for (const QRect& m : grid_->MergedCells()) setSpan(m.top(), m.left(), m.height(), m.width());
  if (grid_->RowCount() > 0 && grid_->ColCount() > 0) setCurrentIndex(model_->index(grid_->Row(), grid_->Col()));
}

}  // namespace qyv
