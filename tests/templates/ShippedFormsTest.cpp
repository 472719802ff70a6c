// The shipped forms in use: a superior body with a state and a budget
// institution below it; each form opened in the entry controller on every
// sheet, entered, saved and reopened, and the shipped check set run on what
// was stored, finding the errors put in on purpose.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include "EntryFixture.h"
#include "ModalSteps.h"
#include "ShippedDatabase.h"
#include "core/ShippedForms.h"
#include "reports/CheckControl.h"
#include "reports/CheckOrgType.h"

using qyv::Variant;

namespace {

constexpr qint64 kSuperior = 1, kState = 2, kBudget = 3;
constexpr qint64 kSet = 1;
constexpr qint64 kForm127 = ShippedForms::Form0503127, kForm737 = ShippedForms::Form0503737,
                 kForm169D = ShippedForms::Form0503169D, kForm169K = ShippedForms::Form0503169K,
                 kForm769D = ShippedForms::Form0503769D, kForm769K = ShippedForms::Form0503769K;
constexpr qint64 kAcc205 = 1001, kAcc302 = 1002, kKosgu130 = 1011, kKosgu221 = 1012;
// The shipped rules the cases below were written for (ids 1 to 11); a rule
// added to the set later is judged by a case of its own, not here.
constexpr int kRulesOfTheCases = 11;

class ShippedForms : public qyvtest::ShippedDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShippedDatabaseTest::SetUp());
    useSetInMarch2024(kSet);
    for (const char* sql : {
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (1, '0101000000000000', "
             "'Управление образования', 1)",
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (2, '0101000100000000', "
             "'Отдел учета', 1)",
             "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (3, '0101000200000000', "
             "'Школа', 2)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (1001, '020511000', "
             "'Расчеты по доходам', 0, 0, 2024)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (1002, '030221000', "
             "'Расчеты по услугам связи', 0, 0, 2024)",
             "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (1011, '130', 'Доходы от услуг', 1)",
             "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (1012, '221', 'Услуги связи', 1)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (1021, '07511302991020000130', "
             "'Прочие доходы от оказания платных услуг', 0, 2024)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (1022, '07507020000000000244', "
             "'Прочая закупка товаров, работ и услуг', 0, 2024)",
         })
      ASSERT_TRUE(env.dm.ExecStatement(QString::fromUtf8(sql))) << sql << ": " << env.dm.GetLastError().toStdString();
  }

  void as(qint64 org) { env.session.OrganizationId = org; }
  double march() const { return Variant::dayNumberOf(QDate(2024, 3, 1)); }

  std::unique_ptr<entrytest::Entry> open(qint64 report, int sheet, int orgType) {
    return entrytest::openEntry(report, sheet, orgType);
  }
  // A single cell by its code.
  static void enter(entrytest::Entry& e, const QString& code, const QString& text) {
    int row = -1, col = -1;
    e.c->Model.FieldList.GetCellCoordByCode(code, row, col);
    ASSERT_GE(row, 0) << code.toStdString();
    e.edit(col, row, text);
  }
  // The grid row of a group's first line.
  static int firstLine(const entrytest::Entry& e, int group) { return e.c->Model.RepHeader.FGrpList[group - 1].R1 - 1; }
  static QString text(const entrytest::Entry& e, const QString& code) {
    int row = -1, col = -1;
    e.c->Model.FieldList.GetCellCoordByCode(code, row, col);
    EXPECT_GE(row, 0) << code.toStdString();
    return e.cell(col, row);
  }

  // The check run of the institution for March with the type it stored.
  QStringList check(qint64 org) {
    TCheckControl control(kSet, march(), org);
    ModalSteps steps;
    steps.then(QStringLiteral("frmCheckOrgType"), [](QWidget* w) {
      auto* d = qobject_cast<TfrmCheckOrgType*>(w);
      d->cbBeginOfYear->setChecked(false);
      d->cbEndOfYear->setChecked(false);
      d->btnOK->click();
    });
    EXPECT_TRUE(control.CheckReportSet()) << control.GetLastError().toStdString();
    return results();
  }
  // The rules of the cases judged: "id left right result" (result 1 error, 2 warning).
  QStringList results() {
    QStringList out;
    env.dm.ExecCommandRead(Variant(0), QStringLiteral("SELECT ID, RESL, RESR, RESTYPE FROM TEMPCHECKS WHERE RESTYPE "
                                                      "<> -1 AND ID <= %1 ORDER BY ID").arg(kRulesOfTheCases),
                           {}, [&out](qyv::fb::Query& q) {
                             for (; !q.eof(); q.next())
                               out << QStringLiteral("%1 %2 %3 %4")
                                          .arg(q.field(0).toString(), QString::number(q.field(1).toDouble()),
                                               QString::number(q.field(2).toDouble()), q.field(3).toString());
                             return Variant(1);
                           });
    return out;
  }
};

}  // namespace

