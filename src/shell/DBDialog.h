#pragma once
// The window shown when the database cannot be opened at start.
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

 private:
  QLabel* lblDBDialog = nullptr;
  QPushButton* btnDBDialogOK = nullptr;
  QPushButton* btnDBDialogSet = nullptr;
  QString text_;
};
