// The ellipsis button of the entry grid's catalog and document cells: the
// picker each cell opens by report and group, its starting condition and
// row, and what a choice writes into the cell and the line.
#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QTableView>
#include <QToolButton>

#include "EntryWindowFixture.h"
#include "core/SelectionDialog.h"
#include "platform/DateEditEh.h"
#include "reports/KRDocDialog.h"
#include "reports/SelectionPanes.h"

using namespace entrytest;
using namespace entrywintest;

namespace {

// Reads the test's UTF-8 literals, such as the Cyrillic captions and catalog names, into QString;
// plain ASCII codes go through fromLatin1 instead.
QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// Fixture over EntryWindow. SetUp seeds the catalogs the single-grid pickers read, openAs
// registers and opens a report form with one stored line per group, ellipsis opens a cell's
// picker, and record reads the controller's line behind a grid row. The set added keeps a report
// id from being registered twice when a test reopens it.
class Pickers : public EntryWindow {
 public:
  void SetUp() override {
    // The base SetUp runs first so the database the inserts below write to already exists.
    EntryWindow::SetUp();
    // Every catalog gets at least two rows, so a Key_Down from the preselected row lands on a
    // second code. The expenditure KBKs (CATELTYPE 1) give the report 88 case a section, its
    // subsection and a full code.
    for (const char* sql : {
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (22, '00000000000000000510', "
             "'Источники', 2, 2024)",
             "INSERT INTO FINVL (ID, CATELCODE, CATELNAME) VALUES (1, '01', 'Акции')",
             "INSERT INTO FINVL (ID, CATELCODE, CATELNAME) VALUES (2, '02', 'Облигации')",
             "INSERT INTO OKATO (ID, CATELCODE, CATELNAME) VALUES (1, '45000000', 'Москва')",
             "INSERT INTO OKATO (ID, CATELCODE, CATELNAME) VALUES (2, '46000000', 'Область')",
             "INSERT INTO CREASON (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (1, '01', 'Причина один', 0, "
             "2024)",
             "INSERT INTO CREASON (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (2, '02', 'Причина два', 0, "
             "2024)",
             "INSERT INTO KRDOCTYPE (ID, CATELCODE, CATELNAME) VALUES (1, '01', 'Договор')",
             "INSERT INTO KRDOCTYPE (ID, CATELCODE, CATELNAME) VALUES (2, '02', 'Акт')",
             // expenditure KBKs: two sections, one of them with a subsection, and a full code
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (26, '71001000000000000000', "
             "'Общегосударственные вопросы', 1, 2024)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (27, '71001020000000000000', "
             "'Функционирование', 1, 2024)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (28, '71001001234500000244', "
             "'Закупки', 1, 2024)"})
      exec(sql);
  }
  // The form under a report id, with one line in each group.
  TfrmInputModeLow* openAs(qint64 report, const QString& file = QStringLiteral("pick_001.xls")) {
    // Only the pick_004 and pick_005 files get the one-grid layout: credit account fields and two
    // groups stored under US_11 and US_21.
    const bool oneGrid = file == QLatin1String("pick_004.xls") || file == QLatin1String("pick_005.xls");
    // True for every file but pick_001, the one-grid files included; oneGrid is tested before it
    // in both the field list and the stored lines, so those files never take the accounts branch.
    const bool accounts = file != QLatin1String("pick_001.xls");
    // A report id already in added keeps the file and field list of its first registration; a
    // later call with another file only stores lines again and reopens.
    if (!added.contains(report))
      addReport(report, QStringLiteral("Расшифровка"), 1, file,
                // the account with its kind of support is stored where the account is
                oneGrid            ? QStringLiteral("FLD_NUMGROUP,FLD_NUMSTR,FLD_FIN,FLD_ACCD,FLD_KBKD,FLD_ACCC,FLD_KBKC")
                : report == 98     ? QStringLiteral("FLD_NUMGROUP,FLD_NUMSTR,FLD_ACCDFIN,FLD_FIN1,FLD_KBKD")
                : accounts         ? QStringLiteral("FLD_NUMGROUP,FLD_NUMSTR,FLD_FIN,FLD_ACCD,FLD_KBKD,FLD_KOSGU,"
                                                    "FLD_DEALTYPE")
                                   : QStringLiteral("FLD_NUMGROUP,FLD_NUMSTR,FLD_STR1,FLD_FINVL,FLD_KOSGU,FLD_KBK,FLD_OKATO,"
                                                    "FLD_CREASON,FLD_REASON,FLD_KRDOCTYPE,FLD_KRDOCNUM,FLD_KRDOCDATE"));
    // Remembered before the lines are stored, so a reopen within the same test skips addReport.
    added << report;
    if (oneGrid) {
      // Group 1 is grid row 2 and group 2 row 5, the cells the one-grid cases press.
      storeLines(report, QStringLiteral("US_11"), {line(1, {{FLD_NUMSTR, 1.0}})}, env.session.GetPeriod());
      storeLines(report, QStringLiteral("US_21"), {line(2, {{FLD_NUMSTR, 2.0}})}, env.session.GetPeriod());
    } else if (accounts) {
      // The three account groups go under US_11, US_22 and US_32, and each line's FLD_NUMSTR
      // equals its group number. Per the test's own layout note this puts them at rows 2, 5 and 8.
      int g = 0;
      for (const char* code : {"US_11", "US_22", "US_32"}) {
        ++g;
        storeLines(report, QString::fromLatin1(code), {line(g, {{FLD_NUMSTR, double(g)}})}, env.session.GetPeriod());
      }
    } else {
      // The pick_001 group 1 line starts with KOSGU kKosgu221, which is why both KOSGU cases
      // expect the picker to start on 221.
      storeLines(report, QStringLiteral("US_10"), {line(1, {{FLD_NUMSTR, 1.0}, {FLD_KOSGU, kKosgu221}})},
                 env.session.GetPeriod());
      storeLines(report, QStringLiteral("US_23"), {line(2, {{FLD_NUMSTR, 2.0}})}, env.session.GetPeriod());
    }
    // The report is shown only when the window opened; a null result is returned so each caller's
    // ASSERT_TRUE stops the case.
    TfrmInputModeLow* w = open();
    if (w) show(w, report);
    return w;
  }
  // Presses the cell's ellipsis button.
  void ellipsis(TfrmInputModeLow* w, int col, int row) {
    // F2 on the focused cell creates the in-place editor, and the ellipsis button is a child of
    // that editor. Each ASSERT returns from this helper before the click when the editor or button
    // is missing. The click runs the picker modally, so the ModalSteps set up by the caller must
    // be registered before this call.
    w->FGrid.FocusCell(col, row);
    QTest::keyClick(view(w), Qt::Key_F2);
    ASSERT_TRUE(view(w)->InplaceEditor());
    auto* b = view(w)->InplaceEditor()->findChild<QToolButton*>(QStringLiteral("EllipsisButton"));
    ASSERT_TRUE(b);
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // The catalogs of the account pickers: balance and off-balance accounts,
  // KOSGU codes of both synthetic account kinds, combinations of both signs.
  void addAccountCatalogs() {
    // Accounts of CATELTYPE 0 include one with subtype 1 ('01', the off-balance one in the report
    // 98 cases). The KBKs of 2015 serve report 87 in that year. COMBINATIONS rows carry DK 0, 1
    // and 2, so each combination pane can be checked to list only the rows of its own sign.
    for (const char* sql : {
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (105, '050211000', "
             "'Касса', 0, 0, 2024)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (106, '050212000', "
             "'Вложения', 0, 0, 2024)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (107, '01', "
             "'Имущество в пользовании', 0, 1, 2024)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (108, '030211000', "
             "'Расчеты по услугам', 0, 0, 2024)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (109, '020531000', "
             "'Расчеты по доходам', 0, 0, 2024)",
             "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (110, '030221000', "
             "'Расчеты по работам', 0, 0, 2024)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (23, '00001040000000000244', "
             "'Закупки', 1, 2015)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (24, '00001040000000000850', "
             "'Налоги', 1, 2015)",
             "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (25, '71000000000000000510', "
           "'Источники учреждения', 2, 2024)",
           "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (14, '731', 'Погашение', 1)",
             "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (15, '560', 'Увеличение', 1)",
             "INSERT INTO COMBINATIONS (ID, SCH_DK1, SCH_DK2, SCH_DK3, COMBNAME, DK) VALUES (1, '302', '11', '000', "
             "'Услуги', 0)",
             "INSERT INTO COMBINATIONS (ID, SCH_DK1, SCH_DK2, SCH_DK3, COMBNAME, DK) VALUES (2, '205', '31', '000', "
             "'Доходы', 0)",
             "INSERT INTO COMBINATIONS (ID, SCH_DK1, SCH_DK2, SCH_DK3, COMBNAME, DK) VALUES (3, '302', '21', '000', "
             "'Другой знак', 1)",
             "INSERT INTO COMBINATIONS (ID, SCH_DK1, SCH_DK2, SCH_DK3, COMBNAME, DK) VALUES (5, '302', '11', '211', "
             "'Услуги связи', 2)",
             "INSERT INTO COMBINATIONS (ID, SCH_DK1, SCH_DK2, SCH_DK3, COMBNAME, DK) VALUES (6, '205', '31', '561', "
             "'Доходы от собственности', 2)"})
      exec(sql);
  }
  // Read by the Cancel case of the three-pane picker to confirm it leaves this data-module dataset
  // unfiltered.
  bool kosguPairFiltered() { return env.dm.IBDataSetAlter5.filtered(); }
  // The code of fin id 2; the expected texts carry '#' where it must appear.
  QString finCode() { return env.dm.GetFinById(2); }
  QSet<qint64> added;
  // The grid row goes through GetIndexByRow(-1, row) to the controller's list. The reference
  // points into that list, so callers copy it when they need a value that outlasts later edits.
  const TFieldMR& record(int row) {
    const TFieldMRList& l = gInputController->Model.FieldMRList;
    return l.FFieldMRList.at(l.GetIndexByRow(-1, row));
  }
};

}  // namespace

// Table-driven. The window is reopened only when the report changes, so cases of one report share
// a form: the second report 84 KBK case, for example, sees the cell the first one wrote.
TEST_F(Pickers, EachCellOpensItsPickerOnItsConditionAndRowAndTakesTheChoice) {
  // group 1 is grid row 2, group 2 row 5 (one line each)
  const struct {
    const char* what;
    qint64 report;
    int col, row;
    const char* caption;
    int condition;
    const char* start;  // the preselected code
    const char* written;
    // Extra checks run after the common ones; an empty function is skipped.
    std::function<void(Pickers&, TfrmInputModeLow*)> more;
  } cases[] = {
      {"KOSGU of report 125", 125, 2, 2, "Выбор КОСГУ", 5, "221", "561",
       [](Pickers& t, TfrmInputModeLow*) { EXPECT_EQ(t.record(2)[FLD_KOSGU].toInt64(), kKosgu561); }},
      {"KBK of report 88: the sections of the expenditures", 88, 3, 2, "Выбор КБК", 1, "71001000000000000000",
       "71001020000000000000", {}},
      {"KOSGU of another report", 84, 2, 2, "Выбор КОСГУ", 0, "221", "561", {}},
      {"KBK of report 84, group 1: incomes", 84, 3, 2, "Выбор КБК", 1, "71000000000000000130",
       "71000000000000000130", {}},
      {"KBK of report 84, group 2: sources", 84, 3, 5, "Выбор КБК", 3, "00000000000000000510",
       "00000000000000000510", {}},
      {"OKATO", 84, 4, 2, "Выбор ОКТМО/ОКАТО", 0, "45000000", "46000000", {}},
      {"financial investment: its name beside", 84, 1, 2, "Выбор вида финансового вложения", 0, "01", "02",
       [](Pickers&, TfrmInputModeLow* w) { EXPECT_EQ(w->FGrid.Cells(0, 2), s("Облигации")); }},
      {"reason: its id and name into the line", 84, 5, 2, "Выбор причины", 0, "01", "02",
       [](Pickers& t, TfrmInputModeLow*) {
         // The reason picker stores the chosen row's id (2 for code '02') and its name in the line
         // as well as the code in the cell.
         EXPECT_EQ(t.record(2)[FLD_CREASON].toInt64(), 2);
         EXPECT_EQ(t.record(2)[FLD_REASON].toString(), s("Причина два"));
       }},
  };
  qint64 opened = -1;
  TfrmInputModeLow* w = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // FReportChanged is cleared before each close, so the next form starts from a false flag.
    if (c.report != opened) {
      if (w) {
        gInputController->FReportChanged = false;
        closeWindow(w);
      }
      w = openAs(c.report);
      ASSERT_TRUE(w);
      opened = c.report;
    }
    QString caption, start;
    int condition = -1;
    ModalSteps steps;
    // Captures by reference and runs while the picker is modal. It records the caption, IndexGroup
    // as the condition, and the column 1 code of the current row as the start. Then Down moves one
    // row and Choice takes it: from 221 the KOSGU picker moves to 561.
    steps.then(QStringLiteral("frmSelectionDialog"), [&](QWidget* d) {
      auto* sd = static_cast<TfrmSelectionDialog*>(d);
      caption = d->windowTitle();
      condition = sd->IndexGroup;
      QTableView* grid = sd->Grid();
      // Column 1 of the picker grid holds the catalog code.
      start = grid->model()->index(grid->currentIndex().row(), 1).data().toString();
      QTest::keyClick(grid, Qt::Key_Down);
      click(d, QStringLiteral("tlbtnChoice"));
    });
    ellipsis(w, c.col, c.row);
    // Exactly one modal dialog must have appeared, so a second or missing picker fails here.
    EXPECT_EQ(steps.seen().size(), 1);
    EXPECT_EQ(caption, s(c.caption));
    EXPECT_EQ(condition, c.condition);
    EXPECT_EQ(start, QString::fromLatin1(c.start));
    EXPECT_EQ(w->FGrid.Cells(c.col, c.row), QString::fromLatin1(c.written));
    // The in-place editor closes once the choice is written.
    EXPECT_FALSE(view(w)->InplaceEditor());
    EXPECT_TRUE(gInputController->FReportChanged);
    if (c.more) c.more(*this, w);
  }

  // Cancel writes nothing
  gInputController->FReportChanged = false;
  const QString before = w->FGrid.Cells(4, 2);
  {
    ModalSteps steps;
    steps.then(QStringLiteral("frmSelectionDialog"), [](QWidget* d) {
      QTest::keyClick(static_cast<TfrmSelectionDialog*>(d)->Grid(), Qt::Key_Down);
      click(d, QStringLiteral("tlbtnCancel"));
    });
    ellipsis(w, 4, 2);
    EXPECT_EQ(steps.seen().size(), 1);
  }
  // Checks that the value captured as before is the code written earlier, so the equality that
  // follows is not comparing two empty texts.
  EXPECT_EQ(before, QStringLiteral("46000000"));
  EXPECT_EQ(w->FGrid.Cells(4, 2), before);
  EXPECT_EQ(record(2)[FLD_OKATO].toInt64(), 2);
}

// Opens the document cell with the dialog, fills type, number and date, then reopens it and clears
// all three.
TEST_F(Pickers, TheDocumentDialogWritesTheThreeValuesAndClearsThem) {
  TfrmInputModeLow* w = openAs(84);
  ASSERT_TRUE(w);
  ModalSteps steps;
  steps.then(QStringLiteral("frmKRDocDialog"), [](QWidget* d) {
    auto* dlg = static_cast<TfrmKRDocDialog*>(d);
    // The seeded line has no document type, so the combo starts with no selection.
    EXPECT_EQ(dlg->cbKRDoctype->currentIndex(), -1);  // an empty reference
    dlg->cbKRDoctype->setCurrentIndex(1);              // "Акт" (ordered by code)
    QTest::keyClicks(dlg->edKRDocNum, QStringLiteral("15"));
    dlg->dtKRDocDate->setDate(QDate(2024, 2, 1));
    click(d, QStringLiteral("btnOK"));
  });
  ellipsis(w, 6, 2);
  // The cell joins the three values as type, "№", number, "от" and the date as dd.MM.yyyy. The
  // line stores the type's id (2 for "Акт"), the number 15 and the date.
  EXPECT_EQ(w->FGrid.Cells(6, 2), s("Акт № 15 от 01.02.2024"));
  EXPECT_EQ(record(2)[FLD_KRDOCTYPE].toInt64(), 2);
  EXPECT_EQ(record(2)[FLD_KRDOCNUM].toInt(), 15);
  EXPECT_EQ(record(2)[FLD_KRDOCDATE].toDateTime().date(), QDate(2024, 2, 1));

  // The same ModalSteps takes a second step for the second opening. The dialog starts on the
  // stored type and number, and Clear then OK empties the cell and all three fields.
  steps.then(QStringLiteral("frmKRDocDialog"), [](QWidget* d) {
    auto* dlg = static_cast<TfrmKRDocDialog*>(d);
    EXPECT_EQ(dlg->cbKRDoctype->currentText(), s("Акт"));
    EXPECT_EQ(dlg->edKRDocNum->text(), QStringLiteral("15"));
    click(d, QStringLiteral("btnClear"));
    click(d, QStringLiteral("btnOK"));
  });
  ellipsis(w, 6, 2);
  EXPECT_EQ(w->FGrid.Cells(6, 2), QString());
  for (TFieldAttribEnum a : {FLD_KRDOCTYPE, FLD_KRDOCNUM, FLD_KRDOCDATE}) EXPECT_TRUE(IsEmptyOrZero(record(2)[a], false)) << a;
}

namespace {

// The code a pane's current row shows: a combination's three parts joined by
// dots, else the catalog code.
QString paneCode(TSelectionPanesDialog* d, int k) {
  // A pane with no dataset, an inactive one or no rows reads as "(empty)", the text the cases
  // expect for a pane with nothing to list.
  qyv::fb::Dataset* ds = d->PaneDataSet(k);
  if (!ds || !ds->active() || ds->isEmpty()) return QStringLiteral("(empty)");
  // Combination panes are recognized by their SCH_DK1 field. Their codes join the three parts:
  // '302', '11', '211' reads as 302.11.211.
  if (ds->fieldIndex(QStringLiteral("SCH_DK1")) >= 0)
    return QStringList{ds->fieldByName(QStringLiteral("SCH_DK1")).asString(), ds->fieldByName(QStringLiteral("SCH_DK2")).asString(),
                       ds->fieldByName(QStringLiteral("SCH_DK3")).asString()}
        .join(QLatin1Char('.'));
  return ds->fieldByName(QStringLiteral("CATELCODE")).asString();
}

// Clicks the row of pane k whose code is the one given.
void clickRow(TSelectionPanesDialog* d, int k, const QString& code) {
  // The click goes to the first visible column, since the leading ones may be hidden.
  QTableView* grid = d->PaneGrid(k);
  qyv::fb::Dataset* ds = d->PaneDataSet(k);
  int col = 0;
  while (grid->isColumnHidden(col)) ++col;
  // Walks the dataset by setRecNo, which is 1-based, comparing each record's code. The matching
  // row is scrolled into view first, so the click at its visual rectangle lands inside the
  // viewport.
  for (int r = 0; r < ds->recordCount(); ++r) {
    ds->setRecNo(r + 1);
    if (paneCode(d, k) != code) continue;
    grid->scrollTo(grid->model()->index(r, col));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(r, col)).center());
    return;
  }
  // Reached only when no record carries the code; the test goes on with the pane where the walk
  // left it.
  ADD_FAILURE() << "pane " << k << " has no row " << code.toStdString();
}

// Index of the first checked action in a pane's condition menu, or -1 when none is checked.
int checkedItem(QMenu* menu) {
  for (int i = 0; i < menu->actions().size(); ++i)
    if (menu->actions()[i]->isChecked()) return i;
  return -1;
}

}  // namespace

// Each account, KBK-and-KOSGU and combination cell through its two- or
// three-pane picker: caption, the condition of each pane, the rows it starts
// on, the rows clicked, and what OK writes into the cell, the KOSGU cell
// three columns to the right and the line.
TEST_F(Pickers, TheLinkedPanePickersOfAccountsAndCombinations) {
  // Cases run in order and share a window while report and year stay the same. Each one starts
  // from what the previous one wrote unless before resets the cell's text.
  addAccountCatalogs();
  // Asserted non-empty, so the '#' replacement below actually inserts a code.
  const QString fin = finCode();
  ASSERT_FALSE(fin.isEmpty());
  // pick_002: group 1 row 2 (ACCDFIN col 1, SCH col 2), group 2 row 5 (SCH),
  // group 3 row 8 (ACCD); pick_001: KBK at col 3 of row 2.
  const struct {
    const char* what;
    qint64 report;
    int year;
    const char* file;
    int col, row;
    // The pickers start on the rows that this text names. "00001040000000000244 221", for example,
    // opens report 87 on that KBK and on KOSGU 221.
    const char* before;  // the cell's text before, nullptr: as it is
    const char* window;
    const char* caption;
    QList<int> conditions;  // the checked condition of each pane
    QStringList start, click;
    // A null written makes the step press Cancel, and the line is then compared field by field
    // with its copy from before.
    const char* written;  // nullptr: Cancel
    const char* kosgu;    // the cell three to the right after, nullptr: not checked
    std::function<void(Pickers&)> more;
  } cases[] = {
      {"KBK of report 87 in 2015: KBK and KOSGU", 87, 2015, "pick_001.xls", 3, 2, "00001040000000000244 221",
       "frmSelection2Dialog", "Выбор КБК и КОСГУ", {2, 2}, {"00001040000000000244", "221"},
       {"00001040000000000850", "211"}, "00001040000000000850 211", nullptr,
       [](Pickers& t) {
         // The KBK pane's choice stores id 24 (code ...850) and the KOSGU pane's stores 211.
         EXPECT_EQ(t.record(2)[FLD_KBK].toInt64(), 24);
         EXPECT_EQ(t.record(2)[FLD_KOSGU].toInt64(), kKosgu211);
       }},
      {"ACCD of report 113, group 3: the 050211 accounts and the KBK", 113, 2024, "pick_002.xls", 2, 8,
       "00000000000000130 250211000", "frmSelection2Dialog", "Выбор счета и КБК", {0, 0},
       {"050211000", "71000000000000000130"}, {"050211000", "71000000000000000510"},
       "00000000000000510 #50211000", nullptr, {}},
      {"ACCDFIN of report 98: off-balance 01 with kind 5, its name into the line", 98, 2024, "pick_002.xls", 1, 2,
       "", "frmSelection2Dialog", "Выбор кода счета и вида ФО", {0, 0}, {"020111000", "0"}, {"01", "5"}, " 01-5",
       nullptr, [](Pickers& t) { EXPECT_EQ(t.record(2)[FLD_DK].toString(), s("Имущество в пользовании")); }},
      {"ACCDFIN again: starts on 01 and 5, a balance account with kind 4; the name stays", 98, 2024,
       "pick_002.xls", 1, 2, nullptr, "frmSelection2Dialog", "Выбор кода счета и вида ФО", {0, 0}, {"01", "5"},
       {"020111000", "4"}, " 420111000", nullptr,
       [](Pickers& t) { EXPECT_EQ(t.record(2)[FLD_DK].toString(), s("Имущество в пользовании")); }},
      {"ACCD of another report: all accounts", 84, 2024, "pick_002.xls", 2, 8, "", "frmSelection2Dialog",
       "Выбор счета и КБК", {0, 0}, {"020111000", "00000000000000000510"}, {"030404000", "71000000000000000130"},
       "00000000000000130 #30404000", nullptr, {}},
      {"SCH of group 2: combinations of sign 2 and the KBK", 84, 2024, "pick_002.xls", 2, 5, "",
       "frmSelection2Dialog", "Выбор счета и КОСГУ", {0, 0}, {"205.31.561", "00000000000000000510"},
       {"302.11.211", "71000000000000000510"}, "00000000000000510 #30211", "001",
       [](Pickers& t) { EXPECT_EQ(t.record(5)[FLD_KOSGU].toInt64(), 14) << "211 of a 3.. account is 731 from 2021"; }},
      {"SCH of group 1 (2024): combination, its KOSGU codes and the KBK", 84, 2024, "pick_002.xls", 2, 2, "",
       "frmSelection3Dialog", "Выбор счета и КОСГУ", {0, 0, 0}, {"205.31.000", "000", "00000000000000000510"},
       {"302.11.000", "731", "71000000000000000130"}, "00000000000000130 #30211", "001",
       [](Pickers& t) { EXPECT_EQ(t.record(2)[FLD_KOSGU].toInt64(), 14); }},
      {"SCH of group 1 again: starts on its combination and 731 from the shown 001; Cancel", 84, 2024,
       "pick_002.xls", 2, 2, nullptr, "frmSelection3Dialog", "Выбор счета и КОСГУ", {0, 0, 0},
       {"302.11.000", "731", "71000000000000000130"}, {"205.31.000", "561"}, nullptr, "001",
       [](Pickers& t) {
         // Runs after Cancel, so the dataset's filter state is checked once the picker has closed.
         EXPECT_FALSE(t.kosguPairFiltered()) << "the KOSGU pane is unfiltered after the picker";
       }},
      {"SCH of group 1 of a \"K\" form: the combinations of sign 1", 85, 2024, "pick_003.xls", 2, 2, "",
       "frmSelection3Dialog", "Выбор счета и КОСГУ", {0, 0, 0}, {"302.21.000", "000", "00000000000000000510"},
       {"302.21.000", "000", "71000000000000000130"}, "00000000000000130 #30221", "000", {}},
      {"SCH of group 2 of a \"K\" form: no combination of sign 3, nothing in the KBK pane", 85, 2024,
       "pick_003.xls", 2, 5, "", "frmSelection2Dialog", "Выбор счета и КОСГУ", {0, 0}, {"(empty)", "(empty)"}, {},
       "", nullptr, {}},
  };
  qint64 opened = -1;
  TfrmInputModeLow* w = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A change of year also reopens the form, after the period is switched.
    if (c.report != opened || c.year != env.session.GetPeriod().year()) {
      if (w) {
        gInputController->FReportChanged = false;
        closeWindow(w);
      }
      setPeriod(3, c.year);
      w = openAs(c.report, QString::fromLatin1(c.file));
      ASSERT_TRUE(w);
      opened = c.report;
    }
    // Overwrites the cell's text, not the line, before the picker opens; the start codes are read
    // from this text.
    if (c.before) w->FGrid.SetCells(c.col, c.row, s(c.before));
    const QString textBefore = w->FGrid.Cells(c.col, c.row);
    // A copy, unlike the reference record returns, so it keeps the values from before the picker
    // runs.
    const TFieldMR lineBefore = record(c.row);
    QString caption;
    QList<int> conditions;
    QStringList start, chosen;
    ModalSteps steps;
    // The same step serves two- and three-pane dialogs through TSelectionPanesDialog. For each
    // pane it reads the checked condition and the starting code, then clicks the listed rows in
    // pane order. A case with an empty click list clicks nothing.
    steps.then(QString::fromLatin1(c.window), [&](QWidget* d) {
      auto* p = static_cast<TSelectionPanesDialog*>(d);
      caption = d->windowTitle();
      for (int k = 0; k < p->PaneCount(); ++k) {
        conditions << checkedItem(p->PaneMenu(k));
        start << paneCode(p, k);
      }
      for (int k = 0; k < c.click.size(); ++k) {
        clickRow(p, k, c.click[k]);
        chosen << paneCode(p, k);
      }
      click(d, QString::fromLatin1(c.written ? "tlbtnChoice" : "tlbtnCancel"));
    });
    ellipsis(w, c.col, c.row);
    EXPECT_EQ(steps.seen().size(), 1);
    EXPECT_EQ(caption, s(c.caption));
    EXPECT_EQ(conditions, c.conditions);
    // Lists are joined with '|' so a mismatch shows every pane's code in one message.
    EXPECT_EQ(start.join(QLatin1Char('|')), c.start.join(QLatin1Char('|')));
    EXPECT_EQ(chosen.join(QLatin1Char('|')), c.click.join(QLatin1Char('|')));
    if (c.written) {
      // '#' becomes the fin code. " 420111000", for example, is account 020111000 with kind 4 in
      // its first place.
      EXPECT_EQ(w->FGrid.Cells(c.col, c.row), s(c.written).replace(QLatin1Char('#'), fin));
    } else {
      EXPECT_EQ(w->FGrid.Cells(c.col, c.row), textBefore);
      // On Cancel, the account, KBK, KOSGU and fin ids of the line must equal their copies from
      // before the picker opened.
      for (TFieldAttribEnum a : {FLD_ACCD, FLD_KBKD, FLD_KOSGU, FLD_FIN})
        EXPECT_EQ(record(c.row)[a].toInt64(), lineBefore[a].toInt64()) << a;
    }
    // The KOSGU cell three columns right of the combination cell, shown as "001" or "000" in these
    // cases.
    if (c.kosgu) EXPECT_EQ(w->FGrid.Cells(c.col + 3, c.row), QString::fromLatin1(c.kosgu));
    EXPECT_FALSE(view(w)->InplaceEditor());
    if (c.more) c.more(*this);
  }
}

