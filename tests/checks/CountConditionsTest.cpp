// "$count" rules on real conditions: the Parts' example and the shipped
// forms' checks written as counts of lines, each run by the check run over
// the entered report it names. A condition stays within its header's lines
// whatever it holds (an OR among them), and a condition the server cannot
// run is an error of its rule, named in the program's words, while the
// other rules are checked.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include "ModalSteps.h"
#include "ShippedFormsEntered.h"
#include "reports/CheckControl.h"
#include "reports/CheckOrgType.h"

using namespace shippedentered;
using qyv::Variant;

namespace {

struct CountRule {
  qint64 id;
  qint64 report;
  int fin;
  const char* cond;
  int count;            // the lines it counts; -1: an error of the rule
  const char* because;  // the error's words
};

constexpr qint64 k127 = ShippedForms::Form0503127, k169D = ShippedForms::Form0503169D,
                 k769D = ShippedForms::Form0503769D;

// Over the lines entered by ShippedFormsEntered: 0503127 two revenue lines,
// an expense executed beyond its limits and a source; 0503169 and 0503769 a
// line by account, one by account and KOSGU 130, an overdue debt with its
// date and contract.
const CountRule kCountRules[] = {
    {9001, k127, 1, "FLD_NUMGROUP = 1 OR 1 = 1", 4, nullptr},
    {9002, k127, 1, "FLD_NUMGROUP = 2 and FLD_SUM6 > FLD_SUM2", 1, nullptr},  // executed beyond the limits
    {9003, k127, 1, "FLD_NUMGROUP = 2 and FLD_SUM6 > FLD_SUM1", 0, nullptr},  // beyond the approved sums
    {9004, k127, 1, "FLD_KBK.CATELCODE LIKE '000%' OR FLD_KBK.CATELCODE STARTING WITH '7101'", 2, nullptr},
    {9005, k127, 1, "SUBSTRING(FLD_KBK.CATELCODE FROM 18 FOR 3) = '244'", 1, nullptr},
    {9006, k127, 1, "FLD_SUM1-FLD_SUM2>0", 3, nullptr},  // the Part's example: a "-" inside the carets
    {9007, k127, 1, "(FLD_SUM1 < 0) AND NOT (FLD_NUMGROUP = 1)", 1, nullptr},
    {9008, k127, 1, "FLD_NUMGROUP IN (1, 3) AND FLD_SUM1 BETWEEN -10000 AND 100", 2, nullptr},
    {9009, k169D, 1, "FLD_NUMGROUP = 1 and FLD_SUM7 > FLD_SUM1", 0, nullptr},  // overdue beyond the debt
    {9010, k169D, 1, "FLD_KOSGU.CATELCODE STARTING WITH '1'", 1, nullptr},
    {9011, k169D, 1, "SUBSTRING(FLD_ACCD.CATELCODE FROM 2 FOR 3) = '205'", 3, nullptr},
    {9012, k169D, 1, "EXTRACT(YEAR FROM FLD_DATE1) = 2024 AND FLD_STR1 CONTAINING 'Договор'", 1, nullptr},
    {9013, k169D, 1, "CASE WHEN FLD_NUMGROUP = 3 THEN FLD_SUM1 ELSE 0 END > 100", 1, nullptr},
    {9014, k169D, 1, "UPPER(TRIM(FLD_STR1)) LIKE 'ДОГОВОР%' OR FLD_NUMGROUP = 2", 2, nullptr},
    {9015, k769D, 2, "FLD_NUMGROUP = 2 and FLD_KOSGU.CATELCODE STARTING WITH '1'", 1, nullptr},
    // conditions that cannot run
    {9101, k127, 1, "FLD_SUM1 = = 1", -1, "сервер базы данных не выполнил условие «FLD_SUM1 = = 1»: условие записано с ошибкой"},
    {9102, k127, 1, "(FLD_SUM1 > 0", -1, "недопустимое условие «(FLD_SUM1 > 0»: не закрыта скобка"},
    {9103, k127, 1, "FLD_SUM1 > 0) OR (1 = 1", -1,
     "недопустимое условие «FLD_SUM1 > 0) OR (1 = 1»: закрывающая скобка без открывающей"},
    {9104, k169D, 1, "FLD_STR1 > 1", -1,
     "сервер базы данных не выполнил условие «FLD_STR1 > 1»: значения строк отчета не подходят к условию"},
};

class CountConditions : public ShippedFormsEntered {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShippedFormsEntered::SetUp());
    ASSERT_NO_FATAL_FAILURE(enterAll());
    // lines of the same form of another institution, which no count may take
    env.session.OrganizationId = kSuperior;
    auto e = entrytest::openEntry(k127, 0, 1);
    e->edit(2, e->c->Model.RepHeader.FGrpList[0].R1 - 1, QString::fromLatin1(kKbkRevenue));
    e->edit(3, e->c->Model.RepHeader.FGrpList[0].R1 - 1, QStringLiteral("7"));
    ASSERT_TRUE(e->c->WriteDataToDB()) << e->c->GetLastError().toStdString();
    for (const CountRule& r : kCountRules) {
      const QString expr = QStringLiteral("$count^%1^").arg(QString::fromUtf8(r.cond));
      ASSERT_TRUE(env.dm.ExecStatement(
          QStringLiteral("INSERT INTO CHECKS (ID, ID_CHECKSET, ID_REPORT_L, ID_FIN_L, EXPR_L, TEXT_L, COND, ID_REPORT_R, "
                         "ID_FIN_R, EXPR_R, TEXT_R, PERIODTYPE_R, WARNING, DATE_FROM, DATE_TO, NUM_KS1) VALUES (:ID, 1, "
                         ":R, :F, :E, 'Строки', '>=', :R, :F, '0', 'Нуль', 0, 0, '2016-01-01', '2099-12-31', :ID)"),
          {{"ID", Variant(r.id)}, {"R", Variant(r.report)}, {"F", Variant(r.fin)}, {"E", Variant(expr)}}))
          << env.dm.GetLastError().toStdString();
    }
  }

  // The check run of the institution for its type, the earlier periods left out.
  void run(qint64 org) {
    TCheckControl control(kSet, Variant::dayNumberOf(QDate(2024, 3, 1)), org);
    ModalSteps steps;
    steps.then(QStringLiteral("frmCheckOrgType"), [](QWidget* w) {
      auto* d = qobject_cast<TfrmCheckOrgType*>(w);
      d->cbBeginOfYear->setChecked(false);
      d->cbEndOfYear->setChecked(false);
      d->btnOK->click();
    });
    ASSERT_TRUE(control.CheckReportSet()) << control.GetLastError().toStdString();
    EXPECT_TRUE(env.dialogs.messages.isEmpty()) << "the run goes to its end without a word";
  }

  // "left result information" of a rule.
  QString result(qint64 id) {
    return env.dm
        .ExecCommandRead(QString(), QStringLiteral("SELECT RESL, RESTYPE, INFORMATION FROM TEMPCHECKS WHERE ID = :ID"),
                         {{"ID", Variant(id)}},
                         [](qyv::fb::Query& q) {
                           return Variant(QStringLiteral("%1 %2 %3")
                                              .arg(QString::number(q.field(0).toDouble()), q.field(1).toString(),
                                                   q.field(2).toString())
                                              .trimmed());
                         })
        .toString();
  }
};

}  // namespace

TEST_F(CountConditions, EachRuleCountsItsReportsOwnLinesOrIsAnErrorOfItsOwn) {
  // each institution's run judges the rules of the forms it keeps
  for (const qint64 org : {kBudget, kState}) {
    ASSERT_NO_FATAL_FAILURE(run(org));
    for (const CountRule& r : kCountRules) {
      if ((r.report == k769D) != (org == kBudget)) continue;
      SCOPED_TRACE(r.cond);
      const QString got = result(r.id);
      if (r.count >= 0)
        EXPECT_EQ(got, QStringLiteral("%1 0").arg(r.count));
      else
        EXPECT_TRUE(got.startsWith(QStringLiteral("0 1 Ошибка правила: ") + QString::fromUtf8(r.because)))
            << got.toStdString();
    }
  }
  // the shipped rules beside them are judged as without them
  EXPECT_EQ(result(1).section(QLatin1Char(' '), 0, 1), QStringLiteral("120 1")) << "executed beyond the limits";
}
