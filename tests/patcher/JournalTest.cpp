// A patch run cut short at every record of its journal, by the built
// program killed there: the next start of either program puts the folder
// back to the old version (or, once the run was complete, leaves the new
// one), byte for byte, with no journal, backup or part file left. Then the
// stop signals, full disks and which key is trusted.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "PatchFixtures.h"
#include "TestSupport.h"
#include "core/base/AppPath.h"
#include "core/base/AtomicFile.h"
#include "core/base/PatchJournal.h"
#include "patcher/Patches.h"
#include "patcher/Qyvpatch.h"
#include "platform/DialogService.h"
#include "platform/SettingsStore.h"

using namespace patchtest;

namespace {

const QString kRolledBack = QStringLiteral("Обновление программы было прервано; восстановлена прежняя версия");

QByteArray edited(QByteArray b, std::uint32_t seed) {
  for (qsizetype i = qsizetype(seed % 89); i < b.size(); i += 1200) b[i] = char(b[i] + 3);
  return b.left(b.size() / 3) + randomBytes(500, seed) + b.mid(b.size() / 3 + 200);
}

// The main program is a script that ends at once (the patcher starts it
// again after the run); what follows its first lines is never read.
QByteArray mainProgram(std::uint32_t seed) { return "#!/bin/sh\nexit 0\n" + randomBytes(12000, seed); }

// Four versions, three archives between them: creations, deletions, bsdiff
// patches, files in a subfolder, the main program replaced through its
// work copy. The patcher itself is the built one and is not changed.
Tree version(int v) {
  Tree t;
  t["qyv"] = {mainProgram(11), 0755};
  t["lib"] = {"<dir>", 0755};
  t["lib/a.so"] = {randomBytes(30000, 12), 0644};
  t["data"] = {"<dir>", 0755};
  t["data/form.xls"] = {randomBytes(6000, 13), 0644};
  t["readme.txt"] = {"readme 1", 0644};
  t["old.txt"] = {"goes in version 2", 0644};
  if (v >= 2) {
    t["lib/a.so"].bytes = edited(t["lib/a.so"].bytes, 21);
    t["data/form.xls"].bytes = edited(t["data/form.xls"].bytes, 22);
    t.remove("old.txt");
    t["new.txt"] = {"made in version 2", 0644};
  }
  if (v >= 3) {
    t["qyv"].bytes = edited(t["qyv"].bytes, 31);
    t["lib/a.so"].bytes = edited(t["lib/a.so"].bytes, 32);
    t["data/added.txt"] = {"made in version 3", 0644};
  }
  if (v >= 4) {
    t["qyv"].bytes = edited(t["qyv"].bytes, 41);
    t["readme.txt"].bytes = "readme 4";
    t.remove("data/form.xls");
  }
  return t;
}

// The built patcher in a folder: linked where it can be, copied otherwise.
void putPatcher(const QString& dir) {
  const QByteArray from = QFile::encodeName(QStringLiteral(QYV_PATCHER));
  const QByteArray to = QFile::encodeName(dir + "/Qyvpatch");
  if (::link(from.constData(), to.constData()) != 0) QFile::copy(QStringLiteral(QYV_PATCHER), dir + "/Qyvpatch");
}

// The three signed archives and their outer list, made once.
QString chainList() {
  static const QString list = [] {
    const QString dir = qyvtest::freshDir("chain3");
    QStringList names;
    for (int v = 1; v <= 3; ++v) {
      names << QString("a%1.zip").arg(v);
      EXPECT_TRUE(writeArchive(dir + "/" + names.last(), diffTrees(version(v), version(v + 1))));
    }
    EXPECT_TRUE(writeOuterList(dir + "/patch_qyv.lst", names));
    return dir + "/patch_qyv.lst";
  }();
  return list;
}

// A program folder holding a version and the built patcher.
struct Folder {
  QString dir;
  explicit Folder(const Tree& t) : dir(qyvtest::freshDir("prog")) {
    writeTree(dir, t);
    putPatcher(dir);
  }
  static Tree withPatcher(const Tree& t) {
    Tree r = t;
    struct stat st;
    ::stat(QYV_PATCHER, &st);
    r["Qyvpatch"] = {qyvtest::readFile(QStringLiteral(QYV_PATCHER)), mode_t(st.st_mode & 0777)};
    return r;
  }
};

// Runs the built patcher on the chain, stopped by the signal once the
// journal's record number stopAt is on the disk (0: never).
void runPatcher(QProcess& p, const QString& dir, int stopAt, int signal) {
  const QString list = chainList();  // signed first: the key it trusts is in the environment then
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (stopAt > 0) env.insert("QYV_PATCH_TEST_STOP", QString("%1:%2").arg(stopAt).arg(signal));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(dir + "/Qyvpatch", {"0", list, "qyv"});
  ASSERT_TRUE(p.waitForStarted(30000));
  ASSERT_TRUE(p.waitForFinished(120000));
}

// The next start of the patcher, in this process: its recovery and then the
// about box it shows without a list.
QStringList startPatcherIn(const QString& dir) {
  const QString saved = gAppExeName;
  gAppExeName = dir + "/Qyvpatch";
  qyv::ScriptedDialogService d;
  qyvpatch::RunPatcher({});
  gAppExeName = saved;
  QStringList texts;
  for (const qyv::MessageRequest& m : d.messages)
    if (!m.text.startsWith("Qyvpatch, версия")) texts << m.text;
  return texts;
}

#define EXPECT_TREE(actual, expected) EXPECT_EQ(treeDifferences(actual, expected), QStringList())

}  // namespace

