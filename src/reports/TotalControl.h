#pragma once
// The consolidation controller: a superior body's report forms for a period
// it chooses, filled with the sums of the stored reports of every
// institution below it (by the code mask of its own code, itself left out),
// the formula cells worked out, and saved as the body's own report of that
// period.
//
//   TTotalControl c(&listWidget, &grid, &shadow, -1, QDate(2024, 3, 1));
//   if (!c.GetLastError().isEmpty()) ...       // the period was refused
//   c.SelectSheet(1, 0);                        // second kind of support, all types
//   c.WriteDataToDB();
#include "reports/ReportControl.h"

class TTotalControl : public TReportControl {
 public:
  // OrganizationId -1: the session's own institution. A period that makes
  // no date or lies outside the years of the report set's forms is refused:
  // the list stays empty and GetLastError() says why.
  TTotalControl(QListWidget* ReportsListBox, qyv::TAdvStringGrid* ReportsGrid, qyv::TAdvStringGrid* ShadowGrid,
                qint64 OrganizationId, const QDate& Period);

  QDate Period() const override { return FPeriod; }

  // Empty when Period can be consolidated, else the message refusing it.
  static QString CheckPeriod(const QDate& Period);

  // "Свод - <institution>", or the busy caption; without NoToggle it
  // alternates between the two.
  QString GetWindowCaption(bool NoToggle);
  // Only the forms of the set that take part in consolidation.
  void RefreshReports();

  // Opens the report selected in the list with the sums of the
  // subordinates; false (FLastError, FReportId -1) when its template cannot
  // be used.
  bool SelectReport();
  // Index past the last sheet: all kinds of support; OrgType 0: all types.
  void SelectSheet(int Index, int OrgType);
  void ReadConst() { readConst(); }

  // The sums of the subordinates into the model and the grid. An
  // institution with none gets none and is told so once per controller.
  void ExecuteAndReadDataFromDB();
  void ExecuteAndReadDataFromDB_Common();
  void ExecuteAndReadDataFromDB_MR();

  // Saves the open report as the institution's own for the period (nothing
  // when it is not in the list), marked as consolidated; a failure rolls
  // everything back and is shown under "Ошибка". Over a report the
  // institution entered itself it asks first; "Нет" saves nothing (false,
  // no error).
  bool WriteDataToDB();
  bool WriteDataToDB_Common() { return save(false); }
  bool WriteDataToDB_MR() { return save(true); }

  // The LIKE mask of the subordinates' codes; empty when the institution
  // has none (a lowest-level code, or no institution matches).
  QString SubordinatesMask();

  // The message shown when there is nobody to consolidate.
  static const QString& NoSubordinatesMessage();

  // What the open consolidation sums: "Сводится по 9 учреждениям: 2 сводных
  // отчета, 1 введенный отчет", the institutions covered (each by its
  // nearest stored report, a consolidated one standing for the institutions
  // below its body) and the reports summed; empty when no report is open.
  QString SourcesText() const;
  static QString SourcesText(int Institutions, int Consolidated, int Entered);
  int FSourceInstitutions = 0, FSourceConsolidated = 0, FSourceEntered = 0;

  // The question before a consolidation replaces reports the institution
  // entered itself (headers not marked consolidated), naming them; true
  // when Reports is empty or the answer is "Да".
  bool ConfirmReplacingEntered(const QStringList& Reports) const;
  // A report of the list as the question names it.
  static QString ReportTitle(const TCatalogEntity& Report);

 private:
  bool save(bool MultiRow);
  // The subordinates' sums of the open report through the read frame.
  void readSums(bool MultiRow);

  QDate FPeriod;
  bool toldNoSubordinates_ = false;
};

// The consolidation window's controller while the window is open.
extern TTotalControl* gTotalController;
