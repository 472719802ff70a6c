// bench_reportdata [institutions] [cells]: times, on embedded Firebird with a
// database built by our scripts in a private temporary folder, of
//   - saving a report of 5,000 single cells in one batch,
//   - merging 2,000 multi-row lines by key into a sheet that holds them,
//     beside the plain save of the same lines, by turns (medians),
//   - TotalData_GetAll over 1,000 subordinate institutions of 500 cells each.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

#include "core/DBManager.h"
#include "../BenchDatabase.h"
#include "../BenchTable.h"

using qyv::Variant;

namespace {

void report(const char* what, int rows, qint64 ms) {
  const double secs = ms / 1000.0;
  std::printf("%-58s %8d rows %9.3f s %12.0f rows/s\n", what, rows, secs, secs > 0 ? rows / secs : 0.0);
}

// Schema, catalogs and the tree: a superior with `orgs` subordinates, each
// holding one stored report of `cells` floating cells.
void build(const QString& path, int orgs, int cells) {
  bench::BuildDatabase(path, [&](qyv::fb::Database& db) {
    bench::RunScript(
        db,
        QStringLiteral("INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (100, '0503121', 'Cells', 0);"
                       "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (101, '0503169', 'Lines', 1);"
                       "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME) VALUES (1, '211', 'K');"
                       "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME) VALUES (1, '0101000000000000', 'Top');"));
    bench::RunScript(
        db,
        QStringLiteral(
            "SET TERM ^ ;"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE H BIGINT; BEGIN "
            "  WHILE (I <= %2) DO BEGIN "
            "    INSERT INTO FORMMETA (ID, ID_REPORT, METACODE, METANAME, VALTYPE) VALUES (:I, 100, 'M' || :I, 'M', 2);"
            "    I = I + 1; END "
            "  I = 1; "
            "  WHILE (I <= %1) DO BEGIN "
            "    INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME) VALUES (:I + 1, '0101' || LPAD(:I, 4, '0') || "
            "'00000000', 'O');"
            "    H = :I + 10; "
            "    INSERT INTO FORMHEADERS (ID, ID_ORGANIZATION, ID_REPORT, PERIOD, ID_FIN, ORGTYPE) VALUES (:H, :I + "
            "1, 100, '2024-03-01', 1 + MOD(:I, 2), 1 + MOD(:I, 3));"
            "    INSERT INTO FORMDATA (ID_FORMHEADER, ID_FORMMETA, VALUEINT, VALUEFLT) SELECT :H, ID, 0, ID * 0.5 "
            "FROM FORMMETA WHERE ID_REPORT = 100;"
            "    I = I + 1; END "
            "END^"
            "SET TERM ; ^")
            .arg(orgs)
            .arg(cells));
    // The rows above took their ids by hand; the procedures take the next ones.
    bench::RunScript(
        db, QStringLiteral("ALTER SEQUENCE GEN_FORMMETA_ID RESTART WITH %1; ALTER SEQUENCE GEN_FORMHEADERS_ID RESTART "
                           "WITH %2; ALTER SEQUENCE GEN_ORGANIZATIONS_ID RESTART WITH %2;")
                .arg(cells + 10)
                .arg(orgs + 100));
  });
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int orgs = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1000;
  const int cells = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 500;
  bench::Folder dir;
  const QString path = dir.path() + QStringLiteral("/bench.fdb");
  QElapsedTimer t;
  t.start();
  build(path, orgs, cells);
  std::printf("database built in %.1f s (%d institutions x %d cells)\n", t.elapsed() / 1000.0, orgs, cells);

  TdmDB dm;
  if (!bench::Connect(dm, path)) return 1;
  const double march = Variant::dayNumberOf(QDate(2024, 3, 1));
  const auto batch = [&](const std::function<bool()>& work) {
    dm.NoStartEndTransaction = true;
    dm.IBTransactionExecute.start();
    const bool ok = work();
    if (ok)
      dm.IBTransactionExecute.commit();
    else
      dm.IBTransactionExecute.rollback();
    dm.NoStartEndTransaction = false;
    if (!ok) std::fprintf(stderr, "failed: %s\n", qPrintable(dm.GetLastError()));
    return ok;
  };

  // A report of 5,000 single cells, written as the entry controller saves it.
  const int nCells = 5000;
  for (int round = 0; round < 2; ++round) {
    t.restart();
    batch([&] {
      const qint64 h = dm.FormHeaders_Syn(1, 100, march, 1, 1);
      if (h < 0 || dm.FormData_RemAll(h) == -1) return false;
      for (int i = 1; i <= nCells; ++i)
        if (dm.FormMetaData_Syn(100, h, QStringLiteral("S%1").arg(i), QStringLiteral("Ячейка"), 2, QString(), 0,
                                i * 1.5) == -1)
          return false;
      return true;
    });
    report(round == 0 ? "save 5,000 single cells (new cell definitions)" : "save 5,000 single cells (again)", nCells,
           t.elapsed());
  }

  // 2,000 multi-row lines.
  const int nLines = 2000;
  const TFieldAttribEnumArray select{FLD_NUMGROUP, FLD_NUMSTR, FLD_KOSGU, FLD_STR1, FLD_SUM1, FLD_SUM2, FLD_SUM3};
  const auto lineOf = [](int i) {
    TFieldMR r;
    r[FLD_NUMGROUP] = 1;
    r[FLD_NUMSTR] = i;
    r[FLD_KOSGU] = qint64(1);
    r[FLD_STR1] = QStringLiteral("строка %1").arg(i);
    r[FLD_SUM1] = i * 1.0;
    r[FLD_SUM2] = i * 2.0;
    r[FLD_SUM3] = 0.5;
    return r;
  };
  // The plain save of the lines into an emptied sheet, and their merge by
  // key into the sheet that then holds them, by turns.
  const TFieldAttribEnumArray key{FLD_KOSGU, FLD_STR1};
  qint64 head = -1, group = -1;
  const auto plainSave = [&] {
    QElapsedTimer timer;
    timer.start();
    const bool ok = batch([&] {
      head = dm.FormHeaders_Syn(1, 101, march, 1, 1);
      if (head < 0 || dm.FormDataMR_RemAll(head) == -1) return false;
      for (int i = 1; i <= nLines; ++i)
        if ((group = dm.FormMetaDataMR_Syn(101, head, QStringLiteral("G1"), QStringLiteral("Группа"), 2, lineOf(i),
                                           select)) == -1)
          return false;
      return true;
    });
    return ok ? bench::MsSince(timer) : -1.0;
  };
  const auto merge = [&] {
    if (head < 0 && plainSave() < 0) return -1.0;  // the sheet that holds the lines
    QElapsedTimer timer;
    timer.start();
    const bool ok = batch([&] {
      for (int i = 1; i <= nLines; ++i)
        if (dm.FormDataMR_Syn(head, group, lineOf(i), select, key) == -1) return false;
      return true;
    });
    return ok ? bench::MsSince(timer) : -1.0;
  };
  // the same merge with the line's cell definition found by its code
  const auto mergeByCode = [&] {
    if (head < 0 && plainSave() < 0) return -1.0;
    QElapsedTimer timer;
    timer.start();
    const bool ok = batch([&] {
      for (int i = 1; i <= nLines; ++i)
        if (dm.FormMetaDataMR_SynExt(101, head, QStringLiteral("G1"), QStringLiteral("Группа"), 2, lineOf(i), select,
                                     key) == -1)
          return false;
      return true;
    });
    return ok ? bench::MsSince(timer) : -1.0;
  };
  bench::Medians m, byCode;
  if (!bench::ByTurns(bench::kRounds, merge, plainSave, m) ||
      !bench::ByTurns(bench::kRounds, mergeByCode, plainSave, byCode))
    return 1;
  const int held = dm.ExecCommand(qint64(0), QStringLiteral("SELECT COUNT(*) FROM FORMDATAMR WHERE ID_FORMHEADER = %1")
                                                 .arg(head))
                       .toInt();
  if (held != nLines) std::fprintf(stderr, "the sheet holds %d lines, not %d\n", held, nLines);
  bench::Row(QStringLiteral("reportdata: merge of 2,000 lines into a sheet of 2,000 (FormDataMR_Syn)"),
             QStringLiteral("merge"), m.ours, QStringLiteral("plain save of the lines"), m.peer);
  bench::Row(QStringLiteral("reportdata: merge of 2,000 lines into a sheet of 2,000 (FormMetaDataMR_SynExt)"),
             QStringLiteral("merge"), byCode.ours, QStringLiteral("plain save of the lines"), byCode.peer);

  // Consolidation over the tree.
  for (int round = 0; round < 2; ++round) {
    t.restart();
    qyv::fb::DataSource* src = dm.TotalData_GetAll(1, 100, march, 0, 0, QStringLiteral("0101%"));
    const int rows = src->dataSet()->recordCount();
    const qint64 ms = t.elapsed();
    if (rows != cells) std::fprintf(stderr, "unexpected %d rows: %s\n", rows, qPrintable(dm.GetLastError()));
    report(round == 0 ? "TotalData_GetAll, cell rows read (first run)" : "TotalData_GetAll, cell rows read (again)",
           orgs * cells, ms);
  }
  dm.DisconnectDB();
  return 0;
}
