// The patcher's file and process routines.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "PatchFixtures.h"
#include "TestSupport.h"
#include "patcher/Utils.h"

using namespace qyvpatch;

namespace {

// lstat describes a link itself; when the call fails the zeroed struct is returned.
struct stat statOf(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st;
}

void setTimes(const QString& path, time_t mtime) {
  // The access and modification times are set to the same second.
  const struct timespec t[2] = {{mtime, 0}, {mtime, 0}};
  ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, 0);
}

// A copy of the system's sleep under a name of our own.
QString sleepCopy(const QString& path) {
  const QString sleep = patchtest::systemProgram("sleep");
  if (sleep.isEmpty() || !QFile::copy(sleep, path)) return QString();
  ::chmod(QFile::encodeName(path).constData(), 0755);
  return path;
}

// Starts the program with one argument; with ignoreTerm it cannot be asked to end.
pid_t start(const QString& program, bool ignoreTerm = false) {
  // The name is encoded before the fork, so the child only calls execl or _exit.
  const QByteArray p = QFile::encodeName(program);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // An ignored SIGTERM stays ignored across exec, so the program cannot be ended by SIGTERM.
    // "300" keeps sleep running for 300 seconds; exit status 127 marks a failed exec.
    if (ignoreTerm) ::signal(SIGTERM, SIG_IGN);
    ::execl(p.constData(), p.constData(), "300", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Waits until the started process runs the program (its exec is done).
bool waitRunning(pid_t pid, const QString& program) {
  QDeadlineTimer deadline(20000);
  // Until exec is done the child still runs the test binary, so the loop polls every 5 ms, for up
  // to 20 seconds, until the path is the program's.
  while (ProcessExePath(pid) != program) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(5);
  }
  return true;
}

// The signal that ended the child, 0 when it exited on its own.
int endingSignal(pid_t pid) {
  int status = 0;
  // Also reaps the child; -1 means waitpid failed.
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace

TEST(CopyFileOver, ReplacesTheTargetWithModeAndDate) {
  const QString dir = qyvtest::freshDir("copy");
  const QString source = dir + "/source";
  qyvtest::writeFile(source, "new content");
  ::chmod(QFile::encodeName(source).constData(), 0750);
  setTimes(source, 1600000000);
  struct Case {
    const char* name;
    const char* before;  // nullptr: no target yet
    mode_t mode;
  } cases[] = {{"no target", nullptr, 0}, {"read-only target", "old", 0444}, {"writable target", "older text", 0644}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString target = dir + "/target";
    QFile::remove(target);
    if (c.before) {
      qyvtest::writeFile(target, c.before);
      ::chmod(QFile::encodeName(target).constData(), c.mode);
    }
    EXPECT_TRUE(CopyFileOver(source, target));
    EXPECT_EQ(qyvtest::readFile(target), QByteArray("new content"));
    EXPECT_EQ(statOf(target).st_mode & 0777, mode_t(0750));
    EXPECT_EQ(statOf(target).st_mtim.tv_sec, 1600000000);
  }
  // Only source and target remain, so no temporary file stays behind.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(CopyFileOver, FailuresKeepTheTarget) {
  const QString dir = qyvtest::freshDir("copyfail");
  qyvtest::writeFile(dir + "/source", "x");
  qyvtest::writeFile(dir + "/target", "kept");
  QDir().mkpath(dir + "/folder/inside");
  // A missing source, a folder as source, a folder as target and a target in a missing folder all
  // fail; the last check proves no stray entry was made.
  EXPECT_FALSE(CopyFileOver(dir + "/missing", dir + "/target"));
  EXPECT_FALSE(CopyFileOver(dir + "/folder", dir + "/target"));
  EXPECT_EQ(qyvtest::readFile(dir + "/target"), QByteArray("kept"));
  EXPECT_FALSE(CopyFileOver(dir + "/source", dir + "/folder"));
  EXPECT_TRUE(QFileInfo(dir + "/folder/inside").isDir());
  EXPECT_FALSE(CopyFileOver(dir + "/source", dir + "/nowhere/target"));
  EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"folder", "source", "target"}));
}

TEST(PatcherWalkFolder, EveryEntryAndNoLinkedFolder) {
  const QString root = qyvtest::freshDir("walk");
  for (const char* f : {"README", "a.txt", "sub/b", "sub/deep/c.d"}) qyvtest::writeFile(root + "/" + f, "x");
  QFile::link(root + "/sub", root + "/lnk");
  auto walk = [&](const QString& r, bool folders) {
    QStringList seen;
    WalkFolder(r + "/", QString(), folders, [&](const QString& s) { seen << s; });
    seen.sort();
    return seen;
  };
  EXPECT_EQ(walk(root, false), QStringList({"README", "a.txt", "sub/b", "sub/deep/c.d"}));
  // Folders come with a trailing "/". The link appears as "lnk/" but nothing inside it, so it is
  // not followed. A missing root yields nothing.
  EXPECT_EQ(walk(root, true), QStringList({"README", "a.txt", "lnk/", "sub/", "sub/b", "sub/deep/", "sub/deep/c.d"}));
  EXPECT_TRUE(walk(root + "/missing", true).isEmpty());
}

