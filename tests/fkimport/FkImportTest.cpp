// The Treasury text import of the import controller: the structure check,
// the log groups, the pairing of files with reports, the round trip of the
// program's own export into another database, and the files it rejects.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include <memory>

#include <sys/resource.h>

#include "ModalSteps.h"
#include "QtPrinters.h"
#include "ShippedDatabase.h"
#include "RunWindows.h"
#include "ShippedFkData.h"
#include "TestSupport.h"
#include "core/Confirm.h"
#include "core/Logi.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "exchange/ExportFK.h"
#include "exchange/ImportControl.h"
#include "platform/Cp1251.h"
#include "platform/TempDir.h"

namespace {

using qyv::Variant;
using shippedfk::kOrg;

// The report name that the pairing list and the log's "Форма:" line show for form 0503127.
// Expected results below are built from it.
const QString kForm127 = QStringLiteral("Отчет об исполнении бюджета (ф. 0503127)");

// Reads a golden file, decodes it from Windows-1251 and turns CR LF into LF, so the tests can edit
// it with plain "\n". writeTreasury turns it back into the Treasury form.
QString golden(const QString& name) {
  return qyv::fromCp1251(qyvtest::readFile(QStringLiteral(QYV_FK_GOLDEN "/") + name))
      .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Writes a Treasury text as the Treasury programs do (Windows-1251, CR LF).
QString writeTreasury(const QString& dir, const QString& name, QString text) {
  // Callers pass text with LF only (golden strips the CRs), so every line ends in exactly one CR
  // LF after this.
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  // The returned path is what callers append "_01.04.2024" to when they fill FilesList.
  const QString path = dir + QLatin1Char('/') + name;
  // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function that returns
  // void.
  EXPECT_TRUE(qyvtest::writeFile(path, qyv::toCp1251(text)));
  return path;
}

// What the database holds for the institution, in a form that reads alike
// whether it was entered or imported: a Treasury file does not tell an empty
// sum or line code from 0, nor a missing catalog element from none.
QStringList stored() {
  // Builds ", COALESCE(D.SUM1, 0)" through ", COALESCE(D.SUM14, 0)"; for n = 3 the piece is ",
  // COALESCE(D.SUM3, 0)". A NULL sum and a zero then compare equal.
  QString sums;
  for (int n = 1; n <= 14; ++n) sums += QStringLiteral(", COALESCE(D.SUM%1, 0)").arg(n);
  // The headers of organization 501, ordered on every column so the result does not depend on
  // insertion order.
  QStringList out = schematest::rows(
      "SELECT ID_REPORT, ID_FIN, ORGTYPE FROM FORMHEADERS WHERE ID_ORGANIZATION = 501 ORDER BY 1, 2, 3");
  // Catalog ids are replaced by the catalog codes they point at, so two databases whose ids differ
  // still compare equal. A missing element and no element both read as ''.
  out += schematest::rows(
      "SELECT H.ID_REPORT, H.ID_FIN, D.NUM_GROUP, COALESCE(D.CODE_STR, 0), "
      "COALESCE((SELECT CATELCODE FROM KBK WHERE ID = D.ID_KBK), ''), "
      "COALESCE((SELECT CATELCODE FROM KOSGU WHERE ID = D.ID_KOSGU), ''), "
      "COALESCE((SELECT CATELCODE FROM ACCOUNT WHERE ID = D.ID_ACCD), '')" +
      sums +
      " FROM FORMHEADERS H JOIN FORMDATAMR D ON D.ID_FORMHEADER = H.ID WHERE H.ID_ORGANIZATION = 501 "
      "ORDER BY 1, 2, 3, 4, 5, 6, 7");
  // Only nonzero single-value cells are listed, since an imported file cannot tell a zero from a
  // value that was never entered.
  out += schematest::rows(
      "SELECT H.ID_REPORT, H.ID_FIN, M.METACODE, D.VALUEFLT FROM FORMHEADERS H JOIN FORMDATA D ON D.ID_FORMHEADER = "
      "H.ID JOIN FORMMETA M ON M.ID = D.ID_FORMMETA WHERE H.ID_ORGANIZATION = 501 AND COALESCE(D.VALUEFLT, 0) <> 0 "
      "ORDER BY 1, 2, 3");
  // Headers, then line data, then single-value data, always in this order, so two calls compare as
  // whole lists.
  return out;
}

// A database with the shipped configuration, the institution and the
// catalog elements of the golden files, and no report data.
class FkImportBase : public qyvtest::ShippedDatabaseTest {
 protected:
  // The base setup runs under ASSERT_NO_FATAL_FAILURE so a failed database open stops the test
  // before the session is set and the data seeded.
  void SetUp() override {
    // Every later step needs the database that this opens.
    ASSERT_NO_FATAL_FAILURE(ShippedDatabaseTest::SetUp());
    // The session comes before Seed, the same order used in the round-trip test.
    shippedfk::SetSession(env.session);
    // Seeds the catalog data but stores no reports, so each test starts with stored() empty.
    shippedfk::Seed(env.dm);
    // A fresh folder per test. The written files and the program folder of ownTemplates both live
    // under it.
    dir = qyvtest::freshDir(QStringLiteral("fk"));
    // Paired with run.Free in TearDown.
    run.Make(nullptr);
  }
  // Teardown undoes SetUp in reverse: the run is freed before the database goes.
  void TearDown() override {
    // Freed here while the base fixture still exists.
    run.Free();
    // The base fixture is torn down last.
    ShippedDatabaseTest::TearDown();
  }

  // The program folder of the test: the shipped templates, with the text of
  // one of them replaced (empty: none replaced).
  void ownTemplates(const QString& name, const QString& text) {
    // The program folder sits inside the test's own folder, so cases never touch the shipped one.
    const QString program = dir + QStringLiteral("/program");
    // Templates are read from the TEMPLATES folder under the program folder.
    const QString templates = program + QStringLiteral("/TEMPLATES/");
    // mkpath succeeds when the folder already exists, so a second call within one test is
    // harmless.
    QDir().mkpath(templates);
    // The shipped templates that are copied as the starting set.
    const QDir shipped(QStringLiteral(QYV_PROGRAM_DIR "/TEMPLATES"));
    // QFile::copy does not overwrite an existing file. On a second call the earlier copies stay,
    // and only the named template is rewritten.
    for (const QString& f : shipped.entryList(QDir::Files)) QFile::copy(shipped.filePath(f), templates + f);
    // An empty name means all templates stay as shipped.
    if (!name.isEmpty()) {
      // The named template has to be removed first; otherwise the rewrite would meet the file
      // copied just above.
      QFile::remove(templates + name);
      // A mutable copy, because QString::replace works in place.
      QString t = text;
      // Stored in the Treasury form, Windows-1251 with CR LF, like the shipped templates.
      ASSERT_TRUE(qyvtest::writeFile(templates + name, qyv::toCp1251(t.replace(QStringLiteral("\n"), QStringLiteral("\r\n")))));
    }
    // Points the program path at this folder, so the import reads these templates and not the
    // shipped ones.
    gAppExeName = program + QStringLiteral("/qyv");
  }

  // Set fresh in SetUp and used by every file the test writes.
  QString dir;
  // Made in SetUp with nullptr and freed in TearDown.
  TRunWindows run;
};

// ---------------------------------------------------------------------------

TEST(FkImportStructure, SectionLayoutOfTreasuryFiles) {
  // Every case below is this file or a single replacement in it.
  const QString base = golden(QStringLiteral("0503127M01.TXT"));
  // The EXPECT reports a marker that no longer occurs in the golden file. Without it, the case
  // would silently test the unchanged file, which passes.
  const auto replaced = [&](const QString& from, const QString& to) {
    QString t = base;
    EXPECT_TRUE(t.contains(from)) << from.toStdString();
    return t.replace(from, to);
  };
  // One structure case: a description, the file text, and whether the check should accept it.
  struct Case {
    const char* what;
    QString text;
    bool passes;
  };
  // Position matters: a "ТБ=" line as the first body line of the first table is accepted, while
  // the same line in a later table is rejected. A longer key such as "ТБX" also turns off the body
  // test.
  const QList<Case> cases{
      {"the export's own file", base, true},
      {"a blank after the opening mark", replaced("#%\n", "#% \n"), false},
      {"header keys out of order", replaced("КОДФ=0503127\nПРД=3\n", "ПРД=3\nКОДФ=0503127\n"), false},
      {"a table code inside a later table's body", replaced("ТБ=2\n#$\n", "ТБ=2\n#$\nТБ=9\n"), false},
      {"a table code as the first body line of the first table", replaced("ТБ=1\n", "ТБ=1\nТБ=9\n"), true},
      {"no trailer", replaced("#&\n", "#\n"), false},
      {"a longer table key: its body is not tested", replaced("ТБ=2\n#$\n", "ТБX=2\n#$\nТБ=9\n"), true},
      {"a file cut inside a table", base.left(base.indexOf(QStringLiteral("#\n#@\nТБ=3"))), false},
      {"a header without its closing line", QStringLiteral("#%\nКОДФ=1\nПРД=3\nРДТ=01.04.2024\nВИД=3\nИСТ=1\n"), false},
  };
  // All cases overwrite the same F.TXT in this folder.
  const QString dir = qyvtest::freshDir(QStringLiteral("structure"));
  // Only the structure check of this object is used, so it needs no database.
  TImportControl control(kOrg, true);
  // Each case overwrites the same F.TXT.
  for (const Case& c : cases) {
    // The text is written in the Treasury form before the check reads it.
    const QString path = writeTreasury(dir, QStringLiteral("F.TXT"), c.text);
    // Only the boolean result is compared; the case description names the failing case.
    EXPECT_EQ(control.CheckFileStructureFK(path), c.passes) << c.what;
  }
}

// ---------------------------------------------------------------------------

class FkImportLog : public FkImportBase {};

// Calls AddLogFK directly with every outcome code and compares the lines it appends.
TEST_F(FkImportLog, GroupOfEveryOutcome) {
  // One AddLogFK call: file name, fatal flag, row-error flag, outcome code, report id and the
  // expected lines.
  struct Case {
    const char* what;
    QString file;
    bool fatal, rowError;
    // The outcome code that chooses which group AddLogFK writes.
    qint64 code;
    // The report id; 58 names form 0503127, while 0 and 999 show what happens without a known
    // report.
    int report;
    // Every group starts with an empty line, added in the comparison below.
    QStringList lines;  // after the opening empty line
  };
  // The opening lines for file "F", report 58 and the "2" passed as the fund kind.
  const QStringList open{QStringLiteral("Файл: F"), QStringLiteral("Форма: ") + kForm127, QStringLiteral("Вид ФО: 2")};
  // The prefix shared by the catalog-miss groups: the read error and the table line.
  const QStringList read = open + QStringList{"Ошибка в считывании данных!", "В ТБ = 1"};
  // Outcome code 0 with report 0 writes nothing after the empty line, and code 3 does the same. An
  // unknown report (999) leaves the form name blank. Code 19 drops the fund-kind line.
  const QList<Case> cases{
      {"empty sum", "F", false, true, 1, 58, open + QStringList{"Ошибка в считывании данных!", "В части: 1", "Код строки: 010"}},
      {"wrong field count", "F", false, true, 2, 58, open + QStringList{"Ошибка в структуре строки!", "В ТБ = 1", "Код строки: 010"}},
      {"success", "F", false, false, 0, 58, open + QStringList{"Успешно!"}},
      {"success without a report", "F", false, false, 0, 0, {}},
      {"KBK", "F", false, true, 5, 58, read + QStringList{"В справочнике отсутствует КБК: K"}},
      {"KBK, no file name", "", false, true, 5, 58, {"Ошибка в считывании данных!", "В ТБ = 1", "В справочнике отсутствует КБК: K"}},
      {"OKATO", "F", false, true, 15, 58, read + QStringList{"В справочнике отсутствует ОКАТО: O"}},
      {"account", "F", false, true, 16, 58, read + QStringList{"В справочнике отсутствует СЧЕТ: A"}},
      {"KOSGU", "F", false, true, 17, 58, read + QStringList{"В справочнике отсутствует КОСГУ: G"}},
      {"KVR", "F", false, true, 18, 58, read + QStringList{"В справочнике отсутствует КВР: V"}},
      {"budget section: no kind line", "F", false, true, 19, 58,
       {"Файл: F", "Форма: " + kForm127, "Ошибка в считывании данных!", "В ТБ = 1", "В справочнике отсутствует код по БК: R"}},
      {"bank account", "F", false, true, 20, 58, read + QStringList{"В справочнике отсутствует Банк.счет: B"}},
      {"OKVED", "F", false, true, 21, 58, read + QStringList{"В справочнике отсутствует ОКВЭД: D"}},
      {"sum of a multi-row line", "F", false, true, 7, 58, read + QStringList{"КБК: K", "ОКАТО: O", "СЧЕТ: A", "КОСГУ: G", "КВР: V"}},
      {"file structure", "F", true, true, 13, 58, {"Файл: F", "Ошибка в структуре файла!"}},
      {"line structure", "F", false, true, 14, 58,
       open + QStringList{"Ошибка в структуре строки!", "В ТБ = 1", "Код строки: 010", "КБК: K", "ОКАТО: O", "СЧЕТ: A",
                          "КОСГУ: G", "КВР: V"}},
      {"missing file", "F", true, true, 8, 58, {"Файл: F", "Ошибка в чтении файла! Повторите процедуру импорта!"}},
      {"nothing to import", "F", false, false, 10, 58, {"Файл: F", "Отсутствуют данные для импорта!"}},
      {"database", "F", true, true, 0, 58, open + QStringList{"Ошибка в БД!"}},
      {"unknown report", "F", true, true, 0, 999, {"Файл: F", "Форма: ", "Вид ФО: 2", "Ошибка в БД!"}},
      {"anything else", "F", false, true, 3, 58, {}},
  };
  // Each case needs a fresh control so its log starts empty.
  for (const Case& c : cases) {
    // Built inside the loop for that reason.
    TImportControl control(kOrg, true);
    // The single-letter arguments let each expected line be traced to its source: K is the KBK, G
    // the KOSGU, V the KVR, A the account, O the OKATO, R the budget code, B the bank account and
    // D the OKVED. "1" is the table and "2" the fund kind.
    control.AddLogFK(c.file, c.fatal, c.rowError, c.code, c.report, "1", "2", "010", "K", "G", "V", "A", "O", "R", "B",
                     "D");
    // An empty line always comes first, before the group lines.
    EXPECT_EQ(control.LogiList, QStringList{QString()} + c.lines) << c.what;
  }
  // a multi-row sum group whose codes are all empty ends with the table line
  TImportControl control(kOrg, true);
  // Outcome 7 with every code empty writes no catalog lines.
  control.AddLogFK("F", false, true, 7, 58, "1", "2", "", "", "", "", "", "", "", "", "");
  // So the group ends with the table line.
  EXPECT_EQ(control.LogiList.last(), QStringLiteral("В ТБ = 1"));
}

// ---------------------------------------------------------------------------

class FkImportPairing : public FkImportBase {};

// Checks which report each file pairs with: by its "КОДФ" form code, by its name, and through
// FK_IMPORT_FORMATS.TXT.
TEST_F(FkImportPairing, FilesPairWithTheReportsOfTheirFormCode) {
  // FilesList is filled directly instead of being listed from a folder.
  TImportControl control(kOrg, true);
  // The four golden files are written under names that start with their form codes.
  for (const char* name : {"0503127M01.TXT", "0503169M01.TXT", "0503737M01.TXT", "0503769M01.TXT"})
    control.FilesList << writeTreasury(dir, QString::fromLatin1(name), golden(QString::fromLatin1(name))) +
                             QStringLiteral("_01.04.2024");
  // a name that is not its form code, and a file without one
  control.FilesList << writeTreasury(dir, QStringLiteral("Q0503127.TXT"), golden(QStringLiteral("0503127M01.TXT"))) +
                           QStringLiteral("_01.04.2024");
  // A file holding only the opening mark, so it has no "КОДФ" line.
  control.FilesList << writeTreasury(dir, QStringLiteral("M01.TXT"), QStringLiteral("#%\n")) + QStringLiteral("_01.04.2024");
  // The result is a flat list of triples: the report name, the third field of its formats-table
  // line, and the file name. Q0503127.TXT holds form 0503127, but its name does not start with
  // that code, so it is not listed.
  EXPECT_EQ(control.ImportControlLoadFormFK(),
            QStringList({kForm127, "Бюджетная деятельность", "0503127M01.TXT",
                         "Сведения по дебиторской и кредиторской задолженности (ф. 0503169)", "Бюджетная деятельность",
                         "0503169M01.TXT",
                         "Отчет об исполнении плана финансово-хозяйственной деятельности (ф. 0503737)",
                         "По видам финансового обеспечения", "0503737M01.TXT",
                         "Сведения по дебиторской и кредиторской задолженности (ф. 0503769)",
                         "По видам финансового обеспечения", "0503769M01.TXT"}));
  // The files no report takes are named with the reason.
  const auto refused = [&] {
    // Rebuilt on each call, so it shows RefusedFiles as they are after the latest pairing.
    QStringList out;
    // Only the reason texts are compared, not the refusal entries themselves.
    for (const TFileRefusal& r : control.RefusedFiles) out << r.Reason;
    // Each call returns the reasons in the order of RefusedFiles.
    return out;
  };
  // "%1/%2" is filled with the folder and the file name.
  const QString unpaired = QStringLiteral("Файл %1/%2 не сопоставлен ни одному отчету: ");
  // Each refused file gets exactly one reason.
  EXPECT_EQ(refused(), QStringList({unpaired.arg(dir, "Q0503127.TXT") + "его имя не начинается с кода формы 0503127",
                                    unpaired.arg(dir, "M01.TXT") + "в нем нет строки КОДФ"}));

  // lines of the form table without four fields, with an id that is no
  // number or names a report outside the set pair nothing; a line may pair
  // a file with a second report
  ownTemplates(QStringLiteral("FK_IMPORT_FORMATS.TXT"),
               QStringLiteral("Три поля=0503127=x\n\nНе число=0503127=x=abc\nНе в наборе=0503127=x=999\n"
                              "Дебиторская=0503169=Д=48\nКредиторская=0503169=К=50\n=\n"));
  // Table lines are name=form=third field=report id. Lines with three fields, non-numeric ids,
  // report 999 and "=" pair nothing, while the two 0503169 lines pair one file with reports 48 and
  // 50.
  EXPECT_EQ(control.ImportControlLoadFormFK(),
            QStringList({"Дебиторская", "Д", "0503169M01.TXT", "Кредиторская", "К", "0503169M01.TXT"}));
  // The reason for a form that the formats table gives no report of the current set.
  const QString noReport = QStringLiteral("для формы %1 в FK_IMPORT_FORMATS.TXT нет отчета текущего набора отчетов");
  // The list is replaced rather than extended. Q0503127.TXT now gets the missing-report reason
  // instead of the name reason, and M01.TXT keeps its own.
  EXPECT_EQ(refused(), QStringList({unpaired.arg(dir, "0503127M01.TXT") + noReport.arg("0503127"),
                                    unpaired.arg(dir, "0503737M01.TXT") + noReport.arg("0503737"),
                                    unpaired.arg(dir, "0503769M01.TXT") + noReport.arg("0503769"),
                                    unpaired.arg(dir, "Q0503127.TXT") + noReport.arg("0503127"),
                                    unpaired.arg(dir, "M01.TXT") + "в нем нет строки КОДФ"}))
      << "each said once, by the last pairing";
}

// ---------------------------------------------------------------------------

// The files the export writes from the stored reports of one database give
// the same stored values in another; a second import leaves one copy.
TEST(FkImportRoundTrip, ExportedFilesImportIntoAnotherDatabase) {
  // Holds copies of the exported files, which the import into the second database reads.
  const QString files = qyvtest::freshDir(QStringLiteral("roundtrip"));
  // Saved so it can be restored at the end.
  const QString previousExe = gAppExeName;
  // Export and import use the shipped templates.
  gAppExeName = QStringLiteral(QYV_PROGRAM_DIR "/qyv");
  QStringList names, expected;
  {
    // Database a lives only in this scope. stored() takes no database argument, so expected is
    // read here, while a is the open database.
    schematest::Env a;
    QString error;
    // The copy must open before the session is set and data seeded.
    ASSERT_TRUE(a.openCopy(&error)) << error.toStdString();
    // Same session setup as database b below.
    shippedfk::SetSession(a.session);
    // With this setting on, export writes the line with last year's figures, so the import has to
    // bring that line in as well.
    a.session.ExportFK_0503769_1214_otd = true;  // the line with last year's figures only, too
    // Same seeded catalogs as database b.
    shippedfk::Seed(a.dm);
    // Only database a gets stored reports; they are the source of the export.
    shippedfk::StoreReports(a.dm, Variant::dayNumberOf(a.session.GetPeriod()));
    // OrgType 0 selects every form of the set, as in the export test.
    TOrganizationEntity org;
    org.Id = kOrg;
    org.OrgType = 0;
    // ExportFK fills error on failure and returns the names of the files it wrote.
    names = ExportFK(org, &error);
    // An empty error means the export succeeded.
    ASSERT_EQ(error, QString());
    // One file per form.
    ASSERT_EQ(names.size(), 4);
    // The export writes into privateTempDir; the files are copied to this test's folder for the
    // import.
    for (const QString& n : names) ASSERT_TRUE(QFile::copy(qyv::privateTempDir() + n, files + QLatin1Char('/') + n));
    // The stored values of database a that database b must match after import.
    expected = stored();
  }
  // Opened after a is gone.
  schematest::Env b;
  QString error;
  // b must open before it is seeded.
  ASSERT_TRUE(b.openCopy(&error)) << error.toStdString();
  // Same session setup as a, but the 0503769 setting is left at its default.
  shippedfk::SetSession(b.session);
  // Seeded with the catalogs but without reports.
  shippedfk::Seed(b.dm);
  // b holds nothing yet, so whatever stored() shows later comes from the import.
  ASSERT_EQ(stored(), QStringList());

  // One control for both rounds.
  TImportControl control(kOrg, true);
  // FilesList is built once and reused in both rounds.
  for (const QString& n : names) control.FilesList << files + QLatin1Char('/') + n + QStringLiteral("_01.04.2024");
  // Round 2 imports the same files again and must leave stored() unchanged: one copy, not two.
  for (int round = 1; round <= 2; ++round) {
    // Copied each round because ExecuteImportFormatFK rewrites the list it is given.
    QStringList chosen = names;
    // On failure the whole log is printed to explain why.
    ASSERT_TRUE(control.ExecuteImportFormatFK(chosen)) << control.LogiList.join('\n').toStdString();
    // The names come back as their indices.
    EXPECT_EQ(chosen, QStringList({"0", "1", "2", "3"}));
    // b must hold exactly what a held.
    EXPECT_EQ(stored(), expected) << "round " << round;
    // The count is 4 after round 2 as well, so each call starts its log afresh rather than adding
    // to the previous one.
    EXPECT_EQ(control.LogiList.count(QStringLiteral("Успешно!")), 4) << control.LogiList.join('\n').toStdString();
  }
  // The first group: empty line, file, form, "Вид ФО: 1", success.
  EXPECT_EQ(control.LogiList.mid(0, 5),
            QStringList({"", "Файл: " + files + "/" + names.at(0), "Форма: " + kForm127, "Вид ФО: 1", "Успешно!"}));
  // Restores the program path for later tests.
  gAppExeName = previousExe;
}

// ---------------------------------------------------------------------------

class FkImportRejects : public FkImportBase {};

// A faulty file is rolled back: nothing of it is stored, the run fails, the
// confirmation window offers the log and the log says why.
TEST_F(FkImportRejects, FaultyFilesChangeNothing) {
  // an extra table of the form read with a date column, for the bad date
  QString tpl = qyv::fromCp1251(qyvtest::readFile(QStringLiteral(QYV_PROGRAM_DIR "/TEMPLATES/FK_IMPORT.TXT")));
  // LF only, because ownTemplates converts back to CR LF.
  tpl.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Adds a block for table 4 of 0503127 (report 58, group 3) with a DATE1 column, so the bad-date
  // case has a date to read.
  ownTemplates(QStringLiteral("FK_IMPORT.TXT"),
               tpl + QStringLiteral("#FK_FORM=0503127,4\n#REPORTID=58\n#DYNAMIC=1\n#NUM_GROUP=3\n"
                                    "#OUTPUT_DATA=CODE_STR|KBK|DATE1|SUM1|\n#$\n"));

  // what is stored before: the export's files imported once
  TImportControl control(kOrg, true);
  // Filled with the names of the three files in the loop.
  QStringList chosen;
  // Three golden files imported once to give a non-empty baseline.
  for (const char* name : {"0503127M01.TXT", "0503169M01.TXT", "0503737M01.TXT"}) {
    control.FilesList << writeTreasury(dir, QString::fromLatin1(name), golden(QString::fromLatin1(name))) +
                             QStringLiteral("_01.04.2024");
    // The names that ExecuteImportFormatFK is asked to import.
    chosen << QString::fromLatin1(name);
  }
  // Prints the whole log if the baseline import fails.
  ASSERT_TRUE(control.ExecuteImportFormatFK(chosen)) << control.LogiList.join('\n').toStdString();
  // What every faulty case must leave unchanged.
  const QStringList before = stored();
  // An empty baseline would make the unchanged check meaningless.
  ASSERT_FALSE(before.isEmpty());

  // every faulty file also changes a figure of a good line, so a commit would show
  const QString f127 = golden(QStringLiteral("0503127M01.TXT")).replace(QStringLiteral("5000.00"), QStringLiteral("6000.00"));
  // The same kind of change for 0503169.
  const QString f169 = golden(QStringLiteral("0503169M01.TXT")).replace(QStringLiteral("100.00"), QStringLiteral("111.00"));
  // The same kind of change for 0503737.
  const QString f737 = golden(QStringLiteral("0503737M01.TXT")).replace(QStringLiteral("200.00|0"), QStringLiteral("222.00|0"));
  // Fails loudly when the replaced text is missing from the golden file.
  const auto with = [](QString text, const QString& from, const QString& to) {
    // Names the text that was not found.
    EXPECT_TRUE(text.contains(from)) << from.toStdString();
    // Returns the text after the replacement.
    return text.replace(from, to);
  };
  // Removing this trailer block gives the missing-section case.
  const QString trailer = QStringLiteral("#&\nРуководитель=Иванов И.И.\nГл.бух.=Петрова П.П.\nИсполнитель=Сидоров С.С.\n"
                                         "Должность=Бухгалтер\nТел.=123-45-67\n#\n");
  // "%1" is replaced by the file's path after the run.
  const QStringList open127{"Файл: %1", "Форма: " + kForm127, "Вид ФО: 1"};
  // The names the log uses for 0503169 and 0503737.
  const QString form169 = QStringLiteral("Форма: Сведения по дебиторской задолженности (ф. 0503169)");
  // The log's name for 0503737.
  const QString form737 =
      QStringLiteral("Форма: Отчет об исполнении учреждением плана его финансово-хозяйственной деятельности (ф. 0503737)");
  // A list of files for one run, the log it must produce, and which message the confirmation
  // shows.
  struct Case {
    const char* what;
    // An empty text means no file is written, giving the "gone after listing" case.
    QList<QPair<QString, QString>> files;  // name, text ("" for a file that is gone)
    // "%1" stands for the file's path.
    QStringList log;                       // "%1": the path of the file
    // Switches the expected caption and message from the error pair to the "nothing loaded" pair.
    bool nothingToImport = false;
  };
  // The two KOSGU changes in 0503169 give two groups: the second has no file or form lines, only
  // the empty line and the error lines.
  const QList<Case> cases{
      {"a missing section", {{"0503127M01.TXT", with(f127, trailer, QString())}}, {"", "Файл: %1", "Ошибка в структуре файла!"}},
      {"a truncated file", {{"0503127M01.TXT", f127.left(f127.indexOf(QStringLiteral("#\n#@\nТБ=3")))}},
       {"", "Файл: %1", "Ошибка в структуре файла!"}},
      {"a wrong sum",
       {{"0503127M01.TXT", with(f127, "3000.00|2500.50|0|", "3000.00|2500.50|0.0|")}},
       QStringList{""} + open127 + QStringList{"Ошибка в считывании данных!", "В ТБ = 2", "КБК: 00000000000000000244"}},
      {"a wrong sum of a single-value line",
       {{"0503737M01.TXT", with(f737, "1000.00|600.00|", "1000.00|0.0|")}},
       {"", "Файл: %1", form737, "Вид ФО: 1", "Ошибка в считывании данных!", "В части: 1", "Код строки: 030"}},
      {"a line with another number of fields",
       {{"0503737M01.TXT", with(f737, "1000.00|600.00|", "1000.00|")}},
       {"", "Файл: %1", form737, "Вид ФО: 1", "Ошибка в структуре строки!", "В ТБ = 1", "Код строки: 030"}},
      {"a bad date",
       {{"0503127M01.TXT", with(f127, "#&\n", "#@\nТБ=4\n#$\n510|00000000000000000000|31.02.2024|5.00|\n#\n#&\n")}},
       QStringList{""} + open127 +
           QStringList{"Ошибка в считывании данных!", "В ТБ = 4", "В справочнике отсутствует КБК: 00000000000000000000"}},
      {"an unknown KBK",
       {{"0503127M01.TXT", with(f127, "00000000000000000130", "00000000000000000999")}},
       QStringList{""} + open127 +
           QStringList{"Ошибка в считывании данных!", "В ТБ = 1", "В справочнике отсутствует КБК: 00000000000000000999"}},
      {"an unknown KOSGU: its group at once, the second of the table without opening lines",
       {{"0503169M01.TXT", with(with(f169, "|131|", "|999|"), "|001|", "|998|")}},
       {"", "Файл: %1", form169, "Вид ФО: 1", "Ошибка в считывании данных!", "В ТБ = 1",
        "В справочнике отсутствует КОСГУ: 999", "", "Ошибка в считывании данных!", "В ТБ = 1",
        "В справочнике отсутствует КОСГУ: 998"}},
      {"a file gone after the listing", {{"0503127M01.TXT", QString()}},
       {"", "Файл: %1", "Ошибка в чтении файла! Повторите процедуру импорта!"}},
      {"a form the template does not know",
       {{"0503999M01.TXT", with(f127, "КОДФ=0503127", "КОДФ=0503999")}},
       {"", "Файл: %1", "Отсутствуют данные для импорта!"},
       true},
  };
  // Each case runs with its own control and folder.
  for (const Case& c : cases) {
    // Adds the case description to every failure inside it.
    SCOPED_TRACE(c.what);
    // The local name run hides the fixture's member run.
    TImportControl run(kOrg, true);
    // File names passed to the import and their full paths.
    QStringList names, paths;
    // A fresh folder per case.
    const QString caseDir = qyvtest::freshDir(QStringLiteral("case"));
    // Each case lists its files.
    for (const auto& [name, text] : c.files) {
      // For an empty text the path names a file that was never written.
      const QString path = text.isEmpty() ? caseDir + QLatin1Char('/') + name : writeTreasury(caseDir, name, text);
      // The path with the suffix that every entry of FilesList carries here.
      run.FilesList << path + QStringLiteral("_01.04.2024");
      // The import is asked for exactly these names.
      names << name;
      // paths.value(0) later fills "%1"; every case lists a single file.
      paths << path;
    }
    // Captured from the two windows for the checks below.
    QString caption, message, shown;
    // Answers the windows in the order given.
    ModalSteps steps;
    // The confirmation window comes first, then the log window.
    steps
        .then(QStringLiteral("frmConfirm"),
              [&](QWidget* w) {
                // The caption shows whether it is an error or nothing to import.
                caption = w->windowTitle();
                // The label's text is checked below.
                message = w->findChild<QLabel*>(QStringLiteral("lblConfirm"))->text();
                // Pressing Cancel on the confirmation is followed by the log window, as seen()
                // checks.
                w->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
              })
        .then(QStringLiteral("frmLogi"), [&](QWidget* w) {
          // Checked below against LogiList.
          shown = w->findChild<QTextEdit*>(QStringLiteral("RLogi"))->toPlainText();
          // Closes the log window.
          w->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
    // Every case fails.
    EXPECT_FALSE(run.ExecuteImportFormatFK(names));
    // Both windows were shown, in this order.
    EXPECT_EQ(steps.seen(), QStringList({"frmConfirm", "frmLogi"}));
    // "Сообщение" only when nothing was imported, "Ошибка" otherwise.
    EXPECT_EQ(caption, c.nothingToImport ? QStringLiteral("Сообщение") : QStringLiteral("Ошибка"));
    // The same pattern for the message text.
    EXPECT_EQ(message, c.nothingToImport ? QStringLiteral("Данные не загружены!") : QStringLiteral("Ошибка в импорте данных!"));
    // A copy, because the case list is const.
    QStringList log = c.log;
    // Fills "%1" with the case's path.
    for (QString& l : log) l.replace(QStringLiteral("%1"), paths.value(0));
    // The exact log, line by line.
    EXPECT_EQ(run.LogiList, log);
    // The log window shows LogiList joined with newlines.
    EXPECT_EQ(shown, run.LogiList.join(QLatin1Char('\n')));
    // Rolled back: stored values are as before.
    EXPECT_EQ(stored(), before);
    // After a failed run the transaction flags are reset, so the next import can start its own
    // transaction.
    EXPECT_FALSE(dmDB->NoStartEndTransaction);
    // No transaction remains open.
    EXPECT_FALSE(dmDB->IBTransactionExecute.active());
  }
}

// A sum that is no number the database keeps to the kopeck is refused with
// its file, line and text; nothing of the file is stored. Grouped digits with
// a comma and a minus with a point read as ever.
TEST_F(FkImportRejects, ASumThatIsNoSumIsRefusedNamingItsLine) {
  // The golden texts of the single-file imports below.
  const QString f127 = golden(QStringLiteral("0503127M01.TXT")), f737 = golden(QStringLiteral("0503737M01.TXT"));
  // Imports one file, accepts the confirmation with btnOK, and returns the log for the caller to
  // search.
  const auto import = [&](const QString& name, const QString& text, bool ok) {
    // A fresh control per call.
    TImportControl run(kOrg, true);
    // The path with the suffix.
    run.FilesList << writeTreasury(dir, name, text) + QStringLiteral("_01.04.2024");
    // The window is answered with OK.
    ModalSteps steps;
    steps.then(QStringLiteral("frmConfirm"),
               [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("btnOK"))->click(); });
    // Only this file is imported.
    QStringList chosen{name};
    // Whether the import succeeds must match ok.
    EXPECT_EQ(run.ExecuteImportFormatFK(chosen), ok) << run.LogiList.join('\n').toStdString();
    // The flag is reset after success and after failure alike.
    EXPECT_FALSE(dmDB->NoStartEndTransaction);
    // The caller looks for the file and line in this log.
    return run.LogiList;
  };
  // The text is copied before the replace below so f127 stays unchanged.
  const QString grouped = f127;
  import(QStringLiteral("0503127M01.TXT"),
         QString(grouped).replace(QStringLiteral("3000.00|2500.50|"), QStringLiteral("1 000,50|-5000.00|")), true);
  // "1 000,50" with a grouping space and decimal comma is stored as 1000.5, and "-5000.00" as
  // -5000.
  EXPECT_EQ(schematest::rows("SELECT SUM1, SUM2 FROM FORMDATAMR WHERE NUM_GROUP = 2"), QStringList({"1000,5|-5000"}));
  import(QStringLiteral("0503737M01.TXT"), f737, true);
  // After the good 0503127 and 0503737 imports; every refused case must leave this unchanged.
  const QStringList before = stored();

  // Forty 9s, a huge exponent, an exponent form, a value below a kopeck (a point, thirty-eight 0s
  // and a 1), and a bare sign or comma. None is a sum kept to the kopeck, so each must be refused.
  const QString hostile[] = {QString(40, QLatin1Char('9')), QStringLiteral("1e308"), QStringLiteral("1e5"),
                             QStringLiteral("0.") + QString(38, QLatin1Char('0')) + QLatin1Char('1'), QStringLiteral("+"),
                             QStringLiteral(",")};
  // Each value is tried in a lines table and in a single-value line.
  for (const QString& h : hostile) {
    // Prints the value with each failure.
    SCOPED_TRACE(h.toStdString());
    // a line of a table of lines (line 16) and a single-value line (line 11)
    const QStringList lines = import(QStringLiteral("0503127M01.TXT"),
                                     QString(f127).replace(QStringLiteral("3000.00|2500.50|"), h + QStringLiteral("|2500.50|")),
                                     false);
    // The log names the file.
    EXPECT_TRUE(lines.contains(QStringLiteral("Файл: ") + dir + QStringLiteral("/0503127M01.TXT")));
    // The log names the file line by its number, followed by the message NotASumText builds from
    // the value.
    EXPECT_TRUE(lines.contains(QStringLiteral("Строка 16 файла: ") + NotASumText(h))) << lines.join('\n').toStdString();
    // The same value in a single-value line of 0503737.
    const QStringList single = import(QStringLiteral("0503737M01.TXT"),
                                      QString(f737).replace(QStringLiteral("1000.00|600.00|"), h + QStringLiteral("|600.00|")),
                                      false);
    EXPECT_TRUE(single.contains(QStringLiteral("Строка 11 файла: ") + NotASumText(h))) << single.join('\n').toStdString();
    // Nothing of either refused file is stored.
    EXPECT_EQ(stored(), before);
  }
}

// Each file has a transaction of its own: a faulty file leaves the files
// before and after it imported; a file that is gone stops the run there.
TEST_F(FkImportRejects, EachFileCommitsOnItsOwn) {
  // A changed good figure, so the commit of this file shows as 6000.
  const QString f127 = golden(QStringLiteral("0503127M01.TXT")).replace(QStringLiteral("5000.00"), QStringLiteral("6000.00"));
  // KOSGU 999 is unknown, so this file is refused.
  const QString f169 = golden(QStringLiteral("0503169M01.TXT")).replace(QStringLiteral("|131|"), QStringLiteral("|999|"));
  // One control for the whole run.
  TImportControl control(kOrg, true);
  // Order: refused 0503169, good 0503127, a 0503737 that was never written, then a good 0503769.
  control.FilesList << writeTreasury(dir, QStringLiteral("0503169M01.TXT"), f169) + QStringLiteral("_01.04.2024")
                    << writeTreasury(dir, QStringLiteral("0503127M01.TXT"), f127) + QStringLiteral("_01.04.2024")
                    << dir + QStringLiteral("/0503737M01.TXT_01.04.2024")
                    << writeTreasury(dir, QStringLiteral("0503769M01.TXT"), golden(QStringLiteral("0503769M01.TXT"))) +
                           QStringLiteral("_01.04.2024");
  // The names in the same order.
  QStringList chosen{"0503169M01.TXT", "0503127M01.TXT", "0503737M01.TXT", "0503769M01.TXT"};
  ModalSteps steps;
  // OK is pressed, so no log window follows.
  steps.then(QStringLiteral("frmConfirm"),
             [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("btnOK"))->click(); });
  // The run as a whole fails.
  EXPECT_FALSE(control.ExecuteImportFormatFK(chosen));
  // Only the confirmation was shown.
  EXPECT_EQ(steps.seen(), QStringList({"frmConfirm"}));
  // Indices come back even when the run fails.
  EXPECT_EQ(chosen, QStringList({"0", "1", "2", "3"}));
  // Only report 58 has lines: 0503169 was rolled back, and the missing 0503737 stopped the run
  // before 0503769.
  EXPECT_EQ(schematest::rows("SELECT DISTINCT H.ID_REPORT FROM FORMHEADERS H JOIN FORMDATAMR D ON D.ID_FORMHEADER = "
                             "H.ID ORDER BY 1"),
            QStringList({"58"}));
  // The 0503127 file committed its changed figure.
  EXPECT_EQ(schematest::rows("SELECT SUM1 FROM FORMDATAMR WHERE NUM_GROUP = 1 AND CODE_STR = 10"), QStringList({"6000"}));
  // Only 0503127 succeeded.
  EXPECT_EQ(control.LogiList.count(QStringLiteral("Успешно!")), 1);
  // The log ends at the missing file, which stopped the run.
  EXPECT_EQ(control.LogiList.mid(control.LogiList.size() - 2),
            QStringList({"Файл: " + dir + "/0503737M01.TXT", "Ошибка в чтении файла! Повторите процедуру импорта!"}));
}

// ---------------------------------------------------------------------------

// The rules of the template and of the data lines, each with a template of
// one block and a file of one or two tables.
class FkImportTemplate : public FkImportBase {};

// Each case runs one template block against a file with one table. It checks the stored rows on
// success and the exact log on failure.
TEST_F(FkImportTemplate, RulesOfTheTemplateAndTheLines) {
  // KBK 31 is "710" followed by the 17-character "00000000000000130", so the 17-character case
  // stores id 31.
  ASSERT_TRUE(env.dm.ExecStatement(
      "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (31, '71000000000000000130', 'КБК', 0, 2024)"));
  // An account of 2015 that the before-2016 debit KBK case looks up.
  ASSERT_TRUE(env.dm.ExecStatement(
      "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (201, '020531000', "
      "'Расчеты по доходам', 0, 0, 2015)"));
  // The account of the first correction line, "20500".
  ASSERT_TRUE(env.dm.ExecStatement(
      "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (202, '020500', "
      "'Расчеты', 0, 0, 2024)"));
  // The 0503127 block without a layout line; each case adds its own.
  const QString block127 = QStringLiteral("#FK_FORM=0503127,1\n#REPORTID=58\n#DYNAMIC=1\n#NUM_GROUP=1\n");
  // The default layout: line code, KBK, one sum.
  const QString layout127 = QStringLiteral("#OUTPUT_DATA=CODE_STR|KBK|SUM1|\n#$\n");
  // The 0503169 block reads FACCD, KBKD and SUM1.
  const QString block169 = QStringLiteral(
      "#FK_FORM=0503169,1\n#REPORTID=48\n#DYNAMIC=1\n#NUM_GROUP=1\n#OUTPUT_DATA=FACCD|KBKD|SUM1|\n#$\n");
  // Expected opening lines of a failed 0503127 run.
  const QStringList open127{"", "Файл: %1", "Форма: " + kForm127, "Вид ФО: 1"};
  // The same block for any form: report 48 with FACCD, KOSGU, SUM1 and SUM12.
  const auto correction = [](const char* form) {
    // The form code is filled in through arg.
    return QStringLiteral("#FK_FORM=%1,1\n#REPORTID=48\n#DYNAMIC=1\n#NUM_GROUP=1\n"
                          "#OUTPUT_DATA=FACCD|KOSGU|SUM1|SUM12|\n#$\n")
        .arg(QLatin1String(form));
  };
  // The first line carries "***" as its KOSGU, no SUM1 and a SUM12 of 7. Under 0503359 it gives
  // one stored line with KOSGU 11, SUM1 1 and SUM12 7; under 0503169 the SUM12 is 0.
  const QString corrected = QStringLiteral("20500|***||7.00|\n20531000|131|1.00||");
  // One case: form, template, table body, year, expected rows or expected log.
  struct Case {
    const char* what;
    QString form, tpl, body;  // body: the lines of table 1
    // Copied into YearStr before the run.
    QString year;
    // Each expected row is report, line code, KBK id, debit KBK id, KOSGU id, SUM1 and SUM12,
    // joined by "|".
    QStringList rows;  // report, line code, KBK, debit KBK, KOSGU, SUM1, SUM12 of the stored lines (none: empty)
    // An empty log means the run must succeed.
    QStringList log;   // of a failed run
  };
  const QList<Case> cases{
      {"the version valid in the period", "0503127", "#FK_FORM=0503127,1\n#REPORTID=58,001\n#DYNAMIC=1\n#NUM_GROUP=1\n" + layout127,
       "010|00000000000000000130|5.00|", "2024", {"58|10|21|||5|"}, {}},
      {"another version: the block does nothing", "0503127",
       "#FK_FORM=0503127,1\n#REPORTID=58,002\n#DYNAMIC=1\n#NUM_GROUP=1\n" + layout127,
       "010|00000000000000000130|5.00|", "2024", {}, {"", "Файл: %1", "Отсутствуют данные для импорта!"}},
      {"a KBK of 17 characters gets 710 in front", "0503127", block127 + layout127, "010|00000000000000130|5.00|", "2024",
       {"58|10|31|||5|"}, {}},
      {"a KBK of 17 zeros is looked up as it is", "0503127", block127 + layout127, "010|00000000000000000|5.00|", "2024",
       {}, open127 + QStringList{"Ошибка в считывании данных!", "В ТБ = 1", "В справочнике отсутствует КБК: 00000000000000000"}},
      {"a KBK of 20 zeros outside the catalog is none", "0503127", block127 + layout127, "500|00000000000000000000|5.00|",
       "2024", {"58|500||||5|"}, {}},
      {"a KOSGU of 000 is none", "0503127", block127 + "#OUTPUT_DATA=CODE_STR|KBK|KOSGU|SUM1|\n#$\n",
       "010|00000000000000000130|000|0.00|", "2024", {"58|10|21|||0|"}, {}},
      {"a line with more fields than the layout", "0503127", block127 + layout127, "010|00000000000000000130|5.00|7|",
       "2024", {},
       open127 + QStringList{"Ошибка в структуре строки!", "В ТБ = 1", "Код строки: 010", "КБК: 00000000000000000130"}},
      {"the line code filter", "0503127", block127 + "#FKFILTER=020,030\n" + layout127,
       "010|00000000000000000130|5.00|\n020|00000000000000000130|6.00|", "2024", {"58|20|21|||6|"}, {}},
      {"a template value that must be a whole number", "0503127",
       "#FK_FORM=0503127,1\n#REPORTID=58\n#DYNAMIC=x\n" + layout127, "010|00000000000000000130|5.00|", "2024", {},
       {"", "Файл: %1", "Ошибка в файле настроек импорта, строка 3: значение \"x\" не является целым числом"}},
      {"single-value line codes with the additional digit split off", "0503737",
       "#FK_FORM=0503737,1\n#REPORTID=55\n#CODE_STR_DOP=1\n#INPUT_RANGE=1,1,0\n#INPUT_STRS=3,1,4\n#INPUT_SUMS=5\n"
       "#OUTPUT_DATA=CODE_STR1|SUM|\n#$\n",
       "0101||\n0100||", "2024", {},
       {"", "Файл: %1",
        "Форма: Отчет об исполнении учреждением плана его финансово-хозяйственной деятельности (ф. 0503737)",
        "Вид ФО: 1", "Ошибка в считывании данных!", "В части: 1", "Код строки: 010.1", "", "Ошибка в считывании данных!",
        "В части: 1", "Код строки: 010"}},
      {"a debit KBK before 2016 gets the code of its account", "0503169", block169,
       "20531000|00000000000000000|5.00|", "2015", {"48|0||21||5|0"}, {}},
      {"a debit KBK from 2016 is looked up with 710 in front, 17 zeros as they are", "0503169", block169,
       "20531000|00000000000000000|5.00|", "2024", {},
       {"", "Файл: %1", "Форма: Сведения по дебиторской задолженности (ф. 0503169)", "Вид ФО: 1",
        "Ошибка в считывании данных!", "В ТБ = 1", "В справочнике отсутствует КБК: 00000000000000000"}},
      {"a correction line of a form of changes holds its closing sums for the next line", "0503359",
       correction("0503359"), corrected, "2024", {"48|0|||11|1|7"}, {}},
      {"the same line in another form is passed over", "0503169", correction("0503169"), corrected, "2024",
       {"48|0|||11|1|0"}, {}},
  };
  // Each case starts from empty report tables.
  for (const Case& c : cases) {
    // Prints the case with each failure.
    SCOPED_TRACE(c.what);
    // Lines are deleted before their headers.
    for (const char* sql : {"DELETE FROM FORMDATAMR", "DELETE FROM FORMDATA", "DELETE FROM FORMHEADERS"})
      ASSERT_TRUE(env.dm.ExecStatement(QString::fromLatin1(sql)));
    // The debit KBK cases depend on the year.
    env.session.YearStr = c.year;
    // Only FK_IMPORT.TXT is replaced; it is removed and rewritten on each case.
    ownTemplates(QStringLiteral("FK_IMPORT.TXT"), c.tpl);
    // A minimal file: header, one table with the case body, and a one-line trailer.
    const QString text = QStringLiteral("#%\nКОДФ=") + c.form +
                         QStringLiteral("\nПРД=3\nРДТ=01.04.2024\nВИД=3\nИСТ=00312\n#\n#@\nТБ=1\n#$\n") + c.body +
                         QStringLiteral("\n#\n#&\nТел.=1\n#\n##\n");
    // A fresh control per case.
    TImportControl control(kOrg, true);
    // The name starts with the form code so the file pairs with its report.
    const QString path = writeTreasury(qyvtest::freshDir(QStringLiteral("tpl")), c.form + QStringLiteral("M01.TXT"), text);
    // The path with the suffix.
    control.FilesList << path + QStringLiteral("_01.04.2024");
    // The one name the import is asked for.
    QStringList chosen{c.form + QStringLiteral("M01.TXT")};
    // No window is expected when the case should succeed.
    ModalSteps steps;
    // A window to answer is queued only for a case that should fail.
    if (!c.log.isEmpty())
      steps.then(QStringLiteral("frmConfirm"),
                 [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("btnOK"))->click(); });
    // Success exactly when no log is expected.
    EXPECT_EQ(control.ExecuteImportFormatFK(chosen), c.log.isEmpty()) << control.LogiList.join('\n').toStdString();
    // Rows are checked on success, the log on failure.
    if (c.log.isEmpty()) {
      // Every stored line with its report, ordered by report and line code.
      EXPECT_EQ(schematest::rows("SELECT H.ID_REPORT, D.CODE_STR, D.ID_KBK, D.ID_KBKD, D.ID_KOSGU, D.SUM1, D.SUM12 "
                                 "FROM FORMHEADERS H JOIN FORMDATAMR D ON D.ID_FORMHEADER = H.ID ORDER BY 1, 2"),
                c.rows);
    } else {
      // A copy, because the case list is const.
      QStringList log = c.log;
      // Fills "%1" with the written path.
      for (QString& l : log) l.replace(QStringLiteral("%1"), path);
      // The exact log of the failed run.
      EXPECT_EQ(control.LogiList, log);
    }
  }
}

// Two files of one run that write into one header: its old lines go once,
// before the first file's, and both files' lines stay.
TEST_F(FkImportTemplate, TwoFilesOfOneHeaderInOneRun) {
  // All of 0503169: three lines over reports 48 and 50.
  const QString first = writeTreasury(dir, QStringLiteral("0503169M01.TXT"), golden(QStringLiteral("0503169M01.TXT")));
  // The second file starts from the same golden text.
  QString text = golden(QStringLiteral("0503169M01.TXT"));
  // The second file lacks one report-48 line, so it has two lines.
  text.remove(QStringLiteral("020631000|001|7.50|0|0|0|0|0|0|0|0|\n"));
  // The name still starts with the form code, so it pairs with the same reports.
  const QString second = writeTreasury(dir, QStringLiteral("0503169Q01.TXT"), text);
  // One control for both runs.
  TImportControl control(kOrg, true);
  // Both files are listed; the first run imports only one.
  control.FilesList << first + QStringLiteral("_01.04.2024") << second + QStringLiteral("_01.04.2024");
  // Counts stored lines per report.
  const auto lines = [] {
    return schematest::rows("SELECT H.ID_REPORT, COUNT(*) FROM FORMHEADERS H JOIN FORMDATAMR D ON D.ID_FORMHEADER = "
                            "H.ID GROUP BY 1 ORDER BY 1");
  };
  // First run: the first file only.
  QStringList chosen{"0503169M01.TXT"};
  // Prints the log if it fails.
  ASSERT_TRUE(control.ExecuteImportFormatFK(chosen)) << control.LogiList.join('\n').toStdString();
  // Reports 48 and 50 get 2 and 1 lines.
  EXPECT_EQ(lines(), QStringList({"48|2", "50|1"}));
  // Both files in one run.
  chosen = QStringList{"0503169M01.TXT", "0503169Q01.TXT"};
  // Prints the log if it fails.
  ASSERT_TRUE(control.ExecuteImportFormatFK(chosen)) << control.LogiList.join('\n').toStdString();
  // The names come back as indices.
  EXPECT_EQ(chosen, QStringList({"0", "1"}));
  // 3 + 2 lines gives 48|3 and 50|2. Clearing the header before each file would leave only the
  // second file's 48|1 and 50|1.
  EXPECT_EQ(lines(), QStringList({"48|3", "50|2"}));
}

// Rejected lines of two files of one report: each file's first group names
// the file, later groups of the same file go without the opening lines.
TEST_F(FkImportRejects, EveryFaultyFileIsNamedInTheLog) {
  // Both KBKs replaced with unknown ones give one rejected group per table.
  const QString bad = golden(QStringLiteral("0503127M01.TXT"))
                          .replace(QStringLiteral("00000000000000000130"), QStringLiteral("00000000000000000999"))
                          .replace(QStringLiteral("00000000000000000244"), QStringLiteral("00000000000000000998"));
  // One control for both files.
  TImportControl control(kOrg, true);
  // The first file.
  const QString a = writeTreasury(dir, QStringLiteral("0503127M01.TXT"), bad);
  // Same content; the name starts with 0503127 too.
  const QString b = writeTreasury(dir, QStringLiteral("0503127Q01.TXT"), bad);
  // Both files with the suffix.
  control.FilesList << a + QStringLiteral("_01.04.2024") << b + QStringLiteral("_01.04.2024");
  // Both files in one run.
  QStringList chosen{"0503127M01.TXT", "0503127Q01.TXT"};
  // OK is pressed on the confirmation.
  ModalSteps steps;
  // Accepts the confirmation.
  steps.then(QStringLiteral("frmConfirm"),
             [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("btnOK"))->click(); });
  // Both files are refused.
  EXPECT_FALSE(control.ExecuteImportFormatFK(chosen));
  // The opening lines that follow the file line of each file's first group.
  const QStringList open{"Форма: " + kForm127, "Вид ФО: 1", "Ошибка в считывании данных!"};
  // Per file: the first group opens with the file, form and fund-kind lines; the second group has
  // only the empty line and the error line. The second file then opens again with its own file
  // line.
  const QStringList expected =
      QStringList{"", "Файл: " + a} + open +
      QStringList{"В ТБ = 1", "В справочнике отсутствует КБК: 00000000000000000999", "", "Ошибка в считывании данных!",
                  "В ТБ = 2", "В справочнике отсутствует КБК: 00000000000000000998", "", "Файл: " + b} +
      open +
      QStringList{"В ТБ = 1", "В справочнике отсутствует КБК: 00000000000000000999", "", "Ошибка в считывании данных!",
                  "В ТБ = 2", "В справочнике отсутствует КБК: 00000000000000000998"};
  // The exact log.
  EXPECT_EQ(control.LogiList, expected);
}

