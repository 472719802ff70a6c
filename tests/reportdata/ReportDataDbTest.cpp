// Report-data methods of the data module on the fixture database.
#include <gtest/gtest.h>

#include <QDateTime>

#include "QtPrinters.h"
#include "ReportDataFixture.h"
#include "core/DBManager.h"

using namespace rdtest;
using qyv::Variant;

namespace {

// The rows of a browse as texts of the named columns, "|"-joined.
QStringList rowsOf(qyv::fb::DataSource* src, const QStringList& cols) {
  QStringList out;
  qyv::fb::Dataset* ds = src->dataSet();
  // An inactive dataset yields an empty list rather than an error, so a browse that was never
  // opened compares equal to {}.
  if (!ds->active()) return out;
  // Starts from the first row, so a cursor left elsewhere by an earlier use does not matter; a row
  // comes out as, for example, "A1|2||0|1,25".
  for (ds->first(); !ds->eof(); ds->next()) {
    QStringList r;
    for (const QString& c : cols) r << ds->fieldByName(c).asString();
    out << r.join(QLatin1Char('|'));
  }
  return out;
}

// Builds one line of group 1 from a catalog element, two amounts and a line number; an Empty SUM2
// reads back as 0, and KOSGU 0 is stored as NULL (see the batch test).
TFieldMR line(qint64 kosgu, const Variant& sum1, const Variant& sum2 = Variant(), int numStr = 1) {
  TFieldMR r;
  r[FLD_NUMGROUP] = 1;
  r[FLD_NUMSTR] = numStr;
  r[FLD_KOSGU] = kosgu;
  r[FLD_SUM1] = sum1;
  r[FLD_SUM2] = sum2;
  return r;
}

// Matches the SELECTCOLS of report 101 in the fixture, and kGroup matches its GROUPBYCOLS.
const TFieldAttribEnumArray kSelect{FLD_NUMGROUP, FLD_NUMSTR, FLD_KOSGU, FLD_SUM1, FLD_SUM2};
const TFieldAttribEnumArray kGroup{FLD_KOSGU};

// One connected data module on the shared fixture (read-only use).
class Fixture : public ::testing::Test {
 protected:
  // Every test of this fixture in the process shares the file from fixturePath(), so these tests
  // must only read.
  void SetUp() override {
    ASSERT_TRUE(connect(dm, fixturePath())) << qPrintable(dm.GetLastError());
  }
  TdmDB dm;
};

// A private copy for tests that write.
class Writable : public ::testing::Test {
 protected:
  // Each test gets its own copy of the master, so writes never reach another test; path is kept
  // for direct SQL checks through scalar and exec.
  void SetUp() override {
    path = freshCopy(QStringLiteral("rdw"));
    ASSERT_TRUE(connect(dm, path)) << qPrintable(dm.GetLastError());
  }
  QString path;
  TdmDB dm;
};

}  // namespace

// ---------------------------------------------------------------------------
// Headers

TEST_F(Writable, HeaderLookupsAndDates) {
  const QString before = dm.GetLastError();
  // Org A has no header for fin 2, type 1: Get returns -1 and sets the error text, while Exist
  // only answers false.
  EXPECT_EQ(dm.FormHeaders_Get(kOrgA, kRepCells, march(), 2, 1), -1);
  EXPECT_EQ(dm.GetLastError(), "Ошибка получения заголовков!");
  EXPECT_FALSE(dm.FormHeaders_Exist(kOrgA, kRepCells, march(), 2, 1));
  // The fixture stored org A's cells under fin 1, type 1, so Get finds that header and Syn returns
  // the same id instead of adding one.
  const qint64 h = dm.FormHeaders_Get(kOrgA, kRepCells, march(), 1, 1);
  ASSERT_GT(h, 0);
  EXPECT_TRUE(dm.FormHeaders_Exist(kOrgA, kRepCells, march(), 1, 1));
  EXPECT_EQ(dm.FormHeaders_Syn(kOrgA, kRepCells, march(), 1, 1), h);
  (void)before;

  // -1 is NULL, which keeps what is stored; 0 is the date 30.12.1899.
  const double created = day(2024, 4, 2) + 0.5;
  // The .5 is half a day, so created reads back as 12:00 on 2 April; the 0 passed for DATELOAD
  // stores 30.12.1899.
  ASSERT_NE(dm.FormHeaders_SetDates(h, created, 0, -1), -1) << qPrintable(dm.GetLastError());
  dm.FormHeaders_SetDateAccept(kOrgA, march(), Variant::fromDateNumber(day(2024, 4, 5)));
  // With every argument -1 nothing changes: the checks below still see both dates written above.
  ASSERT_NE(dm.FormHeaders_SetDates(h, -1, -1, -1), -1);
  const QString id = QString::number(h);
  EXPECT_EQ(scalar(path, "SELECT CAST(DATECREATE AS VARCHAR(30)) FROM FORMHEADERS WHERE ID = " + id),
            "2024-04-02 12:00:00.0000");
  EXPECT_EQ(scalar(path, "SELECT CAST(DATELOAD AS VARCHAR(30)) FROM FORMHEADERS WHERE ID = " + id),
            "1899-12-30 00:00:00.0000");
  // Acceptance is set and read per institution and period, not per header, and comes back as a day
  // number.
  EXPECT_EQ(dm.FormHeaders_GetDateAccept(kOrgA, march()), day(2024, 4, 5));
  EXPECT_DOUBLE_EQ(dm.FormHeaders_GetDateCreateByOrgIdAndPeriod(kOrgA, march()), created);

  // One accepted header is enough; none accepted or none at all gives -1.
  const qint64 h2 = dm.FormHeaders_Syn(kOrgA, kRepCells, march(), 2, 2);
  ASSERT_GT(h2, 0);
  EXPECT_EQ(dm.FormHeaders_GetDateAccept(kOrgA, march()), day(2024, 4, 5));
  // The institution's March headers have types 1 and 2, which come back joined as "12".
  EXPECT_EQ(dm.FormHeaders_OrgTypes(kOrgA, march()), "12");
  // No date, Empty or Null alike, is NULL: not accepted, never 30.12.1899.
  for (const Variant& none : {Variant(), Variant::null()}) {
    // A real date is written first on each pass, so each pass proves that the clearing call itself
    // stores NULL.
    SCOPED_TRACE(none.debugString().toStdString());
    dm.FormHeaders_SetDateAccept(kOrgA, march(), Variant::fromDateNumber(day(2024, 4, 5)));
    dm.FormHeaders_SetDateAccept(kOrgA, march(), none);
    EXPECT_EQ(dm.FormHeaders_GetDateAccept(kOrgA, march()), -1);
    dm.FormHeaders_SetDateCreate(kOrgA, march(), Variant::fromDateNumber(day(2024, 4, 5)));
    dm.FormHeaders_SetDateCreate(kOrgA, march(), none);
    // Org A is id 2 in the database; this counts its headers that still hold a creation date.
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM FORMHEADERS WHERE ID_ORGANIZATION = 2 AND DATECREATE IS NOT NULL"), "0");
  }
  // A period without headers gives -1 and an empty type list.
  EXPECT_EQ(dm.FormHeaders_GetDateAccept(kOrgA, day(2020, 1, 1)), -1);
  EXPECT_EQ(dm.FormHeaders_OrgTypes(kOrgA, day(2020, 1, 1)), "");
}

