// Check expressions over figures of the test's own, with the reads each one
// makes, and the judgement of a result.
#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

#include "QtPrinters.h"
#include "core/RuleCondition.h"
#include "reports/CheckControl.h"

namespace {

// kReport is the only report the fake gives a header for, and kHead is that header.
constexpr qint64 kReport = 7, kHead = 11;

// Answers by code; every read is written down as a word.
class FakeData final : public TCheckData {
 public:
  // Registers itself as the check data source on construction and unregisters on destruction. One
  // instance therefore lives per case, and its log holds only that case's reads.
  FakeData() { SetCheckData(this); }
  ~FakeData() override { SetCheckData(nullptr); }

  // Logs each header lookup with its period type. Period type 2 finds nothing. For any other type,
  // RPeriod is set to 100 plus the type, and the header is found only for kReport, so any other
  // report also gives -1.
  qint64 FormHeaders_GetWithPeriodType(qint64, qint64 ReportId, double, int PeriodType, qint64, int,
                                       double& RPeriod) override {
    log << QStringLiteral("head:%1").arg(PeriodType);
    if (PeriodType == 2) return -1;  // nothing in the previous year
    RPeriod = 100 + PeriodType;
    return ReportId == kReport ? kHead : -1;
  }
  // Each sum read logs a key made of kind, code and column, and answers from sums. A key that is
  // not listed answers 0.
  double FormDataMR_GetSumByAcc(qint64 h, const QString& s, int n) override { return sum("acc", h, s, n); }
  double FormDataMR_GetSumByStr(qint64 h, const QString& s, int n) override { return sum("str", h, s, n); }
  double FormDataMR_GetSumByKosgu(qint64 h, const QString& s, int n) override { return sum("kosgu", h, s, n); }
  double FormDataMR_GetSumByKvr(qint64 h, const QString& s, int n) override { return sum("kvr", h, s, n); }
  double FormDataMR_GetSumByGrp(qint64 h, const QString& s, int n) override { return sum("grp", h, s, n); }
  // Two columns, which the count read below logs as /2.
  QString ReportSelectCols(qint64) override { return QStringLiteral("FLD_SUM1,FLD_SUM2"); }
  // Logs the condition exactly as passed, together with the column count, and always counts 4.
  int FormDataMR_GetCountByCond(qint64, const TFieldAttribEnumArray& cols, const QString& cond) override {
    log << QStringLiteral("count:%1/%2").arg(cond).arg(cols.size());
    return 4;
  }
  // Logs the cell code as read, so an operand with no code shows as "cell:" and answers 0.
  double FormData_GetFieldValueByCodeExt(qint64, qint64, const QString& code) override {
    log << QStringLiteral("cell:") + code;
    return cells.value(code);
  }
  // Logs each read so that a test can count how often the organization code is fetched.
  QString Organizations_GetCodeById(qint64) override {
    log << QStringLiteral("org");
    return QStringLiteral("0101000100000000");
  }
  // Logs the code and the mask. Only M1 gives 6.
  double MetaCodeSum(qint64, double, qint64, const QString& mask, const QString& code) override {
    log << QStringLiteral("meta:%1@%2").arg(code, mask);
    return code == QLatin1String("M1") ? 6 : 0;
  }

  // For kind acc, code 21001% and column 2, the key is acc:21001%_2, which answers 10.
  double sum(const char* kind, qint64, const QString& code, int column) {
    const QString key = QStringLiteral("%1:%2_%3").arg(QLatin1String(kind), code).arg(column);
    log << key;
    return sums.value(key);
  }

