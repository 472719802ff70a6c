#pragma once
// A test over a copy of the shipped database (made once per build by the
// program's creation, see tests/schema/SchemaFixture.h) with the program
// named in the build's program folder, so that the forms are read from its
// TEMPLATES/; the program's name is put back after the test. A derived
// fixture calls SetUp first:
//   void SetUp() override { ASSERT_NO_FATAL_FAILURE(ShippedDatabaseTest::SetUp()); ... }
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "FbServer.h"
#include "SchemaFixture.h"
#include "core/base/AppPath.h"

namespace qyvtest {

class ShippedDatabaseTest : public ::testing::Test {
 protected:
  explicit ShippedDatabaseTest(schematest::Configuration config = schematest::Configuration::Shipped)
      : config_(config) {}

  void SetUp() override {
    previousExe_ = gAppExeName;
    QString error;
    ASSERT_TRUE(env.openCopy(&error, config_)) << error.toStdString();
    gAppExeName = QStringLiteral(QYV_PROGRAM_DIR "/qyv");
    env.session.TemplatesDir = QStringLiteral("TEMPLATES/");
  }
  void TearDown() override { gAppExeName = previousExe_; }

  // Names the program in a folder of the test's own in place of the build's
  // and returns its TEMPLATES/ folder (made, empty).
  QString ownProgramFolder() {
    const QString program = env.dir + QStringLiteral("/program");
    const QString templates = program + QStringLiteral("/TEMPLATES/");
    QDir().mkpath(templates);
    gAppExeName = program + QStringLiteral("/qyv");
    return templates;
  }

  // The session in report set `set`, March 2024.
  void useSetInMarch2024(qint64 set) {
    env.session.ReportSetId = set;
    env.session.MonthStr = QStringLiteral("03");
    env.session.YearStr = QStringLiteral("2024");
  }

  // Starts `server` and moves the copy into it as `file`: the data module is
  // connected to it there.
  void moveIntoServer(FbServer& server, const QString& file) {
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    const QString copy = env.database();
    ASSERT_TRUE(env.dm.DisconnectDB());
    ASSERT_TRUE(QFile::copy(copy, server.folder() + QLatin1Char('/') + file));
    env.dm.IBDatabaseMain.setDatabaseName(server.databaseName(file));
    env.dm.SetDBAdminPassword(server.password());
    ASSERT_TRUE(env.dm.ConnectDB()) << env.dm.GetLastError().toStdString();
    ASSERT_FALSE(env.dm.IsFBEmbedded());
  }

  schematest::Env env;

 private:
  schematest::Configuration config_;
  QString previousExe_;
};

}  // namespace qyvtest
