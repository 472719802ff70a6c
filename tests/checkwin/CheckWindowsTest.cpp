// The check windows on a database of our own scripts: a run of March 2024
// with errors, a warning, a rule that is not checked and two groups, the
// summary and the results window driven as a user would, against an entry
// window that records what it is asked to show.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ModalSteps.h"
#include "QtPrinters.h"
#include "SchemaFixture.h"
#include "TestSupport.h"
#include "TextFit.h"
#include "core/DBManager.h"
#include "core/RegManager.h"
#include "platform/dbgrid/DataGrid.h"
#include "reports/CheckControl.h"
#include "reports/CheckEntryWindow.h"
#include "reports/CheckModeInfo.h"
#include "reports/CheckModeResults.h"
#include "reports/CheckOrgType.h"
#include "reports/CheckVidFO.h"
#include "reports/InputControl.h"
#include "reports/PrintDialogEx.h"

using qyv::Variant;

namespace {

// Ids of the rows SetUp inserts: institution 1, report 10 (form '0503130') and report set 1.
// cells() and the controller use them, so they change together with the INSERTs.
constexpr qint64 kOrg = 1, kCells = 10, kSet = 1;

// Turns a calendar date into the day number Variant uses, which is the form TCheckControl takes
// its period in.
double day(int y, int m, int d) { return Variant::dayNumberOf(QDate(y, m, d)); }

// An entry window that only records what the check windows ask of it.
class EntryWindow : public QWidget, public TCheckEntryWindow {
 public:
  // list, grid and shadow are declared before control, so they are already constructed when the
  // controller receives their addresses; moving control above them would hand it objects not yet
  // built.
  EntryWindow() : control(&list, &grid, &shadow) {
    setObjectName("frmInputModeLow");
    // A fixed frame makes placement checkable: the results window is expected at this corner
    // offset by (15, 35), and 1000 − 30 = 970 pixels wide.
    setGeometry(100, 80, 1000, 700);
  }
  QWidget* EntryWidget() override { return this; }
  TInputControl* EntryController() override { return &control; }
  // Logs, then returns true through the comma operator, so a jump always goes on to the download.
  // The order update, download, fin, sheet, cells is what the jump cases compare.
  bool UpdateReport() override { return log << "update", true; }
  // The red flag would add ' red'; no expected log carries it, so every jump shown asks without
  // it.
  void KSDownload(const QString& Name, bool FlagKsRed) override {
    log << "download " + Name + (FlagKsRed ? " red" : "");
  }
  // Logs the sheet index the controller holds at the time of the call, so 'select 0 sheet 0' shows
  // the state before the report is chosen.
  void ReportSelectorClick(int Index) override {
    log << QString("select %1 sheet %2").arg(Index).arg(control.FSheetIndex);
  }
  void SetFinIndex(int Index) override { log << QString("fin %1").arg(Index); }
  // Reads the sheet and institution type back from the controller, so the log proves what was
  // written into it first. After the chooser's second row it reads 'sheet 1 type 2', type 2 being
  // institution 1's ORGTYPE.
  void SheetSelectorChange() override {
    log << QString("sheet %1 type %2").arg(control.FSheetIndex).arg(control.FOrgType);
  }
  void ShowCellKS(const QString& Expr) override { log << "cells " + Expr; }
  void FocusReportEditor() override { log << "editor"; }

