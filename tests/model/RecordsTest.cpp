// Multi-row records: keys, sorting, total lines, loading and padding.
#include <gtest/gtest.h>

#include <QDate>

#include "ModelFixture.h"
#include "core/Session.h"
#include "reports/EntryRules.h"

using namespace modeltest;
using qyv::Variant;

namespace {

Variant id(qint64 v) { return Variant(v); }
Variant amount(double v) { return Variant(v); }

// Key parts are padded with spaces, so expected keys are built from runs of blanks.
QString blanks(int n) { return QString(n, ' '); }

// Constructing the catalog registers it for the key builder, which turns ids into codes; each test
// makes one before building keys.
struct Catalog : FakeCatalog {
  Catalog() {
    add("KOSGU", 1, "211").add("KOSGU", 2, "212").add("KOSGU", 3, "213");
    add("ACCOUNT", 10, "020111000").add("ACCOUNT", 11, "010401000").add("ACCOUNT", 12, "040140000");
    add("ACCOUNT", 13, "0123456789012345678901234");  // longer than a key part
  }
};

// One MakeFieldMRKey case: the record, its key columns, per-column functions matched by position,
// and the expected key.
struct KeyCase {
  const char* name;
  TFieldMR record;
  TFieldAttribEnumArray cols;
  TColsFunc funcs;
  QString key;
};

}  // namespace

TEST(Keys, PartsByColumnKind) {
  Catalog cat;
  // part25 cuts 020111000 to 20111, five characters starting from the second. actpas turns an
  // account into 1 or 2, as the case names say.
  const Variant actpas(QList<Variant>{Variant(2), Variant(0), Variant(0)});
  const Variant part25(QList<Variant>{Variant(1), Variant(2), Variant(5)});
  // Group and code parts are 21 characters wide: group numbers are right-aligned (20 blanks then
  // 2), codes left-aligned (211 then 18 blanks). A year takes 4 characters and a date 8, year then
  // month then day. Numbers are right-aligned, and 2.5 comes out as 2. An unknown id or missing
  // value leaves a blank part, and a 25-character code keeps its first 21. An empty Variant in the
  // function list leaves that column's part whole.
  const KeyCase cases[] = {
      {"group and KOSGU", record(2, {{FLD_KOSGU, id(1)}}), {FLD_NUMGROUP, FLD_KOSGU}, {},
       blanks(20) + "2" + "211" + blanks(18)},
      {"no year", record(2, {}), {FLD_NUMGROUP, FLD_YEAR}, {}, blanks(20) + "2" + blanks(4)},
      {"year", record(1, {{FLD_YEAR, Variant::fromDate(QDate(2021, 1, 1))}}), {FLD_YEAR}, {}, "2021"},
      {"document date", record(1, {{FLD_KRDOCDATE, Variant::fromDate(QDate(2021, 3, 5))}}), {FLD_KRDOCDATE}, {},
       "20210305"},
      {"no document date", record(1, {}), {FLD_KRDOCDATE}, {}, blanks(8)},
      {"numbers pad on the left", record(1, {{FLD_CODESTR, amount(200)}}), {FLD_CODESTR}, {}, blanks(18) + "200"},
      {"double rounds", record(1, {{FLD_CODESTR, amount(2.5)}}), {FLD_CODESTR}, {}, blanks(20) + "2"},
      {"unknown id has no code", record(1, {{FLD_KOSGU, id(99)}}), {FLD_KOSGU}, {}, blanks(21)},
      {"long code is cut", record(1, {{FLD_ACCD, id(13)}}), {FLD_ACCD}, {}, "012345678901234567890"},
      {"substring function", record(1, {{FLD_ACCD, id(10)}}), {FLD_ACCD}, {part25}, "20111"},
      {"ACTPAS below 3", record(1, {{FLD_ACCD, id(10)}}), {FLD_ACCD}, {actpas}, "1"},
      {"ACTPAS from 3", record(1, {{FLD_ACCD, id(12)}}), {FLD_ACCD}, {actpas}, "2"},
      {"unassigned function entry", record(1, {{FLD_KOSGU, id(1)}}), {FLD_NUMGROUP, FLD_KOSGU}, {Variant(), actpas},
       blanks(20) + "1" + "1"},
  };
  // Besides the key, every case must leave the error text empty.
  for (const KeyCase& c : cases) {
    QString error;
    EXPECT_EQ(MakeFieldMRKey(c.record, c.cols, c.funcs, &error), c.key) << c.name;
    EXPECT_TRUE(error.isEmpty()) << c.name;
  }
}

