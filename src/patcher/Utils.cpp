/*
 * Small helpers of the patcher: messages through the dialog service, wrappers over the shared copy
 * and folder-walk routines, and a file's modification time turned into fixed-format local text and
 * back. Both directions use kDateTextFormat at whole seconds, so text from ReadFileDateText can be
 * handed back to WriteFileDateText.
 */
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

#include "core/base/AtomicFile.h"
#include "platform/DialogService.h"

namespace qyvpatch {

namespace {

const QString kDateTextFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");

QByteArray native(const QString& s) { return QFile::encodeName(s); }

}  // namespace

void ShowPatcherMessage(const QString& Text) {
  qyv::MessageRequest r;
  r.text = Text;
  r.caption = QStringLiteral("Qyvpatch");
  r.buttons = {qyv::dbOk};
  qyv::dialogs().message(r);
}

bool CopyFileOver(const QString& Source, const QString& Target) {
  return qyv::CopyFileReplacing(Source, Target, true);
}

void WalkFolder(const QString& Root, const QString& RelPath, bool IncludeFolders, const TWalkCallback& Callback) {
  ::WalkFolder(Root, RelPath, QStringLiteral("*.*"), Callback, IncludeFolders);
}

QString ReadFileDateText(const QString& FileName) {
  struct stat st;
  if (::stat(native(FileName).constData(), &st) != 0) return QString();
  // The nanoseconds of st_mtim are dropped, and the time is shown in local time.
  return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec, Qt::LocalTime).toString(kDateTextFormat);
}

bool WriteFileDateText(const QString& FileName, const QString& Text) {
  const QDateTime when = QDateTime::fromString(Text, kDateTextFormat);
  if (!when.isValid()) return false;
  // UTIME_OMIT keeps the access time as it is; only the modification time is set, with zero
  // nanoseconds.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(when.toSecsSinceEpoch()), 0}};
  return ::utimensat(AT_FDCWD, native(FileName).constData(), times, 0) == 0;
}

QString WideArrayToString(std::span<const char> Chars) {
  std::size_t n = 0;
  while (n < Chars.size() && Chars[n] != '\0') ++n;
  // For the bytes "ab\0c", n stops at 2 and only "ab" is decoded; with no NUL, n is the whole
  // span.
  return QFile::decodeName(QByteArray(Chars.data(), qsizetype(n)));
}

}  // namespace qyvpatch
