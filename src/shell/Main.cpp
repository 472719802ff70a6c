#include "shell/Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSessionManager>
#include <QStatusBar>
#include <QTextStream>

#include <cstdio>

#include "core/RegManager.h"
#include "core/Session.h"
#include "core/UpdInst.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "core/base/FileUtils.h"
#include "core/base/PatchJournal.h"
#include "core/base/PatchList.h"
#include "exchange/FSManager.h"
#include "exchange/HTTPManager.h"
#include "exchange/XMLManager.h"
#include "platform/DialogService.h"
#include "platform/Variant.h"
#include "platform/instance/WindowMessages.h"
#include "shell/AppControl.h"
#include "shell/Auth.h"
#include "shell/MainSetting.h"
#include "shell/ShellData.h"
#include "shell/ShellWindows.h"
#include "shell/Splash.h"
#include "shell/Startup.h"

TfrmMain* frmMain = nullptr;

namespace {

// The file whose presence shows that the program runs from its source tree.
const char* const kDevelopmentMarker = "CMakeLists.txt";

}  // namespace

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
  // The first two panels take their designed width, more where their text
  // needs it and the window has room; the last panel takes what is left. Their
  // minimums are the designed widths, so the panels never widen the window.
  const int widths[3] = {480, 260, 260};
  for (int i = 0; i < 3; ++i) {
    sbPanel[i] = new QLabel(sb);
    sbPanel[i]->setObjectName(QStringLiteral("sbMainPanel%1").arg(i + 1));
    sbPanel[i]->setMinimumWidth(i < 2 ? widths[i] : 0);
    sbPanel[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    sb->addWidget(sbPanel[i], i < 2 ? 0 : 1);
  }

  ShowAuthStep = [] { return ShowAuth(); };
  ShowMainSettingStep = [this] { return RunMainSetting(); };

  // Client area 1008 x 642, centred.
  resize(1008, 642 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
  if (!frmMain) frmMain = this;
  InstallMainEntries(Entries);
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
  for (QMenu* m : {miSettings, miWork, miService, miExit}) m->setEnabled(false);
}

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
  if (int(e->type()) >= qyv::WM_STARTUP && int(e->type()) <= qyv::WM_NEWREPORTSHINT) return true;
  return QMainWindow::event(e);
}

