#include "FakeExchangeServer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <QCryptographicHash>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "TestSupport.h"
#include "platform/Cp1251.h"

namespace qyvtest {

namespace {

// Reads raw bytes from httplib (paths, query values, part file names) as CP1251, so non-ASCII
// names compare equal to the QStrings tests store.
QString decoded(const std::string& bytes) { return qyv::fromCp1251(QByteArray::fromStdString(bytes)); }

// Header names are lowercased so tests can look them up in one case; where a name repeats, the
// value iterated last replaces earlier ones.
QMap<QString, QString> headersOf(const httplib::Headers& headers) {
  QMap<QString, QString> out;
  for (const auto& [k, v] : headers) out.insert(QString::fromStdString(k).toLower(), QString::fromStdString(v));
  return out;
}

// Gives the page shape the scripts answer with: page("nrdn_auth", "0;") yields
// <html><head><title>nrdn_auth</title></head><body>0;</body></html>.
std::string page(const char* marker, const QByteArray& payload) {
  return "<html><head><title>" + std::string(marker) + "</title></head><body>" + payload.toStdString() +
         "</body></html>";
}

// Second precision only, e.g. 05.03.2024 14:07:09; putFile drops milliseconds so stored dates
// print exactly.
std::string dateText(const QDateTime& d) { return d.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toStdString(); }

// The superior body of an institution code: the last used group of four
// digits becomes "0000"; a top body and a malformed code have none.
QString superiorOf(const QString& code) {
  auto group = [&](int i) { return code.mid(i * 4, 4); };
  const QString none = QStringLiteral("0000");
  // Example: "1234567800000000" has group 2 unused, so its superior is "1234" plus twelve zeros;
  // "1234567890120000" gives "1234567800000000".
  if (group(0) == none || group(1) == none) return QString(16, QLatin1Char('0'));
  if (group(2) == none) return group(0) + QString(12, QLatin1Char('0'));
  if (group(3) == none) return code.left(8) + QString(8, QLatin1Char('0'));
  return code.left(12) + none;
}

// The header must equal "Basic " plus base64 of UTF-8 user:password byte for byte; user "u",
// password "p" expects "Basic dTpw". Any other spelling or spacing is refused.
bool basicAuthMatches(const httplib::Request& req, const char* header, const QString& user, const QString& password) {
  const std::string expected =
      "Basic " + (user.toUtf8() + ':' + password.toUtf8()).toBase64().toStdString();
  return req.get_header_value(header) == expected;
}

// Serves on its own thread; returns once the server takes connections, so
// that stopping it later cannot come before its loop.
void startListening(httplib::Server& server, int port, std::thread& thread) {
  // A port of zero or less, as from a failed bind, starts no thread; stopListening then finds
  // nothing joinable and returns.
  if (port <= 0) return;
  // The thread holds the server by reference, so the server must outlive it; the destructors join
  // it before their State goes away.
  thread = std::thread([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void stopListening(httplib::Server& server, std::thread& thread) {
  if (!thread.joinable()) return;
  // stop() makes listen_after_bind return, without which join would block forever.
  server.stop();
  thread.join();
}

}  // namespace

// ---- certificates ----

TestCertificate TestCertificate::make(Kind kind) {
  // Creates a P-256 key and an X.509 certificate signed by that same key (issuer equals subject),
  // then writes cert.pem and key.pem into a fresh directory.
  TestCertificate c;
  const QString dir = freshDir(QStringLiteral("cert"));
  c.certFile = dir + QStringLiteral("/cert.pem");
  c.keyFile = dir + QStringLiteral("/key.pem");
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  // Version value 2 means X.509 v3, which the subject-alternative-name extension below requires.
  X509_set_version(x, 2);
  // The serial comes from the current time masked to 31 bits, so it stays a positive long.
  ASN1_INTEGER_set(X509_get_serialNumber(x), static_cast<long>(QDateTime::currentSecsSinceEpoch() & 0x7fffffff));
  const long day = 24 * 3600;
  // Expired certificates ran from 30 days ago until yesterday; others run from yesterday to 30
  // days ahead.
  X509_gmtime_adj(X509_getm_notBefore(x), kind == Expired ? -30 * day : -day);
  X509_gmtime_adj(X509_getm_notAfter(x), kind == Expired ? -day : 30 * day);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  const char* cn = kind == OtherHost ? "other.example" : "127.0.0.1";
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Тестовый сервер"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(x, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name,
                                            kind == OtherHost ? "DNS:other.example" : "IP:127.0.0.1");
  X509_add_ext(x, san, -1);
  X509_EXTENSION_free(san);
  // Signing with the certificate's own key makes it self-signed, so clients accept it only if they
  // trust this file.
  X509_sign(x, key, EVP_sha256());
  FILE* f = fopen(c.certFile.toLocal8Bit().constData(), "wb");
  PEM_write_X509(f, x);
  fclose(f);
  f = fopen(c.keyFile.toLocal8Bit().constData(), "wb");
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  fclose(f);
  // The OpenSSL objects are freed once written; the returned value carries only the two file
  // paths.
  X509_free(x);
  EVP_PKEY_free(key);
  return c;
}

// ---- the exchange server ----

struct FakeExchangeServer::State {
  // One served file: its content, the date listings report, and the fault applied whenever it is
  // served or described.
  struct Stored {
    QByteArray bytes;
    QDateTime date;
    Fault fault = Fault::None;
  };

  // Held by pointer because the constructor picks a plain Server or an SSLServer at run time.
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  bool https = false;

  // Guards every field below except the two atomics; mutable so const getters can lock it.
  mutable std::mutex mutex;
  std::condition_variable ending;  // wakes stalled transfers
  bool stopping = false;
  // Keyed by the path after /QYV/, e.g. "dir/sub/name.zip".
  QMap<QString, Stored> files;
  QMap<QString, QString> users;
  bool maintenance = false;
  bool refuseUploads = false;
  QString authUser, authPassword;
  // Keyed by script name such as "filelist.php"; when present, that route sends the stored page
  // verbatim instead of computing one.
  QMap<QString, QByteArray> scriptReplies;
  // Every request in arrival order, including those refused for maintenance or authorization.
  QList<Request> requests;
  QList<Upload> uploads;
  QMap<QString, Hostile> hostile;
  QMap<QString, QString> redirects;
  // Counts body bytes written by hostile answers; atomic because content providers update it on
  // worker threads without taking the mutex.
  std::atomic<qint64> hostileSent{0};
  // Wait in milliseconds before each trickled byte; read without the mutex.
  std::atomic<int> trickleMs{100};

  // Waits a while for the server to end; true when it does.
  bool pause(int ms) {
    std::unique_lock<std::mutex> wait(mutex);
    // Returns true at once if stopping is already set, so pause(0) serves as a plain stop check.
    return ending.wait_for(wait, std::chrono::milliseconds(ms), [this] { return stopping; });
  }
  void answerHostile(Hostile answer, httplib::Response& res);

  void routes();
  // Must run before the caller takes the mutex, since std::mutex is not recursive; its lock ends
  // on return, so the route can lock afterwards.
  bool fixedReply(const char* script, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = scriptReplies.constFind(QString::fromLatin1(script));
    if (it == scriptReplies.constEnd()) return false;
    res.set_content(it->toStdString(), "text/html");
    return true;
  }
  void sendFile(const QString& path, httplib::Response& res);
};

void FakeExchangeServer::State::routes() {
  httplib::Server& s = *server;
  // Idle keep-alive connections are closed after one second.
  s.set_keep_alive_timeout(1);
  // Checks run in this order: record, maintenance 503, authorization 401, redirect 302, hostile
  // answer. A request refused early is still recorded, and redirects and hostile answers apply
  // only to authorized requests.
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    Request r;
    r.method = QString::fromStdString(req.method);
    r.path = decoded(req.path);
    r.target = QByteArray::fromStdString(req.target);
    for (const auto& [k, v] : req.params) r.query.insert(QString::fromStdString(k), decoded(v));
    r.headers = headersOf(req.headers);
    requests.append(r);
    if (maintenance) {
      res.status = 503;
      res.set_content("<html><body>Service Unavailable</body></html>", "text/html");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!authUser.isEmpty() && !basicAuthMatches(req, "Authorization", authUser, authPassword)) {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"QYV\"");
      res.set_content("<html><body>Unauthorized</body></html>", "text/html");
      return httplib::Server::HandlerResponse::Handled;
    }
    // "/QYV/filelist.php" gives "filelist.php"; paths outside /QYV/ give an empty target.
    const QString target = r.path.startsWith(QLatin1String("/QYV/")) ? r.path.mid(5) : QString();
    if (redirects.contains(target)) {
      res.status = 302;
      res.set_header("Location", redirects.value(target).toStdString() + req.target);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (hostile.value(target, Hostile::None) != Hostile::None) {
      // Only installs the response or its content provider under the lock; providers run later,
      // after the lock is gone.
      answerHostile(hostile.value(target), res);
      return httplib::Server::HandlerResponse::Handled;
    }
    // Unhandled passes the request on to the routes registered below.
    return httplib::Server::HandlerResponse::Unhandled;
  });

