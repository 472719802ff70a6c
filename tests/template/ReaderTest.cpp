// Loading fixture templates: the sheet choice, where the marked cells go,
// recolouring, the shadow grid, page breaks, and the templates refused.
#include <gtest/gtest.h>

#include <QFile>

#include "TemplateFixture.h"
#include "TestSupport.h"
#include "core/Session.h"

using tpltest::cells;
using tpltest::fixture;
using tpltest::Report;

namespace {

// FIN codes 1, 2, 3, 5 under ids 11, 12, 13, 15.
struct FinCatalog : modeltest::FakeCatalog {
  // Each code is stored under id 10 plus the code, so code 2 gets id 12 and code 5 gets id 15.
  // Codes 0 and 4 have no entry.
  FinCatalog() {
    for (int code : {1, 2, 3, 5}) add(QStringLiteral("FIN"), 10 + code, QString::number(code));
  }
};

// Points the global gSession at a local TSession for the life of the scope, and restores the
// earlier pointer on destruction. Session settings changed by one test therefore do not reach
// later tests.
struct SessionScope {
  // The initialiser list captures the old pointer before the body repoints gSession at the member
  // session, so the destructor has something to restore.
  SessionScope() : previous(gSession) { gSession = &session; }
  ~SessionScope() { gSession = previous; }
  TSession session;
  TSession* previous;
};

}  // namespace

// For each case, the table sets the requested sheet index and loads the workbook. It then checks
// the FIN code and id taken from the chosen sheet, the sheet index and active sheet after the
// load, how many sheet names were read, and the caption in cell (0,0).
TEST(TemplateSheets, ChoiceTable) {
  FinCatalog catalog;
  struct Case {
    const char* file;
    int sheetIndex;
    const char* finCode;
    qint64 finId;
    int sheetIndexAfter, activeSheet, sheetNames;
    const char* firstText;
  };
  // Worked example from the first row: requesting index 0 of forms_001 gives code "2" (the first
  // name below starts "2;"), id 10+2=12, index 0, active sheet 1 and three names. Indices 3 and -1
  // both fall back to index 0 with code "0" and id 0.
  const Case cases[] = {
      {"forms_001.xls", 0, "2", 12, 0, 1, 3, "Сведения об учреждении"},
      // by position: the name holds more than the code
      {"forms_001.xls", 1, "3", 13, 1, 2, 3, "Форма по средствам во временном распоряжении"},
      // an empty sheet gives the first sheet, under the chosen kind
      {"forms_001.xls", 2, "5", 15, 2, 1, 3, "Сведения об учреждении"},
      {"forms_001.xls", 3, "0", 0, 0, 1, 3, "Сведения об учреждении"},
      {"forms_001.xls", -1, "0", 0, 0, 1, 3, "Сведения об учреждении"},
      // one form for every kind: the sheet "-1", not the one named "1"
      {"single_015.xls", 1, "1", 11, 1, 1, 0, "Единая форма"},
  };
  // A fresh Report per case keeps any state from the previous case's load out of the next one.
  for (const Case& c : cases) {
    Report r;
    // The assertion ends the test at the first load that fails and prints the reader's FLastError.
    ASSERT_TRUE(r.load(QString::fromLatin1(c.file), c.sheetIndex)) << r.reader.FLastError.toStdString();
    const TTemplateReader& t = r.reader;
    EXPECT_EQ(t.FFinCode, QString::fromLatin1(c.finCode)) << c.file << " " << c.sheetIndex;
    EXPECT_EQ(t.FFinId, c.finId) << c.file << " " << c.sheetIndex;
    EXPECT_EQ(t.FSheetIndex, c.sheetIndexAfter) << c.file << " " << c.sheetIndex;
    EXPECT_EQ(t.FActiveSheet, c.activeSheet) << c.file << " " << c.sheetIndex;
    // single_015 yields no sheet names, while forms_001 yields three.
    EXPECT_EQ(t.FSheetNames.size(), c.sheetNames) << c.file;
    // Cells takes the column first, then the row, as the "CODE@col,row" texts of cells() do.
    EXPECT_EQ(r.grid.Cells(0, 0), QString::fromUtf8(c.firstText)) << c.file << " " << c.sheetIndex;
  }
  // A plain load at the default index 0 checks what is recorded besides the chosen sheet.
  Report r;
  ASSERT_TRUE(r.load(QStringLiteral("forms_001.xls")));
  // Each name is a FIN code and a caption joined by ';'. The codes 2, 3 and 5 are the ones the
  // table expects for indices 0, 1 and 2.
  EXPECT_EQ(r.reader.FSheetNames, QStringList({"2;Приносящая доход деят.", "3;Временное распоряжение", "5;Пустой"}));
  EXPECT_EQ(r.reader.FReportVer, QStringLiteral("001"));
  // FFileName keeps the full fixture path, not the bare name given to load.
  EXPECT_EQ(r.reader.FFileName, fixture("forms_001.xls"));
}

