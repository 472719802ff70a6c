#pragma once
// The entry controller: one institution's report forms for the session's
// period. It opens the chosen form on the chosen sheet and institution
// type (template, header constants, stored values, formula cells), takes
// the user's edits into the model, adds and removes the lines of dynamic
// groups, walks the cursor through the input cells, fills the form from
// other stored reports and saves it in one transaction.
//
//   TInputControl c(&listWidget, &grid, &shadow);   // the session's institution
//   c.SelectReport(false);                          // the list's selected report
//   grid.SetCells(col, row, "12,5"); c.UpdateCurrentFieldValue(col, row);
//   c.RecalcAutoFields();
//   c.WriteDataToDB();
#include "core/ShippedForms.h"
#include "reports/ReportControl.h"

// Reports the copy commands read, by their REPORTS ids: Form737 is 0503737
// itself (the forms that take the copies are EntryReports::Takes..., InputModeLowRules.h).
namespace CopyReports {
constexpr qint64 Form387 = 54;
constexpr qint64 Form737 = ShippedForms::Form0503737;
constexpr qint64 Form127 = ShippedForms::Form0503127;
constexpr qint64 Balance60 = 60;  // the balance forms with columns 4-11
constexpr qint64 Balance73 = 73;
constexpr qint64 Balance68 = 68;  // the previous year's balance when the source is neither of those
constexpr qint64 Form86 = 86;     // takes form 0503127 with a rule of its own
}  // namespace CopyReports

class TInputControl : public TReportControl {
 public:
  // OrganizationId -1: the session's own institution; any other opens that
  // institution's reports for its superior body (FReportFromHigh).
  TInputControl(QListWidget* ReportsListBox, qyv::TAdvStringGrid* ReportsGrid, qyv::TAdvStringGrid* ShadowGrid,
                qint64 OrganizationId = -1);

  QDate Period() const override;

  // "Ввод (подготовка отчетов) - <institution>", or "Ввод (прием отчетов)"
  // opened for another institution; without NoToggle it alternates with the
  // busy caption.
  QString GetWindowCaption(bool NoToggle);
  void RefreshReports();

  // ---- opening and saving
  // Opens the report selected in the list; Resync registers its input
  // cells in FORMMETA first. False (FLastError, FReportId -1) when the
  // template cannot be used.
  bool SelectReport(bool Resync);
  // Index past the last sheet: all kinds of support; OrgType 0: all types.
  void SelectSheet(int Index, int OrgType);
  void SyncTemplateWithDB();
  void ReadAccepted();
  void ReadConst() { readConst(); }
  void ReadDataFromDB();
  void ReadDataFromDB_Common();
  void ReadDataFromDB_MR();
  // Saves the open report (nothing when it is not in the list); clears
  // FReportChanged on success. A failure rolls everything back, keeps the
  // grid and FReportChanged and shows why under "Ошибка".
  bool WriteDataToDB();
  // The two kinds of save: the single cells into FORMDATA, the lines of a
  // multi-row report into FORMDATAMR.
  bool WriteDataToDB_Common() { return save(false); }
  bool WriteDataToDB_MR() { return save(true); }

  // ---- rows of dynamic groups, cursor, edits
  // A line below the cursor's (or the group's last) line; false when none
  // was added.
  bool StrAdd();
  // Removes the cursor's line, or empties it when it is the group's only one.
  bool StrRem();
  // The cursor to the next input cell.
  void GotoNextField();
  // The static input cell at (Col, Row) takes its grid text as its value.
  void UpdateCurrentFieldValue(int Col, int Row);

  // ---- copy and fill; each changes only the open form (FReportChanged)
  void ClearReport();
  bool CopyFromReport(qint64 HeadId);
  bool CopyFrom387();
  bool CopyFromBalance(qint64 HeadId);
  bool CopyFromOld769(qint64 HeadId);
  bool CopyFrom127();
  bool CopyFrom737();
  bool Fill769g1214();

  qint64 FHeadId = 0;  // 0: the report's own values; -1: none (clear); else that header's
  int FFieldIndex = 0;  // the first input cell's Index - 1; -1: no cursor walk
  bool FReportAccepted = false;
  bool FReportFromHigh = false;
  bool FReportChanged = false;
  bool FReloadSprav = false;  // loaded catalog ids are mapped to the period's year
  TField FActiveField;        // the cell being edited (the window's)

 private:
  bool save(bool MultiRow);
  void reloadCatalogs();
  // A header of the institution for report, period, FIN and type; message
  // and false when there is none.
  bool sourceHeader(qint64 Report, const QString& FormName, qint64& Header);
  // The versions of HeadId's report at its period and at ours read alike.
  bool versionsMatch(qint64 HeadId, qint64& SourceReport, QDate& SourcePeriod);
  // Scans a template into the work tables unless they hold it.
  void scanTemplate(qint64 Report, const QDate& Period, const QList<int>& Cols);
  // The copied lines shown: padded, sorted, totalled, drawn, recalculated.
  void showCopiedLines();
  void moveLaterGroups(int nGrp, int Delta);
};

// The entry window's controller while the window is open.
extern TInputControl* gInputController;
