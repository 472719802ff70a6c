// Lines added to and removed from dynamic groups, the cursor walk and the
// account filter.
#include "EntryFixture.h"

using namespace entrytest;

namespace {

constexpr qint64 kLines = 902, kDebit = 903, kFiltered = 904;
const char* const kCols = "FLD_NUMGROUP,FLD_NUMSTR,FLD_ACCD,FLD_KBKD,FLD_KOSGU,FLD_SUM1,FLD_STR1,FLD_CODESTR";

class Rows : public EntryDb {
 protected:
  void SetUp() override {
    EntryDb::SetUp();
    addReport(kLines, QStringLiteral("Строки"), 1, QStringLiteral("lines_001.xls"), QString::fromLatin1(kCols));
    addReport(kDebit, QStringLiteral("Дебет"), 1, QStringLiteral("dk_001.xls"), QString::fromLatin1(kCols));
    addReport(kFiltered, QStringLiteral("Счета"), 1, QStringLiteral("filter_001.xls"), QString::fromLatin1(kCols));
  }
  QStringList messages() const {
    QStringList t;
    for (const auto& m : env.dialogs.messages) t << m.text;
    return t;
  }
  // group g's data lines: account id / KOSGU id / KBK id / SUM1 text
  static QStringList groupLines(Entry& e, int g) {
    QStringList out;
    for (const TFieldMR& r : e.lines().FFieldMRList)
      if (TFieldMRList::GroupOf(r) == g && !TFieldMRList::IsTotal(r))
        out << QStringLiteral("%1/%2/%3/%4")
                   .arg(r[FLD_ACCD].toInt64())
                   .arg(r[FLD_KOSGU].toInt64())
                   .arg(r[FLD_KBKD].toInt64())
                   .arg(r[FLD_SUM1].toString());
    return out;
  }
};

}  // namespace

// dk_001: group 1 (account, KOSGU, sum) at row 2, group 2 (no adding, no
// removal) below it; sub-code "D".
TEST_F(Rows, AddingFollowsTheGroupRules) {
  auto e = open(kDebit);
  e->grid.FocusCell(0, 0);
  EXPECT_FALSE(e->c->StrAdd());
  EXPECT_EQ(messages(), QStringList{" Предварительно установите курсор в область добавления строк! "});
  // the only line, still empty, is to be filled first
  e->grid.FocusCell(0, 2);
  EXPECT_FALSE(e->c->StrAdd());
  e->edit(2, 2, QStringLiteral("1"));
  EXPECT_TRUE(e->c->StrAdd());
  EXPECT_EQ(e->header().FGrpList[0].Count, 2);
  EXPECT_EQ(e->cell(0, 5), QStringLiteral("Группа 2"));  // moved down by the new line
  // a group that takes no lines
  e->edit(2, 6, QStringLiteral("5"));
  e->grid.FocusCell(0, 6);
  EXPECT_FALSE(e->c->StrAdd());
  EXPECT_FALSE(e->c->StrRem());
  EXPECT_EQ(e->header().FGrpList[1].Count, 1);
  EXPECT_EQ(messages().size(), 1);
}

TEST_F(Rows, DebitFormAddsBelowTheCursorWithItsCatalogColumns) {
  QList<TFieldMR> stored;
  stored << line(1, {{FLD_ACCD, kAcc020111}, {FLD_KOSGU, kKosgu211}, {FLD_SUM1, 1.0}})
         << line(1, {{FLD_ACCD, kAcc020111}, {FLD_KOSGU, kKosgu221}, {FLD_KBKD, kKbk}, {FLD_SUM1, 2.0}});
  for (int i = 3; i <= 5; ++i) stored << line(1, {{FLD_ACCD, kAcc030404}, {FLD_SUM1, double(i)}});
  storeLines(kDebit, QStringLiteral("US_10"), stored, QDate(2024, 3, 1));
  auto e = open(kDebit);
  ASSERT_EQ(groupLines(*e, 1).size(), 5);
  e->grid.FocusCell(2, 3);  // the second line
  ASSERT_TRUE(e->c->StrAdd());
  EXPECT_EQ(groupLines(*e, 1), QStringList({"101/11/0/1", "101/13/21/2", "101/13/21/", "102/0/0/3", "102/0/0/4",
                                            "102/0/0/5"}));
  EXPECT_EQ(e->cell(0, 4), e->cell(0, 3));
  EXPECT_EQ(e->cell(2, 4), QStringLiteral("0,00"));
  EXPECT_EQ(e->grid.Row(), 4);
  EXPECT_EQ(e->grid.Col(), 0);
  // line numbers stay unique
  QSet<int> numbers;
  for (const TFieldMR& r : e->lines().FFieldMRList) numbers << r[FLD_NUMSTR].toInt();
  EXPECT_EQ(numbers.size(), e->lines().FFieldMRList.size());
}

