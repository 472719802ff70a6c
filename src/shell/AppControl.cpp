/*
 * Fills the session at start from the program arguments and the stored settings, opens the
 * database through the shell data module, and ends the program. LoadDBConfig must run before
 * ConnectDB. It picks the database path: the "-base" switch first, else the "Base" setting, else
 * the default. It records that choice in gPathOrigin and passes the name and the admin password to
 * gShellData. ConnectDB uses these, and its failure message quotes the path's origin. The other
 * Load* methods read the remembered user, organization, report set, month, year, templates folder
 * and other settings, each with its own fallback when the stored value is missing or unresolved.
 */
#include "shell/AppControl.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>

#include "core/RegManager.h"
#include "core/Session.h"
#include "platform/DataProtection.h"
#include "platform/DialogService.h"
#include "platform/SettingsStore.h"
#include "platform/Variant.h"
#include "platform/fb/Database.h"
#include "shell/DBDialog.h"
#include "shell/OtherSettings.h"
#include "shell/ShellData.h"

// ConnectDB and the Load* methods that look up names use gShellData without checking it, so it
// must be set before them; LoadDBConfig and Term skip it when it is null.
TAppControl* gAppControl = nullptr;
TShellData* gShellData = nullptr;

const char* const kDefaultDBPath = "./qyv.fdb";
const QString kNoBasePathText = QStringLiteral(
    "После ключа -base не указан путь к базе данных.\rУкажите его в том же аргументе или в следующем: "
    "-base/путь/qyv.fdb или -base /путь/qyv.fdb.");

namespace {

// A name counts as a server name when splitName finds a host part, as in "host:path"; a plain
// local path yields an empty host.
bool isServerName(const QString& name) {
  QString host, path;
  qyv::fb::Database::splitName(name, &host, &path);
  return !host.isEmpty();
}

// SetProgramArguments sets these so tests can replace the real command line; until then
// ProgramArguments reads QCoreApplication's arguments.
bool gArgsSet = false;
QStringList gArgs;

// LoadDBConfig records here where it took the path from, and DatabasePathOrigin reads it for its
// message.
enum class PathOrigin { Switch, Setting, Default };
PathOrigin gPathOrigin = PathOrigin::Default;

QString cu(const QString& name) { return ReadRegCU(RegKeyRoot, name); }

// True only for a number: the text is trimmed first, so " 42 " gives 42, while "" or "abc" give
// false and leave *v at 0.
bool parseInt64(const QString& s, qint64* v) {
  bool ok = false;
  *v = s.trimmed().toLongLong(&ok);
  return ok && !s.trimmed().isEmpty();
}

}  // namespace