TEST(Keys, UnknownColumnIsSkippedWithMessage) {
  Catalog cat;
  QString error;
  // The unknown column adds nothing to the key, the group part still forms it, and the message is
  // filled.
  EXPECT_EQ(MakeFieldMRKey(record(3, {}), {FLD_UNKNOWN, FLD_NUMGROUP}, {}, &error), blanks(20) + "3");
  EXPECT_TRUE(error.contains("255")) << error.toStdString();
}

TEST(Keys, RecordKeysFollowItsGroup) {
  Catalog cat;
  TRepHeader h;
  // FStaticGrp 5 makes group 5 static: its record is keyed by group number alone and gets no total
  // keys.
  h.FStaticGrp = 5;
  h.FGrpList = {group({FLD_NUMGROUP, FLD_KOSGU}, {total({FLD_NUMGROUP}), total({FLD_NUMGROUP, FLD_KOSGU})})};
  TFieldMRList list;
  list.FRepHeaderLink = &h;
  TFieldMR r = record(1, {{FLD_KOSGU, id(2)}});
  ASSERT_TRUE(list.SetKeys(r));
  // Group 1's sort key joins NUMGROUP and KOSGU 212. There is one total key per defined total, the
  // first built from NUMGROUP only.
  EXPECT_EQ(r[CACHE_SORTKEY].toString(), blanks(20) + "1212" + blanks(18));
  ASSERT_EQ(r[CACHE_TOTALKEY].count(), 2);
  EXPECT_EQ(r[CACHE_TOTALKEY].at(0).toString(), blanks(20) + "1");
  TFieldMR s = record(5, {{FLD_KOSGU, id(2)}});
  ASSERT_TRUE(list.SetKeys(s));
  EXPECT_EQ(s[CACHE_SORTKEY].toString(), blanks(20) + "5");
  EXPECT_TRUE(s[CACHE_TOTALKEY].isEmpty());
  // Group 2 is neither defined nor static, so SetKeys fails and leaves a message.
  TFieldMR bad = record(2, {});
  EXPECT_FALSE(list.SetKeys(bad));
  EXPECT_FALSE(list.GetLastError().isEmpty());
}

TEST(Sorting, GroupsThenKeysThenLineNumbers) {
  Catalog cat;
  TRepHeader h;
  h.FGrpList = {group({FLD_NUMGROUP, FLD_KOSGU}), group({FLD_NUMGROUP})};
  TFieldMRList list;
  list.FRepHeaderLink = &h;
  // Line numbers are set by hand instead of by NewNumStr, so later lines can carry smaller
  // numbers.
  auto line = [&](int g, qint64 kosgu, int numStr, double sum) {
    TFieldMR r = record(g, {{FLD_KOSGU, id(kosgu)}, {FLD_SUM1, amount(sum)}, {FLD_NUMSTR, amount(numStr)}});
    list.SetKeys(r);
    list.FFieldMRList.append(r);
  };
  line(2, 1, 1, 1);
  line(1, 2, 12, 2);
  line(1, 2, 7, 3);
  line(1, 1, 30, 4);
  list.Sort();
  // Group 1 comes before group 2 whatever the insertion order, and 211 before 212. The two 212
  // lines are ordered by line number, 7 before 12.
  EXPECT_EQ(describe(list, cat), "211:4 212:3 212:2 211:1");
  EXPECT_LT(TFieldMRList::CompareFieldMR(list.FFieldMRList.at(1), list.FFieldMRList.at(2)), 0);
}

