// The entry window's rules as tables: the institution types, the kinds of
// support, the commands per report, the editors per cell, pastes into number
// cells, the row checks of a group line, expressions and sheet names.
#include <gtest/gtest.h>

#include <QComboBox>

#include "QtPrinters.h"
#include "reports/InputModeLowRules.h"
#include "reports/OrgTypes.h"

using qyv::TEditorType;
using qyv::Variant;

// Tests the entry window's pure rule functions against tables of inputs and expected outputs. The
// rules covered are which institution types a combo box offers, which kinds of support are listed,
// which menu commands a report shows, which editor a cell gets, how pastes are filtered, how
// expressions split and how workbook sheet names are built. The last two tests run the row checks
// of a group line through a small fixture model whose account lookup and grouping columns are the
// fixture's own lambdas. Table cases run under a trace or message that names their inputs.
TEST(EntryRules, InstitutionTypesOfferedByTypeAndReportSubType) {
  // Each case pairs an institution type and a report sub-type with the exact item texts expected
  // in the box. Values outside the table's pattern, such as type 4, type -1 or sub-type 4, must
  // leave it empty.
  const struct {
    int type, subType;
    QStringList names;
  } cases[] = {
      {0, 0, {"Казенное", "Бюджетное", "Автономное", "По всем типам"}},
      {0, 1, {"Казенное"}},
      {0, 2, {"Бюджетное", "Автономное", "По всем типам"}},
      {0, 3, {"Бюджетное"}},
      {0, 4, {}},
      {1, 0, {"Казенное"}},
      {1, 1, {"Казенное"}},
      {1, 2, {}},
      {1, 3, {}},
      {2, 0, {"Бюджетное"}},
      {2, 1, {}},
      {2, 2, {"Бюджетное"}},
      {2, 3, {"Бюджетное"}},
      {3, 0, {"Автономное"}},
      {3, 1, {}},
      {3, 2, {"Автономное"}},
      {3, 3, {"Автономное"}},
      {4, 0, {}},
      {-1, 2, {}},
  };
  // A stale item goes in first, so every case also proves that FillOrgTypes clears what the box
  // held rather than appending to it.
  QComboBox box;
  box.addItem(QStringLiteral("old"));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", sub-type " << c.subType);
    FillOrgTypes(box, c.type, c.subType);
    QStringList got;
    // Every item text is read back in order, so the comparison checks the order as well as the
    // content.
    for (int i = 0; i < box.count(); ++i) got << box.itemText(i);
    EXPECT_EQ(got, c.names);
  }
  // The all-types entry maps back to 0, the number of the type-0 cases, and an empty name gives
  // -1.
  EXPECT_EQ(OrgTypeOfName(QStringLiteral("Автономное")), 3);
  EXPECT_EQ(OrgTypeOfName(QStringLiteral("По всем типам")), 0);
  EXPECT_EQ(OrgTypeOfName(QString()), -1);
}

TEST(EntryRules, KindsOfSupportByTheSheetNames) {
  // The short-name function is passed in, so code "2" turns into "ФО2" in the expected texts.
  const auto shortName = [](const QString& code) { return QStringLiteral("ФО") + code; };
  // Each entry is the code, two spaces and its short name; with several codes, an all-kinds entry
  // indented by three spaces closes the list.
  EXPECT_EQ(FinItems({"2", "4", "5"}, shortName),
            (QStringList{"2  ФО2", "4  ФО4", "5  ФО5", "   по всем видам"}));
  // A single code gets no all-kinds entry.
  EXPECT_EQ(FinItems({"2"}, shortName), (QStringList{"2  ФО2"}));
  // An entry holding semicolons shows only its second field, and the third is dropped. The list
  // still has two entries, so the all-kinds line is added.
  EXPECT_EQ(FinItems({"2;Приносящая доход;лишнее", "4"}, shortName),
            (QStringList{"Приносящая доход", "4  ФО4", "   по всем видам"}));
  // No codes give an empty list, without the all-kinds line.
  EXPECT_TRUE(FinItems({}, shortName).isEmpty());
}