TEST_F(Writable, HeaderOfARelatedPeriod) {
  // Only org A gets January, February, November and December headers, so it has neighbours of
  // March to pick from.
  for (const QDate& d : {QDate(2024, 1, 1), QDate(2024, 2, 1), QDate(2023, 11, 1), QDate(2023, 12, 1)})
    ASSERT_GT(dm.FormHeaders_Syn(kOrgA, kRepCells, Variant::dayNumberOf(d), 1, 1), 0);
  // The last millisecond of a day as a fraction, 86399999/86400000, so an end-of-month rperiod is
  // the day number plus almost one.
  const double endOfDay = (86400000.0 - 1) / 86400000.0;
  struct Case {
    qint64 org;
    qint64 fin;
    int type;
    int periodType;
    bool found;
    QDate header;  // the period of the header that must answer
    double rperiod;
  };
  // Period type 0 answers with March itself, 1 with January (r at 31 January, end of day) and 2
  // with December 2023; org B has only its March header, so types 1 and 2 fail for it.
  const QList<Case> cases{
      {kOrgA, 1, 1, 0, true, QDate(2024, 3, 1), day(2024, 3, 1)},
      {kOrgA, 1, 1, 1, true, QDate(2024, 1, 1), day(2024, 1, 31) + endOfDay},
      {kOrgA, 1, 1, 2, true, QDate(2023, 12, 1), day(2023, 12, 31) + endOfDay},
      {kOrgB, 2, 2, 0, true, QDate(2024, 3, 1), day(2024, 3, 1)},
      {kOrgB, 2, 2, 1, false, QDate(), day(2024, 1, 1)},
      {kOrgB, 2, 2, 2, false, QDate(), day(2023, 12, 31) + endOfDay},
  };
  for (const Case& c : cases) {
    // -7 is a sentinel: EXPECT_NEAR below proves r is written even when no header is found.
    double r = -7;
    const qint64 id = dm.FormHeaders_GetWithPeriodType(c.org, kRepCells, march(), c.periodType, c.fin, c.type, r);
    SCOPED_TRACE(c.periodType);
    if (c.found)
      EXPECT_EQ(id, dm.FormHeaders_Get(c.org, kRepCells, Variant::dayNumberOf(c.header), c.fin, c.type));
    else {
      EXPECT_EQ(id, -1);
      EXPECT_EQ(dm.GetLastError(), "Ошибка получения заголовков!");
    }
    EXPECT_NEAR(r, c.rperiod, 1e-9);
  }
}

TEST_F(Writable, RequisitesRoundTrip) {
  const qint64 h = dm.FormHeaders_Get(kOrgA, kRepCells, march(), 1, 1);
  TRekvArray r;
  r[REKV_OKPO] = "12345678";
  r[REKV_RUKFIO] = "Иванов И.И.";
  r[REKV_ORG] = "kept";
  ASSERT_TRUE(dm.FormHeaders_SetRekv(h, r)) << qPrintable(dm.GetLastError());
  TRekvArray back;
  // GetRekv leaves the ORG slot as the caller filled it, whatever SetRekv was given.
  back[REKV_ORG] = "caller's";
  ASSERT_TRUE(dm.FormHeaders_GetRekv(h, back)) << qPrintable(dm.GetLastError());
  EXPECT_EQ(back[REKV_OKPO], Variant("12345678"));
  EXPECT_EQ(back[REKV_RUKFIO], Variant("Иванов И.И."));
  EXPECT_EQ(back[REKV_INN], Variant(""));  // saved empty, read as ''
  EXPECT_EQ(back[REKV_ORG], Variant("caller's"));
  // Never stamped: no date, not 1899.
  EXPECT_EQ(back[REKV_DATEC], Variant(""));
  // Once a creation date is stamped, DATEC reads back as the quoted day, the month in words and
  // the year.
  ASSERT_NE(dm.FormHeaders_SetDates(h, day(2024, 3, 5), -1, -1), -1);
  ASSERT_TRUE(dm.FormHeaders_GetRekv(h, back));
  EXPECT_EQ(back[REKV_DATEC], Variant("\"05\" марта 2024 года"));

  // For every header of the institution in the period.
  r[REKV_KPP] = "770101001";
  // The period overload writes to each header of org B (id 3) in March; the fixture gives it
  // exactly one.
  ASSERT_TRUE(dm.FormHeaders_SetRekv(kOrgB, march(), r));
  EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM FORMHEADERS WHERE ID_ORGANIZATION = 3 AND KPP = '770101001'"), "1");
}