// Example: "data\\qyv.fdb" becomes "data/qyv.fdb", while a server name keeps its backslashes.
QString DatabasePathFromUser(const QString& path) {
  if (isServerName(path)) return path;
  QString local = path;
  return local.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The path is normalised and then lower-cased, so ".\\QYV.FDB" becomes "./qyv.fdb" and matches.
bool IsDefaultDatabasePath(const QString& path) {
  const QString low = DatabasePathFromUser(path).toLower();
  return low == QLatin1String(kDefaultDBPath) || low == QLatin1String("qyv.fdb");
}

// cleanPath folds "./" and "..": with the working folder /home/u, "./qyv.fdb" gives
// "/home/u/qyv.fdb".
QString FullDatabasePath(const QString& name) {
  return isServerName(name) ? name : QDir::cleanPath(QDir::current().absoluteFilePath(name));
}

QStringList ProgramArguments() {
  if (gArgsSet) return gArgs;
  // mid(1) drops argument 0, the program's own path.
  return QCoreApplication::arguments().mid(1);
}

void SetProgramArguments(const QStringList& args) {
  gArgs = args;
  gArgsSet = true;
}

// Only an exact match counts, unlike FindValueSwitch, which accepts the switch anywhere inside an
// argument.
bool HasSwitch(const QString& lowerSwitch) {
  for (const QString& a : ProgramArguments())
    if (a.toLower() == lowerSwitch) return true;
  return false;
}

// Only the first matching argument is used. With skip 4 for "-org", "-org123" gives "123" and
// "-org\"12 3\"" gives "12 3"; a lone opening quote takes everything after it.
bool FindValueSwitch(const QStringList& args, const QString& lowerSwitch, int skip, QString* value) {
  for (const QString& a : args) {
    if (!a.toLower().contains(lowerSwitch)) continue;
    QString v = a.mid(skip);
    const int q1 = v.indexOf(QLatin1Char('"'));
    if (q1 >= 0) {
      const int q2 = v.indexOf(QLatin1Char('"'), q1 + 1);
      v = q2 >= 0 ? v.mid(q1 + 1, q2 - q1 - 1) : v.mid(q1 + 1);
    }
    *value = v;
    return true;
  }
  return false;
}

// An argument longer than "-base" is parsed alone by FindValueSwitch with skip 5, so
// "-base/путь/qyv.fdb" gives "/путь/qyv.fdb".
bool FindBaseSwitch(const QStringList& args, QString* value) {
  const QString key = QStringLiteral("-base");
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (!args[i].toLower().contains(key)) continue;
    if (args[i].toLower() != key) return FindValueSwitch(args.mid(i, 1), key, 5, value);
    // Standing alone: the next argument, unless it is none or a switch.
    const QString next = i + 1 < args.size() ? args[i + 1] : QString();
    *value = next.startsWith(QLatin1Char('-')) ? QString() : next;
    // An empty switch name matches any argument in FindValueSwitch, so this call only strips the
    // quotes: "\"/a b/qyv.fdb\"" gives "/a b/qyv.fdb".
    QString quoted;
    if (value->contains(QLatin1Char('"')) && FindValueSwitch({*value}, QString(), 0, &quoted)) *value = quoted;
    return true;
  }
  return false;
}

// The setting case names the machine settings file that holds "Base"; the default case adds the
// cleaned working folder that the relative default is resolved against.
QString DatabasePathOrigin() {
  switch (gPathOrigin) {
    case PathOrigin::Switch:
      return QStringLiteral("Путь к базе данных задан ключом -base командной строки.");
    case PathOrigin::Setting:
      return QStringLiteral("Путь к базе данных задан настройкой Base в файле %1 (окно \"Разное\", \"Путь к БД\").")
          .arg(qyv::SettingsStore::machineFilePath());
    case PathOrigin::Default:
      break;
  }
  return QStringLiteral("Путь к базе данных не задан ни ключом -base, ни в настройках: взят путь по умолчанию %1 "
                        "от рабочей папки %2.")
      .arg(QString::fromLatin1(kDefaultDBPath), QDir::cleanPath(QDir::currentPath()));
}

// An empty stored value returns empty without being unprotected; legacyScrambled selects the
// reader for the older "DefaultPsw" form, otherwise the "ProxyPsw" reader is used.
QString TAppControl::ReadProtected(const QString& name, bool legacyScrambled) {
  const QString stored = cu(name);
  if (stored.isEmpty()) return QString();
  return legacyScrambled ? UnprotectDefaultPsw(stored) : UnprotectProxyPsw(stored);
}

// An empty value is written as empty rather than protected, so ReadProtected later returns empty
// for it.
bool TAppControl::WriteProtected(const QString& name, const QString& plain) {
  return WriteRegCU(RegKeyRoot, name, plain.isEmpty() ? QString() : ProtectPassword(plain));
}

QString TAppControl::ReadDBAdminPassword() {
  const QString name = QStringLiteral("DBAdminPassword");
  const QString stored = cu(name);
  // Empty or already protected values go through ReadProtected; a readable value is rewritten in
  // protected form and still returned as read this time.
  if (stored.isEmpty() || qyv::isProtectedText(stored)) return ReadProtected(name, false);
  WriteProtected(name, stored);
  return stored;
}

