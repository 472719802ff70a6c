// "Контроль" of the real entry window over its tests' database with check
// rules of this suite's own: the run, its summary and the results window
// owned by the entry window; "К вводу" marking the rule's cell there; the
// results shown again instead of a second run; a clean repeat closing them.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QListWidget>

#include "EntryWindowFixture.h"
#include "reports/CheckControl.h"
#include "reports/CheckModeInfo.h"
#include "reports/CheckModeResults.h"
#include "reports/CheckOrgType.h"
#include "platform/dbgrid/DataGrid.h"

using namespace entrytest;
using namespace entrywintest;

namespace {

constexpr qint64 kCells = 911;
// The two rule cells of the form: UF_1 and UF_2.
constexpr int kRow = 6, kColUF1 = 2, kColUF2 = 3;
// TColor is 0x00BBGGRR.
const QColor kMarkFill(255, 0, 0), kMarkFont(0, 0, 255);

class CheckFromEntryWindow : public EntryWindow {
 protected:
  void SetUp() override {
    EntryWindow::SetUp();
    addReport(kCells, QStringLiteral("Ячейки"), 0, QStringLiteral("cells_001.xls"));
    exec("INSERT INTO CHECKRELATIONS (ID_CHECKSET, ID_REPORTSET, DATE_FROM, DATE_TO) VALUES (1, 7, '2024-01-01', "
         "'2024-12-31')");
    // an error and a warning on the same two cells of kind 2
    for (const char* sql :
         {"INSERT INTO CHECKS (ID, ID_CHECKSET, ID_REPORT_L, ID_FIN_L, EXPR_L, TEXT_L, COND, ID_REPORT_R, ID_FIN_R, "
          "EXPR_R, TEXT_R, PERIODTYPE_R, WARNING, NUM_KS1, INFORMATION) VALUES (1, 1, 911, 2, 'UF_1', 'Доходы', '=', "
          "911, 2, 'UF_2', 'Графа 4', 0, 0, 1, 'Равенство граф')",
          "INSERT INTO CHECKS (ID, ID_CHECKSET, ID_REPORT_L, ID_FIN_L, EXPR_L, TEXT_L, COND, ID_REPORT_R, ID_FIN_R, "
          "EXPR_R, TEXT_R, PERIODTYPE_R, WARNING, NUM_KS1, INFORMATION) VALUES (2, 1, 911, 2, 'UF_2', 'Графа 4', '=', "
          "911, 2, 'UF_1', 'Доходы', 0, 1, 2, 'Обратное равенство')"})
      exec(sql);
    env.session.ColorControl = 0x0000FF;
    env.session.ColorFControl = 0xFF0000;
  }

  static void answerRun(ModalSteps& steps) {
    steps.then("frmCheckOrgType", [](QWidget* d) {
      auto* dialog = qobject_cast<TfrmCheckOrgType*>(d);
      dialog->RadioButton2->setChecked(true);
      dialog->btnOK->click();
    });
  }

  // "Контроль" with the run's parameters and the summary answered; the
  // results window that opened.
  TfrmCheckModeResults* control(TfrmInputModeLow* w, const QString& summary) {
    ModalSteps steps;
    answerRun(steps);
    steps.then("frmCheckModeInfo", [summary](QWidget* d) {
      auto* info = qobject_cast<TfrmCheckModeInfo*>(d);
      EXPECT_EQ(info->lblCheckModeInfo->text(), summary);
      info->btnCheckModeInfoResults->click();
    });
    w->tlbtnInputModeLowControl->click();
    EXPECT_EQ(steps.seen(), (QStringList{"frmCheckOrgType", "frmCheckModeInfo"}));
    return frmCheckModeResults.data();
  }

  static QStringList rules(TfrmCheckModeResults* r) {
    QStringList out;
    TDataGrid* g = r->dbgCheckModeResults;
    const int c = g->ColumnOf("NUM_KS1");
    for (int i = 0; i < g->model()->rowCount(); ++i) out << g->model()->index(i, c).data().toString();
    return out;
  }

  // "К вводу" from the cell of that rule and field.
  static void toInput(TfrmCheckModeResults* r, qint64 rule, const char* field) {
    r->showNormal();
    ASSERT_TRUE(r->dbgCheckModeResults->DataSet()->locate("ID", Variant(rule)));
    r->dbgCheckModeResults->SetSelectedField(field);
    r->tlbtnCheckModeResultsToInput->click();
  }

