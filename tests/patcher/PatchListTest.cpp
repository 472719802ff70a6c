// Applying chains of patch archives to a program folder: the whole chain, a
// failure at every file operation in turn, the checks of a line, refused
// paths, Cancel, and what earlier runs left behind.
#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "PatchFixtures.h"
#include "TestSupport.h"
#include "core/base/Md5.h"
#include "patcher/Patches.h"
#include "platform/DialogService.h"

using namespace patchtest;
using qyvpatch::ApplyPatchList;

namespace {

// Bumps every 1500th byte from offset seed % 97, then swaps the 300 bytes after the middle for 700
// seeded bytes. The result is 400 bytes longer. For example, 20000 bytes with seed 201 are bumped
// at 7, 1507, ... and then become left(10000) + 700 + mid(10300), which is 20400 bytes. Patches of
// such files carry both small changes and an insertion.
QByteArray edited(QByteArray b, std::uint32_t seed) {
  for (qsizetype i = qsizetype(seed % 97); i < b.size(); i += 1500) b[i] = char(b[i] + 1);
  return b.left(b.size() / 2) + randomBytes(700, seed) + b.mid(b.size() / 2 + 300);
}

// The starting folder holds the main program "qyv", the patcher "Qyvpatch", a subfolder and a
// folder with a Cyrillic name. It also holds files meant to be patched, deleted and renamed, each
// with its own seed so no two contents match.
Tree version1() {
  Tree t;
  t["qyv"] = {randomBytes(20000, 101), 0755};
  t["Qyvpatch"] = {randomBytes(15000, 102), 0755};
  t["lib"] = {"<dir>", 0755};
  t["lib/a.so"] = {randomBytes(30000, 103), 0644};
  t["UPDATE"] = {"<dir>", 0755};
  t["UPDATE/DBVERSION"] = {"1\r\n", 0644};
  t["readme.txt"] = {"readme v1", 0644};
  t["old.txt"] = {"to be deleted", 0644};
  t["r1.txt"] = {"renamed", 0644};
  t["Отчёты"] = {"<dir>", 0755};
  t["Отчёты/форма.xls"] = {randomBytes(5000, 104), 0644};
  return t;
}

Tree version2() {
  Tree t = version1();
  t["qyv"].bytes = edited(t["qyv"].bytes, 201);
  t["Qyvpatch"].bytes = edited(t["Qyvpatch"].bytes, 202);
  t["lib/a.so"].bytes = edited(t["lib/a.so"].bytes, 203);
  t["UPDATE/DBVERSION"].bytes = "2\r\n";
  t.remove("old.txt");
  t["r2.txt"] = t.take("r1.txt");
  t["new.txt"] = {"created in v2", 0644};
  t["Отчёты/форма.xls"].bytes = edited(t["Отчёты/форма.xls"].bytes, 204);
  return t;
}

// Qyvpatch is left as in version 2, so the second archive has no line for the patcher, while
// UPD_00002.SQL is a file the second archive creates.
Tree version3() {
  Tree t = version2();
  t["qyv"].bytes = edited(t["qyv"].bytes, 301);
  t["lib/a.so"].bytes = edited(t["lib/a.so"].bytes, 303);
  t["UPDATE/DBVERSION"].bytes = "3\r\n";
  t["UPDATE/UPD_00002.SQL"] = {"ALTER TABLE X ADD Y INTEGER;", 0644};
  t["new.txt"].bytes = "changed in v3";
  t["readme.txt"].bytes = "readme v3";
  return t;
}

// What a folder holds after the whole chain: the patcher's own file stays
// and its new version waits beside it for the main program to move it.
Tree afterChain() {
  // Version 3's Qyvpatch equals version 2's, so Qyvpatch.tmp holds the patched patcher while
  // Qyvpatch keeps its version 1 bytes.
  Tree t = version3();
  t["Qyvpatch.tmp"] = t["Qyvpatch"];
  t["Qyvpatch"] = version1()["Qyvpatch"];
  return t;
}

// The rename pair makes diffTrees write a "rename" line for r1.txt instead of a delete plus a
// create.
ArchiveContent firstArchive() { return diffTrees(version1(), version2(), {{"r1.txt", "r2.txt"}}); }

// a1.zip (version 1 to 2), a2.zip (2 to 3) and the outer list naming them.
QString makeChain(const QString& dir) {
  // These are EXPECT, not ASSERT, because this helper returns a value; a failed write shows up
  // here and the test goes on to fail on the tree.
  EXPECT_TRUE(writeArchive(dir + "/a1.zip", firstArchive()));
  EXPECT_TRUE(writeArchive(dir + "/a2.zip", diffTrees(version2(), version3())));
  EXPECT_TRUE(writeOuterList(dir + "/patch_qyv.lst", {"a1.zip", "a2.zip"}));
  return dir + "/patch_qyv.lst";
}

// A program folder holding the tree; the main program is "qyv".
struct ProgramFolder {
  QString dir;
  explicit ProgramFolder(const Tree& t, const QString& at = QString())
      : dir((at.isEmpty() ? qyvtest::freshDir("prog") : at) + "/") {
    QDir().mkpath(dir);
    writeTree(dir, t);
  }
  // Ops stays null unless a test passes RecordingOps to watch or fail the file operations.
  qyvpatch::TPatchRun run(qyvpatch::TFileOps* ops = nullptr) const {
    qyvpatch::TPatchRun r;
    r.ProgramDir = dir;
    r.PatcherName = "Qyvpatch";
    r.MainProgramName = "qyv";
    r.Ops = ops;
    return r;
  }
  Tree tree() const { return readTree(dir); }
};

// Comparing the list of differing paths with an empty list makes a failure print the paths rather
// than two whole maps.
#define EXPECT_TREE(actual, expected) EXPECT_EQ(treeDifferences(actual, expected), QStringList())

// One file operation of a run, with the archive being applied then.
struct Op {
  QString kind, a, b;
  bool replace = false;
  // The position is taken from the dialog service when the operation starts, so it shows which
  // phase of the run the operation belongs to.
  int position = 0;  // of the last progress call before it
  QString archive;
};

// The real operations, recorded; the one numbered failAt (from 1) fails, and
// so does every one that failAlso accepts.
class RecordingOps : public qyvpatch::TFileOps {
 public:
  // The dialog service is held by reference and read at every step, so it must outlive these ops.
  explicit RecordingOps(const qyv::ScriptedDialogService& d, int failAt = 0) : dialogs_(d), failAt_(failAt) {}
  QList<Op> ops;
  std::function<bool(const Op&)> failAlso;