TEST_F(Fixture, HeaderLists) {
  const QString before = dm.GetLastError();
  // An empty report list opens no dataset and leaves the last error unchanged.
  qyv::fb::DataSource* src = dm.FormHeaders_GetByOrg(kOrgA, QList<qint64>{}, "1=1");
  EXPECT_FALSE(src->dataSet()->active());
  EXPECT_EQ(dm.GetLastError(), before);
  // Of the two reports only report 100 has a header for org A in the fixture, hence one row with
  // fin 1 and type 1.
  EXPECT_EQ(rowsOf(dm.FormHeaders_GetByOrg(kOrgA, QList<qint64>{kRepCells, kRepLines}, "1=1"),
                   {"FINID", "ORGTYPE", "REPORTID", "ORGTYPESTR"}),
            QStringList{"1|1|100|Казенное"});
  // Each of the four institutions has one March header of report 100 in the fixture.
  EXPECT_EQ(rowsOf(dm.FormHeaders_GetByPeriod(march()), {"ID", "ORGCODE"}).size(), 4);
  // The filter uses a named parameter, :ORG, whose value comes from the map.
  EXPECT_EQ(rowsOf(dm.FormHeaders_GetAll("ORGID = :ORG", {{"ORG", Variant(kOrgB)}}), {"FINCODE", "ORGTYPESTR"}),
            QStringList{"2|Бюджетное"});
  // Org C's only header has fin 1 and type 2.
  EXPECT_EQ(rowsOf(dm.FormHeaders_GetFinOrgType(kOrgC, kRepCells, march()), {"FINID", "ORGTYPE"}),
            QStringList{"1|2"});
}

// ---------------------------------------------------------------------------
// Single cells and multi-row lines

TEST_F(Writable, BatchSavedReportReadsBackIdentically) {
  struct Cell {
    QString code;
    int valType;
    QString s;
    int i;
    double f;
  };
  // Value types 2, 1 and 0 carry a float, an int and a text; the text holds single quotes to check
  // that they are stored as given.
  const QList<Cell> cells{{"A1", 2, "", 0, 1.25}, {"A2", 1, "", 7, 0}, {"A3", 0, "текст 'в' кавычках", 0, 0}};
  const QList<TFieldMR> lines{line(1, 5.0, 1.5, 1), line(2, 3.0, Variant(), 2), line(0, 2.0, 0.0, 3)};
  // While NoStartEndTransaction is set, the calls below run in the transaction started on the next
  // line and stay invisible until its commit.
  dm.NoStartEndTransaction = true;
  dm.IBTransactionExecute.start();
  const qint64 h = dm.FormHeaders_Syn(kOrgC, kRepLines, march(), 2, 2);
  // ok chains every step and && skips later calls after the first failure, so the failing call's
  // message is still there for the assert.
  bool ok = h > 0 && dm.FormData_RemAll(h) != -1 && dm.FormDataMR_RemAll(h) != -1;
  for (const Cell& c : cells) ok = ok && dm.FormMetaData_Syn(kRepLines, h, c.code, c.code, c.valType, c.s, c.i, c.f) != -1;
  qint64 group = -1;
  for (const TFieldMR& l : lines) {
    // Every line of group G1 must return the same group id as the first.
    const qint64 g = dm.FormMetaDataMR_Syn(kRepLines, h, "G1", "Группа", 2, l, kSelect);
    ok = ok && g != -1 && (group == -1 || g == group);
    group = g;
  }
  ASSERT_TRUE(ok) << qPrintable(dm.GetLastError());
  // Nothing is visible outside the batch before its commit.
  EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM FORMHEADERS WHERE ID_ORGANIZATION = 4 AND ID_REPORT = 101"), "0");
  dm.IBTransactionExecute.commit();
  dm.NoStartEndTransaction = false;

  // The float 1.25 reads as 1,25 through asString; value columns a type does not use read 0, and
  // an empty text reads empty.
  EXPECT_EQ(rowsOf(dm.FormData_GetAll(h), {"METACODE", "VALTYPE", "VALUESTR", "VALUEINT", "VALUEFLT"}),
            (QStringList{"A1|2||0|1,25", "A2|1||7|0", "A3|0|текст 'в' кавычках|0|0"}));
  // The value is taken from the column of the cell's type: float for A1, int for A2, 0 for a text
  // cell and for a code that is not stored.
  EXPECT_EQ(dm.FormData_GetFieldValueByCodeExt(h, kRepLines, "A1"), 1.25);
  EXPECT_EQ(dm.FormData_GetFieldValueByCodeExt(h, kRepLines, "A2"), 7.0);
  EXPECT_EQ(dm.FormData_GetFieldValueByCodeExt(h, kRepLines, "A3"), 0.0);
  EXPECT_EQ(dm.FormData_GetFieldValueByCodeExt(h, kRepLines, "NONE"), 0.0);
  // This form finds the header from org, report, period, fin and type instead of taking its id.
  EXPECT_EQ(dm.FormData_GetFieldValueByCode(kOrgC, kRepLines, march(), 2, 2, "A2"), 7.0);
  // Catalog id 0 is stored as NULL, an empty amount as 0.
  EXPECT_EQ(rowsOf(dm.FormDataMR_GetAll(h, kSelect), {"NUM_STR", "ID_KOSGU", "SUM1", "SUM2", "ID_FIN", "METACODE"}),
            (QStringList{"1|1|5|1,5|2|G1", "2|2|3|0|2|G1", "3||2|0|2|G1"}));
  // Only the line written with KOSGU 0 has no ID_KOSGU.
  EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM FORMDATAMR WHERE ID_KOSGU IS NULL"), "1");
  EXPECT_EQ(rowsOf(dm.FormDataMR_GetAll(kOrgC, kRepLines, march(), 2, 2, kSelect), {"NUM_STR"}).size(), 3);

  // Saving again replaces: after RemAll the header stays, its values go.
  ASSERT_NE(dm.FormData_RemAll(h), -1);
  EXPECT_TRUE(rowsOf(dm.FormData_GetAll(h), {"METACODE"}).isEmpty());
  EXPECT_TRUE(dm.FormHeaders_Exist(kOrgC, kRepLines, march(), 2, 2));
}

