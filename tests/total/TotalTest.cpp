// Consolidation over a tree of institutions: the sums of the subordinates by
// kind of support and institution type, without the body's own data or
// that of other trees; lines grouped by the report's grouping columns; a
// leaf and a refused period; the consolidated report saved as the body's
// own.
#include "TotalFixture.h"

using namespace totaltest;


// UF_1 (2,6), UF_2 (3,6), UI_3 (2,7), US_4 (3,7); the formulas AF_1 = UF_1 +
// UF_2 (4,6) and AI_2 = UI_3 * 2 (4,7).
TEST_F(TotalDb, SingleCellsAreTheSubordinatesSumsByKindAndType) {
  storeCells();
  struct Case {
    int sheet, orgType;
    QString uf1, uf2, af1, ui3, ai2;
  };
  const QList<Case> cases{
      {0, 2, "10,00", "1,00", "11,00", "3", "6"},   // kind 2, budget institutions: the first level only
      {0, 3, "20,00", "0,00", "20,00", "4", "8"},   // the second level
      {0, 0, "30,00", "1,00", "31,00", "7", "14"},  // all types
      {1, 0, "40,50", "0,00", "40,50", "0", "0"},   // kind 4
      {1, 1, "40,00", "0,00", "40,00", "0", "0"},
      {2, 0, "70,50", "1,00", "71,50", "7", "14"},  // past the last sheet: all kinds
      {2, 2, "10,50", "1,00", "11,50", "3", "6"},
  };
  auto t = consolidate(kCells, 0, 2);
  for (const Case& k : cases) {
    t->c->SelectSheet(k.sheet, k.orgType);
    SCOPED_TRACE(testing::Message() << "sheet " << k.sheet << ", type " << k.orgType);
    EXPECT_EQ(t->c->FFinId, k.sheet == 0 ? 2 : k.sheet == 1 ? 4 : 0);
    EXPECT_EQ(QStringList({t->cell(2, 6), t->cell(3, 6), t->cell(4, 6), t->cell(2, 7), t->cell(4, 7)}),
              QStringList({k.uf1, k.uf2, k.af1, k.ui3, k.ai2}));
  }
  // texts are not summed: the sums carry "0"
  t->c->SelectSheet(0, 2);
  EXPECT_EQ(t->cell(3, 7), QStringLiteral("0"));
  // the header constants are the body's own: its stored header's, or for a
  // new one its requisites
  EXPECT_EQ(t->cell(0, 0), QStringLiteral("ОтчетШкола"));
  EXPECT_EQ(t->cell(1, 1), QString());
  t->c->SelectSheet(0, 3);
  EXPECT_EQ(t->cell(1, 1), QStringLiteral("7701"));
  EXPECT_TRUE(env.dialogs.messages.isEmpty());

  // a body of the first level consolidates only its own subordinate
  auto mid = consolidate(kCells, 0, 0, kSub1);
  EXPECT_EQ(mid->cell(2, 6), QStringLiteral("20,00"));
  EXPECT_EQ(mid->c->GetWindowCaption(true), QStringLiteral("Свод - Учреждение 601"));
  EXPECT_EQ(mid->c->GetWindowCaption(false), QStringLiteral("Свод --- Подождите! Идет обработка данных..."));
  EXPECT_EQ(mid->c->GetWindowCaption(false), QStringLiteral("Свод - Учреждение 601"));
}

TEST_F(TotalDb, OnlyFormsTakingPartInConsolidationAreListed) {
  addReport(kNotSummed, QStringLiteral("Без свода"), 0, QStringLiteral("cells_001.xls"));
  exec("UPDATE REPORTS SET NOSVOD = 1 WHERE ID = 903");
  Total t;
  t.c = std::make_unique<TTotalControl>(&t.list, &t.grid, &t.shadow, -1, env.session.GetPeriod());
  EXPECT_EQ(t.c->FReportList.GetItemIndexById(kNotSummed), -1);
  EXPECT_EQ(t.list.count(), 2);
  EXPECT_EQ(t.c->Period(), QDate(2024, 3, 1));
}