  QListWidget list;
  qyv::TAdvStringGrid grid, shadow;
  TInputControl control;
  QStringList log;
};

// Builds a small database per test, runs the check for March 2024 and drives the summary and
// results windows, while ModalSteps answers the modal dialogs in the order they must appear.
class CheckWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    // Each test works on its own copy of the database, so the updates to TEMPCHECKS made by one
    // test start afresh in the next.
    ASSERT_TRUE(env.openCopy(&error, schematest::Configuration::Own)) << error.toStdString();
    settings = qyvtest::freshDir("checkwin");
    // Settings read under the XDG config directory, such as NoErrorVisible written later, start
    // from a fresh directory in each test.
    qputenv("XDG_CONFIG_HOME", (settings + "/config").toUtf8());
    // One institution of type 2, report 10 in set 1 with a version valid through 2030, and check
    // set 1 tied to that set for 2024, the year of the run.
    const char* rows[] = {
        "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (1, '0101000100000000', 'Первое', 2)",
        "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE) VALUES (10, '0503130', 'Баланс', 0, 0)",
        "INSERT INTO REPORTSETS (ID, CATELCODE, CATELNAME) VALUES (1, '2', 'Годовая')",
        "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (10, 1)",
        "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER) VALUES (1, 10, '2023-01-01', '2030-12-31', '1')",
        "INSERT INTO CHECKRELATIONS (ID_CHECKSET, ID_REPORTSET, DATE_FROM, DATE_TO) VALUES (1, 1, '2024-01-01', "
        "'2024-12-31')",
    };
    for (const char* sql : rows) ASSERT_TRUE(dmDB->ExecStatement(QString::fromUtf8(sql))) << sql;
    // The defaults let short rows leave period type, warning and set inclusion at zero or NULL.
    struct Rule {
      qint64 id;
      int group;  // 0: NULL
      int finL;
      const char* exprL;
      const char* cond;
      int finR;
      const char* exprR;
      int periodType = 0;
      int warning = 0;
      const char* setIncl = nullptr;
    };
    // Over the cells below, rule 1 holds (30 = 10 + 20), while rules 2 and 3 compare C1 with
    // itself by '>'. Rule 4 compares 30 with January's 100, and rule 5 names set '9', not the
    // run's '2'. Group 100 sums its rows to 30 + 7 = 37 against 10 + 20 = 30; group 200 sums to 30
    // + 10 = 40 against 30.
    const Rule rules[] = {
        {1, 0, 1, "C1", "=", 1, "C2+C3"},        // success
        {2, 0, 1, "C1", ">", 1, "C1"},           // error
        {3, 0, 1, "C1", ">", 1, "C1", 0, 1},     // warning
        {4, 0, 1, "C1", "=", 1, "C1", 1},        // error against January
        {5, 0, 1, "C1", "=", 1, "C1", 0, 0, "9"},  // not checked
        // a group whose left side lies in two kinds of support
        {100, 100, 1, "C1", "=", 1, "C2"},
        {101, 100, 2, "C1", "=", 1, "C3"},
        // a group in one kind and report on either side
        {200, 200, 1, "C1", "=", 1, "C2"},
        {201, 200, 1, "C2", "=", 1, "C3"},
    };
    // Group 0 and a missing set become NULL. NUM_KS1 repeats the id, so the grid's NUM_KS1 column
    // lists rule ids, and 'Пояснение <id>' shows which row the information field follows.
    for (const Rule& r : rules)
      ASSERT_TRUE(dmDB->ExecStatement(
          "INSERT INTO CHECKS (ID, ID_CHECKSET, NUM_GROUP, ID_REPORT_L, ID_FIN_L, EXPR_L, TEXT_L, COND, ID_REPORT_R, "
          "ID_FIN_R, EXPR_R, TEXT_R, PERIODTYPE_R, WARNING, SET_INCL, NUM_KS1, INFORMATION) VALUES (:ID, 1, :G, 10, "
          ":FL, :EL, 'Слева', :C, 10, :FR, :ER, 'Справа', :PT, :W, :S, :ID, :INFO)",
          {{"ID", Variant(r.id)},
           {"G", r.group ? Variant(r.group) : Variant()},
           {"FL", Variant(r.finL)},
           {"EL", Variant(r.exprL)},
           {"C", Variant(r.cond)},
           {"FR", Variant(r.finR)},
           {"ER", Variant(r.exprR)},
           {"PT", Variant(r.periodType)},
           {"W", Variant(r.warning)},
           {"S", r.setIncl ? Variant(r.setIncl) : Variant()},
           {"INFO", Variant(QString("Пояснение %1").arg(r.id))}}))
          << qPrintable(dmDB->GetLastError());
    // March, kind 1: C1 equals C2 + C3, which rule 1 needs in order to hold.
    cells(QDate(2024, 3, 1), 1, {{"C1", 30}, {"C2", 10}, {"C3", 20}});
    // Kind 2 holds only C1 = 7, which gives group 100 its second left value and the chooser its
    // second row.
    cells(QDate(2024, 3, 1), 2, {{"C1", 7}});
    // January's C1 = 100 is rule 4's right side: 30 against 100, shown as delta '70,00'.
    cells(QDate(2024, 1, 1), 1, {{"C1", 100}});

