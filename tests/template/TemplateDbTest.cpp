// What the template parts read from the database: the template file of the
// configuration, the "#" query of a formula, and the metadata scan into the
// work tables; on a copy of the database the program's creation makes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ShippedDatabase.h"
#include "TemplateFixture.h"
#include "core/base/AppPath.h"
#include "reports/Formula.h"
#include "reports/TemplateMeta.h"

using tpltest::fixture;
using qyv::Variant;

namespace {

// Matches the REPORTS and REPORTVERSIONS ids inserted in SetUp.
constexpr qint64 kReport = 900;
// Falls inside the DATE_FROM to DATE_TO range of version 900, so the lookups find that version.
QDate period() { return QDate(2024, 3, 1); }

// The program's globals over a copy of the shipped database; the program
// folder's TEMPLATES/ holds copies of the fixtures.
class TemplateDb : public qyvtest::ShippedDatabaseTest {
 protected:
  // Copies two fixtures into the program's TEMPLATES folder and makes its sub folder. It then
  // inserts report 900 with version "001", whose FILENAME starts as forms_001.xls.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShippedDatabaseTest::SetUp());
    templates = ownProgramFolder();
    program = QFileInfo(gAppExeName).path();
    QDir().mkpath(templates + QStringLiteral("sub"));
    for (const char* name : {"forms_001.xls", "meta_002.xls"})
      ASSERT_TRUE(QFile::copy(fixture(QString::fromLatin1(name)), templates + QString::fromLatin1(name)));
    // The CATELCODE together with the version "001" gives 0503999_001.xls, the name looked up when
    // FILENAME is null.
    exec(QStringLiteral("INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (900, '0503999', 'Проба', 0)"));
    exec(QStringLiteral("INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER, FILENAME) VALUES (900, 900, "
                        "'2024-01-01', '2024-12-31', '001', 'forms_001.xls')"));
  }

  // An assertion inside this void helper ends only the helper, not the calling test.
  void exec(const QString& sql) { ASSERT_TRUE(env.dm.ExecStatement(sql)) << env.dm.GetLastError().toStdString(); }
  void setFileName(const QString& name) {
    // A null name is bound as SQL NULL, so the no-name case reaches the code-and-version lookup.
    ASSERT_TRUE(env.dm.ExecStatement(QStringLiteral("UPDATE REPORTVERSIONS SET FILENAME = :F WHERE ID = 900"),
                                     {{"F", name.isNull() ? Variant::null() : Variant(name)}}));
  }
  // Returns the command's value as text, so counts compare against strings such as "0".
  QString scalar(const QString& sql) { return env.dm.ExecCommand(QString(), sql).toString(); }
  // The rows of a query, columns joined by "|".
  QStringList rows(const QString& sql) {
    QStringList out;
    // The callback walks every row. Its returned value is not used here.
    env.dm.ExecCommandRead(Variant(0), sql, {}, [&out](qyv::fb::Query& q) {
      for (; !q.eof(); q.next()) {
        QStringList cols;
        for (int i = 0; i < q.fieldCount(); ++i) cols << q.field(i).toString();
        out << cols.join(QLatin1Char('|'));
      }
      return Variant(1);
    });
    return out;
  }

  QString program, templates;
};

}  // namespace

