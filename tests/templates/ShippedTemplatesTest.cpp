// The templates the program ships: every sheet loads through the template
// reader with its merges, colours and formula cells, and the formulas add up
// the lines, columns and groups of the forms as the forms say.
#include <gtest/gtest.h>

#include <QFile>

#include "ModelFixture.h"
#include "core/Session.h"
#include "platform/grid/AdvStringGrid.h"
#include "platform/xls/BiffReader.h"
#include "reports/FieldEntity.h"
#include "reports/Formula.h"
#include "reports/TemplateReader.h"

namespace {

// Joins the compile-time QYV_PROGRAM_DIR literal with "/TEMPLATES/" and the file name, so each
// test reads the templates in the program folder rather than copies.
QString shipped(const char* name) { return QStringLiteral(QYV_PROGRAM_DIR "/TEMPLATES/") + QString::fromUtf8(name); }

// Installs its own TSession as gSession for its lifetime and puts the previous pointer back on
// destruction; each test declares it first, so it is torn down after every Report that used it.
struct SessionScope {
  SessionScope() : previous(gSession) { gSession = &session; }
  ~SessionScope() { gSession = previous; }
  TSession session;
  TSession* previous;
};

// A controller's open report: model, grid, shadow grid and reader.
struct Report {
  // The model is activated at construction, before any load call fills it.
  Report() { model.Activate(); }
  // FSheetIndex must be set before LoadTemplateFile, which takes the sheet from the reader; on
  // false the reason is in reader.FLastError, which the tests print.
  bool load(const QString& file, int sheet) {
    reader.FSheetIndex = sheet;
    return reader.LoadTemplateFile(file, grid, shadow, model.FieldList, model.RepHeader);
  }
  // A formula field by its cell code, wherever it stands.
  TField formula(const QString& name) const {
    // Static formulas are searched before each group's in list order and the first name match
    // wins; with no match the result is TField::NotFound().
    for (const TField& f : model.FieldList.FAutoFieldList)
      if (f.Name == name) return f;
    for (const TGrp& g : model.RepHeader.FGrpList) {
      for (const TField& f : g.AutoFieldList)
        if (f.Name == name) return f;
    }
    return TField::NotFound();
  }
  // An unknown code leaves row at -1; the ASSERT then returns from this helper only, and the test
  // goes on with the value not entered. The value goes in as text, so 150.0 becomes "150".
  void input(const QString& code, double value) {
    int row = -1, col = -1;
    model.FieldList.GetCellCoordByCode(code, row, col);
    ASSERT_GE(row, 0) << code.toStdString();
    model.FieldList.UpdateUserFieldValue(col, row, QString::number(value));
  }
  // For a name that is not found, this reads the value of TField::NotFound().
  double value(const QString& name) const { return formula(name).ValueFlt; }
  TReportModel model;
  qyv::TAdvStringGrid grid, shadow;
  TTemplateReader reader;
};

// FIN codes as ids.
struct FinCatalog : modeltest::FakeCatalog {
  // Registers FIN codes 1 to 7, each with its own number as its id text, so every sheet's fin code
  // resolves.
  FinCatalog() {
    for (int code = 1; code <= 7; ++code) add(QStringLiteral("FIN"), code, QString::number(code));
  }
};

}  // namespace

