// Backup and restore through the embedded engine's service manager.
#include <gtest/gtest.h>

#include <QFile>

#include "DbFixture.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "platform/fb/Error.h"
#include "platform/fb/Services.h"

using namespace qyv::fb;

namespace {

TEST(Services, BackupAndRestoreRoundTripWithVerboseLines) {
  const QString src = dbtest::createDatabase(QStringLiteral("svc"), QString::fromUtf8(
      "CREATE TABLE R (ID INTEGER, NAME VARCHAR(30));\nINSERT INTO R VALUES (1, 'Бюджетное');\n"));
  const QString dir = qyvtest::freshDir(QStringLiteral("backup"));
  const QString backup = dir + QStringLiteral("/svc_201501311200.FDK");
  QStringList lines;
  backupDatabase(src, backup, ServiceLogin{}, [&](const QString& l) { lines << l; });
  EXPECT_TRUE(QFile::exists(backup));
  EXPECT_GT(lines.size(), 5);
  EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QLatin1String("R"))) << qPrintable(lines.join(QLatin1Char('\n')));

  // Restore over the database (replace), then into a new file.
  {
    Database db;
    db.setDatabaseName(src);
    db.open();
    dbtest::exec(db, QStringLiteral("DELETE FROM R"));
  }
  lines.clear();
  restoreDatabase(backup, src, true, ServiceLogin{}, [&](const QString& l) { lines << l; });
  EXPECT_GT(lines.size(), 5);
  const QString copy = dir + QStringLiteral("/copy.fdb");
  restoreDatabase(backup, copy, false, ServiceLogin{}, nullptr);
  for (const QString& path : {src, copy}) {
    Database db;
    db.setDatabaseName(path);
    db.open();
    EXPECT_EQ(dbtest::scalar(db, QStringLiteral("SELECT NAME FROM R")), QString::fromUtf8("Бюджетное")) << qPrintable(path);
  }
  // Without replace an existing database is kept and the service says why.
  try {
    restoreDatabase(backup, copy, false, ServiceLogin{}, nullptr);
    FAIL() << "restored over an existing database";
  } catch (const Error& e) {
    EXPECT_FALSE(e.message().isEmpty());
  }
}

TEST(Services, FailuresCarryTheServiceText) {
  const QString dir = qyvtest::freshDir(QStringLiteral("svcfail"));
  ASSERT_TRUE(qyvtest::writeFile(dir + QStringLiteral("/file"), "x"));
  // A backup into a "folder" that is a file, and of a database that is not there.
  EXPECT_THROW(backupDatabase(dir + QStringLiteral("/missing.fdb"), dir + QStringLiteral("/b.FDK"), ServiceLogin{}, nullptr),
               Error);
  const QString src = dbtest::createDatabase(QStringLiteral("svcfail2"));
  try {
    backupDatabase(src, dir + QStringLiteral("/file/b.FDK"), ServiceLogin{}, nullptr);
    FAIL() << "backup into a file's folder";
  } catch (const Error& e) {
    EXPECT_FALSE(e.message().isEmpty());
  }
  EXPECT_THROW(restoreDatabase(dir + QStringLiteral("/file"), dir + QStringLiteral("/r.fdb"), true, ServiceLogin{}, nullptr),
               Error);
}

}  // namespace