void TfrmMain::AppMessage() {
  if (Deinitialized) return;
  if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void TfrmMain::HandleStartup() {
  static bool running = false;
  if (running) return;
  running = true;
  StartupBody();
  running = false;
}

void TfrmMain::CheckFileRefusal(const QString& path) {
  ShowFileNotFound(path);
  CloseActions();
}

void TfrmMain::StartupBody() {
  // 1. Dates print as day.month.year.
  qyv::formatSettings().dateSeparator = QLatin1Char('.');
  qyv::formatSettings().shortDateFormat = QStringLiteral("dd.MM.yyyy");
  // 2. The process-wide objects.
  if (!gAppControl) gAppControl = new TAppControl;
  if (!gSession) gSession = new TSession;
  if (!gUtils) gUtils = new TUtils;
  if (!gXMLManager) gXMLManager = new TXMLManager;
  if (!gFSManager) gFSManager = new TFSManager;
  if (!gHTTPManager) gHTTPManager = new THTTPManager;
  FNoAutoUpd = false;
  // 3.
  gAppControl->LoadDBConfig();
  const QString dir = qyv::appDir();
  // 4.
  if (!QDir(dir + QStringLiteral("Export")).exists()) QDir().mkpath(dir + QStringLiteral("Export"));
  // 5. The restart-and-patch program replaced itself through a work copy;
  // one rename puts it in place, so a failure leaves the old one. Not while
  // the journal of an update that could not be undone is there.
  const QString patcher = dir + qyv::kPatcherFile;
  const QString patcherWork = dir + qyv::PatchWorkName(qyv::kPatcherFile);
  if (QFile::exists(patcherWork) && !QFile::exists(dir + qyv::kPatchJournalFile))
    std::rename(QFile::encodeName(patcherWork).constData(), QFile::encodeName(patcher).constData());
  // 6. A version file left by an older installation.
  if (!gSession->NeedExeVersion.isEmpty() && gSession->NeedExeVersion != gSession->ExeVersion &&
      QFile::exists(dir + QStringLiteral("PRGVERSION")) &&
      !QFile::exists(dir + QString::fromLatin1(kDevelopmentMarker))) {
    DeleteFileForced(dir + QStringLiteral("PRGVERSION"));
    gSession->PrgVersion = gSession->ExeVersion;
    gSession->NeedExeVersion = gSession->ExeVersion;
  }
  // 7. A new database on request. Files of the update folder are matched
  // without regard to case, as the upgrade matches them.
  auto updateFile = [](const char* name) { return UpdFiles::UpdateFile(QString::fromLatin1(name)); };
  const QString dbinit = updateFile("DBINIT");
  if (QFile::exists(dbinit)) {
    if (gShellData->CreateNewDB()) {
      DeleteFileForced(dbinit);
    } else {
      const QString err = gShellData->UpdInstLastError();
      gUtils->ErrorDialog(err, QStringLiteral("Ошибка инициализации БД"));
      if (err.contains(QLatin1String("exists"))) DeleteFileForced(dbinit);
    }
  }
  // 8.
  gAppControl->ConnectDB();
  if (Deinitialized) return;
  // A database whose creation was cut short is made again once the user agrees.
  if (gSession->DBConnected && gShellData->IsHalfBuilt()) {
    if (!TUtils::ConfirmationDialog(QStringLiteral("Создание базы данных \"%1\" не было завершено, работать с ней "
                                                   "нельзя.\r\rСоздать базу данных заново? Все, что в ней есть, "
                                                   "будет удалено.")
                                        .arg(gSession->DBPath))) {
      CloseActions();
      return;
    }
    if (!gShellData->RecreateDB()) {
      gUtils->ErrorDialog(gShellData->UpdInstLastError(), QStringLiteral("Ошибка создания БД"));
      CloseActions();
      return;
    }
    gAppControl->ConnectDB();
    if (Deinitialized) return;
  }
  bool reloadUser = false;
  // 9.
  if (gSession->DBConnected) {
    gAppControl->LoadDefaultUser();
    gAppControl->LoadDefaultOrganization();
    gAppControl->LoadDefaultReportSet();
    gAppControl->LoadDefaultMonth();
    gAppControl->LoadDefaultYear();
    gAppControl->LoadTemplatesDir();
    gAppControl->LoadOtherSettings();
    if (!HasSwitch(QStringLiteral("-noupd"))) {
      if (gShellData->UpdateDB(false, true, false)) {
        if (gShellData->UpdInstLastError() == QStringLiteral("Обновление базы данных успешно выполнено!"))
          reloadUser = true;
      } else {
        // An upgrade that could not finish stops the start (the database may
        // lack its objects); the backup made before it is offered.
        const QString backup = gShellData->UpgradeBackupName();
        if (backup.isEmpty()) {
          gUtils->ErrorDialog(gShellData->UpdInstLastError(), QStringLiteral("Ошибка обновления БД"));
        } else if (TUtils::ConfirmationDialog(gShellData->UpdInstLastError() +
                                              QStringLiteral("\r\rВосстановить базу данных из этого архива?"))) {
          if (gShellData->RestoreDB(backup, false, true))
            TUtils::InformationDialog(QStringLiteral("Восстановление из архива успешно выполнено!"));
          else
            gUtils->ErrorDialog(gShellData->UpdInstLastError(), QStringLiteral("Ошибка восстановления БД"));
        }
        CloseActions();
        return;
      }
    }
    if (HasSwitch(QStringLiteral("-disableautoupdate"))) FNoAutoUpd = true;
    // A newer program on the server is offered; of its failures only a
    // refused download is reported.
    if (!FNoAutoUpd && Entries.UpdatePrg) {
      QString outcome;
      bool patcherStarted = false;
      const bool updated = Entries.UpdatePrg(false, &outcome, &patcherStarted);
      if (Deinitialized) return;
      // A refused download is named even here (it may have been tampered
      // with); every other failure stays silent.
      if (!updated && outcome.startsWith(QStringLiteral("Ошибка проверки файла ")))
        gUtils->ErrorDialog(outcome, QStringLiteral("Ошибка обновления"));
      // The restart-and-patch program closes this program and starts it
      // again: the start goes no further. Should it never come, the window
      // can still be closed.
      if (patcherStarted) {
        CanClose = true;
        return;
      }
    }
  }
  // 10.
  if (gSession->DBConnected) {
    if (frmSplash_) {
      while (frmSplash_ && frmSplash_->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
      delete frmSplash_;
    }
    const QString minVer = gShellData->GetSysParam(QStringLiteral("MINPRGVERSION"));
    if (!minVer.isEmpty() && CompareProgramVersions(gSession->PrgVersion, minVer) < 0) {
      gUtils->ErrorDialog(QStringLiteral("Для работы с базой данных необходима версия программы \rне менее ") +
                              minVer + QStringLiteral(".\r\rВыполните обновление программы!"),
                          QStringLiteral("Ошибка"));
      CloseActions();
      return;
    }
    const QString dbVersionFile = updateFile("DBVERSION");
    QString line1;
    if (!ReadFirstLine(dbVersionFile, &line1)) {
      CheckFileRefusal(dbVersionFile);
      return;
    }
    if (VersionNumber(gShellData->GetDBVersion()) < VersionNumber(line1)) {
      gUtils->ErrorDialog(QStringLiteral("База данных не обновлена. Возможно с ней работают другие пользователи!\r\r"
                                         "Попросите их завершить работу и перезапустите программу!"),
                          QStringLiteral("Ошибка"));
      CloseActions();
      return;
    }
    const QString usersRef = updateFile("TBL_USERS.SQL");
    if (!QFile::exists(usersRef)) {
      CheckFileRefusal(usersRef);
      return;
    }
    if (!gShellData->Check_UsersMD5(usersRef)) {
      gUtils->ErrorDialog(QStringLiteral("Обнаружена модификация таблицы пользователей. \r\rОбратитесь к разработчику!"),
                          QStringLiteral("Ошибка"));
      CloseActions();
      return;
    }
    if (reloadUser) gAppControl->LoadDefaultUser();
    gSession->LoggedOn = true;
    if (gSession->User != QLatin1String("---")) {
      gSession->Mode = std::uint8_t(gShellData->Users_GetModeById(gSession->UserId));
      gSession->SubMode = 255;
      ApplyUserMode();
    } else {
      if (!ShowAuthStep()) {
        CloseActions();
        return;
      }
      SelectLoginOrganization();
      if (Deinitialized) return;
    }
    // The change list once after an update (also at the very first start).
    const QString lastVersion = ReadRegCU(RegKeyRoot, QStringLiteral("LastPrgVersion"));
    if (lastVersion.isEmpty() || CompareProgramVersions(lastVersion, gSession->PrgVersion) < 0) {
      qyv::postWindowMessage(this, qyv::WM_WHATSNEW, 1, 0);
      WriteRegCU(RegKeyRoot, QStringLiteral("LastPrgVersion"), gSession->PrgVersion);
    }
    StartCheckUpdatePrg();
    CanClose = true;
    return;
  }
  // 11.
  CloseActions();
}

void TfrmMain::SelectLoginOrganization() {
  TSession& s = *gSession;
  if (!s.NoLoginAsUchr && s.User.length() == 16) {
    QList<TShellOrgRow> rows;
    bool digits = true;
    for (QChar c : s.User) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    // A name of other characters never reaches the condition text.
    if (digits) rows = gShellData->Organizations_GetAll(gShellData->Organizations_WhereLevel(s.User, true));
    const TShellOrgRow* own = nullptr;
    for (const TShellOrgRow& r : rows)
      if (r.code == s.User) own = &r;
    if (own) {
      bool keep = false;
      if (s.Mode == 2 && s.OrganizationId >= 0) {
        const QString cur = gShellData->Organizations_GetCodeById(s.OrganizationId);
        for (const TShellOrgRow& r : rows)
          if (!cur.isEmpty() && r.code == cur) keep = true;
      }
      if (!keep) {
        s.OrganizationId = own->id;
        s.Organization = own->name;
      }
    } else {
      s.OrganizationId = -1;
      s.Organization = QString();
    }
    WriteRegCU(RegKeyRoot, QStringLiteral("DefaultOrganization"), QString::number(s.OrganizationId));
  }
  if (s.OrganizationId < 0) {
    if (ShowMainSettingStep()) {
      ReloadContext();
      ApplyUserMode();
    } else {
      CloseActions();
    }
    return;
  }
  ApplyUserMode();
}

bool TfrmMain::RunMainSetting() {
  TfrmMainSetting frm(this);
  return frm.exec() == QDialog::Accepted;
}

void TfrmMain::ReloadContext() {
  gAppControl->LoadDefaultOrganization();
  gAppControl->LoadDefaultReportSet();
  gAppControl->LoadDefaultMonth();
  gAppControl->LoadDefaultYear();
}

void TfrmMain::closeEvent(QCloseEvent* e) {
  if (Deinitialized) {
    e->accept();
    return;
  }
  if (CanClose && gUtils->ConfirmationDialog(QStringLiteral("Выйти из программы?"), 1)) {
    CloseActions();
    e->accept();
    return;
  }
  e->ignore();
}

void TfrmMain::CloseAllWindows() {
  mdi_->closeAllSubWindows();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == this || !w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) continue;
    w->close();
  }
}

void TfrmMain::CloseActions() {
  if (Deinitialized) return;
  Deinitialized = true;
  CloseAllWindows();
  // No periodic check may run without the session.
  StopCheckUpdateOtch();
  StopCheckUpdatePrg();
  delete gSession;
  gSession = nullptr;
  delete gUtils;
  gUtils = nullptr;
  delete gXMLManager;
  gXMLManager = nullptr;
  delete gFSManager;
  gFSManager = nullptr;
  delete gHTTPManager;
  gHTTPManager = nullptr;
  if (gAppControl) gAppControl->Term();
  delete gAppControl;
  gAppControl = nullptr;
  hide();
}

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