// ---------------------------------------------------------------------------

// Files and lines beyond every format's bounds are refused before anything of
// them is parsed: at once, at no cost in memory, and the connection stays as
// it was for the next import of the same run. The suite runs in a process of
// its own, so the peak of memory before it is the database's.
class FkImportBounds : public FkImportBase {};

// CPU seconds and the peak of memory of the process so far.
struct Usage {
  // User plus system seconds.
  double cpu;
  // ru_maxrss, the peak resident size, is in kilobytes on Linux and never falls, so a difference
  // is growth of the peak.
  long peakKb;
  // Read before and after the run to measure its cost.
  static Usage now() {
    // Zero-initialised before getrusage fills it.
    rusage u{};
    // For this process.
    getrusage(RUSAGE_SELF, &u);
    // Seconds and microseconds of both user and system time added together.
    return {double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6, u.ru_maxrss};
  }
};

// Oversized files and lines must be refused at once, and the same process must then import a good
// file.
TEST_F(FkImportBounds, OversizedFilesAndLinesAreRefusedAtOnceAndTheNextImportWorks) {
  // a golden file with a line of "9" after its third line, written in pieces
  const auto withLine = [&](const QString& name, qint64 lineBytes) {
    // Split on the LF of golden.
    const QStringList lines = golden(name).split(QLatin1Char('\n'));
    // Written into the test's folder.
    const QString path = dir + QStringLiteral("/") + name;
    // Written in pieces so the long line is never held in memory whole.
    QFile f(path);
    // The file must be open for the writes below.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The first three lines in the Treasury form.
    f.write(qyv::toCp1251(lines.mid(0, 3).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    // A 1 MiB block of '9' that is written repeatedly.
    const QByteArray nines(1 << 20, '9');
    // Written in 1 MiB pieces; 65537 bytes is one short write, 64 MiB is 64 full ones.
    for (qint64 left = lineBytes; left > 0; left -= nines.size()) f.write(nines.constData(), qMin<qint64>(left, nines.size()));
    // The rest of the file after the long line.
    f.write(qyv::toCp1251(QStringLiteral("\r\n") + lines.mid(3).join(QStringLiteral("\r\n"))));
    // The path of the written file.
    return path;
  };
  // a file of 100 MB of lines as the forms write them
  const auto large = [&](const QString& name) {
    // Written into the test's folder.
    const QString path = dir + QStringLiteral("/") + name;
    // Opened for writing.
    QFile f(path);
    // The file must open.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // "\n#&" is removed so the added lines follow the table body.
    f.write(qyv::toCp1251(golden(name).replace(QStringLiteral("\n#&"), QString()).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))));
    // About 1 MiB of copies of one data line, written repeatedly until the file reaches
    // 100,000,000 bytes.
    QByteArray block;
    while (block.size() < (1 << 20)) block += "010|00000000000000000130|5000.00|2500.50|0|\r\n";
    while (f.size() < 100'000'000) f.write(block);
    // The path of the large file.
    return path;
  };
  // One oversized file and the reason the log must give.
  struct Case {
    // The case description.
    const char* what;
    // The file written for the case.
    QString path;
    // The reason the log gives; "%1" is the path.
    QString reason;  // "%1": the path
  };
  // A 64 MiB line also makes the file exceed 64 MB, so the size reason applies. 65537 is one byte
  // past the line bound.
  const QList<Case> cases{
      {"a line of 64 MiB in 0503737", withLine(QStringLiteral("0503737M01.TXT"), qint64(64) << 20),
       QStringLiteral("Файл %1 больше 64 МБ")},
      {"a line of 64 MiB in 0503127", withLine(QStringLiteral("0503127M01.TXT"), qint64(64) << 20),
       QStringLiteral("Файл %1 больше 64 МБ")},
      {"a line of 65537 bytes", withLine(QStringLiteral("0503169M01.TXT"), 65537),
       QStringLiteral("Файл %1, строка 4: строка длиннее 65536 байт")},
      {"a file of 100 MB", large(QStringLiteral("0503769M01.TXT")), QStringLiteral("Файл %1 больше 64 МБ")},
  };
  // Each case is followed by a good import in the same process.
  for (const Case& c : cases) {
    // Prints the case with each failure.
    SCOPED_TRACE(c.what);
    // A fresh control for the oversized file.
    TImportControl control(kOrg, true);
    // The path with the suffix.
    control.FilesList << c.path + QStringLiteral("_01.04.2024");
    // The file name without its folder.
    QStringList chosen{QFileInfo(c.path).fileName()};
    // OK is pressed on the confirmation.
    ModalSteps steps;
    // Accepts the confirmation.
    steps.then(QStringLiteral("frmConfirm"),
               [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("btnOK"))->click(); });
    // Measured around the refused run only.
    const Usage before = Usage::now();
    // The oversized file is refused.
    EXPECT_FALSE(control.ExecuteImportFormatFK(chosen));
    // Measured right after the refused run.
    const Usage after = Usage::now();
    // Less than one CPU second.
    EXPECT_LT(after.cpu - before.cpu, 1.0);
    // The peak grows by less than 100 MiB, so a 100 MB file cannot have been read whole.
    EXPECT_LT(after.peakKb - before.peakKb, 100 * 1024);
    // File line, structure error, then the reason.
    EXPECT_EQ(control.LogiList, QStringList({"", "Файл: " + c.path, "Ошибка в структуре файла!", c.reason.arg(c.path)}));
    // Nothing was stored.
    EXPECT_EQ(stored(), QStringList());
    // No transaction was left open.
    EXPECT_FALSE(dmDB->IBTransactionExecute.active());
    // Removes the large file before the next case writes its own.
    QFile::remove(c.path);

    // the next file of the same run goes in
    TImportControl next(kOrg, true);
    // The golden 0503737 file.
    next.FilesList << writeTreasury(dir, QStringLiteral("0503737M01.TXT"), golden(QStringLiteral("0503737M01.TXT"))) +
                          QStringLiteral("_01.04.2024");
    // The one name to import.
    QStringList good{QStringLiteral("0503737M01.TXT")};
    // Must succeed right after the refusal.
    ASSERT_TRUE(next.ExecuteImportFormatFK(good)) << next.LogiList.join('\n').toStdString();
    // Something was stored.
    EXPECT_NE(stored(), QStringList());
    // Empties the tables so the next case's checks start from nothing.
    for (const char* sql : {"DELETE FROM FORMDATAMR", "DELETE FROM FORMDATA", "DELETE FROM FORMHEADERS"})
      ASSERT_TRUE(env.dm.ExecStatement(QString::fromLatin1(sql)));
  }
}

}  // namespace