TEST_F(Writable, MergingWriteAddsIntoEqualKeys) {
  const qint64 h = dm.FormHeaders_Syn(kOrgB, kRepLines, march(), 2, 2);
  const qint64 g = dm.FormMetaDataMR_Syn(kRepLines, h, "G1", "Группа", 2, line(1, 5.0, Variant::null(), 1), kSelect);
  ASSERT_GT(g, 0) << qPrintable(dm.GetLastError());
  ASSERT_EQ(dm.FormMetaDataMR_Syn(kRepLines, h, "G1", "Группа", 2, line(1, 7.0, 1.0, 2), kSelect), g);
  ASSERT_EQ(dm.FormMetaDataMR_Syn(kRepLines, h, "G1", "Группа", 2, line(2, 3.0, 1.0, 3), kSelect), g);
  // Two lines share the key: both get the sums; the stored NULL counts as 0.
  EXPECT_EQ(dm.FormDataMR_Syn(h, g, line(1, 1.0, 4.0, 9), kSelect, kGroup), 2);
  // No element chosen matches nothing stored: a new line.
  EXPECT_EQ(dm.FormDataMR_Syn(h, g, line(0, 2.0, 2.0, 9), kSelect, kGroup), 0);
  EXPECT_EQ(dm.FormDataMR_Syn(h, g, line(-1, 1.0, 1.0, 9), kSelect, kGroup), 1);
  EXPECT_EQ(dm.FormMetaDataMR_SynExt(kRepLines, h, "G1", "Группа", 2, line(2, 10.0, 0.0, 9), kSelect, kGroup), 1);
  // An amount without a value adds nothing: the stored sum stays.
  EXPECT_EQ(dm.FormDataMR_Syn(h, g, line(2, Variant::null(), 0.5, 9), kSelect, kGroup), 1);
  EXPECT_EQ(rowsOf(dm.FormDataMR_GetAll(h, kSelect), {"NUM_STR", "ID_KOSGU", "SUM1", "SUM2"}),
            (QStringList{"1|1|6|4", "2|1|8|5", "3|2|13|1,5", "9||3|3"}));
  // A merge over a list without amounts fails with the server's message.
  EXPECT_EQ(dm.FormDataMR_Syn(h, g, line(1, 1.0), {FLD_KOSGU}, kGroup), -1);
  EXPECT_FALSE(dm.GetLastError().isEmpty());

  EXPECT_EQ(dm.FormDataMR_GetSumByKosgu(h, "211", 1), 14.0);
  // SUM2 over group 1 is 4+5+1.5+3=13.5.
  EXPECT_EQ(dm.FormDataMR_GetSumByGrp(h, "1", 2), 13.5);
  // Org A's new header has no lines, so the sum is 0.
  EXPECT_EQ(dm.FormDataMR_GetSumByAcc(dm.FormHeaders_Syn(kOrgA, kRepLines, march(), 1, 1), "%", 1), 0.0);

  // Whole names, catalog joined under its own name, amounts qualified.
  EXPECT_EQ(dm.FormDataMR_GetCountByCond(h, kSelect, "FLD_KOSGU.CATELCODE = '211' and FLD_SUM1 > 6"), 1);
  // All four lines have SUM2 of at least 1: 4, 5, 1.5 and 3.
  EXPECT_EQ(dm.FormDataMR_GetCountByCond(h, kSelect, "FLD_SUM2 >= 1"), 4);
  EXPECT_EQ(dm.FormDataMR_GetCountByCond(h, kSelect, "NUM_STR = 9"), 1);
  // a failure is no count of 0
  EXPECT_EQ(dm.FormDataMR_GetCountByCond(h, kSelect, "NO_SUCH_COLUMN = 1"), -1);
  EXPECT_FALSE(dm.GetLastError().isEmpty());

  ASSERT_NE(dm.FormDataMR_Rem(h, 9), -1);
  EXPECT_EQ(rowsOf(dm.FormDataMR_GetAll(h, kSelect), {"NUM_STR"}).size(), 3);
}

TEST_F(Writable, MergeInABatchStoresWhatSingleMergesStore) {
  // The same merges one by one, each committed, and in one batch, where the
  // sheet's lines are read once: keys equal, unequal by case or trailing
  // blanks, without a text or an element, repeated, and a plain line
  // written between two merges.
  const TFieldAttribEnumArray select{FLD_NUMGROUP, FLD_NUMSTR, FLD_KOSGU, FLD_STR1, FLD_SUM1, FLD_SUM2};
  const TFieldAttribEnumArray key{FLD_KOSGU, FLD_STR1};
  const auto of = [](int numStr, qint64 kosgu, const Variant& text, double sum) {
    TFieldMR r = line(kosgu, sum, sum * 2, numStr);
    r[FLD_STR1] = text;
    return r;
  };
  const TFieldMR held[] = {of(1, 1, QStringLiteral("аренда"), 1), of(2, 2, QStringLiteral("аренда"), 2),
                           of(3, 1, Variant::null(), 3), of(4, 0, QStringLiteral("без элемента"), 4)};
  const TFieldMR merged[] = {
      of(10, 1, QStringLiteral("аренда"), 10),  of(11, 1, QStringLiteral("Аренда"), 11),
      of(12, 1, QStringLiteral("аренда  "), 12), of(13, 1, Variant::null(), 13),
      of(14, -1, QStringLiteral("без элемента"), 14), of(15, 2, QStringLiteral("новая"), 15),
      of(16, 2, QStringLiteral("новая"), 16),   of(17, 1, QStringLiteral("Аренда"), 17)};
  QStringList stored[2];
  for (int batch = 0; batch < 2; ++batch) {
    SCOPED_TRACE(batch ? "batch" : "one by one");
    // Each pass uses its own header of org B (fin 1, then fin 2), so both results stay side by
    // side for the comparison.
    const qint64 h = dm.FormHeaders_Syn(kOrgB, kRepLines, march(), 1 + batch, 2);
    qint64 g = -1;
    // g keeps the group id of the held lines for the merges that follow.
    for (const TFieldMR& r : held) ASSERT_GT(g = dm.FormMetaDataMR_Syn(kRepLines, h, "G1", "Группа", 2, r, select), 0);
    if (batch) {
      dm.NoStartEndTransaction = true;
      dm.IBTransactionExecute.start();
    }
    std::vector<qint64> counts;
    for (size_t i = 0; i < std::size(merged); ++i) {
      counts.push_back(dm.FormDataMR_Syn(h, g, merged[i], select, key));
      ASSERT_NE(counts.back(), -1) << qPrintable(dm.GetLastError());
      if (i == 4) ASSERT_EQ(dm.FormMetaDataMR_Syn(kRepLines, h, "G1", "Группа", 2, of(20, 2, QStringLiteral("новая"), 20), select), g);
    }
    EXPECT_EQ(counts, (std::vector<qint64>{1, 0, 1, 1, 1, 1, 1, 1}));
    if (batch) {
      dm.IBTransactionExecute.commit();
      dm.NoStartEndTransaction = false;
    }
    stored[batch] = rowsOf(dm.FormDataMR_GetAll(h, select), {"NUM_STR", "ID_KOSGU", "STR1", "SUM1", "SUM2"});
    // Sorted so that the comparison does not depend on the order of reading.
    stored[batch].sort();
  }
  EXPECT_EQ(stored[1], stored[0]);
  EXPECT_EQ(stored[0].size(), 6);
}

