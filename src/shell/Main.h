#pragma once
// The main window: its life from the first display through the start-up
// sequence to the one shutdown path, the close actions.
#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "shell/Splash.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class QToolButton;

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  bool Initialized = false;
  bool Deinitialized = false;
  bool CanClose = false;
  bool FNoAutoUpd = false;

  void HandleStartup();
  void SelectLoginOrganization();
  void CloseActions();
  void CloseAllWindows();
  void ApplyUserMode();
  void SwitchSubMode();
  // Brings the window forward after a second start of the program.
  void AppMessage();
  // Shows an exception nobody handled; true when the user chose to end.
  static bool AppException(const QString& message);

  // The modal steps of the start-up; tests may replace them.
  std::function<bool()> ShowAuthStep;
  std::function<bool()> ShowMainSettingStep;

  // The switches "-maximize" and "-fullscreen" of the arguments.
  void ApplyWindowSwitches(const QStringList& args);

  QMdiArea* MdiArea() const { return mdi_; }
  TfrmSplash* SplashWindow() const { return frmSplash_; }

  void miMainSettingClick();
  void miAboutClick();
  void miAuthClick();
  void miShutdownClick();

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FormCreate();
  void FormShow();
  void StartupBody();
  bool RunMainSetting();
  void ReloadContext();
  void CheckFileRefusal(const QString& path);

  QMdiArea* mdi_ = nullptr;
  QMenu* miSettings = nullptr;
  QMenu* miService = nullptr;
  QMenu* miExit = nullptr;
  QAction* miMainSetting = nullptr;
  QAction* miAbout = nullptr;
  QAction* miAuth = nullptr;
  QAction* miShutdown = nullptr;
  QToolBar* tbMain = nullptr;
  QToolButton* tlbtnMainSetting = nullptr;
  QToolButton* tlbtnExit = nullptr;
  QLabel* sbPanel[3] = {nullptr, nullptr, nullptr};
  QPointer<TfrmSplash> frmSplash_;
  bool firstShow_ = true;
};

extern TfrmMain* frmMain;
