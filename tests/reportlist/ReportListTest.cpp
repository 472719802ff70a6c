// The report list window of a superior body over a fixture database: the
// institutions of the session's subtree with reports in the period, the
// filter of the unaccepted ones, the search, acceptance and its withdrawal,
// creating and opening reports in the entry window and coming back, and
// deletion, refused by the database or done.
#include <QAbstractButton>
#include <QMdiSubWindow>
#include <QMenu>

#include "EntryWindowFixture.h"
#include "core/SelectionDialog.h"
#include "platform/DialogService.h"
#include "platform/dbgrid/DataGrid.h"
#include "reports/InputControl.h"
#include "reports/InputModeHigh.h"

using namespace entrytest;
using namespace entrywintest;

namespace {

QString s(const char* utf8) { return QString::fromUtf8(utf8); }
constexpr qint64 kCells = 911, kChild = 502, kOutside = 503;

class ReportList : public EntryWindow {
 protected:
  void SetUp() override {
    EntryWindow::SetUp();
    if (HasFatalFailure()) return;
    env.session.Mode = 2;
    env.session.UpdateOtchInterval = 0;
    addReport(kCells, QStringLiteral("Ячейки"), 0, QStringLiteral("cells_001.xls"));
    exec("INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGTYPE) VALUES (502, '0101000100010000', "
         "'Детский сад', 'Детский сад номер два', 2)");
    exec("INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGTYPE) VALUES (503, '0102000000000000', "
         "'Чужая школа', 'Школа другого района', 2)");
    // two headers of the own institution in the period and one earlier; one
    // accepted header of the subordinate; one of an institution elsewhere
    header(71, 501, "2024-03-01", "2024-03-05 10:30", "NULL");
    header(72, 501, "2024-03-01", "2024-03-06 11:45", "NULL", 3);
    header(73, 501, "2024-02-01", "2024-02-05 10:00", "NULL");
    header(74, kChild, "2024-03-01", "2024-03-04 08:00", "'2024-03-10 09:00'");
    header(75, kOutside, "2024-03-01", "2024-03-04 08:00", "NULL");
  }
  void TearDown() override {
    if (list) {
      if (frmInputModeLow && gInputController) gInputController->FReportChanged = false;
      list->CloseWindow();
      EXPECT_TRUE(waitFor([this] { return list.isNull(); }));
    }
    EntryWindow::TearDown();
  }

  void header(qint64 id, qint64 org, const char* period, const char* created, const char* accepted, qint64 fin = 2) {
    exec(QStringLiteral("INSERT INTO FORMHEADERS (ID, ID_ORGANIZATION, ID_REPORT, PERIOD, ID_FIN, ORGTYPE, DATECREATE, "
                        "DATEACCEPT) VALUES (%1, %2, 911, '%3', %4, 2, '%5', %6)")
             .arg(id)
             .arg(org)
             .arg(QString::fromLatin1(period))
             .arg(fin)
             .arg(QString::fromLatin1(created), QString::fromLatin1(accepted)));
  }

  TfrmInputModeHigh* openList() {
    list = TfrmInputModeHigh::Open(&host);
    EXPECT_TRUE(qobject_cast<QMdiSubWindow*>(list->parentWidget()));
    return list;
  }
  TDataGrid* grid() { return list->dbgInputModeHigh; }
  // The visible cells of the list, a row per line, joined by "|".
  QStringList shown() {
    QStringList out;
    QAbstractItemModel* m = grid()->model();
    for (int r = 0; r < m->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < m->columnCount(); ++c)
        if (!grid()->isColumnHidden(c)) cells << m->index(r, c).data().toString();
      out << cells.join(QLatin1Char('|'));
    }
    return out;
  }
  qint64 currentId() { return grid()->DataSet()->fieldByName(QStringLiteral("ID")).asInt64(); }
  void select(qint64 id) { ASSERT_TRUE(grid()->DataSet()->locate(QStringLiteral("ID"), Variant(id))); }
  QStringList accepted(qint64 org) {
    return rows(QStringLiteral("SELECT ID, DATEACCEPT FROM FORMHEADERS WHERE ID_ORGANIZATION = %1 ORDER BY ID").arg(org));
  }
  QAction* filterItem(const char* name) { return list->pmInputModeHighFilter->findChild<QAction*>(name); }