  // Each override records the operation first; when the step is chosen to fail, the real operation
  // is never run and the failure value is returned instead.
  bool Unzip(const QString& a, const QString& f) override { return step("unzip", a, f) && TFileOps::Unzip(a, f); }
  bool CopyOver(const QString& s, const QString& t) override { return step("copy", s, t) && TFileOps::CopyOver(s, t); }
  bool Remove(const QString& p) override { return step("remove", p, {}) && TFileOps::Remove(p); }
  bool Move(const QString& s, const QString& t, bool r) override {
    return step("move", s, t, r) && TFileOps::Move(s, t, r);
  }
  int Patch(const QString& f, const QString& p) override { return step("patch", f, p) ? TFileOps::Patch(f, p) : 6; }

 private:
  bool step(const QString& kind, const QString& a, const QString& b, bool replace = false) {
    // The archive name is taken from the last progress text starting with "Применение патча ".
    // mid(17) drops those 17 characters: 10 + 1 + 5 + 1.
    Op op{kind, a, b, replace, dialogs_.progressCalls.isEmpty() ? 0 : dialogs_.progressCalls.last().pos, {}};
    for (const qyv::ProgressRequest& p : dialogs_.progressCalls)
      if (p.text.startsWith("Применение патча ")) op.archive = p.text.mid(17);
    ops << op;
    // Right after the append, ops.size() is this operation's 1-based number. With failAt 0 no
    // number matches, so only failAlso can fail a step.
    return ops.size() != failAt_ && !(failAlso && failAlso(op));
  }
  const qyv::ScriptedDialogService& dialogs_;
  int failAt_;
};

QString name(const QString& path) { return QFileInfo(path).fileName(); }

// The message a failure of the operation gives.
QString failureMessage(const Op& op) {
  QString text;
  if (op.kind == "copy" && op.b.endsWith(".backup")) text = "Ошибка резервирования файла " + name(op.b.chopped(7));
  else if (op.kind == "copy" && op.a.startsWith(qyvpatch::gPatchDir)) text = "Ошибка создания файла " + name(op.b);
  else if (op.kind == "copy") text = "Ошибка копирования файла " + name(op.b);
  else if (op.kind == "remove") text = "Ошибка удаления файла " + name(op.a);
  else if (op.kind == "move" && op.replace) text = "Ошибка копирования файла " + name(op.a);
  else if (op.kind == "move") text = "Ошибка переименования файла " + name(op.a);
  else if (op.kind == "patch") text = "Ошибка применения патча файла " + name(op.a);
  // "\r" separates the lines of a message; the archive name is added after the file's line, or
  // alone when no file is named.
  const QString head =
      text.isEmpty() ? "Ошибка применения патча " + op.archive + "." : text + "\r(патч " + op.archive + ").";
  return head + "\r\rИзменения отменены.";
}

// Uses the same split of copies and moves as failureMessage, giving a label for each kind of step.
QString kindOf(const Op& op) {
  if (op.kind == "copy" && op.b.endsWith(".backup")) return "backup";
  if (op.kind == "copy" && op.a.startsWith(qyvpatch::gPatchDir)) return "create";
  if (op.kind == "copy") return "work copy";
  if (op.kind == "move") return op.replace ? "program file" : "rename";
  return op.kind;
}

QStringList messagesOf(const qyv::ScriptedDialogService& d) {
  QStringList m;
  for (const qyv::MessageRequest& r : d.messages) {
    // Every message must carry the patcher's caption; only the texts are returned for comparing.
    EXPECT_EQ(r.caption, "Qyvpatch");
    m << r.text;
  }
  return m;
}

}  // namespace

