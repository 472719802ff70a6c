/*
 * Tests the process helpers. These are SplitCommandLine's quoting rules, and ExecCmd with and
 * without waiting, passing arguments without a shell and giving error codes for failed starts. The
 * tests also check that no open descriptor reaches the child and that OpenFileWithShell hands
 * files and web addresses to an xdg-open found first on PATH. Each program is a shell script
 * written into a fresh folder and made executable, and it reports through a file the test reads
 * back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include "TestSupport.h"
#include "core/base/ProcessUtils.h"

namespace {

QString makeScript(const QString& path, const QByteArray& body) {
  // The shebang line and mode 0755 let the system run the file directly as a program.
  qyvtest::writeFile(path, "#!/bin/sh\n" + body);
  ::chmod(QFile::encodeName(path).constData(), 0755);
  return path;
}

// Waits, running events, until the file exists (a program started without waiting).
bool waitForFile(const QString& path) {
  // Gives up after 20 s and then reports only whether the file exists.
  QDeadlineTimer deadline(20000);
  while (!QFileInfo::exists(path) && !deadline.hasExpired()) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  QThread::msleep(50);  // the script writes before it renames; nothing left to finish
  return QFileInfo::exists(path);
}

}  // namespace

// The cases trace the rules. Quotes only switch quoting on and off, so `p a"b c"d` gives "ab cd".
// Backslash-quote gives a literal quote. A doubled quote inside quotes gives one quote. 2n
// backslashes before a quote give n backslashes and the quote still counts, so four backslashes
// then "x y" give two backslashes and "x y". Backslashes not before a quote stay as written.
// Blanks alone give no arguments.
TEST(SplitCommandLine, QuotesAndBackslashes) {
  struct Case {
    QString line;
    QStringList args;
  } cases[] = {
      {QStringLiteral("prog a b"), {"prog", "a", "b"}},
      {QStringLiteral("  \"/opt/my app/prog\"  \"two words\" x  "), {"/opt/my app/prog", "two words", "x"}},
      {QStringLiteral("p a\"b c\"d"), {"p", "ab cd"}},
      {QStringLiteral("p \"\""), {"p", ""}},
      {QStringLiteral("p \\\"x\\\" \"a \\\"q\\\" b\""), {"p", "\"x\"", "a \"q\" b"}},
      {QStringLiteral("p C:\\dir\\ \"C:\\dir\\\\\" \\\\\\\\\"x y\""), {"p", "C:\\dir\\", "C:\\dir\\", "\\\\x y"}},
      {QStringLiteral("p \"say \"\"hi\"\"\""), {"p", "say \"hi\""}},
      {QStringLiteral("C:\\Prog\\x.exe -a"), {"C:\\Prog\\x.exe", "-a"}},
      {QStringLiteral("   "), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    EXPECT_EQ(SplitCommandLine(c.line), c.args);
  }
}

TEST(ExecCmd, RunsAQuotedPathWithABlankAndWaits) {
  const QString dir = qyvtest::freshDir(QStringLiteral("exec")) + QStringLiteral("/with blank");
  const QString out = dir + QStringLiteral("/out.txt");
  const QString script = makeScript(dir + QStringLiteral("/my prog.sh"),
                                    "sleep 0.3\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$OUT\"\n");
  // The script reads its output path from OUT, so the file name does not have to be one of the
  // arguments being tested.
  qputenv("OUT", QFile::encodeName(out));
  // Events keep running while the program is waited for.
  bool pumped = false;
  // The timer fires at 50 ms while the script sleeps 300 ms. It can run only if ExecCmd processes
  // events while it waits.
  QTimer::singleShot(50, [&] { pumped = true; });
  EXPECT_EQ(ExecCmd(QStringLiteral("\"%1\" one \"two words\" $HOME ';' \"*\"").arg(script), true, 1), 0);
  // Unset so that later tests do not inherit the variable.
  qunsetenv("OUT");
  EXPECT_TRUE(pumped);
  // No shell: the variable, the ";" and the "*" arrive as they were written.
  EXPECT_EQ(qyvtest::readFile(out), QByteArray("[one][two words][$HOME][';'][*]"));
}

TEST(ExecCmd, WithoutWaitReturnsAtOnce) {
  const QString dir = qyvtest::freshDir(QStringLiteral("exec"));
  const QString out = dir + QStringLiteral("/out.txt");
  // The script writes to a temporary name and then renames it. The output file therefore appears
  // only once it is complete.
  const QString script = makeScript(dir + QStringLiteral("/p.sh"), "echo started > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"\n");
  EXPECT_EQ(ExecCmd(QStringLiteral("\"%1\" \"%2\"").arg(script, out), false, 1), 0);
  EXPECT_TRUE(waitForFile(out));
}

TEST(ExecCmd, NoDescriptorIsInherited) {
  const QString dir = qyvtest::freshDir(QStringLiteral("exec"));
  const QString out = dir + QStringLiteral("/fds.txt");
  // Stands for the open database file: opened without close-on-exec.
  const int opened = ::open(QFile::encodeName(dir + QStringLiteral("/db.fdb")).constData(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(opened, 3);
  // A number no shell uses for its own descriptors.
  const int fd = ::dup2(opened, 42);
  ASSERT_EQ(fd, 42);
  ::close(opened);
  // The script lists the descriptors of its own process from /proc.
  const QString script = makeScript(dir + QStringLiteral("/fds.sh"), "ls /proc/$$/fd > \"$1\"\n");
  EXPECT_EQ(ExecCmd(QStringLiteral("\"%1\" \"%2\"").arg(script, out), true, 1), 0);
  const QList<QByteArray> fds = qyvtest::readFile(out).split('\n');
  ::close(fd);
  EXPECT_FALSE(fds.contains(QByteArray::number(fd)));
  // Finding "0" shows that the listing worked, so the absence of 42 is meaningful.
  EXPECT_TRUE(fds.contains("0"));
}

TEST(ExecCmd, FailedStartsGiveTheErrorCode) {
  const QString dir = qyvtest::freshDir(QStringLiteral("exec"));
  qyvtest::writeFile(dir + QStringLiteral("/plain.txt"), "not a program");
  struct Case {
    QString line;
    int code;
  } cases[] = {
      {QStringLiteral("\"%1/missing program\" x").arg(dir), 2},
      {QStringLiteral("no-such-program-anywhere"), 2},
      {QString(), 2},
      // Not executable, and a folder where a program is expected.
      {QStringLiteral("\"%1/plain.txt\"").arg(dir), EACCES},
      {QStringLiteral("\"%1\"").arg(dir), EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    EXPECT_EQ(ExecCmd(c.line, true, 1), c.code);
    EXPECT_EQ(ExecCmd(c.line, false, 1), c.code);
  }
}

TEST(OpenFileWithShell, HandsFilesAndWebAddressesToTheOpener) {
  const QString dir = qyvtest::freshDir(QStringLiteral("open"));
  const QString bin = dir + QStringLiteral("/bin");
  const QString log = dir + QStringLiteral("/opened");
  // A stand-in opener found first on PATH records what it was asked to open.
  makeScript(bin + QStringLiteral("/xdg-open"), "printf '%s' \"$1\" > \"$QYV_OPEN_LOG.tmp\"; mv \"$QYV_OPEN_LOG.tmp\" \"$QYV_OPEN_LOG\"\n");
  const QByteArray oldPath = qgetenv("PATH");
  // Putting bin first on PATH makes this xdg-open the one that is found.
  qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath);
  qputenv("QYV_OPEN_LOG", QFile::encodeName(log));
  // The file name starts with "-" and holds a blank, and it must reach the opener unchanged.
  const QString file = dir + QStringLiteral("/-report 1.xls");
  qyvtest::writeFile(file, "x");

  struct Case {
    QString name;
    bool accepted;
    QString opened;
  } cases[] = {
      {file, true, file},
      {QStringLiteral("https://example.org/a?b=1"), true, QStringLiteral("https://example.org/a?b=1")},
      {QStringLiteral("HTTP://example.org/"), true, QStringLiteral("http://example.org/")},
      {QStringLiteral("mailto:someone@example.org"), true, QStringLiteral("mailto:someone@example.org")},
      {dir + QStringLiteral("/missing.xls"), false, QString()},
      {QStringLiteral("ftp://example.org/x"), false, QString()},
      {QStringLiteral("javascript:alert(1)"), false, QString()},
      {QStringLiteral("file:///etc/passwd"), false, QString()},
      {QString(), false, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // The log is removed before each case, so an earlier case's log cannot satisfy this one.
    QFile::remove(log);
    QString error;
    EXPECT_EQ(OpenFileWithShell(c.name, &error), c.accepted);
    if (c.accepted) {
      ASSERT_TRUE(waitForFile(log));
      EXPECT_EQ(QString::fromUtf8(qyvtest::readFile(log)), c.opened);
    } else {
      EXPECT_FALSE(error.isEmpty());
      // The pause gives an opener that was started by mistake time to write the log.
      QThread::msleep(100);
      EXPECT_FALSE(QFileInfo::exists(log));
    }
  }
  // Restores PATH so that later tests find the system's programs.
  qputenv("PATH", oldPath);
  qunsetenv("QYV_OPEN_LOG");
}