TEST(PatchJournal, KilledAfterEveryRecordTheNextStartRestoresTheOldVersion) {
  const Tree v1 = version(1), v4 = version(4);
  int stopAt = 1;
  for (;; ++stopAt) {
    SCOPED_TRACE(QString("killed after record %1").arg(stopAt).toStdString());
    const Folder prog(v1);
    QProcess p;
    runPatcher(p, prog.dir, stopAt, SIGKILL);
    if (p.exitStatus() == QProcess::NormalExit) {
      // The run got past its last record: the new version, nothing else.
      EXPECT_EQ(p.exitCode(), 0);
      EXPECT_TREE(readTree(prog.dir), prog.withPatcher(v4));
      break;
    }
    ASSERT_EQ(p.exitCode(), SIGKILL);
    const QByteArray journal = qyvtest::readFile(prog.dir + "/" + qyv::kPatchJournalFile);
    ASSERT_TRUE(journal.startsWith("QYVPATCH 1\n"));
    const bool complete = journal.endsWith("\nC\n");
    EXPECT_EQ(startPatcherIn(prog.dir), complete ? QStringList() : QStringList{kRolledBack});
    EXPECT_TREE(readTree(prog.dir), prog.withPatcher(complete ? v4 : v1));
    // Told once: a further start finds nothing to do.
    EXPECT_EQ(startPatcherIn(prog.dir), QStringList());
  }
  // Every kind of change was cut into: there are many records.
  EXPECT_GT(stopAt, 12);
}

// SIGTERM in the middle of the chain: the file at hand is finished, the
// run rolled back, and the program ends without a message or a restart,
// with exit code 0 as an asked-for end.
TEST(PatchJournal, StopSignalRollsBackAndEnds) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const Folder prog(version(1));
    QProcess p;
    runPatcher(p, prog.dir, 7, sig);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TREE(readTree(prog.dir), prog.withPatcher(version(1)));
  }
}

