#pragma once
// The splash shown while the program starts, and the about box.
#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

class TfrmSplash : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSplash(QWidget* parent = nullptr);

  // Turns the window into the splash and shows it without waiting.
  void Splash();

  QTimer* Timer() const { return Timer_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void TimerTimer();

  QLabel* imgLogo = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* lblVersion = nullptr;
  QLabel* lblDBVersion = nullptr;
  QLabel* lblSite = nullptr;
  QLabel* lblEmail = nullptr;
  QLabel* imgGreeting = nullptr;
  QPushButton* btnOK = nullptr;
  QTimer* Timer_ = nullptr;
  bool isSplash_ = false;
};

// Program version as the about box shows it: line 1 of PRGVERSION beside the
// program, else the executable's major.minor.build (build at least 3 digits).
QString SplashVersionText(const QString& programDir, int major, int minor, int build);
