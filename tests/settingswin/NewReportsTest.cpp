// The new-reports check over the real database and the fake exchange
// server: which server files make a notice, and when a check waits.
#include <QDir>

#include "SchemaFixture.h"
#include "SettingsWinFixture.h"
#include "TestSupport.h"
#include "core/DBManager.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "shell/DmShellData.h"

using namespace settingswin;

namespace {

const QString kSuperior = QStringLiteral("0101000000000000");
const QString kSubordinate = QStringLiteral("0101000100000000");
// This is the folder the check lists: the session institution's code, then the year and month of
// the session's period.
const QString kFolder = QStringLiteral("0101000000000000/202603");
// The fake server gives this date to every file; the import dates in the rows are set relative to
// it.
const QDateTime kFileDate(QDate(2026, 3, 10), QTime(12, 0, 0));

class NewReports : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString dir = qyvtest::freshDir(QStringLiteral("prog"));
    gAppExeName = dir + QStringLiteral("/qyv");
    // Keeps the program's settings inside the test's own folder.
    qputenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/config")).toUtf8());
    env = std::make_unique<schematest::Env>();
    QString error;
    ASSERT_TRUE(env->openCopy(&error)) << error.toStdString();
    data = std::make_unique<TDmShellData>();
    gShellData = data.get();
    gUtils = new TUtils;
    gHTTPManager = new THTTPManager;
    server = std::make_unique<qyvtest::FakeExchangeServer>();
    superior = addOrganization(kSuperior, QStringLiteral("Управление образования"));
    subordinate = addOrganization(kSubordinate, QStringLiteral("Школа №1"));
    // Mode 2 with an interval of 30 makes the main window create the check timer. In mode 1, or
    // with interval 0, it is not created.
    TSession& s = env->session;
    s.User = QStringLiteral("petrov");
    s.Mode = 2;
    s.SubMode = 255;
    s.OrganizationId = superior;
    s.MonthStr = QStringLiteral("03");
    s.YearStr = QStringLiteral("2026");
    s.UpdateOtchInterval = 30;
    s.ServerHost = server->baseUrl();
  }
  // Undoes SetUp in reverse: the main window goes first, and the environment with its connection
  // goes last.
  void TearDown() override {
    frm.reset();
    qyv::setMainForm(nullptr);
    server.reset();
    delete gHTTPManager;
    gHTTPManager = nullptr;
    delete gUtils;
    gUtils = nullptr;
    gShellData = nullptr;
    data.reset();
    env.reset();
  }

  // This uses EXPECT, since ASSERT cannot be used in a function returning a value. A failed add
  // still returns what Organizations_Add gave, and the test goes on.
  static qint64 addOrganization(const QString& code, const QString& name) {
    const qint64 id = dmDB->Organizations_Add(code, name, name, QString(), 2, QString(), QString());
    EXPECT_GT(id, 0) << dmDB->GetLastError().toStdString();
    return id;
  }
  // The subordinate's report of March 2026, made at that moment.
  void reportMade(const QDateTime& at) {
    // Files a report header of the subordinate for the period starting 1 March 2026 and stamps it
    // with the moment given. A stamp 3 s after or 4 s before the file's date counts as imported;
    // one an hour before does not.
    const qint64 report = dmDB->Catalog_Add(QStringLiteral("REPORTS"), QStringLiteral("0503127"),
                                            QStringLiteral("Отчет об исполнении бюджета"), QString(), 0, 0, -1);
    ASSERT_GT(report, 0) << dmDB->GetLastError().toStdString();
    const qint64 h = dmDB->FormHeaders_Syn(subordinate, report, qyv::Variant::dayNumberOf(QDate(2026, 3, 1)), 1, 2);
    ASSERT_GT(h, 0) << dmDB->GetLastError().toStdString();
    ASSERT_NE(dmDB->FormHeaders_SetDates(h, qyv::Variant::dayNumberOf(at), -1, -1), -1);
  }

  void openMain() {
    frm = std::make_unique<TfrmMain>();
    qyv::setMainForm(frm.get());
    frm->Initialized = true;
    frm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    // The counter exists before ApplyUserMode creates the timer, so the first run's notice is not
    // missed.
    notices = std::make_unique<MessageCounter>(frm.get(), qyv::WM_NEWREPORTSHINT);
    frm->ApplyUserMode();
  }
  // Waits until the check has run once (its timer then waits the full
  // interval again) and its message has arrived.
  bool checked() {
    // The first run comes after 500 ms. Once the interval reads 30 × 60000 ms, the run has ended
    // and rearmed.
    const bool ran = waitFor([this] {
      TThreadedTimer* t = frm->UpdateOtchTimer();
      return t && t->Enabled() && t->Interval() == 30u * 60000u;
    });
    // Delivers the notice the run posted, so the counter sees it.
    QCoreApplication::sendPostedEvents(frm.get());
    return ran;
  }
  int listings() const { return server->requests(QStringLiteral("/QYV/filelist.php")).size(); }

  std::unique_ptr<schematest::Env> env;
  std::unique_ptr<TDmShellData> data;
  std::unique_ptr<qyvtest::FakeExchangeServer> server;
  std::unique_ptr<TfrmMain> frm;
  std::unique_ptr<MessageCounter> notices;
  qint64 superior = 0, subordinate = 0;
};

