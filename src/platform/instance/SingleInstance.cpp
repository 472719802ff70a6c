/*
 * Keeps one instance per user and executable path. takeLock takes a QLockFile placed beside a
 * socket path in the private temp folder; only the lock's holder clears a leftover socket and
 * listens on it. A later process that fails the lock talks to that socket through sendCommand, one
 * line out and one line back. start and begin differ in whether they wait for and judge the
 * answer. onNewConnection answers each line it reads with OK, a state word or ?, and raises the
 * matching signal.
 */
#include "platform/instance/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include "platform/TempDir.h"

namespace qyv {

namespace {

QString socketPath(const QString& exePath) {
  // Only this user can enter the folder: nobody else reaches the socket.
  const QString dir = privateTempDir();
  // An empty path makes takeLock run unguarded and makes sendCommand return an empty answer.
  if (dir.isEmpty()) return QString();
  return dir + SingleInstance::serverName(exePath);
}

}  // namespace

SingleInstance::SingleInstance(const QString& exePath, QObject* parent) : QObject(parent), exePath_(exePath) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
  if (lock_) lock_->unlock();
}

QString SingleInstance::serverName(const QString& exePath) {
  const QByteArray h = QCryptographicHash::hash(exePath.toUtf8(), QCryptographicHash::Sha1).toHex();
  // The uid and the hex SHA-1 of the exact path bytes make the name differ per user and per path.
  return QStringLiteral("QYV-") + QString::number(getuid()) + QLatin1Char('-') + QString::fromLatin1(h);
}

QString SingleInstance::lockPath(const QString& exePath) {
  const QString s = socketPath(exePath);
  return s.isEmpty() ? QString() : s + QStringLiteral(".lock");
}

bool SingleInstance::takeLock() {
  const QString sock = socketPath(exePath_);
  if (sock.isEmpty()) return true;  // no private folder: run without the guard
  lock_ = std::make_unique<QLockFile>(sock + QStringLiteral(".lock"));
  lock_->setStaleLockTime(0);
  // tryLock(0) returns at once instead of waiting for the holder; on failure lock_ is dropped so
  // the destructor does not unlock a lock this process never held.
  if (!lock_->tryLock(0)) {
    lock_.reset();
    return false;
  }
  QLocalServer::removeServer(sock);  // left behind by an instance that died
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
  server_->listen(sock);
  return true;
}

bool SingleInstance::start(bool notify) {
  if (takeLock()) return true;
  if (notify) sendCommand(exePath_, QStringLiteral("RESTOREINSTANCE"));
  return false;
}

SingleInstance::Found SingleInstance::begin(int answerMs) {
  if (takeLock()) return Found::Primary;
  // Any answer other than OK, including the empty one after answerMs, falls through to a second
  // try for the lock.
  if (sendCommand(exePath_, QStringLiteral("RESTOREINSTANCE"), answerMs) == QLatin1String("OK")) return Found::Restored;
  // It may have ended while it was asked.
  return takeLock() ? Found::Primary : Found::NotAnswering;
}

qint64 SingleInstance::holderPid() const {
  const QString path = lockPath(exePath_);
  if (path.isEmpty()) return 0;
  QLockFile lock(path);
  qint64 pid = 0;
  QString host, app;
  // getLockInfo reads the pid the holder wrote into the lock file; a missing or unreadable file
  // gives 0.
  return lock.getLockInfo(&pid, &host, &app) ? pid : 0;
}

void SingleInstance::onNewConnection() {
  // Takes every pending connection; each socket deletes itself once the peer disconnects.
  while (QLocalSocket* c = server_->nextPendingConnection()) {
    connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
    // Commands are newline-ended lines: a partial line waits for the next readyRead, and several
    // lines in one read are all answered, in order.
    connect(c, &QLocalSocket::readyRead, this, [this, c] {
      while (c->canReadLine()) {
        const QString cmd = QString::fromUtf8(c->readLine()).trimmed();
        if (cmd == QLatin1String("RESTOREINSTANCE")) {
          c->write("OK\n");
          emit restoreRequested();
        } else if (cmd == QLatin1String("STATE")) {
          const QString st = stateProvider_ ? stateProvider_() : QStringLiteral("normal");
          c->write(st.toUtf8() + '\n');
        } else if (cmd == QLatin1String("CLOSE")) {
          c->write("OK\n");
          // The signal is emitted on a later event-loop turn, so OK is written and flushed before
          // any slot connected to it runs.
          QTimer::singleShot(0, this, &SingleInstance::closeRequested);
        } else if (cmd == QLatin1String("QUIT")) {
          c->write("OK\n");
          QTimer::singleShot(0, this, &SingleInstance::quitRequested);
        } else {
          c->write("?\n");
        }
        c->flush();
      }
    });
  }
}

QString SingleInstance::sendCommand(const QString& exePath, const QString& command, int timeoutMs) {
  const QString sock = socketPath(exePath);
  if (sock.isEmpty()) return QString();
  // One deadline covers all connect attempts and the wait for the reply together; with 2000 ms,
  // 300 ms of failed connects leave about 1700 ms for the answer.
  QDeadlineTimer deadline(timeoutMs);
  // The first instance may hold the lock but not listen yet: retry a little.
  while (!deadline.hasExpired()) {
    QLocalSocket s;
    s.connectToServer(sock);
    // qMax keeps each wait at 1 ms or more, so a remainingTime of 0 (expired) or -1 (forever)
    // never reaches waitForConnected as an unbounded -1.
    if (s.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
      s.write(command.toUtf8() + '\n');
      s.flush();
      // Loops until a whole line has arrived, the deadline passes or the peer stops sending.
      while (!s.canReadLine() && s.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
      }
      // A reply with no newline counts as no answer.
      const QString answer = s.canReadLine() ? QString::fromUtf8(s.readLine()).trimmed() : QString();
      s.disconnectFromServer();
      return answer;
    }
    // A failed connect pauses 50 ms before the next try, until the deadline.
    QThread::msleep(50);
  }
  return QString();
}

}  // namespace qyv
