#pragma once
// The requisites window "Реквизиты учреждения": the requisites of one
// institution at a time, optionally copied into its reports of the period.
#include <QDialog>
#include <QList>

#include "core/DBEntity.h"
#include "core/FieldAttrib.h"

class QLineEdit;
class QPushButton;
class TNoDropDownBox;

class TfrmRekvSetting : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmRekvSetting(QWidget* parent = nullptr);

  void LoadRekv();
  // False when a typed character cannot be stored (nothing is saved then).
  bool SaveRekv();
  void cbDefaultOrganizationChange();
  void cbDefaultOrganizationDropDown();
  void btnOKClick();
  void btnApplyClick();

  TOrganizationEntityList OrganizationsList;
  TRekvArray FRekv;
  qint64 FOrganizationId = -1;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FormShow();
  TRekvArray ReadEdits() const;
  bool EditsDiffer() const;
  void SelectEntry(int index);
  int EntryOf(qint64 id) const;

  TNoDropDownBox* cbDefaultOrganization = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnApply = nullptr;
  QPushButton* btnCancel = nullptr;
  // The edit of each requisite that has a column (nullptr for the others).
  QLineEdit* edits_[RekvAttribCount] = {};
  bool shown_ = false;
};
