// The workbook reader against an independent reader, and on damaged input.
#include <gtest/gtest.h>

#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <functional>
#include <vector>

#include "TestSupport.h"
#include "XlsFixtures.h"
#include "platform/xls/BiffReader.h"
#include "platform/xls/CompoundFile.h"
#include "platform/xls/MappedFile.h"
#include "platform/xls/XLSFile.h"

using namespace qyv;
using namespace qyv::xls;

namespace {

// Gives the [r, g, b] triple the dump uses, or JSON null for an invalid colour, so both sides
// compare as JSON values.
QJsonValue colourJson(const Color& c) {
  if (!c.isValid()) return QJsonValue();
  return QJsonArray{c.red(), c.green(), c.blue()};
}

// Wraps the value in a one-element array, because QJsonDocument serializes only arrays and
// objects; used to print a reference value in a failure message.
std::string str(const QJsonValue& v) { return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString(); }

// Every cell, format, merge, row, column and break xlrd finds must be ours too.
void compareWithIndependentReader(const QString& file) {
  // As read here, the dump holds "sheets" and "xf"; each sheet lists its cells as [row, col, kind,
  // value, xf], zero-based, plus merged ranges, row and column info keyed by index, and horizontal
  // breaks.
  SCOPED_TRACE(file.toStdString());
  const QJsonObject ref = xlsfixtures::independentDump(file);
  Workbook wb;
  const ReadResult rr = readWorkbookFile(file, wb);
  // An ASSERT returns from this helper only, so the calling test still goes on to its next file.
  ASSERT_TRUE(rr.ok()) << rr.message.toStdString();

  const QJsonArray sheets = ref["sheets"].toArray();
  ASSERT_EQ(wb.sheets.size(), sheets.size());
  for (int s = 0; s < sheets.size(); ++s) {
    const QJsonObject rs = sheets[s].toObject();
    const Sheet& sh = wb.sheets[s];
    SCOPED_TRACE(rs["name"].toString().toStdString());
    EXPECT_EQ(sh.name, rs["name"].toString());
    // lastRow() and lastCol() are zero-based indices while nrows and ncols are counts, hence the
    // +1; an empty sheet matches nrows 0 only if lastRow() is -1.
    EXPECT_EQ(sh.lastRow() + 1, rs["nrows"].toInt());
    EXPECT_EQ(sh.lastCol() + 1, rs["ncols"].toInt());

    const QJsonArray cells = rs["cells"].toArray();
    // Counts failures per sheet, so a badly misread sheet stops after 21 reports instead of
    // flooding the log.
    int mismatches = 0;
    for (const QJsonValue& cv : cells) {
      const QJsonArray c = cv.toArray();
      const int r = c[0].toInt(), col = c[1].toInt();
      const QString kind = c[2].toString();
      const Cell* our = sh.cell(r, col);
      SCOPED_TRACE(QStringLiteral("cell %1,%2").arg(r).arg(col).toStdString());
      // A cell the independent reader has and we lack counts toward that cap, and the value checks
      // are skipped because our pointer is null.
      if (!our) { ADD_FAILURE() << "missing cell"; if (++mismatches > 20) break; continue; }
      EXPECT_EQ(our->xf, c[4].toInt());
      // Both our cell type and its value must match: text through the shared-string lookup,
      // numbers compared exactly, booleans held as 0 or 1 in number, errors by the text of their
      // code; an unknown kind leaves same false and is reported.
      bool same = false;
      if (kind == QLatin1String("text")) same = our->type == CellType::Text && wb.text(*our) == c[3].toString();
      else if (kind == QLatin1String("number")) same = our->type == CellType::Number && our->number == c[3].toDouble();
      else if (kind == QLatin1String("bool")) same = our->type == CellType::Bool && our->number == c[3].toInt();
      else if (kind == QLatin1String("error"))
        same = our->type == CellType::Error && Workbook::errorText(static_cast<int>(our->number)) == c[3].toString();
      else if (kind == QLatin1String("blank")) same = our->type == CellType::Blank;
      if (!same) {
        ADD_FAILURE() << "value differs: ours " << wb.cellValue(s, r, col).debugString().toStdString() << " vs "
                      << str(c[3]) << " (" << kind.toStdString() << ")";
        if (++mismatches > 20) break;
      }
    }
    // The counts must be equal, so besides matching every cell the dump lists, we may hold no
    // extra cell the dump leaves out.
    EXPECT_EQ(sh.cellCount(), cells.size()) << "cells the independent reader does not see";

    QSet<QString> refMerges, ourMerges;
    for (const QJsonValue& m : rs["merged"].toArray()) {
      const QJsonArray a = m.toArray();
      // The code takes the dump's row and column ends as one past the last, so 1 comes off each to
      // match our inclusive MergedRange: [9, 25, 0, 2] becomes "9-24:0-1". Sets ignore the order
      // of the merges.
      refMerges << QStringLiteral("%1-%2:%3-%4").arg(a[0].toInt()).arg(a[1].toInt() - 1).arg(a[2].toInt()).arg(a[3].toInt() - 1);
    }
    for (const MergedRange& m : sh.merges)
      ourMerges << QStringLiteral("%1-%2:%3-%4").arg(m.firstRow).arg(m.lastRow).arg(m.firstCol).arg(m.lastCol);
    EXPECT_EQ(ourMerges, refMerges);

    const QJsonObject rows = rs["rows"].toObject();
    // Only the rows and columns the dump lists are checked; ours may describe more without
    // failing.
    for (auto it = rows.begin(); it != rows.end(); ++it) {
      const QJsonArray a = it.value().toArray();
      const RowInfo ri = sh.rowInfo(it.key().toInt());
      SCOPED_TRACE(("row " + it.key()).toStdString());
      // Heights are compared in twips, as stored, not in pixels.
      EXPECT_EQ(ri.heightTwips, a[0].toInt());
      EXPECT_EQ(ri.hidden, a[1].toBool());
      EXPECT_EQ(ri.xf, a[2].toInt());
    }
    const QJsonObject cols = rs["cols"].toObject();
    for (auto it = cols.begin(); it != cols.end(); ++it) {
      const QJsonArray a = it.value().toArray();
      const ColInfo ci = sh.colInfo(it.key().toInt());
      SCOPED_TRACE(("column " + it.key()).toStdString());
      EXPECT_EQ(ci.width, a[0].toInt());
      EXPECT_EQ(ci.hidden, a[1].toBool());
      EXPECT_EQ(ci.xf, a[2].toInt());
    }
    QList<int> breaks;
    for (const QJsonValue& b : rs["hbreaks"].toArray()) breaks << b.toInt();
    // Lists compare element by element, so the breaks must also come in the same order.
    EXPECT_EQ(sh.horizontalPageBreaks, breaks);
  }

  const QJsonArray xfs = ref["xf"].toArray();
  // Formats are matched by position, so both tables must hold the same XF records in the same
  // order.
  ASSERT_EQ(static_cast<int>(wb.formats.size()), xfs.size());
  for (int i = 0; i < xfs.size(); ++i) {
    SCOPED_TRACE("xf " + std::to_string(i));
    const QJsonObject x = xfs[i].toObject();
    const CellFormat& f = wb.formats[static_cast<size_t>(i)];
    const Font* font = wb.font(f.fontIndex);
    // Every format's font index must resolve; the assert stops before a null font is dereferenced.
    ASSERT_NE(font, nullptr);
    const QJsonObject rf = x["font"].toObject();
    EXPECT_EQ(font->name, rf["name"].toString());
    EXPECT_EQ(font->heightTwips, rf["height"].toInt());
    EXPECT_EQ(font->bold, rf["bold"].toBool());
    EXPECT_EQ(font->italic, rf["italic"].toBool());
    EXPECT_EQ(font->underline, rf["underline"].toInt());
    EXPECT_EQ(font->strike, rf["strike"].toBool());
    EXPECT_EQ(colourJson(font->color), rf["colour"]);
    EXPECT_EQ(wb.numberFormat(f.formatIndex), x["format"].toString());
    EXPECT_EQ(static_cast<int>(f.hAlign), x["halign"].toInt());
    EXPECT_EQ(static_cast<int>(f.vAlign), x["valign"].toInt());
    EXPECT_EQ(f.wrap, x["wrap"].toBool());
    EXPECT_EQ(f.indent, x["indent"].toInt());
    const QJsonArray b = x["borders"].toArray(), bc = x["bcolours"].toArray();
    // Taken in the dump's side order, left, right, top, bottom, for both border styles and
    // colours.
    const Border* ours[4] = {&f.left, &f.right, &f.top, &f.bottom};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(ours[k]->style, b[k].toInt()) << "side " << k;
      EXPECT_EQ(colourJson(ours[k]->color), bc[k]) << "side " << k;
    }
    EXPECT_EQ(f.fillPattern, x["pattern"].toInt());
    EXPECT_EQ(colourJson(f.fillFore), x["fore"]);
  }
}

