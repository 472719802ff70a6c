// Opening, editing, recalculating and saving reports of both kinds, and
// reopening them; a save that fails half way.
#include "EntryFixture.h"

using namespace entrytest;

namespace {

constexpr qint64 kCells = 901, kLines = 902;
const char* const kLineCols = "FLD_NUMGROUP,FLD_NUMSTR,FLD_KOSGU,FLD_ACCD,FLD_KBKD,FLD_SUM1,FLD_SUM2,FLD_SUM3,FLD_STR1,FLD_CODESTR";

class SingleCells : public EntryDb {
 protected:
  void SetUp() override {
    EntryDb::SetUp();
    addReport(kCells, QStringLiteral("Ячейки"), 0, QStringLiteral("cells_001.xls"));
  }
  // UF_1 (2,6), UF_2 (3,6), UI_3 (2,7), US_4 (3,7), US_5 (2,8); formulas in column 4.
  void fill(Entry& e) {
    e.edit(2, 6, QStringLiteral("12,5"));
    e.edit(3, 6, QStringLiteral("0"));
    e.edit(2, 7, QStringLiteral("4"));
    e.edit(3, 7, QStringLiteral("=UF_1*2"));
  }
};

class MultiRow : public EntryDb {
 protected:
  void SetUp() override {
    EntryDb::SetUp();
    addReport(kLines, QStringLiteral("Строки"), 1, QStringLiteral("lines_001.xls"), QString::fromLatin1(kLineCols));
  }
  QStringList storedLines() {
    return rows(QStringLiteral("SELECT M.METACODE, D.NUM_GROUP, D.NUM_STR, D.ID_KOSGU, D.ID_ACCD, D.SUM1, D.SUM2, "
                               "D.SUM3, D.STR1, D.CODE_STR FROM FORMDATAMR D JOIN FORMMETA M ON M.ID = D.ID_FORMMETA "
                               "ORDER BY D.NUM_GROUP, D.NUM_STR"));
  }
};

}  // namespace

TEST_F(SingleCells, OpenShowsConstantsAndCaptions) {
  auto e = open(kCells);
  TInputControl& c = *e->c;
  EXPECT_EQ(e->list.count(), 1);
  EXPECT_EQ(c.FSheetNames.size(), 2);
  EXPECT_EQ(c.FFinCode, QStringLiteral("2"));
  EXPECT_EQ(c.FReportVer, QStringLiteral("001"));
  EXPECT_EQ(e->cell(0, 0), QStringLiteral("ОтчетШкола"));
  EXPECT_EQ(e->cell(1, 1), QStringLiteral("7701"));
  EXPECT_EQ(e->cell(1, 2), QStringLiteral("01.04.2024"));
  EXPECT_EQ(e->cell(1, 3), QStringLiteral("Деятельность по оказанию услуг, работ"));
  EXPECT_EQ(e->cell(2, 3), env.dm.Catalog_GetNameByCode(QStringLiteral("FIN"), QStringLiteral("2")));
  // a code naming no requisite leaves the template's text
  EXPECT_EQ(e->cell(0, 4), QStringLiteral("Текст шаблона"));
  // empty values: numbers show 0
  EXPECT_EQ(e->cell(2, 6), QStringLiteral("0,00"));
  EXPECT_EQ(e->cell(2, 7), QStringLiteral("0"));
  // the cursor walk starts at the first input cell
  EXPECT_EQ(e->grid.Col(), 2);
  EXPECT_EQ(e->grid.Row(), 6);

  EXPECT_EQ(c.GetWindowCaption(true), QStringLiteral("Ввод (подготовка отчетов) - Школа"));
  EXPECT_EQ(c.GetWindowCaption(false), QStringLiteral("Ввод (подготовка отчетов) --- Подождите! Идет обработка данных..."));
  EXPECT_EQ(c.GetWindowCaption(false), QStringLiteral("Ввод (подготовка отчетов) - Школа"));
  TInputControl high(&e->list, &e->grid, &e->shadow, kOrg);
  EXPECT_TRUE(high.FReportFromHigh);
  EXPECT_EQ(high.GetWindowCaption(true), QStringLiteral("Ввод (прием отчетов) - Школа"));

  env.session.FullOrgName = true;
  e = open(kCells);
  EXPECT_EQ(e->cell(0, 0), QStringLiteral("ОтчетШкола номер один"));
}

