// Writing workbooks: a grid to a new workbook and as a sheet put into an
// existing one, read back by the independent reader and by our own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>


#include "TestSupport.h"
#include "XlsFixtures.h"
#include "platform/grid/AdvGridExcelIO.h"
#include "platform/xls/BiffReader.h"
#include "platform/xls/CompoundFile.h"
#include "platform/xls/BiffWriter.h"
#include "platform/xls/Formula.h"
#include "platform/xls/WorkbookFile.h"
#include "platform/xls/XLSFile.h"

using namespace qyv;

namespace {

const QChar kNbsp(0x00A0);

// A report-like grid: a merged title, a bold bordered head, names, number
// cells in the grid's format, codes and texts that only look like numbers
// or formulas.
void fillGrid(TAdvStringGrid& g) {
  g.SetColCount(5);
  g.SetRowCount(8);
  g.DefaultRowHeight = 17;
  g.SetCells(0, 0, QStringLiteral("Отчет об исполнении"));
  g.MergeCells(0, 0, 5, 1);
  TCellProperties& title = g.GetCellProperties(0, 0);
  title.Bold = true;
  title.FontName = QStringLiteral("Times New Roman");
  title.FontSize = 14;
  title.Alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  g.SetRowHeights(0, 40);
  const char* heads[] = {"Наименование", "Код", "Сумма", "Счет", "Прочее"};
  for (int c = 0; c < 5; ++c) {
    g.SetCells(c, 1, QString::fromUtf8(heads[c]));
    TCellProperties& p = g.GetCellProperties(c, 1);
    p.Bold = true;
    p.WordWrap = true;
    p.Left = p.Right = p.Top = p.Bottom = TCellBorder{1, QColor()};
    p.Bottom = TCellBorder{2, QColor(255, 0, 0)};
  }
  g.SetCells(0, 2, QStringLiteral("строка"));
  g.SetCells(1, 2, QStringLiteral("010"));                         // a line code: text
  g.SetCells(2, 2, QStringLiteral("1") + kNbsp + "234,50");       // grouped, two decimals
  g.SetCells(3, 2, QStringLiteral("030404000"));                   // an account: text
  g.SetCells(4, 2, QStringLiteral("=SUM(C3:C4)"));                 // data, not a formula
  g.SetCells(2, 3, QStringLiteral("-0,50"));
  g.SetCells(3, 3, QStringLiteral("602"));                         // a number cell without decimals
  g.SetCells(4, 3, QStringLiteral("1e5"));
  g.SetCells(1, 3, QStringLiteral("71011301990010000130"));        // a budget classification code
  g.SetCells(1, 4, QStringLiteral("нет"));                         // a number cell that shows no number
  for (auto [c, r] : {std::pair{2, 2}, {2, 3}, {3, 3}, {4, 3}, {1, 4}}) g.SetNumberCell(c, r, true);
  g.GetCellProperties(2, 2).BrushColor = QColor(255, 255, 0);
  g.GetCellProperties(2, 3).BrushColor = QColor(0x12, 0x34, 0x56);  // no palette colour
  g.GetCellProperties(2, 3).FontColor = QColor(0xFF, 0xFF, 0xFF);
  g.GetCellProperties(0, 4).Italic = true;  // a styled empty cell
  g.SetRowHeights(5, 0);                    // hidden
  g.SetCells(0, 5, QStringLiteral("скрыто"));
  g.SetColWidths(0, 280);
  g.SetColWidths(4, 0);
  g.PrintSettings.Landscape = true;
  g.PrintSettings.PageBreaks = {6};
}

QJsonArray cellOf(const QJsonObject& sheet, int row, int col) {
  for (const QJsonValue& v : sheet["cells"].toArray()) {
    const QJsonArray c = v.toArray();
    if (c[0].toInt() == row && c[1].toInt() == col) return c;
  }
  return {};
}

// The Workbook stream of a file, empty when it has none.
QByteArray workbookStream(const QString& file) {
  const QByteArray data = qyvtest::readFile(file);
  xls::CompoundFile cf;
  QByteArray s;
  if (!cf.open(data) || !cf.readStream(QStringLiteral("Workbook"), s)) return {};
  return s;
}

// Every other stream of a file by name (in whatever storage it lies), with
// the storages it holds.
struct OtherStreams {
  QMap<QString, QByteArray> streams;
  QStringList storages;
  bool operator==(const OtherStreams&) const = default;
};
OtherStreams otherStreams(const QString& file) {
  const QByteArray data = qyvtest::readFile(file);
  xls::CompoundFile cf;
  OtherStreams out;
  if (!cf.open(data)) return out;
  for (size_t i = 0; i < cf.entries().size(); ++i) {
    const auto& e = cf.entries()[i];
    if (e.type == 1) out.storages << e.name;
    if (e.type != 2 || e.name == QLatin1String("Workbook")) continue;
    QByteArray b;
    if (!cf.readStream(static_cast<int>(i), b)) b = "unreadable";
    out.streams.insert(e.name, b);
  }
  return out;
}

// The sheet parts of a workbook stream by sheet name, with the selection
// flags of their windows taken out.
QMap<QString, QByteArray> sheetParts(const QString& file) {
  const QByteArray s = workbookStream(file);
  if (s.isEmpty()) return {};
  auto u16 = [&](qsizetype p) { return static_cast<unsigned char>(s[p]) | (static_cast<unsigned char>(s[p + 1]) << 8); };
  QList<QPair<QString, qsizetype>> bounds;
  qsizetype p = 0;
  for (; p + 4 <= s.size(); p += 4 + u16(p + 2)) {
    if (u16(p) == 0x0085) {
      const int n = static_cast<unsigned char>(s[p + 10]);
      const bool high = s[p + 11] & 1;
      QString name;
      for (int i = 0; i < n; ++i) name += high ? QChar(u16(p + 12 + 2 * i)) : QChar(static_cast<unsigned char>(s[p + 12 + i]));
      const qsizetype pos = u16(p + 4) | (u16(p + 6) << 16);
      bounds.append({name, pos});
    }
    if (u16(p) == 0x000A) break;
  }
  QMap<QString, QByteArray> out;
  for (const auto& [name, pos] : bounds) {
    QByteArray part;
    for (qsizetype q = pos; q + 4 <= s.size(); q += 4 + u16(q + 2)) {
      QByteArray rec = s.mid(q, 4 + u16(q + 2));
      if (u16(q) == 0x023E) rec[5] = static_cast<char>(rec[5] & ~0x06);
      part += rec;
      if (u16(q) == 0x000A) break;
    }
    out[name] = part;
  }
  return out;
}

}  // namespace

