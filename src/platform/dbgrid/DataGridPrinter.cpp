/*
 * Prints the grid's visible columns as a bordered table, taking widths from each column's
 * configured Width scaled from 96 ppi to the device and narrowed to fit the page. Each row is as
 * tall as its most wrapped cell, and titles and the optional left header text repeat on every
 * page. Cell texts and alignments come from the grid's model, so they match the screen; pages_
 * counts the pages printed.
 */
#include "platform/dbgrid/DataGridPrinter.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>

#include "platform/dbgrid/DataGrid.h"

bool TDataGridPrinter::Print(QPagedPaintDevice& device) {
  // Reset first, so a print that fails reports no pages.
  pages_ = 0;
  if (!DBGrid) return false;
  QAbstractItemModel* model = DBGrid->model();
  const QList<TGridColumn>& columns = DBGrid->Columns();
  QList<int> cols;
  double total = 0;
  for (int i = 0; i < columns.size(); ++i)
    if (columns[i].Visible) {
      cols << i;
      // The configured widths are summed, not neededWidth, so title and digit widening do not
      // reach the printout.
      total += columns[i].Width;
    }

  QPainter p;
  if (!p.begin(&device)) return false;
  const double px = device.logicalDpiX() / 25.4;  // device pixels per millimetre
  // At 600 dpi px is about 23.6, so the 10 mm margin is 236 device pixels.
  const int margin = static_cast<int>(std::lround(10 * px));
  const QRect page(margin, margin, device.width() - 2 * margin, device.height() - 2 * margin);
  // Screen pixels of 96 ppi to device pixels, narrowed to the page.
  double k = device.logicalDpiX() / 96.0;
  // A total of 1000 at 600 dpi would need 6250 pixels; on a page 4488 wide k becomes 4.488. With
  // no visible columns the total is 0 and no division happens.
  if (total * k > page.width()) k = page.width() / total;
  QList<int> widths;
  for (int c : cols) widths << static_cast<int>(columns[c].Width * k);

  p.setFont(DBGrid->font());
  const QFontMetrics fm = p.fontMetrics();
  const int pad = std::max(1, static_cast<int>(std::lround(0.8 * px)));
  // widths[i] must belong to texts[i], so every text list follows the order of cols; the result is
  // at least minLines lines plus the padding on both sides.
  const auto heightOf = [&](const QStringList& texts, int minLines) {
    int h = fm.height() * minLines;
    for (int i = 0; i < texts.size(); ++i)
      h = std::max(h, fm.boundingRect(QRect(0, 0, std::max(1, widths[i] - 2 * pad), 100000), Qt::TextWordWrap,
                                      texts[i]).height());
    return h + 2 * pad;
  };
  QStringList titles;
  for (int c : cols) titles << columns[c].Title;
  const int titleHeight = heightOf(titles, TitleLines);

  QPen pen(Qt::black);
  pen.setWidthF(std::max(1.0, 0.2 * px));
  const auto drawRow = [&](int y, int h, const QStringList& texts, const QList<int>& aligns) {
    int x = page.left();
    for (int i = 0; i < texts.size(); ++i) {
      const QRect cell(x, y, widths[i], h);
      p.setPen(pen);
      p.drawRect(cell);
      p.drawText(cell.adjusted(pad, pad, -pad, -pad), aligns[i] | Qt::TextWordWrap, texts[i]);
      x += widths[i];
    }
  };
  QList<int> titleAligns(cols.size(), int(Qt::AlignCenter));
  int y = 0;
  const auto startPage = [&] {
    // newPage only from the second page on; the header text goes in the top margin band, and the
    // titles are drawn again.
    if (pages_ > 0) device.newPage();
    ++pages_;
    if (!PageHeaderLeftText.isEmpty()) {
      p.setPen(Qt::black);
      p.drawText(QRect(page.left(), 0, page.width(), margin), int(Qt::AlignLeft | Qt::AlignVCenter), PageHeaderLeftText);
    }
    drawRow(page.top(), titleHeight, titles, titleAligns);
    y = page.top() + titleHeight;
  };
  startPage();
  const int rows = model->rowCount();
  for (int r = 0; r < rows; ++r) {
    QStringList texts;
    QList<int> aligns;
    for (int c : cols) {
      const QModelIndex index = model->index(r, c);
      texts << model->data(index, Qt::DisplayRole).toString();
      const QVariant a = model->data(index, Qt::TextAlignmentRole);
      // Cells without an alignment from the model print left-aligned and vertically centred.
      aligns << (a.isValid() ? a.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter));
    }
    const int h = heightOf(texts, 1);
    // A row that is higher than a page starts a page of its own and is cut.
    if (y + h > page.bottom() && y > page.top() + titleHeight) startPage();
    drawRow(y, h, texts, aligns);
    y += h;
  }
  return p.end();
}
