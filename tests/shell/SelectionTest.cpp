// The generic selection dialog over a real embedded database.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "ModalSteps.h"
#include "TestSupport.h"
#include "TextFit.h"
#include "core/DBManager.h"
#include "core/RegManager.h"
#include "core/SelectionDialog.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "platform/fb/ScriptRunner.h"
#include "shell/DmShellData.h"

namespace {

// The institutions table as the data module reads it.
const char* const kScript =
    "CREATE TABLE ORGANIZATIONS (ID BIGINT NOT NULL PRIMARY KEY, ORGCODE VARCHAR(16), ORGNAME VARCHAR(100), "
    "ORGFULLNAME VARCHAR(255), ORGINN VARCHAR(12), ORGTYPE INTEGER, ORGSCH VARCHAR(20), ORGEMAIL VARCHAR(100));\n"
    "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGINN, ORGTYPE) "
    "VALUES (1, '0101000000000000', 'Школа №1', '7701000001', 1);\n"
    "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGINN, ORGTYPE) "
    "VALUES (2, '0101000000000001', 'O''Brien college', '7701000002', 2);\n"
    "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGINN, ORGTYPE) "
    "VALUES (3, '0101000000000002', 'Детский сад', '7701000003', 12);\n"
    "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGINN, ORGTYPE) "
    "VALUES (4, '0202000000000000', 'Больница', '7702000004', 1);\n";

// The ORDER BY ID keeps the rows in a known order, which the id lists compared by ids() depend on.
const QString kQuery = QStringLiteral("SELECT ID, ORGCODE, ORGNAME, ORGINN, ORGTYPE FROM ORGANIZATIONS WHERE 1=1 /*FILTER*/ ORDER BY ID");

// The database file is built once per suite. Each test gets a fresh TdmDB, set as the global dmDB,
// and a shown dialog. TearDown deletes the dialog before it clears dmDB and deletes the module.
class Selection : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    // The path is a static pointer, set once per suite and read by every SetUp.
    path = new QString(qyvtest::freshDir(QStringLiteral("seldb")) + QStringLiteral("/sel.fdb"));
    qyv::fb::Database db;
    db.setDatabaseName(*path);
    db.createDatabase();
    qyv::fb::Transaction tra(QString(), &db);
    qyv::fb::ScriptRunner run(QString(), &db, &tra);
    run.setScriptText(QString::fromUtf8(kScript));
    // The script creates the table and the four rows, ids 1 to 4; the database is then closed so
    // each test opens its own connection.
    run.execute();
    db.close();
  }
  void SetUp() override {
    dm = new TdmDB;
    // The global dmDB is set before the dialog is created, so both work on this module.
    dmDB = dm;
    dm->IBDatabaseMain.setDatabaseName(*path);
    ASSERT_TRUE(dm->ConnectDB()) << qPrintable(dm->GetLastError());
    dlg = new TfrmSelectionDialog;
    dlg->show();
  }
  void TearDown() override {
    // The dialog goes first, while the module it reads is still alive.
    delete dlg;
    dmDB = nullptr;
    delete dm;
  }
  qyv::fb::DataSource* open(const QString& sql = kQuery) {
    dm->LinkData(QStringLiteral("Main"));
    return dm->ExecBrowse(sql);
  }
  void init(qyv::fb::DataSource* src, const QStringList& conds = {}, const QStringList& names = {}) {
    // ID gets an empty title; the first test expects that column to be hidden.
    dlg->InitSelection(src, {QStringLiteral("ID"), QStringLiteral("ORGCODE"), QStringLiteral("ORGNAME"),
                             QStringLiteral("ORGINN"), QStringLiteral("ORGTYPE")},
                       {QString(), QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("ИНН"),
                        QStringLiteral("Тип")},
                       conds, names, QStringLiteral("Выбор организации"));
  }
  QList<int> ids() {
    QList<int> out;
    qyv::fb::Dataset* ds = dm->LinkedDataSet();
    // Takes column 0, the ID, of each record of the linked dataset, in the dataset's order.
    for (int r = 0; r < ds->recordCount(); ++r) out << ds->valueAt(r, 0).toInt();
    return out;
  }
  void search(const QString& text) {
    dlg->findChild<QLineEdit*>(QStringLiteral("edtSearch"))->setText(text);
    // Sets the text, then calls the search button's handler directly.
    dlg->tlbtnSearchClick();
  }
  int currentId() { return dm->LinkedDataSet()->fieldByName(QStringLiteral("ID")).asInteger(); }

  static QString* path;
  TdmDB* dm = nullptr;
  TfrmSelectionDialog* dlg = nullptr;
};
QString* Selection::path = nullptr;

}  // namespace

