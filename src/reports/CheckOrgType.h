#pragma once
// The parameters dialog of a check run: the institution type whose reports
// are checked, and the earlier periods to check as well.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TfrmCheckOrgType : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmCheckOrgType(QWidget* owner);

  QLabel* Label1;
  QRadioButton* RadioButton1;  // 1 "Казенные"
  QRadioButton* RadioButton2;  // 2 "Бюджетные"
  QRadioButton* RadioButton3;  // 3 "Автономные"
  QCheckBox* cbBeginOfYear;
  QCheckBox* cbEndOfYear;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  // The chosen type after OK; 0 when no button was checked.
  int OrgType = 0;

  void btnOKClick();

 protected:
  void showEvent(QShowEvent* e) override;
};
