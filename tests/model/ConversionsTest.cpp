// The stored-data conversions on a database of our own scripts, run as an
// update script runs them ("EXECUTE METHOD" line, the script's transaction),
// and run twice.
#include <gtest/gtest.h>

#include <QDate>

#include "QtPrinters.h"
#include "SchemaFixture.h"
#include "TestSupport.h"
#include "core/DBManager.h"
#include "core/UpdInst.h"
#include "core/Utils.h"
#include "reports/Conversions.h"
#include "reports/FieldEntity.h"

using qyv::Variant;

namespace {

// The columns every stored line sets, in the order `line` fills them; each line report also gets
// this text as its SELECTCOLS, so the conversions read back exactly these columns.
const char* kLineCols = "FLD_NUMGROUP,FLD_NUMSTR,FLD_ACCD,FLD_DEALTYPE,FLD_YEAR,FLD_DATE1,FLD_CODESTR,FLD_SUM1,FLD_SUM3";
// GROUPBYCOLS of every line report. Lines with the same group, account and line code count as one
// key, so the Union773 test expects two source lines of one key to add up into a single target
// line.
const char* kGroupCols = "FLD_NUMGROUP,FLD_ACCD,FLD_CODESTR";

// Institutions 1 and 2, accounts of two charts, the reports the conversions
// name, and helpers to store and read sheets.
class ConversionDb : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before any script line or ExecMethod call in the tests names a conversion by its text.
    RegisterReportMethods();
    QString error;
    // Each test works on its own copy of the schema database; a failed open stops the test and
    // prints the error text.
    ASSERT_TRUE(env.openCopy(&error)) << error.toStdString();
    // The session period is January 2019. The ChgAccount and ChgDealtype tests put their converted
    // lines in 2019-01 sheets and expect other periods untouched.
    env.session.MonthStr = "01";
    env.session.YearStr = "2019";
    // A fresh directory for the single script file that runScript writes and rewrites.
    upd = qyvtest::freshDir("upd");
    // Accounts 10 and 20 share one code in the 2018 and 2019 charts, so a 2018 binding has a 2019
    // twin; 12 exists only in 2018, the case ChgAccount must keep.
    const char* rows[] = {
        "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (1, '0101000100000000', 'Первое', 1)",
        "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (2, '0101000200000000', 'Второе', 2)",
        "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, YEARZ) VALUES (10, '020111000', 'Счет 1', 2018)",
        "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, YEARZ) VALUES (20, '020111000', 'Счет 1', 2019)",
        "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, YEARZ) VALUES (11, '030111000', 'Счет 2', 2018)",
        "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, YEARZ) VALUES (12, '099999000', 'Только 2018', 2018)",
    };
    for (const char* sql : rows) ASSERT_TRUE(dmDB->ExecStatement(QString::fromUtf8(sql))) << sql;
    // Type 0 with NULL column lists: the sheets of these reports hold single cells (FORMDATA),
    // filled with `cell`, not lines.
    for (qint64 id : {67, 124}) report(id, 0, "", "");
    // The line reports, type 1, all with the same select and grouping columns, so a line stored
    // for one can be moved or merged into another.
    for (qint64 id : {94, 95, 48, 50, 56, 57}) report(id, 1, kLineCols, kGroupCols);
  }

  // UPDATE OR INSERT ... MATCHING (ID) rewrites a report that already exists instead of failing on
  // the duplicate id. An empty column text is stored as NULL, not as an empty string.
  void report(qint64 id, int type, const char* select, const char* groupBy) {
    ASSERT_TRUE(dmDB->ExecStatement("UPDATE OR INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, SELECTCOLS, GROUPBYCOLS) "
                                    "VALUES (:ID, :CODE, 'Отчет', :TYPE, :SEL, :GRP) MATCHING (ID)",
                                    {{"ID", Variant(id)},
                                     {"CODE", Variant(QString::number(id))},
                                     {"TYPE", Variant(type)},
                                     {"SEL", *select ? Variant(select) : Variant()},
                                     {"GRP", *groupBy ? Variant(groupBy) : Variant()}}));
  }

  // Creates a sheet of the report for the institution, the period passed as a day number, and the
  // kind `fin`. A non-positive id is reported with the database error, but the test goes on and
  // gets that id back.
  qint64 header(qint64 report, const QDate& period, qint64 fin, qint64 org = 1) {
    const qint64 h = dmDB->FormHeaders_Syn(org, report, Variant::dayNumberOf(period), fin, 1);
    EXPECT_GT(h, 0) << dmDB->GetLastError().toStdString();
    return h;
  }

  // Stores one single cell, using the code as both its code and its name. The value goes into
  // whichever of str, i or f suits valType; the tests always pass 2 with a float, or 0 with a
  // text.
  void cell(qint64 report, qint64 head, const char* code, int valType, const char* str, int i, double f) {
    ASSERT_NE(dmDB->FormMetaData_Syn(report, head, code, code, valType, QString::fromUtf8(str), i, f), -1);
  }

  struct L {
    int group, numStr;
    qint64 acc;
    double sum1, sum3, codeStr = 0;
    qint64 dealType = 0;
    QDate year = {}, date1 = {};
  };

  void line(qint64 report, qint64 head, const L& l) {
    TFieldMR r;
    r[FLD_NUMGROUP] = Variant(double(l.group));
    r[FLD_NUMSTR] = Variant(double(l.numStr));
    r[FLD_ACCD] = Variant(l.acc);
    r[FLD_SUM1] = Variant(l.sum1);
    r[FLD_SUM3] = Variant(l.sum3);
    r[FLD_CODESTR] = Variant(l.codeStr);
    r[FLD_DEALTYPE] = Variant(l.dealType);
    // An invalid (default) date leaves the column out of the row entirely rather than storing a
    // null date.
    if (l.year.isValid()) r[FLD_YEAR] = Variant::fromDate(l.year);
    if (l.date1.isValid()) r[FLD_DATE1] = Variant::fromDate(l.date1);
    TFieldAttribEnumArray cols;
    StrToAttribArray(kLineCols, cols);
    // Every line is stored under the cell code UF_1 with type 2; the failure message carries the
    // database's last error.
    ASSERT_NE(dmDB->FormMetaDataMR_Syn(report, head, "UF_1", "Строки", 2, r, cols), -1) << dmDB->GetLastError().toStdString();
  }

  // Rows of a query, fields joined by "|", one text per row.
  static QStringList rows(const QString& sql) {
    QStringList out;
    // The callback walks the cursor to eof itself. Each value goes through toString, so dates read
    // back as dd.MM.yyyy and NULLs as empty text: the "95|1||..." row in the ChgDealtype test is a
    // NULL deal type.
    dmDB->ExecCommandRead(Variant(0), sql, {}, [&out](qyv::fb::Query& q) {
      for (; !q.eof(); q.next()) {
        QStringList fields;
        for (int i = 0; i < q.fieldCount(); ++i) fields << q.field(i).toString();
        out << fields.join('|');
      }
      return Variant(1);
    });
    return out;
  }

  // Sheets of a report: "period fin org".
  static QStringList sheets(qint64 report) {
    // The ORDER BY makes the list independent of the order the sheets were created in, so it can
    // be compared as a whole.
    return rows(QString("SELECT PERIOD, ID_FIN, ID_ORGANIZATION FROM FORMHEADERS WHERE ID_REPORT = %1 "
                        "ORDER BY PERIOD, ID_FIN, ID_ORGANIZATION").arg(report));
  }

  // Lines of a sheet: "group/line account sum1 sum3 code".
  static QStringList lines(qint64 report, const QDate& period, qint64 fin, qint64 org = 1) {
    // COALESCE prints "-" for a line whose account id matches no ACCOUNT row, for example id 0.
    // Sorting also by account and SUM1 keeps two lines with the same group and number in a fixed
    // order.
    return rows(QString("SELECT D.NUM_GROUP || '/' || D.NUM_STR, COALESCE(A.CATELCODE, '-'), D.SUM1, D.SUM3, D.CODE_STR "
                        "FROM FORMDATAMR D JOIN FORMHEADERS H ON H.ID = D.ID_FORMHEADER LEFT JOIN ACCOUNT A ON A.ID = "
                        "D.ID_ACCD WHERE H.ID_REPORT = %1 AND H.PERIOD = '%2' AND H.ID_FIN = %3 AND H.ID_ORGANIZATION = %4 "
                        "ORDER BY D.NUM_GROUP, D.NUM_STR, A.CATELCODE, D.SUM1")
                    .arg(report)
                    .arg(period.toString(Qt::ISODate))
                    .arg(fin)
                    .arg(org));
  }

  static QStringList everything() {
    // Snapshot of the whole data: every sheet with its lines, and every single cell. The LEFT JOIN
    // keeps sheets that have no lines, and ordering by nearly every column makes two snapshots of
    // equal data compare equal.
    return rows("SELECT H.ID_REPORT, H.ID_ORGANIZATION, H.PERIOD, H.ID_FIN, H.ORGTYPE, D.NUM_GROUP, D.NUM_STR, D.ID_ACCD, "
                "D.ID_DEALTYPE, D.YEARZ, D.DATE1, D.SUM1, D.SUM3, D.CODE_STR, M.METACODE, M.ID_REPORT FROM FORMHEADERS H "
                "LEFT JOIN FORMDATAMR D ON D.ID_FORMHEADER = H.ID LEFT JOIN FORMMETA M ON M.ID = D.ID_FORMMETA ORDER BY 1, "
                "2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14") +
           rows("SELECT H.ID_REPORT, H.PERIOD, H.ID_FIN, M.METACODE, D.VALUESTR, D.VALUEINT, D.VALUEFLT FROM FORMDATA D "
                "JOIN FORMHEADERS H ON H.ID = D.ID_FORMHEADER JOIN FORMMETA M ON M.ID = D.ID_FORMMETA ORDER BY 1, 2, 3, 4");
  }

  // The update step that names the method, as the upgrade runs it.
  bool runScript(const QString& method, QString* error = nullptr) {
    // The trailing slash is needed because UpdateDir is followed directly by the file name.
    env.session.UpdateDir = upd + "/";
    // The script holds a single EXECUTE METHOD line ending in CRLF. Each call overwrites the same
    // UPM_00002.SQL, so the second run of runTwice executes the same step again.
    EXPECT_TRUE(qyvtest::writeFile(upd + "/UPM_00002.SQL", ("EXECUTE METHOD " + method + "\r\n").toUtf8()));
    TUpdInst u;
    // The step is named without its extension.
    const bool ok = u.ExecDBScript("UPM_00002", false);
    // The error is copied even when the run succeeds, so a caller's text is overwritten either
    // way.
    if (error) *error = u.GetLastError();
    // Whether the step succeeded or failed, the script's transaction must be closed afterwards.
    EXPECT_FALSE(dmDB->IBTransactionExecute.active());
    return ok;
  }

  // Runs the method's script twice: the second run changes nothing.
  void runTwice(const QString& method) {
    QString error;
    ASSERT_TRUE(runScript(method, &error)) << error.toStdString();
    const QStringList once = everything();
    ASSERT_TRUE(runScript(method, &error)) << error.toStdString();
    // Comparing full snapshots checks that the conversion can be repeated without effect: a second
    // run must neither move, merge nor duplicate anything.
    EXPECT_EQ(everything(), once) << "a second run of " << method.toStdString();
  }

  schematest::Env env;
  QString upd;
};

