// Filling the open form from other stored reports: a whole stored report,
// the balances, the old layout, forms 0503127 and 0503737, the previous
// year's columns; and clearing it.
#include "EntryFixture.h"

using namespace entrytest;

namespace {

// The select columns of every line report made by addLines; storeLines reads them back from
// REPORTS.SELECTCOLS to choose which attributes of each line it stores.
const char* const kLineCols =
    "FLD_NUMGROUP,FLD_NUMSTR,FLD_ACCD,FLD_KBKD,FLD_KOSGU,FLD_KVR,FLD_DEALTYPE,FLD_SUM1,FLD_SUM2,FLD_SUM3,FLD_SUM4,"
    "FLD_SUM5,FLD_SUM6,FLD_SUM7,FLD_SUM12,FLD_SUM13,FLD_SUM14,FLD_CODESTR";

// The entry fixture with one question confirmed in advance, plus helpers to add line reports and
// read back the dialogs' texts.
class Copy : public EntryDb {
 protected:
  void SetUp() override {
    EntryDb::SetUp();
    env.dialogs.answer(qyv::dbOk);  // the first question of a test is confirmed
  }
  // A line report (type 1) named after its id, using kLineCols as its select columns.
  void addLines(qint64 id, const char* file) {
    addReport(id, QStringLiteral("Форма %1").arg(id), 1, QString::fromLatin1(file), QString::fromLatin1(kLineCols));
  }
  // Texts of every dialog shown so far, in order; tests clear env.dialogs.messages before the step
  // whose messages they compare.
  QStringList messages() const {
    QStringList t;
    for (const auto& m : env.dialogs.messages) t << m.text;
    return t;
  }
  // The texts of a grid row, "|" between the columns 0 .. cols - 1.
  static QString rowText(const Entry& e, int row, int cols = 5) {
    // With the default five columns a cells form's row reads as name, code and three values, e.g.
    // "Доходы|010|5,00|6,00|11,00".
    QStringList s;
    for (int c = 0; c < cols; ++c) s << e.cell(c, row);
    return s.join(QLatin1Char('|'));
  }
};

}  // namespace