  QPointer<TfrmInputModeHigh> list;
};

const QString kOwn = s("0101000100000000|Школа|06.03.2024 11:45||");
const QString kSub = s("0101000100010000|Детский сад|04.03.2024 08:00||10.03.2024 09:00");

}  // namespace

TEST_F(ReportList, ListsTheSubtreesInstitutionsOfThePeriodFiltersAndSearches) {
  openList();
  EXPECT_EQ(list->windowTitle(), s("Ввод (прием отчетов)"));
  EXPECT_EQ(env.session.SubMode, 0);
  QStringList titles;
  for (int c = 0; c < grid()->model()->columnCount(); ++c)
    if (!grid()->isColumnHidden(c)) titles << grid()->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(titles, (QStringList{s("Код учреждения"), s("Наименование учреждения"), s("Дата изменения"),
                                 s("Дата загрузки"), s("Дата принятия")}));
  // one row per institution, the latest dates of its headers; the one
  // outside the subtree never shows
  EXPECT_EQ(shown(), (QStringList{kOwn, kSub}));
  select(501);
  EXPECT_EQ(grid()->DataSet()->fieldByName(QStringLiteral("HEADID")).asInt64(), 71);

  filterItem("miInputModeHighFilterOnlyNotAccepted")->trigger();
  EXPECT_EQ(shown(), QStringList{kOwn});
  filterItem("miInputModeHighFilterAll")->trigger();
  EXPECT_EQ(shown(), (QStringList{kOwn, kSub}));
  EXPECT_TRUE(filterItem("miInputModeHighFilterAll")->isChecked());

  // the search in the selected column, case-insensitive, from the last hit on
  grid()->SetSelectedField(QStringLiteral("OrgName"));
  struct Case {
    const char* text;
    bool found;
    qint64 row;
  };
  select(501);
  for (const Case& c : {Case{"САД", true, kChild}, Case{"нет такого", false, kChild}, Case{"школа", true, 501},
                        Case{"К", true, kChild}, Case{"к", true, 501}}) {
    list->edtSearch->setText(s(c.text));
    QTest::keyClick(list->edtSearch, Qt::Key_Return);
    EXPECT_EQ(currentId(), c.row) << c.text;
    EXPECT_EQ(list->edtSearch->palette().color(QPalette::Base),
              list->palette().color(c.found ? QPalette::Base : QPalette::Highlight))
        << c.text;
  }

  // closing with the filter on leaves the shared dataset unfiltered
  filterItem("miInputModeHighFilterOnlyNotAccepted")->trigger();
  qyv::fb::Dataset* ds = grid()->DataSet();
  ASSERT_TRUE(ds->filtered());
  list->CloseWindow();
  EXPECT_TRUE(waitFor([this] { return list.isNull(); }));
  EXPECT_FALSE(ds->filtered());
  EXPECT_EQ(env.session.SubMode, 255);
}