// Sheet periods are always the first day of a month.
QDate d(int y, int m) { return QDate(y, m, 1); }

}  // namespace

TEST_F(ConversionDb, Union773MergesOldSheetsIntoKindsTwoAndFive) {
  // Three 2014 sheets of report 67, of kinds 6, 4 and 2.
  const qint64 s6 = header(67, d(2014, 3), 6), s4 = header(67, d(2014, 3), 4), s2 = header(67, d(2014, 3), 2);
  cell(67, s6, "UF_1", 2, "", 0, 10);
  cell(67, s6, "US_2", 0, "шесть", 0, 0);
  cell(67, s4, "UF_3", 2, "", 0, 3);
  cell(67, s2, "UF_1", 2, "", 0, 1);
  cell(67, header(67, d(2015, 3), 6), "UF_1", 2, "", 0, 99);  // 2015: stays
  cell(67, header(67, d(2014, 3), 3), "UF_1", 2, "", 0, 7);   // kind 3: stays
  // two sources of one target sheet: lines with equal grouping columns add up
  line(94, header(94, d(2014, 6), 4), {1, 1, 10, 5, 1});
  line(94, header(94, d(2014, 6), 1), {1, 4, 10, 7, 2});
  line(94, header(94, d(2014, 6), 1), {1, 5, 11, 1, 1});
  line(94, header(94, d(2014, 6), 6, 2), {2, 1, 11, 8, 0});
  runTwice("Union773All");

  // Kind 6 became 5, kinds 4 and 2 became one sheet of kind 2, and the kind 3 and 2015 sheets are
  // unchanged.
  EXPECT_EQ(sheets(67), QStringList({"01.03.2014|2|1", "01.03.2014|3|1", "01.03.2014|5|1", "01.03.2015|6|1"}));
  // The cells follow their sheets: UF_3 from kind 4 now sits beside kind 2's UF_1 in kind 2, and
  // both cells of kind 6 are in kind 5.
  EXPECT_EQ(rows("SELECT H.ID_FIN, M.METACODE, D.VALUESTR, D.VALUEFLT FROM FORMDATA D JOIN FORMHEADERS H ON H.ID = "
                 "D.ID_FORMHEADER JOIN FORMMETA M ON M.ID = D.ID_FORMMETA WHERE H.PERIOD = '2014-03-01' AND H.ID_FIN IN "
                 "(2, 5) ORDER BY 1, 2"),
            QStringList({"2|UF_1||1", "2|UF_3||3", "5|UF_1||10", "5|US_2|шесть|0"}));
  EXPECT_EQ(sheets(94), QStringList({"01.06.2014|2|1", "01.06.2014|5|2"}));
  // Kind 4's 1/1 line (5, 1) and kind 1's 1/4 line (7, 2) share group 1, account 10 and code 0, so
  // they become one line: 5+7=12 and 1+2=3, under line number 4.
  EXPECT_EQ(lines(94, d(2014, 6), 2), QStringList({"1/4|020111000|12|3|0", "1/5|030111000|1|1|0"}));
  // Institution 2's kind 6 sheet became kind 5 of its own institution; it is not merged with
  // institution 1's sheets.
  EXPECT_EQ(lines(94, d(2014, 6), 5, 2), QStringList({"2/1|030111000|8|0|0"}));
}

