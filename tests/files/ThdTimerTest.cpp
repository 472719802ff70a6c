#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "core/ThdTimer.h"

namespace {

// Lets events run for ms milliseconds.
void pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Lets events run until done() holds or 10 seconds pass.
template <class F>
bool pumpUntil(F done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 10000) pump(5);
  return done();
}

}  // namespace

TEST(ThreadedTimer, DefaultsAndRepeatedTicks) {
  TThreadedTimer timer;
  EXPECT_FALSE(timer.Enabled());
  EXPECT_FALSE(timer.AllowZero());
  EXPECT_EQ(timer.Interval(), 1000u);
  EXPECT_EQ(timer.ThreadPriority(), QThread::NormalPriority);

  QElapsedTimer clock;
  std::vector<qint64> starts, ends;
  QObject* sender = nullptr;
  timer.SetOnTimer([&](QObject* s) {
    sender = s;
    starts.push_back(clock.elapsed());
    QThread::msleep(30);
    ends.push_back(clock.elapsed());
  });
  timer.SetInterval(60);
  clock.start();
  timer.SetEnabled(true);
  ASSERT_TRUE(pumpUntil([&] { return starts.size() >= 4; }));
  EXPECT_EQ(sender, &timer);
  // Each interval starts after the handler has returned.
  EXPECT_GE(starts[0], 59);
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - ends[i - 1], 59) << i;
}

TEST(ThreadedTimer, EnablingAndChangingTheIntervalRestartTheWait) {
  TThreadedTimer timer;
  int ticks = 0;
  timer.SetOnTimer([&](QObject*) { ++ticks; });
  timer.SetInterval(300);
  timer.SetEnabled(true);
  // The main thread is busy past the deadline; the tick is overdue.
  QThread::msleep(400);
  timer.SetEnabled(false);
  timer.SetEnabled(true);
  pump(150);
  EXPECT_EQ(ticks, 0) << "enabling again must start a full interval";
  ASSERT_TRUE(pumpUntil([&] { return ticks == 1; }));

  QThread::msleep(400);
  timer.SetInterval(300);  // the same value: the overdue tick still comes
  pump(100);
  EXPECT_EQ(ticks, 2);

  QThread::msleep(400);
  timer.SetInterval(250);  // a new value restarts the wait
  pump(100);
  EXPECT_EQ(ticks, 2);
  EXPECT_TRUE(timer.Enabled());
  ASSERT_TRUE(pumpUntil([&] { return ticks == 3; }));

  // Disabling drops a tick that is already due.
  QThread::msleep(300);
  timer.SetEnabled(false);
  pump(100);
  EXPECT_EQ(ticks, 3);
}

TEST(ThreadedTimer, IntervalZeroTicksOnlyWhenAllowed) {
  TThreadedTimer timer;
  int ticks = 0;
  timer.SetOnTimer([&](QObject*) { ++ticks; });
  timer.SetInterval(0);
  timer.SetEnabled(true);
  pump(100);
  EXPECT_EQ(ticks, 0);

  timer.SetEnabled(false);
  timer.SetAllowZero(true);
  timer.SetEnabled(true);
  EXPECT_TRUE(pumpUntil([&] { return ticks >= 50; }));
}

TEST(ThreadedTimer, NoNestedTickWhileTheHandlerLetsEventsRun) {
  for (unsigned interval : {0u, 20u}) {
    SCOPED_TRACE(interval);
    TThreadedTimer timer;
    int depth = 0, maxDepth = 0, ticks = 0;
    QElapsedTimer clock;
    qint64 lastEnd = -1;
    bool gapKept = true;
    timer.SetOnTimer([&](QObject*) {
      if (lastEnd >= 0 && clock.elapsed() - lastEnd < qint64(interval) - 1) gapKept = false;
      maxDepth = std::max(maxDepth, ++depth);
      ++ticks;
      // The usual pattern: off at the start, on again, then a long run that pumps.
      timer.SetEnabled(false);
      timer.SetEnabled(true);
      pump(120);
      --depth;
      lastEnd = clock.elapsed();
    });
    timer.SetAllowZero(true);
    timer.SetInterval(interval);
    clock.start();
    timer.SetEnabled(true);
    ASSERT_TRUE(pumpUntil([&] { return ticks >= 3; }));
    EXPECT_EQ(maxDepth, 1);
    EXPECT_TRUE(gapKept);
  }
}

TEST(ThreadedTimer, DisabledInTheHandlerAndEnabledAtItsEnd) {
  TThreadedTimer timer;
  int ticks = 0;
  QElapsedTimer clock;
  qint64 enabledAt = 0, secondTick = 0;
  timer.SetOnTimer([&](QObject*) {
    if (++ticks == 2) {
      secondTick = clock.elapsed();
      return;
    }
    timer.SetEnabled(false);
    QThread::msleep(300);  // longer than the interval
    enabledAt = clock.elapsed();
    timer.SetEnabled(true);
  });
  timer.SetInterval(200);
  clock.start();
  timer.SetEnabled(true);
  ASSERT_TRUE(pumpUntil([&] { return ticks >= 2; }));
  EXPECT_GE(secondTick - enabledAt, 199);
}

TEST(ThreadedTimer, HandlerErrorsAreSwallowed) {
  TThreadedTimer timer;
  int ticks = 0;
  timer.SetOnTimer([&](QObject*) {
    ++ticks;
    if (ticks == 1) throw std::runtime_error("handler failed");
    if (ticks == 2) throw 42;
  });
  timer.SetInterval(10);
  timer.SetEnabled(true);
  EXPECT_TRUE(pumpUntil([&] { return ticks >= 4; }));
}

TEST(ThreadedTimer, DestroyingAnEnabledTimerStopsItsTicks) {
  int ticks = 0;
  {
    auto owner = std::make_unique<QObject>();
    auto* timer = new TThreadedTimer(owner.get());
    timer->SetOnTimer([&](QObject*) { ++ticks; });
    timer->SetInterval(100);
    timer->SetEnabled(true);
    QThread::msleep(200);  // a tick is due when the owner frees the timer
  }
  pump(200);
  EXPECT_EQ(ticks, 0);

  // A handler may free its own timer.
  auto* timer = new TThreadedTimer;
  timer->SetOnTimer([&](QObject* sender) {
    ++ticks;
    delete static_cast<TThreadedTimer*>(sender);
  });
  timer->SetInterval(10);
  timer->SetEnabled(true);
  pump(200);
  EXPECT_EQ(ticks, 1);
}