TEST_F(TotalDb, ALeafGetsNoSumsAndIsToldSo) {
  storeCells();
  // its mask would be "%" by the code rule: the whole database
  auto t = consolidate(kCells, 0, 0, kSub11);
  EXPECT_TRUE(t->c->SubordinatesMask().isEmpty());
  EXPECT_EQ(QStringList({t->cell(2, 6), t->cell(4, 6), t->cell(2, 7), t->cell(3, 7)}),
            QStringList({"0,00", "0,00", "0", ""}));
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dialogs.messages[0].text, TTotalControl::NoSubordinatesMessage());
  // once per window, not at every choice
  t->c->SelectSheet(1, 0);
  EXPECT_EQ(env.dialogs.messages.size(), 1);

  // nothing but zeros: the cell definitions are registered, only the texts stored
  ASSERT_TRUE(t->c->WriteDataToDB());
  EXPECT_EQ(storedOf(kSub11, 4, 0), QStringList({"US_4||0|0", "US_5||0|0"}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORMMETA WHERE ID_REPORT = 901 AND METACODE IN ('AF_1', 'AI_2', 'AF_3', "
                   "'UF_1', 'UF_2', 'UI_3', 'US_4', 'US_5')"),
            "8");
}

TEST_F(TotalDb, APeriodWithoutDateOrOutsideTheFormsYearsIsRefused) {
  for (const QDate& p : {QDate(), QDate(0, 1, 1), QDate(1990, 3, 1)}) {
    SCOPED_TRACE(p.toString().toStdString());
    Total t;
    t.c = std::make_unique<TTotalControl>(&t.list, &t.grid, &t.shadow, -1, p);
    EXPECT_FALSE(t.c->GetLastError().isEmpty());
    EXPECT_TRUE(t.c->FReportList.FList.isEmpty());
    EXPECT_FALSE(t.c->SelectReport());
    EXPECT_FALSE(t.c->WriteDataToDB());
  }
  EXPECT_EQ(TTotalControl::CheckPeriod(QDate(1990, 3, 1)),
            QStringLiteral("Отчетный период 1990 года вне лет справочника отчетов (2010 - 2099)!"));
  EXPECT_EQ(TTotalControl::CheckPeriod(QDate()), QStringLiteral("Неверно задан отчетный период!"));
  EXPECT_TRUE(TTotalControl::CheckPeriod(QDate(2099, 12, 1)).isEmpty());
}

TEST_F(TotalDb, SavedAsTheBodysOwnReport) {
  storeCells();
  exec("INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (900, '0503900', 'Другой', 0)");
  exec("INSERT INTO FORMHEADERS (ID, ID_ORGANIZATION, ID_REPORT, PERIOD, ID_FIN, ORGTYPE) VALUES (77, 501, 900, "
       "'2024-03-01', 2, 2)");
  auto t = consolidate(kCells, 0, 2);
  // over the body's entered report only after the question
  env.dialogs.answer(qyv::dbYes);
  ASSERT_TRUE(t->c->WriteDataToDB()) << t->c->GetLastError().toStdString();
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  env.dialogs.messages.clear();
  // its own values replaced; the formula cells stored like any number, so
  // the zero AF_3 is not
  const QStringList stored = {"AF_1|11,00|0|11", "AI_2|6|6|0", "UF_1|10,00|0|10", "UF_2|1,00|0|1",
                              "UI_3|3|3|0",      "US_4|0|0|0", "US_5||0|0"};
  EXPECT_EQ(storedOf(kOrg, 2, 2), stored);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORMHEADERS WHERE ID_ORGANIZATION = 501 AND ID_REPORT = 901"), "1");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORMHEADERS WHERE ID = 77 AND DATECREATE IS NULL"), "1");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORMHEADERS WHERE ID_ORGANIZATION = 501 AND ID_REPORT = 901 AND DATECREATE "
                   "IS NOT NULL AND DATELOAD IS NULL AND DATEACCEPT IS NULL"),
            "1");
  // the subordinates' reports are untouched
  EXPECT_EQ(storedOf(kSub11, 2, 3), QStringList({"UF_1||0|20", "UI_3||4|0"}));

  // a failing write keeps what was stored
  exec("ALTER TABLE FORMDATA ADD CONSTRAINT CK_TEST CHECK (VALUEFLT <> 31)");
  t->c->SelectSheet(0, 0);  // UF_1 + UF_2 = 31 under type 0: a header of its own
  EXPECT_FALSE(t->c->WriteDataToDB());
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dialogs.messages[0].caption, QStringLiteral("Ошибка"));
  EXPECT_EQ(storedOf(kOrg, 2, 2), stored);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORMHEADERS WHERE ID_ORGANIZATION = 501 AND ORGTYPE = 0"), "0");
}