TEST(XlsWrite, GridToANewWorkbookAsTheIndependentReaderSeesIt) {
  TAdvStringGrid g;
  fillGrid(g);
  const QString file = qyvtest::freshDir("w") + "/report.xls";
  TAdvGridExcelIO io;
  io.AdvStringGrid = &g;
  ASSERT_TRUE(io.XLSExport(file, QStringLiteral("Отчет (01 Бюджетное)"))) << io.GetLastError().toStdString();

  const QJsonObject ref = xlsfixtures::independentDump(file);
  const QJsonArray sheets = ref["sheets"].toArray();
  ASSERT_EQ(sheets.size(), 1);
  const QJsonObject sh = sheets[0].toObject();
  EXPECT_EQ(sh["name"].toString(), QStringLiteral("Отчет (01 Бюджетное)"));
  struct { int row, col; const char* kind; QJsonValue value; } cells[] = {
      {0, 0, "text", QStringLiteral("Отчет об исполнении")},
      {1, 1, "text", QStringLiteral("Код")},
      {2, 1, "text", QStringLiteral("010")},
      {2, 2, "number", 1234.5},
      {2, 3, "text", QStringLiteral("030404000")},
      {2, 4, "text", QStringLiteral("=SUM(C3:C4)")},
      {3, 2, "number", -0.5},
      {3, 3, "number", 602},
      {3, 4, "text", QStringLiteral("1e5")},
      {3, 1, "text", QStringLiteral("71011301990010000130")},
      {4, 1, "text", QStringLiteral("нет")},
      {4, 0, "blank", QJsonValue()},
      {5, 0, "text", QStringLiteral("скрыто")},
  };
  const QJsonArray xfs = ref["xf"].toArray();
  for (const auto& c : cells) {
    SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.row).arg(c.col).toStdString());
    const QJsonArray got = cellOf(sh, c.row, c.col);
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got[2].toString(), QLatin1String(c.kind));
    if (!c.value.isNull()) {
      EXPECT_EQ(got[3], c.value);
    }
  }
  auto xfOf = [&](int row, int col) { return xfs[cellOf(sh, row, col)[4].toInt()].toObject(); };
  EXPECT_EQ(xfOf(2, 2)["format"].toString(), QStringLiteral("#,##0.00"));
  EXPECT_EQ(xfOf(3, 2)["format"].toString(), QStringLiteral("0.00"));
  EXPECT_EQ(xfOf(3, 3)["format"].toString(), QStringLiteral("General"));
  EXPECT_EQ(xfOf(2, 2)["fore"], (QJsonArray{255, 255, 0}));
  EXPECT_EQ(xfOf(2, 2)["pattern"].toInt(), 1);
  EXPECT_EQ(xfOf(3, 2)["fore"], (QJsonArray{0x12, 0x34, 0x56}));
  EXPECT_EQ(xfOf(3, 2)["font"].toObject()["colour"], (QJsonArray{255, 255, 255}));
  const QJsonObject title = xfOf(0, 0);
  EXPECT_EQ(title["font"].toObject()["name"].toString(), QStringLiteral("Times New Roman"));
  EXPECT_EQ(title["font"].toObject()["height"].toInt(), 280);
  EXPECT_TRUE(title["font"].toObject()["bold"].toBool());
  EXPECT_EQ(title["halign"].toInt(), 2);
  EXPECT_EQ(title["valign"].toInt(), 1);
  const QJsonObject head = xfOf(1, 0);
  EXPECT_TRUE(head["wrap"].toBool());
  EXPECT_EQ(head["borders"], (QJsonArray{1, 1, 1, 2}));
  EXPECT_EQ(head["bcolours"].toArray()[3], (QJsonArray{255, 0, 0}));
  EXPECT_TRUE(xfOf(4, 0)["font"].toObject()["italic"].toBool());
  EXPECT_EQ(sh["merged"].toArray(), (QJsonArray{QJsonArray{0, 1, 0, 5}}));
  EXPECT_EQ(sh["rows"].toObject()["0"].toArray()[0].toInt(), 600);
  EXPECT_TRUE(sh["rows"].toObject()["5"].toArray()[1].toBool());
  EXPECT_EQ(sh["cols"].toObject()["0"].toArray()[0].toInt(), 10240);
  EXPECT_TRUE(sh["cols"].toObject()["4"].toArray()[1].toBool());
  EXPECT_EQ(sh["hbreaks"].toArray(), (QJsonArray{6}));

  // Our reader and the grid import give the grid back.
  TAdvStringGrid back;
  io.AdvStringGrid = &back;
  ASSERT_TRUE(io.XLSImport(file)) << io.GetLastError().toStdString();
  EXPECT_EQ(back.RowCount(), 6);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(back.Cells(c, r), g.Cells(c, r)) << r << "," << c;
  EXPECT_EQ(back.MergedCells(), g.MergedCells());
  EXPECT_EQ(back.CellProperties(2, 3).BrushColor, QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(back.RowHeights(0), 40);
  EXPECT_EQ(back.RowHeights(5), 0);
  EXPECT_TRUE(back.PrintSettings.Landscape);
}