TEST(ApplyPatchList, ChainTakesTheFolderToTheLastVersion) {
  const QString list = makeChain(qyvtest::freshDir("chain"));
  const ProgramFolder prog(version1());
  qyv::ScriptedDialogService d;
  EXPECT_TRUE(ApplyPatchList(list, prog.run()));
  EXPECT_TRUE(d.messages.isEmpty());
  EXPECT_TREE(prog.tree(), afterChain());

  QStringList progress;
  for (const qyv::ProgressRequest& p : d.progressCalls) {
    progress << QString::number(p.pos) + " " + p.text + (p.caption.isEmpty() ? "" : " | " + p.caption);
    // The closing call at -1 hides the progress, so only the calls before it must offer Stop.
    if (p.pos >= 0) {
      EXPECT_TRUE(p.canStop);
    }
  }
  // Two archives split 10..100 evenly, so the second starts at 10 + 90 / 2 = 55.
  EXPECT_EQ(progress, QStringList({"0 Инициализация обновления | Обновление ЖЫВ", "10 Начало обновления",
                                   "10 Применение патча a1.zip", "55 Применение патча a2.zip",
                                   "100 Завершение обновления", "-1 "}));
}

// Each file operation of the chain fails in turn: the folder is the first
// version again, byte for byte, and the message names the step and archive.
TEST(ApplyPatchList, FailureAtEveryStepUndoesTheWholeChain) {
  // A clean recorded run lists the operations, so the loop below knows how many there are and what
  // each one is.
  const QString list = makeChain(qyvtest::freshDir("faults"));
  QList<Op> forward;
  {
    const ProgramFolder prog(version1());
    qyv::ScriptedDialogService d;
    RecordingOps ops(d);
    ASSERT_TRUE(ApplyPatchList(list, prog.run(&ops)));
    // Operations made after reaching 100 or after the closing -1 are left out, so only steps of
    // the applying phase are made to fail.
    for (const Op& op : ops.ops)
      if (op.position >= 0 && op.position < 100) forward << op;
  }
  QSet<QString> kinds;
  for (const Op& op : forward) kinds << kindOf(op);
  // All eight kinds must appear, or some failure path of the patcher would go untested.
  EXPECT_EQ(kinds, QSet<QString>({"unzip", "work copy", "backup", "create", "remove", "rename", "patch",
                                  "program file"}));
  // The same chain and the same starting folder give the same order of operations, so failing the
  // k-th one fails forward[k-1]. Each failure must give exactly one message and bring the folder
  // back to version 1.
  for (int k = 1; k <= forward.size(); ++k) {
    const Op& op = forward.at(k - 1);
    SCOPED_TRACE(QString("%1: %2 %3 %4").arg(k).arg(op.kind, op.a, op.b).toStdString());
    const ProgramFolder prog(version1());
    qyv::ScriptedDialogService d;
    RecordingOps ops(d, k);
    EXPECT_FALSE(ApplyPatchList(list, prog.run(&ops)));
    EXPECT_EQ(messagesOf(d), QStringList({failureMessage(op)}));
    EXPECT_TREE(prog.tree(), version1());
  }
}

