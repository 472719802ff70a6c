#include "platform/grid/AdvGridExcelIO.h"

#include <QHash>

#include <cmath>

namespace qyv {

bool TAdvGridExcelIO::LoadSheetNames(const QString& FileName) {
  sheetNames_.clear();
  TXLSFile x;
  if (!x.OpenFile(FileName)) {
    FLastError = x.GetLastError();
    return false;
  }
  for (int i = 1; i <= x.SheetCount(); ++i) sheetNames_ << x.SheetName(i);
  FLastError.clear();
  return true;
}

bool TAdvGridExcelIO::XLSImport(const QString& FileName) { return import(FileName, nullptr, 1); }

bool TAdvGridExcelIO::XLSImport(const QString& FileName, const QString& SheetName) {
  return import(FileName, &SheetName, 1);
}

bool TAdvGridExcelIO::XLSImport(const QString& FileName, int SheetNumber) {
  return import(FileName, nullptr, SheetNumber);
}

int TAdvGridExcelIO::RowHeightPixels(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }

int TAdvGridExcelIO::ColWidthPixels(int width) { return static_cast<int>(std::lround(width * 7.0 / 256.0)); }

TCellProperties TAdvGridExcelIO::PropertiesOf(const xls::Workbook& wb, const xls::CellFormat* f, bool numeric) {
  TCellProperties p;
  if (!f) f = wb.format(15);
  if (!f) {
    if (numeric) p.Alignment = Qt::AlignRight | Qt::AlignBottom;
    return p;
  }
  if (const xls::Font* font = wb.font(f->fontIndex)) {
    p.FontName = font->name;
    p.FontSize = font->sizePt();
    p.Bold = font->bold;
    p.Italic = font->italic;
    p.Underline = font->underline != 0;
    p.StrikeOut = font->strike;
    p.FontColor = font->color;
  }
  p.BrushColor = f->background();
  Qt::Alignment h = Qt::AlignLeft;
  switch (f->hAlign) {
    case xls::HAlign::General: h = numeric ? Qt::AlignRight : Qt::AlignLeft; break;
    case xls::HAlign::Left: case xls::HAlign::Fill: h = Qt::AlignLeft; break;
    case xls::HAlign::Center: case xls::HAlign::CenterAcross: h = Qt::AlignHCenter; break;
    case xls::HAlign::Right: h = Qt::AlignRight; break;
    case xls::HAlign::Justify: case xls::HAlign::Distributed: h = Qt::AlignJustify; break;
  }
  Qt::Alignment v = Qt::AlignBottom;
  switch (f->vAlign) {
    case xls::VAlign::Top: v = Qt::AlignTop; break;
    case xls::VAlign::Center: case xls::VAlign::Justify: case xls::VAlign::Distributed: v = Qt::AlignVCenter; break;
    case xls::VAlign::Bottom: v = Qt::AlignBottom; break;
  }
  p.Alignment = h | v;
  p.WordWrap = f->wrap || f->hAlign == xls::HAlign::Justify || f->vAlign == xls::VAlign::Justify;
  p.Indent = f->indent;
  auto border = [](const xls::Border& b) { return TCellBorder{b.style, b.style ? b.color : QColor()}; };
  p.Left = border(f->left);
  p.Right = border(f->right);
  p.Top = border(f->top);
  p.Bottom = border(f->bottom);
  return p;
}

bool TAdvGridExcelIO::import(const QString& FileName, const QString* SheetName, int SheetNumber) {
  if (!AdvStringGrid) {
    FLastError = QStringLiteral("Не задана таблица для импорта.");
    return false;
  }
  TXLSFile x;
  if (!x.OpenFile(FileName)) {
    FLastError = x.GetLastError();
    return false;
  }
  if (x.SheetCount() == 0) {
    FLastError = QStringLiteral("В книге \"%1\" нет листов.").arg(FileName);
    return false;
  }
  int sheet = SheetNumber;
  if (SheetName) {
    sheet = 1;
    for (int i = 1; i <= x.SheetCount(); ++i)
      if (x.SheetName(i).compare(*SheetName, Qt::CaseInsensitive) == 0) { sheet = i; break; }
  }
  if (!x.SetActiveSheet(sheet)) {
    FLastError = x.GetLastError();
    return false;
  }
  FLastError.clear();
  bool allow = true;
  if (OnStartXlsImport) OnStartXlsImport(*this, x, allow);
  if (!allow) return true;
  copySheet(x);
  return true;
}

void TAdvGridExcelIO::copySheet(TXLSFile& x) {
  TAdvStringGrid& g = *AdvStringGrid;
  const xls::Workbook& wb = x.workbook();
  const xls::Sheet& sh = *x.sheet();
  const int sheetIndex = x.ActiveSheet() - 1;
  const int first = std::max(1, XlsStartRow) - 1;  // 0-based sheet row of grid row 0
  // The grid covers the cells and the merged areas below the start row.
  int cols = sh.lastCol() + 1;
  int rows = std::max(0, sh.lastRow() + 1 - first);
  for (const xls::MergedRange& m : sh.merges)
    if (m.lastRow >= first) {
      cols = std::max(cols, m.lastCol + 1);
      rows = std::max(rows, m.lastRow + 1 - first);
    }
  // The grid properties of each format once, not once per cell.
  QHash<int, TCellProperties> byFormat;
  auto props = [&](int xf, bool numeric) -> const TCellProperties& {
    const int key = xf * 2 + (numeric ? 1 : 0);
    auto it = byFormat.find(key);
    if (it == byFormat.end()) it = byFormat.insert(key, PropertiesOf(wb, wb.format(xf), numeric));
    return *it;
  };

  g.BeginUpdate();
  g.SetRowCount(0);
  g.Clear();
  g.SetColCount(cols);
  g.SetRowCount(rows);
  g.DefaultRowHeight = RowHeightPixels(sh.defaultRowHeightTwips);
  g.DefaultCellProperties = PropertiesOf(wb, nullptr, false);
  for (int c = 0; c < cols; ++c) {
    const xls::ColInfo ci = sh.colInfo(c);
    g.SetColWidths(c, ci.hidden ? 0 : ColWidthPixels(ci.width));
    if (ci.present) g.SetColProperties(c, props(ci.xf, false));
  }
  for (int sr = first; sr < sh.rowInfoCount() && sr - first < rows; ++sr) {
    const xls::RowInfo ri = sh.rowInfo(sr);
    if (!ri.present) continue;
    g.SetRowHeights(sr - first, ri.hidden ? 0 : RowHeightPixels(ri.heightTwips));
    if (ri.xf > 0) g.SetRowProperties(sr - first, props(ri.xf, false));
  }
  for (int sr = first; sr <= sh.lastRow(); ++sr)
    for (const xls::Cell& cell : sh.rowCells(sr)) {
      if (cell.type == xls::CellType::Empty || cell.col >= cols) continue;
      g.SetCellProperties(cell.col, sr - first, props(cell.xf, cell.type == xls::CellType::Number));
      g.SetCells(cell.col, sr - first, wb.cellText(sheetIndex, sr, cell.col));
    }
  for (const xls::MergedRange& m : sh.merges) {
    if (m.lastRow < first) continue;
    const int top = std::max(m.firstRow, first) - first;
    const int bottom = m.lastRow - first;
    g.MergeCells(m.firstCol, top, m.lastCol - m.firstCol + 1, bottom - top + 1);
  }
  // Breaks stay at their sheet rows: the caller moves them by the start row.
  g.PrintSettings.PageBreaks += sh.horizontalPageBreaks;
  const xls::PageSetup& ps = sh.pageSetup;
  auto tenths = [](double inches) { return static_cast<int>(std::lround(inches * 254.0)); };
  g.PrintSettings.LeftSize = tenths(ps.leftMargin);
  g.PrintSettings.RightSize = tenths(ps.rightMargin);
  g.PrintSettings.HeaderSize = tenths(ps.topMargin);
  g.PrintSettings.FooterSize = tenths(ps.bottomMargin);
  g.PrintSettings.Landscape = !ps.portrait;
  g.PrintSettings.PaperSize = ps.paperSize;
  g.PrintSettings.PrintScale = ps.scale;
  g.PrintSettings.FitToPage = ps.fitToPage;
  g.PrintSettings.FitWidth = ps.fitWidth;
  g.PrintSettings.FitHeight = ps.fitHeight;
  g.PrintSettings.Centered = ps.hCenter;
  g.EndUpdate();
}

}  // namespace qyv
