#include "platform/grid/GridPrint.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QSet>

#include <cmath>

#include "platform/grid/AdvStringGridView.h"

namespace qyv {

TPrintBorders UnprintableBorders(const QRectF& paper, const QRectF& printable, double mmPerPixelX,
                                 double mmPerPixelY) {
  const auto tenths = [](double pixels, double mmPerPixel) { return static_cast<int>(std::lround(pixels * mmPerPixel * 10)); };
  TPrintBorders b;
  b.Left = tenths(printable.left() - paper.left(), mmPerPixelX);
  b.Top = tenths(printable.top() - paper.top(), mmPerPixelY);
  b.Right = std::max(0, tenths(paper.width() - printable.width() - (printable.left() - paper.left()), mmPerPixelX));
  b.Bottom = std::max(0, tenths(paper.height() - printable.height() - (printable.top() - paper.top()), mmPerPixelY));
  return b;
}

TPrintBorders UnprintableBorders(const QPagedPaintDevice& device) {
  const int dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
  const QPageLayout layout = device.pageLayout();
  return UnprintableBorders(layout.fullRectPixels(dpiX), layout.paintRectPixels(dpiX), 25.4 / dpiX, 25.4 / dpiY);
}

int PrintedColWidth(int pixels, int printScale, double screenPpi) {
  return static_cast<int>(std::lround(pixels * 2.7 * printScale / (screenPpi / 96.0 * 100.0)));
}

int PrintedRowHeight(int pixels, int printScale, double screenPpi) {
  return static_cast<int>(std::lround(pixels * 2.0 * printScale / (screenPpi / 96.0 * 100.0)));
}

namespace {

// Consecutive ranges of sizes that fit into limit; a range ends before an
// index for which breakBefore holds. A range never ends before it holds a
// size above 0, so an oversized item gets a range of its own.
template <class BreakBefore>
QList<QPair<int, int>> bands(const QList<int>& sizes, int limit, BreakBefore breakBefore) {
  QList<QPair<int, int>> out;
  int start = 0, used = 0;
  for (int i = 0; i < sizes.size(); ++i) {
    if (used > 0 && (breakBefore(i) || used + sizes[i] > limit)) {
      out.append({start, i - 1});
      start = i;
      used = 0;
    }
    used += sizes[i];
  }
  if (!sizes.isEmpty()) out.append({start, static_cast<int>(sizes.size()) - 1});
  return out;
}

}  // namespace

QList<TGridPage> PaginateGrid(const QList<int>& colWidths, const QList<int>& rowHeights,
                              const QList<int>& pageBreaks, int pageWidth, int pageHeight) {
  const QSet<int> breaks(pageBreaks.begin(), pageBreaks.end());
  const auto cols = bands(colWidths, pageWidth, [](int) { return false; });
  const auto rows = bands(rowHeights, pageHeight, [&breaks](int r) { return breaks.contains(r); });
  QList<TGridPage> pages;
  for (const auto& c : cols)
    for (const auto& r : rows) pages.append({r.first, r.second, c.first, c.second});
  return pages;
}

TGridPrintLayout LayoutGrid(const TAdvStringGrid& grid, int printableWidth, int printableHeight, double screenPpi) {
  const TPrintSettings& s = grid.PrintSettings;
  TGridPrintLayout l;
  for (int c = 0; c < grid.ColCount(); ++c) l.ColWidths.append(PrintedColWidth(grid.ColWidths(c), s.PrintScale, screenPpi));
  for (int r = 0; r < grid.RowCount(); ++r) l.RowHeights.append(PrintedRowHeight(grid.RowHeights(r), s.PrintScale, screenPpi));
  l.Content = QRect(s.LeftSize, s.HeaderSize, std::max(1, printableWidth - s.LeftSize - s.RightSize),
                    std::max(1, printableHeight - s.HeaderSize - s.FooterSize));
  l.Pages = PaginateGrid(l.ColWidths, l.RowHeights, s.PageBreaks, l.Content.width(), l.Content.height());
  return l;
}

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
  double kx, ky;
  int x(double t) const { return static_cast<int>(std::lround(t * kx)); }
  int y(double t) const { return static_cast<int>(std::lround(t * ky)); }
  QRect rect(const QRectF& t) const { return QRect(QPoint(x(t.left()), y(t.top())), QPoint(x(t.right()), y(t.bottom())) - QPoint(1, 1)); }
};

