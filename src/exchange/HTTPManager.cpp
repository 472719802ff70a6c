#include "exchange/HTTPManager.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#include "core/RegManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "core/base/FileUtils.h"
#include "core/base/Md5.h"
#include "platform/Cp1251.h"
#include "platform/DialogService.h"

THTTPManager* gHTTPManager = nullptr;

namespace {

const QString kConnectError = QStringLiteral("Ошибка подключения к серверу");
const QString kAuthCancelled = QStringLiteral("Отказ при вводе данных авторизации");
const QString kMaintenance = QStringLiteral("Сервер находится на обслуживании!\r\rПопытайтесь подключиться позже.");
const QString kLoadError = QStringLiteral("Ошибка загрузки файла ");
const QString kSendError = QStringLiteral("Ошибка отправки файла ");

THTTPTimeouts gTimeouts;  // process-wide, as the setting left them

// The process shares its cookies between operations, so a server session
// opened by one script holds for the next.
CURLSH* cookieShare() {
  static CURLSH* share = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLSH* s = curl_share_init();
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    return s;
  }();
  return share;
}

int round0(double v) { return static_cast<int>(std::lround(v)); }

// A local file that cannot be written or read, in words, with the system's reason.
QString fileErrorText(const QFileDevice& f, bool reading) {
  return (reading ? QStringLiteral("Не удается прочитать файл ") : QStringLiteral("Не удается записать файл ")) +
         f.fileName() + QStringLiteral(" (") + f.errorString() + QLatin1Char(')');
}

QString nameAfterLastSlash(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// What a transfer error means for the user; the library's own text when we
// have none of our own.
QString curlErrorText(CURLcode code, const char* detail) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return QStringLiteral("Не удается найти сервер по его имени");
    case CURLE_COULDNT_RESOLVE_PROXY:
      return QStringLiteral("Не удается найти прокси-сервер по его имени");
    case CURLE_COULDNT_CONNECT:
      return QStringLiteral("Не удается установить соединение с сервером");
    case CURLE_OPERATION_TIMEDOUT:
      return QStringLiteral("Превышено время ожидания ответа сервера");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      return QStringLiteral("Соединение с сервером было прервано");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return QStringLiteral("Ошибка установки защищенного соединения с сервером");
    default:
      break;
  }
  const QString d = detail ? QString::fromUtf8(detail) : QString();
  return d.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : d;
}

// ---- certificates ----

// The first verification failure of a handshake and the server's leaf
// certificate, captured by our verify callback.
struct TlsCapture {
  int error = X509_V_OK;
  X509* leaf = nullptr;
  void reset() {
    error = X509_V_OK;
    if (leaf) X509_free(leaf);
    leaf = nullptr;
  }
  ~TlsCapture() { reset(); }
};

int tlsCaptureIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

int verifyCallback(int preverifyOk, X509_STORE_CTX* store) {
  SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* cap = ssl ? static_cast<TlsCapture*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), tlsCaptureIndex())) : nullptr;
  if (cap) {
    if (!preverifyOk && cap->error == X509_V_OK) cap->error = X509_STORE_CTX_get_error(store);
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (leaf && !cap->leaf && X509_up_ref(leaf) == 1) cap->leaf = leaf;
  }
  return preverifyOk;
}

CURLcode sslContextFunction(CURL*, void* sslctx, void* userptr) {
  auto* ctx = static_cast<SSL_CTX*>(sslctx);
  SSL_CTX_set_ex_data(ctx, tlsCaptureIndex(), userptr);
  SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), verifyCallback);
  return CURLE_OK;
}

// Failures that mean only "the authority is not trusted here".
bool unknownAuthority(int error) {
  return error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT || error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN ||
         error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY || error == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE;
}

QString nameText(const X509_NAME* name) {
  BIO* bio = BIO_new(BIO_s_mem());
  X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  const QString text = QString::fromUtf8(data, static_cast<int>(n));
  BIO_free(bio);
  return text;
}

QDateTime asn1Time(const ASN1_TIME* t) {
  struct tm tm = {};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return QDateTime();
  return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                   Qt::UTC);
}

// A certificate that may be offered: within its validity and naming the host.
bool offerable(X509* leaf, const QString& host) {
  if (X509_cmp_current_time(X509_get0_notBefore(leaf)) >= 0) return false;
  if (X509_cmp_current_time(X509_get0_notAfter(leaf)) <= 0) return false;
  QString bare = host;
  if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']'))) bare = bare.mid(1, bare.size() - 2);
  const QByteArray h = bare.toUtf8();
  unsigned char ip[16];
  if (inet_pton(AF_INET, h.constData(), ip) == 1 || inet_pton(AF_INET6, h.constData(), ip) == 1)
    return X509_check_ip_asc(leaf, h.constData(), 0) == 1;
  return X509_check_host(leaf, h.constData(), h.size(), 0, nullptr) == 1;
}