TEST(XlsWrite, SheetPutIntoAWorkbookKeepsItsOtherSheetsAndStreams) {
  const QString dir = qyvtest::freshDir("a");
  struct Case { const char* fixture; QString path; } cases[] = {
      {"forms.xls", xlsfixtures::path("forms.xls")},
      {"farcell.xls", QStringLiteral(QYV_FIXTURE_DIR "/farcell.xls")},  // LibreOffice: more streams
      {"pivot.xls", QStringLiteral(QYV_FIXTURE_DIR "/pivot.xls")},  // LibreOffice: a pivot cache in a storage
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const QString file = dir + "/" + c.fixture;
    ASSERT_TRUE(QFile::copy(c.path, file));
    const QMap<QString, QByteArray> before = sheetParts(file);
    const OtherStreams streams = otherStreams(file);

    TAdvStringGrid g;
    fillGrid(g);
    TAdvGridExcelIO io;
    io.AdvStringGrid = &g;
    const QString longName = QStringLiteral("Сведения об исполнении: бюджета [2024]?");  // 40 characters
    ASSERT_TRUE(io.XLSExport(file, longName)) << io.GetLastError().toStdString();
    const QString cut = QStringLiteral("Сведения об исполнении_ бюджета");
    EXPECT_EQ(cut.size(), 31);

    const QMap<QString, QByteArray> after = sheetParts(file);
    ASSERT_EQ(after.size(), before.size() + 1);
    for (auto it = before.begin(); it != before.end(); ++it) EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    ASSERT_TRUE(after.contains(cut));

    EXPECT_TRUE(otherStreams(file) == streams) << "every other stream as it was";

    // xlrd reads the whole workbook (it takes long over a far cell: the first fixture only).
    if (c.path == cases[0].path) {
      const QJsonObject ref = xlsfixtures::independentDump(file);
      const QJsonArray sheets = ref["sheets"].toArray();
      ASSERT_EQ(sheets.size(), before.size() + 1);
      const QJsonObject last = sheets.last().toObject();
      EXPECT_EQ(last["name"].toString(), cut);
      EXPECT_EQ(cellOf(last, 2, 2)[3].toDouble(), 1234.5);
      EXPECT_EQ(sheets[0].toObject()["cells"], xlsfixtures::independentDump(c.path)["sheets"].toArray()[0].toObject()["cells"]);
    }
    TXLSFile x;
    ASSERT_TRUE(x.OpenFile(file)) << x.GetLastError().toStdString();
    EXPECT_EQ(x.SheetName(x.SheetCount()), cut);

    // The same name again replaces that sheet where it stands.
    g.SetCells(0, 2, QStringLiteral("другая строка"));
    ASSERT_TRUE(io.XLSExport(file, cut.toUpper())) << io.GetLastError().toStdString();
    const QMap<QString, QByteArray> again = sheetParts(file);
    EXPECT_EQ(again.size(), after.size());
    for (auto it = before.begin(); it != before.end(); ++it) EXPECT_EQ(again.value(it.key()), it.value());
    ASSERT_TRUE(x.OpenFile(file));
    ASSERT_TRUE(x.SetActiveSheet(x.SheetCount()));
    EXPECT_EQ(x.CellText(3, 1), QStringLiteral("другая строка"));
  }
}