namespace {

struct TotalsCase {
  const char* name;
  QList<TTotal> totals;
  bool onTop;
  QString expected;
};

// Lines A, A, B (KOSGU 211, 211, 212; SUM1 10, 20, 5) in group 1, sorted by
// group and KOSGU.
QString totalsOf(const TotalsCase& c, Catalog& cat, bool twice = false) {
  TRepHeader h;
  h.FGrpList = {group({FLD_NUMGROUP, FLD_KOSGU}, c.totals, c.onTop)};
  TFieldMRList list;
  list.FRepHeaderLink = &h;
  addLine(list, 1, {{FLD_KOSGU, id(1)}, {FLD_SUM1, amount(10)}});
  addLine(list, 1, {{FLD_KOSGU, id(1)}, {FLD_SUM1, amount(20)}});
  addLine(list, 1, {{FLD_KOSGU, id(2)}, {FLD_SUM1, amount(5)}});
  list.Sort();
  list.CalcTotals(-1);
  if (twice) list.CalcTotals(-1);
  return describe(list, cat);
}

}  // namespace

TEST(Totals, BelowOnTopAndTwoLevels) {
  Catalog cat;
  // On top puts each total before its block. With two totals, the outer NUMGROUP one (10 + 20 + 5
  // = 35) closes the list below or opens it on top. A total with no key columns sums all three
  // lines once.
  const TotalsCase cases[] = {
      {"below", {total({FLD_NUMGROUP, FLD_KOSGU})}, false, "211:10 211:20 =211:30 212:5 =212:5"},
      {"on top", {total({FLD_NUMGROUP, FLD_KOSGU})}, true, "=211:30 211:10 211:20 =212:5 212:5"},
      {"inner and outer below", {total({FLD_NUMGROUP, FLD_KOSGU}), total({FLD_NUMGROUP})}, false,
       "211:10 211:20 =211:30 212:5 =212:5 =-:35"},
      {"outer and inner on top", {total({FLD_NUMGROUP}), total({FLD_NUMGROUP, FLD_KOSGU})}, true,
       "=-:35 =211:30 211:10 211:20 =212:5 212:5"},
      {"one total without key columns", {total({})}, false, "211:10 211:20 212:5 =-:35"},
  };
  for (const TotalsCase& c : cases) {
    EXPECT_EQ(totalsOf(c, cat), c.expected) << c.name;
    EXPECT_EQ(totalsOf(c, cat, true), c.expected) << c.name << ", run again";
  }
}

TEST(Totals, TotalLineCarriesKeyAndNumber) {
  Catalog cat;
  TRepHeader h;
  h.FGrpList = {group({FLD_NUMGROUP, FLD_KOSGU}, {total({FLD_NUMGROUP})})};
  TFieldMRList list;
  list.FRepHeaderLink = &h;
  addLine(list, 1, {{FLD_KOSGU, id(1)}, {FLD_ACCD, id(10)}, {FLD_SUM2, amount(4)}});
  // Totals are computed without a Sort, since the single line is already in order.
  list.CalcTotals(-1);
  ASSERT_EQ(list.FFieldMRList.size(), 2);
  const TFieldMR& t = list.FFieldMRList.at(1);
  // CACHE_NUMTOTAL 1 marks the first total. Sum columns are summed, while a column outside the
  // total's keys, such as KOSGU, stays empty.
  EXPECT_EQ(t[CACHE_NUMTOTAL].toInt(), 1);
  EXPECT_EQ(t[FLD_NUMGROUP].toInt(), 1);
  EXPECT_TRUE(t[FLD_KOSGU].isEmpty());  // not a key column of the total
  EXPECT_EQ(t[FLD_SUM2].toDouble(), 4);
  EXPECT_EQ(t[FLD_SUM3], Variant(0));  // empty amounts sum to 0
  EXPECT_TRUE(t[CACHE_TOTALKEY].isEmpty());
  // The sort key is the total's key part followed by 21 X where the KOSGU part would stand, and
  // the total's KeyValue keeps the key part alone.
  EXPECT_EQ(t[CACHE_SORTKEY].toString(), blanks(20) + "1" + QString(21, 'X'));
  EXPECT_EQ(h.FGrpList.at(0).Totals.at(0).KeyValue, blanks(20) + "1");
}