THTTPCertificate describe(X509* leaf, const QString& host) {
  THTTPCertificate c;
  c.Host = host;
  c.Subject = nameText(X509_get_subject_name(leaf));
  c.Issuer = nameText(X509_get_issuer_name(leaf));
  c.ValidFrom = asn1Time(X509_get0_notBefore(leaf));
  c.ValidTo = asn1Time(X509_get0_notAfter(leaf));
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (X509_digest(leaf, EVP_sha256(), md, &len) == 1)
    c.Sha256Fingerprint = QString::fromLatin1(QByteArray(reinterpret_cast<char*>(md), len).toHex(':').toUpper());
  return c;
}

// "sha256//<base64>" of the certificate's public key, for pinning.
QByteArray publicKeyPin(X509* leaf) {
  unsigned char* der = nullptr;
  const int n = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(leaf), &der);
  if (n <= 0) return QByteArray();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(der, n, md, &len, EVP_sha256(), nullptr);
  OPENSSL_free(der);
  return QByteArrayLiteral("sha256//") + QByteArray(reinterpret_cast<char*>(md), len).toBase64();
}

// The proxy the requests of a scheme take from the environment, as libcurl
// reads it.
QString proxyFromEnvironment(bool https) {
  const char* names[] = {https ? "https_proxy" : "http_proxy", https ? "HTTPS_PROXY" : nullptr, "all_proxy",
                         "ALL_PROXY"};
  for (const char* n : names)
    if (n && !qEnvironmentVariableIsEmpty(n)) return qEnvironmentVariable(n);
  return QString();
}

}  // namespace

// ---- helpers of the protocol ----

THTTPTimeouts ApplyTimeoutsSetting(const QString& Setting, const THTTPTimeouts& Current) {
  THTTPTimeouts t = Current;
  if (Setting.isEmpty()) return t;
  int* fields[] = {&t.Connect, &t.Receive, &t.Send};
  for (int i = 0; i < 3; ++i) {
    const QString field = TUtils::ExtractWord(Setting, QLatin1Char(';'), i + 1);
    if (field.isEmpty()) continue;
    *fields[i] = round0(TextToFloat(field) * 60000.0);
  }
  return t;
}

THTTPTimeouts CurrentHTTPTimeouts() { return gTimeouts; }

QString TServerAddress::Origin() const {
  return (Https ? QStringLiteral("https://") : QStringLiteral("http://")) + Host + QLatin1Char(':') +
         QString::number(Port);
}

