#pragma once
// The shipped forms' world of the consolidation tests: a copy of the shipped
// database, the program folder's templates, report set 1 in March 2024, and
// a superior body (801) with a budget (802) and an autonomous (803)
// institution below it.
#include <gtest/gtest.h>

#include "ShippedDatabase.h"
#include "core/ShippedForms.h"

namespace shippedtree {

constexpr qint64 kForm737 = ShippedForms::Form0503737, kShippedSet = 1;
constexpr qint64 kBody = 801, kBudget = 802, kAutonomous = 803;

class ShippedTree : public qyvtest::ShippedDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShippedDatabaseTest::SetUp());
    useSetInMarch2024(kShippedSet);
    for (const auto& [id, code, type] : std::initializer_list<std::tuple<qint64, const char*, int>>{
             {kBody, "0303000000000000", 2}, {kBudget, "0303000100000000", 2}, {kAutonomous, "0303000200000000", 3}})
      ASSERT_TRUE(env.dm.ExecStatement(
          QStringLiteral("INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (:ID, :CODE, :NAME, :T)"),
          {{"ID", id}, {"CODE", QString::fromLatin1(code)}, {"NAME", QStringLiteral("Учреждение %1").arg(id)},
           {"T", type}}))
          << env.dm.GetLastError().toStdString();
  }
};

}  // namespace shippedtree
