/*
 * Turns a report grid into printed pages. Column widths and row heights in screen pixels become
 * tenths of a millimetre at a percent scale. They are cut into column bands and row bands, and
 * each column band is crossed with every row band, so pages run down the rows first. LayoutGrid
 * picks the scale, gathers the rules (manual breaks, repeated rows, kept signature rows) and drops
 * pages with nothing to print. PrintGrid then paints each page in range with BandPainter: the
 * repeated rows first, then the page's own rows, then the page number, all converted from tenths
 * of a millimetre to device pixels by Scale.
 */
#include "platform/grid/GridPrint.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QSet>

#include <cmath>
#include <tuple>
#include <vector>

#include "platform/grid/AdvStringGridView.h"

namespace qyv {

TPrintBorders UnprintableBorders(const QRectF& paper, const QRectF& printable, double mmPerPixelX,
                                 double mmPerPixelY) {
  // Pixels times millimetres per pixel times 10, rounded; e.g. 30 px at 300 dpi (0.0847 mm/px)
  // gives 2.54 mm, so 25 tenths.
  const auto tenths = [](double pixels, double mmPerPixel) { return static_cast<int>(std::lround(pixels * mmPerPixel * 10)); };
  TPrintBorders b;
  b.Left = tenths(printable.left() - paper.left(), mmPerPixelX);
  b.Top = tenths(printable.top() - paper.top(), mmPerPixelY);
  // What is left of the paper width after the printable width and the left border; clamped at 0 so
  // a printable rect reported wider than the paper gives no negative border.
  b.Right = std::max(0, tenths(paper.width() - printable.width() - (printable.left() - paper.left()), mmPerPixelX));
  b.Bottom = std::max(0, tenths(paper.height() - printable.height() - (printable.top() - paper.top()), mmPerPixelY));
  return b;
}

TPrintBorders UnprintableBorders(const QPagedPaintDevice& device) {
  const int dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
  const QPageLayout layout = device.pageLayout();
  // Millimetres per device pixel are 25.4 / dpi on each axis.
  return UnprintableBorders(layout.fullRectPixels(dpiX), layout.paintRectPixels(dpiX), 25.4 / dpiX, 25.4 / dpiY);
}

int PrintedColWidth(int pixels, int printScale, double screenPpi) {
  // At 96 ppi and scale 100 the divisor is 100, so one pixel prints 2.7 tenths; a 64 px column
  // gives 172.8, rounded to 173. At 120 ppi the divisor is 125: 64 px gives 138.
  return static_cast<int>(std::lround(pixels * 2.7 * printScale / (screenPpi / 96.0 * 100.0)));
}

int PrintedRowHeight(int pixels, int printScale, double screenPpi) {
  // Rows print 2 tenths per pixel at 96 ppi and 100 %; a 20 px row gives 40 tenths.
  return static_cast<int>(std::lround(pixels * 2.0 * printScale / (screenPpi / 96.0 * 100.0)));
}

namespace {

// Consecutive ranges of columns that fit into limit. A range never ends
// before it holds a width above 0, so an oversized column gets one of its own.
QList<QPair<int, int>> colBands(const QList<int>& sizes, int limit) {
  QList<QPair<int, int>> out;
  int start = 0, used = 0;
  for (int i = 0; i < sizes.size(); ++i) {
    // The used > 0 test keeps a band from closing empty. E.g. sizes {50, 60, 30} at limit 100: at
    // i = 1, 50 + 60 > 100 closes {0, 0}; 60 + 30 fits, so the last band is {1, 2}.
    if (used > 0 && used + sizes[i] > limit) {
      out.append({start, i - 1});
      start = i;
      used = 0;
    }
    used += sizes[i];
  }
  // An empty size list yields no bands.
  if (!sizes.isEmpty()) out.append({start, static_cast<int>(sizes.size()) - 1});
  return out;
}

// The same for rows, with the page breaks, the room of the repeated rows
// and the kept rows.
QList<QPair<int, int>> rowBands(const QList<int>& h, const TPageRules& rules, int pageHeight) {
  const QSet<int> breaks(rules.PageBreaks.begin(), rules.PageBreaks.end());
  const int n = static_cast<int>(h.size());
  // Clamps the range to existing rows, so repeated or kept ranges reaching past the grid count
  // only the rows there.
  const auto sum = [&h, n](int a, int b) {
    int s = 0;
    for (int i = std::max(0, a); i <= b && i < n; ++i) s += h[i];
    return s;
  };
  const bool repeat = rules.RepeatFirstRow >= 0 && rules.RepeatLastRow >= rules.RepeatFirstRow;
  const int repeated = repeat ? sum(rules.RepeatFirstRow, rules.RepeatLastRow) : 0;
  const auto limitFrom = [&](int start) {
    // Only a page starting after the repeated rows loses their height; a page starting at or above
    // them prints them itself. The floor of 1 keeps the limit positive.
    return repeat && start > rules.RepeatLastRow ? std::max(1, pageHeight - repeated) : pageHeight;
  };
  // Keeping needs at least two rows. keepFits is judged once, against the limit of a page that
  // would start at KeepFirstRow.
  const bool keep = rules.KeepFirstRow >= 0 && rules.KeepLastRow > rules.KeepFirstRow;
  const bool keepFits = keep && sum(rules.KeepFirstRow, rules.KeepLastRow) <= limitFrom(rules.KeepFirstRow);
  QList<QPair<int, int>> out;
  int start = 0, used = 0;
  for (int i = 0; i < n; ++i) {
    // A break or overflow only closes a page that already holds something, so a break on a page's
    // first row makes no empty page.
    if (used > 0 && (breaks.contains(i) || used + h[i] > limitFrom(start))) {
      int end = i - 1;
      // When an overflow (not a manual break) lands inside the kept rows and the page began above
      // them, the page ends just before them. E.g. keep 7..9, overflow at i = 8: the page ends at
      // 6 and the next starts at 7.
      if (!breaks.contains(i) && keepFits && start < rules.KeepFirstRow && rules.KeepFirstRow < i &&
          i <= rules.KeepLastRow)
        end = rules.KeepFirstRow - 1;
      out.append({start, end});
      start = end + 1;
      // The rows carried over from start to i - 1 are counted again before h[i] is added; when the
      // page ended at i - 1 this is 0.
      used = sum(start, i - 1);
    }
    used += h[i];
  }
  // The trailing rows form the last band.
  if (n > 0) out.append({start, n - 1});
  return out;
}

QList<int> scaled(const QList<int>& pixels, int scale, double ppi, int (*size)(int, int, double)) {
  QList<int> out;
  out.reserve(pixels.size());
  // The size function is passed in, so one helper serves both PrintedColWidth and
  // PrintedRowHeight.
  for (int px : pixels) out.append(size(px, scale, ppi));
  return out;
}

// The largest scale at which the pages fit the numbers across and down.
int fitScale(const QList<int>& colPixels, const QList<int>& rowPixels, const TPageRules& rules, const QRect& content,
             int across, int down, double ppi) {
  // Tries each percent from 100 down to 11 and returns the first at which the bands fit. A
  // FitWidth or FitHeight of 0 or below leaves that direction free. If nothing fits, 10 is
  // returned even though the pages may still exceed the numbers.
  for (int scale = 100; scale > 10; --scale) {
    const auto cols = colBands(scaled(colPixels, scale, ppi, PrintedColWidth), content.width());
    const auto rows = rowBands(scaled(rowPixels, scale, ppi, PrintedRowHeight), rules, content.height());
    if ((across <= 0 || cols.size() <= across) && (down <= 0 || rows.size() <= down)) return scale;
  }
  return 10;
}

bool hasBorder(const TCellProperties& p) {
  // Any nonzero Style on any side counts as a border.
  return p.Left.Style || p.Right.Style || p.Top.Style || p.Bottom.Style;
}

// The table's last row and the last row of text below it, or -1 and -1.
QPair<int, int> signatureRows(const TAdvStringGrid& g) {
  // Hidden rows and columns are skipped. table ends as the row of the last bordered cell met and
  // text as the row of the last non-blank text. A pair is returned only when the text lies below
  // the table, e.g. table 20 and text 23 keep rows 20..23 together.
  int table = -1, text = -1;
  for (int r : g.UsedRows()) {
    if (g.RowHeights(r) == 0) continue;
    for (int c : g.UsedCols(r)) {
      if (g.ColWidths(c) == 0) continue;
      if (hasBorder(g.CellProperties(c, r))) table = r;
      if (!g.Cells(c, r).trimmed().isEmpty()) text = r;
    }
  }
  return table >= 0 && text > table ? qMakePair(table, text) : qMakePair(-1, -1);
}

// Whether anything of the page is printed: a text, a printed fill or a
// border line of one of its cells.
bool hasInk(const TAdvStringGrid& g, const TGridPrintLayout& l, const TGridPage& page, bool colored) {
  for (int r = page.FirstRow; r <= page.LastRow; ++r) {
    if (l.RowHeights[r] == 0) continue;
    for (int c = page.FirstCol; c <= page.LastCol; ++c) {
      if (l.ColWidths[c] == 0) continue;
      const QRect area = g.MergedArea(c, r);
      // Text and fill come from the top-left cell of the merged area. A merged area's content
      // therefore counts on each page whose cells it covers.
      const TCellProperties& base = g.CellProperties(area.left(), area.top());
      if (!g.Cells(area.left(), area.top()).trimmed().isEmpty()) return true;
      // A fill counts when printing in colour, or when it is not a screen-only colour; this
      // matches the colours that BandPainter clears.
      if (base.BrushColor.isValid() && (colored || !base.ScreenColors)) return true;
      // Facing borders of the neighbouring cells count too, since their line lies on this cell's
      // edge.
      if (hasBorder(g.CellProperties(c, r)) || g.CellProperties(c - 1, r).Right.Style ||
          g.CellProperties(c + 1, r).Left.Style || g.CellProperties(c, r - 1).Bottom.Style ||
          g.CellProperties(c, r + 1).Top.Style)
        return true;
    }
  }
  return false;
}

}  // namespace

QList<TGridPage> PaginateGrid(const QList<int>& colWidths, const QList<int>& rowHeights, const TPageRules& rules,
                              int pageWidth, int pageHeight) {
  // The outer loop runs over column bands, so all row bands of one column band come before the
  // next.
  const auto cols = colBands(colWidths, pageWidth);
  const auto rows = rowBands(rowHeights, rules, pageHeight);
  QList<TGridPage> pages;
  for (const auto& c : cols)
    for (const auto& r : rows) pages.append({r.first, r.second, c.first, c.second});
  return pages;
}

TGridPrintLayout LayoutGrid(const TAdvStringGrid& grid, int printableWidth, int printableHeight, double screenPpi) {
  const TPrintSettings& s = grid.PrintSettings;
  TGridPrintLayout l;
  // Margins are in tenths of a millimetre from the printable corner; width and height are held at
  // 1 or more.
  l.Content = QRect(s.LeftSize, s.HeaderSize, std::max(1, printableWidth - s.LeftSize - s.RightSize),
                    std::max(1, printableHeight - s.HeaderSize - s.FooterSize));
  const bool fitDown = s.FitToPage && s.FitHeight > 0;
  // When fitting to a number of pages down, the manual page breaks are ignored.
  if (!fitDown) l.Rules.PageBreaks = s.PageBreaks;
  l.Rules.RepeatFirstRow = s.RepeatFirstRow;
  l.Rules.RepeatLastRow = s.RepeatLastRow;
  std::tie(l.Rules.KeepFirstRow, l.Rules.KeepLastRow) = signatureRows(grid);
  QList<int> colPixels, rowPixels;
  for (int c = 0; c < grid.ColCount(); ++c) colPixels.append(grid.ColWidths(c));
  for (int r = 0; r < grid.RowCount(); ++r) rowPixels.append(grid.RowHeights(r));
  l.Scale = s.FitToPage ? fitScale(colPixels, rowPixels, l.Rules, l.Content, s.FitWidth, s.FitHeight, screenPpi)
                        : s.PrintScale;
  l.ColWidths = scaled(colPixels, l.Scale, screenPpi, PrintedColWidth);
  l.RowHeights = scaled(rowPixels, l.Scale, screenPpi, PrintedRowHeight);
  // Pages are cut at the printed sizes; a page without ink is dropped, so the page numbers count
  // only the pages kept.
  for (const TGridPage& page : PaginateGrid(l.ColWidths, l.RowHeights, l.Rules, l.Content.width(), l.Content.height()))
    if (hasInk(grid, l, page, s.Colored)) l.Pages.append(page);
  return l;
}

// Any code not listed gives a default QPageSize, which is invalid.
QPageSize PaperSizeOf(int code) {
  switch (code) {
    case 1: return QPageSize(QPageSize::Letter);
    case 3: return QPageSize(QPageSize::Tabloid);
    case 5: return QPageSize(QPageSize::Legal);
    case 7: return QPageSize(QPageSize::Executive);
    case 8: return QPageSize(QPageSize::A3);
    case 9: case 10: return QPageSize(QPageSize::A4);
    case 11: return QPageSize(QPageSize::A5);
    case 12: return QPageSize(QPageSize::JisB4);
    case 13: return QPageSize(QPageSize::JisB5);
    default: return QPageSize();
  }
}

// E.g. prefix "Page", separator " of ", m = 2, n = 5 gives "Page 2 of 5". With no separator it
// gives "Page 2"; with no prefix there is no leading space.
QString PageNumberText(const TPrintSettings& settings, int m, int n) {
  if (settings.PageNumbers == TPrintSettings::TPageNumberPosition::None) return QString();
  QString text = settings.PagePrefix;
  if (!text.isEmpty()) text += QLatin1Char(' ');
  text += QString::number(m);
  if (!settings.PageNumSep.isEmpty()) text += settings.PageNumSep + QString::number(n);
  return text;
}

namespace {

using Pos = TPrintSettings::TPageNumberPosition;

// Tenths of a millimetre to device pixels.
struct Scale {
  // Device pixels per tenth of a millimetre on each axis (dpi / 254).
  double kx, ky;
  int x(double t) const { return static_cast<int>(std::lround(t * kx)); }
  int y(double t) const { return static_cast<int>(std::lround(t * ky)); }
  // The far corner steps back one pixel because a QRect built from two points includes both, so
  // the width equals x(right) - x(left).
  QRect rect(const QRectF& t) const { return QRect(QPoint(x(t.left()), y(t.top())), QPoint(x(t.right()), y(t.bottom())) - QPoint(1, 1)); }
};

void paintPageNumber(QPainter& p, const TAdvStringGrid& grid, const TGridPrintLayout& l, const Scale& k,
                     double printableHeight, double fontScale, const QString& text) {
  // Empty text, including when the grid prints no numbers, draws nothing.
  if (text.isEmpty()) return;
  const TPrintSettings& s = grid.PrintSettings;
  // The default cell font, scaled as the cell texts are.
  QFont f = cellFont(grid.DefaultCellProperties);
  f.setPointSizeF(f.pointSizeF() * fontScale);
  p.setFont(f);
  p.setPen(Qt::black);
  const bool top = s.PageNumbers == Pos::TopLeft || s.PageNumbers == Pos::TopCenter || s.PageNumbers == Pos::TopRight;
  Qt::Alignment h = Qt::AlignRight;
  if (s.PageNumbers == Pos::TopLeft || s.PageNumbers == Pos::BottomLeft) h = Qt::AlignLeft;
  if (s.PageNumbers == Pos::TopCenter || s.PageNumbers == Pos::BottomCenter) h = Qt::AlignHCenter;
  // The top band runs from the printable top to the content's top, i.e. the header. The bottom
  // band runs from just below the content (its bottom is inclusive) to the printable bottom.
  const QRectF band = top ? QRectF(l.Content.left(), 0, l.Content.width(), l.Content.top())
                          : QRectF(l.Content.left(), l.Content.bottom() + 1, l.Content.width(),
                                   printableHeight - l.Content.bottom() - 1);
  QRect r = k.rect(band);
  const int textHeight = p.fontMetrics().height();
  // A band lower than one line of text keeps its top and grows down to one line.
  if (r.height() < textHeight) r.setHeight(textHeight);
  // Clipping is turned off because the band painting leaves a clip rect set.
  p.setClipping(false);
  p.drawText(r, int(h | Qt::AlignVCenter), text);
}

// Paints the rows r1..r2 of the page's columns from the top y (tenths of
// a millimetre from the printable corner); a merged area reaching back
// before the band or the page starts before it and is cut off there.
struct BandPainter {
  QPainter& p;
  const TAdvStringGrid& grid;
  const TGridPrintLayout& l;
  const TGridPage& page;
  const Scale& k;
  double unit, fontScale;
  bool colored;