// Record types of a workbook stream, in order.
QList<int> recordTypes(const QString& file) {
  // Walks the raw Workbook stream as records, each headed by a little-endian 2-byte type and
  // 2-byte length, the next starting 4 + length bytes on; no compound file or no such stream gives
  // an empty list.
  const QByteArray data = qyvtest::readFile(file);
  CompoundFile cf;
  QByteArray s;
  if (!cf.open(data) || !cf.readStream(QStringLiteral("Workbook"), s)) return {};
  QList<int> types;
  // Stops once fewer than 4 bytes remain for a header; a length running past the end simply ends
  // the walk at the next check.
  for (qsizetype p = 0; p + 4 <= s.size();) {
    // Bytes are widened as unsigned, so values above 0x7F do not sign-extend into the type or
    // length.
    const int t = static_cast<unsigned char>(s[p]) | (static_cast<unsigned char>(s[p + 1]) << 8);
    const int l = static_cast<unsigned char>(s[p + 2]) | (static_cast<unsigned char>(s[p + 3]) << 8);
    types << t;
    p += 4 + l;
  }
  return types;
}

// Everything a reader keeps of the sheets' cells, as text.
QStringList cellDump(const Workbook& wb) {
  // One line per sheet with name, cell count, last row and last column, then one line per stored
  // cell with row, column, XF index and display text, so comparing two dumps compares every stored
  // cell.
  QStringList out;
  for (int s = 0; s < wb.sheets.size(); ++s) {
    const Sheet& sh = wb.sheets[s];
    out << QStringLiteral("sheet %1 %2 %3x%4").arg(sh.name).arg(sh.cellCount()).arg(sh.lastRow()).arg(sh.lastCol());
    // Only stored cells appear, in each row's own order, so empty rows add nothing.
    for (int r = 0; r <= sh.lastRow(); ++r)
      for (const Cell& c : sh.rowCells(r))
        out << QStringLiteral("%1,%2 xf%3 %4").arg(r).arg(c.col).arg(c.xf).arg(wb.cellText(s, r, c.col));
  }
  return out;
}

}  // namespace

