#pragma once
// The progress window of long operations (driven by TUtils::Progress).
#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

class TfrmProgress : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmProgress(QWidget* owner);

  QProgressBar* prgBar;
  QPushButton* btnCancel;
  QLabel* lblProgress;

  bool Cancelled = false;  // Cancel pressed since the last update
  bool Closing = false;    // only the program closes the window
  QList<QPointer<QWidget>> DisabledForms;  // what a modal update disabled

  void reject() override;  // Esc: like Cancel, the window stays

 protected:
  void closeEvent(QCloseEvent* e) override;
};

// The one progress window; null while none is shown.
extern QPointer<TfrmProgress> frmProgress;

// The window's part of TUtils::Progress / TUtils::ProgressStopped.
void ProgressWindowUpdate(int Pos, const QString& Text, const QString& Caption, bool CanStop, bool Modal);
bool ProgressWindowStopped();