TEST_F(Copy, StoredReportOfTheSameVersionAndClearing) {
  // The report gets two template versions: 001 on cells_001.xls until the end of January, and 002
  // from February on a copy of the same file, so a January source and the March form differ only
  // in version.
  addReport(110, QStringLiteral("Ячейки"), 0, QStringLiteral("cells_002.xls"));
  ASSERT_TRUE(QFile::copy(fixture("cells_001.xls"), templates + "cells_002.xls"));
  exec("UPDATE REPORTVERSIONS SET DATE_TO = '2024-01-31', FILENAME = 'cells_001.xls' WHERE ID = 110");
  exec("INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER, CHGTYPE, FILENAME) VALUES (111, 110, "
       "'2024-02-01', '2099-12-31', '002', 'Ф', 'cells_002.xls')");
  // January falls before version 002 starts, so this source is stored under version 001.
  const qint64 january = storeCells(110, {{"UF_1", 5}, {"UF_2", 6}}, QDate(2024, 1, 1));
  // Dropped so that only the copy's own message is compared.
  env.dialogs.messages.clear();
  auto e = open(110);
  ASSERT_EQ(e->c->FReportVer, QStringLiteral("002"));
  // version 002 changed the layout: nothing is copied
  EXPECT_FALSE(e->c->CopyFromReport(january));
  EXPECT_EQ(messages(), QStringList{"Невозможно копирование из отчета с несовпадающей версией!"});
  EXPECT_EQ(e->cell(2, 6), QStringLiteral("0,00"));
  EXPECT_FALSE(e->c->FReportChanged);

  exec("UPDATE REPORTVERSIONS SET CHGTYPE = 'М' WHERE ID = 111");  // not the Latin M
  EXPECT_FALSE(e->c->CopyFromReport(january));
  // Only the Latin letter lets version 001's data be read as alike, so the copy now fills row 6: 5
  // + 6 gives 11 in the last column.
  exec("UPDATE REPORTVERSIONS SET CHGTYPE = 'M' WHERE ID = 111");
  ASSERT_TRUE(e->c->CopyFromReport(january));
  EXPECT_EQ(rowText(*e, 6), "Доходы|010|5,00|6,00|11,00");
  EXPECT_TRUE(e->c->FReportChanged);
  // The copy fills the grid only: the form still has no header, and the January source is the one
  // header stored.
  EXPECT_EQ(e->c->FHeadId, 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FORMHEADERS"), "1");  // nothing saved

  // Reset so that ClearReport's own setting of the flag is what gets observed.
  e->c->FReportChanged = false;
  e->c->ClearReport();
  EXPECT_EQ(rowText(*e, 6), "Доходы|010|0,00|0,00|0,00");
  EXPECT_TRUE(e->c->FReportChanged);
  // cleared, the form reads its own values again
  e->c->SelectReport(false);
  EXPECT_EQ(e->cell(2, 6), QStringLiteral("0,00"));
}

TEST_F(Copy, StoredLinesTakeThePeriodsCatalogElements) {
  addLines(902, "lines_001.xls");
  // Element 104 has the same code 020111000 but the 2017 year, and the source is stored in March
  // 2017.
  const qint64 old = storeLines(902, "US_20", {line(2, {{FLD_ACCD, kAcc020111Old}, {FLD_SUM1, 7.0}})}, QDate(2017, 3, 1));
  auto e = open(902);
  ASSERT_TRUE(e->c->CopyFromReport(old));
  // The group 1 line drawn at grid row 8.
  const TFieldMR copied = e->lines().FFieldMRList.at(e->lines().GetIndexByRow(1, 8));
  EXPECT_EQ(copied[FLD_ACCD].toInt64(), kAcc020111);  // the same code in this year's chart
  EXPECT_EQ(e->cell(2, 8), QStringLiteral("7,00"));
  EXPECT_FALSE(e->c->FReloadSprav);
}

TEST_F(Copy, Form387WhenFilled) {
  addReport(110, QStringLiteral("Ячейки"), 0, QStringLiteral("cells_001.xls"));
  addReport(CopyReports::Form387, QStringLiteral("0503387"), 0, QStringLiteral("cells_001.xls"));
  auto e = open(110);
  EXPECT_FALSE(e->c->CopyFrom387());
  EXPECT_EQ(messages(), QStringList{"Копирование невозможно, так как форма 0503387 не заполнена!"});
  storeCells(CopyReports::Form387, {{"UF_1", 3}}, QDate(2024, 3, 1));
  env.dialogs.messages.clear();
  EXPECT_FALSE(e->c->CopyFrom387());  // declined (Cancel is the default)
  EXPECT_EQ(messages(), QStringList{"Скопировать данные из формы 0503387 (текущие данные будут перезаписаны)?"});
  EXPECT_EQ(env.dialogs.messages[0].defaultButton, qyv::dbCancel);
  EXPECT_EQ(e->cell(2, 6), QStringLiteral("0,00"));
  // With OK queued the question is confirmed, and UF_1's 3 reaches row 6.
  env.dialogs.answer(qyv::dbOk);
  ASSERT_TRUE(e->c->CopyFrom387());
  EXPECT_EQ(e->cell(2, 6), QStringLiteral("3,00"));
}

// bal60: lines 010, 020, 090 with cells in columns 4 .. 11 (UF_1 .. UF_8 on 010,
// UF_11 .. on 020); recv: lines 010, 020, 030 with cells in columns 3 and 5.
TEST_F(Copy, BalanceColumnsByKindOfSupport) {
  addReport(CopyReports::Balance60, QStringLiteral("Баланс"), 0, QStringLiteral("bal60_001.xls"));
  addReport(CopyReports::Balance68, QStringLiteral("Баланс 68"), 0, QStringLiteral("bal68_001.xls"));
  addReport(120, QStringLiteral("Получатель"), 0, QStringLiteral("recv_001.xls"));
  QList<QPair<QString, double>> march;
  for (int k = 1; k <= 8; ++k) march << qMakePair(QStringLiteral("UF_%1").arg(k), 100.0 + k)
                                     << qMakePair(QStringLiteral("UF_%1").arg(10 + k), 200.0 + k)
                                     << qMakePair(QStringLiteral("UF_%1").arg(20 + k), 900.0 + k);
  // Stored under fin 1 rather than the helpers' default of 2.
  const qint64 source = storeCells(CopyReports::Balance60, march, QDate(2024, 3, 1), 1);
  auto e = open(120);
  ASSERT_TRUE(e->c->CopyFromBalance(source));
  EXPECT_EQ(env.dialogs.messages.last().text,
            QStringLiteral("Копирование возможно, если данные в соответствующей графе баланса относятся только к одному "
                           "виду ФО. Продолжить?"));
  // kind 2 takes the balance's column 6 into column 5; with no December
  // balance of last year column 3 takes the same; line 030 has no source
  EXPECT_EQ(rowText(*e, 1), "Основные средства|010|103,00||103,00");
  EXPECT_EQ(rowText(*e, 2), "Запасы|020|203,00||203,00");
  EXPECT_EQ(rowText(*e, 3), "Нет в балансе|030|0,00||0,00");
  EXPECT_TRUE(e->c->FReportChanged);

  // last December's balance gives column 3 from its column 10
  storeCells(CopyReports::Balance60, {{"UF_7", 77}}, QDate(2023, 12, 1), 1);
  // Each further copy asks again and needs its own answer queued.
  env.dialogs.answer(qyv::dbOk);
  ASSERT_TRUE(e->c->CopyFromBalance(source));
  EXPECT_EQ(rowText(*e, 1), "Основные средства|010|77,00||103,00");
  EXPECT_EQ(rowText(*e, 2), "Запасы|020|0,00||203,00");

  // another balance: columns 4 .. 9, kind 2 from its column 5
  const qint64 other = storeCells(CopyReports::Balance68, {{"UF_2", 52}, {"UF_3", 53}}, QDate(2024, 3, 1), 1);
  env.dialogs.answer(qyv::dbOk);
  ASSERT_TRUE(e->c->CopyFromBalance(other));
  EXPECT_EQ(env.dialogs.messages.last().text, QStringLiteral("Выполнить копирование данных?"));
  EXPECT_EQ(rowText(*e, 1), "Основные средства|010|52,00||52,00");
  // declined: nothing changes
  e->edit(2, 1, QStringLiteral("1"));
  EXPECT_FALSE(e->c->CopyFromBalance(other));
  EXPECT_EQ(e->cell(2, 1), QStringLiteral("1,00"));
}

TEST_F(Copy, OldLayoutMergesGroupOneByAccountAndKbk) {
  addLines(48, "new769_001.xls");
  // April 2019 is the form's period; the old-layout source is stored in February.
  setPeriod(4, 2019);
  // Group 1 has two lines with the same account and KBK (sums 1 and 2, the second also 5 in SUM2)
  // and one line with another account; group 3 has a line that carries a KOSGU.
  const qint64 old = storeLines(
      48, "US_10",
      {line(1, {{FLD_ACCD, kAcc020111}, {FLD_KBKD, kKbk}, {FLD_SUM1, 1.0}}),
       line(1, {{FLD_ACCD, kAcc020111}, {FLD_KBKD, kKbk}, {FLD_SUM1, 2.0}, {FLD_SUM2, 5.0}}),
       line(1, {{FLD_ACCD, kAcc030404}, {FLD_SUM1, 3.0}}), line(2, {{FLD_ACCD, kAcc040110}, {FLD_SUM1, 4.0}}),
       line(3, {{FLD_ACCD, kAcc030404}, {FLD_KOSGU, kKosgu211}, {FLD_SUM1, 6.0}})},
      QDate(2019, 2, 1));
  auto e = open(48);
  ASSERT_TRUE(e->c->CopyFromOld769(old));
  EXPECT_EQ(env.dialogs.messages.last().text,
            QStringLiteral("Скопировать данные из старой формы 0503769/0503169 \r(текущие данные будут перезаписаны)?"));
  // group 1 from row 2, group 2 two rows below it, group 3 likewise
  const QString kbkAccount = e->cell(0, 2);
  EXPECT_TRUE(kbkAccount.endsWith(QStringLiteral(" 220111000"))) << kbkAccount.toStdString();
  // Cutting the first cell's text leaves the remaining columns; the two lines merged give 1 + 2 =
  // 3 and 5.
  EXPECT_EQ(rowText(*e, 2, 4).mid(kbkAccount.size()), "||3,00|5,00");
  EXPECT_EQ(rowText(*e, 3, 4), " 230404000||3,00|0,00");
  EXPECT_EQ(rowText(*e, 6, 3), " 240110180||4,00");
  EXPECT_EQ(rowText(*e, 9, 3), " 230404000||6,00");  // its KOSGU cleared
  // The two lines of the same account and KBK are merged into one, which leaves group 1 with two
  // lines.
  EXPECT_EQ(e->header().FGrpList[0].Count, 2);
  EXPECT_TRUE(e->c->FReportChanged);
}

TEST_F(Copy, Form127IntoItsTwoKindsOfTargets) {
  addLines(CopyReports::Form127, "f127_001.xls");
  addLines(82, "f82_001.xls");
  addLines(CopyReports::Form86, "f86_001.xls");
  auto e = open(82);
  EXPECT_FALSE(e->c->CopyFrom127());
  EXPECT_EQ(messages(), QStringList{"Копирование невозможно, так как форма 0503127 не заполнена!"});
  // Group 2 holds lines of KOSGU 221 and 211, and group 3 holds two lines with no KOSGU.
  storeLines(CopyReports::Form127, "US_10",
             {line(1, {{FLD_KOSGU, kKosgu211}, {FLD_SUM1, 1.0}, {FLD_SUM3, 1.0}, {FLD_SUM4, 1.0}, {FLD_SUM5, 1.0}}),
              line(2, {{FLD_KOSGU, kKosgu221}, {FLD_SUM1, 10.0}, {FLD_SUM3, 2.0}, {FLD_SUM4, 3.0}, {FLD_SUM5, 4.0},
                       {FLD_SUM6, 9.0}}),
              line(2, {{FLD_KOSGU, kKosgu211}, {FLD_SUM1, 20.0}, {FLD_SUM3, 1.0}}),
              line(3, {{FLD_SUM1, 7.0}, {FLD_SUM3, 1.0}, {FLD_SUM4, 1.0}}), line(3, {{FLD_SUM1, 8.0}, {FLD_SUM5, 2.0}})},
             QDate(2024, 3, 1));
  env.dialogs.answer(qyv::dbOk);
  ASSERT_TRUE(e->c->CopyFrom127());
  // group 2's lines as group 1 (code 201): columns 3 .. 5 summed into 7
  EXPECT_EQ(rowText(*e, 2), "211||20,00|0,00|1,00");
  EXPECT_EQ(rowText(*e, 3), "221||10,00|0,00|9,00");
  // The first line of the target carries code 201.
  EXPECT_EQ(e->lines().FFieldMRList.at(0)[FLD_CODESTR].toInt(), 201);

  auto f = open(CopyReports::Form86);
  env.dialogs.answer(qyv::dbOk);
  ASSERT_TRUE(f->c->CopyFrom127());
  // every line: columns 3 .. 5 into 2; group 3 becomes one line 500 with the sums
  EXPECT_EQ(rowText(*f, 2, 4), "211||1,00|3,00");
  EXPECT_EQ(rowText(*f, 5, 4), "211||20,00|1,00");
  EXPECT_EQ(rowText(*f, 6, 4), "221||10,00|9,00");
  // Group 3's lines add up to 7 + 8 = 15 and (1 + 1) + 2 = 4, giving one line coded 500.
  EXPECT_EQ(rowText(*f, 9, 4), "500||15,00|4,00");
  EXPECT_EQ(f->header().FGrpList[2].Count, 1);
}

TEST_F(Copy, Form737LinesOfLeafKvrCodes) {
  addReport(CopyReports::Form737, QStringLiteral("0503737"), 0, QStringLiteral("f737_001.xls"));
  addLines(75, "f75_001.xls");
  // KVR code 210 sits under 200 and 111 under 100, so only 100 qualifies as a leaf x00 code.
  for (const char* sql : {"INSERT INTO KVR (ID, CATELCODE, CATELNAME) VALUES (51, '100', 'Выплаты')",
                          "INSERT INTO KVR (ID, CATELCODE, CATELNAME) VALUES (52, '200', 'Закупки')",
                          "INSERT INTO KVR (ID, CATELCODE, CATELNAME) VALUES (53, '210', 'Часть закупок')",
                          "INSERT INTO KVR (ID, CATELCODE, CATELNAME) VALUES (54, '111', 'Часть выплат')"})
    exec(sql);
  storeCells(CopyReports::Form737,
             {{"UF_15", 5}, {"UF_16", 1}, {"UF_17", 2}, {"UF_18", 3}, {"UF_20", 4}, {"UF_25", 9}, {"UF_35", 1},
              {"UF_45", 1}},
             QDate(2024, 3, 1));
  auto e = open(75);
  ASSERT_TRUE(e->c->CopyFrom737());
  // 100 only: 200 has a sub-code, 111 is no x00 code, 900 no element
  EXPECT_EQ(rowText(*e, 2), "100||5,00|10,00|");
  // The form's closing row follows right after the single copied line.
  EXPECT_EQ(e->cell(0, 4), QStringLiteral("Конец"));
  EXPECT_EQ(e->lines().FFieldMRList.at(0)[FLD_CODESTR].toInt(), 201);
}

TEST_F(Copy, PreviousYearIntoColumns12To14) {
  addLines(48, "new769_001.xls");
  // For each year it stores this year's lines, checks that the fill fails with no last-year form,
  // then stores last year's lines and fills.
  auto fill = [&](int year) {
    setPeriod(4, year);
    storeLines(48, "US_10",
               {line(1, {{FLD_ACCD, kAcc020111}, {FLD_KOSGU, kKosgu211}, {FLD_SUM1, 1.0}}),
                line(1, {{FLD_ACCD, kAcc020111}, {FLD_SUM1, 2.0}}), line(2, {{FLD_ACCD, kAcc030404}, {FLD_SUM1, 3.0}})},
               QDate(year, 4, 1));
    auto e = open(48);
    EXPECT_FALSE(e->c->Fill769g1214());
    EXPECT_EQ(env.dialogs.messages.last().text,
              QStringLiteral("Заполнение невозможно, так как форма за аналогичный период прошлого года не заполнена!"));
    storeLines(48, "US_10",
               {line(1, {{FLD_ACCD, kAcc020111}, {FLD_KOSGU, kKosgu211}, {FLD_SUM1, 10.0}, {FLD_SUM2, 20.0},
                         {FLD_SUM7, 30.0}}),
                line(1, {{FLD_ACCD, kAcc030404}, {FLD_SUM1, 5.0}}), line(1, {{FLD_ACCD, kAcc040110}, {FLD_SUM1, 9.0}})},
               QDate(year - 1, 4, 1));
    env.dialogs.answer(qyv::dbOk);
    EXPECT_TRUE(e->c->Fill769g1214());
    EXPECT_EQ(env.dialogs.messages.last().text,
              QStringLiteral("Заполнить графы 12-14 (текущие данные в этих графах будут перезаписаны)?"));
    // group 1 (rows 2, 3: no KOSGU, 211) and group 2 (row 6), columns 12 .. 14 in 4 .. 6
    QStringList out;
    // Taking section 4 onward of seven columns leaves the three values of columns 12 .. 14.
    for (int row : {2, 3, 6}) out << rowText(*e, row, 7).section(QLatin1Char('|'), 4);
    return out;
  };
  // until 2019 the line with the same KOSGU, later the one without any; an
  // account the form lacks is dropped
  EXPECT_EQ(fill(2019), QStringList({"0,00|0,00|0,00", "10,00|20,00|30,00", "5,00||"}));
  // Emptied so that the 2020 run's store for 2019 does not reach the header and lines left by the
  // 2019 run.
  exec("DELETE FROM FORMDATAMR");
  exec("DELETE FROM FORMHEADERS");
  EXPECT_EQ(fill(2020), QStringList({"10,00|20,00|30,00", "0,00|0,00|0,00", "5,00||"}));
}
