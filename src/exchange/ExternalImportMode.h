#pragma once
// The parameters of an import of form 0503127 from the outside program's
// workbook: the file, the institution (or all of them), the kind of support
// and the period. The main window's command reads the choices after OK.
#include <QDialog>

#include "core/DBEntity.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TNoDropDownBox;

class TfrmExternalImportMode : public QDialog {
  Q_OBJECT
  Q_PROPERTY(qint64 OrgId MEMBER OrgId)
  Q_PROPERTY(qint64 FinId MEMBER FinId)
 public:
  explicit TfrmExternalImportMode(QWidget* owner = nullptr);

  QGroupBox* gbExternalImportModeFileName;
  QLineEdit* edtExternalImportModeFileName;
  QPushButton* btnExternalImportModeFileName;
  QGroupBox* gbExternalImportModeSettings;
  QLabel* lblExternalImportModeOrg;
  TNoDropDownBox* cbExternalImportModeOrg;
  QCheckBox* cbAllOrg;
  QLabel* lblExternalImportModeFin;
  QComboBox* cbExternalImportModeFin;
  QLabel* lblExternalImportModePeriod;
  QComboBox* cbExternalImportModeMonth;
  QLineEdit* edtExternalImportModeYear;
  QPushButton* btnExternalImportModeOK;
  QPushButton* btnExternalImportModeCancel;

  // The choices, set by OK: the institution's id (0 for none) and the kind's.
  qint64 OrgId = 0;
  qint64 FinId = 0;

  TOrganizationEntityList FOrganizationsList;
  TCatalogEntityList FFinList;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void FormShow();
  void FormClose();
  void btnExternalImportModeFileNameClick();
  void btnExternalImportModeOKClick();
  void cbExternalImportModeOrgDropDown();
  // The direct subordinates of the session's institution.
  QString OrganizationsCondition() const;
};