  s.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body>QYV</body></html>", "text/html");
  });

  s.Get("/QYV/filelist.php", [this](const httplib::Request& req, httplib::Response& res) {
    if (fixedReply("filelist.php", res)) return;
    // The trailing slash keeps dirname "A" from matching files under "AB/".
    const QString dir = decoded(req.get_param_value("dirname")) + QLatin1Char('/');
    const QString code = decoded(req.get_param_value("code"));
    QByteArrayList items;
    // Locked only after fixedReply has returned, as that call takes the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
      if (!it.key().startsWith(dir)) continue;
      const QString rest = it.key().mid(dir.size());
      const QString name = rest.mid(rest.lastIndexOf(QLatin1Char('/')) + 1);
      const int depth = rest.count(QLatin1Char('/'));
      // Without code, files directly in dir are listed; with code, files one level deeper whose
      // name contains it. For files "A/x.zip" and "A/B/1234_x.zip", dirname=A lists x.zip, and
      // dirname=A&code=1234 lists 1234_x.zip.
      if (code.isEmpty() ? depth != 0 : (depth != 1 || !name.contains(code))) continue;
      // Each item reads name=date=size, with the name in CP1251; items are joined with <br>.
      items << qyv::toCp1251(name) + '=' + QByteArray::fromStdString(dateText(it->date)) + '=' +
                   QByteArray::number(it->bytes.size());
    }
    res.set_content(page("nrdn_dir", items.join("<br>")), "text/html");
  });

  s.Get("/QYV/fileread.php", [this](const httplib::Request& req, httplib::Response& res) {
    if (fixedReply("fileread.php", res)) return;
    std::lock_guard<std::mutex> lock(mutex);
    // An unknown name yields empty bytes and so an empty body, not an error status.
    QByteArray text = files.value(decoded(req.get_param_value("filename"))).bytes;
    // CRLF is folded to LF first, so "a\r\nb" and "a\nb" both become "a<br>b".
    text.replace("\r\n", "\n");
    res.set_content(page("nrdn_fileread", text.split('\n').join("<br>")), "text/html");
  });

  s.Get("/QYV/auth.php", [this](const httplib::Request& req, httplib::Response& res) {
    if (fixedReply("auth.php", res)) return;
    std::lock_guard<std::mutex> lock(mutex);
    const QString user = decoded(req.get_param_value("user"));
    // Known only when the user exists and the password matches exactly; "0;" means accepted, and
    // "1;" is followed by the refusal text in CP1251.
    const bool known = users.contains(user) && users.value(user) == decoded(req.get_param_value("psw"));
    const QByteArray payload = known ? QByteArray("0;") : "1;" + qyv::toCp1251(refusalText());
    res.set_content(page("nrdn_auth", payload), "text/html; charset=windows-1251");
  });

  s.Get("/QYV/fileszdt.php", [this](const httplib::Request& req, httplib::Response& res) {
    if (fixedReply("fileszdt.php", res)) return;
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = files.constFind(decoded(req.get_param_value("filename")));
    QByteArray payload;
    if (it != files.constEnd()) {
      // Faults change only the reported values: ZeroSize reports 0, SmallerSize halves with
      // integer division (1001 reports 500), and BadDate sends an impossible date. An unknown file
      // gets an empty payload.
      qint64 size = it->bytes.size();
      if (it->fault == Fault::ZeroSize) size = 0;
      if (it->fault == Fault::SmallerSize) size /= 2;
      const std::string date = it->fault == Fault::BadDate ? std::string("31.02.2024 25:61:00") : dateText(it->date);
      payload = QByteArray::number(size) + '=' + QByteArray::fromStdString(date);
    }
    res.set_content(page("nrdn_szdt", payload), "text/html");
  });

  s.Get("/QYV/filemd.php", [this](const httplib::Request& req, httplib::Response& res) {
    if (fixedReply("filemd.php", res)) return;
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = files.constFind(decoded(req.get_param_value("filename")));
    QByteArray payload;
    if (it != files.constEnd()) {
      // WrongDigest hashes the content with extra bytes appended, so the digest cannot match the
      // bytes served; digests are upper-case hex unless LowerCaseDigest is set.
      const QByteArray source = it->fault == Fault::WrongDigest ? it->bytes + "other" : it->bytes;
      payload = QCryptographicHash::hash(source, QCryptographicHash::Md5).toHex();
      if (it->fault != Fault::LowerCaseDigest) payload = payload.toUpper();
    }
    res.set_content(page("nrdn_filemd", payload), "text/html");
  });

  s.Post("/QYV/upload.php", [this](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
    std::vector<httplib::MultipartFormData> parts;
    // The reader calls the first callback at each multipart header and the second with body
    // pieces, which are appended to the part last begun.
    const bool whole = reader(
        [&](const httplib::MultipartFormData& part) {
          parts.push_back(part);
          return true;
        },
        [&](const char* data, size_t n) {
          parts.back().content.append(data, n);
          return true;
        });
    if (!whole) return;  // the client stopped sending
    std::lock_guard<std::mutex> lock(mutex);
    bool stored = false;
    for (const httplib::MultipartFormData& part : parts) {
      Upload u;
      u.fieldName = QString::fromStdString(part.name);
      u.fileName = decoded(part.filename);
      u.contentType = QString::fromStdString(part.content_type);
      u.content = QByteArray::fromStdString(part.content);
      u.headers = headersOf(req.headers);
      // The length of the whole request, not of this part; 0 when the header is missing.
      u.contentLength = QString::fromStdString(req.get_header_value("Content-Length")).toLongLong();
      static const QRegularExpression named(QStringLiteral("^(\\d{16})_(\\d{6})\\."));
      const QRegularExpressionMatch m = named.match(u.fileName);
      // A part is stored only while uploads are accepted, its field is "userfile", and its name
      // begins with 16 digits, an underscore, 6 digits and a dot. Every part is recorded in
      // uploads either way.
      if (!refuseUploads && u.fieldName == QLatin1String("userfile") && m.hasMatch()) {
        // "1234567890120000_202401.xml.zip" is stored at
        // "1234567800000000/202401/1234567890120000_202401.xml.zip".
        u.storedPath = superiorOf(m.captured(1)) + QLatin1Char('/') + m.captured(2) + QLatin1Char('/') + u.fileName;
        // Replaces any file at that path, dated now and with its fault cleared.
        files.insert(u.storedPath, {u.content, QDateTime::currentDateTime(), Fault::None});
        stored = true;
      }
      uploads.append(u);
    }
    // The success page appears if at least one part was stored; otherwise a refusal page with no
    // script marker is sent.
    res.set_content(stored ? page("nrdn_success", QByteArray())
                           : "<html><body>" + qyv::toCp1251(QStringLiteral("Файл не принят")).toStdString() +
                                 "</body></html>",
                    "text/html; charset=windows-1251");
  });

  // Registered after the named scripts, which httplib tries first, so only other /QYV/ paths fall
  // through to raw file download.
  s.Get("/QYV/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
    sendFile(decoded(req.matches[1].str()), res);
  });
}

