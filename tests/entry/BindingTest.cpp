// The texts a line's columns show in the grid and how a cell's text is read
// back into the line; which lines a save writes by the form's sub-code.
#include "EntryFixture.h"

using namespace entrytest;

namespace {

// The ids that SetUp gives its rows in ACCOUNT and KRDOCTYPE, so ids read back from a cell can be
// compared with them.
constexpr qint64 kAcc01 = 105, kDocType = 41;

// A report model made active and a single grid row. Each check shows or reads the cell in column
// 3, with columns 2, 4 and 6 as its neighbours.
class Binding : public EntryDb {
 protected:
  void SetUp() override {
    EntryDb::SetUp();
    exec("INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (105, '01', "
         "'Забалансовый', 0, 1, 2024)");
    exec("INSERT INTO KRDOCTYPE (ID, CATELCODE, CATELNAME) VALUES (41, '1', 'Договор')");
    model.Activate();
    // Eight columns, so that column 6 (the cell plus 3), which shown() reads and read() writes, is
    // inside the grid.
    grid.SetColCount(8);
    grid.SetRowCount(1);
  }
  // Every field uses the code and name "US_1" and row code 7. The last check of
  // CatalogDateAndValueCells expects that 7 back as FLD_CODESTR of a read line.
  TField field(TFieldAttribEnum a, TValTypeEnum t = STR) {
    TField f;
    f.Code = f.Name = QStringLiteral("US_1");
    f.Attrib = a;
    f.ValType = t;
    f.Dynamics.Code_Str = 7;
    return f;
  }
  // The cell (3, 0) and its neighbours' texts, as "left|cell|right|+3".
  QString shown(TFieldAttribEnum a, const TFieldMR& r, TValTypeEnum t = STR) {
    // Clears the whole row first, so that a neighbour filled by an earlier call cannot show up in
    // this result.
    for (int c = 0; c < grid.ColCount(); ++c) grid.SetCells(c, 0, QString());
    TField f = field(a, t);
    // The neighbours may be filled as well. In "| 220111||000", column 2 gets a blank, column 3
    // gets the account and column 6 gets the KOSGU.
    ShowFieldMRCell(grid, f, r, 3, 0);
    return QStringList{grid.Cells(2, 0), grid.Cells(3, 0), grid.Cells(4, 0), grid.Cells(6, 0)}.join(QLatin1Char('|'));
  }
  TFieldMR read(TFieldAttribEnum a, const QString& text, const QString& plus3 = QString(), TValTypeEnum t = STR) {
    grid.SetCells(3, 0, text);
    grid.SetCells(6, 0, plus3);
    // A fresh line, so a column the reader does not set stays empty. ids() then shows it as "", as
    // with FLD_FIN in "/101/21".
    TFieldMR r;
    SetFieldMRFromCell(grid, 3, 0, false, r, field(a, t));
    return r;
  }
  TReportModel model;
  qyv::TAdvStringGrid grid;
};

// Joins the columns' values with "/"; an unset column leaves an empty place between the slashes.
QString ids(const TFieldMR& r, std::initializer_list<TFieldAttribEnum> cols) {
  QStringList s;
  for (TFieldAttribEnum a : cols) s << r[a].toString();
  return s.join(QLatin1Char('/'));
}

}  // namespace

