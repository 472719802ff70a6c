// The two- and three-pane pickers over a real embedded database, shown
// through exec() and answered once they are on screen.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "ModalSteps.h"
#include "TestSupport.h"
#include "core/DBManager.h"
#include "core/RegManager.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "platform/fb/ScriptRunner.h"
#include "reports/SelectionPanes.h"

namespace {

// Accounts, their KOSGU codes and kinds of support; names with apostrophes.
const char* const kScript =
    "CREATE TABLE T_ACC (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(10), NAME VARCHAR(60), GRP INTEGER);\n"
    "CREATE TABLE T_KOSGU (ID INTEGER NOT NULL PRIMARY KEY, ACC_ID INTEGER, CODE VARCHAR(10), NAME VARCHAR(60));\n"
    "CREATE TABLE T_FIN (ID INTEGER NOT NULL PRIMARY KEY, KOSGU_ID INTEGER, CODE VARCHAR(10), NAME VARCHAR(60));\n"
    "INSERT INTO T_ACC VALUES (1, '101', 'Основные средства', 1);\n"
    "INSERT INTO T_ACC VALUES (2, '102', 'O''Neil account', 1);\n"
    "INSERT INTO T_ACC VALUES (3, '201', 'Денежные средства', 2);\n"
    "INSERT INTO T_KOSGU VALUES (1, 1, '310', 'Увеличение стоимости');\n"
    "INSERT INTO T_KOSGU VALUES (2, 1, '410', 'Уменьшение стоимости');\n"
    "INSERT INTO T_KOSGU VALUES (3, 2, '320', 'D''Arcy code');\n"
    "INSERT INTO T_KOSGU VALUES (4, 2, '321', 'Прочее');\n"
    "INSERT INTO T_KOSGU VALUES (5, 3, '510', 'Поступление');\n"
    "INSERT INTO T_FIN VALUES (1, 1, '2', 'Приносящая доход');\n"
    "INSERT INTO T_FIN VALUES (2, 1, '4', 'Л''Этуаль');\n"
    "INSERT INTO T_FIN VALUES (3, 3, '5', 'Субсидии');\n"
    "INSERT INTO T_FIN VALUES (4, 3, '6', 'Инвестиции');\n";

const QString kAcc = QStringLiteral("SELECT ID, CODE, NAME FROM T_ACC WHERE 1=1 /*FILTER*/ ORDER BY ID");
const QString kKosgu = QStringLiteral("SELECT ID, CODE, NAME FROM T_KOSGU WHERE 1=1 /*FILTER*/ ORDER BY ID");
const QString kFin = QStringLiteral("SELECT ID, CODE, NAME FROM T_FIN WHERE 1=1 /*FILTER*/ ORDER BY ID");
const QStringList kFields{QStringLiteral("ID"), QStringLiteral("CODE"), QStringLiteral("NAME")};
// The ID column has an empty title. The first test shows that such a column is hidden in the grid.
const QStringList kTitles{QString(), QStringLiteral("Код"), QStringLiteral("Наименование")};

// The database file is built once for the suite. Each test then gets its own TdmDB connected to it
// and installed as the global dmDB, with the previous value put back afterwards.
class Panes : public ::testing::Test {
 public:
  // Runs the script to create the three tables and their rows. It then closes the database so that
  // each test's TdmDB opens the file afresh.
  static void SetUpTestSuite() {
    path = new QString(qyvtest::freshDir(QStringLiteral("panes")) + QStringLiteral("/panes.fdb"));
    qyv::fb::Database db;
    db.setDatabaseName(*path);
    db.createDatabase();
    qyv::fb::Transaction tra(QString(), &db);
    qyv::fb::ScriptRunner run(QString(), &db, &tra);
    run.setScriptText(QString::fromUtf8(kScript));
    run.execute();
    db.close();
  }
  // The previous dmDB is saved before the swap. This lets TearDown restore it even when the
  // connection ASSERT ends SetUp early.
  void SetUp() override {
    saved = dmDB;
    dm = new TdmDB;
    dmDB = dm;
    dm->IBDatabaseMain.setDatabaseName(*path);
    ASSERT_TRUE(dm->ConnectDB()) << qPrintable(dm->GetLastError());
  }
  void TearDown() override {
    dmDB = saved;
    delete dm;
  }
  // Links the named pair before ExecBrowse opens the query. The tests use Main, then Alter1,
  // Alter3 or Alter5 for the later panes.
  qyv::fb::DataSource* open(const char* pair, const QString& sql) {
    dm->LinkData(QString::fromLatin1(pair));
    return dm->ExecBrowse(sql);
  }
  // Reads column 0, the ID, of every record in dataset order. This is how each check sees which
  // rows a condition or search left.
  static QList<int> ids(qyv::fb::DataSource* s) {
    QList<int> out;
    for (int r = 0; r < s->dataSet()->recordCount(); ++r) out << s->dataSet()->valueAt(r, 0).toInt();
    return out;
  }
  // Reads the ID of the dataset's current record. After exec() returns, this shows which rows OK
  // took.
  static int current(qyv::fb::DataSource* s) { return s->dataSet()->fieldByName(QStringLiteral("ID")).asInteger(); }
  // Gives the pane's grid the focus as a click would. A failed wait must
  // not leave the step early: the picker would then never be answered.
  static void enter(QTableView* grid) {
    grid->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([grid] { return grid->hasFocus(); }, 20000));
  }
  // Types the text into the edtSearch box and presses Return to run the search.
  static void search(QWidget* w, const QString& text) {
    auto* box = w->findChild<QLineEdit*>(QStringLiteral("edtSearch"));
    box->setText(text);
    QTest::keyClick(box, Qt::Key_Return);
  }
  // Finds a QAction by object name anywhere under the dialog, for example MenuItem4.
  static QAction* item(QWidget* w, const char* name) { return w->findChild<QAction*>(QString::fromLatin1(name)); }
  // Chooses a condition through the "Фильтр" button as a user does. The
  // button's menu runs its own event loop until it closes and is no modal
  // window, so a modal step never answers it: a poll of its own clicks the
  // item once the menu is the open popup.
  static void choose(QWidget* w, const char* name) {
    QAction* a = item(w, name);
    // The timer and the reference captures stay valid because the click below does not return
    // until the menu's own loop has ended.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || !menu->isVisible() || !menu->actions().contains(a)) return;
      poll.stop();
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    });
    poll.start();
    // Blocks until the menu closes. If the poll is still active afterwards, it never found the
    // menu, and the click is reported as failed.
    QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("tlbtnFilter")), Qt::LeftButton);
    EXPECT_FALSE(poll.isActive()) << "the menu was not the open popup";
  }

  // Heap-allocated so that it outlives every test of the suite. It is set only in SetUpTestSuite.
  static QString* path;
  TdmDB* dm = nullptr;
  TdmDB* saved = nullptr;
};
QString* Panes::path = nullptr;