    // The session names the institution, set and period that the printed header shows as '03.2024
    // (Годовая)'.
    env.session.OrganizationId = kOrg;
    env.session.ReportSetId = kSet;
    env.session.ReportSet = "Годовая";
    env.session.MonthStr = "03";
    env.session.YearStr = "2024";
    entry = std::make_unique<EntryWindow>();
    // Two sheets; choosing the second kind in the chooser leads the log to 'fin 1' and 'sheet 1'.
    entry->control.FSheetNames = QStringList{"1;Бюджет", "2;Приносящая доход деятельность"};
    entry->show();
    // The windows reach the controller through this global, which TearDown deletes and resets to
    // null.
    gCheckController = new TCheckControl(kSet, day(2024, 3, 1), kOrg);
  }

  void TearDown() override {
    // Tests that close the results window let it free itself, leaving the pointer null, so only a
    // window still alive is deleted here, before the controller.
    if (frmCheckModeResults) delete frmCheckModeResults.data();
    delete gCheckController;
    gCheckController = nullptr;
    // The entry window goes last, since the results window is its child.
    entry.reset();
  }

  // Writes one form header for the institution, report, period and kind, then each cell code with
  // its value. A header id of 0 or less, or -1 for a cell, stops the test with the database error.
  void cells(const QDate& period, qint64 fin, std::initializer_list<std::pair<const char*, double>> values) {
    const qint64 h = dmDB->FormHeaders_Syn(kOrg, kCells, Variant::dayNumberOf(period), fin, 2);
    ASSERT_GT(h, 0) << qPrintable(dmDB->GetLastError());
    for (const auto& [code, v] : values)
      ASSERT_NE(dmDB->FormMetaData_Syn(kCells, h, code, code, 2, QString(), 0, v), -1) << qPrintable(dmDB->GetLastError());
  }

  static void answerRun(ModalSteps& steps) {
    // Begin of year is checked so that rules against earlier periods, here rule 4 against January,
    // are run too.
    steps.then("frmCheckOrgType", [](QWidget* w) {
      auto* d = qobject_cast<TfrmCheckOrgType*>(w);
      d->cbBeginOfYear->setChecked(true);
      d->btnOK->click();
    });
  }

  // The run, then its summary answered by act; the results window when one opened.
  TfrmCheckModeResults* runAndShow(const std::function<void(TfrmCheckModeInfo*)>& act) {
    ModalSteps steps;
    answerRun(steps);
    // CheckReportSet opens frmCheckOrgType modally, so its answer is queued beforehand. The
    // summary's answer is added afterwards, and seen() then proves both dialogs came in that
    // order.
    EXPECT_TRUE(gCheckController->CheckReportSet()) << gCheckController->GetLastError().toStdString();
    steps.then("frmCheckModeInfo", [&](QWidget* w) { act(qobject_cast<TfrmCheckModeInfo*>(w)); });
    gCheckController->ShowCheckResults(entry.get());
    EXPECT_EQ(steps.seen(), (QStringList{"frmCheckOrgType", "frmCheckModeInfo"}));
    // Null when the summary was left without opening the results.
    return frmCheckModeResults.data();
  }

  TfrmCheckModeResults* openResults() {
    return runAndShow([](TfrmCheckModeInfo* d) { d->btnCheckModeInfoResults->click(); });
  }

  // The grid's column of the field, as shown, row by row.
  static QStringList column(TDataGrid* grid, const char* field) {
    // Reads display data, so numbers come formatted ('30,00') and names come with their added
    // lines.
    QStringList out;
    const int c = grid->ColumnOf(field);
    for (int r = 0; r < grid->model()->rowCount(); ++r) out << grid->model()->index(r, c).data().toString();
    return out;
  }

  // Makes the row of that rule current and the column of that field selected.
  static void selectCell(TfrmCheckModeResults* w, qint64 id, const char* field) {
    ASSERT_TRUE(w->dbgCheckModeResults->DataSet()->locate("ID", Variant(id)));
    // The selected field decides which side 'К вводу' shows, or whether it shows none.
    w->dbgCheckModeResults->SetSelectedField(field);
  }

  schematest::Env env;
  QString settings;
  std::unique_ptr<EntryWindow> entry;
};