TEST(XlsReader, AgreesWithIndependentReaderCellByCell) {
  // An empty folder means the writer scripts failed; stopping here avoids a cascade of
  // missing-file failures.
  ASSERT_FALSE(xlsfixtures::dir().isEmpty());
  // The fixture must hold the record kinds this comparison is meant to cover.
  const QList<int> types = recordTypes(xlsfixtures::path("forms.xls"));
  // indexOf gives -1 when the shared-string record is absent, which the next line catches; the
  // record right after it must be CONTINUE, so joining strings across records is really exercised.
  const int sst = static_cast<int>(types.indexOf(0x00FC));
  ASSERT_GE(sst, 0);
  EXPECT_EQ(types.value(sst + 1), 0x003C) << "shared strings continue in CONTINUE records";
  EXPECT_TRUE(types.contains(0x00BD)) << "MULRK";
  EXPECT_TRUE(types.contains(0x00BE)) << "MULBLANK";
  EXPECT_TRUE(types.contains(0x0092)) << "PALETTE";
  EXPECT_TRUE(types.contains(0x001B)) << "HORIZONTALPAGEBREAKS";
  compareWithIndependentReader(xlsfixtures::path("forms.xls"));
  compareWithIndependentReader(xlsfixtures::path("names.xls"));
}

