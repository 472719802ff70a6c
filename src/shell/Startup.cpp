#include "shell/Startup.h"

#include <QFile>
#include <QStringList>

int CompareProgramVersions(const QString& a, const QString& b) {
  const QStringList pa = a.trimmed().split(QLatin1Char('.'));
  const QStringList pb = b.trimmed().split(QLatin1Char('.'));
  for (int i = 0; i < qMax(pa.size(), pb.size()); ++i) {
    const qint64 x = i < pa.size() ? pa[i].trimmed().toLongLong() : 0;
    const qint64 y = i < pb.size() ? pb[i].trimmed().toLongLong() : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int VersionNumber(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : 0;
}

bool ReadFirstLine(const QString& path, QString* line) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray all = f.readAll();
  if (all.isEmpty()) return false;
  QString first = QString::fromLatin1(all.left(all.indexOf('\n') < 0 ? all.size() : all.indexOf('\n')));
  if (first.endsWith(QLatin1Char('\r'))) first.chop(1);
  *line = first;
  return true;
}
