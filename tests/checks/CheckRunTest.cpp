// The check run on a database of our own scripts: one institution's stored
// reports of March 2024 and earlier periods, a check set of lone rules and
// groups, the parameters dialog answered through its modal loop.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

#include "ModalSteps.h"
#include "QtPrinters.h"
#include "SchemaFixture.h"
#include "core/DBManager.h"
#include "reports/CheckControl.h"
#include "reports/CheckOrgType.h"

using qyv::Variant;

namespace {

// Ids matching the rows SetUp inserts: organization 1, reports 10 (cells), 11 (multi-row lines)
// and 12, and check set 1. kSelect is the SELECTCOLS list of report 11.
constexpr qint64 kOrg = 1, kCells = 10, kLines = 11, kTypeOne = 12, kSet = 1;
const TFieldAttribEnumArray kSelect{FLD_NUMGROUP, FLD_NUMSTR, FLD_KOSGU, FLD_SUM1, FLD_SUM2};

// Day number of a date, in the form used for periods.
double day(int y, int m, int d) { return Variant::dayNumberOf(QDate(y, m, d)); }

// One CHECKS row as addRule writes it. Each side has a report, a fin and an expression. The rule
// also holds the relation, the right side's period type, the warning flag, the set filter and an
// optional date range. Group 0 and null texts are stored as NULL.
struct Rule {
  qint64 id;
  int group;  // 0: NULL
  qint64 repL;
  int finL;
  const char* exprL;
  const char* cond;
  qint64 repR;
  int finR;
  const char* exprR;
  int periodType = 0;
  int warning = 0;
  const char* setIncl = nullptr;
  const char* dateFrom = nullptr;
  const char* dateTo = nullptr;
};

// Cells C1 30, C2 10, C3 20, Z 2 in March (kind 1, type 2); C1 elsewhere.
const Rule kRules[] = {
    {1, 0, kCells, 1, "C1", "=", kCells, 1, "C2+C3"},
    {2, 0, kCells, 1, "C1", ">", kCells, 1, "c1"},
    {3, 0, kCells, 1, "C1", ">", kCells, 1, "c1", 0, 1},
    {4, 0, kCells, 2, "C1", "=", kCells, 1, "C1", 1},     // beginning of the year: January
    {5, 0, kCells, 1, "C1", "<", kCells, 1, "C1", 2},     // end of the previous year: November
    {6, 0, kLines, 1, "$kosgu211_12", ">", kLines, 1, "$count^FLD_SUM1-FLD_SUM2>0^"},
    {7, 0, kCells, 1, "$metaC1", ">", kCells, 2, "$metac1", 2},
    {8, 0, kCells, 1, "C1", "=", kCells, 1, "C1", 0, 0, "345"},
    {9, 0, kCells, 1, "C1", "=", kCells, 1, "C1", 0, 0, "12"},
    {10, 0, kCells, 1, "C1", "=", kCells, 1, "C1", 0, 0, nullptr, "2024-04-01", "2024-12-31"},
    {11, 0, kCells, 1, "C1", "=", kCells, 1, "C1", 0, 0, nullptr, "2024-01-01"},
    {12, 0, kTypeOne, 1, "C1", "=", kTypeOne, 1, "C1"},
    {13, -1, kCells, 1, "C1", ">=", kCells, 2, "C1", 2},  // no header of kind 2 last year
    {14, 0, kCells, 1, "C1/Z", ">", kCells, 1, "C3-C2/Z"},
    // a head row and two rows with "0" on a side
    {100, 100, kCells, 1, "C1", "=", kCells, 1, "C2"},
    {101, 100, kCells, 1, "0", "=", kCells, 1, "C3"},
    {102, 100, kCells, 1, "C2", "=", kCells, 1, "C2"},
    // right behind it, its head row last and a skipped row inside
    {198, 200, kCells, 1, "C1+C2", "=", kCells, 1, "C1"},
    {199, 200, kCells, 1, "C1", "=", kCells, 1, "0", 0, 0, "9"},
    {200, 200, kCells, 1, "C2", "=", kCells, 1, "C3"},
    // one row whose id is not the number
    {301, 300, kCells, 1, "C1", "<", kCells, 1, "C2", 0, 1},
    // "$meta" rows around one that can divide by zero
    {401, 400, kCells, 1, "$metaC1", "=", kCells, 1, "$metaC1"},
    {402, 400, kCells, 1, "C1/Z", "=", kCells, 1, "C1/Z"},
    {403, 400, kCells, 1, "$metaC1", "=", kCells, 1, "C1"},
};

class CheckRun : public ::testing::Test {
 protected:
  // Each test opens its own database copy and fills it with one organization and three reports in
  // set 1. The report versions start in 2023, and the check relation covers only 2024. SetUp then
  // stores the rules, the cell values and three lines of report 11.
  void SetUp() override {
    QString error;
    // the rules are tried on a configuration of their own
    ASSERT_TRUE(env.openCopy(&error, schematest::Configuration::Own)) << error.toStdString();
    const char* rows[] = {
        "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (1, '0101000100000000', 'Первое', 2)",
        "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE) VALUES (10, '0503130', 'Баланс', 0, 0)",
        "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, SELECTCOLS) VALUES (11, '0503169', 'Сведения', 1, "
        "'FLD_NUMGROUP,FLD_NUMSTR,FLD_KOSGU,FLD_SUM1,FLD_SUM2')",
        "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE) VALUES (12, '0503127', 'Казенные', 0, 1)",
        "INSERT INTO REPORTSETS (ID, CATELCODE, CATELNAME) VALUES (1, '2', 'Годовая')",
        "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (10, 1)",
        "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (11, 1)",
        "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (12, 1)",
        "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER) VALUES (1, 10, '2023-01-01', '2030-12-31', '1')",
        "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER) VALUES (2, 11, '2023-01-01', '2030-12-31', '1')",
        "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER) VALUES (3, 12, '2023-01-01', '2030-12-31', '1')",
        "INSERT INTO CHECKRELATIONS (ID_CHECKSET, ID_REPORTSET, DATE_FROM, DATE_TO) VALUES (1, 1, '2024-01-01', "
        "'2024-12-31')",
        "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME) VALUES (1, '211', 'Оплата труда')",
        "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME) VALUES (2, '212', 'Прочие выплаты')",
    };
    // Each statement must succeed, and a failing one is printed.
    for (const char* sql : rows) ASSERT_TRUE(dmDB->ExecStatement(QString::fromUtf8(sql))) << sql;
    for (const Rule& r : kRules) addRule(r);

    // March fin 1 type 2 holds C1 30, C2 10, C3 20 and Z 2. March fin 2 has C1 7, and March type 3
    // has C1 1000. January, February and November 2023 add C1 values of 100, 200 and 50.
    const QDate march(2024, 3, 1);
    cells(kCells, march, 1, 2, {{"C1", 30}, {"C2", 10}, {"C3", 20}, {"Z", 2}});
    cells(kCells, march, 2, 2, {{"C1", 7}});
    cells(kCells, march, 1, 3, {{"C1", 1000}});
    cells(kCells, QDate(2024, 1, 1), 1, 2, {{"C1", 100}, {"Z", 1}});
    cells(kCells, QDate(2024, 2, 1), 1, 2, {{"C1", 200}});
    cells(kCells, QDate(2023, 11, 1), 1, 2, {{"C1", 50}});
    cells(kTypeOne, march, 1, 2, {{"C1", 5}});
    // Lines of report 11, each as KOSGU id and two sums: (1, 5, 1), (2, 3, 4), (1, 2, 0). Rule 6
    // then reads $kosgu211_12 as 5+1+2+0 = 8. It counts 2 lines with FLD_SUM1-FLD_SUM2 > 0.
    const qint64 h = dmDB->FormHeaders_Syn(kOrg, kLines, day(2024, 3, 1), 1, 2);
    int n = 0;
    for (const auto& [kosgu, s1, s2] : {std::tuple{1, 5.0, 1.0}, {2, 3.0, 4.0}, {1, 2.0, 0.0}}) {
      TFieldMR l;
      l[FLD_NUMGROUP] = 1;
      l[FLD_NUMSTR] = ++n;
      l[FLD_KOSGU] = qint64(kosgu);
      l[FLD_SUM1] = s1;
      l[FLD_SUM2] = s2;
      ASSERT_NE(dmDB->FormMetaDataMR_Syn(kLines, h, "G1", "Группа", 2, l, kSelect), -1) << qPrintable(dmDB->GetLastError());
    }
  }