  // C and T are 0. C is the divisor in the division-by-zero cases.
  QMap<QString, double> cells{{"A", 3}, {"B", 5}, {"C", 0}, {"T", 0}};
  QMap<QString, double> sums{{"acc:21001%_2", 10},  {"acc:2101%_2", 1},     {"acc:12345678_1", 2},
                             {"acc:20%_3", 7},      {"acc:21%_3", 2},       {"acc:22%_3", 1},
                             {"acc:21%_1", 9},      {"acc:21%_2", 4},       {"acc:4_5%_1", 8},
                             {"acc:4_5%_2", 3},     {"str:020_4", -6},      {"str:030_1", 2},
                             {"kosgu:211_1", 5},    {"kosgu:211_2", 0.5},   {"kosgu:211_10", 9},
                             {"kvr:111_1", 3},      {"grp:2_3", 4}};
  QStringList log;
};

// One expression with its period type. It holds the value expected when error is null, the
// expected reads joined by spaces, and otherwise a piece of the expected error text.
struct Case {
  const char* expr;
  int periodType;
  double value;     // when no error is expected
  const char* reads;
  const char* error = nullptr;  // part of the expected message
};

// Worked cases with A = 3 and B = 5. A+B*B is (3+5)*5 = 40, and B-A/A is (5-3)/3. A leading or
// doubled minus reads an empty operand as 0: -A is 0-3, A--B is 3-0-5 = -2, A*-B is (3*0)-5 = -5,
// and A/-A divides by that 0. A trailing operator reads nothing more, so A/ stays 3. Codes are
// read in upper case, so a+t reads A and T.
TEST(CheckExpression, EvaluatesLeftToRightWithItsOperands) {
  // Sums: $sch20%_3-$sch21%_3+$sch22%_3 is 7-2+1 = 6. $kosgu211_12 adds columns 1 and 2 (5+0.5),
  // the letter A selects column 10, and no column means column 1. #str020_4 reads -6 but adds 6,
  // so with $str030 = 2 the total is 8. A trailing G refuses the expression before even the header
  // is read. A $count condition runs to the closing caret, or to the end if there is none: 4*5 =
  // 20 and 3+4 = 7. Under period type 2, A and the sch sum read nothing, and only $metaM1 adds 6.
  const Case cases[] = {
      // operators, left to right without precedence; "!" negates and drops its operand
      {"A!+B", 0, 2, "head:0 cell:A cell: cell:B"},
      {"A!", 0, 3, "head:0 cell:A"},
      {"A!!B", 0, 3, "head:0 cell:A cell: cell:B"},
      {"-A", 0, -3, "head:0 cell: cell:A"},
      {"A--B", 0, -2, "head:0 cell:A cell: cell:B"},
      {"A*-B", 0, -5, "head:0 cell:A cell: cell:B"},
      {"A+B*B", 0, 40, "head:0 cell:A cell:B cell:B"},
      {"B-A/A", 0, 2.0 / 3, "head:0 cell:B cell:A cell:A"},
      {"A/", 0, 3, "head:0 cell:A"},
      {"", 0, 0, "head:0 cell:"},
      {"0", 0, 0, "head:0 cell:0"},
      {"a+t", 0, 3, "head:0 cell:A cell:T"},
      {"A/C", 0, 0, "head:0 cell:A cell:C", "Деление на ноль"},
      {"C/C", 0, 0, "head:0 cell:C cell:C", "Деление на ноль"},
      {"A/-A", 0, 0, "head:0 cell:A cell:", "Деление на ноль"},
      // sums of multi-row records
      {"$sch21001%_2", 0, 11, "head:0 acc:21001%_2 acc:2101%_2"},
      {"$sch12345678rest", 0, 2, "head:0 acc:12345678_1"},
      {"$sch20%_3-$sch21%_3+$sch22%_3", 0, 6, "head:0 acc:20%_3 acc:21%_3 acc:22%_3"},
      {"$sch21%_x", 0, 9, "head:0 acc:21%_1"},
      {"#sch4_5%", 0, 5, "head:0 acc:4_5%_1 acc:4_5%_2"},
      {"$str020_4", 0, -6, "head:0 str:020_4"},
      {"#str020_4+$str030", 0, 8, "head:0 str:020_4 str:030_1"},
      {"$kosgu211_12", 0, 5.5, "head:0 kosgu:211_1 kosgu:211_2"},
      {"$kosgu211_A", 0, 9, "head:0 kosgu:211_10"},
      {"$kosgu211", 0, 5, "head:0 kosgu:211_1"},
      {"$kvr111", 0, 3, "head:0 kvr:111_1"},
      {"$grp2_3", 0, 4, "head:0 grp:2_3"},
      {"A+$kosgu211_1G", 0, 0, "", "\"G\""},
      // counts: operators inside the carets belong to the condition
      {"$count^FLD_SUM1-FLD_SUM2>0^*B", 0, 20, "head:0 count:FLD_SUM1-FLD_SUM2>0/2 cell:B"},
      {"A+$count^FLD_SUM1 = 1", 0, 7, "head:0 cell:A count:FLD_SUM1 = 1/2"},
      // "$meta" needs no header and ignores the period type
      {"$metam1+$metaM1", 2, 12, "org meta:M1@0101000100000000 meta:M1@0101000100000000"},
      // no header: every header-bound operand is 0 without a read
      {"A+$sch21%_1+$metaM1", 2, 6, "head:2 org meta:M1@0101000100000000"},
  };
  // Each case gets its own fake and control, so no read or cached value carries over between
  // cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    FakeData data;
    TCheckControl control(1, 45352, 2);
    // Preset so that a successful call is seen to write the value.
    double value = -999;
    const bool ok = control.CalcExpression(QString::fromUtf8(c.expr), c.periodType, kReport, value);
    // Reads are compared for failing cases too, which shows how far evaluation got before the
    // error.
    EXPECT_EQ(data.log.join(' '), QString::fromUtf8(c.reads));
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(control.GetLastError().contains(QString::fromUtf8(c.error))) << control.GetLastError().toStdString();
    } else {
      EXPECT_TRUE(ok);
      EXPECT_DOUBLE_EQ(value, c.value);
    }
  }
}