void FakeExchangeServer::State::answerHostile(Hostile answer, httplib::Response& res) {
  if (answer == Hostile::ServerError) {
    res.status = 500;
    res.set_content("<html><body>Internal Server Error</body></html>", "text/html");
    return;
  }
  if (answer == Hostile::Trickle) {
    // Sends one "x" per interval until the server stops or the client leaves; at the default 100
    // ms that is ten bytes a second.
    res.set_chunked_content_provider("text/html", [this](size_t, httplib::DataSink& sink) {
      if (pause(trickleMs)) return false;
      if (!sink.write("x", 1)) return false;
      ++hostileSent;
      return true;
    });
    return;
  }
  // A list page that never ends: every script's marker, then items.
  static const std::string head =
      "<html><head><title>nrdn_dir nrdn_fileread nrdn_szdt nrdn_filemd nrdn_auth</title></head><body>";
  // Repeats one list line until the block reaches at least 64 KiB.
  static const std::string block = [] {
    std::string b;
    while (b.size() < 65536) b += "a_000000000000000_202401.xml.zip=01.01.2024 00:00:00=1<br>";
    return b;
  }();
  // 2 << 30 is 2,147,483,648 bytes, the most either endless form will send.
  const size_t total = size_t(2) << 30;
  auto provide = [this](size_t offset, httplib::DataSink& sink) {
    // Offset 0 sends the head page start; every later call sends the block.
    const std::string& part = offset == 0 ? head : block;
    // Ends the body at the limit, once the server is stopping, or when the client can no longer be
    // written to.
    if (offset >= total || pause(0) || !sink.write(part.data(), part.size())) return false;
    hostileSent += static_cast<qint64>(part.size());
    return true;
  };
  if (answer == Hostile::Endless) {
    // Chunked bodies declare no length, so the provider keeps its own running offset, advancing by
    // what each call sent.
    res.set_chunked_content_provider("text/html", [provide, sent = size_t(0)](size_t, httplib::DataSink& sink) mutable {
      const bool more = provide(sent, sink);
      sent += sent == 0 ? head.size() : block.size();
      // done() closes the chunked stream properly once the limit is reached.
      if (!more) sink.done();
      return more;
    });
  } else {
    // The remaining kind declares Content-Length of the full limit and lets httplib pass the
    // offset.
    res.set_content_provider(total, "text/html", [provide](size_t offset, size_t, httplib::DataSink& sink) {
      return provide(offset, sink);
    });
  }
}

