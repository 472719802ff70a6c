// Questions about a loaded record list: grid rows, group cells, totals,
// conditional sums, OSTZ, and the memo text.
#include <gtest/gtest.h>

#include <QDate>

#include "ModelFixture.h"

using namespace modeltest;
using qyv::Variant;

namespace {

// Catalog ids go in as 64-bit integers and amounts as doubles, the Variant kinds that the records
// hold for id and sum columns.
Variant id(qint64 v) { return Variant(v); }
Variant amount(double v) { return Variant(v); }

// Four KOSGU codes and two accounts. One code has a letter, so the TotalIf cases can show that
// code matching ignores case. The account codes are what describe prints for the account totals.
struct Catalog : FakeCatalog {
  Catalog() {
    add("KOSGU", 1, "211").add("KOSGU", 2, "212").add("KOSGU", 3, "221").add("KOSGU", 4, "2A1");
    add("ACCOUNT", 10, "020111000").add("ACCOUNT", 12, "040140000");
  }
};

// Builds a group cell whose Code and Name are the same text, placed at grid column col and bound
// to record column attrib with the given value type.
TField groupCell(const QString& code, int col, TFieldAttribEnum attrib, TValTypeEnum type) {
  TField f;
  f.Code = f.Name = code;
  f.Col = col;
  f.Attrib = attrib;
  f.ValType = type;
  return f;
}

// Group 1 starting at grid row 4 with a one-row body and a one-row total
// below per KOSGU: A(211) A(211) =A B(212) =B at rows 4 .. 8.
struct Layout {
  // Declared first, so the fake catalog is registered before addLine and Sort build keys from
  // codes. It is destroyed only after the list and header are gone.
  Catalog cat;
  TRepHeader h;
  TFieldMRList list;
  // bodyRows sets how many grid rows each data line spans. The total keeps its one-row span 9..9,
  // so with bodyRows 2 the body runs over rows 5..6 and each total still takes one row.
  explicit Layout(int bodyRows = 1) {
    TGrp g = group({FLD_NUMGROUP, FLD_KOSGU}, {total({FLD_NUMGROUP, FLD_KOSGU}, 0, 9, 9)});
    g.BodyR1 = 5;
    g.BodyR2 = 5 + bodyRows - 1;
    g.R1 = 5;
    g.UserFieldList = {groupCell("UF_1", 3, FLD_SUM1, FLT), groupCell("US_2", 1, FLD_STR1, STR),
                       groupCell("UI_3", 2, FLD_SUM1, INT)};
    g.AutoFieldList = {groupCell("AF_4", 4, FLD_SUM2, FLT)};
    // Only the total gets this formula cell. GetAutoFieldByGrpName must find it even though it
    // sits among the total's cells and not the group's.
    g.Totals[0].AutoFieldList = {groupCell("AF_5", 4, FLD_SUM1, FLT)};
    h.FGrpList = {g};
    list.FRepHeaderLink = &h;
    // Only the first line has text, for the US_2 lookup. The 20.6 of the second line feeds both
    // the float cell UF_1 and the integer cell UI_3.
    addLine(list, 1, {{FLD_KOSGU, id(1)}, {FLD_SUM1, amount(10)}, {FLD_STR1, Variant("первая")}});
    addLine(list, 1, {{FLD_KOSGU, id(1)}, {FLD_SUM1, amount(20.6)}});
    addLine(list, 1, {{FLD_KOSGU, id(2)}, {FLD_SUM1, amount(5)}});
    // Sorting first brings both 211 lines together, so a single =211 total follows them.
    list.Sort();
    list.CalcTotals(-1);
  }
};

}  // namespace

