#pragma once
// The program's only client of the exchange and update server. Every
// operation takes the server and proxy settings from the session anew, opens
// its own connection, probes the server root first and leaves the reason of a
// failure in GetLastError. One operation runs at a time: a call made while one
// is running (from a window pumped during a transfer) fails at once and
// touches nothing; periodic work asks IsBusy first and skips its turn.
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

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
// True when the user accepts the certificate for the running operation.
using THTTPCertificatePrompt = std::function<bool(const THTTPCertificate&)>;

// The standard prompts: the credentials window and a question box of the
// dialog service.
std::optional<THTTPCredentials> AskHTTPCredentials(const THTTPCredentialsRequest& Request);
bool AskAcceptCertificate(const THTTPCertificate& Certificate);

// Time-outs of every server request in milliseconds, process-wide; 0 leaves
// that one without a limit. Receive and send limit how long no byte moves.
struct THTTPTimeouts {
  int Connect = 60000;
  int Receive = 60000;
  int Send = 60000;
};
// The setting "Timeouts" ("connect;receive;send" in minutes, fractions
// allowed) over Current: each non-empty field replaces its value.
THTTPTimeouts ApplyTimeoutsSetting(const QString& Setting, const THTTPTimeouts& Current);
// The time-outs in force (all requests of the process share them).
THTTPTimeouts CurrentHTTPTimeouts();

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
// A query value as Windows-1251 bytes, percent-encoded.
QByteArray EncodeQueryValue(const QString& Value);
// A name the server lists that may become a local file name: letters,
// digits, "_", "." and "-", but not "." or "..".
bool IsPlainFileName(const QString& Name);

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

  // Sorted entries "folder/name=dd.mm.yyyy hh:nn:ss=size".
  QStringList GetFileList(const QString& Path, const QString& CodeImport);
  // The lines of a small server text file.
  QStringList FileRead(const QString& Path);
  // The session's user name and password checked by the server.
  bool Auth();
  // Progress 0: the operation owns the progress window; otherwise the caller
  // does, PredProgress is the position reached and Progress this file's share.
  // On failure the target is left as it was before the call.
  bool GetFile(const QString& PathSrc, const QString& PathDst, double Progress, double PredProgress);
  // Entries as GetFileList gives them, downloaded into PathDst.
  bool GetFiles(const QStringList& List, const QString& PathDst, const TActionProc& EachFileAction);
  // Multipart upload; PathDst is not sent (the server places the file by its name).
  bool PutFile(const QString& PathSrc, const QString& PathDst, double Progress, double PredProgress);
  // PutFile, then the source is deleted.
  bool ThrowFile(const QString& PathSrc, const QString& PathDst, double Progress, double PredProgress);

  // Replaceable prompts (the standard ones when never set).
  void SetCredentialsPrompt(THTTPCredentialsPrompt Prompt) { FCredentialsPrompt = std::move(Prompt); }
  void SetCertificatePrompt(THTTPCertificatePrompt Prompt) { FCertificatePrompt = std::move(Prompt); }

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
  // Credentials entered in the prompts, by server or proxy, kept in memory
  // for the run so that the user types them once.
  QMap<QString, THTTPCredentials> FEnteredCredentials;
};

extern THTTPManager* gHTTPManager;