  void paint(int r1, int r2, double top) const {
    // X in tenths relative to the page's first column; it goes below the content's left for
    // columns before it, so a merged area starting left of the page lies partly off the page and
    // is clipped.
    const auto colX = [&](int c) {
      double x = l.Content.left();
      for (int i = page.FirstCol; i < c; ++i) x += l.ColWidths[i];
      for (int i = c; i < page.FirstCol; ++i) x -= l.ColWidths[i];
      return x;
    };
    // Y relative to the band's first row, in the same way.
    const auto rowY = [&](int r) {
      double y = top;
      for (int i = r1; i < r; ++i) y += l.RowHeights[i];
      for (int i = r; i < r1; ++i) y -= l.RowHeights[i];
      return y;
    };
    // Covers the page's columns and rows r1..r2; all painting below is clipped to it, so merged
    // areas reaching outside are cut at its edges.
    const QRect band = k.rect(QRectF(l.Content.left(), top, colX(page.LastCol + 1) - l.Content.left(), rowY(r2 + 1) - top));
    // The fills first, then the texts, then the lines, so that no fill
    // covers a line of the cell beside it.
    struct Cell {
      QRect area, rect;
      TCellProperties props;
      bool left, top;
    };
    std::vector<Cell> cells;
    // Keyed by the merged area's top-left cell, so each area is collected once although several of
    // its cells are visited.
    QSet<QPair<int, int>> seen;
    double y = top;
    // The loop steps always advance x and y; a hidden row or column adds 0.
    for (int r = r1; r <= r2; y += l.RowHeights[r], ++r) {
      if (l.RowHeights[r] == 0) continue;
      double x = l.Content.left();
      for (int c = page.FirstCol; c <= page.LastCol; x += l.ColWidths[c], ++c) {
        if (l.ColWidths[c] == 0) continue;
        const QRect area = grid.MergedArea(c, r);
        if (seen.contains({area.left(), area.top()})) continue;
        seen.insert({area.left(), area.top()});
        double w = 0, h = 0;
        // value() gives 0 for indexes outside the list.
        for (int i = area.left(); i <= area.right(); ++i) w += l.ColWidths.value(i);
        for (int i = area.top(); i <= area.bottom(); ++i) h += l.RowHeights.value(i);
        // An area starting at this column uses the running x; one starting before the page is
        // placed by colX.
        const double ax = area.left() == c ? x : colX(area.left());
        const double ay = area.top() == r ? y : rowY(area.top());
        Cell cell{area, k.rect(QRectF(ax, ay, w, h)), grid.CellProperties(area.left(), area.top()),
                  ax <= l.Content.left(), ay <= top};
        // Without colour printing the screen colours are cleared, so the fill loop skips the cell.
        if (cell.props.ScreenColors && !colored) cell.props.BrushColor = cell.props.FontColor = QColor();
        cells.push_back(std::move(cell));
      }
    }
    for (const Cell& cell : cells)
      if (cell.props.BrushColor.isValid()) {
        // Each fill is clipped to its own cell within the band.
        p.setClipRect(cell.rect.intersected(band));
        p.fillRect(cell.rect, cell.props.BrushColor);
      }
    for (const Cell& cell : cells) {
      p.setClipRect(cell.rect.intersected(band));
      PaintCellText(&p, cell.props, grid.Cells(cell.area.left(), cell.area.top()), cell.rect, Qt::black, unit, fontScale);
    }
    p.setClipRect(band);
    // Lines come last, under the band's clip only.
    for (const Cell& cell : cells) PaintCellBorders(&p, grid, cell.area, cell.rect, cell.left, cell.top, unit);
  }
};

}  // namespace

bool PrintGrid(const TAdvStringGrid& grid, QPagedPaintDevice& device, double screenPpi, int fromPage, int toPage) {
  // Device pixels per tenth of a millimetre.
  const Scale k{device.logicalDpiX() / 254.0, device.logicalDpiY() / 254.0};
  // The device's size in tenths of a millimetre; LayoutGrid receives it truncated to int.
  const double printableWidth = device.width() / k.kx, printableHeight = device.height() / k.ky;
  const TGridPrintLayout l = LayoutGrid(grid, static_cast<int>(printableWidth), static_cast<int>(printableHeight), screenPpi);
  const TPageRules& rules = l.Rules;
  const int n = static_cast<int>(l.Pages.size());
  // Screen pixels to device pixels for lines and paddings; the fonts follow
  // the rows, which print at 2 units for a pixel of a 96 ppi screen.
  const double unit = k.kx * 254.0 / 96.0;
  // A row prints 0.2 mm per pixel against 0.2646 mm per pixel at 96 ppi, so fonts shrink by about
  // 0.756 at 100 % and by half that at 50 %.
  const double fontScale = 2.0 * 96.0 / 254.0 * l.Scale / 100.0;

  QPainter p;
  // Nothing is printed and false is returned if painting cannot begin.
  if (!p.begin(&device)) return false;
  bool first = true;
  for (int m = 1; m <= n; ++m) {
    // Pages count from 1 and 0 leaves a bound open. m and n stay those of the whole layout, so
    // printing pages 3..4 still shows "3 of n".
    if (fromPage > 0 && m < fromPage) continue;
    if (toPage > 0 && m > toPage) break;
    // A new page is started only between printed pages, so no blank first page comes out.
    if (!first) device.newPage();
    first = false;
    const TGridPage& page = l.Pages[m - 1];
    const BandPainter band{p, grid, l, page, k, unit, fontScale, grid.PrintSettings.Colored};
    double top = l.Content.top();
    // The repeated rows are printed only on pages starting below them, the same pages that
    // rowBands made room for.
    if (rules.RepeatFirstRow >= 0 && page.FirstRow > rules.RepeatLastRow && rules.RepeatLastRow < l.RowHeights.size()) {
      band.paint(rules.RepeatFirstRow, rules.RepeatLastRow, top);
      // The page's own rows start below the repeated ones.
      for (int r = rules.RepeatFirstRow; r <= rules.RepeatLastRow; ++r) top += l.RowHeights[r];
    }
    band.paint(page.FirstRow, page.LastRow, top);
    // The page number is painted after the grid, with clipping turned off.
    paintPageNumber(p, grid, l, k, printableHeight, fontScale, PageNumberText(grid.PrintSettings, m, n));
  }
  // The result of ending the painting is returned.
  return p.end();
}

}  // namespace qyv