TEST(Totals, OneGroupOnlyAndAlgorithm) {
  Catalog cat;
  TRepHeader h;
  h.FStaticGrp = 9;
  h.FGrpList = {group({FLD_NUMGROUP}, {total({FLD_NUMGROUP})}), group({FLD_NUMGROUP}, {total({FLD_NUMGROUP}, 1)})};
  TFieldMRList list;
  list.FRepHeaderLink = &h;
  addLine(list, 1, {{FLD_SUM1, amount(1)}});
  addLine(list, 2, {{FLD_ACCD, id(10)}, {FLD_SUM1, amount(50)}});
  addLine(list, 2, {{FLD_ACCD, id(11)}, {FLD_SUM1, amount(8)}});
  // A null SUM1 prints as nothing in describe and adds 0 to the total: 50 − 8 + 0 = 42.
  addLine(list, 2, {{FLD_ACCD, id(10)}, {FLD_SUM1, Variant::null()}});
  addLine(list, 9, {{FLD_SUM1, amount(100)}});
  list.CalcTotals(1);
  // group 1 has no total; group 2's subtracts the line on a "0104" account; the static line stays
  EXPECT_EQ(describe(list, cat), "-:1 020111000:50 010401000:8 020111000: =-:42 -:100");
  // Rerunning for every group adds group 1's total and keeps group 2's single =-:42; the static
  // group 9 gets none.
  list.CalcTotals(-1);
  EXPECT_EQ(describe(list, cat), "-:1 =-:1 020111000:50 010401000:8 020111000: =-:42 -:100");
  // 7 names no group, which leaves a message.
  list.CalcTotals(7);
  EXPECT_FALSE(list.GetLastError().isEmpty());
}

TEST(Records, ClearAndEmptiness) {
  TFieldMR r = record(2, {{FLD_FIN, id(3)}, {FLD_KOSGU, id(1)}, {FLD_SUM14, amount(1)}, {FLD_NUMSTR, amount(4)}});
  r[CACHE_SORTKEY] = Variant("k");
  // With false, ClearFieldMR keeps FIN, the group, the line number and cached keys, and sets the
  // rest to the given empty Variant. With true, every column, these included, takes the value,
  // here 0.
  const TFieldMR kept = TFieldMRList::ClearFieldMR(r, Variant(), false);
  EXPECT_EQ(kept[FLD_FIN].toInt64(), 3);
  EXPECT_EQ(kept[FLD_NUMGROUP].toInt(), 2);
  EXPECT_EQ(kept[FLD_NUMSTR].toInt(), 4);
  EXPECT_EQ(kept[CACHE_SORTKEY].toString(), "k");
  EXPECT_TRUE(kept[FLD_KOSGU].isEmpty());
  EXPECT_TRUE(kept[FLD_SUM14].isEmpty());
  const TFieldMR all = TFieldMRList::ClearFieldMR(r, Variant(0), true);
  EXPECT_EQ(all[FLD_FIN], Variant(0));
  EXPECT_EQ(all[CACHE_SORTKEY], Variant(0));

  // IsEmpty ignores FIN and the group and treats empty text and zero sums as empty. IsEmptySum
  // looks only at sums: a KOSGU id does not count, null counts as empty and -1 does not.
  EXPECT_FALSE(TFieldMRList::IsEmpty(r));
  EXPECT_TRUE(TFieldMRList::IsEmpty(record(1, {{FLD_STR1, Variant("")}, {FLD_SUM1, amount(0)}, {FLD_FIN, id(2)}})));
  EXPECT_FALSE(TFieldMRList::IsEmpty(record(1, {{FLD_STR1, Variant("0")}})));  // the text "0" is a value
  EXPECT_TRUE(TFieldMRList::IsEmptySum(record(1, {{FLD_KOSGU, id(1)}, {FLD_SUM3, Variant::null()}})));
  EXPECT_FALSE(TFieldMRList::IsEmptySum(record(1, {{FLD_SUM7, amount(-1)}})));
  // only the selected columns outside the grouping ones count
  const TFieldMR grouped = record(1, {{FLD_KOSGU, id(1)}, {FLD_SUM2, amount(3)}});
  EXPECT_TRUE(TFieldMRList::IsEmpty(grouped, {FLD_KOSGU, FLD_SUM1}, {FLD_KOSGU}));
  EXPECT_FALSE(TFieldMRList::IsEmpty(grouped, {FLD_KOSGU, FLD_SUM2}, {FLD_KOSGU}));
}

