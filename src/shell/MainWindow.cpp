/*
 * Builds and runs the main window for its whole life. The constructor lays out the MDI area, the
 * menus and a three-panel status bar, installs the replaceable start-up steps, sizes and centres
 * the window, and becomes the global frmMain. The first display shows the splash (unless -nologo)
 * and posts WM_STARTUP once, and event() routes that and the other window messages to their
 * handlers. A close is refused until CanClose is set, then confirmed, and then leads to the single
 * CloseActions pass. The Deinitialized flag makes every later call a no-op.
 */
#include "shell/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSessionManager>
#include <QStatusBar>

#include "core/Utils.h"
#include "platform/DialogService.h"
#include "platform/instance/WindowMessages.h"
#include "shell/AppControl.h"
#include "shell/Auth.h"
#include "shell/Splash.h"

// Only the first main window created takes this pointer, and its destructor clears it only when it
// still points to that window.
TfrmMain* frmMain = nullptr;

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("ЖЫВ"));
  mdi_ = new QMdiArea(this);
  mdi_->setObjectName(QStringLiteral("MdiArea"));
  setCentralWidget(mdi_);

  CreateMenus();

  auto* sb = new QStatusBar(this);
  sb->setObjectName(QStringLiteral("sbMain"));
  setStatusBar(sb);
  // The report set and the period take the width their texts need, at least
  // the designed one; the institution takes what is left and, when its name
  // is longer, shows its beginning and the whole in its tooltip.
  const int widths[3] = {480, 260, 260};
  // Panel 0 (the institution) gets a minimum of 100 and stretch 1, so it absorbs the spare width.
  // Panels 1 and 2 keep at least 260 each and never grow from stretch.
  for (int i = 0; i < 3; ++i) {
    sbPanel[i] = new qyv::ElidedLabel(sb);
    sbPanel[i]->setObjectName(QStringLiteral("sbMainPanel%1").arg(i + 1));
    sbPanel[i]->setMinimumWidth(i == 0 ? 100 : widths[i]);
    sbPanel[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    sb->addWidget(sbPanel[i], i == 0 ? 1 : 0);
  }

  // Held as std::function so a test can swap in its own steps; by default they call ShowAuth and
  // RunMainSetting.
  ShowAuthStep = [] { return ShowAuth(); };
  ShowMainSettingStep = [this] { return RunMainSetting(); };

  // Client area 1008 x 642, centred.
  resize(1008, 642 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
  // Moves the window so its centre meets the centre of the screen's free area; with no primary
  // screen the position is left to the platform.
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
  if (!frmMain) frmMain = this;
  InstallMainEntries(Entries);
  // Must follow CreateMenus, which creates the menus it disables; run earlier, it would
  // dereference the null menu pointers.
  FormCreate();
#ifndef QT_NO_SESSIONMANAGER
  // The end of the desktop session ends the program as "Завершение работы" does.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { miShutdownClick(); });
#endif
}

TfrmMain::~TfrmMain() {
  if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::FormCreate() {
  // The four menus stay disabled until something enables them again, so no command can be used
  // before start-up completes.
  for (QMenu* m : {miSettings, miWork, miService, miExit}) m->setEnabled(false);
}

// Matches case-insensitively, so "-FullScreen" counts. Full screen means frameless and maximized,
// so "-fullscreen" alone gives the same state as both switches.
void TfrmMain::ApplyWindowSwitches(const QStringList& args) {
  bool maximize = false, fullscreen = false;
  for (const QString& a : args) {
    const QString l = a.toLower();
    if (l == QLatin1String("-maximize")) maximize = true;
    if (l == QLatin1String("-fullscreen")) fullscreen = true;
  }
  if (fullscreen) setWindowFlag(Qt::FramelessWindowHint, true);
  if (maximize || fullscreen) setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmMain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // The splash appears only on the first show, even if the window is later hidden and shown again.
  if (firstShow_) {
    firstShow_ = false;
    FormShow();
  }
  // The first display stands for the first activation (there may be none
  // on a platform without a window manager).
  if (!Initialized) {
    Initialized = true;
    qyv::postWindowMessage(this, qyv::WM_STARTUP, 1, 0);
  }
}

void TfrmMain::FormShow() {
  // With -nologo no splash is created and frmSplash_ stays null; being a QPointer, it also turns
  // null once the splash is freed.
  if (HasSwitch(QStringLiteral("-nologo"))) return;
  frmSplash_ = new TfrmSplash(this);
  frmSplash_->Splash();
}

bool TfrmMain::event(QEvent* e) {
  if (qyv::isWindowMessage(e, qyv::WM_STARTUP)) {
    HandleStartup();
    return true;
  }
  if (qyv::isWindowMessage(e, qyv::WM_RESTOREINSTANCE)) {
    AppMessage();
    return true;
  }
  if (qyv::isWindowMessage(e, qyv::WM_UPDATEHINT)) {
    HandleUpdateHint();
    return true;
  }
  if (qyv::isWindowMessage(e, qyv::WM_NEWREPORTSHINT)) {
    HandleNewReportsHint();
    return true;
  }
  if (qyv::isWindowMessage(e, qyv::WM_WHATSNEW)) {
    HandleWhatsNew();
    return true;
  }
  // Any other message number between WM_STARTUP and WM_NEWREPORTSHINT is swallowed here instead of
  // reaching QMainWindow.
  if (int(e->type()) >= qyv::WM_STARTUP && int(e->type()) <= qyv::WM_NEWREPORTSHINT) return true;
  return QMainWindow::event(e);
}

void TfrmMain::AppMessage() {
  // Once the close actions have run, a second program start no longer brings the hidden window
  // back.
  if (Deinitialized) return;
  if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void TfrmMain::HandleStartup() {
  // The static flag is shared by all instances. If StartupBody runs a modal dialog and another
  // WM_STARTUP arrives in that nested loop, the second one is dropped instead of starting the
  // sequence again.
  static bool running = false;
  if (running) return;
  running = true;
  StartupBody();
  running = false;
}

void TfrmMain::closeEvent(QCloseEvent* e) {
  // The close actions have already run, so the window may go without asking again.
  if (Deinitialized) {
    e->accept();
    return;
  }
  // While CanClose is false, every close request is ignored without a prompt.
  if (CanClose && gUtils->ConfirmationDialog(QStringLiteral("Выйти из программы?"), 1)) {
    CloseActions();
    e->accept();
    return;
  }
  e->ignore();
}

void TfrmMain::CloseAllWindows() {
  // MDI children close first, then every other visible top-level window except this one, popups
  // and tooltips.
  mdi_->closeAllSubWindows();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == this || !w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) continue;
    w->close();
  }
}

void TfrmMain::CloseActions() {
  // The flag is set before any work, so a nested call from closeEvent or the session-end handler
  // returns at once.
  if (Deinitialized) return;
  Deinitialized = true;
  CloseAllWindows();
  // No periodic check may run without the session.
  StopCheckUpdateOtch();
  StopCheckUpdatePrg();
  // Freed only after the windows are closed and the timers stopped. hide() then removes the window
  // without a close request.
  processObjects_.Free();
  hide();
}

// Shows the error, then a separate OK/Cancel question. Only OK on the second dialog returns true;
// Cancel or any other answer returns false.
bool TfrmMain::AppException(const QString& message) {
  qyv::MessageRequest r;
  r.text = message;
  r.caption = QStringLiteral("QYV");
  r.buttons = {qyv::dbOk};
  qyv::dialogs().message(r);
  qyv::MessageRequest q;
  q.text = QStringLiteral("Произошла серьезная ошибка в программе.\rЗакрыть программу?");
  q.caption = QStringLiteral("Вопрос");
  q.buttons = {qyv::dbOk, qyv::dbCancel};
  q.defaultButton = qyv::dbOk;
  return qyv::dialogs().message(q) == qyv::dbOk;
}
