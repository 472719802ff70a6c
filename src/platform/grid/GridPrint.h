#pragma once
// Printing of the report grid: the unprintable borders of a page, the
// printed sizes of columns and rows, the division into pages and the
// painting of the pages onto a paged device (a printer or a PDF writer).
//
// Sizes on paper are in tenths of a millimetre. The grid's margins
// (PrintSettings) count from the edge of the printable area, as the printer
// reports it; the page number sits in the header or footer band.
#include <QList>
#include <QRect>

#include "platform/grid/AdvStringGrid.h"

class QPagedPaintDevice;

namespace qyv {

// Tenths of a millimetre on each side that the device cannot print on.
struct TPrintBorders {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TPrintBorders&) const = default;
};

// From the paper and the printable rectangle in device pixels and the
// millimetres per pixel; right and bottom count at least 0, left and top
// are taken as they come.
TPrintBorders UnprintableBorders(const QRectF& paper, const QRectF& printable, double mmPerPixelX,
                                 double mmPerPixelY);
TPrintBorders UnprintableBorders(const QPagedPaintDevice& device);

// Printed width of a column and height of a row (tenths of a millimetre) of
// the given screen pixels at the screen's pixels per inch.
int PrintedColWidth(int pixels, int printScale, double screenPpi);
int PrintedRowHeight(int pixels, int printScale, double screenPpi);

// One printed page: grid rows and columns, both inclusive.
struct TGridPage {
  int FirstRow = 0, LastRow = 0, FirstCol = 0, LastCol = 0;
  bool operator==(const TGridPage&) const = default;
};

// The pages of a grid of these printed sizes on pages of the given width
// and height: rows are never split, a row of pageBreaks starts a new page,
// columns that do not fit go on further pages; the pages run down the rows
// first, then across. Sizes of 0 (hidden) take no room; a row or column
// larger than the page gets a page of its own.
QList<TGridPage> PaginateGrid(const QList<int>& colWidths, const QList<int>& rowHeights,
                              const QList<int>& pageBreaks, int pageWidth, int pageHeight);

// The grid laid out for a device: printed sizes, the area under the
// margins and its pages.
struct TGridPrintLayout {
  QList<int> ColWidths, RowHeights;  // tenths of a millimetre
  QRect Content;                     // the area between the margins, from the printable corner
  QList<TGridPage> Pages;
};
TGridPrintLayout LayoutGrid(const TAdvStringGrid& grid, int printableWidth, int printableHeight, double screenPpi);

// The page number text of page m of n by the grid's settings; empty when
// the grid prints none.
QString PageNumberText(const TPrintSettings& settings, int m, int n);

// Prints the pages fromPage..toPage (from 1; 0 and 0 for all) of the grid
// with its print settings onto the device, whose painting starts at its
// printable corner. False when the device cannot be painted on.
bool PrintGrid(const TAdvStringGrid& grid, QPagedPaintDevice& device, double screenPpi, int fromPage = 0,
               int toPage = 0);

}  // namespace qyv