TEST(Records, NewLineNumberIsOneMoreThanTheLargest) {
  TRepHeader h;
  h.FGrpList = {group({FLD_NUMGROUP})};
  TFieldMRList list;
  list.FRepHeaderLink = &h;
  addLine(list, 1, {});
  addLine(list, 1, {});
  addLine(list, 1, {});
  // NewNumStr returns the largest line number still present, 3, plus one, not the number of lines.
  list.FFieldMRList.removeAt(0);  // lines 2 and 3 remain
  EXPECT_EQ(list.NewNumStr(), 4);
  // AppendEmptyLine for group index 0 with FIN 7 gets that same next number, 4, and the group's
  // Count ends at 1.
  list.AppendEmptyLine(0, 7);
  EXPECT_EQ(list.FFieldMRList.last()[FLD_NUMSTR].toInt(), 4);
  EXPECT_EQ(list.FFieldMRList.last()[FLD_FIN].toInt64(), 7);
  EXPECT_EQ(h.FGrpList.at(0).Count, 1);
}

namespace {

// The loader maps these stored column names to record columns; CODE_STR and METACODE travel with
// every row.
const QStringList kLineColumns = {"NUM_GROUP", "NUM_STR", "ID_KOSGU", "ID_ITSTR", "SUM1", "CODE_STR", "METACODE"};

// Every row stores NUM_STR 77 so that renumbering shows. It also stores a null KOSGU when kosgu is
// 0, a null ID_ITSTR and METACODE UF_1.
MemoryRows& storedLine(MemoryRows& rows, int g, qint64 kosgu, double sum, double codeStr = 0) {
  return rows.row({Variant(g), Variant(77), kosgu ? Variant(kosgu) : Variant::null(), Variant::null(), Variant(sum),
                   Variant(codeStr), Variant("UF_1")});
}

}  // namespace