TEST_F(SingleCells, EditRecalculateSaveAndReloadGiveTheSameGrid) {
  // another form of the institution in the period: its creation date is stamped too
  exec("INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (900, '0503900', 'Другой', 0)");
  exec("INSERT INTO FORMHEADERS (ID, ID_ORGANIZATION, ID_REPORT, PERIOD, ID_FIN, ORGTYPE) VALUES (77, 501, 900, "
       "'2024-03-01', 2, 2)");
  auto e = open(kCells);
  fill(*e);
  EXPECT_EQ(e->cell(4, 6), QStringLiteral("12,50"));
  EXPECT_EQ(e->cell(4, 7), QStringLiteral("8"));
  const QStringList before = e->texts(9, 5);
  ASSERT_TRUE(e->c->FReportChanged);
  ASSERT_TRUE(e->c->WriteDataToDB()) << e->c->GetLastError().toStdString();
  EXPECT_FALSE(e->c->FReportChanged);
  EXPECT_TRUE(env.dialogs.messages.isEmpty());

  // zero numbers are not stored; texts are, empty or not; formula cells always,
  // by the code before their "="; each with the grid's text; a text
  // beginning with "=" stays a text
  const QStringList stored = {"AF_1|12,50|0|12,5", "AF_3|0,00|0|0",    "AI_2|8|8|0", "UF_1|12,50|0|12,5",
                              "UI_3|4|4|0",        "US_4|=UF_1*2|0|0", "US_5||0|0"};
  EXPECT_EQ(storedCells(kCells), stored);
  // the new header carries the institution's requisites and today's date
  EXPECT_EQ(rows("SELECT INN, RUKFIO FROM FORMHEADERS WHERE ID_REPORT = 901"), QStringList{"7701|Иванов"});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORMHEADERS WHERE ID_ORGANIZATION = 501 AND DATECREATE IS NULL"), "0");

  auto again = open(kCells);
  EXPECT_EQ(again->texts(9, 5), before);
  // saving twice stores the same
  ASSERT_TRUE(again->c->WriteDataToDB());
  EXPECT_EQ(storedCells(kCells), stored);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORMHEADERS WHERE ID_REPORT = 901"), "1");
}

TEST_F(SingleCells, ThousandSeparatorsAndSummedViews) {
  env.session.IsThousandSeparator = true;
  auto e = open(kCells);
  e->edit(2, 6, QStringLiteral("1234,5"));
  ASSERT_EQ(e->cell(4, 6), QString(QStringLiteral("1") + QChar(0x00A0) + QStringLiteral("234,50")));
  e->grid.SetCells(2, 6, e->cell(4, 6));  // as the grid shows it
  ASSERT_TRUE(e->c->WriteDataToDB());
  EXPECT_EQ(storedCells(kCells).first(), QString(QStringLiteral("AF_1|1") + QChar(0x00A0) + QStringLiteral("234,50|0|1234,5")));

  // the other kind of support, then the sum over both
  e->c->SelectSheet(1, 2);
  EXPECT_EQ(e->c->FFinCode, QStringLiteral("4"));
  e->edit(2, 6, QStringLiteral("10"));
  ASSERT_TRUE(e->c->WriteDataToDB());
  e->c->SelectSheet(2, 2);
  EXPECT_EQ(e->c->FFinId, 0);
  EXPECT_EQ(e->c->FSheetIndex, 0);
  EXPECT_EQ(e->cell(2, 6), QString(QStringLiteral("1") + QChar(0x00A0) + QStringLiteral("244,50")));
  // and over the institution types
  e->c->SelectSheet(1, 0);
  EXPECT_EQ(e->cell(2, 6), QStringLiteral("10,00"));
}

