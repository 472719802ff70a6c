#pragma once
// What the entry and the consolidation controller share: the report list
// of one institution, the open report's model, template and grids, its
// header constants, its multi-row lines and the frame of a save.
//
// A controller runs with no window shown: the window hands it its report
// list, its grid and the hidden shadow grid (the template's rows, the
// pattern of group rows), and reads the state below. Messages go through
// the dialog service.
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

#include "core/DBEntity.h"
#include "core/DBManager_FormData.h"
#include "core/FieldAttrib.h"
#include "platform/grid/AdvStringGrid.h"
#include "reports/FieldEntity.h"
#include "reports/TemplateReader.h"

class QListWidget;
namespace qyv::fb {
class Dataset;
class DataSource;
}

// The data module in batch mode for one save: its command transaction
// started; whatever is not committed is rolled back when this ends.
class TSaveTransaction {
 public:
  TSaveTransaction();
  ~TSaveTransaction();
  TSaveTransaction(const TSaveTransaction&) = delete;
  TSaveTransaction& operator=(const TSaveTransaction&) = delete;
  void commit();
  void rollback();
};

class TReportControl {
 public:
  // OrganizationId -1: the session's own institution.
  TReportControl(QListWidget* ReportsListBox, qyv::TAdvStringGrid* ReportsGrid, qyv::TAdvStringGrid* ShadowGrid,
                 qint64 OrganizationId, bool Consolidation);
  virtual ~TReportControl() = default;
  TReportControl(const TReportControl&) = delete;
  TReportControl& operator=(const TReportControl&) = delete;

  // The period whose reports the controller opens.
  virtual QDate Period() const = 0;

  QString GetLastError() const { return FLastError; }
  bool ReportOpened() const { return FReportId != -1; }
  // The open template has dynamic groups.
  bool ReportDynamics() const { return !Model.RepHeader.FGrpList.isEmpty(); }
  // The formula cells of the open report; the passes run.
  int RecalcAutoFields();

  // The line filter of a form whose "#FILTER" is 1: with an account chosen
  // (FAccIndex above 0 in AccountFilterItems()), only the lines whose
  // account code begins with it, its trailing zeros dropped.
  bool AccountFilter(const TFieldMR& FieldMR) const;
  // The windows' account list: "все", then the accounts to filter by.
  static const QStringList& AccountFilterItems();

  // The open report; Activate()d by every load.
  TReportModel Model;
  TTemplateReader FTemplate;

  QString FLastError;
  // A read from the database failed (FLastError says why): the report list
  // or the open report is not what is stored, and the report is not open.
  bool FReadFailed = false;
  bool FNormalState = true;  // the caption is the normal one, not the busy one
  QString FFileName;         // the open template
  int FSheetIndex = 0;       // the chosen sheet; past the last: all kinds of support
  int FAccIndex = 0;         // the chosen item of AccountFilterItems()
  qint64 FOrganizationId = -1;
  QString FOrganization;
  int FOrganizationType = 0;
  qint64 FReportId = -1;  // -1: none open
  QString FReportVer;
  TCatalogEntityList FReportList;  // CatElType 1: multi-row (FORMDATAMR), else single cells (FORMDATA)
  QString FFinCode = QStringLiteral("0");
  qint64 FFinId = 0;  // 0: summed over the kinds of support
  int FOrgType = 0;   // 1, 2, 3; 0: summed over the types
  QStringList FSheetNames;
  QListWidget* FListBox;
  qyv::TAdvStringGrid* FGrid;
  qyv::TAdvStringGrid* FShadowGrid;
  int FActiveSheet = 0;  // the sheet imported, from 1
  TRekvArray FRekv;      // the header's requisites

 protected:
  // "<Title> - <institution>" in the normal state, "<Title> --- Подождите!
  // Идет обработка данных..." in the busy one; each call without NoToggle
  // turns to the other state.
  QString toggleCaption(bool NoToggle, const QString& Title);
  // The list of the set's reports for the institution's type in the period.
  void refreshReports(bool ForConsolidation);
  // True when the rows of a browse were read; otherwise the data module's
  // reason becomes FLastError and FReadFailed is set.
  bool rowsRead(qyv::fb::DataSource* Source);
  // The end of a load: a failed read leaves no report open (so nothing of
  // it can be saved); true when the report is open.
  bool loadEnded();
  // The list row of the open report; nullptr when it is not in the list.
  const TCatalogEntity* openReport() const;
  bool openReportIsMultiRow() const;
  // The report selected in the list, its template read into the grids and
  // the model; false with FLastError and FReportId -1 when it cannot be.
  bool openTemplate();
  // The header's requisites (the institution's own for a new header) and
  // the texts of the constant cells.
  void readConst();
  // The report's column list of REPORTS (SELECTCOLS, GROUPBYCOLS).
  TFieldAttribEnumArray reportColumns(const QString& Column) const;
  // The records of the dataset as the open report's lines (padded, sorted,
  // totalled), filtered by the account when the form says so.
  void loadLines(qyv::fb::Dataset& DataSet);
  void loadLines(const TDataRows& Rows);
  // The numbers a single cell's grid text stores as: an integer cell's whole
  // number (0 when the text is none), a floating cell's value; 0 otherwise.
  static void cellNumbers(const TField& Field, const QString& Text, int& ValueInt, double& ValueFlt);
  // A number cell holding 0 (a text cell never is).
  static bool zeroCell(const TFormCell& Cell);

  // ---- the frame of a read and of a save
  // The browse of the open report's stored values on the linked pair.
  using TValuesBrowse = std::function<qyv::fb::DataSource*()>;
  // The open report's stored values through Browse on the pair "Alter2":
  // the lines when MultiRow (none when Browse is null), else the single
  // cells (nothing read when Browse is null); then Loaded, when given, and
  // the grid shows them.
  void readValues(bool MultiRow, const TValuesBrowse& Browse, const std::function<void()>& Loaded);
  // The data-module call that writes the single cells of a header.
  using TCellsWriter = std::function<bool(qint64 Header, const QList<TFormCell>& Cells)>;
  // One save of the open report as the institution's own for the period,
  // in one transaction: the header (created with FRekv when new), all its
  // stored values (lines when MultiRow, else cells) removed, MarkHeader when
  // given, the values written (the lines from the grid, or the grid's single
  // cells through WriteCells: the input cells by their code, those holding 0
  // left out when DropZeroInput, then the formula cells by their name), the
  // dates, then Finish when given. A failure rolls everything back and is
  // shown under "Ошибка"; nothing of the model or the grid changes either
  // way.
  bool saveValues(bool MultiRow, const TCellsWriter& WriteCells, bool DropZeroInput,
                  const std::function<bool(qint64 Header)>& MarkHeader, const std::function<bool()>& Finish);
  double periodDay() const;

 private:
  // The grid's single cells as saveValues writes them.
  QList<TFormCell> gridCells(bool DropZeroInput) const;
  mutable QHash<qint64, QString> accountCodes_;  // the filter's lookups of one open report
};