TEST(XlsWrite, AWorkbookThatCannotBeWrittenStaysAsItWas) {
  const QString dir = qyvtest::freshDir("f");
  TAdvStringGrid g;
  fillGrid(g);
  TAdvGridExcelIO io;
  io.AdvStringGrid = &g;

  const QString readOnly = dir + "/readonly.xls";
  ASSERT_TRUE(QFile::copy(xlsfixtures::path("forms.xls"), readOnly));
  QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadUser);
  const QByteArray before = qyvtest::readFile(readOnly);
  const QString folder = dir + "/folder.xls";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString damaged = dir + "/damaged.xls";
  ASSERT_TRUE(qyvtest::writeFile(damaged, before.left(before.size() / 2)));
  struct { QString file; const char* words; } cases[] = {
      {readOnly, "только для чтения"},
      {folder, "папка"},
      {dir + "/missing/new.xls", "нет папки"},
      {damaged, "поврежден"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    EXPECT_FALSE(io.XLSExport(c.file, QStringLiteral("Лист")));
    EXPECT_TRUE(io.GetLastError().contains(QFileInfo(c.file).fileName())) << io.GetLastError().toStdString();
    EXPECT_TRUE(io.GetLastError().contains(QString::fromUtf8(c.words))) << io.GetLastError().toStdString();
  }
  EXPECT_EQ(qyvtest::readFile(readOnly), before);
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
}

TEST(XlsWrite, FormulaTokensEqualTheIndependentWriters) {
  const QStringList formulas = {
      "A1", "$A$1", "A$1", "$B2", "A1+B2", "1+2*3", "(A1+B1)/2", "A1*B1-C1/D1", "3-2-1", "2^3^2", "-A1", "2*-3",
      "-(A1)", "A1%", "A1^2", "1.5", "70000", "0.001", "65535", "TRUE", "\"ab\"&\"cd\"", "A1&\"\"",
      "A1=\"x\"", "A1<>B1", "A1<=B1", "A1>=2", "A1<B1", "SUM(A1:B3)", "SUM(A1)", "SUM(A1,B1,C1)",
      "SUM(A1:B2)+1", "MAX(A1:A10)-MIN(A1:A10)", "AVERAGE(A1:C1)", "ROUND(C5,2)", "ROUND(SUM(A1:A3),2)",
      "ABS(A1)", "NOT(A1)", "AND(A1>0,B1<1)", "LEFT(A1,3)", "TODAY()", "INDEX(A1:B2,1,1)",
      "IF(A1>0,1,2)", "IF(A1,\"да\",\"нет\")", "IF(A1>0,SUM(B1:B9),-1)", "SUMIF(A1:A5,\">0\",B1:B5)",
      "COUNTIF(A1:A9,A1)", "VLOOKUP(A1,B1:C9,2,FALSE)", "Other!A1", "Other!A1:B2", "SUM(Other!A1:B2)",
      "CONCATENATE(\"Итого: \",A1)", "ROUNDUP(A1/3,0)+MOD(B1,2)", "IV65536-A1", "SUM(C10:E10)*100/F10",
  };
  QByteArray in = formulas.join('\n').toUtf8() + '\n';
  QByteArray out;
  const QString input = qyvtest::freshDir("f") + "/formulas.txt";
  ASSERT_TRUE(qyvtest::writeFile(input, in));
  ASSERT_EQ(qyvtest::runProgram(QStringLiteral("/bin/sh"),
                                {"-c", QStringLiteral("/usr/bin/python3 %1 < %2").arg(QStringLiteral(QYV_SOURCE_DIR "/tests/xls/xlwt_tokens.py"), input)},
                                &out),
            0)
      << out.toStdString();
  const QList<QByteArray> expected = out.trimmed().split('\n');
  ASSERT_EQ(expected.size(), formulas.size());
  const xls::SheetRefIndex sheets = [](const QString& name) { return name == QLatin1String("Other") ? 0 : -1; };
  for (int i = 0; i < formulas.size(); ++i) {
    QString error;
    const QByteArray tokens = xls::compileFormula("=" + formulas[i], sheets, &error);
    EXPECT_EQ(tokens.toHex(), expected[i].trimmed()) << formulas[i].toStdString() << " " << error.toStdString();
  }

  // What cannot be compiled says why.
  struct { const char* text; const char* words; } bad[] = {
      {"=SUM(A1", "или \")\""}, {"=NOSUCH(1)", "неизвестная функция NOSUCH"}, {"=Missing!A1", "нет листа"},
      {"=A0", "ссылка"}, {"=ROUND(1)", "число аргументов"}, {"=1+", "обрывается"}, {"=\"abc", "кавычки"},
  };
  for (const auto& b : bad) {
    QString error;
    EXPECT_TRUE(xls::compileFormula(QString::fromUtf8(b.text), sheets, &error).isEmpty()) << b.text;
    EXPECT_TRUE(error.contains(QString::fromUtf8(b.words))) << b.text << ": " << error.toStdString();
  }
}

namespace {

// The records of a workbook stream's sheet part that the writer does not
// handle itself, in order (drawings, notes, objects and the like).
QList<QByteArray> foreignRecords(const QString& file, int sheet) {
  const QByteArray s = workbookStream(file);
  if (s.isEmpty()) return {};
  auto u16 = [&](qsizetype p) { return static_cast<unsigned char>(s[p]) | (static_cast<unsigned char>(s[p + 1]) << 8); };
  QList<qsizetype> bounds;
  for (qsizetype p = 0; p + 4 <= s.size(); p += 4 + u16(p + 2)) {
    if (u16(p) == 0x0085) bounds << (u16(p + 4) | (u16(p + 6) << 16));
    if (u16(p) == 0x000A) break;
  }
  static const QSet<int> handled = {0x0006, 0x0207, 0x04BC, 0x0221, 0x0236, 0x0203, 0x027E, 0x00FD, 0x0204, 0x00D6,
                                    0x0201, 0x0205, 0x00BD, 0x00BE, 0x0208, 0x00D7, 0x020B, 0x0200, 0x00E5, 0x001B,
                                    0x023E};
  QList<QByteArray> out;
  for (qsizetype q = bounds.value(sheet); q + 4 <= s.size(); q += 4 + u16(q + 2)) {
    if (!handled.contains(u16(q))) out << s.mid(q, 4 + u16(q + 2));
    if (u16(q) == 0x000A) break;
  }
  return out;
}

}  // namespace

