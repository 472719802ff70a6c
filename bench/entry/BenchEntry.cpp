// bench_entry: saving reports through the entry controller (WriteDataToDB)
// beside the raw rate of the client library, on the embedded engine and on a
// Firebird server that the benchmark starts (as the tests start one), each
// with a database built by our scripts and forced writes as the program runs:
//   - a report of 5,000 single cells (the first save creates the cell
//     definitions; the rounds save the same report again),
//   - a report of 2,000 lines of one group.
// The peer is a bare prepared INSERT loop on the client library (one
// prepare, N executes, one commit) of as many rows into the same table under
// a header of its own. The rounds take turns; the medians are reported, and
// the save's rate as a fraction of the raw one. Last, the save of the lines
// on the server by turns with the same save embedded.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>

#include <cstdio>
#include <memory>
#include <vector>

#include "../BareClient.h"
#include "../BenchDatabase.h"
#include "FbServer.h"
#include "core/DBManager.h"
#include "core/Session.h"
#include "reports/InputControl.h"

using qyv::Variant;

namespace {

constexpr int kCells = 5000, kLines = 2000;

void build(const QString& path) {
  bench::BuildDatabase(path, [](qyv::fb::Database& db) {
    bench::RunScript(
        db,
        QLatin1String(bench::kEntryRows) +
        QStringLiteral(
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
            "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (2, '221', 'K', 1);"));
  });
}

// A header of the peer's rows: another period of the report each time.
qint64 scratchHeader(TdmDB& dm, qint64 report) {
  static int month = 0;
  return dm.FormHeaders_Syn(1, report, Variant::dayNumberOf(QDate(2010, 1, 1).addMonths(++month)), 5, 2);
}

double timedSave(TInputControl& c) {
  QElapsedTimer t;
  t.start();
  return c.WriteDataToDB() ? bench::MsSince(t) : -1.0;
}

// The save's rounds by turns with the peer's; one table row.
bool compare(const QString& work, TInputControl& c, const std::function<double()>& peer) {
  bench::Medians m;
  if (!bench::ByTurns(bench::kRounds, [&c] { return timedSave(c); }, peer, m)) return false;
  bench::Row(work, QStringLiteral("WriteDataToDB"), m.ours, QStringLiteral("bare INSERT loop"), m.peer);
  std::printf("  %s: the save runs at %.2f of the raw rate\n", qPrintable(work), m.peer / m.ours);
  return true;
}

// One database with its data module, the peer's client and an entry
// controller on the report of lines; the saves of both reports measured.
struct Engine {
  QString where;
  TdmDB dm;
  bench::BareClient bare;
  QListWidget list;
  qyv::TAdvStringGrid grid, shadow;
  std::unique_ptr<TInputControl> c;

  bool open(const QString& dbName, const QString& password) {
    dmDB = &dm;
    if (!bench::Connect(dm, dbName, password) || !bare.attach(dbName, QStringLiteral("SYSDBA"), password)) return false;
    c = std::make_unique<TInputControl>(&list, &grid, &shadow);
    return true;
  }

  bool cells() {
    dmDB = &dm;
    list.setCurrentRow(0);
    if (!c->SelectReport(false)) {
      std::fprintf(stderr, "%s\n", qPrintable(c->GetLastError()));
      return false;
    }
    for (const TField& f : QList<TField>(c->Model.FieldList.FUserFieldList)) {
      grid.SetCells(f.Col, f.Row, grid.FormatFloat(f.Index * 1.5));
      c->UpdateCurrentFieldValue(f.Col, f.Row);
    }
    QElapsedTimer t;
    t.start();
    if (!c->WriteDataToDB()) return false;
    std::printf("%s: the first save of 5,000 cells (their definitions made): %.1f ms\n", qPrintable(where),
                bench::MsSince(t));
    std::vector<qint64> metaIds;
    dm.ExecCommandRead(Variant(0), QStringLiteral("SELECT ID FROM FORMMETA WHERE ID_REPORT = 100 ORDER BY ID"), {},
                       [&](qyv::fb::Query& q) {
                         for (; !q.eof(); q.next()) metaIds.push_back(q.field(0).toInt64());
                         return Variant(1);
                       });
    if (metaIds.size() != static_cast<size_t>(kCells)) return false;
    return compare(QStringLiteral("entry: save of 5,000 cells, %1").arg(where), *c, [&] {
      const qint64 header = scratchHeader(dm, 100);
      return bare.insertLoop(
          QStringLiteral("INSERT INTO FORMDATA (ID_FORMHEADER, ID_FORMMETA, VALUESTR, VALUEINT, VALUEFLT) "
                         "VALUES (?, ?, ?, ?, ?)"),
          kCells, [&](const bench::BareClient::Message& m, int i) {
            m.setInt64(0, header);
            m.setInt64(1, metaIds[static_cast<size_t>(i)]);
            m.setText(2, grid.FormatFloat((i + 1) * 1.5));
            m.setInt64(3, 0);
            m.setDouble(4, (i + 1) * 1.5);
          });
    });
  }

