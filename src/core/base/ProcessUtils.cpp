/*
 * Starts programs with posix_spawnp rather than through a shell, hands files and addresses to
 * xdg-open, and finds and ends processes of this user through procfs and pidfds. Every start goes
 * through one spawn helper, which keeps descriptors above 2 from the child and resets its signal
 * mask and handlers. A child nobody waits for is reaped by a detached thread, or polled by a timer
 * on the event loop when its failure must be reported. Ending processes signals and polls pidfds,
 * so neither the signal nor the wait can reach a later process that reuses the same id.
 */
#include "core/base/ProcessUtils.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>

// Handed to every child, which therefore starts with the caller's environment.
extern char** environ;

QStringList SplitCommandLine(const QString& CommandLine) {
  QStringList args;
  const QString& s = CommandLine;
  qsizetype i = 0;
  const qsizetype n = s.size();
  auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };

  // The program: quoted up to the next quote, or up to the next blank.
  while (i < n && isBlank(s.at(i))) ++i;
  if (i >= n) return args;
  QString program;
  bool quoted = false;
  // The program part toggles on quotes and keeps every backslash: "\"my app\"x -a" gives the
  // program "my appx".
  for (; i < n; ++i) {
    const QChar c = s.at(i);
    if (c == QLatin1Char('"')) {
      quoted = !quoted;
      continue;
    }
    if (!quoted && isBlank(c)) break;
    program += c;
  }
  args << program;

  while (true) {
    while (i < n && isBlank(s.at(i))) ++i;
    if (i >= n) break;
    QString arg;
    quoted = false;
    while (i < n) {
      const QChar c = s.at(i);
      // A run of backslashes is looked at as a whole. Before a quote, three backslashes give one
      // backslash and a literal quote; two give one backslash and leave the quote for the next
      // turn, where it toggles grouping.
      if (c == QLatin1Char('\\')) {
        qsizetype slashes = 0;
        while (i < n && s.at(i) == QLatin1Char('\\')) {
          ++slashes;
          ++i;
        }
        if (i < n && s.at(i) == QLatin1Char('"')) {
          arg += QString(slashes / 2, QLatin1Char('\\'));
          if (slashes % 2) {
            arg += QLatin1Char('"');
            ++i;
          }
        } else {
          // Backslashes not followed by a quote stay as they are: "a\\b" keeps both.
          arg += QString(slashes, QLatin1Char('\\'));
        }
        continue;
      }
      if (c == QLatin1Char('"')) {
        // Inside quotes a doubled quote stands for one literal quote.
        if (quoted && i + 1 < n && s.at(i + 1) == QLatin1Char('"')) {
          arg += QLatin1Char('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      // The argument is added even when empty, so a lone "\"\"" gives one empty argument.
      if (!quoted && isBlank(c)) break;
      arg += c;
      ++i;
    }
    args << arg;
  }
  return args;
}

namespace {

int spawn(const QStringList& args, pid_t& pid) {
  std::vector<QByteArray> bytes;
  // The encoded bytes must live until posix_spawnp returns, since argv points into them.
  bytes.reserve(std::size_t(args.size()));
  for (const QString& a : args) bytes.push_back(QFile::encodeName(a));
  std::vector<char*> argv;
  for (QByteArray& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  // Nothing the program holds open (the database above all) reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The child starts with no signal blocked and every handler at its default, whatever the caller
  // blocked or ignored.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // posix_spawnp returns the error number itself (0 on success); a program name without "/" is
  // looked up in PATH.
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

// A child nobody waits for is reaped in the background so that it leaves no
// zombie behind.
void reapLater(pid_t pid) {
  std::thread([pid] {
    int status;
    // Only EINTR retries; any other failure ends the thread.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

int ExecArgs(const QStringList& Args, bool lWait) {
  // An empty program name gives ENOENT without any start.
  if (Args.isEmpty() || Args.first().isEmpty()) return ENOENT;
  pid_t pid = 0;
  const int rc = spawn(Args, pid);
  if (rc != 0) return rc;
  if (!lWait) {
    reapLater(pid);
    return 0;
  }
  int status;
  while (true) {
    // Polled with WNOHANG instead of a blocking wait so that events keep running on the main
    // thread; the loop also ends on any error other than EINTR, and 0 is returned either way.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) break;
    // Events are processed only on the application's own thread; any other thread just sleeps
    // between polls.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return 0;
}

int ExecCmd(const QString& CommandLine, bool lWait, int nShowCmd) {
  // The command line is split with the SplitCommandLine rules; nShowCmd is not used.
  return ExecArgs(SplitCommandLine(CommandLine), lWait);
}

bool OpenFileWithShell(const QString& FileName, QString* error) { return OpenFileWithShell(FileName, error, {}); }

namespace {

// How long a failure of the opener still counts as its answer: it gives up
// within a second or two when nothing can show the file.
constexpr int kOpenerAnswerMs = 30000;

// Polls the opener from the event loop until it ends or its answer time has
// passed; a failure in time is reported, a later end only reaped.
void watchOpener(pid_t pid, std::function<void(const QString&)> onFailed) {
  // Parented to the application object; it stops and deletes itself once the opener has answered
  // or its answer time has passed.
  auto* timer = new QTimer(QCoreApplication::instance());
  QElapsedTimer started;
  started.start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, started, pid, onFailed] {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // r == 0: the opener still runs, so it is polled again 50 ms later until 30 s have passed.
    if (r == 0 && !started.hasExpired(kOpenerAnswerMs)) return;
    timer->stop();
    timer->deleteLater();
    // Still running after 30 s: taken as showing the file, reaped by a thread, and onFailed never
    // runs.
    if (r == 0) {
      reapLater(pid);
      return;
    }
    // A waitpid error stops the watch without a report.
    if (r != pid) return;
    // Exit code 0 is success; otherwise onFailed gets the exit code or the signal number.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    onFailed(WIFEXITED(status) ? QStringLiteral("xdg-open завершилась с кодом %1").arg(WEXITSTATUS(status))
                               : QStringLiteral("xdg-open прервана сигналом %1").arg(WTERMSIG(status)));
  });
  timer->start(50);
}

}  // namespace

bool OpenFileWithShell(const QString& FileName, QString* error, const ShellOpenOptions& options) {
  QString target;
  const QUrl url(FileName, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
      !url.host().isEmpty()) {
    target = url.toString(QUrl::FullyEncoded);
  } else if (url.isValid() && scheme == QLatin1String("mailto") && !url.path().isEmpty()) {
    target = url.toString(QUrl::FullyEncoded);
  } else {
    const QFileInfo fi(FileName);
    // A relative name is resolved against the current folder.
    if (FileName.isEmpty() || !fi.exists()) {
      if (error) *error = QStringLiteral("Файл не найден: %1").arg(FileName);
      return false;
    }
    // An absolute path never starts with "-", so the opener cannot take it for an option.
    target = options.fileUrl ? QUrl::fromLocalFile(fi.absoluteFilePath()).toString(QUrl::FullyEncoded)
                             : fi.absoluteFilePath();
  }
  pid_t pid = 0;
  const int rc = spawn({QStringLiteral("xdg-open"), target}, pid);
  if (rc != 0) {
    if (error) *error = QStringLiteral("Не удалось запустить xdg-open (код ошибки %1)").arg(rc);
    return false;
  }
  // Without an application object no timer can run, so the opener is only reaped.
  if (options.onFailed && QCoreApplication::instance())
    watchOpener(pid, options.onFailed);
  else
    reapLater(pid);
  return true;
}

namespace {

// Waits until every pidfd reports its process ended, or the deadline passes.
void waitEnded(const std::vector<pollfd>& fds, std::vector<bool>& ended, int ms) {
  // One deadline serves every turn; each poll waits at most 1 s. A negative ms gives a deadline
  // that never expires, and poll then waits without a timeout.
  QDeadlineTimer deadline(ms);
  while (true) {
    std::vector<pollfd> open;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < fds.size(); ++i)
      if (!ended[i]) {
        // Only handles not yet seen ended are polled; a pidfd becomes readable when its process
        // ends.
        open.push_back({fds[i].fd, POLLIN, 0});
        which.push_back(i);
      }
    if (open.empty()) return;
    const qint64 left = deadline.remainingTime();
    if (left == 0) return;
    const int rc = ::poll(open.data(), open.size(), int(std::min<qint64>(left, 1000)));
    // EINTR just starts another turn.
    if (rc < 0 && errno != EINTR) return;
    for (std::size_t k = 0; k < open.size(); ++k)
      if (open[k].revents & (POLLIN | POLLHUP | POLLERR)) ended[which[k]] = true;
  }
}

}  // namespace

// Through syscall(): the C library's header of these lacks C linkage.
int OpenProcessHandle(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

bool SignalProcess(int Handle, int Signal) {
  // On failure errno is set; ESRCH means the process has already ended.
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
  // The owner of the process's /proc folder is compared with this process's real user id.
  return ::stat(dir.constData(), &st) == 0 && st.st_uid == ::getuid();
}

QString ProcessExePath(pid_t pid) {
  char buf[PATH_MAX + 1] = {};
  const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
  // At most PATH_MAX bytes go into a zeroed buffer one larger, so the text stays terminated;
  // readlink adds no terminator.
  if (::readlink(link.constData(), buf, PATH_MAX) <= 0) return QString();
  QString path = QFile::decodeName(buf);
  // A running program whose file was replaced still counts as that file.
  const QLatin1String deleted(" (deleted)");
  // "/opt/q/qyv (deleted)" gives "/opt/q/qyv".
  if (path.endsWith(deleted)) path.chop(deleted.size());
  return path;
}

bool TerminateProcessesByPath(const QString& Path, int GraceMs) {
  // A bare "qyv" matches any of our processes whose executable file is named qyv; a path with a
  // folder is compared whole, canonical when the file exists, else cleaned.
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
    // Only all-digit entries of /proc are processes; this process itself is skipped.
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    if (!OwnProcess(pid_t(pid))) continue;
    // The handle is taken before the executable is read, so the path read belongs to the process
    // that will be signalled; a process already gone gives -1 and is skipped.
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
  // Every handle is closed first; the result is the state of the last match only.
  return ended.back();
}