TEST(XlsWrite, TemplateEditedWithEverythingElseKept) {
  // names.xls: sheets Data and Other, the names SRC (Data!A2:D10), CELL1 and
  // LOCAL, formulas, a merge over A8:B9, a page break before row 7, a note
  // with its drawing records, and a summary stream.
  const QString dir = qyvtest::freshDir("t");
  const QString file = dir + "/s_template.xls";
  const QString out = dir + "/filled.xls";
  ASSERT_TRUE(QFile::copy(xlsfixtures::path("names.xls"), file));
  const QMap<QString, QByteArray> before = sheetParts(file);
  const QList<QByteArray> drawings = foreignRecords(file, 0);
  ASSERT_GE(drawings.size(), 8);

  TXLSFile x;
  ASSERT_TRUE(x.OpenFile(file)) << x.GetLastError().toStdString();
  const int headXf = x.CellFormat(1, 1);
  ASSERT_TRUE(x.SetCellValue(1, 1, Variant(QStringLiteral("заголовок"))));  // an existing cell keeps its format
  ASSERT_TRUE(x.SetCellValue(12, 2, Variant(12.5)));
  ASSERT_TRUE(x.SetCellValue(12, 3, Variant(QStringLiteral("=A1"))));       // data: a text
  ASSERT_TRUE(x.SetCellFormula(12, 4, QStringLiteral("=SUM(D2:D11)+Other!B3")));
  EXPECT_FALSE(x.SetCellFormula(13, 1, QStringLiteral("=NOSUCH(1)")));
  EXPECT_TRUE(x.GetLastError().contains(QStringLiteral("NOSUCH")));
  ASSERT_TRUE(x.DeleteRows(3, 2));  // "abcd" and 3 go; everything below moves up two rows
  EXPECT_EQ(x.CellText(3, 2), QStringLiteral("below"));
  EXPECT_EQ(x.CellValue(10, 2).toDouble(), 12.5);
  EXPECT_EQ(x.MaxRow(), 10);
  ASSERT_EQ(x.NamedRange(1).Name, QStringLiteral("SRC"));
  EXPECT_EQ(x.NamedRange(1).Bottom, 8);
  ASSERT_TRUE(x.SetNamedRange(1, 1, 1, x.MaxRow(), x.MaxCol()));
  ASSERT_TRUE(x.SetSelectedSheet(2));
  ASSERT_TRUE(x.SaveToFile(out)) << x.GetLastError().toStdString();

  // The independent reader sees the values, the moved merge and break, the formula.
  const QJsonObject ref = xlsfixtures::independentDump(out);
  const QJsonObject data = ref["sheets"].toArray()[0].toObject();
  EXPECT_EQ(cellOf(data, 0, 0)[3].toString(), QStringLiteral("заголовок"));
  EXPECT_EQ(cellOf(data, 0, 0)[4].toInt(), headXf);
  EXPECT_EQ(cellOf(data, 2, 1)[3].toString(), QStringLiteral("below"));
  EXPECT_EQ(cellOf(data, 9, 1)[3].toDouble(), 12.5);
  EXPECT_EQ(cellOf(data, 9, 2)[3].toString(), QStringLiteral("=A1"));
  EXPECT_EQ(cellOf(data, 7, 3)[3].toDouble(), 42.0);
  EXPECT_EQ(data["merged"].toArray(), (QJsonArray{QJsonArray{5, 7, 0, 2}}));
  EXPECT_EQ(data["hbreaks"].toArray(), (QJsonArray{4}));
  EXPECT_TRUE(cellOf(data, 2, 3).isEmpty() || cellOf(data, 2, 3)[2].toString() == QLatin1String("blank"));

  TXLSFile y;
  ASSERT_TRUE(y.OpenFile(out)) << y.GetLastError().toStdString();
  EXPECT_EQ(y.SelectedSheet(), 2);
  const TXLSFile::TNamedRange src = y.NamedRange(1);
  EXPECT_EQ(src.SheetIndex, 1);
  EXPECT_EQ(src.Top, 1);
  EXPECT_EQ(src.Bottom, 10);
  EXPECT_EQ(src.Right, 4);
  EXPECT_EQ(y.NamedRange(2).Name, QStringLiteral("CELL1"));
  EXPECT_EQ(y.NamedRange(2).Top, 3);  // on the other sheet: not moved
  // The formulas: the written one compiled, the kept ones moved with their references.
  const xls::Workbook& wb = y.workbook();
  const xls::Cell* sum = wb.sheets[0].cell(9, 3);
  ASSERT_NE(sum, nullptr);
  EXPECT_TRUE(sum->formula);
  const xls::Cell* kept = wb.sheets[0].cell(3, 2);  // "=B5&\"!\"" from row 6, now on row 4
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->formula);

  // The untouched sheet, the note's records and the summary stream as they were.
  const QMap<QString, QByteArray> after = sheetParts(out);
  EXPECT_EQ(after.value(QStringLiteral("Other")), before.value(QStringLiteral("Other")));
  EXPECT_EQ(foreignRecords(out, 0), drawings);
  const OtherStreams streams = otherStreams(file);
  EXPECT_GE(streams.streams.size(), 1);
  EXPECT_TRUE(otherStreams(out) == streams);

  // A template changed on disk after it was opened is not written over.
  TXLSFile z;
  ASSERT_TRUE(z.OpenFile(file));
  ASSERT_TRUE(z.SetCellValue(1, 1, Variant(1.0)));
  ASSERT_TRUE(qyvtest::writeFile(file, qyvtest::readFile(out)));
  EXPECT_FALSE(z.SaveToFile(file));
  EXPECT_TRUE(z.GetLastError().contains(QStringLiteral("изменен"))) << z.GetLastError().toStdString();
}