TEST_F(Rows, FilteredFormTakesTheLastLinesAccountAndShowsTheChosenAccount) {
  storeLines(kFiltered, QStringLiteral("US_10"),
             {line(1, {{FLD_ACCD, kAcc030404}, {FLD_SUM1, 1.0}}), line(1, {{FLD_ACCD, kAcc040110}, {FLD_SUM1, 2.0}}),
              line(1, {{FLD_ACCD, kAcc040110}, {FLD_KOSGU, kKosgu211}, {FLD_KBKD, kKbk}, {FLD_SUM1, 3.0}})},
             QDate(2024, 3, 1));
  auto e = open(kFiltered);
  EXPECT_EQ(TReportControl::AccountFilterItems(),
            QStringList({"все", "030404000", "030406000", "040110180", "040120241", "040120281"}));
  e->grid.FocusCell(2, 2);
  ASSERT_TRUE(e->c->StrAdd());
  // below the group's last line, whatever line the cursor was on
  EXPECT_EQ(groupLines(*e, 1), QStringList({"102/0/0/1", "103/0/0/2", "103/11/21/3", "103/11/21/"}));

  // the filter by the account's code without its trailing zeros
  auto shown = [&](int accIndex) {
    e->c->FAccIndex = accIndex;
    FillGrpRows(0, e->grid, e->shadow, -1);
    QStringList sums;
    for (int r = 2; e->header().GetGrpByRow(r) == 0; ++r) sums << e->cell(2, r);
    return sums;
  };
  EXPECT_EQ(shown(1), QStringList{"1,00"});
  EXPECT_EQ(shown(3), QStringList({"2,00", "3,00", "0,00"}));
  EXPECT_EQ(e->cell(0, 6), QStringLiteral("Конец"));
  // no line of the chosen account: lines are added with all shown
  EXPECT_EQ(shown(2), QStringList());
  e->grid.FocusCell(0, 0);
  EXPECT_FALSE(e->c->StrAdd());
  EXPECT_EQ(env.dialogs.messages.last().text, QStringLiteral(" Добавьте строки в режиме \"все\"! "));
  EXPECT_EQ(shown(0).size(), 4);
}

TEST_F(Rows, CursorWalksThroughTheInputCells) {
  storeLines(kLines, QStringLiteral("US_10"),
             {line(1, {{FLD_KOSGU, kKosgu211}, {FLD_SUM1, 1.0}}), line(1, {{FLD_KOSGU, kKosgu221}, {FLD_SUM1, 2.0}})},
             QDate(2024, 3, 1));
  auto e = open(kLines);
  // group 1 (rows 3, 4 and the total in 5), a static row, group 2 in row 9
  QStringList walk{QStringLiteral("%1,%2").arg(e->grid.Col()).arg(e->grid.Row())};
  for (int i = 0; i < 7; ++i) {
    e->c->GotoNextField();
    walk << QStringLiteral("%1,%2").arg(e->grid.Col()).arg(e->grid.Row());
  }
  // the total line holds no input: the walk goes on to the next group
  EXPECT_EQ(walk, QStringList({"0,3", "2,3", "3,3", "0,4", "2,4", "3,4", "0,9", "2,9"}));
  e->c->GotoNextField();  // nothing after the last cell
  EXPECT_EQ(e->grid.Row(), 9);
  e->grid.FocusCell(1, 5);  // on the total line
  e->c->GotoNextField();
  EXPECT_EQ(QStringLiteral("%1,%2").arg(e->grid.Col()).arg(e->grid.Row()), QStringLiteral("0,9"));
  e->c->FFieldIndex = -1;
  e->c->GotoNextField();
  EXPECT_EQ(e->grid.Row(), 9);
}
