// bench_total [institutions] [folder]: a superior body's consolidation on
// embedded Firebird, with a database built by our scripts (in the folder
// given, kept, or in a private temporary one): `institutions` subordinates
// (1,000) each with a stored report of 500 floating cells of the template
// make_bench_total.py writes (100 formula cells over them), half of kind 2
// and half of kind 4 over three institution types, beside as many
// institutions of another tree and the body's own report, which the sums
// leave out.
// Timed, over all kinds and types, first run and the median of seven, by turns:
//   - the whole consolidation through the controller (template, constants,
//     the sums of the subordinates, formula cells),
//   - TotalData_GetAll alone through the data module,
//   - peer: the same statement, its values written in, run by isql-fb (the
//     time its statistics give: running and fetching, not connecting).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/SqlBuilders.h"
#include "core/base/AppPath.h"
#include "reports/TotalControl.h"
#include "../BenchDatabase.h"

using qyv::Variant;

namespace {

constexpr int kRuns = bench::kRounds;
const QDate kPeriod(2024, 3, 1);

// Institutions whose codes begin with `tree`, ids from `firstId`, each with
// a stored report of every cell.
QString storedTree(const char* tree, int firstId, int orgs) {
  return QStringLiteral(
             "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE H BIGINT; DECLARE O BIGINT; BEGIN "
             "  WHILE (I <= %1) DO BEGIN "
             "    O = %2 + :I; H = %2 + :I; "
             "    INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (:O, '%3' || LPAD(:I, 4, '0') || "
             "'00000000', 'O', 2);"
             "    INSERT INTO FORMHEADERS (ID, ID_ORGANIZATION, ID_REPORT, PERIOD, ID_FIN, ORGTYPE) VALUES (:H, :O, "
             "100, '2024-03-01', 2 + 2 * MOD(:I, 2), 1 + MOD(:I, 3));"
             "    INSERT INTO FORMDATA (ID_FORMHEADER, ID_FORMMETA, VALUEINT, VALUEFLT) SELECT :H, ID, 0, ID * 0.5 "
             "FROM FORMMETA WHERE ID_REPORT = 100;"
             "    I = I + 1; END "
             "END^")
      .arg(orgs)
      .arg(firstId)
      .arg(QString::fromLatin1(tree));
}

void build(const QString& path, int orgs) {
  bench::BuildDatabase(path, [orgs](qyv::fb::Database& db) {
    bench::RunScript(db, QStringLiteral(
                             "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE) VALUES (100, "
                             "'03121', 'Свод', 0, 0);"
                             "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER, FILENAME) VALUES "
                             "(1, 100, '2020-01-01', '2030-12-31', '001', 'total_001.xls');"
                             "INSERT INTO REPORTSETS (ID, CATELNAME) VALUES (1, 'Набор');"
                             "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (100, 1);"
                             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (1, "
                             "'0101000000000000', 'Главный распорядитель', 0);"));
    bench::RunScript(
        db, QStringLiteral("SET TERM ^ ;"
                           "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                           "  WHILE (I <= 500) DO BEGIN "
                           "    INSERT INTO FORMMETA (ID, ID_REPORT, METACODE, METANAME, VALTYPE) VALUES (:I, 100, "
                           "'UF_' || :I, 'UF_' || :I, 2);"
                           "    I = I + 1; END "
                           "  INSERT INTO FORMHEADERS (ID, ID_ORGANIZATION, ID_REPORT, PERIOD, ID_FIN, ORGTYPE) "
                           "VALUES (1, 1, 100, '2024-03-01', 2, 2);"
                           "  INSERT INTO FORMDATA (ID_FORMHEADER, ID_FORMMETA, VALUEINT, VALUEFLT) SELECT 1, ID, 0, "
                           "1000000 FROM FORMMETA WHERE ID_REPORT = 100;"
                           "END^") +
                storedTree("0101", 10, orgs) + storedTree("0102", 10 + orgs, orgs) + QStringLiteral("SET TERM ; ^"));
    bench::RunScript(db, QStringLiteral("ALTER SEQUENCE GEN_FORMMETA_ID RESTART WITH 1000; ALTER SEQUENCE "
                                        "GEN_FORMHEADERS_ID RESTART WITH %1; ALTER SEQUENCE GEN_ORGANIZATIONS_ID "
                                        "RESTART WITH %1;")
                             .arg(2 * orgs + 100));
  });
}

// The statement with its values written in, as isql runs it.
QString literalStatement() {
  SqlBuild::HeaderScope s;
  s.organizationId = 1;
  s.reportId = 100;
  s.period = Variant::dayNumberOf(kPeriod);
  s.finId = 0;
  s.orgType = 0;
  s.mask = QStringLiteral("0101%");
  SqlBuild::Statement st = SqlBuild::totalDataAll(s);
  std::sort(st.params.begin(), st.params.end(),
            [](const SqlBuild::Param& a, const SqlBuild::Param& b) { return a.name.size() > b.name.size(); });
  for (const SqlBuild::Param& p : st.params) {
    QString v;
    if (p.typeCode == 7) v = QStringLiteral("DATE '%1'").arg(kPeriod.toString(Qt::ISODate));
    else if (p.typeCode == 256) v = QLatin1Char('\'') + p.value.toString() + QLatin1Char('\'');
    else v = p.value.toString();
    st.sql.replace(QLatin1Char(':') + p.name, v);
  }
  return st.sql;
}

// The same sums grouped by the cell texts over every stored value, as the
// statement was first written; only to show what the grouping by id saves.
QString textGroupedStatement() {
  return QStringLiteral(
      "SELECT '0' VALUESTR, SUM(VALUEINT) VALUEINT, SUM(VALUEFLT) VALUEFLT, METACODE, METANAME, VALTYPE, "
      "MIN(ID_FORMMETA) ID_FORMMETA FROM (SELECT D.VALUESTR, D.VALUEINT, D.VALUEFLT, M.METACODE, M.METANAME, "
      "M.VALTYPE, D.ID_FORMMETA FROM FORMDATA D JOIN FORMMETA M ON D.ID_FORMMETA = M.ID JOIN FORMHEADERS H ON "
      "D.ID_FORMHEADER = H.ID WHERE (0 = 0 or H.ORGTYPE = 0) and H.ID_ORGANIZATION IN (SELECT ID FROM "
      "ORGANIZATIONS WHERE ORGCODE like '0101%' and ID <> 1) and H.ID_REPORT = 100 and H.PERIOD = DATE "
      "'2024-03-01' and (CAST(0 AS BIGINT) = 0 or H.ID_FIN = 0)) GROUP BY METACODE, METANAME, VALTYPE");
}

// The statement's own time as isql-fb reports it (SET STATS: run and fetch,
// without starting and connecting); -1 when isql-fb is missing or fails.
double isqlRun(const QString& dir, const QString& path, const QString& sql) {
  const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
  if (isql.isEmpty()) return -1;
  const QString file = dir + QStringLiteral("/total.sql");
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly)) return -1;
  f.write("SET HEADING OFF;\nSET STATS ON;\n" + sql.toUtf8() + ";\n");
  f.close();
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(isql, {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-user"),
                 QStringLiteral("SYSDBA"), QStringLiteral("-i"), file, path});
  const bool ran = p.waitForFinished(-1) && p.exitCode() == 0;
  const QString out = QString::fromUtf8(p.readAll());
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Elapsed time= *([0-9.]+) sec")).match(out);
  if (!ran || !m.hasMatch()) {
    std::fprintf(stderr, "isql-fb failed: %s\n", qPrintable(out));
    return -1;
  }
  // each row names its cell twice (code and name)
  if (out.count(QLatin1String("UF_")) != 1000) std::fprintf(stderr, "isql-fb gave %s\n", qPrintable(out.left(400)));
  return m.captured(1).toDouble() * 1000;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int orgs = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1000;
  bench::Folder tmp;
  const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
  QDir().mkpath(dir + QStringLiteral("/TEMPLATES"));
  if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(QYV_SOURCE_DIR "/bench/total/make_bench_total.py"),
                         dir + QStringLiteral("/TEMPLATES/total_001.xls")}) != 0) {
    std::fprintf(stderr, "make_bench_total.py failed\n");
    return 1;
  }
  const QString path = dir + QStringLiteral("/total.fdb");
  QElapsedTimer t;
  t.start();
  if (!QFile::exists(path)) build(path, orgs);
  std::printf("database ready in %.1f s: %d subordinates x 500 cells, as many institutions elsewhere\n",
              t.elapsed() / 1000.0, orgs);

  gAppExeName = dir + QStringLiteral("/qyv");
  TSession session;
  session.TemplatesDir = QStringLiteral("TEMPLATES/");
  session.ReportSetId = 1;
  session.OrganizationId = 1;
  gSession = &session;
  TdmDB dm;
  dmDB = &dm;
  dm.IBDatabaseMain.setDatabaseName(path);

  // The embedded engine of this process and that of isql-fb do not share a
  // database: each side runs while the other is disconnected.
  std::vector<double> whole, sums, peer;
  double firstWhole = 0, firstSums = 0, firstPeer = 0;
  QString check;
  for (int run = 0; run <= kRuns; ++run) {
    const double p = isqlRun(tmp.path(), path, literalStatement());
    if (!dm.ConnectDB()) {
      std::fprintf(stderr, "%s\n", qPrintable(dm.GetLastError()));
      return 1;
    }
    qyv::TAdvStringGrid grid, shadow;
    t.restart();
    TTotalControl c(nullptr, &grid, &shadow, -1, kPeriod);
    c.SelectSheet(1, 0);  // past the only sheet: all kinds of support
    const double w = t.nsecsElapsed() / 1e6;
    if (!c.ReportOpened()) {
      std::fprintf(stderr, "not opened: %s\n", qPrintable(c.GetLastError()));
      return 1;
    }
    check = grid.Cells(1, 1) + QStringLiteral(" / ") + grid.Cells(6, 1);

    t.restart();
    dm.LinkData(QStringLiteral("Alter2"));
    const int rows = dm.TotalData_GetAll(1, 100, Variant::dayNumberOf(kPeriod), 0, 0, QStringLiteral("0101%"))
                         ->dataSet()
                         ->recordCount();
    dm.UnlinkData();
    const double s = t.nsecsElapsed() / 1e6;
    if (rows != 500) std::fprintf(stderr, "TotalData_GetAll gave %d rows: %s\n", rows, qPrintable(dm.GetLastError()));
    dm.DisconnectDB();
    if (run == 0) {
      firstWhole = w;
      firstSums = s;
      firstPeer = p;
    } else {
      whole.push_back(w);
      sums.push_back(s);
      peer.push_back(p);
    }
  }
  dmDB = nullptr;
  gSession = nullptr;
  const double textGrouped = isqlRun(tmp.path(), path, textGroupedStatement());

  std::printf("first line of the grid (UF_1 / its row's formula): %s\n", qPrintable(check));
  std::printf("%-62s %10s %10s\n", "", "first ms", "median ms");
  std::printf("%-62s %10.1f %10.1f\n", "consolidation through the controller (open, sums, formulas)", firstWhole,
              bench::Median(whole));
  std::printf("%-62s %10.1f %10.1f\n", "TotalData_GetAll alone (data module)", firstSums, bench::Median(sums));
  std::printf("%-62s %10.1f %10.1f\n", "peer: the statement run by isql-fb (its SET STATS time)", firstPeer,
              bench::Median(peer));
  std::printf("%-62s %10.1f\n", "isql-fb: the sums grouped by the cell texts (one run)", textGrouped);
  bench::Row(QStringLiteral("total: consolidation of %1 subordinates x 500 cells").arg(orgs),
             QStringLiteral("TTotalControl"), bench::Median(whole), QStringLiteral("its statement in isql-fb"),
             bench::Median(peer));
  bench::Row(QStringLiteral("total: TotalData_GetAll over %1 subordinates").arg(orgs), QStringLiteral("data module"),
             bench::Median(sums), QStringLiteral("its statement in isql-fb"), bench::Median(peer));
  return 0;
}