TEST(XlsWrite, NewWorkbookOfValues) {
  TXLSFile x;
  ASSERT_TRUE(x.NewFile(QStringLiteral("Расшифровка")));
  ASSERT_TRUE(x.SetCellValue(1, 1, Variant(QStringLiteral("Код"))));
  ASSERT_TRUE(x.SetCellValue(2, 1, Variant(QStringLiteral("0101000000000000"))));
  ASSERT_TRUE(x.SetCellValue(2, 2, Variant(1234.5)));
  ASSERT_TRUE(x.SetCellFormula(3, 2, QStringLiteral("=SUM(B2:B2)")));
  EXPECT_FALSE(x.SetCellValue(0, 1, Variant(1.0)));
  const QString file = qyvtest::freshDir("n") + "/ras.xls";
  ASSERT_TRUE(x.SaveToFile(file)) << x.GetLastError().toStdString();
  const QJsonArray sheets = xlsfixtures::independentDump(file)["sheets"].toArray();
  ASSERT_EQ(sheets.size(), 1);
  const QJsonObject sh = sheets[0].toObject();
  EXPECT_EQ(sh["name"].toString(), QStringLiteral("Расшифровка"));
  EXPECT_EQ(cellOf(sh, 1, 0)[3].toString(), QStringLiteral("0101000000000000"));
  EXPECT_EQ(cellOf(sh, 1, 1)[3].toDouble(), 1234.5);
  EXPECT_EQ(cellOf(sh, 2, 1)[2].toString(), QStringLiteral("number"));
}

namespace {

// The records of a workbook stream's global part, without those an edit of
// cells, names and the selection writes again.
QList<QByteArray> keptGlobals(const QString& file) {
  const QByteArray s = workbookStream(file);
  if (s.isEmpty()) return {};
  auto u16 = [&](qsizetype p) { return static_cast<unsigned char>(s[p]) | (static_cast<unsigned char>(s[p + 1]) << 8); };
  static const QSet<int> rewritten = {0x0085, 0x0018, 0x003D, 0x00FC, 0x00FF, 0x003C};
  QList<QByteArray> out;
  for (qsizetype p = 0; p + 4 <= s.size(); p += 4 + u16(p + 2)) {
    if (!rewritten.contains(u16(p))) out << s.mid(p, 4 + u16(p + 2));
    if (u16(p) == 0x000A) break;
  }
  return out;
}

}  // namespace

TEST(XlsWrite, PivotTableAndItsCacheSurviveFillingTheirData) {
  // Saved by LibreOffice: Data!A1:C9 under the name SRC, a pivot table of it
  // on the sheet Pivot, its cache in the storage _SX_DB_CUR.
  const QString fixture = QStringLiteral(QYV_FIXTURE_DIR "/pivot.xls");
  const QString out = qyvtest::freshDir("p") + "/filled.xls";
  const OtherStreams streams = otherStreams(fixture);
  ASSERT_EQ(streams.storages, QStringList{QStringLiteral("_SX_DB_CUR")});
  ASSERT_GE(streams.streams.size(), 5);  // the cache 0001, the two summaries, CompObj, Ole

  // As a consolidated table is made: rows written over the data, the last
  // one deleted, the name set to the data, the second sheet selected.
  TXLSFile x;
  ASSERT_TRUE(x.OpenFile(fixture)) << x.GetLastError().toStdString();
  ASSERT_EQ(x.NamedRangeCount(), 1);
  for (int r = 2; r <= 13; ++r) {
    ASSERT_TRUE(x.SetCellValue(r, 1, Variant(QStringLiteral("Учреждение %1").arg(r % 4))));
    ASSERT_TRUE(x.SetCellValue(r, 2, Variant(QStringLiteral("%1").arg(r, 3, 10, QLatin1Char('0')))));
    ASSERT_TRUE(x.SetCellFormula(r, 3, QStringLiteral("=%1*2").arg(r)));
  }
  ASSERT_TRUE(x.DeleteRows(13, 1));
  ASSERT_TRUE(x.SetNamedRange(1, 1, 1, x.MaxRow(), x.MaxCol()));
  ASSERT_TRUE(x.SetSelectedSheet(2));
  ASSERT_TRUE(x.SaveToFile(out)) << x.GetLastError().toStdString();

  // The pivot sheet, the pivot records of the globals and every stream, the
  // cache in its storage among them, as they were.
  EXPECT_EQ(sheetParts(out).value(QStringLiteral("Pivot")), sheetParts(fixture).value(QStringLiteral("Pivot")));
  EXPECT_EQ(keptGlobals(out), keptGlobals(fixture));
  EXPECT_TRUE(otherStreams(out) == streams);

  // Both readers see the data and the name's new area.
  const QJsonObject data = xlsfixtures::independentDump(out)["sheets"].toArray()[0].toObject();
  EXPECT_EQ(cellOf(data, 11, 0)[3].toString(), QStringLiteral("Учреждение 0"));
  EXPECT_EQ(cellOf(data, 11, 1)[3].toString(), QStringLiteral("012"));
  EXPECT_TRUE(cellOf(data, 12, 0).isEmpty());
  TXLSFile y;
  ASSERT_TRUE(y.OpenFile(out)) << y.GetLastError().toStdString();
  EXPECT_EQ(y.SelectedSheet(), 2);
  const TXLSFile::TNamedRange src = y.NamedRange(1);
  EXPECT_EQ(src.Name.toUpper(), QStringLiteral("SRC"));
  EXPECT_EQ(src.SheetIndex, 1);
  EXPECT_EQ(src.Top, 1);
  EXPECT_EQ(src.Bottom, 12);
  EXPECT_EQ(src.Right, 3);
  EXPECT_TRUE(y.workbook().sheets[0].cell(11, 2)->formula);
}

