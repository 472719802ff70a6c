/*
 * Declares the report version dialog. A caller prepares it with MakeCreateDialog or
 * MakeModifyDialog before showing it, and its OK handler writes the version to the database.
 */
#pragma once
// The dialog of one report version: its validity dates and its version text.
#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QLineEdit;
class QPushButton;

class TfrmReportVersionDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmReportVersionDialog(QWidget* parent = nullptr);

  void MakeCreateDialog(qint64 ReportId);
  void MakeModifyDialog(qint64 ReportVersionId, const QDateTime& DateFrom, const QDateTime& DateTo, const QString& Ver);
  void btnOKClick();

  // -1 means OK adds a new version under CurrentReportId. Any non-negative value means OK modifies
  // that version.
  qint64 CurrentReportVersionId = -1;
  qint64 CurrentReportId = -1;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QDateTimeEdit* dtpReportVersionDateFrom = nullptr;
  QDateTimeEdit* dtpReportVersionDateTo = nullptr;
  QLineEdit* edtReportVersionText = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};

extern TfrmReportVersionDialog* frmReportVersionDialog;
