// The template languages on their own: cell markers, column lists and
// directive rows.
#include <gtest/gtest.h>

#include "TemplateFixture.h"
#include "reports/EntryRules.h"

using tpltest::names;

namespace {

// The members a marker sets, in one line.
QString describe(const TField& f) {
  // Fields are joined by "|": code, name, index, "t" type number, attribute name (or its number
  // when invalid), group, parent, start and end index, "r" row code, computed flag, and "@" column
  // and row.
  const TDynamicsField& d = f.Dynamics;
  return QStringLiteral("%1|%2|%3|t%4|%5|g%6 p%7 s%8 e%9|r%10|%11|@%12,%13")
      .arg(f.Code, f.Name)
      .arg(f.Index)
      .arg(int(f.ValType))
      .arg(IsValidAttrib(f.Attrib) ? QString(FieldAttribName(f.Attrib)) : QString::number(int(f.Attrib)))
      .arg(d.GroupIndex)
      .arg(d.Parent)
      .arg(d.IndexStart)
      .arg(d.IndexEnd)
      .arg(d.Code_Str)
      .arg(f.Calculated ? "calc" : "-")
      .arg(f.Col)
      .arg(f.Row);
}

}  // namespace

// Each text is parsed at column 4, row 7 with a context carrying the group and the row code; types
// print as t2 for UF_, t1 for UI_ and t0 for text cells. "&S01A;" yields an empty cell and resets
// the row code from 20 to 0, while text without a marker keeps 5; FLD_FID reads as FLD_FIN and
// marks the cell computed.
TEST(TemplateMarkers, ParseTable) {
  struct Case {
    const char* text;
    int contextGroup, contextCode;
    const char* field;
    int contextCodeAfter;
  };
  const Case cases[] = {
      // a formula cell: Name and Index from the code before "="
      {"&UF_12=UF_1+UF_2;", -1, 0, "UF_12=UF_1+UF_2|UF_12|12|t2|FLD_STANDARD|g-1 p-1 s-1 e-1|r0|-|@4,7", 0},
      {"&US_3;FLD_KBK;", -1, 0, "US_3|US_3|3|t0|FLD_KBK|g-1 p-1 s-1 e-1|r0|-|@4,7", 0},
      // a constant takes no row code and no group
      {"&CS_1;FLD_ORG;", -1, 10, "CS_1|CS_1|1|t0|FLD_ORG|g-1 p-1 s-1 e-1|r0|-|@4,7", 10},
      {"&CS_4=REKV_INN;", -1, 0, "CS_4=REKV_INN|CS_4|4|t0|FLD_STANDARD|g-1 p-1 s-1 e-1|r0|-|@4,7", 0},
      // a cell item resets the attribute before it
      {"&FLD_KBK;UF_1;", -1, 0, "UF_1|UF_1|1|t2|FLD_STANDARD|g-1 p-1 s-1 e-1|r0|-|@4,7", 0},
      // a row code goes to this cell and to the cells after it
      {"Итого &S010;UI_3;", -1, 0, "UI_3|UI_3|3|t1|FLD_STANDARD|g-1 p-1 s-1 e-1|r10|-|@4,7", 10},
      {"&ui_5;pk_kosgu;", -1, 20, "UI_5|UI_5|5|t1|FLD_KOSGU|g-1 p-1 s-1 e-1|r20|-|@4,7", 20},
      {"&S01A;", -1, 20, "||0|t0|FLD_STANDARD|g0 p0 s0 e0|r0|-|@0,0", 0},
      {"&UF_2;FLD_FID;", -1, 0, "UF_2|UF_2|2|t2|FLD_FIN|g-1 p-1 s-1 e-1|r0|calc|@4,7", 0},
      {"&UF_2;FLD_NOSUCH;", -1, 0, "UF_2|UF_2|2|t2|255|g-1 p-1 s-1 e-1|r0|-|@4,7", 0},
      // inside a group context the last index is the column
      {"&UF_7;", 3, 0, "UF_7|UF_7|7|t2|FLD_STANDARD|g3 p-1 s-1 e4|r0|-|@4,7", 0},
      // the closing character may be any
      {"&AI_4=U1*2)", -1, 0, "AI_4=U1*2|AI_4|4|t1|FLD_STANDARD|g-1 p-1 s-1 e-1|r0|-|@4,7", 0},
      {"без метки", -1, 5, "||0|t0|FLD_STANDARD|g0 p0 s0 e0|r0|-|@0,0", 5},
  };
  for (const Case& c : cases) {
    TField context;
    context.Dynamics.GroupIndex = c.contextGroup;
    context.Dynamics.Code_Str = c.contextCode;
    QString reason;
    const TField f = ParseTemplateCell(QString::fromUtf8(c.text), 4, 7, context, &reason);
    EXPECT_EQ(describe(f), QString::fromUtf8(c.field)) << c.text;
    // The context is changed in place, so the row code it holds afterwards is checked too.
    EXPECT_EQ(context.Dynamics.Code_Str, c.contextCodeAfter) << c.text;
    EXPECT_TRUE(reason.isEmpty()) << c.text << ": " << reason.toStdString();
  }
}

