#pragma once
// The main setting window "Главная настройка": institution, report set and
// period of the work.
#include <QDialog>

#include "shell/ShellData.h"

class TNoDropDownBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmMainSetting : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMainSetting(QWidget* parent = nullptr);

  void btnMainSettingOKClick();
  void cbDefaultOrganizationDropDown();

  // The institution condition of the session's user.
  static QString OrganizationFilter();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FormShow();

  TNoDropDownBox* cbDefaultOrganization = nullptr;
  QComboBox* cbDefaultReportSet = nullptr;
  QComboBox* cbDefaultMonth = nullptr;
  QLineEdit* edtDefaultYear = nullptr;
  QPushButton* btnMainSettingOK = nullptr;
  QPushButton* btnMainSettingCancel = nullptr;
  QList<TShellOrgRow> OrganizationsList;
  QList<TShellSetRow> ReportSetsList;
  bool shown_ = false;
};
