#pragma once
// The element dialog of any catalog; the report configuration uses it for
// reports and report sets too.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmCatalogDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmCatalogDialog(QWidget* parent = nullptr);

  // In this order: SetupDialog, MakeCreateDialog or MakeModifyDialog, the
  // modal showing. The settings stay until the next SetupDialog.
  void SetupDialog(bool AllowShortNames, bool AllowTypes, const QStringList& TypeNames, const QString& TypesCaption,
                   bool AllowSubTypes, const QStringList& SubTypeNames, const QString& SubTypesCaption);
  void MakeCreateDialog(const QString& CatalogName, int CatalogCodeLength);
  void MakeModifyDialog(const QString& CatalogName, int CatalogCodeLength, qint64 ID, const QString& CatElCode,
                        const QString& CatElName, const QString& CatElNameShort, int CatElType, int CatElSubType);
  void btnOKClick();

  // Callers may hide the code and preset it.
  QLabel* lblCatElCode = nullptr;
  QLineEdit* edtCatElCode = nullptr;

  qint64 FCurrentCatElId = -1;
  QString FCurrentCatalogName;
  int FCurrentCodeLength = 0;
  bool FAllowShortNames = false;
  bool FAllowTypes = false;
  bool FAllowSubTypes = false;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ShowOptionalRows();

  QLineEdit* edtCatElName = nullptr;
  QLabel* lblCatElNameShort = nullptr;
  QLineEdit* edtCatElNameShort = nullptr;
  QLabel* lblCatElType = nullptr;
  QComboBox* cbCatElType = nullptr;
  QLabel* lblCatElSubType = nullptr;
  QComboBox* cbCatElSubType = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};

extern TfrmCatalogDialog* frmCatalogDialog;
