// The administration windows when the database server stops under an
// administrator's session: every institution picker and every filter of the
// report manager says so with the lost-connection message the first time;
// no picker opens, and the report manager keeps its rows.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>

#include "AdminFixture.h"
#include "FbServer.h"
#include "ModalSteps.h"
#include "core/DBManager.h"
#include "core/NoDropDown.h"
#include "shell/OtchManager.h"
#include "shell/RekvSetting.h"

using namespace admintest;

namespace {

// Runs the administration windows against a database copy on a server of the test's own, so the
// test can stop that server and start it again.
class StoppedServer : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    // The seeding below needs the base fixture, so it stops if the base setup failed fatally.
    if (HasFatalFailure()) return;
    const qint64 school = addOrganization(QStringLiteral("0101000000000000"), QStringLiteral("Школа"));
    const qint64 college = addOrganization(QStringLiteral("0102000000000000"), QStringLiteral("Колледж"));
    const qint64 report = addReport(QStringLiteral("127"), QStringLiteral("0503127"));
    // Report headers take a day number, not a QDate.
    const double march = qyv::Variant::dayNumberOf(QDate(2016, 3, 1));
    // One header for each institution, so the report manager starts with two rows.
    dmDB->FormHeaders_Syn(school, report, march, 1, 2);
    dmDB->FormHeaders_Syn(college, report, march, 1, 2);
    // The copy goes to a server of the test's own.
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const QString copy = env->database();
    // The working database is disconnected before its file is copied, so the copy is taken from a
    // closed file.
    ASSERT_TRUE(env->dm.DisconnectDB());
    ASSERT_TRUE(QFile::copy(copy, server.folder() + QStringLiteral("/admin.fdb")));
    // From here on, the data module talks to the copy on the test's server, under that server's
    // password.
    env->dm.IBDatabaseMain.setDatabaseName(server.databaseName(QStringLiteral("admin.fdb")));
    env->dm.SetDBAdminPassword(server.password());
    ASSERT_TRUE(env->dm.ConnectDB()) << env->dm.GetLastError().toStdString();
  }

 public:
  // Stops the server under the open window, runs the user's action and
  // expects the loss told once and no picker opened; then starts the server
  // again and has the connection back.
  void expectLossTold(const std::function<void()>& act) {
    // The server stops while the window stays open on a live connection.
    server.stop();
    // Pending events run before the user's action is simulated.
    QApplication::processEvents();  // the user's next action
    // Messages from before the loss are dropped, so only those caused by the action are counted.
    takeMessages();
    {
      // Records any window that opens during the action; each case expects none.
      UnwantedWindows pickers;
      act();
      EXPECT_EQ(pickers.opened(), QStringList());
    }
    const QStringList told = takeMessages();
    // The loss must be reported exactly once, not once for each failing query.
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
    // The message opens with the shared lost-connection text, followed by two carriage returns and
    // the engine's details.
    EXPECT_TRUE(told[0].startsWith(TdmDB::ConnectionLostText + QStringLiteral("\r\r"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("\r\rПодробности: "))) << "the engine's text follows";
    QString error;
    // The server restarts on the same database, and the next action must reconnect.
    ASSERT_TRUE(server.startAgain(&error)) << error.toStdString();
    QApplication::processEvents();
    EXPECT_TRUE(env->dm.CheckReadable()) << "connected again by the next action";
  }

  // The report manager's rows, read from its organization name column.
  QStringList managerRows() { return column(frmOtchManager->Grid(), QStringLiteral("OrgName")); }

  qyvtest::FbServer server;
};

}  // namespace

// Each case opens its window, stops the server under it, and expects one lost-connection message
// and no picker.
TEST_F(StoppedServer, EveryPickerAndFilterTellsTheLossAndNoneOpensEmpty) {
  const struct {
    const char* what;
    std::function<void(StoppedServer&)> run;
  } cases[] = {
      {"institution of the requisites",
       [](StoppedServer& t) {
         TfrmRekvSetting frm;
         runModal(&frm, [&](QWidget* w) {
           t.expectLossTold([&] { child<TNoDropDownBox>(w, QStringLiteral("cbDefaultOrganization"))->showPopup(); });
         });
       }},
      {"institution of a stored report's header",
       [](StoppedServer& t) {
         runModal(frmOtchManager, [&](QWidget*) {
           // Return on the school's header row opens the header dialog set up just above.
           ASSERT_TRUE(clickRow(frmOtchManager->Grid(), QStringLiteral("OrgName"), QStringLiteral("Школа")));
           whenModal(QStringLiteral("frmFormHeaderMod"), [&](QWidget* d) {
             t.expectLossTold([&] { child<TNoDropDownBox>(d, QStringLiteral("cbOrganization"))->showPopup(); });
             // The dialog is cancelled, so no change to the header is attempted.
             click(d, QStringLiteral("btnCancel"));
           });
           key(frmOtchManager->Grid(), Qt::Key_Return);
         });
       }},
      {"report manager: by the typed values",
       [](StoppedServer& t) {
         runModal(frmOtchManager, [&](QWidget* w) {
           const QStringList both = t.managerRows();
           ASSERT_EQ(both.size(), 2);
           t.expectLossTold([&] { child<QAction>(w, QStringLiteral("miByValues"))->trigger(); });
           // The failed filter switch keeps the rows already shown.
           EXPECT_EQ(t.managerRows(), both);
           // The checked filter stays on all reports, since the switch did not succeed.
           EXPECT_TRUE(child<QAction>(w, QStringLiteral("miAllReports"))->isChecked());
         });
       }},
      {"report manager: all reports",
       [](StoppedServer& t) {
         runModal(frmOtchManager, [&](QWidget* w) {
           // The reverse case first switches to filtering by typed values and narrows the rows to
           // the school.
           child<QAction>(w, QStringLiteral("miByValues"))->trigger();
           QLineEdit* e = child<QLineEdit>(frmOtchManager->Grid(), QStringLiteral("edtFilterOrgName"));
           e->setText(QStringLiteral("Школа"));
           key(e, Qt::Key_Return);
           ASSERT_EQ(t.managerRows(), QStringList{QStringLiteral("Школа")});
           t.expectLossTold([&] { child<QAction>(w, QStringLiteral("miAllReports"))->trigger(); });
           EXPECT_EQ(t.managerRows(), QStringList{QStringLiteral("Школа")});
           // The switch back to all reports failed, so filtering by values stays checked.
           EXPECT_TRUE(child<QAction>(w, QStringLiteral("miByValues"))->isChecked());
           // With the server running again, the filter is reset to all reports.
           child<QAction>(w, QStringLiteral("miAllReports"))->trigger();
         });
       }},
  };
  // The cases share one fixture, so each must leave the server running for the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.run(*this);
  }
}
