#pragma once
// A timer whose handler runs in the main thread, one tick at a time: the next
// interval starts only after the handler has returned, so a handler that lets
// events run never sees a second tick of its own timer.
#include <functional>

#include <QObject>
#include <QThread>
#include <QTimer>

class TThreadedTimer : public QObject {
  Q_OBJECT
 public:
  using TTimerEvent = std::function<void(QObject* Sender)>;

  explicit TThreadedTimer(QObject* AOwner = nullptr);
  ~TThreadedTimer() override;

  bool Enabled() const { return FEnabled; }
  // Enabling (again) starts a full interval; disabling drops a tick not yet run.
  void SetEnabled(bool Value);
  unsigned Interval() const { return FInterval; }
  // A new value restarts the wait; the same value changes nothing.
  void SetInterval(unsigned Value);
  // Without it an interval of 0 never ticks; with it the timer ticks as fast
  // as the main thread runs the handler.
  bool AllowZero() const { return FAllowZero; }
  void SetAllowZero(bool Value) { FAllowZero = Value; }
  const TTimerEvent& OnTimer() const { return FOnTimer; }
  void SetOnTimer(TTimerEvent Value) { FOnTimer = std::move(Value); }
  // Kept for the callers that set it; the ticks do not depend on it.
  QThread::Priority ThreadPriority() const { return FThreadPriority; }
  void SetThreadPriority(QThread::Priority Value) { FThreadPriority = Value; }

 private:
  void DoTimer();
  void Arm();

  TTimerEvent FOnTimer;
  QTimer FTimer;
  bool FEnabled = false;
  bool FAllowZero = false;
  unsigned FInterval = 1000;
  QThread::Priority FThreadPriority = QThread::NormalPriority;
  bool FInTick = false;
  bool FDestroying = false;
};