TEST_F(Writable, CountInsideABatchSeesTheBatchsOwnLines) {
  const qint64 h = dm.FormHeaders_Syn(kOrgB, kRepLines, march(), 2, 2);
  dm.NoStartEndTransaction = true;
  dm.IBTransactionExecute.start();
  ASSERT_GT(dm.FormMetaDataMR_Syn(kRepLines, h, "G1", "Группа", 2, line(1, 100.0), kSelect), 0);
  // The sum and the counts run inside the open transaction and see its uncommitted line.
  EXPECT_EQ(dm.FormDataMR_GetSumByKosgu(h, "211", 1), 100.0);
  EXPECT_EQ(dm.FormDataMR_GetCountByCond(h, kSelect, "FLD_SUM1 = 100"), 1);
  // A failing condition, refused here or by the server, leaves the batch to
  // its owner, still usable.
  EXPECT_EQ(dm.FormDataMR_GetCountByCond(h, kSelect, "NO_SUCH_COLUMN = 1"), -1);
  EXPECT_FALSE(dm.GetLastError().isEmpty());
  // A syntax error in the condition gives -1 with a message containing the text checked below.
  EXPECT_EQ(dm.FormDataMR_GetCountByCond(h, kSelect, "FLD_SUM1 = = 1"), -1);
  EXPECT_TRUE(dm.GetLastError().contains(QStringLiteral("условие записано с ошибкой"))) << qPrintable(dm.GetLastError());
  // After both failures the transaction must still be active for the next count and the rollback.
  ASSERT_TRUE(dm.IBTransactionExecute.active());
  EXPECT_EQ(dm.FormDataMR_GetCountByCond(h, kSelect, "FLD_KOSGU.CATELCODE = '211'"), 1);
  dm.IBTransactionExecute.rollback();
  dm.NoStartEndTransaction = false;
  // The rollback removed the line, so a count outside the batch finds none.
  EXPECT_EQ(dm.FormDataMR_GetCountByCond(h, kSelect, "FLD_SUM1 = 100"), 0);
}

TEST_F(Writable, DeletingAHeaderLeavesNoLines) {
  const qint64 h = dm.FormHeaders_Syn(kOrgA, kRepLines, march(), 1, 1);
  ASSERT_GT(dm.FormMetaDataMR_Syn(kRepLines, h, "G1", "Группа", 2, line(1, 5.0), kSelect), 0);
  ASSERT_NE(dm.FormMetaData_Syn(kRepLines, h, "X", "X", 2, "", 0, 1), -1);
  // Counts FORMDATA and FORMDATAMR rows whose header no longer exists; RDB$DATABASE has one row,
  // so the sum comes back as a single value.
  const QString orphans = QStringLiteral(
      "SELECT (SELECT COUNT(*) FROM FORMDATA D WHERE NOT EXISTS (SELECT 1 FROM FORMHEADERS H WHERE H.ID = "
      "D.ID_FORMHEADER)) + (SELECT COUNT(*) FROM FORMDATAMR D WHERE NOT EXISTS (SELECT 1 FROM FORMHEADERS H WHERE "
      "H.ID = D.ID_FORMHEADER)) FROM RDB$DATABASE");
  EXPECT_TRUE(dm.FormHeaders_RemByOrgRepPeriod(kOrgA, kRepLines, march())) << qPrintable(dm.GetLastError());
  EXPECT_EQ(scalar(path, orphans), "0");
  // The only FORMDATAMR line was this test's, so none may remain.
  EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM FORMDATAMR"), "0");
  // Deleting by header id and by institution and period must also leave no orphan values.
  EXPECT_NE(dm.FormHeaders_Rem(dm.FormHeaders_Get(kOrgB, kRepCells, march(), 2, 2)), -1);
  EXPECT_NE(dm.FormHeaders_RemByOrgIdAndPeriod(kOrgC, march()), -1);
  EXPECT_EQ(scalar(path, orphans), "0");
  // Org B (id 3) lost its only header and org C (id 4) all its March headers.
  EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM FORMHEADERS WHERE ID_ORGANIZATION IN (3, 4)"), "0");
}

// ---------------------------------------------------------------------------
// Consolidation

