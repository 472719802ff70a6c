/*
 * Builds a Firebird database once from the update scripts, caches it in the build tree under a key
 * taken from their content, and gives each OpenSuiteDatabase call a fresh writable copy connected
 * through a new dmDB. OpenSuiteDatabase finds the template path once per process. templatePath
 * hashes the scripts, takes a lock file, and builds only when no file with that key exists.
 * buildTemplate writes a create script and a schema script and runs them with isql-fb. Setup
 * errors collect in gError, which LastSetupError returns.
 */
#include "CatalogDb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>

#include "TestSupport.h"

namespace catalogtest {

namespace {

// Cleared by each OpenSuiteDatabase call and appended to by the helpers; buildTemplate checks it
// to stop after a missing script.
QString gError;
const char* const kUpdateDir = QYV_SOURCE_DIR "/db/UPDATE";

QByteArray fileBytes(const QString& name) {
  QDir dir(QString::fromUtf8(kUpdateDir));
  for (const QString& f : dir.entryList(QDir::Files))
    if (f.compare(name, Qt::CaseInsensitive) == 0) return qyvtest::readFile(dir.filePath(f));
  gError += QStringLiteral("missing %1\n").arg(name);
  return {};
}

// Changes of any script (or of this recipe) give a new template.
QString templateKey() {
  QCryptographicHash h(QCryptographicHash::Sha1);
  h.addData(QByteArrayLiteral("recipe 1"));
  QDir dir(QString::fromUtf8(kUpdateDir));
  // Name order keeps the key independent of the order in which the directory lists files; the
  // first 16 hex digits of the SHA-1 become the template's file name.
  for (const QString& f : dir.entryList(QDir::Files, QDir::Name)) {
    h.addData(f.toUtf8());
    h.addData(qyvtest::readFile(dir.filePath(f)));
  }
  return QString::fromLatin1(h.result().toHex().left(16));
}

bool runIsql(const QStringList& args, const QString& what) {
  QByteArray out;
  const int rc = qyvtest::runProgram(QStringLiteral("isql-fb"), args, &out);
  // A run counts as failed on a nonzero exit or when the output carries an SQL error, so a failing
  // statement is caught even when the tool exits normally.
  if (rc != 0 || out.contains("SQLSTATE") || out.contains("Statement failed")) {
    gError += what + QStringLiteral(": ") + QString::fromLocal8Bit(out) + QLatin1Char('\n');
    return false;
  }
  return true;
}

bool buildTemplate(const QString& path) {
  // The database is built under a .part name and renamed only after every script has run, so a
  // file at the final path is complete and templatePath reuses it without checks.
  const QString work = path + QStringLiteral(".part");
  QFile::remove(work);
  const QString dir = qyvtest::freshDir(QStringLiteral("tpl"));
  const QString createSql = dir + QStringLiteral("/create.sql");
  qyvtest::writeFile(createSql, QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' DEFAULT CHARACTER SET WIN1251;\n")
                                    .arg(work)
                                    .toUtf8());
  if (!runIsql({QStringLiteral("-q"), QStringLiteral("-i"), createSql}, QStringLiteral("create"))) return false;
  qyvtest::runProgram(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"),
                                               QStringLiteral("-user"), QStringLiteral("SYSDBA"), work});
  // The scripts are Windows-1251 text, read as such by the connection.
  QByteArray script;
  for (const char* f : {"DBO_TABLES.SQL", "DBO_GENERATORS.SQL", "DBO_PROCEDURES.SQL"})
    script += fileBytes(QString::fromLatin1(f)) + "\n";
  script += "COMMIT;\n" + fileBytes(QStringLiteral("TBL_SYSPARAMS.SQL")) + "\n" + fileBytes(QStringLiteral("TBL_FIN.SQL")) +
            "\nCOMMIT;\n"
            // The default (first) user; the tests' own users are added by the program.
            "INSERT INTO USERS (ID, USERNAME, USERPASSWORD, MODE) VALUES (1, 'admin', '', 0);\nCOMMIT;\n"
            "EXECUTE PROCEDURE GENERATOR_RESET('GEN_FIN_ID');\nEXECUTE PROCEDURE GENERATOR_RESET('GEN_USERS_ID');\n"
            "COMMIT;\n";
  // Foreign keys and triggers are applied last, after the data rows and generator resets have been
  // committed.
  for (const char* f : {"DBO_FOREIGNKEYS.SQL", "DBO_TRIGGERS.SQL"}) script += fileBytes(QString::fromLatin1(f)) + "\n";
  script += "COMMIT;\n";
  const QString scriptFile = dir + QStringLiteral("/schema.sql");
  qyvtest::writeFile(scriptFile, script);
  if (!gError.isEmpty()) return false;
  if (!runIsql({QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("WIN1251"), QStringLiteral("-user"),
                QStringLiteral("SYSDBA"), QStringLiteral("-i"), scriptFile, work},
               QStringLiteral("scripts")))
    return false;
  return QFile::rename(work, path);
}

QString templatePath() {
  const QString dir = QStringLiteral(QYV_PROGRAM_DIR "/../tests/catalogs-fixture");
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + templateKey() + QStringLiteral(".fdb");
  QLockFile lock(path + QStringLiteral(".lock"));
  // lock() waits while another test process holds the lock, so only one builds the template; the
  // lock is released when the function returns.
  if (!lock.lock()) {
    gError += QStringLiteral("cannot lock the template");
    return QString();
  }
  if (QFile::exists(path) || buildTemplate(path)) return path;
  return QString();
}

}  // namespace

bool OpenSuiteDatabase() {
  gError.clear();
  // Static: the template is found or built on the first call only, and later calls reuse that
  // path, even an empty one.
  static const QString tpl = templatePath();
  if (tpl.isEmpty()) return false;
  const QString db = qyvtest::freshDir(QStringLiteral("catalogs")) + QStringLiteral("/qyv.fdb");
  if (!QFile::copy(tpl, db)) {
    gError = QStringLiteral("cannot copy the template");
    return false;
  }
  QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  // Any earlier module is deleted first, so each open starts on its own copy.
  delete dmDB;
  dmDB = new TdmDB();
  dmDB->IBDatabaseMain.setDatabaseName(db);
  if (!dmDB->ConnectDB()) {
    gError = dmDB->GetLastError();
    return false;
  }
  return true;
}

void CloseSuiteDatabase() {
  if (!dmDB) return;
  dmDB->DisconnectDB();
  delete dmDB;
  dmDB = nullptr;
}

QString LastSetupError() { return gError; }

}  // namespace catalogtest
