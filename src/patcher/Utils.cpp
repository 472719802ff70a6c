#include "patcher/Utils.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/DialogService.h"

namespace qyvpatch {

namespace {

const QString kDateTextFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");

QByteArray native(const QString& s) { return QFile::encodeName(s); }

bool copyData(int from, int to) {
  std::vector<char> buf(1 << 18);
  while (true) {
    const ssize_t n = ::read(from, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buf.data() + done, std::size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

}  // namespace

void ShowPatcherMessage(const QString& Text) {
  qyv::MessageRequest r;
  r.text = Text;
  r.caption = QStringLiteral("Qyvpatch");
  r.buttons = {qyv::dbOk};
  qyv::dialogs().message(r);
}

bool CopyFileOver(const QString& Source, const QString& Target) {
  const int in = ::open(native(Source).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  const QFileInfo target(Target);
  QByteArray temp = native(target.absolutePath()) + "/." + native(target.fileName()) + ".XXXXXX";
  const int out = ::mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return false;
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  bool ok = copyData(in, out) && ::fchmod(out, st.st_mode & 0777) == 0 && ::futimens(out, times) == 0;
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (ok) ok = ::rename(temp.constData(), native(Target).constData()) == 0;
  if (!ok) DeleteFileForced(QFile::decodeName(temp));
  return ok && QFileInfo::exists(Target);
}

void WalkFolder(const QString& Root, const QString& RelPath, bool IncludeFolders, const TWalkCallback& Callback) {
  ::WalkFolder(Root, RelPath, QStringLiteral("*.*"), Callback, IncludeFolders);
}

QString ReadFileDateText(const QString& FileName) {
  struct stat st;
  if (::stat(native(FileName).constData(), &st) != 0) return QString();
  return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec, Qt::LocalTime).toString(kDateTextFormat);
}

bool WriteFileDateText(const QString& FileName, const QString& Text) {
  const QDateTime when = QDateTime::fromString(Text, kDateTextFormat);
  if (!when.isValid()) return false;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(when.toSecsSinceEpoch()), 0}};
  return ::utimensat(AT_FDCWD, native(FileName).constData(), times, 0) == 0;
}

QString WideArrayToString(std::span<const char> Chars) {
  std::size_t n = 0;
  while (n < Chars.size() && Chars[n] != '\0') ++n;
  return QFile::decodeName(QByteArray(Chars.data(), qsizetype(n)));
}

}  // namespace qyvpatch