TEST(XlsReader, ReadsTheFormThroughTheSheetObject) {
  TXLSFile x;
  ASSERT_TRUE(x.OpenFile(xlsfixtures::path("forms.xls"))) << x.GetLastError().toStdString();
  ASSERT_EQ(x.SheetCount(), 3);
  EXPECT_EQ(x.SheetName(1), QStringLiteral("2;Деятельность"));
  EXPECT_EQ(x.SheetName(2), QStringLiteral("3;Субсидии"));
  // Sheets, rows and columns are 1-based here: the groups marker sits in row 2, column 1, and a
  // fourth sheet is refused below.
  EXPECT_EQ(x.ActiveSheet(), 1);
  EXPECT_EQ(x.MaxRow(), 48);
  EXPECT_EQ(x.MaxCol(), 9);
  EXPECT_EQ(x.CellText(2, 1), QStringLiteral("#GROUPS_COUNT=1"));
  EXPECT_EQ(x.CellValue(7, 3).toDouble(), 602.0);
  EXPECT_EQ(x.CellText(7, 3), QStringLiteral("602"));  // a number gives its digits
  EXPECT_EQ(x.CellValue(43, 2).toInt(), 1);             // TRUE
  EXPECT_EQ(x.CellText(43, 4), QStringLiteral("#DIV/0!"));
  // A blank cell inside a merge may come back as an empty variant or an empty string; either
  // counts as empty.
  EXPECT_TRUE(x.CellValue(1, 2).isEmpty() || x.CellValue(1, 2).toString().isEmpty());  // merged blank
  // A row past the last one gives an empty value rather than an error.
  EXPECT_TRUE(x.CellValue(200, 1).isEmpty());
  // Display texts follow the cell's number format and the fixed separators.
  const QChar nb(0x00A0);
  // The separators are fixed: a no-break space between groups of thousands and a comma before the
  // decimals.
  EXPECT_EQ(x.CellDisplayText(41, 3), QStringLiteral("1") + nb + "234" + nb + "567,89");
  EXPECT_EQ(x.CellDisplayText(41, 4), QStringLiteral("-0,50"));
  EXPECT_EQ(x.CellDisplayText(43, 6), QStringLiteral("3,14159265358979"));

  // Colours: yellow through the default palette, a custom PALETTE entry.
  const CellFormat* yellow = x.Format(x.CellFormat(41, 3));
  ASSERT_NE(yellow, nullptr);
  EXPECT_EQ(yellow->background(), Color::fromRgb(255, 255, 0));
  const CellFormat* custom = x.Format(x.CellFormat(43, 1));
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->background(), Color::fromRgb(0x12, 0x34, 0x56));
  EXPECT_EQ(x.FormatFont(x.CellFormat(43, 1))->color, Color::fromRgb(0x12, 0x34, 0x56));
  // A cell with no fill gives an invalid colour, not a default one.
  EXPECT_FALSE(x.Format(x.CellFormat(2, 1))->background().isValid());

  // Indent through the cell's, the row's and the column's format.
  struct { int row, col, indent; } indents[] = {
      {7, 1, 2},   // own format, level 2
      {8, 1, 1},   // own format, level 1
      {45, 3, 3},  // no cell: the row's format
      {47, 9, 0},  // a cell of its own in that column: its own format wins
      {30, 9, 4},  // no cell, no row format: the column's
      {30, 8, 0},  // nothing at all: format 15
  };
  // CellFormatWithFallback takes the cell's own format first, then the row's or the column's, and
  // finally format 15 when there is none, as the cases show.
  for (const auto& c : indents)
    EXPECT_EQ(x.FormatIndent(x.CellFormatWithFallback(c.row, c.col)), c.indent) << c.row << "," << c.col;
  EXPECT_EQ(x.CellFormatWithFallback(30, 8), 15);

  // Sizes come back in the sheet's own units, not converted to pixels.
  EXPECT_EQ(x.RowHeight(1), 600);
  EXPECT_TRUE(x.RowHidden(44));
  EXPECT_FALSE(x.RowHidden(43));
  EXPECT_TRUE(x.ColumnHidden(7));
  EXPECT_EQ(x.ColumnWidth(1), 12000);

  // The second sheet: strings longer than one record, intact.
  ASSERT_TRUE(x.SetActiveSheet(2));
  const QString longRu = x.CellText(1, 1);
  // Length, start, end and repetition count together show that nothing was lost or doubled where
  // the string crosses from one record to the next.
  EXPECT_EQ(longRu.size(), 15 + 6000);
  EXPECT_TRUE(longRu.startsWith(QStringLiteral("Длинная строка абвгдежзий")));
  EXPECT_TRUE(longRu.endsWith(QStringLiteral("абвгдежзий")));
  EXPECT_EQ(longRu.count(QStringLiteral("абвгдежзий")), 600);
  EXPECT_EQ(x.CellText(2, 1).size(), 11 + 9000);
  EXPECT_EQ(x.CellText(402, 1), QStringLiteral("Показатель номер 401 с пояснением"));
  EXPECT_EQ(x.MaxRow(), 402);

  ASSERT_TRUE(x.SetActiveSheet(3));
  // An empty sheet reports 0 for both, just as a failed open does.
  EXPECT_EQ(x.MaxRow(), 0);
  EXPECT_EQ(x.MaxCol(), 0);
  // A sheet number past the last is refused and the active sheet stays where it was.
  EXPECT_FALSE(x.SetActiveSheet(4));
  EXPECT_EQ(x.ActiveSheet(), 3);
}

