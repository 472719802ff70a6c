#pragma once
// "Выбор отчетов": which reports of the ticked exchange files a selective
// import takes, one row per report or per report and kind of financial
// support. The import window reads Selected and SelectedReports after exec().
#include <QDialog>
#include <QStringList>

#include "core/DBEntity.h"
#include "exchange/WizardWidgets.h"

class QAction;
class QKeyEvent;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidget;

class TfrmImportSelectionDialog : public QDialog {
  Q_OBJECT
 public:
  // ImportSelf: own-reports mode of the import window (the reports of the
  // session's institution type, else of the listed files' institutions).
  // Treasury: the Treasury text files of the folder matched to reports.
  TfrmImportSelectionDialog(QWidget* owner, bool ImportSelf, bool Treasury = false);
  ~TfrmImportSelectionDialog() override;

  // Per ticked row: the report code; with the split "code;kind"; for
  // Treasury text the file name.
  QStringList SelectedReports;
  // The user confirmed with at least one ticked row.
  bool Selected = false;

  QTreeWidget* lvImportSelectionDialog = nullptr;
  QToolBar* tbSelection = nullptr;
  QToolButton* tlbtnChoice = nullptr;
  QToolButton* tlbtnShow = nullptr;
  QToolButton* tlbtnCancel = nullptr;
  QMenu* pmShowVidFO = nullptr;
  QAction* miShowWoFO = nullptr;
  QAction* miShowWithFO = nullptr;

  bool HeaderChecked() const { return FChecks->HeaderChecked(); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void FormCreate(bool ImportSelf);
  void LoadTreasuryFiles();
  void btnImportSelectionDialogOKClick();
  void btnImportSelectionDialogCancelClick();
  void ShowChosen(QAction* item);

  TCatalogEntityList FReportsCatalog;
  bool FTreasury = false;
  wizard::TCheckedList* FChecks = nullptr;
};