void FakeExchangeServer::State::sendFile(const QString& path, httplib::Response& res) {
  // Content and fault are copied under the lock, which is released before sending, so slow
  // transfers do not block other requests.
  std::unique_lock<std::mutex> lock(mutex);
  const auto it = files.constFind(path);
  if (it == files.constEnd()) {
    res.status = 404;
    res.set_content("<html><body>Not Found</body></html>", "text/html");
    return;
  }
  QByteArray bytes = it->bytes;
  const Fault fault = it->fault;
  lock.unlock();
  // Flips bits in the middle byte (index 5 of 10 bytes) while the length stays the same.
  if (fault == Fault::CorruptBytes && !bytes.isEmpty()) bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
  if (fault != Fault::StopMidTransfer && fault != Fault::StallMidTransfer) {
    res.set_content(bytes.toStdString(), "application/octet-stream");
    return;
  }
  // The full length is declared but only the first half is sent; 11 bytes give half = 5.
  const size_t half = static_cast<size_t>(bytes.size() / 2);
  res.set_content_provider(static_cast<size_t>(bytes.size()), "application/octet-stream",
                           [this, bytes, half, fault](size_t offset, size_t length, httplib::DataSink& sink) {
                             if (offset < half) {
                               // Never writes past half, even when httplib asks for more.
                               sink.write(bytes.constData() + offset, std::min(length, half - offset));
                               return true;
                             }
                             // StallMidTransfer keeps the connection open until the destructor
                             // sets stopping; StopMidTransfer closes it at once.
                             if (fault == Fault::StallMidTransfer) {
                               std::unique_lock<std::mutex> wait(mutex);
                               ending.wait(wait, [this] { return stopping; });
                             }
                             return false;  // the connection closes short of the length
                           });
}