TEST_F(CheckWindows, RunShowsTheSummaryThenTheResults) {
  TfrmCheckModeResults* w = runAndShow([](TfrmCheckModeInfo* d) {
    EXPECT_EQ(d->windowTitle(), "Контроль");
    // errors 2, 4 and both groups; warning 3; rule 5 is not checked
    EXPECT_EQ(d->lblCheckModeInfo->text(),
              "Найдено 1 предупреждение и 4 ошибки.\nНе проверено 1 правило: оно не относится к этому набору "
              "отчетов, периоду или типу учреждения.");
    EXPECT_EQ(qyvtest::cutTexts(d), QStringList());
    EXPECT_TRUE(d->lblCheckModeInfo->font().bold());
    EXPECT_TRUE(d->btnCheckModeInfoResults->isDefault());
    EXPECT_EQ(d->btnCheckModeInfoExit->text(), "Выйти");
    d->btnCheckModeInfoResults->click();
  });
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  // The summary is gone, and the results window opens modeless.
  EXPECT_FALSE(QApplication::activeModalWidget());
  EXPECT_EQ(w->parentWidget(), entry.get());
  // Placed inside the entry window, offset by (15, 35) and 15 pixels short of each side.
  EXPECT_EQ(w->geometry().topLeft(), entry->geometry().topLeft() + QPoint(15, 35));
  EXPECT_EQ(w->width(), entry->width() - 30);
  TDataGrid* g = w->dbgCheckModeResults;
  // A group's rows other than the one holding its result are no results.
  EXPECT_EQ(column(g, "NUM_KS1"), (QStringList{"2", "3", "4", "5", "100", "200"}));
  EXPECT_EQ(column(g, "RESTYPESTR"),
            (QStringList{"Ошибка", "Предупреждение", "Ошибка", "Не проверен", "Ошибка", "Ошибка"}));
  // Rule 4's right side is January, so its name adds that period's last day.
  EXPECT_EQ(column(g, "NAME_R"), (QStringList{"Баланс", "Баланс", "Баланс\n(на 31.01.2024)", "Баланс", "Баланс", "Баланс"}));
  // Rows 100 and 200 hold group sums: 30 + 7 = 37 and 30 + 10 = 40 on the left, and 10 + 20 = 30
  // on each right.
  EXPECT_EQ(column(g, "RES_L").mid(4), (QStringList{"37,00", "40,00"}));
  EXPECT_EQ(column(g, "RES_R").mid(4), (QStringList{"30,00", "30,00"}));
  // Row 2 is rule 4: 100 − 30 = 70.
  EXPECT_EQ(column(g, "RES_DELTA").mid(2, 1), QStringList{"70,00"});
  EXPECT_EQ(g->model()->headerData(g->ColumnOf("FIN_L_CODE"), Qt::Horizontal).toString(), "Вид ФО 1");
  EXPECT_TRUE(g->isColumnHidden(g->ColumnOf("EXPR_L")));
  // The information follows the current row: first rule 2, then group 100 once it is selected.
  EXPECT_EQ(w->dbtCheckModeResultsInformation->text(), "Пояснение 2");
  selectCell(w, 100, "NAME_L");
  EXPECT_EQ(w->dbtCheckModeResultsInformation->text(), "Пояснение 100");

  // "Закрыть" frees the window.
  w->tlbtnCheckModeResultsClose->click();
  // Freeing happens later than the click, so the pointer is polled for up to ten seconds.
  QTRY_VERIFY_WITH_TIMEOUT(frmCheckModeResults.isNull(), 10000);
}

// Russian plural forms: counts ending in 1 except 11 take the singular (21 ошибка), counts in 2–4
// except 12–14 take the few form (104 предупреждения), and the rest take the many form (11 ошибок,
// 111 правил). The second sentence appears only when some rule was not checked.
TEST(CheckSummary, TheWordsAgreeWithTheirNumbers) {
  const struct {
    int warnings, errors, notChecked;
    const char* text;
  } cases[] = {
      {1, 0, 0, "Найдено 1 предупреждение и 0 ошибок"},
      {2, 3, 0, "Найдено 2 предупреждения и 3 ошибки"},
      {5, 11, 0, "Найдено 5 предупреждений и 11 ошибок"},
      {12, 21, 0, "Найдено 12 предупреждений и 21 ошибка"},
      {104, 1, 3, "Найдено 104 предупреждения и 1 ошибка.\nНе проверено 3 правила: они не относятся к этому набору "
                  "отчетов, периоду или типу учреждения."},
      {0, 14, 111, "Найдено 0 предупреждений и 14 ошибок.\nНе проверено 111 правил: они не относятся к этому "
                   "набору отчетов, периоду или типу учреждения."},
      {3, 0, 21, "Найдено 3 предупреждения и 0 ошибок.\nНе проверено 21 правило: оно не относится к этому набору "
                 "отчетов, периоду или типу учреждения."},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckSummaryText(c.warnings, c.errors, c.notChecked), QString::fromUtf8(c.text));
}