TEST(GridRows, RecordsByRowAndRowsByRecord) {
  Layout l;
  // Sums print with a decimal comma; 10 + 20.6 gives the 30,6 of the first total.
  ASSERT_EQ(describe(l.list, l.cat), "211:10 211:20,6 =211:30,6 212:5 =212:5");
  // Each case is group, grid row and expected FFieldMRList index. With one-row bodies, rows 4 to 8
  // map to indexes 0 to 4. Row 3, above the block, also yields 0, and row 9, past it, yields -1.
  const struct {
    int grp, row, index;
  } cases[] = {{0, 3, 0}, {0, 4, 0}, {0, 5, 1}, {0, 6, 2}, {0, 7, 3}, {0, 8, 4}, {0, 9, -1},
               {-1, 7, -1},  // the header has no group at that row (R2 not set)
               {3, 4, -1}};
  for (const auto& c : cases) EXPECT_EQ(l.list.GetIndexByRow(c.grp, c.row), c.index) << c.grp << "," << c.row;
  // Once the group's last row R2 is set, group -1 finds the record through the header: row 7 is B,
  // index 3, and row 20 lies outside every group.
  l.h.FGrpList[0].R2 = 9;
  EXPECT_EQ(l.list.GetIndexByRow(-1, 7), 3);
  EXPECT_EQ(l.list.GetIndexByRow(-1, 20), -1);

  // The -5 starting values show what gets written. Group 0 reports the last data line B (index 3,
  // row 7) rather than the =B total at row 8. A group that does not exist leaves both outputs
  // untouched.
  int index = -5, row = -5;
  l.list.GetLastIndexAndRow(0, index, row);
  EXPECT_EQ(std::make_pair(index, row), std::make_pair(3, 7));
  index = row = -5;
  l.list.GetLastIndexAndRow(2, index, row);
  EXPECT_EQ(std::make_pair(index, row), std::make_pair(-5, -5));

  // A copy of B still finds row 7, so the record is matched by its content and not by its address.
  const TFieldMR b = l.list.FFieldMRList.at(3);
  EXPECT_EQ(l.list.GetRowByFieldMR(0, &b), 7);
  // Only the listed columns are compared and text columns are skipped, so a different STR1 still
  // matches B; KOSGU 3 matches no line.
  TFieldMR probe = record(1, {{FLD_KOSGU, id(2)}, {FLD_STR1, Variant("другой текст")}});
  EXPECT_EQ(l.list.GetRowByFieldMRCols(probe, {FLD_KOSGU, FLD_STR1}), 7) << "texts are not compared";
  probe[FLD_KOSGU] = id(3);
  EXPECT_EQ(l.list.GetRowByFieldMRCols(probe, {FLD_KOSGU}), -1);

  // With false, every record of the group counts, including its two totals (5); with true, only
  // the data lines count (3).
  EXPECT_EQ(l.list.GetFieldMRCountByGrp(0, false), 5);
  EXPECT_EQ(l.list.GetFieldMRCountByGrp(0, true), 3);
}

TEST(GridRows, HiddenRecordsAndTallBodiesShiftTheRows) {
  Layout l(2);
  // two-row bodies: A 4-5, A 6-7, =A 8, B 9-10, =B 11
  EXPECT_EQ(l.list.GetIndexByRow(0, 7), 1);
  EXPECT_EQ(l.list.GetIndexByRow(0, 8), 2);
  EXPECT_EQ(l.list.GetIndexByRow(0, 10), 3);
  // The filter hides the 10 line. Indexes still refer to FFieldMRList, so the first visible row 4
  // now maps to index 1 and the visible count drops to 2.
  l.list.FFilterFunc = [](const TFieldMR& r) { return r[FLD_SUM1].toDouble() != 10; };
  // the first line is hidden: A 4-5, =A 6, B 7-8, =B 9
  EXPECT_EQ(l.list.GetIndexByRow(0, 4), 1);
  EXPECT_EQ(l.list.GetIndexByRow(0, 6), 2);
  EXPECT_EQ(l.list.GetIndexByRow(0, 8), 3);
  EXPECT_EQ(l.list.GetFieldMRCountByGrp(0, true), 2);
  const TFieldMR hidden = l.list.FFieldMRList.at(0);
  EXPECT_EQ(l.list.GetRowByFieldMR(0, &hidden), -1);
  // a hidden total takes no rows, as in the grid: A 4-5, B 6-7
  l.h.FGrpList[0].Totals[0].Hide = true;
  EXPECT_EQ(l.list.GetIndexByRow(0, 6), 3);
  // The reverse lookup agrees: B, which starts at row 6 once the total is hidden, maps back to 6.
  EXPECT_EQ(l.list.GetRowByFieldMR(0, &l.list.FFieldMRList.at(3)), 6);
}

