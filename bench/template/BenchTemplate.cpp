// bench_template [template.xls]: opening a template as a report window does,
// on embedded Firebird with a database built by our scripts in a private
// temporary folder: the template found through the configuration and read
// into the grid, its shadow grid and the model, then its formula cells
// recalculated. Without a file, make_bench_template.py writes one of 2,000
// marked cells, 500 of them formulas.
// Reported: the first open and the median of further opens, split into
//   read   the workbook imported into the grid and the shadow grid, the
//          directives, the configuration lookups,
//   model  the cell scan into the model,
//   recalc the recalculation passes;
// beside the peer, the bare parse of the same workbook by the reader.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/base/AppPath.h"
#include "platform/xls/XLSFile.h"
#include "reports/Formula.h"
#include "reports/TemplateReader.h"
#include "../BenchDatabase.h"

namespace {

constexpr int kRuns = 10;

void build(const QString& path) {
  bench::BuildDatabase(path, [](qyv::fb::Database& db) {
    bench::RunScript(db, QStringLiteral("INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (100, "
                                        "'0503121', 'Bench', 0);"
                                        "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER, FILENAME) "
                                        "VALUES (1, 100, '2020-01-01', '2030-12-31', '001', 'bench_001.xls');"));
  });
}

struct Times {
  double read = 0, model = 0, recalc = 0;
  int passes = 0;
  double total() const { return read + model + recalc; }
};

double ms(QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// One open: LoadTemplate, then the scan timed again on its own over a fresh
// import of the same sheet (read is the rest of the load), then the
// recalculation.
Times openOnce(int* cells, int* formulas) {
  TReportModel model;
  model.Activate();
  qyv::TAdvStringGrid grid, shadow;
  TTemplateReader reader;
  Times t;
  QElapsedTimer timer;
  timer.start();
  if (!reader.LoadTemplate(100, QDate(2024, 3, 1), grid, shadow, model.FieldList, model.RepHeader)) {
    std::fprintf(stderr, "%s\n", qPrintable(reader.FLastError));
    std::exit(1);
  }
  const double load = ms(timer);

  qyv::TAdvStringGrid again;
  TFieldList fields;
  TRepHeader header = model.RepHeader;
  reader.FExcelIO.AdvStringGrid = &again;
  reader.FExcelIO.XLSImport(reader.FFileName, reader.FActiveSheet);
  timer.restart();
  reader.ReadTemplateFromXLS(again, shadow, fields, header);
  t.model = ms(timer);
  t.read = load - t.model;

  timer.restart();
  t.passes = RecalcAutoFields(grid);
  t.recalc = ms(timer);

  int n = model.FieldList.FUserFieldList.size() + model.FieldList.FAutoFieldList.size();
  int f = model.FieldList.FAutoFieldList.size();
  for (const TGrp& g : model.RepHeader.FGrpList) {
    n += g.UserFieldList.size() + g.AutoFieldList.size();
    f += g.AutoFieldList.size();
    for (const TTotal& x : g.Totals) {
      n += x.AutoFieldList.size();
      f += x.AutoFieldList.size();
    }
  }
  *cells = n;
  *formulas = f;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  qputenv("FIREBIRD_LOCK", (dir.path() + QStringLiteral("/lock")).toLocal8Bit());
  qputenv("FIREBIRD_TMP", dir.path().toLocal8Bit());
  const QString templates = dir.path() + QStringLiteral("/TEMPLATES/");
  QDir().mkpath(templates);
  const QString file = templates + QStringLiteral("bench_001.xls");
  if (argc > 1) {
    QFile::copy(QString::fromLocal8Bit(argv[1]), file);
  } else if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                               {QStringLiteral(QYV_SOURCE_DIR "/bench/template/make_bench_template.py"), file}) != 0) {
    std::fprintf(stderr, "make_bench_template.py failed\n");
    return 1;
  }
  const QString path = dir.path() + QStringLiteral("/bench.fdb");
  build(path);

  gAppExeName = dir.path() + QStringLiteral("/qyv");
  TSession session;
  session.TemplatesDir = QStringLiteral("TEMPLATES/");
  gSession = &session;
  TdmDB dm;
  dmDB = &dm;
  dm.IBDatabaseMain.setDatabaseName(path);
  if (!dm.ConnectDB()) {
    std::fprintf(stderr, "%s\n", qPrintable(dm.GetLastError()));
    return 1;
  }

  int cells = 0, formulas = 0;
  const Times first = openOnce(&cells, &formulas);
  std::vector<double> read, model, recalc, total, peer;
  for (int i = 0; i < kRuns; ++i) {
    const Times t = openOnce(&cells, &formulas);
    read.push_back(t.read);
    model.push_back(t.model);
    recalc.push_back(t.recalc);
    total.push_back(t.total());
    QElapsedTimer timer;
    timer.start();
    qyv::TXLSFile x;
    x.OpenFile(file);
    peer.push_back(ms(timer));
  }
  std::printf("template: %d marked cells, %d formula cells, %lld bytes; embedded Firebird; %d passes\n", cells,
              formulas, static_cast<long long>(QFileInfo(file).size()), first.passes);
  std::printf("%-58s %10s %10s\n", "", "first ms", "median ms");
  std::printf("%-58s %10.1f %10.1f\n", "read (workbook into grid and shadow, directives, lookups)", first.read,
              bench::Median(read));
  std::printf("%-58s %10.1f %10.1f\n", "model (cell scan)", first.model, bench::Median(model));
  std::printf("%-58s %10.1f %10.1f\n", "recalculation", first.recalc, bench::Median(recalc));
  std::printf("%-58s %10.1f %10.1f\n", "open in all", first.total(), bench::Median(total));
  std::printf("%-58s %10s %10.1f\n", "peer: one bare parse of the workbook (TXLSFile::OpenFile)", "",
              bench::Median(peer));
  dm.DisconnectDB();
  dmDB = nullptr;
  gSession = nullptr;
  return 0;
}