TEST_F(CheckWindows, SummaryExitOpensNothingAndACleanRunSaysSo) {
  EXPECT_EQ(runAndShow([](TfrmCheckModeInfo* d) { d->btnCheckModeInfoExit->click(); }), nullptr);
  EXPECT_TRUE(env.dialogs.messages.isEmpty());

  // Only the rule that is not checked is left: no summary, the message.
  ASSERT_TRUE(dmDB->ExecStatement("UPDATE TEMPCHECKS SET COND = '=', EXPR_R = EXPR_L, WARNING = 0, PERIODTYPE_R = 0, "
                                  "ID_FIN_R = ID_FIN_L"));
  ModalSteps steps;
  answerRun(steps);
  ASSERT_TRUE(gCheckController->CheckReportSet());
  gCheckController->ShowCheckResults(entry.get());
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  // Instead of the summary, one message with the success text appears, and no results window
  // opens.
  EXPECT_EQ(env.dialogs.messages[0].text, kCheckSuccessText);
  EXPECT_TRUE(frmCheckModeResults.isNull());
}

TEST_F(CheckWindows, FiltersByKindAndPeriodOfTheirOwnList) {
  TfrmCheckModeResults* w = openResults();
  ASSERT_NE(w, nullptr);
  struct Case {
    QAction* type;
    QAction* period;
    QStringList rules;
  };
  // Only rule 4 is against the year's beginning (period type 1); the rest are current-year rules,
  // so the previous year lists nothing.
  const Case cases[] = {
      {w->miCheckModeResultsFilterErrors, w->miCheckModeResultsFilterBeginYear, {"4"}},
      {w->miCheckModeResultsFilterErrors, w->miCheckModeResultsFilterAllYears, {"2", "4", "100", "200"}},
      {w->miCheckModeResultsFilterWarns, w->miCheckModeResultsFilterAllYears, {"3"}},
      {w->miCheckModeResultsFilterAllTypes, w->miCheckModeResultsFilterCurYear, {"2", "3", "5", "100", "200"}},
      {w->miCheckModeResultsFilterAllTypes, w->miCheckModeResultsFilterPrevYear, {}},
      {w->miCheckModeResultsFilterAllTypes, w->miCheckModeResultsFilterAllYears, {"2", "3", "4", "5", "100", "200"}},
  };
  for (const Case& c : cases) {
    // Type first, then period: the two filters combine, and both chosen actions must stay checked.
    c.type->trigger();
    c.period->trigger();
    EXPECT_TRUE(c.type->isChecked() && c.period->isChecked());
    EXPECT_EQ(column(w->dbgCheckModeResults, "NUM_KS1"), c.rules) << c.type->text().toStdString() << ", "
                                                                  << c.period->text().toStdString();
  }

  // The filter is the results list's own: a list on another pair keeps its rows.
  w->miCheckModeResultsFilterErrors->trigger();
  dmDB->LinkData("Main");
  qyv::fb::Dataset* other = dmDB->ExecBrowse("SELECT ID, RESTYPE FROM TEMPCHECKS ORDER BY ID")->dataSet();
  other->setFiltered(true);
  // A second dataset on TEMPCHECKS, filtered too, still sees all 9 rules, because the filter lives
  // in the results list's own dataset.
  EXPECT_EQ(other->recordCount(), 9);
  EXPECT_EQ(column(w->dbgCheckModeResults, "NUM_KS1"), (QStringList{"2", "4", "100", "200"}));

  // Shown again from the task bar, the results are read again and filtered.
  w->showMinimized();
  // Rule 2 stops being an error while the window is minimized; restoring rereads the list, and the
  // Errors filter drops the rule.
  ASSERT_TRUE(dmDB->ExecStatement("UPDATE TEMPCHECKS SET RESTYPE = 0 WHERE ID = 2"));
  w->showNormal();
  EXPECT_EQ(column(w->dbgCheckModeResults, "NUM_KS1"), (QStringList{"4", "100", "200"}));
}