TEST(GroupCells, ByCellAndByName) {
  Layout l;
  // Coordinates are group, grid column and grid row. Column 1 on data row 5 is US_2, while the
  // total row 6 and the empty column 9 give a field whose Col is -1.
  EXPECT_EQ(l.list.GetUserFieldByGrpCellCoord(0, 1, 5).Code, "US_2");
  EXPECT_EQ(l.list.GetUserFieldByGrpCellCoord(0, 1, 6).Col, -1) << "a total row";
  EXPECT_EQ(l.list.GetUserFieldByGrpCellCoord(0, 9, 5).Col, -1);
  // Auto cells follow the same rule: AF_4 is found on data row 4, but total row 6 gives none, even
  // though the total's AF_5 sits in column 4.
  EXPECT_EQ(l.list.GetAutoFieldByGrpCellCoord(0, 4, 4).Code, "AF_4");
  EXPECT_EQ(l.list.GetAutoFieldByGrpCellCoord(0, 4, 6).Col, -1);

  // By-name lookups take the value from the record given. UF_1 reads 20.6 from the second line,
  // and UI_3 reads the same sum as the integer 21, so 20.6 is rounded, not cut.
  const TFieldMR second = l.list.FFieldMRList.at(1), first = l.list.FFieldMRList.at(0);
  EXPECT_DOUBLE_EQ(l.list.GetUserFieldByGrpName(0, "UF_1", &second).ValueFlt, 20.6);
  EXPECT_EQ(l.list.GetUserFieldByGrpName(0, "UI_3", &second).ValueInt, 21);
  EXPECT_EQ(l.list.GetUserFieldByGrpName(0, "US_2", &first).ValueStr, "первая");
  // Without a record, the value stays 0.
  EXPECT_DOUBLE_EQ(l.list.GetUserFieldByGrpName(0, "UF_1", nullptr).ValueFlt, 0);
  const TField none = l.list.GetUserFieldByGrpName(0, "uf_1", &second);  // names compare exactly
  // A miss by name returns a default field with Col 0 and no Code, unlike the Col -1 of a miss by
  // coordinates.
  EXPECT_EQ(none.Col, 0);
  EXPECT_TRUE(none.Code.isEmpty());
  // Auto names are searched among the group's cells and its totals' cells; a group index past the
  // list gives an empty Code.
  EXPECT_EQ(l.list.GetAutoFieldByGrpName(0, "AF_4").Col, 4);
  EXPECT_EQ(l.list.GetAutoFieldByGrpName(0, "AF_5").Attrib, FLD_SUM1) << "a formula cell of a total";
  EXPECT_EQ(l.list.GetAutoFieldByGrpName(4, "AF_4").Code, "");
}

TEST(Totals, ValueOfATotalLineByPositionAndByName) {
  Layout l;
  // Group 0, position 0 gives 30.6, the SUM1 of the =211 total. Position 1 and FLD_UNKNOWN give 0,
  // and the unknown column also leaves a message.
  EXPECT_DOUBLE_EQ(l.list.GetTotal(0, 0, FLD_SUM1).toDouble(), 30.6);
  EXPECT_EQ(l.list.GetTotal(0, 1, FLD_SUM1), Variant(0));
  EXPECT_EQ(l.list.GetTotal(0, 0, FLD_UNKNOWN), Variant(0));
  EXPECT_FALSE(l.list.GetLastError().isEmpty());
  EXPECT_EQ(UtilsTotal(1, 1, FLD_SUM1), Variant(0)) << "no report is open";
  // Copying the header and records into a model and activating it is what lets UtilsTotal see
  // them. It returns for arguments 1, 1 the same 30.6 that GetTotal gave for 0, 0.
  TReportModel open;
  open.RepHeader = l.h;
  open.FieldMRList.FFieldMRList = l.list.FFieldMRList;
  open.Activate();
  EXPECT_DOUBLE_EQ(UtilsTotal(1, 1, FLD_SUM1).toDouble(), 30.6);
}

namespace {

// Group 1 sorted by account and KOSGU, one total per account:
// acc10: 211 (10), 212 (20), 221 (40); acc12: 211 (5), 2A1 (1).
struct IfLayout {
  // The cases rely on account 10's block holding three lines and account 12's holding two.
  Catalog cat;
  TRepHeader h;
  TFieldMRList list;
  IfLayout() {
    h.FGrpList = {group({FLD_NUMGROUP, FLD_ACCD, FLD_KOSGU}, {total({FLD_NUMGROUP, FLD_ACCD})})};
    list.FRepHeaderLink = &h;
    // Line i gets STR1 abc only when i is 0, KRDOCNUM i, and a date i days after the first. Each
    // condition column therefore singles out known lines.
    const std::pair<qint64, qint64> lines[] = {{10, 1}, {10, 2}, {10, 3}, {12, 1}, {12, 4}};
    const double sums[] = {10, 20, 40, 5, 1};
    for (int i = 0; i < 5; ++i)
      addLine(list, 1, {{FLD_ACCD, id(lines[i].first)}, {FLD_KOSGU, id(lines[i].second)}, {FLD_SUM1, amount(sums[i])},
                        {FLD_STR1, Variant(i == 0 ? "abc" : "x")}, {FLD_KRDOCNUM, Variant(i)},
                        {FLD_DATE1, Variant::fromDate(QDate(2021, 3, 5 + i))}});
    list.Sort();
    list.CalcTotals(-1);
  }
  // Returns the n-th total line, counting from 0 in list order, or an empty record when there are
  // fewer totals.
  TFieldMR totalOf(int n) const {
    int seen = 0;
    for (const TFieldMR& r : list.FFieldMRList)
      if (TFieldMRList::IsTotal(r) && seen++ == n) return r;
    return {};
  }
};

}  // namespace