TEST_F(Selection, ColumnsTitlesAndTheSelectedColumnOfTheSameQuery) {
  init(open());
  dlg->resize(784, 562);
  QTableView* grid = dlg->Grid();
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Выбор организации"));
  EXPECT_TRUE(grid->isColumnHidden(0));
  for (int c = 1; c < 5; ++c) EXPECT_FALSE(grid->isColumnHidden(c));
  EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
  EXPECT_EQ(grid->model()->rowCount(), 4);
  EXPECT_FALSE(dlg->findChild<QToolButton*>(QStringLiteral("tlbtnFilter"))->isVisibleTo(dlg));
  // The grid's row is the dataset's current record.
  grid->setCurrentIndex(grid->model()->index(2, 2));
  // Grid row 2 is the third record under ORDER BY ID, which is id 3.
  EXPECT_EQ(currentId(), 3);
  dlg->SetSelectedColumn(3);
  init(open());
  EXPECT_EQ(dlg->SelectedColumn(), 3) << "the same query keeps the column";
  // Different query text with no ORDER BY, so the selected column is not kept.
  init(open(QStringLiteral("SELECT ID, ORGCODE, ORGNAME, ORGINN, ORGTYPE FROM ORGANIZATIONS WHERE ID > 0 /*FILTER*/")));
  EXPECT_EQ(dlg->SelectedColumn(), 1) << "another query starts on the first visible column";
  dlg->SetSelectedColumn(0);
  EXPECT_EQ(dlg->SelectedColumn(), 1) << "the hidden id is never the selected column";
}

// The institution picker as the main setting opens it, on the window's first
// opening: the columns fill the grid, and a typed code is looked for in the
// code column (not in the hidden id), by Find and by Filter.
TEST_F(Selection, PickerFitsItsFirstOpeningAndSearchesTheFirstVisibleColumn) {
  // Runs once for each mode, each time on a new dialog whose mode is set before the picker opens
  // it.
  for (const bool find : {true, false}) {
    SCOPED_TRACE(find ? "find" : "filter");
    delete dlg;
    dlg = new TfrmSelectionDialog;
    frmSelectionDialog = dlg;
    find ? dlg->FindClick() : dlg->FiltrClick();
    // Start values unlike any expected result, so if the step never runs all three checks fail.
    int nameWidth = -1, room = -2;
    QStringList cut{QStringLiteral("not seen")};
    ModalSteps steps;
    steps.then(QStringLiteral("frmSelectionDialog"), [&](QWidget* w) {
      QTableView* grid = dlg->Grid();
      nameWidth = grid->columnWidth(2);
      // code and INN are 90 wide, or as wide as their texts
      EXPECT_GE(grid->columnWidth(1), 90);
      EXPECT_GE(grid->columnWidth(3), 90);
      // The width left in the viewport after the code and INN columns; the name column is compared
      // with it at the end.
      room = grid->viewport()->width() - grid->columnWidth(1) - grid->columnWidth(3);
      cut = qyvtest::cutCells(grid, 1) + qyvtest::cutCells(grid, 3);
      auto* box = w->findChild<QLineEdit*>(QStringLiteral("edtSearch"));
      // "0202" is the start of only id 4's code, so Return in the box finds it and Return on the
      // grid accepts that row.
      QTest::keyClicks(box, QStringLiteral("0202"));
      QTest::keyClick(box, Qt::Key_Return);
      QTest::keyClick(grid, Qt::Key_Return);
    });
    TDmShellData shellData;
    // Opened on the condition "1=1" with id 1 current; the search moves the choice to 4.
    EXPECT_EQ(shellData.PickOrganization(QStringLiteral("1=1"), 1), 4);
    EXPECT_EQ(steps.seen(), QStringList{QStringLiteral("frmSelectionDialog")});
    EXPECT_EQ(nameWidth, room) << "\"Наименование\" takes the rest of the grid";
    EXPECT_EQ(cut, QStringList()) << "the 16 digits of a code shown whole";
  }
}

TEST_F(Selection, FindMovesToTheNextHitAndColoursTheBox) {
  dlg->FindClick();
  init(open());
  dlg->SetSelectedColumn(2);
  auto* box = dlg->findChild<QLineEdit*>(QStringLiteral("edtSearch"));
  // The script's doubled quote is stored as one apostrophe, so "o'b" hits "O'Brien college", id 2.
  search(QStringLiteral("o'b"));
  EXPECT_EQ(currentId(), 2);
  // After a hit the box keeps the dialog's base colour; after a miss it takes the highlight
  // colour.
  EXPECT_EQ(box->palette().color(QPalette::Base), dlg->palette().color(QPalette::Base));
  search(QStringLiteral("ШКОЛА"));
  EXPECT_EQ(currentId(), 1) << "case-insensitive";
  search(QStringLiteral("нет такого"));
  EXPECT_EQ(box->palette().color(QPalette::Base), dlg->palette().color(QPalette::Highlight));
  EXPECT_EQ(ids().size(), 4) << "find never filters";
}

