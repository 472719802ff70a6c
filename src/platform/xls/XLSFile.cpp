#include "platform/xls/XLSFile.h"

#include "platform/xls/BiffReader.h"

namespace qyv {

bool TXLSFile::OpenFile(const QString& FileName) {
  CloseFile();
  const xls::ReadResult r = xls::readWorkbookFile(FileName, wb_);
  if (!r.ok()) {
    FLastError = r.message;
    return false;
  }
  fileName_ = FileName;
  open_ = true;
  active_ = 0;
  FLastError.clear();
  return true;
}

void TXLSFile::CloseFile() {
  wb_ = xls::Workbook();
  fileName_.clear();
  open_ = false;
  active_ = 0;
}

QString TXLSFile::SheetName(int Sheet) const {
  if (!open_ || Sheet < 1 || Sheet > wb_.sheets.size()) return {};
  return wb_.sheets[Sheet - 1].name;
}

bool TXLSFile::SetActiveSheet(int Sheet) {
  if (!open_ || Sheet < 1 || Sheet > wb_.sheets.size()) {
    FLastError = QStringLiteral("В книге нет листа номер %1.").arg(Sheet);
    return false;
  }
  active_ = Sheet - 1;
  return true;
}

const xls::Sheet* TXLSFile::sheet() const {
  if (!open_ || active_ < 0 || active_ >= wb_.sheets.size()) return nullptr;
  return &wb_.sheets[active_];
}

int TXLSFile::MaxRow() const {
  const xls::Sheet* s = sheet();
  return s ? s->lastRow() + 1 : 0;
}

int TXLSFile::MaxCol() const {
  const xls::Sheet* s = sheet();
  return s ? s->lastCol() + 1 : 0;
}

Variant TXLSFile::CellValue(int Row, int Col) const {
  return open_ ? wb_.cellValue(active_, Row - 1, Col - 1) : Variant();
}

QString TXLSFile::CellDisplayText(int Row, int Col) const {
  return open_ ? wb_.cellText(active_, Row - 1, Col - 1) : QString();
}

int TXLSFile::CellFormat(int Row, int Col) const {
  const xls::Sheet* s = sheet();
  if (!s) return -1;
  const xls::Cell* c = s->cell(Row - 1, Col - 1);
  return c ? c->xf : -1;
}

int TXLSFile::RowFormat(int Row) const {
  const xls::Sheet* s = sheet();
  return s && Row >= 1 ? s->rowInfo(Row - 1).xf : -1;
}

int TXLSFile::ColumnFormat(int Col) const {
  const xls::Sheet* s = sheet();
  if (!s || Col < 1) return -1;
  const xls::ColInfo ci = s->colInfo(Col - 1);
  return ci.present ? ci.xf : -1;
}

int TXLSFile::CellFormatWithFallback(int Row, int Col) const {
  const int cell = CellFormat(Row, Col);
  if (cell >= 0) return cell;
  const int row = RowFormat(Row);
  if (row > 0) return row;
  const int col = ColumnFormat(Col);
  return col >= 0 ? col : 15;
}

const xls::Font* TXLSFile::FormatFont(int Xf) const {
  const xls::CellFormat* f = wb_.format(Xf);
  return f ? wb_.font(f->fontIndex) : nullptr;
}

int TXLSFile::FormatIndent(int Xf) const {
  const xls::CellFormat* f = wb_.format(Xf);
  return f ? f->indent : 0;
}

int TXLSFile::RowHeight(int Row) const {
  const xls::Sheet* s = sheet();
  return s && Row >= 1 ? s->rowInfo(Row - 1).heightTwips : 0;
}

bool TXLSFile::RowHidden(int Row) const {
  const xls::Sheet* s = sheet();
  return s && Row >= 1 && s->rowInfo(Row - 1).hidden;
}

int TXLSFile::ColumnWidth(int Col) const {
  const xls::Sheet* s = sheet();
  return s && Col >= 1 ? s->colInfo(Col - 1).width : 0;
}

bool TXLSFile::ColumnHidden(int Col) const {
  const xls::Sheet* s = sheet();
  return s && Col >= 1 && s->colInfo(Col - 1).hidden;
}

TXLSFile::TNamedRange TXLSFile::NamedRange(int Index) const {
  TNamedRange r;
  if (!open_ || Index < 1 || Index > wb_.names.size()) return r;
  const xls::DefinedName& n = wb_.names[Index - 1];
  r.Name = n.name;
  r.NameSheetIndex = n.scopeSheet + 1;
  if (n.hasArea) {
    r.SheetIndex = n.sheet + 1;
    r.LastSheetIndex = n.lastSheet + 1;
    r.Top = n.firstRow + 1;
    r.Bottom = n.lastRow + 1;
    r.Left = n.firstCol + 1;
    r.Right = n.lastCol + 1;
  }
  return r;
}

}  // namespace qyv