TServerAddress ParseServerAddress(const QString& Url) {
  TServerAddress a;
  CURLU* u = curl_url();
  // An address without a scheme is a plain http one.
  QString url = Url.trimmed();
  if (!url.contains(QLatin1String("://"))) url.prepend(QLatin1String("http://"));
  const QByteArray text = url.toUtf8();
  if (curl_url_set(u, CURLUPART_URL, text.constData(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    auto part = [&](CURLUPart p, unsigned flags) {
      char* v = nullptr;
      QString s;
      if (curl_url_get(u, p, &v, flags) == CURLUE_OK && v) s = QString::fromUtf8(v);
      curl_free(v);
      return s;
    };
    const QString scheme = part(CURLUPART_SCHEME, 0).toLower();
    a.Https = scheme == QLatin1String("https");
    a.Host = part(CURLUPART_HOST, 0);
    a.Valid = (a.Https || scheme == QLatin1String("http")) && !a.Host.isEmpty();
    const QString port = part(CURLUPART_PORT, 0);
    a.Port = port.isEmpty() ? (a.Https ? 443 : 80) : port.toInt();
    a.User = part(CURLUPART_USER, CURLU_URLDECODE);
    a.Password = part(CURLUPART_PASSWORD, CURLU_URLDECODE);
    a.Path = part(CURLUPART_PATH, 0);
    while (a.Path.endsWith(QLatin1Char('/'))) a.Path.chop(1);
  }
  curl_url_cleanup(u);
  return a;
}

bool ReplyPayload(const QString& Reply, const QString& Marker, QString* Payload) {
  Payload->clear();
  if (!Reply.contains(Marker)) return false;
  const int open = Reply.indexOf(QLatin1String("<body>"));
  if (open >= 0) {
    const int from = open + 6;
    const int close = Reply.indexOf(QLatin1String("</body>"), from);
    if (close >= 0) *Payload = Reply.mid(from, close - from);
  }
  return true;
}

QStringList ReplyItems(const QString& Payload) {
  QString text = Payload;
  text.replace(QLatin1String("<br>"), QLatin1String("|"));
  return text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

QByteArray EncodeQueryValue(const QString& Value) {
  return qyv::toCp1251(Value).toPercentEncoding();
}

bool IsPlainFileName(const QString& Name) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.\\-]+$"));
  return Name != QLatin1String(".") && Name != QLatin1String("..") && plain.match(Name).hasMatch();
}

// ---- one operation ----

// What one request sends and how its reply is taken.
struct THTTPTransfer {
  QByteArray url;
  curl_slist* headers = nullptr;
  bool post = false;
  curl_off_t postSize = 0;
  std::function<size_t(char*, size_t)> read;       // the body of a post
  std::function<void()> rewind;                    // back to its first byte (a resend)
  std::function<bool(const char*, size_t)> write;  // the reply; false aborts (default: into body)
  std::function<bool()> tick;                      // while waiting; false cancels
  bool wantHeaders = false;

  CURLcode code = CURLE_OK;
  long status = 0;
  QByteArray body;
  QList<QByteArray> replyHeaders;
  bool timedOut = false;
  char errorBuffer[CURL_ERROR_SIZE] = {0};

  // stall clock
  CURL* handle = nullptr;
  THTTPTimeouts limits;
  QElapsedTimer sinceActivity;
  curl_off_t lastDown = -1, lastUp = -1;

  ~THTTPTransfer() { curl_slist_free_all(headers); }
  QString errorText() const {
    return curlErrorText(timedOut ? CURLE_OPERATION_TIMEDOUT : code, errorBuffer);
  }
};

namespace {

size_t writeCallback(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<THTTPTransfer*>(user);
  const size_t bytes = size * n;
  if (t->write) {
    if (!t->write(data, bytes)) return CURL_WRITEFUNC_ERROR;
  } else {
    t->body.append(data, static_cast<qsizetype>(bytes));
  }
  return bytes;
}

size_t readCallback(char* buffer, size_t size, size_t n, void* user) {
  auto* t = static_cast<THTTPTransfer*>(user);
  return t->read ? t->read(buffer, size * n) : 0;
}

int seekCallback(void* user, curl_off_t offset, int origin) {
  auto* t = static_cast<THTTPTransfer*>(user);
  if (offset != 0 || origin != SEEK_SET || !t->rewind) return CURL_SEEKFUNC_CANTSEEK;
  t->rewind();
  return CURL_SEEKFUNC_OK;
}

size_t headerCallback(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<THTTPTransfer*>(user);
  t->replyHeaders.append(QByteArray(data, static_cast<qsizetype>(size * n)).trimmed());
  return size * n;
}

int xferCallback(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<THTTPTransfer*>(user);
  curl_off_t started = 0;
  curl_easy_getinfo(t->handle, CURLINFO_PRETRANSFER_TIME_T, &started);
  if (started == 0 || dlnow != t->lastDown || ulnow != t->lastUp) {
    // Until the connection stands (and its handshake is done) only the
    // connect time-out applies.
    t->lastDown = dlnow;
    t->lastUp = ulnow;
    t->sinceActivity.restart();
  }
  const bool sending = t->post && ulnow < t->postSize;
  const int limit = sending ? t->limits.Send : t->limits.Receive;
  if (limit > 0 && t->sinceActivity.hasExpired(limit)) {
    t->timedOut = true;
    return 1;
  }
  return t->tick && !t->tick() ? 1 : 0;
}

QString realmOf(const QList<QByteArray>& headers, bool proxy) {
  static const QRegularExpression realm(QStringLiteral("realm=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
  const QByteArray name = proxy ? QByteArrayLiteral("proxy-authenticate:") : QByteArrayLiteral("www-authenticate:");
  for (const QByteArray& h : headers)
    if (h.toLower().startsWith(name)) {
      const QRegularExpressionMatch m = realm.match(QString::fromLatin1(h));
      if (m.hasMatch()) return m.captured(1);
    }
  return QString();
}

// Moves the bar of a transfer and notes Cancel. The idle step keeps the
// window answering while no bytes move.
class TransferProgress {
 public:
  // Each step shows the text at the position and asks whether Cancel was pressed.
  bool Step(int pos, const QString& text) {
    pos_ = pos;
    text_ = text;
    TUtils::Progress(pos, text, QString(), true, false);
    shown_.restart();
    if (TUtils::ProgressStopped()) cancelled_ = true;
    return !cancelled_;
  }
  bool Idle() {
    if (cancelled_) return false;
    if (!shown_.isValid() || !shown_.hasExpired(250)) return true;  // nothing shown yet, or just now
    return Step(pos_, text_);
  }
  bool Cancelled() const { return cancelled_; }

 private:
  int pos_ = 0;
  QString text_;
  QElapsedTimer shown_;
  bool cancelled_ = false;
};

}  // namespace

class THTTPOperation {
 public:
  explicit THTTPOperation(THTTPManager& m) : m_(m) {
    if (m_.FBusy) return;  // another operation runs: touch nothing
    m_.FBusy = true;
    started_ = true;
    LoadSettings();
    ready_ = Open() && CheckConnection();
  }
  ~THTTPOperation() {
    if (handle_) curl_easy_cleanup(handle_);
    if (started_) m_.FBusy = false;
  }
  THTTPOperation(const THTTPOperation&) = delete;
  THTTPOperation& operator=(const THTTPOperation&) = delete;

  // Settings taken, connection ready and the probe passed.
  bool Ready() const { return ready_; }

  QByteArray ScriptUrl(const char* script, const QList<std::pair<const char*, QString>>& query) const {
    QByteArray url = BaseUrl() + '/' + script;
    char sep = '?';
    for (const auto& [name, value] : query) {
      url += sep + QByteArray(name) + '=' + EncodeQueryValue(value);
      sep = '&';
    }
    return url;
  }

  // The URL of a stored file: each part of its server path encoded.
  QByteArray FileUrl(const QString& serverPath) const {
    QByteArray url = BaseUrl();
    for (const QString& part : serverPath.split(QLatin1Char('/'))) url += '/' + EncodeQueryValue(part);
    return url;
  }

  QByteArray BaseUrl() const { return (m_.FAddress.Origin() + m_.FAddress.Path).toUtf8(); }

  // A script request; false when it could not be made or read.
  bool Script(const char* script, const QList<std::pair<const char*, QString>>& query, QByteArray& reply) {
    THTTPTransfer t;
    t.url = ScriptUrl(script, query);
    Perform(t);
    reply = t.body;
    return t.code == CURLE_OK;
  }

  void Perform(THTTPTransfer& t) {
    CURL* h = handle_;
    t.handle = h;
    t.limits = gTimeouts;
    t.sinceActivity.start();
    tls_.reset();
    curl_easy_setopt(h, CURLOPT_URL, t.url.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent_.constData());
    curl_easy_setopt(h, CURLOPT_SHARE, cookieShare());
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.errorBuffer);
    if (t.limits.Connect > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.limits.Connect));
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, sslContextFunction);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &tls_);
    if (!pin_.isEmpty()) {
      // Accepted for this operation: this key only, and still for this host.
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
      curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, pin_.constData());
    }
    // Credentials once entered go with every request, as a browser sends them.
    if (server_) {
      curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
      curl_easy_setopt(h, CURLOPT_USERNAME, server_->first.constData());
      curl_easy_setopt(h, CURLOPT_PASSWORD, server_->second.constData());
    }
    if (proxy_) {
      curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxy_->first.constData());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxy_->second.constData());
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    if (t.wantHeaders) {
      curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, headerCallback);
      curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    }
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, xferCallback);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    if (t.post) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, t.postSize);
      curl_easy_setopt(h, CURLOPT_READFUNCTION, readCallback);
      curl_easy_setopt(h, CURLOPT_READDATA, &t);
      curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, seekCallback);
      curl_easy_setopt(h, CURLOPT_SEEKDATA, &t);
    }
    if (t.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headers);
    t.code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.status);
    // Nothing of this request stays set: its buffers and callbacks end with it.
    curl_easy_reset(h);
  }

 private:
  void LoadSettings() {
    m_.FLastError.clear();
    if (gSession) {
      m_.FServerPath = gSession->ServerHost;
      m_.FProxyUserId = gSession->ProxyUser;
      m_.FProxyPassword = gSession->ProxyPsw;
      userAgent_ = gSession->HTTPUserAgent.toUtf8();
    }
    m_.FAddress = ParseServerAddress(m_.FServerPath);
    gTimeouts = ApplyTimeoutsSetting(ReadRegCU(RegKeyRoot, QStringLiteral("Timeouts")), gTimeouts);
  }

  bool Open() {
    if (!m_.FAddress.Valid) return false;
    handle_ = curl_easy_init();
    if (!handle_) return false;
    const TServerAddress& a = m_.FAddress;
    serverKey_ = QStringLiteral("server ") + a.Origin();
    proxyKey_ = QStringLiteral("proxy ") + proxyFromEnvironment(a.Https);
    if (m_.FEnteredCredentials.contains(serverKey_)) setServer(m_.FEnteredCredentials[serverKey_]);
    else if (!a.User.isEmpty()) setServer({a.User, a.Password});
    if (m_.FEnteredCredentials.contains(proxyKey_)) setProxy(m_.FEnteredCredentials[proxyKey_]);
    else if (!m_.FProxyUserId.isEmpty() || !m_.FProxyPassword.isEmpty()) setProxy({m_.FProxyUserId, m_.FProxyPassword});
    return true;
  }

  bool CheckConnection() {
    for (;;) {
      THTTPTransfer t;
      t.url = (m_.FAddress.Origin() + QLatin1Char('/')).toUtf8();
      t.wantHeaders = true;
      Perform(t);
      if (t.code != CURLE_OK) {
        if (t.code == CURLE_PEER_FAILED_VERIFICATION && pin_.isEmpty() && tls_.leaf && unknownAuthority(tls_.error) &&
            offerable(tls_.leaf, m_.FAddress.Host)) {
          const THTTPCertificate cert = describe(tls_.leaf, m_.FAddress.Host);
          const bool accepted = m_.FCertificatePrompt ? m_.FCertificatePrompt(cert) : AskAcceptCertificate(cert);
          if (accepted) {
            pin_ = publicKeyPin(tls_.leaf);
            if (!pin_.isEmpty()) continue;
          }
          m_.FLastError = kConnectError;
          return false;
        }
        return true;  // no status: the operation's own request fails then
      }
      if (t.status == 401 || t.status == 407) {
        THTTPCredentialsRequest r;
        r.Proxy = t.status == 407;
        r.Host = r.Proxy ? proxyFromEnvironment(m_.FAddress.Https) : m_.FAddress.Host;
        r.Realm = realmOf(t.replyHeaders, r.Proxy);
        const std::optional<THTTPCredentials> c =
            m_.FCredentialsPrompt ? m_.FCredentialsPrompt(r) : AskHTTPCredentials(r);
        if (!c) {
          m_.FLastError = kAuthCancelled;
          return false;
        }
        m_.FEnteredCredentials[r.Proxy ? proxyKey_ : serverKey_] = *c;
        if (r.Proxy) setProxy(*c);
        else setServer(*c);
        continue;
      }
      if (t.status == 503) {
        m_.FLastError = kMaintenance;
        return false;
      }
      return true;
    }
  }

  void setServer(const THTTPCredentials& c) { server_ = std::make_pair(c.User.toUtf8(), c.Password.toUtf8()); }
  void setProxy(const THTTPCredentials& c) { proxy_ = std::make_pair(c.User.toUtf8(), c.Password.toUtf8()); }

  THTTPManager& m_;
  bool started_ = false;
  bool ready_ = false;
  CURL* handle_ = nullptr;
  QByteArray userAgent_;
  QByteArray pin_;
  TlsCapture tls_;
  QString serverKey_, proxyKey_;
  std::optional<std::pair<QByteArray, QByteArray>> server_, proxy_;
};