TEST_F(ConversionDb, Union723MovesEveryOtherKindIntoKindOne) {
  cell(124, header(124, d(2020, 1), 2), "UF_1", 2, "", 0, 4);
  cell(124, header(124, d(2021, 1), 1), "UF_1", 2, "", 0, 5);
  runTwice("Union723All");
  // The 2020 kind 2 sheet is now kind 1; the 2021 sheet, already kind 1, is unchanged.
  EXPECT_EQ(sheets(124), QStringList({"01.01.2020|1|1", "01.01.2021|1|1"}));
  EXPECT_EQ(rows("SELECT D.VALUEFLT FROM FORMDATA D JOIN FORMHEADERS H ON H.ID = D.ID_FORMHEADER ORDER BY H.PERIOD"),
            QStringList({"4", "5"}));
}

TEST_F(ConversionDb, ActPasRegroupsLinesWithoutLineCodeByAccount) {
  const qint64 h = header(95, d(2015, 3), 2);
  line(95, h, {3, 1, 10, 1, 0});        // account 2nd character 2: group 1, line 100
  line(95, h, {3, 2, 11, 2, 0});        // 3: group 2, line 200
  line(95, h, {3, 3, 0, 3, 0});         // no account: group 1
  line(95, h, {9, 2, 10, 50, 0, 300});  // has a line code; shares line number 2
  line(94, header(94, d(2014, 3), 2), {3, 1, 10, 1, 0});  // another year
  // Only the 2015 sheet of report 95 is regrouped. The expected rows show lines with line code 0
  // moving out of group 3 and taking code 100 or 200, while keeping their line numbers.
  runTwice("ActPas173_773All");
  EXPECT_EQ(lines(95, d(2015, 3), 2),
            QStringList({"1/1|020111000|1|0|100", "1/3|-|3|0|100", "2/2|030111000|2|0|200", "9/2|020111000|50|0|300"}));
  // The 2014 line of report 94 is untouched.
  EXPECT_EQ(lines(94, d(2014, 3), 2), QStringList({"3/1|020111000|1|0|0"}));
}