  // Writes the rule into CHECKS under set 1, with fixed side texts and NUM_KS1 equal to the id. A
  // failed insert reports the last database error.
  void addRule(const Rule& r) {
    const auto text = [](const char* s) { return s ? Variant(s) : Variant(); };
    ASSERT_TRUE(dmDB->ExecStatement(
        "INSERT INTO CHECKS (ID, ID_CHECKSET, NUM_GROUP, ID_REPORT_L, ID_FIN_L, EXPR_L, TEXT_L, COND, ID_REPORT_R, "
        "ID_FIN_R, EXPR_R, TEXT_R, PERIODTYPE_R, WARNING, SET_INCL, DATE_FROM, DATE_TO, NUM_KS1) VALUES (:ID, 1, :G, "
        ":RL, :FL, :EL, 'Показатель', :C, :RR, :FR, :ER, 'Показатель', :PT, :W, :S, :DF, :DT, :ID)",
        {{"ID", Variant(r.id)},
         {"G", r.group ? Variant(r.group) : Variant()},
         {"RL", Variant(r.repL)},
         {"FL", Variant(r.finL)},
         {"EL", Variant(r.exprL)},
         {"C", Variant(r.cond)},
         {"RR", Variant(r.repR)},
         {"FR", Variant(r.finR)},
         {"ER", Variant(r.exprR)},
         {"PT", Variant(r.periodType)},
         {"W", Variant(r.warning)},
         {"S", text(r.setIncl)},
         {"DF", r.dateFrom ? Variant::fromDate(QDate::fromString(r.dateFrom, Qt::ISODate)) : Variant()},
         {"DT", r.dateTo ? Variant::fromDate(QDate::fromString(r.dateTo, Qt::ISODate)) : Variant()}}))
        << qPrintable(dmDB->GetLastError());
  }

