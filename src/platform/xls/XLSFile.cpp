/*
 * Keeps a workbook in memory and tracks every change twice. A change goes into wb_ at once, so the
 * reading calls see it, and is also recorded in edits_. SaveToFile gets its source either by
 * rereading the opened file's streams or from newStream_ kept by NewFile. It then replays edits_
 * onto the Workbook stream and writes the file through saveWorkbookSource. Public rows, columns,
 * sheets and names count from 1 and are turned into 0-based indices here. Failures leave their
 * text in FLastError.
 */
#include "platform/xls/XLSFile.h"

#include <QFileInfo>

#include "platform/xls/BiffReader.h"
#include "platform/xls/Formula.h"
#include "platform/xls/WorkbookFile.h"

namespace qyv {

bool TXLSFile::OpenFile(const QString& FileName) {
  // Closing first means a failed read leaves the object closed (open_ false), even if wb_ was
  // partly filled.
  CloseFile();
  const xls::ReadResult r = xls::readWorkbookFile(FileName, wb_);
  if (!r.ok()) {
    FLastError = r.message;
    return false;
  }
  fileName_ = FileName;
  const QFileInfo fi(FileName);
  // Size and modification time are kept so SaveToFile can refuse a file that changed on disk after
  // this open.
  openedSize_ = fi.size();
  openedTime_ = fi.lastModified();
  open_ = true;
  active_ = 0;
  FLastError.clear();
  return true;
}

void TXLSFile::CloseFile() {
  wb_ = xls::Workbook();
  // Clearing the recorded edits and the new-file stream keeps a later open or NewFile from saving
  // stale changes.
  edits_ = xls::WorkbookEdits();
  newStream_.clear();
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
  // active_ is checked against the sheet list, so the callers below all get null rather than a bad
  // pointer.
  if (!open_ || active_ < 0 || active_ >= wb_.sheets.size()) return nullptr;
  return &wb_.sheets[active_];
}

int TXLSFile::MaxRow() const {
  const xls::Sheet* s = sheet();
  // lastRow is 0-based, so a last used row at index 9 gives MaxRow 10.
  return s ? s->lastRow() + 1 : 0;
}

int TXLSFile::MaxCol() const {
  const xls::Sheet* s = sheet();
  return s ? s->lastCol() + 1 : 0;
}

Variant TXLSFile::CellValue(int Row, int Col) const {
  // Row and column shift to 0-based here with no range check of their own; bounds are left to
  // cellValue.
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

// The order is the cell's own format, then the row's, then the column's, then 15. A row format of
// 0 is passed over like -1, so a row with xf 0 falls through to the column's format.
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
  // Without an area, SheetIndex, LastSheetIndex and the bounds stay 0, as TNamedRange defaults
  // them.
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

bool TXLSFile::NewFile(const QString& SheetName) {
  CloseFile();
  xls::SheetData sheet;
  sheet.name = xls::sheetNameFor(SheetName);
  QByteArray stream = xls::newWorkbookStream(xls::Style());
  QString why;
  // The sheet is written into a fresh stream and then read back through a built compound-file
  // image, so wb_ holds exactly what a save would write. why carries only the writer's error text.
  if (!xls::putSheet(stream, sheet, why) ||
      !xls::readWorkbookData(xls::buildCompoundFile(xls::newWorkbookSource(stream).entries), sheet.name, wb_).ok()) {
    FLastError = QStringLiteral("Не удалось создать книгу: %1.").arg(why);
    return false;
  }
  // A non-empty newStream_ marks the workbook as new; SaveToFile then builds its file from this
  // stream instead of rereading fileName_, which stays empty.
  newStream_ = stream;
  open_ = true;
  active_ = 0;
  FLastError.clear();
  return true;
}

xls::Sheet* TXLSFile::editSheet() {
  return open_ && active_ >= 0 && active_ < wb_.sheets.size() ? &wb_.sheets[active_] : nullptr;
}

bool TXLSFile::writable(int Row, int Col) {
  if (!editSheet()) {
    FLastError = QStringLiteral("Книга не открыта.");
    return false;
  }
  // Bounds are 1-based and inclusive, up to kMaxRows and kMaxCols.
  if (Row < 1 || Row > xls::kMaxRows || Col < 1 || Col > xls::kMaxCols) {
    FLastError = QStringLiteral("Ячейка (%1, %2) за пределами листа.").arg(Row).arg(Col);
    return false;
  }
  return true;
}

bool TXLSFile::SetCellValue(int Row, int Col, const Variant& Value) {
  if (!writable(Row, Col)) return false;
  xls::WorkbookEdits::Op op;
  op.row = Row - 1;
  op.col = Col - 1;
  // The format is taken before cellRef, which may add the cell. A cell that is still Empty takes
  // this fallback format, while a cell holding a value keeps its own xf; op.xf also goes to the
  // file.
  op.xf = CellFormatWithFallback(Row, Col);
  xls::Cell& c = editSheet()->cellRef(Row - 1, Col - 1);
  if (c.type == xls::CellType::Empty) c.xf = static_cast<std::uint16_t>(op.xf);
  // A formula overwritten by a value becomes a plain cell.
  c.formula = false;
  switch (Value.kind()) {
    case Variant::Kind::Int32: case Variant::Kind::Int64: case Variant::Kind::Double: case Variant::Kind::Date:
      op.kind = xls::WorkbookEdits::Op::Number;
      op.number = Value.toDouble();
      c.type = xls::CellType::Number;
      c.number = op.number;
      break;
    // Every other kind becomes text, including one starting with "=". The string is added to the
    // workbook's string table and the cell keeps its index.
    default:
      op.kind = xls::WorkbookEdits::Op::Text;
      op.text = Value.toString();
      c.type = xls::CellType::Text;
      c.textIndex = wb_.strings.add(op.text);
      break;
  }
  // The op joins the list for the active sheet's bound index; applyEdits replays the lists on save
  // in the order they were pushed.
  ops().push_back(op);
  return true;
}

bool TXLSFile::SetCellFormula(int Row, int Col, const QString& Formula) {
  if (!writable(Row, Col)) return false;
  // A sheet named in the formula is found among the workbook's references.
  const xls::SheetRefIndex sheetRef = [this](const QString& name) {
    const int s = wb_.sheetIndex(name);
    if (s < 0) return -1;
    const int bound = wb_.sheets[s].boundIndex;
    for (int i = 0; i < wb_.sheetRefs.size(); ++i)
      if (wb_.sheetRefs[i].first == bound && wb_.sheetRefs[i].second == bound) return i;
    return -1;
  };
  xls::WorkbookEdits::Op op;
  op.kind = xls::WorkbookEdits::Op::Formula;
  // compileFormula writes its error into FLastError, and an empty token list means failure.
  op.tokens = xls::compileFormula(Formula, sheetRef, &FLastError);
  if (op.tokens.isEmpty()) return false;
  op.row = Row - 1;
  op.col = Col - 1;
  op.xf = CellFormatWithFallback(Row, Col);
  xls::Cell& c = editSheet()->cellRef(Row - 1, Col - 1);
  if (c.type == xls::CellType::Empty) c.xf = static_cast<std::uint16_t>(op.xf);
  c.type = xls::CellType::Number;  // its value is known once the workbook is calculated
  c.number = 0;
  c.formula = true;
  ops().push_back(op);
  return true;
}

bool TXLSFile::DeleteRows(int Row, int Count) {
  if (!writable(Row, 1)) return false;
  if (Count <= 0) return true;
  // Count is clamped so rows past kMaxRows are not counted: Row = kMaxRows - 1 with Count 5
  // deletes 2.
  Count = std::min(Count, xls::kMaxRows - Row + 1);
  xls::Sheet* sh = editSheet();
  sh->deleteRows(Row - 1, Count);
  const int first = Row - 1, last = first + Count - 1;
  // Only absolute names whose area lies wholly on the active sheet are moved; names wholly above
  // the deleted rows are unchanged. Example with rows 4..6 deleted (Count 3): 10..12 becomes 7..9,
  // 2..5 becomes 2..3, 5..8 becomes 4..5, and 4..6 loses its area.
  for (xls::DefinedName& n : wb_.names) {
    if (!n.hasArea || n.relative || n.sheet != active_ || n.lastSheet != active_) continue;
    if (n.firstRow > last) {
      n.firstRow -= Count;
      n.lastRow -= Count;
    } else if (n.lastRow >= first) {
      const int top = std::min(n.firstRow, first);
      const int bottom = n.lastRow > last ? n.lastRow - Count : first - 1;
      if (bottom < top) n.hasArea = false;
      n.firstRow = top;
      n.lastRow = bottom;
    }
  }
  xls::WorkbookEdits::Op op;
  op.kind = xls::WorkbookEdits::Op::DeleteRows;
  op.row = first;
  op.count = Count;
  ops().push_back(op);
  return true;
}

bool TXLSFile::SetNamedRange(int Index, int Top, int Left, int Bottom, int Right) {
  if (!open_ || Index < 1 || Index > wb_.names.size()) {
    FLastError = QStringLiteral("В книге нет имени номер %1.").arg(Index);
    return false;
  }
  xls::DefinedName& n = wb_.names[Index - 1];
  // Only a name that already has an area can be given a new one.
  if (!n.hasArea || Top < 1 || Left < 1 || Bottom < Top || Right < Left || Bottom > xls::kMaxRows || Right > xls::kMaxCols) {
    FLastError = QStringLiteral("Имени \"%1\" нельзя задать область %2:%3 - %4:%5.")
                     .arg(n.name).arg(Top).arg(Left).arg(Bottom).arg(Right);
    return false;
  }
  n.firstRow = Top - 1;
  n.lastRow = Bottom - 1;
  n.firstCol = Left - 1;
  n.lastCol = Right - 1;
  // The new area is absolute, so the name stops being relative.
  n.relative = false;
  // Keyed by the name's index, so a second call for the same name replaces the first.
  edits_.names[Index - 1] = {Top - 1, Bottom - 1, Left - 1, Right - 1};
  return true;
}

bool TXLSFile::SetSelectedSheet(int Sheet) {
  if (!open_ || Sheet < 1 || Sheet > wb_.sheets.size()) {
    FLastError = QStringLiteral("В книге нет листа номер %1.").arg(Sheet);
    return false;
  }
  wb_.selectedSheet = Sheet - 1;
  // The file keeps the sheet's bound index, not its position in wb_.sheets.
  edits_.selected = wb_.sheets[Sheet - 1].boundIndex;
  return true;
}

bool TXLSFile::SaveToFile(const QString& FileName) {
  if (!open_) {
    FLastError = QStringLiteral("Книга не открыта.");
    return false;
  }
  xls::WorkbookSource source;
  // An opened file is reread whole, so every stream and record no edit touches is written back as
  // it was.
  if (!newStream_.isEmpty()) {
    source = xls::newWorkbookSource(newStream_);
  } else {
    const QFileInfo fi(fileName_);
    if (!fi.exists() || fi.size() != openedSize_ || fi.lastModified() != openedTime_) {
      FLastError = QStringLiteral("Файл \"%1\" изменен или удален после открытия.").arg(fi.fileName());
      return false;
    }
    const xls::ReadResult r = xls::readWorkbookSource(fileName_, source);
    if (!r.ok()) {
      FLastError = r.message;
      return false;
    }
  }
  QString why;
  // Every recorded edit is replayed onto the joined Workbook stream; wb_ is not consulted here.
  if (!xls::applyEdits(source.stream(), edits_, why)) {
    FLastError = QStringLiteral("Не удалось изменить книгу \"%1\": %2.").arg(QFileInfo(FileName).fileName(), why);
    return false;
  }
  // On failure saveWorkbookSource leaves its message in FLastError.
  if (!xls::saveWorkbookSource(FileName, source, FLastError)) return false;
  // Only a save over the opened file clears the edits and refreshes size and time. A save
  // elsewhere, or of a new workbook, keeps them, so the next save rebuilds from the same source
  // and replays all edits again.
  if (newStream_.isEmpty() && QFileInfo(FileName) == QFileInfo(fileName_)) {
    // The file now holds the changes: later ones start from it.
    edits_ = xls::WorkbookEdits();
    openedSize_ = QFileInfo(FileName).size();
    openedTime_ = QFileInfo(FileName).lastModified();
  }
  FLastError.clear();
  return true;
}

}  // namespace qyv
