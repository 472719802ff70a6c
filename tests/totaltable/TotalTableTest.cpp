// The consolidated table: the parameters dialog and its list of tables, and
// the filled workbook as an independent reader sees it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

#include "ModalSteps.h"
#include "ShippedTree.h"
#include "TestSupport.h"
#include "TextFit.h"
#include "TotalFixture.h"
#include "core/NoDropDown.h"
#include "platform/TempDir.h"
#include "platform/xls/CompoundFile.h"
#include "platform/xls/XLSFile.h"
#include "reports/TableParameters.h"
#include "reports/TotalMode.h"
#include "reports/TotalTable.h"

using namespace totaltest;

namespace {

constexpr qint64 kRecords = 904;
const QString kCellsTable = QStringLiteral("s_05901_001_Ячейки по учреждениям.xls");
const QString kRecordsTable = QStringLiteral("s_05904_001_Записи.xls");

// What xlrd reads: sheets with their cells by address (formulas as "=" and
// their text), the selected sheet, the names' areas.
QJsonObject readTable(const QString& file) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QYV_SOURCE_DIR "/tests/totaltable/dump_table.py"), file});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    ADD_FAILURE() << "dump_table.py: " << p.readAllStandardError().toStdString();
    return {};
  }
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QJsonObject sheetOf(const QJsonObject& table, int sheet) { return table["sheets"].toArray()[sheet - 1].toObject(); }

// A row's cells from column A, "|" between them, numbers as xlrd gives them.
QString rowText(const QJsonObject& sheet, int row, int cols) {
  const QJsonObject cells = sheet["cells"].toObject();
  QStringList out;
  for (int c = 1; c <= cols; ++c) {
    const QJsonValue v = cells[ColumnLetters(c) + QString::number(row)];
    out << (v.isDouble() ? QString::number(v.toDouble()) : v.toString());
  }
  return out.join(QLatin1Char('|'));
}

