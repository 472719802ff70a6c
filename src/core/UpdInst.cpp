/*
 * Builds, upgrades, backs up and restores the program's Firebird database from the scripts and
 * lists of the update folder, and hashes and verifies user passwords with PBKDF2-SHA256. The
 * UpdFiles helpers find files without regard to case, decode them as UTF-8 (after a BOM) or
 * Windows-1251, and split them into lines. TUpdInst runs those lines through RunScript, or turns
 * catalogue queries into drop and reset scripts through CollectScript. CreateNewDB and UpdateDB
 * run fixed sequences of these steps and write the version last. UpdateDB stores each committed
 * step and statement in SYSPARAMS so that an interrupted upgrade resumes.
 */
#include "core/UpdInst.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <functional>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include "core/base/AppPath.h"
#include "core/base/AtomicFile.h"
#include "core/base/FileUtils.h"
#include "core/DBManager.h"
#include "core/Scrambler.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "platform/DiskFull.h"
#include "platform/fb/Database.h"
#include "platform/fb/Error.h"
#include "platform/fb/Services.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace UpdFiles {

namespace {
// Backslashes become slashes, and a relative sub is taken under base. The result always ends in
// '/' so a file name can be appended. Example: base "/app" and sub "UPDATE\\" give "/app/UPDATE/".
QString joinFolder(const QString& base, const QString& sub) {
  QString s = sub;
  s.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QString path = QDir::isAbsolutePath(s) ? s : QDir(base).filePath(s);
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  return path;
}
}  // namespace

// The exact name is tried first. Otherwise the first directory entry equal to the name ignoring
// case is used, so "dbo_tables.sql" is found for "DBO_TABLES.SQL" on a case-sensitive file system.
// The result is empty when the folder or the file is missing.
QString FindFile(const QString& folder, const QString& name) {
  QDir dir(folder);
  if (!dir.exists()) return QString();
  const QString exact = dir.filePath(name);
  if (QFileInfo(exact).isFile()) return exact;
  const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& e : entries)
    if (e.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(e);
  return QString();
}

// A UTF-8 byte-order mark selects UTF-8 and the mark itself is dropped; any other file is decoded
// as Windows-1251. On an open or read failure, error (when given) names the file, text is left
// untouched and the result is false.
bool ReadText(const QString& path, QString& text, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Не удается открыть файл \"%1\": %2").arg(QFileInfo(path).fileName(), qyv::FileErrorText(f));
    return false;
  }
  QByteArray data = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    if (error) *error = QStringLiteral("Ошибка чтения файла \"%1\": %2").arg(QFileInfo(path).fileName(), qyv::FileErrorText(f));
    return false;
  }
  if (data.startsWith("\xEF\xBB\xBF")) {
    text = QString::fromUtf8(data.mid(3));
  } else {
    QStringDecoder dec("windows-1251");
    text = dec(data);
  }
  return true;
}

// CR, LF and CR LF each end a line. Blank lines inside the text are kept, but a final terminator
// adds no empty last line. Example: "a\r\n\nb" gives "a", "", "b".
QStringList SplitLines(const QString& text) {
  QStringList lines;
  const int n = text.size();
  int start = 0;
  for (int i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      lines << text.mid(start, i - start);
      if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
      start = i + 1;
    }
  }
  if (start < n) lines << text.mid(start);
  return lines;
}

// Fields are split at every single blank, so two blanks in a row give an empty field. n counts
// from 1, and an out-of-range n gives an empty string. Example: "CREATE TABLE T1 (" with n 3 gives
// "T1".
QString BlankField(const QString& line, int n) {
  const QStringList fields = line.split(QLatin1Char(' '));
  if (n < 1 || n > fields.size()) return QString();
  return fields[n - 1];
}

// The name positions (field 3, or field 5 for a global temporary table) assume the statement
// starts the line with single blanks between its words. The temporary form does not contain
// "CREATE TABLE", so the order of the two tests does not matter.
QString TableOfLine(const QString& line, bool* starts) {
  *starts = false;
  if (line.contains(QLatin1String("CREATE TABLE"))) {
    *starts = true;
    return BlankField(line, 3).trimmed();
  }
  if (line.contains(QLatin1String("CREATE GLOBAL TEMPORARY TABLE"))) {
    *starts = true;
    return BlankField(line, 5).trimmed();
  }
  return QString();
}

// Copies the lines from each CREATE TABLE line whose table is not in existing, up to the next
// CREATE TABLE line. Lines before the first one are never copied. Names are compared trimmed and
// without case, since catalogue names come padded with blanks.
QStringList MissingTableLines(const QStringList& script, const QStringList& existing) {
  QStringList out;
  bool copy = false;
  for (const QString& line : script) {
    bool starts = false;
    const QString name = TableOfLine(line, &starts);
    if (starts) {
      copy = true;
      for (const QString& e : existing)
        if (e.trimmed().compare(name, Qt::CaseInsensitive) == 0) {
          copy = false;
          break;
        }
    }
    if (copy) out << line;
  }
  return out;
}

QString MethodOfScript(const QStringList& script, bool* isMethod) {
  // Blanks between the two words may be doubled: the name is still field 3.
  static const QRegularExpression re(QStringLiteral("EXECUTE +METHOD"));
  *isMethod = !script.isEmpty() && script.first().contains(re);
  if (!*isMethod) return QString();
  // Only the first line decides. For "EXECUTE METHOD FixNames" the name returned is "FixNames".
  return BlankField(script.first(), 3).trimmed();
}

// A semicolon marks the table's file as scrambled, and the name is the text before it. Example:
// "T1;x" gives "T1" with scrambled true; "T1" gives scrambled false.
QString ListEntry(const QString& line, bool* scrambled) {
  const int p = line.indexOf(QLatin1Char(';'));
  *scrambled = p >= 0;
  return (p >= 0 ? line.left(p) : line).trimmed();
}

// The text is read as a decimal after trimming, and anything that is not a whole number gives 0.
// Example: " 42 " gives 42, while "4.2" or an empty text gives 0.
int VersionNumber(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  return ok ? v : 0;
}

// True exactly when splitName yields a non-empty server part. Callers use this to decide whether
// the database is reached through a server.
bool SplitDatabaseName(const QString& name, QString& server, QString& path) {
  qyv::fb::Database::splitName(name, &server, &path);
  return !server.isEmpty();
}

// Splits at LF and drops the last character of each piece, so the decrypted lines are expected to
// end in CR LF.
QStringList ScrambledScriptLines(const QString& restored) {
  QStringList pieces = restored.split(QLatin1Char('\n'));
  for (QString& p : pieces) p.chop(1);
  return pieces;
}

}  // namespace UpdFiles

// Period counts years. Period 1 deletes every .FDK file, TMP_ ones included, whose last-write day
// taken at midnight is before this moment twelve months ago. Period 0 deletes nothing.
void TUpdInst::DeleteOldBackups(int Period) {
  if (Period == 0) return;
  const QDateTime limit = QDateTime::currentDateTime().addMonths(-12 * Period);
  // The backups as the file-system manager lists them: a backup counts by the
  // day of its last write.
  for (const QFileInfo& fi : MatchingFiles(UpdFiles::BackupFolder(), QStringLiteral("*.FDK")))
    if (QDateTime(fi.lastModified().toLocalTime().date(), QTime(0, 0)) < limit) DeleteFileForced(fi.filePath());
}

