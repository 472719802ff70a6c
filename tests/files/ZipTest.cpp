/*
 * Checks ZipFiles and UnzipAll from both ends. Archives made by ZipFiles are read back both by
 * Info-ZIP's unzip and by UnzipAll. Archives built byte for byte with libzip carry hostile names,
 * symbolic links, clashing paths, patched sizes or sizes past given limits. UnzipAll must refuse
 * these without writing outside the target, and for hostile names without writing anything at all.
 * Helpers build raw archives, list a tree relative to its root and set modification times.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "TestSupport.h"
#include "core/base/FileUtils.h"
#include "core/base/ZipUtils.h"

namespace {

// One entry for makeZip: the stored name as raw bytes and the entry's data. When link is set, the
// data is the target of a Unix symbolic link.
struct RawEntry {
  QByteArray name;
  QByteArray data;
  bool link = false;
};

// Builds an archive with exactly the stored names given, however hostile.
bool makeZip(const QString& path, const std::vector<RawEntry>& entries) {
  int err = 0;
  // ZIP_TRUNCATE replaces any archive left at path by an earlier case.
  zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) return false;
  for (const RawEntry& e : entries) {
    // With freep 0, libzip neither owns nor copies the buffer. The entries must therefore stay
    // alive until zip_close, which is where the data is read.
    zip_source_t* src = zip_source_buffer(za, e.data.constData(), zip_uint64_t(e.data.size()), 0);
    // ZIP_FL_ENC_RAW stores the name bytes unchanged, so names such as "../x" or "C:\x" reach the
    // archive exactly as given.
    const zip_int64_t idx = zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_RAW);
    if (idx < 0) {
      // A failed zip_file_add leaves the source with the caller, so it is freed here before the
      // whole archive is dropped.
      zip_source_free(src);
      zip_discard(za);
      return false;
    }
    // Unix mode bits sit in the upper 16 bits of the external attributes, and S_IFLNK marks the
    // entry as a symbolic link.
    if (e.link) zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
  }
  // libzip writes the archive to disk only at zip_close, so its result decides success.
  return zip_close(za) == 0;
}

// Every path under dir, relative to it, folders marked with "/".
QStringList listTree(const QString& dir) {
  QStringList out;
  // Hidden and system entries are included so that nothing an extraction writes escapes the
  // listing. QDirIterator does not follow symbolic links unless asked to.
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo fi = it.fileInfo();
    // A link to a folder is listed without the "/", which tells a link apart from a real folder.
    out << QDir(dir).relativeFilePath(fi.filePath()) + (fi.isDir() && !fi.isSymLink() ? "/" : "");
  }
  out.sort();
  return out;
}

void setMtime(const QString& path, const QDateTime& when) {
  // Sets the access and modification times together. The result of utime is not checked.
  struct utimbuf t = {time_t(when.toSecsSinceEpoch()), time_t(when.toSecsSinceEpoch())};
  ::utime(QFile::encodeName(path).constData(), &t);
}

}  // namespace

TEST(ZipFiles, ArchiveIsReadByInfoZipAndByUnzipAll) {
  const QString base = qyvtest::freshDir(QStringLiteral("zip"));
  QByteArray binary(70000, '\0');
  // A 70000-byte pattern covering many byte values, so that data.bin is not trivially
  // compressible.
  for (int i = 0; i < binary.size(); ++i) binary[i] = char((i * 7919) >> 3);
  // The files sit in two folders, yet the archive must hold only their bare names. The Cyrillic
  // name must survive in a form unzip decodes as UTF-8.
  const QString a = base + QStringLiteral("/a/Отчёт 01.xml");
  const QString b = base + QStringLiteral("/b/data.bin");
  const QString c = base + QStringLiteral("/b/empty.txt");
  ASSERT_TRUE(qyvtest::writeFile(a, "<xml>тест</xml>"));
  ASSERT_TRUE(qyvtest::writeFile(b, binary));
  ASSERT_TRUE(qyvtest::writeFile(c, ""));
  // An odd second. ZIP entry times are stored in two-second steps, and GetFileDateTime reads in
  // the same steps, so the final comparison holds after the round trip.
  setMtime(b, QDateTime(QDate(2023, 11, 5), QTime(8, 30, 17), Qt::LocalTime));
  const QString archive = base + QStringLiteral("/out.zip");

  QString error;
  // false keeps the sources, which the next line confirms.
  ASSERT_TRUE(ZipFiles(archive, {a, b, c}, false, &error)) << error.toStdString();
  EXPECT_TRUE(QFileInfo::exists(a));

  // Info-ZIP lists the bare names in list order and extracts the same bytes.
  QByteArray listing;
  // unzip -Z1 prints one stored name per line, in archive order.
  ASSERT_EQ(qyvtest::runProgram(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}, &listing), 0);
  EXPECT_EQ(QString::fromUtf8(listing).split('\n', Qt::SkipEmptyParts),
            QStringList({"Отчёт 01.xml", "data.bin", "empty.txt"}));
  const QString byInfoZip = base + QStringLiteral("/infozip");
  ASSERT_EQ(qyvtest::runProgram(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), byInfoZip}), 0);
  EXPECT_EQ(qyvtest::readFile(byInfoZip + QStringLiteral("/data.bin")), binary);

  // back/new does not exist yet, so UnzipAll creates it together with its parent.
  const QString back = base + QStringLiteral("/back/new");
  ASSERT_TRUE(UnzipAll(archive, back, &error)) << error.toStdString();
  EXPECT_EQ(listTree(back), QStringList({"data.bin", "empty.txt", "Отчёт 01.xml"}));
  EXPECT_EQ(qyvtest::readFile(back + QStringLiteral("/Отчёт 01.xml")), qyvtest::readFile(a));
  EXPECT_EQ(qyvtest::readFile(back + QStringLiteral("/data.bin")), binary);
  // A patched file takes the date of its patch file, so the entry time must survive.
  EXPECT_EQ(GetFileDateTime(back + QStringLiteral("/data.bin")), GetFileDateTime(b));
}

TEST(ZipFiles, DeletesSourcesOnlyAfterABuiltArchive) {
  const QString base = qyvtest::freshDir(QStringLiteral("zip"));
  const QString a = base + QStringLiteral("/a/x.txt");
  const QString b = base + QStringLiteral("/b/x.txt");
  const QString y = base + QStringLiteral("/b/y.txt");
  for (const QString& f : {a, b, y}) ASSERT_TRUE(qyvtest::writeFile(f, f.toUtf8()));
  // A folder occupies the path of folder.zip, for one of the failing cases.
  ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/folder.zip")));

  struct Case {
    QString archive;
    QStringList files;
  } failing[] = {
      {base + QStringLiteral("/dup.zip"), {a, b}},  // two entries named x.txt
      {base + QStringLiteral("/missing.zip"), {a, base + QStringLiteral("/none.txt")}},
      {base + QStringLiteral("/dir.zip"), {a, base + QStringLiteral("/b")}},  // a folder where a file is expected
      {base + QStringLiteral("/folder.zip"), {a}},                            // a folder where the archive goes
      {base + QStringLiteral("/file/under.zip"), {a}},                        // a file where a folder is expected
      {base + QStringLiteral("/empty.zip"), {}},
  };
  // This file is written after the table but before the loop, so "file/under.zip" finds a plain
  // file where its folder should be.
  qyvtest::writeFile(base + QStringLiteral("/file"), "x");
  for (const Case& c : failing) {
    SCOPED_TRACE(c.archive.toStdString());
    QString error;
    // Every case asks for the sources to be deleted. None may be deleted, because no archive was
    // built.
    EXPECT_FALSE(ZipFiles(c.archive, c.files, true, &error));
    EXPECT_FALSE(error.isEmpty());
    // isFile also rejects the folder at folder.zip, which exists but is not an archive.
    EXPECT_FALSE(QFileInfo(c.archive).isFile());
  }
  for (const QString& f : {a, b, y}) EXPECT_TRUE(QFileInfo::exists(f));

  // b shares its bare name with a and is left out here. Only the two archived files are removed.
  ASSERT_TRUE(ZipFiles(base + QStringLiteral("/ok.zip"), {a, y}, true));
  EXPECT_FALSE(QFileInfo::exists(a));
  EXPECT_FALSE(QFileInfo::exists(y));
  EXPECT_TRUE(QFileInfo::exists(b));
}

TEST(UnzipAll, HostileArchivesWriteNothing) {
  const QString base = qyvtest::freshDir(QStringLiteral("unzip"));
  const QString outside = base + QStringLiteral("/outside");
  ASSERT_TRUE(QDir().mkpath(outside));
  // An absolute path into outside, stored as raw bytes.
  const QByteArray absOutside = QFile::encodeName(outside) + "/abs.txt";
  struct Case {
    const char* what;
    RawEntry bad;
  } cases[] = {
      {"parent", {"../x", "x"}},
      {"parent after folder", {"a/../../x", "x"}},
      {"backslash parent", {"a\\..\\..\\x", "x"}},
      {"absolute", {absOutside, "x"}},
      {"etc", {"/etc/x", "x"}},
      {"backslash absolute", {"\\x", "x"}},
      {"drive", {"C:\\x", "x"}},
      {"drive relative", {"C:x", "x"}},
      {"link", {"ln", "../outside", true}},
      {"empty", {"", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString archive = base + QStringLiteral("/hostile.zip");
    const QString target = base + QStringLiteral("/target");
    QDir(target).removeRecursively();
    // A harmless entry first: it must not be written either.
    ASSERT_TRUE(makeZip(archive, {{"good.txt", "good"}, c.bad, {"later/z.txt", "z"}}));
    QString error;
    EXPECT_FALSE(UnzipAll(archive, target, &error));
    // The error must name the offending entry.
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.bad.name))) << error.toStdString();
    EXPECT_TRUE(listTree(target).isEmpty());
    EXPECT_TRUE(listTree(outside).isEmpty());
    // The base folder must hold only the archive and outside; not even the target folder may be
    // created.
    EXPECT_EQ(listTree(base), QStringList({"hostile.zip", "outside/"}));
  }
  // The "etc" case must not have reached the real /etc.
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/etc/x")));
}

TEST(UnzipAll, LinksAlreadyInTheTargetAreNotFollowed) {
  const QString base = qyvtest::freshDir(QStringLiteral("unzip"));
  const QString outside = base + QStringLiteral("/outside");
  const QString target = base + QStringLiteral("/target");
  ASSERT_TRUE(qyvtest::writeFile(outside + QStringLiteral("/victim.txt"), "victim"));
  ASSERT_TRUE(QDir().mkpath(target));
  // file.txt links to a file outside the target, and sub links to the outside folder.
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/victim.txt"), target + QStringLiteral("/file.txt")));
  ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("/sub")));
  const QString archive = base + QStringLiteral("/a.zip");

  // A file over a link replaces the link; the file it pointed to is untouched.
  ASSERT_TRUE(makeZip(archive, {{"file.txt", "new"}}));
  // The link itself is replaced, so the file it pointed to keeps its text.
  EXPECT_TRUE(UnzipAll(archive, target));
  EXPECT_FALSE(QFileInfo(target + QStringLiteral("/file.txt")).isSymLink());
  EXPECT_EQ(qyvtest::readFile(target + QStringLiteral("/file.txt")), QByteArray("new"));
  EXPECT_EQ(qyvtest::readFile(outside + QStringLiteral("/victim.txt")), QByteArray("victim"));

  // A path through a linked folder is refused.
  ASSERT_TRUE(makeZip(archive, {{"sub/planted.txt", "x"}}));
  QString error;
  EXPECT_FALSE(UnzipAll(archive, target, &error));
  EXPECT_FALSE(error.isEmpty());
  // outside still holds only victim.txt, so nothing was planted through the link.
  EXPECT_EQ(listTree(outside), QStringList({"victim.txt"}));
}

TEST(UnzipAll, FoldersAndFailures) {
  const QString base = qyvtest::freshDir(QStringLiteral("unzip"));
  const QString archive = base + QStringLiteral("/a.zip");
  // The entries use an explicit folder entry, backslashes as separators, a leading "./" and a
  // doubled slash. The listing below shows each one turned into plain folders and files.
  ASSERT_TRUE(makeZip(archive, {{"dir/", ""}, {"dir\\inner\\f.txt", "f"}, {"./g.txt", "g"}, {"x//y.txt", "y"}}));
  const QString target = base + QStringLiteral("/t");
  QString error;
  ASSERT_TRUE(UnzipAll(archive, target, &error)) << error.toStdString();
  EXPECT_EQ(listTree(target), QStringList({"dir/", "dir/inner/", "dir/inner/f.txt", "g.txt", "x/", "x/y.txt"}));

  qyvtest::writeFile(base + QStringLiteral("/notzip.zip"), "PK but not really a zip archive");
  qyvtest::writeFile(base + QStringLiteral("/file"), "x");
  // A file entry named "dir", a name that is already a folder from the first extraction into
  // target.
  ASSERT_TRUE(makeZip(base + QStringLiteral("/clash.zip"), {{"dir", "file where a folder is"}}));
  struct Case {
    QString archive, folder;
  } cases[] = {
      {base + QStringLiteral("/missing.zip"), base + QStringLiteral("/t1")},
      {base + QStringLiteral("/notzip.zip"), base + QStringLiteral("/t2")},
      {base + QStringLiteral("/t"), base + QStringLiteral("/t3")},            // a folder where the archive is expected
      {archive, base + QStringLiteral("/file")},                               // a file where the folder is expected
      {base + QStringLiteral("/clash.zip"), target},                           // entry "dir" meets the folder "dir"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive.toStdString());
    error.clear();
    // Each failure must also give a reason.
    EXPECT_FALSE(UnzipAll(c.archive, c.folder, &error));
    EXPECT_FALSE(error.isEmpty());
  }
  // A missing archive is detected before the target folder is created.
  EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/t1")));
}

TEST(UnzipAll, ArchivesBeyondTheLimitsAreRefused) {
  const QString base = qyvtest::freshDir(QStringLiteral("unzip"));
  const QString archive = base + QStringLiteral("/a.zip");
  // Two entries of 1000 bytes each: 2000 unpacked bytes and 2 entries in total.
  ASSERT_TRUE(makeZip(archive, {{"one.bin", QByteArray(1000, 'a')}, {"two.bin", QByteArray(1000, 'b')}}));
  const qint64 size = QFileInfo(archive).size();
  struct Case {
    const char* what;
    // The fields are, in order: the largest archive file size, the most unpacked bytes in total,
    // and the most entries. Each limit is inclusive, as the "within" case, which sits exactly on
    // all three, shows.
    TUnzipLimits limits;
    bool ok;
  } cases[] = {
      {"within", {size, 2000, 2}, true},
      {"archive file", {size - 1, 2000, 2}, false},
      {"unpacked bytes", {size, 1999, 2}, false},
      {"entries", {size, 2000, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString target = base + QStringLiteral("/t-") + QLatin1String(c.what);
    EXPECT_EQ(UnzipAll(archive, target, nullptr, c.limits), c.ok);
    // A refused archive leaves its target empty, while an accepted one holds both files.
    EXPECT_EQ(listTree(target).size(), c.ok ? 2 : 0);
  }
}

TEST(UnzipAll, StatedSizesBindTheData) {
  // An entry that inflates far beyond the size its headers state.
  const QString base = qyvtest::freshDir(QStringLiteral("unzip"));
  const QString archive = base + QStringLiteral("/bomb.zip");
  // 200000 zero bytes compress to very little, so the data inflates far beyond the patched stated
  // size.
  ASSERT_TRUE(makeZip(archive, {{"big.bin", QByteArray(200000, '\0')}}));
  QByteArray bytes = qyvtest::readFile(archive);
  // Overwrites the 4-byte little-endian size field at offset from the first match of signature
  // with 1000, which is the bytes E8 03 00 00.
  auto patchSize = [&](const QByteArray& signature, int offset) {
    const qsizetype at = bytes.indexOf(signature);
    ASSERT_GE(at, 0);
    const quint32 stated = 1000;
    for (int i = 0; i < 4; ++i) bytes[at + offset + i] = char((stated >> (8 * i)) & 0xFF);
  };
  // The uncompressed size lies at offset 22 in a local file header and at offset 24 in a central
  // directory record.
  patchSize(QByteArray("PK\x03\x04", 4), 22);
  patchSize(QByteArray("PK\x01\x02", 4), 24);
  ASSERT_TRUE(qyvtest::writeFile(archive, bytes));

  const QString target = base + QStringLiteral("/t");
  QString error;
  EXPECT_FALSE(UnzipAll(archive, target, &error));
  EXPECT_FALSE(error.isEmpty());
  // The output for the entry may not exceed its stated 1000 bytes; a missing file counts as size
  // 0.
  EXPECT_LE(QFileInfo(target + QStringLiteral("/big.bin")).size(), 1000);
}