TEST_F(Binding, AccountCellsShowTheKindOfSupportAndReadBack) {
  const TFieldMR account = line(1, {{FLD_ACCD, kAcc020111}, {FLD_FIN, qint64(2)}});
  TFieldMR withKosgu = account;
  withKosgu[FLD_KOSGU] = Variant(kKosgu211);
  setPeriod(3, 2020);
  // With no KOSGU in the line, the column beside the account shows "000".
  EXPECT_EQ(shown(FLD_SCH, account), "| 220111||000");
  EXPECT_EQ(shown(FLD_SCH, withKosgu), "| 220111||211");
  EXPECT_EQ(shown(FLD_SCH, TFieldMR()), "|||");
  // kind, account, KBK (none), KOSGU and the deal type "0"
  EXPECT_EQ(ids(read(FLD_SCH, " 220111", "211"), {FLD_FIN, FLD_ACCD, FLD_KBKD, FLD_KOSGU, FLD_DEALTYPE}),
            "2/101/-1/11/31");
  // An empty cell sets all five columns to 0 rather than leaving them unset, which would show as
  // "".
  EXPECT_EQ(ids(read(FLD_SCH, ""), {FLD_FIN, FLD_ACCD, FLD_KBKD, FLD_KOSGU, FLD_DEALTYPE}), "0/0/0/0/0");
  // from 2021 the KOSGU of accounts 2xx and 3xx shows and reads in its short form
  setPeriod(3, 2021);
  EXPECT_EQ(shown(FLD_SCH, withKosgu), "| 220111||001");
  EXPECT_EQ(read(FLD_SCH, " 220111", "001")[FLD_KOSGU].toInt64(), kKosgu561);

  setPeriod(3, 2024);
  TFieldMR withKbk = account;
  withKbk[FLD_KBKD] = Variant(kKbk);
  // The debit account cell shows its KBK first, then the account with its KOSGU.
  EXPECT_EQ(shown(FLD_ACCD, withKbk), "|00000000000000130 220111000||");
  EXPECT_EQ(ids(read(FLD_ACCD, "00000000000000130 220111000"), {FLD_FIN, FLD_ACCD, FLD_KBKD}), "2/101/21");
  // The credit column fills FLD_ACCC and FLD_KBKC but leaves FLD_FIN untouched, hence the empty
  // first place.
  EXPECT_EQ(ids(read(FLD_ACCC, "00000000000000130 220111000"), {FLD_FIN, FLD_ACCC, FLD_KBKC}), "/101/21");
  // With FAccWoFin set, the kind digit shows as 0: "020111000" in place of "220111000". It is
  // reset so the later cases see the default again.
  model.RepHeader.FAccWoFin = 1;
  EXPECT_EQ(shown(FLD_ACCD, account), "| 020111000||");
  model.RepHeader.FAccWoFin = 0;
  // a two-character account with its kind after "-"
  const TFieldMR offBalance = line(1, {{FLD_ACCDFIN, kAcc01}, {FLD_FIN1, qint64(5)}});
  EXPECT_EQ(shown(FLD_ACCDFIN, offBalance), "| 01-5||");
  EXPECT_EQ(ids(read(FLD_ACCDFIN, " 01-5"), {FLD_FIN1, FLD_ACCDFIN}), "5/105");
  // Without a "-kind" suffix, the kind reads as 0, while the account is still found.
  EXPECT_EQ(ids(read(FLD_ACCDFIN, " 01"), {FLD_FIN1, FLD_ACCDFIN}), "0/105");
}

