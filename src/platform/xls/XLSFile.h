#pragma once
// The sheet object of a workbook read from an .xls file: one active sheet,
// rows and columns counted from 1. Failures keep their text in GetLastError.
#include <QDateTime>
#include <QString>

#include "platform/Variant.h"
#include "platform/xls/BiffWriter.h"
#include "platform/xls/Workbook.h"

namespace qyv {

class TXLSFile {
 public:
  // Kept for the callers' open/close sequence; nothing to connect to.
  void Connect() {}
  void Disconnect() { CloseFile(); }

  bool OpenFile(const QString& FileName);
  void CloseFile();
  bool IsOpen() const { return open_; }
  QString GetLastError() const { return FLastError; }
  QString FileName() const { return fileName_; }

  int SheetCount() const { return open_ ? static_cast<int>(wb_.sheets.size()) : 0; }
  QString SheetName(int Sheet) const;  // 1-based
  int ActiveSheet() const { return active_ + 1; }
  int GetActiveSheet() const { return ActiveSheet(); }
  bool SetActiveSheet(int Sheet);  // 1-based; false when there is no such sheet
  QString ActiveSheetName() const { return SheetName(ActiveSheet()); }

  // Last used row and column of the active sheet; 0 for an empty sheet.
  int MaxRow() const;
  int MaxCol() const;

  Variant CellValue(int Row, int Col) const;
  QString CellText(int Row, int Col) const { return CellValue(Row, Col).toString(); }
  QString CellDisplayText(int Row, int Col) const;  // after the cell's number format

  // Format (XF) numbers: the cell's own (-1 when it has no record), the
  // row's and the column's (-1 when none), and the cell's format with the
  // row's and then the column's as fallbacks, 15 when none is found.
  int CellFormat(int Row, int Col) const;
  int RowFormat(int Row) const;
  int ColumnFormat(int Col) const;
  int CellFormatWithFallback(int Row, int Col) const;
  const xls::CellFormat* Format(int Xf) const { return wb_.format(Xf); }
  const xls::Font* FormatFont(int Xf) const;
  int FormatIndent(int Xf) const;

  int RowHeight(int Row) const;  // twips
  bool RowHidden(int Row) const;
  int ColumnWidth(int Col) const;  // 1/256 of a digit
  bool ColumnHidden(int Col) const;

  // Defined names, numbered from 1; area rows, columns and sheet from 1.
  struct TNamedRange {
    QString Name;
    int SheetIndex = 0;      // 0 when the name does not refer to a sheet area
    int LastSheetIndex = 0;  // the area's last sheet: SheetIndex unless it spans several
    int NameSheetIndex = 0;  // sheet of a sheet-level name, 0 for the workbook
    int Top = 0, Left = 0, Bottom = 0, Right = 0;
  };
  int NamedRangeCount() const { return open_ ? static_cast<int>(wb_.names.size()) : 0; }
  TNamedRange NamedRange(int Index) const;

  // Writing. Changes go to the workbook at once (what the calls above read)
  // and into the file with SaveToFile: a template opened with OpenFile is
  // saved with every record and stream it holds and that no change touches
  // as it was (pivot tables and their caches included); it must not have
  // changed on disk since it was opened. Rows and columns from 1; false
  // with GetLastError on a failure.
  //
  // A new workbook of one empty sheet, in place of what is open.
  bool NewFile(const QString& SheetName);
  // A number (numeric and date kinds) or a text; a text beginning with "="
  // stays a text. The cell keeps its format; a new cell takes its row's or
  // column's.
  bool SetCellValue(int Row, int Col, const Variant& Value);
  // A formula in A1 notation ("=SUM(C5:E5)"), calculated when the workbook
  // is opened.
  bool SetCellFormula(int Row, int Col, const QString& Formula);
  // Rows Row..Row+Count-1 of the active sheet go with their cells, row
  // formats, merged areas and page breaks; what lies below moves up, and so
  // do the references of formulas and names to it.
  bool DeleteRows(int Row, int Count);
  // The area of name number Index (from 1), on the sheet it refers to.
  bool SetNamedRange(int Index, int Top, int Left, int Bottom, int Right);
  // The sheet the workbook opens on.
  int SelectedSheet() const { return open_ ? wb_.selectedSheet + 1 : 0; }
  bool SetSelectedSheet(int Sheet);
  // Writes through a temporary file and a rename; FileName may be the
  // opened file itself or another one.
  bool SaveToFile(const QString& FileName);

  const xls::Workbook& workbook() const { return wb_; }
  const xls::Sheet* sheet() const;  // the active sheet, null when none

 private:
  bool writable(int Row, int Col);
  xls::Sheet* editSheet();
  std::vector<xls::WorkbookEdits::Op>& ops() { return edits_.sheets[editSheet()->boundIndex]; }

  xls::Workbook wb_;
  xls::WorkbookEdits edits_;
  QByteArray newStream_;  // the Workbook stream of a new file, empty for an opened one
  qint64 openedSize_ = 0;
  QDateTime openedTime_;
  QString FLastError;
  QString fileName_;
  int active_ = 0;
  bool open_ = false;
};

}  // namespace qyv
