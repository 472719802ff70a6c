/*
 * Moves one sheet between an .xls workbook and a TAdvStringGrid, in both directions. Import opens
 * the file with TXLSFile and picks the sheet. It lets OnStartXlsImport refuse the import or move
 * XlsStartRow, then copySheet rebuilds the grid between BeginUpdate and EndUpdate: its size,
 * column and row formats, cells, merges and print settings, with 0-based sheet row XlsStartRow-1
 * as grid row 0. Export walks the grid's used rows and columns into an xls::SheetData, sharing one
 * style per distinct look, and puts that sheet into the existing workbook or a new one. FLastError
 * keeps the text of the last failure and is cleared on success.
 */
#include "platform/grid/AdvGridExcelIO.h"

#include "platform/grid/AdvStringGridView.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cmath>

#include "platform/Variant.h"
#include "platform/xls/WorkbookFile.h"

namespace qyv {

namespace {
// The workbook's colours and the grid's meet here.
QColor qColor(xls::Color c) { return c.isValid() ? QColor(QRgb(c.rgb())) : QColor(); }
// An invalid colour on either side maps to an invalid colour on the other, so "no colour" survives
// the round trip.
xls::Color xlsColor(const QColor& c) { return c.isValid() ? xls::Color::fromRgb(c.rgb()) : xls::Color(); }
}  // namespace

bool TAdvGridExcelIO::LoadSheetNames(const QString& FileName) {
  sheetNames_.clear();
  TXLSFile x;
  if (!x.OpenFile(FileName)) {
    FLastError = x.GetLastError();
    return false;
  }
  // Sheets are numbered from 1 in TXLSFile, while sheetNames_ is read from index 0.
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

// A pixel is taken as 15 twips (1440 twips per inch at 96 dpi), so 300 twips gives 20 pixels.
int TAdvGridExcelIO::RowHeightPixels(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }

// Width is in 1/256 of a digit and a digit is taken as 7 pixels: 2048 gives 8 digits, 56 pixels.
int TAdvGridExcelIO::ColWidthPixels(int width) { return static_cast<int>(std::lround(width * 7.0 / 256.0)); }

TCellProperties TAdvGridExcelIO::PropertiesOf(const xls::Workbook& wb, const xls::CellFormat* f, bool numeric) {
  TCellProperties p;
  // Without a format of its own, a cell falls back to workbook format 15. When even that is
  // missing, only the alignment of numbers is set.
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
    p.FontColor = qColor(font->color);
  }
  p.BrushColor = qColor(f->background());
  Qt::Alignment h = Qt::AlignLeft;
  switch (f->hAlign) {
    // As in a spreadsheet, General alignment puts numbers on the right and text on the left, which
    // is why the caller passes numeric.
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
  // Justify in either direction also turns on wrapping, because justified text only shows as such
  // on several lines.
  p.WordWrap = f->wrap || f->hAlign == xls::HAlign::Justify || f->vAlign == xls::VAlign::Justify;
  p.Indent = f->indent;
  // A border with style 0 gets no colour, so that equal invisible borders compare equal whatever
  // colour the file stored.
  auto border = [](const xls::Border& b) { return TCellBorder{b.style, b.style ? qColor(b.color) : QColor()}; };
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
  // A name that matches no sheet leaves sheet 1 rather than failing. The comparison ignores case.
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
  // The handler sees the sheet already active and may change XlsStartRow, which copySheet reads
  // only afterwards.
  if (OnStartXlsImport) OnStartXlsImport(*this, x, allow);
  // A refused import still counts as success, and the grid is left untouched.
  if (!allow) return true;
  copySheet(x);
  return true;
}

void TAdvGridExcelIO::copySheet(TXLSFile& x) {
  TAdvStringGrid& g = *AdvStringGrid;
  const xls::Workbook& wb = x.workbook();
  const xls::Sheet& sh = *x.sheet();
  const int sheetIndex = x.ActiveSheet() - 1;
  // XlsStartRow 3 gives first = 2, so sheet row 2 (0-based) lands in grid row 0. Values below 1
  // act as 1.
  const int first = std::max(1, XlsStartRow) - 1;  // 0-based sheet row of grid row 0
  // The grid covers the cells and the merged areas below the start row.
  int cols = sh.lastCol() + 1;
  int rows = std::max(0, sh.lastRow() + 1 - first);
  // Merged areas may reach past the last cell. They widen the grid so that MergeCells is not
  // clipped later.
  for (const xls::MergedRange& m : sh.merges)
    if (m.lastRow >= first) {
      cols = std::max(cols, m.lastCol + 1);
      rows = std::max(rows, m.lastRow + 1 - first);
    }
  // The grid properties of each format once, not once per cell.
  QHash<int, TCellProperties> byFormat;
  auto props = [&](int xf, bool numeric) -> const TCellProperties& {
    // Properties depend on the numeric flag as well as the format (General alignment), so both go
    // into the key: xf 5 for a number gives key 11.
    const int key = xf * 2 + (numeric ? 1 : 0);
    auto it = byFormat.find(key);
    if (it == byFormat.end()) it = byFormat.insert(key, PropertiesOf(wb, wb.format(xf), numeric));
    return *it;
  };

  g.BeginUpdate();
  // Dropping to zero rows first also puts the cursor row back at 0 through RemoveRows. The columns
  // are set before the rows and cells because the grid ignores cells outside its size.
  g.SetRowCount(0);
  g.Clear();
  g.SetColCount(cols);
  g.SetRowCount(rows);
  g.DefaultRowHeight = RowHeightPixels(sh.defaultRowHeightTwips);
  // Set after Clear, because Clear resets DefaultCellProperties.
  g.DefaultCellProperties = PropertiesOf(wb, nullptr, false);
  for (int c = 0; c < cols; ++c) {
    const xls::ColInfo ci = sh.colInfo(c);
    g.SetColWidths(c, ci.hidden ? 0 : ColWidthPixels(ci.width));
    if (ci.present) g.SetColProperties(c, props(ci.xf, false));
  }
  // Only row records within the imported range are read. Rows without a record keep the grid's
  // default height.
  for (int sr = first; sr < sh.rowInfoCount() && sr - first < rows; ++sr) {
    const xls::RowInfo ri = sh.rowInfo(sr);
    if (!ri.present) continue;
    g.SetRowHeights(sr - first, ri.hidden ? 0 : RowHeightPixels(ri.heightTwips));
    if (ri.xf > 0) g.SetRowProperties(sr - first, props(ri.xf, false));
  }
  for (int sr = first; sr <= sh.lastRow(); ++sr)
    for (const xls::Cell& cell : sh.rowCells(sr)) {
      // Empty cells are skipped so they add no entries to the sparse grid.
      if (cell.type == xls::CellType::Empty || cell.col >= cols) continue;
      g.SetCellProperties(cell.col, sr - first, props(cell.xf, cell.type == xls::CellType::Number));
      g.SetCells(cell.col, sr - first, wb.cellText(sheetIndex, sr, cell.col));
    }
  for (const xls::MergedRange& m : sh.merges) {
    if (m.lastRow < first) continue;
    // A merge that starts above the start row is cut at grid row 0. With first 2, a merge over
    // sheet rows 1..4 becomes grid rows 0..2.
    const int top = std::max(m.firstRow, first) - first;
    const int bottom = m.lastRow - first;
    g.MergeCells(m.firstCol, top, m.lastCol - m.firstCol + 1, bottom - top + 1);
  }
  // Breaks stay at their sheet rows: the caller moves them by the start row.
  g.PrintSettings.PageBreaks += sh.horizontalPageBreaks;
  const xls::PageSetup& ps = sh.pageSetup;
  // Margins in inches become tenths of a millimetre, since 1 inch is 254 tenths: 0.75 inch gives
  // 191.
  auto tenths = [](double inches) { return static_cast<int>(std::lround(inches * 254.0)); };
  g.PrintSettings.LeftSize = tenths(ps.leftMargin);
  g.PrintSettings.RightSize = tenths(ps.rightMargin);
  g.PrintSettings.HeaderSize = tenths(ps.topMargin);
  g.PrintSettings.FooterSize = tenths(ps.bottomMargin);
  g.PrintSettings.Landscape = !ps.portrait;
  g.PrintSettings.PaperSize = ps.paperSize;
  // A scale outside 10..400 percent is treated as 100.
  g.PrintSettings.PrintScale = ps.scale >= 10 && ps.scale <= 400 ? ps.scale : 100;
  g.PrintSettings.FitToPage = ps.fitToPage;
  g.PrintSettings.FitWidth = ps.fitWidth;
  g.PrintSettings.FitHeight = ps.fitHeight;
  g.PrintSettings.Centered = ps.hCenter;
  g.PrintSettings.RepeatFirstRow = g.PrintSettings.RepeatLastRow = -1;
  // Title rows are clipped like merges. Titles 0..1 with first 1 give repeated grid rows 0..0, and
  // titles wholly above the start row leave -1 (none).
  if (ps.titleFirstRow >= 0 && ps.titleLastRow >= first) {
    g.PrintSettings.RepeatFirstRow = std::max(ps.titleFirstRow, first) - first;
    g.PrintSettings.RepeatLastRow = ps.titleLastRow - first;
  }
  // Runs before EndUpdate, so its height changes reach the views in the one notification EndUpdate
  // sends.
  FitRowsToWrappedTexts(g);
  g.EndUpdate();
}

}  // namespace qyv

namespace qyv {

namespace {

// The number a number cell shows, with the workbook format that shows it
// the same way: as many decimals, grouped when the text is.
bool numberOf(const QString& text, double& value, QString& format) {
  // Group 1 is the integer part, either in groups of three split by a space, no-break space or
  // narrow no-break space, or plain digits. Group 2 is a separator seen, and group 3 the decimals
  // after a dot or comma.
  static const QRegularExpression kNumber(
      QStringLiteral("^-?([0-9]{1,3}(?:([ \\x{00A0}\\x{202F}])[0-9]{3})+|[0-9]+)(?:[.,]([0-9]+))?$"));
  const QRegularExpressionMatch m = kNumber.match(text.trimmed());
  if (!m.hasMatch()) return false;
  const QString decimals = m.captured(3);
  const bool grouped = !m.captured(2).isEmpty();
  bool ok = false;
  // The group separators are removed before parsing. "1 234,50" becomes "1234,50", with decimals
  // "50" and the format "#,##0.00".
  QString plain = text.trimmed();
  plain.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
  value = parseDecimal(plain, &ok);
  if (!ok) return false;
  // A plain integer such as "42" gets General. A text with a sign other than a leading "-" does
  // not match and stays text.
  if (!grouped && decimals.isEmpty()) format = QStringLiteral("General");
  else format = (grouped ? QStringLiteral("#,##0") : QStringLiteral("0")) +
                (decimals.isEmpty() ? QString() : QLatin1Char('.') + QString(decimals.size(), QLatin1Char('0')));
  return true;
}

}  // namespace

xls::Style TAdvGridExcelIO::StyleOf(const TCellProperties& p) {
  xls::Style s;
  s.font.name = p.FontName;
  s.font.heightTwips = static_cast<int>(std::lround(p.FontSize * 20));
  s.font.bold = p.Bold;
  s.font.italic = p.Italic;
  s.font.underline = p.Underline ? 1 : 0;
  s.font.strike = p.StrikeOut;
  s.font.color = xlsColor(p.FontColor);
  xls::CellFormat& f = s.format;
  // Centre is tested before right and justify, so combined flags resolve in that order. Anything
  // else becomes left.
  if (p.Alignment & Qt::AlignHCenter) f.hAlign = xls::HAlign::Center;
  else if (p.Alignment & Qt::AlignRight) f.hAlign = xls::HAlign::Right;
  else if (p.Alignment & Qt::AlignJustify) f.hAlign = xls::HAlign::Justify;
  else f.hAlign = xls::HAlign::Left;
  if (p.Alignment & Qt::AlignTop) f.vAlign = xls::VAlign::Top;
  else if (p.Alignment & Qt::AlignVCenter) f.vAlign = xls::VAlign::Center;
  else f.vAlign = xls::VAlign::Bottom;
  f.wrap = p.WordWrap;
  // The workbook's indent level is kept within 0..15.
  f.indent = std::clamp(p.Indent, 0, 15);
  auto border = [](const TCellBorder& b) {
    xls::Border x;
    x.style = b.Style;
    x.color = xlsColor(b.Color);
    return x;
  };
  f.left = border(p.Left);
  f.right = border(p.Right);
  f.top = border(p.Top);
  f.bottom = border(p.Bottom);
  if (p.BrushColor.isValid()) {
    // Pattern 1 is a solid fill in the brush colour. An invalid brush leaves the format without a
    // fill.
    f.fillPattern = 1;
    f.fillFore = xlsColor(p.BrushColor);
  }
  return s;
}

bool TAdvGridExcelIO::XLSExport(const QString& FileName, const QString& SheetName) {
  if (!AdvStringGrid) {
    FLastError = QStringLiteral("Не задана таблица для записи.");
    return false;
  }
  const TAdvStringGrid& g = *AdvStringGrid;
  const int first = std::max(1, XlsStartRow) - 1;
  xls::SheetData sh;
  sh.name = xls::sheetNameFor(SheetName);
  // Each distinct look once, with its number format.
  std::vector<TCellProperties> looks;
  // Styles are found by a linear search over the looks seen so far. looks[i] always pairs with
  // sh.styles[i], and the same properties with another number format make a separate style.
  auto styleOf = [&](const TCellProperties& p, const QString& numberFormat) {
    xls::Style s = StyleOf(p);
    s.numberFormat = numberFormat;
    for (size_t i = 0; i < sh.styles.size(); ++i)
      if (looks[i] == p && sh.styles[i].numberFormat == numberFormat) return static_cast<int>(i);
    looks.push_back(p);
    sh.styles.push_back(s);
    return static_cast<int>(sh.styles.size()) - 1;
  };
  const QString general = QStringLiteral("General");
  // The grid default becomes style 0, which also seeds the default style of a new workbook below.
  styleOf(g.DefaultCellProperties, general);
  for (int r : g.UsedRows()) {
    const int sr = first + r;
    // UsedRows is ascending, so the first row past the sheet's limit ends the loop.
    if (sr >= xls::kMaxRows) break;
    xls::SheetData::Row row;
    const int h = g.RowHeights(r);
    if (h == 0) row.hidden = true;
    else if (h != g.DefaultRowHeight) row.heightTwips = h * 15;
    if (const TCellProperties* rp = g.RowProperties(r)) row.style = styleOf(*rp, general);
    // A row record is written only when it carries something beyond the defaults.
    if (row.hidden || row.heightTwips >= 0 || row.style >= 0) sh.rows[sr] = row;
    for (int c : g.UsedCols(r)) {
      if (c >= xls::kMaxCols) break;
      xls::SheetData::Value v;
      v.row = sr;
      v.col = c;
      const QString text = g.Cells(c, r);
      QString format = general;
      // Cells with empty text are still written as blanks so that their style is kept.
      if (text.isEmpty()) v.kind = xls::SheetData::Value::Blank;
      else if (g.IsNumberCell(c, r) && numberOf(text, v.number, format)) v.kind = xls::SheetData::Value::Number;
      else {
        v.kind = xls::SheetData::Value::Text;
        v.text = text;
      }
      v.style = styleOf(g.CellProperties(c, r), format);
      sh.cells.push_back(v);
    }
  }
  for (int c = 0; c < std::min(g.ColCount(), xls::kMaxCols); ++c) {
    xls::SheetData::Col col;
    const int w = g.ColWidths(c);
    if (w == 0) col.hidden = true;
    else if (w != g.DefaultColWidth) col.width = static_cast<int>(std::lround(w * 256.0 / 7.0));
    if (const TCellProperties* cp = g.ColProperties(c)) col.style = styleOf(*cp, general);
    sh.cols.push_back(col);
  }
  for (const QRect& m : g.MergedCells())
    if (first + m.bottom() < xls::kMaxRows)
      sh.merges.append({first + m.top(), first + m.bottom(), m.left(), std::min(m.right(), xls::kMaxCols - 1)});
  for (int b : g.PrintSettings.PageBreaks)
    if (b > 0 && first + b < xls::kMaxRows) sh.horizontalPageBreaks.append(first + b);
  const TPrintSettings& ps = g.PrintSettings;
  auto inches = [](int tenths) { return tenths / 254.0; };
  sh.pageSetup.leftMargin = inches(ps.LeftSize);
  sh.pageSetup.rightMargin = inches(ps.RightSize);
  sh.pageSetup.topMargin = inches(ps.HeaderSize);
  sh.pageSetup.bottomMargin = inches(ps.FooterSize);
  sh.pageSetup.portrait = !ps.Landscape;
  sh.pageSetup.paperSize = ps.PaperSize;
  sh.pageSetup.scale = ps.PrintScale;
  sh.pageSetup.fitToPage = ps.FitToPage;
  sh.pageSetup.fitWidth = ps.FitWidth;
  sh.pageSetup.fitHeight = ps.FitHeight;
  sh.pageSetup.hCenter = ps.Centered;
  // Height 0 is raised to 1 pixel before being converted to twips.
  sh.defaultRowHeightTwips = std::max(1, g.DefaultRowHeight) * 15;

  xls::WorkbookSource source;
  // An existing file is read whole so that its other sheets and streams are kept. A read failure
  // stops before anything is written.
  if (QFileInfo::exists(FileName) && !QFileInfo(FileName).isDir()) {
    const xls::ReadResult r = xls::readWorkbookSource(FileName, source);
    if (!r.ok()) {
      FLastError = r.message;
      return false;
    }
  } else {
    source = xls::newWorkbookSource(xls::newWorkbookStream(sh.styles[0]));
  }
  QString why;
  if (!xls::putSheet(source, sh, why)) {
    FLastError = QStringLiteral("Файл \"%1\" поврежден: %2.").arg(QFileInfo(FileName).fileName(), why);
    return false;
  }
  if (!xls::saveWorkbookSource(FileName, source, FLastError)) return false;
  FLastError.clear();
  return true;
}

}  // namespace qyv
