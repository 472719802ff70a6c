// A second start of the real program while the first one does not answer
// (stopped by SIGSTOP): it says so within seconds and offers to end the
// first or to wait for it.
#include <QElapsedTimer>

#include <csignal>

#include "ProgramFixture.h"

namespace desktop {
namespace {

const QString kNotAnswering = QStringLiteral("Программа уже запущена");

class SecondStart : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    if (HasFatalFailure()) return;
    remember(User::Admin);
    start();
    first = mainWindow();
    ASSERT_TRUE(first) << screen();
    ::kill(pid_t(program.processId()), SIGSTOP);
  }
  void TearDown() override {
    if (second.state() != QProcess::NotRunning) {
      second.kill();
      second.waitForFinished(30000);
    }
    if (program.state() != QProcess::NotRunning) ::kill(pid_t(program.processId()), SIGCONT);
    ProgramFixture::TearDown();
  }

  // The second start up to its question; the time it took.
  std::optional<Window> startSecond(qint64* ms) {
    QElapsedTimer clock;
    clock.start();
    second.setProgram(program.program());
    second.setArguments(program.arguments());
    second.setProcessEnvironment(environment());
    second.setWorkingDirectory(program.workingDirectory());
    endWithTest(second);
    second.start();
    EXPECT_TRUE(second.waitForStarted(30000));
    std::optional<Window> question = desk().waitForWindow(kNotAnswering, second.processId(), 60000);
    *ms = clock.elapsed();
    return question;
  }

  std::optional<Window> first;
  QProcess second;
};

}  // namespace

// "Завершить": the first ends as it ends by SIGTERM, the second goes on to
// its main window.
TEST_F(SecondStart, EndsTheFirstThatDoesNotAnswer) {
  const EngineLog log(engineLog());
  qint64 ms = 0;
  const std::optional<Window> question = startSecond(&ms);
  ASSERT_TRUE(question) << screen();
  RecordProperty("message_ms", int(ms));
  std::printf("the message of the second start came after %lld ms\n", ms);
  EXPECT_LT(ms, 10000);
  desk().saveScreenshot(QStringLiteral("second-start"));
  desk().activate(question->id);
  // "Подождать" is the default; "Завершить" stands before it.
  desk().keys({QStringLiteral("shift+Tab"), QStringLiteral("Return")});
  ASSERT_TRUE(program.waitForFinished(15000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  std::optional<Window> main;
  ASSERT_TRUE(waitFor([&] {
    for (const Window& w : desk().stacking())
      if (w.pid == second.processId() && w.title.startsWith(QStringLiteral("ЖЫВ - Пользователь: "))) main = w;
    return main.has_value();
  }, 120000, 100)) << screen();
  ::kill(pid_t(second.processId()), SIGTERM);
  ASSERT_TRUE(second.waitForFinished(5000));
  EXPECT_EQ(second.exitCode(), 0);
  if (log.readable()) {
    EXPECT_FALSE(log.added().contains(QStringLiteral("Shutting down the server with")));
  }
}

// "Подождать": once the first answers again it is brought forward and the
// second start ends.
TEST_F(SecondStart, WaitsForTheFirstToAnswer) {
  qint64 ms = 0;
  const std::optional<Window> question = startSecond(&ms);
  ASSERT_TRUE(question) << screen();
  ::kill(pid_t(program.processId()), SIGCONT);
  // The first, running again, takes up the second's call and comes forward,
  // perhaps after the question was activated: answer until it is heard.
  bool answered = false;
  for (int attempt = 0; attempt < 10 && !answered; ++attempt) {
    desk().activate(question->id);
    desk().keys({QStringLiteral("Return")});
    answered = second.waitForFinished(6000);
  }
  ASSERT_TRUE(answered) << screen();
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(program.state(), QProcess::Running);
  qint64 endMs = 0;
  EXPECT_EQ(terminate(&endMs), 0);
}

}  // namespace desktop
