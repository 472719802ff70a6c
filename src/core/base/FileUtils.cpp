/*
 * Small POSIX-level file helpers: an MD5 wrapper, a removal that adds the owner-write bit first, a
 * file time as a day number with a day fraction, and a recursive folder walk filtered by a
 * case-insensitive '*' and '?' mask. MatchesFileMask, MatchingFiles and WalkFolder share one
 * recursive wildcard matcher. WalkFolder judges entries with lstat, so links are reported but
 * folders behind links are never descended into.
 */
#include "core/base/FileUtils.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "core/base/Md5.h"

namespace {

QByteArray nativePath(const QString& name) { return QFile::encodeName(name); }

// Matches name against a mask of '*' and '?', case-insensitively.
bool wildcard(const QString& name, qsizetype ni, const QString& mask, qsizetype mi) {
  // Backtracking: a run of '*' is collapsed, then each possible rest of the name from ni on is
  // tried against the rest of the mask. Example: name "ab.txt" with mask "*.t?t" tries k=0, 1, 2
  // and matches at k=2.
  while (mi < mask.size()) {
    const QChar m = mask.at(mi);
    if (m == QLatin1Char('*')) {
      while (mi < mask.size() && mask.at(mi) == QLatin1Char('*')) ++mi;
      // Trailing stars match any remaining tail, an empty one too.
      if (mi == mask.size()) return true;
      for (qsizetype k = ni; k <= name.size(); ++k)
        if (wildcard(name, k, mask, mi)) return true;
      return false;
    }
    if (ni >= name.size()) return false;
    // Case folding is done per UTF-16 unit.
    if (m != QLatin1Char('?') && m.toCaseFolded() != name.at(ni).toCaseFolded()) return false;
    ++ni;
    ++mi;
  }
  // The mask is used up; the match holds only if the name is too.
  return ni == name.size();
}

}  // namespace

QString GetFileMD5(const QString& FileName, QString* error) {
  TMD5Digest digest;
  if (!MD5OfFile(FileName, digest, error)) return QString();
  // MD5ToHex yields lower case, so the text is raised to the 32 upper-case digits promised for
  // this call.
  return MD5ToHex(digest).toUpper();
}

bool DeleteFileForced(const QString& FileName) {
  const QByteArray path = nativePath(FileName);
  struct stat st;
  // lstat, not stat, so a link is judged by itself and never by its target.
  if (::lstat(path.constData(), &st) != 0) return false;  // errno from lstat (ENOENT)
  // Only regular files get the owner-write bit; the chmod result is ignored and unlink decides the
  // outcome.
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
    ::chmod(path.constData(), (st.st_mode & 07777) | S_IWUSR);
  if (::unlink(path.constData()) == 0) return true;
  // A folder (EISDIR) stays: only links to folders are removed, above.
  return false;
}

double GetFileDateTime(const QString& FileName, bool* ok, QString* error) {
  if (ok) *ok = false;
  QFile f(FileName);
  struct stat st;
  if (!f.open(QIODevice::ReadOnly) || ::fstat(f.handle(), &st) != 0) {
    if (error) *error = QStringLiteral("Не удалось открыть файл %1").arg(FileName);
    return 0.0;
  }
  // Clearing the lowest bit rounds odd seconds down, e.g. 13 s becomes 12 s, the two-second DOS
  // step.
  const qint64 seconds = qint64(st.st_mtim.tv_sec) & ~qint64(1);
  const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
  const QDate d = local.date();
  const QTime t = local.time();
  // Day number from 30.12.1899 plus the fraction of the day, as TDateTime holds it.
  const double day = double(QDate(1899, 12, 30).daysTo(d));
  if (ok) *ok = true;
  // Example: 12:00 local time adds 43200000 / 86400000 = 0.5 to the day number.
  return day + double(t.msecsSinceStartOfDay()) / 86400000.0;
}

bool MatchesFileMask(const QString& name, const QString& mask) {
  // These two masks accept every name, also names without a dot, which the matcher would refuse
  // for "*.*".
  if (mask == QLatin1String("*.*") || mask == QLatin1String("*")) return true;
  return wildcard(name, 0, mask, 0);
}

QFileInfoList MatchingFiles(const QString& Folder, const QString& Mask) {
  QFileInfoList out;
  // Hidden and system entries are included; QDir::Files lets links to files through and leaves
  // folders out.
  const QFileInfoList all = QDir(Folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& fi : all)
    if (MatchesFileMask(fi.fileName(), Mask)) out << fi;
  return out;
}

void WalkFolder(const QString& Root, const QString& RelPath, const QString& Mask, const TWalkCallback& Callback,
                bool IncludeFolders) {
  QString root = Root;
  // Root gets a trailing slash so root + RelPath joins; RelPath is empty or ends in "/", as the
  // recursive calls pass it.
  if (!root.isEmpty() && !root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
  const QString folder = root + RelPath;
  // An empty path opens the working folder; a folder that cannot be opened is skipped without a
  // report.
  DIR* dir = ::opendir(nativePath(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
  if (!dir) return;
  // Entries come in readdir order, not sorted.
  while (dirent* e = ::readdir(dir)) {
    const QString name = QFile::decodeName(e->d_name);
    if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
    // The mask filters folders too, so a folder whose name does not match is neither reported nor
    // walked.
    if (!MatchesFileMask(name, Mask)) continue;
    const QByteArray full = nativePath(folder + name);
    struct stat lst;
    if (::lstat(full.constData(), &lst) != 0) continue;
    bool isFolder = S_ISDIR(lst.st_mode);
    bool isLink = false;
    if (S_ISLNK(lst.st_mode)) {
      struct stat tst;
      isLink = true;
      // A link is classed by its target; a broken link counts as a file and is reported as one.
      isFolder = ::stat(full.constData(), &tst) == 0 && S_ISDIR(tst.st_mode);
    }
    if (!isFolder) {
      if (Callback) Callback(RelPath + name);
      continue;
    }
    const QString sub = RelPath + name + QLatin1Char('/');
    if (IncludeFolders && Callback) Callback(sub);
    // Links to folders are reported but not entered, which also keeps link cycles from recursing
    // forever.
    if (!isLink) WalkFolder(root, sub, Mask, Callback, IncludeFolders);
  }
  ::closedir(dir);
}