// Each case lists one fin code per sheet, and the loop loads that many sheets: five for the two
// 0503737-based files, one for the others.
TEST(ShippedTemplates, EverySheetLoadsWithItsMergesColoursAndFormulaCells) {
  SessionScope scope;
  FinCatalog catalog;
  struct Case {
    const char* file;
    QStringList finCodes;  // of the sheets, in order
    int groups;
    const char* subCode;
    int staticFormulas, groupFormulas, totalFormulas;
    int pageBreaks;  // one before each section after the first
  } cases[] = {
      {"0503127_001.xls", {"1"}, 3, "", 22, 7, 0, 2},
      {"0503737_001.xls", {"2", "4", "5", "6", "7"}, 0, "", 50, 0, 0, 0},
      {"0503169D_001.xls", {"1"}, 3, "D", 0, 2, 25, 2},
      {"0503169K_001.xls", {"1"}, 3, "K", 0, 2, 25, 2},
      {"0503769D_001.xls", {"2", "4", "5", "6", "7"}, 3, "D", 0, 2, 25, 2},
      {"0503769K_001.xls", {"2", "4", "5", "6", "7"}, 3, "K", 0, 2, 25, 2},
  };
  const QColor autosum(0xFF, 0xFF, 0x00);  // ColorAutosum 65535 is yellow
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(QFile::exists(shipped(c.file)));
    for (int sheet = 0; sheet < c.finCodes.size(); ++sheet) {
      SCOPED_TRACE(sheet);
      // A new Report for each sheet, so fields and groups from the previous sheet cannot add to
      // the counts.
      Report r;
      ASSERT_TRUE(r.load(shipped(c.file), sheet)) << r.reader.FLastError.toStdString();
      EXPECT_EQ(r.reader.FFinCode, c.finCodes[sheet]);
      EXPECT_EQ(r.reader.FReportVer, QStringLiteral("001"));
      EXPECT_EQ(r.model.RepHeader.FGrpList.size(), c.groups);
      EXPECT_EQ(r.model.RepHeader.FReportSubCode, QString::fromLatin1(c.subCode));
      EXPECT_FALSE(r.grid.MergedCells().isEmpty());
      // every form prints landscape, one page wide
      const qyv::TPrintSettings& print = r.grid.PrintSettings;
      EXPECT_EQ(print.PageBreaks.size(), c.pageBreaks);
      EXPECT_TRUE(print.Landscape);
      EXPECT_TRUE(print.FitToPage);
      EXPECT_EQ(print.FitWidth, 1);
      EXPECT_EQ(print.FitHeight, 0);
      // Group formulas and formulas in group totals are counted apart; for 0503169D that gives 2
      // and 25, with no static ones.
      int group = 0, total = 0;
      for (const TGrp& g : r.model.RepHeader.FGrpList) {
        EXPECT_FALSE(g.UserFieldList.isEmpty());
        group += g.AutoFieldList.size();
        for (const TTotal& t : g.Totals) total += t.AutoFieldList.size();
      }
      EXPECT_EQ(r.model.FieldList.FAutoFieldList.size(), c.staticFormulas);
      EXPECT_EQ(group, c.groupFormulas);
      EXPECT_EQ(total, c.totalFormulas);
      // every formula cell shows in the formula colours, captions without markers
      QList<TField> all = r.model.FieldList.FAutoFieldList;
      for (const TGrp& g : r.model.RepHeader.FGrpList) all += g.AutoFieldList;
      for (const TField& f : all) {
        EXPECT_EQ(r.grid.CellProperties(f.Col, f.Row).BrushColor, autosum) << f.Code.toStdString();
        EXPECT_FALSE(r.grid.Cells(f.Col, f.Row).contains(QLatin1Char('&'))) << f.Code.toStdString();
      }
      EXPECT_FALSE(r.model.FieldList.FConstFieldList.isEmpty());
    }
  }
}

// The expected values follow from the inputs: AF_309 = 10+20+30+40 = 100, AF_310 = 150-100 = 50,
// AF_109 = 100+5 = 105, AF_110 = 150-105 = 45, AF_2010 = 60-70 = -10, AF_4504 = 150-60 = 90, and
// the 50xx cells are the 45xx ones with the sign reversed.
TEST(ShippedTemplates, PlanExecutionAddsItsLinesAndColumns) {
  SessionScope scope;
  FinCatalog catalog;
  Report r;
  // Sheet 1 of this file is the one whose fin code is "4" in the first test.
  ASSERT_TRUE(r.load(shipped("0503737_001.xls"), 1)) << r.reader.FLastError.toStdString();
  // line 030: planned 150, executed 10 + 20 + 30 + 40; line 040: 5 through accounts; line 210: 60 planned, 70 spent
  for (auto [code, v] : {std::pair{"UF_304", 150.0}, {"UF_305", 10.0}, {"UF_306", 20.0}, {"UF_307", 30.0},
                         {"UF_308", 40.0}, {"UF_405", 5.0}, {"UF_2104", 60.0}, {"UF_2106", 70.0}})
    r.input(QString::fromLatin1(code), v);
  // Recalculation goes through the grid; afterwards every static formula must be flagged
  // Calculated, not only the ones checked below.
  RecalcAutoFields(r.grid);
  for (const TField& f : r.model.FieldList.FAutoFieldList) EXPECT_TRUE(f.Calculated) << f.Code.toStdString();
  struct {
    const char* cell;
    double value;
  } expected[] = {
      {"AF_309", 100}, {"AF_310", 50},   {"AF_105", 15},   {"AF_109", 105},  {"AF_104", 150},
      {"AF_110", 45},  {"AF_2009", 70},  {"AF_2010", -10}, {"AF_4509", 35},  {"AF_4504", 90},
      {"AF_5009", -35}, {"AF_5004", -90},
  };
  for (const auto& e : expected) EXPECT_DOUBLE_EQ(r.value(QString::fromLatin1(e.cell)), e.value) << e.cell;
}

