// The report grid model, the import of a sheet into it, and its view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <optional>

#include "TestSupport.h"
#include "XlsFixtures.h"
#include "platform/grid/AdvGridExcelIO.h"
#include "platform/grid/AdvStringGridView.h"

using namespace qyv;

namespace {

void fill(TAdvStringGrid& g, int cols, int rows) {
  g.SetColCount(cols);
  g.SetRowCount(rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) g.SetCells(c, r, QStringLiteral("%1:%2").arg(c).arg(r));
}

}  // namespace

TEST(ReportGrid, RowInsertionAndRemovalMoveMergesButNotPageBreaks) {
  const QRect base(1, 2, 2, 3);  // columns 1-2, rows 2-4
  struct Case {
    const char* what;
    bool insert;
    int row, count;
    std::optional<QRect> merge;  // rows of the merge afterwards, none when dropped
  } cases[] = {
      {"insert above", true, 0, 2, QRect(1, 4, 2, 3)},
      {"insert at the top row", true, 2, 1, QRect(1, 3, 2, 3)},
      {"insert inside", true, 3, 2, QRect(1, 2, 2, 5)},
      {"insert at the last row", true, 4, 1, QRect(1, 2, 2, 4)},
      {"insert just below", true, 5, 3, base},
      {"remove above", false, 0, 1, QRect(1, 1, 2, 3)},
      {"remove the two rows above", false, 0, 2, QRect(1, 0, 2, 3)},
      {"remove the top row", false, 2, 1, QRect(1, 2, 2, 2)},
      {"remove inside", false, 3, 1, QRect(1, 2, 2, 2)},
      {"remove the last row", false, 4, 1, QRect(1, 2, 2, 2)},
      {"remove across the top", false, 1, 2, QRect(1, 1, 2, 2)},
      {"remove across the bottom", false, 3, 5, QRect(1, 2, 2, 1)},  // one row, still two columns
      {"remove all its rows", false, 2, 3, std::nullopt},
      {"remove beside it, below", false, 5, 2, base},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAdvStringGrid g;
    fill(g, 4, 10);
    g.MergeCells(base.left(), base.top(), base.width(), base.height());
    g.PrintSettings.PageBreaks = {3, 8};
    if (c.insert) g.InsertRows(c.row, c.count);
    else g.RemoveRows(c.row, c.count);
    EXPECT_EQ(g.RowCount(), 10 + (c.insert ? c.count : -std::min(c.count, 10 - c.row)));
    if (c.merge) {
      ASSERT_EQ(g.MergedCells().size(), 1);
      EXPECT_EQ(g.MergedCells()[0], *c.merge);
    } else {
      EXPECT_TRUE(g.MergedCells().isEmpty());
    }
    EXPECT_EQ(g.PrintSettings.PageBreaks, (QList<int>{3, 8}));
    // The rows' texts travel with them.
    const int probe = 9;  // the old last row
    const int now = c.insert ? (c.row <= probe ? probe + c.count : probe) : (c.row + c.count <= probe ? probe - c.count : -1);
    if (now >= 0) {
      EXPECT_EQ(g.Cells(3, now), QStringLiteral("3:9"));
    }
  }
  // A merge one column wide is dropped once it is a single cell.
  TAdvStringGrid g;
  fill(g, 2, 5);
  g.MergeCells(0, 1, 1, 2);
  g.RemoveRows(2, 1);
  EXPECT_TRUE(g.MergedCells().isEmpty());
}

