/*
 * Builds a throwaway proc and sysfs tree in a fresh directory and checks which mount points
 * RemovableDriveRoots and ExchangeTargets report. FakeSystem lays out each disk under sys/devices
 * with a removable flag and partition subdirectories. It links every disk and partition from
 * sys/dev/block by major:minor and writes a mountinfo file whose lines refer to those numbers. The
 * functions under test receive only the SystemRoots pair of directories.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <QDir>
#include <QFile>

#include "TestSupport.h"
#include "core/ExchangeTargets.h"

namespace {

// A fixture of /proc/self/mountinfo and the sysfs block-device tree.
class FakeSystem {
 public:
  // freshDir gives each fixture its own directory, so tests never see each other's disks.
  // dev/block is created up front because link() places symlinks there and does not create the
  // directory itself.
  FakeSystem() : root_(qyvtest::freshDir(QStringLiteral("sys"))) {
    roots.proc = root_ + QStringLiteral("/proc");
    roots.sys = root_ + QStringLiteral("/sys");
    QDir().mkpath(roots.sys + QStringLiteral("/dev/block"));
  }

  // A disk under devicePath (below sys/devices) with optional partitions;
  // majMin of the disk and of partition k (disk minor + k).
  void addDisk(const QString& devicePath, const QString& name, int major, int minor, bool removable,
               int partitions) {
    // The bus chain in devicePath stays in the path the major:minor link resolves to. For example,
    // sdb resolves to .../usb2/2-1/.../block/sdb and sda to .../ata1/.../block/sda.
    const QString disk = roots.sys + QStringLiteral("/devices/") + devicePath + QStringLiteral("/block/") + name;
    QDir().mkpath(disk);
    qyvtest::writeFile(disk + QStringLiteral("/removable"), removable ? "1\n" : "0\n");
    link(disk, major, minor);
    // Partitions are numbered from 1 and take consecutive minors after the disk: sdb at 8:16 with
    // one partition gives sdb1 at 8:17. With partitions = 0 the disk itself is the mounted device,
    // as with sdc.
    for (int k = 1; k <= partitions; ++k) {
      const QString part = disk + QStringLiteral("/") + partName(name, k);
      QDir().mkpath(part);
      qyvtest::writeFile(part + QStringLiteral("/partition"), QByteArray::number(k) + "\n");
      link(part, major, minor + k);
    }
  }

  // Replaces the whole mount table, so a second call discards the first.
  void setMounts(const QByteArray& mountinfo) {
    qyvtest::writeFile(roots.proc + QStringLiteral("/self/mountinfo"), mountinfo);
  }

  SystemRoots roots;

 private:
  // A name ending in a digit takes a "p" separator: mmcblk0 gives mmcblk0p1 and nvme0n1 gives
  // nvme0n1p1, while sda gives sda1.
  static QString partName(const QString& disk, int k) {
    return disk.back().isDigit() ? disk + QStringLiteral("p%1").arg(k) : disk + QString::number(k);
  }
  void link(const QString& target, int major, int minor) {
    // The link name, such as 8:17 for sdb1, is what mountinfo lines refer to. The target is made
    // relative to dev/block, so the tree resolves wherever the fixture directory lives.
    const QString at = roots.sys + QStringLiteral("/dev/block/%1:%2").arg(major).arg(minor);
    QFile::link(QDir(roots.sys + QStringLiteral("/dev/block")).relativeFilePath(target), at);
  }
  QString root_;
};

// Only id, majMin, mountPoint and source vary; parent id, root, options and fstype are fixed.
// Mount points must already be escaped as in the real file, e.g. \040 for a space.
QByteArray mountLine(int id, const char* majMin, const char* mountPoint, const char* source) {
  return QByteArray::number(id) + " 1 " + majMin + " / " + mountPoint + " rw,relatime shared:1 - vfat " +
         source + " rw\n";
}

// The expected list keeps sdb1, sdc, sdd1 and mmcblk0p1 whatever their removable flag, and drops
// sda, nvme0n1p1, proc and sdz1.
TEST(ExchangeTargets, RemovableDrivesFromMountsAndSysfs) {
  FakeSystem sys;
  sys.addDisk(QStringLiteral("pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0"), QStringLiteral("sda"), 8, 0,
              false, 2);
  // A USB stick that reports itself removable, a USB disk that does not.
  sys.addDisk(QStringLiteral("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0"),
              QStringLiteral("sdb"), 8, 16, true, 1);
  sys.addDisk(QStringLiteral("pci0000:00/0000:00:14.0/usb3/3-2/3-2:1.0/host7/target7:0:0/7:0:0:0"),
              QStringLiteral("sdc"), 8, 32, false, 0);
  sys.addDisk(QStringLiteral("pci0000:00/0000:00:1c.0/0000:05:00.0/fw0/fw0.0/host8/target8:0:0/8:0:0:0"),
              QStringLiteral("sdd"), 8, 48, false, 1);
  sys.addDisk(QStringLiteral("pci0000:00/0000:00:1d.0/mmc_host/mmc0/mmc0:0001"), QStringLiteral("mmcblk0"), 179, 0,
              false, 1);
  sys.addDisk(QStringLiteral("pci0000:00/0000:00:1e.0/nvme/nvme0"), QStringLiteral("nvme0n1"), 259, 0, false, 1);
  sys.setMounts(mountLine(20, "8:1", "/", "/dev/sda1") + mountLine(21, "8:2", "/home", "/dev/sda2") +
                mountLine(22, "0:23", "/proc", "proc") + mountLine(23, "259:1", "/data", "/dev/nvme0n1p1") +
                mountLine(30, "8:17", "/media/user/USB\\040STICK", "/dev/sdb1") +
                mountLine(31, "8:32", "/media/user/BACKUP", "/dev/sdc") +
                mountLine(32, "8:49", "/mnt/fw", "/dev/sdd1") +
                mountLine(33, "179:1", "/media/user/CARD", "/dev/mmcblk0p1") +
                mountLine(34, "8:17", "/media/user/USB\\040STICK", "/dev/sdb1") +  // mounted twice
                mountLine(35, "8:99", "/media/gone", "/dev/sdz1"));               // unknown to sysfs
  // The result is in path order, not mount order. The \040 escape is decoded to a space, the
  // twice-mounted stick appears once, and every root ends with a slash.
  const QStringList expected = {QStringLiteral("/media/user/BACKUP/"), QStringLiteral("/media/user/CARD/"),
                                QStringLiteral("/media/user/USB STICK/"), QStringLiteral("/mnt/fw/")};
  EXPECT_EQ(RemovableDriveRoots(sys.roots), expected);

  // With no folder and the flag false, the rows are the server entry, the program directory plus
  // Export/, and then the drive roots.
  const QStringList all = ExchangeTargets(QString(), QStringLiteral("/opt/qyv"), false, sys.roots);
  EXPECT_EQ(all, QStringList({QStringLiteral("Сервер обмена"), QStringLiteral("/opt/qyv/Export/")}) + expected);
}

TEST(ExchangeTargets, FolderRowAndSwitchOff) {
  FakeSystem sys;
  sys.addDisk(QStringLiteral("pci0000:00/usb1/1-1/1-1:1.0/host1/target1:0:0/1:0:0:0"), QStringLiteral("sdb"), 8, 16,
              true, 0);
  sys.setMounts(mountLine(30, "8:16", "/media/stick", "/dev/sdb"));
  // With a folder and the flag true, that folder replaces the Export row and no drives are listed,
  // although a stick is mounted.
  EXPECT_EQ(ExchangeTargets(QStringLiteral("/home/u/out/"), QStringLiteral("/opt/qyv/"), true, sys.roots),
            QStringList({QStringLiteral("Сервер обмена"), QStringLiteral("/home/u/out/")}));
  // A program directory given with a trailing slash still yields a single slash before Export/.
  EXPECT_EQ(ExchangeTargets(QString(), QStringLiteral("/opt/qyv/"), false, sys.roots),
            QStringList({QStringLiteral("Сервер обмена"), QStringLiteral("/opt/qyv/Export/"),
                         QStringLiteral("/media/stick/")}));
  // No readable mount table: only the first two rows, no failure.
  SystemRoots missing;
  // A fresh empty directory has no self/mountinfo, while sysfs is still the populated one.
  missing.proc = qyvtest::freshDir(QStringLiteral("noproc"));
  missing.sys = sys.roots.sys;
  EXPECT_EQ(ExchangeTargets(QString(), QStringLiteral("/opt/qyv/"), false, missing).size(), 2);
}

}  // namespace