// ---- the manager ----

THTTPManager::THTTPManager() = default;
THTTPManager::~THTTPManager() = default;

QString THTTPManager::ServerName() const { return FAddress.Host; }
bool THTTPManager::IsHttps() const { return FAddress.Https; }
int THTTPManager::ServerPort() const { return FAddress.Valid ? FAddress.Port : 80; }

bool THTTPManager::GetProxyInfo(QString& ProxyDetails) const {
  const QString http = proxyFromEnvironment(false);
  const QString https = proxyFromEnvironment(true);
  if (http.isEmpty() && https.isEmpty()) return false;
  if (http == https) {
    ProxyDetails = http;
  } else {
    QStringList parts;
    if (!http.isEmpty()) parts << QStringLiteral("http=") + http;
    if (!https.isEmpty()) parts << QStringLiteral("https=") + https;
    ProxyDetails = parts.join(QLatin1Char(' '));
  }
  return true;
}

QStringList THTTPManager::GetFileList(const QString& Path, const QString& CodeImport) {
  QStringList list;
  THTTPOperation op(*this);
  if (!op.Ready()) return list;
  QList<std::pair<const char*, QString>> query{{"dirname", Path}};
  if (!CodeImport.isEmpty()) query.append({"code", CodeImport});
  QByteArray reply;
  if (!op.Script("filelist.php", query, reply)) return list;
  QString payload;
  if (ReplyPayload(QString::fromLatin1(reply), QStringLiteral("nrdn_dir"), &payload))
    for (const QString& item : ReplyItems(payload))
      if (IsPlainFileName(GetNamePart(item))) list << Path + QLatin1Char('/') + item;
  list.sort(Qt::CaseInsensitive);
  return list;
}

