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

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/RegManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "core/base/FileUtils.h"
#include "core/base/Md5.h"
#include "platform/Cp1251.h"
#include "platform/DialogService.h"
#include "platform/DiskFull.h"
#include "platform/Variant.h"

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

// ---- certificates ----

// The first verification failure of a handshake and the server's leaf
// certificate, captured by our verify callback; and the certificates the
// user accepted for the host, whose unknown authority is let pass.
struct TlsCapture {
  int error = X509_V_OK;
  X509* leaf = nullptr;
  QList<QByteArray> accepted;
  void reset() {
    error = X509_V_OK;
    if (leaf) X509_free(leaf);
    leaf = nullptr;
    accepted.clear();
  }
  ~TlsCapture() { reset(); }
};

int tlsCaptureIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Failures that mean only "the authority is not trusted here".
bool unknownAuthority(int error) {
  return error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT || error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN ||
         error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY || error == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE;
}

QByteArray certificateDigest(X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (X509_digest(cert, EVP_sha256(), md, &len) != 1) return QByteArray();
  return QByteArray(reinterpret_cast<char*>(md), static_cast<int>(len));
}

int verifyCallback(int preverifyOk, X509_STORE_CTX* store) {
  SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* cap = ssl ? static_cast<TlsCapture*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), tlsCaptureIndex())) : nullptr;
  if (!cap) return preverifyOk;
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (leaf && !cap->leaf && X509_up_ref(leaf) == 1) cap->leaf = leaf;
  if (preverifyOk) return 1;
  const int error = X509_STORE_CTX_get_error(store);
  // An accepted certificate passes for its authority only: its dates and
  // its host are still checked.
  if (unknownAuthority(error) && leaf && cap->accepted.contains(certificateDigest(leaf))) {
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
  }
  if (cap->error == X509_V_OK) cap->error = error;
  return 0;
}

CURLcode sslContextFunction(CURL*, void* sslctx, void* userptr) {
  auto* ctx = static_cast<SSL_CTX*>(sslctx);
  SSL_CTX_set_ex_data(ctx, tlsCaptureIndex(), userptr);
  SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), verifyCallback);
  return CURLE_OK;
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

// The certificate names the host (an address by its IP entry).
bool namesHost(X509* leaf, const QString& host) {
  QString bare = host;
  if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']'))) bare = bare.mid(1, bare.size() - 2);
  const QByteArray h = bare.toUtf8();
  unsigned char ip[16];
  if (inet_pton(AF_INET, h.constData(), ip) == 1 || inet_pton(AF_INET6, h.constData(), ip) == 1)
    return X509_check_ip_asc(leaf, h.constData(), 0) == 1;
  return X509_check_host(leaf, h.constData(), h.size(), 0, nullptr) == 1;
}

// The names a certificate is issued for: its DNS and IP entries, else its
// common name.
QString certificateNames(X509* leaf) {
  QStringList names;
  auto* alt = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(leaf, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; alt && i < sk_GENERAL_NAME_num(alt) && names.size() < 5; ++i) {
    const GENERAL_NAME* n = sk_GENERAL_NAME_value(alt, i);
    if (n->type == GEN_DNS) {
      names << QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(n->d.dNSName)),
                                   ASN1_STRING_length(n->d.dNSName));
    } else if (n->type == GEN_IPADD) {
      const int len = ASN1_STRING_length(n->d.iPAddress);
      char text[INET6_ADDRSTRLEN] = {0};
      if ((len == 4 || len == 16) &&
          inet_ntop(len == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(n->d.iPAddress), text, sizeof text))
        names << QString::fromLatin1(text);
    }
  }
  GENERAL_NAMES_free(alt);
  if (names.isEmpty()) {
    char cn[256] = {0};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(leaf), NID_commonName, cn, sizeof cn) > 0)
      names << QString::fromUtf8(cn);
  }
  return names.join(QStringLiteral(", "));
}

// A certificate that may be offered: within its validity and naming the host.
bool offerable(X509* leaf, const QString& host) {
  if (X509_cmp_current_time(X509_get0_notBefore(leaf)) >= 0) return false;
  if (X509_cmp_current_time(X509_get0_notAfter(leaf)) <= 0) return false;
  return namesHost(leaf, host);
}

THTTPCertificate describe(X509* leaf, const QString& host) {
  THTTPCertificate c;
  c.Host = host;
  c.Subject = nameText(X509_get_subject_name(leaf));
  c.Issuer = nameText(X509_get_issuer_name(leaf));
  c.ValidFrom = asn1Time(X509_get0_notBefore(leaf));
  c.ValidTo = asn1Time(X509_get0_notAfter(leaf));
  c.Sha256Fingerprint = QString::fromLatin1(certificateDigest(leaf).toHex(':').toUpper());
  return c;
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

THTTPTimeouts ApplyTimeoutsSetting(const QString& Setting, const THTTPTimeouts& Base) {
  THTTPTimeouts t = Base;
  if (Setting.isEmpty()) return t;
  int* fields[] = {&t.Connect, &t.Receive, &t.Send};
  for (int i = 0; i < 3; ++i) {
    const QString field = TUtils::ExtractWord(Setting, QLatin1Char(';'), i + 1);
    if (field.isEmpty()) continue;
    const double minutes = TextToFloat(field);
    // Zero or less would switch the limit off: such a field is no limit of ours.
    if (!(minutes > 0)) continue;
    const double ms = std::min(minutes, kHTTPMaxTimeoutMinutes) * 60000.0;
    *fields[i] = std::max(1, static_cast<int>(std::lround(ms)));
  }
  return t;
}

THTTPTimeouts CurrentHTTPTimeouts() { return gTimeouts; }

qint64 DownloadSizeLimit() {
  bool ok = false;
  const qint64 mb = ReadRegCU(RegKeyRoot, QStringLiteral("MaxDownloadMB")).trimmed().toLongLong(&ok);
  // Beyond a terabyte is no bound a disk could hold.
  return (ok && mb > 0 ? std::min<qint64>(mb, qint64(1) << 20) : kHTTPDefaultMaxDownloadMB) << 20;
}

QString TimeoutsSettingError(const QString& Setting) {
  const QString text = Setting.trimmed();
  if (text.isEmpty()) return QString();
  const QStringList fields = text.split(QLatin1Char(';'));
  if (fields.size() > 3)
    return QStringLiteral("Таймауты заданы неверно: \"%1\".\rУкажите не более трех значений через \";\": "
                          "соединения, приема и передачи.")
        .arg(Setting);
  const char* names[] = {"соединения", "приема", "передачи"};
  for (int i = 0; i < fields.size(); ++i) {
    const QString field = fields[i].trimmed();
    if (field.isEmpty()) continue;
    bool ok = false;
    const double minutes = qyv::parseDecimal(field, &ok);
    if (ok && minutes >= 0.1 && minutes <= kHTTPMaxTimeoutMinutes) continue;
    return QStringLiteral("Таймаут %1 задан неверно: \"%2\".\rУкажите число минут от 0,1 до 600 "
                          "или оставьте значение пустым.")
        .arg(QString::fromUtf8(names[i]), field);
  }
  return QString();
}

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

QByteArray EncodeQueryValue(const QString& Value, bool KeepSlash) {
  return qyv::toCp1251(Value).toPercentEncoding(KeepSlash ? QByteArrayLiteral("/") : QByteArray());
}

bool IsPlainFileName(const QString& Name) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.\\-]+$"));
  return Name != QLatin1String(".") && Name != QLatin1String("..") && plain.match(Name).hasMatch();
}

