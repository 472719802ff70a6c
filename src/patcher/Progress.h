#pragma once
// The restart-and-patch program's progress window: centred on the screen,
// without a close box, its Cancel not answering Esc.
#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qyvpatch {

class TfrmProgress : public QDialog {
  Q_OBJECT
 public:
  // The modal result Cancel sets; 0 is none.
  static constexpr int mrCancel = 2;

  TfrmProgress();

  QLabel* lblProgress;
  QProgressBar* prgBar;
  QPushButton* btnCancel;

  bool Closing = false;  // only the program closes the window

  void reject() override;  // Esc and the window manager's close do nothing

 protected:
  void closeEvent(QCloseEvent* e) override;
};

// The one window; null while none is shown.
extern QPointer<TfrmProgress> frmProgress;

// Position -1 closes and frees the window. Otherwise shows it (made when
// missing) with the text, the bar at the position and Cancel enabled as
// CanStop; the caption is set to Caption at position 0, and later to a
// non-empty Caption. Every call forgets an earlier Cancel and lets pending
// events run.
void SetPatchProgress(int Position, const QString& Text, const QString& Caption, bool CanStop);

// True when Cancel was pressed since the last SetPatchProgress.
bool ProgressStopped();

}  // namespace qyvpatch