void paintPageNumber(QPainter& p, const TAdvStringGrid& grid, const TGridPrintLayout& l, const Scale& k,
                     double printableHeight, double fontScale, const QString& text) {
  if (text.isEmpty()) return;
  const TPrintSettings& s = grid.PrintSettings;
  QFont f = cellFont(grid.DefaultCellProperties);
  f.setPointSizeF(f.pointSizeF() * fontScale);
  p.setFont(f);
  p.setPen(Qt::black);
  const bool top = s.PageNumbers == Pos::TopLeft || s.PageNumbers == Pos::TopCenter || s.PageNumbers == Pos::TopRight;
  Qt::Alignment h = Qt::AlignRight;
  if (s.PageNumbers == Pos::TopLeft || s.PageNumbers == Pos::BottomLeft) h = Qt::AlignLeft;
  if (s.PageNumbers == Pos::TopCenter || s.PageNumbers == Pos::BottomCenter) h = Qt::AlignHCenter;
  const QRectF band = top ? QRectF(l.Content.left(), 0, l.Content.width(), l.Content.top())
                          : QRectF(l.Content.left(), l.Content.bottom() + 1, l.Content.width(),
                                   printableHeight - l.Content.bottom() - 1);
  QRect r = k.rect(band);
  const int textHeight = p.fontMetrics().height();
  if (r.height() < textHeight) r.setHeight(textHeight);
  p.setClipping(false);
  p.drawText(r, int(h | Qt::AlignVCenter), text);
}

}  // namespace

bool PrintGrid(const TAdvStringGrid& grid, QPagedPaintDevice& device, double screenPpi, int fromPage, int toPage) {
  const Scale k{device.logicalDpiX() / 254.0, device.logicalDpiY() / 254.0};
  const double printableWidth = device.width() / k.kx, printableHeight = device.height() / k.ky;
  const TGridPrintLayout l = LayoutGrid(grid, static_cast<int>(printableWidth), static_cast<int>(printableHeight), screenPpi);
  const int n = static_cast<int>(l.Pages.size());
  // Screen pixels to device pixels for lines and paddings; the fonts follow
  // the rows, which print at 2 units for a pixel of a 96 ppi screen.
  const double unit = k.kx * 254.0 / 96.0;
  const double fontScale = 2.0 * 96.0 / 254.0 * grid.PrintSettings.PrintScale / 100.0;

  QPainter p;
  if (!p.begin(&device)) return false;
  bool first = true;
  for (int m = 1; m <= n; ++m) {
    if (fromPage > 0 && m < fromPage) continue;
    if (toPage > 0 && m > toPage) break;
    if (!first) device.newPage();
    first = false;
    const TGridPage& page = l.Pages[m - 1];
    // Positions of the page's columns and rows from the content's corner;
    // a merged area reaching back before the page starts before it.
    const auto colX = [&](int c) {
      double x = l.Content.left();
      for (int i = page.FirstCol; i < c; ++i) x += l.ColWidths[i];
      for (int i = c; i < page.FirstCol; ++i) x -= l.ColWidths[i];
      return x;
    };
    const auto rowY = [&](int r) {
      double y = l.Content.top();
      for (int i = page.FirstRow; i < r; ++i) y += l.RowHeights[i];
      for (int i = r; i < page.FirstRow; ++i) y -= l.RowHeights[i];
      return y;
    };
    const QRect content = k.rect(QRectF(l.Content.left(), l.Content.top(), colX(page.LastCol + 1) - l.Content.left(),
                                        rowY(page.LastRow + 1) - l.Content.top()));
    QSet<QPair<int, int>> painted;
    double y = l.Content.top();
    for (int r = page.FirstRow; r <= page.LastRow; y += l.RowHeights[r], ++r) {
      if (l.RowHeights[r] == 0) continue;
      double x = l.Content.left();
      for (int c = page.FirstCol; c <= page.LastCol; x += l.ColWidths[c], ++c) {
        if (l.ColWidths[c] == 0) continue;
        const QRect area = grid.MergedArea(c, r);
        if (painted.contains({area.left(), area.top()})) continue;
        painted.insert({area.left(), area.top()});
        double w = 0, h = 0;
        for (int i = area.left(); i <= area.right(); ++i) w += l.ColWidths.value(i);
        for (int i = area.top(); i <= area.bottom(); ++i) h += l.RowHeights.value(i);
        const double ax = area.left() == c ? x : colX(area.left());
        const double ay = area.top() == r ? y : rowY(area.top());
        const QRect rect = k.rect(QRectF(ax, ay, w, h));
        const TCellProperties& props = grid.CellProperties(area.left(), area.top());
        p.setClipRect(rect.intersected(content));
        if (props.BrushColor.isValid()) p.fillRect(rect, props.BrushColor);
        PaintCellText(&p, props, grid.Cells(area.left(), area.top()), rect, Qt::black, unit, fontScale);
        PaintCellBorders(&p, grid, area, rect, ax <= l.Content.left(), ay <= l.Content.top(), unit);
      }
    }
    paintPageNumber(p, grid, l, k, printableHeight, fontScale, PageNumberText(grid.PrintSettings, m, n));
  }
  return p.end();
}

}  // namespace qyv