// For group 1, AF_101 is 100+50 = 150 and AF_106 is 30+20 = 50, so AF_107 is 150-50 = 100; group 3
// gives AF_307 as -10-5 = -15.
TEST(ShippedTemplates, BudgetExecutionLinesReadTheirGroupsTotals) {
  SessionScope scope;
  FinCatalog catalog;
  Report r;
  ASSERT_TRUE(r.load(shipped("0503127_001.xls"), 0)) << r.reader.FLastError.toStdString();
  TFieldMRList& list = r.model.FieldMRList;
  using modeltest::addLine;
  addLine(list, 1, {{FLD_SUM1, 100.0}, {FLD_SUM3, 30.0}});
  addLine(list, 1, {{FLD_SUM1, 50.0}, {FLD_SUM4, 20.0}});
  addLine(list, 2, {{FLD_SUM1, 80.0}, {FLD_SUM2, 70.0}, {FLD_SUM3, 60.0}});
  addLine(list, 3, {{FLD_SUM1, -10.0}, {FLD_SUM5, 5.0}});
  // Lines are sorted and the totals computed before recalculation, so the formulas see each
  // group's totals.
  list.Sort();
  list.CalcTotals(-1);
  RecalcAutoFields(r.grid);
  struct {
    const char* cell;
    double value;
  } expected[] = {
      {"AF_101", 150}, {"AF_103", 30}, {"AF_104", 20}, {"AF_106", 50}, {"AF_107", 100},
      {"AF_201", 80},  {"AF_202", 70}, {"AF_206", 60}, {"AF_207", 20}, {"AF_208", 10},
      {"AF_401", 70},  {"AF_406", -10}, {"AF_301", -10}, {"AF_306", 5}, {"AF_307", -15},
  };
  for (const auto& e : expected) EXPECT_DOUBLE_EQ(r.value(QString::fromLatin1(e.cell)), e.value) << e.cell;

  // a line of a group computes its executed and unexecuted columns
  TFieldMR line = modeltest::record(2, {{FLD_SUM1, 80.0}, {FLD_SUM2, 70.0}, {FLD_SUM3, 60.0}, {FLD_SUM4, 5.0}});
  EXPECT_DOUBLE_EQ(CalcFormula(r.formula("AF_26"), &line).toDouble(), 65);
  EXPECT_DOUBLE_EQ(CalcFormula(r.formula("AF_27"), &line).toDouble(), 15);
  EXPECT_DOUBLE_EQ(CalcFormula(r.formula("AF_28"), &line).toDouble(), 5);
}

// One debts file of each kind, D and K, is checked; with start 100, SUM3 30 and SUM5 45, both end
// cells give 100+30-45 = 85 and write to FLD_SUM1.
TEST(ShippedTemplates, DebtsAtTheEndAreTheStartWithTheChanges) {
  SessionScope scope;
  FinCatalog catalog;
  for (const char* file : {"0503169D_001.xls", "0503769K_001.xls"}) {
    SCOPED_TRACE(file);
    Report r;
    ASSERT_TRUE(r.load(shipped(file), 0)) << r.reader.FLastError.toStdString();
    // The record belongs to group 1, and none of its columns is SUM1, the column the formulas
    // write to.
    TFieldMR line = modeltest::record(1, {{FLD_SUM8, 100.0}, {FLD_SUM3, 30.0}, {FLD_SUM5, 45.0}});
    for (const char* cell : {"AF_109", "AF_209"}) {
      const TField f = r.formula(QString::fromLatin1(cell));
      EXPECT_EQ(f.Attrib, FLD_SUM1) << cell;
      EXPECT_DOUBLE_EQ(CalcFormula(f, &line).toDouble(), 85) << cell;
    }
  }
}

// Reads the consolidated-table template with the raw workbook reader only, without the template
// reader or a session.
TEST(ShippedTemplates, ConsolidatedTableNamesItsDataRangeOverTheTitlesAndMarkers) {
  qyv::xls::Workbook book;
  ASSERT_TRUE(qyv::xls::readWorkbookFile(shipped("s_03737_001_Исполнение плана по учреждениям.xls"), book).ok());
  ASSERT_EQ(book.sheets.size(), 2);
  // directive rows, the title row, then the marker row the table is written over
  EXPECT_EQ(book.cellText(0, 0, 0), QStringLiteral("#INPUT_RANGE=1,1,0"));
  EXPECT_EQ(book.cellText(0, 5, 0), QStringLiteral("Учреждение"));
  EXPECT_EQ(book.cellText(0, 6, 0), QStringLiteral("ORGNAME"));
  EXPECT_EQ(book.cellText(0, 6, 13), QStringLiteral("FRML=H[ROW]+I[ROW]+J[ROW]+K[ROW]-L[ROW]"));
  ASSERT_EQ(book.names.size(), 1);
  const qyv::xls::DefinedName& src = book.names.at(0);
  EXPECT_EQ(src.name, QStringLiteral("SRC"));
  EXPECT_EQ(src.scopeSheet, -1);
  ASSERT_TRUE(src.hasArea);
  EXPECT_FALSE(src.relative);
  // SRC is workbook-wide (scopeSheet -1) and absolute, and covers sheet 0 from row 5 to row 6 and
  // columns 0 to 13: the title row and the marker row checked above.
  EXPECT_EQ(QList<int>({src.sheet, src.lastSheet, src.firstRow, src.lastRow, src.firstCol, src.lastCol}),
            QList<int>({0, 0, 5, 6, 0, 13}));
}