TEST_F(CheckWindows, ToInputShowsTheSideOfTheCurrentRule) {
  TfrmCheckModeResults* w = openResults();
  ASSERT_NE(w, nullptr);
  struct Case {
    qint64 rule;
    const char* field;
    QStringList log;
  };
  const Case cases[] = {
      // a rule alone: its left side
      {2, "NAME_L", {"update", "download Баланс", "fin 0", "sheet 0 type 2", "cells C1"}},
      // a group in one kind and report: its right side, and the window takes the focus
      {200, "TEXT_R", {"update", "download Баланс", "fin 0", "sheet 0 type 2", "cells C2"}},
      // the condition is neither side
      {3, "COND", {}},
  };
  // The window shown again, the rule's cell chosen, "К вводу".
  const auto jump = [&](const Case& c) {
    // Each jump starts from a restored window and an empty log. A jump that reaches the entry
    // window minimizes the results, while one that does nothing leaves them open.
    w->showNormal();
    entry->log.clear();
    selectCell(w, c.rule, c.field);
    w->tlbtnCheckModeResultsToInput->click();
    EXPECT_EQ(entry->log, c.log) << c.rule << " " << c.field;
    EXPECT_EQ(w->isMinimized(), !c.log.isEmpty()) << c.rule;
  };
  for (const Case& c : cases) jump(c);

  // A left side in two kinds: the chooser lists both with their sums.
  w->showNormal();
  entry->log.clear();
  // Group 100's left side lies in kinds 1 and 2, so a chooser opens listing each kind with its own
  // sum, 30 and 7.
  selectCell(w, 100, "TEXT_L");
  ModalSteps steps;
  steps.then("frmVidFO", [](QWidget* d) {
    auto* chooser = qobject_cast<TfrmVidFO*>(d);
    EXPECT_EQ(d->windowTitle(), "Выберите вид ФО или отчет:");
    EXPECT_EQ(column(chooser->dbgVidFo, "ID_FIN"), (QStringList{"1", "2"}));
    EXPECT_EQ(column(chooser->dbgVidFo, "RES"), (QStringList{"30,00", "7,00"}));
    EXPECT_EQ(column(chooser->dbgVidFo, "CATELNAME"), (QStringList{"Баланс", "Баланс"}));
    // The last row, kind 2, is chosen: the entry window gets fin index 1 and sheet 1, then the
    // editor takes the focus.
    chooser->dbgVidFo->DataSet()->last();
    chooser->tlbtnOk->click();
  });
  w->tlbtnCheckModeResultsToInput->click();
  EXPECT_EQ(steps.seen(), QStringList{"frmVidFO"});
  EXPECT_EQ(entry->log, (QStringList{"update", "download Баланс", "fin 1", "sheet 1 type 2", "cells C1", "editor"}));
  EXPECT_TRUE(w->isMinimized());

  // Restored, the window is back on the row of the last jump.
  w->dbgCheckModeResults->DataSet()->first();
  w->showNormal();
  // The row of the last jump is kept in nSaved and made current again on restore, although first()
  // moved away from it.
  EXPECT_EQ(w->nSaved, 100);
  EXPECT_EQ(w->dbgCheckModeResults->DataSet()->fieldByName("ID").asInt64(), 100);

  // An evaluation error while the chooser is filled: the message, no chooser.
  ASSERT_TRUE(dmDB->ExecStatement("UPDATE TEMPCHECKS SET EXPR_L = 'C1/Z' WHERE ID = 101"));
  w->showNormal();
  entry->log.clear();
  selectCell(w, 100, "TEXT_L");
  {
    ModalSteps unexpected;
    // If the chooser appeared anyway, it would be rejected and would show in seen(), which must
    // stay empty.
    unexpected.then("frmVidFO", [](QWidget* d) { qobject_cast<QDialog*>(d)->reject(); });
    w->tlbtnCheckModeResultsToInput->click();
    EXPECT_TRUE(unexpected.seen().isEmpty());
  }
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_TRUE(env.dialogs.messages[0].text.startsWith("Деление на ноль")) << env.dialogs.messages[0].text.toStdString();
  EXPECT_TRUE(entry->log.isEmpty());
  EXPECT_FALSE(w->isMinimized());

  // Without marking: the report by its id, with the run's institution type.
  ASSERT_TRUE(WriteRegCU(RegKeyRoot, "NoErrorVisible", "1"));
  ASSERT_EQ(entry->control.FReportList.GetItemIndexById(kCells), 0);
  // Cleared so that the 'type 2' in the log can only come from the run's institution.
  entry->control.FOrgType = 0;
  const Case hidden[] = {
      {4, "FIN_R_CODE", {"select 0 sheet 0", "fin 0", "sheet 0 type 2"}},
      {4, "RESTYPESTR", {}},
      {4, "COND", {}},
  };
  for (const Case& c : hidden) jump(c);
}

