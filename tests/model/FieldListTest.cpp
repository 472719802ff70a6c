// Single cells, the header's groups and the open report's globals.
#include <gtest/gtest.h>

#include <memory>

#include "ModelFixture.h"

using namespace modeltest;
using qyv::Variant;

namespace {

// The name is the code up to '=', so a formula cell "AF_4=UF_1+UF_1" has the name AF_4.
TField cell(const QString& code, int col, int row, TValTypeEnum type = FLT, int index = 0) {
  TField f;
  f.Code = code;
  f.Name = code.section('=', 0, 0);
  f.Col = col;
  f.Row = row;
  f.ValType = type;
  f.Index = index;
  return f;
}

TFieldList sampleList() {
  TFieldList l;
  // UF_1 appears twice, at rows 3 and 9, which the lookups by code and by name rely on.
  l.FUserFieldList = {cell("UF_1", 2, 3), cell("UI_2", 4, 3, INT), cell("US_3", 1, 5, STR), cell("UF_1", 2, 9)};
  l.FAutoFieldList = {cell("AF_4=UF_1+UF_1", 5, 3), cell("AF_5=AF_4", 6, 10)};
  l.FConstFieldList = {cell("CS_1=REKV_INN", 0, 1, STR)};
  return l;
}

}  // namespace

TEST(FieldList, LookupsByCodeCellAndName) {
  const TFieldList l = sampleList();
  // A code that is missing gives index -1.
  EXPECT_EQ(l.GetUserFieldIndexByCode("UI_2"), 1);
  EXPECT_EQ(l.GetUserFieldIndexByCode("UX_9"), -1);
  // a formula cell is found by its cell code, not by the whole code
  EXPECT_EQ(l.GetAutoFieldIndexByCode("AF_4"), 0);
  EXPECT_EQ(l.GetAutoFieldIndexByCode("AF_4=UF_1+UF_1"), -1);
  int row = 0, col = 0;
  // The coordinates come back through row and col. For the duplicated UF_1 the first entry wins
  // (row 3), and a missing code gives -1, -1.
  l.GetCellCoordByCode("AF_5", row, col);
  EXPECT_EQ(std::make_pair(row, col), std::make_pair(10, 6));
  l.GetCellCoordByCode("UF_1", row, col);
  EXPECT_EQ(std::make_pair(row, col), std::make_pair(3, 2));
  l.GetCellCoordByCode("UX_9", row, col);
  EXPECT_EQ(std::make_pair(row, col), std::make_pair(-1, -1));

  // Arguments are column then row: (4, 3) is UI_2. A miss returns a field with Col -1.
  EXPECT_EQ(l.GetUserFieldByCellCoord(4, 3).Code, "UI_2");
  EXPECT_EQ(l.GetUserFieldByCellCoord(4, 4).Col, -1);
  EXPECT_EQ(l.GetAutoFieldByCellCoord(6, 10).Code, "AF_5=AF_4");
  // the next input cell in reading order
  EXPECT_EQ(l.GetUserFieldNearByCellCoord(2, 3).Code, "UI_2");
  EXPECT_EQ(l.GetUserFieldNearByCellCoord(4, 3).Code, "US_3");
  EXPECT_EQ(l.GetUserFieldNearByCellCoord(2, 9).Col, -1);
  // row -1: any row
  EXPECT_EQ(l.GetUserFieldByNameAndRow("UF_1", -1).Row, 3);
  EXPECT_EQ(l.GetUserFieldByNameAndRow("UF_1", 9).Row, 9);
  // Row 4 holds no UF_1, so the result is an empty field with Col -1.
  EXPECT_EQ(l.GetUserFieldByNameAndRow("UF_1", 4).Col, -1);
  EXPECT_EQ(l.GetAutoFieldByNameAndRow("AF_4", 3).Col, 5);
}

