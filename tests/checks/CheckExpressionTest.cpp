// Check expressions over figures of the test's own, with the reads each one
// makes, and the judgement of a result.
#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

#include "QtPrinters.h"
#include "reports/CheckControl.h"

namespace {

constexpr qint64 kReport = 7, kHead = 11;

// Answers by code; every read is written down as a word.
class FakeData final : public TCheckData {
 public:
  FakeData() { SetCheckData(this); }
  ~FakeData() override { SetCheckData(nullptr); }

  qint64 FormHeaders_GetWithPeriodType(qint64, qint64 ReportId, double, int PeriodType, qint64, int,
                                       double& RPeriod) override {
    log << QStringLiteral("head:%1").arg(PeriodType);
    if (PeriodType == 2) return -1;  // nothing in the previous year
    RPeriod = 100 + PeriodType;
    return ReportId == kReport ? kHead : -1;
  }
  double FormDataMR_GetSumByAcc(qint64 h, const QString& s, int n) override { return sum("acc", h, s, n); }
  double FormDataMR_GetSumByStr(qint64 h, const QString& s, int n) override { return sum("str", h, s, n); }
  double FormDataMR_GetSumByKosgu(qint64 h, const QString& s, int n) override { return sum("kosgu", h, s, n); }
  double FormDataMR_GetSumByKvr(qint64 h, const QString& s, int n) override { return sum("kvr", h, s, n); }
  double FormDataMR_GetSumByGrp(qint64 h, const QString& s, int n) override { return sum("grp", h, s, n); }
  QString ReportSelectCols(qint64) override { return QStringLiteral("FLD_SUM1,FLD_SUM2"); }
  int FormDataMR_GetCountByCond(qint64, const TFieldAttribEnumArray& cols, const QString& cond) override {
    log << QStringLiteral("count:%1/%2").arg(cond).arg(cols.size());
    return 4;
  }
  double FormData_GetFieldValueByCodeExt(qint64, qint64, const QString& code) override {
    log << QStringLiteral("cell:") + code;
    return cells.value(code);
  }
  QString Organizations_GetCodeById(qint64) override {
    log << QStringLiteral("org");
    return QStringLiteral("0101000100000000");
  }
  double MetaCodeSum(qint64, double, qint64, const QString& mask, const QString& code) override {
    log << QStringLiteral("meta:%1@%2").arg(code, mask);
    return code == QLatin1String("M1") ? 6 : 0;
  }

  double sum(const char* kind, qint64, const QString& code, int column) {
    const QString key = QStringLiteral("%1:%2_%3").arg(QLatin1String(kind), code).arg(column);
    log << key;
    return sums.value(key);
  }

  QMap<QString, double> cells{{"A", 3}, {"B", 5}, {"C", 0}, {"T", 0}};
  QMap<QString, double> sums{{"acc:21001%_2", 10},  {"acc:2101%_2", 1},     {"acc:12345678_1", 2},
                             {"acc:20%_3", 7},      {"acc:21%_3", 2},       {"acc:22%_3", 1},
                             {"acc:21%_1", 9},      {"acc:21%_2", 4},       {"acc:4_5%_1", 8},
                             {"acc:4_5%_2", 3},     {"str:020_4", -6},      {"str:030_1", 2},
                             {"kosgu:211_1", 5},    {"kosgu:211_2", 0.5},   {"kosgu:211_10", 9},
                             {"kvr:111_1", 3},      {"grp:2_3", 4}};
  QStringList log;
};

struct Case {
  const char* expr;
  int periodType;
  double value;     // when no error is expected
  const char* reads;
  const char* error = nullptr;  // part of the expected message
};

TEST(CheckExpression, EvaluatesLeftToRightWithItsOperands) {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    FakeData data;
    TCheckControl control(1, 45352, 2);
    double value = -999;
    const bool ok = control.CalcExpression(QString::fromUtf8(c.expr), c.periodType, kReport, value);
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
  ASSERT_TRUE(control.CalcExpression("A+B", 0, kReport + 1, value));
  EXPECT_EQ(value, 0);
  EXPECT_EQ(data.log.join(' '), "head:0");
  data.log.clear();
  ASSERT_TRUE(control.CalcExpression("$metaM1", 0, kReport, value));
  ASSERT_TRUE(control.CalcExpression("$metaM1", 0, kReport, value));
  EXPECT_EQ(data.log.join(' '), "org meta:M1@0101000100000000 meta:M1@0101000100000000");
}

TEST(CheckJudgement, RoundsBothSidesToCentsHalfToEvenAndNeedsAKnownRelation) {
  struct J {
    double l, r;
    const char* cond;
    bool warning;
    int expected;
  };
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