TEST(CheckExpression, HeaderOfAnotherReportGivesZeroAndTheOrganizationCodeIsReadOnce) {
  FakeData data;
  TCheckControl control(1, 45352, 2);
  double value = -1;
  // Report kReport+1 gets no header, so A and B read nothing and the result is 0, yet the call
  // succeeds.
  ASSERT_TRUE(control.CalcExpression("A+B", 0, kReport + 1, value));
  EXPECT_EQ(value, 0);
  EXPECT_EQ(data.log.join(' '), "head:0");
  data.log.clear();
  // Two evaluations on one control read the organization code once: the log holds one org read and
  // two meta reads.
  ASSERT_TRUE(control.CalcExpression("$metaM1", 0, kReport, value));
  ASSERT_TRUE(control.CalcExpression("$metaM1", 0, kReport, value));
  EXPECT_EQ(data.log.join(' '), "org meta:M1@0101000100000000 meta:M1@0101000100000000");
}

// HasErrorsByCondition gives 0 when the relation holds, 1 when it fails, and 2 when it fails on a
// warning rule. Both sides are compared after rounding to cents.
TEST(CheckJudgement, RoundsBothSidesToCentsHalfToEvenAndNeedsAKnownRelation) {
  struct J {
    double l, r;
    const char* cond;
    bool warning;
    int expected;
  };
  // 1.004 and 1.0 both round to 1.00, so > fails and <> fails too. 1.006 rounds to 1.01 and
  // passes. 2.004 rounds to 2.00, so both >= and <= hold. An empty, doubled or space-led relation
  // is not known and counts as failed.
  const J cases[] = {
      {0.125, 0.12, "=", false, 0},  // 0.125 is exact: half to even gives 0.12
      {0.135, 0.13, "=", false, 1},  // stored slightly above: 0.14
      {2.675, 2.67, "=", false, 0},  // stored slightly below
      {0.375, 0.38, "=", false, 0},
      {-0.125, -0.12, "=", false, 0},
      {1.004, 1.0, ">", false, 1},
      {1.004, 1.0, ">", true, 2},
      {1.006, 1.0, ">", false, 0},
      {1.0, 2.0, "<>", false, 0},
      {1.001, 1.0, "<>", true, 2},
      {2.0, 2.004, ">=", false, 0},
      {2.0, 2.004, "<=", false, 0},
      {1.99, 2.0, "<", false, 0},
      {2.0, 2.0, "<", false, 1},
      {2.0, 2.0, "", false, 1},
      {2.0, 2.0, "", true, 2},
      {2.0, 2.0, "==", false, 1},
      {2.0, 2.0, " =", false, 1},
  };
  // Judging reads no data, so no fake is registered here.
  const TCheckControl control(1, 45352, 2);
  for (const J& j : cases) {
    TCheckField f;
    f.Res_L = j.l;
    f.Res_R = j.r;
    f.Cond = QString::fromLatin1(j.cond);
    f.Warning = j.warning;
    EXPECT_EQ(control.HasErrorsByCondition(f), j.expected) << j.l << ' ' << j.cond << ' ' << j.r;
  }
}

}  // namespace