TEST_F(Selection, FilterBindsTheTypedTextAndNarrowsTheCondition) {
  dlg->FiltrClick();
  const QStringList conds{QStringLiteral("ORGTYPE = 1"), QStringLiteral("ORGTYPE = 2"), QStringLiteral("ID < 4")};
  init(open(), conds, {QStringLiteral("Тип 1"), QStringLiteral("Тип 2"), QStringLiteral("Первые")});
  EXPECT_TRUE(dlg->findChild<QToolButton*>(QStringLiteral("tlbtnFilter"))->isVisibleTo(dlg));
  EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4})) << "nothing applied before a choice";
  // Menu item 2 is the condition "ID < 4", which leaves ids 1 to 3.
  dlg->FilterMenuClick(2);
  EXPECT_EQ(ids(), (QList<int>{1, 2, 3}));
  dlg->SetSelectedColumn(2);
  search(QStringLiteral("o'brien"));
  EXPECT_EQ(ids(), QList<int>{2});
  search(QStringLiteral("x' OR '1'='1"));
  EXPECT_TRUE(ids().isEmpty()) << "the text never becomes query text";
  // Ids 1 and 3 contain the Cyrillic "а"; id 4 contains it too but is outside "ID < 4", so it
  // stays out.
  search(QStringLiteral("%а%"));
  EXPECT_EQ(ids(), (QList<int>{1, 3})) << "% keeps its meaning";
  // Numbers: a letter matches nothing, digits match their text.
  dlg->SetSelectedColumn(4);
  // Column 4 is the integer ORGTYPE: "12a" matches nothing and "12" matches only id 3, whose type
  // is 12.
  search(QStringLiteral("12a"));
  EXPECT_TRUE(ids().isEmpty());
  search(QStringLiteral("12"));
  EXPECT_EQ(ids(), QList<int>{3});
  // A caller's starting condition is narrowed too.
  dlg->ApplyWhere(0, QString());
  search(QStringLiteral("1"));
  EXPECT_EQ(ids(), (QList<int>{1, 4}));
  // Clearing the box brings back the rows of the current condition.
  dlg->findChild<QLineEdit*>(QStringLiteral("edtSearch"))->clear();
  // Clearing the box without a click is enough to show the condition's rows again.
  EXPECT_EQ(ids(), (QList<int>{1, 4}));
  // Find drops the text filter.
  search(QStringLiteral("12"));
  dlg->FindClick();
  // The text "12" had emptied the list under the type-1 condition; switching to Find brings back
  // ids 1 and 4.
  EXPECT_EQ(ids(), (QList<int>{1, 4}));
}

TEST_F(Selection, OneConditionAppliesAtOnceAndTheModeOutlivesTheWindow) {
  init(open(), {QStringLiteral("ORGTYPE = 1")}, {QStringLiteral("Один")});
  // With only one condition the filter button stays hidden, and the condition is already applied:
  // ids 1 and 4.
  EXPECT_FALSE(dlg->findChild<QToolButton*>(QStringLiteral("tlbtnFilter"))->isVisibleTo(dlg));
  EXPECT_EQ(ids(), (QList<int>{1, 4}));
  dlg->FiltrClick();
  delete dlg;
  // Read after the dialog is deleted: "0" after FiltrClick and "1" after FindClick, and a new
  // dialog starts in that mode.
  EXPECT_EQ(ReadRegCU(RegKeyRoot, QStringLiteral("SDFindOrFiltr")), QStringLiteral("0"));
  dlg = new TfrmSelectionDialog;
  dlg->show();
  EXPECT_FALSE(dlg->FindMode());
  dlg->FindClick();
  delete dlg;
  EXPECT_EQ(ReadRegCU(RegKeyRoot, QStringLiteral("SDFindOrFiltr")), QStringLiteral("1"));
  dlg = new TfrmSelectionDialog;
  EXPECT_TRUE(dlg->FindMode());
}

TEST_F(Selection, KeysChooseAndCancel) {
  init(open());
  struct Row {
    const char* widget;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int result;  // -1: stays open
  } rows[] = {
      {"dbgSelection", Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
      {"dbgSelection", Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected},
      {"edtSearch", Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected},
      {"dbgSelection", Qt::Key_Return, Qt::ShiftModifier, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.widget);
    // The result is reset to -1 before each key, so an unchanged result shows the window stayed
    // open. The dialog is shown again because accept and reject hide it.
    dlg->setResult(-1);
    dlg->show();
    QTest::keyClick(dlg->findChild<QWidget*>(QString::fromLatin1(r.widget)), r.key, r.mods);
    EXPECT_EQ(dlg->result(), r.result);
  }
}