FakeExchangeServer::FakeExchangeServer(Scheme scheme, const TestCertificate& certificate) : d(new State) {
  // A client that leaves mid-answer must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  d->https = scheme == Scheme::Https;
  if (d->https) {
    // An empty certificate path means a freshly generated default certificate.
    const TestCertificate cert = certificate.certFile.isEmpty() ? TestCertificate::make() : certificate;
    d->server = std::make_unique<httplib::SSLServer>(cert.certFile.toLocal8Bit().constData(),
                                                     cert.keyFile.toLocal8Bit().constData());
  } else {
    d->server = std::make_unique<httplib::Server>();
  }
  // Routes are registered before binding, so the first connection already finds them.
  d->routes();
  // Any free loopback port; the number feeds origin() and baseUrl().
  d->port = d->server->bind_to_any_port("127.0.0.1");
  startListening(*d->server, d->port, d->thread);
}

FakeExchangeServer::~FakeExchangeServer() {
  {
    // stopping is set under the mutex, then waiters are woken. A stalled transfer would otherwise
    // keep its worker thread, and so the join, waiting forever.
    std::lock_guard<std::mutex> lock(d->mutex);
    d->stopping = true;
  }
  d->ending.notify_all();
  stopListening(*d->server, d->thread);
}

int FakeExchangeServer::port() const { return d->port; }