TEST(TemplateLoad, MarkedCellsGoToTheirLists) {
  FinCatalog catalog;
  Report r;
  ASSERT_TRUE(r.load(QStringLiteral("forms_001.xls"))) << r.reader.FLastError.toStdString();
  const TFieldList& fl = r.model.FieldList;
  const TRepHeader& h = r.model.RepHeader;
  // static cells and input cells of total rows, by row, column and index
  EXPECT_EQ(cells(fl.FUserFieldList), "UF_1@2,3 UF_2@3,3 UI_3@2,4 US_4@3,4 UF_13@3,9 UF_5@2,10");
  // The formula follows '=' inside the code itself. For example, AF_1 at column 4, row 3 sums UF_1
  // and UF_2, which sit at columns 2 and 3 of the same row.
  EXPECT_EQ(cells(fl.FAutoFieldList), "AF_1=UF_1+UF_2@4,3 AI_2=U3*2@4,4");
  EXPECT_EQ(cells(fl.FConstFieldList), "CS_1@0,0 CS_4=REKV_INN@1,1 CS_5=REKV_RUKFIO@2,13");
  ASSERT_EQ(h.FGrpList.size(), 2);
  const TGrp& g1 = h.FGrpList.at(0);
  EXPECT_EQ(cells(g1.UserFieldList), "US_10@0,8 UF_11@2,8 UF_12@3,8");
  EXPECT_EQ(cells(g1.AutoFieldList), "AF_10=UF_11+UF_12@4,8");
  ASSERT_EQ(g1.Totals.size(), 1);
  EXPECT_EQ(cells(g1.Totals.at(0).AutoFieldList), "AF_11=UF_11@2,9");
  EXPECT_EQ(cells(h.FGrpList.at(1).UserFieldList), "US_20@0,12 UF_21@2,12");
  // Group 1's cells sit at row 8 and its total's at row 9, while R1 reads 9 and the total's BodyR1
  // reads 10. These ranges run one above the Row fields of the cells, as group 2 (cells at row 12,
  // R1 13) shows again.
  EXPECT_EQ(std::tuple(g1.R1, g1.R2, g1.BodyR1, g1.Totals.at(0).BodyR1), std::tuple(9, 10, 9, 10));
  EXPECT_EQ(std::tuple(h.FGrpList.at(1).R1, h.FGrpList.at(1).R2), std::tuple(13, 13));
  EXPECT_EQ(std::tuple(h.FReportSubCode, h.FStaticGrp, h.FFilter), std::tuple(QStringLiteral("D"), 3, 1));

  // row codes run on from cell to cell; group cells carry their group
  auto codeStr = [](const QList<TField>& l) {
    // Collects Code_Str for each field in list order, so the expected lists line up with the
    // cells() texts above.
    QList<int> s;
    for (const TField& f : l) s << f.Dynamics.Code_Str;
    return s;
  };
  // A code carries on from the previous cell. UF_13, on row 9, keeps the 20 of row 4, and UF_5 on
  // row 10 starts 30, which group 2's cells then keep.
  EXPECT_EQ(codeStr(fl.FUserFieldList), QList<int>({10, 10, 20, 20, 20, 30}));
  EXPECT_EQ(codeStr(h.FGrpList.at(1).UserFieldList), QList<int>({30, 30}));
  for (const TField& f : g1.UserFieldList + g1.AutoFieldList + g1.Totals.at(0).AutoFieldList)
    EXPECT_EQ(f.Dynamics.GroupIndex, 1) << f.Code.toStdString();
  // UF_5, on row 10 outside any group, has -1, while group 1 (FGrpList.at(0)) tags its cells with
  // 1.
  EXPECT_EQ(fl.FUserFieldList.at(5).Dynamics.GroupIndex, -1);
  EXPECT_EQ(fl.FUserFieldList.at(0).Attrib, FLD_SUM1);
  EXPECT_EQ(fl.FUserFieldList.at(3).Attrib, FLD_STR1);
  EXPECT_EQ(fl.FConstFieldList.at(0).Attrib, FLD_ORG);
  EXPECT_EQ(r.reader.FFieldIndex, 0);

  // the grid shows the captions alone; the shadow keeps the template
  EXPECT_EQ(r.grid.Cells(0, 0), QStringLiteral("Сведения об учреждении"));
  // Cell (2,3) holds UF_1's marker, so the visible grid shows it empty. The shadow keeps
  // "&S010;UF_1;FLD_SUM1;", whose 010 and FLD_SUM1 match UF_1's row code 10 and attribute.
  EXPECT_EQ(r.grid.Cells(2, 3), QString());
  EXPECT_EQ(r.grid.Cells(0, 9), QStringLiteral("Итого по группе"));
  EXPECT_EQ(r.shadow.RowCount(), r.grid.RowCount());
  EXPECT_EQ(r.shadow.Cells(2, 3), QStringLiteral("&S010;UF_1;FLD_SUM1;"));
  EXPECT_EQ(r.shadow.Cells(0, 8), QStringLiteral("&US_10;FLD_KOSGU;"));
  // Cell (2,0) lies inside a merge that starts at column 0 and is five columns wide on row 0.
  EXPECT_EQ(r.grid.MergedArea(2, 0), QRect(0, 0, 5, 1));
  // The height read from the workbook is converted with RowHeightPixels, so the expectation uses
  // the same conversion of 600.
  EXPECT_EQ(r.grid.RowHeights(2), qyv::TAdvGridExcelIO::RowHeightPixels(600));
}