TEST(FileDateText, CarriesTheDateFromOneFileToAnother) {
  const QString dir = qyvtest::freshDir("date");
  qyvtest::writeFile(dir + "/patch", "p");
  qyvtest::writeFile(dir + "/file", "f");
  setTimes(dir + "/patch", 1500000003);
  const QString text = ReadFileDateText(dir + "/patch");
  // The text holds local time to the second in the form dd.MM.yyyy hh:mm:ss.
  EXPECT_EQ(text, QDateTime::fromSecsSinceEpoch(1500000003).toString("dd.MM.yyyy hh:mm:ss"));
  ASSERT_TRUE(WriteFileDateText(dir + "/file", text));
  EXPECT_EQ(statOf(dir + "/file").st_mtim.tv_sec, 1500000003);

  EXPECT_EQ(ReadFileDateText(dir + "/missing"), QString());
  EXPECT_FALSE(WriteFileDateText(dir + "/missing", text));
  // An impossible date fails, and the time set before stays.
  EXPECT_FALSE(WriteFileDateText(dir + "/file", "32.13.2020 25:00:00"));
  EXPECT_EQ(statOf(dir + "/file").st_mtim.tv_sec, 1500000003);
}

TEST(WideArrayToString, StopsAtTheFirstNul) {
  const char withNul[] = {'a', 'b', '\0', 'c'};
  // Without a NUL the whole array is taken; the Cyrillic case checks that the bytes are decoded
  // like file names.
  EXPECT_EQ(WideArrayToString(withNul), QString("ab"));
  const char without[] = {'x', 'y'};
  EXPECT_EQ(WideArrayToString(without), QString("xy"));
  const QByteArray cyr = QFile::encodeName(QStringLiteral("/путь/программа"));
  EXPECT_EQ(WideArrayToString(std::span<const char>(cyr.constData(), std::size_t(cyr.size()))),
            QStringLiteral("/путь/программа"));
}

TEST(TerminateProcessesByPath, EndsProcessesOfThePathOnly) {
  const QString dir = qyvtest::freshDir("term");
  const QString path = sleepCopy(dir + "/my sleep");
  const QString other = sleepCopy(dir + "/other sleep");
  ASSERT_FALSE(path.isEmpty());
  ASSERT_FALSE(other.isEmpty());
  const pid_t a = start(path), b = start(path), c = start(other);
  ASSERT_TRUE(waitRunning(a, path) && waitRunning(b, path) && waitRunning(c, other));

  // Nothing runs from this path, so the call returns false.
  EXPECT_FALSE(TerminateProcessesByPath(dir + "/unused"));
  EXPECT_TRUE(TerminateProcessesByPath(path));
  EXPECT_EQ(endingSignal(a), SIGTERM);
  EXPECT_EQ(endingSignal(b), SIGTERM);
  // Only the exact path matches: "other sleep" in the same folder keeps running.
  EXPECT_EQ(ProcessExePath(c), other);  // another program of the same folder runs on

  // A bare name matches the executable's file name in any folder.
  EXPECT_TRUE(TerminateProcessesByPath("other sleep"));
  EXPECT_EQ(endingSignal(c), SIGTERM);
  // Nothing named "other sleep" runs any more, so the second call returns false.
  EXPECT_FALSE(TerminateProcessesByPath("other sleep"));
}

TEST(TerminateProcessesByPath, KillsWhatIgnoresTheRequestAfterTheGrace) {
  const QString path = sleepCopy(qyvtest::freshDir("stubborn") + "/stubborn");
  ASSERT_FALSE(path.isEmpty());
  const pid_t pid = start(path, true);
  ASSERT_TRUE(waitRunning(pid, path));
  // The process ignores SIGTERM, so after the grace of 200 it must be ended by SIGKILL.
  EXPECT_TRUE(TerminateProcessesByPath(path, 200));
  EXPECT_EQ(endingSignal(pid), SIGKILL);
}

TEST(TerminateProcessesByPath, ReplacedProgramStillCounts) {
  const QString path = sleepCopy(qyvtest::freshDir("replaced") + "/prog");
  ASSERT_FALSE(path.isEmpty());
  const pid_t pid = start(path);
  ASSERT_TRUE(waitRunning(pid, path));
  // The file is removed and a new one written at the same path; the running process still reports
  // that path and is ended as its program.
  QFile::remove(path);
  qyvtest::writeFile(path, "new program");
  EXPECT_EQ(ProcessExePath(pid), path);
  EXPECT_TRUE(TerminateProcessesByPath(path));
  EXPECT_EQ(endingSignal(pid), SIGTERM);
}
