// The formula language over a model built by hand, and the recalculation
// passes over the static formula cells.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "TemplateFixture.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "reports/Formula.h"

using modeltest::addLine;
using qyv::Variant;

namespace {

TField field(const QString& code, int col, int row, double value = 0, TFieldAttribEnum attrib = FLD_STANDARD) {
  TField f;
  f.Code = code;
  f.Name = GetNamePart(code);
  f.Index = f.Name.mid(3).toInt();
  f.Col = col;
  f.Row = row;
  f.Attrib = attrib;
  // Group -1 marks a cell outside any group, as the static cells of these tests are.
  f.Dynamics.GroupIndex = -1;
  const QChar type = code.at(1);
  f.ValType = type == QLatin1Char('I') ? INT : type == QLatin1Char('F') ? FLT : STR;
  if (f.ValType == INT) f.ValueInt = static_cast<int>(value);
  else if (f.ValType == FLT) f.ValueFlt = value;
  return f;
}

TField groupCell(TField f, int group) {
  f.Dynamics.GroupIndex = group;
  return f;
}

// A static report with two groups:
//   inputs UF_1 5, UF_2 7, UI_3 4, US_4 "abc", UF_5 -5 on row 0; UF_6 10,
//   UI_7 3, US_8 "9" below UF_1 in column 2; formulas AF_9 (computed, 3)
//   and AF_8 (not computed);
//   group 1: UF_11 (SUM1), UF_12 (SUM2), formula AF_10 (last value 4), no totals;
//   group 2: UF_21 (SUM1) in column 2, two totals, AF_22 on its last total line;
//   its lines: one data line, total 1 with SUM1 100, total 2 with SUM1 300.
struct FormulaModel {
  FormulaModel() {
    m.Activate();
    TFieldList& fl = m.FieldList;
    fl.FUserFieldList = {field("UF_1", 2, 0, 5), field("UF_2", 3, 0, 7), field("UI_3", 4, 0, 4), field("US_4", 5, 0),
                         field("UF_5", 6, 0, -5), field("UF_6", 2, 1, 10), field("UI_7", 2, 2, 3), field("US_8", 2, 3)};
    // Indexes 3 and 7 are US_4 and US_8 in the list above, so reordering that list breaks these
    // lines.
    fl.FUserFieldList[3].ValueStr = QStringLiteral("abc");
    fl.FUserFieldList[7].ValueStr = QStringLiteral("9");
    TField a9 = field("AF_9=U1", 7, 0, 3);
    // Only AF_9 is marked computed, so formulas read its 3, while AF_8 reads as not known yet.
    a9.Calculated = true;
    fl.FAutoFieldList = {a9, field("AF_8=U1", 8, 0)};

    TGrp g1, g2;
    g1.UserFieldList = {groupCell(field("UF_11", 2, 8, 0, FLD_SUM1), 1), groupCell(field("UF_12", 3, 8, 0, FLD_SUM2), 1)};
    g1.AutoFieldList = {groupCell(field("AF_10=U11", 4, 8, 4), 1)};
    g2.UserFieldList = {groupCell(field("UF_21", 2, 12, 0, FLD_SUM1), 2)};
    // Two empty totals; only the second gets the formula cell AF_22.
    g2.Totals = {TTotal(), TTotal()};
    g2.Totals[1].AutoFieldList = {groupCell(field("AF_22=UF_21", 2, 13), 2)};
    m.RepHeader.FGrpList = {g1, g2};

    // The two total lines carry their total numbers 1 and 2; "UF_21$2" reads 300, the SUM1 of the
    // second.
    TFieldMR line = modeltest::record(2, {{FLD_SUM1, Variant(1.0)}});
    TFieldMR t1 = modeltest::record(2, {{FLD_SUM1, Variant(100.0)}, {CACHE_NUMTOTAL, Variant(1)}});
    TFieldMR t2 = modeltest::record(2, {{FLD_SUM1, Variant(300.0)}, {CACHE_NUMTOTAL, Variant(2)}});
    m.FieldMRList.FFieldMRList = {line, t1, t2};
  }
  // Writes ValueFlt only, so it is meant for UF_ cells; each NEISP case sets both inputs, so no
  // value leaks into the next case.
  void setInput(const QString& code, double v) {
    TFieldList& fl = m.FieldList;
    fl.FUserFieldList[fl.GetUserFieldIndexByCode(code)].ValueFlt = v;
  }
  TReportModel m;
};

// Wraps the formula as cell AF_50 at column 9, row 9; attrib chooses the column that line
// functions read, e.g. FLD_ACCD for account functions and FLD_SUM1 for IF.
Variant eval(const QString& formula, int group = -1, const TFieldMR* record = nullptr,
             TFieldAttribEnum attrib = FLD_STANDARD) {
  TField f = field(QStringLiteral("AF_50=") + formula, 9, 9, 0, attrib);
  f.Dynamics.GroupIndex = group;
  return CalcFormula(f, record);
}

}  // namespace

