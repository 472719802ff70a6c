#include "patcher/Utils.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QDateTime>
#include <QDeadlineTimer>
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

// Waits until every pidfd reports its process ended, or the deadline passes.
void waitEnded(const std::vector<pollfd>& fds, std::vector<bool>& ended, int ms) {
  QDeadlineTimer deadline(ms);
  while (true) {
    std::vector<pollfd> open;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < fds.size(); ++i)
      if (!ended[i]) {
        open.push_back({fds[i].fd, POLLIN, 0});
        which.push_back(i);
      }
    if (open.empty()) return;
    const qint64 left = deadline.remainingTime();
    if (left == 0) return;
    const int rc = ::poll(open.data(), open.size(), int(std::min<qint64>(left, 1000)));
    if (rc < 0 && errno != EINTR) return;
    for (std::size_t k = 0; k < open.size(); ++k)
      if (open[k].revents & (POLLIN | POLLHUP | POLLERR)) ended[which[k]] = true;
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

// Through syscall(): the C library's header of these lacks C linkage.
int OpenProcessHandle(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

bool SignalProcess(int Handle, int Signal) {
  return ::syscall(SYS_pidfd_send_signal, Handle, Signal, nullptr, 0) == 0;
}

bool WaitForProcess(int Handle, int Ms) {
  const std::vector<pollfd> fds = {{Handle, POLLIN, 0}};
  std::vector<bool> ended = {false};
  waitEnded(fds, ended, Ms);
  return ended[0];
}

void CloseProcessHandle(int Handle) {
  if (Handle >= 0) ::close(Handle);
}

bool OwnProcess(pid_t pid) {
  struct stat st;
  const QByteArray dir = "/proc/" + QByteArray::number(pid);
  return ::stat(dir.constData(), &st) == 0 && st.st_uid == ::getuid();
}

QString ProcessExePath(pid_t pid) {
  char buf[PATH_MAX + 1] = {};
  const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
  if (::readlink(link.constData(), buf, PATH_MAX) <= 0) return QString();
  QString path = WideArrayToString(buf);
  // A running program whose file was replaced still counts as that file.
  const QLatin1String deleted(" (deleted)");
  if (path.endsWith(deleted)) path.chop(deleted.size());
  return path;
}

bool TerminateProcessesByPath(const QString& Path, int GraceMs) {
  const bool bare = !Path.contains(QLatin1Char('/'));
  QString wanted = Path;
  if (!bare) {
    const QFileInfo fi(Path);
    wanted = fi.exists() ? fi.canonicalFilePath() : QDir::cleanPath(fi.absoluteFilePath());
  }
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  std::vector<pollfd> matched;
  const pid_t self = ::getpid();
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    if (!OwnProcess(pid_t(pid))) continue;
    const int fd = OpenProcessHandle(pid_t(pid));
    if (fd < 0) continue;
    const QString exe = ProcessExePath(pid_t(pid));
    const bool match = !exe.isEmpty() && (bare ? QFileInfo(exe).fileName() == wanted : exe == wanted);
    if (match) matched.push_back({fd, POLLIN, 0});
    else CloseProcessHandle(fd);
  }
  ::closedir(proc);
  if (matched.empty()) return false;

  std::vector<bool> ended(matched.size(), false);
  for (std::size_t i = 0; i < matched.size(); ++i)
    if (!SignalProcess(matched[i].fd, SIGTERM) && errno == ESRCH) ended[i] = true;
  waitEnded(matched, ended, GraceMs);
  for (std::size_t i = 0; i < matched.size(); ++i)
    if (!ended[i]) SignalProcess(matched[i].fd, SIGKILL);
  waitEnded(matched, ended, 5000);
  for (const pollfd& p : matched) CloseProcessHandle(p.fd);
  return ended.back();
}

}  // namespace qyvpatch
