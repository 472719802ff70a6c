/*
 * Runs a private Firebird server for a test. start() picks a fresh folder, a random SYSDBA
 * password and a loopback port, links the installation into the folder, writes firebird.conf and
 * has isql build the security database. It then launches the server program with FIREBIRD,
 * FIREBIRD_LOCK and FIREBIRD_TMP pointing into that folder. The server counts as ready once a TCP
 * connect to its port succeeds. A failed start is retried on a new port; stop() ends the process,
 * and startAgain() reruns it with the same folder and port.
 */
#include "FbServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <firebird/Interface.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TestSupport.h"

namespace qyvtest {

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A port nobody listens on now (the kernel's choice).
int freePort() {
  // Binding to port 0 makes the kernel assign a port, read back with getsockname. Returns 0 if any
  // step fails. The socket is closed before returning, so the port is only known free at that
  // moment, which is why start() retries.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

bool answers(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  const sockaddr_in a = loopback(port);
  const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// The server's folder stands in for the installed one: its own configuration,
// the rest (messages, plugins) linked from the installation. The character
// sets are copied: a character set module reached through a link is not
// taken.
bool linkInstallation(const QString& dir, QString* error) {
  const QDir installed(QString::fromLocal8Bit(Firebird::fb_get_master_interface()->getConfigManager()->getRootDirectory()));
  for (const QString& entry : installed.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
    // Every .conf file except plugins.conf is skipped, because writeConfig writes the folder's own
    // firebird.conf.
    if (entry.endsWith(QLatin1String(".conf")) && entry != QLatin1String("plugins.conf")) continue;
    const QString from = installed.filePath(entry), to = dir + QLatin1Char('/') + entry;
    bool ok = true;
    // Only plain files of intl are copied. After the first failed copy, ok stays false and the &&
    // stops further copies.
    if (entry == QLatin1String("intl")) {
      ok = QDir().mkpath(to);
      for (const QString& f : QDir(from).entryList(QDir::Files)) ok = ok && QFile::copy(from + QLatin1Char('/') + f, to + QLatin1Char('/') + f);
    } else {
      ok = QFile::link(from, to);
    }
    // The first entry that cannot be copied or linked ends the whole call with its source path in
    // the error.
    if (!ok) {
      *error = QStringLiteral("cannot take %1 of the installed server").arg(from);
      return false;
    }
  }
  return true;
}

}  // namespace

// Needs port_ and dir_ set; %2 fills both folder places. With port 40123 and folder /tmp/x, it
// gives RemoteServicePort = 40123 and SecurityDatabase = /tmp/x/security3.fdb. A later call
// overwrites the file.
bool FbServer::writeConfig(QString* error) {
  const QString conf = QStringLiteral(
                           "RemoteServicePort = %1\n"
                           "RemoteBindAddress = 127.0.0.1\n"
                           "SecurityDatabase = %2/security3.fdb\n"
                           "ServerMode = Super\n"
                           "AuthServer = Srp\n"
                           "UserManager = Srp\n"
                           "TempDirectories = %2/tmp\n")
                           .arg(port_)
                           .arg(dir_);
  if (writeFile(dir_ + QStringLiteral("/firebird.conf"), conf.toUtf8())) return true;
  *error = QStringLiteral("cannot write the server's configuration");
  return false;
}

// The security database is made by the embedded engine of isql reading the
// same configuration: it is then its own user store.
bool FbServer::createSecurityDatabase(QString* error) {
  const QString script = dir_ + QStringLiteral("/security.sql");
  writeFile(script, QStringLiteral("CREATE DATABASE '%1/security3.fdb';\nCREATE USER SYSDBA PASSWORD '%2';\nCOMMIT;\n")
                        .arg(dir_, password_)
                        .toUtf8());
  QProcess isql;
  isql.setProcessEnvironment(env_);
  isql.setProcessChannelMode(QProcess::MergedChannels);
  // isql-fb runs with env_, so its embedded engine reads this folder's firebird.conf and creates
  // the database where the server will look for it.
  isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                         QStringLiteral("-i"), script});
  const bool ran = isql.waitForStarted(30000) && isql.waitForFinished(120000) &&
                   isql.exitStatus() == QProcess::NormalExit && isql.exitCode() == 0;
  const QByteArray out = isql.readAll();
  // Output is merged, so any printed text, error or not, counts as failure even after exit code 0.
  if (ran && out.trimmed().isEmpty()) return true;
  *error = QStringLiteral("cannot make the server's security database: ") + QString::fromLocal8Bit(out);
  return false;
}

// Polls every 50 ms for up to 60 s. Returns false at once if the process has already ended.
bool FbServer::waitUntilListening() {
  QDeadlineTimer deadline(60000);
  while (!deadline.hasExpired()) {
    if (proc_.state() == QProcess::NotRunning) return false;
    if (answers(port_)) return true;
    proc_.waitForFinished(50);  // ends at once should the server give up
  }
  return false;
}

bool FbServer::start(QString* error) {
  QString program = QStandardPaths::findExecutable(QStringLiteral("firebird"));
  // Looks on PATH first, then in /usr/sbin, which is often not on a user's PATH.
  if (program.isEmpty()) program = QStandardPaths::findExecutable(QStringLiteral("firebird"), {QStringLiteral("/usr/sbin")});
  if (program.isEmpty()) {
    *error = QStringLiteral("no Firebird server program (package firebird3.0-server)");
    return false;
  }
  dir_ = freshDir(QStringLiteral("fbserver"));
  for (const char* sub : {"lock", "tmp"}) QDir().mkpath(dir_ + QLatin1Char('/') + QLatin1String(sub));
  // "srv-" followed by a random 64-bit number written in base 36.
  password_ = QStringLiteral("srv-%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
  env_ = QProcessEnvironment::systemEnvironment();
  env_.insert(QStringLiteral("FIREBIRD"), dir_);
  env_.insert(QStringLiteral("FIREBIRD_LOCK"), dir_ + QStringLiteral("/lock"));
  env_.insert(QStringLiteral("FIREBIRD_TMP"), dir_ + QStringLiteral("/tmp"));
  // The port must be chosen before writeConfig, which writes it into the configuration.
  port_ = freePort();
  if (!linkInstallation(dir_, error) || !writeConfig(error) || !createSecurityDatabase(error)) return false;
  // A port taken between its choice and the server's start: another one.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Each attempt reuses the folder and security database; only the port and configuration change
    // between attempts.
    proc_.setProcessEnvironment(env_);
    proc_.setProcessChannelMode(QProcess::MergedChannels);
    proc_.start(program, {});
    if (!proc_.waitForStarted(30000)) {
      *error = QStringLiteral("the server did not start: ") + proc_.errorString();
      return false;
    }
    if (waitUntilListening()) return true;
    *error = QStringLiteral("the server did not answer on port %1: %2")
                 .arg(port_)
                 .arg(QString::fromLocal8Bit(proc_.readAll() + readFile(dir_ + QStringLiteral("/firebird.log"))));
    // The failed process is stopped, a new port is taken and the configuration rewritten. After
    // the fifth failure the last error stays in *error.
    stop();
    port_ = freePort();
    if (!writeConfig(error)) return false;
  }
  return false;
}

bool FbServer::startAgain(QString* error) {
  // Needs a prior start(): it reuses the program and environment already set on proc_, so the port
  // and databases stay the same.
  proc_.start(proc_.program(), {});
  if (!proc_.waitForStarted(30000)) {
    *error = QStringLiteral("the server did not start again: ") + proc_.errorString();
    return false;
  }
  if (waitUntilListening()) return true;
  *error = QStringLiteral("the server did not answer again on port %1: %2")
               .arg(port_)
               .arg(QString::fromLocal8Bit(proc_.readAll()));
  return false;
}

void FbServer::stop() {
  if (proc_.state() == QProcess::NotRunning) return;
  proc_.terminate();
  // terminate() asks the server to stop. If it has not ended after 30 s, kill() forces it.
  if (!proc_.waitForFinished(30000)) {
    proc_.kill();
    proc_.waitForFinished(30000);
  }
}

QString FbServer::databaseName(const QString& file) const {
  return QStringLiteral("127.0.0.1/%1:%2/%3").arg(port_).arg(dir_, file);
}

}  // namespace qyvtest