// A stand-in opener first on PATH records what it was asked to open and ends
// with the code given (3: nothing can show the file, as the real one says).
struct Opener {
  QString log;
  QByteArray oldPath;
  explicit Opener(const QString& dir, int exitCode = 0) {
    const QString bin = dir + QStringLiteral("/bin");
    log = dir + QStringLiteral("/opened");
    QDir().mkpath(bin);
    QFile f(bin + QStringLiteral("/xdg-open"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$QYV_OPEN_LOG.tmp\"; mv \"$QYV_OPEN_LOG.tmp\" \"$QYV_OPEN_LOG\"\nexit " +
            QByteArray::number(exitCode) + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath);
    qputenv("QYV_OPEN_LOG", QFile::encodeName(log));
  }
  ~Opener() { qputenv("PATH", oldPath); }
  QString opened() const {
    QDeadlineTimer deadline(60000);
    while (!QFileInfo::exists(log) && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QFile f(log);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};

class TableDb : public TotalDb {
 protected:
  void SetUp() override {
    TotalDb::SetUp();
    if (HasFatalFailure()) return;
    for (const QString& f : QDir(QStringLiteral(QYV_TABLE_FIXTURES)).entryList({QStringLiteral("*.xls")}))
      ASSERT_TRUE(QFile::copy(QStringLiteral(QYV_TABLE_FIXTURES "/") + f, templates + f));
    addReport(kRecords, QStringLiteral("Записи"), 1, QStringLiteral("lines_001.xls"),
              QStringLiteral("FLD_NUMGROUP,FLD_NUMSTR,FLD_KOSGU,FLD_KBK,FLD_ACCD,FLD_ACCC,FLD_YEAR,FLD_KRDOCNUM,"
                             "FLD_DATE1,FLD_SUM1,FLD_SUM2,FLD_STR1,FLD_CODESTR"),
              QStringLiteral("FLD_NUMGROUP,FLD_KOSGU,FLD_KBK,FLD_ACCD,FLD_ACCC,FLD_YEAR,FLD_KRDOCNUM,FLD_DATE1,"
                             "FLD_STR1,FLD_CODESTR"));
  }

  // The template filled for the body 501 and saved beside the database.
  QString fill(const QString& table, qint64 report) {
    qyv::TXLSFile x;
    EXPECT_TRUE(x.OpenFile(templates + table)) << x.GetLastError().toStdString();
    QString error;
    EXPECT_TRUE(FillTotalTable(x, report, kOrg, env.session.GetPeriod(), &error)) << error.toStdString();
    const QString out = env.dir + QStringLiteral("/filled.xls");
    EXPECT_TRUE(x.SaveToFile(out)) << x.GetLastError().toStdString();
    return out;
  }

  // The cells' table built through the dialog, chosen as a user does; its file.
  QString buildCells() {
    ModalSteps steps;
    steps.then("frmTableParameters", [](QWidget* w) {
      auto* d = static_cast<TfrmTableParameters*>(w);
      d->cbTableType->setCurrentRow(static_cast<int>(d->TablesList.indexOf(kCellsTable)));
      w->findChild<QPushButton*>("btnOk")->click();
    });
    TfrmTableParameters dlg;
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    return dlg.OutputFileName;
  }

  void records(qint64 org, int type, const QList<TFieldMR>& values) {
    const qint64 h = header(org, kRecords, 2, type);
    TFieldAttribEnumArray select;
    StrToAttribArray(env.dm.Catalog_GetFieldById(QStringLiteral("REPORTS"), kRecords, QStringLiteral("SELECTCOLS"), false)
                         .toString(),
                     select);
    for (const TFieldMR& r : values)
      EXPECT_NE(env.dm.FormMetaDataMR_Syn(kRecords, h, QStringLiteral("US_10"), QStringLiteral("US_10"), 0, r, select), -1)
          << env.dm.GetLastError().toStdString();
  }
};

}  // namespace

TEST(TotalTable, DirectivesTakeTheirValueOrDefaultAndColumnsTheirLetters) {
  struct Case {
    const char* row;
    QList<int> range, strs, sums;
    int group, empty, next;
    const char* name;
  } cases[] = {
      {"#INPUT_RANGE=2,5", {2, 5, 0}, {1, 1, 1}, {}, 0, 0, 0, "SRC"},
      {"#INPUT_RANGE=x,,7", {1, 1, 7}, {1, 1, 1}, {}, 0, 0, 0, "SRC"},
      {" #input_strs=4", {1, 1, 0}, {4, 1, 1}, {}, 0, 0, 0, "SRC"},
      {"#INPUT_STRS=3,1,4,6", {1, 1, 0}, {3, 1, 4, 6}, {}, 0, 0, 0, "SRC"},
      {"#INPUT_SUMS=5,x,-3", {1, 1, 0}, {1, 1, 1}, {5, 0, -3}, 0, 0, 0, "SRC"},
      {"#NUM_GROUP=2", {1, 1, 0}, {1, 1, 1}, {}, 2, 0, 0, "SRC"},
      {"#EMPTY=2=пояснение", {1, 1, 0}, {1, 1, 1}, {}, 0, 2, 0, "SRC"},
      {"#EMPTY=", {1, 1, 0}, {1, 1, 1}, {}, 0, 0, 0, "SRC"},
      {"#NEXT_DATASHEET=3", {1, 1, 0}, {1, 1, 1}, {}, 0, 0, 3, "SRC"},
      {"#DATARANGE=Data", {1, 1, 0}, {1, 1, 1}, {}, 0, 0, 0, "DATA"},
      {"#OTHER=5", {1, 1, 0}, {1, 1, 1}, {}, 0, 0, 0, "SRC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    TTableDirectives d;
    d.Read(QString::fromUtf8(c.row).trimmed());
    EXPECT_EQ(d.InputRange, c.range);
    EXPECT_EQ(d.InputStrs, c.strs);
    EXPECT_EQ(d.InputSums, c.sums);
    EXPECT_EQ(d.NumGroup, c.group);
    EXPECT_EQ(d.Empty, c.empty);
    EXPECT_EQ(d.NextDataSheet, c.next);
    EXPECT_EQ(d.DataRange, QString::fromLatin1(c.name));
  }
  const std::pair<int, const char*> letters[] = {{1, "A"}, {3, "C"}, {26, "Z"}, {27, "AA"}, {28, "AB"},
                                                 {52, "AZ"}, {53, "BA"}, {256, "IV"}, {702, "ZZ"}, {703, "AAA"}};
  for (const auto& [col, text] : letters) EXPECT_EQ(ColumnLetters(col), QString::fromLatin1(text)) << col;
}

// s_05901: sums of floats of columns 3 and 4 and of integers of column 3,
// zero rows overwritten, chained to a sheet of integer sums that keeps them.
TEST_F(TableDb, SingleCellFormGivesOneRowPerInstitutionKindTypeAndLine) {
  storeCells();
  // zero lines: one between two others, one last
  cells(kSub2, 4, 1, {{"UI_3", INT, 0}});
  cells(kSub11, 4, 3, {{"UI_3", INT, 0}});
  const QJsonObject t = readTable(fill(kCellsTable, kCells));

  // by line, then institution, kind and type; the body's own, its
  // superior's and its sibling's reports are not there
  const QJsonObject data = sheetOf(t, 1);
  const QStringList expected = {
      "Заголовок 1|Заголовок 2|Заголовок 3|Заголовок 4|Заголовок 5|Заголовок 6|Заголовок 7|Заголовок 8|Заголовок 9|"
      "Заголовок 10",
      "Учреждение 601|2 Бюджетное|=COLUMN(C8)|2|010|Доходы|10|1|0|=G8+H8",
      "Учреждение 601|2 Бюджетное|=COLUMN(C9)|4|010|Доходы|0.5|0|0|=G9+H9",
      "Учреждение 602|1 Казенное|=COLUMN(C10)|4|010|Доходы|40|0|0|=G10+H10",
      "Учреждение 611|3 Автономное|=COLUMN(C11)|2|010|Доходы|20|0|0|=G11+H11",
      "Учреждение 601|2 Бюджетное|=COLUMN(C12)|2|020|Количество|0|0|3|=G12+H12",
      // 602's zero line was written here and overwritten; 611's last one is gone
      "Учреждение 611|3 Автономное|=COLUMN(C13)|2|020|Количество|0|0|4|=G13+H13",
      "|||||||||",
  };
  QStringList got;
  for (int r = 7; r <= 14; ++r) got << rowText(data, r, 10);
  EXPECT_EQ(got, expected);
  // directive rows stay; a column past Z has proper letters
  EXPECT_EQ(data["cells"].toObject()["A5"].toString(), QStringLiteral("#NEXT_DATASHEET=2"));
  EXPECT_EQ(data["cells"].toObject()["AB8"].toString(), QStringLiteral("=COLUMN(AB1)"));
  EXPECT_EQ(data["cells"].toObject()["AB13"].toString(), QStringLiteral("=COLUMN(AB1)"));
  // what lay below moved up with the deleted row
  EXPECT_EQ(rowText(data, 18, 1), QStringLiteral("Текст под таблицей"));
  EXPECT_EQ(data["nrows"].toInt(), 18);

  // the second sheet: its own directives, every zero line kept, the carried
  // line code written whole, the part rule on the plain one
  const QJsonObject ints = sheetOf(t, 2);
  got.clear();
  for (int r = 5; r <= 13; ++r) got << rowText(ints, r, 4);
  EXPECT_EQ(got, QStringList({"Учреждение 601|010|10|0", "Учреждение 601|010|10|0", "Учреждение 602|010|10|0",
                              "Учреждение 611|010|10|0", "Учреждение 601|020|20|3", "Учреждение 602|020|20|0",
                              "Учреждение 611|020|20|4", "Учреждение 611|020|20|0", "|||"}));
  // each sheet's name over its titles and data, up to its last row and column
  EXPECT_EQ(t["names"].toObject(), QJsonObject({{"SRC", "1!A7:AB18"}, {"INTS", "2!A4:D12"}}));
  // the sheet after the chain is untouched
  EXPECT_EQ(sheetOf(t, 3)["cells"].toObject(), QJsonObject({{"A1", "Сводная"}}));
}

// s_05904: records of group 1 only, zero records skipped, codes and names
// from the catalogs, accounts, dates and parts of texts.
TEST_F(TableDb, MultiRowFormGivesOneRowPerRecordWithItsCatalogCodes) {
  exec("INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (22, '90000000000000000000', 'Другой', 0, "
       "2024)");
  const auto rec = [](int group, int num, std::initializer_list<std::pair<TFieldAttribEnum, Variant>> values) {
    TFieldMR r = line(group, values);
    r[FLD_NUMSTR] = Variant(num);
    return r;
  };
  records(kSub1, 2,
          {rec(1, 1,
               {{FLD_KOSGU, Variant(kKosgu211)}, {FLD_KBK, Variant(kKbk)}, {FLD_ACCD, Variant(kAcc020111)},
                {FLD_ACCC, Variant(kAcc030404)}, {FLD_YEAR, Variant::fromDate(QDate(2023, 5, 17))},
                {FLD_KRDOCNUM, Variant(15)}, {FLD_DATE1, Variant::fromDate(QDate(2024, 3, 5))},
                {FLD_SUM1, Variant(100.5)}, {FLD_SUM2, Variant(7.0)}, {FLD_STR1, Variant("первая")},
                {FLD_CODESTR, Variant("010")}}),
                    rec(1, 2,
               {{FLD_KOSGU, Variant(kKosgu221)}, {FLD_ACCD, Variant(kAcc040110)}, {FLD_SUM1, Variant(50.0)},
                {FLD_STR1, Variant("вторая")}}),
           rec(2, 3, {{FLD_SUM1, Variant(999.0)}, {FLD_STR1, Variant("группа 2")}}),
           rec(1, 4, {{FLD_STR1, Variant("нулевая")}, {FLD_CODESTR, Variant("030")}})});
  records(kSub11, 3,
          {rec(1, 5,
               {{FLD_KOSGU, Variant(kKosgu561)}, {FLD_KBK, Variant(qint64(22))}, {FLD_SUM2, Variant(3.0)},
                {FLD_CODESTR, Variant("020")}})});
  records(kSibling, 2, {rec(1, 6, {{FLD_SUM1, Variant(1.0)}})});
  // as an import may leave them: no line code, no document number
  exec("UPDATE FORMDATAMR SET CODE_STR = NULL, KRDOCNUM = NULL WHERE NUM_STR = 2");
  const QJsonObject t = readTable(fill(kRecordsTable, kRecords));
  const QJsonObject s = sheetOf(t, 1);
  QStringList got;
  for (int r = 4; r <= 7; ++r) got << rowText(s, r, 18);
  // ORGNAME|ORGTYPE|NUM_STR|KOSGU|LAST(CODE_STR)|CODE_STR|KBK(1,1,3)|KBK|ACCD|ACCDF|ACCC|YEARZ|KRDOCNUM|KRDOCDATE|
  // DATE1|SUM1|SUM2|STR1; the records keep their line codes as numbers, the
  // table shows them with three digits; with none the last one is carried,
  // and no date counts as day 0
  EXPECT_EQ(got, QStringList({"Учреждение 601|2 Бюджетное|1|211|010|010|710|71000000000000000130|020111000|220111000|"
                              "030404000|2023|15|17.05.2023|05.03.2024|100.5|7|первая",
                              "Учреждение 601|2 Бюджетное|2|221|010||||040110180|240110180||1899||||50|0|вторая",
                              "Учреждение 611|3 Автономное|5|561|020|020|900|90000000000000000000||||1899|0|||0|3|",
                              "|||||||||||||||||"}));
  EXPECT_EQ(t["names"].toObject(), QJsonObject({{"SRC", "1!A3:R6"}}));
}

TEST_F(TableDb, TheDialogListsTheTablesOfValidVersionsAndOpensAFilledCopy) {
  storeCells();
  const QByteArray original = qyvtest::readFile(templates + kCellsTable);
  Opener opener(env.dir);
  ModalSteps steps;
  QStringList listed, files;
  steps.then("frmTableParameters", [&](QWidget* w) {
    auto* dlg = static_cast<TfrmTableParameters*>(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Сводная таблица (параметры)"));
    for (int i = 0; i < dlg->cbTableType->count(); ++i) listed << dlg->cbTableType->item(i)->text();
    files = dlg->TablesList;
    EXPECT_EQ(dlg->cbTableType->currentRow(), 0);
    auto* ok = w->findChild<QPushButton*>("btnOk");
    auto* year = w->findChild<QLineEdit*>("edtTotalYear");
    // no institution: no tables, and OK does nothing
    dlg->cbTotalOrganization->setCurrentIndex(-1);
    dlg->RefreshTableTypes();
    EXPECT_EQ(dlg->cbTableType->count(), 0);
    ok->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(env.dialogs.messages.isEmpty());
    dlg->cbTotalOrganization->setCurrentIndex(0);
    dlg->RefreshTableTypes();
    // a year of 0 makes no period: refused, the dialog stays
    year->setText(QStringLiteral("0"));
    ok->click();
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(env.dialogs.messages.size(), 1);
    EXPECT_EQ(env.dialogs.messages[0].text, QStringLiteral("Неверно задан отчетный период!"));
    year->setText(QStringLiteral("2024"));
    dlg->cbTableType->setCurrentRow(static_cast<int>(dlg->TablesList.indexOf(kCellsTable)));
    ok->click();
  });
  TfrmTableParameters dlg;
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_EQ(steps.seen(), QStringList({"frmTableParameters"}));
  // another version and a form outside the set are not offered
  EXPECT_EQ(listed, QStringList({"Записи Записи", "Ячейки Ячейки по учреждениям"}));
  EXPECT_EQ(files, QStringList({kRecordsTable, kCellsTable}));
  EXPECT_EQ(env.dialogs.messages.size(), 1);
  ASSERT_FALSE(env.dialogs.progressCalls.isEmpty());
  EXPECT_EQ(env.dialogs.progressCalls.first().text, QStringLiteral("Начато формирование сводной таблицы"));

  // a new file under the template's name in Export/ of the program folder,
  // handed to the opener; the template itself stays as it was
  const QString exportDir = env.dir + QStringLiteral("/program/Export/");
  const QString out = opener.opened();
  EXPECT_EQ(out, dlg.OutputFileName);
  EXPECT_EQ(out, exportDir + kCellsTable);
  EXPECT_EQ(qyvtest::readFile(templates + kCellsTable), original);
  const QJsonObject t = readTable(out);
  EXPECT_FALSE(sheetOf(t, 1)["selected"].toBool());
  EXPECT_TRUE(sheetOf(t, 2)["selected"].toBool());
  EXPECT_EQ(rowText(sheetOf(t, 1), 8, 7), QStringLiteral("Учреждение 601|2 Бюджетное|=COLUMN(C8)|2|010|Доходы|10"));

  // Builds the cells' table once more through the dialog; its file.
  auto build = [&] {
    QFile::remove(opener.log);
    return buildCells();
  };
  // the name is taken: the next table gets a number, the first one stays
  const QByteArray first = qyvtest::readFile(out);
  const QString second = build();
  EXPECT_EQ(second, exportDir + QStringLiteral("s_05901_001_Ячейки по учреждениям (2).xls"));
  EXPECT_EQ(opener.opened(), second);
  EXPECT_EQ(qyvtest::readFile(out), first);

  // a program folder whose Export/ cannot take it: the user chooses the file;
  // a file that cannot be written there gives the save's message; a
  // cancelled choice builds nothing
  ASSERT_TRUE(QDir().rename(exportDir, env.dir + QStringLiteral("/program/Export.kept")));
  qyvtest::writeFile(env.dir + QStringLiteral("/program/Export"), "not a folder");
  env.dialogs.messages.clear();
  const QString chosen = env.dir + QStringLiteral("/chosen.xls");
  env.dialogs.answerFile(chosen);
  EXPECT_EQ(build(), chosen);
  ASSERT_EQ(env.dialogs.fileRequests.size(), 1);
  EXPECT_EQ(env.dialogs.fileRequests[0].kind, qyv::FileDialogRequest::Save);
  EXPECT_EQ(env.dialogs.fileRequests[0].caption, QStringLiteral("Сохранение сводной таблицы"));
  EXPECT_EQ(opener.opened(), chosen);
  env.dialogs.answerFile(env.dir + QStringLiteral("/missing/t.xls"));
  EXPECT_EQ(build(), QString());
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dialogs.messages[0].text,
            QStringLiteral("Ошибка сохранения файла сводной таблицы XLS.\r\rВозможно он открыт в другой программе."));
  EXPECT_EQ(env.dialogs.messages[0].caption, QStringLiteral("Ошибка"));
  EXPECT_EQ(build(), QString()) << "cancelled";
  EXPECT_FALSE(QFileInfo::exists(opener.log));
  EXPECT_EQ(env.dialogs.messages.size(), 1);
}

// With nothing to show the table, it is told as written, with its full path
// and a button that copies it; without any opener the same at once.
TEST_F(TableDb, TheTableWithNoOpenerShowsItsPath) {
  storeCells();
  for (const bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "the opener finds nothing" : "no opener");
    Opener opener(env.dir, 3);
    if (!installed) qputenv("PATH", QFile::encodeName(env.dir + QStringLiteral("/empty")));
    env.dialogs.messages.clear();
    env.dialogs.answer(qyv::dbCopy);
    const QString out = buildCells();
    ASSERT_TRUE(QFileInfo(out).isFile());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !env.dialogs.messages.isEmpty(); }, 60000));
    EXPECT_EQ(env.dialogs.messages[0].caption, QStringLiteral("Сообщение"));
    EXPECT_EQ(env.dialogs.messages[0].text,
              QStringLiteral("Файл записан:\r") + out +
                  QStringLiteral("\r\rПрограмма для его просмотра не найдена; откройте файл в программе для работы с "
                                 "таблицами."));
    EXPECT_TRUE(QFileInfo(out).isAbsolute());
    EXPECT_EQ(env.dialogs.messages[0].buttons, (QList<int>{qyv::dbCopy, qyv::dbOk}));
    EXPECT_EQ(QApplication::clipboard()->text(), out);
  }
}