namespace {

// A sheet of texts, numbers and styled blanks in formats of their own:
// fonts, fills and borders in colours the palette may lack, a number format
// the workbook may lack; Seed makes every sheet's different.
xls::SheetData sheetOfSeed(const QString& name, int seed) {
  xls::SheetData sh;
  sh.name = name;
  for (int i = 0; i < 5; ++i) {
    xls::Style st;
    st.font.bold = i % 2;
    st.font.heightTwips = 200 + 20 * i;
    if (i == 3) st.font.color = xls::Color::fromRgb(1 + seed, 2, 3);
    if (i % 2) {
      st.format.fillPattern = 1;
      st.format.fillFore = xls::Color::fromRgb(10 * i + seed, 200 - seed, 30 + i);
    }
    st.format.left.style = 1;
    st.format.left.color = xls::Color::fromRgb(seed, 7 * i, 9);
    if (i == 4) st.numberFormat = QStringLiteral("0.000\" р.\"%1").arg(seed);
    sh.styles.push_back(st);
  }
  for (int r = 0; r < 70; ++r)
    for (int c = 0; c < 6; ++c) {
      xls::SheetData::Value v;
      v.row = r;
      v.col = c;
      v.style = (r + c) % 5;
      if (c % 2 == 0) {
        v.kind = xls::SheetData::Value::Text;
        v.text = QStringLiteral("т %1 %2").arg(r % 7).arg(seed);
      } else if (c == 3) {
        v.kind = xls::SheetData::Value::Blank;
      } else {
        v.kind = xls::SheetData::Value::Number;
        v.number = (r * 10 + c + seed) * 1.25;
      }
      sh.cells.push_back(v);
    }
  sh.rows[3].heightTwips = 400;
  sh.merges.append({0, 0, 0, 2});
  sh.horizontalPageBreaks = {20};
  return sh;
}

}  // namespace