  // Stores one header for the organization, report, period, fin and type, then one value per code
  // under it. An assertion failing here returns only from this helper, but the test is still
  // marked failed.
  void cells(qint64 report, const QDate& period, qint64 fin, int type, std::initializer_list<std::pair<const char*, double>> values) {
    const qint64 h = dmDB->FormHeaders_Syn(kOrg, report, Variant::dayNumberOf(period), fin, type);
    ASSERT_GT(h, 0) << qPrintable(dmDB->GetLastError());
    for (const auto& [code, v] : values)
      ASSERT_NE(dmDB->FormMetaData_Syn(report, h, code, code, 2, QString(), 0, v), -1) << qPrintable(dmDB->GetLastError());
  }

  // Runs with the dialog answered by act (which presses its button).
  bool run(TCheckControl& control, const std::function<void(TfrmCheckOrgType*)>& act) {
    // The dialog is answered inside its modal loop. Exactly one dialog, frmCheckOrgType, must show
    // during the run.
    ModalSteps steps;
    steps.then("frmCheckOrgType", [&](QWidget* w) { act(qobject_cast<TfrmCheckOrgType*>(w)); });
    const bool ok = control.CheckReportSet();
    EXPECT_EQ(steps.seen(), QStringList{"frmCheckOrgType"});
    return ok;
  }

  // Sets the two earlier-period boxes and presses OK, which ends the dialog's loop.
  static void okWith(TfrmCheckOrgType* d, bool beginOfYear, bool endOfYear) {
    d->cbBeginOfYear->setChecked(beginOfYear);
    d->cbEndOfYear->setChecked(endOfYear);
    d->btnOK->click();
  }

  // Rows of TEMPCHECKS as "id column..." words ("-" for NULL).
  static QStringList results(const QString& columns = "RESL, RESR, RESTYPE, PERIOD_R") {
    // Each row becomes its id followed by the chosen columns. NULL or empty prints as -, a date
    // prints with milliseconds, and anything else prints as a number, so 2.0 prints as 2.
    QStringList rows;
    dmDB->ExecCommandRead(Variant(), "SELECT ID, " + columns + " FROM TEMPCHECKS ORDER BY ID", {},
                          [&rows](qyv::fb::Query& q) {
                            for (; !q.eof(); q.next()) {
                              QStringList r;
                              for (int i = 0; i < q.fieldCount(); ++i) {
                                const Variant v = q.field(i);
                                r << (v.isEmptyOrNull() ? QStringLiteral("-")
                                      : v.isDate()      ? v.toDateTime().toString("dd.MM.yyyy hh:mm:ss.zzz")
                                                        : QString::number(v.toDouble()));
                              }
                              rows << r.join(' ');
                            }
                            return Variant(1);
                          });
    return rows;
  }

