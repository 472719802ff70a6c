#pragma once
// The template reader: a report form's Excel template becomes the entry
// grid, its hidden shadow grid (the untouched sheet, the pattern of the rows
// added to groups later) and the report model.
//
// A template sheet begins with directive rows, "#NAME=value" in column A,
// that describe the dynamic groups; the printed form follows. A cell whose
// text holds "&" carries a marker after its caption: "&UF_12=UF_1+UF_2;" a
// formula cell, "&US_3;FLD_KBK;" an input cell bound to a record column,
// "&CS_4=REKV_INN;" a constant cell, "&S010;" the row code of the cells that
// follow.
//
// A template that cannot be used (an unreadable workbook, a cell number that
// is no integer, a directive naming a group or total that does not exist, a
// formula that does not parse) fails the load with a message naming the
// file, sheet, row and column; the grids are then left empty and the model
// reset, never half built.
#include <QDate>
#include <QString>
#include <QStringList>

#include "platform/grid/AdvGridExcelIO.h"
#include "platform/grid/AdvStringGrid.h"
#include "reports/FieldEntity.h"

// Where a template is at fault: sheet row and column from 1 (0: none), and why.
struct TTemplateFault {
  int Row = 0;
  int Col = 0;
  QString Reason;
  bool isSet() const { return !Reason.isEmpty(); }
};

// "Ошибка в шаблоне "<file name>", лист "<sheet>", строка <r>, столбец <C>: <reason>".
QString TemplateFaultMessage(const QString& FileName, const QString& Sheet, const TTemplateFault& Fault);

// The marker of a cell at (Col, Row) into one field. Context carries the row
// code (Dynamics.Code_Str) and the group index (Dynamics.GroupIndex) from
// cell to cell of one scan. A cell item whose number is no integer sets
// *Reason.
TField ParseTemplateCell(const QString& Text, int Col, int Row, TField& Context, QString* Reason = nullptr);

// A "#SORT" or "#COLS" list: per item its attribute (FLD_UNKNOWN when the
// name is none) and its column function [kind, a, b] or an unassigned entry.
void ParseTemplateColumnList(const QString& Value, TFieldAttribEnumArray& Cols, TColsFunc& Funcs);

// Applies the directive rows (the texts of column A from sheet row 1) to
// the header. XlsStartRow, the sheet row of the first data row, turns the
// rows of "#BODY" into grid rows. The consolidation reads neither
// "#NUMBERS_POSITIVE" nor "#ROWSUNIQUE". False at the first directive the
// template cannot hold (the fault names its row).
bool ApplyTemplateDirectives(const QStringList& Rows, int XlsStartRow, bool Consolidation, TRepHeader& Header,
                             TTemplateFault* Fault);

// Moves every horizontal page break at or below FromRow by Delta rows.
void ShiftPageBreaks(qyv::TAdvStringGrid& Grid, int FromRow, int Delta);

// The templates folder: the program folder + TemplatesDir, ending in "/".
QString TemplatesFolder();

// The template of the report version valid at Period: the program folder +
// TemplatesDir + the name the configuration gives, the name matched without
// case. Empty when there is none, or when the name or a link leads out of
// the templates folder.
QString TemplateFileName(qint64 ReportId, const QDate& Period);

// The template reader of one controller; the entry and the consolidation
// controller each keep one and read the open template's state from it.
class TTemplateReader {
 public:
  explicit TTemplateReader(bool Consolidation = false) : FConsolidation(Consolidation) {}

  // In: the sheet chosen in the window. Out: 0 when it was out of range.
  int FSheetIndex = 0;

  // The open template.
  QString FFileName;         // full path
  QString FReportVer;        // "015" of a file "..._015.xls"
  QStringList FSheetNames;   // one sheet per kind of support: every sheet's name
  QString FFinCode = QStringLiteral("0");  // "1" for a single-form template
  qint64 FFinId = 0;
  int FActiveSheet = 0;      // number (from 1) of the sheet imported
  int FFieldIndex = 0;       // Index - 1 of the first input cell, 0 when none
  QString FLastError;
  qyv::TAdvGridExcelIO FExcelIO;

  // Opens the template of the report version valid at Period into the grid,
  // the shadow grid and the model (steps of SelectReport). False when there
  // is no template ("Файл с шаблоном не найден!", grids left as they were) or
  // it cannot be used (FLastError tells why): the caller's report is then
  // not open (its ReportId -1).
  bool LoadTemplate(qint64 ReportId, const QDate& Period, qyv::TAdvStringGrid& Grid, qyv::TAdvStringGrid& Shadow,
                    TFieldList& FieldList, TRepHeader& RepHeader);
  // The same for a template file given by its path.
  bool LoadTemplateFile(const QString& FileName, qyv::TAdvStringGrid& Grid, qyv::TAdvStringGrid& Shadow,
                        TFieldList& FieldList, TRepHeader& RepHeader);

  // The parts of a load, for callers that run them on their own.
  // The start-of-sheet hook: the first data row and the directives.
  void ExcelIOStartImport(qyv::TAdvGridExcelIO& Sender, qyv::TXLSFile& Sheet, bool& Allow);
  // The cell scan of an imported grid into the model.
  bool ReadTemplateFromXLS(qyv::TAdvStringGrid& Grid, qyv::TAdvStringGrid& Shadow, TFieldList& FieldList,
                           TRepHeader& RepHeader);

  static const QString& NotFoundMessage();

 private:
  bool import(qyv::TAdvStringGrid& Grid, int Sheet);
  bool fail(const TTemplateFault& Fault, qyv::TAdvStringGrid& Grid, qyv::TAdvStringGrid& Shadow,
            TFieldList& FieldList, TRepHeader& RepHeader);
  QString sheetName() const;

  bool FConsolidation;
  TRepHeader* header_ = nullptr;  // the header the hook fills during a load
  TTemplateFault fault_;
};
