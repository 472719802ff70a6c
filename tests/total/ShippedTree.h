#pragma once
// The shipped forms' world of the consolidation tests: a copy of the shipped
// database, the program folder's templates, report set 1 in March 2024, and
// a superior body (801) with a budget (802) and an autonomous (803)
// institution below it.
#include <gtest/gtest.h>

#include "SchemaFixture.h"
#include "core/base/AppPath.h"

namespace shippedtree {

constexpr qint64 kForm737 = 55, kShippedSet = 1;
constexpr qint64 kBody = 801, kBudget = 802, kAutonomous = 803;

class ShippedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(env.openCopy(&error)) << error.toStdString();
    previousExe_ = gAppExeName;
    gAppExeName = QStringLiteral(QYV_PROGRAM_DIR "/qyv");
    env.session.TemplatesDir = QStringLiteral("TEMPLATES/");
    env.session.ReportSetId = kShippedSet;
    env.session.MonthStr = QStringLiteral("03");
    env.session.YearStr = QStringLiteral("2024");
    for (const auto& [id, code, type] : std::initializer_list<std::tuple<qint64, const char*, int>>{
             {kBody, "0303000000000000", 2}, {kBudget, "0303000100000000", 2}, {kAutonomous, "0303000200000000", 3}})
      ASSERT_TRUE(env.dm.ExecStatement(
          QStringLiteral("INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (:ID, :CODE, :NAME, :T)"),
          {{"ID", id}, {"CODE", QString::fromLatin1(code)}, {"NAME", QStringLiteral("Учреждение %1").arg(id)},
           {"T", type}}))
          << env.dm.GetLastError().toStdString();
  }
  void TearDown() override { gAppExeName = previousExe_; }

  schematest::Env env;

 private:
  QString previousExe_;
};

}  // namespace shippedtree
