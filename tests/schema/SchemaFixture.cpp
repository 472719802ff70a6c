/*
 * Provides the databases the schema tests run on. Env puts its own session and data module in
 * place of the globals and gives each test a fresh folder. create builds a new database from an
 * update folder, while openCopy and sharedDatabase hand out copies of a template. That template is
 * built once for each content of the shipped update folder and each program build, then cached on
 * disk under a lock. rows reads a query as text lines, and dropConnection ends the data module's
 * own attachment from a second one.
 */
#include "SchemaFixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLockFile>

#include "TestSupport.h"
#include "core/UpdInst.h"
#include "platform/fb/Query.h"
#include "core/base/FileUtils.h"
#include "core/base/Md5.h"

namespace schematest {

// Reads the id of the data module's attachment, then opens a second attachment with the admin
// password and deletes that id's row from MON$ATTACHMENTS, which makes the engine end the first
// attachment. It returns false with error set if no id was read, if no row was deleted, or if the
// second attachment throws.
bool dropConnection(TdmDB& dm, QString* error) {
  const qint64 id =
      dm.ExecCommand(qyv::Variant(qint64(0)), QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toInt64();
  // ExecCommand answers the given default 0 when the query fails, so an id of 0 or less means the
  // id could not be read.
  if (id <= 0) {
    *error = dm.GetLastError();
    return false;
  }
  try {
    qyv::fb::Database other;
    other.setDatabaseName(dm.IBDatabaseMain.databaseName());
    other.setPassword(dm.DBAdminPassword());
    other.open();
    qyv::fb::Transaction tra(QString(), &other);
    tra.start();
    qyv::fb::Query q(QString(), &other, &tra);
    q.setSql(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID"));
    q.setParam(QStringLiteral("ID"), qyv::Variant(id));
    q.execQuery();
    // rowsAffected is taken before the commit; exactly one row means the attachment was found and
    // ended.
    const bool ended = q.rowsAffected() == 1;
    tra.commit();
    if (!ended) *error = QStringLiteral("no attachment %1").arg(id);
    return ended;
  } catch (const std::exception& e) {
    *error = QString::fromUtf8(e.what());
    return false;
  }
}

// Each row becomes the text of its fields joined by '|', so a row with 5 and x reads as "5|x".
QStringList rows(const QString& sql) {
  QStringList out;
  dmDB->ExecCommandRead(qyv::Variant(0), sql, {}, [&out](qyv::fb::Query& q) {
    for (; !q.eof(); q.next()) {
      QStringList fields;
      for (int i = 0; i < q.fieldCount(); ++i) fields << q.field(i).toString();
      out << fields.join('|');
    }
    return qyv::Variant(1);
  });
  return out;
}

// The globals in use before are saved before they are replaced, so the destructor can hand them
// back.
Env::Env() : dir(qyvtest::freshDir("env")), prevSession_(gSession), prevDm_(dmDB) {
  gSession = &session;
  dmDB = &dm;
  session.BackupDir = dir + "/BACKUP/";
}

Env::~Env() {
  dm.DisconnectDB();
  // an Env made inside another one (the template database) hands the globals back
  if (dmDB == &dm) dmDB = prevDm_;
  if (gSession == &session) gSession = prevSession_;
}

// Builds a database named dbName in this Env's folder from the scripts in updateFolder and
// connects to it; error may be null.
bool Env::create(const QString& updateFolder, QString* error, const QString& dbName) {
  session.UpdateDir = updateFolder + "/";
  dm.IBDatabaseMain.setDatabaseName(dir + "/" + dbName);
  TUpdInst upd;
  if (!upd.CreateNewDB()) {
    if (error) *error = upd.GetLastError();
    return false;
  }
  if (!dm.ConnectDB()) {
    if (error) *error = dm.GetLastError();
    return false;
  }
  return true;
}

QString Env::database() const { return dm.IBDatabaseMain.databaseName(); }

// A progress call with a negative position is listed as "-" instead of its text.
QStringList Env::progressTexts() const {
  QStringList t;
  for (const auto& r : dialogs.progressCalls) t << (r.pos < 0 ? QStringLiteral("-") : r.text);
  return t;
}

namespace {
// Why the one shared copy failed; sharedDatabaseError returns it.
QString gError;

// Creation with forced writes is slow on a busy disk: the shipped set is
// created once per build and copied, keyed by the content of the folder.
// The copy without the shipped configuration is made from it once as well,
// swept, so that no test deletes rows and stores others under their keys.
QString templateDatabase(Configuration config, QString* error) {
  // The key is each file name followed by its MD5, in name order, plus the program's modification
  // time, so a changed script or a rebuilt program gives a new cache name.
  const QString upd = QStringLiteral(QYV_SOURCE_DIR "/db/UPDATE");
  QString key;
  for (const QString& f : QDir(upd).entryList(QDir::Files, QDir::Name)) key += f + GetFileMD5(upd + "/" + f);
  // a rebuilt program creates anew
  key += QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toString(Qt::ISODateWithMs);
  const QString cache = QStringLiteral(QYV_PROGRAM_DIR "/../tests/schema-cache");
  QDir().mkpath(cache);
  const QString path = cache + "/" + MD5ToHex(MD5OfString(key)) + ".fdb";
  const QString own = cache + "/" + MD5ToHex(MD5OfString(key)) + "-own.fdb";
  // The lock lets only one test process at a time check or fill the cache. A stale time of 0 means
  // the lock file is never treated as stale. The lock is held until the function returns.
  QLockFile lock(cache + "/lock");
  lock.setStaleLockTime(0);
  if (!lock.lock()) {
    *error = "cache lock";
    return QString();
  }
  const QString wanted = config == Configuration::Shipped ? path : own;
  if (QFile::exists(wanted)) return wanted;
  // Turns forced writes off with gfix, without checking its result. It then copies to a ".part"
  // name and renames, so no process finds a half-written file under a cache name.
  const auto store = [error](const QString& made, const QString& target) {
    QByteArray out;
    qyvtest::runProgram("gfix", {"-write", "async", "-user", "SYSDBA", made}, &out);
    if (!QFile::copy(made, target + ".part") || !QFile::rename(target + ".part", target)) {
      *error = "cannot fill the cache";
      return false;
    }
    return true;
  };
  // The shipped template is built first when it is missing, because the Own variant is made from
  // it.
  if (!QFile::exists(path)) {
    Env env;
    const QString made = env.dir + "/made.fdb";
    if (!env.create(upd, error, "made.fdb")) return QString();
    env.dm.DisconnectDB();
    if (!store(made, path)) return QString();
  }
  if (config == Configuration::Own) {
    Env env;
    const QString made = env.dir + "/own.fdb";
    if (!QFile::copy(path, made)) {
      *error = "cannot copy " + path;
      return QString();
    }
    QFile::setPermissions(made, QFile::ReadOwner | QFile::WriteOwner);
    env.dm.IBDatabaseMain.setDatabaseName(made);
    if (!env.dm.ConnectDB()) {
      *error = env.dm.GetLastError();
      return QString();
    }
    if (!clearShippedConfiguration(error)) return QString();
    env.dm.DisconnectDB();
    QByteArray out;
    qyvtest::runProgram("gfix", {"-sweep", "-user", "SYSDBA", made}, &out);
    if (!store(made, own)) return QString();
  }
  return wanted;
}

// Each caller gets its own copy in a fresh folder, set to owner read and write.
QString copyOfTemplate(QString* error, Configuration config = Configuration::Shipped) {
  const QString t = templateDatabase(config, error);
  if (t.isEmpty()) return QString();
  const QString copy = qyvtest::freshDir("copy") + "/qyv.fdb";
  if (!QFile::copy(t, copy)) {
    *error = "cannot copy " + t;
    return QString();
  }
  QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
  return copy;
}
}  // namespace

// Points UpdateDir at the shipped folder, moves a template copy into this Env's folder and
// connects to it.
bool Env::openCopy(QString* error, Configuration config) {
  session.UpdateDir = QStringLiteral(QYV_SOURCE_DIR "/db/UPDATE/");
  const QString copy = copyOfTemplate(error, config);
  if (copy.isEmpty()) return false;
  const QString mine = dir + "/qyv.fdb";
  QFile::rename(copy, mine);
  dm.IBDatabaseMain.setDatabaseName(mine);
  if (!dm.ConnectDB()) {
    if (error) *error = dm.GetLastError();
    return false;
  }
  return true;
}

QString sharedDatabase() {
  // The static is set once per process: every caller gets the same copy, and a failure is not
  // retried.
  static const QString db = copyOfTemplate(&gError);
  return db;
}

QString sharedDatabaseError() { return gError; }

// Stops at the first delete that fails and reports its error.
bool clearShippedConfiguration(QString* error) {
  // versions and set members go with their forms and sets
  for (const char* sql : {"DELETE FROM CHECKRELATIONS", "DELETE FROM CHECKS", "DELETE FROM REPORTSETS",
                          "DELETE FROM REPORTS"})
    if (!dmDB->ExecStatement(QString::fromLatin1(sql))) {
      if (error) *error = dmDB->GetLastError();
      return false;
    }
  return true;
}

}  // namespace schematest