TEST(ApplyPatchList, RollbackThatFailsNamesTheFilesLeft) {
  const QString list = makeChain(qyvtest::freshDir("leftover"));
  const ProgramFolder prog(version1());
  qyv::ScriptedDialogService d;
  RecordingOps ops(d);
  // Patching lib/a.so in a2.zip fails, and so does every move that puts a backup of a.so back. The
  // rollback then cannot restore that file and must list it.
  ops.failAlso = [](const Op& op) {
    return (op.kind == "patch" && op.archive == "a2.zip" && op.a.endsWith("lib/a.so")) ||
           (op.kind == "move" && op.a.endsWith("lib/a.so.backup"));
  };
  EXPECT_FALSE(ApplyPatchList(list, prog.run(&ops)));
  EXPECT_EQ(messagesOf(d), QStringList({"Ошибка применения патча файла a.so\r(патч a2.zip).\r\r"
                                        "Изменения отменены не полностью, не восстановлены файлы:\rlib/a.so"}));
  // The journal stays with the backup: the next start puts the file back.
  Tree expected = version1();
  // The file keeps its version 2 bytes, and a backup with the version 1 bytes stays beside it for
  // a later start.
  expected["lib/a.so"] = version2()["lib/a.so"];
  expected["lib/a.so.backup"] = version1()["lib/a.so"];
  Tree now = prog.tree();
  // Only the journal's presence is checked; its contents are not compared.
  EXPECT_TRUE(now.remove("Qyvpatch.journal"));
  EXPECT_TREE(now, expected);
}

