#pragma once
// The shared question window "Вопрос": one message and two buttons, the
// second of which the caller may relabel. Created once at program start
// (frmConfirm) and kept until the end; every user sets its texts with
// InitConfirm and shows it with exec(), which gives 1 for the first button
// and 2 for the second (also for Esc and the window's close box).
#include <QDialog>

class QLabel;
class QPushButton;

class TfrmConfirm : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmConfirm(QWidget* parent = nullptr);

  // Window caption, message and caption of the second button.
  void InitConfirm(const QString& QForm, const QString& QText, const QString& btnText);

  void btnOKClick() { done(1); }
  void btnCancelClick() { done(2); }

  QLabel* lblConfirm = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  // Esc and the close box answer with the second button.
  void reject() override { done(2); }
};

extern TfrmConfirm* frmConfirm;