namespace UserPasswords {

namespace {
// Derives 32 bytes with PBKDF2-HMAC-SHA256 over the UTF-8 password. An empty array means OpenSSL
// reported a failure, and both callers treat it as no hash.
QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
  const QByteArray pw = password.toUtf8();
  QByteArray out(32, '\0');
  if (PKCS5_PBKDF2_HMAC(pw.constData(), pw.size(), reinterpret_cast<const unsigned char*>(salt.constData()),
                        salt.size(), iterations, EVP_sha256(), out.size(),
                        reinterpret_cast<unsigned char*>(out.data())) != 1)
    return QByteArray();
  return out;
}
}  // namespace

// A fresh 16-byte random salt is drawn on each call, so the same password hashes differently each
// time. The stored form is "pbkdf2_sha256$<iterations>$<salt base64>$<hash base64>". The result is
// empty if random bytes or the derivation fail.
QString Hash(const QString& password, int iterations) {
  QByteArray salt(16, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), salt.size()) != 1) return QString();
  const QByteArray h = derive(password, salt, iterations);
  if (h.isEmpty()) return QString();
  return QStringLiteral("pbkdf2_sha256$%1$%2$%3")
      .arg(iterations)
      .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(h.toBase64()));
}

// Parses the four $-separated parts that Hash writes and derives again with the stored salt and
// count. Anything malformed gives false: another scheme, a count outside 1..10000000, bad base64,
// an empty salt, or a hash that is not 32 bytes. CRYPTO_memcmp takes the same time wherever the
// bytes differ.
bool Verify(const QString& password, const QString& stored) {
  const QStringList parts = stored.split(QLatin1Char('$'));
  if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2_sha256")) return false;
  bool ok = false;
  const int iterations = parts[1].toInt(&ok);
  if (!ok || iterations < 1 || iterations > 10000000) return false;
  const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const auto want = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!salt || !want || salt.decoded.isEmpty() || want.decoded.size() != 32) return false;
  const QByteArray got = derive(password, salt.decoded, iterations);
  return got.size() == want.decoded.size() &&
         CRYPTO_memcmp(got.constData(), want.decoded.constData(), got.size()) == 0;
}

}  // namespace UserPasswords

namespace UpdFiles {
// Uses the session's folder setting, or "UPDATE/" when there is no session. The folder sits under
// the application folder unless it is absolute.
QString UpdateFolder() {
  return joinFolder(qyv::appDir(), gSession ? gSession->UpdateDir : QStringLiteral("UPDATE/"));
}
// Follows the same rules as UpdateFolder, with "BACKUP/" as the default.
QString BackupFolder() {
  return joinFolder(qyv::appDir(), gSession ? gSession->BackupDir : QStringLiteral("BACKUP/"));
}
// Returns the file as found, whatever its case. When the file is missing, it returns the path the
// file would have in the update folder.
QString UpdateFile(const QString& name) {
  const QString folder = UpdateFolder();
  const QString found = FindFile(folder, name);
  return found.isEmpty() ? folder + name : found;
}
}  // namespace UpdFiles

// ---------------------------------------------------------------- TUpdInst