TEST(ApplyPatchList, FailedChecksChangeNothing) {
  const ArchiveContent good = firstArchive();
  // The a.so line of the first archive; value(0) gives an empty string when no line matches, which
  // the assert catches.
  const QString aso = good.lines.filter(QRegularExpression("^a\\.so;")).value(0);
  ASSERT_FALSE(aso.isEmpty());
  const QString undo = "\r\rИзменения отменены.";
  struct Case {
    const char* name;
    std::function<void(const QString& archive, const QString& prog)> make;
    QString message;
  } cases[] = {
      {"file changed by hand",
       [&](const QString& a, const QString& prog) {
         writeArchive(a, good);
         qyvtest::writeFile(prog + "lib/a.so", "changed by hand");
       },
       "Ошибка контрольной суммы исходного файла a.so\r(патч a1.zip)." + undo},
      {"result checksum differs",
       [&](const QString& a, const QString&) {
         ArchiveContent c = good;
         // Keeps everything up to the last ';' and puts 32 'A's, the length of an MD5 in hex, as
         // the expected checksum of the result.
         c.lines.replace(c.lines.indexOf(aso), aso.left(aso.lastIndexOf(';') + 1) + QString(32, 'A'));
         writeArchive(a, c);
       },
       "Ошибка контрольной суммы конечного файла a.so\r(патч a1.zip)." + undo},
      {"damaged patch",
       [&](const QString& a, const QString&) {
         ArchiveContent c = good;
         // Cutting 20 bytes off the patch makes applying it fail after the source checksum has
         // passed.
         c.files["a.so.patch"].chop(20);
         writeArchive(a, c);
       },
       "Ошибка применения патча файла a.so\r(патч a1.zip)." + undo},
      {"name in another letter case",
       [&](const QString& a, const QString&) {
         // The checksum of readme.txt: only the letter case differs.
         ArchiveContent c = good;
         // The line has the form name;folder;action;source md5;result md5. Both checksums are
         // readme.txt's upper-case MD5, so only the letter case of the name can make it fail.
         const QString md5 = MD5ToHex(MD5OfBuffer("readme v1", 9)).toUpper();
         c.lines << "README.TXT;;patch;" + md5 + ";" + md5;
         writeArchive(a, c);
       },
       "Ошибка контрольной суммы исходного файла README.TXT\r(патч a1.zip)." + undo},
      {"rename onto an existing file",
       [&](const QString& a, const QString&) {
         ArchiveContent c = good;
         // Prepended so the rename runs first, onto the existing Qyvpatch.
         c.lines.prepend("readme.txt;;rename;Qyvpatch");
         writeArchive(a, c);
       },
       "Ошибка переименования файла readme.txt\r(патч a1.zip)." + undo},
      {"damaged archive, signed as it is",
       [&](const QString& a, const QString&) {
         // Signing the halved archive makes the signature match it, so the failure is in unpacking
         // and gets the archive-wide message, not the verification one.
         writeArchive(a, good, false);
         QFile f(a);
         f.resize(f.size() / 2);
         signFile(a);
       },
       "Ошибка применения патча a1.zip." + undo},
      {"no inner list", [&](const QString& a, const QString&) { writeArchive(a, good, true, QString()); },
       "Ошибка применения патча a1.zip." + undo},
      {"archive changed after signing",
       [&](const QString& a, const QString&) {
         // Bytes appended after signing make the signature check fail.
         writeArchive(a, good);
         QFile f(a);
         f.open(QIODevice::Append);
         f.write("x");
       },
       "Ошибка проверки файла a1.zip\r(патч a1.zip)." + undo},
      {"no signature", [&](const QString& a, const QString&) { writeArchive(a, good, false); },
       "Ошибка проверки файла a1.zip\r(патч a1.zip)." + undo},
      {"signed by another key",
       [&](const QString& a, const QString&) {
         writeArchive(a, good, false);
         signFile(a, untrustedSigningKey());
       },
       "Ошибка проверки файла a1.zip\r(патч a1.zip)." + undo},
  };
  // Each case gets a fresh folder. The snapshot is taken after make() because "file changed by
  // hand" edits the folder itself, and the run must leave it exactly as it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = qyvtest::freshDir("check");
    const ProgramFolder prog(version1());
    c.make(dir + "/a1.zip", prog.dir);
    writeOuterList(dir + "/patch_qyv.lst", {"a1.zip"});
    const Tree before = prog.tree();
    qyv::ScriptedDialogService d;
    EXPECT_FALSE(ApplyPatchList(dir + "/patch_qyv.lst", prog.run()));
    EXPECT_EQ(messagesOf(d), QStringList({c.message}));
    EXPECT_TREE(prog.tree(), before);
  }
}