TEST(XlsReader, PageSetupAsTheWriterSetIt) {
  Workbook wb;
  ASSERT_TRUE(readWorkbookFile(xlsfixtures::path("forms.xls"), wb).ok());
  // setup.json in the fixture folder maps each sheet name to the page setup its sheet was given;
  // margins and fit sizes are checked only where that entry holds them.
  QFile f(xlsfixtures::path("setup.json"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject set = QJsonDocument::fromJson(f.readAll()).object();
  for (const QString& name : set.keys()) {
    SCOPED_TRACE(name.toStdString());
    // An unknown name gives a negative index, which the assert reports before the sheets are
    // indexed.
    const int i = wb.sheetIndex(name);
    ASSERT_GE(i, 0);
    const PageSetup& p = wb.sheets[i].pageSetup;
    const QJsonObject e = set[name].toObject();
    if (e.contains("left")) {
      EXPECT_DOUBLE_EQ(p.leftMargin, e["left"].toDouble());
      EXPECT_DOUBLE_EQ(p.rightMargin, e["right"].toDouble());
      EXPECT_DOUBLE_EQ(p.topMargin, e["top"].toDouble());
      EXPECT_DOUBLE_EQ(p.bottomMargin, e["bottom"].toDouble());
      EXPECT_DOUBLE_EQ(p.headerMargin, e["header"].toDouble());
      EXPECT_DOUBLE_EQ(p.footerMargin, e["footer"].toDouble());
    }
    EXPECT_EQ(p.portrait, e["portrait"].toBool());
    EXPECT_EQ(p.paperSize, e["paper"].toInt());
    EXPECT_EQ(p.scale, e["scale"].toInt());
    EXPECT_EQ(p.fitToPage, e["fit"].toBool());
    EXPECT_EQ(p.hCenter, e["hcenter"].toBool());
    if (e.contains("fitWidth")) {
      EXPECT_EQ(p.fitWidth, e["fitWidth"].toInt());
      EXPECT_EQ(p.fitHeight, e["fitHeight"].toInt());
    }
  }
}

TEST(XlsReader, DefinedNamesAndFormulaResults) {
  TXLSFile x;
  ASSERT_TRUE(x.OpenFile(xlsfixtures::path("names.xls"))) << x.GetLastError().toStdString();
  struct Expect { const char* name; int scope, sheet, top, left, bottom, right; } expected[] = {
      {"SRC", 0, 1, 2, 1, 10, 4},
      {"CELL1", 0, 2, 3, 2, 3, 2},
      {"LOCAL", 2, 2, 1, 1, 5, 1},
  };
  // NamedRange is indexed from 1, and names are looked up by their text here, so their order in
  // the file does not matter.
  ASSERT_EQ(x.NamedRangeCount(), 3);
  for (const Expect& e : expected) {
    bool found = false;
    for (int i = 1; i <= x.NamedRangeCount(); ++i) {
      const TXLSFile::TNamedRange n = x.NamedRange(i);
      if (n.Name != QLatin1String(e.name)) continue;
      found = true;
      SCOPED_TRACE(e.name);
      EXPECT_EQ(n.NameSheetIndex, e.scope);
      EXPECT_EQ(n.SheetIndex, e.sheet);
      EXPECT_EQ(n.Top, e.top);
      EXPECT_EQ(n.Left, e.left);
      EXPECT_EQ(n.Bottom, e.bottom);
      EXPECT_EQ(n.Right, e.right);
    }
    EXPECT_TRUE(found) << e.name;
  }
  // Cached results: a text from its STRING record, a number.
  EXPECT_EQ(x.CellValue(3, 1), Variant("abcd"));
  EXPECT_EQ(x.CellValue(4, 1), Variant(3.0));
  EXPECT_EQ(x.MaxRow(), 10);
  EXPECT_EQ(x.MaxCol(), 4);
}

TEST(XlsReader, DefinedNamesAsTheFormatDefinesThem) {
  TXLSFile x;
  ASSERT_TRUE(x.OpenFile(xlsfixtures::path("names3d.xls"))) << x.GetLastError().toStdString();
  struct Expect { const char* name; int sheet, lastSheet, top, left, bottom, right; } expected[] = {
      {"SPAN", 1, 3, 2, 1, 5, 3},        // the same area on sheets 1 to 3
      {"REL", 1, 1, 3, 2, 65534, 256},   // offsets -3..+2 rows, -1..+1 columns, seen from A1
      {"WRAP", 3, 3, 1, 2, 10, 2},       // one area inside a reference expression
      {"UNION", 0, 0, 0, 0, 0, 0},       // two areas: none
  };
  // Here the order is checked too: the i-th name must be the i-th expected entry.
  ASSERT_EQ(x.NamedRangeCount(), 4);
  for (int i = 1; i <= 4; ++i) {
    const TXLSFile::TNamedRange n = x.NamedRange(i);
    const Expect& e = expected[i - 1];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(n.Name, QLatin1String(e.name));
    EXPECT_EQ(n.SheetIndex, e.sheet);
    EXPECT_EQ(n.LastSheetIndex, e.lastSheet);
    EXPECT_EQ(n.Top, e.top);
    EXPECT_EQ(n.Left, e.left);
    EXPECT_EQ(n.Bottom, e.bottom);
    EXPECT_EQ(n.Right, e.right);
  }
  // names is zero-based while NamedRange is one-based, so names[1] is REL and names[0] is SPAN.
  EXPECT_TRUE(x.workbook().names[1].relative);
  EXPECT_FALSE(x.workbook().names[0].relative);
}

TEST(XlsReader, DatesOfThe1900SystemAroundItsMissingDay) {
  TXLSFile x;
  ASSERT_TRUE(x.OpenFile(xlsfixtures::path("dates.xls"))) << x.GetLastError().toStdString();
  // The expected texts run through day 0, the 29 February 1900 the 1900 system counts, and a later
  // date that must not be shifted by it; the times show that the fraction of a day is kept.
  const char* shown[] = {"00.01.1900", "01.01.1900", "02.01.1900", "28.02.1900", "29.02.1900",
                         "01.03.1900", "15.03.2023", "02.01.1900 18:00", "29.02.1900 12:00"};
  // CellDisplayText is 1-based, so serial r sits in sheet row r + 1.
  for (int r = 0; r < 9; ++r) EXPECT_EQ(x.CellDisplayText(r + 1, 1), QLatin1String(shown[r])) << "serial row " << r;
}

TEST(XlsReader, DamagedAndForeignFilesGiveAClearError) {
  const QString dir = qyvtest::freshDir("bad");
  // Written on the spot: text with no compound header, zero bytes, and the first 512 bytes of a
  // real workbook, which keep its header but none of its sectors.
  qyvtest::writeFile(dir + "/plain.xls", "this is not a workbook at all, just text\n");
  qyvtest::writeFile(dir + "/empty.xls", QByteArray());
  qyvtest::writeFile(dir + "/header-only.xls", qyvtest::readFile(xlsfixtures::path("forms.xls")).left(512));
  struct Case { QString file; ReadStatus status; const char* words; } cases[] = {
      {xlsfixtures::path("truncated.xls"), ReadStatus::Damaged, "поврежден"},
      {xlsfixtures::path("fatloop.xls"), ReadStatus::Damaged, "зациклена"},
      {xlsfixtures::path("biff5.xls"), ReadStatus::OldFormat, "Excel 5.0/95"},
      {xlsfixtures::path("overlap.xls"), ReadStatus::Damaged, "накладываются"},
      {xlsfixtures::path("encrypted.xls"), ReadStatus::Encrypted, "защищен паролем и не может быть прочитан"},
      {dir + "/plain.xls", ReadStatus::NotWorkbook, "не является книгой"},
      {dir + "/empty.xls", ReadStatus::NotWorkbook, "не является книгой"},
      {dir + "/header-only.xls", ReadStatus::Damaged, "поврежден"},
      {dir + "/missing.xls", ReadStatus::CannotOpen, "Не удалось открыть"},
      {dir, ReadStatus::CannotOpen, "Не удалось открыть"},  // a folder where a file is expected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    Workbook wb;
    const ReadResult r = readWorkbookFile(c.file, wb);
    EXPECT_EQ(r.status, c.status) << r.message.toStdString();
    // The message must carry the file's base name; for the folder case that is the folder's own
    // name.
    EXPECT_TRUE(r.message.contains(QFileInfo(c.file).fileName())) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.words))) << r.message.toStdString();
    // A failed read leaves the workbook with no sheets, so nothing half-read reaches callers.
    EXPECT_TRUE(wb.sheets.isEmpty());
    TXLSFile x;
    // TXLSFile must fail on the same files with the very same message and report an empty workbook
    // afterwards.
    EXPECT_FALSE(x.OpenFile(c.file));
    EXPECT_EQ(x.GetLastError(), r.message);
    EXPECT_EQ(x.SheetCount(), 0);
    EXPECT_EQ(x.MaxRow(), 0);
  }
}

