// bench_entry: saving reports through the entry controller (WriteDataToDB),
// on embedded Firebird with a database built by our scripts in a private
// temporary folder, with forced writes as the program runs:
//   - a report of 5,000 single cells (the first save creates the cell
//     definitions; then saves of the same report again),
//   - a report of 2,000 lines of one group,
// each beside its peers in the same run: the raw rate of one prepared INSERT
// of as many rows, in one transaction, into the same table (its keys and
// indexes) and into a table of the same columns without keys.
// Reported: rows per second of the first save, then of further saves and
// of the peer taken by turns (median and best of the runs), and the save's
// share of the raw rate.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/base/AppPath.h"
#include "reports/InputControl.h"
#include "../BenchDatabase.h"

using qyv::Variant;

namespace {

constexpr int kRuns = 9;
constexpr int kCells = 5000, kLines = 2000;

void build(const QString& path) {
  bench::BuildDatabase(path, [](qyv::fb::Database& db) {
    bench::RunScript(
        db,
        QStringLiteral(
            "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (1, '0101000100000000', 'Bench', 2);"
            "INSERT INTO REPORTSETS (ID, CATELNAME) VALUES (1, 'Bench');"
            "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE) VALUES (100, '0503100', 'A "
            "cells', 0, 0);"
            "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, SELECTCOLS) VALUES (101, "
            "'0503101', 'B lines', 1, 0, 'FLD_NUMGROUP,FLD_NUMSTR,FLD_KOSGU,FLD_SUM1,FLD_SUM2,FLD_SUM3,FLD_SUM4,"
            "FLD_SUM5,FLD_SUM6,FLD_SUM7,FLD_SUM8,FLD_STR1');"
            "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER, FILENAME) VALUES (100, 100, "
            "'2020-01-01', '2030-12-31', '001', 'cells_001.xls');"
            "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER, FILENAME) VALUES (101, 101, "
            "'2020-01-01', '2030-12-31', '001', 'lines_001.xls');"
            "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (100, 1);"
            "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (101, 1);"
            "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (1, '211', 'K', 1);"
            "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (2, '221', 'K', 1);"
            "CREATE TABLE BARE_CELLS (ID_FORMHEADER BIGINT, ID_FORMMETA BIGINT, VALUESTR VARCHAR(4000), VALUEINT "
            "INTEGER, VALUEFLT DOUBLE PRECISION);"
            "CREATE TABLE BARE_LINES (ID_FORMHEADER BIGINT, ID_FORMMETA BIGINT, NUM_GROUP INTEGER, NUM_STR INTEGER, "
            "ID_KOSGU BIGINT, SUM1 DOUBLE PRECISION, SUM2 DOUBLE PRECISION, SUM3 DOUBLE PRECISION, SUM4 DOUBLE "
            "PRECISION, SUM5 DOUBLE PRECISION, SUM6 DOUBLE PRECISION, SUM7 DOUBLE PRECISION, SUM8 DOUBLE PRECISION, "
            "STR1 VARCHAR(255));"));
  });
}

double msSince(QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

void report(const QString& what, int rows, double ms) {
  std::printf("%-56s %6d rows %9.1f ms %10.0f rows/s\n", qPrintable(what), rows, ms, rows / (ms / 1000.0));
}

// The saves after the first beside the peers: medians and the best runs.
void compare(const char* what, const char* table, int rows, const std::vector<double>& saves,
             const std::vector<double>& raw, const std::vector<double>& bare) {
  const QString w = QString::fromUtf8(what);
  const QString t = QLatin1String(table);
  auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  report(QStringLiteral("WriteDataToDB, %1, saved again (median)").arg(w), rows, bench::Median(saves));
  report(QStringLiteral("peer: prepared INSERT into %1 (median)").arg(t), rows, bench::Median(raw));
  report(QStringLiteral("peer: the same into a table without keys (median)"), rows, bench::Median(bare));
  report(QStringLiteral("WriteDataToDB, %1, saved again (best)").arg(w), rows, best(saves));
  report(QStringLiteral("peer: prepared INSERT into %1 (best)").arg(t), rows, best(raw));
  report(QStringLiteral("peer: the same into a table without keys (best)"), rows, best(bare));
  std::printf("  %s saved at %.2f of the raw rate into %s, %.2f of the rate without keys (medians)\n", what,
              bench::Median(raw) / bench::Median(saves), table, bench::Median(bare) / bench::Median(saves));
}

// The peer: one prepared INSERT of `rows` rows into a header of their own,
// in one transaction, as the data layer runs it.
double rawInserts(TdmDB& dm, const QString& sql, int rows, const std::function<void(qyv::fb::Query&, int)>& bind) {
  qyv::fb::Transaction tra(QString(), &dm.IBDatabaseMain);
  qyv::fb::Query q(QString(), &dm.IBDatabaseMain, &tra);
  QElapsedTimer t;
  t.start();
  tra.start();
  q.setSql(sql);
  for (int i = 0; i < rows; ++i) {
    bind(q, i);
    q.execQuery();
  }
  tra.commit();
  return msSince(t);
}

// A header of the peers: another period of the report each time.
qint64 scratchHeader(TdmDB& dm, qint64 report) {
  static int month = 0;
  return dm.FormHeaders_Syn(1, report, Variant::dayNumberOf(QDate(2010, 1, 1).addMonths(++month)), 5, 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  qputenv("FIREBIRD_LOCK", (dir.path() + QStringLiteral("/lock")).toLocal8Bit());
  qputenv("FIREBIRD_TMP", dir.path().toLocal8Bit());
  const QString path = dir.path() + QStringLiteral("/bench.fdb");
  build(path);
  QDir().mkpath(dir.path() + QStringLiteral("/TEMPLATES"));
  for (const char* f : {"cells_001.xls", "lines_001.xls"})
    QFile::copy(QStringLiteral(QYV_BENCH_TEMPLATES "/") + QString::fromLatin1(f),
                dir.path() + QStringLiteral("/TEMPLATES/") + QString::fromLatin1(f));
  gAppExeName = dir.path() + QStringLiteral("/qyv");

  TSession session;
  session.TemplatesDir = QStringLiteral("TEMPLATES/");
  session.OrganizationId = 1;
  session.ReportSetId = 1;
  session.MonthStr = QStringLiteral("03");
  session.YearStr = QStringLiteral("2024");
  gSession = &session;
  TdmDB dm;
  dmDB = &dm;
  dm.IBDatabaseMain.setDatabaseName(path);
  if (!dm.ConnectDB()) {
    std::fprintf(stderr, "%s\n", qPrintable(dm.GetLastError()));
    return 1;
  }

  QListWidget list;
  qyv::TAdvStringGrid grid, shadow;
  TInputControl c(&list, &grid, &shadow);

  // ---- single cells
  list.setCurrentRow(0);
  if (!c.SelectReport(false)) {
    std::fprintf(stderr, "%s\n", qPrintable(c.GetLastError()));
    return 1;
  }
  for (const TField& f : QList<TField>(c.Model.FieldList.FUserFieldList)) {
    grid.SetCells(f.Col, f.Row, grid.FormatFloat(f.Index * 1.5));
    c.UpdateCurrentFieldValue(f.Col, f.Row);
  }
  // the first save creates the cell definitions
  QElapsedTimer t;
  t.start();
  if (!c.WriteDataToDB()) return 1;
  report("WriteDataToDB, 5,000 single cells, first save", kCells, msSince(t));
  std::vector<qint64> metaIds;
  dm.ExecCommandRead(Variant(0), QStringLiteral("SELECT ID FROM FORMMETA WHERE ID_REPORT = 100 ORDER BY ID"), {},
                     [&](qyv::fb::Query& q) {
                       for (; !q.eof(); q.next()) metaIds.push_back(q.field(0).toInt64());
                       return Variant(1);
                     });
  // then saves and the peer by turns, so that both meet the same load
  std::vector<double> saves, raw, bare;
  const QString cellsInsert = QStringLiteral(
      "INSERT INTO %1 (ID_FORMHEADER, ID_FORMMETA, VALUESTR, VALUEINT, VALUEFLT) VALUES (:H, :M, :S, :I, :F)");
  for (int run = 0; run < kRuns; ++run) {
    t.restart();
    if (!c.WriteDataToDB()) return 1;
    saves.push_back(msSince(t));
    const qint64 header = scratchHeader(dm, 100);
    const auto bind = [&](qyv::fb::Query& q, int i) {
      q.setParam(QStringLiteral("H"), Variant(header));
      q.setParam(QStringLiteral("M"), Variant(metaIds[static_cast<size_t>(i)]));
      q.setParam(QStringLiteral("S"), Variant(grid.FormatFloat((i + 1) * 1.5)));
      q.setParam(QStringLiteral("I"), Variant(0));
      q.setParam(QStringLiteral("F"), Variant((i + 1) * 1.5));
    };
    raw.push_back(rawInserts(dm, cellsInsert.arg(QLatin1String("FORMDATA")), kCells, bind));
    bare.push_back(rawInserts(dm, cellsInsert.arg(QLatin1String("BARE_CELLS")), kCells, bind));
  }
  compare("5,000 single cells", "FORMDATA", kCells, saves, raw, bare);

  // ---- lines
  list.setCurrentRow(1);
  if (!c.SelectReport(false)) {
    std::fprintf(stderr, "%s\n", qPrintable(c.GetLastError()));
    return 1;
  }
  TFieldMRList& lines = c.Model.FieldMRList;
  lines.FFieldMRList.clear();
  for (int i = 1; i <= kLines; ++i) {
    TFieldMR r;
    r[FLD_NUMGROUP] = Variant(1.0);
    r[FLD_NUMSTR] = Variant(double(i));
    r[FLD_KOSGU] = Variant(qint64(1 + i % 2));
    for (int s = FLD_SUM1; s <= FLD_SUM8; ++s) r[s] = Variant(i * 0.25 + s);
    r[FLD_STR1] = Variant(QStringLiteral("строка %1").arg(i));
    lines.SetKeys(r);
    lines.FFieldMRList.append(r);
  }
  t.restart();
  if (!c.WriteDataToDB()) return 1;
  report("WriteDataToDB, 2,000 lines, first save", kLines, msSince(t));
  const qint64 groupMeta =
      dm.ExecCommand(qint64(0), QStringLiteral("SELECT ID FROM FORMMETA WHERE ID_REPORT = 101")).toInt64();
  saves.clear();
  raw.clear();
  bare.clear();
  const QString linesInsert = QStringLiteral(
      "INSERT INTO %1 (ID_FORMHEADER, ID_FORMMETA, NUM_GROUP, NUM_STR, ID_KOSGU, SUM1, SUM2, SUM3, SUM4, SUM5, SUM6, "
      "SUM7, SUM8, STR1) VALUES (:H, :M, 1, :N, :K, :S1, :S2, :S3, :S4, :S5, :S6, :S7, :S8, :T)");
  for (int run = 0; run < kRuns; ++run) {
    t.restart();
    if (!c.WriteDataToDB()) return 1;
    saves.push_back(msSince(t));
    const qint64 header = scratchHeader(dm, 101);
    const auto bind = [&](qyv::fb::Query& q, int i) {
      const TFieldMR& r = lines.FFieldMRList.at(i);
      q.setParam(QStringLiteral("H"), Variant(header));
      q.setParam(QStringLiteral("M"), Variant(groupMeta));
      q.setParam(QStringLiteral("N"), Variant(i + 1));
      q.setParam(QStringLiteral("K"), Variant(r[FLD_KOSGU].toInt64()));
      for (int s = 1; s <= 8; ++s) q.setParam(QStringLiteral("S%1").arg(s), Variant(r[FLD_SUM1 + s - 1].toDouble()));
      q.setParam(QStringLiteral("T"), r[FLD_STR1]);
    };
    raw.push_back(rawInserts(dm, linesInsert.arg(QLatin1String("FORMDATAMR")), kLines, bind));
    bare.push_back(rawInserts(dm, linesInsert.arg(QLatin1String("BARE_LINES")), kLines, bind));
  }
  compare("2,000 lines", "FORMDATAMR", kLines, saves, raw, bare);

  dm.DisconnectDB();
  dmDB = nullptr;
  gSession = nullptr;
  return 0;
}
