/*
 * Runs the system's nginx as a child of the test, using a configuration built from the given
 * sites, on loopback ports that were free just before it starts. The constructor records each
 * site's TLS flag, checks that nginx exists and makes a certificate when a TLS site has none. It
 * then calls start up to five times until one run succeeds. Each start picks new ports, writes
 * nginx.conf into the object's own folder, runs nginx in the foreground without a master process
 * and polls every port. After a failure, started_ stays false and why_ holds nginx's error log or
 * a short reason.
 */
#include "NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include "TestSupport.h"

namespace qyvtest {

namespace {

const char* const kNginx = "/usr/sbin/nginx";
const char* const kEchoModule = "/usr/lib/nginx/modules/ngx_http_echo_module.so";

// Ports of 127.0.0.1 free at this moment, all different.
QList<int> freePorts(int n) {
  // Each socket binds to port 0, because the zeroed sin_port lets the kernel choose. All sockets
  // stay open until the loop ends, so no two get the same port. If a socket, bind or getsockname
  // fails, fewer ports come back, and start checks for that. The ports are free again once closed,
  // so nginx can still lose one to another process.
  QList<int> fds, ports;
  for (int i = 0; i < n; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      ports << ntohs(a.sin_port);
    fds << fd;
  }
  for (int fd : fds)
    if (fd >= 0) ::close(fd);
  return ports;
}

// Makes one connect attempt. It is true only while something listens on the port and false when
// the connection is refused.
bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

}  // namespace

NginxServer::NginxServer(const QList<Site>& sites, const TestCertificate& certificate)
    : dir_(freshDir(QStringLiteral("nginx"))), root_(dir_ + QStringLiteral("/www")) {
  // The root and tls_ are set before the nginx check, so root() and origin() are usable even when
  // nothing starts.
  QDir().mkpath(root_);
  for (const Site& s : sites) tls_ << s.tls;
  if (!QFileInfo(QString::fromLatin1(kNginx)).isExecutable()) {
    why_ = QStringLiteral("nginx is not installed (scripts/install-deps.sh installs nginx-light)");
    return;
  }
  const bool anyTls = std::any_of(sites.begin(), sites.end(), [](const Site& s) { return s.tls; });
  // A certificate is made only when some site uses TLS and none was given. A given certificate,
  // Expired or OtherHost included, is used as it is.
  const TestCertificate cert = anyTls && certificate.certFile.isEmpty() ? TestCertificate::make() : certificate;
  // A port taken between the choice and nginx's bind is chosen again.
  for (int attempt = 0; attempt < 5 && !started_; ++attempt) started_ = start(sites, cert);
}

bool NginxServer::start(const QList<Site>& sites, const TestCertificate& cert) {
  // Every attempt chooses a fresh set of ports, so a port taken since the last attempt is not
  // reused.
  ports_ = freePorts(static_cast<int>(sites.size()));
  if (ports_.size() != sites.size()) {
    why_ = QStringLiteral("no free port");
    return false;
  }
  QString servers;
  for (qsizetype i = 0; i < sites.size(); ++i) {
    QString body = sites[i].body;
    // Each "@PORTk@" in every site's body becomes port k. With ports [40001, 40002], "@PORT0@" in
    // site 1 becomes 40001. The closing "@" keeps "@PORT1@" from matching inside "@PORT10@".
    for (qsizetype k = 0; k < ports_.size(); ++k)
      body.replace(QStringLiteral("@PORT%1@").arg(k), QString::number(ports_[k]));
    body.replace(QStringLiteral("@ROOT@"), root_);
    servers += QStringLiteral("  server {\n    listen 127.0.0.1:%1%2;\n    root %3;\n")
                   .arg(ports_[i])
                   .arg(sites[i].tls ? QStringLiteral(" ssl") : QString(), root_);
    if (sites[i].tls)
      servers += QStringLiteral("    ssl_certificate %1;\n    ssl_certificate_key %2;\n").arg(cert.certFile, cert.keyFile);
    servers += QStringLiteral("    %1\n  }\n").arg(body);
  }
  // "daemon off" and "master_process off" keep nginx in the one process that QProcess started, so
  // terminate and kill reach it. The pid file, logs and temp folders all lie in dir_. The echo
  // module is loaded only when its file exists. The log format puts the port before the request
  // line, which is the form requests() returns.
  const QString conf =
      QStringLiteral(
          "%1"
          "daemon off;\nmaster_process off;\nworker_processes 1;\npid %2/nginx.pid;\nerror_log %2/error.log warn;\n"
          "events { worker_connections 128; }\n"
          "http {\n  log_format qyv '$server_port $request';\n  access_log %2/access.log qyv;\n  default_type application/octet-stream;\n  sendfile on;\n"
          "  client_body_temp_path %2/body;\n  proxy_temp_path %2/proxy;\n  fastcgi_temp_path %2/fastcgi;\n"
          "  uwsgi_temp_path %2/uwsgi;\n  scgi_temp_path %2/scgi;\n%3}\n")
          .arg(QFileInfo::exists(QString::fromLatin1(kEchoModule))
                   ? QStringLiteral("load_module %1;\n").arg(QString::fromLatin1(kEchoModule))
                   : QString(),
               dir_, servers);
  if (!writeFile(dir_ + QStringLiteral("/nginx.conf"), conf.toUtf8())) {
    why_ = QStringLiteral("cannot write the configuration");
    return false;
  }
  process_ = std::make_unique<QProcess>();
  // Its words go to its log: a pipe nobody reads could stop it.
  process_->setStandardOutputFile(QProcess::nullDevice());
  // stderr is appended to the same error.log that -e names, so why_ gets startup errors too.
  process_->setStandardErrorFile(dir_ + QStringLiteral("/error.log"), QIODevice::Append);
  process_->start(QString::fromLatin1(kNginx),
                  {QStringLiteral("-p"), dir_, QStringLiteral("-c"), dir_ + QStringLiteral("/nginx.conf"),
                   QStringLiteral("-e"), dir_ + QStringLiteral("/error.log")});
  if (!process_->waitForStarted(10000)) {
    why_ = process_->errorString();
    return false;
  }
  // Polls every 20 ms for up to 60 s. It stops early when nginx exits, for example on a bad
  // configuration or a taken port. It succeeds only when every port accepts a connection.
  const QDeadlineTimer deadline(60000);
  while (!deadline.hasExpired()) {
    if (process_->state() != QProcess::Running) break;
    if (std::all_of(ports_.begin(), ports_.end(), accepts)) return true;
    QThread::msleep(20);
  }
  // Kills the process and waits for it, takes the log as the reason, then resets process_. The
  // destructor therefore does nothing, and the next attempt starts clean.
  process_->kill();
  process_->waitForFinished(10000);
  why_ = QString::fromLocal8Bit(readFile(dir_ + QStringLiteral("/error.log")));
  if (why_.isEmpty()) why_ = QStringLiteral("nginx did not take connections");
  process_.reset();
  return false;
}

NginxServer::~NginxServer() {
  // Nothing to stop when no attempt succeeded. Otherwise it sends a terminate, and kills the
  // process only if it has not ended within 10 s.
  if (!process_) return;
  process_->terminate();
  if (!process_->waitForFinished(10000)) {
    process_->kill();
    process_->waitForFinished(10000);
  }
}

QStringList NginxServer::requests() const {
  // Reads the whole access log on each call and drops empty lines, so the last newline adds no
  // entry.
  return QString::fromUtf8(readFile(dir_ + QStringLiteral("/access.log"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString NginxServer::scriptPage(const char* marker, const QString& payload) {
  // The quotes are part of the result, so the page can follow "return 200" directly as one nginx
  // string argument.
  return QStringLiteral("\"<html><head><title>%1</title></head><body>%2</body></html>\"")
      .arg(QString::fromLatin1(marker), payload);
}

QString NginxServer::scriptRules(const QList<Announced>& files) {
  // For each file, both locations get an if on the filename query argument. The size answer is
  // "<size>=" followed by one fixed date. After the ifs, a plain return gives any other name the
  // marker with an empty body.
  QString szdt, md;
  for (const Announced& f : files) {
    szdt += QStringLiteral("if ($arg_filename = \"%1\") { return 200 %2; }\n")
                .arg(f.path, scriptPage("nrdn_szdt", QString::number(f.size) + QStringLiteral("=05.02.2024 10:20:30")));
    md += QStringLiteral("if ($arg_filename = \"%1\") { return 200 %2; }\n")
              .arg(f.path, scriptPage("nrdn_filemd", QString::fromLatin1(f.md5)));
  }
  return QStringLiteral("location = /QYV/fileszdt.php {\n%1return 200 %2;\n}\n"
                        "location = /QYV/filemd.php {\n%3return 200 %4;\n}\n")
      .arg(szdt, scriptPage("nrdn_szdt", QString()), md, scriptPage("nrdn_filemd", QString()));
}

QString NginxServer::origin(int site) const {
  return (tls_.value(site) ? QStringLiteral("https://") : QStringLiteral("http://")) + QStringLiteral("127.0.0.1:") +
         QString::number(port(site));
}

}  // namespace qyvtest