TEST_F(ConversionDb, Minus169MovesNegativeAmountsToThePairedReport) {
  const qint64 h = header(48, d(2015, 2), 2);
  line(48, h, {1, 1, 10, -5, 10});  // keeps SUM3, SUM1 becomes 0
  line(48, h, {2, 2, 10, -5, 10});  // not group 1: goes whole, its SUM3 stays behind nowhere
  line(48, h, {1, 3, 11, -5, 0});   // nothing positive: goes whole
  line(48, h, {9, 2, 11, 100, 0});  // positive, shares line number 2: stays
  line(48, header(48, d(2015, 7), 2), {1, 1, 10, -5, 0});  // July: untouched
  line(48, header(48, d(2014, 2), 2), {1, 1, 10, -5, 0});  // 2014: untouched
  line(50, header(50, d(2015, 2), 2), {1, 1, 11, 0, -2});  // the other way round
  runTwice("Minus169_769All");
  // 48's 1/1 keeps SUM3 10 and its SUM1 becomes 0. The new 1/1 line on 030111000 carries SUM3 2,
  // the sign-turned -2 of report 50.
  EXPECT_EQ(lines(48, d(2015, 2), 2),
            QStringList({"1/1|020111000|0|10|0", "1/1|030111000|0|2|0", "9/2|030111000|100|0|0"}));
  // the line of 48 on account 030111000 went into 50's own line of that key,
  // whose negative SUM3 then went to 48
  EXPECT_EQ(lines(50, d(2015, 2), 2), QStringList({"1/1|020111000|5|0|0", "1/1|030111000|5|0|0", "2/2|020111000|5|0|0"}));
  EXPECT_EQ(lines(48, d(2015, 7), 2), QStringList({"1/1|020111000|-5|0|0"}));
  EXPECT_EQ(lines(48, d(2014, 2), 2), QStringList({"1/1|020111000|-5|0|0"}));
  // the moved lines belong to the target report's own cell definitions
  EXPECT_EQ(rows("SELECT DISTINCT M.ID_REPORT FROM FORMDATAMR D JOIN FORMHEADERS H ON H.ID = D.ID_FORMHEADER JOIN "
                 "FORMMETA M ON M.ID = D.ID_FORMMETA WHERE H.ID_REPORT = 50"),
            QStringList({"50"}));
}

