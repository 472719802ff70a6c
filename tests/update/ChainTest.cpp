// The choice between a chain of patch archives and the full installer, and
// the check of each archive against the installed files.
#include <QDir>
#include <QFileInfo>

#include "UpdateFixture.h"
#include "core/base/FileUtils.h"
#include "platform/Signature.h"
#include "shell/UpdInstPrg.h"

namespace {

// A listing line holds the path, a timestamp and a size, joined by '='. The selection reads the
// sizes, and the test reads back the path before the first '='.
QString entry(const QString& name, qint64 size) {
  return QStringLiteral("update/") + name + QStringLiteral("=01.02.2024 10:00:00=") + QString::number(size);
}
QString archive(int from, int to, qint64 size) { return entry(updtest::archiveName(from, to), size); }

// One row of the table: the server listing, the running and server versions, the archive names
// expected in Entries, and whether the full installer is chosen.
struct ChainCase {
  const char* name;
  QStringList listing;
  QString current, server;
  QStringList chain;  // archive names, in order
  bool full;
};

}  // namespace

TEST(PatchChain, ChainOrInstallerTable) {
  const QString setup = entry(QStringLiteral("setup_qyv.exe"), 5000);
  // The cases show the rules of the selection. A chain is chosen only when the archives' total
  // size is below the installer's: 1000 + 1000 is below 5000, while 2500 + 2500 equals it and
  // gives Full. Entries still lists the links found when Full is chosen for a gap, no installer
  // entry or a forked source. Archives starting below the running version or ending above the
  // server's are ignored. Signature entries count as neither.
  const ChainCase cases[] = {
      {"gapless chain, smaller than the installer",
       {archive(323, 324, 1000), setup, archive(322, 323, 1000), entry("prgversion", 8)}, "1.0.322", "1.0.324",
       {updtest::archiveName(322, 323), updtest::archiveName(323, 324)}, false},
      {"missing link", {archive(322, 323, 1000), setup}, "1.0.322", "1.0.324", {updtest::archiveName(322, 323)}, true},
      {"no installer entry", {archive(322, 323, 1000), archive(323, 324, 1000)}, "1.0.322", "1.0.324",
       {updtest::archiveName(322, 323), updtest::archiveName(323, 324)}, true},
      {"installer only", {setup, entry("prgversion", 8)}, "1.0.322", "1.0.324", {}, true},
      {"archives as large as the installer", {archive(322, 323, 2500), archive(323, 324, 2500), setup}, "1.0.322",
       "1.0.324", {updtest::archiveName(322, 323), updtest::archiveName(323, 324)}, true},
      {"a source older than the running version is dropped", {archive(320, 323, 100), archive(322, 324, 1000), setup},
       "1.0.322", "1.0.324", {updtest::archiveName(322, 324)}, false},
      {"a target newer than the server's is dropped",
       {archive(322, 323, 1000), archive(323, 324, 1000), archive(324, 325, 100), setup}, "1.0.322", "1.0.324",
       {updtest::archiveName(322, 323), updtest::archiveName(323, 324)}, false},
      {"two archives from one source break the chain",
       {archive(322, 323, 100), archive(322, 324, 100), archive(323, 324, 100), setup}, "1.0.322", "1.0.324",
       {updtest::archiveName(322, 323), updtest::archiveName(322, 324), updtest::archiveName(323, 324)}, true},
      {"the chain must start at the running version", {archive(321, 324, 100), setup}, "1.0.321", "1.0.324",
       {updtest::archiveName(321, 324)}, false},
      {"signatures are neither archives nor the installer",
       {archive(322, 323, 1000), entry(updtest::archiveName(322, 323) + ".sig", 64), archive(323, 324, 1000),
        entry(updtest::archiveName(323, 324) + ".sig", 64), setup, entry("setup_qyv.exe.sig", 64)},
       "1.0.322", "1.0.324", {updtest::archiveName(322, 323), updtest::archiveName(323, 324)}, false},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TPatchChain chain = SelectPatchChain(c.listing, c.current, c.server);
    QStringList names;
    // Only the file name of the path before the first '=' is kept, which drops the "update/"
    // folder, so names match archiveName.
    for (const QString& e : chain.Entries) names << QFileInfo(e.section(QLatin1Char('='), 0, 0)).fileName();
    EXPECT_EQ(names, c.chain);
    EXPECT_EQ(chain.Full, c.full);
  }
}

namespace {

// Fixture that writes archives, signed by default, into the temporary folder and passes them to
// CheckPatchFile.
class PatchCheck : public UpdateFixture {
 public:
  // A signed archive in the temporary folder, as the download leaves it.
  QString local(const QString& name, const patchtest::ArchiveContent& content, bool sign = true,
                const QString& listName = QStringLiteral("patch2.lst")) {
    // temp ends with a separator, as the expected gPatchDir of temp + "patch_qyv/" shows, so the
    // name is simply appended.
    const QString path = temp + name;
    EXPECT_TRUE(patchtest::writeArchive(path, content, sign, listName));
    return path;
  }
  QString local(int from, int to) { return local(updtest::archiveName(from, to), updtest::archiveContent(from, to)); }
};

}  // namespace