TEST(EntryRules, CommandsShownForTheOpenReport) {
  using V = TInputMenuVisibility;
  // Turns the visibility flags into words in a fixed order, so each expected string names exactly
  // the commands shown.
  const auto shown = [](const V& v) {
    QStringList s;
    if (v.StrRows) s << "rows";
    if (v.Update) s << "update";
    if (v.Save) s << "save";
    if (v.Copy127) s << "127";
    if (v.Copy737) s << "737";
    if (v.Copy730from830) s << "730";
    if (v.Copy130from230) s << "130";
    if (v.Copy773from730) s << "773";
    if (v.Copy173from130) s << "173";
    if (v.Copy387) s << "387";
    if (v.Fill769g1214) s << "1214";
    return s.join(QLatin1Char(' '));
  };
  const struct {
    bool editable, dynamics;
    int mode;
    qint64 report;
    int year;
    const char* expected;
  } cases[] = {
      {true, true, 1, 1, 2024, "rows save"},
      {true, false, 1, 1, 2024, "save"},
      {false, true, 0, 86, 2024, "update"},  // accepted or summed: nothing that changes the report
      {true, false, 0, 86, 2024, "update save 127"},
      {true, false, 1, 82, 2024, "save 127"},
      {true, false, 1, 75, 2024, "save 737"},
      {true, false, 1, 60, 2024, "save 730"},
      {true, false, 1, 63, 2024, "save 730"},
      {true, false, 1, 68, 2024, "save 130"},
      {true, false, 1, 69, 2024, "save 130"},
      {true, false, 1, 67, 2024, "save 773"},
      {true, false, 1, 72, 2024, "save 173"},
      {true, false, 1, 110, 2024, "save 387"},
      {true, true, 1, 48, 2016, "rows save 1214"},
      {true, true, 1, 57, 2015, "rows save"},
      {false, true, 1, 57, 2024, ""},
  };
  // In these cases, rows needs both editable and dynamics, save follows editable, and update
  // appears only in mode 0. The copy commands depend on the report id and show only when the
  // report is editable. The 1214 fill appears in the report-48 case but not in the report-57 case,
  // which also differs in year.
  for (const auto& c : cases)
    EXPECT_EQ(shown(InputMenuVisibility(c.editable, c.dynamics, c.mode, c.report, c.year)),
              QString::fromUtf8(c.expected))
        << "report " << c.report;
}

TEST(EntryRules, EditorOfAnInputCellByItsAttributeAndType) {
  // Only the attribute and the value type are set; every other member keeps TField's defaults.
  const auto field = [](TFieldAttribEnum a, TValTypeEnum t) {
    TField f;
    f.Attrib = a;
    f.ValType = t;
    return f;
  };
  // Date and list attributes get their own editors whatever the value type, so even a FLT date
  // field gets a date editor. For SUM1, a float gets the float editor, and an integer gets the
  // positive editor only when both flags are set, otherwise the plain numeric one.
  const struct {
    TFieldAttribEnum attrib;
    TValTypeEnum type;
    bool groups, positive;
    TEditorType editor;
  } cases[] = {
      {FLD_DEALTYPE, INT, true, false, TEditorType::edComboList},
      {FLD_CTRLTYPE, STR, true, false, TEditorType::edComboList},
      {FLD_KRDOCDATE, STR, true, false, TEditorType::edDateEdit},
      {FLD_DATE1, FLT, true, false, TEditorType::edDateEdit},
      {FLD_KOSGU, STR, true, false, TEditorType::edEditBtn},
      {FLD_FIN, STR, true, false, TEditorType::edEditBtn},
      {FLD_KRDOCTYPE, STR, true, false, TEditorType::edEditBtn},
      {FLD_STRMEMO, STR, true, false, TEditorType::edEditBtn},
      {FLD_SUM1, FLT, true, true, TEditorType::edFloat},
      {FLD_SUM1, INT, true, true, TEditorType::edPositiveNumeric},
      {FLD_SUM1, INT, false, true, TEditorType::edNumeric},
      {FLD_SUM1, INT, true, false, TEditorType::edNumeric},
      {FLD_STANDARD, STR, false, false, TEditorType::edNormal},
  };
  for (const auto& c : cases) {
    const qyv::TCellEditor e = EditorOfField(field(c.attrib, c.type), c.groups, c.positive);
    EXPECT_EQ(int(e.Type), int(c.editor)) << FieldAttribName(c.attrib).data();
    // Button editors must also block typing in the cell and end editing once the button is
    // clicked.
    if (e.Type == TEditorType::edEditBtn) {
      EXPECT_FALSE(e.EditorEnabled);
      EXPECT_TRUE(e.StopEditAfterClick);
    }
  }
  // A memo field gets a MaxLength of 0, while an ordinary string field takes the length of its
  // attribute's entry in FieldAttribDescs.
  EXPECT_EQ(EditorOfField(field(FLD_STRMEMO, STR), true, false).MaxLength, 0);
  EXPECT_EQ(EditorOfField(field(FLD_STR1, STR), true, false).MaxLength, FieldAttribDescs[FLD_STR1].MaxLength);
}