TEST_F(ShippedForms, EveryFormOpensOnEachSheetForTheTypesItIsMeantFor) {
  const struct {
    qint64 org;
    int orgType;
    qint64 report;
    QStringList finCodes;
  } cases[] = {
      {kState, 1, kForm127, {"1"}},
      {kState, 1, kForm169D, {"1"}},
      {kState, 1, kForm169K, {"1"}},
      {kBudget, 2, kForm737, {"2", "4", "5", "6", "7"}},
      {kBudget, 2, kForm769D, {"2", "4", "5", "6", "7"}},
      {kBudget, 2, kForm769K, {"2", "4", "5", "6", "7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    as(c.org);
    for (int sheet = 0; sheet < c.finCodes.size(); ++sheet) {
      auto e = open(c.report, sheet, c.orgType);
      EXPECT_EQ(e->c->FFinCode, c.finCodes[sheet]);
      EXPECT_EQ(e->c->FFinId, c.finCodes[sheet].toLongLong());
      EXPECT_EQ(e->c->FReportVer, QStringLiteral("001"));
    }
  }
}

TEST_F(ShippedForms, PlanExecutionEnteredSavedReopenedAndChecked) {
  as(kBudget);
  auto e = open(kForm737, 0, 2);
  // revenues by way of payment, expenses above their plan
  for (const auto& [code, value] : {std::pair{"UF_304", "1000"}, {"UF_305", "600"}, {"UF_306", "100"},
                                    {"UF_404", "500"}, {"UF_405", "300"}, {"UF_2104", "700"}, {"UF_2105", "900"}})
    enter(*e, QString::fromLatin1(code), QString::fromLatin1(value));
  const QStringList totals = {"AF_104", "AF_109", "AF_110", "AF_2004", "AF_2009", "AF_4509", "AF_5009"};
  QStringList shown;
  for (const QString& code : totals) shown << text(*e, code);
  EXPECT_EQ(shown, (QStringList{"1500,00", "1000,00", "500,00", "700,00", "900,00", "100,00", "-100,00"}));
  ASSERT_TRUE(e->c->WriteDataToDB()) << e->c->GetLastError().toStdString();
  const QStringList before = e->texts(e->grid.RowCount(), 11);

  auto again = open(kForm737, 0, 2);
  EXPECT_EQ(again->texts(again->grid.RowCount(), 11), before);
  // another kind of support is another report
  auto other = open(kForm737, 1, 2);
  EXPECT_EQ(text(*other, QStringLiteral("AF_109")), QStringLiteral("0,00"));

  // expenses over the plan: a warning of the rule of this kind of support;
  // the rules of forms not filled compare zeros
  EXPECT_EQ(check(kBudget), (QStringList{"3 900 700 2", "4 0 0 0", "7 0 0 0", "8 0 0 0", "9 0 0 0", "11 1000 0 0"}));
}

TEST_F(ShippedForms, BudgetExecutionLinesEnteredSavedReopenedCheckedAndCopied) {
  as(kState);
  auto e = open(kForm127, 0, 1);
  // revenues: approved, executed through the banks
  int row = firstLine(*e, 1);
  e->edit(2, row, QStringLiteral("07511302991020000130"));
  e->edit(3, row, QStringLiteral("5000"));
  e->edit(6, row, QStringLiteral("3000"));
  // expenses executed beyond their limits
  row = firstLine(*e, 2);
  e->edit(2, row, QStringLiteral("07507020000000000244"));
  for (const auto& [col, value] : {std::pair{3, "200"}, {4, "100"}, {5, "80"}, {6, "40"}})
    e->edit(col, row, QString::fromLatin1(value));
  const int first1 = firstLine(*e, 1);
  EXPECT_EQ(e->texts(first1 + 1, 11).mid(first1 - 1),
            (QStringList{"Доходы бюджета - всего|010|x|5000,00|x|0,00|3000,00|0,00|3000,00|2000,00|x",
                         "|010|07511302991020000130|5000,00|x|0,00|3000,00|0,00|3000,00|2000,00|x"}))
      << "the \"всего\" line reads the group's hidden total";
  const int first2 = firstLine(*e, 2);
  EXPECT_EQ(e->texts(first2 + 2, 11).mid(first2 - 1),
            (QStringList{"Расходы бюджета - всего|200|x|200,00|100,00|80,00|40,00|0,00|120,00|80,00|-20,00",
                         "|200|07507020000000000244|200,00|100,00|80,00|40,00|0,00|120,00|80,00|-20,00",
                         "Результат исполнения бюджета (дефицит / профицит)|450|x|4800,00|||||2880,00||"}));
  ASSERT_TRUE(e->c->WriteDataToDB()) << e->c->GetLastError().toStdString();
  const QStringList before = e->texts(e->grid.RowCount(), 11);
  QStringList stored;
  env.dm.ExecCommandRead(Variant(0), QStringLiteral("SELECT D.NUM_GROUP, D.CODE_STR, K.CATELCODE, D.SUM1, D.SUM2, "
                                                    "D.SUM6, D.SUM7, D.SUM8 FROM FORMDATAMR D JOIN KBK K ON K.ID = "
                                                    "D.ID_KBK ORDER BY D.NUM_GROUP"),
                         {}, [&stored](qyv::fb::Query& q) {
                           for (; !q.eof(); q.next()) {
                             QStringList r;
                             for (int i = 0; i < q.fieldCount(); ++i) r << q.field(i).toString();
                             stored << r.join(QLatin1Char('|'));
                           }
                           return Variant(1);
                         });
  EXPECT_EQ(stored, (QStringList{"1|10|07511302991020000130|5000|0|3000|2000|0",
                                 "2|200|07507020000000000244|200|100|120|80|-20"}));
  auto again = open(kForm127, 0, 1);
  EXPECT_EQ(again->texts(again->grid.RowCount(), 11), before);

  // executed beyond the limits: an error; within the approved sums: none
  EXPECT_EQ(check(kState), (QStringList{"1 120 100 1", "2 120 200 0", "5 0 0 0", "6 0 0 0"}));

  // the receivables form takes the expense lines with what was executed as overdue
  env.dialogs.answer(qyv::dbOk);
  auto debts = open(kForm169D, 0, 1);
  ASSERT_TRUE(debts->c->CopyFrom127());
  EXPECT_EQ(debts->cell(10, firstLine(*debts, 1)), QStringLiteral("120,00"));
  EXPECT_EQ(debts->header().FGrpList[0].Count, 1);
}

TEST_F(ShippedForms, DebtsEnteredSavedReopenedAndCheckedAgainstEachOtherAndThePlanExecution) {
  as(kBudget);
  auto plan = open(kForm737, 0, 2);
  enter(*plan, QStringLiteral("UF_305"), QStringLiteral("1000"));
  ASSERT_TRUE(plan->c->WriteDataToDB()) << plan->c->GetLastError().toStdString();

  auto e = open(kForm769D, 0, 2);
  // by account: start 500, increase 800, decrease 1200, 150 of it overdue
  const int r1 = firstLine(*e, 1);
  e->edit(0, r1, QStringLiteral("220511000"));
  for (const auto& [col, value] : {std::pair{2, "500"}, {4, "800"}, {6, "1200"}, {10, "150"}})
    e->edit(col, r1, QString::fromLatin1(value));
  // by KOSGU: the same account with another decrease
  const int r2 = firstLine(*e, 2);
  e->edit(0, r2, QStringLiteral("220511000"));
  e->edit(1, r2, QStringLiteral("130"));
  for (const auto& [col, value] : {std::pair{2, "500"}, {4, "800"}, {6, "1100"}})
    e->edit(col, r2, QString::fromLatin1(value));
  // the end of the period is start + increase - decrease, on the line and the total
  EXPECT_EQ(e->cell(8, r1), QStringLiteral("100,00"));
  EXPECT_EQ(e->cell(8, r1 + 1), QStringLiteral("100,00"));
  EXPECT_EQ(e->cell(8, r2), QStringLiteral("200,00"));
  ASSERT_TRUE(e->c->WriteDataToDB()) << e->c->GetLastError().toStdString();
  const QStringList before = e->texts(e->grid.RowCount(), 14);
  auto again = open(kForm769D, 0, 2);
  EXPECT_EQ(again->texts(again->grid.RowCount(), 14), before);

  // overdue beyond the debt, the sections apart, and more received on
  // revenue debts than revenues executed
  EXPECT_EQ(check(kBudget), (QStringList{"3 0 0 0", "4 0 0 0", "7 150 100 1", "8 0 0 0", "9 100 200 1",
                                         "11 1000 1100 2"}));
}