QStringList THTTPManager::FileRead(const QString& Path) {
  QStringList list;
  THTTPOperation op(*this);
  if (!op.Ready()) return list;
  QByteArray reply;
  if (!op.Script("fileread.php", {{"filename", Path}}, reply)) return list;
  QString payload;
  if (ReplyPayload(QString::fromLatin1(reply), QStringLiteral("nrdn_fileread"), &payload)) list = ReplyItems(payload);
  return list;
}

bool THTTPManager::Auth() {
  THTTPOperation op(*this);
  if (!op.Ready()) return false;
  const QString user = gSession ? gSession->User : QString();
  const QString password = gSession ? gSession->Password : QString();
  QByteArray reply;
  if (!op.Script("auth.php", {{"user", user}, {"psw", password}}, reply)) return false;
  QString payload;
  if (!ReplyPayload(qyv::fromCp1251(reply), QStringLiteral("nrdn_auth"), &payload)) return false;
  if (TUtils::WordCount(payload, QLatin1Char(';')) != 2) return false;
  if (TUtils::ExtractWord(payload, QLatin1Char(';'), 1) == QLatin1String("0")) return true;
  FLastError = TUtils::ExtractWord(payload, QLatin1Char(';'), 2);
  return false;
}

namespace {

// The digest reply of "filemd.php": 32 upper-case hexadecimal digits, or
// empty when the reply holds none.
bool readDigest(THTTPOperation& op, const QString& serverPath, QString& digest) {
  QByteArray reply;
  if (!op.Script("filemd.php", {{"filename", serverPath}}, reply)) return false;
  QString payload;
  digest.clear();
  if (ReplyPayload(QString::fromLatin1(reply), QStringLiteral("nrdn_filemd"), &payload))
    digest = TUtils::RemoveAllButHex(payload);
  return true;
}

// One stored file into a local file. The file is written beside its target
// and takes its place only when it is whole and its digest matches, so a
// failed download leaves the target as it was.
struct Download {
  QString name;
  qint64 size = 0;
  QString digest;
  qint64 received = 0;
  QString error;  // set when the failure has a text of its own
};

bool download(THTTPOperation& op, const QString& serverPath, const QString& localPath, Download& d,
              TransferProgress& progress, const std::function<int(qint64)>& barAt) {
  QSaveFile file(localPath);
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) {
    d.error = kLoadError + d.name + QStringLiteral("\r\r") + fileErrorText(file, false);
    return false;
  }
  TMD5Context md5;
  MD5Init(md5);
  const QString text = QStringLiteral("Идет загрузка файла ") + d.name;
  THTTPTransfer t;
  t.url = op.FileUrl(serverPath);
  bool writeFailed = false;
  t.write = [&](const char* data, size_t n) {
    if (file.write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
      writeFailed = true;
      return false;
    }
    MD5Update(md5, data, n);
    d.received += static_cast<qint64>(n);
    return progress.Step(barAt(d.received), text);
  };
  t.tick = [&] { return progress.Idle(); };
  if (progress.Step(barAt(0), text)) op.Perform(t);
  if (writeFailed) {
    d.error = kLoadError + d.name + QStringLiteral("\r\r") + fileErrorText(file, false);
  } else if (progress.Cancelled()) {
    d.error = QStringLiteral("Загрузка файла ") + d.name + QStringLiteral(" прервана");
  } else if (d.size <= 0 || d.received <= 0 || d.received < d.size) {
    // a short body, or one cut off by the server
  } else if (MD5ToHex(MD5Final(md5)).toUpper() != d.digest) {
    d.error = kLoadError + d.name + QStringLiteral(" (повреждение)");
  } else if (!file.commit()) {
    d.error = kLoadError + d.name + QStringLiteral("\r\r") + fileErrorText(file, false);
    return false;
  } else {
    return true;
  }
  file.cancelWriting();
  return false;
}

}  // namespace

