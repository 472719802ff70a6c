// The main window's start-up sequence, run once from the first display, and
// the choice of the working institution after a login.
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

#include "core/RegManager.h"
#include "core/Session.h"
#include "core/UpdInst.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "core/base/FileUtils.h"
#include "core/base/PatchJournal.h"
#include "core/base/PatchList.h"
#include "exchange/HTTPManager.h"
#include "platform/DialogService.h"
#include "platform/Variant.h"
#include "platform/instance/EndSignals.h"
#include "platform/instance/WindowMessages.h"
#include "shell/AppControl.h"
#include "shell/MainSetting.h"
#include "shell/MainWindow.h"
#include "shell/ShellData.h"
#include "shell/ShellWindows.h"
#include "shell/Startup.h"

namespace {

// The file whose presence shows that the program runs from its source tree.
const char* const kDevelopmentMarker = "CMakeLists.txt";

// Files of the update folder are matched without regard to case, as the
// upgrade matches them.
QString updateFile(const char* name) { return UpdFiles::UpdateFile(QString::fromLatin1(name)); }

// Shows a refusal of the start.
void refuse(const QString& text) { gUtils->ErrorDialog(text, QStringLiteral("Ошибка")); }

}  // namespace

void TfrmMain::StartupBody() {
  // A stop sent while a step runs ends the start before the next one: the
  // steps run without the event loop, which would take it only at their end.
  const auto stopped = [] {
    qyv::EndSignals::takeWaiting();
    return qyv::ending();
  };
  UseDayMonthYearDates();
  CreateProcessObjects();
  gAppControl->LoadDBConfig();
  MakeExportFolder();
  PutUpdatedPatcherInPlace();
  DropStaleVersionFile();
  CreateDatabaseOnRequest();
  if (stopped() || !ConnectDatabase() || stopped()) return;
  bool reloadUser = false;
  if (gSession->DBConnected) {
    LoadRememberedSettings();
    if (stopped() || !UpgradeDatabase(&reloadUser) || stopped() || !OfferProgramUpdate()) return;
  }
  // Tested again: the steps above run with the database connected only.
  if (!gSession->DBConnected) {
    CloseActions();
    return;
  }
  WaitForSplash();
  if (stopped() || !ProgramIsNewEnough() || !DatabaseIsUpToDate() || stopped() || !UsersTableIsIntact() || stopped())
    return;
  if (reloadUser) gAppControl->LoadDefaultUser();
  gSession->LoggedOn = true;
  if (!LogIn()) return;
  ShowChangesOnceAfterUpdate();
  StartCheckUpdatePrg();
  CanClose = true;
}

void TfrmMain::UseDayMonthYearDates() {
  qyv::formatSettings().dateSeparator = QLatin1Char('.');
  qyv::formatSettings().shortDateFormat = QStringLiteral("dd.MM.yyyy");
}

void TfrmMain::CreateProcessObjects() {
  processObjects_.Create();
  FNoAutoUpd = false;
}

void TfrmMain::MakeExportFolder() {
  const QString dir = qyv::appDir();
  if (!QDir(dir + QStringLiteral("Export")).exists()) QDir().mkpath(dir + QStringLiteral("Export"));
}

void TfrmMain::PutUpdatedPatcherInPlace() {
  // The restart-and-patch program replaced itself through a work copy; one
  // rename puts it in place, so a failure leaves the old one. Not while the
  // journal of an update that could not be undone is there.
  const QString dir = qyv::appDir();
  const QString patcher = dir + qyv::kPatcherFile;
  const QString patcherWork = dir + qyv::PatchWorkName(qyv::kPatcherFile);
  if (QFile::exists(patcherWork) && !QFile::exists(dir + qyv::kPatchJournalFile))
    std::rename(QFile::encodeName(patcherWork).constData(), QFile::encodeName(patcher).constData());
}

void TfrmMain::DropStaleVersionFile() {
  // A version file left by an older installation.
  const QString dir = qyv::appDir();
  if (!gSession->NeedExeVersion.isEmpty() && gSession->NeedExeVersion != gSession->ExeVersion &&
      QFile::exists(dir + QStringLiteral("PRGVERSION")) &&
      !QFile::exists(dir + QString::fromLatin1(kDevelopmentMarker))) {
    DeleteFileForced(dir + QStringLiteral("PRGVERSION"));
    gSession->PrgVersion = gSession->ExeVersion;
    gSession->NeedExeVersion = gSession->ExeVersion;
  }
}

void TfrmMain::CreateDatabaseOnRequest() {
  const QString dbinit = updateFile("DBINIT");
  // Without a database name the connection tells why.
  if (!QFile::exists(dbinit) || gSession->DBPath.trimmed().isEmpty()) return;
  if (gShellData->CreateNewDB()) {
    DeleteFileForced(dbinit);
    return;
  }
  const QString err = gShellData->UpdInstLastError();
  gUtils->ErrorDialog(err, QStringLiteral("Ошибка инициализации БД"));
  if (err.contains(kAlreadyExistsWord)) DeleteFileForced(dbinit);
}

bool TfrmMain::ConnectDatabase() {
  gAppControl->ConnectDB();
  if (Deinitialized) return false;
  if (gSession->DBConnected && gShellData->IsHalfBuilt()) return RecreateHalfBuiltDatabase();
  return true;
}

