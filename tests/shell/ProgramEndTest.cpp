// The end of the program when the system asks for it (SIGTERM to the real
// program, a child of the test, on a database of the test's own server), and
// the question when a lost database connection cannot be had again.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

#include "ServerFixture.h"
#include "platform/fb/Dataset.h"
#include "platform/instance/SingleInstance.h"

namespace {

class ProgramEnd : public ServerStart {
 public:
  void TearDown() override {
    if (child.state() != QProcess::NotRunning) {
      child.kill();
      child.waitForFinished(30000);
    }
    ServerStart::TearDown();
  }

  void startProgram(const QString& file) {
    child.setProgram(QStringLiteral(QYV_PROGRAM_DIR "/qyv"));
    child.setArguments({QStringLiteral("-nologo"), QStringLiteral("-noupd"), QStringLiteral("-disableautoupdate"),
                        QStringLiteral("-base") + server.databaseName(file)});
    child.setWorkingDirectory(dir);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    ASSERT_TRUE(child.waitForStarted(30000)) << child.errorString().toStdString();
  }

  // Rows the server's monitoring shows for the program's attachment, through
  // a connection of the test's own (a fresh snapshot each time).
  int monitored(const QString& where) {
    try {
      qyv::fb::Database db;
      db.setDatabaseName(dmDB->IBDatabaseMain.databaseName());
      db.setPassword(server.password());
      db.open();
      qyv::fb::Transaction t(QString(), &db, true);
      qyv::fb::Dataset ds(QString(), &db, &t);
      ds.setSql(QStringLiteral("SELECT A.MON$ATTACHMENT_ID FROM MON$ATTACHMENTS A "
                               "LEFT JOIN MON$STATEMENTS S ON S.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID "
                               "WHERE A.MON$REMOTE_PID = :PID AND ") +
                where);
      ds.setParam(QStringLiteral("PID"), qyv::Variant(qint64(child.processId())));
      ds.open();
      return ds.recordCount();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      return -1;
    }
  }
  bool waitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(120000);  // the program's start on a loaded machine
    while (!deadline.hasExpired()) {
      if (condition()) return true;
      if (child.state() == QProcess::NotRunning) return false;
      child.waitForFinished(50);
    }
    return false;
  }

  // SIGTERM, and the end it brings: the exit code, or -1 when the program
  // did not end within the bound.
  int terminate(qint64* ms) {
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(child.processId()), SIGTERM);
    const bool ended = child.waitForFinished(5000);
    *ms = clock.elapsed();
    if (!ended || child.exitStatus() != QProcess::NormalExit) return -1;
    return child.exitCode();
  }

  QProcess child;
};

}  // namespace

// At the login window and at the main window (a question of its own open):
// the program ends at once with exit code 0, detached from the database, its
// single-instance lock released, so that the next start is the first one.
TEST_F(ProgramEnd, SigtermEndsTheProgramCleanlyAtTheLoginAndTheMainWindow) {
  createDatabase(QStringLiteral("end.fdb"));
  const QString exe = QFileInfo(QStringLiteral(QYV_PROGRAM_DIR "/qyv")).canonicalFilePath();
  const qint64 admin = dmDB->Users_GetIdByName(QStringLiteral("admin")).toLongLong();
  ASSERT_GT(admin, 0) << dmDB->GetLastError().toStdString();
  struct Round {
    const char* window;
    bool remembered;
  } rounds[] = {{"login", false}, {"main", true}};
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.window);
    setCU(QStringLiteral("DefaultUser"), r.remembered ? QString::number(admin) : QStringLiteral("-1"));
    ASSERT_TRUE(TAppControl::WriteProtected(QStringLiteral("DefaultPsw"),
                                            r.remembered ? QStringLiteral("qyv-admin-1") : QString()));
    setCU(QStringLiteral("LastPrgVersion"), QString());
    startProgram(QStringLiteral("end.fdb"));
    if (r.remembered) {
      // The start has come to its end: the version seen is recorded.
      ASSERT_TRUE(waitFor([this] { return !cu(QStringLiteral("LastPrgVersion")).isEmpty(); }));
    } else {
      // The users' table was checked: the login window comes next.
      ASSERT_TRUE(waitFor([this] {
        return monitored(QStringLiteral("S.MON$SQL_TEXT CONTAINING 'USERPASSWORD, MODE FROM USERS'")) > 0;
      }));
    }
    qint64 ms = 0;
    EXPECT_EQ(terminate(&ms), 0) << ms << " ms";
    EXPECT_LT(ms, 5000);
    EXPECT_EQ(monitored(QStringLiteral("1 = 1")), 0) << "the database is detached";
    EXPECT_FALSE(QFile::exists(qyv::SingleInstance::lockPath(exe))) << "the lock is released";
    qyv::SingleInstance next(exe);
    EXPECT_TRUE(next.start(false)) << "a second start is the first one";
  }
}

// The server stays away under a connected program: the next action asks
// "Повторить" / "Закрыть программу"; the first tries again, the second ends
// the program without further questions.
TEST_F(ProgramEnd, AConnectionThatCannotBeHadAgainOffersToTryAgainOrToClose) {
  createDatabase(QStringLiteral("away.fdb"));
  dmDB->OnReconnectFailed = &TAppControl::AskReconnect;
  int ended = 0;
  const auto savedEnd = TAppControl::EndWithoutAsking;
  TAppControl::EndWithoutAsking = [&ended] { ++ended; };
  server.stop();
  qyv::ScriptedDialogService d;
  d.answer(qyv::dbOk);
  d.answer(qyv::dbCancel);
  const auto one = [] { return dmDB->ExecCommand(qyv::Variant(-1), QStringLiteral("SELECT 1 FROM RDB$DATABASE")).toInt(); };
  EXPECT_EQ(one(), -1);  // meets the loss
  EXPECT_TRUE(d.messages.isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(one(), -1);
  TAppControl::EndWithoutAsking = savedEnd;
  ASSERT_EQ(d.messages.size(), 2);
  for (const qyv::MessageRequest& m : d.messages) {
    EXPECT_EQ(m.caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(m.text.startsWith(TdmDB::ConnectionLostText + QStringLiteral(", восстановить его не удалось")))
        << m.text.toStdString();
    EXPECT_EQ(m.buttonTexts, (QStringList{QStringLiteral("Повторить"), QStringLiteral("Закрыть программу")}));
    EXPECT_EQ(m.defaultButton, qyv::dbOk);
  }
  EXPECT_EQ(ended, 1);
  dmDB->OnReconnectFailed = nullptr;
}
