// The Treasury files of the shipped forms, written by the program's own
// export with the shipped template, against the files kept as the expected
// result.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "QtPrinters.h"
#include "ShippedDatabase.h"
#include "ShippedFkData.h"
#include "core/base/AppPath.h"
#include "exchange/ExportFK.h"
#include "platform/Cp1251.h"
#include "platform/TempDir.h"

namespace {

using qyv::Variant;
using shippedfk::kOrg;

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ShippedFk : public qyvtest::ShippedDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShippedDatabaseTest::SetUp());
    shippedfk::SetSession(env.session);
    org.Id = kOrg;
    org.OrgType = 0;  // every form of the set
    shippedfk::Seed(env.dm);
    shippedfk::StoreReports(env.dm, Variant::dayNumberOf(env.session.GetPeriod()));
  }

  TOrganizationEntity org;
};

TEST_F(ShippedFk, GoldenFilesOfTheShippedForms) {
  QString error;
  const QStringList names = ExportFK(org, &error);
  ASSERT_EQ(error, QString());
  ASSERT_EQ(names, QStringList({"0503127M01.TXT", "0503737M01.TXT", "0503169M01.TXT", "0503769M01.TXT"}));
  for (const QString& name : names) {
    const QByteArray made = readFile(qyv::privateTempDir() + name);
    const QByteArray expected = readFile(QStringLiteral(QYV_FIXTURE_DIR "/") + name);
    EXPECT_EQ(qyv::fromCp1251(made), qyv::fromCp1251(expected)) << name.toStdString();
  }

  // with the setting on, the line of last year's figures is written too
  env.session.ExportFK_0503769_1214_otd = true;
  ASSERT_EQ(ExportFK(org, &error).size(), 4);
  const QString f769 = qyv::fromCp1251(readFile(qyv::privateTempDir() + "0503769M01.TXT"));
  EXPECT_TRUE(f769.contains(QStringLiteral("2|020631000|131|0|0|0|0|0|0|0|0|0|9.00|0|0|\r\n"))) << f769.toStdString();
}

}  // namespace