namespace {
// What another program does to the file once it is mapped, before a byte
// of it is read.
std::function<void(const QString&)> gMeanwhile;
// The hook is set to this free function, which forwards to gMeanwhile, so each case swaps in its
// own change without touching the hook.
void meanwhile(const QString& path) { gMeanwhile(path); }
}  // namespace

TEST(XlsReader, AWorkbookCutShortOrChangedWhileReadIsRefusedWithItsName) {
  const QByteArray forms = qyvtest::readFile(xlsfixtures::path("forms.xls"));
  ASSERT_GT(forms.size(), 64 * 1024);
  const QString dir = qyvtest::freshDir("changing");
  const struct {
    const char* what;
    std::function<void(QFile&)> change;
  } cases[] = {
      {"cut to its header", [](QFile& f) { f.resize(512); }},
      {"cut to nothing", [](QFile& f) { f.resize(0); }},
      {"cut in the middle", [&](QFile& f) { f.resize(forms.size() / 2); }},
      {"written again as long", [&](QFile& f) { f.write(QByteArray(forms.size(), 'x')); }},
  };
  // The hook stays set for all cases and is cleared after the loop, so the final reads and later
  // tests see untouched files.
  MappedFile::afterMapping = meanwhile;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir + QStringLiteral("/forms.xls");
    qyvtest::writeFile(path, forms);
    // A fixed past modification time, so any write the hook makes leaves the file's time different
    // from the one it had when mapped.
    QFile(path).setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5)), QFileDevice::FileModificationTime);
    gMeanwhile = [&](const QString& p) {
      QFile f(p);
      // An ASSERT here returns only from the lambda; the file would then be read unchanged and the
      // status check below would fail.
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      c.change(f);
    };
    Workbook wb;
    const ReadResult r = readWorkbookFile(path, wb);
    EXPECT_EQ(r.status, ReadStatus::Changed) << r.message.toStdString();
    // The message names only the base name and is the same whether the file was cut or rewritten.
    EXPECT_EQ(r.message, QStringLiteral("Файл \"forms.xls\" изменился или стал недоступен во время чтения. "
                                        "Повторите операцию."));
    EXPECT_TRUE(wb.sheets.isEmpty());
    // The file is restored, but the hook is still set and changes it again during this open, so
    // the program's path must give the same refusal.
    qyvtest::writeFile(path, forms);
    TXLSFile x;  // as the program opens it
    EXPECT_FALSE(x.OpenFile(path));
    EXPECT_EQ(x.GetLastError(), r.message);
  }
  MappedFile::afterMapping = nullptr;
  // Left alone, the same file reads whole.
  qyvtest::writeFile(dir + QStringLiteral("/forms.xls"), forms);
  // One read goes through the mapped file, the other through the bytes in memory; their dumps must
  // match line for line.
  Workbook again, whole;
  ASSERT_TRUE(readWorkbookFile(dir + QStringLiteral("/forms.xls"), again).ok());
  ASSERT_TRUE(readWorkbookData(forms, QStringLiteral("forms.xls"), whole).ok());
  EXPECT_EQ(cellDump(again), cellDump(whole));
}