  // After any run, finished or not, no transaction may be left open, and NoStartEndTransaction
  // must be back to false.
  static void expectIdle() {
    EXPECT_FALSE(dmDB->NoStartEndTransaction);
    EXPECT_FALSE(dmDB->IBTransactionExecute.active());
    EXPECT_FALSE(dmDB->IBTransactionExecute.readOnly());
  }

  // Owns the database copy and records the progress texts, progress calls and messages shown.
  schematest::Env env;
};

// The period stored for rules that read March itself.
const char* const kMarch = "01.03.2024 00:00:00.000";

// Keeps the rows whose id is in ids, in the order the ids are given. The trailing space keeps id 1
// from matching 100.
QStringList only(const QStringList& rows, std::initializer_list<int> ids) {
  QStringList out;
  for (int id : ids)
    for (const QString& r : rows)
      if (r.startsWith(QString::number(id) + ' ')) out << r;
  return out;
}

// Only reports of types 2 and 3 are stored for March, so the first button is off and type 2 is
// chosen by default. With both boxes checked, PeriodTypes reads 3.
TEST_F(CheckRun, StoresEachRuleAndEachGroupUnderItsOwnRow) {
  TCheckControl control(kSet, day(2024, 3, 1), kOrg);
  const bool ok = run(control, [](TfrmCheckOrgType* d) {
    // reports of types 2 and 3 are stored for March
    EXPECT_FALSE(d->RadioButton1->isEnabled());
    EXPECT_TRUE(d->RadioButton2->isEnabled());
    EXPECT_TRUE(d->RadioButton2->isChecked());
    EXPECT_TRUE(d->RadioButton3->isEnabled());
    EXPECT_FALSE(d->RadioButton3->isChecked());
    EXPECT_EQ(d->windowTitle(), "Параметры контроля");
    okWith(d, true, true);
  });
  ASSERT_TRUE(ok) << control.GetLastError().toStdString();
  EXPECT_EQ(control.OrgType(), 2);
  EXPECT_EQ(control.PeriodTypes(), 3);
  // Groups store only on their head row, summing each side over the group's rows. Group 100 gives
  // 30+0+10 = 40 against 10+20+10 = 40. Group 200 skips rule 199 by its set filter, giving 40+10 =
  // 50 against 30+20 = 50. Group 400 gives 1030+15+1030 = 2075 against 1030+15+30 = 1075. Rule
  // 301, alone in group 300, keeps its own row.
  const QString m = kMarch;
  // Rule 1 compares 30 with 10+20 and holds (0). Rule 2 fails (1), and its warning twin 3 gives 2.
  // Rule 4 reads C1 7 of fin 2 against January's 100 and fails. Rule 5 reads November's 50 and
  // holds. Rule 7's left side is 30 plus type 3's 1000. Rule 13 finds no earlier header, so its
  // right side is 0. Rule 14 reads left to right: 30/2 = 15 against (20-10)/2 = 5. Rules not run
  // store -1.
  EXPECT_EQ(results(), (QStringList{
                           "1 30 30 0 " + m,
                           "2 30 30 1 " + m,
                           "3 30 30 2 " + m,
                           "4 7 100 1 31.01.2024 23:59:59.999",
                           "5 30 50 0 30.11.2023 23:59:59.999",
                           "6 8 2 0 " + m,
                           "7 1030 7 0 31.12.2023 23:59:59.999",
                           "8 0 0 -1 " + m,
                           "9 30 30 0 " + m,
                           "10 0 0 -1 " + m,
                           "11 30 30 0 " + m,
                           "12 0 0 -1 " + m,
                           "13 30 0 0 31.12.2023 23:59:59.999",
                           "14 15 5 0 " + m,
                           "100 40 40 0 " + m,
                           "101 - - -1 -",
                           "102 - - -1 -",
                           "198 - - -1 -",
                           "199 - - -1 -",
                           "200 50 50 0 " + m,
                           "301 30 10 2 " + m,
                           "401 2075 1075 1 " + m,
                           "402 - - -1 -",
                           "403 - - -1 -",
                       }));
  // One opening text, one text per rule for all 24 rules, then the write text and the "-" that
  // closes the progress.
  const QStringList texts = env.progressTexts();
  ASSERT_EQ(texts.size(), 24 + 3);
  EXPECT_EQ(texts.first(), "Начата проверка контрольных соотношений");
  EXPECT_EQ(texts.count("Выполняется проверка контрольных соотношений"), 24);
  EXPECT_EQ(texts.mid(25), (QStringList{"Запись результатов проверки соотношений", "-"}));
  // Every progress request allowed stopping and was modal.
  for (const qyv::ProgressRequest& r : env.dialogs.progressCalls) EXPECT_TRUE(r.canStop && r.modal);
  EXPECT_EQ(env.dialogs.progressCalls.at(12).pos, 45);  // row 12 of 24
  // A run without errors shows no message.
  EXPECT_TRUE(env.dialogs.messages.isEmpty());
  expectIdle();
}

TEST_F(CheckRun, EarlierPeriodsAreCheckedOnlyWhenAskedAndNeverInJanuary) {
  TCheckControl march(kSet, day(2024, 3, 1), kOrg);
  ASSERT_TRUE(run(march, [](TfrmCheckOrgType* d) { okWith(d, false, false); }));
  // With neither box checked, every listed rule with a nonzero period type is left unrun with -1.
  EXPECT_EQ(only(results("RESTYPE"), {1, 4, 5, 7, 13}), (QStringList{"1 0", "4 -1", "5 -1", "7 -1", "13 -1"}));

  // In January the beginning-of-year rule 4 is not run even when asked. Rule 5 reads November
  // 2023, where 100 < 50 fails.
  TCheckControl january(kSet, day(2024, 1, 1), kOrg);
  ASSERT_TRUE(run(january, [](TfrmCheckOrgType* d) { okWith(d, true, true); }));
  EXPECT_EQ(only(results(), {4, 5}),
            (QStringList{"4 0 0 -1 01.01.2024 00:00:00.000", "5 100 50 1 30.11.2023 23:59:59.999"}));
}

TEST_F(CheckRun, CancelNoCheckSetStopAndDivisionByZeroStoreNothing) {
  TCheckControl control(kSet, day(2024, 3, 1), kOrg);
  ASSERT_TRUE(run(control, [](TfrmCheckOrgType* d) { okWith(d, true, true); }));
  // The first run's results are kept, then every stored value is raised by 1. Any later run that
  // wrote results would therefore change them.
  const QStringList stored = results();
  // Any run that went on would now store other values.
  ASSERT_TRUE(dmDB->ExecStatement("UPDATE FORMDATA SET VALUEFLT = VALUEFLT + 1"));
  const int progressCalls = env.dialogs.progressCalls.size();

  // Cancel returns false before any progress shows, resets OrgType to 0 and leaves TEMPCHECKS as
  // it was.
  EXPECT_FALSE(run(control, [](TfrmCheckOrgType* d) { d->btnCancel->click(); }));
  EXPECT_EQ(control.OrgType(), 0);
  EXPECT_EQ(env.dialogs.progressCalls.size(), progressCalls);
  EXPECT_EQ(results(), stored);

  // 2025 has no check set, nor any report: the type asked is "Бюджетные".
  TCheckControl nextYear(kSet, day(2025, 3, 1), kOrg);
  // 2025 lies outside the only check relation and has no stored reports, so the third button is
  // off. The run fails without any progress.
  EXPECT_FALSE(run(nextYear, [](TfrmCheckOrgType* d) {
    EXPECT_FALSE(d->RadioButton1->isEnabled());
    EXPECT_TRUE(d->RadioButton2->isEnabled() && d->RadioButton2->isChecked());
    EXPECT_FALSE(d->RadioButton3->isEnabled());
    okWith(d, false, false);
  }));
  EXPECT_EQ(env.dialogs.progressCalls.size(), progressCalls);
  EXPECT_EQ(results(), stored);

  // The first two stop queries answer no and the third yes. The run stops after three rule texts,
  // closes its progress with "-" and stores nothing.
  for (bool stop : {false, false, true}) env.dialogs.answerStopped(stop);
  EXPECT_FALSE(run(control, [](TfrmCheckOrgType* d) { okWith(d, true, true); }));
  const QStringList texts = env.progressTexts().mid(progressCalls);
  EXPECT_EQ(texts.count("Выполняется проверка контрольных соотношений"), 3);
  EXPECT_EQ(texts.last(), "-");
  EXPECT_EQ(results(), stored);
  expectIdle();
  EXPECT_TRUE(env.dialogs.messages.isEmpty());

  // With Z at 0, rule 14's C1/Z divides by zero. One error message names the cause and the
  // expression, and the earlier results stay.
  ASSERT_TRUE(dmDB->ExecStatement(
      "UPDATE FORMDATA SET VALUEFLT = 0 WHERE ID_FORMMETA IN (SELECT ID FROM FORMMETA WHERE METACODE = 'Z')"));
  EXPECT_FALSE(run(control, [](TfrmCheckOrgType* d) { okWith(d, true, true); }));
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dialogs.messages.at(0).caption, "Ошибка");
  EXPECT_TRUE(env.dialogs.messages.at(0).text.contains("Деление на ноль")) << env.dialogs.messages.at(0).text.toStdString();
  EXPECT_TRUE(env.dialogs.messages.at(0).text.contains("C1/Z"));
  EXPECT_EQ(env.progressTexts().last(), "-");
  EXPECT_EQ(results(), stored);
  expectIdle();
}

