// "Сохранить" of the consolidation window: the question, the open report as
// shown or refused "по всем", and every report x kind x type unit in its
// own transaction.
#include "TotalFixture.h"
#include "reports/TotalSave.h"

using namespace totaltest;

namespace {

class SaveDb : public TotalDb {
 protected:
  // Own headers of the body: report|kind|type, in order.
  QStringList ownHeaders() {
    return rows("SELECT ID_REPORT, ID_FIN, ORGTYPE FROM FORMHEADERS WHERE ID_ORGANIZATION = 501 ORDER BY 1, 2, 3");
  }
  QStringList captions;
  // The save command run, the boxes it shows answered in order.
  void save(Total& t, std::initializer_list<int> replies) {
    for (int r : replies) env.dialogs.answer(r);
    SaveConsolidatedCommand(*t.c, [this](const QString& c) { captions << c; });
  }
};

}  // namespace

TEST_F(SaveDb, TheOpenReportOrARefusalOverAllKindsOrTypes) {
  storeCells();
  auto t = consolidate(kCells, 0, 2);
  // No: the open report, as shown (in place of the body's entered one)
  save(*t, {qyv::dbNo, qyv::dbYes});
  ASSERT_EQ(env.dialogs.messages.size(), 2);
  EXPECT_EQ(env.dialogs.messages[0].text,
            "Внимание! Данные будут записаны в учреждение \r\r0101000100000000  ШКОЛА\r\r\rСохранить данные всех "
            "отчетов?\r\r(при выборе ДА - сохраняются все отчеты,\rпри выборе НЕТ - сохраняется текущий отчет)");
  EXPECT_EQ(storedOf(kOrg, 2, 2).first(), QStringLiteral("AF_1|11,00|0|11"));
  EXPECT_EQ(captions, QStringList({"Свод --- Подождите! Идет обработка данных...", "Свод - Школа"}));

  // over all types, or all kinds: refused, nothing written
  for (const auto& [sheet, type] : {std::pair{0, 0}, std::pair{2, 2}}) {
    t->c->SelectSheet(sheet, type);
    env.dialogs.messages.clear();
    save(*t, {qyv::dbNo});
    ASSERT_EQ(env.dialogs.messages.size(), 2);
    EXPECT_EQ(env.dialogs.messages[1].text, QStringLiteral("Невозможно сохранение текущего отчета\rв режиме \"по всем\"!"));
    EXPECT_EQ(env.dialogs.messages[1].caption, QStringLiteral("Ошибка"));
  }
  // Cancel: nothing
  save(*t, {qyv::dbCancel});
  EXPECT_EQ(ownHeaders(), QStringList({"901|2|2"}));
}

TEST_F(SaveDb, AllReportsEveryKindAndTypeWithData) {
  storeCells();
  // an old own header of a unit that has no subordinate data now
  exec("INSERT INTO FORMHEADERS (ID, ID_ORGANIZATION, ID_REPORT, PERIOD, ID_FIN, ORGTYPE) VALUES (77, 501, 902, "
       "'2024-03-01', 5, 1)");
  // and one of no unit at all: all types
  exec("INSERT INTO FORMHEADERS (ID, ID_ORGANIZATION, ID_REPORT, PERIOD, ID_FIN, ORGTYPE) VALUES (78, 501, 901, "
       "'2024-03-01', 2, 0)");
  lines(kSub1, 2, 2,
        {qMakePair(QStringLiteral("US_10"), line(1, {{FLD_KOSGU, Variant(kKosgu211)}, {FLD_SUM1, Variant(4.0)},
                                                     {FLD_NUMSTR, Variant(1)}, {FLD_CODESTR, Variant("10")}}))});
  auto t = consolidate(kCells, 0, 2);
  save(*t, {qyv::dbYes, qyv::dbYes});  // all reports, the body's entered ones replaced
  EXPECT_EQ(env.dialogs.messages.size(), 2);  // the questions only
  // exactly the units with subordinate data; the body's own old values replaced
  EXPECT_EQ(ownHeaders(), QStringList({"901|2|2", "901|2|3", "901|4|1", "901|4|2", "902|2|2"}));
  // the sums of the database, without the window's formulas; zeros left out, texts as the sums give them
  EXPECT_EQ(storedOf(kOrg, 2, 2), QStringList({"UF_1|0|0|10", "UF_2|0|0|1", "UI_3|0|3|0", "US_4|0|0|0"}));
  EXPECT_EQ(storedOf(kOrg, 2, 3), QStringList({"UF_1|0|0|20", "UI_3|0|4|0"}));
  EXPECT_EQ(rows("SELECT D.ID_KOSGU, D.SUM1, M.METACODE FROM FORMDATAMR D JOIN FORMMETA M ON M.ID = D.ID_FORMMETA "
                 "JOIN FORMHEADERS H ON H.ID = D.ID_FORMHEADER WHERE H.ID_ORGANIZATION = 501"),
            QStringList({"11|4|US_10"}));
  // requisites and dates of a new header
  EXPECT_EQ(rows("SELECT INN, RUKFIO, IIF(DATECREATE IS NULL, 0, 1), IIF(DATELOAD IS NULL, 0, 1) FROM FORMHEADERS "
                 "WHERE ID_ORGANIZATION = 501 AND ID_REPORT = 902"),
            QStringList({"7701|Иванов|1|0"}));
  // progress by report, not by unit
  QStringList progress;
  for (const qyv::ProgressRequest& p : env.dialogs.progressCalls) progress << QStringLiteral("%1 %2").arg(p.pos).arg(p.text);
  EXPECT_EQ(progress, QStringList({"0 Начато сохранение", "0 Выполняется сохранение", "50 Выполняется сохранение", "-1 "}));
  EXPECT_FALSE(env.dialogs.progressCalls.first().canStop);
}

TEST_F(SaveDb, AFailingUnitRollsBackOnlyItselfAndKeepsItsStoredReport) {
  storeCells();
  cells(kOrg, 4, 1, {{"UF_1", FLT, 9.0}});  // the body's old report of the unit that will fail
  exec("ALTER TABLE FORMDATA ADD CONSTRAINT CK_TEST CHECK (VALUEFLT <> 40)");
  auto t = consolidate(kCells, 0, 2);
  save(*t, {qyv::dbYes, qyv::dbYes});
  ASSERT_EQ(env.dialogs.messages.size(), 3);
  EXPECT_EQ(env.dialogs.messages[2].caption, QStringLiteral("Ошибка"));
  EXPECT_FALSE(env.dialogs.messages[2].text.isEmpty());
  EXPECT_EQ(storedOf(kOrg, 4, 1), QStringList({"UF_1||0|9"}));
  EXPECT_EQ(ownHeaders(), QStringList({"901|2|2", "901|2|3", "901|4|1", "901|4|2"}));
  EXPECT_EQ(storedOf(kOrg, 4, 2), QStringList({"UF_1|0|0|0,5"}));
}
