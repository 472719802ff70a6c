#pragma once
// The report configuration "Конфигурация отчетов": the report catalog, the
// report sets with their reports, and the versions of each report.
#include <QStringList>

#include "shell/AdminWindows.h"

class QTabWidget;
class QToolButton;

class TfrmReportConfig : public TListWindow {
  Q_OBJECT
 public:
  explicit TfrmReportConfig(QWidget* parent = nullptr);

  // The names of the report kinds and of the institutions a report is for,
  // by their stored index.
  static const QStringList& ReportKindNames();
  static const QStringList& ReportOrgTypeNames();

  void RefreshPage();
  QTabWidget* Pages() const { return pcReportConfig; }

  // Which grid was clicked last: 0 the report sets, 1 the reports offered
  // for a set, 2 the reports of the set, 3 the reports of the versions page,
  // 4 the versions.
  quint8 FLastSelected = 0;

 protected:
  void FormShow() override;
  void AddClick() override;
  void EditClick() override;
  void DeleteClick() override;
  void SearchClick() override;

 private:
  void IncludeClick();
  void ExcludeClick();
  void RefreshReportsInSet();
  void RefreshVersions();
  void EditReportSet(bool adding);
  void SetupReportDialog();
  int Page() const;
  static qint64 CurrentId(TDataGrid* grid);

  QTabWidget* pcReportConfig = nullptr;
  QToolButton* tlbtnAdd = nullptr;
  QToolButton* tlbtnDelete = nullptr;
  QToolButton* tlbtnEdit = nullptr;
  QToolButton* tlbtnInclude = nullptr;
  QToolButton* tlbtnExclude = nullptr;
  TDataGrid* dbgReports = nullptr;
  TDataGrid* dbgReportSets = nullptr;
  TDataGrid* dbgReportsForSet = nullptr;
  TDataGrid* dbgReportsInSet = nullptr;
  TDataGrid* dbgReportsForVer = nullptr;
  TDataGrid* dbgReportVersions = nullptr;
};

extern TfrmReportConfig* frmReportConfig;
