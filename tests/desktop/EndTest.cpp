// The end of the real program by SIGTERM (what a logout, a shutdown and
// kill send) at moments spread over its run: it ends within 5 s with exit
// code 0, its attachment detached before the engine goes down (the engine's
// log says nothing of open connections), its lock released, and the next
// start works.
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <functional>

#include "ProgramFixture.h"
#include "TestSupport.h"

namespace desktop {
namespace {

class End : public ProgramFixture {
 protected:
  // Rounds of: a start, the moment reached, a random while of up to
  // spreadMs, SIGTERM. The figures go into the test's properties.
  void endRounds(int rounds, User user, const std::function<bool(qint64 pid)>& reach, int spreadMs) {
    const EngineLog log(engineLog());
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    qint64 longest = 0;
    int clean = 0;
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      remember(user);
      const qint64 pid = start();
      ASSERT_TRUE(reach(pid)) << "the moment is not reached: " << screen();
      QThread::msleep(random.bounded(spreadMs + 1));
      qint64 ms = 0;
      const int rc = terminate(&ms);
      EXPECT_EQ(rc, 0) << ms << " ms";
      EXPECT_LT(ms, 5000);
      if (program.state() != QProcess::NotRunning) {
        // How long it takes after all, and never a round on a running program.
        QElapsedTimer late;
        late.start();
        const bool ended = program.waitForFinished(60000);
        ADD_FAILURE() << (ended ? "ended " + std::to_string(ms + late.elapsed()) + " ms after the signal"
                                : std::string("still running a minute after the signal"));
        if (!ended) {
          program.kill();
          program.waitForFinished(10000);
        }
      }
      EXPECT_FALSE(QFile::exists(lockFile())) << "the lock is released";
      longest = qMax(longest, ms);
      if (rc == 0 && ms < 5000) ++clean;
    }
    // The next start works after the last end too.
    remember(User::Admin);
    start();
    EXPECT_TRUE(mainWindow()) << "the start after the ends";
    qint64 ms = 0;
    EXPECT_EQ(terminate(&ms), 0);
    RecordProperty("rounds", rounds);
    RecordProperty("clean_ends", clean);
    RecordProperty("longest_end_ms", int(longest));
    std::printf("%s: %d of %d ended within 5 s with code 0, the longest in %lld ms\n",
                ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name(), clean, rounds, longest);
    if (log.readable()) {
      EXPECT_FALSE(log.added().contains(QStringLiteral("Shutting down the server with")))
          << log.added().toStdString();
    } else {
      std::printf("the engine's log cannot be read here\n");
    }
  }

  bool loginWindow(qint64 pid) { return bool(desk().waitForWindow(QStringLiteral("Вход в систему"), pid, 120000)); }

  // The preparer's entry window on its first report, a figure typed into
  // the current cell and not saved.
  bool editedReport() {
    const std::optional<Window> main = mainWindow();
    if (!main) return false;
    if (!openEntryWindow(*main)) return false;
    desk().type(QStringLiteral("12345"));
    desk().keys({QStringLiteral("Return")});
    return true;
  }
};

using EndAtTheStart = End;
using EndAtTheLogin = End;
using EndAtTheMainWindow = End;
using EndWithUnsavedEdits = End;
using EndDuringASave = End;

}  // namespace

// Anywhere in the start, up to its main window.
TEST_F(EndAtTheStart, WithinFiveSeconds) {
  // How long the start takes up to the main window on this machine.
  remember(User::Admin);
  QElapsedTimer clock;
  clock.start();
  start();
  ASSERT_TRUE(mainWindow());
  const int span = int(clock.elapsed());
  qint64 ms = 0;
  ASSERT_EQ(terminate(&ms), 0);
  // The moments begin with the program's own code: while the system's
  // loader maps its libraries nothing of it runs, and a signal ends the
  // process as it ends any other.
  endRounds(10, User::Admin, [](qint64 pid) { return waitFor([pid] { return endSignalsTaken(pid); }, 60000, 1); },
            span);
}

// The message of an update cut short, shown before anything else: answered
// by the end, the start goes no further.
TEST_F(EndAtTheStart, AtTheMessageOfAnUpdateCutShort) {
  const QString dir = programDir() + QLatin1Char('/');
  ASSERT_TRUE(qyvtest::writeFile(dir + QStringLiteral("left-by-update.tmp"), "x"));
  ASSERT_TRUE(qyvtest::writeFile(dir + QStringLiteral("Qyvpatch.journal"), "QYVPATCH 1\nN left-by-update.tmp\n"));
  remember(User::Admin);
  const qint64 pid = start();
  ASSERT_TRUE(desk().waitForWindow(QStringLiteral("Сообщение"), pid)) << screen();
  qint64 ms = 0;
  EXPECT_EQ(terminate(&ms), 0);
  EXPECT_LT(ms, 5000);
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("left-by-update.tmp"))) << "the update was undone";
}

TEST_F(EndAtTheLogin, WithinFiveSeconds) {
  endRounds(10, User::Nobody, [this](qint64 pid) { return loginWindow(pid); }, 1000);
}

TEST_F(EndAtTheMainWindow, WithinFiveSeconds) {
  endRounds(10, User::Admin, [this](qint64) { return bool(mainWindow()); }, 1000);
}

TEST_F(EndWithUnsavedEdits, WithinFiveSeconds) {
  endRounds(10, User::Preparer, [this](qint64) { return editedReport(); }, 1000);
}

// The entry window closed with its edits, "Сохранить отчет?" answered "Да":
// the end comes while the report is written.
TEST_F(EndDuringASave, WithinFiveSeconds) {
  endRounds(10, User::Preparer, [this](qint64 pid) {
    if (!editedReport()) return false;
    // A key lost on the loaded machine while the grid still ended the edit
    // is sent again to the main window, the entry window its active child.
    std::optional<Window> question;
    for (int attempt = 0; attempt < 4 && !question; ++attempt) {
      if (attempt > 0)
        if (const std::optional<Window> main = mainWindow()) desk().activate(main->id);
      desk().keys({QStringLiteral("ctrl+w")});
      question = desk().waitForWindow(QStringLiteral("Вопрос"), pid, 15000);
    }
    if (!question) return false;
    desk().activate(question->id);
    desk().keys({QStringLiteral("Return")});
    return true;
  }, 1000);
}

}  // namespace desktop
