// bench_db [rows]: rows per second of
//   - single-row inserts through one prepared statement in one transaction,
//   - the same inserts through the data module inside a batch,
//   - a browse that fetches every row,
//   - the same inserts run by isql-fb as a script (embedded engine),
// each on a fresh database in a private temporary folder.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

#include "core/DBManager.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/ScriptRunner.h"

using qyv::Variant;

namespace {

const char* kTable =
    "CREATE TABLE B (ID BIGINT NOT NULL PRIMARY KEY, CODE VARCHAR(20), NAME VARCHAR(100), AMOUNT DOUBLE PRECISION, D DATE)";

QString createDb(const QString& path) {
  qyv::fb::Database db;
  db.setDatabaseName(path);
  db.createDatabase();
  qyv::fb::Transaction t(QString(), &db);
  qyv::fb::ScriptRunner run(QString(), &db, &t);
  run.setScriptText(QString::fromLatin1(kTable) + QLatin1Char(';'));
  run.execute();
  db.close();
  return path;
}

QString nameOf(int i) { return QString::fromUtf8("Наименование строки %1").arg(i); }

void report(const char* what, int rows, qint64 ms) {
  const double secs = ms / 1000.0;
  std::printf("%-52s %8d rows %9.3f s %12.0f rows/s\n", what, rows, secs, secs > 0 ? rows / secs : 0.0);
}

qint64 layerInserts(const QString& path, int rows) {
  qyv::fb::Database db;
  db.setDatabaseName(path);
  db.open();
  qyv::fb::Transaction t(QString(), &db);
  qyv::fb::Query q(QString(), &db, &t);
  QElapsedTimer timer;
  timer.start();
  t.start();
  const QString sql = QStringLiteral("INSERT INTO B (ID, CODE, NAME, AMOUNT, D) VALUES (:ID, :CODE, :NAME, :AMOUNT, :D)");
  const Variant day = Variant::fromDate(QDate(2015, 3, 31));
  for (int i = 1; i <= rows; ++i) {
    q.setSql(sql);
    q.setParam(QStringLiteral("ID"), qint64(i));
    q.setParam(QStringLiteral("CODE"), QString::number(i));
    q.setParam(QStringLiteral("NAME"), nameOf(i));
    q.setParam(QStringLiteral("AMOUNT"), i * 0.25);
    q.setParam(QStringLiteral("D"), day);
    q.execQuery();
  }
  t.commit();
  return timer.elapsed();
}

qint64 moduleInserts(const QString& path, int rows) {
  TdmDB dm;
  dm.IBDatabaseMain.setDatabaseName(path);
  if (!dm.ConnectDB()) throw qyv::fb::Error(dm.GetLastError());
  QElapsedTimer timer;
  timer.start();
  dm.NoStartEndTransaction = true;
  dm.IBTransactionExecute.start();
  const Variant day = Variant::fromDate(QDate(2015, 3, 31));
  for (int i = 1; i <= rows; ++i) {
    if (!dm.ExecStatement(QStringLiteral("INSERT INTO B (ID, CODE, NAME, AMOUNT, D) VALUES (:ID, :CODE, :NAME, :AMOUNT, :D)"),
                          {{"ID", qint64(i)}, {"CODE", QString::number(i)}, {"NAME", nameOf(i)}, {"AMOUNT", i * 0.25}, {"D", day}}))
      throw qyv::fb::Error(dm.GetLastError());
  }
  dm.IBTransactionExecute.commit();
  dm.NoStartEndTransaction = false;
  return timer.elapsed();
}

qint64 browseFetch(const QString& path, int expected) {
  TdmDB dm;
  dm.IBDatabaseMain.setDatabaseName(path);
  if (!dm.ConnectDB()) throw qyv::fb::Error(dm.GetLastError());
  QElapsedTimer timer;
  timer.start();
  qyv::fb::Dataset* ds = dm.ExecBrowse(QStringLiteral("SELECT ID, CODE, NAME, AMOUNT, D FROM B ORDER BY ID"))->dataSet();
  const qint64 ms = timer.elapsed();
  if (ds->recordCount() != expected) throw qyv::fb::Error(QStringLiteral("browse fetched %1 rows").arg(ds->recordCount()));
  return ms;
}

qint64 isqlInserts(const QString& dir, const QString& path, int rows) {
  QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
  if (isql.isEmpty()) isql = QStandardPaths::findExecutable(QStringLiteral("isql"));
  if (isql.isEmpty()) return -1;
  const QString script = dir + QStringLiteral("/inserts.sql");
  {
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly)) return -1;
    QByteArray buf;
    for (int i = 1; i <= rows; ++i) {
      buf += "INSERT INTO B (ID, CODE, NAME, AMOUNT, D) VALUES (" + QByteArray::number(i) + ", '" + QByteArray::number(i) +
             "', '" + nameOf(i).toUtf8() + "', " + QByteArray::number(i * 0.25) + ", '2015-03-31');\n";
      if (buf.size() > (1 << 20)) { f.write(buf); buf.clear(); }
    }
    buf += "COMMIT;\n";
    f.write(buf);
  }
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  QElapsedTimer timer;
  timer.start();
  p.start(isql, {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-user"),
                 QStringLiteral("SYSDBA"), QStringLiteral("-i"), script, path});
  if (!p.waitForFinished(-1) || p.exitCode() != 0) {
    std::fprintf(stderr, "isql-fb failed: %s\n", p.readAll().constData());
    return -1;
  }
  return timer.elapsed();
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir tmp;
  if (!tmp.isValid()) return 1;
  // The embedded engine's lock and temp areas are private to this run.
  for (const char* sub : {"lock", "tmp"}) QDir(tmp.path()).mkpath(QString::fromLatin1(sub));
  qputenv("FIREBIRD_LOCK", (tmp.path() + QStringLiteral("/lock")).toUtf8());
  qputenv("FIREBIRD_TMP", (tmp.path() + QStringLiteral("/tmp")).toUtf8());
  QCoreApplication app(argc, argv);
  const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
  try {
    const QString a = createDb(tmp.path() + QStringLiteral("/layer.fdb"));
    report("inserts, prepared statement, one transaction", rows, layerInserts(a, rows));
    report("browse fetch of every row (data module)", rows, browseFetch(a, rows));
    const QString b = createDb(tmp.path() + QStringLiteral("/module.fdb"));
    report("inserts, data module command shape in a batch", rows, moduleInserts(b, rows));
    const QString c = createDb(tmp.path() + QStringLiteral("/isql.fdb"));
    const qint64 ms = isqlInserts(tmp.path(), c, rows);
    if (ms < 0) std::printf("isql-fb not available\n");
    else report("inserts, isql-fb script (embedded)", rows, ms);
  } catch (const qyv::fb::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
