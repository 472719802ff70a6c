#pragma once
// A real web server for tests: the system's nginx, started by the test in a
// process of its own on free ports of 127.0.0.1 with the configuration the
// test gives, stopped with the object.
//
//   qyvtest::NginxServer nginx({
//       {false, "location = /QYV/filemd.php { return 200 \"...\"; }"},    // site 0, http
//       {true, "return 302 http://127.0.0.1:@PORT0@$request_uri;"},       // site 1, https
//   });
//   ASSERT_TRUE(nginx.started()) << nginx.why();
//   qyvtest::writeFile(nginx.root() + "/QYV/d/f.zip", bytes);
//   gSession->ServerHost = nginx.origin(0) + "/QYV";
//
// Each site is the body of one server block; "@PORTn@" stands for the port
// of site n and "@ROOT@" for the document root that all sites share. The
// echo module (echo, echo_flush, echo_sleep) is loaded.
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

#include "FakeExchangeServer.h"

namespace qyvtest {

class NginxServer {
 public:
  struct Site {
    bool tls = false;
    QString body;
  };
  // A TLS site without a certificate gets a Valid one made for the run.
  explicit NginxServer(const QList<Site>& sites, const TestCertificate& certificate = TestCertificate());
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool started() const { return started_; }
  // Why it did not start: nginx's own words.
  QString why() const { return why_; }
  int port(int site) const { return ports_.value(site); }
  QString origin(int site) const;  // "http://127.0.0.1:<port>"
  QString root() const { return root_; }
  // The requests served so far, each "<port> <request line>"
  // ("8080 GET /QYV/filelist.php?dirname=d HTTP/1.1").
  QStringList requests() const;

  // A stored file as the exchange scripts announce it.
  struct Announced {
    QString path;  // below /QYV
    qint64 size;
    QByteArray md5;  // 32 upper-case hexadecimal digits
  };
  // The size and digest scripts of the exchange protocol (below /QYV) as
  // rules of a site, one answer per file; other files get the empty answer.
  static QString scriptRules(const QList<Announced>& files);
  // A fixed page of a script: its marker in the title, the payload as body.
  static QString scriptPage(const char* marker, const QString& payload);

 private:
  bool start(const QList<Site>& sites, const TestCertificate& certificate);

  QString dir_, root_, why_;
  QList<int> ports_;
  QList<bool> tls_;
  std::unique_ptr<QProcess> process_;
  bool started_ = false;
};

}  // namespace qyvtest
