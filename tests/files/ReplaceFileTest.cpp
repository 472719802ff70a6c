// Files replaced for the user (exports into a folder) take their place in
// one step: on a full disk the previous file stays, the disk is named, and
// nothing half written is left beside it.
#include <gtest/gtest.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "TestSupport.h"
#include "core/base/AtomicFile.h"
#include "exchange/FSManager.h"

namespace {

QStringList entries(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System); }

// The export's move into the target folder over the previous export.
void expectOldFileKept(const QString& dir, const QString& temp) {
  const QString target = dir + "/0101000200000000_202603.xml";
  ASSERT_TRUE(qyvtest::writeFile(target, "previous export"));
  TFSManager fs;
  EXPECT_FALSE(fs.MoveFile(temp, target));
  EXPECT_EQ(fs.GetLastError(), "Недостаточно места на диске для файла \"" + target + "\"");
  EXPECT_EQ(qyvtest::readFile(target), QByteArray("previous export"));
  EXPECT_TRUE(QFileInfo::exists(temp)) << "the new export is not lost either";
  EXPECT_EQ(entries(dir), QStringList{"0101000200000000_202603.xml"});
}

}  // namespace

TEST(ReplaceFile, AnExportOnAFullDiskKeepsThePreviousFile) {
  const QString temp = qyvtest::freshDir("temp") + "/0101000200000000_202603.xml";
  ASSERT_TRUE(qyvtest::writeFile(temp, QByteArray(300 << 10, 'n')));
  {
    SCOPED_TRACE("simulated");
    const QString dir = qyvtest::freshDir("target");
    qyv::SetWriteFault([](int, qint64) { return ENOSPC; });
    expectOldFileKept(dir, temp);
    qyv::SetWriteFault({});
  }
  {
    SCOPED_TRACE("a small file system");
    qyvtest::SmallDisk disk(1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.why().toStdString();
    const QString dir = disk.path() + "/Export";
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(disk.fill(64 << 10));
    expectOldFileKept(dir, temp);
  }
}

TEST(ReplaceFile, OtherFailuresKeepTheTargetAndTheirOwnText) {
  const QString dir = qyvtest::freshDir("other");
  const QString target = dir + "/out.xml";
  ASSERT_TRUE(qyvtest::writeFile(target, "previous"));
  qyv::SetWriteFault([](int, qint64) { return EIO; });
  TFSManager fs;
  EXPECT_FALSE(fs.CopyFile(dir + "/out.xml", dir + "/copy.xml"));
  qyv::SetWriteFault({});
  EXPECT_EQ(fs.GetLastError(), "Ошибка копирования файла");
  EXPECT_EQ(entries(dir), QStringList{"out.xml"});
}