TEST_F(Binding, CatalogDateAndValueCells) {
  struct Case {
    TFieldAttribEnum attrib;
    TValTypeEnum type;
    TFieldMR record;
    const char* shown;
  };
  const Case cases[] = {
      {FLD_KBK, STR, line(1, {{FLD_KBK, kKbk}, {FLD_KOSGU, kKosgu211}}), "|71000000000000000130 211||"},
      {FLD_KOSGU, STR, line(1, {{FLD_KOSGU, kKosgu221}}), "|221||"},
      {FLD_DEALTYPE, STR, line(1, {{FLD_DEALTYPE, kDeal0}}), "|Основная||"},
      {FLD_KRDOCTYPE, STR,
       line(1, {{FLD_KRDOCTYPE, kDocType}, {FLD_KRDOCNUM, 12}, {FLD_KRDOCDATE, Variant::fromDate(QDate(2021, 3, 5))}}),
       "|Договор № 12 от 05.03.2021||"},
      {FLD_KRDOCTYPE, STR, line(1, {{FLD_KRDOCTYPE, kDocType}}), "|Договор||"},
      {FLD_DATE1, STR, line(1, {{FLD_DATE1, Variant::fromDate(QDate(2021, 3, 5))}}), "|05.03.2021||"},
      {FLD_DATE1, STR, line(1, {{FLD_DATE1, Variant(0)}}), "|||"},
      {FLD_YEAR, STR, line(1, {{FLD_YEAR, Variant::fromDate(QDate(2007, 1, 1))}}), "|2007||"},
      {FLD_SUM1, FLT, line(1, {{FLD_SUM1, 1234.5}}), "|1234,50||"},
      {FLD_KRDOCNUM, INT, line(1, {{FLD_KRDOCNUM, 12}}), "|12||"},
      // a text from the data that begins with "=" is shown as it is
      {FLD_STR1, STR, line(1, {{FLD_STR1, "=UF_1+1"}}), "|=UF_1+1||"},
  };
  // Each case's expected text is streamed with its failure to tell the cases apart.
  for (const Case& c : cases) EXPECT_EQ(shown(c.attrib, c.record, c.type), QString::fromUtf8(c.shown)) << c.shown;

  // catalog names beside the code, by the form's sub-code
  exec("INSERT INTO SUBSIDIC (ID, CATELCODE, CATELNAME, CATELNAMESHORT) VALUES (61, '0101', 'Субсидия', 'Суб.')");
  exec("INSERT INTO FINVL (ID, CATELCODE, CATELNAME) VALUES (62, '03', 'Акции')");
  exec("INSERT INTO GOSUSL (ID, CATELCODE, CATELNAME) VALUES (63, '777', 'Услуга')");
  const TFieldMR subsidy = line(1, {{FLD_SUBSIDIC, qint64(61)}});
  const struct {
    const char* subCode;
    const char* shown;
  } subCodes[] = {{"", "Субсидия|0101|Суб.|"}, {"762", "|0101|Субсидия|"}, {"766A", "|0101||"}};
  for (const auto& c : subCodes) {
    model.RepHeader.FReportSubCode = QString::fromLatin1(c.subCode);
    EXPECT_EQ(shown(FLD_SUBSIDIC, subsidy), QString::fromUtf8(c.shown)) << c.subCode;
  }
  EXPECT_EQ(shown(FLD_FINVL, line(1, {{FLD_FINVL, qint64(62)}})), "Акции|03||");
  EXPECT_EQ(shown(FLD_GOSUSL, line(1, {{FLD_GOSUSL, qint64(63)}})), "|777|Услуга|");

  // and back
  EXPECT_EQ(ids(read(FLD_KBK, "71000000000000000130 211"), {FLD_KBK, FLD_KOSGU}), "21/11");
  EXPECT_EQ(ids(read(FLD_KBK, "71000000000000000130"), {FLD_KBK, FLD_KOSGU}), "21/0");
  EXPECT_EQ(read(FLD_KOSGU, "221")[FLD_KOSGU].toInt64(), kKosgu221);
  EXPECT_EQ(read(FLD_KOSGU, "999")[FLD_KOSGU].toInt64(), -1);  // unknown code
  EXPECT_EQ(read(FLD_DEALTYPE, "Основная")[FLD_DEALTYPE].toInt64(), kDeal0);
  // An empty document type cell also zeroes the document's number and date.
  EXPECT_EQ(ids(read(FLD_KRDOCTYPE, ""), {FLD_KRDOCTYPE, FLD_KRDOCNUM, FLD_KRDOCDATE}), "0/0/0");
  struct DateCase {
    TFieldAttribEnum attrib;
    const char* text;
    QDate date;  // invalid: none
  };
  // A day that does not exist ("31.02.2021") and "0" give no date. A two-digit year reads as 2021,
  // and a year "7" as 2007.
  const DateCase dates[] = {
      {FLD_DATE1, "05.03.2021", QDate(2021, 3, 5)}, {FLD_DATE1, "05.03.21", QDate(2021, 3, 5)},
      {FLD_DATE1, "31.02.2021", QDate()},           {FLD_DATE1, "0", QDate()},
      {FLD_YEAR, "7", QDate(2007, 1, 1)},           {FLD_YEAR, "2021", QDate(2021, 1, 1)},
      {FLD_YEAR, "год", QDate(2012, 1, 1)},         {FLD_YEAR, "0", QDate()},
      {FLD_YEAR, "12345", QDate()},
  };
  for (const DateCase& d : dates) {
    const Variant v = read(d.attrib, QString::fromUtf8(d.text))[d.attrib];
    // A date number of 0 or less counts as no date, so a zeroed and an unset value compare equal
    // to the invalid QDate.
    EXPECT_EQ(v.toDateNumber() > 0 ? v.toDate() : QDate(), d.date) << d.text;
  }
  const TFieldMR doc = read(FLD_KRDOCDATE, "05.03.2021");
  // Reading a document date also sets FLD_YEAR, to the full date and not just to its year.
  EXPECT_EQ(doc[FLD_YEAR].toDate(), QDate(2021, 3, 5));
  env.session.IsThousandSeparator = true;
  // With the separator setting on, the no-break space in "1 234,5" is taken as a group separator,
  // giving 1234.5.
  EXPECT_EQ(read(FLD_SUM1, QString("1") + QChar(0x00A0) + "234,5", QString(), FLT)[FLD_SUM1].toDouble(), 1234.5);
  EXPECT_EQ(read(FLD_STR1, "=UF_1+1")[FLD_STR1].toString(), QStringLiteral("=UF_1+1"));
  EXPECT_EQ(read(FLD_STR1, "x")[FLD_CODESTR].toInt(), 7);  // the cell's row code
}