TEST_F(ConversionDb, ChgAccountRebindsToThePeriodsChart) {
  const qint64 h = header(48, d(2019, 1), 2);
  line(48, h, {1, 1, 10, 1, 0});  // 2018 chart: the 2019 element of the same code
  line(48, h, {1, 2, 20, 2, 0});  // already 2019; the rebound line merges into it
  line(48, h, {1, 3, 12, 3, 0});  // the 2019 chart lacks it: kept
  line(48, header(48, d(2018, 1), 2), {1, 1, 10, 1, 0});  // another period
  runTwice("ChgAccountAll");
  EXPECT_EQ(rows("SELECT D.NUM_STR, D.ID_ACCD, D.SUM1 FROM FORMDATAMR D JOIN FORMHEADERS H ON H.ID = "
                 "D.ID_FORMHEADER ORDER BY H.PERIOD, D.NUM_STR"),
            QStringList({"1|10|1", "2|20|3", "3|12|3"}));
  // The conversion reports its progress; the environment records the texts in order.
  EXPECT_EQ(env.progressTexts().first(), "Начато выполнение");
  EXPECT_TRUE(env.progressTexts().contains("Продолжается выполнение"));
}

TEST_F(ConversionDb, ChgDealtypeSetsTheTypeAndClearsDatesOutsideGroupThree) {
  const qint64 h = header(56, d(2019, 1), 2);
  line(56, h, {1, 1, 10, 1, 0, 0, 0, QDate(2018, 1, 1), QDate(2018, 5, 5)});
  line(56, h, {3, 2, 10, 2, 0, 0, 4, QDate(2018, 1, 1), QDate(2018, 5, 5)});
  line(95, header(95, d(2019, 1), 2), {1, 1, 10, 1, 0});  // another report
  runTwice("ChgDealtypeAll");
  // The group 1 line got deal type 2 and both dates cleared. The group 3 line keeps type 4 and its
  // 2018 dates, and report 95 is untouched.
  EXPECT_EQ(rows("SELECT H.ID_REPORT, D.NUM_GROUP, D.ID_DEALTYPE, D.YEARZ, D.DATE1 FROM FORMDATAMR D JOIN FORMHEADERS H "
                 "ON H.ID = D.ID_FORMHEADER ORDER BY 1, 2"),
            QStringList({"56|1|2|30.12.1899|30.12.1899", "56|3|4|01.01.2018|05.05.2018", "95|1||30.12.1899|30.12.1899"}))
      << "an empty date is written as day 0";
}