TEST_F(ReportList, AcceptsAndWithdrawsTheAcceptanceOfTheInstitutionsReportsOfThePeriod) {
  qyv::ScriptedDialogService dialogs;
  openList();
  select(501);
  dialogs.answer(qyv::dbCancel);
  list->tlbtnInputModeHighAccept->click();
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_EQ(dialogs.messages[0].text, s("Принять отчет?"));
  EXPECT_EQ(dialogs.messages[0].defaultButton, qyv::dbOk);
  EXPECT_EQ(accepted(501), (QStringList{"71|", "72|", "73|"}));

  dialogs.answer(qyv::dbOk);
  list->tlbtnInputModeHighAccept->click();
  const QStringList now = accepted(501);
  ASSERT_EQ(now.size(), 3);
  EXPECT_NE(now[0], QStringLiteral("71|"));
  EXPECT_EQ(now[0].section(QLatin1Char('|'), 1), now[1].section(QLatin1Char('|'), 1));
  EXPECT_EQ(now[2], QStringLiteral("73|"));  // another period
  // re-read in place: the row stays current and shows its date
  EXPECT_EQ(currentId(), 501);
  EXPECT_FALSE(grid()->DataSet()->fieldByName(QStringLiteral("DATEACCEPT")).value().toString().isEmpty());
  filterItem("miInputModeHighFilterOnlyNotAccepted")->trigger();
  EXPECT_EQ(shown(), QStringList{});
  filterItem("miInputModeHighFilterAll")->trigger();

  select(501);
  dialogs.answer(qyv::dbOk);
  list->tlbtnInputModeHighAccept->click();
  ASSERT_EQ(dialogs.messages.size(), 3);
  EXPECT_EQ(dialogs.messages[2].text, s("Отменить принятие отчета?"));
  EXPECT_EQ(dialogs.messages[2].defaultButton, qyv::dbOk);
  EXPECT_EQ(accepted(501), (QStringList{"71|", "72|", "73|"}));
  EXPECT_EQ(shown(), (QStringList{kOwn, kSub}));
}

TEST_F(ReportList, CreatesAndOpensReportsInTheEntryWindowAndComesBackToTheInstitution) {
  WriteRegCU(RegKeyRoot, QStringLiteral("Input_LastReport"), QStringLiteral("0"));
  WriteRegCU(RegKeyRoot, QStringLiteral("Input_LastOrgType"), QStringLiteral("2"));
  openList();
  QStringList pickable;
  ModalSteps steps;
  steps.then(QStringLiteral("frmSelectionDialog"), [&pickable](QWidget* w) {
    auto* d = static_cast<TfrmSelectionDialog*>(w);
    pickable << w->windowTitle();
    for (int r = 0; r < d->Grid()->model()->rowCount(); ++r)
      pickable << d->Grid()->model()->index(r, 1).data().toString();
    d->LocateRow(QStringLiteral("ID"), kChild);
    click(w, QStringLiteral("tlbtnChoice"));
  });
  list->tlbtnInputModeHighAdd->click();
  EXPECT_EQ(steps.seen(), QStringList{QStringLiteral("frmSelectionDialog")});
  // the session's institution and its direct subordinates
  EXPECT_EQ(pickable, (QStringList{s("Выбор организации"), s("0101000100000000"), s("0101000100010000")}));
  // the remembered choices are emptied, so the window starts at its first report
  EXPECT_EQ(ReadRegCU(RegKeyRoot, QStringLiteral("Input_LastReport")), QString());
  EXPECT_EQ(ReadRegCU(RegKeyRoot, QStringLiteral("Input_LastOrgType")), QString());
  ASSERT_TRUE(frmInputModeLow);
  EXPECT_EQ(frmInputModeLow->OrgId, kChild);
  EXPECT_EQ(frmInputModeLow->windowTitle(), s("Ввод (прием отчетов) - Детский сад"));

  // back on close: the list re-read and on the institution shown
  select(501);
  frmInputModeLow->tlbtnInputModeLowClose->click();
  ASSERT_TRUE(waitFor([] { return frmInputModeLow.isNull(); }));
  EXPECT_EQ(currentId(), kChild);
  EXPECT_EQ(area->activeSubWindow(), list->parentWidget());

  // Enter opens the current row without touching the remembered choices
  WriteRegCU(RegKeyRoot, QStringLiteral("Input_LastOrgType"), QStringLiteral("2"));
  select(501);
  grid()->setFocus();
  QTest::keyClick(grid(), Qt::Key_Return);
  ASSERT_TRUE(frmInputModeLow);
  EXPECT_EQ(frmInputModeLow->OrgId, 501);
  EXPECT_EQ(ReadRegCU(RegKeyRoot, QStringLiteral("Input_LastOrgType")), QStringLiteral("2"));
  // the entry window goes with the list
  list->CloseWindow();
  EXPECT_TRUE(waitFor([this] { return list.isNull() && frmInputModeLow.isNull(); }));
}