bool TfrmMain::RecreateHalfBuiltDatabase() {
  // A database whose creation was cut short is made again once the user agrees.
  if (!TUtils::ConfirmationDialog(QStringLiteral("Создание базы данных \"%1\" не было завершено, работать с ней "
                                                 "нельзя.\r\rСоздать базу данных заново? Все, что в ней есть, "
                                                 "будет удалено.")
                                      .arg(gSession->DBPath))) {
    CloseActions();
    return false;
  }
  if (!gShellData->RecreateDB()) {
    gUtils->ErrorDialog(gShellData->UpdInstLastError(), QStringLiteral("Ошибка создания БД"));
    CloseActions();
    return false;
  }
  gAppControl->ConnectDB();
  return !Deinitialized;
}

void TfrmMain::LoadRememberedSettings() {
  gAppControl->LoadDefaultUser();
  gAppControl->LoadDefaultOrganization();
  gAppControl->LoadDefaultReportSet();
  gAppControl->LoadDefaultMonth();
  gAppControl->LoadDefaultYear();
  gAppControl->LoadTemplatesDir();
  gAppControl->LoadOtherSettings();
}

bool TfrmMain::UpgradeDatabase(bool* reloadUser) {
  if (HasSwitch(QStringLiteral("-noupd"))) return true;
  if (gShellData->UpdateDB(false, true, false)) {
    // The upgrade may have rewritten the users table.
    if (gShellData->UpdInstLastError() == kUpgradeDoneMessage) *reloadUser = true;
    return true;
  }
  // An upgrade that could not finish stops the start (the database may lack
  // its objects); the backup made before it is offered.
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
  return false;
}

bool TfrmMain::OfferProgramUpdate() {
  if (HasSwitch(QStringLiteral("-disableautoupdate"))) FNoAutoUpd = true;
  if (FNoAutoUpd || !Entries.UpdatePrg) return true;
  // A newer program on the server is offered.
  QString outcome;
  bool patcherStarted = false;
  // Before the main window is in use the server client asks nothing: a
  // certificate or a login it would ask about fails the check silently.
  if (gHTTPManager) gHTTPManager->SetQuiet(true);
  const bool updated = Entries.UpdatePrg(false, &outcome, &patcherStarted);
  if (gHTTPManager) gHTTPManager->SetQuiet(false);
  if (Deinitialized) return false;
  // A refused download is named even here (it may have been tampered with);
  // every other failure stays silent.
  if (!updated && outcome.startsWith(kFileCheckRefused)) gUtils->ErrorDialog(outcome, QStringLiteral("Ошибка обновления"));
  // The restart-and-patch program closes this program and starts it again:
  // the start goes no further. Should it never come, the window can still be
  // closed.
  if (patcherStarted) {
    CanClose = true;
    return false;
  }
  return true;
}

void TfrmMain::WaitForSplash() {
  if (!frmSplash_) return;
  // An end of the program does not wait for the picture.
  while (frmSplash_ && frmSplash_->isVisible() && !qyv::ending())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  delete frmSplash_;
}

bool TfrmMain::ProgramIsNewEnough() {
  const QString minVer = gShellData->GetSysParam(QStringLiteral("MINPRGVERSION"));
  if (minVer.isEmpty() || CompareProgramVersions(gSession->PrgVersion, minVer) >= 0) return true;
  refuse(QStringLiteral("Для работы с базой данных необходима версия программы \rне менее ") + minVer +
         QStringLiteral(".\r\rВыполните обновление программы!"));
  CloseActions();
  return false;
}

bool TfrmMain::DatabaseIsUpToDate() {
  const QString dbVersionFile = updateFile("DBVERSION");
  QString line1;
  if (!ReadFirstLine(dbVersionFile, &line1)) {
    CheckFileRefusal(dbVersionFile);
    return false;
  }
  if (VersionNumber(gShellData->GetDBVersion()) >= VersionNumber(line1)) return true;
  refuse(QStringLiteral("База данных не обновлена. Возможно с ней работают другие пользователи!\r\r"
                        "Попросите их завершить работу и перезапустите программу!"));
  CloseActions();
  return false;
}

bool TfrmMain::UsersTableIsIntact() {
  const QString usersRef = updateFile("TBL_USERS.SQL");
  if (!QFile::exists(usersRef)) {
    CheckFileRefusal(usersRef);
    return false;
  }
  if (gShellData->Check_UsersMD5(usersRef)) return true;
  refuse(QStringLiteral("Обнаружена модификация таблицы пользователей. \r\rОбратитесь к разработчику!"));
  CloseActions();
  return false;
}

void TfrmMain::CheckFileRefusal(const QString& path) {
  ShowFileNotFound(path);
  CloseActions();
}

bool TfrmMain::LogIn() {
  if (gSession->User != kNoUser) {
    gSession->Mode = std::uint8_t(gShellData->Users_GetModeById(gSession->UserId));
    gSession->SubMode = 255;
    ApplyUserMode();
    return true;
  }
  if (!ShowAuthStep()) {
    CloseActions();
    return false;
  }
  SelectLoginOrganization();
  return !Deinitialized;
}

void TfrmMain::ShowChangesOnceAfterUpdate() {
  // The change list once after an update (also at the very first start).
  const QString lastVersion = ReadRegCU(RegKeyRoot, QStringLiteral("LastPrgVersion"));
  if (lastVersion.isEmpty() || CompareProgramVersions(lastVersion, gSession->PrgVersion) < 0) {
    qyv::postWindowMessage(this, qyv::WM_WHATSNEW, 1, 0);
    WriteRegCU(RegKeyRoot, QStringLiteral("LastPrgVersion"), gSession->PrgVersion);
  }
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
