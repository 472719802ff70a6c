/*
 * Lists where exchange files can go: a fixed server entry, one folder, then the mount points of
 * removable drives found through the kernel's mountinfo and sysfs under configurable roots.
 * RemovableDriveRoots reads each mount line, resolves its major:minor to a disk folder in sysfs,
 * and keeps the mount if the disk is flagged removable, is a memory card, or sits on a USB or
 * FireWire bus. Each mount point is unescaped, given a trailing slash and kept once.
 * ExchangeTargets puts the server label and the folder ahead of these drives.
 */
#include "core/ExchangeTargets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
QString unescapeMountField(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (int i = 0; i < field.size(); ++i) {
    // The three characters after the backslash must exist, so "\040" becomes a blank, while a
    // trailing backslash is copied as it is.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const QByteArray oct = field.mid(i + 1, 3);
      bool ok = false;
      const int v = oct.toInt(&ok, 8);
      // Digits that are not octal fail the check and are copied literally, backslash included.
      if (ok && oct.size() == 3) {
        out.append(static_cast<char>(v));
        i += 3;
        continue;
      }
    }
    out.append(field[i]);
  }
  return QString::fromUtf8(out);
}

QString readTrimmed(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  // A missing or unreadable file gives an empty string, so a disk without a "removable" file
  // counts as not removable here.
  return QString::fromLatin1(f.readAll()).trimmed();
}

// The disk whose partition or whole device has this major:minor, as its
// resolved sysfs folder; empty when sysfs knows no such block device.
QString diskFolderOf(const SystemRoots& roots, const QString& majMin) {
  const QString link = roots.sys + QStringLiteral("/dev/block/") + majMin;
  // Resolves the sysfs link to the real device folder; it is empty when no such link exists.
  QString dev = QFileInfo(link).canonicalFilePath();
  if (dev.isEmpty() || !QFileInfo(dev).isDir()) return QString();
  // A partition's folder holds a "partition" file, and its parent is the whole disk, so sda1
  // becomes sda.
  if (QFileInfo::exists(dev + QStringLiteral("/partition"))) dev = QFileInfo(dev).path();
  return dev;
}

bool diskQualifies(const QString& diskFolder) {
  const QString name = QFileInfo(diskFolder).fileName();
  if (readTrimmed(diskFolder + QStringLiteral("/removable")) == QLatin1String("1")) return true;
  if (name.startsWith(QLatin1String("mmcblk"))) return true;  // memory cards count as removable
  // The resolved device path names the bus the disk hangs on.
  for (const QString& part : diskFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part.startsWith(QLatin1String("usb")) || part == QLatin1String("firewire")) return true;
    // Matches path parts such as "fw0" but not "fwx".
    if (part.startsWith(QLatin1String("fw")) && part.size() > 2 && part[2].isDigit()) return true;
  }
  return false;
}

}  // namespace

QStringList RemovableDriveRoots(const SystemRoots& roots) {
  QFile f(roots.proc + QStringLiteral("/self/mountinfo"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QSet<QString> seen;
  QStringList result;
  while (!f.atEnd()) {
    const QByteArray line = f.readLine().trimmed();
    const QList<QByteArray> fields = line.split(' ');
    // id parent major:minor root mount-point options ... - fstype source super-options
    if (fields.size() < 5) continue;
    const QString majMin = QString::fromLatin1(fields[2]);
    if (majMin.startsWith(QLatin1String("0:"))) continue;  // no block device behind it
    const QString disk = diskFolderOf(roots, majMin);
    if (disk.isEmpty() || !diskQualifies(disk)) continue;
    QString mountPoint = unescapeMountField(fields[4]);
    // The trailing slash makes "/media/a" and "/media/a/" count as one mount point.
    if (!mountPoint.endsWith(QLatin1Char('/'))) mountPoint += QLatin1Char('/');
    if (seen.contains(mountPoint)) continue;
    seen.insert(mountPoint);
    result.append(mountPoint);
  }
  // Results are sorted after de-duplication, so the order of lines in mountinfo does not matter.
  result.sort();
  return result;
}

QStringList ExchangeTargets(const QString& lastExportFolder, const QString& programDir,
                            bool noRemovableDrives, const SystemRoots& roots) {
  QStringList list;
  list << QStringLiteral("Сервер обмена");
  if (!lastExportFolder.isEmpty()) {
    list << lastExportFolder;
  } else {
    QString dir = programDir;
    // A slash is added only to a non-empty folder, so an empty programDir gives plain "Export/".
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    list << dir + QStringLiteral("Export/");
  }
  if (noRemovableDrives) return list;
  list << RemovableDriveRoots(roots);
  return list;
}