bool THTTPManager::GetFile(const QString& PathSrc, const QString& PathDst, double Progress, double PredProgress) {
  THTTPOperation op(*this);
  if (!op.Ready()) return false;
  Download d;
  d.name = nameAfterLastSlash(PathDst);
  // Size and date.
  QByteArray reply;
  if (!op.Script("fileszdt.php", {{"filename", PathSrc}}, reply)) return false;
  QString payload;
  QDateTime date;
  if (ReplyPayload(QString::fromLatin1(reply), QStringLiteral("nrdn_szdt"), &payload)) {
    d.size = TUtils::RemoveAllButInts(TUtils::ExtractWord(payload, QLatin1Char('='), 1)).toLongLong();
    date = QDateTime::fromString(TUtils::ExtractWord(payload, QLatin1Char('='), 2).trimmed(),
                                 QStringLiteral("dd.MM.yyyy hh:mm:ss"));
  }
  if (d.size == 0) {
    FLastError = kLoadError + d.name + QStringLiteral(" (размер)");
    return false;
  }
  if (!readDigest(op, PathSrc, d.digest)) return false;
  if (d.digest.size() != 32) {
    FLastError = kLoadError + d.name + QStringLiteral(" (сумма md5)");
    return false;
  }
  const bool ownWindow = Progress == 0;
  if (ownWindow) TUtils::Progress(0, QStringLiteral("Начало загрузки"), QString(), true, false);
  TransferProgress progress;
  const auto barAt = [&](qint64 received) {
    const double done = static_cast<double>(received) / static_cast<double>(d.size);
    return ownWindow ? round0(done * 100.0) : round0(PredProgress) + round0(Progress * done);
  };
  const bool ok = download(op, PathSrc, PathDst, d, progress, barAt);
  if (ownWindow) {
    TUtils::Progress(100, QStringLiteral("Отключение"), QString(), true, false);
    TUtils::Progress(-1, QString(), QString(), false, false);
  }
  if (ok) {
    // The server's date, when it gave one, becomes the file's last-write time.
    if (date.isValid()) {
      QFile f(PathDst);
      if (f.open(QIODevice::ReadOnly)) f.setFileTime(date, QFileDevice::FileModificationTime);
    }
    return true;
  }
  FLastError = d.error.isEmpty() ? kLoadError + d.name : d.error;
  return false;
}

