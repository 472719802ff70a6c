#pragma once
// SIGTERM, SIGINT and SIGHUP (the end of a desktop session, a shutdown,
// Ctrl+C, a closed terminal) as a signal of the event loop. The program is
// their one owner: BlockEndSignals, first thing in main and before any thread
// exists, blocks them in every thread the program or its libraries start, so
// no handler of a library (the database client ends its engine on them) ever
// runs; the main thread takes them from a descriptor instead and ends the
// program in its own order. Started programs get them back (core/base's spawn
// resets the mask).
#include <QObject>

class QSocketNotifier;

namespace qyv {

// Blocks the end signals in the calling thread and every thread it starts.
void BlockEndSignals();

class EndSignals : public QObject {
  Q_OBJECT
 public:
  // Takes the signals for the life of the object (one at a time).
  explicit EndSignals(QObject* parent = nullptr);
  ~EndSignals() override;
  // Takes a signal that waits now, as the event loop would, for code that
  // runs long without the loop (the steps of the start).
  static void takeWaiting();

 signals:
  void received(int signalNumber);

 private:
  void readSignals();
  int fd_ = -1;
  bool unblockAtEnd_ = false;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace qyv
