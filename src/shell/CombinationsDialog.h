/*
 * Declares the combination dialog. MakeCreateDialog or MakeModifyDialog prepares it before exec().
 * The public FCurrentId holds -1 for a new row or the edited row's id, and it decides whether
 * btnOKClick adds or modifies.
 */
#pragma once
// The dialog of one account combination.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TfrmCombinationsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmCombinationsDialog(QWidget* parent = nullptr);

  void MakeCreateDialog();
  void MakeModifyDialog(qint64 Id, const QString& SCH_DK1, const QString& SCH_DK2, const QString& SCH_DK3,
                        const QString& CombName, int DK);
  void btnOKClick();

  qint64 FCurrentId = -1;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLineEdit* edtCombinationsSCH_DK1 = nullptr;
  QLineEdit* edtCombinationsSCH_DK2 = nullptr;
  QLineEdit* edtCombinationsSCH_DK3 = nullptr;
  QLineEdit* edtCombinationsCombName = nullptr;
  QLineEdit* edtCombinationsDK = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};

extern TfrmCombinationsDialog* frmCombinationsDialog;
