/*
 * Embeds the build's version numbers as a marked text block in the executable and reads them back
 * from any file by scanning its bytes for that marker. For the running program itself the
 * compiled-in numbers are returned without reading the file.
 */
#include "core/base/FileVersion.h"

#include <QByteArrayMatcher>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// Two levels so the macro arguments are expanded to their numbers before being turned into
// strings.
#define QYV_STR2(x) #x
#define QYV_STR(x) QYV_STR2(x)

// The block a file is searched for: the marker, then "M.m.r.b" and a NUL.
extern "C" __attribute__((used)) const char qyv_version_block[] =
    "QYV-FILE-VERSION:" QYV_STR(QYV_VERSION_MAJOR) "." QYV_STR(QYV_VERSION_MINOR) "." QYV_STR(
        QYV_VERSION_RELEASE) "." QYV_STR(QYV_VERSION_BUILD);

namespace qyv {

VersionNumbers compiledVersion() {
  return {QYV_VERSION_MAJOR, QYV_VERSION_MINOR, QYV_VERSION_RELEASE, QYV_VERSION_BUILD};
}

namespace {
// Built at run time, so the search text itself never looks like a block.
QByteArray marker() { return QByteArray("QYV-FILE-") + QByteArray("VERSION:"); }

bool parseBlock(const QByteArray& tail, VersionNumbers* v) {
  static const QRegularExpression re(QStringLiteral("^(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})$"));
  // The NUL ends the block; a tail of 32 bytes without one is rejected.
  const int end = tail.indexOf('\0');
  if (end < 0) return false;
  const auto m = re.match(QString::fromLatin1(tail.left(end)));
  if (!m.hasMatch()) return false;
  *v = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
  return true;
}

bool scanFile(const QString& fileName, VersionNumbers* v) {
  QFile f(fileName);
  if (!QFileInfo(fileName).isFile() || !f.open(QIODevice::ReadOnly)) return false;
  const QByteArray mk = marker();
  const QByteArrayMatcher matcher(mk);
  constexpr qint64 kChunk = 1 << 20;
  constexpr int kTail = 32;  // enough for the numbers after the marker
  QByteArray carry;
  while (true) {
    // carry holds the last marker + 32 bytes of the previous chunk, so a block split across two
    // reads is still seen whole.
    QByteArray buf = carry + f.read(kChunk);
    const bool atEnd = f.atEnd();
    qsizetype from = 0;
    while (true) {
      const qsizetype at = matcher.indexIn(buf, from);
      if (at < 0) break;
      // Near the end of a buffer that is not the file's last, the tail may be incomplete, so the
      // scan waits for the carried-over bytes.
      if (at + mk.size() + kTail > buf.size() && !atEnd) break;  // read more first
      if (parseBlock(buf.mid(at + mk.size(), kTail), v)) return true;
      // A marker whose tail does not parse is skipped and the search resumes one byte later.
      from = at + 1;
    }
    if (atEnd) return false;
    const qsizetype keep = mk.size() + kTail;
    // Example: the 17-byte marker plus the 32-byte tail means the last 49 bytes are carried.
    carry = buf.size() > keep ? buf.right(keep) : buf;
  }
}
}  // namespace

}  // namespace qyv

bool GetFileVersionNumbers(const QString& FileName, int& Major, int& Minor, int& Release, int& Build,
                           QString* error) {
  qyv::VersionNumbers v;
  // Both sides are canonical paths, so a link to the running program also gets the compiled-in
  // numbers; the empty checks keep two empty paths from matching.
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  bool ok = false;
  if (!FileName.isEmpty() && QFileInfo(FileName).canonicalFilePath() == self && !self.isEmpty()) {
    v = qyv::compiledVersion();
    ok = true;
  } else {
    ok = qyv::scanFile(FileName, &v);
  }
  if (!ok) {
    if (error) *error = QStringLiteral("Can't get file version information for ") + FileName;
    return false;
  }
  Major = v.major;
  Minor = v.minor;
  Release = v.release;
  Build = v.build;
  return true;
}