bool THTTPManager::GetFiles(const QStringList& List, const QString& PathDst, const TActionProc& EachFileAction) {
  QString folder = PathDst;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  // Entries whose names are no plain file names never become local files.
  QStringList entries;
  qint64 total = 0;
  for (const QString& e : List) {
    if (!IsPlainFileName(nameAfterLastSlash(TUtils::ExtractWord(e, QLatin1Char('='), 1)))) continue;
    entries << e;
    total += TUtils::ExtractWord(e, QLatin1Char('='), 3).trimmed().toLongLong();
  }
  THTTPOperation op(*this);
  if (!op.Ready()) return false;
  TUtils::Progress(0, QStringLiteral("Начало загрузки"), QString(), true, false);
  TransferProgress progress;
  qint64 before = 0;  // bytes of the files done
  bool ok = true;
  for (const QString& e : entries) {
    const QString serverPath = TUtils::ExtractWord(e, QLatin1Char('='), 1);
    Download d;
    d.name = nameAfterLastSlash(serverPath);
    d.size = TUtils::ExtractWord(e, QLatin1Char('='), 3).trimmed().toLongLong();
    if (!readDigest(op, serverPath, d.digest)) {
      ok = false;
      break;
    }
    if (d.digest.size() != 32) {
      FLastError = kLoadError + d.name + QStringLiteral(" (сумма md5)");
      ok = false;
      break;
    }
    const auto barAt = [&](qint64 received) { return total > 0 ? round0((before + received) * 100.0 / total) : 0; };
    if (!download(op, serverPath, folder + d.name, d, progress, barAt)) {
      FLastError = d.error.isEmpty() ? kLoadError + d.name : d.error;
      ok = false;
      break;
    }
    before += d.received;
    if (EachFileAction && !EachFileAction(folder + d.name)) {
      FLastError = QStringLiteral("Ошибка проверки файла ") + d.name;
      ok = false;
      break;
    }
  }
  TUtils::Progress(100, QStringLiteral("Отключение"), QString(), true, false);
  TUtils::Progress(-1, QString(), QString(), false, false);
  return ok;
}

