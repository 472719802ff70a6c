#pragma once
// A fake exchange and update server for tests: a real HTTP or HTTPS server on
// 127.0.0.1 with a free port, run in the test's own process, that speaks the
// program's server protocol over an in-memory store of files.
//
//   qyvtest::FakeExchangeServer server;                 // HTTP, started
//   server.putFile("0101000000000000/202401/a.xml.zip", bytes, date);
//   gSession->ServerHost = server.baseUrl();            // "http://127.0.0.1:<port>/QYV"
//   ... gHTTPManager->GetFileList("0101000000000000/202401", "") ...
//   EXPECT_EQ(server.uploads()[0].storedPath, "0100000000000000/202401/0101..._202401.xml.zip");
//
// The protocol (base = "/QYV"; every script page carries its marker in the
// <title> and its payload between <body> and </body>):
//   GET  /                                  probe: 200, or 503 / 401 as set below
//   GET  base/filelist.php?dirname=D        "nrdn_dir": "name=dd.mm.yyyy hh:nn:ss=size" of each
//                                           file directly in D, joined by "<br>"
//   GET  base/filelist.php?dirname=D&code=C the files of every subfolder of D whose names
//                                           contain C, as bare names
//   GET  base/fileread.php?filename=P       "nrdn_fileread": the lines of P joined by "<br>"
//   GET  base/auth.php?user=U&psw=W         "nrdn_auth": "0;" for a known user and password,
//                                           else "1;" + refusalText()
//   GET  base/fileszdt.php?filename=P       "nrdn_szdt": "size=dd.mm.yyyy hh:nn:ss"
//   GET  base/filemd.php?filename=P         "nrdn_filemd": MD5 as 32 upper-case hex digits
//   GET  base/P                             the stored bytes of P (404 when there is none)
//   POST base/upload.php                    multipart, field "userfile": a file named
//                                           "<16-digit code>_<YYYYMM>.<ext>" is stored as
//                                           "<superior code>/<YYYYMM>/<name>" and answered with
//                                           "nrdn_success"; any other name is refused (no marker)
// Query values arrive percent-encoded Windows-1251 bytes and are recorded decoded.
// A missing file gives the script's marker with an empty payload.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace qyvtest {

// A self-signed certificate and its key, made for one test, as PEM files in a
// fresh folder.
struct TestCertificate {
  enum Kind {
    Valid,      // names 127.0.0.1, valid from yesterday to next month
    Expired,    // names 127.0.0.1, ended yesterday
    OtherHost,  // valid, but names only "other.example"
  };
  static TestCertificate make(Kind kind = Valid);
  QString certFile;
  QString keyFile;
};

class FakeExchangeServer {
 public:
  enum class Scheme { Http, Https };
  // Starts at once. Https without a certificate makes a Valid one.
  explicit FakeExchangeServer(Scheme scheme = Scheme::Http, const TestCertificate& certificate = TestCertificate());
  ~FakeExchangeServer();
  FakeExchangeServer(const FakeExchangeServer&) = delete;
  FakeExchangeServer& operator=(const FakeExchangeServer&) = delete;

  int port() const;
  QString origin() const;   // "http://127.0.0.1:<port>"
  QString baseUrl() const;  // origin() + "/QYV"

  // ---- stored files: server paths relative to the base, "/" between parts ----
  // The date is what the list and the size script report (now when invalid).
  void putFile(const QString& serverPath, const QByteArray& bytes, const QDateTime& date = QDateTime());
  bool hasFile(const QString& serverPath) const;
  QByteArray file(const QString& serverPath) const;
  QStringList files() const;

  // ---- users of auth.php ----
  void addUser(const QString& user, const QString& password);
  static QString refusalText();  // "Неверное имя пользователя или пароль"

  // ---- failure modes ----
  enum class Fault {
    None,
    WrongDigest,       // filemd.php gives the digest of other bytes
    LowerCaseDigest,   // filemd.php gives the digest in lower case
    ZeroSize,          // fileszdt.php gives the size 0
    BadDate,           // fileszdt.php gives a date that is no date
    SmallerSize,       // fileszdt.php announces half the stored size
    CorruptBytes,      // GET sends the bytes with one of them changed
    StopMidTransfer,   // GET announces the whole length and closes after half
    StallMidTransfer,  // GET sends half, then nothing until the server ends
  };
  void setFault(const QString& serverPath, Fault fault);
  // Every request answered with 503.
  void setMaintenance(bool on);
  // Every request without these Basic credentials answered with 401.
  void requireHttpAuth(const QString& user, const QString& password);
  // Uploads answered without the success marker and not stored.
  void setRefuseUploads(bool on);
  // A fixed page for a script ("filelist.php", ...), in place of the protocol's.
  void setScriptReply(const QString& script, const QByteArray& page);

  // ---- hostile answers, for a script ("filelist.php") or a stored file ("d/f.zip") ----
  enum class Hostile {
    None,
    Trickle,           // 200, then one byte every 100 ms without end
    Endless,           // 200, chunked, 2 GB of a list page
    EndlessAnnounced,  // the same with its length announced
    ServerError,       // 500 Internal Server Error
  };
  void setHostile(const QString& target, Hostile answer);
  // The pause between the bytes of a trickle (100 ms unless set).
  void setTrickleInterval(int ms);
  // A 302 to the same path and query at another origin ("http://host:port").
  void setRedirect(const QString& target, const QString& origin);
  // Body bytes the hostile answers have sent so far.
  qint64 hostileBytesSent() const;

  // ---- what arrived ----
  struct Request {
    QString method;
    QString path;                 // decoded
    QByteArray target;            // as sent: path and query, still encoded
    QMap<QString, QString> query;  // decoded (Windows-1251)
    QMap<QString, QString> headers;  // names in lower case
  };
  QList<Request> requests() const;
  // Requests of one path (e.g. "/QYV/auth.php", "/" for the probe).
  QList<Request> requests(const QString& path) const;

  struct Upload {
    QString fieldName;
    QString fileName;     // as the form announced it
    QString contentType;  // of the part
    QByteArray content;
    QString storedPath;   // empty when refused
    qint64 contentLength = -1;  // of the whole request
    QMap<QString, QString> headers;  // names in lower case
  };
  QList<Upload> uploads() const;

 private:
  struct State;
  std::unique_ptr<State> d;
};

// A port of 127.0.0.1 that refuses every connection: bound while the object
// lives, never listening.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  int port() const { return port_; }
  QString baseUrl() const;  // "http://127.0.0.1:<port>/QYV"

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A proxy stand-in on 127.0.0.1 that forwards plain HTTP GET requests and
// wants Basic proxy credentials: without them it answers 407.
class FakeProxy {
 public:
  FakeProxy(const QString& user, const QString& password);
  ~FakeProxy();
  FakeProxy(const FakeProxy&) = delete;
  FakeProxy& operator=(const FakeProxy&) = delete;

  QString url() const;  // "http://127.0.0.1:<port>"
  int refusals() const;  // requests answered with 407
  QList<QByteArray> forwarded() const;  // absolute targets passed on

 private:
  struct State;
  std::unique_ptr<State> d;
};

}  // namespace qyvtest
