#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include "QtPrinters.h"
#include "TestSupport.h"
#include "core/Session.h"
#include "exchange/FSManager.h"
#include "platform/Cp1251.h"

namespace {

void stamp(const QString& path, const QDateTime& when) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

TEST(FSManager, FolderPathsAreMadeWithoutMovingTheCurrentFolder) {
  const QString root = qyvtest::freshDir("tree");
  ASSERT_TRUE(QDir().mkpath(root + "/a"));
  const QString cwd = QDir::currentPath();
  TFSManager fs;
  EXPECT_TRUE(fs.CreateCatalogHierarchy(root + "/a/b/c/"));
  EXPECT_TRUE(QFileInfo(root + "/a/b/c").isDir());
  EXPECT_TRUE(fs.CreateCatalogHierarchy(root + "/d/e"));  // the last part is no folder
  EXPECT_TRUE(QFileInfo(root + "/d").isDir());
  EXPECT_FALSE(QFileInfo::exists(root + "/d/e"));
  EXPECT_TRUE(fs.CreateCatalogHierarchy(root + "/f//g/"));  // a doubled separator ends the walk
  EXPECT_TRUE(QFileInfo(root + "/f").isDir());
  EXPECT_FALSE(QFileInfo::exists(root + "/f/g"));
  ASSERT_TRUE(qyvtest::writeFile(root + "/file", "x"));
  EXPECT_FALSE(fs.CreateCatalogHierarchy(root + "/file/h/"));
  EXPECT_EQ(QDir::currentPath(), cwd);
  EXPECT_TRUE(fs.GetLastError().isEmpty());
}

TEST(FSManager, BackupAndExchangeListingsCarryTheFileDates) {
  const QString dir = qyvtest::freshDir("list");
  for (const char* name : {"a_202001010000.FDK", "b.fdk", "c.txt", "x.xml", "Y.XML", "x.xml.zip"})
    ASSERT_TRUE(qyvtest::writeFile(dir + "/" + name, "x"));
  ASSERT_TRUE(QDir().mkpath(dir + "/sub.FDK"));
  const QDateTime when(QDate(2020, 3, 4), QTime(12, 5, 6));
  for (const char* name : {"a_202001010000.FDK", "b.fdk", "x.xml", "Y.XML"}) stamp(dir + "/" + name, when);
  TFSManager fs;
  EXPECT_EQ(fs.GetAllFilesBackUpDB(dir),
            QStringList({dir + "/a_202001010000.FDK=04.03.2020", dir + "/b.fdk=04.03.2020"}));
  EXPECT_EQ(fs.GetAllFiles(dir), QStringList({dir + "/Y.XML=04.03.2020 12:05:06", dir + "/x.xml=04.03.2020 12:05:06"}));
  EXPECT_TRUE(fs.GetAllFilesBackUpDB(dir + "/missing").isEmpty());
}

TEST(FSManager, ExchangeFilesByMaskSortedWithoutRegardToCase) {
  const QString dir = qyvtest::freshDir("mask");
  const QDateTime when(QDate(2024, 2, 1), QTime(9, 0, 2));
  for (const char* name : {"0101000100000000_202402.XML", "0101000100000000_202401.xml", "0101000200000000_202401.xml",
                           "0101000100000000_202401.txt", "0101000100000000_202312.xml"}) {
    ASSERT_TRUE(qyvtest::writeFile(dir + "/" + name, "x"));
    stamp(dir + "/" + name, when);
  }
  TFSManager fs;
  EXPECT_EQ(fs.GetFilesLike(dir + "/0101000100000000_2024??", 0),
            QStringList({dir + "/0101000100000000_202401.xml=01.02.2024 09:00:02",
                         dir + "/0101000100000000_202402.XML=01.02.2024 09:00:02"}));
  // A drive that is gone lists nothing, without an error.
  EXPECT_TRUE(fs.GetFilesLike(dir + "/gone/0101000100000000_2024??", 0).isEmpty());
}

TEST(FSManager, TreasuryFilesOfTheNextMonthsReportDate) {
  const QString dir = qyvtest::freshDir("fk");
  auto put = [&](const char* name, const QString& text) {
    ASSERT_TRUE(qyvtest::writeFile(dir + "/" + name, qyv::toCp1251(text)));
  };
  put("a.txt", "ФК|1\r\nРДТ=01.02.2024|x\r\n");
  put("b.txt", "РДТ=01.01.2024\r\n");                        // the period itself
  put("c.txt", "РДТ=01.12.2014\r\nРДТ=01.02.2024\r\n");      // a first date before 2015
  put("d.TXT", "РДТ=01.01.2024\r\nстрока\r\nРДТ=01.02.2024\r\n");  // a later line matches
  put("e.txt", "РДТ=3x.02.2024\r\n");                        // no date: only this file is left out
  put("f.xml", "РДТ=01.02.2024\r\n");
  put("g.txt", "РДТ 01.02.2024\r\n");                        // no "="
  TSession session;
  session.MonthStr = "01";
  session.YearStr = "2024";
  gSession = &session;
  TFSManager fs;
  EXPECT_EQ(fs.GetFilesLike(dir + "/", 1), QStringList({dir + "/a.txt_01.02.2024", dir + "/d.TXT_01.02.2024"}));
  session.MonthStr = "12";
  session.YearStr = "2023";
  EXPECT_EQ(fs.GetFilesLike(dir + "/", 1), QStringList({dir + "/b.txt_01.01.2024", dir + "/d.TXT_01.01.2024"}));
  gSession = nullptr;
}

TEST(FSManager, CopyAndMoveReplaceTheTargetAndKeepTheFileTime) {
  const QString dir = qyvtest::freshDir("copy");
  const QString src = dir + "/src.xml";
  const QString dst = dir + "/out/dst.xml";
  ASSERT_TRUE(qyvtest::writeFile(src, "new"));
  const QDateTime when(QDate(2023, 11, 30), QTime(23, 59, 58));
  stamp(src, when);
  ASSERT_TRUE(qyvtest::writeFile(dst, "old"));
  ASSERT_TRUE(QFile::setPermissions(dst, QFileDevice::ReadOwner));
  TFSManager fs;
  ASSERT_TRUE(fs.CopyFile(src, dst)) << fs.GetLastError().toStdString();
  EXPECT_EQ(qyvtest::readFile(dst), QByteArray("new"));
  EXPECT_EQ(QFileInfo(dst).lastModified(), when);
  EXPECT_TRUE(QFileInfo::exists(src));
  ASSERT_TRUE(QFile::setPermissions(dst, QFileDevice::ReadOwner));
  ASSERT_TRUE(fs.MoveFile(src, dst)) << fs.GetLastError().toStdString();
  EXPECT_FALSE(QFileInfo::exists(src));
  EXPECT_EQ(qyvtest::readFile(dst), QByteArray("new"));
  EXPECT_EQ(QFileInfo(dst).lastModified(), when);

  EXPECT_FALSE(fs.MoveFile(dir + "/none.xml", dir + "/n.xml"));
  EXPECT_EQ(fs.GetLastError(), QStringLiteral("Ошибка копирования файла"));
  ASSERT_TRUE(QDir().mkpath(dir + "/busy/inside"));  // a folder in the target's place
  EXPECT_FALSE(fs.CopyFile(dst, dir + "/busy"));
  EXPECT_EQ(fs.GetLastError(), QStringLiteral("Ошибка удаления файла во временном каталоге"));
  EXPECT_TRUE(QFileInfo::exists(dst));
}

TEST(FSManager, DriveAnswersWhenItsFolderCanBeQueried) {
  const QString dir = qyvtest::freshDir("drive");
  ASSERT_TRUE(qyvtest::writeFile(dir + "/file", "x"));
  TFSManager fs;
  EXPECT_TRUE(fs.FloppyReady(dir));
  EXPECT_FALSE(fs.FloppyReady(dir + "/file"));
  EXPECT_FALSE(fs.FloppyReady(dir + "/gone"));
}

// A mount table and the sysfs entries of one USB stick, as the kernel shows them.
class FakeVolumes {
 public:
  FakeVolumes() {
    const QString root = qyvtest::freshDir("vol");
    roots.proc = root + "/proc";
    roots.sys = root + "/sys";
    const QString disk = roots.sys + "/devices/pci0000:00/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
    qyvtest::writeFile(disk + "/removable", "1\n");
    qyvtest::writeFile(disk + "/sdb1/partition", "1\n");
    QDir().mkpath(roots.sys + "/dev/block");
    QFile::link(disk + "/sdb1", roots.sys + "/dev/block/8:17");
    mount(false);
  }
  void mount(bool stick) {
    QByteArray table = "20 1 259:1 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p1 rw\n";
    if (stick) table += "31 20 8:17 / /media/user/STICK\\0401 rw,relatime shared:9 - vfat /dev/sdb1 rw\n";
    qyvtest::writeFile(roots.proc + "/self/mountinfo", table);
  }
  SystemRoots roots;
};

TEST(VolumeWatcher, SignalsWhenARemovableDriveComesAndGoes) {
  FakeVolumes volumes;
  TVolumeWatcher watcher(volumes.roots, 20);
  QSignalSpy changed(&watcher, &TVolumeWatcher::volumesChanged);
  EXPECT_TRUE(watcher.Drives().isEmpty());
  volumes.mount(true);
  ASSERT_TRUE(changed.wait(10000));
  EXPECT_EQ(watcher.Drives(), QStringList({"/media/user/STICK 1/"}));
  volumes.mount(false);
  ASSERT_TRUE(changed.wait(10000));
  EXPECT_TRUE(watcher.Drives().isEmpty());
  EXPECT_EQ(changed.count(), 2);
}

}  // namespace