TEST_F(PatchCheck, ArchivesOfAChainAgainstTheInstalledFiles) {
  // The second archive patches files the first one changes or creates: only
  // the template, which the first leaves alone, is checked on disk.
  gCheckedTargets.clear();
  EXPECT_TRUE(CheckPatchFile(local(322, 323)));
  EXPECT_TRUE(CheckPatchFile(local(323, 324)));
  EXPECT_EQ(gPatchDir, temp + "patch_qyv/");
  // Only the template's installed file was checked on disk across both calls, since the second
  // archive's other targets come from the first.
  EXPECT_TRUE(gCheckedTargets.contains(dir + "/qyv"));

  // Without the first, the second does not fit the installed files.
  gCheckedTargets.clear();
  // On its own the second archive expects files as the first leaves them, so the installed ones do
  // not match.
  EXPECT_FALSE(CheckPatchFile(local(323, 324)));

  // A file changed by hand.
  gCheckedTargets.clear();
  // Editing PRGVERSION changes its MD5, so the hash the list expects for it no longer matches.
  qyvtest::writeFile(dir + "/PRGVERSION", "1.0.322 edited\r\n");
  EXPECT_FALSE(CheckPatchFile(local(322, 323)));
  gCheckedTargets.clear();
  QFile::remove(dir + "/PRGVERSION");
  EXPECT_FALSE(CheckPatchFile(local(322, 323))) << "a file to patch that is missing";
}

TEST_F(PatchCheck, ListsAndPathsOfAnArchive) {
  // The installed file's MD5 fills both hash fields of a list line "name;folder;action;hash;hash",
  // so that line fits the disk.
  const QString md5 = GetFileMD5(dir + "/PRGVERSION");
  auto fits = [&](const QStringList& lines, const QString& listName = QStringLiteral("patch2.lst")) {
    patchtest::ArchiveContent c;
    c.lines = lines;
    c.files["x.txt"] = "x";
    gCheckedTargets.clear();
    // Each call writes a.zip afresh, with its list under the given name and one extra file.
    return CheckPatchFile(local(QStringLiteral("a.zip"), c, true, listName));
  };
  EXPECT_TRUE(fits({"PRGVERSION;;patch;" + md5 + ";" + md5}));
  EXPECT_TRUE(fits({"PRGVERSION;;patch;" + md5 + ";" + md5}, "patch.lst")) << "patch.lst when there is no patch2.lst";
  // The first archive's patch2.lst is gone before the second is unpacked.
  EXPECT_FALSE(fits({"PRGVERSION;;patch;" + QString(32, '0') + ";" + md5}, "patch.lst"));
  EXPECT_FALSE(fits({}, QString())) << "no list at all";
  // Refused are a folder field that climbs up or is absolute, a rename target that climbs up, and
  // a delete of "..".
  for (const char* refused : {"x.txt;..\\;create", "x.txt;/etc/;create", "x.txt;C:\\;create", "x.txt;;rename;../y",
                              "..;;delete"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(fits({QString::fromLatin1(refused)}));
  }
  // A renamed file's new name is made by the list: its later patch says nothing of the disk.
  EXPECT_TRUE(fits({"PRGVERSION;;rename;VERSION.old", "VERSION.old;;patch;" + QString(32, '0') + ";" + md5}));
  // Entries left in the unpacking folder by an earlier run go; its folders stay.
  QDir().mkpath(gPatchDir + "old/deeper");
  qyvtest::writeFile(gPatchDir + "old/deeper/stale.txt", "stale");
  EXPECT_TRUE(fits({"PRGVERSION;;patch;" + md5 + ";" + md5}));
  EXPECT_FALSE(QFileInfo::exists(gPatchDir + "old/deeper/stale.txt"));
  EXPECT_TRUE(QFileInfo(gPatchDir + "old/deeper").isDir());
}

TEST_F(PatchCheck, ArchiveWithoutAValidSignatureIsRefusedAndDeleted) {
  struct {
    const char* name;
    std::function<void(const QString&)> spoil;
  } cases[] = {
      {"changed after signing", [](const QString& p) { qyvtest::writeFile(p, qyvtest::readFile(p) + "x"); }},
      {"no signature", [](const QString& p) { QFile::remove(qyv::signatureFileOf(p)); }},
      {"signed by another key", [](const QString& p) { patchtest::signFile(p, patchtest::untrustedSigningKey()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = local(322, 323);
    c.spoil(path);
    gCheckedTargets.clear();
    EXPECT_FALSE(CheckPatchFile(path));
    // A refused archive is deleted together with its signature file.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(qyv::signatureFileOf(path)));
  }
  // A .sig path passed alone is accepted, because a signature is checked only with its archive.
  EXPECT_TRUE(CheckPatchFile(temp + "a.zip.sig")) << "a signature is checked with its archive";
}
