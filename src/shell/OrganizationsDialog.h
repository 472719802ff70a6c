#pragma once
// The institution dialog: adds or changes one institution.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmOrganizationsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmOrganizationsDialog(QWidget* parent = nullptr);

  void MakeCreateDialog();
  void MakeModifyDialog(qint64 ID, const QString& OrgCode, const QString& OrgName, const QString& OrgFullName,
                        int OrgType, const QString& OrgSch, const QString& OrgEMail, const QString& OrgInn);
  void btnOKClick();

  // The refusal of a code that cannot place an institution in the
  // hierarchy; empty for a sound code.
  static QString CheckOrganizationCode(const QString& Code);

  qint64 FCurrentOrgId = -1;
  // The code the institution had when the dialog opened ('' when adding).
  QString FStoredCode;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLineEdit* edtOrganizationsCode = nullptr;
  QLineEdit* edtOrganizationsName = nullptr;
  QLineEdit* edtOrganizationsFullName = nullptr;
  QComboBox* cbOrganizationsType = nullptr;
  QLineEdit* edtOrgINN = nullptr;
  QLineEdit* edtOrganizationsSch = nullptr;
  QLineEdit* edtOrganizationsEMail = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};

extern TfrmOrganizationsDialog* frmOrganizationsDialog;