TEST_F(CheckRun, BreakdownStoresTheValueOfEachRowOfOneSide) {
  TCheckControl control(kSet, day(2024, 3, 1), kOrg);
  ASSERT_TRUE(run(control, [](TfrmCheckOrgType* d) { okWith(d, false, false); }));
  // CheckForVidFo evaluates each row of a group on one side (true is left, false is right) and
  // stores each row's value in RES. For group 100 the left gives 30, 0 and 10, and the right gives
  // 10, 20 and 10.
  ASSERT_TRUE(control.CheckForVidFo(100, true)) << control.GetLastError().toStdString();
  EXPECT_EQ(only(results("RES"), {100, 101, 102}), (QStringList{"100 30", "101 0", "102 10"}));
  ASSERT_TRUE(control.CheckForVidFo(100, false));
  EXPECT_EQ(only(results("RES"), {100, 101, 102}), (QStringList{"100 10", "101 20", "102 10"}));
  // Every row is evaluated although "$meta" reads on the pair the rows came from.
  ASSERT_TRUE(control.CheckForVidFo(400, true));
  // Row 402 gives 30/2 = 15, beside the meta rows' 1030.
  EXPECT_EQ(only(results("RES"), {401, 402, 403}), (QStringList{"401 1030", "402 15", "403 1030"}));

  // RES is cleared first, so a row that fails to evaluate shows NULL. With Z at 0, row 402 divides
  // by zero and the call fails.
  ASSERT_TRUE(dmDB->ExecStatement("UPDATE TEMPCHECKS SET RES = NULL"));
  ASSERT_TRUE(dmDB->ExecStatement(
      "UPDATE FORMDATA SET VALUEFLT = 0 WHERE ID_FORMMETA IN (SELECT ID FROM FORMMETA WHERE METACODE = 'Z')"));
  EXPECT_FALSE(control.CheckForVidFo(400, true));
  EXPECT_TRUE(control.GetLastError().contains("Деление на ноль"));
  EXPECT_EQ(only(results("RES"), {402}), QStringList{"402 -"});
  // The flag must be reset even after the failure.
  EXPECT_FALSE(dmDB->NoStartEndTransaction);
}

