// One instance per user and executable path.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <atomic>
#include <csignal>
#include <future>
#include <pthread.h>
#include <thread>

#include "platform/instance/EndSignals.h"
#include "platform/instance/SingleInstance.h"
#include "platform/instance/WindowMessages.h"

using qyv::SingleInstance;

namespace {

// Runs the event loop until the future is ready (the primary answers from it).
template <class T>
T waitWithLoop(std::future<T>& f, int ms = 5000) {
  QDeadlineTimer dl(ms);
  // Polls the future without blocking and runs the event loop in 20 ms slices, because the first
  // instance answers from this thread's loop and a plain wait would keep that answer from being
  // sent.
  while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && !dl.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // If the deadline passes first, get() still blocks until the other thread finishes.
  return f.get();
}

}  // namespace

TEST(SingleInstance, SecondStartOfSamePathAsksTheFirstToRestore) {
  const QString exe = QStringLiteral("/opt/qyv one/qyv");
  SingleInstance first(exe);
  ASSERT_TRUE(first.start());
  int restores = 0;
  QObject::connect(&first, &SingleInstance::restoreRequested, [&] { ++restores; });

  // The second instance runs on its own thread, so the main thread stays free to run the loop the
  // first one answers from.
  auto second = std::async(std::launch::async, [&] {
    SingleInstance s(exe);
    return s.start();
  });
  // A start that finds another instance on the same path returns false.
  EXPECT_FALSE(waitWithLoop(second));
  QDeadlineTimer dl(2000);
  while (restores == 0 && !dl.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(restores, 1);
}

TEST(SingleInstance, OtherPathsAndCaseAreOtherPrograms) {
  SingleInstance a(QStringLiteral("/opt/qyv/qyv"));
  ASSERT_TRUE(a.start());
  // Both a different directory and a change in letter case must count as a separate program.
  for (const QString& other : {QStringLiteral("/opt/qyv2/qyv"), QStringLiteral("/opt/QYV/qyv")}) {
    SingleInstance b(other);
    EXPECT_TRUE(b.start(false)) << other.toStdString();
  }
  EXPECT_NE(SingleInstance::serverName(QStringLiteral("/a/qyv")), SingleInstance::serverName(QStringLiteral("/b/qyv")));
}

TEST(SingleInstance, EndedInstanceLeavesNoObstacle) {
  const QString exe = QStringLiteral("/opt/stale/qyv");
  {
    SingleInstance a(exe);
    ASSERT_TRUE(a.start());
  }
  SingleInstance b(exe);
  EXPECT_TRUE(b.start(false));
  // A socket file left behind without its lock is replaced.
  SingleInstance c(QStringLiteral("/opt/stale2/qyv"));
  // The socket path is the lock path minus its last five characters; an empty file is left there
  // with no lock held.
  const QString sock = SingleInstance::lockPath(QStringLiteral("/opt/stale2/qyv")).chopped(5);
  QFile f(sock);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_TRUE(c.start(false));
}

TEST(SingleInstance, AnswersStateAndClose) {
  const QString exe = QStringLiteral("/opt/state/qyv");
  SingleInstance a(exe);
  ASSERT_TRUE(a.start());
  // The provider's string is what a STATE command gets back.
  a.setStateProvider([] { return QStringLiteral("maximized"); });
  int closes = 0;
  QObject::connect(&a, &SingleInstance::closeRequested, [&] { ++closes; });
  auto st = std::async(std::launch::async, [&] { return SingleInstance::sendCommand(exe, QStringLiteral("STATE")); });
  EXPECT_EQ(waitWithLoop(st), QStringLiteral("maximized"));
  auto cl = std::async(std::launch::async, [&] { return SingleInstance::sendCommand(exe, QStringLiteral("CLOSE")); });
  EXPECT_EQ(waitWithLoop(cl), QStringLiteral("OK"));
  // Two event passes are run before the close signal is counted.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(closes, 1);
  // Nobody listens for another path.
  EXPECT_EQ(SingleInstance::sendCommand(QStringLiteral("/nowhere/qyv"), QStringLiteral("STATE"), 200), QString());
}

// The program is the one owner of the end signals: a handler that a library
// installs after it never runs, threads started after it hold them back too,
// and the event loop gets them.
TEST(EndSignals, ReachOnlyTheEventLoop) {
  // Static, because the signal handler is a lambda without captures and can reach only static
  // data.
  static std::atomic<int> libraryHandler{0};
  int got = 0;
  // Keeps the SIGTERM action that was in place when the library handler went in, and it is put
  // back after the block.
  struct sigaction before {};
  {
    qyv::EndSignals endSignals;
    QObject::connect(&endSignals, &qyv::EndSignals::received, [&](int s) { got = s; });
    struct sigaction library {};
    library.sa_handler = [](int) { ++libraryHandler; };
    sigemptyset(&library.sa_mask);
    ::sigaction(SIGTERM, &library, &before);
    // A thread started after EndSignals inherits its mask; both SIGTERM and SIGHUP must be blocked
    // there.
    bool blockedInThread = false;
    std::thread([&] {
      sigset_t mask;
      ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      blockedInThread = sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGHUP) == 1;
    }).join();
    EXPECT_TRUE(blockedInThread);
    ::pthread_kill(::pthread_self(), SIGTERM);
    // The signal sent to this thread is expected to arrive as the received signal from the event
    // loop, within five seconds.
    QDeadlineTimer dl(5000);
    while (!got && !dl.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  ::sigaction(SIGTERM, &before, nullptr);
  EXPECT_EQ(got, SIGTERM);
  // The library's handler never ran, even though it was installed after EndSignals.
  EXPECT_EQ(libraryHandler, 0);
}

TEST(WindowMessages, KeepTheirNumbersAndArePosted) {
  // The six message numbers are fixed at 1119 to 1124, one after another.
  EXPECT_EQ(int(qyv::WM_STARTUP), 1119);
  EXPECT_EQ(int(qyv::WM_UPDATEHINT), 1120);
  EXPECT_EQ(int(qyv::WM_WHATSNEW), 1121);
  EXPECT_EQ(int(qyv::WM_FITCHILD), 1122);
  EXPECT_EQ(int(qyv::WM_RESTOREINSTANCE), 1123);
  EXPECT_EQ(int(qyv::WM_NEWREPORTSHINT), 1124);
  struct Rx : QObject {
    QList<int> got;
    bool event(QEvent* e) override {
      // Only the six message types are taken, and they are read as WindowMessageEvent.
      if (int(e->type()) >= 1119 && int(e->type()) <= 1124) {
        got << int(e->type()) << int(static_cast<qyv::WindowMessageEvent*>(e)->wParam());
        return true;
      }
      return QObject::event(e);
    }
  } rx;
  // Posted with no wParam, so the expected list {1119, 1, 1123, 0} shows this message arriving
  // with wParam 1.
  qyv::postWindowMessage(&rx, qyv::WM_STARTUP);
  qyv::postWindowMessage(&rx, qyv::WM_RESTOREINSTANCE, 0);
  // Nothing arrives until the event loop runs, which shows the messages were posted, not delivered
  // at once.
  EXPECT_TRUE(rx.got.isEmpty());  // posted, not sent
  QCoreApplication::processEvents();
  EXPECT_EQ(rx.got, (QList<int>{1119, 1, 1123, 0}));
}