// Run from the menu, a conversion says how many lines of how many sheets it
// converted, and on a second run that nothing was to convert.
TEST_F(ConversionDb, TheMenuFormsSayWhatTheyConverted) {
  // Report 48 in 2015: the February line gives its negative SUM1, and the March sheet gives two
  // whole lines. That makes 3 lines of 2 sheets, the counts in the first expected text.
  line(48, header(48, d(2015, 2), 2), {1, 1, 10, -5, 10});
  line(48, header(48, d(2015, 3), 2), {1, 1, 10, -5, 0});
  line(48, header(48, d(2015, 3), 2), {1, 2, 11, -1, 0});
  // 2019: no kind of operation (set), a typed one (stays); accounts of the
  // 2018 chart (rebound) and of 2019 (stay)
  line(56, header(56, d(2019, 1), 2), {1, 1, 10, 1, 0});
  line(56, header(56, d(2019, 1), 2), {1, 2, 20, 2, 0, 0, 4});
  line(48, header(48, d(2019, 1), 2), {1, 3, 10, 3, 0, 0, 4});
  const struct {
    const char* method;
    QString once, twice;
  } rows[] = {
      {"Minus169_769All", QStringLiteral("Преобразование выполнено. Перенесено строк: 3, отчетов: 2."),
       QStringLiteral("Преобразование не требуется: в отчетах 0503169 и 0503769 2015 года нет отрицательных сумм.")},
      {"ChgDealtypeAll", QStringLiteral("Раздвоение строк устранено. Изменено строк: 1, отчетов: 1."),
       QStringLiteral("Преобразование не требуется: в сводах отчетов 0503769/0503169 текущего периода нет "
                      "раздвоенных строк.")},
      {"ChgAccountAll", QStringLiteral("Преобразование выполнено. Изменено строк: 2, отчетов: 2."),
       QStringLiteral("Преобразование не требуется: счета в отчетах текущего периода соответствуют плану счетов "
                      "его года.")},
  };
  TUtils u;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.method);
    // Each method runs twice: the first run reports what it converted, the second that there was
    // nothing to convert.
    for (const QString& expected : {r.once, r.twice}) {
      // An empty result of ExecMethod means the method did not fail.
      EXPECT_EQ(u.ExecMethod(QString::fromLatin1(r.method), {}).toString(), QString()) << "no failure";
      EXPECT_EQ(ConversionOutcomeText(QString::fromLatin1(r.method)), expected);
    }
  }
  // Run through ExecMethod, the conversions show no dialog at all.
  EXPECT_TRUE(env.dialogs.messages.isEmpty());
}