TEST(TotalIf, ConditionsOverTheBlockOfATotalLine) {
  IfLayout l;
  ASSERT_EQ(describe(l.list, l.cat), "211:10 212:20 221:40 =020111000:70 211:5 2A1:1 =040140000:6");
  const struct {
    int total;
    const char* condition;
    double sum;
  } cases[] = {
      {0, "FLD_KOSGU=21%", 30},  {0, "!FLD_KOSGU=21%", 40}, {0, "FLD_KOSGU=21", 0},   {0, "FLD_KOSGU=211", 10},
      {0, "fld_kosgu=21%", 30},  {0, "FLD_KOSGU=", 70},     {0, "FLD_KOSGU=%", 70},   {0, "FLD_KOSGU=2%1", 0},
      {0, "FLD_KOSGU=21%%", 0},  {1, "FLD_KOSGU=21%", 5},   {1, "FLD_KOSGU=2a%", 1},  {0, "FLD_SUM1=20", 20},
      {0, "FLD_SUM1=20,0", 20},  {0, "FLD_SUM1=x", 0},      {0, "FLD_STR1=abc", 10},  {0, "FLD_STR1=ABC", 0},
      {0, "FLD_KRDOCNUM=2", 40}, {0, "FLD_DATE1=06.03.2021", 20},                     {0, "FLD_KOSGU", 0},
      {0, "FLD_NOPE=1", 0},
  };
  // Column names match in any case. A trailing % matches any rest of the code, but a % inside or a
  // doubled % matches nothing. Codes match across case (2a% finds 2A1), while text does not (ABC
  // misses abc). Numbers accept a decimal comma, and dates are written day first with dots, here
  // picking the second line, 20.
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(l.list.GetTotalIf(l.totalOf(c.total), FLD_SUM1, c.condition).toDouble(), c.sum) << c.condition;
  // The unknown column gives 0 and is named in the message.
  EXPECT_TRUE(l.list.GetLastError().contains("FLD_NOPE")) << l.list.GetLastError().toStdString();
}

TEST(TotalIf, RefusesWhatNamesNoTotal) {
  IfLayout l;
  // A data line, a total whose CACHE_NUMTOTAL or FLD_NUMGROUP names no defined total or group, and
  // an unknown sum column each give 0.
  const TFieldMR line = l.list.FFieldMRList.at(0);
  EXPECT_EQ(l.list.GetTotalIf(line, FLD_SUM1, "FLD_KOSGU=21%"), Variant(0));
  EXPECT_FALSE(l.list.GetLastError().isEmpty());
  TFieldMR stray = l.totalOf(0);
  stray[CACHE_NUMTOTAL] = Variant(4);
  EXPECT_EQ(l.list.GetTotalIf(stray, FLD_SUM1, "FLD_KOSGU=21%"), Variant(0));
  stray = l.totalOf(0);
  stray[FLD_NUMGROUP] = Variant(9.0);
  EXPECT_EQ(l.list.GetTotalIf(stray, FLD_SUM1, "FLD_KOSGU=21%"), Variant(0));
  EXPECT_EQ(l.list.GetTotalIf(l.totalOf(0), FLD_UNKNOWN, "FLD_KOSGU=21%"), Variant(0));
}