// A rule whose count condition would move a sequence is refused before it
// runs: the sequence keeps its value, the rule is an error that says why, and
// the rules around it are checked as before.
TEST_F(CheckRun, ACountConditionThatMayNotRunIsAnErrorOfItsRuleAlone) {
  TCheckControl control(kSet, day(2024, 3, 1), kOrg);
  // A first run copies the set's rules into TEMPCHECKS, and its results are the baseline for the
  // rules around the refused ones.
  ASSERT_TRUE(run(control, [](TfrmCheckOrgType* d) { okWith(d, false, false); }));
  const QStringList clean = results();
  // Rule 7001's left condition would move a sequence, and rule 7002's right condition would set a
  // context variable. Their other sides name only report columns.
  addRule({7001, 0, kLines, 1, "$count^1=1 AND GEN_ID(GEN_FORMHEADERS_ID, 9223372036854775000)>0^", "=", kLines, 1,
           "$count^FLD_SUM1>0^"});
  addRule({7002, 0, kLines, 1, "$count^FLD_SUM1>0^", "=", kLines, 1,
           "$count^FLD_SUM1>0 AND RDB$SET_CONTEXT('USER_SESSION', 'X', 1)=1^"});
  // Reads the sequence's current value without moving it, by adding 0.
  const auto generator = [] {
    return dmDB->ExecCommandRead(Variant(), "SELECT GEN_ID(GEN_FORMHEADERS_ID, 0) FROM RDB$DATABASE", {},
                                 [](qyv::fb::Query& q) { return q.field(0); })
        .toInt64();
  };
  const qint64 before = generator();
  // the rules of the set were copied by the first run; the new ones join the copy
  const QString columns = "ID, ID_CHECKSET, NUM_GROUP, ID_REPORT_L, ID_FIN_L, EXPR_L, TEXT_L, COND, ID_REPORT_R, ID_FIN_R, "
                          "EXPR_R, TEXT_R, PERIODTYPE_R, WARNING, NUM_KS1";
  ASSERT_TRUE(dmDB->ExecStatement("INSERT INTO TEMPCHECKS (" + columns + ") SELECT " + columns +
                                  " FROM CHECKS WHERE ID > 7000"));

  ASSERT_TRUE(run(control, [](TfrmCheckOrgType* d) { okWith(d, false, false); }));
  // The sequence did not move, and each refused rule is stored with RESTYPE 1 and its refusal
  // text.
  EXPECT_EQ(generator(), before);
  EXPECT_EQ(schematest::rows("SELECT ID, RESTYPE, INFORMATION FROM TEMPCHECKS WHERE ID > 7000 ORDER BY ID"),
            (QStringList{"7001|1|Ошибка правила: недопустимое условие «1=1 AND GEN_ID(GEN_FORMHEADERS_ID, "
                         "9223372036854775000)>0»: функция GEN_ID не допускается",
                         "7002|1|Ошибка правила: недопустимое условие «FLD_SUM1>0 AND RDB$SET_CONTEXT('USER_SESSION', "
                         "'X', 1)=1»: функция RDB$SET_CONTEXT не допускается"}));
  QStringList others = results();
  // Drops rows 7001 and 7002, since no other id starts with 700.
  others.removeIf([](const QString& r) { return r.startsWith("700"); });
  EXPECT_EQ(others, clean);
  EXPECT_TRUE(env.dialogs.messages.isEmpty());
  expectIdle();

  // a new report still gets its header
  EXPECT_GT(dmDB->FormHeaders_Syn(kOrg, kLines, day(2024, 5, 1), 1, 2), 0) << qPrintable(dmDB->GetLastError());
}