// Installs a scoped session with autosum colours before loading. Formula cells of static, body and
// total rows, and an unmarked yellow cell, must then carry those colours in both grids.
TEST(TemplateLoad, YellowCellsTakeTheAutosumColours) {
  FinCatalog catalog;
  SessionScope s;
  s.session.ColorAutosum = 0x00CCEEFF;  // red FF, green EE, blue CC
  // The font colour's 0x80 is in the lowest byte, the red one, which gives QColor(0x80, 0, 0)
  // below.
  s.session.ColorFAutosum = 0x00000080;
  s.session.IsThousandSeparator = true;
  Report r;
  ASSERT_TRUE(r.load(QStringLiteral("forms_001.xls")));
  const QColor fill(0xFF, 0xEE, 0xCC), font(0x80, 0, 0);
  // formula cells of static, body and total rows, and a yellow cell without a marker
  for (auto [c, row] : {std::pair{4, 3}, {4, 8}, {2, 9}, {2, 14}}) {
    // The shadow must be recoloured as well as the visible grid.
    for (const qyv::TAdvStringGrid* g : {&r.grid, &r.shadow}) {
      EXPECT_EQ(g->CellProperties(c, row).BrushColor, fill) << c << "," << row;
      EXPECT_EQ(g->CellProperties(c, row).FontColor, font) << c << "," << row;
    }
  }
  // (2,3) is UF_1, an input cell, so it keeps its own fill.
  EXPECT_NE(r.grid.CellProperties(2, 3).BrushColor, fill);
  // With IsThousandSeparator set, both grids use the "%.2n" float format.
  EXPECT_EQ(r.grid.FloatFormat, QStringLiteral("%.2n"));
  EXPECT_EQ(r.shadow.FloatFormat, QStringLiteral("%.2n"));
}

TEST(TemplateLoad, PageBreaksCountFromTheFirstDataRow) {
  FinCatalog catalog;
  // with groups: 14 directive rows above the form
  Report grouped;
  ASSERT_TRUE(grouped.load(QStringLiteral("forms_001.xls")));
  // Grid row 5 holds the caption checked next, which is where the first page ends.
  EXPECT_EQ(grouped.grid.PrintSettings.PageBreaks, QList<int>({5, 13}));
  EXPECT_EQ(grouped.grid.Cells(0, 5), QStringLiteral("Расшифровка"));
  // without groups: 2 directive rows; no shadow is needed
  Report single;
  ASSERT_TRUE(single.load(QStringLiteral("single_015.xls")));
  EXPECT_EQ(single.grid.PrintSettings.PageBreaks, QList<int>({3}));
  EXPECT_EQ(single.grid.Cells(0, 3), QStringLiteral("Конец"));
  // single_015 has no groups, so its shadow grid gets no rows at all.
  EXPECT_EQ(single.shadow.RowCount(), 0);
  // An ordinary reader sets FNumbersPositive for this template, while the consolidation reader
  // below leaves it false.
  EXPECT_EQ(std::tuple(single.model.RepHeader.FReportSubCode, single.model.RepHeader.FNumbersPositive),
            std::tuple(QStringLiteral("Z"), true));
  // a second load starts from nothing
  ASSERT_TRUE(single.load(QStringLiteral("single_015.xls")));
  // The second load of the same Report yields one break and one user field again, not entries
  // appended to the first load's.
  EXPECT_EQ(single.grid.PrintSettings.PageBreaks, QList<int>({3}));
  EXPECT_EQ(cells(single.model.FieldList.FUserFieldList), "UF_1@2,1");
}

TEST(TemplateLoad, ConsolidationReadsNoSignRule) {
  FinCatalog catalog;
  // Passing true builds the reader for consolidation. The subcode is still read, but the sign rule
  // is not.
  Report r(true);
  ASSERT_TRUE(r.load(QStringLiteral("single_015.xls")));
  EXPECT_FALSE(r.model.RepHeader.FNumbersPositive);
  EXPECT_EQ(r.model.RepHeader.FReportSubCode, QStringLiteral("Z"));
}

