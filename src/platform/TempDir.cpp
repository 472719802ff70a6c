/*
 * Creates or checks the per-user temporary folder, rejects a path that is not a folder or not
 * owned by the user, and clears the group and other permission bits.
 */
#include "platform/TempDir.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qyv {

QString privateTempDir(QString* error) {
  QString base = qEnvironmentVariable("TMPDIR");
  if (base.isEmpty()) base = QStringLiteral("/tmp");
  while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
  const QString path = base + QStringLiteral("/qyv-") + QString::number(::getuid());
  const QByteArray p = QFile::encodeName(path);
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("Временная папка %1 недоступна: %2").arg(path, why);
    return QString();
  };
  // An existing entry is accepted here and checked below.
  if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
    return fail(QString::fromLocal8Bit(std::strerror(errno)));
  struct stat st {};
  // lstat() does not follow links, so a symbolic link at the path fails the folder test.
  if (::lstat(p.constData(), &st) != 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
  if (!S_ISDIR(st.st_mode)) return fail(QStringLiteral("это не папка"));
  if (st.st_uid != ::getuid()) return fail(QStringLiteral("папка принадлежит другому пользователю"));
  if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0)
    return fail(QString::fromLocal8Bit(std::strerror(errno)));
  if (error) error->clear();
  return path + QLatin1Char('/');
}

}  // namespace qyv