// A line that could reach outside the program folder is refused, and what
// the archive did before it is undone.
TEST(ApplyPatchList, PathsOutsideTheProgramFolderAreRefused) {
  // Absolute Unix and drive paths, a network share, and ".." in the name, in the folder or nested
  // in the folder, plus a rename target outside. Each line is added after the good ones, so
  // earlier actions of the archive must be undone too.
  const char* lines[] = {
      "/etc/hostname;;delete",     "hostname;/etc/;delete",    "C:\\outside.txt;;delete", "outside.txt;C:\\;delete",
      "\\\\host\\share\\x;;delete", "..\\outside.txt;;delete", "outside.txt;..\\;delete", "outside.txt;lib\\..\\..\\;delete",
      "r1.txt;;rename;..\\outside.txt",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const QString dir = qyvtest::freshDir("refuse");
    qyvtest::writeFile(dir + "/outside.txt", "stays");
    // The program folder sits inside dir, so "..\outside.txt" would name the real outside.txt
    // beside it.
    const ProgramFolder prog(version1(), dir + "/prog");
    ArchiveContent c = firstArchive();
    c.lines << QString::fromUtf8(line);
    writeArchive(dir + "/a1.zip", c);
    writeOuterList(dir + "/patch_qyv.lst", {"a1.zip"});
    qyv::ScriptedDialogService d;
    EXPECT_FALSE(ApplyPatchList(dir + "/patch_qyv.lst", prog.run()));
    EXPECT_EQ(messagesOf(d), QStringList({"Ошибка применения патча a1.zip.\r\rИзменения отменены."}));
    EXPECT_TREE(prog.tree(), version1());
    EXPECT_EQ(qyvtest::readFile(dir + "/outside.txt"), QByteArray("stays"));
  }
}