TEST(TemplateLoad, RefusedTemplatesLeaveNothingHalfBuilt) {
  FinCatalog catalog;
  // A 4096-byte file of 'x' under an .xls name gives a workbook that cannot be read, which is the
  // last case.
  const QString junk = qyvtest::freshDir(QStringLiteral("junk")) + QStringLiteral("/junk_001.xls");
  ASSERT_TRUE(qyvtest::writeFile(junk, QByteArray(4096, 'x')));
  struct Case {
    QString file;
    const char* message;
  };
  // Each message names the file, the sheet "-1", a row number and a column letter. For example,
  // bad_number's marker sits at row 3, column C. startsWith is used because the junk case goes on
  // after the final colon.
  const Case cases[] = {
      {fixture("bad_number.xls"),
       "Ошибка в шаблоне \"bad_number.xls\", лист \"-1\", строка 3, столбец C: номер ячейки «UF_X1» не является целым "
       "числом"},
      {fixture("bad_group.xls"),
       "Ошибка в шаблоне \"bad_group.xls\", лист \"-1\", строка 2, столбец A: директива «#GROUP=2» называет группу 2, "
       "которой в шаблоне нет"},
      {fixture("bad_total.xls"),
       "Ошибка в шаблоне \"bad_total.xls\", лист \"-1\", строка 3, столбец A: директива «#TOTAL=1» называет итог 1, "
       "которого в группе 1 нет"},
      {fixture("bad_body.xls"),
       "Ошибка в шаблоне \"bad_body.xls\", лист \"-1\", строка 3, столбец A: директива «#BODY=1» называет строки вне "
       "формы (форма начинается со строки 4)"},
      {fixture("bad_formula.xls"),
       "Ошибка в шаблоне \"bad_formula.xls\", лист \"-1\", строка 2, столбец D: формула «UF_1+XYZ» не разбирается: "
       "«XYZ» не является ни числом, ни кодом ячейки"},
      {fixture("bad_function.xls"),
       "Ошибка в шаблоне \"bad_function.xls\", лист \"-1\", строка 2, столбец D: формула «ACC(X)*2» не разбирается: "
       "запрос или функция «ACC(X)» может стоять только в конце формулы"},
      {fixture("bad_gaprow.xls"),
       "Ошибка в шаблоне \"bad_gaprow.xls\", лист \"-1\", строка 9, столбец B: ячейка «UF_2» стоит в строке группы 1, "
       "которая не является ни телом группы, ни строкой итога"},
      {junk, "Ошибка в шаблоне \"junk_001.xls\": книга не читается: "},
  };
  for (const Case& c : cases) {
    Report r;
    // Each case first loads forms_001 successfully, so the grids, breaks and lists are full. The
    // refused load must then leave them empty, neither keeping the earlier form nor a partial new
    // one.
    ASSERT_TRUE(r.load(QStringLiteral("forms_001.xls")));
    EXPECT_FALSE(r.reader.LoadTemplateFile(c.file, r.grid, r.shadow, r.model.FieldList, r.model.RepHeader));
    EXPECT_TRUE(r.reader.FLastError.startsWith(QString::fromUtf8(c.message))) << r.reader.FLastError.toStdString();
    EXPECT_EQ(r.grid.RowCount(), 0) << c.message;
    EXPECT_EQ(r.shadow.RowCount(), 0) << c.message;
    EXPECT_TRUE(r.grid.PrintSettings.PageBreaks.isEmpty()) << c.message;
    EXPECT_TRUE(r.model.RepHeader.FGrpList.isEmpty()) << c.message;
    EXPECT_TRUE(r.model.FieldList.FUserFieldList.isEmpty() && r.model.FieldList.FAutoFieldList.isEmpty() &&
                r.model.FieldList.FConstFieldList.isEmpty())
        << c.message;
    // FStaticGrp returns to -1, after forms_001 had set it to 3.
    EXPECT_EQ(r.model.RepHeader.FStaticGrp, -1) << c.message;
  }

  // a missing file leaves the open form as it was
  Report r;
  ASSERT_TRUE(r.load(QStringLiteral("single_015.xls")));
  const int rows = r.grid.RowCount();
  // Unlike the refused templates above, a file that is not found leaves the open form's rows
  // untouched. It sets this fixed message.
  EXPECT_FALSE(r.load(QStringLiteral("no_such_001.xls")));
  EXPECT_EQ(r.reader.FLastError, QStringLiteral("Файл с шаблоном не найден!"));
  EXPECT_EQ(r.grid.RowCount(), rows);
}
