/*
 * Records the running executable's path once, from /proc/self/exe resolved through links or else
 * from argv0, and derives the program folder from it.
 */
#include "core/base/AppPath.h"

#include <QDir>
#include <QFileInfo>

QString gAppExeName;

namespace qyv {

void initAppExeName(const char* argv0) {
  QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (path.isEmpty() && argv0) path = QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath();
  gAppExeName = path;
}

QString appDir() {
  // Before initAppExeName runs, or when neither source gave a path, the working folder is used.
  if (gAppExeName.isEmpty()) return QDir::currentPath() + QLatin1Char('/');
  return QFileInfo(gAppExeName).absolutePath() + QLatin1Char('/');
}

}  // namespace qyv