// The main program's start undoes a cut run before anything else, also
// before it moves a new patcher ("Qyvpatch.tmp") into place.
TEST(PatchJournal, MainProgramStartRestoresTheOldVersion) {
  const QString qyv = QStringLiteral(QYV_PROGRAM_DIR "/qyv");
  ASSERT_TRUE(QFileInfo::exists(qyv));
  Tree v1 = version(1);
  v1.remove("qyv");
  // One archive that also brings a new patcher.
  const QString dir = qyvtest::freshDir("mainstart");
  Tree after = version(2);
  after.remove("qyv");
  ArchiveContent c = diffTrees(v1, after);
  c.lines.prepend("Qyvpatch;;create");
  c.files["Qyvpatch.tmp"] = "a newer patcher";
  ASSERT_TRUE(writeArchive(dir + "/a1.zip", c));
  ASSERT_TRUE(writeOuterList(dir + "/patch_qyv.lst", {"a1.zip"}));

  const Folder prog(v1);
  const QByteArray from = QFile::encodeName(qyv), to = QFile::encodeName(prog.dir + "/qyv");
  if (::link(from.constData(), to.constData()) != 0) {
    ASSERT_TRUE(QFile::copy(qyv, prog.dir + "/qyv"));
  }
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QYV_PATCH_TEST_STOP", "6:9");  // past the new patcher and a backup
  p.setProcessEnvironment(env);
  p.start(prog.dir + "/Qyvpatch", {"0", dir + "/patch_qyv.lst"});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitStatus(), QProcess::CrashExit);
  ASSERT_TRUE(QFileInfo::exists(prog.dir + "/Qyvpatch.tmp"));

  // The program stops at its message; the folder is checked meanwhile.
  QProcess main;
  main.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  main.start(prog.dir + "/qyv", {"-nologo", "-base/nonexistent/folder/x.fdb"});
  ASSERT_TRUE(main.waitForStarted(30000));
  const Tree expected = prog.withPatcher(v1);
  QStringList diff;
  QDeadlineTimer deadline(60000);
  do {
    QThread::msleep(50);
    Tree now = readTree(prog.dir);
    now.remove("qyv");
    now.remove("Export");  // made by the start that goes on
    diff = treeDifferences(now, expected);
  } while (!diff.isEmpty() && !deadline.hasExpired());
  main.kill();
  main.waitForFinished();
  // The old patcher stays: the new one was removed before it could be moved.
  EXPECT_EQ(diff, QStringList());
}

// A run whose rollback cannot put a file back keeps the journal (and the
// backup): the next start finishes the rollback.
TEST(PatchJournal, RollbackLeftUnfinishedIsFinishedAtTheNextStart) {
  const Folder prog(version(1));
  // The second patch of lib/a.so fails, and so does putting its backup back.
  class Ops : public qyvpatch::TFileOps {
   public:
    int patches = 0;
    int Patch(const QString& f, const QString& p) override {
      return f.endsWith("lib/a.so") && ++patches == 2 ? 6 : TFileOps::Patch(f, p);
    }
    bool Move(const QString& s, const QString& t, bool r) override {
      return !s.endsWith("lib/a.so.backup") && TFileOps::Move(s, t, r);
    }
  } ops;
  qyvpatch::TPatchRun run;
  run.ProgramDir = prog.dir + "/";
  run.PatcherName = "Qyvpatch";
  run.MainProgramName = "qyv";
  run.Ops = &ops;
  {
    qyv::ScriptedDialogService d;
    EXPECT_FALSE(qyvpatch::ApplyPatchList(chainList(), run));
    ASSERT_EQ(d.messages.size(), 1);
    EXPECT_TRUE(d.messages[0].text.endsWith("Изменения отменены не полностью, не восстановлены файлы:\rlib/a.so"));
  }
  EXPECT_TRUE(QFileInfo::exists(prog.dir + "/" + qyv::kPatchJournalFile));
  EXPECT_TRUE(QFileInfo::exists(prog.dir + "/lib/a.so.backup"));
  EXPECT_EQ(startPatcherIn(prog.dir), QStringList{kRolledBack});
  EXPECT_TREE(readTree(prog.dir), prog.withPatcher(version(1)));
}

