#pragma once
// The window shown when the database cannot be opened at start. Shown with
// exec(): "Настроить" leaves its loop for the settings window and comes
// back to it afterwards.
#include <QDialog>

class QLabel;
class QPushButton;

class TfrmDBDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmDBDialog(QWidget* parent = nullptr);

  // Appends two line breaks and the text to the message.
  void SetErrorText(const QString& Text);
  QString Text() const { return text_; }

  void btnDBDialogOKClick();
  void btnDBDialogSetClick();

  // Accepted after "Завершить"; Rejected when the window was closed or a
  // changed database path has ended the program meanwhile.
  int exec() override;

 private:
  QLabel* lblDBDialog = nullptr;
  QPushButton* btnDBDialogOK = nullptr;
  QPushButton* btnDBDialogSet = nullptr;
  QString text_;
};