TEST(Loading, StoredLinesIntoGroupsSortedAndTotalled) {
  Catalog cat;
  TRepHeader h;
  h.FStaticGrp = 3;
  h.FGrpList = {group({FLD_NUMGROUP, FLD_KOSGU}, {total({FLD_NUMGROUP})}), group({FLD_NUMGROUP})};
  h.FGrpList[0].Count = 40;  // left from an earlier load
  TFieldMRList list;
  list.FRepHeaderLink = &h;
  MemoryRows rows(kLineColumns);
  // Two group-1 lines out of key order, two rows with out-of-range groups, and one row of static
  // group 3.
  storedLine(rows, 1, 2, 5);
  storedLine(rows, 1, 1, 7);
  storedLine(rows, 4, 1, 9);   // beyond the groups: dropped
  storedLine(rows, 0, 1, 9);   // below them and not static: dropped with a message
  storedLine(rows, 3, 0, 1, 100);  // a static row
  // 2 is the FIN every line gets when the dataset has no ID_FIN column.
  list.LoadValues(rows, 2);
  // Traced: group 1 is sorted to 211:7 and 212:5 with a total of 12. The empty group 2 gets one
  // padding line with no sum. The static line, whose KOSGU is null, shows as -:1.
  EXPECT_EQ(describe(list, cat), "211:7 212:5 =-:12 -: -:1");
  EXPECT_EQ(h.FGrpList.at(0).Count, 2);
  EXPECT_EQ(h.FGrpList.at(1).Count, 1);  // padded to one line
  EXPECT_FALSE(list.GetLastError().isEmpty());
  for (const TFieldMR& r : list.FFieldMRList) {
    if (TFieldMRList::IsTotal(r)) continue;
    EXPECT_EQ(r[FLD_FIN].toInt64(), 2) << "no ID_FIN column: the sheet's kind";
    EXPECT_NE(r[FLD_NUMSTR].toInt(), 77) << "lines are numbered as loaded";
  }
  // values read by the descriptors' types; NULL as 0
  const TFieldMR& first = list.FFieldMRList.at(0);
  EXPECT_EQ(first[FLD_KOSGU].kind(), Variant::Kind::Int64);
  EXPECT_EQ(first[FLD_ITSTR], Variant(qint64(0)));
  EXPECT_TRUE(first[FLD_ACCD].isEmpty());  // no such column
  // The static line, last in the list, is keyed by its group alone.
  EXPECT_EQ(list.FFieldMRList.at(4)[CACHE_SORTKEY].toString(), blanks(20) + "3");
}

TEST(Loading, KindOfSupportFromTheDataset) {
  TRepHeader h;
  h.FGrpList = {group({FLD_NUMGROUP})};
  TFieldMRList list;
  list.FRepHeaderLink = &h;
  MemoryRows rows({"NUM_GROUP", "ID_FIN"});
  // With an ID_FIN column present, its value 5 wins over the 2 passed in.
  rows.row({Variant(1), Variant(5)});
  list.LoadValues(rows, 2);
  ASSERT_EQ(list.FFieldMRList.size(), 1);
  EXPECT_EQ(list.FFieldMRList.at(0)[FLD_FIN].toInt64(), 5);
}

TEST(Loading, LineItemsOfSubCode177) {
  Catalog cat;
  // Per the expected result, 0110 lands in group 1 and 0220 and 0230 in group 2. 0990 names
  // neither of the two groups, and AB10 is reported by its code.
  cat.add("ITSTR", 50, "0110").add("ITSTR", 51, "0220").add("ITSTR", 52, "0230").add("ITSTR", 53, "AB10");
  cat.add("ITSTR", 54, "0990");
  TRepHeader h;
  h.FReportSubCode = "177";
  h.FGrpList = {group({FLD_NUMGROUP, FLD_ITSTR}), group({FLD_NUMGROUP, FLD_ITSTR})};
  TFieldMRList list;
  list.FRepHeaderLink = &h;
  MemoryRows rows({"NUM_GROUP", "ID_ITSTR", "SUM1", "CODE_STR"});
  rows.row({Variant(2), Variant(51), Variant(3.0), Variant(300)});
  list.LoadValues(rows, 1);
  QStringList got;
  for (const TFieldMR& r : list.FFieldMRList)
    got << QString("%1/%2/%3/%4").arg(r[FLD_NUMGROUP].toInt()).arg(r[FLD_ITSTR].toInt64()).arg(r[FLD_NUMSTR].toInt())
               .arg(r[FLD_CODESTR].toInt());
  // the stored item keeps its line; the others go to the group of their code, line 0,
  // with the row code of the last line read; codes with letters or no group are skipped
  EXPECT_EQ(got, QStringList({"1/50/0/300", "2/51/1/300", "2/52/0/300"}));
  EXPECT_EQ(h.FGrpList.at(0).Count, 1);
  EXPECT_EQ(h.FGrpList.at(1).Count, 2);
  EXPECT_TRUE(list.GetLastError().contains("AB10")) << list.GetLastError().toStdString();
}

