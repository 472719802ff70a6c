#pragma once
// The header dialog "Изменение заголовка отчета": another institution, type,
// kind of financial support or period for one stored report.
#include <QDate>
#include <QDialog>

#include "core/DBEntity.h"

namespace qyv::fb {
class Dataset;
}

class QComboBox;
class QLineEdit;
class QPushButton;
class TNoDropDownBox;

class TfrmFormHeaderMod : public QDialog {
  Q_OBJECT
 public:
  // Headers is the report manager's list; its current row is the report.
  explicit TfrmFormHeaderMod(qyv::fb::Dataset* Headers, QWidget* parent = nullptr);

  void btnOKClick();
  void cbOrganizationDropDown();

  TOrganizationEntityList OrganizationsList;

 private:
  qyv::fb::Dataset* headers_;
  TCatalogEntityList finList_;
  QComboBox* cbReport = nullptr;
  TNoDropDownBox* cbOrganization = nullptr;
  QComboBox* cbOrgType = nullptr;
  QComboBox* cbFin = nullptr;
  QComboBox* cbMonth = nullptr;
  QLineEdit* edtYear = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};
