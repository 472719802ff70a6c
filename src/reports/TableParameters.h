#pragma once
// The consolidated table's parameters dialog: the period and the
// consolidating institution as in the consolidated report's dialog, and the
// table type, one of the table templates of the reports the institution
// consolidates in the period. OK fills a copy of the template in the private
// temporary folder and opens it.
#include <QStringList>

#include "reports/TotalMode.h"

class QListWidget;

class TfrmTableParameters : public TfrmTotalParameters {
 public:
  explicit TfrmTableParameters(QWidget* parent = nullptr);

  QListWidget* cbTableType;
  // Template file names, parallel to cbTableType's items.
  QStringList TablesList;
  // The filled workbook of the last run (empty when none was saved).
  QString OutputFileName;

  // The table types for the chosen institution and the period.
  void RefreshTableTypes();
  // OK: nothing without an institution or a table type; a period that
  // cannot be consolidated is refused with its message; else the dialog
  // hides, builds the table and closes.
  void btnOkClick() override;
  // Fills the chosen template for PeriodParameter and OrganizationIdParameter
  // and opens the result.
  void BuildTotalTable();

 protected:
  void OrganizationPicked() override { RefreshTableTypes(); }

 private:
  qint64 chosenOrganizationId() const;
};