TEST(ReportGrid, CursorCopyAndFloatFormat) {
  TAdvStringGrid src;
  fill(src, 3, 3);
  src.GetCellProperties(1, 2).BrushColor = QColor(255, 255, 0);
  src.GetCellProperties(1, 2).Bold = true;
  src.SetRowHeights(2, 33);
  TAdvStringGrid g;
  fill(g, 3, 5);
  g.CopyRowFrom(src, 2, 4);
  EXPECT_EQ(g.Cells(1, 4), QStringLiteral("1:2"));
  EXPECT_EQ(g.CellProperties(1, 4), src.CellProperties(1, 2));
  EXPECT_EQ(g.RowHeights(4), 33);
  EXPECT_EQ(g.RowHeights(3), g.DefaultRowHeight);

  // Cells outside the grid are ignored, never written.
  g.SetCells(7, 1, "x");
  g.GetCellProperties(-1, 0).Bold = true;
  EXPECT_EQ(g.Cells(7, 1), QString());
  EXPECT_FALSE(g.CellProperties(0, 0).Bold);

  // The cursor asks before it changes row; with no handler it just moves.
  int asked = 0;
  g.OnRowChanging = [&](int, int, bool& allow) { ++asked; allow = false; };
  EXPECT_FALSE(g.SetRow(3));
  EXPECT_EQ(g.Row(), 0);
  g.OnRowChanging = nullptr;
  EXPECT_TRUE(g.SetRow(4));
  EXPECT_EQ(asked, 1);
  g.RemoveRows(3, 2);
  EXPECT_EQ(g.Row(), 2);  // kept inside the grid

  const QChar nb(0x00A0);
  struct { const char* fmt; double v; QString text; } floats[] = {
      {"%.2f", 1234.5, QStringLiteral("1234,50")},
      {"%.2n", 1234.5, QStringLiteral("1") + nb + "234,50"},
      {"%.2n", -1234567.891, QStringLiteral("-1") + nb + "234" + nb + "567,89"},
      {"%.2f", -0.001, QStringLiteral("0,00")},
      {"%.2n", 999.999, QStringLiteral("1") + nb + "000,00"},
      {"%.0f", 2.5, QStringLiteral("3")},  // half away from zero
  };
  for (const auto& f : floats) {
    g.FloatFormat = QString::fromLatin1(f.fmt);
    EXPECT_EQ(g.FormatFloat(f.v), f.text) << f.fmt << " " << f.v;
    g.SetFloats(0, 0, f.v);
    EXPECT_EQ(g.Floats(0, 0), f.text.mid(0).remove(nb).replace(',', '.').toDouble()) << f.fmt;
  }
}