// For example, fileOf(kSubordinate) is "0101000000000000/202603/0101000100000000_202603.xml.zip".
QString fileOf(const QString& code) { return kFolder + QLatin1Char('/') + code + QStringLiteral("_202603.xml.zip"); }

}  // namespace

// One notice for a file of a known subordinate that is not imported; none
// for an imported one, an unknown institution or a name without a code.
TEST_F(NewReports, OneNoticeForANewFileOfASubordinate) {
  struct Row {
    const char* name;
    QStringList files;
    QDateTime reportMade;  // invalid: none
    QByteArray listPage;   // the server's list as it is, when not empty
    int notices;
    bool unreachable = false;
  } rows[] = {
      {"new file", {fileOf(kSubordinate)}, {}, {}, 1},
      {"imported from this file", {fileOf(kSubordinate)}, kFileDate.addSecs(3), {}, 0},
      {"imported within 5 seconds before the file", {fileOf(kSubordinate)}, kFileDate.addSecs(-4), {}, 0},
      {"file newer than the import", {fileOf(kSubordinate)}, kFileDate.addSecs(-3600), {}, 1},
      {"unknown institution", {fileOf(QStringLiteral("0101009900000000"))}, {}, {}, 0},
      {"no code in the name", {kFolder + QStringLiteral("/readme_202603.txt")}, {}, {}, 0},
      {"unknown first, then new", {fileOf(QStringLiteral("0100999900000000")), fileOf(kSubordinate)}, {}, {}, 1},
      {"two new files, one notice", {fileOf(kSuperior), fileOf(kSubordinate)}, {}, {}, 1},
      {"date that does not read", {},
       {},
       "<html><head><title>nrdn_dir</title></head><body>0101000100000000_202603.xml.zip=31.02.2026 25:61:00=10"
       "</body></html>",
       1},
      {"server in maintenance", {fileOf(kSubordinate)}, {}, {}, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    for (const QString& f : r.files) server->putFile(f, "PK", kFileDate);
    // A raw list page replaces the generated one. In the row that uses it the date does not read,
    // and the file still gives a notice.
    if (!r.listPage.isEmpty()) server->setScriptReply(QStringLiteral("filelist.php"), r.listPage);
    if (r.reportMade.isValid()) reportMade(r.reportMade);
    // In maintenance the server gets no listing request and no notice comes.
    server->setMaintenance(r.unreachable);
    openMain();
    ASSERT_TRUE(frm->UpdateOtchTimer());
    EXPECT_EQ(frm->UpdateOtchTimer()->Interval(), 500u);
    ASSERT_TRUE(checked());
    const auto lists = server->requests(QStringLiteral("/QYV/filelist.php"));
    ASSERT_EQ(lists.size(), r.unreachable ? 0 : 1);
    if (!lists.isEmpty())
      EXPECT_EQ(lists[0].query.value(QStringLiteral("dirname")), kFolder) << "the institution's period folder";
    // Two new files still give a single notice, and the balloon under the import button follows
    // the count.
    EXPECT_EQ(notices->count, r.notices);
    EXPECT_EQ(BalloonShown(frm->ImportButton()), r.notices > 0);
    // The timer goes on, whatever the run found.
    const int asked = server->requests().size();
    // Shortening the interval must bring another request, even after a run that could not reach
    // the server.
    frm->UpdateOtchTimer()->SetInterval(50);
    EXPECT_TRUE(waitFor([&] { return server->requests().size() > asked; }));
  }
}

// Report preparation (mode 1) with an interval, and interval 0 in modes 0 and 2, all leave the
// window without a check timer.
TEST_F(NewReports, NoCheckInReportPreparationOrWithIntervalZero) {
  const struct {
    int mode;
    int interval;
  } rows[] = {{1, 30}, {0, 0}, {2, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.mode << "/" << r.interval);
    TearDown();
    SetUp();
    env->session.Mode = std::uint8_t(r.mode);
    env->session.UpdateOtchInterval = r.interval;
    openMain();
    EXPECT_FALSE(frm->UpdateOtchTimer());
  }
}

// A check that comes due while a transfer or a batch write is running waits
// for its next turn, and runs once the work has ended.
TEST_F(NewReports, ACheckWaitsForATransferOrABatchWrite) {
  struct Row {
    const char* name;
    bool transfer;
  } rows[] = {{"transfer", true}, {"batch write", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    server->putFile(fileOf(kSubordinate), "PK", kFileDate);
    openMain();
    int ticks = 0;
    // Wraps the timer's handler to count ticks, while each tick still runs the original check.
    const TThreadedTimer::TTimerEvent check = frm->UpdateOtchTimer()->OnTimer();
    frm->UpdateOtchTimer()->SetOnTimer([&ticks, check](QObject* s) {
      ++ticks;
      check(s);
    });
    // The check comes due twice while the work goes on.
    auto duringWork = [&] {
      // Two ticks pass with no listing and the interval still at 500 ms, so each due check was
      // skipped rather than run.
      EXPECT_TRUE(waitFor([&] { return ticks >= 2; }));
      EXPECT_EQ(listings(), 0);
      EXPECT_EQ(frm->UpdateOtchTimer()->Interval(), 500u) << "the turn was skipped, not used";
    };
    if (r.transfer) {
      // The server asks for its password: the transfer waits in the prompt.
      server->requireHttpAuth(QStringLiteral("u"), QStringLiteral("p"));
      // With authentication required, FileRead waits in this prompt with the manager busy while
      // the ticks come. The answer given then lets the transfer finish.
      gHTTPManager->SetCredentialsPrompt([&](const THTTPCredentialsRequest&) {
        EXPECT_TRUE(gHTTPManager->IsBusy());
        duringWork();
        return std::optional<THTTPCredentials>(THTTPCredentials{QStringLiteral("u"), QStringLiteral("p")});
      });
      gHTTPManager->FileRead(QStringLiteral("update/prgversion"));
    } else {
      // Holding the execute transaction open, with its start and end left to the caller, stands
      // for a batch write.
      dmDB->NoStartEndTransaction = true;
      dmDB->IBTransactionExecute.start();
      duringWork();
      dmDB->IBTransactionExecute.commit();
      dmDB->NoStartEndTransaction = false;
    }
    // Once the work has ended the check runs, giving one listing and one notice.
    ASSERT_TRUE(checked());
    EXPECT_EQ(listings(), 1);
    EXPECT_EQ(notices->count, 1);
  }
}
