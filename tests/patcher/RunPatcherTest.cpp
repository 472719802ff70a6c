// The restart-and-patch program's run: the dispatch on its arguments, the
// installer road and the restart, then the built program itself stopping,
// patching and starting again a stand-in of the main program.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "PatchFixtures.h"
#include "TestSupport.h"
#include "core/base/AppPath.h"
#include "core/base/FileVersion.h"
#include "patcher/Qyvpatch.h"
#include "patcher/Utils.h"
#include "platform/DialogService.h"

using namespace patchtest;

namespace {

// A program that records how it was started into "$0.rec": the window state
// it was given and its arguments, each ended by a NUL.
const QByteArray kRecorder =
    "#!/bin/sh\n"
    "{ printf '%s\\0' \"$QYV_SHOW_STATE\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$0.rec.tmp\"\n"
    "mv \"$0.rec.tmp\" \"$0.rec\"\n";

void writeProgram(const QString& path, const QByteArray& body) {
  qyvtest::writeFile(path, body);
  ::chmod(QFile::encodeName(path).constData(), 0755);
}

QStringList splitRecord(const QByteArray& rec) {
  QStringList parts;
  for (const QByteArray& p : rec.split('\0')) parts << QString::fromUtf8(p);
  parts.removeLast();  // after the last NUL
  return parts;
}

// Waits for a record file: the state and the arguments of that start.
QStringList waitForRecord(const QString& file) {
  QDeadlineTimer deadline(30000);
  while (!QFileInfo::exists(file) && !deadline.hasExpired()) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  return splitRecord(qyvtest::readFile(file));
}

// A program folder whose patcher is a copy of the built one and whose main
// program records its starts; gAppExeName points at that patcher meanwhile.
struct PatcherFolder {
  QString dir;
  QString savedExe = gAppExeName;
  PatcherFolder() : dir(qyvtest::freshDir("run") + "/") {
    QFile::copy(QStringLiteral(QYV_PATCHER), dir + "Qyvpatch");
    writeProgram(dir + "qyv", kRecorder);
    gAppExeName = dir + "Qyvpatch";
  }
  ~PatcherFolder() {
    gAppExeName = savedExe;
    qunsetenv("QYV_SHOW_STATE");  // the patcher hands it to what it starts
  }
};

// A signed one-archive list that creates created.txt.
QString makeList(const QString& dir, const QString& listName = "patch_qyv.lst") {
  ArchiveContent c;
  c.lines << "created.txt;;create";
  c.files["created.txt"] = "made by the list";
  writeArchive(dir + "/a1.zip", c);
  writeOuterList(dir + "/" + listName, {"a1.zip"});
  return dir + "/" + listName;
}

const QStringList kArguments = {"-nologo", "with blank", "say \"hi\"", "C:\\dir\\", "", "-platform", "-base\"x y\""};

}  // namespace

TEST(RunPatcher, AboutBoxWithFewerThanTwoArguments) {
  const PatcherFolder folder;
  const QString sleep = systemProgram("sleep");
  ASSERT_FALSE(sleep.isEmpty());
  QProcess running;
  running.start(sleep, {"300"});
  ASSERT_TRUE(running.waitForStarted());
  const qyv::VersionNumbers v = qyv::compiledVersion();
  const QString about = QString("Qyvpatch, версия %1.%2.%3\r\r").arg(v.major).arg(v.minor).arg(v.build, 3, 10, QChar('0'));
  for (const QStringList& args : {QStringList(), QStringList({QString::number(running.processId())})}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    qyv::ScriptedDialogService d;
    qyvpatch::RunPatcher(args);
    ASSERT_EQ(d.messages.size(), 1);
    EXPECT_EQ(d.messages[0].caption, "Qyvpatch");
    EXPECT_TRUE(d.messages[0].text.startsWith(about)) << d.messages[0].text.toStdString();
    EXPECT_TRUE(d.progressCalls.isEmpty());
  }
  EXPECT_EQ(running.state(), QProcess::Running);  // only the about box: nothing stopped
  running.kill();
  running.waitForFinished();
}

