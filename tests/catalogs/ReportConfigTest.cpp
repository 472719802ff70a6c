// Report configuration: forms of a set by institution type and period,
// versions, membership and templates.
#include <gtest/gtest.h>

#include <QDate>
#include <QSet>

#include "CatalogDb.h"
#include "QtPrinters.h"
#include "core/DBEntity.h"

namespace {

using qyv::Variant;

// All ids are static and filled once by SetUpTestSuite, so every test sees the same database rows.
// Changes a test makes remain for the tests after it unless that test undoes them.
class ReportConfig : public ::testing::Test {
 protected:
  // set holds the four sub-type forms and noSvod; otherSet holds only outside.
  static inline qint64 set = 0, otherSet = 0;
  // rep[s] is created with sub-type s, from 0 to 3.
  static inline qint64 rep[4] = {0, 0, 0, 0};  // by institution sub-type
  // versioned stays 0 until VersionPeriodsAreInclusive assigns it.
  static inline qint64 noSvod = 0, outside = 0, versioned = 0;

  static void SetUpTestSuite() {
    ASSERT_TRUE(catalogtest::OpenSuiteDatabase()) << catalogtest::LastSetupError().toStdString();
    set = dmDB->Catalog_Add(QStringLiteral("REPORTSETS"), QStringLiteral("$"), QStringLiteral("Годовая"), QString(), -1, -1, -1);
    otherSet = dmDB->Catalog_Add(QStringLiteral("REPORTSETS"), QStringLiteral("$"), QStringLiteral("Квартальная"), QString(), -1, -1, -1);
    ASSERT_GT(set, 0) << dmDB->GetLastError().toStdString();
    ASSERT_GT(otherSet, 0) << dmDB->GetLastError().toStdString();
    for (int s = 0; s < 4; ++s) {
      // Codes run 050310 to 050313. Reports_Include returns 0 on success.
      rep[s] = addReport(QStringLiteral("05031%1").arg(s), QStringLiteral("Форма %1").arg(s), s);
      ASSERT_EQ(dmDB->Reports_Include(rep[s], set), 0) << dmDB->GetLastError().toStdString();
    }
    noSvod = addReport(QStringLiteral("0503199"), QStringLiteral("Без свода"), 0);
    ASSERT_EQ(dmDB->Reports_Include(noSvod, set), 0);
    // noSvod is sub-type 0 but gets NOSVOD = 1 written straight into the table, since Catalog_Add
    // takes no such value.
    ASSERT_TRUE(dmDB->ExecStatement(QStringLiteral("UPDATE REPORTS SET NOSVOD = 1 WHERE ID = :ID"), {{"ID", noSvod}}));
    // outside belongs only to otherSet, so it must never show up in a listing of set.
    outside = addReport(QStringLiteral("0503198"), QStringLiteral("Другой набор"), 0);
    ASSERT_EQ(dmDB->Reports_Include(outside, otherSet), 0);
  }
  static void TearDownTestSuite() { catalogtest::CloseSuiteDatabase(); }

  // Uses EXPECT rather than ASSERT because gtest's fatal assertions may only be used in functions
  // returning void.
  static qint64 addReport(const QString& code, const QString& name, int subType) {
    const qint64 id = dmDB->Catalog_Add(QStringLiteral("REPORTS"), code, name, QString(), 0, subType, -1);
    EXPECT_GT(id, 0) << dmDB->GetLastError().toStdString();
    return id;
  }

  // Reads the ID column of whatever the last query left in the shared linked dataset. An inactive
  // dataset yields an empty set, and the QSet ignores row order.
  static QSet<qint64> ids() {
    QSet<qint64> out;
    qyv::fb::Dataset& d = *dmDB->LinkedDataSet();
    if (!d.active()) return out;
    for (d.first(); !d.eof(); d.next()) out.insert(d.fieldByName(QStringLiteral("ID")).asInt64());
    return out;
  }

