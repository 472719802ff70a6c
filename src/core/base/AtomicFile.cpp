/*
 * Implements the write-beside-and-rename scheme with raw POSIX calls. ReplaceFile opens a fresh
 * part file, lets the caller fill it, sets its mode, flushes it and renames it over the target,
 * then flushes the folder so the rename itself survives a crash. WriteAllBytes is the write loop
 * the callers use, and it consults a process-wide fault hook so a full disk can be faked.
 * CopyFileReplacing feeds ReplaceFile from an open source file.
 */
#include "core/base/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QFile>
#include <QFileInfo>

namespace qyv {

namespace {

QByteArray native(const QString& s) { return QFile::encodeName(s); }

// Sets *err and errno to the same code so either can be read, and answers false so it can be
// returned directly.
bool fail(int code, int* err) {
  if (err) *err = code;
  errno = code;
  return false;
}

}  // namespace

QString PartFileOf(const QString& Target) {
  const QFileInfo fi(Target);
  return fi.path() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".part");
}

bool SyncFolder(const QString& Folder) {
  const int fd = ::open(native(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

namespace {
// A function-local static, so the hook exists before first use whatever the order of static
// initialisation.
TWriteFault& writeFault() {
  static TWriteFault fault;
  return fault;
}
}  // namespace

void SetWriteFault(TWriteFault Fault) { writeFault() = std::move(Fault); }

bool WriteAllBytes(int fd, const char* Data, qint64 Size) {
  qint64 done = 0;
  while (done < Size) {
    if (writeFault()) {
      // The hook sees the bytes still to be written; any nonzero answer becomes the failure before
      // the real write is tried.
      if (const int code = writeFault()(fd, Size - done)) {
        errno = code;
        return false;
      }
    }
    // Each write is capped at 1 GiB; a short write just advances done and the loop sends the rest.
    const ssize_t n = ::write(fd, Data + done, std::size_t(std::min<qint64>(Size - done, qint64(1) << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write that stores nothing would loop forever, so it is reported as a full disk.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += n;
  }
  return true;
}

bool ReplaceFile(const QString& Target, const std::function<bool(int fd)>& Write, mode_t Mode, int* Err) {
  const QByteArray target = native(Target);
  const QByteArray part = native(PartFileOf(Target));
  // A leftover (or whatever stands there) goes first; a link is never followed.
  ::unlink(part.constData());
  // O_EXCL after the unlink makes sure the descriptor is a new file made by this call; 0600 keeps
  // it private until fchmod gives it Mode.
  const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errno, Err);
  bool ok = Write(fd) && ::fchmod(fd, Mode) == 0 && ::fsync(fd) == 0;
  // errno is captured here, before close can overwrite it.
  int code = ok ? 0 : errno;
  // A failed close can report a delayed write error, so it still fails the replace.
  if (::close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (ok && ::rename(part.constData(), target.constData()) != 0) {
    ok = false;
    code = errno;
  }
  if (!ok) {
    ::unlink(part.constData());
    // A step that failed with errno 0 is reported as EIO.
    return fail(code ? code : EIO, Err);
  }
  // The result of the folder flush is not checked: the rename has already taken effect.
  SyncFolder(QFileInfo(Target).absolutePath());
  if (Err) *Err = 0;
  return true;
}

bool CopyFileReplacing(const QString& Source, const QString& Target, bool KeepTime, int* Err) {
  const int in = ::open(native(Source).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(errno, Err);
  struct stat st {};
  // EINVAL for a folder, device or pipe: only regular files are copied.
  const int code = ::fstat(in, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (code != 0) {
    ::close(in);
    return fail(code, Err);
  }
  const bool ok = ReplaceFile(
      Target,
      [&](int out) {
        // A 256 KiB buffer on the heap, made once per copy.
        std::vector<char> buf(1 << 18);
        for (;;) {
          const ssize_t n = ::read(in, buf.data(), buf.size());
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return false;
          if (n == 0) break;
          if (!WriteAllBytes(out, buf.data(), n)) return false;
        }
        // Access and modification times come from Source's stat and are set on the part file
        // before it is renamed.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        return !KeepTime || ::futimens(out, times) == 0;
      },
      st.st_mode & 0777, Err);
  // errno from ReplaceFile is kept across the close of the source.
  const int saved = errno;
  ::close(in);
  errno = saved;
  return ok;
}

}  // namespace qyv