TEST(RunPatcher, ListIsAppliedAndTheProgramStartedWithItsArguments) {
  {
    SCOPED_TRACE("two arguments, the extension in capitals");
    const PatcherFolder folder;
    const QString list = makeList(qyvtest::freshDir("list2"), "PATCH_QYV.LST");
    qyv::ScriptedDialogService d;
    qyvpatch::RunPatcher({"0", list});
    EXPECT_TRUE(d.messages.isEmpty());
    EXPECT_EQ(qyvtest::readFile(folder.dir + "created.txt"), QByteArray("made by the list"));
  }
  {
    SCOPED_TRACE("a handle that is no number");
    const PatcherFolder folder;
    const QString list = makeList(qyvtest::freshDir("list3"));
    qyv::ScriptedDialogService d;
    qyvpatch::RunPatcher(QStringList({"abc", list, "qyv"}) + kArguments);
    EXPECT_TRUE(d.messages.isEmpty());
    EXPECT_EQ(qyvtest::readFile(folder.dir + "created.txt"), QByteArray("made by the list"));
    EXPECT_EQ(waitForRecord(folder.dir + "qyv.rec"), QStringList({"normal"}) + kArguments);
  }
}

TEST(RunPatcher, InstallerIsWaitedForThenTheProgramStarted) {
  const PatcherFolder folder;
  const QString dir = qyvtest::freshDir("setup");
  // Slow on purpose: its record exists when the patcher has waited for it.
  writeProgram(dir + "/setup_qyv", "#!/bin/sh\nsleep 0.3\n" + kRecorder);
  ::chmod(QFile::encodeName(dir + "/setup_qyv").constData(), 0644);  // downloaded: not yet executable
  ASSERT_TRUE(signFile(dir + "/setup_qyv"));
  qyv::ScriptedDialogService d;
  qyvpatch::RunPatcher({"0", dir + "/setup_qyv", "qyv", "-nologo"});
  EXPECT_TRUE(d.messages.isEmpty());
  EXPECT_EQ(splitRecord(qyvtest::readFile(dir + "/setup_qyv.rec")),
            QStringList({"normal", "/Path=" + folder.dir, "/SILENT"}));
  EXPECT_EQ(waitForRecord(folder.dir + "qyv.rec"), QStringList({"normal", "-nologo"}));

  // With two arguments it is only started, and nothing after it.
  QFile::remove(dir + "/setup_qyv.rec");
  qyvpatch::RunPatcher({"0", dir + "/setup_qyv"});
  EXPECT_EQ(waitForRecord(dir + "/setup_qyv.rec"), QStringList({"normal"}));
}

TEST(RunPatcher, InstallerWithoutAValidSignatureIsNotRun) {
  const PatcherFolder folder;
  const QString dir = qyvtest::freshDir("unsigned");
  writeProgram(dir + "/setup_qyv", kRecorder);
  ASSERT_TRUE(signFile(dir + "/setup_qyv", untrustedSigningKey()));
  qyv::ScriptedDialogService d;
  qyvpatch::RunPatcher({"0", dir + "/setup_qyv", "qyv"});
  ASSERT_EQ(d.messages.size(), 1);
  EXPECT_EQ(d.messages[0].text, "Ошибка проверки файла setup_qyv");
  EXPECT_EQ(waitForRecord(folder.dir + "qyv.rec"), QStringList({"normal"}));  // started again all the same
  EXPECT_FALSE(QFileInfo::exists(dir + "/setup_qyv.rec"));
}