TEST(Loading, ExportLoadFiltersAndRenumbers) {
  Catalog cat;
  TRepHeader h;
  h.FStaticGrp = 0;
  h.FGrpList = {group({FLD_NUMGROUP, FLD_KOSGU}, {total({FLD_NUMGROUP})})};
  TFieldMRList list;
  list.FRepHeaderLink = &h;
  // The filter keeps sums under 100. The first call reads the rows of stored group 2 into the
  // header's only group, leaving out the 500 line and the group-1 row.
  list.FFilterFunc = [](const TFieldMR& r) { return r[FLD_SUM1].toDouble() < 100; };
  MemoryRows rows(kLineColumns);
  storedLine(rows, 2, 2, 5);
  storedLine(rows, 2, 1, 7);
  storedLine(rows, 2, 1, 500);  // the filter refuses it
  storedLine(rows, 1, 1, 1);    // another group
  list.LoadValuesFilter(rows, 1, 2, 1);
  EXPECT_EQ(describe(list, cat), "211:7 212:5 =-:12");
  EXPECT_EQ(h.FGrpList.at(0).Count, 2);
  // all groups: the lines of group 2 name no group of this header
  list.LoadValuesFilter(rows, 1, 0, 0);
  EXPECT_EQ(describe(list, cat), "211:1 =-:1");
  EXPECT_FALSE(list.GetLastError().isEmpty());
}

namespace {

struct PadCase {
  const char* name;
  int stored;
  int rowPadNum;
  TRowPadFunc func;
  int lines;
};

}  // namespace

TEST(Padding, GroupsGetTheirLeastLines) {
  Catalog cat;
  cat.add("ACCOUNT", 20, "020121000").add("ACCOUNT", 21, "020122000").add("ACCOUNT", 22, "020123000");
  cat.add("ACCOUNT", 23, "020126000").add("ACCOUNT", 24, "020127000");
  TSession session;
  session.YearStr = "2021";
  TSession* saved = gSession;
  // The loads run with this session installed. EXPECT failures do not leave the test, so the old
  // pointer is always restored at the end.
  gSession = &session;
  // The expected line count is the larger of the stored lines and RowPadNum, and at least one.
  // With Pad779178, one stored line grows to 5, and RowPadNum 7 still raises an empty group to 7.
  const PadCase cases[] = {
      {"no lines", 0, 0, nullptr, 1},
      {"five wanted, three stored", 3, 5, nullptr, 5},
      {"five wanted, seven stored", 7, 5, nullptr, 7},
      {"padding routine, then the number", 0, 7, Pad779178, 7},
      {"padding routine alone", 1, 0, Pad779178, 5},
  };
  for (const PadCase& c : cases) {
    TRepHeader h;
    h.FGrpList = {group({FLD_NUMGROUP, FLD_ACCD})};
    h.FGrpList[0].RowPadNum = c.rowPadNum;
    h.FGrpList[0].RowPadFunc = c.func;
    TFieldMRList list;
    list.FRepHeaderLink = &h;
    MemoryRows rows({"NUM_GROUP", "ID_ACCD", "SUM1"});
    // The first stored row is on account 20, and the rest have account 0.
    for (int i = 0; i < c.stored; ++i) rows.row({Variant(1), Variant(qint64(i ? 0 : 20)), Variant(1.0)});
    list.LoadValues(rows, 2);
    EXPECT_EQ(list.FFieldMRList.size(), c.lines) << c.name;
    EXPECT_EQ(h.FGrpList.at(0).Count, c.lines) << c.name;
    // Padding lines get the same FIN 2 as loaded ones.
    for (const TFieldMR& r : list.FFieldMRList) EXPECT_EQ(r[FLD_FIN].toInt64(), 2) << c.name;
  }
  gSession = saved;
}