TEST_F(ReportList, DeletesTheInstitutionsReportsOfThePeriodAndShowsTheDatabasesRefusal) {
  exec("CREATE EXCEPTION E_KEEP_HEADERS 'Отчеты учреждения защищены от удаления'");
  exec("CREATE TRIGGER FORMHEADERS_KEEP FOR FORMHEADERS BEFORE DELETE AS BEGIN EXCEPTION E_KEEP_HEADERS; END");
  qyv::ScriptedDialogService dialogs;
  openList();
  select(501);
  dialogs.answer(qyv::dbOk);
  grid()->setFocus();
  QTest::keyClick(grid(), Qt::Key_Delete);
  ASSERT_EQ(dialogs.messages.size(), 2);
  EXPECT_EQ(dialogs.messages[0].text, s("Удалить отчеты?"));
  EXPECT_EQ(dialogs.messages[0].defaultButton, qyv::dbCancel);
  EXPECT_EQ(dialogs.messages[1].caption, s("Ошибка"));
  EXPECT_TRUE(dialogs.messages[1].text.contains(s("Отчеты учреждения защищены от удаления")))
      << dialogs.messages[1].text.toStdString();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORMHEADERS"), QStringLiteral("5"));
  EXPECT_EQ(shown(), (QStringList{kOwn, kSub}));

  exec("DROP TRIGGER FORMHEADERS_KEEP");
  select(501);
  dialogs.answer(qyv::dbCancel);
  list->tlbtnInputModeHighRem->click();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORMHEADERS"), QStringLiteral("5"));
  dialogs.answer(qyv::dbOk);
  list->tlbtnInputModeHighRem->click();
  EXPECT_EQ(dialogs.messages.size(), 4);  // no error this time
  EXPECT_EQ(rows("SELECT ID FROM FORMHEADERS WHERE ID_ORGANIZATION = 501"), QStringList{"73"});
  EXPECT_EQ(shown(), QStringList{kSub});
}

TEST_F(ReportList, AnEmptyPeriodListsNothingAndOnlyCreationWorks) {
  setPeriod(6, 2024);
  qyv::ScriptedDialogService dialogs;
  openList();
  EXPECT_EQ(shown(), QStringList{});
  for (QToolButton* b : {list->tlbtnInputModeHighMod, list->tlbtnInputModeHighRem, list->tlbtnInputModeHighAccept})
    b->click();
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_FALSE(frmInputModeLow);
  // the import window does not exist yet: its button is disabled
  EXPECT_FALSE(list->tlbtnInputModeHighImport->isEnabled());
  ModalSteps steps;
  steps.then(QStringLiteral("frmSelectionDialog"), [](QWidget* w) { click(w, QStringLiteral("tlbtnCancel")); });
  list->tlbtnInputModeHighAdd->click();
  EXPECT_EQ(steps.seen(), QStringList{QStringLiteral("frmSelectionDialog")});
  EXPECT_FALSE(frmInputModeLow);
}