// Worked cases: "10*-2" is 10*10-2 = 98; "UF_1$0" sums the static inputs of column 2, 5 + 10 + 3 =
// 18, the text "9" reading 0; "UF_1$2+U1" reads group "2+U1", which is 0, so 18 + 5 = 23; in group
// 1 the line gives U11 100 and U12 30, hence 70, and AF_10's last value 4 gives 104.
TEST(TemplateFormulas, ArithmeticAndCellTable) {
  FormulaModel model;
  const TFieldMR line = modeltest::record(1, {{FLD_SUM1, Variant(100.0)}, {FLD_SUM2, Variant(30.0)}});
  struct Case {
    const char* formula;
    int group;
    std::optional<double> value;  // none: not known yet (Empty)
  };
  const Case cases[] = {
      // strictly left to right
      {"10-2*3", -1, 24},
      {"U1+U2*2", -1, 24},
      {"U2-U1-U1-U1", -1, -8},
      // an empty operand repeats the one before it
      {"-U1", -1, -5},
      {"10*-2", -1, 98},
      {"+5", -1, 5},
      {"7", -1, 7},
      {"1,5*2", -1, 3},
      {"U1/0", -1, 0},
      // a text cell reads 0
      {"UI_3+US_4", -1, 4},
      // a formula cell counts once computed; a missing one never
      {"U1+A9", -1, 8},
      {"U1+A8", -1, std::nullopt},
      {"U1+A77", -1, std::nullopt},
      // a function after operators replaces what came before; static: 0
      {"2*ACC(X)", -1, 0},
      // "$0": the static input cells of the column
      {"UF_1$0", -1, 18},
      // the group number is read from the whole rest: here 0
      {"UF_1$2+U1", -1, 23},
      // "$g": the last total line of group g
      {"UF_21$2", -1, 300},
      {"AF_22$2", -1, 300},
      {"UF_11$1", -1, 0},
      // a group cell reads its own line
      {"U11-U12", 1, 70},
      {"U11+A10", 1, 104},
      {"UF_11*2", 1, 200},
      {"U11+U99", 1, 100},
  };
  for (const Case& c : cases) {
    // Only group cases get the line record; static ones evaluate without a line.
    const Variant v = eval(QString::fromLatin1(c.formula), c.group, c.group > 0 ? &line : nullptr);
    if (!c.value) {
      EXPECT_TRUE(v.isEmpty()) << c.formula << " gave " << v.debugString().toStdString();
      continue;
    }
    EXPECT_FALSE(v.isEmpty()) << c.formula;
    EXPECT_DOUBLE_EQ(v.toDouble(), *c.value) << c.formula;
  }
  // 0 * -5 must give +0, not -0.
  EXPECT_FALSE(std::signbit(eval(QStringLiteral("0*U5")).toDouble()));
}

