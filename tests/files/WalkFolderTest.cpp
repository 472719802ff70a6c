/*
 * Exercises WalkFolder, which visits a folder tree and reports each match relative to the root
 * through a callback. Also exercises GetFileDateTime, which reads a file's modification time as a
 * day number. A shared tree mixes names that differ in case and dots, and it holds a symbolic link
 * to a folder. The tests show how masks select files and which folders get entered, that a folder
 * is reported before its contents, and that a missing root reports nothing. Times are set with
 * utime and read back in two-second steps.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include "TestSupport.h"
#include "core/base/FileUtils.h"

namespace {

// A tree with files and folders whose names differ in case and dots, and a
// link to a folder that must not be entered.
QString makeTree() {
  const QString root = qyvtest::freshDir(QStringLiteral("walk"));
  for (const char* f : {"README", "a.txt", "B.TXT", "notes.txt.bak", "sub/file.xml", "sub/c.txt",
                        "sub/deep/d.TXT", "docs.txt/e.txt", "docs.txt/f.xml"})
    qyvtest::writeFile(root + QLatin1Char('/') + QLatin1String(f), "x");
  // The link points at sub. The expectations below show linked/ reported as a folder, but its
  // contents are never listed.
  QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/linked"));
  return root;
}

// Collects every reported name in visiting order. rel selects the folder walked under root and is
// also kept as the prefix of each name; folders come back with a trailing "/".
QStringList walk(const QString& root, const QString& mask, bool includeFolders, const QString& rel = QString()) {
  QStringList seen;
  WalkFolder(root + QLatin1Char('/'), rel, mask, [&](const QString& s) { seen << s; }, includeFolders);
  return seen;
}

QStringList sorted(QStringList l) {
  l.sort();
  return l;
}

}  // namespace

TEST(WalkFolder, MasksApplyToFilesAndFolders) {
  const QString root = makeTree();
  // The mask is matched without regard to case, and "*.*" also matches names without a dot, such
  // as README. With "*.TXT", docs.txt is entered because its own name matches, while sub and
  // sub/deep are skipped.
  struct Case {
    QString mask;
    bool folders;
    // The expected names, sorted, because only the set of names is compared here, not the walk
    // order.
    QStringList expected;
  } cases[] = {
      {QStringLiteral("*.*"), false,
       {"B.TXT", "README", "a.txt", "docs.txt/e.txt", "docs.txt/f.xml", "notes.txt.bak", "sub/c.txt",
        "sub/deep/d.TXT", "sub/file.xml"}},
      {QStringLiteral("*.*"), true,
       {"B.TXT", "README", "a.txt", "docs.txt/", "docs.txt/e.txt", "docs.txt/f.xml", "linked/", "notes.txt.bak",
        "sub/", "sub/c.txt", "sub/deep/", "sub/deep/d.TXT", "sub/file.xml"}},
      // Only folders whose names match are entered.
      {QStringLiteral("*.TXT"), false, {"B.TXT", "a.txt", "docs.txt/e.txt"}},
      {QStringLiteral("?.txt"), true, {"B.TXT", "a.txt"}},
      {QStringLiteral("readme"), false, {"README"}},
      {QStringLiteral("*"), false,
       {"B.TXT", "README", "a.txt", "docs.txt/e.txt", "docs.txt/f.xml", "notes.txt.bak", "sub/c.txt",
        "sub/deep/d.TXT", "sub/file.xml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask.toStdString() + (c.folders ? " with folders" : ""));
    EXPECT_EQ(sorted(walk(root, c.mask, c.folders)), c.expected);
  }
}

TEST(WalkFolder, FolderComesBeforeItsContentsAndRelPathIsKept) {
  const QString root = makeTree();
  const QStringList all = walk(root, QStringLiteral("*.*"), true);
  // Only order is checked here: a folder's entry must come before the files found inside it.
  EXPECT_LT(all.indexOf(QStringLiteral("sub/")), all.indexOf(QStringLiteral("sub/file.xml")));
  EXPECT_LT(all.indexOf(QStringLiteral("sub/deep/")), all.indexOf(QStringLiteral("sub/deep/d.TXT")));
  // Walking from rel "sub/" limits the walk to that folder, yet "sub/" stays in every reported
  // name.
  EXPECT_EQ(sorted(walk(root, QStringLiteral("*.*"), false, QStringLiteral("sub/"))),
            QStringList({"sub/c.txt", "sub/deep/d.TXT", "sub/file.xml"}));
}

TEST(WalkFolder, MissingOrFileRootCallsNothing) {
  const QString root = makeTree();
  // A root that does not exist and a root that is a plain file both produce no callback at all.
  EXPECT_TRUE(walk(root + QStringLiteral("/nothing"), QStringLiteral("*.*"), true).isEmpty());
  EXPECT_TRUE(walk(root + QStringLiteral("/README"), QStringLiteral("*.*"), true).isEmpty());
}

TEST(GetFileDateTime, LocalTimeInTwoSecondSteps) {
  const QString path = qyvtest::freshDir(QStringLiteral("date")) + QStringLiteral("/f.txt");
  ASSERT_TRUE(qyvtest::writeFile(path, "x"));
  struct Case {
    // Each second maps to the even second at or below it: 3 gives 2 and 59 gives 58, while 2 and 0
    // stay as they are.
    int second, expected;
  } cases[] = {{3, 2}, {2, 2}, {59, 58}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    // The time is built in local time, so the day number read back is expected in local time too.
    const QDateTime when(QDate(2024, 3, 15), QTime(12, 0, c.second), Qt::LocalTime);
    // utime sets the access and modification times to the same instant.
    struct utimbuf times = {time_t(when.toSecsSinceEpoch()), time_t(when.toSecsSinceEpoch())};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    bool ok = false;
    const double got = GetFileDateTime(path, &ok);
    ASSERT_TRUE(ok);
    // 15.03.2024 is day 45366 counted from 30.12.1899.
    const double expected = 45366.0 + (12 * 3600 + c.expected) / 86400.0;
    // A tolerance of 1e-7 day is under 9 ms, far smaller than the two-second step.
    EXPECT_NEAR(got, expected, 1e-7);
  }
}

TEST(GetFileDateTime, UnreadableFileFails) {
  const QString dir = qyvtest::freshDir(QStringLiteral("date"));
  bool ok = true;
  QString error;
  // On failure, the value is 0.0, ok is cleared from its starting true, and an error text is
  // supplied.
  EXPECT_EQ(GetFileDateTime(dir + QStringLiteral("/missing"), &ok, &error), 0.0);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.isEmpty());
}