QStringList ParseFileListReply(const QByteArray& Reply, const QString& Path) {
  QStringList list;
  QString payload;
  if (ReplyPayload(QString::fromLatin1(Reply), QStringLiteral("nrdn_dir"), &payload))
    for (const QString& item : ReplyItems(payload))
      if (IsPlainFileName(GetNamePart(item))) list << Path + QLatin1Char('/') + item;
  list.sort(Qt::CaseInsensitive);
  return list;
}

QStringList ParseFileReadReply(const QByteArray& Reply) {
  QString payload;
  if (!ReplyPayload(QString::fromLatin1(Reply), QStringLiteral("nrdn_fileread"), &payload)) return QStringList();
  return ReplyItems(payload);
}

void ParseSizeDateReply(const QByteArray& Reply, qint64* Size, QDateTime* Date) {
  *Size = 0;
  *Date = QDateTime();
  QString payload;
  if (!ReplyPayload(QString::fromLatin1(Reply), QStringLiteral("nrdn_szdt"), &payload)) return;
  // A size of more digits than a number holds reads as none.
  *Size = std::max<qint64>(0, TUtils::RemoveAllButInts(TUtils::ExtractWord(payload, QLatin1Char('='), 1)).toLongLong());
  *Date = QDateTime::fromString(TUtils::ExtractWord(payload, QLatin1Char('='), 2).trimmed(),
                                QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString ParseDigestReply(const QByteArray& Reply) {
  QString payload;
  if (!ReplyPayload(QString::fromLatin1(Reply), QStringLiteral("nrdn_filemd"), &payload)) return QString();
  return TUtils::RemoveAllButHex(payload);
}

TAuthReply ParseAuthReply(const QByteArray& Reply, QString* Text) {
  Text->clear();
  QString payload;
  if (!ReplyPayload(qyv::fromCp1251(Reply), QStringLiteral("nrdn_auth"), &payload)) return TAuthReply::Unreadable;
  if (TUtils::WordCount(payload, QLatin1Char(';')) != 2) return TAuthReply::Unreadable;
  if (TUtils::ExtractWord(payload, QLatin1Char(';'), 1) == QLatin1String("0")) return TAuthReply::Accepted;
  *Text = TUtils::ExtractWord(payload, QLatin1Char(';'), 2);
  return TAuthReply::Refused;
}

// ---- one operation ----

// What one request sends, how its reply is taken and how it ended.
struct THTTPTransfer {
  QByteArray url;
  curl_slist* headers = nullptr;
  bool post = false;
  curl_off_t postSize = 0;
  bool follow = true;     // redirects, by the one rule of the operation
  bool headOnly = false;  // the status and the headers are all that is wanted
  qint64 maxBody = kHTTPMaxScriptReply;            // more is refused
  std::function<size_t(char*, size_t)> read;       // the body of a post
  std::function<void()> rewind;                    // back to its first byte (a resend)
  std::function<bool(const char*, size_t)> write;  // a 200 reply's body; false aborts (default: into body)
  std::function<bool()> tick;                      // while it runs; false cancels (default: the operation's)

  qint64 expected = -1;  // the body's size as the caller knows it (a download's), -1 when not known

  enum class End { Done, Failed, Cancelled, Aborted, IdleTimeout, TooLarge, RedirectRefused, TooManyRedirects };
  End end = End::Done;
  CURLcode code = CURLE_OK;
  int osErrno = 0;  // the system's error of a failed connection or transfer
  long status = 0;
  QByteArray statusLine;  // of the last reply, e.g. "HTTP/1.1 500 Internal Server Error"
  QByteArray body;
  QList<QByteArray> replyHeaders;
  qint64 received = 0;   // body bytes of the 200 reply
  qint64 announced = -1;  // its Content-Length, -1 when none
  qint64 dropped = 0;    // body bytes of other replies, read and dropped
  qint64 sent = 0;       // body bytes of a post sent
  bool skipped = false;  // the body of a reply that is not 200 was left unread
  bool sending = false;  // the idle limit ran out while sending
  qint64 limitMs = 0;    // the limit that ran out
  QString where;         // host:port of the last request
  QByteArray location;   // a redirect that was not followed
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  CURL* handle = nullptr;
  qint64 headerBytes = 0;

  ~THTTPTransfer() { curl_slist_free_all(headers); }
  void resetReply() {
    end = End::Done;
    code = CURLE_OK;
    status = 0;
    statusLine.clear();
    body.clear();
    replyHeaders.clear();
    osErrno = 0;
    received = 0;
    announced = -1;
    dropped = 0;
    sent = 0;
    skipped = false;
    headerBytes = 0;
    errorBuffer[0] = 0;
  }
  // A whole 200 reply.
  bool Ok() const { return end == End::Done && status == 200; }
};

namespace {

size_t writeCallback(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<THTTPTransfer*>(user);
  const size_t bytes = size * n;
  long status = 0;
  curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
  if (t->headOnly) {
    t->skipped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  // The body of another reply is read and dropped: a redirect is taken once
  // its reply is whole, and web servers send a page with every one. Only a
  // body beyond reason is cut short; its status says enough.
  if (status != 200) {
    t->dropped += static_cast<qint64>(bytes);
    if (t->dropped <= kHTTPMaxScriptReply) return bytes;
    t->skipped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (t->received == 0) {
    curl_off_t length = -1;
    curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t->announced = length;
  }
  if (t->announced > t->maxBody || t->received + static_cast<qint64>(bytes) > t->maxBody) {
    t->end = THTTPTransfer::End::TooLarge;
    return CURL_WRITEFUNC_ERROR;
  }
  t->received += static_cast<qint64>(bytes);
  if (t->write) {
    if (!t->write(data, bytes)) {
      t->end = THTTPTransfer::End::Aborted;
      return CURL_WRITEFUNC_ERROR;
    }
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
  const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * n)).trimmed();
  if (line.startsWith("HTTP/")) {
    // The headers of each reply (a 100 Continue, a 401) start anew.
    t->statusLine = line.left(200);
    t->replyHeaders.clear();
    t->headerBytes = 0;
  } else if (t->headerBytes < 65536) {
    t->headerBytes += line.size();
    t->replyHeaders.append(line);
  }
  return size * n;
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

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Lets the windows answer while a request waits. Until a progress window is
// shown nothing the user does is taken, so no command starts over this one.
void pumpEvents() {
  if (!QCoreApplication::instance()) return;
  QCoreApplication::processEvents(TUtils::ProgressShown() ? QEventLoop::AllEvents
                                                          : QEventLoop::ExcludeUserInputEvents);
}

// Moves the bar of a transfer and notes Cancel. The idle step keeps the
// window answering while no bytes move.
class TransferProgress {
 public:
  // Each step shows the text at the position and asks whether Cancel was pressed.
  bool Step(int pos, const QString& text) {
    // A Cancel pressed since the last update counts: the next update would
    // forget it.
    if (!cancelled_ && TUtils::ProgressStopped()) cancelled_ = true;
    if (cancelled_) return false;
    pos_ = pos;
    text_ = text;
    TUtils::Progress(pos, text, QString(), true, false);
    shown_.restart();
    if (TUtils::ProgressStopped()) cancelled_ = true;
    return !cancelled_;
  }
  bool Idle() {
    if (cancelled_) return false;
    if (shown_.isValid() && shown_.hasExpired(250)) return Step(pos_, text_);
    if (TUtils::ProgressStopped()) cancelled_ = true;
    return !cancelled_;
  }
  bool Cancelled() const { return cancelled_; }

 private:
  int pos_ = 0;
  QString text_;
  QElapsedTimer shown_;
  bool cancelled_ = false;
};

// The window an operation waits under: a progress window someone shows is
// asked for Cancel; with none shown, one opens once the operation has taken
// a second, unless the caller owns the window.
class TWaitWindow {
 public:
  explicit TWaitWindow(bool callersWindow) : callers_(callersWindow) { clock_.start(); }
  ~TWaitWindow() {
    if (owned_ && TUtils::ProgressShown()) TUtils::Progress(-1, QString(), QString(), false, false);
  }
  TWaitWindow(const TWaitWindow&) = delete;
  TWaitWindow& operator=(const TWaitWindow&) = delete;

  bool Tick() {
    if (cancelled_) return false;
    if (TUtils::ProgressShown()) {
      if (TUtils::ProgressStopped()) cancelled_ = true;
    } else if (!callers_ && clock_.hasExpired(kWindowDelayMs)) {
      // Modal: while it waits, only Cancel is there to press.
      TUtils::Progress(0, QStringLiteral("Ожидание ответа сервера обмена"), QString(), true, true);
      owned_ = true;
    }
    return !cancelled_;
  }

 private:
  static constexpr int kWindowDelayMs = 1000;
  bool callers_;
  bool owned_ = false;
  bool cancelled_ = false;
  QElapsedTimer clock_;
};

// "500 Internal Server Error" of a status line, printable characters only.
QString statusText(const THTTPTransfer& t) {
  QString reason;
  const QList<QByteArray> parts = t.statusLine.split(' ');
  if (parts.size() >= 2 && parts[1].toLong() == t.status) {
    for (const char c : t.statusLine.mid(parts[0].size() + 1))
      if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f) reason += QLatin1Char(c);
    return reason.trimmed();
  }
  return QString::number(t.status);
}

// "0,6 с", "10 мин".
QString durationText(qint64 ms) {
  auto number = [](double v) {
    QString s = QString::number(v, 'f', 1);
    if (s.endsWith(QLatin1String(".0"))) s.chop(2);
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
  };
  if (ms < 60000) return number(ms / 1000.0) + QStringLiteral(" с");
  return number(ms / 60000.0) + QStringLiteral(" мин");
}

QString bytesText(qint64 n) {
  if (n >= 1024 * 1024 && n % (1024 * 1024) == 0) return QString::number(n / (1024 * 1024)) + QStringLiteral(" МБ");
  return QString::number(n) + QStringLiteral(" байт");
}

// The system's reason for a failed write of a local file, in our words where
// we have them, with the system's own text.
QString systemReasonText(int err) {
  const QString system = QString::fromLocal8Bit(strerror(err));
  QString words;
  switch (err) {
    case ENOSPC: words = QStringLiteral("недостаточно места на диске"); break;
    case EDQUOT: words = QStringLiteral("превышена дисковая квота"); break;
    case EFBIG: words = QStringLiteral("превышен допустимый размер файла"); break;
    case EROFS: words = QStringLiteral("диск доступен только для чтения"); break;
    case EACCES:
    case EPERM: words = QStringLiteral("нет прав на запись"); break;
    case EIO: words = QStringLiteral("ошибка ввода-вывода"); break;
    default: return system;
  }
  return words + QStringLiteral(" (") + system + QLatin1Char(')');
}

bool writeAll(int fd, const char* data, size_t n, int* err) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      *err = w < 0 ? errno : ENOSPC;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

// A failure in the program's words, what the user may do about it, and as
// detail the library's own text of the same failure.
struct THTTPReason {
  THTTPReason(QString Words = QString(), QString Detail = QString(), QString Hint = QString())
      : words(std::move(Words)), detail(std::move(Detail)), hint(std::move(Hint)) {}
  QString words;
  QString detail;
  QString hint;
  // head, a blank line, the words, the hint and the detail.
  QString Under(const QString& head) const {
    QString text = head + QStringLiteral("\r\r") + words + QLatin1Char('.');
    if (!hint.isEmpty()) text += QStringLiteral("\r") + hint;
    if (!detail.isEmpty()) text += QStringLiteral("\rПодробности: ") + detail;
    return text;
  }
};

namespace {

// The time-out of the settings window to raise: "приема", "передачи",
// "соединения".
QString timeoutHint(const char* which) {
  return QStringLiteral("Чтобы ждать дольше, увеличьте «Таймаут %1» в поле «Таймаут соединения/приема/передачи» "
                        "окна «Разное».")
      .arg(QString::fromUtf8(which));
}

// ": получено 463 из 563 байт" of a reply cut short; empty when nothing of
// its body is known.
QString receivedText(const THTTPTransfer& t) {
  const qint64 total = t.expected >= 0 ? t.expected : t.announced;
  if (total >= 0) return QStringLiteral(": получено %1 из %2 байт").arg(t.received).arg(total);
  if (t.received > 0) return QStringLiteral(": получено %1 байт").arg(t.received);
  return QString();
}

}  // namespace

class THTTPOperation {
 public:
  // CancelText: the text of a Cancel; CallersWindow: the caller shows the
  // progress window (none is opened here).
  THTTPOperation(THTTPManager& m, const QString& CancelText, bool CallersWindow = false)
      : m_(m), cancelText_(CancelText), wait_(CallersWindow) {
    if (m_.FBusy) return;  // another operation runs: touch nothing
    m_.FBusy = true;
    started_ = true;
    LoadSettings();
    ready_ = Open() && CheckConnection();
  }
  ~THTTPOperation() {
    if (handle_) curl_easy_cleanup(handle_);
    if (multi_) curl_multi_cleanup(multi_);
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
      const bool path = qstrcmp(name, "dirname") == 0 || qstrcmp(name, "filename") == 0;
      url += sep + QByteArray(name) + '=' + EncodeQueryValue(value, path);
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

  // A script request: true with the body of a whole 200 reply; otherwise the
  // reason is kept for ScriptError.
  bool Script(const char* script, const QList<std::pair<const char*, QString>>& query, QByteArray& reply) {
    THTTPTransfer t;
    t.url = ScriptUrl(script, query);
    Perform(t);
    if (t.Ok()) {
      reply = std::move(t.body);
      return true;
    }
    failedScript_ = QString::fromLatin1(script);
    scriptCancelled_ = t.end == THTTPTransfer::End::Cancelled;
    scriptReason_ = Reason(t);
    return false;
  }
  // The text of the script request that failed last, under the head given
  // (by default the request's own).
  QString ScriptError(const QString& head = QString()) const {
    if (scriptCancelled_) return cancelText_;
    return scriptReason_.Under(head.isEmpty() ? QStringLiteral("Ошибка запроса ") + failedScript_ +
                                                    QStringLiteral(" к серверу обмена")
                                              : head);
  }
  QString FailedScript() const { return failedScript_; }
  void SetCancelText(const QString& text) { cancelText_ = text; }

  // One request; redirects are followed to the same host (any port), never
  // to a weaker scheme, at most kMaxRedirects times, and the credentials
  // entered go to the server's own address only.
  void Perform(THTTPTransfer& t) {
    QByteArray url = t.url;
    TServerAddress hop = m_.FAddress;
    for (int redirects = 0;; ++redirects) {
      Attempt(t, url, hop);
      if (t.end != THTTPTransfer::End::Done || !t.follow || !isRedirect(t.status)) return;
      char* next = nullptr;
      curl_easy_getinfo(handle_, CURLINFO_REDIRECT_URL, &next);
      if (!next || !*next) return;  // no address: the status stands
      t.location = QByteArray(next);
      const TServerAddress to = ParseServerAddress(QString::fromUtf8(t.location));
      if (!to.Valid || to.Host.compare(m_.FAddress.Host, Qt::CaseInsensitive) != 0 || (hop.Https && !to.Https)) {
        t.end = THTTPTransfer::End::RedirectRefused;
        return;
      }
      if (redirects == kMaxRedirects) {
        t.end = THTTPTransfer::End::TooManyRedirects;
        return;
      }
      hop = to;
      url = t.location;
    }
  }

  // Why a request failed, for the user.
  THTTPReason Reason(const THTTPTransfer& t) const {
    using End = THTTPTransfer::End;
    switch (t.end) {
      case End::Done:
        return {QStringLiteral("Сервер ответил ") + statusText(t)};
      case End::IdleTimeout:
        if (t.sending)
          return {QStringLiteral("Сервер не принимает данные дольше %1 (таймаут передачи): отправлено %2 из %3 байт")
                      .arg(durationText(t.limitMs))
                      .arg(t.sent)
                      .arg(t.postSize),
                  QString(), timeoutHint("передачи")};
        return {QStringLiteral("Сервер не передает данные дольше %1 (таймаут приема)").arg(durationText(t.limitMs)) +
                    receivedText(t),
                QString(), timeoutHint("приема")};
      case End::TooLarge:
        return {QStringLiteral("Ответ сервера больше допустимого размера ") + bytesText(t.maxBody) +
                (t.announced > t.maxBody ? QStringLiteral(" (объявлено ") + bytesText(t.announced) + QLatin1Char(')')
                                         : QString())};
      case End::RedirectRefused:
        return {QStringLiteral("Сервер перенаправил запрос на адрес ") + QString::fromUtf8(t.location.left(300)) +
                QStringLiteral(", а переход допускается только на тот же сервер без отказа от защищенного "
                               "соединения")};
      case End::TooManyRedirects:
        return {QStringLiteral("Сервер перенаправил запрос больше %1 раз").arg(kMaxRedirects)};
      case End::Cancelled:
      case End::Aborted:
        return {QStringLiteral("Запрос прерван")};
      case End::Failed:
        break;
    }
    if (tls_.leaf && t.code == CURLE_PEER_FAILED_VERIFICATION) return CertificateRefusal();
    THTTPReason r = transportReason(t);
    r.detail = QString::fromUtf8(*t.errorBuffer ? t.errorBuffer : curl_easy_strerror(t.code)).trimmed();
    return r;
  }

 private:
  static constexpr int kMaxRedirects = 5;
  static constexpr int kPollMs = 50;

  // A failure of the connection or of the transfer, in our words.
  static THTTPReason transportReason(const THTTPTransfer& t) {
    const QString& where = t.where;
    switch (t.code) {
      case CURLE_COULDNT_RESOLVE_HOST:
        return {QStringLiteral("Не удается найти сервер %1 по его имени").arg(where.section(QLatin1Char(':'), 0, -2))};
      case CURLE_COULDNT_RESOLVE_PROXY:
        return {QStringLiteral("Не удается найти прокси-сервер по его имени")};
      case CURLE_COULDNT_CONNECT:
        if (t.osErrno == ECONNREFUSED) return {QStringLiteral("Сервер %1 отказал в соединении").arg(where)};
        if (t.osErrno == EHOSTUNREACH || t.osErrno == ENETUNREACH || t.osErrno == ENETDOWN || t.osErrno == EHOSTDOWN)
          return {QStringLiteral("Сервер %1 недоступен: нет связи с ним по сети").arg(where)};
        return {QStringLiteral("Не удается установить соединение с сервером %1").arg(where)};
      case CURLE_OPERATION_TIMEDOUT:
        // Only the connection has a time-out of the library.
        return {QStringLiteral("Сервер %1 не ответил на соединение за %2 (таймаут соединения)")
                    .arg(where, durationText(t.limitMs)),
                QString(), timeoutHint("соединения")};
      case CURLE_PARTIAL_FILE:
        return {QStringLiteral("Сервер прервал передачу ответа") + receivedText(t)};
      case CURLE_GOT_NOTHING:
        return {QStringLiteral("Сервер %1 закрыл соединение, не передав ответа").arg(where)};
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
        return {(t.osErrno == ECONNRESET ? QStringLiteral("Сервер разорвал соединение")
                                         : QStringLiteral("Соединение с сервером было прервано")) +
                receivedText(t)};
      case CURLE_WEIRD_SERVER_REPLY:
      case CURLE_UNSUPPORTED_PROTOCOL:
        return {QStringLiteral("Сервер %1 ответил не по протоколу HTTP").arg(where)};
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION:
        return {QStringLiteral("Ошибка установки защищенного соединения с сервером %1").arg(where)};
      default:
        return {QStringLiteral("Ошибка обмена данными с сервером %1").arg(where)};
    }
  }

  // Why the server's certificate was refused; the detail is the check's
  // own text of the same fault.
  THTTPReason CertificateRefusal() const {
    X509* leaf = tls_.leaf;
    const QString head = QStringLiteral("Сертификат сервера ") + m_.FAddress.Host + QStringLiteral(" отклонен: ");
    const auto check = [](int error) { return QString::fromUtf8(X509_verify_cert_error_string(error)); };
    const QString day = QStringLiteral("dd.MM.yyyy");
    if (X509_cmp_current_time(X509_get0_notAfter(leaf)) <= 0)
      return {head + QStringLiteral("срок его действия истек ") +
                  asn1Time(X509_get0_notAfter(leaf)).toLocalTime().toString(day),
              check(X509_V_ERR_CERT_HAS_EXPIRED)};
    if (X509_cmp_current_time(X509_get0_notBefore(leaf)) >= 0)
      return {head + QStringLiteral("срок его действия начинается ") +
                  asn1Time(X509_get0_notBefore(leaf)).toLocalTime().toString(day),
              check(X509_V_ERR_CERT_NOT_YET_VALID)};
    if (!namesHost(leaf, m_.FAddress.Host))
      return {head + QStringLiteral("он выдан для другого сервера (") + certificateNames(leaf) + QLatin1Char(')'),
              check(X509_V_ERR_HOSTNAME_MISMATCH)};
    if (tls_.error == X509_V_OK || unknownAuthority(tls_.error))
      return {head + QStringLiteral("он выдан центром сертификации, которому этот компьютер не доверяет"),
              tls_.error == X509_V_OK ? QString() : check(tls_.error)};
    return {head + QStringLiteral("он не прошел проверку"), check(tls_.error)};
  }

  // One request to one address, events pumped and Cancel asked meanwhile.
  void Attempt(THTTPTransfer& t, const QByteArray& url, const TServerAddress& to) {
    CURL* h = handle_;
    curl_easy_reset(h);
    t.resetReply();
    t.handle = h;
    t.where = to.Host + QLatin1Char(':') + QString::number(to.Port);
    tls_.reset();
    const THTTPTimeouts limits = gTimeouts;
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent_.constData());
    curl_easy_setopt(h, CURLOPT_SHARE, cookieShare());
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.errorBuffer);
    if (limits.Connect > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.Connect));
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, sslContextFunction);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &tls_);
    tls_.accepted = m_.FAcceptedCertificates.value(to.Host.toLower());
    // Credentials once entered go with every request to the server's own
    // address, as a browser sends them.
    if (server_ && to.Origin() == m_.FAddress.Origin()) {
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
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, headerCallback);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    if (t.post) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, t.postSize);
      curl_easy_setopt(h, CURLOPT_READFUNCTION, readCallback);
      curl_easy_setopt(h, CURLOPT_READDATA, &t);
      curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, seekCallback);
      curl_easy_setopt(h, CURLOPT_SEEKDATA, &t);
    }
    if (t.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headers);

    // The limits: connect by the library; idle in each direction here,
    // between the library's steps. Bytes that keep moving know no limit.
    QElapsedTimer idle;
    idle.start();
    curl_off_t lastDown = -1, lastUp = -1;
    curl_multi_add_handle(multi_, h);
    CURLcode code = CURLE_OK;
    for (;;) {
      int running = 0;
      curl_multi_perform(multi_, &running);
      if (running == 0) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left))
          if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) code = msg->data.result;
        break;
      }
      curl_off_t started = 0, down = 0, up = 0;
      curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &started);
      curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &down);
      curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &up);
      if (started == 0 || down != lastDown || up != lastUp) {
        // Until the connection stands (and its handshake is done) only the
        // connect time-out applies.
        lastDown = down;
        lastUp = up;
        idle.restart();
      }
      t.sending = t.post && up < t.postSize;
      const int limit = t.sending ? limits.Send : limits.Receive;
      if (limit > 0 && idle.hasExpired(limit)) {
        t.end = THTTPTransfer::End::IdleTimeout;
        t.limitMs = limit;
        break;
      }
      pumpEvents();
      if (!(t.tick ? t.tick() : wait_.Tick())) {
        t.end = THTTPTransfer::End::Cancelled;
        break;
      }
      curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
    }
    curl_multi_remove_handle(multi_, h);
    t.code = code;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.status);
    long osErrno = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
    t.osErrno = static_cast<int>(osErrno);
    curl_off_t up = 0;
    curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &up);
    t.sent = up;
    if (t.announced < 0 && t.status == 200) {
      curl_off_t length = -1;
      curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      t.announced = length;
    }
    if (code == CURLE_OPERATION_TIMEDOUT) t.limitMs = limits.Connect;
    if (t.end == THTTPTransfer::End::Done && code != CURLE_OK && !(code == CURLE_WRITE_ERROR && t.skipped))
      t.end = THTTPTransfer::End::Failed;
  }

  void LoadSettings() {
    m_.FLastError.clear();
    if (gSession) {
      m_.FServerPath = gSession->ServerHost;
      m_.FProxyUserId = gSession->ProxyUser;
      m_.FProxyPassword = gSession->ProxyPsw;
      userAgent_ = gSession->HTTPUserAgent.toUtf8();
    }
    m_.FAddress = ParseServerAddress(m_.FServerPath);
    // Over the defaults: a field emptied in the settings means its default at once.
    gTimeouts = ApplyTimeoutsSetting(ReadRegCU(RegKeyRoot, QStringLiteral("Timeouts")));
  }

  bool Open() {
    if (!m_.FAddress.Valid) {
      m_.FLastError = kConnectError + QStringLiteral("\r\rАдрес сервера обмена \"") + m_.FServerPath +
                      QStringLiteral("\" задан неверно.");
      return false;
    }
    handle_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!handle_ || !multi_) {
      m_.FLastError = kConnectError;
      return false;
    }
    const TServerAddress& a = m_.FAddress;
    serverKey_ = QStringLiteral("server ") + a.Origin();
    proxyKey_ = QStringLiteral("proxy ") + proxyFromEnvironment(a.Https);
    if (m_.FEnteredCredentials.contains(serverKey_)) setServer(m_.FEnteredCredentials[serverKey_]);
    else if (!a.User.isEmpty()) setServer({a.User, a.Password});
    if (m_.FEnteredCredentials.contains(proxyKey_)) setProxy(m_.FEnteredCredentials[proxyKey_]);
    else if (!m_.FProxyUserId.isEmpty() || !m_.FProxyPassword.isEmpty()) setProxy({m_.FProxyUserId, m_.FProxyPassword});
    return true;
  }

  // The probe of the server root. Every failure of it ends the operation
  // with its reason: no request after it could fare better.
  bool CheckConnection() {
    for (;;) {
      THTTPTransfer t;
      t.url = (m_.FAddress.Origin() + QLatin1Char('/')).toUtf8();
      t.follow = false;
      t.headOnly = true;
      Perform(t);
      if (t.end == THTTPTransfer::End::Cancelled) {
        m_.FLastError = cancelText_;
        return false;
      }
      if (t.end != THTTPTransfer::End::Done) {
        QList<QByteArray>& accepted = m_.FAcceptedCertificates[m_.FAddress.Host.toLower()];
        const QByteArray digest = tls_.leaf ? certificateDigest(tls_.leaf) : QByteArray();
        // Asked once a run for each certificate; never while quiet.
        if (t.code == CURLE_PEER_FAILED_VERIFICATION && !m_.FQuiet && !digest.isEmpty() && !accepted.contains(digest) &&
            unknownAuthority(tls_.error) && offerable(tls_.leaf, m_.FAddress.Host)) {
          const THTTPCertificate cert = describe(tls_.leaf, m_.FAddress.Host);
          if (m_.FCertificatePrompt ? m_.FCertificatePrompt(cert) : AskAcceptCertificate(cert)) {
            accepted.append(digest);
            continue;
          }
          m_.FLastError = kConnectError;
          return false;
        }
        m_.FLastError = Reason(t).Under(kConnectError);
        return false;
      }
      if (t.status == 401 || t.status == 407) {
        THTTPCredentialsRequest r;
        r.Proxy = t.status == 407;
        r.Host = r.Proxy ? proxyFromEnvironment(m_.FAddress.Https) : m_.FAddress.Host;
        r.Realm = realmOf(t.replyHeaders, r.Proxy);
        const std::optional<THTTPCredentials> c = m_.FQuiet                ? std::nullopt
                                                  : m_.FCredentialsPrompt ? m_.FCredentialsPrompt(r)
                                                                          : AskHTTPCredentials(r);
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
  QString cancelText_;
  TWaitWindow wait_;
  bool started_ = false;
  bool ready_ = false;
  CURL* handle_ = nullptr;
  CURLM* multi_ = nullptr;
  QByteArray userAgent_;
  TlsCapture tls_;
  QString serverKey_, proxyKey_;
  std::optional<std::pair<QByteArray, QByteArray>> server_, proxy_;
  QString failedScript_;
  bool scriptCancelled_ = false;
  THTTPReason scriptReason_;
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

namespace {
QString scriptCancelText(const char* script) {
  return QStringLiteral("Запрос %1 к серверу обмена прерван").arg(QLatin1String(script));
}
}  // namespace

QStringList THTTPManager::GetFileList(const QString& Path, const QString& CodeImport) {
  THTTPOperation op(*this, scriptCancelText("filelist.php"));
  if (!op.Ready()) return QStringList();
  QList<std::pair<const char*, QString>> query{{"dirname", Path}};
  if (!CodeImport.isEmpty()) query.append({"code", CodeImport});
  QByteArray reply;
  if (!op.Script("filelist.php", query, reply)) {
    FLastError = op.ScriptError();
    return QStringList();
  }
  return ParseFileListReply(reply, Path);
}

QStringList THTTPManager::FileRead(const QString& Path) {
  THTTPOperation op(*this, scriptCancelText("fileread.php"));
  if (!op.Ready()) return QStringList();
  QByteArray reply;
  if (!op.Script("fileread.php", {{"filename", Path}}, reply)) {
    FLastError = op.ScriptError();
    return QStringList();
  }
  return ParseFileReadReply(reply);
}

bool THTTPManager::Auth() {
  THTTPOperation op(*this, scriptCancelText("auth.php"));
  if (!op.Ready()) return false;
  const QString user = gSession ? gSession->User : QString();
  const QString password = gSession ? gSession->Password : QString();
  QByteArray reply;
  if (!op.Script("auth.php", {{"user", user}, {"psw", password}}, reply)) {
    FLastError = op.ScriptError();
    return false;
  }
  QString text;
  const TAuthReply answer = ParseAuthReply(reply, &text);
  if (answer == TAuthReply::Refused) FLastError = text;
  return answer == TAuthReply::Accepted;
}

namespace {

// The progress window an operation owns: opened at its start, so that its
// first requests can be cancelled too, and closed on every way out.
class TOwnWindow {
 public:
  TOwnWindow(bool own, const QString& text) : own_(own) {
    if (own_) TUtils::Progress(0, text, QString(), true, false);
  }
  ~TOwnWindow() { Close(false); }
  TOwnWindow(const TOwnWindow&) = delete;
  TOwnWindow& operator=(const TOwnWindow&) = delete;
  void Close(bool disconnecting) {
    if (!own_) return;
    own_ = false;
    if (disconnecting) TUtils::Progress(100, QStringLiteral("Отключение"), QString(), true, false);
    TUtils::Progress(-1, QString(), QString(), false, false);
  }

 private:
  bool own_;
};

QString loadCancelText(const QString& name) { return QStringLiteral("Загрузка файла ") + name + QStringLiteral(" прервана"); }

// The digest reply of "filemd.php": upper-case hexadecimal digits, or empty
// when the reply holds none; False when the request failed.
bool readDigest(THTTPOperation& op, const QString& serverPath, QString& digest) {
  QByteArray reply;
  if (!op.Script("filemd.php", {{"filename", serverPath}}, reply)) return false;
  digest = ParseDigestReply(reply);
  return true;
}

// A script request of a download failed: its text names the file.
QString downloadScriptError(const THTTPOperation& op, const QString& name) {
  return op.ScriptError(kLoadError + name + QStringLiteral(" (запрос ") + op.FailedScript() + QLatin1Char(')'));
}

// One stored file into a local file. The file is written beside its target
// and takes its place only when it is whole and its digest matches, so a
// failed download leaves the target as it was. No more bytes are taken than
// the size the server announced.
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
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    d.error = kLoadError + d.name + QStringLiteral("\r\r") + fileErrorText(file, false);
    return false;
  }
  TMD5Context md5;
  MD5Init(md5);
  const QString text = QStringLiteral("Идет загрузка файла ") + d.name;
  THTTPTransfer t;
  t.url = op.FileUrl(serverPath);
  t.maxBody = d.size;
  t.expected = d.size;
  int writeError = 0;
  // Written straight to the file, so that a failed write keeps the system's reason.
  t.write = [&](const char* data, size_t n) {
    if (!writeAll(file.handle(), data, n, &writeError)) return false;
    MD5Update(md5, data, n);
    d.received += static_cast<qint64>(n);
    return progress.Step(barAt(d.received), text);
  };
  t.tick = [&] { return progress.Idle(); };
  if (progress.Step(barAt(0), text)) op.Perform(t);
  if (writeError != 0) {
    d.error = kLoadError + d.name + QStringLiteral("\r\r") +
              qyv::FileErrorMessage(writeError, localPath,
                                    QStringLiteral("Не удается записать файл ") + localPath + QStringLiteral(": ") +
                                        systemReasonText(writeError));
  } else if (progress.Cancelled() || t.end == THTTPTransfer::End::Cancelled) {
    d.error = loadCancelText(d.name);
  } else if (t.end == THTTPTransfer::End::TooLarge) {
    d.error = kLoadError + d.name + QStringLiteral(" (повреждение)\r\rСервер передает больше объявленных ") +
              bytesText(d.size) +
              (t.announced > d.size ? QStringLiteral(": в ответе объявлено %1 байт").arg(t.announced) : QString()) +
              QLatin1Char('.');
  } else if (!t.Ok()) {
    d.error = op.Reason(t).Under(kLoadError + d.name);
  } else if (d.size <= 0 || d.received <= 0 || d.received < d.size) {
    // a short body that the server ended as if it were whole
    d.error = kLoadError + d.name +
              QStringLiteral("\r\rСервер передал не весь файл: получено %1 из %2 байт.").arg(d.received).arg(d.size);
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

bool THTTPManager::GetFile(const QString& PathSrc, const QString& PathDst, double Progress, double PredProgress,
                          qint64 SizeLimit) {
  if (FBusy) return false;
  Download d;
  d.name = nameAfterLastSlash(PathDst);
  const bool ownWindow = Progress == 0;
  TOwnWindow window(ownWindow, QStringLiteral("Начало загрузки"));
  THTTPOperation op(*this, loadCancelText(d.name), !ownWindow);
  if (!op.Ready()) return false;
  // Size and date.
  QByteArray reply;
  if (!op.Script("fileszdt.php", {{"filename", PathSrc}}, reply)) {
    FLastError = downloadScriptError(op, d.name);
    return false;
  }
  QDateTime date;
  ParseSizeDateReply(reply, &d.size, &date);
  if (d.size == 0) {
    FLastError = kLoadError + d.name + QStringLiteral(" (размер)");
    return false;
  }
  // Refused before the file is asked for, so that a runaway server fills
  // no disk.
  const qint64 bound = SizeLimit > 0 ? SizeLimit : DownloadSizeLimit();
  if (d.size > bound) {
    FLastError = kLoadError + d.name + QStringLiteral(" (размер)\r\rСервер объявил размер файла %1 байт, ").arg(d.size) +
                 (SizeLimit > 0 ? QStringLiteral("а в списке файлов указано %1 байт.").arg(SizeLimit)
                                : QStringLiteral("а загрузка допускается не больше %1 (настройка MaxDownloadMB).")
                                      .arg(bytesText(bound)));
    return false;
  }
  if (!readDigest(op, PathSrc, d.digest)) {
    FLastError = downloadScriptError(op, d.name);
    return false;
  }
  if (d.digest.size() != 32) {
    FLastError = kLoadError + d.name + QStringLiteral(" (сумма md5)");
    return false;
  }
  TransferProgress progress;
  const auto barAt = [&](qint64 received) {
    const double done = static_cast<double>(received) / static_cast<double>(d.size);
    return ownWindow ? round0(done * 100.0) : round0(PredProgress) + round0(Progress * done);
  };
  const bool ok = download(op, PathSrc, PathDst, d, progress, barAt);
  window.Close(true);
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
  if (FBusy) return false;
  QString folder = PathDst;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  // Entries whose names are no plain file names never become local files.
  QStringList entries;
  qint64 total = 0;
  for (const QString& e : List) {
    if (!IsPlainFileName(nameAfterLastSlash(TUtils::ExtractWord(e, QLatin1Char('='), 1)))) continue;
    entries << e;
    total += std::max<qint64>(0, TUtils::ExtractWord(e, QLatin1Char('='), 3).trimmed().toLongLong());
  }
  TOwnWindow window(true, QStringLiteral("Начало загрузки"));
  THTTPOperation op(*this, loadCancelText(entries.isEmpty() ? QString() : nameAfterLastSlash(GetNamePart(entries[0]))));
  if (!op.Ready()) return false;
  TransferProgress progress;
  qint64 before = 0;  // bytes of the files done
  bool ok = true;
  for (const QString& e : entries) {
    const QString serverPath = TUtils::ExtractWord(e, QLatin1Char('='), 1);
    Download d;
    d.name = nameAfterLastSlash(serverPath);
    d.size = TUtils::ExtractWord(e, QLatin1Char('='), 3).trimmed().toLongLong();
    op.SetCancelText(loadCancelText(d.name));
    if (!readDigest(op, serverPath, d.digest)) {
      FLastError = downloadScriptError(op, d.name);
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
      FLastError = kFileCheckRefused + d.name;
      ok = false;
      break;
    }
  }
  window.Close(true);
  return ok;
}

bool THTTPManager::PutFile(const QString& PathSrc, const QString& PathDst, double Progress, double PredProgress) {
  if (FBusy) return false;
  const QString name = QFileInfo(PathSrc).fileName();
  FLastError.clear();
  if (!QFileInfo::exists(PathSrc)) return false;
  QCoreApplication::processEvents();
  const bool ownWindow = Progress == 0;
  TOwnWindow window(ownWindow, QStringLiteral("Начало отправки"));
  THTTPOperation op(*this, loadCancelText(name), !ownWindow);
  if (!op.Ready()) return false;

  QFile source(PathSrc);
  bool ok = false;
  TransferProgress progress;
  bool cancelled = false;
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
    // An upload is not sent again elsewhere: a redirect is the server's answer.
    t.follow = false;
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
    cancelled = progress.Cancelled() || t.end == THTTPTransfer::End::Cancelled;
    if (cancelled) {
      FLastError = loadCancelText(name);
    } else if (readFailed) {
      FLastError = kSendError + name + QStringLiteral("\r\r") + fileErrorText(source, true);
    } else if (!t.Ok()) {
      FLastError = op.Reason(t).Under(kSendError + name);
    } else {
      ok = sent == size && qyv::fromCp1251(t.body).contains(QLatin1String("nrdn_success"));
    }
  }
  // A Cancel closes the window, the caller's too.
  if (cancelled && !ownWindow) TUtils::Progress(-1, QString(), QString(), false, false);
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
           QStringLiteral("\r\rПринять сертификат до завершения работы программы?");
  r.buttons = {qyv::dbYes, qyv::dbNo};
  r.defaultButton = qyv::dbNo;
  return qyv::dialogs().message(r) == qyv::dbYes;
}