QString FakeExchangeServer::origin() const {
  return (d->https ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
         QString::number(d->port);
}

QString FakeExchangeServer::baseUrl() const { return origin() + QStringLiteral("/QYV"); }

void FakeExchangeServer::putFile(const QString& serverPath, const QByteArray& bytes, const QDateTime& date) {
  QDateTime when = date.isValid() ? date : QDateTime::currentDateTime();
  // Drops milliseconds so the stored date equals what the second-precision listings print.
  when.setTime(QTime(when.time().hour(), when.time().minute(), when.time().second()));
  std::lock_guard<std::mutex> lock(d->mutex);
  // Keeps a fault set earlier (None for a new path), so setFault may come before or after putFile.
  const Fault fault = d->files.value(serverPath).fault;
  d->files.insert(serverPath, {bytes, when, fault});
}

bool FakeExchangeServer::hasFile(const QString& serverPath) const {
  std::lock_guard<std::mutex> lock(d->mutex);
  return d->files.contains(serverPath);
}

QByteArray FakeExchangeServer::file(const QString& serverPath) const {
  std::lock_guard<std::mutex> lock(d->mutex);
  return d->files.value(serverPath).bytes;
}

QStringList FakeExchangeServer::files() const {
  std::lock_guard<std::mutex> lock(d->mutex);
  return d->files.keys();
}

void FakeExchangeServer::addUser(const QString& user, const QString& password) {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->users.insert(user, password);
}

// The same text auth.php sends on refusal, so tests can compare against it.
QString FakeExchangeServer::refusalText() { return QStringLiteral("Неверное имя пользователя или пароль"); }

void FakeExchangeServer::setFault(const QString& serverPath, Fault fault) {
  std::lock_guard<std::mutex> lock(d->mutex);
  // operator[] creates an empty entry for a new path, which then shows in files() and hasFile()
  // even before putFile.
  d->files[serverPath].fault = fault;
}

void FakeExchangeServer::setMaintenance(bool on) {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->maintenance = on;
}

void FakeExchangeServer::requireHttpAuth(const QString& user, const QString& password) {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->authUser = user;
  d->authPassword = password;
}

void FakeExchangeServer::setRefuseUploads(bool on) {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->refuseUploads = on;
}

void FakeExchangeServer::setScriptReply(const QString& script, const QByteArray& page) {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->scriptReplies.insert(script, page);
}

void FakeExchangeServer::setHostile(const QString& target, Hostile answer) {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->hostile.insert(target, answer);
}

// Atomic, so no lock; takes effect from the next trickled byte.
void FakeExchangeServer::setTrickleInterval(int ms) { d->trickleMs = ms; }

void FakeExchangeServer::setRedirect(const QString& target, const QString& origin) {
  std::lock_guard<std::mutex> lock(d->mutex);
  d->redirects.insert(target, origin);
}

qint64 FakeExchangeServer::hostileBytesSent() const { return d->hostileSent; }

QList<FakeExchangeServer::Request> FakeExchangeServer::requests() const {
  std::lock_guard<std::mutex> lock(d->mutex);
  return d->requests;
}

QList<FakeExchangeServer::Request> FakeExchangeServer::requests(const QString& path) const {
  QList<Request> out;
  // Filters a snapshot taken by requests(), so the mutex is not held while filtering; paths
  // compare in decoded form, e.g. "/QYV/filelist.php".
  for (const Request& r : requests())
    if (r.path == path) out << r;
  return out;
}

QList<FakeExchangeServer::Upload> FakeExchangeServer::uploads() const {
  std::lock_guard<std::mutex> lock(d->mutex);
  return d->uploads;
}

// ---- a closed port ----

ClosedPort::ClosedPort() {
  // Binds a loopback TCP socket to port 0 and never listens on it: the system picks a port that
  // refuses connections while this object keeps it reserved.
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port is recorded only when socket, bind and getsockname all succeed.
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port_ = ntohs(a.sin_port);
}

ClosedPort::~ClosedPort() {
  // Closing releases the port, after which another process may take it.
  if (fd_ >= 0) ::close(fd_);
}

QString ClosedPort::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/QYV").arg(port_); }

// ---- the proxy ----

struct FakeProxy::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  QString user, password;
  mutable std::mutex mutex;
  // Counts 407 answers, one for each request lacking the right credentials.
  int refusals = 0;
  // Absolute targets of requests forwarded upstream, in arrival order.
  QList<QByteArray> forwarded;
};

