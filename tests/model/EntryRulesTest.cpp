// Rules of particular forms: code helpers, fixed accounts and the padding
// routines.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "core/Session.h"
#include "reports/EntryRules.h"

using namespace modeltest;
using qyv::Variant;

TEST(EntryRules, CatalogCodeIsFreeProbesTheSubCodes) {
  FakeCatalog cat;
  EXPECT_TRUE(CatalogCodeIsFree("KOSGU", "200"));
  // With an empty catalog, "200" is free, and checking it takes 18 lookups.
  EXPECT_EQ(cat.lookups, 18);
  for (const char* sub : {"210", "290", "291", "299"}) {
    FakeCatalog one;
    one.add("KOSGU", 5, sub);
    // Any one of these sub-codes in the same catalog makes "200" taken.
    EXPECT_FALSE(CatalogCodeIsFree("KOSGU", "200")) << sub;
  }
  FakeCatalog other;
  other.add("KVR", 5, "210").add("KOSGU", 6, "201").add("KOSGU", 7, "300");
  // Entries in another catalog, and codes 201 and 300, do not block "200".
  EXPECT_TRUE(CatalogCodeIsFree("KOSGU", "200")) << "other catalogs and codes do not count";
  other.lookups = 0;
  // These codes are answered false without a single lookup.
  for (const char* code : {"210", "2000", "20", "", "2 0"}) EXPECT_FALSE(CatalogCodeIsFree("KOSGU", code)) << code;
  EXPECT_EQ(other.lookups, 0);
}

TEST(EntryRules, CodeTexts) {
  const QString twenty = "12345678901234567890";
  // With year 2016, a 20-character code loses its first 3 characters; with 2015 it is cut to the
  // first 17.
  EXPECT_EQ(CutCode17(twenty, 2016), twenty.mid(3));
  EXPECT_EQ(CutCode17(twenty, 2015), twenty.left(17));
  EXPECT_EQ(CutCode17(twenty.left(17), 2016), twenty.left(17));
  // 17 characters are kept as they are in 2016; 18 lose the first 3 and keep the next 15.
  EXPECT_EQ(CutCode17(twenty.left(18), 2016), twenty.mid(3, 15));
  EXPECT_EQ(AddPrefix710(""), "");
  EXPECT_EQ(AddPrefix710("71011"), "71011");
  // Empty text, a code already starting with 710, and an 18-character code are left alone. Shorter
  // codes, "1" or 17 characters, get 710 in front.
  EXPECT_EQ(AddPrefix710("1"), "7101");
  EXPECT_EQ(AddPrefix710(twenty.left(17)), "710" + twenty.left(17));
  EXPECT_EQ(AddPrefix710(twenty.left(18)), twenty.left(18));
  // Ids are joined with commas without spaces; no ids give empty text.
  EXPECT_EQ(IdsToCommaText({5, 7}), "5,7");
  EXPECT_EQ(IdsToCommaText({}), "");
}

namespace {

struct Accounts : FakeCatalog {
  Accounts() {
    const char* codes[] = {"020121000", "020122000", "020123000", "020126000", "020127000", "021003000",
                           "020111000", "020113000", "020134000", "040140000", "040141000", "040149000",
                           "040160000"};
    // The thirteen codes get ids 100 to 112 in the order listed, all in the 2021 chart.
    qint64 id = 100;
    for (const char* c : codes) add("ACCOUNT", id++, c);
    accountYear = 2021;
  }
  QString code(qint64 id) { return codes.value({"ACCOUNT", id}); }
};

QStringList accountsOf(Accounts& cat, const QList<qint64>& ids) {
  QStringList out;
  // Ids of 0 or less are printed as numbers, so a placeholder shows as "0" rather than as an empty
  // code.
  for (qint64 id : ids) out << (id > 0 ? cat.code(id) : QString::number(id));
  return out;
}

}  // namespace

TEST(EntryRules, FixedAccountsByModeSubCodeAndYear) {
  Accounts cat;
  const struct {
    int mode;
    const char* subCode;
    QStringList codes;
  } cases[] = {
      {0, "779", {"020121000", "020122000", "020123000", "020126000", "020127000", "021003000"}},
      {0, "", {"020121000", "020122000", "020123000", "020126000", "020127000"}},
      {1, "779", {"020111000", "020113000"}},
      {1, "D", {"020111000"}},
      {2, "779", {"020134000"}},
      {-1, "", {"020134000"}},
  };
  for (const auto& c : cases) {
    QList<qint64> ids;
    GetFixedAccountIds(c.mode, 2021, c.subCode, ids);
    EXPECT_EQ(accountsOf(cat, ids), c.codes) << c.mode << " " << c.subCode;
  }
  QList<qint64> ids;
  GetFixedAccountIds(1, 2020, "", ids);
  // An account missing from that year's chart comes back as a 0 placeholder, not as a shorter
  // list.
  EXPECT_EQ(ids, QList<qint64>({0})) << "the chart of another year lacks it";
  // the open report's sub-code
  TReportModel open;
  open.RepHeader.FReportSubCode = "779";
  open.Activate();
  // This overload takes the sub-code from the activated open report.
  GetFixedAccountIds(1, 2021, ids);
  EXPECT_EQ(accountsOf(cat, ids), QStringList({"020111000", "020113000"}));
}