TEST_F(ConversionDb, AFailureRollsTheScriptBackAndNamesTheColumn) {
  // An unknown column in report 94's select list makes the line part of Union773 fail.
  ASSERT_TRUE(dmDB->ExecStatement("UPDATE REPORTS SET SELECTCOLS = 'FLD_NUMGROUP,FLD_NOPE' WHERE ID = 94"));
  cell(67, header(67, d(2014, 3), 6), "UF_1", 2, "", 0, 10);
  line(94, header(94, d(2014, 3), 4), {1, 1, 10, 1, 0});
  const QStringList before = everything();
  QString error;
  EXPECT_FALSE(runScript("Union773All", &error));
  EXPECT_TRUE(error.contains("FLD_NOPE")) << error.toStdString();
  // The failure rolls back the whole script, so the cells merged for report 67 earlier in the same
  // run are undone too.
  EXPECT_EQ(everything(), before) << "the sheets of report 67 are not merged either";
  EXPECT_TRUE(env.dialogs.messages.isEmpty()) << "the update reports it, not the conversion";
}

TEST_F(ConversionDb, MenuFormOwnsItsTransactionAndShowsTheFailure) {
  cell(124, header(124, d(2020, 1), 2), "UF_1", 2, "", 0, 4);
  // Called directly, the method opens and ends its own transaction; the flag that suppresses this
  // must be cleared afterwards as well.
  TUtils::Union723All();
  EXPECT_FALSE(dmDB->IBTransactionExecute.active());
  EXPECT_FALSE(dmDB->NoStartEndTransaction);
  EXPECT_EQ(sheets(124), QStringList({"01.01.2020|1|1"}));

  ASSERT_TRUE(dmDB->ExecStatement("UPDATE REPORTS SET GROUPBYCOLS = 'FLD_NOPE' WHERE ID = 94"));
  line(94, header(94, d(2014, 3), 4), {1, 1, 10, 1, 0});
  const QStringList before = everything();
  // This time the unknown column is in the grouping list; the failure leaves the data as it was.
  TUtils::Union773All();
  EXPECT_EQ(everything(), before);
  // Run directly, the failure is shown in exactly one error dialog that names the column.
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dialogs.messages.first().caption, "Ошибка");
  EXPECT_TRUE(env.dialogs.messages.first().text.contains("FLD_NOPE"));
  EXPECT_FALSE(dmDB->IBTransactionExecute.active());
}

TEST_F(ConversionDb, DirectFormsByNameAndTheOpenReportsTotal) {
  cell(124, header(124, d(2020, 1), 2, 2), "UF_1", 2, "", 0, 4);
  TUtils u;
  // another institution's sheet is left alone
  EXPECT_EQ(u.ExecMethod("Union723", {Variant(qint64(1)), Variant::fromDate(d(2020, 1))}), Variant(0));
  EXPECT_EQ(sheets(124), QStringList({"01.01.2020|2|2"}));
  // Without a period the call returns 1 and changes nothing; so does ChgAccount given a text
  // argument.
  EXPECT_EQ(u.ExecMethod("Union723", {Variant(qint64(2))}), Variant(1)) << "no period";
  EXPECT_EQ(u.ExecMethod("ChgAccount", {Variant("x")}), Variant(1));

  TReportModel open;
  TTotal t;
  TGrp g;
  g.Totals = {t};
  // One group with one total; the stored total row marks group 1, total 1 and SUM2 42.
  open.RepHeader.FGrpList = {g};
  TFieldMR total;
  total[FLD_NUMGROUP] = Variant(1.0);
  total[CACHE_NUMTOTAL] = Variant(1);
  total[FLD_SUM2] = Variant(42.0);
  open.FieldMRList.FFieldMRList = {total};
  // Total reads the activated model, so it must become the open report first.
  open.Activate();
  // The column can be named by its attribute number or its name. An attribute that no row holds,
  // like 300, gives 0.
  EXPECT_EQ(u.ExecMethod("Total", {Variant(1), Variant(1), Variant(int(FLD_SUM2))}), Variant(42.0));
  EXPECT_EQ(u.ExecMethod("Total", {Variant(1), Variant(1), Variant("FLD_SUM2")}), Variant(42.0));
  EXPECT_EQ(u.ExecMethod("Total", {Variant(1), Variant(1), Variant(300)}), Variant(0));
}