TEST_F(Fixture, TotalsOverSubordinates) {
  const QStringList cols{"METACODE", "VALUESTR", "VALUEINT", "VALUEFLT"};
  struct Case {
    qint64 org;
    QString mask;
    qint64 fin;
    int type;
    QStringList rows;
  };
  // Traced from the fixture cells: fin 0, type 0 sums A, B and C, C1 10+20 with C's NULL adding
  // nothing, C2 5+0+7=12; fin 1 keeps A and C (10, 12); type 2 keeps B and C (20, 7); an empty
  // mask reads only the superior, which has no T1.
  const QList<Case> cases{
      // The superior's own values (1000, 900) stay out; text cells give '0'.
      {kTop, kTopMask, 0, 0, {"C1|0|0|30", "C2|0|12|0", "T1|0|0|0"}},
      {kTop, kTopMask, 1, 0, {"C1|0|0|10", "C2|0|12|0", "T1|0|0|0"}},
      {kTop, kTopMask, 0, 2, {"C1|0|0|20", "C2|0|7|0", "T1|0|0|0"}},
      {kTop, "", 0, 0, {"C1|0|0|1000", "C2|0|900|0"}},
      // A lowest-level institution has nobody below it.
      {kOrgA, kOrgAMask, 0, 0, {}},
  };
  for (const Case& c : cases) {
    QStringList rows = rowsOf(dm.TotalData_GetAll(c.org, kRepCells, march(), c.fin, c.type, c.mask), cols);
    rows.sort();
    EXPECT_EQ(rows, c.rows) << c.mask.toStdString() << " " << c.fin << " " << c.type;
  }
  // The C2 breakdown by the int column lists A with 5 and C with 7; B, whose C2 is 0, gives no
  // row.
  EXPECT_EQ(rowsOf(dm.TotalData_GetByMetaCode(kTop, kRepCells, march(), 0, 0, kTopMask, "C2", 1, false),
                   {"ORGCODE", "VALUE1", "ORGTYPESTR"}),
            (QStringList{"0101000100000000|5|Казенное", "0101000300000000|7|Бюджетное"}));
  // C's C1 is NULL and gives no row; B and A show their accounts S3 and S4.
  EXPECT_EQ(rowsOf(dm.TotalData_GetByMetaCode(kTop, kRepCells, march(), 0, 0, kTopMask, "C1", 2, true), {"ORGSCH"}),
            (QStringList{"S3", "S4"}));
  EXPECT_TRUE(rowsOf(dm.TotalData_GetByMetaCode(kTop, kRepCells, march(), 0, 0, kTopMask, "NONE", 2, true), {"ORGSCH"})
                  .isEmpty());
  // The checks engine includes the superior itself (id 0, every type).
  EXPECT_EQ(rowsOf(dm.TotalData_GetByMetaCode(0, kRepCells, march(), 0, 0, kTopMask, "C1", 2, false), {"VALUE1"}).size(),
            3);
}

TEST_F(Fixture, PivotByTemplateColumns) {
  ASSERT_GT(dm.TempFormMeta_Syn(kRepCells, "C1", "C1", 2, 10, 3, false), 0) << qPrintable(dm.GetLastError());
  ASSERT_GT(dm.TempFormMeta_Syn(kRepCells, "C2", "C2", 1, 10, 4, false), 0);
  ASSERT_TRUE(dm.TempFormMeta_Exist(kRepCells));
  // One row per subordinate institution.
  EXPECT_EQ(rowsOf(dm.TableData_GetAll(kTop, kRepCells, march(), kTopMask, {3, -4}),
                   {"ID_ORGANIZATION", "ID_FIN", "ORGTYPE", "NUM_STR", "SUM1", "SUM2"})
                .size(),
            3);
  QStringList rows = rowsOf(dm.TableData_GetAll(kTop, kRepCells, march(), kTopMask, {3, -4}),
                            {"ID_ORGANIZATION", "NUM_STR", "SUM1", "SUM2"});
  rows.sort();
  // Ids 2, 3 and 4 are A, B and C: A 10 and 5, B 20 and 0, C's NULL C1 as 0 and 7.
  EXPECT_EQ(rows, (QStringList{"2|10|10|5", "3|10|20|0", "4|10|0|7"}));
  // The totals are 10+20+0=30 and 5+0+7=12; with an empty mask only the superior's own 1000 and
  // 900.
  EXPECT_EQ(rowsOf(dm.TotalDataTable_GetAll(kTop, kRepCells, march(), 0, 0, kTopMask, {3, -4}), {"NUM_STR", "SUM1", "SUM2"}),
            QStringList{"10|30|12"});
  EXPECT_EQ(rowsOf(dm.TotalDataTable_GetAll(kTop, kRepCells, march(), 0, 0, "", {3, -4}), {"NUM_STR", "SUM1", "SUM2"}),
            QStringList{"10|1000|900"});
  dm.TempFormMetaStrs_Clear();
  // Clearing the template rows also makes Exist false for the report.
  EXPECT_FALSE(dm.TempFormMeta_Exist(kRepCells));
}