// The catalog maps ids to codes: for account 501 ("020111000") with FIN 12 (code "2") ACC gives
// "220111000", the FIN code replacing the first digit; FIN 99 is missing and gives 0 there, and an
// unknown function gives "0".
TEST(TemplateFormulas, AccountFunctionsTable) {
  FormulaModel model;
  modeltest::FakeCatalog catalog;
  catalog.add(QStringLiteral("ACCOUNT"), 501, QStringLiteral("020111000"))
      .add(QStringLiteral("ACCOUNT"), 502, QStringLiteral("040140000"))
      .add(QStringLiteral("FIN"), 12, QStringLiteral("2"));
  auto line = [](qint64 account, qint64 fin) {
    return modeltest::record(1, {{FLD_ACCD, Variant(account)}, {FLD_FIN, Variant(fin)}});
  };
  struct Case {
    const char* formula;
    TFieldMR record;
    const char* text;
  };
  const Case cases[] = {
      {"ACC(X)", line(501, 12), "220111000"},
      {"SACC(X)", line(501, 12), "220100"},
      {"ACCDR(X)", line(501, 12), "220111"},
      {"ACTPAS(X)", line(501, 12), "актив"},
      {"ACTPAS(X)", line(502, 12), "пассив"},
      {"2*ACC(X)", line(501, 12), "220111000"},
      // a FIN id the catalog lacks reads as the code 0
      {"ACC(X)", line(501, 99), "020111000"},
      {"FOO(1)", line(501, 12), "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(eval(QString::fromLatin1(c.formula), 1, &c.record, FLD_ACCD).toString(), QString::fromUtf8(c.text))
        << c.formula;
  // static cells have no line
  EXPECT_EQ(eval(QStringLiteral("ACC(X)"), -1, nullptr, FLD_ACCD).toString(), QStringLiteral("0"));
}

// Cases trace the function: 7 and 5 give 2, 5 and 7 give 0, -3 and -5 give 2, a first value of 0
// gives 0 even against -5, and a missing or uncomputed second cell gives Empty.
TEST(TemplateFormulas, NeispTable) {
  FormulaModel model;
  struct Case {
    double a, b;
    const char* formula;
    std::optional<double> value;
  };
  const Case cases[] = {
      {5, 7, "NEISP(UF_1,UF_2)", 0},
      {7, 5, "NEISP(UF_1,UF_2)", 2},
      {-3, -5, "NEISP(UF_1, UF_2)", 2},
      {0, -5, "NEISP(UF_1,UF_2)", 0},
      {7, 0, "NEISP(UF_1,AF_9)", 4},
      {7, 0, "NEISP(UF_1,AF_8)", std::nullopt},
      {7, 0, "NEISP(UF_1,UF_77)", std::nullopt},
  };
  for (const Case& c : cases) {
    model.setInput(QStringLiteral("UF_1"), c.a);
    model.setInput(QStringLiteral("UF_2"), c.b);
    const Variant v = eval(QString::fromLatin1(c.formula));
    if (!c.value) {
      EXPECT_TRUE(v.isEmpty()) << c.formula;
      continue;
    }
    EXPECT_DOUBLE_EQ(v.toDouble(), *c.value) << c.formula << " " << c.a << " " << c.b;
  }
  // a group cell: the line's inputs, the group's formula cells
  const TFieldMR line = modeltest::record(1, {{FLD_SUM1, Variant(100.0)}, {FLD_SUM2, Variant(30.0)}});
  // Line values 100 - 30 = 70; against AF_10's last value 4 it is 100 - 4 = 96.
  EXPECT_DOUBLE_EQ(eval(QStringLiteral("NEISP(UF_11,UF_12)"), 1, &line).toDouble(), 70);
  EXPECT_DOUBLE_EQ(eval(QStringLiteral("NEISP(UF_11,AF_10)"), 1, &line).toDouble(), 96);
  EXPECT_TRUE(eval(QStringLiteral("NEISP(UF_11,UF_77)"), 1, &line).isEmpty());
}

// Three lines with KOSGU codes 211, 212 and 221 and SUM1 10, 20 and 40; the catalog maps the ids
// to those codes, so "21%" matches codes, and on the total it sums 10 + 20 = 30, negated 40, while
// a data line gives 0.
TEST(TemplateFormulas, ConditionalSumAndOstz) {
  modeltest::FakeCatalog catalog;
  catalog.add(QStringLiteral("KOSGU"), 1, QStringLiteral("211"))
      .add(QStringLiteral("KOSGU"), 2, QStringLiteral("212"))
      .add(QStringLiteral("KOSGU"), 3, QStringLiteral("221"));
  TReportModel m;
  m.Activate();
  m.RepHeader.FGrpList = {modeltest::group({FLD_NUMGROUP, FLD_KOSGU}, {modeltest::total({FLD_NUMGROUP})})};
  TFieldMRList& list = m.FieldMRList;
  addLine(list, 1, {{FLD_KOSGU, Variant(qint64(1))}, {FLD_SUM1, Variant(10.0)}});
  addLine(list, 1, {{FLD_KOSGU, Variant(qint64(2))}, {FLD_SUM1, Variant(20.0)}});
  addLine(list, 1, {{FLD_KOSGU, Variant(qint64(3))}, {FLD_SUM1, Variant(40.0)}});
  list.Sort();
  list.CalcTotals(-1);
  // Three data lines and the one total that CalcTotals appended.
  ASSERT_EQ(list.FFieldMRList.size(), 4);
  const TFieldMR total = list.FFieldMRList.at(3);
  ASSERT_TRUE(TFieldMRList::IsTotal(total));
  EXPECT_DOUBLE_EQ(eval(QStringLiteral("IF(FLD_KOSGU=21%)"), 1, &total, FLD_SUM1).toDouble(), 30);
  EXPECT_DOUBLE_EQ(eval(QStringLiteral("IF(!FLD_KOSGU=21%)"), 1, &total, FLD_SUM1).toDouble(), 40);
  const TFieldMR data = list.FFieldMRList.at(0);
  EXPECT_DOUBLE_EQ(eval(QStringLiteral("IF(FLD_KOSGU=21%)"), 1, &data, FLD_SUM1).toDouble(), 0);

  // OSTZ: a line without KOSGU sums its account's lines; a KOSGU line beside it gives 0
  list.FFieldMRList.clear();
  addLine(list, 1, {{FLD_ACCD, Variant(qint64(7))}, {FLD_SUM3, Variant(10.0)}, {FLD_SUM8, Variant(5.0)}, {FLD_SUM10, Variant(3.0)}});
  addLine(list, 1, {{FLD_ACCD, Variant(qint64(7))}, {FLD_KOSGU, Variant(qint64(1))}, {FLD_SUM3, Variant(1.0)},
                    {FLD_SUM8, Variant(1.0)}, {FLD_SUM10, Variant(1.0)}});
  // The line without KOSGU carries SUM3 10, SUM8 5 and SUM10 3 and must give 13; the KOSGU line of
  // the same account, all ones, must give 0.
  EXPECT_DOUBLE_EQ(eval(QStringLiteral("OSTZ()"), 1, &list.FFieldMRList.at(0)).toDouble(), 13);
  const Variant zero = eval(QStringLiteral("OSTZ()"), 1, &list.FFieldMRList.at(1));
  EXPECT_EQ(zero.toDouble(), 0);
  // The zero must be +0, not -0.
  EXPECT_FALSE(std::signbit(zero.toDouble()));
}

namespace {

// Static formula cells (code, formula) in columns 1, 2, ... of row 0 over
// the input UF_1 = u in column 0; each cell shows "шаблон" at first.
struct Recalc {
  // Each formula cell shows the placeholder "шаблон" so a cell never recalculated keeps it; after
  // placing the cells column by column, the list is sorted by index, the order in which passes
  // visit them.
  Recalc(double u, const QList<QString>& formulas) {
    m.Activate();
    grid.SetColCount(20);
    grid.SetRowCount(2);
    m.FieldList.FUserFieldList = {field("UF_1", 0, 0, u)};
    int col = 1;
    for (const QString& code : formulas) {
      m.FieldList.FAutoFieldList.append(field(code, col, 0));
      grid.SetCells(col++, 0, QStringLiteral("шаблон"));
    }
    TFieldList::SortByIndex(m.FieldList.FAutoFieldList);
  }
  // Returns the number of passes RecalcAutoFields made.
  int run() { return RecalcAutoFields(grid); }
  QString texts() const {
    QStringList t;
    for (const TField& f : m.FieldList.FAutoFieldList)
      t << QStringLiteral("%1:%2%3").arg(f.Name, grid.Cells(f.Col, f.Row), f.Calculated ? "" : "?");
    return t.join(QLatin1Char(' '));
  }
  TReportModel m;
  qyv::TAdvStringGrid grid;
};

}  // namespace

// "one back" needs a second pass because AF_1 reads AF_2, which comes later in index order; six
// passes are the most, so "seven back" leaves AF_1 with its placeholder and a cycle computes
// nothing; "rounded": 5/3 shows 1,67, and AF_2 reads 1.67*3 = 5,01.
TEST(TemplateRecalc, PassTable) {
  struct Case {
    const char* name;
    QList<QString> formulas;
    int passes;
    const char* texts;
  };
  const Case cases[] = {
      {"in index order", {"AF_1=U1+1", "AF_2=A1+1"}, 1, "AF_1:6,00 AF_2:7,00"},
      {"one back", {"AF_1=U1+A2", "AF_2=U1"}, 2, "AF_1:10,00 AF_2:5,00"},
      {"six back",
       {"AF_1=A2+1", "AF_2=A3+1", "AF_3=A4+1", "AF_4=A5+1", "AF_5=A6+1", "AF_6=U1"},
       6,
       "AF_1:10,00 AF_2:9,00 AF_3:8,00 AF_4:7,00 AF_5:6,00 AF_6:5,00"},
      {"seven back",
       {"AF_1=A2+1", "AF_2=A3+1", "AF_3=A4+1", "AF_4=A5+1", "AF_5=A6+1", "AF_6=A7+1", "AF_7=U1"},
       6,
       "AF_1:шаблон? AF_2:10,00 AF_3:9,00 AF_4:8,00 AF_5:7,00 AF_6:6,00 AF_7:5,00"},
      {"a cycle", {"AF_1=A2", "AF_2=A1"}, 6, "AF_1:шаблон? AF_2:шаблон?"},
      // values are read back from their two-decimal text
      {"rounded", {"AF_1=U1/3", "AF_2=A1*3", "AI_3=U1*0,52", "AS_4=U1+1"}, 1, "AF_1:1,67 AF_2:5,01 AI_3:3 AS_4:6"},
  };
  for (const Case& c : cases) {
    Recalc r(5, c.formulas);
    EXPECT_EQ(r.run(), c.passes) << c.name;
    EXPECT_EQ(r.texts(), QString::fromUtf8(c.texts)) << c.name;
  }
}

TEST(TemplateRecalc, ValuesFollowTheirText) {
  // 5.2/2 = 2.6 rounds to 3; 5.2/3 shows 1,73, and A2*3 reads 1.73*3 = 5.19.
  Recalc r(5.2, {"AI_1=U1/2", "AF_2=U1/3", "AF_3=A2*3"});
  r.run();
  const QList<TField>& l = r.m.FieldList.FAutoFieldList;
  EXPECT_EQ(l.at(0).ValueInt, 3);  // 2.6 rounds
  EXPECT_DOUBLE_EQ(l.at(1).ValueFlt, 1.73);
  EXPECT_DOUBLE_EQ(l.at(2).ValueFlt, 5.19);

  // with thousand separators
  TSession session;
  session.IsThousandSeparator = true;
  TSession* previous = gSession;
  // The global session is swapped for a local one and restored at the end; an ASSERT before the
  // restore would leave gSession pointing at a destroyed object.
  gSession = &session;
  Recalc big(1234567.891, {"AF_1=U1"});
  big.grid.FloatFormat = QStringLiteral("%.2n");
  big.run();
  // The "%.2n" format groups thousands with no-break spaces, and the value read back from that
  // text is 1234567.89.
  EXPECT_EQ(big.grid.Cells(1, 0), QStringLiteral("1") + QChar(0xA0) + QStringLiteral("234") + QChar(0xA0) +
                                      QStringLiteral("567,89"));
  EXPECT_DOUBLE_EQ(big.m.FieldList.FAutoFieldList.at(0).ValueFlt, 1234567.89);
  gSession = previous;
}

// An empty reason means the formula must be accepted; otherwise only the end of the reason is
// compared. The space in "UF_1 +U2" becomes part of the code, and a query or function followed by
// more operators is rejected.
TEST(TemplateRecalc, CheckFormulaTable) {
  struct Case {
    const char* formula;
    const char* reason;  // empty: readable
  };
  const Case cases[] = {
      {"UF_1+U2*AF_3-C4/2,5", ""},
      {"-U1", ""},
      {"AF_7$2", ""},
      {"UF_1+#SELECT MAX(ID) AS RES FROM REPORTS", ""},
      {"2*ACC(X)", ""},
      {"NEISP(UF_1,UF_2)", ""},
      {"", ""},
      {"UF_1+XYZ", "«XYZ» не является ни числом, ни кодом ячейки"},
      {"UF_1+UFX_2", "«UFX_2» не является кодом ячейки"},
      {"UF_1 +U2", "«UF_1 » не является кодом ячейки"},
      {"IF(FLD_KOSGU=2-1)", "запрос или функция «IF(FLD_KOSGU=2» может стоять только в конце формулы"},
      {"#SELECT SUM1-SUM2 AS RES FROM T", "запрос или функция «#SELECT SUM1» может стоять только в конце формулы"},
      {"U1+#", "пустой запрос после «#»"},
  };
  for (const Case& c : cases) {
    QString reason;
    const bool ok = CheckFormula(QString::fromLatin1(c.formula), &reason);
    EXPECT_EQ(ok, *c.reason == 0) << c.formula;
    if (*c.reason) {
      EXPECT_TRUE(reason.endsWith(QString::fromUtf8(c.reason))) << reason.toStdString();
    }
  }
}
