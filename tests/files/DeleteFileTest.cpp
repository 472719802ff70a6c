/*
 * Tests DeleteFileForced on real files in fresh folders. A read-only file is made writable and
 * removed. A symbolic link to a folder is removed while the folder's contents stay. Each failing
 * case returns false and leaves the matching errno.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "TestSupport.h"
#include "core/base/FileUtils.h"

namespace {
// Converts a path to the local 8-bit encoding that the POSIX calls below expect.
QByteArray n(const QString& s) { return QFile::encodeName(s); }
}  // namespace

TEST(DeleteFileForced, ReadOnlyFileIsMadeWritableAndRemoved) {
  const QString dir = qyvtest::freshDir(QStringLiteral("del"));
  const QString path = dir + QStringLiteral("/ro.txt");
  const QString twin = dir + QStringLiteral("/twin.txt");
  ASSERT_TRUE(qyvtest::writeFile(path, "x"));
  // Mode 0444 takes away write permission from everyone, so removal has to change the mode first.
  ASSERT_EQ(::chmod(n(path).constData(), 0444), 0);
  // A hard link shares the inode, so it shows the mode the routine left behind.
  ASSERT_EQ(::link(n(path).constData(), n(twin).constData()), 0);

  EXPECT_TRUE(DeleteFileForced(path));
  EXPECT_FALSE(QFileInfo::exists(path));
  struct stat st;
  ASSERT_EQ(::stat(n(twin).constData(), &st), 0);
  // The owner-write bit on the twin shows that the routine added write permission before unlinking
  // the name.
  EXPECT_TRUE(st.st_mode & S_IWUSR);
}

TEST(DeleteFileForced, LinkToFolderIsRemovedAndTargetSurvives) {
  const QString dir = qyvtest::freshDir(QStringLiteral("del"));
  const QString target = dir + QStringLiteral("/target");
  ASSERT_TRUE(qyvtest::writeFile(target + QStringLiteral("/keep.txt"), "keep"));
  const QString link = dir + QStringLiteral("/link");
  ASSERT_TRUE(QFile::link(target, link));

  EXPECT_TRUE(DeleteFileForced(link));
  // Both checks are needed. exists() follows the link, while isSymLink() looks at the link itself.
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(link));
  EXPECT_EQ(qyvtest::readFile(target + QStringLiteral("/keep.txt")), QByteArray("keep"));
}

TEST(DeleteFileForced, FailuresKeepTheErrorCode) {
  const QString dir = qyvtest::freshDir(QStringLiteral("del"));
  ASSERT_TRUE(qyvtest::writeFile(dir + QStringLiteral("/folder/inner.txt"), "x"));
  ASSERT_TRUE(qyvtest::writeFile(dir + QStringLiteral("/file"), "x"));
  struct Case {
    QString path;
    int error;
  } cases[] = {
      {dir + QStringLiteral("/missing"), ENOENT},
      // A folder where a file is expected is never removed.
      {dir + QStringLiteral("/folder"), EISDIR},
      // A file where a folder is expected.
      {dir + QStringLiteral("/file/inner"), ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // errno is cleared first, so a value left over from an earlier call cannot pass the check.
    errno = 0;
    EXPECT_FALSE(DeleteFileForced(c.path));
    EXPECT_EQ(errno, c.error);
  }
  // The EISDIR case left the folder and its contents in place.
  EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/folder/inner.txt")));
  EXPECT_EQ(ENOENT, 2);  // callers compare with the system's "file not found" code 2
}