  // The report of lines opened and filled; it stays open for the saves.
  bool lines() {
    dmDB = &dm;
    list.setCurrentRow(1);
    if (!c->SelectReport(false)) {
      std::fprintf(stderr, "%s\n", qPrintable(c->GetLastError()));
      return false;
    }
    TFieldMRList& lines = c->Model.FieldMRList;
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
    QElapsedTimer t;
    t.start();
    if (!c->WriteDataToDB()) return false;
    std::printf("%s: the first save of 2,000 lines: %.1f ms\n", qPrintable(where), bench::MsSince(t));
    const qint64 groupMeta =
        dm.ExecCommand(qint64(0), QStringLiteral("SELECT ID FROM FORMMETA WHERE ID_REPORT = 101")).toInt64();
    return compare(QStringLiteral("entry: save of 2,000 lines, %1").arg(where), *c, [&] {
      const qint64 header = scratchHeader(dm, 101);
      return bare.insertLoop(
          QStringLiteral("INSERT INTO FORMDATAMR (ID_FORMHEADER, ID_FORMMETA, NUM_GROUP, NUM_STR, ID_KOSGU, SUM1, "
                         "SUM2, SUM3, SUM4, SUM5, SUM6, SUM7, SUM8, STR1) VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          kLines, [&](const bench::BareClient::Message& m, int i) {
            const TFieldMR& r = lines.FFieldMRList.at(i);
            m.setInt64(0, header);
            m.setInt64(1, groupMeta);
            m.setInt64(2, i + 1);
            m.setInt64(3, r[FLD_KOSGU].toInt64());
            for (int s = 0; s < 8; ++s) m.setDouble(static_cast<unsigned>(4 + s), r[FLD_SUM1 + s].toDouble());
            m.setText(12, r[FLD_STR1].toString());
          });
    });
  }

  double save() {
    dmDB = &dm;
    return timedSave(*c);
  }

  ~Engine() {
    c.reset();
    dm.DisconnectDB();
    if (dmDB == &dm) dmDB = nullptr;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  bench::Folder dir;
  for (const char* f : {"cells_001.xls", "lines_001.xls"})
    QFile::copy(QStringLiteral(QYV_BENCH_TEMPLATES "/") + QString::fromLatin1(f),
                dir.templates() + QString::fromLatin1(f));
  TSession session;
  bench::EntrySession(session, dir.path());

  const QString embedded = dir.path() + QStringLiteral("/bench.fdb");
  build(embedded);
  qyvtest::FbServer server;
  QString error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "no Firebird server: %s\n", qPrintable(error));
    return 1;
  }
  build(server.folder() + QStringLiteral("/bench.fdb"));
  bool ok = true;
  {
    Engine local, remote;
    local.where = QStringLiteral("embedded");
    remote.where = QStringLiteral("server");
    ok = local.open(embedded, QString()) &&
         remote.open(server.databaseName(QStringLiteral("bench.fdb")), server.password()) && local.cells() &&
         remote.cells() && local.lines() && remote.lines();
    // The same save on both engines by turns: what the server's round trips add.
    bench::Medians m;
    ok = ok && bench::ByTurns(bench::kRounds, [&] { return remote.save(); }, [&] { return local.save(); }, m);
    if (ok)
      bench::Row(QStringLiteral("entry: save of 2,000 lines, Firebird server beside the same save embedded"),
                 QStringLiteral("server"), m.ours, QStringLiteral("embedded"), m.peer);
  }
  gSession = nullptr;
  return ok ? 0 : 1;
}