TEST_F(CheckWindows, RepeatRefreshesOrClosesWhenClean) {
  TfrmCheckModeResults* w = openResults();
  ASSERT_NE(w, nullptr);
  // Warnings only, so the later repeat can show the filter being reset.
  w->miCheckModeResultsFilterWarns->trigger();
  ASSERT_EQ(column(w->dbgCheckModeResults, "NUM_KS1"), QStringList{"3"});

  // A changed report is saved first; Cancel ends the command.
  entry->control.FReportId = kCells;
  // A changed report with an id makes Repeat ask to save first; the Cancel answer ends the command
  // and leaves the list untouched.
  entry->control.FReportChanged = true;
  env.dialogs.answer(qyv::dbCancel);
  w->tlbtnCheckModeResultsRepeat->click();
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dialogs.messages[0].text, "Сохранить отчет и продолжить?");
  EXPECT_EQ(column(w->dbgCheckModeResults, "NUM_KS1"), QStringList{"3"});
  // The report id is cleared before the repeats that follow, whose expected message counts leave
  // no room for the save question.
  entry->control.FReportId = -1;

  // Errors are left: the list comes back unfiltered.
  ASSERT_TRUE(dmDB->ExecStatement("UPDATE TEMPCHECKS SET COND = '=', EXPR_R = 'C2+C3' WHERE ID = 2"));
  {
    ModalSteps steps;
    answerRun(steps);
    w->tlbtnCheckModeResultsRepeat->click();
    // Only the institution-type dialog appears: a repeat with findings refreshes the window
    // without a new summary.
    EXPECT_EQ(steps.seen(), QStringList{"frmCheckOrgType"});
  }
  EXPECT_TRUE(w->miCheckModeResultsFilterAllTypes->isChecked());
  EXPECT_TRUE(w->miCheckModeResultsFilterAllYears->isChecked());
  EXPECT_EQ(column(w->dbgCheckModeResults, "NUM_KS1"), (QStringList{"3", "4", "5", "100", "200"}));
  EXPECT_FALSE(gCheckController->Started());

  // A cancelled run leaves the window as it is.
  {
    ModalSteps steps;
    // Cancelling the institution-type dialog ends the repeat, so the window stays and no message
    // is added.
    steps.then("frmCheckOrgType", [](QWidget* d) { qobject_cast<TfrmCheckOrgType*>(d)->btnCancel->click(); });
    w->tlbtnCheckModeResultsRepeat->click();
  }
  EXPECT_FALSE(frmCheckModeResults.isNull());
  EXPECT_EQ(env.dialogs.messages.size(), 1);

  // Nothing but the rule that is not checked: the message, and the window closes.
  ASSERT_TRUE(dmDB->ExecStatement("UPDATE TEMPCHECKS SET COND = '=', EXPR_R = EXPR_L, WARNING = 0, PERIODTYPE_R = 0, "
                                  "ID_FIN_R = ID_FIN_L"));
  {
    ModalSteps steps;
    answerRun(steps);
    w->tlbtnCheckModeResultsRepeat->click();
  }
  ASSERT_EQ(env.dialogs.messages.size(), 2);
  // With only rule 5 left, the success message appears and the window closes itself.
  EXPECT_EQ(env.dialogs.messages[1].text, kCheckSuccessText);
  QTRY_VERIFY_WITH_TIMEOUT(frmCheckModeResults.isNull(), 10000);
}

