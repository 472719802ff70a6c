#pragma once
// Imports a sheet of an .xls workbook into a report grid: texts, cell
// styles, merged cells, row heights, column widths and the print settings
// with their horizontal page breaks, from XlsStartRow on.
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/grid/AdvStringGrid.h"
#include "platform/xls/BiffWriter.h"
#include "platform/xls/XLSFile.h"

namespace qyv {

class TAdvGridExcelIO {
 public:
  // Called once before a sheet is imported, with the sheet active; the
  // handler may change XlsStartRow or refuse the import (Allow := false).
  using TStartImportEvent = std::function<void(TAdvGridExcelIO& Sender, TXLSFile& Sheet, bool& Allow)>;

  TAdvStringGrid* AdvStringGrid = nullptr;
  int XlsStartRow = 1;  // the sheet row (from 1) that becomes grid row 0
  TStartImportEvent OnStartXlsImport;

  bool LoadSheetNames(const QString& FileName);
  int SheetNamesCount() const { return static_cast<int>(sheetNames_.size()); }
  QString SheetNames(int Index) const { return sheetNames_.value(Index); }  // from 0

  // The first sheet; the sheet whose name equals SheetName ignoring case, or
  // the first sheet when none does; sheet number SheetNumber (from 1).
  bool XLSImport(const QString& FileName);
  bool XLSImport(const QString& FileName, const QString& SheetName);
  bool XLSImport(const QString& FileName, int SheetNumber);

  // Writes the grid, from its row 0 at sheet row XlsStartRow, as the sheet
  // SheetName (cut to 31 characters, ":\/?*[]" replaced by "_"): into a new
  // workbook when the file does not exist, else in place of the workbook's
  // sheet of that name (ignoring case) or after its last sheet, keeping
  // every other sheet and stream of the file. The sheet becomes the selected
  // one. The grid's number cells (IsNumberCell) are written as numbers with
  // a number format of as many decimals (grouped when the text is); every
  // other text, one of digits or one beginning with "=" too, as a text. The file
  // is replaced only once the new one is complete; a failure keeps it as it
  // was and GetLastError names it.
  bool XLSExport(const QString& FileName, const QString& SheetName);

  QString GetLastError() const { return FLastError; }

  // Grid pixels of a row height in twips and of a column width in 1/256 of a digit.
  static int RowHeightPixels(int twips);
  static int ColWidthPixels(int width);
  // The grid properties of a workbook cell format (null: the default format).
  static TCellProperties PropertiesOf(const xls::Workbook& wb, const xls::CellFormat* f, bool numeric);
  // The workbook cell format of grid properties.
  static xls::Style StyleOf(const TCellProperties& p);

 private:
  bool import(const QString& FileName, const QString* SheetName, int SheetNumber);
  void copySheet(TXLSFile& x);

  QStringList sheetNames_;
  QString FLastError;
};

}  // namespace qyv