  static bool marked(TfrmInputModeLow* w, int col, int row) {
    const qyv::TCellProperties p = w->FGrid.CellProperties(col, row);
    return p.BrushColor == kMarkFill && p.FontColor == kMarkFont;
  }
};

TEST_F(CheckFromEntryWindow, ControlShowsTheSummaryThenTheResultsAndToInputMarksTheRuleCell) {
  TfrmInputModeLow* w = open();
  ASSERT_TRUE(w);
  view(w)->setFocus();
  type(w, kColUF1, kRow, QStringLiteral("12.5"));

  // the changed report is saved first, then checked
  TfrmCheckModeResults* r = control(w, QStringLiteral("Найдено 1 предупреждение и 1 ошибка"));
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dialogs.messages[0].text, QStringLiteral("Сохранить отчет и продолжить?"));
  EXPECT_FALSE(gInputController->FReportChanged);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->isVisible());
  EXPECT_EQ(r->parentWidget(), w);
  EXPECT_EQ(rules(r), (QStringList{"1", "2"}));

  // Each jump starts from the other kind of support; the report is read
  // again, so only the last side's cell stays marked.
  const struct {
    qint64 rule;
    const char* field;
    int col, otherCol;
  } jumps[] = {
      {1, "NAME_L", kColUF1, kColUF2},
      {1, "TEXT_R", kColUF2, kColUF1},
      {2, "TEXT_L", kColUF2, kColUF1},
  };
  for (const auto& j : jumps) {
    SCOPED_TRACE(std::string(j.field) + " of rule " + std::to_string(j.rule));
    QTest::keyClick(w->cbFin, Qt::Key_Down);
    ASSERT_EQ(gInputController->FFinId, 4);
    toInput(r, j.rule, j.field);
    EXPECT_TRUE(r->isMinimized());
    EXPECT_EQ(gInputController->FFinId, 2);
    EXPECT_EQ(w->cbFin->currentIndex(), 0);
    EXPECT_EQ(w->FGrid.Cells(kColUF1, kRow), QStringLiteral("12,50"));
    EXPECT_TRUE(marked(w, j.col, kRow));
    EXPECT_FALSE(marked(w, j.otherCol, kRow));
    EXPECT_EQ(w->FGrid.Col(), j.col);
    EXPECT_EQ(w->FGrid.Row(), kRow);
  }

  // A report changed since: the save question; Cancel keeps the edit and jumps nowhere.
  type(w, kColUF2, kRow, QStringLiteral("5"));
  env.dialogs.answer(qyv::dbCancel);
  toInput(r, 1, "NAME_L");
  ASSERT_EQ(env.dialogs.messages.size(), 2);
  EXPECT_EQ(env.dialogs.messages[1].text, QStringLiteral("Сохранить отчет и продолжить?"));
  EXPECT_FALSE(r->isMinimized());
  EXPECT_TRUE(gInputController->FReportChanged);
  EXPECT_EQ(w->FGrid.Cells(kColUF2, kRow), QStringLiteral("5,00"));
  EXPECT_FALSE(marked(w, kColUF1, kRow));
}

TEST_F(CheckFromEntryWindow, ControlShowsVisibleResultsAgainAndACleanRepeatClosesThem) {
  TfrmInputModeLow* w = open();
  ASSERT_TRUE(w);
  view(w)->setFocus();
  type(w, kColUF1, kRow, QStringLiteral("12.5"));
  w->tlbtnInputModeLowSave->click();
  TfrmCheckModeResults* r = control(w, QStringLiteral("Найдено 1 предупреждение и 1 ошибка"));
  ASSERT_TRUE(r);
  toInput(r, 1, "NAME_L");
  ASSERT_TRUE(r->isMinimized());
  ASSERT_TRUE(marked(w, kColUF1, kRow));

  // While the results are there, "Контроль" shows them again, read anew,
  // minimised or not, and runs nothing.
  const struct {
    const char* change;
    QStringList rules;
  } again[] = {
      {"UPDATE TEMPCHECKS SET RESTYPE = 0 WHERE ID = 2", {"1"}},
      {"UPDATE TEMPCHECKS SET RESTYPE = 2 WHERE ID = 2", {"1", "2"}},
  };
  for (const auto& a : again) {
    SCOPED_TRACE(a.change);
    exec(QString::fromLatin1(a.change));
    ModalSteps unexpected;
    answerRun(unexpected);
    w->tlbtnInputModeLowControl->click();
    EXPECT_TRUE(unexpected.seen().isEmpty());
    EXPECT_EQ(frmCheckModeResults.data(), r);
    EXPECT_FALSE(r->isMinimized());
    EXPECT_EQ(rules(r), a.rules);
  }
  EXPECT_TRUE(marked(w, kColUF1, kRow));

  // The report mended in the entry window; the repeat saves it first, finds
  // nothing, says so and closes the results; the report is read again
  // without the marks.
  type(w, kColUF2, kRow, QStringLiteral("12.5"));
  {
    ModalSteps steps;
    answerRun(steps);
    r->tlbtnCheckModeResultsRepeat->click();
    EXPECT_EQ(steps.seen(), QStringList{"frmCheckOrgType"});
  }
  ASSERT_EQ(env.dialogs.messages.size(), 2);
  EXPECT_EQ(env.dialogs.messages[0].text, QStringLiteral("Сохранить отчет и продолжить?"));
  EXPECT_EQ(env.dialogs.messages[1].text, kCheckSuccessText);
  ASSERT_TRUE(waitFor([] { return frmCheckModeResults.isNull(); }));
  EXPECT_FALSE(marked(w, kColUF1, kRow));
  EXPECT_EQ(w->FGrid.Cells(kColUF2, kRow), QStringLiteral("12,50"));

  // With the results gone, "Контроль" runs again: clean, the message only.
  {
    ModalSteps steps;
    answerRun(steps);
    w->tlbtnInputModeLowControl->click();
    EXPECT_EQ(steps.seen(), QStringList{"frmCheckOrgType"});
  }
  ASSERT_EQ(env.dialogs.messages.size(), 3);
  EXPECT_EQ(env.dialogs.messages[2].text, kCheckSuccessText);
  EXPECT_TRUE(frmCheckModeResults.isNull());
}

}  // namespace