TEST(Ostz, LineWithoutKosguSumsItsAccountAndKbk) {
  Catalog cat;
  TRepHeader h;
  h.FGrpList = {group({FLD_NUMGROUP})};
  TFieldMRList list;
  list.FRepHeaderLink = &h;
  addLine(list, 1, {{FLD_ACCD, id(10)}, {FLD_KBKD, id(7)}, {FLD_SUM3, amount(10)}, {FLD_SUM8, amount(5)}, {FLD_SUM10, amount(3)}});
  addLine(list, 1, {{FLD_ACCD, id(10)}, {FLD_KBKD, id(7)}, {FLD_KOSGU, id(1)}, {FLD_SUM3, amount(1)}, {FLD_SUM8, amount(1)},
                    {FLD_SUM10, amount(1)}});
  addLine(list, 1, {{FLD_ACCD, id(12)}, {FLD_KBKD, id(7)}, {FLD_KOSGU, id(1)}, {FLD_SUM3, amount(2)}, {FLD_SUM8, amount(2)}});
  addLine(list, 1, {{FLD_ACCD, id(12)}, {FLD_KBKD, id(8)}, {FLD_KOSGU, id(-1)}, {FLD_SUM3, amount(7)}});
  const QList<TFieldMR> l = list.FFieldMRList;
  EXPECT_DOUBLE_EQ(list.GetSumOstz(l.at(0)), 13);
  EXPECT_DOUBLE_EQ(list.GetSumOstz(l.at(1)), 0);
  EXPECT_DOUBLE_EQ(list.GetSumOstz(l.at(2)), 4) << "no partner without KOSGU: its own sum";
  EXPECT_DOUBLE_EQ(list.GetSumOstz(l.at(3)), 7) << "KOSGU -1 is none";
}

namespace {

struct Memo {
  TRepHeader h;
  TFieldMRList list;
  // Sorting by group and line number keeps memo lines in the order they were put. RowPadNum is the
  // least number of lines the group is padded to.
  explicit Memo(int rowPadNum) {
    h.FGrpList = {group({FLD_NUMGROUP, FLD_NUMSTR})};
    h.FGrpList[0].RowPadNum = rowPadNum;
    list.FRepHeaderLink = &h;
  }
  // Reads the text back through GetMemo into a fresh list.
  QStringList back() const {
    QStringList s;
    list.GetMemo(s);
    return s;
  }
};

}  // namespace

TEST(MemoText, LinesRoundTripPadded) {
  Memo m(5);
  // Three lines padded to five. Each record is numbered 1 to 5 in group 1 and gets FIN 1 and a
  // sort key, and the group's Count follows the record count.
  ASSERT_TRUE(m.list.PutMemo({"первая", "", "третья"}));
  ASSERT_EQ(m.list.FFieldMRList.size(), 5);
  EXPECT_EQ(m.h.FGrpList.at(0).Count, 5);
  for (int k = 0; k < 5; ++k) {
    const TFieldMR& r = m.list.FFieldMRList.at(k);
    EXPECT_EQ(r[FLD_NUMSTR].toInt(), k + 1);
    EXPECT_EQ(r[FLD_NUMGROUP].toInt(), 1);
    EXPECT_EQ(r[FLD_FIN], Variant(qint64(1)));
    EXPECT_FALSE(r[CACHE_SORTKEY].toString().isEmpty());
  }
  EXPECT_EQ(m.list.FFieldMRList.at(4)[FLD_STRMEMO].toString(), "");
  EXPECT_EQ(m.back(), QStringList({"первая", "", "третья"})) << "inner empty lines stay, trailing ones go";

  // With no lines and no padding, one empty record still stands, and it reads back as no text.
  Memo one(0);
  ASSERT_TRUE(one.list.PutMemo({}));
  EXPECT_EQ(one.list.FFieldMRList.size(), 1);
  EXPECT_EQ(one.back(), QStringList());
}

TEST(MemoText, LineBreaksAndWindows1251Limits) {
  Memo m(0);
  // Each of \r\n, \r and \n ends a line. Every character of the second line exists in
  // Windows-1251, so it passes unchanged.
  ASSERT_TRUE(m.list.PutMemo({"a\r\nb\rc\nd", "№ 5 — «е»"}));
  EXPECT_EQ(m.back(), QStringList({"a", "b", "c", "d", "№ 5 — «е»"}));
  // A line of 255 characters is accepted, the most the limit checked below allows.
  const QString longest(255, QChar(0x0416));
  ASSERT_TRUE(m.list.PutMemo({longest}));
  EXPECT_EQ(m.back(), QStringList({longest}));

  // Two failing puts follow. The first has a 256-character second line, and its message carries
  // the line number 2 and the limit 255. The second has a check mark, which Windows-1251 cannot
  // encode, and its message quotes it. Neither changes the records.
  const QList<TFieldMR> before = m.list.FFieldMRList;
  EXPECT_FALSE(m.list.PutMemo({"ok", longest + "я"}));
  EXPECT_TRUE(m.list.GetLastError().contains("2")) << m.list.GetLastError().toStdString();
  EXPECT_TRUE(m.list.GetLastError().contains("255"));
  EXPECT_FALSE(m.list.PutMemo({"галочка ✓"}));
  EXPECT_TRUE(m.list.GetLastError().contains("✓"));
  EXPECT_EQ(m.list.FFieldMRList, before) << "nothing changed";
}
