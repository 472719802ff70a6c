/*
 * Builds a Firebird fixture database for the report-data tests and hands out copies of it.
 * masterPath hashes the schema scripts and this source file, and under a lock file builds a master
 * only when no file with that hash exists yet. build creates the database, turns off forced writes
 * with gfix, runs the scripts and catalog inserts, stores the reports through TdmDB itself and
 * then sets a few values to NULL by SQL. fixturePath gives each process one shared copy, freshCopy
 * gives a new copy per call, and exec, scalar and connect run SQL or connect the module on a given
 * path.
 */
#include "ReportDataFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>

#include <stdexcept>

#include "TestSupport.h"
#include "platform/fb/Cp1251.h"
#include "platform/fb/Database.h"
#include "platform/fb/Query.h"
#include "platform/fb/ScriptRunner.h"

namespace rdtest {

namespace {

void runScript(qyv::fb::Database& db, const QString& file) {
  QFile f(QStringLiteral(QYV_SOURCE_DIR "/db/UPDATE/") + file);
  // A missing script stops the build with an exception.
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing script " + file.toStdString());
  qyv::fb::Transaction tra(QString(), &db);
  qyv::fb::ScriptRunner run(QString(), &db, &tra);
  // Scripts are read as CP1251 bytes and decoded before running.
  run.setScriptText(qyv::fb::fromCp1251(f.readAll()));
  run.execute();
  // Commits only if the transaction is still active when the script ends.
  if (tra.active()) tra.commit();
}

void run(qyv::fb::Database& db, const QString& sql) {
  qyv::fb::Transaction tra(QString(), &db);
  qyv::fb::Query q(QString(), &db, &tra);
  // Each statement runs in its own transaction and is committed at once.
  tra.start();
  q.setSql(sql);
  q.execQuery();
  q.close();
  tra.commit();
}

// masterPath hashes the same list, so a change in any of these scripts gives a new master.
const char* const kScripts[] = {"DBO_TABLES.SQL",      "DBO_GENERATORS.SQL", "DBO_PROCEDURES.SQL",
                                "DBO_FOREIGNKEYS.SQL", "DBO_TRIGGERS.SQL",   "TBL_FIN.SQL"};

// KOSGU 2 has a code with a doubled quote, stored as 2'12; report 101 has column lists and an old
// code, its version ends 31 March 2024, and report 102 is in no report set.
const char* kRows[] = {
    "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE, ORGSCH) VALUES (1, '0101000000000000', 'Главное', 1, 'S1')",
    "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE, ORGSCH) VALUES (2, '0101000100000000', 'Первое', 1, 'S4')",
    "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE, ORGSCH) VALUES (3, '0101000200000000', 'Второе', 2, 'S3')",
    "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE, ORGSCH) VALUES (4, '0101000300000000', 'Третье', 2, 'S2')",
    "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME) VALUES (1, '211', 'Оплата труда')",
    "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME) VALUES (2, '2''12', 'Прочие')",
    "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, SELECTCOLS, GROUPBYCOLS) VALUES (100, '0503121', "
    "'Отчет о результатах', 0, NULL, NULL)",
    "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, SELECTCOLS, GROUPBYCOLS, OLDCODE) VALUES (101, "
    "'0503169', 'Сведения о задолженности', 1, 'FLD_NUMGROUP,FLD_NUMSTR,FLD_KOSGU,FLD_SUM1,FLD_SUM2', 'FLD_KOSGU', "
    "'0503069')",
    "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (102, '0503999', 'Вне набора', 0)",
    "INSERT INTO REPORTSETS (ID, CATELCODE, CATELNAME) VALUES (1, '$', 'Годовая')",
    "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (100, 1)",
    "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (101, 1)",
    "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER) VALUES (1, 100, '2020-01-01', '2030-12-31', '001')",
    "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER) VALUES (2, 101, '2024-01-01', '2024-03-31', '001')",
    "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER) VALUES (3, 102, '2020-01-01', '2030-12-31', '001')",
};

void build(const QString& path) {
  qyv::fb::Database db;
  db.setDatabaseName(path);
  db.createDatabase();
  db.close();
  // Without forced writes the suite does not wait for a disk flush per commit.
  if (qyvtest::runProgram(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"), path}) != 0)
    throw std::runtime_error("gfix failed");
  db.open();
  for (const char* s : kScripts) runScript(db, QString::fromLatin1(s));
  for (const char* s : kRows) run(db, QString::fromUtf8(s));
  db.close();

  // The stored reports go in through the data module itself.
  TdmDB dm;
  if (!connect(dm, path)) throw std::runtime_error(dm.GetLastError().toStdString());
  struct Cell {
    qint64 org;
    qint64 fin;
    int type;
    const char* code;
    int valType;
    const char* str;
    int i;
    double f;
  };
  const Cell cells[] = {
      {kTop, 1, 1, "C1", 2, "", 0, 1000},  {kTop, 1, 1, "C2", 1, "", 900, 0},
      {kOrgA, 1, 1, "C1", 2, "", 0, 10},   {kOrgA, 1, 1, "C2", 1, "", 5, 0},  {kOrgA, 1, 1, "T1", 0, "abc", 0, 0},
      {kOrgB, 2, 2, "C1", 2, "", 0, 20},   {kOrgB, 2, 2, "C2", 1, "", 0, 0},  {kOrgB, 2, 2, "T1", 0, "", 0, 0},
      {kOrgC, 1, 2, "C1", 2, "", 0, 0},    {kOrgC, 1, 2, "C2", 1, "", 7, 0},
  };
  // Syn returns one header per org, fin and type, so cells that share these land under the same
  // header.
  for (const Cell& c : cells) {
    const qint64 h = dm.FormHeaders_Syn(c.org, kRepCells, march(), c.fin, c.type);
    if (dm.FormMetaData_Syn(kRepCells, h, QString::fromLatin1(c.code), QStringLiteral("Ячейка ") + c.code, c.valType,
                            QString::fromUtf8(c.str), c.i, c.f) == -1)
      throw std::runtime_error(dm.GetLastError().toStdString());
  }
  dm.DisconnectDB();
  // A value never entered is NULL: C1 of the third institution.
  qyv::fb::Database db2;
  db2.setDatabaseName(path);
  db2.open();
  run(db2, QStringLiteral("UPDATE FORMDATA SET VALUEFLT = NULL WHERE ID_FORMHEADER IN (SELECT ID FROM FORMHEADERS "
                          "WHERE ID_ORGANIZATION = 4) AND ID_FORMMETA IN (SELECT ID FROM FORMMETA WHERE METACODE = 'C1')"));
  // Empty texts become NULL too, which leaves only org A's "abc" as a stored text.
  run(db2, QStringLiteral("UPDATE FORMDATA SET VALUESTR = NULL WHERE VALUESTR = ''"));
  db2.close();
}

// The fixture depends on the scripts and on this file: a change of either
// builds it anew, otherwise every test process of the build shares one build.
QString masterPath() {
  QCryptographicHash h(QCryptographicHash::Md5);
  for (const char* s : kScripts) {
    QFile f(QStringLiteral(QYV_SOURCE_DIR "/db/UPDATE/") + QString::fromLatin1(s));
    if (f.open(QIODevice::ReadOnly)) h.addData(f.readAll());
  }
  QFile self(QStringLiteral(__FILE__));
  if (self.open(QIODevice::ReadOnly)) h.addData(self.readAll());
  const QString dir = QStringLiteral(QYV_REPORTDATA_CACHE);
  QDir().mkpath(dir);
  const QString master = dir + QStringLiteral("/fixture-") + QString::fromLatin1(h.result().toHex()) +
                         QStringLiteral(".fdb");
  QLockFile lock(dir + QStringLiteral("/build.lock"));
  // A stale time of 0 means a held lock is never treated as stale, so a build running in another
  // process is waited for.
  lock.setStaleLockTime(0);
  lock.lock();
  if (!QFile::exists(master)) {
    // Built in a scratch directory, copied to a .part name and then renamed, so only a complete
    // file appears under the master name.
    const QString tmp = qyvtest::freshDir(QStringLiteral("reportdata")) + QStringLiteral("/fixture.fdb");
    build(tmp);
    QFile::remove(master + QStringLiteral(".part"));
    QFile::copy(tmp, master + QStringLiteral(".part"));
    QFile::rename(master + QStringLiteral(".part"), master);
  }
  lock.unlock();
  return master;
}

}  // namespace

QString fixturePath() {
  // Each process works on its own copy: embedded engines of two processes
  // must not share one file.
  static const QString path = [] {
    const QString to = qyvtest::freshDir(QStringLiteral("reportdata")) + QStringLiteral("/fixture.fdb");
    QFile::copy(masterPath(), to);
    // The copy gets owner read and write, whatever permissions the master file has.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    return to;
  }();
  return path;
}

QString freshCopy(const QString& name) {
  const QString to = qyvtest::freshDir(name) + QStringLiteral("/copy.fdb");
  QFile::copy(masterPath(), to);
  QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
  return to;
}

void exec(const QString& path, const QString& sql) {
  qyv::fb::Database db;
  db.setDatabaseName(path);
  db.open();
  run(db, sql);
  db.close();
}

QString scalar(const QString& path, const QString& sql) {
  qyv::fb::Database db;
  db.setDatabaseName(path);
  db.open();
  QString s;
  {
    qyv::fb::Transaction tra(QString(), &db, true);
    qyv::fb::Query q(QString(), &db, &tra);
    tra.start();
    q.setSql(sql);
    q.execQuery();
    // Only the first column of the first row is returned, as text.
    s = q.field(0).toString();
    q.close();
    tra.commit();
  }
  db.close();
  return s;
}

bool connect(TdmDB& dm, const QString& path) {
  // Only the database name is set before connecting; on failure the reason is in GetLastError.
  dm.IBDatabaseMain.setDatabaseName(path);
  return dm.ConnectDB();
}

}  // namespace rdtest