FakeProxy::FakeProxy(const QString& user, const QString& password) : d(new State) {
  d->user = user;
  d->password = password;
  d->server.set_keep_alive_timeout(1);
  d->server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    // Credentials are read without the mutex since they are set only before the server starts.
    if (!basicAuthMatches(req, "Proxy-Authorization", d->user, d->password)) {
      std::lock_guard<std::mutex> lock(d->mutex);
      ++d->refusals;
      res.status = 407;
      res.set_header("Proxy-Authenticate", "Basic realm=\"proxy\"");
      res.set_content("<html><body>Proxy Authentication Required</body></html>", "text/html");
      return;
    }
    static const QRegularExpression absolute(QStringLiteral("^http://([^/:]+):(\\d+)(/.*)$"));
    const QRegularExpressionMatch m = absolute.match(QString::fromStdString(req.target));
    if (!m.hasMatch()) {
      res.status = 400;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(d->mutex);
      d->forwarded.append(QByteArray::fromStdString(req.target));
    }
    httplib::Client client(m.captured(1).toStdString(), m.captured(2).toInt());
    // Sends the path and query as received, without encoding them again.
    client.set_url_encode(false);
    httplib::Headers headers;
    // Drops proxy-only and per-connection headers, letting httplib set Host and length; others,
    // such as Authorization, pass through.
    for (const auto& [k, v] : req.headers) {
      const QString name = QString::fromStdString(k).toLower();
      if (name.startsWith(QLatin1String("proxy-")) || name == QLatin1String("host") ||
          name == QLatin1String("connection") || name == QLatin1String("content-length"))
        continue;
      headers.emplace(k, v);
    }
    const httplib::Result r = client.Get(m.captured(3).toStdString(), headers);
    // 502 when the upstream server cannot be reached or gives no answer.
    if (!r) {
      res.status = 502;
      return;
    }
    res.status = r->status;
    // Besides status, body and content type, only WWW-Authenticate is copied back, so upstream 401
    // challenges reach the client.
    for (const auto& [k, v] : r->headers)
      if (QString::fromStdString(k).compare(QLatin1String("WWW-Authenticate"), Qt::CaseInsensitive) == 0)
        res.set_header(k, v);
    res.set_content(r->body, r->get_header_value("Content-Type"));
  });
  d->port = d->server.bind_to_any_port("127.0.0.1");
  startListening(d->server, d->port, d->thread);
}

FakeProxy::~FakeProxy() { stopListening(d->server, d->thread); }

QString FakeProxy::url() const { return QStringLiteral("http://127.0.0.1:") + QString::number(d->port); }

int FakeProxy::refusals() const {
  std::lock_guard<std::mutex> lock(d->mutex);
  return d->refusals;
}

QList<QByteArray> FakeProxy::forwarded() const {
  std::lock_guard<std::mutex> lock(d->mutex);
  return d->forwarded;
}

}  // namespace qyvtest
