#pragma once
// The user dialog: adds or changes one account.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmUsersDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmUsersDialog(QWidget* parent = nullptr);

  void MakeCreateDialog();
  // An empty Password leaves the stored password as it is.
  void MakeModifyDialog(qint64 ID, const QString& UserName, const QString& Password, int Mode);
  void btnOKClick();

  qint64 CurrentUserID = -1;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLineEdit* edtUserName = nullptr;
  QLineEdit* edtUserPassword = nullptr;
  QComboBox* cbUserMode = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};

extern TfrmUsersDialog* frmUsersDialog;
