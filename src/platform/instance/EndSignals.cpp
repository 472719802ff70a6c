/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal received. The constructor blocks them in the
 * calling thread and opens a non-blocking signalfd on them; a QSocketNotifier reports readiness to
 * readSignals, which drains every queued one. gTaker points at the last object built so
 * takeWaiting can drain it outside the event loop. The destructor clears gTaker, closes the
 * descriptor, and unblocks the signals only when SIGTERM was not already blocked before the
 * constructor ran.
 */
#include "platform/instance/EndSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace qyv {

namespace {

sigset_t endSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
  return set;
}

EndSignals* gTaker = nullptr;

}  // namespace

void BlockEndSignals() {
  const sigset_t set = endSignalSet();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
  const sigset_t set = endSignalSet();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &set, &before);
  // Blocked here and not before: given back when the object goes.
  unblockAtEnd_ = sigismember(&before, SIGTERM) == 0;
  fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  // Without a descriptor the signals stay blocked, nothing reads them, received never fires and
  // gTaker is not set.
  if (fd_ < 0) return;
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::readSignals);
  gTaker = this;
}

void EndSignals::takeWaiting() {
  if (gTaker && gTaker->fd_ >= 0) gTaker->readSignals();
}

EndSignals::~EndSignals() {
  if (gTaker == this) gTaker = nullptr;
  delete notifier_;
  if (fd_ >= 0) ::close(fd_);
  if (unblockAtEnd_) {
    const sigset_t set = endSignalSet();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

void EndSignals::readSignals() {
  signalfd_siginfo info;
  while (::read(fd_, &info, sizeof info) == ssize_t(sizeof info)) emit received(int(info.ssi_signo));
}

}  // namespace qyv