TEST(FieldList, ValuesFromTextByType) {
  struct Case {
    TValTypeEnum type;
    const char* text;
    QString str;
    int i;
    double f;
  };
  // STR text is kept with its spaces. INT rejects "1.5" and letters, giving 0. FLT accepts both a
  // comma and a dot as the decimal sign.
  const Case cases[] = {
      {STR, " abc ", " abc ", 0, 0}, {INT, "12", "", 12, 0}, {INT, "abc", "", 0, 0}, {INT, "1.5", "", 0, 0},
      {FLT, "1,25", "", 0, 1.25},    {FLT, "2.5", "", 0, 2.5}, {FLT, "x", "", 0, 0},
  };
  for (const Case& c : cases) {
    TFieldList l;
    const TField f = cell("U", 1, 1, c.type);
    l.FUserFieldList = {f, f};
    // Arguments are column and row; every field at that cell gets the value, which is why the list
    // holds the same cell twice.
    l.UpdateUserFieldValue(1, 1, c.text);
    for (const TField& got : l.FUserFieldList) {  // every field of the cell
      EXPECT_EQ(got.ValueStr, c.str) << c.text;
      EXPECT_EQ(got.ValueInt, c.i) << c.text;
      EXPECT_DOUBLE_EQ(got.ValueFlt, c.f) << c.text;
    }
  }
  TFieldList l = sampleList();
  l.UpdateAutoFieldValue(5, 3, "7,5");
  EXPECT_DOUBLE_EQ(l.FAutoFieldList.at(0).ValueFlt, 7.5);
}

TEST(FieldList, StoredValuesKeepTheCellsBinding) {
  TFieldList l = sampleList();
  l.FUserFieldList[1].Attrib = FLD_SUM3;
  l.FUserFieldList[1].Dynamics.Code_Str = 200;
  // Rows are matched to fields by METACODE. UZ_1 matches nothing and is dropped.
  MemoryRows rows({"METACODE", "VALUESTR", "VALUEINT", "VALUEFLT", "VALTYPE"});
  rows.row({Variant("UI_2"), Variant::null(), Variant(41), Variant::null(), Variant(1)});
  rows.row({Variant("US_3"), Variant("текст"), Variant(0), Variant(0.0), Variant(0)});
  rows.row({Variant("UZ_1"), Variant("lost"), Variant(1), Variant(1.0), Variant(2)});
  rows.row({Variant("UF_1"), Variant(""), Variant(0), Variant(3.5), Variant(7)});  // no such type: kept
  l.LoadValues(rows);
  const TField& i = l.FUserFieldList.at(1);
  EXPECT_EQ(i.ValueInt, 41);
  // Loading changes only the values: the binding set on the field, Attrib and Dynamics, stays.
  EXPECT_EQ(i.Attrib, FLD_SUM3);
  EXPECT_EQ(i.Dynamics.Code_Str, 200);
  EXPECT_EQ(l.FUserFieldList.at(2).ValueStr, "текст");
  EXPECT_DOUBLE_EQ(l.FUserFieldList.at(0).ValueFlt, 3.5);
  // VALTYPE 7 is no known type, so the field keeps FLT and still takes the float 3.5.
  EXPECT_EQ(l.FUserFieldList.at(0).ValType, FLT);
  EXPECT_DOUBLE_EQ(l.FUserFieldList.at(3).ValueFlt, 0) << "only the first field of the code";
}

TEST(FieldList, SortingAddingClearingAndMovingRows) {
  QList<TField> list = {cell("a", 3, 25000, FLT, 1), cell("b", 2, 1, FLT, 5), cell("c", 2, 1, FLT, 2),
                        cell("d", 1, 1, FLT, 9)};
  TFieldList::SortByRowColIndex(list);
  QStringList codes;
  for (const TField& f : list) codes << f.Code;
  // Sorted by row, then column, then index: d (1, 1) comes first, c and b share (2, 1) and go by
  // index 2 and 5, and a at row 25000 comes last.
  EXPECT_EQ(codes, QStringList({"d", "c", "b", "a"}));
  TFieldList::SortByIndex(list);
  codes.clear();
  for (const TField& f : list) codes << f.Code;
  // By index alone: 1, 2, 5, 9.
  EXPECT_EQ(codes, QStringList({"a", "c", "b", "d"}));

  // A field equal to one in the list is refused; a copy whose value differs is added.
  EXPECT_FALSE(TFieldList::AddField(list, list.at(2)));
  EXPECT_EQ(list.size(), 4);
  TField other = list.at(2);
  other.ValueFlt = 1;
  EXPECT_TRUE(TFieldList::AddField(list, other));

  list[1].ValueFlt = 5;
  list[1].ValueStr = "x";
  // Clearing zeroes the value and empties the text of the field at that position.
  TFieldList::ClearFields(list, 1);
  EXPECT_EQ(list.at(1).ValueFlt, 0);
  EXPECT_EQ(list.at(1).ValueStr, "");

  TFieldList l;
  l.FUserFieldList = {cell("u9", 0, 9), cell("u10", 0, 10), cell("u12", 0, 12)};
  l.FAutoFieldList = {cell("a11", 0, 11)};
  l.FConstFieldList = {cell("c0", 0, 0)};
  // Rows from 10 upward move by -2: 10 becomes 8, 11 becomes 9 and 12 becomes 10, while rows 9 and
  // 0 stay.
  l.ReIndexFields(10, -2);
  EXPECT_EQ(l.FUserFieldList.at(0).Row, 9);
  EXPECT_EQ(l.FUserFieldList.at(1).Row, 8);
  EXPECT_EQ(l.FUserFieldList.at(2).Row, 10);
  EXPECT_EQ(l.FAutoFieldList.at(0).Row, 9);
  EXPECT_EQ(l.FConstFieldList.at(0).Row, 0);
}