// The built program against a stand-in of the main program that answers on
// its single-instance channel: closed (or killed when it refuses), patched,
// and started again with its arguments and window state.
TEST(QyvpatchProgram, StopsPatchesAndRestartsTheMainProgram) {
  const QByteArray stub = qyvtest::readFile(QStringLiteral(QYV_STUB));
  ASSERT_FALSE(stub.isEmpty());
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "refuses to close" : "closes");
    const QString dir = qyvtest::freshDir("e2e");
    const QString prog = dir + "/prog/", logs = dir + "/logs";
    QDir().mkpath(logs);
    QDir().mkpath(prog);
    ASSERT_TRUE(QFile::copy(QStringLiteral(QYV_PATCHER), prog + "Qyvpatch"));
    writeProgram(prog + "qyv", stub);
    Tree expected = readTree(prog);
    expected["qyv"].bytes = stub + QByteArray("\0version 2", 10);
    expected["notes.txt"] = {"new in version 2", 0644};

    Tree before, after;
    before["qyv"] = {stub, 0755};
    after["qyv"] = {stub + QByteArray("\0version 2", 10), 0755};
    after["notes.txt"] = {"new in version 2", 0644};
    ASSERT_TRUE(writeArchive(dir + "/a1.zip", diffTrees(before, after)));
    ASSERT_TRUE(writeOuterList(dir + "/patch_qyv.lst", {"a1.zip"}));

    qunsetenv("QYV_SHOW_STATE");
    qputenv("QYV_STUB_LOG_DIR", logs.toUtf8());
    qputenv("QYV_STUB_STATE", "maximized");
    if (refuse) qputenv("QYV_STUB_REFUSE", "1");
    QProcess main;
    main.start(prog + "qyv", {"-nologo"});
    ASSERT_TRUE(main.waitForStarted());
    const QString first = logs + "/start-" + QString::number(main.processId());
    ASSERT_EQ(waitForRecord(first), QStringList({"", "-nologo"}));

    QByteArray out;
    EXPECT_EQ(qyvtest::runProgram(prog + "Qyvpatch",
                                  QStringList({QString::number(main.processId()), dir + "/patch_qyv.lst", "qyv"}) +
                                      kArguments,
                                  &out),
              0) << out.toStdString();
    qunsetenv("QYV_STUB_REFUSE");
    qunsetenv("QYV_STUB_STATE");
    qunsetenv("QYV_STUB_LOG_DIR");
    ASSERT_TRUE(main.waitForFinished(30000));
    EXPECT_EQ(main.exitStatus(), refuse ? QProcess::CrashExit : QProcess::NormalExit);

    // The restarted stand-in is the patched program.
    QString second;
    QDeadlineTimer deadline(30000);
    while (second.isEmpty() && !deadline.hasExpired()) {
      for (const QString& f : QDir(logs).entryList({"start-*"}, QDir::Files))
        if (logs + "/" + f != first) second = logs + "/" + f;
      QThread::msleep(20);
    }
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(waitForRecord(second), QStringList({"maximized"}) + kArguments);
    const pid_t restarted = pid_t(second.section('-', -1).toInt());
    EXPECT_EQ(qyvpatch::ProcessExePath(restarted), QFileInfo(prog + "qyv").canonicalFilePath());
    ::kill(restarted, SIGKILL);
    EXPECT_EQ(treeDifferences(readTree(prog), expected), QStringList());
  }
}

// A process id that is not the main program of the folder (a stale or reused
// one) is left alone.
TEST(StopMainProgram, LeavesOtherProcessesAlone) {
  const QString dir = qyvtest::freshDir("other");
  ASSERT_TRUE(QFile::copy(systemProgram("sleep"), dir + "/qyv-other"));
  QProcess other;
  other.start(dir + "/qyv-other", {"300"});
  ASSERT_TRUE(other.waitForStarted());
  EXPECT_EQ(qyvpatch::StopMainProgram(pid_t(other.processId()), dir + "/qyv", 100), "normal");
  EXPECT_EQ(other.state(), QProcess::Running);
  other.kill();
  ASSERT_TRUE(other.waitForFinished());
  EXPECT_EQ(qyvpatch::StopMainProgram(pid_t(other.processId()), dir + "/qyv-other", 100), "normal");  // ended
}