bool THTTPManager::PutFile(const QString& PathSrc, const QString& PathDst, double Progress, double PredProgress) {
  const QString name = QFileInfo(PathSrc).fileName();
  if (!FBusy) FLastError.clear();
  if (!QFileInfo::exists(PathSrc)) return false;
  QCoreApplication::processEvents();
  THTTPOperation op(*this);
  if (!op.Ready()) return false;
  const bool ownWindow = Progress == 0;
  if (ownWindow) TUtils::Progress(0, QStringLiteral("Начало отправки"), QString(), true, false);

  QFile source(PathSrc);
  bool ok = false;
  TransferProgress progress;
  if (!source.open(QIODevice::ReadOnly)) {
    FLastError = kSendError + name + QStringLiteral("\r\r") + fileErrorText(source, true);
  } else {
    const qint64 size = source.size();
    const QByteArray head = QByteArrayLiteral(
                                "------WebkitFormBoundaryAaB03x\r\n"
                                "Content-Disposition: form-data; name=\"userfile\"; filename=\"") +
                            qyv::toCp1251(name.toLower()) +
                            QByteArrayLiteral("\"\r\nContent-Type: application/octet-stream\r\n\r\n");
    const QByteArray tail = QByteArrayLiteral("\r\n------WebkitFormBoundaryAaB03x--\r\n");
    const QString text = QStringLiteral("Идет отправка файла ") + name;
    THTTPTransfer t;
    t.url = op.BaseUrl() + "/upload.php";
    t.post = true;
    t.postSize = head.size() + size + tail.size();
    for (const QString& h :
         {QStringLiteral("Content-Type: multipart/form-data; boundary=----WebkitFormBoundaryAaB03x"),
          QStringLiteral("Accept: */*"), QStringLiteral("DNT: 1"),
          QStringLiteral("Referer: ") + ServerPath() + QStringLiteral("/upload.html"),
          QStringLiteral("Accept-Language: ru-RU"), QStringLiteral("Accept-Charset: windows-1251,utf-8;q=0.7,*;q=0.7"),
          QStringLiteral("Connection: Keep-Alive"), QStringLiteral("Expect:")})
      t.headers = curl_slist_append(t.headers, h.toUtf8().constData());
    // Head, the file in blocks of 2048 bytes, tail.
    qint64 headSent = 0, sent = 0, tailSent = 0;
    bool readFailed = false;
    t.read = [&](char* buffer, size_t room) -> size_t {
      if (headSent < head.size()) {
        const qint64 n = std::min<qint64>(head.size() - headSent, static_cast<qint64>(room));
        memcpy(buffer, head.constData() + headSent, static_cast<size_t>(n));
        headSent += n;
        return static_cast<size_t>(n);
      }
      if (sent < size) {
        const qint64 n = source.read(buffer, std::min<qint64>(std::min<qint64>(2048, size - sent), room));
        if (n <= 0) {
          readFailed = true;
          return CURL_READFUNC_ABORT;
        }
        sent += n;
        const int pos = round0(PredProgress) + round0(Progress * static_cast<double>(sent) / static_cast<double>(size));
        return progress.Step(pos, text) ? static_cast<size_t>(n) : CURL_READFUNC_ABORT;
      }
      const qint64 n = std::min<qint64>(tail.size() - tailSent, static_cast<qint64>(room));
      memcpy(buffer, tail.constData() + tailSent, static_cast<size_t>(n));
      tailSent += n;
      return static_cast<size_t>(n);
    };
    t.rewind = [&] {
      headSent = sent = tailSent = 0;
      source.seek(0);
    };
    t.tick = [&] { return progress.Idle(); };
    op.Perform(t);
    if (progress.Cancelled()) {
      FLastError = QStringLiteral("Загрузка файла ") + name + QStringLiteral(" прервана");
    } else if (readFailed) {
      FLastError = kSendError + name + QStringLiteral("\r\r") + fileErrorText(source, true);
    } else if (t.code != CURLE_OK) {
      FLastError = kSendError + name + QStringLiteral("\r\r") + t.errorText();
    } else {
      ok = sent == size && qyv::fromCp1251(t.body).contains(QLatin1String("nrdn_success"));
    }
  }
  if (ownWindow || progress.Cancelled()) TUtils::Progress(-1, QString(), QString(), false, false);
  if (!ok && FLastError.isEmpty()) FLastError = kSendError + name;
  return ok;
}

bool THTTPManager::ThrowFile(const QString& PathSrc, const QString& PathDst, double Progress, double PredProgress) {
  if (!PutFile(PathSrc, PathDst, Progress, PredProgress)) return false;
  if (DeleteFileForced(PathSrc)) return true;
  FLastError = QStringLiteral("Ошибка удаления исходного файла");
  return false;
}

// ---- the standard prompts ----

bool AskAcceptCertificate(const THTTPCertificate& Certificate) {
  qyv::MessageRequest r;
  r.caption = QStringLiteral("Предупреждение системы безопасности");
  r.text = QStringLiteral("Сертификат сервера ") + Certificate.Host +
           QStringLiteral(" выдан центром сертификации, которому этот компьютер не доверяет.\r\r") +
           QStringLiteral("Кому выдан: ") + Certificate.Subject + QStringLiteral("\rКем выдан: ") + Certificate.Issuer +
           QStringLiteral("\rДействителен с ") + Certificate.ValidFrom.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")) +
           QStringLiteral(" по ") + Certificate.ValidTo.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")) +
           QStringLiteral("\rОтпечаток SHA-256: ") + Certificate.Sha256Fingerprint +
           QStringLiteral("\r\rПринять сертификат для этого подключения?");
  r.buttons = {qyv::dbYes, qyv::dbNo};
  r.defaultButton = qyv::dbNo;
  return qyv::dialogs().message(r) == qyv::dbYes;
}