// Conditions for the second pane, paired by index with kFiveNames. For example, index 3, "ACC_ID =
// 2", leaves KOSGU rows 3 and 4.
const QStringList kFive{QStringLiteral("ID > 0"), QStringLiteral("ID = 1"), QStringLiteral("ID = 2"),
                        QStringLiteral("ACC_ID = 2"), QStringLiteral("ACC_ID = 3")};
const QStringList kFiveNames{QStringLiteral("Все"), QStringLiteral("1"), QStringLiteral("2"),
                             QStringLiteral("Счет 102"), QStringLiteral("Счет 201")};

}  // namespace

// With a single condition per pane, the pickers filter at once: GRP = 1 leaves accounts 1 and 2,
// and ACC_ID = 1 leaves codes 1 and 2. Escape in a grid rejects the dialog.
TEST_F(Panes, OneConditionEachAppliesAtOnceAndTheFilterButtonStaysHidden) {
  TfrmSelection2Dialog dlg;
  auto* acc = open("Main", kAcc);
  auto* kosgu = open("Alter1", kKosgu);
  dlg.InitSelection1(acc, kFields, kTitles, {QStringLiteral("GRP = 1")}, {QStringLiteral("Группа 1")});
  dlg.InitSelection2(kosgu, kFields, kTitles, {QStringLiteral("ACC_ID = 1")}, {QStringLiteral("Счет 101")});
  EXPECT_EQ(ids(acc), (QList<int>{1, 2}));
  EXPECT_EQ(ids(kosgu), (QList<int>{1, 2}));
  EXPECT_TRUE(dlg.PaneGrid(0)->isColumnHidden(0)) << "the id has no title";
  dlg.setWindowTitle(QStringLiteral("Выбор счета и КОСГУ"));
  bool filterShown = true;
  ModalSteps steps;
  // Runs once the dialog named frmSelection2Dialog is on screen, while exec() is still running.
  steps.then(QStringLiteral("frmSelection2Dialog"), [&](QWidget* w) {
    filterShown = w->findChild<QToolButton*>(QStringLiteral("tlbtnFilter"))->isVisible();
    enter(dlg.PaneGrid(1));
    QTest::keyClick(dlg.PaneGrid(1), Qt::Key_Escape);
  });
  EXPECT_EQ(dlg.exec(), QDialog::Rejected);
  EXPECT_EQ(steps.seen(), QStringList{QStringLiteral("frmSelection2Dialog")});
  EXPECT_FALSE(filterShown);
}