TEST(XlsWrite, SheetsPutByOneWriterEqualThemPutOneByOne) {
  const QString dir = qyvtest::freshDir("o");
  const QString sources[] = {QString(), xlsfixtures::path("forms.xls"), QStringLiteral(QYV_FIXTURE_DIR "/farcell.xls"),
                             QStringLiteral(QYV_FIXTURE_DIR "/pivot.xls"), xlsfixtures::path("unordered.xls")};
  // Two new sheets, the first again under its name in capitals, a third.
  const QString names[] = {QStringLiteral("Первый"), QStringLiteral("Второй"), QStringLiteral("ПЕРВЫЙ"),
                           QStringLiteral("Третий")};
  for (const QString& source : sources) {
    SCOPED_TRACE(source.toStdString());
    const QByteArray start = source.isEmpty() ? xls::newWorkbookStream(xls::Style()) : workbookStream(source);
    ASSERT_FALSE(start.isEmpty());
    QByteArray oneByOne = start;
    xls::WorkbookWriter writer;
    QString why;
    ASSERT_TRUE(writer.open(start, why)) << why.toStdString();
    for (int k = 0; k < 4; ++k) {
      const xls::SheetData sh = sheetOfSeed(names[k], 40 * k);
      ASSERT_TRUE(xls::putSheet(oneByOne, sh, why)) << why.toStdString();
      writer.put(sh);
    }
    if (source == sources[4]) {  // its one sheet written anew, before the sheets added
      const xls::SheetData sh = sheetOfSeed(QStringLiteral("S"), 7);
      ASSERT_TRUE(xls::putSheet(oneByOne, sh, why)) << why.toStdString();
      writer.put(sh);
    }
    const QByteArray together = writer.finish();
    EXPECT_TRUE(together == oneByOne);

    // The stream left in parts (kept sheets, sheets written out of their
    // order) makes the same file as the stream joined, and joins to it.
    const QString file = dir + "/out.xls", inParts = dir + "/parts.xls";
    QString message;
    ASSERT_TRUE(xls::saveWorkbookSource(file, xls::newWorkbookSource(together), message)) << message.toStdString();
    xls::WorkbookSource parts = xls::newWorkbookSource(QByteArray());
    writer.finish(parts.entries[1]);
    EXPECT_FALSE(parts.entries[1].more.empty());
    ASSERT_TRUE(xls::saveWorkbookSource(inParts, parts, message)) << message.toStdString();
    EXPECT_TRUE(qyvtest::readFile(inParts) == qyvtest::readFile(file));
    EXPECT_TRUE(parts.stream() == together);
    if (source != sources[0] && source != sources[1]) continue;  // xlrd is slow on the far cell

    // Both readers find the sheets: the first in its place with the cells of the third put.
    TXLSFile x;
    ASSERT_TRUE(x.OpenFile(file)) << x.GetLastError().toStdString();
    const int sheets = x.SheetCount();
    EXPECT_EQ(x.SelectedSheet(), sheets);
    EXPECT_EQ(x.SheetName(sheets - 2), QStringLiteral("Первый"));
    const QJsonArray dumped = xlsfixtures::independentDump(file)["sheets"].toArray();
    ASSERT_EQ(dumped.size(), sheets);
    const QJsonObject first = dumped[sheets - 3].toObject();
    EXPECT_EQ(cellOf(first, 5, 0)[3].toString(), QStringLiteral("т 5 80"));
    EXPECT_EQ(cellOf(first, 5, 1)[3].toDouble(), (51 + 80) * 1.25);
  }
}

TEST(XlsWrite, NumbersReadBackExactlyInTheirShortestRecords) {
  // Runs of numbers in a row and numbers alone; those that fit a 30-bit RK
  // value (whole, upper bits, either in hundredths) and those that do not.
  struct Case { double number; bool rk; } cases[] = {
      {0, true}, {-7, true}, {536870911, true}, {-536870912, true}, {536870912, true},  // 2^29: upper bits
      {0.5, true}, {-1234.5, true}, {31.31, true}, {1234.56, true}, {-12.34, true}, {0.1, true},
      {-0.07, false}, {5368709.11, false}, {3.14159265358979, false}, {1e-300, false}, {1e300, false},
      {123456789.123, false},
      {2.0 / 3, false}, {1e15 + 0.5, false},
  };
  const int n = static_cast<int>(std::size(cases));
  xls::SheetData sh;
  sh.name = QStringLiteral("Числа");
  sh.styles.resize(2);
  sh.styles[1].numberFormat = QStringLiteral("0.00");
  for (int r = 0; r < 2; ++r)  // row 0: one run; row 1: every other cell, each alone
    for (int i = 0; i < n; ++i) {
      xls::SheetData::Value v;
      v.row = r;
      v.col = r == 0 ? i : 2 * i;
      v.style = i % 2;
      v.kind = xls::SheetData::Value::Number;
      v.number = cases[i].number;
      sh.cells.push_back(v);
    }
  QByteArray stream = xls::newWorkbookStream(xls::Style());
  QString why;
  ASSERT_TRUE(xls::putSheet(stream, sh, why));
  const QString file = qyvtest::freshDir("k") + "/numbers.xls";
  ASSERT_TRUE(xls::saveWorkbookSource(file, xls::newWorkbookSource(stream), why));

  xls::Workbook wb;
  ASSERT_TRUE(xls::readWorkbookFile(file, wb).ok());
  const QJsonObject dumped = xlsfixtures::independentDump(file)["sheets"].toArray()[0].toObject();
  int fit = 0;
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(QStringLiteral("row %1 number %2").arg(r).arg(cases[i].number, 0, 'g', 17).toStdString());
      const int col = r == 0 ? i : 2 * i;
      const xls::Cell* c = wb.sheets[0].cell(r, col);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->number, cases[i].number);
      EXPECT_EQ(wb.numberFormat(wb.format(c->xf)->formatIndex), i % 2 ? QStringLiteral("0.00") : QStringLiteral("General"));
      EXPECT_EQ(cellOf(dumped, r, col)[3].toDouble(), cases[i].number);
      fit += cases[i].rk;
    }
  // What fits goes into RK and MULRK records, the rest into NUMBER records.
  const QByteArray s = workbookStream(file);
  auto u16 = [&](qsizetype p) { return static_cast<unsigned char>(s[p]) | (static_cast<unsigned char>(s[p + 1]) << 8); };
  QMap<int, int> records;
  int inMulRk = 0;
  for (qsizetype p = 0; p + 4 <= s.size(); p += 4 + u16(p + 2)) {
    ++records[u16(p)];
    if (u16(p) == 0x00BD) inMulRk += (u16(p + 2) - 6) / 6;
  }
  EXPECT_EQ(records.value(0x0203), 2 * n - fit);       // NUMBER
  EXPECT_EQ(records.value(0x027E) + inMulRk, fit);     // RK, MULRK
  EXPECT_GE(records.value(0x00BD), 1);
}
