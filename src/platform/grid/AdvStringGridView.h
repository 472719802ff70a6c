#pragma once
// Shows a report grid as the form looks in the template: fonts, colours,
// borders, merged cells, row heights and column widths.
#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include "platform/grid/AdvStringGrid.h"

namespace qyv {

class TAdvStringGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TAdvStringGridModel(TAdvStringGrid* grid, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  TAdvStringGrid* grid() const { return grid_; }
  void reset();

 private:
  TAdvStringGrid* grid_;
};

class TAdvStringGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit TAdvStringGridDelegate(TAdvStringGrid* grid, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), grid_(grid) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TAdvStringGrid* grid_;
};

class TAdvStringGridView : public QTableView {
  Q_OBJECT
 public:
  explicit TAdvStringGridView(TAdvStringGrid* grid, QWidget* parent = nullptr);
  TAdvStringGrid* grid() const { return grid_; }
  // Applies the grid's rows, columns, sizes and merges to the view.
  void syncLayout();
  // Where a cell's text is drawn, in the view's coordinates: its cell (its
  // merged area), widened over the empty cells beside it that a text without
  // wrapping runs into, as a workbook shows it.
  QRect ShownTextRect(int ACol, int ARow) const;
  // Whether the cell's text fits the rect at the cell's font.
  bool TextFits(int ACol, int ARow, const QRect& Rect) const;

 private:
  TAdvStringGrid* grid_;
  TAdvStringGridModel* model_;
  bool syncing_ = false;
};

// The font a cell's properties ask for.
QFont cellFont(const TCellProperties& p);

// How many columns a cell's text runs into on either side: a text that does
// not wrap, of a cell that is not merged, wider than its column, takes the
// empty cells beside it on the side of its alignment (both when centred).
struct TTextSpill {
  int left = 0, right = 0;
};
TTextSpill TextSpill(const TAdvStringGrid& grid, int ACol, int ARow);

// Rows made taller where a wrapped text of theirs needs more height at its
// font than the workbook gave it (the machine's fonts differ from those the
// workbook was laid out with); never lower.
void FitRowsToWrappedTexts(TAdvStringGrid& grid);

// Whether a text fits a rect as PaintCellText draws it.
bool CellTextFits(const TCellProperties& p, const QString& text, const QRect& rect);

// Painting of one cell, shared by the view and the printout. Unit: device
// pixels per screen pixel (paddings, indent, line widths); fontScale
// multiplies the font size.
void PaintCellText(QPainter* painter, const TCellProperties& p, const QString& text, const QRect& rect,
                   const QColor& textColor, double unit = 1, double fontScale = 1);
// The borders of a cell or merged area (columns and rows of the grid) drawn
// into rect; drawLeft / drawTop: the edge on that side too.
void PaintCellBorders(QPainter* painter, const TAdvStringGrid& grid, const QRect& area, const QRect& rect,
                      bool drawLeft, bool drawTop, double unit = 1);

}  // namespace qyv