// For each FILENAME value, TemplateFileName must give a path under TEMPLATES/ or a null string.
TEST_F(TemplateDb, FileNameStaysInTheTemplatesFolder) {
  QFile::copy(fixture("forms_001.xls"), program + "/outside_001.xls");
  QFile::copy(fixture("forms_001.xls"), templates + "0503999_001.xls");
  QFile::copy(fixture("forms_001.xls"), templates + "sub/forms_001.xls");
  // link_001 points outside the folder and is refused, while inner_001 points at a file inside and
  // resolves.
  ASSERT_TRUE(QFile::link(program + "/outside_001.xls", templates + "link_001.xls"));
  ASSERT_TRUE(QFile::link(templates + "forms_001.xls", templates + "inner_001.xls"));
  struct Case {
    QString name;
    QString found;  // under TEMPLATES/; empty: none
  };
  // A name in another letter case finds the existing file, and a backslash finds sub/. Names that
  // climb out with "..", absolute paths outside the folder, and the outer link all give nothing.
  const Case cases[] = {
      {"forms_001.xls", "forms_001.xls"},
      {"FORMS_001.XLS", "forms_001.xls"},
      {"sub\\forms_001.xls", "sub/forms_001.xls"},
      {QString(), "0503999_001.xls"},  // no name: the code and the version
      {"inner_001.xls", "inner_001.xls"},
      {"missing_001.xls", ""},
      {"../outside_001.xls", ""},
      {"sub/../../outside_001.xls", ""},
      {program + "/outside_001.xls", ""},
      {"link_001.xls", ""},
  };
  for (const Case& c : cases) {
    setFileName(c.name);
    // An empty expected name stands for a null QString result.
    EXPECT_EQ(TemplateFileName(kReport, period()), c.found.isEmpty() ? QString() : templates + c.found)
        << c.name.toStdString();
  }

  tpltest::Report r;
  setFileName(QStringLiteral("link_001.xls"));
  // Loading through the outer link fails with the same message as a file that is not found.
  EXPECT_FALSE(r.reader.LoadTemplate(kReport, period(), r.grid, r.shadow, r.model.FieldList, r.model.RepHeader));
  EXPECT_EQ(r.reader.FLastError, QStringLiteral("Файл с шаблоном не найден!"));
  setFileName(QStringLiteral("FORMS_001.XLS"));
  EXPECT_TRUE(r.reader.LoadTemplate(kReport, period(), r.grid, r.shadow, r.model.FieldList, r.model.RepHeader))
      << r.reader.FLastError.toStdString();
  EXPECT_EQ(r.reader.FReportVer, QStringLiteral("001"));
  // FIN "2" of the shipped catalog
  EXPECT_EQ(r.reader.FFinId, env.dm.Catalog_GetIdByCode(QStringLiteral("FIN"), QStringLiteral("2")));
  EXPECT_GT(r.reader.FFinId, 0);
}

