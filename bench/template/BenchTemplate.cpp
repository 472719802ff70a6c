// bench_template [template.xls]: the whole open of a report as the entry
// controller does it when a report is chosen (SelectReport): the template
// found through the configuration and read into the grid, its shadow grid
// and the model, the stored values read into their cells and the formula
// cells recalculated; on embedded Firebird with a database built by our
// scripts in a private temporary folder, the report's input cells stored
// beforehand. Without a file, make_bench_template.py writes a template of
// 2,000 marked cells, 500 of them formulas.
// Beside it by turns, the peer: the same template's workbook read alone by
// the reader (TXLSFile::OpenFile), the part of the open that the workbook
// layer does. Medians of the rounds; the first open is printed apart.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>

#include <cstdio>

#include "../BenchDatabase.h"
#include "core/DBManager.h"
#include "core/Session.h"
#include "platform/xls/XLSFile.h"
#include "reports/InputControl.h"

namespace {

void build(const QString& path) {
  bench::BuildDatabase(path, [](qyv::fb::Database& db) {
    bench::RunScript(
        db, QLatin1String(bench::kEntryRows) +
                QStringLiteral(
                "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE) VALUES (100, '0503121', "
                "'Bench', 0, 0);"
                "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER, FILENAME) "
                "VALUES (1, 100, '2020-01-01', '2030-12-31', '001', 'bench_001.xls');"
                "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (100, 1);"));
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  bench::Folder dir;
  const QString file = dir.templates() + QStringLiteral("bench_001.xls");
  if (argc > 1) {
    QFile::copy(QString::fromLocal8Bit(argv[1]), file);
  } else if (bench::ProcessMs(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(QYV_SOURCE_DIR "/bench/template/make_bench_template.py"), file}) < 0) {
    return 1;
  }
  const QString path = dir.path() + QStringLiteral("/bench.fdb");
  build(path);

  TSession session;
  bench::EntrySession(session, dir.path());
  TdmDB dm;
  dmDB = &dm;
  if (!bench::Connect(dm, path)) return 1;

  QListWidget list;
  qyv::TAdvStringGrid grid, shadow;
  TInputControl c(&list, &grid, &shadow);
  list.setCurrentRow(0);
  // The report's values stored as the entry window saves them.
  QElapsedTimer t;
  t.start();
  if (!c.SelectReport(false)) {
    std::fprintf(stderr, "%s\n", qPrintable(c.GetLastError()));
    return 1;
  }
  const double first = bench::MsSince(t);
  const QList<TField> inputs = c.Model.FieldList.FUserFieldList;
  for (const TField& f : inputs) {
    grid.SetCells(f.Col, f.Row, grid.FormatFloat(f.Index * 1.5));
    c.UpdateCurrentFieldValue(f.Col, f.Row);
  }
  if (!c.WriteDataToDB()) {
    std::fprintf(stderr, "%s\n", qPrintable(c.GetLastError()));
    return 1;
  }

  const auto open = [&] {
    QElapsedTimer timer;
    timer.start();
    return c.SelectReport(false) ? bench::MsSince(timer) : -1.0;
  };
  const auto read = [&] {
    QElapsedTimer timer;
    timer.start();
    qyv::TXLSFile x;
    return x.OpenFile(file) ? bench::MsSince(timer) : -1.0;
  };
  bench::Medians m;
  if (!bench::ByTurns(bench::kRounds, open, read, m)) return 1;
  const int formulas = c.Model.FieldList.FAutoFieldList.size();
  int stored = 0;
  for (const TField& f : c.Model.FieldList.FUserFieldList)
    if (!grid.Cells(f.Col, f.Row).isEmpty()) ++stored;
  std::printf("template: %d input cells (%d shown with their stored values), %d formula cells, %lld bytes; "
              "the first open without stored values %.1f ms\n",
              static_cast<int>(inputs.size()), stored, formulas, static_cast<long long>(QFileInfo(file).size()),
              first);
  bench::Row(QStringLiteral("template: open of a report (template, stored values, formulas)"),
             QStringLiteral("SelectReport"), m.ours, QStringLiteral("the workbook read alone"), m.peer);
  dm.DisconnectDB();
  dmDB = nullptr;
  gSession = nullptr;
  return 0;
}
