#pragma once
// Printing of the report grid: the unprintable borders of a page, the
// printed sizes of columns and rows, the division into pages and the
// painting of the pages onto a paged device (a printer or a PDF writer).
//
// Sizes on paper are in tenths of a millimetre. The grid's margins
// (PrintSettings) count from the edge of the printable area, as the printer
// reports it; the page number sits in the header or footer band.
#include <QList>
#include <QPageSize>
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

// What divides the rows into pages beside their sizes.
struct TPageRules {
  QList<int> PageBreaks;                        // rows that start a new page
  int RepeatFirstRow = -1, RepeatLastRow = -1;  // printed atop every page below them
  int KeepFirstRow = -1, KeepLastRow = -1;      // kept on one page where they fit on one
};

// The pages of a grid of these printed sizes on pages of the given width
// and height: rows are never split, a row of PageBreaks starts a new page,
// columns that do not fit go on further pages; the pages run down the rows
// first, then across. Sizes of 0 (hidden) take no room; a row or column
// larger than the page gets a page of its own. The repeated rows take
// their room on every page that starts below them; a page that would end
// inside the kept rows ends before them instead.
QList<TGridPage> PaginateGrid(const QList<int>& colWidths, const QList<int>& rowHeights, const TPageRules& rules,
                              int pageWidth, int pageHeight);

// The grid laid out for a device: the scale, printed sizes, the area under
// the margins and the pages that carry something to print.
struct TGridPrintLayout {
  int Scale = 100;                   // percent
  QList<int> ColWidths, RowHeights;  // tenths of a millimetre
  QRect Content;                     // the area between the margins, from the printable corner
  TPageRules Rules;
  QList<TGridPage> Pages;
};
// The scale is PrintScale, or with FitToPage the largest percent from 100
// down to 10 at which the pages fit FitWidth across and FitHeight down (a
// number down leaves the manual breaks out). The last row of the table
// (the last row with borders) and the rows of text below it, the
// signatures, are kept together. A page that holds nothing to print, only
// empty cells without borders or printed fills, is left out.
TGridPrintLayout LayoutGrid(const TAdvStringGrid& grid, int printableWidth, int printableHeight, double screenPpi);

// The paper of a workbook's paper size code; an invalid size for a code
// this program does not know.
QPageSize PaperSizeOf(int code);

// The page number text of page m of n by the grid's settings; empty when
// the grid prints none.
QString PageNumberText(const TPrintSettings& settings, int m, int n);

// Prints the pages fromPage..toPage (from 1; 0 and 0 for all) of the grid
// with its print settings onto the device, whose painting starts at its
// printable corner. Without Colored the cells' screen colours are left
// out. False when the device cannot be painted on.
bool PrintGrid(const TAdvStringGrid& grid, QPagedPaintDevice& device, double screenPpi, int fromPage = 0,
               int toPage = 0);

}  // namespace qyv
