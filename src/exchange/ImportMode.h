#pragma once
// The import wizard: the source (the exchange server, the last export
// folder, removable drives), in own-reports mode the format, then the
// institutions whose exchange files lie there for the period, imported all
// or by the reports chosen in "Выбор отчетов". gImportControl lives while the
// window is shown.
#include <QDialog>

#include "core/base/Aliased.h"
#include "exchange/ImportControl.h"
#include "exchange/WizardWidgets.h"

class QAction;
class QActionGroup;
class QKeyEvent;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TVolumeWatcher;

class TfrmImportMode : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmImportMode(QWidget* owner = nullptr);
  ~TfrmImportMode() override;

  // SelfMode: the institution takes back its own reports from its
  // superior's folder. LastOtch: open on the server's new reports.
  void InitImportMode(bool SelfMode, bool LastOtch);

  // 1 resource, 2 format (own reports from a folder), 3 institutions.
  int FPageNumber = 1;
  bool FImportSelf = false;
  bool StepImportServer = false;
  // Own reports: the own code while every period is listed, else empty.
  QString Code;
  double Progress = 0, PredProgress = 0;

  QToolBar* tbImportMode = nullptr;
  QToolButton* tlbtnImportModePrev = nullptr;
  QToolButton* tlbtnImportModeNext = nullptr;
  QToolButton* tlbtnImportModeExecute = nullptr;
  QToolButton* tlbtnImportFolder = nullptr;
  QToolButton* tlbtnImportNewFolder = nullptr;
  QToolButton* tlbtnImportVybor = nullptr;
  QToolButton* tlbtnImportCancel = nullptr;
  QToolButton* tlbtnImportPeriod = nullptr;
  QToolButton* tlbtnImportShowLastReports = nullptr;
  QLabel* pnlImportMode = nullptr;
  QTreeWidget* lvImportModeOrg = nullptr;
  QTreeWidget* lvImportModeResources = nullptr;
  QTreeWidget* lvImportModeFormats = nullptr;
  QMenu* pmImportMode = nullptr;
  QAction* miImportModeExecuteAll = nullptr;
  QAction* miImportModeExecuteSelected = nullptr;
  QMenu* pmImportPeriod = nullptr;
  QAction* miImportNowPeriod = nullptr;
  QAction* miImportAllPeriod = nullptr;
  QMenu* pmShowLastReports = nullptr;
  QAction* miImportAllReports = nullptr;
  QAction* miImportLastReports = nullptr;

  bool HeaderChecked() const { return FChecks->HeaderChecked(); }
  // The file-list entry a row of the institution list was made from.
  static QString RowEntry(const QTreeWidgetItem* item);

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FormShow();
  void FormClose();
  void RefreshResources();
  void FillOrgList();
  int ResourceRow() const;
  QString ResourceText() const;
  bool TreasuryFormat() const;
  void ResourceChosen();
  void ShowResourcePage();
  void ShowFormatPage();
  void tlbtnImportModeNextClick();
  void tlbtnImportModePrevClick();
  void tlbtnImportVyborClick();
  void LeavePicker();
  void miImportLastReportsClick();
  void RowChanged(QTreeWidgetItem* item);
  // The ticked rows imported; selected null imports every report of a file.
  // Treasury: own reports in Treasury text, through the controller's
  // Treasury import with the chosen files.
  bool RunImport(const QStringList* selected, bool treasury, QString* error);
  void miImportModeExecuteAllClick();
  void miImportModeExecuteSelectedClick();
  void SetBusy(bool busy);
  QString ModeCaption() const;

  wizard::TCheckedList* FChecks = nullptr;
  wizard::TFolderPicker FPicker{this};
  TVolumeWatcher* FWatcher = nullptr;
  bool FShown = false;
  // The operation the window runs, from its show to its close; the global names it.
  TAliased<TImportControl> control_{gImportControl};
};