// Every rule shipped with the database passes the check of its count
// conditions over the columns of its reports.
TEST(ShippedChecks, EveryCountConditionMayRun) {
  schematest::Env env;
  QString error;
  // Opens the database in its shipped configuration.
  ASSERT_TRUE(env.openCopy(&error)) << error.toStdString();
  int rules = 0;
  QStringList refused;
  // Each rule is joined with the SELECTCOLS of its left and right reports. Fields 1 and 3 are the
  // expressions, and fields 2 and 4 are their column lists.
  dmDB->ExecCommandRead(Variant(), "SELECT C.ID, C.EXPR_L, RL.SELECTCOLS, C.EXPR_R, RR.SELECTCOLS FROM CHECKS C "
                        "JOIN REPORTS RL ON RL.ID = C.ID_REPORT_L JOIN REPORTS RR ON RR.ID = C.ID_REPORT_R", {},
                        [&](qyv::fb::Query& q) {
                          // rules counts rows, not sides.
                          for (; !q.eof(); q.next(), ++rules)
                            for (int side : {1, 3}) {
                              const QString expr = q.field(side).toString();
                              TFieldAttribEnumArray cols;
                              StrToAttribArray(q.field(side + 1).toString(), cols);
                              // each "$count^...^" of the expression
                              for (int at = expr.indexOf("$count"); at >= 0; at = expr.indexOf("$count", at + 1)) {
                                // The condition runs from the caret after $count to the next
                                // caret, or to the end when no caret closes it. With no caret at
                                // all, the condition is empty.
                                const int open = expr.indexOf('^', at), close = expr.indexOf('^', open + 1);
                                const QString cond = open < 0 ? QString() : expr.mid(open + 1, close < 0 ? -1 : close - open - 1);
                                const QString r = dmDB->Checks_CountCondRefusal(cols, cond);
                                // Each refusal is collected with its rule id, so one failure lists
                                // every rule at fault.
                                if (!r.isEmpty()) refused << q.field(0).toString() + ": " + r;
                              }
                            }
                          return Variant(1);
                        });
  // Stops the test from passing on an empty join.
  EXPECT_GT(rules, 0);
  EXPECT_EQ(refused, QStringList());
}

}  // namespace