  // The time defaults to midnight.
  static QDateTime at(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }
};

TEST_F(ReportConfig, FormsOfASetByInstitutionType) {
  // Institution type 0 sees every form; 1 the sub-types 0 and 1; 2 and 3 alike
  // the sub-types 0, 2 and 3.
  const QSet<qint64> all{rep[0], rep[1], rep[2], rep[3]};
  // Index is the institution type; noSvod has sub-type 0, so passing false adds it to every type's
  // list.
  const QSet<qint64> expected[4] = {all, {rep[0], rep[1]}, {rep[0], rep[2], rep[3]}, {rep[0], rep[2], rep[3]}};
  for (int orgType = 0; orgType < 4; ++orgType) {
    dmDB->Reports_GetFromSet(set, orgType, true);
    EXPECT_EQ(ids(), expected[orgType]) << orgType;
    dmDB->Reports_GetFromSet(set, orgType, false);
    EXPECT_EQ(ids(), expected[orgType] + QSet<qint64>{noSvod}) << orgType;
  }
  // Ordered by name, then code.
  dmDB->Reports_GetFromSet(set, 0, false);
  QStringList names;
  qyv::fb::Dataset& d = *dmDB->LinkedDataSet();
  for (d.first(); !d.eof(); d.next()) names << d.fieldByName(QStringLiteral("CATELNAME")).asString();
  // Sorting a copy checks that the listing already follows name order; the names are all distinct,
  // so the code tie-break is not reached.
  QStringList sorted = names;
  sorted.sort();
  EXPECT_EQ(names, sorted);
  EXPECT_TRUE(d.findField(QStringLiteral("SELECTCOLS")).valid());  // every column
}

TEST_F(ReportConfig, VersionPeriodsAreInclusive) {
  versioned = rep[1];
  // The start and end carry times of day, 15:32 and 09:00, yet the cases below show both boundary
  // dates are listed.
  const qint64 v = dmDB->ReportVersions_Add(versioned, at(2020, 1, 1, 15, 32), at(2020, 12, 31, 9, 0), QStringLiteral("001"));
  ASSERT_GT(v, 0) << dmDB->GetLastError().toStdString();
  struct Case {
    QDate period;
    bool listed;
  };
  for (const Case& c : {Case{QDate(2019, 12, 31), false}, Case{QDate(2020, 1, 1), true}, Case{QDate(2020, 6, 1), true},
                        Case{QDate(2020, 12, 31), true}, Case{QDate(2021, 1, 1), false}}) {
    dmDB->Reports_GetFromSetByPeriod(set, c.period, 0, false);
    EXPECT_EQ(ids().contains(versioned), c.listed) << c.period.toString().toStdString();
    // rep[0] has no version, so a listing by period never includes it.
    EXPECT_FALSE(ids().contains(rep[0]));  // no version at all
    EXPECT_EQ(dmDB->Reports_GetVersionByReportIdAndPeriod(versioned, c.period),
              c.listed ? QStringLiteral("001") : QString());
    EXPECT_EQ(dmDB->ReportVersions_GetVerByIdAndPeriod(versioned, c.period), c.listed ? QStringLiteral("001") : QString());
  }
  // The period listing filters by institution type like Reports_GetFromSet: type 1 sees sub-type
  // 1.
  dmDB->Reports_GetFromSetByPeriod(set, QDate(2020, 12, 31), 1, false);
  EXPECT_TRUE(ids().contains(versioned));
  dmDB->Reports_GetFromSetByPeriod(set, QDate(2020, 12, 31), 2, false);
  EXPECT_FALSE(ids().contains(versioned));  // sub-type 1 is not for type 2

  dmDB->Reports_GetVersionsByReportId(versioned);
  // Exactly one version exists for the report at this point.
  EXPECT_EQ(ids(), QSet<qint64>{v});

  // Overlapping and inverted periods are refused with the method's text.
  EXPECT_LT(dmDB->ReportVersions_Add(versioned, at(2020, 6, 1), at(2021, 6, 1), QStringLiteral("002")), 0);
  // The refused period overlaps 2020; the error text is checked verbatim.
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Ошибка при добавлении версии отчета!"));
  // An end before the start is refused.
  EXPECT_LT(dmDB->ReportVersions_Mod(v, at(2020, 6, 1), at(2020, 1, 1), QStringLiteral("001")), 0);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Ошибка при изменении версии отчета!"));
  // Moving the only version's end to the end of 2021 succeeds, and lookups follow the new end.
  EXPECT_GE(dmDB->ReportVersions_Mod(v, at(2020, 1, 1), at(2021, 12, 31), QStringLiteral("001")), 0);
  EXPECT_EQ(dmDB->Reports_GetVersionByReportIdAndPeriod(versioned, QDate(2021, 12, 31)), QStringLiteral("001"));

  // The template file is the version's, and never a path out of its folder.
  EXPECT_FALSE(dmDB->Template_GetFileName(versioned, QDate(2020, 3, 1)).isEmpty());
  // A date outside every version gives no template.
  EXPECT_EQ(dmDB->Template_GetFileName(versioned, QDate(2030, 3, 1)), QString());
  // A relative path with "..", an absolute path, or a backslash "..": each is stored directly and
  // must yield an empty name for a covered date.
  for (const char* bad : {"../x.xls", "/etc/passwd", "a/../../b.xls", "..\\x.xls"}) {
    ASSERT_TRUE(dmDB->ExecStatement(QStringLiteral("UPDATE REPORTVERSIONS SET FILENAME = :F WHERE ID = :ID"),
                                    {{"F", QString::fromLatin1(bad)}, {"ID", v}}));
    EXPECT_EQ(dmDB->Template_GetFileName(versioned, QDate(2020, 3, 1)), QString()) << bad;
  }
  // Restores a plain file name so the same date yields it again.
  ASSERT_TRUE(dmDB->ExecStatement(QStringLiteral("UPDATE REPORTVERSIONS SET FILENAME = 'f_0503121.xls' WHERE ID = :ID"),
                                  {{"ID", v}}));
  EXPECT_EQ(dmDB->Template_GetFileName(versioned, QDate(2020, 3, 1)), QStringLiteral("f_0503121.xls"));

  EXPECT_EQ(dmDB->ReportVersions_Rem(v), 0);
  // Removing the same version twice fails the second time, leaving versioned without versions for
  // later tests.
  EXPECT_LT(dmDB->ReportVersions_Rem(v), 0);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Ошибка при удалении версии отчета!"));
}

// rep[3] gets one version per calendar year, 2016 to 2020, so periods never overlap.
TEST_F(ReportConfig, VersionsEqualWhenEveryChangeKeepsData) {
  const qint64 r = rep[3];
  struct Ver {
    const char* ver;
    int year;
    const char* chg;
  };
  for (const Ver& v : {Ver{"001", 2016, ""}, Ver{"002", 2017, "M"}, Ver{"003", 2018, "AM"}, Ver{"004", 2019, "A"},
                       Ver{"005", 2020, "M"}}) {
    const qint64 id = dmDB->ReportVersions_Add(r, at(v.year, 1, 1), at(v.year, 12, 31), QString::fromLatin1(v.ver));
    ASSERT_GT(id, 0) << dmDB->GetLastError().toStdString();
    // The change type is written with SQL because ReportVersions_Add takes none.
    ASSERT_TRUE(dmDB->ExecStatement(QStringLiteral("UPDATE REPORTVERSIONS SET CHGTYPE = :C WHERE ID = :ID"),
                                    {{"C", QString::fromLatin1(v.chg)}, {"ID", id}}));
  }
  struct Case {
    const char* from;
    const char* to;
    bool equal;
  };
  // In these cases the result is true exactly when each version after from, up to and including
  // to, has an M in its change type. 001 to 003 passes through M and AM, while 001 to 004 reaches
  // A. 005 to 009 has no version in range and is true.
  const Case cases[] = {
      {"001", "001", true}, {"001", "002", true},  {"001", "003", true}, {"001", "004", false},
      {"003", "004", false}, {"004", "005", true}, {"002", "005", false}, {"005", "009", true},
      {"004", "001", true},  // nothing lies between
  };
  for (const Case& c : cases)
    EXPECT_EQ(dmDB->Reports_VersionsEqual(r, QString::fromLatin1(c.from), QString::fromLatin1(c.to)), c.equal)
        << c.from << "->" << c.to;
}

TEST_F(ReportConfig, MembershipAndSets) {
  // Including a form already in the set returns -1 and sets the message.
  EXPECT_EQ(dmDB->Reports_Include(rep[0], set), -1);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Отчет уже включен в данный набор!"));
  EXPECT_LT(dmDB->Reports_Exclude(rep[0], otherSet), 0);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Невозможно исключить отчет!"));
  // Including and then excluding rep[0] from otherSet leaves the sets as the fixture built them.
  EXPECT_EQ(dmDB->Reports_Include(rep[0], otherSet), 0);
  EXPECT_EQ(dmDB->Reports_Exclude(rep[0], otherSet), 0);

  EXPECT_EQ(dmDB->ReportSets_GetNameById(set), QStringLiteral("Годовая"));
  // An unknown id gives an empty name, not an error.
  EXPECT_EQ(dmDB->ReportSets_GetNameById(987654), QString());
  dmDB->ReportSets_GetAll();
  TCatalogEntityList sets;
  sets.Load(*dmDB->LinkedDataSet());
  ASSERT_GE(sets.FList.size(), 2);
  const qint64 i = sets.GetItemIndexById(otherSet);
  ASSERT_GE(i, 0);
  EXPECT_EQ(sets.FList[i].CatElName, QStringLiteral("Квартальная"));
  // The set was added with code "$", yet its listed code is empty.
  EXPECT_EQ(sets.FList[i].CatElCode, QString());

  // Forms are catalog elements: name by id, type by code.
  EXPECT_EQ(dmDB->Catalog_GetNameById(QStringLiteral("REPORTS"), rep[2]), QStringLiteral("Форма 2"));
  // CATELSUBTYPE holds the sub-type passed to addReport, here 2.
  EXPECT_EQ(dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), rep[2], QStringLiteral("CATELSUBTYPE"), false).toInt(), 2);
}

}  // namespace