TEST(TemplateMarkers, CellNumberThatIsNoInteger) {
  // Each text has a cell number that is no integer: a letter in it, nothing after the prefix, or a
  // trailing letter.
  for (const char* text : {"&UF_X1;", "&AF_=UF_1;", "&C;", "&UF_1;US_2a;"}) {
    TField context;
    QString reason;
    ParseTemplateCell(QString::fromUtf8(text), 0, 0, context, &reason);
    EXPECT_TRUE(reason.contains(QStringLiteral("не является целым числом"))) << text;
  }
}

// Functions are stored as integer arrays: ACTPAS gives {2,0,0}, F(FLD_KOSGU,1,3) gives {1,1,3} and
// SUBSTR(...,2) gives {1,2,0}; an unknown column prints "?" and gets no function.
TEST(TemplateMarkers, ColumnListTable) {
  struct Case {
    const char* list;
    const char* cols;
    QList<QList<int>> funcs;  // empty: unassigned
  };
  const Case cases[] = {
      {"FLD_KBK,ACTPAS(FLD_ACCD),F(FLD_KOSGU,1,3)", "FLD_KBK,FLD_ACCD,FLD_KOSGU", {{}, {2, 0, 0}, {1, 1, 3}}},
      {"fld_numgroup,substr(fld_kosgu,2)", "FLD_NUMGROUP,FLD_KOSGU", {{}, {1, 2, 0}}},
      {"FLD_SUM1,FLD_NOPE, FLD_SUM2", "FLD_SUM1,?,?", {{}, {}, {}}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    TFieldAttribEnumArray cols;
    TColsFunc funcs;
    // The list is upper-cased before parsing, so the lower-case rows test only that step.
    ParseTemplateColumnList(QString::fromUtf8(c.list).toUpper(), cols, funcs);
    EXPECT_EQ(names(cols), QString::fromUtf8(c.cols)) << c.list;
    ASSERT_EQ(funcs.size(), c.funcs.size()) << c.list;
    for (int i = 0; i < funcs.size(); ++i) {
      QList<int> got;
      for (const qyv::Variant& v : funcs.at(i).toList()) got << v.toInt();
      EXPECT_EQ(got, c.funcs.at(i)) << c.list << " item " << i;
      // An entry is an array only when a function was given.
      EXPECT_EQ(funcs.at(i).isArray(), !c.funcs.at(i).isEmpty()) << c.list << " item " << i;
    }
  }
}

namespace {

QString describe(const TRepHeader& h) {
  QStringList parts;
  parts << QStringLiteral("sub=%1 static=%2 filter=%3 accwofin=%4 positive=%5")
               .arg(h.FReportSubCode)
               .arg(h.FStaticGrp)
               .arg(h.FFilter)
               .arg(h.FAccWoFin)
               .arg(int(h.FNumbersPositive));
  for (int i = 0; i < h.FGrpList.size(); ++i) {
    const TGrp& g = h.FGrpList.at(i);
    // A named padding routine prints its name; otherwise the numeric padding RowPadNum is shown.
    const QString pad = g.RowPadFunc == Pad779178     ? QStringLiteral("779178")
                        : g.RowPadFunc == Pad169769K ? QStringLiteral("169769K")
                                                     : QString::number(g.RowPadNum);
    QString s = QStringLiteral("g%1 body=%2-%3 sort=%4 top=%5 mode=%6 valid=%7 unique=%8 pad=%9")
                    .arg(i + 1)
                    .arg(g.BodyR1)
                    .arg(g.BodyR2)
                    .arg(names(g.SortCols))
                    .arg(int(g.TotalsOnTop))
                    .arg(g.Mode)
                    .arg(g.RowValidCols.join(QLatin1Char('/')))
                    .arg(int(g.RowsUnique))
                    .arg(pad);
    for (int t = 0; t < g.Totals.size(); ++t) {
      const TTotal& x = g.Totals.at(t);
      s += QStringLiteral(" t%1 body=%2-%3 cols=%4 hide=%5 alg=%6")
               .arg(t + 1)
               .arg(x.BodyR1)
               .arg(x.BodyR2)
               .arg(names(x.Cols))
               .arg(int(x.Hide))
               .arg(x.Algorithm);
    }
    parts << s;
  }
  return parts.join(QStringLiteral(" | "));
}

// The header with no directive applied: static group -1, an empty subcode and zeros elsewhere.
const char* const kPlain = "sub= static=-1 filter=0 accwofin=0 positive=0";

}  // namespace

// Sheet rows map to grid rows from startRow: with startRow 5, "#BODY=12" gives 8-8 and
// "#BODY=12,14" 8-10, and with startRow 4, "#BODY=4" gives 1-1. "01" enables NUMBERS_POSITIVE and
// HIDE only as the text "1", but TOTALSONTOP reads it as 1; unknown names and non-numeric modes
// change nothing.
TEST(TemplateDirectives, EffectTable) {
  struct Case {
    QStringList rows;
    int startRow;
    bool consolidation;
    QString header;
  };
  const QString g0 = QStringLiteral("body=0-0 sort= top=0 mode=0 valid= unique=0 pad=0");
  const Case cases[] = {
      {{"#STATIC_GROUP=3", " #REPORTSUBCODE=d", "#NUMBERS_POSITIVE=1", "#FILTER=1", "#ACCWOFIN=2"}, 6, false,
       "sub=D static=3 filter=1 accwofin=2 positive=1"},
      // the consolidation reads neither the sign rule nor the uniqueness
      {{"#NUMBERS_POSITIVE=1", "#GROUPS_COUNT=1", "#GROUP=1", "#ROWSUNIQUE=1"}, 5, true,
       QString(kPlain) + " | g1 " + g0},
      // texts are compared with "1", integers with 1
      {{"#NUMBERS_POSITIVE=01", "#GROUPS_COUNT=1", "#TOTALSONTOP=01", "#ROWSUNIQUE=x", "#BADNAME=1", "#MODE=abc"}, 7,
       false, QString(kPlain) + " | g1 body=0-0 sort= top=1 mode=0 valid= unique=0 pad=0"},
      // sheet rows become grid rows from the first data row
      {{"#GROUPS_COUNT=2", "#GROUP=2", "#BODY=12", "#SORT=FLD_NUMGROUP,fld_kosgu", "#MODE=3", "#ROWVALID=uf_1,UF_2(X,Y)",
        "#ROWSUNIQUE=1"},
       5, false,
       QString(kPlain) + " | g1 " + g0 +
           " | g2 body=8-8 sort=FLD_NUMGROUP,FLD_KOSGU top=0 mode=3 valid=UF_1/UF_2(X/Y) unique=1 pad=0"},
      {{"#GROUPS_COUNT=1", "#GROUP=1", "#BODY=12,14"}, 5, false,
       QString(kPlain) + " | g1 body=8-10 sort= top=0 mode=0 valid= unique=0 pad=0"},
      // the padding: a routine by name, else the second argument
      {{"#GROUPS_COUNT=4", "#GROUP=1", "#ROWPADFUNC=PAD(FLD_ITSTR,5)", "#GROUP=2", "#ROWPADFUNC=pad_779178()",
        "#GROUP=3", "#ROWPADFUNC=PAD_169769K(FLD_ACCD)", "#GROUP=4", "#ROWPADFUNC=7"},
       10, false,
       QString(kPlain) + " | g1 body=0-0 sort= top=0 mode=0 valid= unique=0 pad=5" +
           " | g2 body=0-0 sort= top=0 mode=0 valid= unique=0 pad=779178" +
           " | g3 body=0-0 sort= top=0 mode=0 valid= unique=0 pad=169769K | g4 " + g0},
      // "#BODY" of a total leaves the group's body alone
      {{"#GROUPS_COUNT=1", "#GROUP=1", "#BODY=6", "#TOTALS_COUNT=2", "#TOTAL=2", "#COLS=FLD_NUMGROUP,FLD_KOSGU",
        "#HIDE=1", "#ALGORITHM=1", "#BODY=7", "#TOTAL=1", "#HIDE=01"},
       5, false,
       QString(kPlain) + " | g1 body=2-2 sort= top=0 mode=0 valid= unique=0 pad=0 t1 body=0-0 cols= hide=0 alg=0" +
           " t2 body=3-3 cols=FLD_NUMGROUP,FLD_KOSGU hide=1 alg=1"},
      // at the start the first group and its first total are current
      {{"#GROUPS_COUNT=1", "#TOTALS_COUNT=1", "#COLS=FLD_KOSGU", "#BODY=4"}, 4, false,
       QString(kPlain) + " | g1 " + g0 + " t1 body=1-1 cols=FLD_KOSGU hide=0 alg=0"},
      // a second count starts the groups afresh
      {{"#GROUPS_COUNT=2", "#GROUP=2", "#MODE=1", "#GROUPS_COUNT=1"}, 5, false, QString(kPlain) + " | g1 " + g0},
  };
  for (const Case& c : cases) {
    TRepHeader h;
    TTemplateFault fault;
    EXPECT_TRUE(ApplyTemplateDirectives(c.rows, c.startRow, c.consolidation, h, &fault))
        << c.rows.join(' ').toStdString() << ": " << fault.Reason.toStdString();
    EXPECT_EQ(describe(h), c.header) << c.rows.join(' ').toStdString();
  }
}

// All cases start at row 5; the fault row is the 1-based position of the offending directive, its
// column is always 1, and only part of the reason is compared.
TEST(TemplateDirectives, FaultTable) {
  struct Case {
    QStringList rows;
    int row;
    const char* reason;
  };
  const Case cases[] = {
      {{"#GROUPS_COUNT=1", "#GROUP=2"}, 2, "директива «#GROUP=2» называет группу 2, которой в шаблоне нет"},
      {{"#GROUP=1"}, 1, "называет группу 1, которой в шаблоне нет"},
      {{"#FILTER=1", "#SORT=FLD_KBK"}, 2, "относится к группе 1, которой в шаблоне нет"},
      {{"#GROUPS_COUNT=1", "#GROUP=1", "#COLS=FLD_KBK"}, 3, "стоит вне итога группы 1 (нет директивы #TOTAL)"},
      {{"#GROUPS_COUNT=1", "#GROUP=1", "#TOTAL=1"}, 3, "называет итог 1, которого в группе 1 нет"},
      {{"#GROUPS_COUNT=1", "#BODY=10"}, 2, "относится к итогу 1 группы 1, которого в шаблоне нет"},
      {{"#GROUPS_COUNT=1", "#GROUP=1", "#BODY=3"}, 3, "называет строки вне формы (форма начинается со строки 5)"},
      {{"#GROUPS_COUNT=1", "#GROUP=1", "#BODY=8,6"}, 3, "называет строки вне формы"},
      {{"#GROUPS_COUNT=5000"}, 1, "задает больше 1000 групп"},
  };
  for (const Case& c : cases) {
    TRepHeader h;
    TTemplateFault fault;
    EXPECT_FALSE(ApplyTemplateDirectives(c.rows, 5, false, h, &fault)) << c.rows.join(' ').toStdString();
    EXPECT_EQ(fault.Row, c.row) << c.rows.join(' ').toStdString();
    EXPECT_EQ(fault.Col, 1);
    EXPECT_TRUE(fault.Reason.contains(QString::fromUtf8(c.reason))) << fault.Reason.toStdString();
  }
}

// Breaks at or below the row move by delta: from 10 by 3 turns {4,10,20} into {4,13,23}; from 11
// by -2 only 20 moves, to 18; a zero delta changes nothing.
TEST(TemplatePageBreaks, ShiftMovesBreaksAtOrBelowTheRow) {
  qyv::TAdvStringGrid grid;
  for (const auto& [from, delta, after] :
       {std::tuple{10, 3, QList<int>{4, 13, 23}}, std::tuple{11, -2, QList<int>{4, 10, 18}}, std::tuple{0, 0, QList<int>{4, 10, 20}}}) {
    // The grid is reused, so the breaks are reset before each case.
    grid.PrintSettings.PageBreaks = {4, 10, 20};
    ShiftPageBreaks(grid, from, delta);
    EXPECT_EQ(grid.PrintSettings.PageBreaks, after) << from << " " << delta;
  }
}