// A repeated run while the database cannot be reached: the results that
// cannot be read are told, never taken for a clean check; once it is back
// the next run lists them again.
TEST_F(CheckWindows, UnreadableResultsAreToldAndNeverACleanRun) {
  TfrmCheckModeResults* w = openResults();
  ASSERT_NE(w, nullptr);
  // The list before the outage, compared again once the database is back.
  const QStringList listed = column(w->dbgCheckModeResults, "NUM_KS1");
  ASSERT_FALSE(listed.isEmpty());
  // The connection lost, and the database moved away meanwhile.
  QString error;
  // The connection is dropped and the database file renamed, so reconnecting during the repeat
  // fails as well.
  ASSERT_TRUE(schematest::dropConnection(env.dm, &error)) << error.toStdString();
  const QString file = env.database();
  ASSERT_TRUE(QFile::rename(file, file + ".away"));
  env.dialogs.messages.clear();
  {
    ModalSteps steps;
    answerRun(steps);
    w->tlbtnCheckModeResultsRepeat->click();
  }
  ASSERT_FALSE(frmCheckModeResults.isNull());
  QStringList texts;
  for (const auto& m : env.dialogs.messages) texts << m.text;
  EXPECT_FALSE(texts.contains(kCheckSuccessText));
  // Exactly one message, beginning with the connection-lost text, while the results window stays
  // open.
  ASSERT_EQ(texts.size(), 1) << texts.join('\n').toStdString();
  EXPECT_TRUE(texts[0].startsWith(TdmDB::ConnectionLostText)) << texts[0].toStdString();

  ASSERT_TRUE(QFile::rename(file + ".away", file));
  QApplication::processEvents();
  {
    ModalSteps steps;
    answerRun(steps);
    w->tlbtnCheckModeResultsRepeat->click();
  }
  // No new message: the first one is still the only one, and the list matches the one read before.
  EXPECT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(column(w->dbgCheckModeResults, "NUM_KS1"), listed);
}

TEST_F(CheckWindows, PrintsTheListInLandscapeWithItsHeader) {
  TfrmCheckModeResults* w = openResults();
  ASSERT_NE(w, nullptr);
  const QString dir = qyvtest::freshDir("checkprint");
  const auto print = [&](const QString& pdf, bool ok) {
    // Portrait is set beforehand, so landscape pages can only come from the window's own print
    // setup.
    Printer().setOutputFileName(pdf);
    Printer().setPageOrientation(QPageLayout::Portrait);
    ModalSteps steps;
    steps.then("PrintDialog", [ok](QWidget* d) { ok ? qobject_cast<QDialog*>(d)->accept() : qobject_cast<QDialog*>(d)->reject(); });
    w->tlbtnCheckModeResultsPrint->click();
    EXPECT_EQ(steps.seen(), QStringList{"PrintDialog"});
  };
  print(dir + "/cancelled.pdf", false);
  EXPECT_FALSE(QFile::exists(dir + "/cancelled.pdf"));

  const QString pdf = dir + "/checks.pdf";
  print(pdf, true);
  QByteArray text, info;
  // pdftotext with -layout gives the page text, which is checked for the header, names, results
  // and the dated rule 4, and for the information being left out.
  ASSERT_EQ(qyvtest::runProgram("pdftotext", {"-layout", pdf, "-"}, &text), 0);
  const QString t = QString::fromUtf8(text);
  EXPECT_TRUE(t.contains("Контроль " + QDate::currentDate().toString("dd.MM.yyyy"))) << t.toStdString();
  EXPECT_TRUE(t.contains(", Первое, за отчетный период: 03.2024 (Годовая)")) << t.toStdString();
  for (const char* s : {"Расхождение", "Ошибка", "Не проверен", "70,00", "31.01.2024)"})
    EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s;
  EXPECT_FALSE(t.contains("Пояснение")) << t.toStdString();
  ASSERT_EQ(qyvtest::runProgram("pdfinfo", {pdf}, &info), 0);
  const QRegularExpressionMatch size = QRegularExpression("Page size: +([0-9.]+) x ([0-9.]+)").match(QString::fromUtf8(info));
  ASSERT_TRUE(size.hasMatch());
  EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble());
  // The list is the window's again.
  EXPECT_EQ(w->dbgCheckPrint->DataSource(), nullptr);
  EXPECT_EQ(column(w->dbgCheckModeResults, "NUM_KS1").size(), 6);
}

}  // namespace