namespace {

void progress(int pos, const QString& text) { TUtils::Progress(pos, text, QString(), false, false); }
void progressClose() { TUtils::Progress(-1, QString(), QString(), false, false); }

// Database errors give their own message; other exceptions give their what() text in the local
// encoding.
QString messageOf(const std::exception& e) {
  if (const auto* fe = dynamic_cast<const qyv::fb::Error*>(&e)) return fe->message();
  return QString::fromLocal8Bit(e.what());
}

// Used on failure paths. A rollback that itself fails is swallowed, so the first error stays in
// FLastError.
void rollbackQuietly(qyv::fb::Transaction& t) {
  try {
    if (t.active()) t.rollback();
  } catch (const std::exception&) {
  }
}

// Minute precision only: two backups made in the same minute get the same stamp, and
// freeBackupName then tells them apart.
QString stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmm")); }

QString backupFile(const QString& name) { return UpdFiles::BackupFolder() + name + QStringLiteral(".FDK"); }

// A backup never replaces another: a name already taken in the backup folder
// gets "_2", "_3", ... and stays a "*.FDK" of the backup list.
QString freeBackupName(const QString& base) {
  QString name = base;
  for (int n = 2; QFileInfo::exists(backupFile(name)); ++n) name = base + QLatin1Char('_') + QString::number(n);
  return name;
}
// Step names are zero-padded to five digits: 42 gives "00042", hence UPD_00042 and UPM_00042.
QString number5(int n) { return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')); }

QString notFound(const QString& name) {
  return QStringLiteral("Не найден файл %1 в папке \"%2\"").arg(name, UpdFiles::UpdateFolder());
}

// Reads a file of the update folder as lines; False with the reason in error.
bool readUpdateLines(const QString& name, QStringList& lines, QString& error) {
  const QString path = UpdFiles::FindFile(UpdFiles::UpdateFolder(), name);
  if (path.isEmpty()) {
    error = notFound(name);
    return false;
  }
  QString text;
  if (!UpdFiles::ReadText(path, text, &error)) return false;
  lines = UpdFiles::SplitLines(text);
  return true;
}

// Table names from the lists go into statements: only plain identifiers.
bool isIdentifier(const QString& s) {
  // Accepts a letter followed by letters, digits, '_' or '$'. Blanks, quotes, dots and semicolons
  // are refused, so "T1;DROP" never reaches a statement.
  static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
  return re.match(s).hasMatch();
}

// Service calls log in as SYSDBA with the administrator password the data module holds.
qyv::fb::ServiceLogin serviceLogin() {
  qyv::fb::ServiceLogin l;
  l.user = QStringLiteral("SYSDBA");
  l.password = dmDB->DBAdminPassword();
  return l;
}

void pumpEvents() { QCoreApplication::processEvents(); }

// Window messages are processed between the service's answers.
qyv::fb::ServiceOptions serviceOptions() {
  qyv::fb::ServiceOptions o;
  o.eachAnswer = pumpEvents;
  return o;
}

// A restored database is used only when it opens and is not left in shutdown.
void verifyRestored(const QString& name) {
  // Opens the copy on its own connection, apart from the main one, and reads MON$SHUTDOWN_MODE.
  // Any value other than 0 is an error. A failing open or query also throws, and the exception
  // goes to the caller.
  qyv::fb::Database db;
  db.setDatabaseName(name);
  db.setPassword(dmDB->DBAdminPassword());
  db.open();
  qyv::fb::Transaction tra(QString(), &db, true);
  qyv::fb::Query q(QString(), &db, &tra);
  tra.start();
  q.setSql(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE"));
  q.execQuery();
  const int mode = q.field(0).toInt();
  q.close();
  tra.commit();
  db.close();
  if (mode != 0) throw qyv::fb::Error(QStringLiteral("Восстановленная база данных не готова к работе"));
}

// A trial database that failed or served its purpose goes again once the
// service has let go of it (also on a server, where the program cannot
// remove files); a drop that finally fails is reported.
constexpr int kTrialDropWaitMs = 60000;
void dropTrial(const QString& name) {
  qyv::fb::Database db;
  db.setDatabaseName(name);
  db.setPassword(dmDB->DBAdminPassword());
  try {
    db.dropWhenReleased(kTrialDropWaitMs, pumpEvents);
  } catch (const qyv::fb::Error& e) {
    // The server's code is kept, and the trial database's name is put in front of its message.
    throw qyv::fb::Error(QStringLiteral("Не удается удалить пробную базу данных \"%1\": %2").arg(name, e.message()),
                         e.gdsCode());
  }
}

void openBackupFile(QFile& f) {
  if (!f.open(QIODevice::ReadOnly))
    throw qyv::fb::Error(QStringLiteral("Не удается открыть файл архива \"%1\": %2").arg(f.fileName(), qyv::FileErrorText(f)));
}

}  // namespace

// Runs lines as one script with ';' as terminator, inside IBTransactionExecute. The transaction is
// started if needed and committed on success. On failure, FLastError gets the message (prefixed
// with fileName when one is given) and the transaction is rolled back.
bool TUpdInst::RunScript(const QString& fileName, const QStringList& lines) {
  qyv::fb::Transaction& tra = dmDB->IBTransactionExecute;
  try {
    if (!tra.active()) tra.start();
    dmDB->IBScriptMain.setTerminator(QStringLiteral(";"));
    dmDB->IBScriptMain.setScript(lines);
    dmDB->IBScriptMain.execute();
    if (tra.active()) tra.commit();
    return true;
  } catch (const std::exception& e) {
    FLastError = fileName.isEmpty() ? messageOf(e) : fileName + QStringLiteral(": ") + messageOf(e);
    rollbackQuietly(tra);
    return false;
  }
}

// Appends the first column of each result row to lines, with trailing blanks cut, because
// catalogue CHAR names come blank-padded. It reads in IBTransactionAlter3. On failure, the rows
// read so far stay in lines and FLastError holds the message.
bool TUpdInst::CollectScript(const QString& sql, QStringList& lines) {
  qyv::fb::Dataset& ds = dmDB->IBDataSetAlter3;
  try {
    ds.close();
    ds.setTransaction(&dmDB->IBTransactionAlter3);
    ds.setSql(sql);
    ds.open();
    for (ds.first(); !ds.eof(); ds.next()) {
      QString line = ds.field(0).asString();
      while (line.endsWith(QLatin1Char(' '))) line.chop(1);
      lines << line;
    }
    ds.close();
    if (dmDB->IBTransactionAlter3.active()) dmDB->IBTransactionAlter3.commit();
    return true;
  } catch (const std::exception& e) {
    FLastError = messageOf(e);
    try {
      ds.close();
    } catch (const std::exception&) {
    }
    rollbackQuietly(dmDB->IBTransactionAlter3);
    return false;
  }
}

bool TUpdInst::CreateDBObjects(const QString& ObjName) {
  // Example: ObjName "Tables" runs DBO_Tables.SQL, which FindFile matches whatever its case;
  // FLastError names it in upper case.
  const QString name = QStringLiteral("DBO_") + ObjName + QStringLiteral(".SQL");
  QStringList lines;
  if (!readUpdateLines(name, lines, FLastError)) return false;
  return RunScript(name.toUpper(), lines);
}

bool TUpdInst::DropDBObjects(const QString& ObjName) {
  // The kind is compared in upper case. Each kind becomes a script through a catalogue query that
  // yields one drop statement per user object (system flag 0).
  const QString kind = ObjName.toUpper();
  QString sql;
  if (kind == QLatin1String("FOREIGNKEYS"))
    sql = QStringLiteral(
        "select 'alter table '||c.rdb$relation_name||' drop constraint '||c.rdb$constraint_name||';' script_lines "
        "from rdb$relation_constraints c where c.rdb$constraint_type = 'FOREIGN KEY'");
  else if (kind == QLatin1String("GENERATORS_DEP"))
    // The server refuses deletes from its dependency table; dropping the
    // procedures and triggers first has already freed the generators.
    return true;
  else if (kind == QLatin1String("GENERATORS"))
    sql = QStringLiteral("select 'drop generator '||c.rdb$generator_name||';' from rdb$generators c where c.rdb$system_flag = 0");
  else if (kind == QLatin1String("TRIGGERS"))
    sql = QStringLiteral("select 'drop trigger '||c.rdb$trigger_name||';' from rdb$triggers c where c.rdb$system_flag = 0");
  else if (kind == QLatin1String("PROCEDURES"))
    sql = QStringLiteral("select 'drop procedure '||c.rdb$procedure_name||';' from rdb$procedures c where c.rdb$system_flag = 0");
  else if (kind == QLatin1String("TABLES"))
    sql = QStringLiteral("select 'drop table '||c.rdb$relation_name||';' from rdb$relations c where c.rdb$system_flag = 0");
  else {
    FLastError = QStringLiteral("Неизвестный вид объектов базы данных: %1").arg(ObjName);
    return false;
  }
  QStringList lines;
  const bool collected = CollectScript(sql, lines);
  // When there is no object of the kind there is nothing to run, and the result is that of the
  // query.
  if (lines.isEmpty()) return collected;
  const bool ran = RunScript(QString(), lines);
  // A partly collected script still runs what was collected, but the result stays false.
  return collected && ran;
}

bool TUpdInst::ResetGenerators() {
  QStringList lines;
  // Calls GENERATOR_RESET once per user generator, with the name as a quoted text. An empty or
  // partial list is handled as in DropDBObjects.
  const bool collected = CollectScript(
      QStringLiteral("select 'execute procedure GENERATOR_RESET(''' || c.rdb$generator_name || ''');' "
                     "from rdb$generators c where c.rdb$system_flag = 0"),
      lines);
  if (lines.isEmpty()) return collected;
  const bool ran = RunScript(QString(), lines);
  return collected && ran;
}

bool TUpdInst::TableExists(const QString& cName) {
  QStringList names;
  // A failing catalogue query also gives false, the same answer as a missing table.
  if (!CollectScript(QStringLiteral("select c.rdb$relation_name from rdb$relations c where c.rdb$system_flag = 0"),
                     names))
    return false;
  for (const QString& n : names)
    if (n.trimmed().compare(cName.trimmed(), Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool TUpdInst::CreateTablesNotExist() {
  QStringList names;
  if (!CollectScript(QStringLiteral("select c.rdb$relation_name from rdb$relations c where c.rdb$system_flag = 0"),
                     names))
    return false;
  QStringList script;
  if (!readUpdateLines(QStringLiteral("DBO_TABLES.SQL"), script, FLastError)) return false;
  // Only the CREATE TABLE blocks of DBO_TABLES.SQL whose table is missing are run, so existing
  // tables and their rows stay untouched.
  const QStringList lines = UpdFiles::MissingTableLines(script, names);
  if (lines.isEmpty()) return true;
  return RunScript(QStringLiteral("DBO_TABLES.SQL"), lines);
}

// Replaces the rows of a table with TBL_<name>.SQL. The resets of the table's generators are
// appended to the script, then every row is deleted, then the script runs. The delete, the inserts
// and the resets share IBTransactionExecute, so a failing script also undoes the delete.
bool TUpdInst::LoadDBTable(const QString& TableName, bool IsEncrypted) {
  const QString fileName = QStringLiteral("TBL_") + TableName + QStringLiteral(".SQL");
  const QString path = UpdFiles::FindFile(UpdFiles::UpdateFolder(), fileName);
  // A name that is not a plain identifier is reported as a missing file, because the name is
  // pasted into DELETE FROM below.
  if (path.isEmpty() || !isIdentifier(TableName)) {
    FLastError = notFound(fileName);
    return false;
  }
  QString text;
  if (!UpdFiles::ReadText(path, text, &FLastError)) return false;
  QStringList lines;
  if (IsEncrypted) {
    const QStringList fileLines = UpdFiles::SplitLines(text);
    // A scrambled file holds the whole script in its first line, which is decrypted; any further
    // lines of the file are ignored.
    lines = UpdFiles::ScrambledScriptLines(DecryptStr(fileLines.isEmpty() ? QString() : fileLines.first(), QString()));
  } else {
    lines = UpdFiles::SplitLines(text);
  }
  // The LIKE pattern escapes '_' so that it matches literally. For table T1, GEN_T1_ID matches but
  // GENT1ID does not.
  if (!CollectScript(QStringLiteral("select 'execute procedure GENERATOR_RESET(''' || c.rdb$generator_name || ''');' "
                                    "from rdb$generators c where c.rdb$system_flag = 0 and "
                                    "c.rdb$generator_name like '%\\_") +
                         TableName.toUpper() + QStringLiteral("\\_%' escape '\\'"),
                     lines))
    return false;
  qyv::fb::Transaction& tra = dmDB->IBTransactionExecute;
  try {
    if (!tra.active()) tra.start();
    dmDB->IBSQLMain.setSql(QStringLiteral("DELETE FROM ") + TableName);
    dmDB->IBSQLMain.execQuery();
    dmDB->IBSQLMain.close();
  } catch (const std::exception& e) {
    FLastError = fileName.toUpper() + QStringLiteral(": ") + messageOf(e);
    rollbackQuietly(tra);
    return false;
  }
  return RunScript(fileName.toUpper(), lines);
}

bool TUpdInst::ExecDBScript(const QString& ScriptName, bool CanNotExist) {
  // Runs without statement records: either the whole file as one script, or its operation line.
  return ExecScript(ScriptName, CanNotExist, nullptr);
}

// The file is either SQL statements or, in its first line, an operation of the program named after
// EXECUTE METHOD. CanNotExist turns a missing file into success and leaves FLastError untouched.
// With Record, the SQL runs statement by statement, skipping the first Record->skip statements and
// reporting progress through Record's callbacks.
bool TUpdInst::ExecScript(const QString& ScriptName, bool CanNotExist, const TStatementRecord* Record) {
  const QString fileName = ScriptName + QStringLiteral(".SQL");
  const QString path = UpdFiles::FindFile(UpdFiles::UpdateFolder(), fileName);
  if (path.isEmpty()) {
    if (!CanNotExist) FLastError = notFound(fileName);
    return CanNotExist;
  }
  QString text;
  if (!UpdFiles::ReadText(path, text, &FLastError)) return false;
  const QStringList lines = UpdFiles::SplitLines(text);
  bool isMethod = false;
  const QString method = UpdFiles::MethodOfScript(lines, &isMethod);
  qyv::fb::Transaction& tra = dmDB->IBTransactionExecute;
  if (!isMethod) {
    if (!Record) return RunScript(fileName.toUpper(), lines);
    try {
      // Work still pending in the shared transaction is discarded, not carried along with the
      // script's statements.
      rollbackQuietly(tra);
      dmDB->IBScriptMain.setTerminator(QStringLiteral(";"));
      dmDB->IBScriptMain.setScript(lines);
      dmDB->IBScriptMain.executeEach(Record->skip, Record->record, Record->committed);
      return true;
    } catch (const std::exception& e) {
      FLastError = fileName.toUpper() + QStringLiteral(": ") + messageOf(e);
      rollbackQuietly(tra);
      return false;
    }
  }
  // An operation done before is not done again.
  if (Record && Record->skip >= 1) return true;

  // The operation runs inside the script's transaction and neither starts
  // nor ends it; its failure rolls the script back and fails the step.
  try {
    if (!tra.active()) tra.start();
  } catch (const std::exception& e) {
    FLastError = fileName.toUpper() + QStringLiteral(": ") + messageOf(e);
    return false;
  }
  // A line that names no operation of the program cannot be carried out.
  if (!TUtils::IsMethodRegistered(method)) {
    // The message names the script and the operation, followed by the text of the first line.
    FLastError = QStringLiteral("%1: метод \"%2\" не найден\rСтрока 1: %3").arg(fileName.toUpper(), method, lines.first());
    rollbackQuietly(tra);
    return false;
  }
  qyv::Variant answer;
  {
    TUtils local;
    // gUtils is used when present; otherwise a local TUtils lives only for this call.
    TUtils& utils = gUtils ? *gUtils : local;
    const bool saved = dmDB->NoStartEndTransaction;
    // Set for the call so that the operation works inside IBTransactionExecute, then put back to
    // its earlier value.
    dmDB->NoStartEndTransaction = true;
    answer = utils.ExecMethod(method, {});
    dmDB->NoStartEndTransaction = saved;
  }
  // A text is the operation's failure message, a non-zero number its failure flag.
  const bool failed = (answer.isText() && !answer.toString().isEmpty()) || (answer.isInteger() && answer.toInt64() != 0);
  if (failed) {
    FLastError = answer.isText() ? answer.toString()
                                 : QStringLiteral("%1: ошибка выполнения метода %2").arg(fileName.toUpper(), method);
    rollbackQuietly(tra);
    return false;
  }
  try {
    // The operation and the note that it is done go together.
    if (Record && Record->record) Record->record(1);
    if (tra.active()) tra.commit();
  } catch (const std::exception& e) {
    FLastError = fileName.toUpper() + QStringLiteral(": ") + messageOf(e);
    rollbackQuietly(tra);
    return false;
  }
  // Reported only after the commit succeeded. The operation counts as statement 1 of its script.
  if (Record && Record->committed) Record->committed(1);
  return true;
}

// DBVERSION holds the target version on its first line and, optionally, the minimal program
// version on its second. A first line that is not a number gives target 0.
bool TUpdInst::ReadDBVersionFile(int& target, QString& line1, QString& line2) {
  QStringList lines;
  if (!readUpdateLines(QStringLiteral("DBVERSION"), lines, FLastError)) return false;
  line1 = lines.value(0).trimmed();
  line2 = lines.value(1).trimmed();
  target = UpdFiles::VersionNumber(line1);
  return true;
}

bool TUpdInst::WriteDBVersion(const QString& line1, const QString& line2) {
  // The version goes last: a database that has one is complete.
  if (!line2.isEmpty()) {
    // SetSysParam reports a failure only through the data module's last error, so any change of
    // that text counts as a failure.
    const QString before = dmDB->GetLastError();
    dmDB->SetSysParam(QStringLiteral("MINPRGVERSION"), line2);
    if (dmDB->GetLastError() != before) {
      FLastError = dmDB->GetLastError();
      return false;
    }
  }
  // SetDBVersion returns the version as stored. Comparing numbers lets "42" and " 42" count as
  // equal.
  const QString stored = dmDB->SetDBVersion(line1);
  // a version that did not reach the database is a failure, not a success
  if (UpdFiles::VersionNumber(stored) != UpdFiles::VersionNumber(line1)) {
    FLastError = dmDB->GetLastError();
    return false;
  }
  return true;
}

// Each line names one table, with ';' after the name when its file is scrambled. Tables load in
// list order, and the first failure stops the load. A blank line inside the list fails with its
// 1-based line number; a final line end adds no entry.
bool TUpdInst::LoadTableList(const QString& listName, int progressPos) {
  QStringList lines;
  if (!readUpdateLines(listName, lines, FLastError)) return false;
  for (int i = 0; i < lines.size(); ++i) {
    bool scrambled = false;
    const QString name = UpdFiles::ListEntry(lines[i], &scrambled);
    if (name.isEmpty()) {
      FLastError = QStringLiteral("%1, строка %2: не указано имя таблицы").arg(listName).arg(i + 1);
      return false;
    }
    progress(progressPos, QStringLiteral("Загрузка справочника ") + name);
    if (!LoadDBTable(name, scrambled)) return false;
  }
  return true;
}

// Creates the database under the main connection's name and fills it with tables, generators,
// procedures, the catalogues of LST_CRETBL.LST, foreign keys, triggers, and finally the version.
// restore puts back the connection's name, user and character set on every path out.
bool TUpdInst::CreateNewDB() {
  progress(0, QStringLiteral("Начато создание базы данных"));
  qyv::fb::Database& db = dmDB->IBDatabaseMain;
  const QString dbName = db.databaseName();
  const QString savedUser = db.userName();
  const QString savedCharSet = db.charSet();
  // An embedded database is built under a side name and takes its own only
  // when complete, so that a creation cut short leaves no database behind;
  // on a server (whose files the program cannot move) the version, written
  // last, tells a complete database.
  const bool local = !IsServerDatabase(dbName);
  const QString building = local ? dbName + QStringLiteral(".creating") : dbName;
  auto restore = [&] {
    try {
      db.close();
    } catch (const std::exception&) {
    }
    db.setDatabaseName(dbName);
    db.setUserName(savedUser);
    db.setPassword(dmDB->DBAdminPassword());
    db.setCharSet(savedCharSet);
  };
  // The start-up tells this refusal by the word "exists", as in the server's own.
  const QString exists = QStringLiteral("База данных уже существует! \r\r");
  const QString fileExists = QStringLiteral("Файл \"%1\" уже существует (file exists)").arg(dbName);
  try {
    if (dbName.trimmed().isEmpty()) throw qyv::fb::Error(QStringLiteral("Не задано имя базы данных"));
    if (db.connected()) db.close();
    // An existing local file is refused before anything is touched. A side file left by an
    // interrupted creation is then removed.
    if (local && QFileInfo::exists(dbName)) throw qyv::fb::Error(fileExists);
    if (local) QFile::remove(building);  // left by a creation that was cut short
    db.setDatabaseName(building);
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setPassword(dmDB->DBAdminPassword());
    db.setCharSet(QStringLiteral("WIN1251"));
    db.createDatabase();
  } catch (const std::exception& e) {
    const QString msg = messageOf(e);
    FLastError = msg.contains(kAlreadyExistsWord) ? exists + msg : msg;
    restore();
    progressClose();
    return false;
  }
  // After creation, a failure closes the connection and deletes the side file of a local build. On
  // a server the partial database stays behind, and IsHalfBuilt can tell it by its missing
  // version.
  auto fail = [&] {
    restore();
    if (local) QFile::remove(building);
    progressClose();
    return false;
  };
  int target = 0;
  QString line1, line2;
  if (!ReadDBVersionFile(target, line1, line2)) return fail();
  progress(10, QStringLiteral("Создание таблиц"));
  if (!CreateDBObjects(QStringLiteral("Tables"))) return fail();
  progress(20, QStringLiteral("Создание генераторов"));
  if (!CreateDBObjects(QStringLiteral("Generators"))) return fail();
  progress(30, QStringLiteral("Создание процедур"));
  if (!CreateDBObjects(QStringLiteral("Procedures"))) return fail();
  progress(50, QStringLiteral("Загрузка постоянных справочников"));
  if (!LoadTableList(QStringLiteral("LST_CRETBL.LST"), 50)) return fail();
  progress(70, QStringLiteral("Создание внешних ключей"));
  if (!CreateDBObjects(QStringLiteral("ForeignKeys"))) return fail();
  progress(80, QStringLiteral("Создание триггеров"));
  if (!CreateDBObjects(QStringLiteral("Triggers"))) return fail();
  progress(90, QStringLiteral("Запись версии"));
  if (!WriteDBVersion(line1, line2)) return fail();
  progress(100, QStringLiteral("Завершение создания базы данных"));
  restore();
  if (local) {
    std::error_code ec;
    // Renames only when no database has taken the name in the meantime. With an error code, a
    // failing rename does not throw.
    if (!QFileInfo::exists(dbName)) std::filesystem::rename(building.toStdString(), dbName.toStdString(), ec);
    // If the side file is still there, the rename did not happen: either it failed (ec set) or
    // dbName appeared meanwhile. The new database is discarded in both cases.
    if (QFileInfo::exists(building)) {
      FLastError = ec ? QStringLiteral("Не удается переименовать \"%1\" в \"%2\": %3")
                            .arg(building, dbName, qyv::SystemErrorText(ec.value()))
                      : exists + fileExists;
      QFile::remove(building);
      progressClose();
      return false;
    }
  }
  progressClose();
  return true;
}

// True for a database without user tables, or with a SYSPARAMS table but no DBVERSION row. A
// failed first query gives false. A failed last count reads as -1 and also gives false.
bool TUpdInst::IsHalfBuilt() {
  const qyv::Variant tables = dmDB->ExecCommandRead(
      qyv::Variant(), QStringLiteral("SELECT (SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0), "
                                     "(SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SYSPARAMS') "
                                     "FROM RDB$DATABASE"),
      {}, [](qyv::fb::Query& q) { return qyv::Variant(QList<qyv::Variant>{q.field(0), q.field(1)}); });
  if (!tables.isArray()) return false;
  const QList<qyv::Variant> counts = tables.toList();
  if (counts[0].toInt() == 0) return true;
  // Tables of another program, without ours, are no half-built database of ours.
  if (counts[1].toInt() == 0) return false;
  return dmDB->ExecCommand(qyv::Variant(-1), QStringLiteral("SELECT COUNT(*) FROM SYSPARAMS WHERE PARAMNAME = 'DBVERSION'"))
             .toInt() == 0;
}

bool TUpdInst::RecreateDB() {
  try {
    // Only a successful drop of the connected database leads on to CreateNewDB.
    dmDB->IBDatabaseMain.dropDatabase();
  } catch (const std::exception& e) {
    FLastError = messageOf(e);
    return false;
  }
  return CreateNewDB();
}

// ---------------------------------------------------------------- upgrade

namespace {

// The progress of an upgrade, kept in the database after every committed
// step: "<from>;<target>;<last finished step>;<objects dropped 0|1>;<backup>".
const QString kUpgradeParam = QStringLiteral("UPGRADE_PROGRESS");
// The statements done of the script under way, written in the transaction
// of each statement: "<from>;<target>;<step>;<statements done>".
const QString kStatementParam = QStringLiteral("UPGRADE_STATEMENT");

// The statements of Step already done by an upgrade from From to Target.
int statementsDone(const QString& stored, int From, int Target, const QString& Step) {
  // A note counts only when it belongs to the same from, target and step. Example:
  // "40;42;UPD_00041;7" gives 7 for UPD_00041 of an upgrade from 40 to 42, and 0 for any other
  // step or for a count that is not a positive number.
  const QStringList f = stored.split(QLatin1Char(';'));
  if (f.size() != 4 || f[0] != QString::number(From) || f[1] != QString::number(Target) || f[2] != Step) return 0;
  bool ok = false;
  const int n = f[3].toInt(&ok);
  return ok && n > 0 ? n : 0;
}

// One record of UPGRADE_PROGRESS. parse needs at least five fields and joins the rest back into
// the backup name, so a name containing ';' survives. An empty text, too few fields, or a from or
// target that is not a number gives an invalid record (target -1).
struct UpgradeProgress {
  int from = -1, target = -1;
  QString step;    // the last finished step ('' none)
  bool dropped = false;  // procedures, triggers, foreign keys and generators may be missing
  QString backup;  // the backup made before the upgrade ('' none)
  bool valid() const { return target >= 0; }
  QString text() const {
    return QStringLiteral("%1;%2;%3;%4;%5").arg(from).arg(target).arg(step).arg(dropped ? 1 : 0).arg(backup);
  }
  static UpgradeProgress parse(const QString& text) {
    UpgradeProgress p;
    const QStringList f = text.split(QLatin1Char(';'));
    if (f.size() < 5) return p;
    bool ok1 = false, ok2 = false;
    p.from = f[0].toInt(&ok1);
    p.target = f[1].toInt(&ok2);
    if (!ok1 || !ok2) return UpgradeProgress();
    p.step = f[2];
    p.dropped = f[3] == QLatin1String("1");
    p.backup = f.mid(4).join(QLatin1Char(';'));
    return p;
  }
};

}  // namespace

QString TUpdInst::ReadUpgradeProgress(const QString& Name) {
  // Empty when SYSPARAMS has no row of that name.
  const qyv::Variant v = dmDB->ExecCommandRead(
      qyv::Variant(QString()), QStringLiteral("SELECT PARAMVALUE FROM SYSPARAMS WHERE PARAMNAME = :PARAMNAME"),
      {{"PARAMNAME", Name}},
      [](qyv::fb::Query& q) { return qyv::Variant(q.eof() ? QString() : q.field(0).toString()); });
  return v.toString();
}

bool TUpdInst::StoreUpgradeProgress(const QString& text) {
  // Done: the note of the statements goes with it.
  const bool ok =
      text.isEmpty()
          ? dmDB->ExecStatement(QStringLiteral("DELETE FROM SYSPARAMS WHERE PARAMNAME = :PARAMNAME OR PARAMNAME = :STATEMENTS"),
                                {{"PARAMNAME", kUpgradeParam}, {"STATEMENTS", kStatementParam}})
          : dmDB->ExecStatement(QStringLiteral("UPDATE OR INSERT INTO SYSPARAMS (PARAMNAME, PARAMVALUE) "
                                               "VALUES (:PARAMNAME, :PARAMVALUE) MATCHING (PARAMNAME)"),
                                {{"PARAMNAME", kUpgradeParam}, {"PARAMVALUE", text}});
  // A failure leaves the data module's message in FLastError.
  if (!ok) FLastError = dmDB->GetLastError();
  return ok;
}

// Runs the step's script with statement notes: the first Done statements are skipped, and after
// statement n, "<from>;<target>;<step>;<n>" goes into UPGRADE_STATEMENT. A missing script counts
// as done.
bool TUpdInst::RunUpgradeScript(const QString& Step, int From, int Target, int Done) {
  TStatementRecord r;
  r.skip = Done;
  r.record = [this, Step, From, Target](int n) {
    // In the statement's own transaction: it and its note commit together.
    qyv::fb::Query& q = dmDB->IBSQLMain;
    q.setSql(QStringLiteral("UPDATE OR INSERT INTO SYSPARAMS (PARAMNAME, PARAMVALUE) VALUES (:PARAMNAME, :PARAMVALUE) "
                            "MATCHING (PARAMNAME)"));
    q.setParam(QStringLiteral("PARAMNAME"), qyv::Variant(kStatementParam));
    q.setParam(QStringLiteral("PARAMVALUE"), qyv::Variant(QStringLiteral("%1;%2;%3;%4").arg(From).arg(Target).arg(Step).arg(n)));
    q.execQuery();
    q.close();
    UpgradeStepDone(QStringLiteral("%1 #%2").arg(Step).arg(n));
  };
  // Only reports the commit; the note itself was already written inside the statement's
  // transaction.
  r.committed = [this, Step](int n) { UpgradeStepDone(QStringLiteral("%1 #%2 committed").arg(Step).arg(n)); };
  return ExecScript(Step, true, &r);
}

void TUpdInst::RemoveCompactionLeftovers() {
  // A compaction cut short leaves its backup; nothing else is named so.
  for (const QFileInfo& fi : MatchingFiles(UpdFiles::BackupFolder(), QStringLiteral("TMP_*.FDK"))) DeleteFileForced(fi.filePath());
}

bool TUpdInst::DropAllObjects() {
  // Procedures and triggers go before the generators, matching the note in DropDBObjects. The
  // first failing kind stops the loop, and FStepText names it for the failure message.
  const struct {
    int pos;
    const char* text;
    const char* kind;
  } drops[] = {{10, "Удаление процедур", "Procedures"},
               {20, "Удаление триггеров", "Triggers"},
               {25, "Удаление внешних ключей", "ForeignKeys"},
               {27, "Удаление генераторов (зависимости)", "Generators_dep"},
               {30, "Удаление генераторов", "Generators"}};
  for (const auto& d : drops) {
    FStepText = QString::fromUtf8(d.text);
    progress(d.pos, FStepText);
    if (!DropDBObjects(QString::fromLatin1(d.kind))) return false;
  }
  return true;
}

// The && chain stops at the first failing step, whose text stays in FStepText. withTables adds the
// missing tables first and the catalogues of LST_UPDTBL.LST later. The generators are reset after
// the procedures and before the foreign keys and triggers.
bool TUpdInst::CreateAllObjects(bool withTables) {
  auto step = [this](int pos, const QString& text, const std::function<bool()>& run) {
    FStepText = text;
    progress(pos, text);
    return run();
  };
  return (!withTables ||
          step(45, QStringLiteral("Создание несуществующих таблиц"), [this] { return CreateTablesNotExist(); })) &&
         step(50, QStringLiteral("Создание генераторов"), [this] { return CreateDBObjects(QStringLiteral("Generators")); }) &&
         step(55, QStringLiteral("Создание процедур"), [this] { return CreateDBObjects(QStringLiteral("Procedures")); }) &&
         step(65, QStringLiteral("Переустановка генераторов"), [this] { return ResetGenerators(); }) &&
         (!withTables || step(70, QStringLiteral("Загрузка постоянных справочников"),
                              [this] { return LoadTableList(QStringLiteral("LST_UPDTBL.LST"), 70); })) &&
         step(75, QStringLiteral("Создание внешних ключей"), [this] { return CreateDBObjects(QStringLiteral("ForeignKeys")); }) &&
         step(80, QStringLiteral("Создание триггеров"), [this] { return CreateDBObjects(QStringLiteral("Triggers")); });
}

// Upgrades from the stored version to the number in DBVERSION through a list of steps. With
// FullUpd the current version counts as 0, so every script from 1 runs. An upgrade that is not
// needed, or is refused because of other connections, still returns true with the reason in
// FLastError.
bool TUpdInst::UpdateDB(bool FullUpd, bool DoBackup, bool DoSweep) {
  FUpgradeBackup.clear();
  // TMP_ backups left by an interrupted compaction are deleted first.
  RemoveCompactionLeftovers();
  int target = 0;
  QString line1, line2;
  if (!ReadDBVersionFile(target, line1, line2)) return false;
  int current = 0;
  if (!FullUpd && !dmDB->ReadDBVersion(current)) {
    FLastError = dmDB->GetLastError();
    return false;
  }
  const UpgradeProgress stored = UpgradeProgress::parse(ReadUpgradeProgress(kUpgradeParam));
  if (current >= target) {
    // A progress left by an upgrade that wrote its version but was cut
    // short before it cleared it.
    bool whole = true;
    // Objects that the earlier upgrade dropped are rebuilt without tables before its note is
    // cleared. A failed rebuild keeps the note for the next run.
    if (stored.dropped) {
      whole = DropAllObjects() && CreateAllObjects(false);
      progressClose();
    }
    if (stored.valid() && whole) StoreUpgradeProgress(QString());
    FLastError = QStringLiteral("Обновление базы данных не требуется!");
    return true;
  }
  // A server database that other connections are using is not upgraded; an embedded database is
  // exempt from this check.
  if (dmDB->ConnectionsCount() >= 2 && !dmDB->IsFBEmbedded()) {
    FLastError = QStringLiteral("Обновление базы данных невозможно!\r\rПопросите других пользователей закрыть программу!");
    return true;
  }
  progress(0, QStringLiteral("Начато обновление базы данных"));

  // The steps, in order; each one committed is recorded, and an upgrade cut
  // short resumes after the last one recorded; within a script after the
  // last statement noted.
  QStringList steps{QStringLiteral("BACKUP"), QStringLiteral("UPD_PRE")};
  // Example: current 40 and target 42 give BACKUP, UPD_PRE, UPD_00041, UPD_00042, UPD_POST,
  // OBJECTS, UPM_00041, UPM_00042, SWEEP.
  for (int n = current + 1; n <= target; ++n) steps << QStringLiteral("UPD_") + number5(n);
  steps << QStringLiteral("UPD_POST") << QStringLiteral("OBJECTS");
  for (int n = current + 1; n <= target; ++n) steps << QStringLiteral("UPM_") + number5(n);
  steps << QStringLiteral("SWEEP");

  UpgradeProgress p;
  p.from = current;
  p.target = target;
  qsizetype next = 0;
  // A progress of this same upgrade is resumed, its backup kept; one of
  // another (a full upgrade asked for, new scripts since) is not, but its
  // dropped objects are still re-created first.
  const bool resume = stored.valid() && stored.from == current && stored.target == target && !FullUpd;
  // Statement notes are read only when resuming; otherwise every script starts at its first
  // statement.
  const QString statements = resume ? ReadUpgradeProgress(kStatementParam) : QString();
  if (resume) {
    p = stored;
    // indexOf of an empty or unknown step gives -1, so next becomes 0 and the upgrade starts at
    // BACKUP.
    next = steps.indexOf(stored.step) + 1;
  }
  FUpgradeBackup = p.backup;
  // Stores p with this step as the last one finished. A failed store fails the upgrade, since a
  // resume would otherwise repeat the step.
  auto record = [&](const QString& step) {
    p.step = step;
    if (!StoreUpgradeProgress(p.text())) return false;
    UpgradeStepDone(step);
    return true;
  };
  // On a failure the database keeps its objects whenever they can be made
  // again; the message names the step and the backup made before.
  auto fail = [&] {
    const QString stepText = FStepText;
    QString error = FLastError;
    // Dropped objects are rebuilt without tables. Success clears the dropped flag in the stored
    // progress; failure appends its reason to the message. FLastError is put back before the final
    // message is built from error and the step text.
    if (p.dropped) {
      const QString failure = FLastError;
      if (DropAllObjects() && CreateAllObjects(false)) {
        p.dropped = false;
        StoreUpgradeProgress(p.text());
      } else {
        error += QStringLiteral("\r\rНе удалось восстановить объекты базы данных: ") + FLastError;
      }
      FLastError = failure;
    }
    FLastError = QStringLiteral("Обновление базы данных не завершено, ошибка на шаге \"%1\":\r%2").arg(stepText, error);
    if (!FUpgradeBackup.isEmpty())
      FLastError += QStringLiteral("\r\rАрхив базы данных перед обновлением: ") + backupFile(FUpgradeBackup);
    progressClose();
    return false;
  };

  // Before anything else: objects that another upgrade dropped are made again.
  if (stored.dropped && !resume) {
    if (!DropAllObjects() || !CreateAllObjects(false)) {
      p.dropped = true;
      return fail();
    }
    p.dropped = false;
    if (!record(p.step)) return fail();
  }
  // The scripts before the objects run with all of them dropped: once in
  // each attempt, also when an earlier one had begun it.
  bool droppedHere = false;
  // Marks the drop in the stored progress before dropping, so a crash in between still leads to a
  // rebuild next time. Later calls in the same run do nothing.
  auto dropObjects = [&] {
    if (droppedHere) return true;
    p.dropped = true;
    if (!record(p.step) || !DropAllObjects()) return false;
    droppedHere = true;
    return true;
  };

  const qsizetype objects = steps.indexOf(QStringLiteral("OBJECTS"));
  for (qsizetype i = next; i < steps.size(); ++i) {
    const QString& step = steps.at(i);
    if (step == QLatin1String("BACKUP")) {
      FStepText = QStringLiteral("Создание архива");
      if (DoBackup) {
        progress(5, FStepText);
        QString server, path;
        UpdFiles::SplitDatabaseName(dmDB->IBDatabaseMain.databaseName(), server, path);
        // The backup name is the database file name up to its first dot plus a minute stamp.
        // Example: "/data/REPORTS.FDB" gives "REPORTS_" followed by yyyyMMddHHmm, with "_2", "_3"
        // added when the name is taken.
        QString base = QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
        base = base.left(base.indexOf(QLatin1Char('.')) < 0 ? base.size() : base.indexOf(QLatin1Char('.')));
        const QString name = freeBackupName(base + QLatin1Char('_') + stamp());
        // The session's PeriodBackUp also prunes old backups once this one is made.
        if (!BackupDB(name, gSession ? gSession->PeriodBackUp : 0)) return fail();
        p.backup = FUpgradeBackup = name;
      }
      // Without DoBackup the step is still recorded, so a resume goes straight past it.
      if (!record(step)) return fail();
      continue;
    }
    if (i < objects && !droppedHere) {
      if (!dropObjects()) return fail();
      progress(35, QStringLiteral("Выполнение скриптов обновления"));
    }
    if (step == QLatin1String("OBJECTS")) {
      // The procedures are made for the tables the scripts left.
      if (!dropObjects() || !CreateAllObjects(true)) return fail();
      // Cleared in memory only; the record call below stores it together with the step.
      p.dropped = false;
    } else if (step == QLatin1String("SWEEP")) {
      // Compaction is a backup followed by a restore over the live database, and an embedded
      // database is always compacted. RestoreDB deletes the TMP_ backup on success and keeps it on
      // failure; RemoveCompactionLeftovers removes it on the next run.
      if (DoSweep || dmDB->IsFBEmbedded()) {
        FStepText = QStringLiteral("Сжатие базы данных");
        progress(90, FStepText);
        const QString name = freeBackupName(QStringLiteral("TMP_") + stamp());
        if (!BackupDB(name, 0)) return fail();
        UpgradeStepDone(QStringLiteral("SWEEP backup"));
        if (!RestoreDB(name, true, false)) return fail();
      }
    } else {
      FStepText = QStringLiteral("Выполнение скрипта ") + step;
      progress(step.startsWith(QLatin1String("UPM_")) ? 85 : 35, FStepText);
      // The statement count applies only when the note matches this step, from and target.
      if (!RunUpgradeScript(step, p.from, p.target, statementsDone(statements, p.from, p.target, step))) return fail();
    }
    if (!record(step)) return fail();
  }
  FStepText = QStringLiteral("Запись версии");
  progress(100, FStepText);
  if (!WriteDBVersion(line1, line2)) return fail();
  // Clearing the progress may fail without failing the upgrade. The next UpdateDB finds current >=
  // target and clears it then.
  StoreUpgradeProgress(QString());
  progressClose();
  FUpgradeBackup.clear();
  FLastError = kUpgradeDoneMessage;
  return true;
}

// ---------------------------------------------------------------- backups

bool TUpdInst::IsServerDatabase(const QString& DBName) const {
  QString server, path;
  return UpdFiles::SplitDatabaseName(DBName, server, path);
}

namespace {

// A backup cut short (a crash, a kill) left its part file: it goes before
// the next backup, and never carries a backup's name.
void removeCutBackups(const QString& folder) {
  const QDir dir(folder);
  // Deletes every ".*.FDK.part" file in the folder. These names do not end in .FDK, so the backup
  // lists never include them.
  for (const QString& name : dir.entryList({QStringLiteral(".*.FDK.part")}, QDir::Files | QDir::Hidden | QDir::System))
    DeleteFileForced(dir.filePath(name));
}

// The complete backup takes its name: flushed, renamed, the folder flushed.
void publishBackup(const QString& part, const QString& file) {
  // The part file is flushed to disk before the rename and the folder after it, so a backup's name
  // never points at data not yet on disk. errno is captured before close can change it.
  const int fd = ::open(QFile::encodeName(part).constData(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  const int code = errno;
  if (fd >= 0) ::close(fd);
  if (!synced)
    throw qyv::fb::Error(qyv::FileErrorMessage(code, file, QStringLiteral("Не удается записать файл архива \"%1\": %2")
                                                               .arg(file, qyv::SystemErrorText(code))));
  if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(file).constData()) != 0)
    throw qyv::fb::Error(QStringLiteral("Не удается переименовать файл архива \"%1\": %2")
                             .arg(part, qyv::SystemErrorText(errno)));
  qyv::SyncFolder(QFileInfo(file).absolutePath());
}

// A service's failure on a full disk names it, the service's own text after.
QString backupFailure(const std::exception& e, const QString& file) {
  const auto* fe = dynamic_cast<const qyv::fb::Error*>(&e);
  const QString message = messageOf(e);
  // The server's own text is preferred for the disk-full test; the general message is the
  // fallback.
  const QString detail = fe && !fe->serverText().isEmpty() ? fe->serverText() : message;
  return qyv::IsDiskFullText(detail) ? qyv::fb::detailed(qyv::DiskFullMessage(file), detail) : message;
}

}  // namespace

// Disconnects the main database for the whole backup and reconnects at the end on every path. A
// failed reconnect fails an otherwise good backup but does not replace an earlier error. An
// existing file of that name is refused, and old backups are pruned only after success.
bool TUpdInst::BackupDB(const QString& BackupName, int Period) {
  const QString dbName = dmDB->IBDatabaseMain.databaseName();
  dmDB->DisconnectDB();
  const QString folder = UpdFiles::BackupFolder();
  const QString file = backupFile(BackupName);
  // Written under its part name: no cut backup ever has the backup's name.
  const QString part = qyv::PartFileOf(file);
  bool ok = true;
  if (!QDir().mkpath(folder)) {
    FLastError = QStringLiteral("Не удается создать папку \"%1\"").arg(folder);
    ok = false;
  } else if (QFileInfo::exists(file)) {
    FLastError = QStringLiteral("Файл архива \"%1\" уже существует").arg(file);
    ok = false;
  } else {
    removeCutBackups(folder);
    try {
      if (IsServerDatabase(dbName)) {
        // The server sends the backup here.
        QFile out(part);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
          throw qyv::fb::Error(QStringLiteral("Не удается создать файл архива \"%1\": %2").arg(file, qyv::FileErrorText(out)));
        try {
          // For a server database the backup arrives as a stream and goes into the part file. Lack
          // of space shows up as Qt's ResourceError on that file.
          qyv::fb::backupDatabaseToDevice(dbName, out, serviceLogin(), serviceOptions());
        } catch (const qyv::fb::Error& e) {
          if (out.error() == QFileDevice::ResourceError)
            throw qyv::fb::Error(qyv::DiskFullMessage(file) + QStringLiteral("\r\r") + e.message());
          throw;
        }
        if (!out.flush()) throw qyv::fb::Error(qyv::DiskFullMessage(file));
        out.close();
      } else {
        // For a local database the service writes the part file itself.
        qyv::fb::backupDatabase(dbName, part, serviceLogin(), [](const QString&) {}, serviceOptions());
      }
      publishBackup(part, file);
    } catch (const std::exception& e) {
      FLastError = backupFailure(e, file);
      // The part file is removed on any failure, so no partial backup stays behind.
      DeleteFileForced(part);
      ok = false;
    }
  }
  if (ok) DeleteOldBackups(Period);
  if (!dmDB->ConnectDB() && ok) {
    FLastError = dmDB->GetLastError();
    ok = false;
  }
  return ok;
}

// Restores the backup over the main database, which is disconnected meanwhile and reconnected at
// the end. Locally the restore goes into a side file, is checked, and is renamed over the live
// file. On a server, a trial restore beside the live database proves the backup before the live
// one is overwritten.
bool TUpdInst::RestoreDB(const QString& BackupName, bool DeleteFileAfter, bool ShowProgress) {
  if (ShowProgress) progress(0, QStringLiteral("Начато восстановление базы данных"));
  const QString dbName = dmDB->IBDatabaseMain.databaseName();
  dmDB->DisconnectDB();
  const QString file = backupFile(BackupName);
  const bool server = IsServerDatabase(dbName);
  const qyv::fb::ServiceLineHandler onLine = [ShowProgress](const QString&) {
    if (ShowProgress) progress(50, QStringLiteral("Выполняется восстановление"));
  };
  const qyv::fb::ServiceOptions options = serviceOptions();
  // The live database is replaced only by a copy that restored completely.
  const QString side = dbName + QStringLiteral(".restoring");
  bool ok = true;
  bool trialLeft = false;  // a trial database on the server may be there
  try {
    if (!QFileInfo(file).isFile())
      throw qyv::fb::Error(QStringLiteral("Не найден файл архива \"%1\"").arg(file));
    if (!server) {
      QFile::remove(side);
      qyv::fb::restoreDatabase(file, side, true, serviceLogin(), onLine, options);
      verifyRestored(side);
      std::error_code ec;
      std::filesystem::rename(side.toStdString(), dbName.toStdString(), ec);
      if (ec)
        throw qyv::fb::Error(QStringLiteral("Не удается заменить файл базы данных \"%1\": %2")
                                 .arg(dbName, qyv::SystemErrorText(ec.value())));
    } else {
      // The client's file goes to the server twice: into a trial database
      // beside the live one, and once that proved it, over the live one.
      QFile in(file);
      openBackupFile(in);
      // Set before the trial restore starts, because a failure part-way may still leave a trial
      // database to drop.
      trialLeft = true;
      qyv::fb::restoreDatabaseFromDevice(in, side, true, serviceLogin(), onLine, options);
      verifyRestored(side);
      // Cleared before dropTrial, so a failing drop is not tried again in the catch block.
      trialLeft = false;
      dropTrial(side);
      // The same open file is read again from its start for the second restore.
      if (!in.seek(0))
        throw qyv::fb::Error(QStringLiteral("Ошибка чтения файла архива \"%1\": %2").arg(file, qyv::FileErrorText(in)));
      qyv::fb::restoreDatabaseFromDevice(in, dbName, true, serviceLogin(), onLine, options);
    }
  } catch (const std::exception& e) {
    // The disk-full text here names the live database.
    FLastError = backupFailure(e, dbName);
    ok = false;
    if (!server) {
      QFile::remove(side);
    } else if (trialLeft) {
      try {
        dropTrial(side);
      } catch (const std::exception& d) {
        FLastError += QStringLiteral("\r\r") + messageOf(d);
      }
    }
  }
  // a backup is kept whenever the restore failed
  if (ok && DeleteFileAfter) DeleteFileForced(file);
  if (ok && ShowProgress) progress(100, QStringLiteral("Завершение восстановления базы данных"));
  // A failed reconnect fails a good restore but does not replace an earlier error.
  if (!dmDB->ConnectDB() && ok) {
    FLastError = dmDB->GetLastError();
    ok = false;
  }
  if (ShowProgress) progressClose();
  return ok;
}
