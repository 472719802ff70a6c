#include "core/UpdInst.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include "core/base/AppPath.h"
#include "core/base/FileUtils.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace UpdFiles {

namespace {
QString joinFolder(const QString& base, const QString& sub) {
  QString s = sub;
  s.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QString path = QDir::isAbsolutePath(s) ? s : QDir(base).filePath(s);
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  return path;
}
}  // namespace

QString FindFile(const QString& folder, const QString& name) {
  QDir dir(folder);
  if (!dir.exists()) return QString();
  const QString exact = dir.filePath(name);
  if (QFileInfo(exact).isFile()) return exact;
  const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& e : entries)
    if (e.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(e);
  return QString();
}

bool ReadText(const QString& path, QString& text, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Не удается открыть файл \"%1\": %2").arg(QFileInfo(path).fileName(), f.errorString());
    return false;
  }
  QByteArray data = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    if (error) *error = QStringLiteral("Ошибка чтения файла \"%1\": %2").arg(QFileInfo(path).fileName(), f.errorString());
    return false;
  }
  if (data.startsWith("\xEF\xBB\xBF")) {
    text = QString::fromUtf8(data.mid(3));
  } else {
    QStringDecoder dec("windows-1251");
    text = dec(data);
  }
  return true;
}

QStringList SplitLines(const QString& text) {
  QStringList lines;
  const int n = text.size();
  int start = 0;
  for (int i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      lines << text.mid(start, i - start);
      if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
      start = i + 1;
    }
  }
  if (start < n) lines << text.mid(start);
  return lines;
}

QString BlankField(const QString& line, int n) {
  const QStringList fields = line.split(QLatin1Char(' '));
  if (n < 1 || n > fields.size()) return QString();
  return fields[n - 1];
}

QString TableOfLine(const QString& line, bool* starts) {
  *starts = false;
  if (line.contains(QLatin1String("CREATE TABLE"))) {
    *starts = true;
    return BlankField(line, 3).trimmed();
  }
  if (line.contains(QLatin1String("CREATE GLOBAL TEMPORARY TABLE"))) {
    *starts = true;
    return BlankField(line, 5).trimmed();
  }
  return QString();
}

QStringList MissingTableLines(const QStringList& script, const QStringList& existing) {
  QStringList out;
  bool copy = false;
  for (const QString& line : script) {
    bool starts = false;
    const QString name = TableOfLine(line, &starts);
    if (starts) {
      copy = true;
      for (const QString& e : existing)
        if (e.trimmed().compare(name, Qt::CaseInsensitive) == 0) {
          copy = false;
          break;
        }
    }
    if (copy) out << line;
  }
  return out;
}

QString MethodOfScript(const QStringList& script, bool* isMethod) {
  // Blanks between the two words may be doubled: the name is still field 3.
  static const QRegularExpression re(QStringLiteral("EXECUTE +METHOD"));
  *isMethod = !script.isEmpty() && script.first().contains(re);
  if (!*isMethod) return QString();
  return BlankField(script.first(), 3).trimmed();
}

QString ListEntry(const QString& line, bool* scrambled) {
  const int p = line.indexOf(QLatin1Char(';'));
  *scrambled = p >= 0;
  return (p >= 0 ? line.left(p) : line).trimmed();
}

int VersionNumber(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  return ok ? v : 0;
}

bool SplitDatabaseName(const QString& name, QString& server, QString& path) {
  const int colon = name.indexOf(QLatin1Char(':'));
  const bool remote = colon > 0 && (colon + 1 >= name.size() || name[colon + 1] != QLatin1Char('\\')) &&
                      !name.left(colon).contains(QLatin1Char('/'));
  if (remote) {
    server = name.left(colon);
    path = name.mid(colon + 1);
  } else {
    server.clear();
    path = name;
  }
  return remote;
}

QStringList ScrambledScriptLines(const QString& restored) {
  QStringList pieces = restored.split(QLatin1Char('\n'));
  for (QString& p : pieces) p.chop(1);
  return pieces;
}

}  // namespace UpdFiles

QStringList GetAllFilesBackUpDB(const QString& Path) {
  QStringList out;
  QDir dir(Path);
  if (!dir.exists()) return out;
  const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& fi : files) {
    if (fi.suffix().compare(QLatin1String("FDK"), Qt::CaseInsensitive) != 0) continue;
    out << dir.filePath(fi.fileName()) + QLatin1Char('=') +
               fi.fileTime(QFileDevice::FileModificationTime).toLocalTime().date().toString(QStringLiteral("dd.MM.yyyy"));
  }
  return out;
}

void TUpdInst::DeleteOldBackups(int Period) {
  if (Period == 0) return;
  const QDateTime limit = QDateTime::currentDateTime().addMonths(-12 * Period);
  const QStringList entries = GetAllFilesBackUpDB(UpdFiles::BackupFolder());
  for (const QString& e : entries) {
    // The date never holds "=", a Linux path may: split at the last one.
    const int eq = e.lastIndexOf(QLatin1Char('='));
    if (eq < 0) continue;
    const QDate d = QDate::fromString(e.mid(eq + 1), QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid()) continue;
    if (QDateTime(d, QTime(0, 0)) < limit) DeleteFileForced(e.left(eq));
  }
}

namespace UserPasswords {

namespace {
QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
  const QByteArray pw = password.toUtf8();
  QByteArray out(32, '\0');
  if (PKCS5_PBKDF2_HMAC(pw.constData(), pw.size(), reinterpret_cast<const unsigned char*>(salt.constData()),
                        salt.size(), iterations, EVP_sha256(), out.size(),
                        reinterpret_cast<unsigned char*>(out.data())) != 1)
    return QByteArray();
  return out;
}
}  // namespace

QString Hash(const QString& password, int iterations) {
  QByteArray salt(16, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), salt.size()) != 1) return QString();
  const QByteArray h = derive(password, salt, iterations);
  if (h.isEmpty()) return QString();
  return QStringLiteral("pbkdf2_sha256$%1$%2$%3")
      .arg(iterations)
      .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(h.toBase64()));
}

bool Verify(const QString& password, const QString& stored) {
  const QStringList parts = stored.split(QLatin1Char('$'));
  if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2_sha256")) return false;
  bool ok = false;
  const int iterations = parts[1].toInt(&ok);
  if (!ok || iterations < 1 || iterations > 10000000) return false;
  const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const auto want = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!salt || !want || salt.decoded.isEmpty() || want.decoded.size() != 32) return false;
  const QByteArray got = derive(password, salt.decoded, iterations);
  return got.size() == want.decoded.size() &&
         CRYPTO_memcmp(got.constData(), want.decoded.constData(), got.size()) == 0;
}

}  // namespace UserPasswords

namespace UpdFiles {
QString UpdateFolder() { return joinFolder(qyv::appDir(), QStringLiteral("UPDATE/")); }
QString BackupFolder() { return joinFolder(qyv::appDir(), QStringLiteral("BACKUP/")); }
}  // namespace UpdFiles
