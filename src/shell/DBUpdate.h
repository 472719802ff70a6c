#pragma once
// The database-update window: the database's version beside the shipped
// one and the three options of a manual upgrade, read by its opener after OK.
#include <QDialog>

class QCheckBox;
class QLineEdit;

class TfrmDBUpdate : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmDBUpdate(QWidget* parent = nullptr);

  // Fills the two versions; false (after telling so) when the shipped
  // version file cannot be read: the window is then not shown.
  bool FormCreate();

  QLineEdit* edtCurrent = nullptr;
  QLineEdit* edtDistrib = nullptr;
  QCheckBox* cbFullUpd = nullptr;
  QCheckBox* cbDoBackup = nullptr;
  QCheckBox* cbDoSweep = nullptr;
};