TEST(EntryRules, APasteIntoANumberCellKeepsOnlyTheNumber) {
  // In a float cell, spaces, letters and the point after the letters go, while digits and the
  // comma stay: "1 234,56 руб." gives "1234,56".
  EXPECT_EQ(PasteFilter(QStringLiteral("1 234,56 руб."), FLT), QStringLiteral("1234,56"));
  EXPECT_EQ(PasteFilter(QStringLiteral("12a"), INT), QStringLiteral("12"));
  // The minus sign is dropped, so a pasted negative turns positive, but a point between digits is
  // kept.
  EXPECT_EQ(PasteFilter(QStringLiteral("-5.5"), FLT), QStringLiteral("5.5"));
  // Text with no digits gives an empty string.
  EXPECT_EQ(PasteFilter(QStringLiteral("руб."), FLT), QString());
  // A string cell takes the paste unchanged.
  EXPECT_EQ(PasteFilter(QStringLiteral("1 234 руб."), STR), QStringLiteral("1 234 руб."));
}

TEST(EntryRules, ExpressionsSplitAtEveryPlusAndMinus) {
  EXPECT_EQ(SplitExpression(QStringLiteral("A1+B2-C3")), (QStringList{"A1", "B2", "C3"}));
  // A leading minus gives an empty first part.
  EXPECT_EQ(SplitExpression(QStringLiteral("-A1+B2")), (QStringList{"", "A1", "B2"}));
  // Multiplication, division and other signs never split.
  EXPECT_EQ(SplitExpression(QStringLiteral("A1*2/B!")), (QStringList{"A1*2/B!"}));
  // Two signs in a row leave an empty part between them.
  EXPECT_EQ(SplitExpression(QStringLiteral("A--B")), (QStringList{"A", "", "B"}));
}

TEST(EntryRules, SheetNameOfTheGridInAWorkbook) {
  // The sheet name is the grid's name followed, in parentheses, by the support code and the name
  // of institution type 2.
  EXPECT_EQ(XlsSheetName(QStringLiteral("Баланс"), QStringLiteral("2"), 2), QStringLiteral("Баланс (2 Бюджетное)"));
  // An empty code puts the all-kinds wording before the type name, here for type 1.
  EXPECT_EQ(XlsSheetName(QStringLiteral("Ф"), QString(), 1), QStringLiteral("Ф (По всем видам ФО Казенное)"));
  const QString forty = XlsSheetName(QStringLiteral("Сведения о движении нефин"), QStringLiteral("4"), 3);
  // The full name would be 40 characters long. The result is cut to 31, the most a workbook sheet
  // name may hold, losing the end of the type name and the closing parenthesis.
  EXPECT_EQ(QStringLiteral("Сведения о движении нефин (4 Автономное)").size(), 40);
  EXPECT_EQ(forty, QStringLiteral("Сведения о движении нефин (4 Ав"));
}

// ---- row checks

namespace {

// A group of three lines on grid rows 2-4: UF_1 the account (FLD_SCH,
// required), UF_2 SUM1, UF_3 SUM6; rows checked by lookups of our own.
class RowChecks : public ::testing::Test {
 protected:
  // Builds one group with three user fields and activates the model. The tests reach its lines as
  // grid rows 2 to 4, although R1 and R2 hold 3 and 5.
  void SetUp() override {
    TGrp g;
    g.BodyR1 = g.BodyR2 = 1;
    g.R1 = 3;
    g.R2 = 5;
    g.Count = 3;
    // Only the account column is required.
    g.RowValidCols = {QStringLiteral("UF_1")};
    int col = 0;
    for (auto [code, a] : {std::pair{"UF_1", FLD_SCH}, {"UF_2", FLD_SUM1}, {"UF_3", FLD_SUM6}}) {
      TField f;
      f.Code = QString::fromLatin1(code);
      f.Attrib = a;
      // Columns are numbered 1, 2 and 3 in list order.
      f.Col = ++col;
      g.UserFieldList << f;
    }
    model.RepHeader.FGrpList << g;
    // Turns the sign test on for the whole report.
    model.RepHeader.FNumbersPositive = true;
    model.Activate();
    // Id 1 gives an account that is exempt from the sign test, id 2 one that is checked, and any
    // other id an empty code.
    lookups.AccountCode = [](qint64 id) {
      return id == 1 ? QStringLiteral("030404000") : id == 2 ? QStringLiteral("040110180") : QString();
    };
    // The call counter shows whether the duplicate test consulted the grouping columns. Returning
    // the member lets a test change the columns between checks.
    lookups.GroupByCols = [this] {
      ++groupByAsked;
      return groupBy;
    };
  }
  // Replaces all lines, numbering them from 1 in group 1, and sets the group's Count so it always
  // matches the number of lines.
  void lines(std::initializer_list<std::initializer_list<std::pair<TFieldAttribEnum, Variant>>> recs) {
    model.FieldMRList.FFieldMRList.clear();
    int n = 0;
    for (const auto& values : recs) {
      TFieldMR r;
      r[FLD_NUMGROUP] = Variant(1);
      r[FLD_NUMSTR] = Variant(++n);
      for (const auto& [a, v] : values) r[a] = v;
      model.FieldMRList.FFieldMRList << r;
    }
    model.RepHeader.FGrpList[0].Count = n;
  }
  QStringList checks(int row) { return RowCheckMessages(model.RepHeader, model.FieldMRList, row, lookups); }