// The one-grid account picker: the main accounts for a credit account of
// report 80, the fixed accounts of the group for a debit account of report
// 128; the chosen code takes the kind of support in its first place, or keeps
// its 0 on a form without it.
TEST_F(Pickers, TheOneGridAccountPickerOnItsConditionWithTheKindOfSupport) {
  // Each case opens its own window and closes it at the end of the iteration.
  addAccountCatalogs();
  const QString fin = finCode();
  const struct {
    const char* what;
    qint64 report;
    const char* file;
    int col, row, condition;
    QStringList rows;  // the codes the picker shows
    const char* written;
  } cases[] = {
      {"ACCC of report 80: the main accounts", 80, "pick_004.xls", 1, 2, 1,
       {"020111000", "020531000", "030211000", "030221000", "030404000", "050211000", "050212000"}, " #20531000"},
      {"ACCD of report 128, group 2: the fixed account of the group", 128, "pick_004.xls", 1, 5, 2, {"020111000"},
       " #20111000"},
      {"ACCC of report 81 without the kind of support", 81, "pick_005.xls", 1, 2, 1,
       {"020111000", "020531000", "030211000", "030221000", "030404000", "050211000", "050212000"}, " 020531000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TfrmInputModeLow* w = openAs(c.report, QString::fromLatin1(c.file));
    ASSERT_TRUE(w);
    QString caption;
    int condition = -1;
    QStringList shown;
    ModalSteps steps;
    steps.then(QStringLiteral("frmSelectionDialog"), [&](QWidget* d) {
      auto* sd = static_cast<TfrmSelectionDialog*>(d);
      caption = d->windowTitle();
      condition = sd->IndexGroup;
      QAbstractItemModel* m = sd->Grid()->model();
      // Collects column 1 of every row, checking the whole list the condition selects.
      for (int r = 0; r < m->rowCount(); ++r) shown << m->index(r, 1).data().toString();
      // Down from the first row picks the second, 020531000, in the main account list. Report 128
      // lists only 020111000, so Down stays there and that code is written.
      QTest::keyClick(sd->Grid(), Qt::Key_Down);
      click(d, QStringLiteral("tlbtnChoice"));
    });
    ellipsis(w, c.col, c.row);
    EXPECT_EQ(steps.seen().size(), 1);
    EXPECT_EQ(caption, s("Выбор"));
    EXPECT_EQ(condition, c.condition);
    EXPECT_EQ(shown.join(QLatin1Char('|')), c.rows.join(QLatin1Char('|')));
    // Reports 80 and 128 put the fin code in the first place; report 81 on pick_005 keeps the
    // leading 0.
    EXPECT_EQ(w->FGrid.Cells(c.col, c.row), s(c.written).replace(QLatin1Char('#'), fin));
    // Cleared before the close, as in the other tests.
    gInputController->FReportChanged = false;
    closeWindow(w);
  }
}

// A service of report 116: its name beside and its id into the line; the
// services' catalog has no short name, so the unit stays empty.
TEST_F(Pickers, TheServicePickerWritesItsNameBesideAndItsIdIntoTheLine) {
  // The CATELTYPE 1 row, code '003', is expected to be missing from the picker.
  exec("INSERT INTO GOSUSL (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (1, '001', 'Образование', 0, 2024)");
  exec("INSERT INTO GOSUSL (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (2, '002', 'Питание', 0, 2024)");
  exec("INSERT INTO GOSUSL (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (3, '003', 'Показатель', 1, 2024)");
  // Registered directly rather than through openAs, so the form is opened and shown by hand.
  addReport(116, QStringLiteral("Услуги"), 1, QStringLiteral("pick_006.xls"), QStringLiteral("FLD_NUMGROUP,FLD_NUMSTR,FLD_GOSUSL"));
  storeLines(116, QStringLiteral("US_11"), {line(1, {{FLD_NUMSTR, 1.0}})}, env.session.GetPeriod());
  TfrmInputModeLow* w = open();
  ASSERT_TRUE(w);
  show(w, 116);
  QString caption;
  QStringList shown;
  ModalSteps steps;
  steps.then(QStringLiteral("frmSelectionDialog"), [&](QWidget* d) {
    auto* sd = static_cast<TfrmSelectionDialog*>(d);
    caption = d->windowTitle();
    QAbstractItemModel* m = sd->Grid()->model();
    for (int r = 0; r < m->rowCount(); ++r) shown << m->index(r, 1).data().toString();
    QTest::keyClick(sd->Grid(), Qt::Key_Down);
    click(d, QStringLiteral("tlbtnChoice"));
  });
  ellipsis(w, 1, 2);
  EXPECT_EQ(steps.seen().size(), 1);
  EXPECT_EQ(caption, s("Выбор гос.услуги"));
  EXPECT_EQ(shown, (QStringList{QStringLiteral("001"), QStringLiteral("002")})) << "services, not indicators";
  // Down from 001 picks 002. Its code goes into the cell, its name one column right, and its id 2
  // into the line; the column after that stays empty.
  EXPECT_EQ(w->FGrid.Cells(1, 2), QStringLiteral("002"));
  EXPECT_EQ(w->FGrid.Cells(2, 2), s("Питание"));
  EXPECT_EQ(w->FGrid.Cells(3, 2), QString());
  EXPECT_EQ(record(2)[FLD_GOSUSL].toInt64(), 2);
}

// The database server stopped under the open entry window: every picker of a
// cell, and the picker of the report to copy from, says so with the
// lost-connection message the first time and none opens on an empty list;
// the cell stays as it was.
TEST_F(Pickers, WithTheServerStoppedEveryPickerTellsTheLossAndNoneOpensEmpty) {
  // Seeds every catalog the listed pickers read, so a picker opening on an empty list would come
  // only from the lost connection.
  addAccountCatalogs();
  exec("INSERT INTO GOSUSL (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (1, '001', 'Образование', 0, 2024)");
  addReport(116, QStringLiteral("Услуги"), 1, QStringLiteral("pick_006.xls"), QStringLiteral("FLD_NUMGROUP,FLD_NUMSTR,FLD_GOSUSL"));
  storeLines(116, QStringLiteral("US_11"), {line(1, {{FLD_NUMSTR, 1.0}})}, env.session.GetPeriod());
  qyvtest::FbServer server;
  // Moves the test database into a separately run server, which the loop stops and restarts.
  ASSERT_NO_FATAL_FAILURE(moveIntoServer(server, QStringLiteral("pickers.fdb")));
  const struct {
    const char* what;
    qint64 report;
    int year;
    const char* file;
    int col, row;  // the cell; -1: the copy from the previous report
  } cases[] = {
      {"KOSGU", 125, 2024, "pick_001.xls", 2, 2},
      {"KBK", 84, 2024, "pick_001.xls", 3, 2},
      {"OKATO", 84, 2024, "pick_001.xls", 4, 2},
      {"financial investment", 84, 2024, "pick_001.xls", 1, 2},
      {"reason", 84, 2024, "pick_001.xls", 5, 2},
      {"the report to copy from", 84, 2024, "pick_001.xls", -1, -1},
      {"KBK and KOSGU, two panes", 87, 2015, "pick_001.xls", 3, 2},
      {"account and KBK, two panes", 113, 2024, "pick_002.xls", 2, 8},
      {"account and kind of support, two panes", 98, 2024, "pick_002.xls", 1, 2},
      {"combination, KOSGU and KBK, three panes", 84, 2024, "pick_002.xls", 2, 2},
      {"one-grid account", 80, 2024, "pick_004.xls", 1, 2},
      {"service", 116, 2024, "pick_006.xls", 1, 2},
  };
  qint64 opened = -1;
  // Tracked so a change of file alone, as for report 84 here, also reopens the form.
  QString openedFile;
  TfrmInputModeLow* w = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.report != opened || c.file != openedFile || c.year != env.session.GetPeriod().year()) {
      if (w) {
        gInputController->FReportChanged = false;
        closeWindow(w);
      }
      setPeriod(3, c.year);
      // Report 116 was registered directly above, so it is opened and shown without openAs.
      w = c.report == 116 ? open() : openAs(c.report, QString::fromLatin1(c.file));
      ASSERT_TRUE(w);
      if (c.report == 116) show(w, 116);
      opened = c.report;
      openedFile = QString::fromLatin1(c.file);
    }
    // The copy case has no cell, so nothing is captured for it.
    const QString before = c.col < 0 ? QString() : w->FGrid.Cells(c.col, c.row);
    server.stop();
    // Events are processed once after the stop, before the messages are cleared, so only the
    // messages of the action below are counted.
    QApplication::processEvents();  // the user's next action
    env.dialogs.messages.clear();
    {
      // Records any window opened within this scope; none may appear, not even an empty picker.
      UnwantedWindows pickers;
      if (c.col < 0) w->pmiCopyPrev->trigger();
      else ellipsis(w, c.col, c.row);
      EXPECT_EQ(pickers.opened(), QStringList());
    }
    QStringList told;
    for (const qyv::MessageRequest& m : env.dialogs.messages) told << m.text;
    // Exactly one message per action; the assertion prints every message text when there are more.
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_EQ(env.dialogs.messages[0].caption, s("Ошибка"));
    // The lost-connection text comes first, then "\r\r", then the engine's details after
    // "Подробности: ".
    EXPECT_TRUE(env.dialogs.messages[0].text.startsWith(TdmDB::ConnectionLostText + s("\r\r")))
        << env.dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(env.dialogs.messages[0].text.contains(s("\r\rПодробности: "))) << "the engine's text follows";
    if (c.col >= 0) EXPECT_EQ(w->FGrid.Cells(c.col, c.row), before);
    QString error;
    // The server comes back before the next case, and the next action must find the database
    // readable again.
    ASSERT_TRUE(server.startAgain(&error)) << error.toStdString();
    QApplication::processEvents();
    ASSERT_TRUE(env.dm.CheckReadable()) << "connected again by the next action";
  }
  // Cleared at the end, as before each close in the loop.
  gInputController->FReportChanged = false;
}