void TAppControl::LoadDBConfig() {
  QString path;
  // The switch wins over the setting even when it names no path; the empty path then reaches
  // ConnectDB, which shows kNoBasePathText instead of trying to connect.
  if (FindBaseSwitch(ProgramArguments(), &path)) {
    gPathOrigin = PathOrigin::Switch;
  } else {
    path = ReadRegLM(RegKeyRoot, QStringLiteral("Base"));
    gPathOrigin = path.isEmpty() ? PathOrigin::Default : PathOrigin::Setting;
    if (path.isEmpty()) path = QString::fromLatin1(kDefaultDBPath);
  }
  path = DatabasePathFromUser(path);
  // The session keeps the path even when gShellData is not set yet.
  gSession->DBPath = path;
  if (!gShellData) return;
  gShellData->SetDatabaseName(path);
  // With the name, before anything attaches: a database created at start
  // on a server needs the password as much as the connection does.
  gShellData->SetAdminPassword(ReadDBAdminPassword());
}

void TAppControl::ConnectDB() {
  // "-base" without a path names no database to try.
  const bool named = !gShellData->DatabaseName().trimmed().isEmpty();
  if (named && gShellData->ConnectDB()) {
    gSession->DBConnected = true;
    return;
  }
  gSession->DBConnected = false;
  TfrmDBDialog dlg;
  if (!named) {
    dlg.SetErrorText(kNoBasePathText);
  } else {
    // Started from another working folder, a relative path alone does not
    // say which file was missing, nor where it was taken from.
    dlg.SetErrorText(QStringLiteral("Путь к БД: ") + FullDatabasePath(gShellData->DatabaseName()) +
                     QStringLiteral("\r") + DatabasePathOrigin());
    dlg.SetErrorText(gShellData->GetLastError());
  }
  // The dialog runs modally; ConnectDB makes no further attempt itself, and DBConnected stays
  // false.
  dlg.exec();
}

void TAppControl::LoadDefaultUser() {
  qint64 id = -1;
  QString name;
  // An unparsable id, or one whose name lookup comes back empty, leaves the session at kNoUser and
  // -1.
  if (parseInt64(cu(QStringLiteral("DefaultUser")), &id)) name = gShellData->Users_GetNameById(id);
  if (name.isEmpty()) {
    gSession->User = kNoUser;
    gSession->UserId = -1;
  } else {
    gSession->User = name;
    gSession->UserId = id;
  }
  if (gSession->UserId == -1) {
    gSession->Password = QString();
    return;
  }
  // With no stored "DefaultPsw" the password is taken to be the user name; the login window stores
  // an empty "DefaultPsw" exactly when the password equals the name.
  gSession->Password = gSession->User;
  const QString psw = ReadProtected(QStringLiteral("DefaultPsw"), true);
  if (!cu(QStringLiteral("DefaultPsw")).isEmpty()) gSession->Password = psw;
  // Only a user whose remembered password verifies is taken.
  if (gShellData->Users_CheckPassword(gSession->User, gSession->Password) == -1) {
    gSession->User = kNoUser;
    gSession->UserId = -1;
  }
}

void TAppControl::LoadDefaultOrganization() {
  QString code;
  // A "-org" switch overrides the remembered organization; its value is a code that is looked up
  // to an id and a name, with no "---" fallback here.
  if (FindValueSwitch(ProgramArguments(), QStringLiteral("-org"), 4, &code)) {
    gSession->OrganizationId = gShellData->Organizations_GetIdByCode(code);
    gSession->Organization = gShellData->Organizations_GetNameById(gSession->OrganizationId);
    return;
  }
  qint64 id = -1;
  QString name;
  // As with the user, anything that does not resolve to a name gives "---" and -1.
  if (parseInt64(cu(QStringLiteral("DefaultOrganization")), &id)) name = gShellData->Organizations_GetNameById(id);
  if (name.isEmpty()) {
    gSession->Organization = QStringLiteral("---");
    gSession->OrganizationId = -1;
  } else {
    gSession->Organization = name;
    gSession->OrganizationId = id;
  }
}