namespace {

// Makes its own session, with year 2021, the global one and restores the previous session when
// destroyed. Each of its two groups is keyed by group and account and uses the padding routine
// under test.
struct PadForm {
  Accounts cat;
  TSession session;
  TSession* saved = gSession;
  TRepHeader h;
  TFieldMRList list;
  explicit PadForm(const QString& subCode, TRowPadFunc func) {
    session.YearStr = "2021";
    gSession = &session;
    h.FReportSubCode = subCode;
    h.FGrpList = {group({FLD_NUMGROUP, FLD_ACCD}), group({FLD_NUMGROUP, FLD_ACCD})};
    for (TGrp& g : h.FGrpList) g.RowPadFunc = func;
    list.FRepHeaderLink = &h;
  }
  ~PadForm() { gSession = saved; }
  // Raising Count keeps the group's line count equal to the lines actually in the list, as the
  // padding routines expect.
  void stored(int g, const char* account) {
    const qint64 id = cat.IdByCode("ACCOUNT", account);
    addLine(list, g, {{FLD_ACCD, Variant(id)}, {FLD_SUM1, Variant(1.0)}});
    ++h.FGrpList[g - 1].Count;
  }
  // Codes are sorted. A line with an account id that is not in the catalog, such as a blank
  // padding line, shows as empty text.
  QStringList accountsIn(int g) {
    QStringList out;
    for (const TFieldMR& r : list.FFieldMRList)
      if (TFieldMRList::GroupOf(r) == g) out << cat.code(r[FLD_ACCD].toInt64());
    out.sort();
    return out;
  }
};

}  // namespace

TEST(EntryRules, Pad779178AddsTheMissingFixedAccounts) {
  PadForm f("779", Pad779178);
  f.stored(1, "020121000");
  // The routine takes a group position, 0 for group 1, and the kind 3. It adds the five missing
  // fixed accounts and raises Count to 6.
  Pad779178(f.list, 0, 3);
  EXPECT_EQ(f.accountsIn(1), QStringList({"020121000", "020122000", "020123000", "020126000", "020127000", "021003000"}));
  EXPECT_EQ(f.h.FGrpList.at(0).Count, 6);
  Pad779178(f.list, 0, 3);
  EXPECT_EQ(f.accountsIn(1).size(), 6) << "a second run adds nothing";
  const TFieldMR& added = f.list.FFieldMRList.last();
  EXPECT_EQ(added[FLD_FIN].toInt64(), 3);
  // The last added line has kind 3, the next line number 6, and a sort key.
  EXPECT_EQ(added[FLD_NUMSTR].toInt(), 6);
  EXPECT_FALSE(added[CACHE_SORTKEY].toString().isEmpty());
  EXPECT_TRUE(f.accountsIn(2).isEmpty()) << "only the group it was called for";
  // group 2 (position 1) pads with the accounts of mode 1
  Pad779178(f.list, 1, 3);
  EXPECT_EQ(f.accountsIn(2), QStringList({"020111000", "020113000"}));
}

TEST(EntryRules, Pad169769KAddsOneLinePerMissingSet) {
  PadForm f("K", Pad169769K);
  f.stored(1, "040141000");
  // Group 1 already has 040141000, so only 040160000 is added. The empty group 2 gets 040140000
  // and 040160000, and a third call adds nothing.
  Pad169769K(f.list, 0, 1);
  EXPECT_EQ(f.accountsIn(1), QStringList({"040141000", "040160000"}));
  Pad169769K(f.list, 1, 1);
  EXPECT_EQ(f.accountsIn(2), QStringList({"040140000", "040160000"}));
  Pad169769K(f.list, 1, 1);
  EXPECT_EQ(f.accountsIn(2).size(), 2);
}

TEST(EntryRules, PaddingRoutineRunsFromTheLoadThenTheNumber) {
  PadForm f("779", Pad779178);
  f.h.FGrpList[1].RowPadNum = 4;
  MemoryRows rows({"NUM_GROUP", "ID_ACCD", "SUM1"});
  rows.row({Variant(1), Variant(qint64(f.cat.IdByCode("ACCOUNT", "020122000"))), Variant(5.0)});
  // Loading runs each group's padding routine. Group 1 grows from one stored line to 6; group 2
  // gets its two fixed accounts, then two blank lines to reach RowPadNum 4.
  f.list.LoadValues(rows, 2);
  EXPECT_EQ(f.accountsIn(1).size(), 6);
  EXPECT_EQ(f.accountsIn(2), QStringList({"", "", "020111000", "020113000"}));
  EXPECT_EQ(f.h.FGrpList.at(1).Count, 4);
}