// lines_001: group 1 by KOSGU (column 0) with SUM1, SUM2 and the formula
// SUM3 = SUM1 + SUM2 on row 3 and its total below; group 2 by account;
// the static row 010 (row 1) with SUM1 and STR1.
TEST_F(TotalDb, LinesAreGroupedByTheReportsGroupingColumns) {
  const auto kosgu = [](qint64 id, double s1, double s2, int numStr) {
    return qMakePair(QStringLiteral("US_10"), line(1, {{FLD_KOSGU, Variant(id)}, {FLD_SUM1, Variant(s1)},
                                                       {FLD_SUM2, Variant(s2)}, {FLD_NUMSTR, Variant(numStr)},
                                                       {FLD_CODESTR, Variant("10")}}));
  };
  const auto row010 = [](double s1) {
    return qMakePair(QStringLiteral("US_2"), line(3, {{FLD_SUM1, Variant(s1)}, {FLD_STR1, Variant("текст")},
                                                      {FLD_NUMSTR, Variant(1)}, {FLD_CODESTR, Variant("10")}}));
  };
  lines(kSub1, 2, 2, {kosgu(kKosgu221, 1, 0.5, 1), kosgu(kKosgu211, 10, 0, 2), row010(5)});
  lines(kSub11, 2, 3, {kosgu(kKosgu211, 5, 1, 1), row010(2)});
  lines(kSub2, 4, 1, {kosgu(kKosgu211, 100, 0, 1)});
  lines(kOrg, 2, 2, {kosgu(kKosgu211, 1000, 0, 1), kosgu(kKosgu561, 1000, 0, 2)});
  lines(kSibling, 2, 2, {kosgu(kKosgu561, 7, 0, 1)});

  auto t = consolidate(kLines, 0, 0);
  // one line per KOSGU over both levels, in the group's order, with the formula and the total
  EXPECT_EQ(t->texts(3, 3, 5), QStringList({"211||15,00|1,00|16,00", "221||1,00|0,50|1,50", "Итого||16,00|1,50|"}));
  EXPECT_EQ(t->cell(2, 1), QStringLiteral("7,00"));  // the static row's lines summed by its row code
  EXPECT_EQ(t->cell(3, 1), QString());              // a text column is not summed
  t->c->SelectSheet(0, 3);
  EXPECT_EQ(t->texts(3, 2, 5), QStringList({"211||5,00|1,00|6,00", "Итого||5,00|1,00|"}));
  t->c->SelectSheet(1, 0);  // no sheet of kind 4: all kinds
  EXPECT_EQ(t->texts(3, 3, 5), QStringList({"211||115,00|1,00|116,00", "221||1,00|0,50|1,50", "Итого||116,00|1,50|"}));

  // saved as the body's own lines, one per key
  t->c->SelectSheet(0, 0);
  ASSERT_TRUE(t->c->WriteDataToDB()) << t->c->GetLastError().toStdString();
  EXPECT_EQ(rows("SELECT D.ID_KOSGU, D.SUM1, D.SUM2, D.SUM3 FROM FORMDATAMR D JOIN FORMHEADERS H ON H.ID = "
                 "D.ID_FORMHEADER WHERE H.ID_ORGANIZATION = 501 AND H.ORGTYPE = 0 AND D.NUM_GROUP = 1 ORDER BY 1"),
            QStringList({"11|15|1|16", "13|1|0,5|1,5"}));
}
