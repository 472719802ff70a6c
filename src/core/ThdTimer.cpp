#include "core/ThdTimer.h"

#include <QPointer>

TThreadedTimer::TThreadedTimer(QObject* AOwner) : QObject(AOwner) {
  FTimer.setSingleShot(true);
  FTimer.setTimerType(Qt::PreciseTimer);
  connect(&FTimer, &QTimer::timeout, this, &TThreadedTimer::DoTimer);
}

TThreadedTimer::~TThreadedTimer() {
  FDestroying = true;
  FEnabled = false;
  FTimer.stop();
}

void TThreadedTimer::Arm() {
  // While the handler runs the wait starts only after it has returned.
  if (FInTick || FDestroying) return;
  if (FEnabled && (FInterval != 0 || FAllowZero))
    FTimer.start(int(qMin<unsigned>(FInterval, unsigned(std::numeric_limits<int>::max()))));
}

void TThreadedTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  FTimer.stop();
  Arm();
}

void TThreadedTimer::SetInterval(unsigned Value) {
  if (Value == FInterval) return;
  const bool wasEnabled = FEnabled;
  SetEnabled(false);
  FInterval = Value;
  SetEnabled(wasEnabled);
}

void TThreadedTimer::DoTimer() {
  if (FInTick || FDestroying || !FEnabled) return;
  QPointer<TThreadedTimer> self(this);
  if (FOnTimer) {
    FInTick = true;
    try {
      const TTimerEvent handler = FOnTimer;  // the handler may replace itself
      handler(this);
    } catch (...) {
      // A failing handler must not end the program's event loop; the timer goes on.
    }
    if (!self) return;
    FInTick = false;
  }
  Arm();
}