TEST_F(Writable, MultiRowConsolidation) {
  for (const auto& [org, fin, type] : {std::tuple{kOrgA, 1, 1}, std::tuple{kOrgB, 2, 2}, std::tuple{kTop, 1, 1}}) {
    const qint64 h = dm.FormHeaders_Syn(org, kRepLines, march(), fin, type);
    ASSERT_GT(dm.FormMetaDataMR_Syn(kRepLines, h, "G1", "Группа", 2, line(1, 5.0, 1.0, 4), kSelect), 0);
    ASSERT_GT(dm.FormMetaDataMR_Syn(kRepLines, h, "G1", "Группа", 2, line(2, 1.0, 1.0, 2), kSelect), 0);
  }
  // Grouped by KOSGU over the two subordinates: 5+5=10 and 1+1=2, with the line numbers carried
  // through.
  EXPECT_EQ(rowsOf(dm.TotalDataMR_GetAll(kTop, kRepLines, march(), 0, 0, kTopMask, {FLD_KOSGU, FLD_SUM1, FLD_NUMSTR},
                                         kGroup),
                   {"ID_KOSGU", "SUM1", "NUM_STR"}),
            (QStringList{"1|10|4", "2|2|2"}));
  // An empty mask reads only the superior's own lines.
  EXPECT_EQ(rowsOf(dm.TotalDataMR_GetAll(kTop, kRepLines, march(), 0, 0, "", {FLD_KOSGU, FLD_SUM1, FLD_NUMSTR}, kGroup),
                   {"ID_KOSGU", "SUM1"}),
            (QStringList{"1|5", "2|1"}));
  QStringList table = rowsOf(dm.TableDataMR_GetAll(kTop, kRepLines, march(), kTopMask,
                                                   {FLD_FIN, FLD_KOSGU, FLD_SUM1, FLD_NUMSTR}, {FLD_FIN, FLD_KOSGU}),
                             {"ID_ORGANIZATION", "ID_FIN", "ID_KOSGU", "SUM1"});
  table.sort();
  // Grouped by fin and KOSGU per institution: A (id 2) with fin 1, B (id 3) with fin 2.
  EXPECT_EQ(table, (QStringList{"2|1|1|5", "2|1|2|1", "3|2|1|5", "3|2|2|1"}));

  // Breakdown of one consolidated value by institution; a text cell over an
  // id column shows the catalog code, quoted safely.
  TFieldMR key = line(2, Variant());
  // SUM1 of KOSGU 2 for A and B is 1 each.
  EXPECT_EQ(rowsOf(dm.TotalDataMR_GetByMetaCode(kTop, kRepLines, march(), 0, 0, kTopMask, kSelect, kGroup, FLD_SUM1, "X",
                                                FLT, key, false),
                   {"ORGCODE", "VALUE1"}),
            (QStringList{"0101000100000000|1", "0101000200000000|1"}));
  // Catalog id 2 has the code 2'12 with a quote in it, which must come through intact.
  EXPECT_EQ(rowsOf(dm.TotalDataMR_GetByMetaCode(kTop, kRepLines, march(), 0, 0, kTopMask, kSelect, kGroup, FLD_KOSGU, "X",
                                                STR, key, false),
                   {"VALUE1"}),
            (QStringList{"2'12", "2'12"}));
  // A formula of the template is computed per line, and may only read.
  EXPECT_EQ(rowsOf(dm.TotalDataMR_GetByMetaCode(kTop, kRepLines, march(), 0, 2, kTopMask, kSelect, kGroup, FLD_STANDARD,
                                                "SUM1+SUM2", FLT, key, false),
                   {"VALUE1"}),
            QStringList{"2"});
}

// ---------------------------------------------------------------------------
// Exchange lookups

TEST_F(Writable, ExchangeLookups) {
  const qint64 h = dm.FormHeaders_Get(kOrgC, kRepCells, march(), 1, 2);
  // 10:00 on 20 March: 10/24 of a day past midnight.
  const double created = day(2024, 3, 20) + 10.0 / 24;
  ASSERT_NE(dm.FormHeaders_SetDates(h, created, -1, -1), -1);
  // One second as a fraction of a day.
  const double sec = 1.0 / 86400;
  const QString code = QStringLiteral("0101000300000000");
  struct Case {
    double file;
    bool skip;
  };
  // A file from 6 seconds before up to 4 seconds after the stored creation time is skipped, while
  // one 6 seconds after is loaded.
  for (const Case& c : {Case{created, true}, Case{created + 4 * sec, true}, Case{created + 6 * sec, false},
                        Case{created - 6 * sec, true}})
    EXPECT_EQ(dm.Import_CheckNewOtch(march(), code, c.file), c.skip) << (c.file - created) / sec;
  // An institution code that is not in the fixture is never skipped.
  EXPECT_FALSE(dm.Import_CheckNewOtch(march(), "0101000900000000", created));
  dm.FormHeaders_SetDateAccept(kOrgC, march(), Variant::fromDateNumber(created));
  // Once the report is accepted, even a file 60 seconds newer is skipped.
  EXPECT_TRUE(dm.Import_CheckNewOtch(march(), code, created + 60 * sec));
  // Acceptance withdrawn by a Null: the file's date decides again.
  dm.FormHeaders_SetDateAccept(kOrgC, march(), Variant::null());
  EXPECT_FALSE(dm.Import_CheckNewOtch(march(), code, created + 60 * sec));
  // The creation date comes back as dd.MM.yyyy.
  EXPECT_EQ(dm.ImportFNS_GetDateCreate(h), "20.03.2024");

  // Report 101 carries 0503069 as its old code, so that code maps to 0503169; a current code comes
  // back unchanged.
  EXPECT_EQ(dm.Recoding_GetCode("0503069"), "0503169");
  EXPECT_EQ(dm.Recoding_GetCode("0503121"), "0503121");

  ASSERT_GT(dm.TempFormMeta_Syn(kRepCells, "C1", "C1", 2, 10, 3, true), 0);
  ASSERT_TRUE(dm.TempFormStrs_Syn(kRepCells, 10, "0'10", "    Строка", "***"));
  // Looked up by row code and column 3: an empty or equal third text finds C1, another text or an
  // unknown row code finds nothing, and an empty row code also finds C1.
  EXPECT_EQ(dm.ImportFK_SetMC("0'10", 3, ""), "C1");
  EXPECT_EQ(dm.ImportFK_SetMC("0'10", 3, "***"), "C1");
  EXPECT_EQ(dm.ImportFK_SetMC("0'10", 3, "X"), "");
  EXPECT_EQ(dm.ImportFK_SetMC("020", 3, ""), "");
  EXPECT_EQ(dm.ImportFK_SetMC("", 3, ""), "C1");

  // The fixture has no ORGREKV rows; one is added for org C (id 4).
  exec(path, "INSERT INTO ORGREKV (ID_ORGANIZATION, INN, KPP) VALUES (4, '7701', '7702')");
  EXPECT_EQ(rowsOf(dm.ImportFNS_GetRekvOrg(kOrgC), {"ORGNAME", "INN", "KPP"}), QStringList{"Третье|7701|7702"});
  // Org A has no requisites row, so the browse is empty.
  EXPECT_TRUE(rowsOf(dm.ImportFNS_GetRekvOrg(kOrgA), {"ORGNAME"}).isEmpty());
}

