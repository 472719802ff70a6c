#pragma once
// The settings window "Разное". Built here: its database group, which is
// all that the cannot-connect window opens (FOnlyDBSettings). Shown with
// exec(): "Создать БД" leaves its loop and the window comes back after the
// creation.
#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;

class TfrmOthers : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmOthers(QWidget* parent = nullptr);

  bool FOnlyDBSettings = false;
  QString FOldDBPath;

  void btnOthersOKClick();
  void btnCreateDBClick();

  int exec() override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FormShow();
  void CreateDB();

  QGroupBox* gbDB = nullptr;
  QLineEdit* edtDBPath = nullptr;
  QPushButton* btnCreateDB = nullptr;
  QPushButton* btnOthersOK = nullptr;
  QPushButton* btnOthersCancel = nullptr;
  bool shown_ = false;
};
