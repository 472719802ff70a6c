#pragma once
// The program's only client of the exchange and update server. Every
// operation takes the server and proxy settings from the session anew, opens
// its own connection, probes the server root first and leaves the reason of a
// failure in GetLastError: a server that cannot be reached, a refused
// certificate, a status other than 200, a time-out, an answer too large.
// A request is bounded by the time-outs (see THTTPTimeouts), by the size an
// answer may have, and by "Отмена" of the progress window, which opens when
// a request waits longer than a second; no limit cuts a transfer whose bytes
// keep coming.
// One operation runs at a time: a call made while one is running (from a
// window pumped during a transfer) fails at once and touches nothing;
// periodic work asks IsBusy first and skips its turn.
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The start of the error of a download its check refused (the file's name
// follows); the start-up names only this failure of the program update.
inline const QString kFileCheckRefused = QStringLiteral("Ошибка проверки файла ");

// Per-file check of a batch download: the local path; False stops the batch.
using TActionProc = std::function<bool(const QString&)>;

struct THTTPCredentials {
  QString User;
  QString Password;
};

// What the credentials prompt is asked for: a 401 of the server or a 407 of
// the proxy.
struct THTTPCredentialsRequest {
  bool Proxy = false;
  QString Host;
  QString Realm;  // from the challenge; may be empty
};

// The certificate of a server whose authority is not trusted. Only a
// certificate that is within its validity and names the host is offered.
struct THTTPCertificate {
  QString Host;
  QString Subject;
  QString Issuer;
  QDateTime ValidFrom;
  QDateTime ValidTo;
  QString Sha256Fingerprint;  // "AB:CD:..."
};

// Nothing (cancelled) or the credentials to send.
using THTTPCredentialsPrompt = std::function<std::optional<THTTPCredentials>(const THTTPCredentialsRequest&)>;
// True when the user accepts the certificate: the server's certificate is
// then trusted until the program ends.
using THTTPCertificatePrompt = std::function<bool(const THTTPCertificate&)>;

// The standard prompts: the credentials window and a question box of the
// dialog service.
std::optional<THTTPCredentials> AskHTTPCredentials(const THTTPCredentialsRequest& Request);
bool AskAcceptCertificate(const THTTPCertificate& Certificate);

// Time-outs of every server request in milliseconds, process-wide. Connect
// limits the time to a standing connection; receive and send limit how long
// no byte moves in that direction. A transfer that keeps moving has no limit
// of time.
struct THTTPTimeouts {
  int Connect = 60000;
  int Receive = 60000;
  int Send = 60000;
};
// The most minutes a time-out takes; a longer one is cut to it.
constexpr double kHTTPMaxTimeoutMinutes = 600;
// The setting "Timeouts" ("connect;receive;send" in minutes, fractions
// allowed) over Base: each field that reads as a number of minutes above
// zero replaces its value, saturated at kHTTPMaxTimeoutMinutes; an empty or
// unreadable field, zero or less, keeps Base's value. Every operation reads
// the setting over the defaults, so an emptied field means the default.
THTTPTimeouts ApplyTimeoutsSetting(const QString& Setting, const THTTPTimeouts& Base = THTTPTimeouts());
// The time-outs in force (all requests of the process share them).
THTTPTimeouts CurrentHTTPTimeouts();

// The largest exchange file a download takes unless the caller names the
// file's size: the setting "MaxDownloadMB" (whole megabytes above zero), by
// default kHTTPDefaultMaxDownloadMB. A larger size announced is refused
// before a byte of the file is asked for.
constexpr qint64 kHTTPDefaultMaxDownloadMB = 512;
qint64 DownloadSizeLimit();
// What the settings window refuses in a typed "Timeouts": the message naming
// the first field that is no number of minutes from 0.1 to 600; empty when
// the text is fine (empty fields keep their time-outs).
QString TimeoutsSettingError(const QString& Setting);

// A server address read once: scheme, host and port serve every request.
struct TServerAddress {
  bool Valid = false;
  bool Https = false;
  QString Host;      // as a URL writes it (an IPv6 address in brackets)
  int Port = 80;     // the written port, else 443 or 80 by the scheme
  QString User;      // user information before the host, if any
  QString Password;
  QString Path;      // without a trailing "/"
  // scheme://host:port, no user information.
  QString Origin() const;
};
// No scheme counts as http.
TServerAddress ParseServerAddress(const QString& Url);

// A reply page: true when it holds the marker; Payload is the text after the
// first "<body>" up to the next "</body>" (empty without one).
bool ReplyPayload(const QString& Reply, const QString& Marker, QString* Payload);
// Items of a list payload: "<br>" and "|" separate them; empty items dropped.
QStringList ReplyItems(const QString& Payload);
// A query value as Windows-1251 bytes, percent-encoded; "/" stays as it is
// in the values that are server paths.
QByteArray EncodeQueryValue(const QString& Value, bool KeepSlash = false);
// A name the server lists that may become a local file name: letters,
// digits, "_", "." and "-", but not "." or "..".
bool IsPlainFileName(const QString& Name);

// The script answers, read from the bytes as the server sent them.
// The most bytes a script answer may have.
constexpr qint64 kHTTPMaxScriptReply = 4 * 1024 * 1024;
// "filelist.php": sorted entries "Path/name=date=size"; names that are no
// plain file names are left out.
QStringList ParseFileListReply(const QByteArray& Reply, const QString& Path);
// "fileread.php": the lines.
QStringList ParseFileReadReply(const QByteArray& Reply);
// "fileszdt.php": the size (0 without one) and the date (invalid without one).
void ParseSizeDateReply(const QByteArray& Reply, qint64* Size, QDateTime* Date);
// "filemd.php": the digest's upper-case hexadecimal digits (empty without the marker).
QString ParseDigestReply(const QByteArray& Reply);
// "auth.php": accepted, refused with the server's text, or no answer of the script.
enum class TAuthReply { Accepted, Refused, Unreadable };
TAuthReply ParseAuthReply(const QByteArray& Reply, QString* Text);

class THTTPManager {
 public:
  THTTPManager();
  ~THTTPManager();
  THTTPManager(const THTTPManager&) = delete;
  THTTPManager& operator=(const THTTPManager&) = delete;

  QString GetLastError() const { return FLastError; }

  // The address of the last operation (set when it takes the settings).
  QString ServerPath() const { return FServerPath; }
  QString ServerName() const;
  bool IsHttps() const;
  int ServerPort() const;

  // The system's proxy (the proxy variables of the environment, which the
  // requests use): True with the proxy list when one is configured.
  bool GetProxyInfo(QString& ProxyDetails) const;

  bool IsBusy() const { return FBusy; }

  // Creates nothing: the server chooses the upload folder itself.
  bool CreateCatalogHierarchy(const QString& PathDst) { return true; }

  // Sorted entries "folder/name=dd.mm.yyyy hh:nn:ss=size"; empty when the
  // server could not be asked (GetLastError says why) or lists nothing.
  QStringList GetFileList(const QString& Path, const QString& CodeImport);
  // The lines of a small server text file.
  QStringList FileRead(const QString& Path);
  // The session's user name and password checked by the server.
  bool Auth();
  // Progress 0: the operation owns the progress window; otherwise the caller
  // does, PredProgress is the position reached and Progress this file's share.
  // No more bytes are taken than the server announced. SizeLimit: the size a
  // list names for the file, above which an announcement is refused; 0: the
  // bound of DownloadSizeLimit. On failure the target is left as it was
  // before the call.
  bool GetFile(const QString& PathSrc, const QString& PathDst, double Progress, double PredProgress,
               qint64 SizeLimit = 0);
  // Entries as GetFileList gives them, downloaded into PathDst; each file is
  // taken up to the size its entry names.
  bool GetFiles(const QStringList& List, const QString& PathDst, const TActionProc& EachFileAction);
  // Multipart upload; PathDst is not sent (the server places the file by its
  // name). Success needs a 200 answer that confirms it.
  bool PutFile(const QString& PathSrc, const QString& PathDst, double Progress, double PredProgress);
  // PutFile, then the source is deleted.
  bool ThrowFile(const QString& PathSrc, const QString& PathDst, double Progress, double PredProgress);

  // Replaceable prompts (the standard ones when never set).
  void SetCredentialsPrompt(THTTPCredentialsPrompt Prompt) { FCredentialsPrompt = std::move(Prompt); }
  void SetCertificatePrompt(THTTPCertificatePrompt Prompt) { FCertificatePrompt = std::move(Prompt); }
  // While quiet, nothing is asked: a certificate not accepted before and a
  // server or proxy that wants credentials end the operation as if the user
  // had declined (the check at the program's start).
  void SetQuiet(bool On) { FQuiet = On; }
  bool Quiet() const { return FQuiet; }

 private:
  friend class THTTPOperation;

  QString FLastError;
  QString FServerPath;
  QString FProxyUserId;
  QString FProxyPassword;
  TServerAddress FAddress;
  bool FBusy = false;
  THTTPCredentialsPrompt FCredentialsPrompt;
  THTTPCertificatePrompt FCertificatePrompt;
  bool FQuiet = false;
  // Credentials entered in the prompts, by server or proxy, kept in memory
  // for the run so that the user types them once.
  QMap<QString, THTTPCredentials> FEnteredCredentials;
  // Certificates the user accepted, by host (lower case): the SHA-256 of
  // each, trusted for the rest of the run, so that each is asked once.
  QMap<QString, QList<QByteArray>> FAcceptedCertificates;
};

extern THTTPManager* gHTTPManager;