// The consolidation window over institutions of every type shows its
// captions whole, the type's over two lines as designed.
TEST_F(TableDb, TheConsolidationWindowsCaptionsFit) {
  storeCells();
  TfrmTotalMode frm;
  frm.StartTotalController(env.session.GetPeriod(), kAbove);
  frm.show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(frm.lblOrgType->isVisible());
  EXPECT_EQ(qyvtest::cutTexts(&frm), QStringList());
  // the report names, wrapped where the list is narrow
  EXPECT_EQ(qyvtest::cutItems(frm.lbTotalModeReportSelector), QStringList());
  // the parameter windows as wide as their captions
  TfrmTotalParameters report;
  TfrmTableParameters table;
  for (QDialog* d : {static_cast<QDialog*>(&report), static_cast<QDialog*>(&table)}) {
    SCOPED_TRACE(d->windowTitle().toStdString());
    d->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(qyvtest::titleCut(d)) << d->width();
    EXPECT_EQ(qyvtest::cutTexts(d), QStringList());
  }
}

// The shipped table of 0503737 and its pivot table.
namespace {

using namespace shippedtree;
const QString kTable737 = QStringLiteral("s_03737_001_Исполнение плана по учреждениям.xls");

// The records of a workbook stream: the globals' pivot records (stream id,
// source, view source) and the sheet's part by name, the selection flag of
// its window taken out.
struct Parts {
  QByteArray pivotGlobals;
  QMap<QString, QByteArray> sheets;
  QMap<QString, QByteArray> streams;  // every other stream
};

Parts partsOf(const QString& file) {
  Parts out;
  const QByteArray data = qyvtest::readFile(file);
  qyv::xls::CompoundFile cf;
  QByteArray s;
  if (!cf.open(data) || !cf.readStream(QStringLiteral("Workbook"), s)) return out;
  for (size_t i = 0; i < cf.entries().size(); ++i) {
    const auto& e = cf.entries()[i];
    QByteArray b;
    if (e.type == 2 && e.name != QLatin1String("Workbook") && cf.readStream(static_cast<int>(i), b))
      out.streams.insert(e.name, b);
  }
  const auto u16 = [&](qsizetype p) {
    return static_cast<unsigned char>(s[p]) | (static_cast<unsigned char>(s[p + 1]) << 8);
  };
  QList<QPair<QString, qsizetype>> bounds;
  for (qsizetype p = 0; p + 4 <= s.size(); p += 4 + u16(p + 2)) {
    const int id = u16(p);
    if (id == 0x00D5 || id == 0x00E3 || id == 0x0051 || id == 0x0052 || id == 0x0122)
      out.pivotGlobals += s.mid(p, 4 + u16(p + 2));
    if (id == 0x0085) {
      const int n = static_cast<unsigned char>(s[p + 10]);
      const bool wide = s[p + 11] & 1;
      QString name;
      for (int i = 0; i < n; ++i)
        name += wide ? QChar(u16(p + 12 + 2 * i)) : QChar(static_cast<unsigned char>(s[p + 12 + i]));
      bounds.append({name, u16(p + 4) | (u16(p + 6) << 16)});
    }
    if (id == 0x000A) break;
  }
  for (const auto& [name, pos] : bounds) {
    QByteArray part;
    for (qsizetype q = pos; q + 4 <= s.size(); q += 4 + u16(q + 2)) {
      QByteArray rec = s.mid(q, 4 + u16(q + 2));
      if (u16(q) == 0x023E) rec[5] = static_cast<char>(rec[5] & ~0x06);  // WINDOW2: selected, shown
      part += rec;
      if (u16(q) == 0x000A) break;
    }
    out.sheets.insert(name, part);
  }
  return out;
}

class ShippedTable : public ShippedTree {
 protected:
  void SetUp() override {
    ShippedTree::SetUp();
    env.session.OrganizationId = kBody;
  }

