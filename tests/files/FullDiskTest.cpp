// The three files the program writes for the user onto a disk that is full
// (a small file system of the test's own): the export into a folder, the
// consolidated table in Export/, the backup of the database update asked for
// in the menu. Each says which file did not fit on the full disk, the file
// written before stays as it was, and nothing half written is left.
#include <QDir>
#include <QFile>
#include <QPushButton>

#include "ModalSteps.h"
#include "TestSupport.h"
#include "TotalFixture.h"
#include "core/UpdInst.h"
#include "exchange/ExportControl.h"
#include "exchange/FSManager.h"
#include "exchange/HTTPManager.h"
#include "exchange/XMLManager.h"
#include "reports/TableParameters.h"

using namespace totaltest;

namespace {

const QString kCellsTable = QStringLiteral("s_05901_001_Ячейки по учреждениям.xls");
const QByteArray kPrevious = "the file written before";

// A process-wide object of the export for the scope.
template <class T>
struct Owned {
  T*& global;
  explicit Owned(T*& g) : global(g) { global = new T; }
  ~Owned() {
    delete global;
    global = nullptr;
  }
};

QStringList entries(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System); }

class FullDisk : public TotalDb {
 protected:
  void SetUp() override {
    TotalDb::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(QFile::copy(QStringLiteral(QYV_TABLE_FIXTURES "/") + kCellsTable, templates + kCellsTable));
    disk = std::make_unique<qyvtest::SmallDisk>(2 << 20);
    if (!disk->mounted()) GTEST_SKIP() << disk->why().toStdString();
  }
  void TearDown() override {
    disk.reset();
    TotalDb::TearDown();
  }
  // A folder on the small disk holding the file written before.
  QString folderWithPrevious(const QString& name, const QString& file) {
    const QString dir = disk->path() + QLatin1Char('/') + name;
    EXPECT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(qyvtest::writeFile(dir + QLatin1Char('/') + file, kPrevious));
    return dir;
  }
  std::unique_ptr<qyvtest::SmallDisk> disk;
};

}  // namespace

TEST_F(FullDisk, AnExportIntoAFolderKeepsTheExportBefore) {
  const Owned<TUtils> utils(gUtils);
  const Owned<TXMLManager> xml(gXMLManager);
  const Owned<TFSManager> fs(gFSManager);
  const Owned<THTTPManager> http(gHTTPManager);
  // The file an export of the session's institution writes, from one made
  // while there is room.
  const QString probe = qyvtest::freshDir(QStringLiteral("probe")) + QLatin1Char('/');
  {
    TExportControl exporter;
    ASSERT_TRUE(exporter.ExecuteExport(probe, false, kOrg, EXPORT_XML)) << exporter.GetLastError().toStdString();
  }
  const QStringList made = entries(probe);
  ASSERT_EQ(made.size(), 1);
  const QString dir = folderWithPrevious(QStringLiteral("export"), made[0]);
  ASSERT_TRUE(disk->fill());
  TExportControl exporter;
  EXPECT_FALSE(exporter.ExecuteExport(dir + QLatin1Char('/'), false, kOrg, EXPORT_XML));
  EXPECT_EQ(exporter.GetLastError(), QStringLiteral("Недостаточно места на диске для файла \"%1/%2\"").arg(dir, made[0]));
  EXPECT_EQ(qyvtest::readFile(dir + QLatin1Char('/') + made[0]), kPrevious);
  EXPECT_EQ(entries(dir), made);
}

TEST_F(FullDisk, TheConsolidatedTableKeepsTheTableBefore) {
  storeCells();
  // Export/ of the program folder lies on the small disk.
  const QString dir = folderWithPrevious(QStringLiteral("Export"), kCellsTable);
  const QString exportDir = env.dir + QStringLiteral("/program/Export");
  QDir(exportDir).removeRecursively();
  ASSERT_TRUE(QFile::link(dir, exportDir));
  ASSERT_TRUE(disk->fill());
  ModalSteps steps;
  steps.then(QStringLiteral("frmTableParameters"), [](QWidget* w) {
    auto* d = static_cast<TfrmTableParameters*>(w);
    d->cbTableType->setCurrentRow(static_cast<int>(d->TablesList.indexOf(kCellsTable)));
    w->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
  });
  TfrmTableParameters dlg;
  dlg.exec();
  EXPECT_EQ(steps.seen(), QStringList{QStringLiteral("frmTableParameters")});
  EXPECT_EQ(dlg.OutputFileName, QString());
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dialogs.messages[0].text,
            QStringLiteral("Недостаточно места на диске для файла \"%1/s_05901_001_Ячейки по учреждениям (2).xls\"")
                .arg(exportDir));
  EXPECT_EQ(env.dialogs.messages[0].caption, QStringLiteral("Ошибка"));
  EXPECT_EQ(qyvtest::readFile(dir + QLatin1Char('/') + kCellsTable), kPrevious);
  EXPECT_EQ(entries(dir), QStringList{kCellsTable});
}

TEST_F(FullDisk, TheBackupOfAnUpdateKeepsTheBackupBefore) {
  const QString dir = folderWithPrevious(QStringLiteral("BACKUP"), QStringLiteral("qyv_202401010000.FDK"));
  env.session.BackupDir = dir + QLatin1Char('/');
  env.session.PeriodBackUp = 0;
  const QString version = env.dm.SetDBVersion(QString());
  ASSERT_TRUE(disk->fill());
  // The menu's update with a backup first, as its window asks for it.
  TUpdInst u;
  EXPECT_FALSE(u.UpdateDB(true, true, false));
  const QString error = u.GetLastError();
  EXPECT_TRUE(error.startsWith(QStringLiteral("Обновление базы данных не завершено, ошибка на шаге \"Создание архива\":"
                                              "\rНедостаточно места на диске для файла \"%1/qyv_")
                                   .arg(dir)))
      << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral(".FDK\"\r\rПодробности: "))) << error.toStdString();
  EXPECT_EQ(qyvtest::readFile(dir + QStringLiteral("/qyv_202401010000.FDK")), kPrevious);
  EXPECT_EQ(entries(dir), QStringList{QStringLiteral("qyv_202401010000.FDK")});
  // The database is as it was and still works.
  EXPECT_EQ(env.dm.SetDBVersion(QString()), version);
  EXPECT_GT(env.dm.Organizations_GetIdByCode(QStringLiteral("0101000100000000")), 0) << env.dm.GetLastError().toStdString();
}