TEST_F(SingleCells, FailedSaveRollsEverythingBack) {
  auto e = open(kCells);
  fill(*e);
  ASSERT_TRUE(e->c->WriteDataToDB());
  const QStringList stored = storedCells(kCells);
  const QString stamp = scalar("SELECT DATECREATE FROM FORMHEADERS WHERE ID_REPORT = 901");
  exec("ALTER TABLE FORMDATA ADD CONSTRAINT CK_TEST CHECK (VALUEFLT <> 666)");

  e->edit(3, 6, QStringLiteral("666"));  // UF_2, written after UF_1
  e->edit(2, 7, QStringLiteral("5"));
  const QStringList grid = e->texts(9, 5);
  EXPECT_FALSE(e->c->WriteDataToDB());
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dialogs.messages[0].caption, QStringLiteral("Ошибка"));
  EXPECT_FALSE(env.dialogs.messages[0].text.isEmpty());
  EXPECT_TRUE(e->c->FReportChanged);
  EXPECT_EQ(e->texts(9, 5), grid);
  EXPECT_EQ(storedCells(kCells), stored);
  EXPECT_EQ(scalar("SELECT DATECREATE FROM FORMHEADERS WHERE ID_REPORT = 901"), stamp);

  // a new header goes with the failed save
  e->c->SelectSheet(1, 2);
  e->edit(3, 6, QStringLiteral("666"));
  EXPECT_FALSE(e->c->WriteDataToDB());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORMHEADERS WHERE ID_REPORT = 901"), "1");
}

TEST_F(SingleCells, MissingTemplate) {
  exec("UPDATE REPORTVERSIONS SET FILENAME = 'missing_001.xls' WHERE ID = 901");
  Entry e;
  e.c = std::make_unique<TInputControl>(&e.list, &e.grid, &e.shadow);
  EXPECT_FALSE(e.c->SelectReport(false));
  EXPECT_EQ(e.c->GetLastError(), QStringLiteral("Файл с шаблоном не найден!"));
  EXPECT_FALSE(e.c->ReportOpened());
  EXPECT_FALSE(e.c->WriteDataToDB());
}

TEST_F(MultiRow, EditRecalculateSaveAndReloadGiveTheSameGrid) {
  auto e = open(kLines);
  // one empty line per group; the static rows keep their places
  EXPECT_EQ(e->cell(0, 4), QStringLiteral("Итого"));
  EXPECT_EQ(e->cell(0, 5), QStringLiteral("Справочно"));
  EXPECT_EQ(e->grid.Row(), 3);  // the walk starts in group 1
  e->edit(0, 3, QStringLiteral("221"));
  e->edit(2, 3, QStringLiteral("10"));
  e->edit(3, 3, QStringLiteral("2,5"));
  e->grid.FocusCell(0, 3);
  ASSERT_TRUE(e->c->StrAdd());
  EXPECT_EQ(e->grid.Row(), 4);
  e->edit(0, 4, QStringLiteral("211"));  // sorts above the first line
  e->edit(2, 3, QStringLiteral("1"));
  EXPECT_EQ(e->texts(6, 5).mid(3), QStringList({"211||1,00|0,00|1,00", "221||10,00|2,50|12,50", "Итого||11,00|2,50|"}));
  e->edit(0, 9, QStringLiteral("220111000"));  // group 2, moved down by one row
  e->edit(2, 9, QStringLiteral("7"));
  EXPECT_EQ(e->cell(0, 9), QStringLiteral(" 220111000"));
  EXPECT_EQ(e->cell(4, 9), QStringLiteral("220111000"));  // ACC() of the account in the kind's code
  e->edit(2, 1, QStringLiteral("5"));
  e->edit(3, 1, QStringLiteral("итог"));
  EXPECT_EQ(e->cell(2, 11), QStringLiteral("11,00"));  // the static formula of group 1's total
  const QStringList before = e->texts(12, 5);
  ASSERT_TRUE(e->c->WriteDataToDB()) << e->c->GetLastError().toStdString();

  // the group lines under their group's first cell, with the formula's
  // column and the row code of the rows above; the account kept as an id;
  // one line per static row with values, under its last cell
  const QStringList stored = {"US_10|1|1|13||10|2,5|12,5||10", "US_10|1|3|11||1|0|1||10",
                              "US_20|2|2||101|7|0|0||20", "US_2|3|1|||5|0|0|итог|10"};
  EXPECT_EQ(storedLines(), stored);
  ASSERT_TRUE(e->c->WriteDataToDB());
  EXPECT_EQ(storedLines(), stored);
  auto again = open(kLines);
  EXPECT_EQ(again->texts(12, 5), before);
}