  void store(qint64 org, int type, const QList<QPair<QString, double>>& values) {
    const qint64 h = env.dm.FormHeaders_Syn(org, kForm737, Variant::dayNumberOf(env.session.GetPeriod()), 2, type);
    ASSERT_GT(h, 0) << env.dm.GetLastError().toStdString();
    for (const auto& [code, v] : values) ASSERT_NE(env.dm.FormMetaData_Syn(kForm737, h, code, code, FLT, QString(), 0, v), -1);
  }
};

}  // namespace

TEST_F(ShippedTable, TheFilledTableKeepsThePivotTableByteForByte) {
  store(kBudget, 2, {{"UF_304", 1000}, {"UF_305", 600}, {"UF_2104", 800}});
  store(kAutonomous, 3, {{"UF_304", 500}, {"UF_308", 200}});
  store(kBody, 2, {{"UF_304", 99999}});  // the body's own
  const QString tmpl = QStringLiteral(QYV_PROGRAM_DIR "/TEMPLATES/") + kTable737;
  const Parts before = partsOf(tmpl);
  ASSERT_TRUE(before.streams.contains(QStringLiteral("0001"))) << "the pivot cache in _SX_DB_CUR";
  ASSERT_TRUE(before.sheets.value(QStringLiteral("Сводная")).contains(QByteArray::fromHex("b000")))
      << "a pivot view on the second sheet";

  Opener opener(env.dir);
  ModalSteps steps;
  QStringList listed;
  steps.then("frmTableParameters", [&](QWidget* w) {
    auto* dlg = static_cast<TfrmTableParameters*>(w);
    for (int i = 0; i < dlg->cbTableType->count(); ++i) listed << dlg->cbTableType->item(i)->text();
    w->findChild<QPushButton*>("btnOk")->click();
  });
  TfrmTableParameters dlg;
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  ASSERT_EQ(listed.size(), 1);
  EXPECT_TRUE(listed[0].endsWith(QStringLiteral(" Исполнение плана по учреждениям"))) << listed[0].toStdString();
  const QString out = opener.opened();
  ASSERT_EQ(out, dlg.OutputFileName);

  // the pivot sheet, the pivot records of the globals and the cache as they were
  const Parts after = partsOf(out);
  EXPECT_EQ(after.sheets.value(QStringLiteral("Сводная")), before.sheets.value(QStringLiteral("Сводная")));
  EXPECT_EQ(after.pivotGlobals, before.pivotGlobals);
  EXPECT_FALSE(before.pivotGlobals.isEmpty());
  EXPECT_EQ(after.streams, before.streams);

  const QJsonObject t = readTable(out);
  const QJsonObject data = sheetOf(t, 1);
  QStringList got;
  for (int r = 7; r <= 10; ++r) got << rowText(data, r, 14);
  // the line names as the line scan reads them, with their indent
  EXPECT_EQ(got, QStringList({"Учреждение 802|2 Бюджетное|2|030|120|    доходы от собственности|1000|600|0|0|0|0|0|"
                              "=H7+I7+J7+K7-L7",
                              "Учреждение 803|3 Автономное|2|030|120|    доходы от собственности|500|0|0|0|200|0|0|"
                              "=H8+I8+J8+K8-L8",
                              "Учреждение 802|2 Бюджетное|2|210|110|    расходы на выплаты персоналу|800|0|0|0|0|0|0|"
                              "=H9+I9+J9+K9-L9",
                              "|||||||||||||"}));
  EXPECT_EQ(t["names"].toObject(), QJsonObject({{"SRC", "1!A6:N9"}}));
  EXPECT_TRUE(sheetOf(t, 2)["selected"].toBool());
  QFile::remove(out);
  QDir().rmdir(QFileInfo(out).path());
}