TEST_F(Binding, SavedLinesFollowTheSubCode) {
  // Form 903 has only these columns, so the stored rows hold just the group, the line number, one
  // amount and the memo text.
  addReport(903, QStringLiteral("Дебет"), 1, QStringLiteral("dk_001.xls"),
            QStringLiteral("FLD_NUMGROUP,FLD_NUMSTR,FLD_ACCD,FLD_SUM1,FLD_STRMEMO"));
  auto stored = [&] {
    // Ordered by group and line, so each case's list can be compared as it stands.
    return rows("SELECT D.NUM_GROUP, D.NUM_STR, D.SUM1, D.STR1 FROM FORMDATAMR D ORDER BY D.NUM_GROUP, D.NUM_STR");
  };
  auto e = open(903);
  QList<TFieldMR>& list = e->lines().FFieldMRList;
  // group 1: text, empty, text, empty; group 2: a text without amounts, an empty line
  list.clear();
  int n = 0;
  for (const auto& [group, text] : {std::pair{1, "а"}, {1, ""}, {1, "в"}, {1, ""}, {2, "только текст"}, {2, ""}}) {
    TFieldMR r = line(group, {{FLD_STRMEMO, QString::fromUtf8(text)}, {FLD_NUMSTR, double(++n)}});
    e->lines().SetKeys(r);
    list << r;
  }
  struct Case {
    const char* subCode;
    QStringList stored;
  };
  const Case cases[] = {
      // the debit form leaves out a line of group 2 with no amounts
      {"D", {"1|1|0|а", "1|3|0|в"}},
      {"X", {"1|1|0|а", "1|3|0|в", "2|5|0|только текст"}},
      // the text form: every line up to the last text, numbered by position
      {"Z", {"1|1|0|а", "1|2|0|", "1|3|0|в", "1|4|0|", "2|5|0|только текст"}},
  };
  // All cases write the same report again. Each expected list holds only that case's lines, so a
  // save leaves none of the rows of the save before it.
  for (const Case& c : cases) {
    e->header().FReportSubCode = QString::fromLatin1(c.subCode);
    // A failed write stops the test here, since the later cases would then compare rows from an
    // unfinished save.
    ASSERT_TRUE(e->c->WriteDataToDB()) << e->c->GetLastError().toStdString();
    EXPECT_EQ(stored(), c.stored) << c.subCode;
  }
}
