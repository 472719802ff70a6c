// The ellipsis button of the entry grid's catalog and document cells: the
// picker each cell opens by report and group, its starting condition and
// row, and what a choice writes into the cell and the line.
#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

#include "EntryWindowFixture.h"
#include "core/SelectionDialog.h"
#include "platform/DateEditEh.h"
#include "reports/KRDocDialog.h"

using namespace entrytest;
using namespace entrywintest;

namespace {

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

class Pickers : public EntryWindow {
 public:
  void SetUp() override {
    EntryWindow::SetUp();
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
             "INSERT INTO KRDOCTYPE (ID, CATELCODE, CATELNAME) VALUES (2, '02', 'Акт')"})
      exec(sql);
  }
  // The form under a report id, with one line in each group.
  TfrmInputModeLow* openAs(qint64 report) {
    addReport(report, QStringLiteral("Расшифровка"), 1, QStringLiteral("pick_001.xls"),
              QStringLiteral("FLD_NUMGROUP,FLD_NUMSTR,FLD_STR1,FLD_FINVL,FLD_KOSGU,FLD_KBK,FLD_OKATO,FLD_CREASON,"
                             "FLD_REASON,FLD_KRDOCTYPE,FLD_KRDOCNUM,FLD_KRDOCDATE"));
    storeLines(report, QStringLiteral("US_10"), {line(1, {{FLD_NUMSTR, 1.0}, {FLD_KOSGU, kKosgu221}})},
               env.session.GetPeriod());
    storeLines(report, QStringLiteral("US_23"), {line(2, {{FLD_NUMSTR, 2.0}})}, env.session.GetPeriod());
    TfrmInputModeLow* w = open();
    if (w) show(w, report);
    return w;
  }
  // Presses the cell's ellipsis button.
  void ellipsis(TfrmInputModeLow* w, int col, int row) {
    w->FGrid.FocusCell(col, row);
    QTest::keyClick(view(w), Qt::Key_F2);
    ASSERT_TRUE(view(w)->InplaceEditor());
    auto* b = view(w)->InplaceEditor()->findChild<QToolButton*>(QStringLiteral("EllipsisButton"));
    ASSERT_TRUE(b);
    QTest::mouseClick(b, Qt::LeftButton);
  }
  const TFieldMR& record(int row) {
    const TFieldMRList& l = gInputController->Model.FieldMRList;
    return l.FFieldMRList.at(l.GetIndexByRow(-1, row));
  }
};

}  // namespace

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
    std::function<void(Pickers&, TfrmInputModeLow*)> more;
  } cases[] = {
      {"KOSGU of report 125", 125, 2, 2, "Выбор КОСГУ", 5, "221", "561",
       [](Pickers& t, TfrmInputModeLow*) { EXPECT_EQ(t.record(2)[FLD_KOSGU].toInt64(), kKosgu561); }},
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
         EXPECT_EQ(t.record(2)[FLD_CREASON].toInt64(), 2);
         EXPECT_EQ(t.record(2)[FLD_REASON].toString(), s("Причина два"));
       }},
  };
  qint64 opened = -1;
  TfrmInputModeLow* w = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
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
    steps.then(QStringLiteral("frmSelectionDialog"), [&](QWidget* d) {
      auto* sd = static_cast<TfrmSelectionDialog*>(d);
      caption = d->windowTitle();
      condition = sd->IndexGroup;
      QTableView* grid = sd->Grid();
      start = grid->model()->index(grid->currentIndex().row(), 1).data().toString();
      QTest::keyClick(grid, Qt::Key_Down);
      click(d, QStringLiteral("tlbtnChoice"));
    });
    ellipsis(w, c.col, c.row);
    EXPECT_EQ(steps.seen().size(), 1);
    EXPECT_EQ(caption, s(c.caption));
    EXPECT_EQ(condition, c.condition);
    EXPECT_EQ(start, QString::fromLatin1(c.start));
    EXPECT_EQ(w->FGrid.Cells(c.col, c.row), QString::fromLatin1(c.written));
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
  EXPECT_EQ(before, QStringLiteral("46000000"));
  EXPECT_EQ(w->FGrid.Cells(4, 2), before);
  EXPECT_EQ(record(2)[FLD_OKATO].toInt64(), 2);
}

TEST_F(Pickers, TheDocumentDialogWritesTheThreeValuesAndClearsThem) {
  TfrmInputModeLow* w = openAs(84);
  ASSERT_TRUE(w);
  ModalSteps steps;
  steps.then(QStringLiteral("frmKRDocDialog"), [](QWidget* d) {
    auto* dlg = static_cast<TfrmKRDocDialog*>(d);
    EXPECT_EQ(dlg->cbKRDoctype->currentIndex(), -1);  // an empty reference
    dlg->cbKRDoctype->setCurrentIndex(1);              // "Акт" (ordered by code)
    QTest::keyClicks(dlg->edKRDocNum, QStringLiteral("15"));
    dlg->dtKRDocDate->setDate(QDate(2024, 2, 1));
    click(d, QStringLiteral("btnOK"));
  });
  ellipsis(w, 6, 2);
  EXPECT_EQ(w->FGrid.Cells(6, 2), s("Акт № 15 от 01.02.2024"));
  EXPECT_EQ(record(2)[FLD_KRDOCTYPE].toInt64(), 2);
  EXPECT_EQ(record(2)[FLD_KRDOCNUM].toInt(), 15);
  EXPECT_EQ(record(2)[FLD_KRDOCDATE].toDateTime().date(), QDate(2024, 2, 1));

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