  TReportModel model;
  TRowCheckLookups lookups;
  // Two lines count as duplicates when they agree in these columns.
  TFieldAttribEnumArray groupBy{FLD_ACCD, FLD_KOSGU};
  int groupByAsked = 0;
};

// These are the exact texts the checks return, compared in full.
const QString kRequired = QStringLiteral("Некоторые необходимые поля в строке не заполнены. \r\rПерейти к другой строке?");
const QString kPositive =
    QStringLiteral("Суммы для данного счета (кроме граф 5-8) должны быть положительными!\r\rПерейти к другой строке?");
const QString kDuplicate = QStringLiteral("Эта строка дублирует другую, удалите или измените ее!\r\rПерейти к другой строке?");

}  // namespace

TEST_F(RowChecks, RequiredCellsPositiveSumsAndDuplicatesInThatOrder) {
  lines({{{FLD_ACCD, Variant(qint64(2))}, {FLD_SUM6, Variant(-5.0)}, {FLD_KOSGU, Variant(qint64(7))}},
         {{FLD_ACCD, Variant(qint64(2))}, {FLD_SUM5, Variant(-5.0)}},
         {{FLD_SUM1, Variant(-1.0)}}});
  // The first line has account 2 and a negative SUM6, so only the sign message appears; KOSGU
  // alone does not make it a duplicate.
  EXPECT_EQ(checks(2), (QStringList{kPositive}));  // account 040110180: SUM6 must be positive
  EXPECT_TRUE(checks(3).isEmpty());                // SUM5 is not tested
  EXPECT_EQ(checks(4), (QStringList{kRequired, kPositive}));  // no account, SUM1 below 0
  // With RowsUnique unset, the grouping columns are never asked for.
  EXPECT_EQ(groupByAsked, 0);

  model.RepHeader.FGrpList[0].RowsUnique = true;
  lines({{{FLD_ACCD, Variant(qint64(1))}, {FLD_SUM1, Variant(-5.0)}, {FLD_KOSGU, Variant(qint64(7))}},
         {{FLD_ACCD, Variant(qint64(1))}, {FLD_KOSGU, Variant(qint64(8))}},
         {{FLD_ACCD, Variant(qint64(1))}, {FLD_KOSGU, Variant(qint64(7))}, {FLD_SUM2, Variant(3.0)}}});
  EXPECT_EQ(checks(2), (QStringList{kDuplicate}));  // 030404000 is exempt from the sign test
  EXPECT_TRUE(checks(3).isEmpty());
  groupBy.clear();  // no grouping columns: every other line is a duplicate
  EXPECT_EQ(checks(3), (QStringList{kDuplicate}));

  lines({{}, {}, {}});
  // Several empty lines are checked, unlike a group's only empty line in the next test, and the
  // required message comes before the duplicate one.
  EXPECT_EQ(checks(3), (QStringList{kRequired, kDuplicate}));
}

TEST_F(RowChecks, NoCheckForTheOnlyEmptyLineAGroupWithoutRequiredCellsOrARowOutsideTheGroups) {
  lines({{}});
  // A group's only line, while empty, is not checked.
  EXPECT_TRUE(checks(2).isEmpty());
  lines({{{FLD_SUM1, Variant(-1.0)}}});
  // Once it holds a value, the same single line is checked in full.
  EXPECT_EQ(checks(2), (QStringList{kRequired, kPositive}));
  // Rows above and below the group give no messages.
  EXPECT_TRUE(checks(1).isEmpty());
  EXPECT_TRUE(checks(9).isEmpty());
  model.RepHeader.FGrpList[0].RowValidCols.clear();
  model.RepHeader.FGrpList[0].RowsUnique = true;
  lines({{{FLD_SUM1, Variant(-1.0)}}, {{FLD_SUM1, Variant(-1.0)}}});
  // Without required columns nothing is reported, neither the negative SUM1 nor the duplicate
  // pair.
  EXPECT_TRUE(checks(2).isEmpty());
}
