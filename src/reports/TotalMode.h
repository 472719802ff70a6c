#pragma once
// The consolidation windows: the parameters dialog (month, year and the
// consolidating institution) and the consolidation window over the
// consolidation controller (report list, the consolidated grid, the kind of
// support, institution type and account selectors, saving and writing the
// grid to a workbook). Choices are remembered under "Total_LastReport",
// "Total_LastFin" and "Total_LastOrgType".
#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "core/DBEntity.h"
#include "platform/grid/AdvStringGrid.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolBar;
class QToolButton;
class QAction;
class TNoDropDownBox;
class TTotalControl;
namespace qyv {
class TAdvStringGridView;
}

class TfrmTotalMode : public QWidget {
 public:
  explicit TfrmTotalMode(QWidget* parent = nullptr);
  ~TfrmTotalMode() override;

  // Builds the controller for the period and institution (-1: the session's)
  // and opens the remembered report, kind and type.
  void StartTotalController(const QDate& Period, qint64 OrganizationId);
  // The same consolidation computed again (after an entry window opened from
  // the breakdown is closed).
  void Refresh();
  void FillOrgTypes(int InstitutionType, int ReportSubType);

  TTotalControl* Controller() const;

  // Controls, by their names.
  QToolBar* tbTotalMode;
  QToolButton *tlbtnTotalModePrint, *tlbtnTotalModeSave, *tlbtnTotalModeOther, *tlbtnTotalModeClose;
  QAction* pmiExportXLS;
  QListWidget* lbTotalModeReportSelector;
  QWidget* pnlReportParams;
  QLabel *lblOrgType, *lblFin, *lblAccount, *lblTotalModeGridError;
  // What the open consolidation sums (the controller's SourcesText).
  QLabel* lblTotalModeSources;
  QComboBox *cbOrgType, *cbFin, *cbAccount;
  qyv::TAdvStringGrid asgGrid, asgShadow;
  qyv::TAdvStringGridView* asgTotalModeReportEditor;

  // Handlers, as the controls call them.
  void lbTotalModeReportSelectorClick();
  void tcTotalModeSheetSelectorChange();
  void cbAccountChange();
  void tlbtnTotalModeSaveClick();
  void pmiExportXLSClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  // WM_FITCHILD: fitted to the main window's work area.
  bool event(QEvent* e) override;

 private:
  void fillFin();
  void applyVisibility();
  // The type combo on OrgType's name, else its first item (then OrgType
  // becomes that item's type); -1 when it has none.
  int selectOrgType(int OrgType);
  void gridShown();
  void showReadFailure();
  void dropController();
  TTotalControl* controller_ = nullptr;  // also gTotalController while it is the open one
  qint64 organizationId_ = -1;
  QDate period_;
};

// The consolidation window while it exists.
extern QPointer<TfrmTotalMode> frmTotalMode;

class TfrmTotalParameters : public QDialog {
 public:
  explicit TfrmTotalParameters(QWidget* parent = nullptr);

  QComboBox* cbTotalMonth;
  QLineEdit* edtTotalYear;
  TNoDropDownBox* cbTotalOrganization;

  // The choice of OK: the period and the institution (-1: the session's).
  QDate PeriodParameter;
  qint64 OrganizationIdParameter = -1;
  TOrganizationEntityList SelectedOrganizationsList;
  QString CurrentOrganizationCode;

  // OK: nothing without a chosen institution; a period that cannot be
  // consolidated is refused with its message and the dialog stays; else
  // the consolidation window is opened over the main form's work area.
  virtual void btnOkClick();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  // The first day of the chosen month and year; invalid for a year of 0.
  QDate ChosenPeriod() const;
  // After the user confirmed an institution in the picker.
  virtual void OrganizationPicked() {}
};