TEST(RepHeader, GroupsByRowAndTheirFirstCells) {
  TRepHeader h;
  EXPECT_EQ(h.FStaticGrp, -1);
  TGrp a = group({FLD_NUMGROUP}), b = group({FLD_NUMGROUP});
  // R1 and R2 count from 1, while rows passed to the lookups count from 0.
  a.R1 = 5, a.R2 = 7;  // grid rows 4 .. 6
  b.R1 = 10, b.R2 = 10;
  b.UserFieldList = {cell("UF_7", 3, 9), cell("UF_8", 4, 9)};
  b.Totals = {total({FLD_NUMGROUP})};
  h.FGrpList = {a, b};
  const struct {
    int row, byRow, nearBy;
  } cases[] = {{3, -1, 0}, {4, 0, 1}, {6, 0, 1}, {7, -1, 1}, {9, 1, -1}, {10, -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(h.GetGrpByRow(c.row), c.byRow) << c.row;
    EXPECT_EQ(h.GetGrpNearByRow(c.row), c.nearBy) << c.row;
  }
  EXPECT_EQ(h.GetUserFieldByGrpFirst(1).Code, "UF_7");
  // A group without input cells, or a position with no group, gives a field with Col -1.
  EXPECT_EQ(h.GetUserFieldByGrpFirst(0).Col, -1);
  EXPECT_EQ(h.GetUserFieldByGrpFirst(5).Col, -1);
  EXPECT_EQ(h.GetUserFieldByGrpCol(1, 4).Code, "UF_8");
  EXPECT_EQ(h.GetUserFieldByGrpCol(1, 5).Col, -1);
  // Freeing empties the group's cells and totals but keeps its place in the list; a position with
  // no group is ignored.
  h.GrpFree(1);
  EXPECT_EQ(h.FGrpList.size(), 2);
  EXPECT_TRUE(h.FGrpList.at(1).UserFieldList.isEmpty());
  EXPECT_TRUE(h.FGrpList.at(1).Totals.isEmpty());
  h.GrpFree(7);  // names no group
}

TEST(ReportModel, GlobalsNameTheActiveModel) {
  EXPECT_EQ(gFieldMRList, nullptr);
  auto entry = std::make_unique<TReportModel>();
  // Each model's line list is linked to its own header on construction, before activation.
  EXPECT_EQ(entry->FieldMRList.FRepHeaderLink, &entry->RepHeader);
  EXPECT_EQ(gRepHeader, nullptr) << "a model is open only once activated";
  entry->Activate();
  EXPECT_EQ(gFieldList, &entry->FieldList);
  EXPECT_EQ(gRepHeader, &entry->RepHeader);
  EXPECT_EQ(gFieldMRList, &entry->FieldMRList);
  {
    // a window opened from the entry window has a model of its own
    TReportModel other;
    // Activating another model makes it the open report; the first model stays but is no longer
    // active.
    other.Activate();
    EXPECT_TRUE(other.IsActive());
    EXPECT_FALSE(entry->IsActive());
    entry->Activate();  // the first window comes to the front again
    EXPECT_EQ(gRepHeader, &entry->RepHeader);
    other.Activate();
  }
  // the second model is gone: the first is the open report again, untouched
  EXPECT_EQ(gFieldMRList, &entry->FieldMRList);
  // Destroying the last open model clears all three globals.
  entry.reset();
  EXPECT_EQ(gFieldList, nullptr);
  EXPECT_EQ(gRepHeader, nullptr);
  EXPECT_EQ(gFieldMRList, nullptr);
}
