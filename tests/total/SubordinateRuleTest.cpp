// Which institutions count as subordinates is one rule (core/OrgCodes.h).
// Every user of it, run over one small tree, takes exactly the institutions
// the rule names: the mask of the consolidation statements, the rule's SQL
// form, the sums, the breakdown, the consolidated table, the import's test
// and the pickers. A change of the rule in its one place is a change of all.
#include <QRegularExpression>

#include <map>
#include <set>

#include "TotalFixture.h"
#include "core/OrgCodes.h"
#include "reports/TemplateMeta.h"

using namespace totaltest;

namespace {

constexpr qint64 kOtherTop = 800;  // a top body of another branch: nobody's subordinate here

class SubordinateRule : public TotalDb {
 protected:
  void SetUp() override {
    TotalDb::SetUp();
    exec(QStringLiteral("INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (:ID, '0201000000000000', "
                        "'Другое', 2)"),
         {{"ID", kOtherTop}});
    for (const QString& r : rows(QStringLiteral("SELECT ID, ORGCODE FROM ORGANIZATIONS"))) {
      const QStringList f = r.split(QLatin1Char('|'));
      codes[f[0].toLongLong()] = f[1];
    }
  }

  // The institutions the rule puts below the body.
  std::set<qint64> byRule(qint64 body) const {
    std::set<qint64> out;
    for (const auto& [id, code] : codes)
      if (OrganizationIsSubordinate(code, codes.at(body))) out.insert(id);
    return out;
  }
  std::set<qint64> ids(const QString& sql) {
    std::set<qint64> out;
    for (const QString& r : rows(sql)) out.insert(r.section(QLatin1Char('|'), 0, 0).toLongLong());
    return out;
  }
  // The institutions of a browse's rows, by their codes.
  std::set<qint64> listed(qyv::fb::DataSource* src) {
    std::set<qint64> out;
    qyv::fb::Dataset& ds = *src->dataSet();
    EXPECT_TRUE(ds.active()) << env.dm.GetLastError().toStdString();
    for (ds.first(); ds.active() && !ds.eof(); ds.next())
      for (const auto& [id, code] : codes)
        if (code == ds.fieldByName(QStringLiteral("ORGCODE")).asString()) out.insert(id);
    return out;
  }

  std::map<qint64, QString> codes;
};

}  // namespace

TEST_F(SubordinateRule, EveryUserTakesTheInstitutionsTheRuleNames) {
  // the rule itself, on the tree: the body 501 has 601, 611 and 602 below it
  EXPECT_EQ(byRule(kOrg), (std::set<qint64>{kSub1, kSub11, kSub2}));
  EXPECT_EQ(byRule(kAbove), (std::set<qint64>{kOrg, kSub1, kSub11, kSub2, kSibling}));
  EXPECT_TRUE(byRule(kSub11).empty());
  EXPECT_TRUE(OrganizationIsLowest(codes[kSub11]));

  for (const auto& [body, code] : codes) {
    SCOPED_TRACE(code.toStdString());
    const std::set<qint64> below = byRule(body);

    // the mask the consolidation statements, the breakdown and the table are given
    const QString mask = env.dm.Organizations_GetSubordinatesMask(body);
    EXPECT_EQ(mask.isEmpty(), below.empty());
    if (!mask.isEmpty())
      EXPECT_EQ(ids(QStringLiteral("SELECT ID FROM ORGANIZATIONS WHERE ORGCODE LIKE '%1' AND ID <> %2").arg(mask).arg(body)),
                below);

    // the rule's SQL form, as the statements use it for a body found in a row
    EXPECT_EQ(ids(QStringLiteral("SELECT S.ID FROM ORGANIZATIONS S JOIN ORGANIZATIONS B ON B.ID = %1 WHERE S.ID <> B.ID "
                                 "AND S.ORGCODE LIKE %2")
                      .arg(body)
                      .arg(OrganizationMaskSql(QStringLiteral("B.ORGCODE")))),
              below);

    // the import takes an institution's reports by the same test
    for (const auto& [other, otherCode] : codes)
      EXPECT_EQ(OrganizationIsSubordinate(otherCode, code), below.count(other) == 1) << otherCode.toStdString();

    // the pickers: the direct subordinates (a leaf's list holds the leaf), and
    // of them the ones that may consolidate
    std::set<qint64> direct, consolidating;
    if (OrganizationIsLowest(code)) direct.insert(body);
    for (qint64 id : below)
      if (OrganizationHigherCode(codes[id]) == code) {
        direct.insert(id);
        if (!OrganizationIsLowest(codes[id])) consolidating.insert(id);
      }
    const QString level = OrganizationsWhereLevel(code, false);
    EXPECT_EQ(ids(QStringLiteral("SELECT ID FROM ORGANIZATIONS WHERE ") + level), direct);
    EXPECT_EQ(ids(QStringLiteral("SELECT ID FROM ORGANIZATIONS WHERE ") + level + QStringLiteral(" AND ") +
                  OrganizationNotLowestSql(QStringLiteral("ORGCODE"))),
              consolidating);
  }
}

TEST_F(SubordinateRule, TheSumsTheBreakdownAndTheTableTakeTheRulesInstitutions) {
  storeCells();
  QString error;
  ASSERT_TRUE(SyncTemplateMeta(1, 1, 0, false, {2, 1, 2}, env.session.GetPeriod(), kCells, &error))
      << error.toStdString();
  // UF_1 of kind 2 as stored: nothing consolidated yet, so each counts once
  const std::map<qint64, double> uf1{{kSub1, 10}, {kSub11, 20}, {kOrg, 1000}, {kSibling, 300}, {kAbove, 5000}};
  for (const auto& [body, code] : codes) {
    const std::set<qint64> below = byRule(body);
    if (below.empty()) continue;  // nobody to consolidate
    SCOPED_TRACE(code.toStdString());
    double sum = 0;
    std::set<qint64> withValues;
    for (qint64 id : below)
      if (uf1.count(id)) {
        sum += uf1.at(id);
        withValues.insert(id);
      }
    auto t = consolidate(kCells, 0, 0, body);
    EXPECT_EQ(t->cell(2, 6), sum == 0 ? QString() : QString::number(sum, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')));

    const QString mask = env.dm.Organizations_GetSubordinatesMask(body);
    {
      const TLinkedData linked(env.dm, QStringLiteral("Alter4"));
      EXPECT_EQ(listed(env.dm.TotalData_GetByMetaCode(body, kCells, periodDay(), 2, 0, mask, QStringLiteral("UF_1"), 2,
                                                      false)),
                withValues);
    }
    {
      const TLinkedData linked(env.dm, QStringLiteral("Alter2"));
      std::set<qint64> tabled;
      qyv::fb::Dataset& ds = *env.dm.TableData_GetAll(body, kCells, periodDay(), mask, {3})->dataSet();
      for (ds.first(); ds.active() && !ds.eof(); ds.next())
        if (ds.fieldByName(QStringLiteral("ID_FIN")).asInt64() == 2 && ds.fieldByName(QStringLiteral("NUM_STR")).asInt64() == 7)
          tabled.insert(ds.fieldByName(QStringLiteral("ID_ORGANIZATION")).asInt64());
      EXPECT_EQ(tabled, withValues);
    }
  }
}
