// Grid printing: the layout rules as tables, then a form read from a
// workbook printed through the print dialog to PDF and read back with
// pdftotext.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>

#include "PrintCheck.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "platform/DialogService.h"
#include "platform/grid/AdvGridExcelIO.h"
#include "platform/grid/GridPrint.h"
#include "reports/PrintDialogEx.h"

using qyv::TGridPage;

namespace qyv {
// Google Test finds these overloads through the types' namespace. A failed EXPECT_EQ on pages or
// borders then prints rows, columns and sides instead of raw bytes, so they must stay in namespace
// qyv.
void PrintTo(const TGridPage& p, std::ostream* os) {
  *os << "rows " << p.FirstRow << "-" << p.LastRow << " cols " << p.FirstCol << "-" << p.LastCol;
}
void PrintTo(const TPrintBorders& b, std::ostream* os) {
  *os << "{" << b.Left << ", " << b.Top << ", " << b.Right << ", " << b.Bottom << "}";
}
}  // namespace qyv

namespace {

TEST(PrintLayout, PrintedSizesFollowScaleAndScreenDensity) {
  struct Case {
    int pixels, scale;
    double ppi;
    int width, height;
  };
  // Width and height follow separate factors: at 96 ppi, 64 pixels give 173 wide but 128 high. The
  // width per pixel falls as density rises: 100 px at 120 ppi give 216, that is 2.16 a pixel,
  // against 173 / 64, about 2.70, at 96. A scale of 50 takes 173 to 86 and 128 to 64, and zero
  // pixels give zero.
  const Case cases[] = {
      {100, 100, 120, 216, 160}, {20, 100, 120, 43, 32}, {64, 100, 96, 173, 128},
      {64, 50, 96, 86, 64},      {0, 100, 96, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qyv::PrintedColWidth(c.pixels, c.scale, c.ppi), c.width) << c.pixels << " px at " << c.ppi;
    EXPECT_EQ(qyv::PrintedRowHeight(c.pixels, c.scale, c.ppi), c.height) << c.pixels << " px at " << c.ppi;
  }
}

TEST(PrintLayout, UnprintableBorders) {
  struct Case {
    QRectF printable;
    double mmPerPixel;
    qyv::TPrintBorders borders;
  };
  const QRectF paper(0, 0, 1000, 1400);
  // Borders come out in tenths of a millimetre. At 0.1 mm a pixel, a printable rect at 25,40 sized
  // 950x1300 leaves 25 left, 40 top, 1000-975 = 25 right and 1400-1340 = 60 bottom. At 300 dpi, 50
  // pixels are 4.23 mm, hence 42.
  const Case cases[] = {
      {paper, 0.1, {0, 0, 0, 0}},
      {QRectF(25, 40, 950, 1300), 0.1, {25, 40, 25, 60}},
      {QRectF(50, 50, 900, 1300), 25.4 / 300, {42, 42, 42, 42}},
      // a driver reporting more than the paper: right and bottom count 0
      {QRectF(30, 20, 1000, 1400), 0.1, {30, 20, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qyv::UnprintableBorders(paper, c.printable, c.mmPerPixel, c.mmPerPixel), c.borders) << c.printable.left() << "," << c.printable.top();
}

TEST(PrintLayout, PagesRunDownThenAcrossAndBreaksStartPages) {
  const QList<int> twelve(12, 100);
  struct Case {
    const char* what;
    QList<int> cols, rows, breaks;
    int height;
    QList<TGridPage> pages;
  };
  // Each page is {first row, last row, first col, last col} on a page 2000 wide. Twelve rows of
  // 100 on 1000 give 0-9 and 10-11. A break on row 0 would leave an empty page and is ignored,
  // while one on row 11 parts 10 from 11. Two columns of 800 share a page and the third starts a
  // new column of pages, listed after all pages of the first. A row or column larger than the page
  // stands alone, and zero-height rows join the page before.
  const Case cases[] = {
      {"fits", {600, 600, 600}, {100, 100, 100}, {}, 1000, {{0, 2, 0, 2}}},
      {"rows overflow", {600}, twelve, {}, 1000, {{0, 9, 0, 0}, {10, 11, 0, 0}}},
      {"page break", {600}, twelve, {3}, 1000, {{0, 2, 0, 0}, {3, 11, 0, 0}}},
      {"break on the first row", {600}, twelve, {0, 11}, 1000, {{0, 9, 0, 0}, {10, 10, 0, 0}, {11, 11, 0, 0}}},
      {"columns overflow",
       {800, 800, 800},
       twelve,
       {},
       1000,
       {{0, 9, 0, 1}, {10, 11, 0, 1}, {0, 9, 2, 2}, {10, 11, 2, 2}}},
      {"oversized column", {500, 2500, 500}, {100}, {}, 1000, {{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 2, 2}}},
      {"oversized row", {600}, {100, 1500, 100}, {}, 1000, {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}}},
      {"hidden rows take no room", {600}, {100, 0, 0, 100}, {}, 100, {{0, 2, 0, 0}, {3, 3, 0, 0}}},
      {"a break after hidden rows only", {0, 600}, {0, 100}, {1}, 1000, {{0, 1, 0, 1}}},
      {"empty grid", {}, {}, {}, 1000, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(qyv::PaginateGrid(c.cols, c.rows, {c.breaks}, 2000, c.height), c.pages) << c.what;
}

TEST(PrintLayout, RepeatedRowsTakeTheirRoomAndKeptRowsStayTogether) {
  const QList<int> twelve(12, 100);
  struct Case {
    const char* what;
    qyv::TPageRules rules;
    QList<TGridPage> pages;
  };
  const auto repeat = [](int first, int last, QList<int> breaks = {}) {
    qyv::TPageRules r;
    r.PageBreaks = breaks;
    r.RepeatFirstRow = first;
    r.RepeatLastRow = last;
    return r;
  };
  const auto keep = [](int first, int last, QList<int> breaks = {}) {
    qyv::TPageRules r;
    r.PageBreaks = breaks;
    r.KeepFirstRow = first;
    r.KeepLastRow = last;
    return r;
  };
  // Pages here are 600 high, six rows of 100. Repeating rows 1-2 leaves four rows on each later
  // page: 6-9, then 10-11. A kept block 4-7 moves whole to the next page when a page would split
  // it. A block larger than a page (3-10, eight rows) is not kept, and an explicit break inside a
  // block wins.
  const Case cases[] = {
      // rows 1-2 atop every later page: two rows less room there
      {"repeated rows", repeat(1, 2), {{0, 5, 0, 0}, {6, 9, 0, 0}, {10, 11, 0, 0}}},
      {"repeated rows and a break", repeat(0, 0, {3}), {{0, 2, 0, 0}, {3, 7, 0, 0}, {8, 11, 0, 0}}},
      // the page would end after row 5 of the kept 4-7: it ends before them
      {"kept rows", keep(4, 7), {{0, 3, 0, 0}, {4, 9, 0, 0}, {10, 11, 0, 0}}},
      {"kept rows on one page already", keep(1, 4), {{0, 5, 0, 0}, {6, 11, 0, 0}}},
      {"kept rows larger than a page", keep(3, 10), {{0, 5, 0, 0}, {6, 11, 0, 0}}},
      {"a break inside the kept rows holds", keep(4, 7, {6}), {{0, 5, 0, 0}, {6, 11, 0, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(qyv::PaginateGrid({600}, twelve, c.rules, 2000, 600), c.pages) << c.what;
}

// A grid of cols x rows cells of 64 x 20 pixels (173 x 40 tenths of a
// millimetre at 100 %) without margins.
qyv::TAdvStringGrid& plainGrid(qyv::TAdvStringGrid& g, int cols, int rows) {
  g.SetColCount(cols);
  g.SetRowCount(rows);
  // With every margin zero, the layout's page area is exactly the size passed to LayoutGrid.
  g.PrintSettings.LeftSize = g.PrintSettings.RightSize = g.PrintSettings.HeaderSize = g.PrintSettings.FooterSize = 0;
  return g;
}

TEST(PrintLayout, FitToPagesScalesDownAndLeavesBreaksOutOnlyForANumberDown) {
  struct Case {
    const char* what;
    bool fit;
    int scale, across, down;
    QList<int> breaks;
    int layoutScale;
    QList<TGridPage> pages;
  };
  // ten columns of 173 on a page 1000 wide, 30 rows of 40 on one 1000 high
  const Case cases[] = {
      {"scale alone", false, 50, 1, 1, {}, 50, {{0, 29, 0, 9}}},
      {"no fit", false, 100, 1, 1, {}, 100, {{0, 24, 0, 4}, {25, 29, 0, 4}, {0, 24, 5, 9}, {25, 29, 5, 9}}},
      {"one page wide", true, 100, 1, 0, {}, 58, {{0, 29, 0, 9}}},
      {"one page wide keeps the break", true, 100, 1, 0, {10}, 58, {{0, 9, 0, 9}, {10, 29, 0, 9}}},
      {"two pages wide", true, 100, 2, 0, {10}, 100, {{0, 9, 0, 4}, {10, 29, 0, 4}, {0, 9, 5, 9}, {10, 29, 5, 9}}},
      {"one page down leaves the break out", true, 100, 0, 1, {10}, 83, {{0, 29, 0, 5}, {0, 29, 6, 9}}},
      {"nothing to fit", true, 70, 0, 0, {}, 100, {{0, 24, 0, 4}, {25, 29, 0, 4}, {0, 24, 5, 9}, {25, 29, 5, 9}}},
  };
  for (const Case& c : cases) {
    qyv::TAdvStringGrid g;
    plainGrid(g, 10, 30);
    // Texts in the first and last column of every row give each page something to print. Pages
    // with nothing on them are dropped, as the next test shows, which would shrink the expected
    // lists.
    for (int r = 0; r < 30; ++r) g.SetCells(0, r, QStringLiteral("x")), g.SetCells(9, r, QStringLiteral("y"));
    qyv::TPrintSettings& s = g.PrintSettings;
    s.FitToPage = c.fit;
    s.PrintScale = c.scale;
    s.FitWidth = c.across;
    s.FitHeight = c.down;
    s.PageBreaks = c.breaks;
    // Ten columns of 173 fit five to a 1000-wide page and 30 rows of 40 fit 25 down, so at 100 %
    // the grid takes four pages. FitWidth 1 with FitHeight 0 lowers the scale to 58 so all columns
    // share a page, and the break at row 10 still holds. FitHeight 1 alone lowers it to 83: all
    // rows fit, the break is dropped and columns split six and four. Two pages across already
    // holds at 100, and FitToPage with both counts 0 prints at 100 whatever PrintScale says.
    const qyv::TGridPrintLayout l = qyv::LayoutGrid(g, 1000, 1000, 96);
    EXPECT_EQ(l.Scale, c.layoutScale) << c.what;
    EXPECT_EQ(l.Pages, c.pages) << c.what;
  }
}

TEST(PrintLayout, PagesWithNothingToPrintAreLeftOut) {
  using Setup = std::function<void(qyv::TAdvStringGrid&)>;
  const auto cellOf = [](qyv::TAdvStringGrid& g, int c, int r) -> qyv::TCellProperties& { return g.GetCellProperties(c, r); };
  struct Case {
    const char* what;
    Setup setup;
    int pages;
  };
  // texts in column 0 of rows 0-9; column 1 and rows 10-29 print on pages of their own
  const Case cases[] = {
      {"blank cells only", [](qyv::TAdvStringGrid&) {}, 1},
      {"a text", [](qyv::TAdvStringGrid& g) { g.SetCells(1, 25, QStringLiteral("1,00")); }, 2},
      {"spaces", [](qyv::TAdvStringGrid& g) { g.SetCells(1, 25, QStringLiteral("  ")); }, 1},
      {"a border", [&](qyv::TAdvStringGrid& g) { cellOf(g, 1, 3).Bottom.Style = 1; }, 2},
      {"the border of the cell beside", [&](qyv::TAdvStringGrid& g) { cellOf(g, 0, 3).Right.Style = 1; }, 2},
      {"the template's fill", [&](qyv::TAdvStringGrid& g) { cellOf(g, 1, 3).BrushColor = Qt::lightGray; }, 2},
      {"a fill of the screen",
       [&](qyv::TAdvStringGrid& g) {
         cellOf(g, 1, 3).BrushColor = Qt::yellow;
         cellOf(g, 1, 3).ScreenColors = true;
       },
       1},
      {"a fill of the screen printed in colour",
       [&](qyv::TAdvStringGrid& g) {
         cellOf(g, 1, 3).BrushColor = Qt::yellow;
         cellOf(g, 1, 3).ScreenColors = true;
         g.PrintSettings.Colored = true;
       },
       2},
      {"a merged text reaching over", [](qyv::TAdvStringGrid& g) { g.MergeCells(0, 2, 2, 1); }, 2},
  };
  for (const Case& c : cases) {
    qyv::TAdvStringGrid g;
    plainGrid(g, 2, 30);
    // Column 1 at 400 pixels is too wide to share a page with column 0. With rows split 0-24 and
    // 25-29 the layout has four candidate pages, and each case can make one more of them count.
    g.SetColWidths(1, 400);
    for (int r = 0; r < 10; ++r) g.SetCells(0, r, QStringLiteral("x"));
    // Spaces count as nothing. A right border of the cell beside counts for column 1. A fill with
    // ScreenColors counts only when PrintSettings.Colored is on. A merge from column 0 reaching
    // into column 1 also counts.
    c.setup(g);
    const qyv::TGridPrintLayout l = qyv::LayoutGrid(g, 1000, 1000, 96);
    EXPECT_EQ(l.Pages.size(), c.pages) << c.what;
    // In every case the first page is rows 0-24 of column 0, so any extra page is a later one.
    EXPECT_EQ(l.Pages.value(0), (TGridPage{0, 24, 0, 0})) << c.what;
  }
}

TEST(PrintLayout, TheSignaturesStayWithTheTablesLastRowWhereTheyFit) {
  // a table of rows 0-29 with borders, a blank row, three rows of signatures
  qyv::TAdvStringGrid g;
  plainGrid(g, 3, 34);
  for (int r = 0; r < 30; ++r) {
    g.SetCells(0, r, QStringLiteral("Строка %1").arg(r));
    g.GetCellProperties(1, r).Bottom.Style = 1;
  }
  for (int r = 31; r < 34; ++r) g.SetCells(0, r, QStringLiteral("Подпись"));
  struct Case {
    int height;
    QList<TGridPage> pages;
  };
  // Rows are 40 high, so 1400 holds all 34. At 1280 a page takes 32 rows and would end at row 31,
  // among the signatures. The last table row 29, blank row 30 and signatures 31-33 then move
  // together, and page one ends at 28. At 160 only four rows fit, fewer than those five, so rows
  // part in fours and the ninth page holds 32-33.
  const Case cases[] = {
      {1400, {{0, 33, 0, 2}}},
      // a page of 32 rows would end inside the signatures
      {1280, {{0, 28, 0, 2}, {29, 33, 0, 2}}},
      // a page of 4 rows cannot hold the five kept ones: they part
      {160, {}},
  };
  for (const Case& c : cases) {
    const qyv::TGridPrintLayout l = qyv::LayoutGrid(g, 1000, c.height, 96);
    if (c.pages.isEmpty()) {
      EXPECT_EQ(l.Pages.size(), 9);
      EXPECT_EQ(l.Pages.last(), (TGridPage{32, 33, 0, 2}));
    } else {
      EXPECT_EQ(l.Pages, c.pages) << c.height;
    }
  }
}

// ---------------------------------------------------------------------------
// The page setup of a workbook written by an independent writer.

TEST(PageSetup, TheWorkbooksPageSetupReachesTheGrid) {
  struct Case {
    const char* sheet;
    bool landscape;
    int paper, scale;
    bool fit;
    int across, down, left, right, header, footer;
    bool centered;
    int repeatFirst, repeatLast;
    QList<int> breaks;
  };
  // Margins are in tenths of a millimetre (127 is 12.7 mm). The scaled sheet reads -1 for both
  // repeat ends, and its fit counts are not compared because fitting is off.
  const Case cases[] = {
      {"wide", true, 8, 100, true, 1, 0, 127, 102, 203, 152, true, 1, 2, {40}},
      {"scaled", false, 9, 75, false, 1, 1, 191, 191, 254, 254, false, -1, -1, {}},
  };
  for (const Case& c : cases) {
    qyv::TAdvStringGrid grid;
    qyv::TAdvGridExcelIO io;
    io.AdvStringGrid = &grid;
    ASSERT_TRUE(io.XLSImport(QStringLiteral(QYV_PRINT_FIXTURES "/setup.xls"), QString::fromLatin1(c.sheet)));
    const qyv::TPrintSettings& s = grid.PrintSettings;
    EXPECT_EQ(s.Landscape, c.landscape) << c.sheet;
    EXPECT_EQ(s.PaperSize, c.paper) << c.sheet;
    EXPECT_EQ(s.PrintScale, c.scale) << c.sheet;
    EXPECT_EQ(s.FitToPage, c.fit) << c.sheet;
    if (c.fit) {
      EXPECT_EQ(s.FitWidth, c.across) << c.sheet;
      EXPECT_EQ(s.FitHeight, c.down) << c.sheet;
    }
    EXPECT_EQ(QList<int>({s.LeftSize, s.RightSize, s.HeaderSize, s.FooterSize}),
              QList<int>({c.left, c.right, c.header, c.footer}))
        << c.sheet;
    EXPECT_EQ(s.Centered, c.centered) << c.sheet;
    EXPECT_EQ(s.RepeatFirstRow, c.repeatFirst) << c.sheet;
    EXPECT_EQ(s.RepeatLastRow, c.repeatLast) << c.sheet;
    EXPECT_EQ(s.PageBreaks, c.breaks) << c.sheet;
  }
  // below a start row the repeated rows count from it
  qyv::TAdvStringGrid grid;
  qyv::TAdvGridExcelIO io;
  io.AdvStringGrid = &grid;
  // With a start row of 3, the grid begins at that sheet row: its first row holds "Графа 3" in
  // column 2, and repeated rows are numbered from it.
  io.XlsStartRow = 3;
  ASSERT_TRUE(io.XLSImport(QStringLiteral(QYV_PRINT_FIXTURES "/setup.xls")));
  EXPECT_EQ(grid.PrintSettings.RepeatFirstRow, 0);
  EXPECT_EQ(grid.PrintSettings.RepeatLastRow, 0);
  EXPECT_EQ(grid.Cells(2, 0), QStringLiteral("Графа 3"));
}

// ---------------------------------------------------------------------------
// The form printed through the dialog.

class GridPrintPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    qyv::TAdvGridExcelIO io;
    io.AdvStringGrid = &grid;
    ASSERT_TRUE(io.XLSImport(QStringLiteral(QYV_PRINT_FIXTURES "/form.xls"))) << io.GetLastError().toStdString();
    // The form's own break at row 25 is checked before any printing. A wrong page count below then
    // points at printing, not at reading the workbook.
    ASSERT_EQ(grid.PrintSettings.PageBreaks, QList<int>{25});
    dir = qyvtest::freshDir(QStringLiteral("print"));
  }

  // Prints through the dialog, answered by act (which presses a button).
  void print(const QString& pdf, const std::function<void(TPrintDialogEx*)>& act) {
    // PrintControlGrid opens the dialog. printThroughDialog runs act on that dialog and sends the
    // output into the PDF.
    printtest::printThroughDialog(pdf, [this] { PrintControlGrid(grid); }, act);
  }
  static void press(QDialog* d, QDialogButtonBox::ButtonRole role) { printtest::press(d, role); }
  // As the tests read it back, index 0 is no numbering, 1 is "Стр. M" and 2 is "Стр. M/N".
  static void choosePageNumbering(TPrintDialogEx* d, int index) { d->FComboBox2->setCurrentIndex(index); }
  static QStringList pages(const QString& pdf) { return printtest::pageTexts(pdf); }

  // Left edge (points from the paper's edge) of the first word of the text.
  static double leftOf(const QString& pdf, const QString& word) {
    QByteArray out;
    EXPECT_EQ(qyvtest::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-l"),
                                                                QStringLiteral("1"), pdf, QStringLiteral("-")},
                                  &out),
              0);
    const QRegularExpression re(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*>") + QRegularExpression::escape(word) + "<");
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(out));
    EXPECT_TRUE(m.hasMatch()) << word.toStdString();
    return m.captured(1).toDouble();
  }

  qyv::TAdvStringGrid grid;
  QString dir;
  // Collects the messages shown during a test; the margin test requires it to stay empty.
  qyv::ScriptedDialogService dialogs;
};

TEST_F(GridPrintPdf, PageNumbersOfAllPagesAndTheTemplatesBreak) {
  const qyv::TPrintSettings before = grid.PrintSettings;
  const QString pdf = dir + "/all.pdf";
  print(pdf, [](TPrintDialogEx* d) {
    EXPECT_TRUE(d->FExtendedPanel->isVisible());
    EXPECT_EQ(d->FExtendedPanel->objectName(), "ExtendedPanel");
    EXPECT_EQ(d->FLabel1->text(), "Вид печати");
    EXPECT_EQ(d->FLabel2->text(), "Нумерация страниц");
    EXPECT_EQ(d->FComboBox1->currentText(), "Выбранная часть отчета");
    EXPECT_EQ(d->FComboBox1->count(), 1);
    ASSERT_EQ(d->FComboBox2->count(), 3);
    EXPECT_EQ(d->FComboBox2->itemText(1), "Стр. M");
    EXPECT_EQ(d->FComboBox2->currentText(), "отсутствует");
    // The page range stops at 99.
    QSpinBox* to = d->findChild<QSpinBox*>("to");
    // The page range spin box clamps 150 down to its maximum of 99.
    to->setValue(150);
    EXPECT_EQ(to->value(), 99);
    choosePageNumbering(d, 2);
    press(d, QDialogButtonBox::AcceptRole);
  });
  // The template's break at row 25 ends page 1 after "Показатель 23". Page 2 starts with
  // "Показатель 24", and the rest runs to page 3.
  const QStringList p = pages(pdf);
  ASSERT_EQ(p.size(), 3);
  EXPECT_TRUE(p[0].contains("Отчет о движении денежных средств"));
  EXPECT_TRUE(p[0].contains("Наименование показателя"));
  EXPECT_TRUE(p[0].contains("Стр. 1/3"));
  EXPECT_TRUE(p[0].contains("Показатель 23\n"));
  EXPECT_FALSE(p[0].contains("Показатель 24"));
  EXPECT_TRUE(p[1].contains("Стр. 2/3"));
  EXPECT_TRUE(p[1].contains("Показатель 24\n"));
  EXPECT_TRUE(p[1].contains("2400,00"));
  EXPECT_TRUE(p[2].contains("Стр. 3/3"));
  EXPECT_TRUE(p[2].contains("Показатель 150"));
  // The margins are the template's again; the page numbers stay set.
  EXPECT_EQ(grid.PrintSettings.LeftSize, before.LeftSize);
  EXPECT_EQ(grid.PrintSettings.HeaderSize, before.HeaderSize);
  EXPECT_EQ(grid.PrintSettings.RightSize, before.RightSize);
  EXPECT_EQ(grid.PrintSettings.FooterSize, before.FooterSize);
  EXPECT_EQ(grid.PrintSettings.PagePrefix, "Стр.");

  // The next dialog of the run starts on "Стр. M/N"; pages 2 to 3 only.
  const QString range = dir + "/range.pdf";
  // A range of 2 to 3 keeps the numbering of the whole document: pages read 2/3 and 3/3, not 1/2
  // and 2/2.
  print(range, [](TPrintDialogEx* d) {
    EXPECT_EQ(d->FComboBox2->currentText(), "Стр. M/N");
    d->findChild<QRadioButton*>("printRange")->setChecked(true);
    d->findChild<QSpinBox*>("from")->setValue(2);
    d->findChild<QSpinBox*>("to")->setValue(3);
    press(d, QDialogButtonBox::AcceptRole);
  });
  const QStringList r = pages(range);
  ASSERT_EQ(r.size(), 2);
  EXPECT_TRUE(r[0].contains("Стр. 2/3"));
  EXPECT_TRUE(r[1].contains("Стр. 3/3"));
}

TEST_F(GridPrintPdf, PageNumberWithoutCountCancelAndTheUnprintableBorder) {
  const QString plain = dir + "/plain.pdf";
  print(plain, [](TPrintDialogEx* d) {
    choosePageNumbering(d, 1);
    press(d, QDialogButtonBox::AcceptRole);
  });
  const QStringList p = pages(plain);
  ASSERT_EQ(p.size(), 3);
  // The newline right after the number and the missing slash show a number printed without a
  // count.
  EXPECT_TRUE(p[1].contains("Стр. 2\n"));
  EXPECT_FALSE(p[1].contains("Стр. 2/"));

  const QString cancelled = dir + "/cancelled.pdf";
  print(cancelled, [](TPrintDialogEx* d) { press(d, QDialogButtonBox::RejectRole); });
  // Rejecting the dialog must write no file at all.
  EXPECT_FALSE(QFile::exists(cancelled));

  // The form stands where its margins put it on the paper, whatever border
  // the printer keeps.
  QList<double> lefts;
  for (double margin : {0.0, 12.0}) {
    // Printer margins of 0 and 12 mm must not move the form. The left edges from both runs agree
    // within half a point.
    Printer().setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
    const QString pdf = dir + QString("/margin%1.pdf").arg(margin);
    print(pdf, [](TPrintDialogEx* d) { press(d, QDialogButtonBox::AcceptRole); });
    lefts << leftOf(pdf, QStringLiteral("Наименование"));
  }
  EXPECT_NEAR(lefts[0], lefts[1], 0.5);
  // LeftSize is in tenths of a millimetre: dividing by 254 gives inches and multiplying by 72
  // gives points. The first word sits just inside that margin, within 3 points.
  const double marginPoints = grid.PrintSettings.LeftSize / 254.0 * 72.0;
  EXPECT_GT(lefts[0], marginPoints);
  EXPECT_LT(lefts[0], marginPoints + 3);
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

}  // namespace

namespace {

TEST_F(GridPrintPdf, ScreenColoursArePrintedOnlyWhenChosenAndTheChoiceIsKept) {
  // the sums of the first lines marked as computed on screen
  for (int r = 2; r < 10; ++r) {
    qyv::TCellProperties& p = grid.GetCellProperties(2, r);
    p.BrushColor = QColor(255, 255, 0);
    p.FontColor = QColor(0, 0, 0);
    p.ScreenColors = true;
  }
  const QColor yellow(255, 255, 0);
  const QString plain = dir + "/plain.pdf";
  print(plain, [](TPrintDialogEx* d) {
    EXPECT_EQ(d->FCheckBoxColor->text(), "Печать с цветом");
    EXPECT_FALSE(d->FCheckBoxColor->isChecked());
    press(d, QDialogButtonBox::AcceptRole);
  });
  // At 30 dpi the default print shows no yellow pixel. Ticking the colour box yields over 100
  // yellow pixels.
  EXPECT_EQ(printtest::pixelsOfColor(plain, 1, 30, yellow), 0);
  const QString colored = dir + "/colored.pdf";
  print(colored, [](TPrintDialogEx* d) {
    d->FCheckBoxColor->setChecked(true);
    press(d, QDialogButtonBox::AcceptRole);
  });
  EXPECT_GT(printtest::pixelsOfColor(colored, 1, 30, yellow), 100);
  // the next dialog of the run starts with colours
  print(dir + "/again.pdf", [](TPrintDialogEx* d) {
    EXPECT_TRUE(d->FCheckBoxColor->isChecked());
    press(d, QDialogButtonBox::RejectRole);
  });
}

TEST(PageSetupPdf, AWideSheetPrintsOnePageAcrossOnItsPaperWithItsTitlesOnEveryPage) {
  qyv::TAdvStringGrid grid;
  qyv::TAdvGridExcelIO io;
  io.AdvStringGrid = &grid;
  ASSERT_TRUE(io.XLSImport(QStringLiteral(QYV_PRINT_FIXTURES "/setup.xls"), QStringLiteral("wide")));
  const QString pdf = qyvtest::freshDir(QStringLiteral("wide")) + "/wide.pdf";
  printtest::printThroughDialog(pdf, [&] { PrintControlGrid(grid); },
                                [](TPrintDialogEx* d) { printtest::press(d, QDialogButtonBox::AcceptRole); });
  // A3 landscape; the break before line 38 makes two pages, all columns on each
  const QList<QSizeF> sizes = printtest::pageSizes(pdf);
  ASSERT_EQ(sizes.size(), 2);
  for (const QSizeF& size : sizes) {
    EXPECT_NEAR(size.width(), 1190.6, 1);
    EXPECT_NEAR(size.height(), 841.9, 1);
  }
  const QStringList p = printtest::pageTexts(pdf);
  ASSERT_EQ(p.size(), 2);
  EXPECT_TRUE(p[0].contains("Сведения об исполнении"));
  EXPECT_TRUE(p[0].contains("Строка 37\n"));
  EXPECT_FALSE(p[0].contains("Строка 38"));
  EXPECT_TRUE(p[1].contains("Строка 38\n"));
  EXPECT_TRUE(p[1].contains("Строка 80\n"));
  for (const QString& page : p) {
    EXPECT_TRUE(page.contains("Наименование"));
    EXPECT_TRUE(page.contains("Графа 14"));
  }
  EXPECT_TRUE(p[0].contains("383,13"));
  EXPECT_TRUE(p[1].contains("813,13"));
  EXPECT_FALSE(p[1].contains("Сведения об исполнении"));
  EXPECT_TRUE(p[1].contains("Главный бухгалтер"));
}

}  // namespace