// Text after "#" in a formula runs as a query, and its RES column becomes the value. Queries that
// fail, write, hold several statements or need parameters give 0 and change nothing.
TEST_F(TemplateDb, QueryRunsReadOnlyAndAloneAndGivesZeroOnFailure) {
  TReportModel model;
  model.Activate();
  auto value = [](const QString& formula) {
    TField f;
    // CalcFormula reads the formula after "AF_1=". GroupIndex -1 treats the field as outside any
    // group.
    f.Code = QStringLiteral("AF_1=") + formula;
    f.Dynamics.GroupIndex = -1;
    return CalcFormula(f, nullptr).toDouble();
  };
  const QString versions = QStringLiteral("SELECT COUNT(*) FROM REPORTVERSIONS");
  // The count is taken before the cases, so the DELETE cases can be shown to remove nothing.
  const QString before = scalar(versions);
  struct Case {
    const char* formula;
    double value;
  };
  // Only a column named RES gives a value: the same query without "AS RES" gives 0, and a query
  // with no row (ID 0) gives 0.
  const Case cases[] = {
      {"#SELECT MAX(ID) AS RES FROM REPORTS WHERE ID = 900", 900},
      // what comes before the query is replaced by it
      {"1+#SELECT MAX(ID) AS RES FROM REPORTS WHERE ID = 900", 900},
      {"#SELECT ID AS RES FROM REPORTS WHERE ID = 0", 0},
      {"#SELECT ID FROM REPORTS WHERE ID = 900", 0},
      {"#DELETE FROM REPORTVERSIONS", 0},
      {"#SELECT ID AS RES FROM REPORTS WHERE ID = 900; DELETE FROM REPORTVERSIONS", 0},
      {"#SELECT ID AS RES FROM REPORTS WHERE ID = :ID", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(value(QString::fromLatin1(c.formula)), c.value) << c.formula;
  // a selectable procedure that writes cannot write from the query: it
  // would give 1 in a transaction that may write
  exec(QStringLiteral("CREATE PROCEDURE T_WRITE RETURNS (RES INTEGER) AS BEGIN INSERT INTO REPORTSETS (ID, CATELCODE, "
                      "CATELNAME) VALUES (901, 'Z', 'Z'); RES = 1; SUSPEND; END"));
  // T_WRITE would insert a row and return 1. Here the query gives 0 and the row is absent
  // afterwards.
  EXPECT_DOUBLE_EQ(value(QStringLiteral("#SELECT RES FROM T_WRITE")), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM REPORTSETS WHERE ID = 901")), QStringLiteral("0"));
  EXPECT_EQ(scalar(versions), before);
}

TEST_F(TemplateDb, MetadataScanOfAFixtureAndARescan) {
  setFileName(QStringLiteral("meta_002.xls"));
  // Clears the work tables so the rows read next come only from this scan.
  env.dm.TempFormMetaStrs_Clear();
  const QString metaSql =
      QStringLiteral("SELECT METACODE, METANAME, VALTYPE, NUM_STR, NUM_COL FROM TEMPFORMMETA WHERE ID_REPORT = 900 "
                     "ORDER BY NUM_STR, NUM_COL");
  const QString strsSql = QStringLiteral(
      "SELECT NUM_STR, CODE_STR, NAME_STR, CODE_STR_DOP FROM TEMPFORMSTRS WHERE ID_REPORT = 900 ORDER BY NUM_STR");
  // Columns are METACODE, METANAME, VALTYPE, NUM_STR and NUM_COL. UF and AF cells get VALTYPE 2,
  // UI_4 gets 1 and US_5 gets 0.
  const QStringList meta = {"UF_1|UF_1|2|2|7", "UF_2|UF_2|2|3|7", "UF_3|UF_3|2|4|7", "AF_2|AF_2|2|4|8",
                            "UI_4|UI_4|1|5|7", "US_5|US_5|0|7|7", "UF_6|UF_6|2|8|7", "UF_7|UF_7|2|10|7",
                            "UF_8|UF_8|2|11|7"};
  const QStringList strs = {
      "2|010|Доходы|01",
      // "в том числе:" names its line on the next row, with that row's indent
      "3|020|        оплата труда|",
      "4|021|        оплата труда|5",
      // no name cell: the row's format, else the column's
      "5|030|    |",
      "7|040|из них|",
      "8|050|Прочие:|",
      "10|80|Числовой код|",
      "11|090|            |",
  };
  QString error;
  // With 0 and 0 as the second and third arguments the whole sheet is scanned. The later call with
  // 4 and 5 keeps only NUM_STR 4 through 5.
  ASSERT_TRUE(SyncTemplateMeta(2, 0, 0, false, {3, 1, 4}, period(), kReport, &error)) << error.toStdString();
  EXPECT_EQ(rows(metaSql), meta);
  EXPECT_EQ(rows(strsSql), strs);
  EXPECT_TRUE(env.dm.TempFormMeta_Exist(kReport));
  // each metadata row carries the id of the report's cell definition
  const QString joined = QStringLiteral(
      "SELECT COUNT(*) FROM TEMPFORMMETA T JOIN FORMMETA F ON F.ID = T.ID AND F.METACODE = T.METACODE AND "
      "F.ID_REPORT = 900");
  // Every work-table row joins a FORMMETA row with the same ID and METACODE, so the count equals
  // the nine expected rows.
  EXPECT_EQ(scalar(joined), QString::number(meta.size()));
  const QString defs = scalar(QStringLiteral("SELECT COUNT(*) FROM FORMMETA WHERE ID_REPORT = 900"));

  // A rescan with the fourth argument true yields the same rows and adds no FORMMETA definitions.
  ASSERT_TRUE(SyncTemplateMeta(2, 0, 0, true, {3, 1, 4}, period(), kReport, &error)) << error.toStdString();
  EXPECT_EQ(rows(metaSql), meta);
  EXPECT_EQ(rows(strsSql), strs);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FORMMETA WHERE ID_REPORT = 900")), defs);

  // a part of the sheet
  env.dm.TempFormMetaStrs_Clear();
  // Keeps UF_3 and AF_2 of row 4, UI_4 of row 5, and the row texts of 4 and 5.
  ASSERT_TRUE(SyncTemplateMeta(2, 4, 5, false, {3, 1, 4}, period(), kReport, &error));
  EXPECT_EQ(rows(metaSql), QStringList({"UF_3|UF_3|2|4|7", "AF_2|AF_2|2|4|8", "UI_4|UI_4|1|5|7"}));
  EXPECT_EQ(rows(strsSql), QStringList({"4|021|        оплата труда|5", "5|030|    |"}));

  // no template: nothing, silently
  env.dm.TempFormMetaStrs_Clear();
  setFileName(QStringLiteral("missing_002.xls"));
  // A template that cannot be found still returns true and writes no metadata.
  EXPECT_TRUE(SyncTemplateMeta(2, 0, 0, false, {3, 1, 4}, period(), kReport, &error));
  EXPECT_FALSE(env.dm.TempFormMeta_Exist(kReport));

  // a marker the scan cannot read stores nothing
  QFile::copy(fixture("bad_number.xls"), templates + "bad_number.xls");
  setFileName(QStringLiteral("bad_number.xls"));
  // Returns false and sets the same message the reader gives for this template, and no metadata is
  // stored.
  EXPECT_FALSE(SyncTemplateMeta(1, 0, 0, false, {3, 1, 4}, period(), kReport, &error));
  EXPECT_EQ(error, QStringLiteral("Ошибка в шаблоне \"bad_number.xls\", лист \"-1\", строка 3, столбец C: номер ячейки "
                                  "«UF_X1» не является целым числом"));
  EXPECT_FALSE(env.dm.TempFormMeta_Exist(kReport));
}