TEST(ReportGrid, ImportsASheetFromTheStartRowTheHookSets) {
  const QString file = xlsfixtures::path("forms.xls");
  TAdvGridExcelIO io;
  ASSERT_TRUE(io.LoadSheetNames(file)) << io.GetLastError().toStdString();
  ASSERT_EQ(io.SheetNamesCount(), 3);
  EXPECT_EQ(io.SheetNames(0), QStringLiteral("2;Деятельность"));

  TAdvStringGrid g;
  g.PrintSettings.PageBreaks = {};
  io.AdvStringGrid = &g;
  int hookSheet = 0, hookMaxRow = 0;
  io.OnStartXlsImport = [&](TAdvGridExcelIO& sender, TXLSFile& sheet, bool& allow) {
    hookSheet = sheet.GetActiveSheet();
    hookMaxRow = sheet.MaxRow();
    EXPECT_EQ(sheet.CellText(2, 1), QStringLiteral("#GROUPS_COUNT=1"));
    sender.XlsStartRow = 3;
    allow = true;
  };
  ASSERT_TRUE(io.XLSImport(file, QStringLiteral("2;ДЕЯТЕЛЬНОСТЬ"))) << io.GetLastError().toStdString();
  EXPECT_EQ(hookSheet, 1);
  EXPECT_EQ(hookMaxRow, 48);
  ASSERT_EQ(g.RowCount(), 46);
  ASSERT_EQ(g.ColCount(), 9);
  EXPECT_EQ(g.Cells(0, 0), QStringLiteral("Наименование показателя"));  // sheet row 3
  EXPECT_EQ(g.Cells(2, 3), QStringLiteral("502"));
  EXPECT_EQ(g.Cells(2, 38), QStringLiteral("1") + QChar(0x00A0) + "234" + QChar(0x00A0) + "567,89");
  // Merges: above the start row dropped, the others moved to grid rows.
  QSet<QString> merges;
  for (const QRect& m : g.MergedCells())
    merges << QStringLiteral("%1,%2 %3x%4").arg(m.left()).arg(m.top()).arg(m.width()).arg(m.height());
  EXPECT_EQ(merges, (QSet<QString>{"4,1 2x2", "0,43 2x3"}));
  // Sizes: 900 twips = 60 px, a hidden row, a wide and a hidden column.
  EXPECT_EQ(g.RowHeights(0), 60);
  EXPECT_EQ(g.RowHeights(41), 0);
  EXPECT_EQ(g.RowHeights(5), 17);
  EXPECT_EQ(g.ColWidths(0), TAdvGridExcelIO::ColWidthPixels(12000));
  EXPECT_EQ(g.ColWidths(6), 0);
  // Styles.
  const TCellProperties& head = g.CellProperties(0, 0);
  EXPECT_TRUE(head.Bold);
  EXPECT_TRUE(head.WordWrap);
  EXPECT_EQ(head.Alignment, Qt::AlignHCenter | Qt::AlignTop);
  EXPECT_EQ(head.Left.Style, 1);
  EXPECT_EQ(head.Bottom.Style, 6);
  EXPECT_EQ(g.CellProperties(2, 38).BrushColor, QColor(255, 255, 0));
  EXPECT_EQ(g.CellProperties(0, 40).BrushColor, QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(g.CellProperties(0, 40).FontColor, QColor(0x12, 0x34, 0x56));
  EXPECT_TRUE(g.CellProperties(0, 40).Italic);
  EXPECT_EQ(g.CellProperties(0, 4).Indent, 2);
  EXPECT_EQ(g.CellProperties(3, 3).Alignment, Qt::AlignRight | Qt::AlignBottom);  // a number, general
  EXPECT_EQ(g.CellProperties(3, 42).Indent, 3);  // no cell: the row's format
  // Print settings; the breaks stay at their sheet rows for the caller to move.
  EXPECT_EQ(g.PrintSettings.PageBreaks, (QList<int>{20, 45}));
  EXPECT_EQ(g.PrintSettings.LeftSize, 76);
  EXPECT_EQ(g.PrintSettings.RightSize, 102);
  EXPECT_EQ(g.PrintSettings.HeaderSize, 127);
  EXPECT_EQ(g.PrintSettings.FooterSize, 152);
  EXPECT_TRUE(g.PrintSettings.Landscape);
  EXPECT_EQ(g.PrintSettings.PrintScale, 85);
  EXPECT_TRUE(g.PrintSettings.Centered);

  // A refused import leaves the grid as it is.
  io.OnStartXlsImport = [](TAdvGridExcelIO&, TXLSFile&, bool& allow) { allow = false; };
  ASSERT_TRUE(io.XLSImport(file, 2));
  EXPECT_EQ(g.RowCount(), 46);

  // By number and by a name no sheet has (the first sheet), from row 1.
  io.OnStartXlsImport = nullptr;
  io.XlsStartRow = 1;
  ASSERT_TRUE(io.XLSImport(file, 2));
  EXPECT_EQ(g.RowCount(), 402);
  EXPECT_EQ(g.Cells(1, 401), QStringLiteral("K00401"));
  EXPECT_EQ(g.PrintSettings.PageBreaks, (QList<int>{20, 45, 100}));  // appended: the caller clears them
  g.PrintSettings.PageBreaks.clear();
  ASSERT_TRUE(io.XLSImport(file, QStringLiteral("нет такого")));
  TXLSFile x;
  ASSERT_TRUE(x.OpenFile(file));
  ASSERT_EQ(g.RowCount(), x.MaxRow());
  for (int r = 0; r < g.RowCount(); ++r)
    for (int c = 0; c < g.ColCount(); ++c)
      ASSERT_EQ(g.Cells(c, r), x.CellDisplayText(r + 1, c + 1)) << r << "," << c;
  EXPECT_EQ(g.MergedCells().size(), 3);

  // Failures name the file and leave the grid alone.
  EXPECT_FALSE(io.XLSImport(file, 9));
  EXPECT_EQ(g.RowCount(), 48);
  EXPECT_FALSE(io.XLSImport(xlsfixtures::path("fatloop.xls")));
  EXPECT_TRUE(io.GetLastError().contains(QLatin1String("fatloop.xls"))) << io.GetLastError().toStdString();
  EXPECT_EQ(g.RowCount(), 48);
}

TEST(ReportGrid, ImportKeepsOnlyTheUsedCellsOfAFarReachingSheet) {
  // Saved by LibreOffice: "начало" in A1 and "конец" in IV65536, nothing between.
  const QString file = QStringLiteral(QYV_FIXTURE_DIR "/farcell.xls");
  TAdvStringGrid g;
  TAdvGridExcelIO io;
  io.AdvStringGrid = &g;
  ASSERT_TRUE(io.XLSImport(file)) << io.GetLastError().toStdString();
  ASSERT_EQ(g.RowCount(), 65536);
  ASSERT_EQ(g.ColCount(), 256);
  EXPECT_EQ(g.Cells(0, 0), QStringLiteral("начало"));
  EXPECT_EQ(g.Cells(255, 65535), QStringLiteral("конец"));
  EXPECT_EQ(g.Cells(128, 30000), QString());
  EXPECT_EQ(g.UsedRows(), (std::vector<int>{0, 65535}));
  EXPECT_EQ(g.UsedCols(65535), (std::vector<int>{255}));
  // Cells between take the sheet's default format without holding it.
  EXPECT_EQ(g.CellProperties(128, 30000), g.DefaultCellProperties);
  EXPECT_EQ(g.UsedRows().size(), 2u);

  // Rows inserted and removed above the far cell move it, still two rows kept.
  g.InsertRows(1, 3);
  g.RemoveRows(65537, 1);
  EXPECT_EQ(g.RowCount(), 65538);
  EXPECT_EQ(g.Cells(255, 65537), QStringLiteral("конец"));
  EXPECT_EQ(g.UsedRows(), (std::vector<int>{0, 65537}));

  TAdvStringGridView view(&g);
  EXPECT_EQ(view.model()->rowCount(), 65538);
  EXPECT_EQ(view.rowHeight(65537), g.RowHeights(65537));
  EXPECT_EQ(view.model()->data(view.model()->index(65537, 255)).toString(), QStringLiteral("конец"));
}

TEST(ReportGrid, DamagedCopiesImportOnlyTheCellsTheyHold) {
  // A changed byte may make a row, a cell or a merge reach far down the
  // sheet: the grid then spans it but holds no more than the sheet holds.
  const QByteArray good = qyvtest::readFile(xlsfixtures::path("forms.xls"));
  ASSERT_FALSE(good.isEmpty());
  const QString file = qyvtest::freshDir("gm") + "/m.xls";
  quint32 seed = 4242;
  auto next = [&seed] { seed = seed * 1103515245u + 12345u; return seed >> 8; };
  int imported = 0, far = 0;
  for (int i = 0; i < 150; ++i) {
    QByteArray d = good;
    const int flips = 1 + static_cast<int>(next() % 6);
    for (int k = 0; k < flips; ++k) d[static_cast<qsizetype>(next() % d.size())] = static_cast<char>(next());
    ASSERT_TRUE(qyvtest::writeFile(file, d));
    TXLSFile x;
    if (!x.OpenFile(file) || x.SheetCount() == 0) continue;
    TAdvStringGrid g;
    TAdvGridExcelIO io;
    io.AdvStringGrid = &g;
    ASSERT_TRUE(io.XLSImport(file)) << i;
    ++imported;
    const xls::Sheet& sh = *x.sheet();
    size_t sheetRows = 0;
    for (int r = 0; r <= std::max(sh.lastRow(), sh.rowInfoCount() - 1); ++r)
      if (!sh.rowCells(r).empty() || (r < sh.rowInfoCount() && sh.rowInfo(r).present)) ++sheetRows;
    size_t cells = 0;
    for (int r : g.UsedRows()) cells += g.UsedCols(r).size();
    EXPECT_LE(g.UsedRows().size(), sheetRows) << i;
    EXPECT_LE(cells, static_cast<size_t>(sh.cellCount())) << i;
    if (g.RowCount() > 1000) ++far;
  }
  EXPECT_GT(imported, 50);
  EXPECT_GT(far, 0) << "no copy reached far down the sheet";
}

TEST(ReportGrid, MergedAreasBelowTheLastCellGrowTheRows) {
  const QString file = xlsfixtures::path("merges.xls");  // cells in rows 1-17, a merge over A10:B25
  TAdvStringGrid g;
  TAdvGridExcelIO io;
  io.AdvStringGrid = &g;
  struct { int startRow, rows, top; } cases[] = {{1, 25, 9}, {5, 21, 5}, {12, 14, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startRow);
    io.XlsStartRow = c.startRow;
    ASSERT_TRUE(io.XLSImport(file)) << io.GetLastError().toStdString();
    EXPECT_EQ(g.RowCount(), c.rows);
    ASSERT_EQ(g.MergedCells().size(), 1);
    EXPECT_EQ(g.MergedCells()[0], QRect(0, c.top, 2, 25 - (c.startRow - 1) - c.top));
    EXPECT_EQ(g.MergedCells()[0].bottom(), c.rows - 1);
  }
}

TEST(ReportGrid, ViewShowsMergesColoursAndRowHeights) {
  TAdvStringGrid g;
  TAdvGridExcelIO io;
  io.AdvStringGrid = &g;
  ASSERT_TRUE(io.XLSImport(xlsfixtures::path("forms.xls")));
  TAdvStringGridView view(&g);
  view.resize(1300, 1200);
  view.show();
  QApplication::processEvents();

  EXPECT_EQ(view.columnSpan(0, 0), 6);
  EXPECT_EQ(view.rowSpan(3, 4), 2);
  EXPECT_EQ(view.rowHeight(0), 40);
  EXPECT_EQ(view.rowHeight(2), 60);
  EXPECT_TRUE(view.isRowHidden(43));
  EXPECT_TRUE(view.isColumnHidden(6));
  const QRect title = view.visualRect(view.model()->index(0, 0));
  int width = 0;
  for (int c = 0; c < 6; ++c) width += view.columnWidth(c);
  EXPECT_NEAR(title.width(), width, 1);  // less the grid line

  // The sampled cells are drawn without their texts: where glyphs fall
  // depends on the installed fonts, the fills and borders do not.
  const QList<QPoint> sampled{{2, 40}, {0, 42}, {1, 2}};
  QStringList texts;
  for (const QPoint& c : sampled) {
    texts << g.Cells(c.x(), c.y());
    g.SetCells(c.x(), c.y(), QString());
  }
  QApplication::processEvents();
  const QImage shot = view.viewport()->grab().toImage();
  for (int i = 0; i < sampled.size(); ++i) g.SetCells(sampled[i].x(), sampled[i].y(), texts[i]);
  auto centre = [&](int row, int col) {
    return QColor(shot.pixel(view.visualRect(view.model()->index(row, col)).center()));
  };
  EXPECT_EQ(centre(40, 2).rgb() & 0xFFFFFF, QColor(255, 255, 0).rgb() & 0xFFFFFF);
  const QRect custom = view.visualRect(view.model()->index(42, 0));
  EXPECT_EQ(QColor(shot.pixel(custom.right() - 3, custom.center().y())).rgb() & 0xFFFFFF, 0x123456u);
  // The header's medium right border in its colour (palette red).
  const QRect headCell = view.visualRect(view.model()->index(2, 1));
  EXPECT_EQ(QColor(shot.pixel(headCell.right(), headCell.center().y())).rgb() & 0xFFFFFF, 0xFF0000u);

  // Changes of the model reach the view.
  g.InsertRows(1, 2);
  EXPECT_EQ(view.model()->rowCount(), g.RowCount());
  EXPECT_EQ(view.columnSpan(0, 0), 6);
  EXPECT_EQ(view.rowSpan(5, 4), 2);
  const QString out = qEnvironmentVariable("QYV_GRID_SCREENSHOT");
  if (!out.isEmpty()) {
    g.RemoveRows(1, 2);
    QApplication::processEvents();
    view.grab().save(out);
  }
}
