// bench_db [rows]: inserting rows one statement at a time in one transaction
//   - through our statement layer (one prepared statement),
//   - through the data module's command shape inside a batch,
// each beside the peer by turns: the same rows by a bare prepared INSERT
// loop of the client library; every round on fresh databases in a private
// temporary folder. Also the browse fetch of every row (printed alone).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include "../BareClient.h"
#include "../BenchTable.h"
#include "core/DBManager.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/ScriptRunner.h"

using qyv::Variant;

namespace {

// Column types match the BareClient setters: BIGINT for setInt64, VARCHAR for setText, DOUBLE
// PRECISION for setDouble and DATE for setDate.
const char* kTable =
    "CREATE TABLE B (ID BIGINT NOT NULL PRIMARY KEY, CODE VARCHAR(20), NAME VARCHAR(100), AMOUNT DOUBLE PRECISION, D DATE)";
// Our layers bind by name; the bare peer uses positional ? markers in the same order.
const QString kInsert = QStringLiteral("INSERT INTO B (ID, CODE, NAME, AMOUNT, D) VALUES (:ID, :CODE, :NAME, :AMOUNT, :D)");
const QDate kDay(2015, 3, 31);

// Removing the file first gives each round an empty database. The path is returned so callers can
// build the database inline as an argument.
QString createDb(const QString& path) {
  QFile::remove(path);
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

// Non-Latin text makes every path pay for the CP1251 conversion of NAME.
QString nameOf(int i) { return QString::fromUtf8("Наименование строки %1").arg(i); }

// The timer starts after open, so connecting is not counted. Rows get IDs 1..rows, and the SQL
// text is set again before each row.
double layerInserts(const QString& path, int rows) {
  qyv::fb::Database db;
  db.setDatabaseName(path);
  db.open();
  qyv::fb::Transaction t(QString(), &db);
  qyv::fb::Query q(QString(), &db, &t);
  QElapsedTimer timer;
  timer.start();
  t.start();
  // The date value is built once, outside the timed loop.
  const Variant day = Variant::fromDate(kDay);
  for (int i = 1; i <= rows; ++i) {
    q.setSql(kInsert);
    q.setParam(QStringLiteral("ID"), qint64(i));
    q.setParam(QStringLiteral("CODE"), QString::number(i));
    q.setParam(QStringLiteral("NAME"), nameOf(i));
    q.setParam(QStringLiteral("AMOUNT"), i * 0.25);
    q.setParam(QStringLiteral("D"), day);
    q.execQuery();
  }
  t.commit();
  return bench::MsSince(timer);
}

// The flag is raised while this function itself starts and commits IBTransactionExecute, and is
// lowered afterwards. Failures are thrown as qyv::fb::Error, which main catches.
double moduleInserts(const QString& path, int rows) {
  TdmDB dm;
  dm.IBDatabaseMain.setDatabaseName(path);
  if (!dm.ConnectDB()) throw qyv::fb::Error(dm.GetLastError());
  QElapsedTimer timer;
  timer.start();
  dm.NoStartEndTransaction = true;
  dm.IBTransactionExecute.start();
  const Variant day = Variant::fromDate(kDay);
  for (int i = 1; i <= rows; ++i) {
    if (!dm.ExecStatement(kInsert, {{"ID", qint64(i)}, {"CODE", QString::number(i)}, {"NAME", nameOf(i)},
                                    {"AMOUNT", i * 0.25}, {"D", day}}))
      throw qyv::fb::Error(dm.GetLastError());
  }
  dm.IBTransactionExecute.commit();
  dm.NoStartEndTransaction = false;
  return bench::MsSince(timer);
}

// An attach failure returns -1, which ByTurns treats as a failed round. The bind index is 0-based,
// so it adds 1 to make the same rows as the other two paths: i = 0 gives ID 1, CODE "1", AMOUNT
// 0.25.
double bareInserts(const QString& path, int rows) {
  bench::BareClient bare;
  if (!bare.attach(path, QStringLiteral("SYSDBA"), QString())) return -1;
  return bare.insertLoop(QStringLiteral("INSERT INTO B (ID, CODE, NAME, AMOUNT, D) VALUES (?, ?, ?, ?, ?)"), rows,
                         [](const bench::BareClient::Message& m, int i) {
                           m.setInt64(0, i + 1);
                           m.setText(1, QString::number(i + 1));
                           m.setText(2, nameOf(i + 1));
                           m.setDouble(3, (i + 1) * 0.25);
                           m.setDate(4, kDay);
                         });
}

// Only the ExecBrowse call is timed; the row count is checked afterwards, and a mismatch throws.
double browseFetch(const QString& path, int expected) {
  TdmDB dm;
  dm.IBDatabaseMain.setDatabaseName(path);
  if (!dm.ConnectDB()) throw qyv::fb::Error(dm.GetLastError());
  QElapsedTimer timer;
  timer.start();
  qyv::fb::Dataset* ds = dm.ExecBrowse(QStringLiteral("SELECT ID, CODE, NAME, AMOUNT, D FROM B ORDER BY ID"))->dataSet();
  const double ms = bench::MsSince(timer);
  if (ds->recordCount() != expected) throw qyv::fb::Error(QStringLiteral("browse fetched %1 rows").arg(ds->recordCount()));
  return ms;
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
  // Defaults to 20000 rows; an argument that is not a number gives 0.
  const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
  const QString ours = tmp.path() + QStringLiteral("/ours.fdb"), peer = tmp.path() + QStringLiteral("/peer.fdb");
  try {
    // Two passes, statement layer first and then data module, each printing its own table row.
    for (const bool module : {false, true}) {
      bench::Medians m;
      const bool ok = bench::ByTurns(
          bench::kRounds,
          [&] { return module ? moduleInserts(createDb(ours), rows) : layerInserts(createDb(ours), rows); },
          [&] { return bareInserts(createDb(peer), rows); }, m);
      if (!ok) return 1;
      bench::Row(QStringLiteral("db: %1 inserts, one transaction, %2").arg(rows).arg(module ? "data module" : "statement layer"),
                 module ? QStringLiteral("TdmDB::ExecStatement") : QStringLiteral("qyv::fb::Query"), m.ours,
                 QStringLiteral("bare INSERT loop"), m.peer);
    }
    // After the loop, ours holds the last data-module round, so the browse must fetch exactly rows
    // records.
    std::printf("browse fetch of %d rows through the data module: %.1f ms\n", rows, browseFetch(ours, rows));
  } catch (const qyv::fb::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