TEST(ApplyPatchList, InnerListChoiceAndOtherActionWords) {
  const ArchiveContent good = firstArchive();
  Tree v2 = version2();
  // As in afterChain, the patcher stays at version 1 and its new bytes wait in Qyvpatch.tmp.
  v2["Qyvpatch.tmp"] = v2["Qyvpatch"];
  v2["Qyvpatch"] = version1()["Qyvpatch"];
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
  } cases[] = {
      {"only patch.lst", [&](const QString& a) { writeArchive(a, good, true, "patch.lst"); }},
      {"patch2.lst before patch.lst",
       [&](const QString& a) {
         ArchiveContent c = good;
         // If patch.lst were read, readme.txt would be deleted and the tree would differ from
         // version 2.
         c.files["patch.lst"] = "readme.txt;;delete\r\n";
         writeArchive(a, c);
       }},
      // Backed up like any other, and the backup goes again.
      {"another action word",
       [&](const QString& a) {
         ArchiveContent c = good;
         c.lines << "readme.txt;;check";
         writeArchive(a, c);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = qyvtest::freshDir("lists");
    c.make(dir + "/a1.zip");
    writeOuterList(dir + "/patch_qyv.lst", {"a1.zip"});
    const ProgramFolder prog(version1());
    qyv::ScriptedDialogService d;
    EXPECT_TRUE(ApplyPatchList(dir + "/patch_qyv.lst", prog.run()));
    EXPECT_TRUE(d.messages.isEmpty());
    EXPECT_TREE(prog.tree(), v2);
  }
}

TEST(ApplyPatchList, EmptyAndMissingOuterLists) {
  const QString dir = qyvtest::freshDir("outer");
  // The empty list gives just the opening 0 and 10, then 100 and -1, with no archive step.
  writeOuterList(dir + "/patch_qyv.lst", {});
  const ProgramFolder prog(version1());
  {
    qyv::ScriptedDialogService d;
    EXPECT_TRUE(ApplyPatchList(dir + "/patch_qyv.lst", prog.run()));
    EXPECT_TRUE(d.messages.isEmpty());
    QList<int> positions;
    for (const qyv::ProgressRequest& p : d.progressCalls) positions << p.pos;
    EXPECT_EQ(positions, QList<int>({0, 10, 100, -1}));
  }
  {
    qyv::ScriptedDialogService d;
    // Reading a missing outer list fails before any archive and names "patch_begin" as the patch.
    EXPECT_FALSE(ApplyPatchList(dir + "/missing/patch_qyv.lst", prog.run()));
    EXPECT_EQ(messagesOf(d), QStringList({"Ошибка чтения файла patch_qyv.lst\r(патч patch_begin).\r\r"
                                          "Изменения отменены."}));
  }
  EXPECT_TREE(prog.tree(), version1());
}

TEST(ApplyPatchList, CancelAfterTheFirstArchiveUndoesIt) {
  const QString list = makeChain(qyvtest::freshDir("cancel"));
  const ProgramFolder prog(version1());
  qyv::ScriptedDialogService d;
  // The dialog reports Stop, so the run ends after the first archive without showing a2.zip, and
  // a1.zip's changes are undone.
  d.answerStopped(true);
  EXPECT_FALSE(ApplyPatchList(list, prog.run()));
  EXPECT_EQ(messagesOf(d), QStringList({"Применение патча прервано\r(патч a1.zip).\r\rИзменения отменены."}));
  for (const qyv::ProgressRequest& p : d.progressCalls) EXPECT_NE(p.text, "Применение патча a2.zip");
  EXPECT_TREE(prog.tree(), version1());
}

TEST(ApplyPatchList, ProgressOfFourArchives) {
  const QString dir = qyvtest::freshDir("four");
  QStringList names;
  Tree expected = version1();
  for (int k = 1; k <= 4; ++k) {
    ArchiveContent c;
    c.lines << QString("n%1.txt;;create").arg(k);
    c.files[QString("n%1.txt").arg(k)] = QByteArray::number(k);
    names << QString("p%1.zip").arg(k);
    writeArchive(dir + "/" + names.last(), c);
    // Each archive only creates its file; mode 0644 is the mode the created file is expected to
    // get.
    expected[QString("n%1.txt").arg(k)] = {QByteArray::number(k), 0644};
  }
  writeOuterList(dir + "/patch_qyv.lst", names);
  const ProgramFolder prog(version1());
  qyv::ScriptedDialogService d;
  EXPECT_TRUE(ApplyPatchList(dir + "/patch_qyv.lst", prog.run()));
  QList<int> positions;
  for (const qyv::ProgressRequest& p : d.progressCalls) positions << p.pos;
  // Four archives start about 22.5 apart across 10..100: 10, 32, 55 and 78.
  EXPECT_EQ(positions, QList<int>({0, 10, 10, 32, 55, 78, 100, -1}));
  EXPECT_TREE(prog.tree(), expected);
}

// A backup and a work copy left by a run that never finished are neither
// restored nor kept, whether the new run fails or succeeds.
TEST(ApplyPatchList, LeftoversOfAnEarlierRunAreNotRestored) {
  const QString list = makeChain(qyvtest::freshDir("stale"));
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "applied");
    Tree t = version1();
    // A backup and a work copy as if left by an earlier run that stopped part way.
    t["lib/a.so.backup"] = {"stale backup", 0644};
    t["qyv.tmp"] = {"stale work copy", 0755};
    const ProgramFolder prog(t);
    qyv::ScriptedDialogService d;
    if (cancel) d.answerStopped(true);
    EXPECT_EQ(ApplyPatchList(list, prog.run()), !cancel);
    // Neither leftover appears in either expected tree, so both must be gone whether the run is
    // cancelled or succeeds.
    EXPECT_TREE(prog.tree(), cancel ? version1() : afterChain());
  }
}