// The menus follow the focus, each pane keeps its own checked condition, and
// a Filter search (apostrophes included) narrows the active pane's condition
// while the other pane stays as it was.
TEST_F(Panes, TheActivePaneOwnsTheMenuTheConditionAndTheSearch) {
  TfrmSelection2Dialog dlg;
  auto* acc = open("Main", kAcc);
  auto* kosgu = open("Alter1", kKosgu);
  // Called before the panes are set up, this switches to filter mode, so the Filter button is
  // visible in the step.
  dlg.FiltrClick();
  dlg.InitSelection1(acc, kFields, kTitles, {QStringLiteral("GRP = 1"), QStringLiteral("GRP = 2")},
                     {QStringLiteral("Группа 1"), QStringLiteral("Группа 2")});
  dlg.InitSelection2(kosgu, kFields, kTitles, kFive, kFiveNames);
  // Applies each pane's first condition with no search text.
  dlg.ApplyWhere1(0, QString());
  dlg.ApplyWhere2(0, QString());
  QMenu *menu1 = nullptr, *menu2 = nullptr, *menuBack = nullptr;
  int groupBack = -1;
  QList<int> pane2Cond4, pane2Search, pane2Injection, pane1Search, pane2Untouched;
  ModalSteps steps;
  steps.then(QStringLiteral("frmSelection2Dialog"), [&](QWidget* w) {
    auto* filter = w->findChild<QToolButton*>(QStringLiteral("tlbtnFilter"));
    EXPECT_TRUE(filter->isVisible());
    enter(dlg.PaneGrid(1));
    menu2 = filter->menu();
    // MenuItem4 selects kFive index 3, so pane 2 holds rows {3, 4}, and IndexGroup later reads 3.
    item(w, "MenuItem4")->trigger();
    pane2Cond4 = ids(kosgu);
    enter(dlg.PaneGrid(0));
    menu1 = filter->menu();
    enter(dlg.PaneGrid(1));
    menuBack = filter->menu();
    groupBack = dlg.IndexGroup;
    // Before each search, the current cell is placed in column 2, the NAME column holding the text
    // that is searched for.
    dlg.PaneGrid(1)->setCurrentIndex(dlg.PaneGrid(1)->model()->index(0, 2));
    // Matches the name "D'Arcy code" regardless of case, which narrows condition 4's rows {3, 4}
    // to {3}.
    search(w, QStringLiteral("d'arcy"));
    pane2Search = ids(kosgu);
    // Quote-and-OR text matches no row. This shows the text is compared as a value rather than
    // spliced into the SQL.
    search(w, QStringLiteral("x' OR '1'='1"));
    pane2Injection = ids(kosgu);
    // Leaves pane 2 at row {3} before the focus moves. The pane 1 search that follows must not
    // change it.
    search(w, QStringLiteral("d'"));
    enter(dlg.PaneGrid(0));
    dlg.PaneGrid(0)->setCurrentIndex(dlg.PaneGrid(0)->model()->index(0, 2));
    // "o'neil" matches account 102, which is ID 2. Account 101 also has GRP = 1 but does not
    // match.
    search(w, QStringLiteral("o'neil"));
    pane1Search = ids(acc);
    pane2Untouched = ids(kosgu);
    // Return in a grid accepts the dialog with the current rows.
    QTest::keyClick(dlg.PaneGrid(0), Qt::Key_Return);
  });
  ASSERT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_EQ(menu2, dlg.PaneMenu(1));
  EXPECT_EQ(menu1, dlg.PaneMenu(0));
  EXPECT_EQ(menuBack, dlg.PaneMenu(1));
  EXPECT_EQ(pane2Cond4, (QList<int>{3, 4}));
  EXPECT_EQ(groupBack, 3) << "the checked item of the pane is current again";
  EXPECT_EQ(pane2Search, QList<int>{3}) << "condition 4 narrowed by the text";
  EXPECT_TRUE(pane2Injection.isEmpty()) << "the text never becomes query text";
  EXPECT_EQ(pane1Search, QList<int>{2});
  EXPECT_EQ(pane2Untouched, QList<int>{3});
  EXPECT_EQ(current(acc), 2) << "OK takes the current rows";
  EXPECT_EQ(current(kosgu), 3);
  EXPECT_EQ(dlg.PaneSelect(1), kKosgu) << "the pane's query keeps its marker";
}