namespace {

// The conditions a "$count" operand may and may not run, over the columns of
// a report with a catalog attribute, a sum and a text.
TEST(CountCondition, RunsOnlyExpressionsOverTheReportsColumns) {
  // The report columns the conditions may name. FLD_SUM2 is not among them and is refused below.
  const SqlBuild::Cols cols = SqlBuild::colsOf({FLD_NUMGROUP, FLD_NUMSTR, FLD_KOSGU, FLD_SUM1, FLD_SUM3, FLD_STR1});
  // Answers whether a table has a column: KOSGU has CATELCODE and CATELNAME, and FORMDATAMR has
  // NUM_STR. This is why num_str passes on its own while FLD_KOSGU.NUM_STR is refused.
  const TCatalogHasColumn kosgu = [](const QString& table, const QString& column) {
    return (table == QLatin1String("KOSGU") && (column == QLatin1String("CATELCODE") || column == QLatin1String("CATELNAME"))) ||
           (table == QLatin1String("FORMDATAMR") && column == QLatin1String("NUM_STR"));
  };
  struct Case {
    const char* cond;
    const char* refusal;  // "" runs
  } cases[] = {
      {"FLD_SUM1-FLD_SUM3>0", ""},
      {"FLD_KOSGU.CATELCODE LIKE '21%' and FLD_SUM3 <> 0", ""},
      {"(FLD_SUM1 >= 1.5E3 OR FLD_SUM1 IS NULL) AND NOT FLD_NUMGROUP IN (1, 2)", ""},
      {"UPPER(TRIM(FLD_STR1)) STARTING WITH 'А' AND CHAR_LENGTH(FLD_STR1) BETWEEN 1 AND 10", ""},
      {"SUBSTRING(FLD_KOSGU.CATELCODE FROM 1 FOR 2) = '21' AND POSITION('a' IN LOWER(FLD_STR1)) > 0", ""},
      {"CAST(COALESCE(FLD_SUM1, 0) AS INTEGER) = 5 AND EXTRACT(MONTH FROM CAST(FLD_STR1 AS DATE)) = 1", ""},
      {"CURRENT_USER = 'SYSDBA'", "CURRENT_USER не является столбцом отчета"},
      {"FLD_STR1 = 'it''s; -- /* not code */'", ""},
      {"CASE WHEN FLD_SUM1 > 0 THEN 1 ELSE 0 END = 1", ""},
      {"1=1 AND GEN_ID(GEN_FORMHEADERS_ID, 9223372036854775000)>0", "функция GEN_ID не допускается"},
      {"NEXT VALUE FOR GEN_FORMHEADERS_ID > 0", "NEXT VALUE FOR не допускается"},
      {"RDB$SET_CONTEXT('USER_SESSION', 'A', 1) = 1", "функция RDB$SET_CONTEXT не допускается"},
      {"RDB$GET_CONTEXT ('SYSTEM', 'DB_NAME') = ''", "функция RDB$GET_CONTEXT не допускается"},
      {"FLD_SUM1 IN (SELECT SUM1 FROM FORMDATAMR)", "вложенные запросы не допускаются"},
      {"EXISTS(SELECT 1 FROM RDB$DATABASE)", "функция EXISTS не допускается"},
      {"FLD_SUM1 > (SELECT MAX(ID) FROM USERS)", "вложенные запросы не допускаются"},
      {"FLD_SUM1 > 0; DELETE FROM USERS", "разделитель команд не допускается"},
      {"FLD_SUM1 > 0 -- and more", "комментарии не допускаются"},
      {"FLD_SUM1 > 0 /* and more */", "комментарии не допускаются"},
      {"FLD_SUM1 > :HEADID", "параметры не допускаются"},
      {"\"FLD_SUM1\" > 0", "имена в кавычках не допускаются"},
      {"num_str = 9 AND FLD_NUMSTR < 10", ""},
      {"USERPASSWORD > 0", "USERPASSWORD не является столбцом отчета"},
      {"FLD_KOSGU.NUM_STR = 9", "FLD_KOSGU.NUM_STR не является столбцом справочника KOSGU"},
      {"FLD_SUM2 > 0", "FLD_SUM2 не является столбцом отчета"},
      {"H.ID_ORGANIZATION = 1", "H.ID_ORGANIZATION не является столбцом отчета"},
      {"FLD_KOSGU.USERPASSWORD = ''", "FLD_KOSGU.USERPASSWORD не является столбцом справочника KOSGU"},
      {"FLD_KOSGU = 5", "FLD_KOSGU не является столбцом справочника KOSGU"},
      {"FLD_SUM1.X > 0", "FLD_SUM1.X не является столбцом отчета"},
      {"FLD_STR1 = 'open", "текстовая константа не закрыта"},
      {"FLD_SUM1 > 1x", "неверное число"},
      {"FLD_SUM1 > 0 @", "знак «@» не допускается"},
      {"  ", "условие пусто"},
  };
  // Compared whole, so the exact refusal wording is part of what the code must keep.
  for (const Case& c : cases)
    EXPECT_EQ(CountConditionRefusal(QString::fromUtf8(c.cond), cols, kosgu), QString::fromUtf8(c.refusal)) << c.cond;
}

// A refused condition stops its expression before anything is read.
TEST(CountCondition, ARefusedConditionReadsNothing) {
  FakeData data;
  TCheckControl control(1, 100, 5);
  double v = 0;
  // The refusal happens before any read, even of A or the header. The message quotes the condition
  // found between the carets.
  EXPECT_FALSE(control.CalcExpression("A+$count^FLD_SUM1>0 AND GEN_ID(G, 1)>0^", 0, kReport, v));
  EXPECT_TRUE(control.ConditionRefused());
  EXPECT_EQ(control.GetLastError(),
            QStringLiteral("недопустимое условие «FLD_SUM1>0 AND GEN_ID(G, 1)>0»: функция GEN_ID не допускается"));
  EXPECT_EQ(data.log, QStringList());
  // A later accepted condition clears the refused flag and counts 4.
  ASSERT_TRUE(control.CalcExpression("$count^FLD_SUM1>0^", 0, kReport, v));
  EXPECT_FALSE(control.ConditionRefused());
  EXPECT_EQ(v, 4);
}

}  // namespace
