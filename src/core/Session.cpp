/*
 * Builds the session's version texts and HTTP user agent when the session is constructed, and
 * wraps the platform text protection for the two remembered passwords. The constructor takes the
 * executable's version numbers, or the compiled-in ones when the file carries none. ReadVersions
 * then derives ExeVersion and reads a PRGVERSION file in the program folder for PrgVersion and
 * NeedExeVersion. The user agent is built last, from the kernel version.
 */
#include "core/Session.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include "core/Scrambler.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "core/base/FileVersion.h"
#include "platform/DataProtection.h"

TSession* gSession = nullptr;

const QString DefaultServerHost = QStringLiteral("https://localhost/QYV");

TSession::TSession() {
  QString exe = gAppExeName;
  // When no executable name is known, the running binary's own path is taken from /proc/self/exe.
  if (exe.isEmpty()) exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  int major = 0, minor = 0, release = 0, build = 0;
  if (!GetFileVersionNumbers(exe, major, minor, release, build)) {
    // Every program of ours carries its block; this is the same numbers.
    const qyv::VersionNumbers v = qyv::compiledVersion();
    major = v.major;
    minor = v.minor;
    build = v.build;
  }
  ReadVersions(qyv::appDir(), major, minor, build);
  // The server keys its replies on the Windows form of the text; the kernel's
  // major.minor stands in for the system version.
  const QStringList kv = QSysInfo::kernelVersion().split(QRegularExpression(QStringLiteral("[.-]")));
  HTTPUserAgent = MakeHTTPUserAgent(kv.size() >= 2 ? kv[0] + QLatin1Char('.') + kv[1] : QStringLiteral("6.1"));
}

QString TSession::MakeExeVersion(int Major, int Minor, int Build) {
  // Build is zero-padded to at least three digits: 4, 2, 7 gives "4.2.007", while a build of 1234
  // keeps all four digits.
  return QStringLiteral("%1.%2.%3").arg(Major).arg(Minor).arg(Build, 3, 10, QLatin1Char('0'));
}

void TSession::ReadVersions(const QString& programDir, int Major, int Minor, int Build) {
  ExeVersion = MakeExeVersion(Major, Minor, Build);
  NeedExeVersion.clear();
  // Without a readable PRGVERSION file, PrgVersion stays equal to ExeVersion and NeedExeVersion
  // stays empty.
  PrgVersion = ExeVersion;
  QString dir = programDir;
  if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  QFile f(dir + QStringLiteral("PRGVERSION"));
  if (f.open(QIODevice::ReadOnly)) {
    QString text = QString::fromUtf8(f.readAll());
    // A leading UTF-8 byte order mark is dropped so it does not become part of the version text.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // a final line break ends line n, not a new one
    for (QString& l : lines) l = l.trimmed();
    // The first line is the program version, empty for an empty file. The third line, when
    // present, is the required executable version. The second line is not read.
    PrgVersion = lines.value(0);
    if (lines.size() > 2) NeedExeVersion = lines[2];
  }
  // PrgVersionDistrib starts out equal to whatever PrgVersion ended up as.
  PrgVersionDistrib = PrgVersion;
}

QString TSession::MakeHTTPUserAgent(const QString& systemVersion) {
  return QStringLiteral("Mozilla/5.0 (Windows; U; MSIE 8.0; Windows NT ") + systemVersion + QStringLiteral("; ru-RU)");
}

QDate TSession::GetPeriod() const { return TUtils::GeneratePeriod(MonthStr, YearStr); }

QString ProtectPassword(const QString& Plain) {
  if (Plain.isEmpty()) return QString();
  QString out;
  return qyv::protectText(Plain, &out) ? out : QString();
}

QString UnprotectDefaultPsw(const QString& Stored) {
  if (Stored.isEmpty()) return QString();
  QString out;
  // Text recognised as protected that fails to open gives '' and does not fall back to the older
  // form.
  if (qyv::isProtectedText(Stored)) return qyv::unprotectText(Stored, &out) ? out : QString();
  // Any other stored text is taken as the older scrambled form, keyed by this computer's name.
  return DecryptStr(Stored, GetLocalComputerName());
}

QString UnprotectProxyPsw(const QString& Stored) {
  if (Stored.isEmpty()) return QString();
  QString out;
  if (qyv::isProtectedText(Stored)) return qyv::unprotectText(Stored, &out) ? out : QString();
  // Unprotected proxy text is returned unchanged.
  return Stored;
}