// ---------------------------------------------------------------------------
// Checks

TEST_F(Writable, ChecksAreCopiedOncePerCheckSetAndConnection) {
  // Ties check set 1 to report set 1 for 2024 only.
  exec(path, "INSERT INTO CHECKRELATIONS (ID_CHECKSET, ID_REPORTSET, DATE_FROM, DATE_TO) VALUES (1, 1, '2024-01-01', "
             "'2024-12-31')");
  // %1 serves as both ID and NUM_KS1, %2 is the group, %3 the left report, %4 the right report and
  // %5 the right fin.
  const QString insert = QStringLiteral(
      "INSERT INTO CHECKS (ID, ID_CHECKSET, NUM_GROUP, ID_REPORT_L, ID_FIN_L, EXPR_L, COND, ID_REPORT_R, ID_FIN_R, "
      "EXPR_R, PERIODTYPE_R, RESTYPE, NUM_KS1) VALUES (%1, 1, %2, %3, 1, 'C1', '=', %4, %5, 'C2', 0, -1, %1)");
  exec(path, insert.arg(1).arg(1).arg(100).arg(100).arg(1));
  exec(path, insert.arg(2).arg(1).arg(100).arg(101).arg(2));
  exec(path, insert.arg(3).arg(2).arg(100).arg(102).arg(1));  // right report outside the set
  exec(path, insert.arg(4).arg(3).arg(101).arg(100).arg(1));  // left report has no version in May

  const auto listed = [&](double period) {
    return rowsOf(dm.Checks_GetAllFromReportSetAndPeriod(kReportSet, period), {"ID", "RESTYPESTR"});
  };
  // TEMPCHECKS is read through the module's own connection, where the copy of the rules lives.
  const auto copied = [&] { return dm.ExecCommand(Variant(-1), "SELECT COUNT(*) FROM TEMPCHECKS").toInt(); };
  // Check set 1 covers 2024 only, so a 2025 period finds none.
  EXPECT_EQ(dm.CheckSets_GetIdByReportSetAndPeriod(kReportSet, march()), 1);
  EXPECT_EQ(dm.CheckSets_GetIdByReportSetAndPeriod(kReportSet, day(2025, 1, 1)), -1);
  // Rule 3's right report 102 is outside the report set and is not listed, yet all four rules are
  // copied.
  EXPECT_EQ(listed(march()), (QStringList{"1|Не проверен", "2|Не проверен", "4|Не проверен"}));
  EXPECT_EQ(copied(), 4);

  // A rule added later is not seen: the copy of the set serves every later period.
  exec(path, insert.arg(5).arg(4).arg(100).arg(100).arg(1));
  // In May report 101 has no version, its one version ending 31 March, so only rule 1, using
  // report 100 on both sides, is listed; rule 5 came after the copy.
  EXPECT_EQ(listed(day(2024, 5, 1)), QStringList{"1|Не проверен"});
  EXPECT_EQ(copied(), 4);

  // Rule 1 gets 10 and 12.5, a difference of 2.5 shown as an error; rule 2 gets equal values.
  ASSERT_NE(dm.Checks_SetResById(1, 10, 12.5, 1, march()), -1) << qPrintable(dm.GetLastError());
  ASSERT_NE(dm.Checks_SetResById(2, 3, 3, 0, march()), -1);
  // Rule 4 holds no result of its own (no PERIOD_R), as a group's other rows: it is no result.
  EXPECT_EQ(rowsOf(dm.Checks_GetErrorsFromReportSetAndPeriod(kReportSet, march()), {"ID", "RES_DELTA", "RESTYPESTR"}),
            QStringList{"1|2,5|Ошибка"});
  // Once rule 4 has a result for the period it is listed, still as not checked.
  ASSERT_NE(dm.Checks_SetResById(4, 0, 0, -1, march()), -1);
  EXPECT_EQ(rowsOf(dm.Checks_GetErrorsFromReportSetAndPeriod(kReportSet, march()), {"ID", "RES_DELTA", "RESTYPESTR"}),
            (QStringList{"1|2,5|Ошибка", "4|0|Не проверен"}));

  dm.Checks_UpdateRes(1, 4.0);
  dm.Checks_UpdateRes(2, 6.0);
  // Group 1 holds rules 1 and 2; with false the right-hand report and expression are listed.
  EXPECT_EQ(rowsOf(dm.Checks_GetFromChecksForNumGrp(1, false), {"ID", "ID_REPORT", "EXPR"}),
            (QStringList{"1|100|C2", "2|101|C2"}));
  // With true the left side is shown: fin 1 and its value 10; with false, the values 4 and 6 just
  // set for fins 1 and 2.
  EXPECT_EQ(rowsOf(dm.CheckVidFO(1, true), {"ID_FIN", "CATELNAME", "RES"}), QStringList{"1|Отчет о результатах|10"});
  EXPECT_EQ(rowsOf(dm.CheckVidFO(1, false), {"ID_FIN", "RES"}), (QStringList{"1|4", "2|6"}));
  EXPECT_EQ(dm.SetCountVidFO(1, true), 1);
  EXPECT_EQ(dm.SetCountVidFO(1, false), 2);

  // A new connection has no copy: the same set and period copy again, now
  // with the new rule.
  EXPECT_EQ(listed(march()).size(), 3);
  // Reconnecting drops the copy; the next listing copies all five rules, rule 5 included.
  ASSERT_TRUE(dm.DisconnectDB());
  ASSERT_TRUE(dm.ConnectDB());
  EXPECT_EQ(listed(march()), (QStringList{"1|Не проверен", "2|Не проверен", "4|Не проверен", "5|Не проверен"}));
  EXPECT_EQ(copied(), 5);
}
