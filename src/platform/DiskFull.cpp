/*
 * Turns file failures into Russian messages for the user. Errno codes and QFileDevice errors each
 * map to a short meaning, and withDetail appends the system's own text after an empty line written
 * with the program's "\r" line breaks. A full disk is recognised by errno (ENOSPC or EDQUOT), by
 * QFileDevice::ResourceError, or in free text by IsDiskFullText, which looks for the C library's
 * wording and a few fixed English phrases.
 */
#include "platform/DiskFull.h"

#include <cerrno>
#include <cstring>

#include <QFileDevice>

namespace qyv {

// An exhausted quota (EDQUOT) is reported the same way as a full disk.
bool IsDiskFullCode(int Errno) { return Errno == ENOSPC || Errno == EDQUOT; }

QString DiskFullMessage(const QString& Path) {
  // An empty path gives the message without a file name.
  if (Path.isEmpty()) return QStringLiteral("Недостаточно места на диске");
  return QStringLiteral("Недостаточно места на диске для файла \"%1\"").arg(Path);
}

QString FileErrorMessage(int Errno, const QString& Path, const QString& Fallback) {
  return IsDiskFullCode(Errno) ? DiskFullMessage(Path) : Fallback;
}

QString FileErrorMessage(const QFileDevice& File, const QString& Path, const QString& Fallback) {
  // Only ResourceError counts as a full disk here; every other error gives the caller's fallback
  // text.
  return File.error() == QFileDevice::ResourceError ? DiskFullMessage(Path) : Fallback;
}

namespace {
QString withDetail(const QString& meaning, const QString& detail) {
  // For ENOSPC, for example, the result is the meaning, two "\r", "Подробности: " and strerror's
  // text; an empty detail leaves the meaning on its own.
  return detail.isEmpty() ? meaning : meaning + QStringLiteral("\r\rПодробности: ") + detail;
}
}  // namespace

QString SystemErrorText(int Errno) {
  QString meaning;
  switch (Errno) {
    case ENOENT: meaning = QStringLiteral("нет такого файла или папки"); break;
    case EACCES:
    case EPERM: meaning = QStringLiteral("нет прав доступа"); break;
    case ENOSPC:
    case EDQUOT: meaning = QStringLiteral("недостаточно места на диске"); break;
    case EROFS: meaning = QStringLiteral("диск доступен только для чтения"); break;
    case EEXIST: meaning = QStringLiteral("файл уже существует"); break;
    case ENOTDIR: meaning = QStringLiteral("часть пути не является папкой"); break;
    case EISDIR: meaning = QStringLiteral("на месте файла находится папка"); break;
    case EBUSY:
    case ETXTBSY: meaning = QStringLiteral("файл занят другой программой"); break;
    case EXDEV: meaning = QStringLiteral("файл нельзя перенести на другой диск"); break;
    case EIO: meaning = QStringLiteral("ошибка чтения или записи диска"); break;
    case ENAMETOOLONG: meaning = QStringLiteral("слишком длинное имя файла"); break;
    case EMFILE:
    case ENFILE: meaning = QStringLiteral("открыто слишком много файлов"); break;
    // Codes that are not listed show their number after "ошибка системы".
    default: meaning = QStringLiteral("ошибка системы %1").arg(Errno);
  }
  return withDetail(meaning, QString::fromLocal8Bit(std::strerror(Errno)));
}

QString FileErrorText(const QFileDevice& File) {
  QString meaning;
  switch (File.error()) {
    case QFileDevice::ResourceError: meaning = QStringLiteral("недостаточно места на диске"); break;
    case QFileDevice::OpenError: meaning = QStringLiteral("файл не открывается: его нет или нет прав доступа"); break;
    case QFileDevice::PermissionsError: meaning = QStringLiteral("нет прав доступа"); break;
    case QFileDevice::ReadError: meaning = QStringLiteral("ошибка чтения файла"); break;
    case QFileDevice::WriteError: meaning = QStringLiteral("ошибка записи файла"); break;
    case QFileDevice::RemoveError: meaning = QStringLiteral("файл не удаляется"); break;
    case QFileDevice::RenameError: meaning = QStringLiteral("файл не переименовывается"); break;
    case QFileDevice::CopyError: meaning = QStringLiteral("файл не копируется"); break;
    case QFileDevice::AbortError: meaning = QStringLiteral("работа с файлом прервана"); break;
    default: meaning = QStringLiteral("ошибка работы с файлом");
  }
  return withDetail(meaning, File.errorString());
}

bool IsDiskFullText(const QString& Text) {
  // The engine formats the system's code with the C library's words, in
  // this process's language when it runs embedded, in English on a server.
  for (const int code : {ENOSPC, EDQUOT}) {
    // strerror gives its words in this process's locale, so this matches texts formed in the same
    // language; case is ignored.
    if (Text.contains(QString::fromLocal8Bit(std::strerror(code)), Qt::CaseInsensitive)) return true;
  }
  // The backup service says it in words of its own.
  return Text.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive) ||
         Text.contains(QLatin1String("Disk quota exceeded"), Qt::CaseInsensitive) ||
         Text.contains(QLatin1String("free disk space exhausted"), Qt::CaseInsensitive);
}

}  // namespace qyv