// Each dialog writes SD2FindOrFiltr when destroyed: the two-pane dialog in filter mode writes "0",
// then the three-pane dialog in find mode overwrites it with "1". A new dialog reads the value and
// starts in find mode.
TEST_F(Panes, TheLastPickerClosedDecidesTheStoredMode) {
  auto* two = new TfrmSelection2Dialog;
  auto* three = new TfrmSelection3Dialog;
  two->FiltrClick();
  three->FindClick();
  delete two;
  EXPECT_EQ(ReadRegCU(RegKeyRoot, QStringLiteral("SD2FindOrFiltr")), QStringLiteral("0"));
  delete three;
  EXPECT_EQ(ReadRegCU(RegKeyRoot, QStringLiteral("SD2FindOrFiltr")), QStringLiteral("1"));
  TfrmSelection2Dialog again;
  EXPECT_TRUE(again.FindMode());
}

// The first pane leads: its handler narrows the second pane to the current
// account's codes, and runs again whenever the first grid takes the focus.
// The third pane's menu and a search there act on the third pane only.
TEST_F(Panes, TheThreePanePickerFollowsTheLeadingPaneAndItsOwnMenus) {
  TfrmSelection3Dialog dlg;
  auto* acc = open("Main", kAcc);
  // ACC_ID is selected as well, because the pane 0 handler filters on it.
  auto* kosgu = open("Alter5", QStringLiteral("SELECT ID, CODE, NAME, ACC_ID FROM T_KOSGU WHERE 1=1 /*FILTER*/ ORDER BY ID"));
  auto* fin = open("Alter3", kFin);
  const QStringList finConds{QStringLiteral("ID > 0"), QStringLiteral("KOSGU_ID = 1"), QStringLiteral("KOSGU_ID = 3")};
  const QStringList finNames{QStringLiteral("Все"), QStringLiteral("310"), QStringLiteral("320")};
  dlg.InitSelection1(acc, kFields, kTitles, {QStringLiteral("ID > 0")}, {QStringLiteral("Все")});
  dlg.InitSelection2(kosgu, kFields, kTitles, {QStringLiteral("ID > 0")}, {QStringLiteral("Все")});
  dlg.InitSelection3(fin, kFields, kTitles, finConds, finNames);
  dlg.ApplyWhere3(0, QString());
  int runs = 0;
  qyv::fb::Dataset* k = kosgu->dataSet();
  // The handler runs each time pane 0 leads. It rebuilds the KOSGU filter for the current account,
  // and turning setFiltered off and on again applies the new callback. For example, account 1
  // leaves codes {1, 2}, and account 2 leaves {3, 4}.
  dlg.SetDataChange(0, [&] {
    ++runs;
    const int account = current(acc);
    k->setOnFilterRecord([account](qyv::fb::Dataset& ds, bool& accept) {
      accept = ds.fieldByName(QStringLiteral("ACC_ID")).asInteger() == account;
    });
    k->setFiltered(false);
    k->setFiltered(true);
  });
  dlg.FiltrClick();
  int runsOnEnter = -1, runsAfterRowMove = -1, runsOnOtherPane = -1;
  QList<int> kosguFirst, kosguSecond, finCond3, finSearch, kosguUntouched;
  ModalSteps steps;
  steps.then(QStringLiteral("frmSelection3Dialog"), [&](QWidget* w) {
    // Focusing pane 0 runs the handler once, for account 1. Moving Down to account 2 runs it a
    // second time.
    enter(dlg.PaneGrid(0));
    runsOnEnter = runs;
    kosguFirst = ids(kosgu);
    QTest::keyClick(dlg.PaneGrid(0), Qt::Key_Down);
    runsAfterRowMove = runs;
    kosguSecond = ids(kosgu);
    // Focusing panes 1 and 2 adds no runs, because only pane 0 has a handler.
    enter(dlg.PaneGrid(1));
    enter(dlg.PaneGrid(2));
    runsOnOtherPane = runs;
    // MenuItem9 applies KOSGU_ID = 3, leaving financing rows {3, 4}.
    choose(w, "MenuItem9");
    finCond3 = ids(fin);
    dlg.PaneGrid(2)->setCurrentIndex(dlg.PaneGrid(2)->model()->index(0, 2));
    choose(w, "MenuItem7");
    // "л'э" matches "Л'Этуаль", so only row 2 is left under the condition MenuItem7 applied. The
    // KOSGU pane stays at {3, 4}.
    search(w, QStringLiteral("л'э"));
    finSearch = ids(fin);
    kosguUntouched = ids(kosgu);
    // Return in the third grid accepts the dialog, which keeps financing row 2 and account 2
    // current.
    QTest::keyClick(dlg.PaneGrid(2), Qt::Key_Return);
  });
  ASSERT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_EQ(runsOnEnter, 1) << "focusing the leading pane runs its handler once";
  EXPECT_EQ(kosguFirst, (QList<int>{1, 2}));
  EXPECT_EQ(runsAfterRowMove, 2);
  EXPECT_EQ(kosguSecond, (QList<int>{3, 4})) << "the codes of account 102";
  EXPECT_EQ(runsOnOtherPane, 2) << "panes without a handler run none";
  EXPECT_EQ(finCond3, (QList<int>{3, 4})) << "the third menu's third condition";
  EXPECT_EQ(finSearch, QList<int>{2});
  EXPECT_EQ(kosguUntouched, (QList<int>{3, 4}));
  EXPECT_EQ(current(acc), 2);
  EXPECT_EQ(current(fin), 2);
}