TEST(XlsReader, ScatteredStreamsAndCellsOutOfOrder) {
  Workbook forms;
  ASSERT_TRUE(readWorkbookFile(xlsfixtures::path("forms.xls"), forms).ok());
  const QStringList expected = cellDump(forms);
  // Over 1000 dump lines makes the layout comparison below cover a substantial workbook.
  EXPECT_GT(expected.size(), 1000);
  // The streams in one run of sectors, in two runs (records across their
  // seam), in runs of one sector: read where they lie in the file or the
  // memory, or gathered first, the same bytes and the same cells.
  const struct {
    const char* file;
    size_t pieces;  // 0: gathered into a copy
  } layouts[] = {{"forms.xls", 1}, {"halves.xls", 2}, {"shuffled.xls", 0}};
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.file);
    const QByteArray data = qyvtest::readFile(xlsfixtures::path(l.file));
    CompoundFile cf;
    QByteArray copied, copy;
    std::vector<CompoundFile::Piece> pieces;
    ASSERT_TRUE(cf.open(data));
    ASSERT_TRUE(cf.readStream(QStringLiteral("Workbook"), copied));
    // copy is passed alongside pieces and lives until the end of the loop body, so a piece that
    // does not point into data stays valid while it is joined.
    ASSERT_TRUE(cf.streamPieces(QStringLiteral("Workbook"), 64, pieces, copy));
    QByteArray joined;
    for (const CompoundFile::Piece& p : pieces) {
      // A piece lies inside data exactly when the layout is read in place; for the gathered layout
      // none may.
      EXPECT_EQ(l.pieces > 0, p.data >= data.constData() && p.data < data.constData() + data.size());
      joined.append(p.data, p.size);
    }
    // A gathered stream still comes back as one piece, hence the max with 1.
    EXPECT_EQ(pieces.size(), std::max<size_t>(l.pieces, 1));
    // However the stream is split, its pieces joined must equal readStream's own copy byte for
    // byte.
    EXPECT_TRUE(joined == copied);
    Workbook fromFile, inMemory;
    const ReadResult r = readWorkbookFile(xlsfixtures::path(l.file), fromFile);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    ASSERT_TRUE(readWorkbookData(data, "s.xls", inMemory).ok());
    EXPECT_EQ(cellDump(fromFile), expected);
    EXPECT_EQ(cellDump(inMemory), expected);
    // The dump leaves out merges, so the first sheet's merges are compared directly.
    EXPECT_EQ(fromFile.sheets[0].merges, forms.sheets[0].merges);
  }

  // Cells stand in row and column order; of two cells of one place the later one.
  Workbook wb;
  ASSERT_TRUE(readWorkbookFile(xlsfixtures::path("unordered.xls"), wb).ok());
  // The sheet line reads name S, 4 cells, last row 5, last column 3; row 0 lists column 0 before
  // column 1.
  EXPECT_EQ(cellDump(wb), (QStringList{"sheet S 4 5x3", "0,0 xf0 2", "0,1 xf0 5", "2,3 xf0 4", "5,0 xf0 3"}));
}