TEST_F(MultiRow, GroupsGrowAndShrinkMovingLaterCellsAndPageBreaks) {
  auto e = open(kLines);
  EXPECT_EQ(e->grid.PrintSettings.PageBreaks, QList<int>({5, 9}));
  for (int i = 0; i < 3; ++i) {
    e->edit(2, 3 + i, QString::number(i + 1));
    e->grid.FocusCell(0, 3 + i);
    if (i < 2) ASSERT_TRUE(e->c->StrAdd());
  }
  ASSERT_TRUE(e->c->WriteDataToDB());

  auto f = open(kLines);
  const TRepHeader& h = f->header();
  // three lines and the total: everything below moves by two rows
  EXPECT_EQ(f->cell(0, 6), QStringLiteral("Итого"));
  EXPECT_EQ(f->cell(2, 6), QStringLiteral("6,00"));
  EXPECT_EQ(f->cell(0, 7), QStringLiteral("Справочно"));
  EXPECT_EQ(h.FGrpList[0].R2, 7);
  EXPECT_EQ(h.FGrpList[1].R1, 11);
  EXPECT_EQ(f->grid.PrintSettings.PageBreaks, QList<int>({7, 11}));
  const TField total = f->c->Model.FieldList.GetAutoFieldByNameAndRow(QStringLiteral("AF_1"), -1);
  EXPECT_EQ(total.Row, 12);
  EXPECT_EQ(f->cell(2, 12), QStringLiteral("6,00"));
  EXPECT_EQ(f->c->Model.FieldList.GetUserFieldByNameAndRow(QStringLiteral("UF_3"), -1).Row, 7);

  // removing one line moves them back by one
  f->grid.FocusCell(2, 4);
  ASSERT_TRUE(f->c->StrRem());
  EXPECT_EQ(f->cell(0, 5), QStringLiteral("Итого"));
  EXPECT_EQ(f->cell(2, 5), QStringLiteral("4,00"));  // the totals and formulas show the new sums
  EXPECT_EQ(f->cell(2, 11), QStringLiteral("4,00"));
  EXPECT_EQ(f->cell(0, 6), QStringLiteral("Справочно"));
  EXPECT_EQ(f->grid.PrintSettings.PageBreaks, QList<int>({6, 10}));
  EXPECT_EQ(h.FGrpList[1].R1, 10);
  // the only line of a group is emptied, not removed
  f->grid.FocusCell(0, 9);
  f->edit(2, 9, QStringLiteral("3"));
  ASSERT_TRUE(f->c->StrRem());
  EXPECT_EQ(f->cell(2, 9), QStringLiteral("0,00"));
  EXPECT_EQ(f->cell(0, 10), QStringLiteral("Руководитель"));
  EXPECT_EQ(h.FGrpList[1].Count, 1);
  // a total line is never removed
  f->grid.FocusCell(0, 5);
  EXPECT_FALSE(f->c->StrRem());
}

TEST_F(MultiRow, FailedSaveRollsEverythingBack) {
  exec("ALTER TABLE FORMDATAMR ADD CONSTRAINT CK_TEST CHECK (SUM1 <> 666)");
  auto e = open(kLines);
  e->edit(2, 3, QStringLiteral("1"));
  e->grid.FocusCell(2, 3);
  ASSERT_TRUE(e->c->StrAdd());
  e->edit(2, 4, QStringLiteral("666"));
  e->edit(2, 1, QStringLiteral("5"));
  const QStringList grid = e->texts(14, 5);
  EXPECT_FALSE(e->c->WriteDataToDB());
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dialogs.messages[0].caption, QStringLiteral("Ошибка"));
  EXPECT_TRUE(e->c->FReportChanged);
  EXPECT_EQ(e->texts(14, 5), grid);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORMHEADERS"), "0");
  EXPECT_TRUE(storedLines().isEmpty());
  // mended, it saves
  e->edit(2, 4, QStringLiteral("2"));
  EXPECT_TRUE(e->c->WriteDataToDB());
  EXPECT_EQ(storedLines().size(), 3);
}
