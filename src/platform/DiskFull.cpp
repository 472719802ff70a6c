#include "platform/DiskFull.h"

#include <cerrno>
#include <cstring>

#include <QFileDevice>

namespace qyv {

bool IsDiskFullCode(int Errno) { return Errno == ENOSPC || Errno == EDQUOT; }

QString DiskFullMessage(const QString& Path) {
  if (Path.isEmpty()) return QStringLiteral("Недостаточно места на диске");
  return QStringLiteral("Недостаточно места на диске для файла \"%1\"").arg(Path);
}

QString FileErrorMessage(int Errno, const QString& Path, const QString& Fallback) {
  return IsDiskFullCode(Errno) ? DiskFullMessage(Path) : Fallback;
}

QString FileErrorMessage(const QFileDevice& File, const QString& Path, const QString& Fallback) {
  return File.error() == QFileDevice::ResourceError ? DiskFullMessage(Path) : Fallback;
}

bool IsDiskFullText(const QString& Text) {
  // The engine formats the system's code with the C library's words, in
  // this process's language when it runs embedded, in English on a server.
  for (const int code : {ENOSPC, EDQUOT}) {
    if (Text.contains(QString::fromLocal8Bit(std::strerror(code)), Qt::CaseInsensitive)) return true;
  }
  // The backup service says it in words of its own.
  return Text.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive) ||
         Text.contains(QLatin1String("Disk quota exceeded"), Qt::CaseInsensitive) ||
         Text.contains(QLatin1String("free disk space exhausted"), Qt::CaseInsensitive);
}

}  // namespace qyv