void TAppControl::LoadDefaultReportSet() {
  qint64 id = -1;
  QString name;
  if (parseInt64(cu(QStringLiteral("DefaultReportSet")), &id)) name = gShellData->ReportSets_GetNameById(id);
  if (name.isEmpty()) {
    gSession->ReportSet = QStringLiteral("---");
    gSession->ReportSetId = -1;
  } else {
    gSession->ReportSet = name;
    gSession->ReportSetId = id;
  }
}

// A stored value is used as it is; only a missing one takes the current month as two digits, such
// as "03" (the year likewise takes four).
void TAppControl::LoadDefaultMonth() {
  const QString v = cu(QStringLiteral("DefaultMonth"));
  gSession->MonthStr = v.isEmpty() ? QDate::currentDate().toString(QStringLiteral("MM")) : v;
}

void TAppControl::LoadDefaultYear() {
  const QString v = cu(QStringLiteral("DefaultYear"));
  gSession->YearStr = v.isEmpty() ? QDate::currentDate().toString(QStringLiteral("yyyy")) : v;
}

void TAppControl::LoadTemplatesDir() {
  // Folders relative to the program are written with "/" here.
  QString v = cu(QStringLiteral("TemplatesDir"));
  // Example: "D:\\tpl" becomes "D:/tpl/", and an empty setting gives "TEMPLATES/"; the trailing
  // slash lets file names be appended directly.
  v.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (v.isEmpty()) v = QStringLiteral("TEMPLATES/");
  if (!v.endsWith(QLatin1Char('/'))) v += QLatin1Char('/');
  gSession->TemplatesDir = v;
}

void TAppControl::LoadOtherSettings() {
  TSession& s = *gSession;
  // Rows without a key are skipped; each keyed row's stored value is handed to KeepSetting.
  for (const TOtherSetting& row : OtherSettings())
    if (row.key) KeepSetting(row, StoredSetting(row));
  qyv::FormatSettings& fs = qyv::formatSettings();
  // When thousand separators are on and the format settings use a comma or a dot for them, the
  // separator becomes U+00A0, a no-break space.
  if (s.IsThousandSeparator && (fs.thousandSeparator == QLatin1Char(',') || fs.thousandSeparator == QLatin1Char('.')))
    fs.thousandSeparator = QChar(0x00A0);
}

std::function<void()> TAppControl::EndApplication = [] { QCoreApplication::exit(0); };

std::function<void()> TAppControl::EndWithoutAsking = [] {
  qyv::setEnding(true);
  // Every loop, the modal ones too, returns, and none opened after this
  // waits: the code under the windows' loops runs to its end first.
  QCoreApplication::exit(0);
};

// "Повторить" is mapped to dbOk and is the default button; any other result ends the program
// through EndWithoutAsking when it is set.
bool TAppControl::AskReconnect(const QString& error) {
  qyv::MessageRequest r;
  r.text = error + QStringLiteral("\r\rПовторите попытку, когда сервер базы данных станет доступен, или закройте "
                                  "программу.");
  r.caption = QStringLiteral("Ошибка");
  r.buttons = {qyv::dbOk, qyv::dbCancel};
  r.buttonTexts = {QStringLiteral("Повторить"), QStringLiteral("Закрыть программу")};
  r.defaultButton = qyv::dbOk;
  if (qyv::dialogs().message(r) == qyv::dbOk) return true;
  if (EndWithoutAsking) EndWithoutAsking();
  return false;
}

void TAppControl::Term() {
  // The database is disconnected before the event loop is told to end.
  if (gShellData) gShellData->DisconnectDB();
  if (EndApplication) EndApplication();
}
