#pragma once
// SIGTERM, SIGINT and SIGHUP (the end of a desktop session, a shutdown,
// Ctrl+C, a closed terminal) as a signal of the event loop: the handler only
// writes the number into a pipe, which the main thread reads.
#include <QObject>

class QSocketNotifier;

namespace qyv {

class EndSignals : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers for the life of the object (one at a time).
  explicit EndSignals(QObject* parent = nullptr);
  ~EndSignals() override;

 signals:
  void received(int signalNumber);

 private:
  void readPipe();
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace qyv