// A full disk is named, and the folder is the old version: simulated at
// every write, and for real on a small file system.
TEST(PatchJournal, FullDiskIsNamedAndChangesNothing) {
  {
    SCOPED_TRACE("simulated");
    const Folder prog(version(1));
    qyvpatch::TPatchRun run;
    run.ProgramDir = prog.dir + "/";
    run.PatcherName = "Qyvpatch";
    run.MainProgramName = "qyv";
    // The file the first archive creates finds no room.
    qyv::SetWriteFault([](int fd, qint64) {
      return QFile::symLinkTarget(QString("/proc/self/fd/%1").arg(fd)).endsWith("/.new.txt.part") ? ENOSPC : 0;
    });
    qyv::ScriptedDialogService d;
    const bool applied = qyvpatch::ApplyPatchList(chainList(), run);
    qyv::SetWriteFault({});
    EXPECT_FALSE(applied);
    ASSERT_EQ(d.messages.size(), 1);
    EXPECT_EQ(d.messages[0].text, "Недостаточно места на диске для файла \"" + prog.dir +
                                      "/new.txt\"\r(патч a1.zip).\r\rИзменения отменены.");
    EXPECT_TREE(readTree(prog.dir), prog.withPatcher(version(1)));
  }
  {
    SCOPED_TRACE("a small file system");
    qyvtest::SmallDisk disk(2 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.why().toStdString();
    const QString dir = disk.path() + "/prog";
    writeTree(dir, version(1));
    const Tree before = readTree(dir);
    // Room for the journal and a few backups, not for the whole chain.
    ASSERT_TRUE(disk.fill(40 << 10));
    qyvpatch::TPatchRun run;
    run.ProgramDir = dir + "/";
    run.PatcherName = "Qyvpatch";
    run.MainProgramName = "qyv";
    qyv::ScriptedDialogService d;
    EXPECT_FALSE(qyvpatch::ApplyPatchList(chainList(), run));
    ASSERT_EQ(d.messages.size(), 1);
    EXPECT_TRUE(d.messages[0].text.startsWith("Недостаточно места на диске для файла \"" + dir + "/"))
        << d.messages[0].text.toStdString();
    EXPECT_TREE(readTree(dir), before);
  }
}

// Only the machine's settings, and only when the user cannot change them,
// may name another key: a key in the user's own settings, or in a machine
// file the user may write, does not make a foreign archive pass.
TEST(PatchJournal, OnlyAMachineKeyTheUserCannotChangeIsTrusted) {
  ArchiveContent c;
  c.lines << "created.txt;;create";
  c.files["created.txt"] = "foreign";
  const QString dir = qyvtest::freshDir("foreign");
  ASSERT_TRUE(writeArchive(dir + "/a1.zip", c, false));
  ASSERT_TRUE(signFile(dir + "/a1.zip", untrustedSigningKey()));
  ASSERT_TRUE(writeOuterList(dir + "/patch_qyv.lst", {"a1.zip"}));
  const QString root = QStringLiteral("\\SOFTWARE\\QYV\\");
  struct Case {
    const char* name;
    std::function<void()> settle;
    bool passes;
  } cases[] = {
      {"the user's file",
       [&] {
         trustTestSigningKey();
         qyv::SettingsStore::write(qyv::SettingsHive::User, root, "TrustedKey", untrustedPublicKey());
       },
       false},
      {"a machine file the user may write", [&] { writeMachineFile(untrustedPublicKey(), false); }, false},
      {"a machine file the user cannot change", [&] { writeMachineFile(untrustedPublicKey(), true); }, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    k.settle();
    const Folder prog(version(1));
    qyvpatch::TPatchRun run;
    run.ProgramDir = prog.dir + "/";
    run.PatcherName = "Qyvpatch";
    qyv::ScriptedDialogService d;
    EXPECT_EQ(qyvpatch::ApplyPatchList(dir + "/patch_qyv.lst", run), k.passes);
    EXPECT_EQ(QFileInfo::exists(prog.dir + "/created.txt"), k.passes);
    if (!k.passes) {
      ASSERT_EQ(d.messages.size(), 1);
      EXPECT_TRUE(d.messages[0].text.startsWith("Ошибка проверки файла a1.zip"));
    }
  }
  qyv::SettingsStore::remove(qyv::SettingsHive::User, root, "TrustedKey");
  trustTestSigningKey();
}