// The connection lost under the open list: the acceptance fails with the
// program's message and leaves the list as shown; a list read in the rest of
// that action is told, never shown as an empty period; the next action
// connects again and lists the reports.
TEST_F(ReportList, ALostConnectionIsToldInsteadOfAnEmptyListAndTheNextActionReadsAgain) {
  qyv::ScriptedDialogService dialogs;
  openList();
  ASSERT_EQ(shown(), (QStringList{kOwn, kSub}));
  QString error;
  ASSERT_TRUE(schematest::dropConnection(env.dm, &error)) << error.toStdString();

  select(501);
  dialogs.answer(qyv::dbOk);
  list->tlbtnInputModeHighAccept->click();
  ASSERT_EQ(dialogs.messages.size(), 2);
  EXPECT_EQ(dialogs.messages[0].text, s("Принять отчет?"));
  EXPECT_EQ(dialogs.messages[1].caption, s("Ошибка"));
  const QString lost = dialogs.messages[1].text;
  EXPECT_TRUE(lost.startsWith(TdmDB::ConnectionLostText + QStringLiteral("\r\r"))) << lost.toStdString();
  EXPECT_EQ(shown(), (QStringList{kOwn, kSub}));

  list->RefreshOrgList();
  ASSERT_EQ(dialogs.messages.size(), 3);
  EXPECT_EQ(dialogs.messages[2].text, lost);

  QApplication::processEvents();  // the action has ended
  list->RefreshOrgList();
  EXPECT_EQ(dialogs.messages.size(), 3);
  EXPECT_EQ(shown(), (QStringList{kOwn, kSub}));
  EXPECT_EQ(accepted(501), (QStringList{"71|", "72|", "73|"})) << "nothing was accepted";
}

// The database server stopped under the open list: the institution picker of
// "Создание" and both filters say so with the lost-connection message the
// first time; no picker opens, and the list keeps its rows and its filter.
TEST_F(ReportList, WithTheServerStoppedThePickerAndTheFiltersTellTheLossAndKeepTheList) {
  qyvtest::FbServer server;
  ASSERT_NO_FATAL_FAILURE(moveIntoServer(server, QStringLiteral("list.fdb")));
  openList();
  ASSERT_EQ(shown(), (QStringList{kOwn, kSub}));
  const struct {
    const char* what;
    const char* before;  // the filter item chosen while the server answers
    std::function<void()> act;
    QStringList rows;
    const char* checked;
  } cases[] = {
      {"Создание: Выбор организации", "miInputModeHighFilterAll", [&] { list->tlbtnInputModeHighAdd->click(); },
       {kOwn, kSub}, "miInputModeHighFilterAll"},
      {"Непринятые отчеты", "miInputModeHighFilterAll",
       [&] { filterItem("miInputModeHighFilterOnlyNotAccepted")->trigger(); }, {kOwn, kSub}, "miInputModeHighFilterAll"},
      {"Все отчеты", "miInputModeHighFilterOnlyNotAccepted", [&] { filterItem("miInputModeHighFilterAll")->trigger(); },
       {kOwn}, "miInputModeHighFilterOnlyNotAccepted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    filterItem(c.before)->trigger();
    server.stop();
    QApplication::processEvents();  // the user's next action
    env.dialogs.messages.clear();
    {
      UnwantedWindows pickers;
      c.act();
      EXPECT_EQ(pickers.opened(), QStringList());
    }
    ASSERT_EQ(env.dialogs.messages.size(), 1);
    EXPECT_EQ(env.dialogs.messages[0].caption, s("Ошибка"));
    EXPECT_TRUE(env.dialogs.messages[0].text.startsWith(TdmDB::ConnectionLostText + s("\r\r")))
        << env.dialogs.messages[0].text.toStdString();
    EXPECT_TRUE(env.dialogs.messages[0].text.contains(s("\r\rПодробности: "))) << "the engine's text follows";
    EXPECT_EQ(shown(), c.rows);
    EXPECT_TRUE(filterItem(c.checked)->isChecked());
    QString error;
    ASSERT_TRUE(server.startAgain(&error)) << error.toStdString();
    QApplication::processEvents();
    ASSERT_TRUE(env.dm.CheckReadable()) << "connected again by the next action";
  }
}