TEST(XlsReader, MutatedFilesNeverCrash) {
  const QByteArray good = qyvtest::readFile(xlsfixtures::path("forms.xls"));
  ASSERT_FALSE(good.isEmpty());
  quint32 seed = 12345;
  // A fixed seed and a linear congruential step make every run mutate the file alike, so a failing
  // case is found again by its index; the low 8 bits are dropped.
  auto next = [&seed] { seed = seed * 1103515245u + 12345u; return seed >> 8; };
  int failures = 0;
  for (int i = 0; i < 300; ++i) {
    QByteArray d = good;
    // 1 to 8 bytes are overwritten at random offsets with random values; every third case is also
    // cut to a random length, which may be zero.
    const int flips = 1 + static_cast<int>(next() % 8);
    for (int k = 0; k < flips; ++k) d[static_cast<qsizetype>(next() % d.size())] = static_cast<char>(next());
    if (i % 3 == 0) d.truncate(static_cast<qsizetype>(next() % d.size()));
    Workbook wb;
    const ReadResult r = readWorkbookData(d, QStringLiteral("m.xls"), wb);
    // For i = 0, 10, 20 and so on, status, message and every stored cell must be the same
    // whichever way the bytes arrive.
    if (i % 10 == 0) {  // the file is read by another path: it must come to the same
      const QString file = qyvtest::freshDir("m") + "/m.xls";
      ASSERT_TRUE(qyvtest::writeFile(file, d));
      Workbook fromFile;
      const ReadResult rf = readWorkbookFile(file, fromFile);
      EXPECT_EQ(rf.status, r.status) << i;
      EXPECT_EQ(rf.message, r.message) << i;
      EXPECT_EQ(cellDump(fromFile), cellDump(wb)) << i;
    }
    if (!r.ok()) {
      ++failures;
      // The message carries the name given to readWorkbookData, since there is no real path.
      EXPECT_TRUE(r.message.contains(QLatin1String("m.xls")));
    } else {
      for (int s = 0; s < wb.sheets.size(); ++s)  // what was read is consistent
        for (int row = 0; row <= wb.sheets[s].lastRow(); ++row) (void)wb.cellText(s, row, 0);
    }
  }
  // At least one mutation must be refused; otherwise the changed bytes never reached anything the
  // reader checks.
  EXPECT_GT(failures, 0);
}
