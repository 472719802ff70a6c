#pragma once
// The main window: its life from the first display to the one shutdown path,
// the close actions (MainWindow.cpp); the start-up sequence between them
// (MainStartup.cpp); its menus, toolbar, status bar and commands by user mode
// (MainMenu.cpp); its periodic checks and window messages (MainChecks.cpp).
#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "platform/Sizing.h"
#include "shell/MainEntries.h"
#include "shell/ProcessObjects.h"
#include "shell/Splash.h"

class TThreadedTimer;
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
  // Applies the session's user mode: caption, menus, toolbar, status bar,
  // the new-reports check.
  void ApplyUserMode();
  // Locks (SubMode 0 or 1) or unlocks (255) the commands that would disturb
  // an open entry or consolidation window. Invokable by name, so that the
  // report windows reach it through the main form.
  Q_INVOKABLE void SwitchSubMode();

  // The periodic checks (timers of the main window).
  Q_INVOKABLE void StartCheckUpdateOtch();
  void StopCheckUpdateOtch();
  void StartCheckUpdatePrg();
  void StopCheckUpdatePrg();
  TThreadedTimer* UpdateOtchTimer() const { return FUpdateOtchTimer; }
  // A check's interval in minutes as its timer's milliseconds (0 never fires).
  static unsigned CheckInterval(int minutes) { return unsigned(qMax(0, minutes)) * 60000u; }
  TThreadedTimer* UpdatePrgTimer() const { return FUpdatePrgTimer; }
  // Brings the window forward after a second start of the program.
  void AppMessage();
  // The balloon notices under the buttons "Обновление" and "Импорт".
  QToolButton* UpdatePrgButton() const { return tlbtnUpdatePrg; }
  QToolButton* ImportButton() const { return tlbtnImportMode; }
  // Shows an exception nobody handled; true when the user chose to end.
  static bool AppException(const QString& message);

  // The modal steps of the start-up; tests may replace them.
  std::function<bool()> ShowAuthStep;
  std::function<bool()> ShowMainSettingStep;

  // The switches "-maximize" and "-fullscreen" of the arguments.
  void ApplyWindowSwitches(const QStringList& args);

  QMdiArea* MdiArea() const { return mdi_; }
  TfrmSplash* SplashWindow() const { return frmSplash_; }

  // What the commands open that other parts provide; filled by
  // InstallMainEntries when the window is created. Availability of the
  // commands follows it at the next application of a mode.
  TMainEntries Entries;
  // The open entry windows (forgotten when they are freed).
  QPointer<QWidget> frmInputModeLow;
  QPointer<QWidget> frmInputModeHigh;

  // Commands.
  void miMainSettingClick();
  void miRekvSettingClick();
  void miUsersClick();
  void miReportConfigClick();
  void miOrganizationsClick();
  void miCombinationsClick();
  void miCatalogClick(const TCatalogOpening& opening);
  void miOthersClick();
  void miInputClick();
  void miImportClick();
  void miImportSelfClick();
  void miExportClick();
  void miReportTotalClick();
  void miTableTotalClick();
  void miOtchManagerClick();
  void miExternalImportClick();
  void miMinus769169Click();
  void miChgAccount2018Click();
  void miChgDealtype2019Click();
  void miHelpClick();
  void miWhatsnewClick();
  void miPrgUpdateClick();
  void miRemoteSupportClick();
  void miDBUpdateClick();
  void miDBRestoreClick();
  void miAboutClick();
  void miAuthClick();
  void miShutdownClick();

  // The catalogs of the catalog menu, in menu order.
  static const QList<TCatalogOpening>& CatalogOpenings();

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  // Children fitted and balloons kept under their buttons (MainChecks.cpp).
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void FormCreate();
  void FormShow();

  // MainStartup.cpp: the start-up sequence, step by step in this order. A
  // step that returns False ended the start (the close actions ran, or the
  // restart-and-patch program took over).
  void StartupBody();
  void UseDayMonthYearDates();
  void CreateProcessObjects();
  void MakeExportFolder();
  void PutUpdatedPatcherInPlace();
  void DropStaleVersionFile();
  void CreateDatabaseOnRequest();
  bool ConnectDatabase();
  bool RecreateHalfBuiltDatabase();
  void LoadRememberedSettings();
  // *reloadUser is set when the upgrade ran to its end.
  bool UpgradeDatabase(bool* reloadUser);
  bool OfferProgramUpdate();
  void WaitForSplash();
  // The refusals: the program older than the database asks, the database
  // older than the update folder's version, a modified users table.
  bool ProgramIsNewEnough();
  bool DatabaseIsUpToDate();
  bool UsersTableIsIntact();
  // A file of the update folder that is missing ends the start.
  void CheckFileRefusal(const QString& path);
  bool LogIn();
  void ShowChangesOnceAfterUpdate();
  bool RunMainSetting();
  void ReloadContext();

  // MainMenu.cpp.
  void CreateMenus();
  QAction* AddCommand(QMenu* menu, const char* name, const QString& caption, void (TfrmMain::*handler)(),
                      std::function<bool()> available = {});
  QToolButton* AddButton(const char* name, const QString& caption, int icon, void (TfrmMain::*handler)(),
                         std::function<bool()> available = {});
  // Enabled state of every command: its entry exists, and for the locked
  // menus and buttons no report window holds them.
  void RefreshCommands();
  bool PasswordRechecked(const QString& refusal);
  // What a conversion did, told when it did not fail.
  void ShowConversionOutcome(const QString& outcome);
  void ShowUpdateButton(bool on);

  // MainChecks.cpp: the periodic checks and the window messages.
  void CheckUpdateOtch();
  void CheckUpdatePrg();
  bool ChecksMustWait() const;
  void HandleUpdateHint();
  void HandleNewReportsHint();
  void HandleWhatsNew();
  void RestoreFromMinimized();
  void FitChildren();
  void ReplaceBalloons();

  QMdiArea* mdi_ = nullptr;
  QMenu* miSettings = nullptr;
  QMenu* miWork = nullptr;
  QMenu* miService = nullptr;
  QMenu* miForAdmin = nullptr;
  QMenu* miExit = nullptr;
  QAction* miPrgUpdate = nullptr;
  QToolBar* tbMain = nullptr;
  QToolButton* tlbtnMainSetting = nullptr;
  QToolButton* tlbtnInputMode = nullptr;
  QToolButton* tlbtnExportMode = nullptr;
  QToolButton* tlbtnImportMode = nullptr;
  QToolButton* tlbtnTotalMode = nullptr;
  QToolButton* tlbtnUpdatePrg = nullptr;
  QToolButton* tlbtnHelp = nullptr;
  QToolButton* tlbtnExit = nullptr;
  // The institution's panel gives way to the others; a name it cuts is its
  // tooltip.
  qyv::ElidedLabel* sbPanel[3] = {nullptr, nullptr, nullptr};
  QPointer<TfrmSplash> frmSplash_;
  TThreadedTimer* FUpdateOtchTimer = nullptr;
  TThreadedTimer* FUpdatePrgTimer = nullptr;
  // Commands whose availability depends on an entry; the buttons among them
  // also on the lock.
  QList<QPair<QAction*, std::function<bool()>>> available_;
  QList<QPair<QToolButton*, std::function<bool()>>> buttonAvailable_;
  bool locked_ = false;
  bool firstShow_ = true;
  // gAppControl ... gHTTPManager: made by the start-up, freed by the close
  // actions (what is left, when the window goes).
  TProcessObjects processObjects_;
};

extern TfrmMain* frmMain;
