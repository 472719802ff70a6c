#pragma once
// The export wizard: institutions (when the user chooses them), the target
// (the exchange server, the last export folder, removable drives) and the
// format, then the run through gExportControl, which lives while the window
// is shown.
#include <QDialog>

#include "core/base/Aliased.h"
#include "exchange/ExportControl.h"
#include "exchange/WizardWidgets.h"

class QKeyEvent;
class QLabel;
class QToolBar;
class QToolButton;
class QTreeView;
class QTreeWidget;
class TVolumeWatcher;

class TfrmExportMode : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmExportMode(QWidget* owner = nullptr);
  ~TfrmExportMode() override;

  // Below 1 the user chooses the institutions (outside report preparation).
  qint64 FOrganizationId = -1;
  int FPageNumber = 1;

  QToolBar* tbExportMode = nullptr;
  QToolButton* tlbtnExportModePrev = nullptr;
  QToolButton* tlbtnExportModeNext = nullptr;
  QToolButton* tlbtnExportModeExecute = nullptr;
  QToolButton* ToolButton1 = nullptr;
  QToolButton* tlbtnExportFolder = nullptr;
  QToolButton* tlbtnExportNewFolder = nullptr;
  QToolButton* tlbtnExportVybor = nullptr;
  QToolButton* tlbtnExportCancel = nullptr;
  QLabel* pnlExportMode = nullptr;
  QTreeWidget* lvExportModeOrg = nullptr;
  QTreeWidget* lvExportModeResources = nullptr;
  QTreeWidget* lvExportModeFormats = nullptr;
  // The folder picker, made on first use.
  QTreeView* ShellTreeView() const { return FPicker.View(); }

  // Whether the header box of the institution list is ticked.
  bool HeaderChecked() const { return FChecks->HeaderChecked(); }

  // The drives' list changed: the resource list and the tree follow.
  void DeviceChanged();

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void FormShow();
  void FormClose();
  void RefreshResources();
  void LoadOrganizations();
  int ResourceRow() const;
  void ResourceChosen();
  // Page 1, the institutions, is there: not for report preparation nor for
  // one institution given.
  bool HasOrgPage() const;
  // Page 2, the export targets.
  void ShowResourcePage();
  void tlbtnExportModePrevClick();
  void tlbtnExportModeNextClick();
  void tlbtnExportModeExecuteClick();
  void tlbtnExportFolderClick();
  void tlbtnExportNewFolderClick();
  void tlbtnExportVyborClick();
  void tlbtnExportCancelClick();
  void LeavePicker();

  wizard::TCheckedList* FChecks = nullptr;
  wizard::TFolderPicker FPicker{this};
  TVolumeWatcher* FWatcher = nullptr;
  bool FShown = false;
  // The operation the window runs, from its show to its close; the global names it.
  TAliased<TExportControl> control_{gExportControl};
};
