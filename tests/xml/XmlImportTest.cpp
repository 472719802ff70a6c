// Exchange files written into a database of our own creation scripts: the
// rows they give, the migrations of older versions, the fix-ups by report,
// and the files that are refused and change nothing.
#include <gtest/gtest.h>

#include <utime.h>

#include <QDateTime>
#include <QFile>

#include "QtPrinters.h"
#include "SchemaFixture.h"
#include "TestSupport.h"
#include "core/DBManager.h"
#include "exchange/XMLManager.h"
#include "platform/Variant.h"

using qyv::Variant;

namespace {

// Default file institution: organization 2 of SetUp, type 1. It is the code a default scope puts
// into the file name, and the code plain org() calls write into the file.
const char* kSchool = "0101000100000000";
// Organization 1 of SetUp, type 0. It is the second member of every default scope, and refusal
// messages for institutions outside it quote this code.
const char* kBody = "0101000000000000";
// Stored as SELECTCOLS of each line report that addReport creates. Its names are those of the
// TFieldAttribEnum members filled in OwnFilesComeBackAsTheyWereWritten. The GROUPBYCOLS written
// beside it are four of these columns.
const char* kLineCols =
    "FLD_NUMGROUP,FLD_NUMSTR,FLD_DEALTYPE,FLD_KBK,FLD_KOSGU,FLD_ACCD,FLD_GOSUSL,FLD_SUBSIDIC,FLD_KVR,FLD_KRDOCNUM,"
    "FLD_YEAR,FLD_DATE1,FLD_STR1,FLD_SUM1,FLD_SUM3,FLD_CODESTR";

// QYV_FIXTURE_DIR is a string literal joined to "/" at compile time, so the result is that
// directory followed by the bare file name.
QString fixture(const QString& name) { return QStringLiteral(QYV_FIXTURE_DIR "/") + name; }

// Pieces of a document.
QString root(const char* version, const QString& orgs) {
  // A null version leaves out the VER attribute altogether, which the migration case without a
  // version relies on; root("1.0.410", x) gives <QYV VER="1.0.410">x</QYV>. The multi-argument arg
  // fills its markers in one pass, so a "%1" inside the organizations is not expanded again.
  return QStringLiteral("<QYV%1>%2</QYV>")
      .arg(version ? QStringLiteral(" VER=\"%1\"").arg(version) : QString(), orgs);
}
// NAME is fixed and only the code varies, kSchool by default. A file built from plain org() calls
// therefore names the institution of the default scope.
QString org(const QString& reports, const char* code = kSchool) {
  return QStringLiteral("<ORG CODE=\"%1\" NAME=\"Школа\">%2</ORG>").arg(code, reports);
}
// The defaults describe a sheet of kind 2 for March 2016, institution type 1 and form version 170.
// The extra text is pasted into the tag verbatim. An empty string drops ORGTYPE and VER together,
// and a caller can add any attribute, as LATER in the consolidation test.
QString report(const char* code, const QString& data, const char* fin = "2", const char* period = "01.03.2016",
               const char* more = "ORGTYPE=\"1\" VER=\"170\"") {
  return QStringLiteral("<REPORT CODE=\"%1\" NAME=\"Отчет\" PERIOD=\"%2\" FIN=\"%3\" %4>%5</REPORT>")
      .arg(code, period, fin, more, data);
}
// VALTYPE is always "2" here; cases that need another value replace the text afterwards. With the
// defaults a cell stores an empty text, integer 0 and floating 1.
QString cell(const char* code, const char* valueStr = "", const char* valueInt = "0", const char* valueFlt = "1") {
  return QStringLiteral("<DATA CODE=\"%1\" NAME=\"Ячейка\" VALTYPE=\"2\" VALUESTR=\"%2\" VALUEINT=\"%3\" VALUEFLT=\"%4\"/>")
      .arg(code, valueStr, valueInt, valueFlt);
}
// Every line element uses cell code MR_1, the one lines() reports. Its attributes, such as
// NUM_GROUP, NUM_STR or catalog codes, are given as raw text.
QString line(const char* attrs) { return QStringLiteral("<DATA CODE=\"MR_1\" NAME=\"Строки\" VALTYPE=\"2\" %1/>").arg(attrs); }

// Each case starts from a fresh copy of the schema, filled with the catalog rows and report
// definitions below. Files are imported through TXMLManager, and the messages and progress calls
// of its dialogs are recorded in env.dialogs.
class XmlImport : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    // the forms are those of the files below, under ids of the shipped ones
    ASSERT_TRUE(env.openCopy(&error, schematest::Configuration::Own)) << error.toStdString();
    // March 2016 is the month of the default period 01.03.2016, and of the _201603 suffix that
    // each imported file name carries.
    env.session.MonthStr = "03";
    env.session.YearStr = "2016";
    // Catalog rows the files refer to. ACCOUNT has 020111000 only for 2016 and 2019, so a 2018
    // period cannot find it, and 130111000 has no year. KBK Г0123 is written with a digit zero,
    // the target of the Cyrillic-letter migration. The GOSUSL codes with letter suffixes are the
    // targets of the 1.0.381 replacement. Organization 3 has ORGTYPE 0, and organization 4 has a
    // different leading code.
    const char* rows[] = {
        "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (1, '0101000000000000', 'Управление', 0)",
        "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (2, '0101000100000000', 'Школа №1', 1)",
        "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (3, '0101000200000000', 'Школа №2', 0)",
        "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (4, '0202000100000000', 'Чужая', 1)",
        "INSERT INTO KBK (ID, CATELCODE, CATELNAME) VALUES (100, '00001', 'КБК')",
        "INSERT INTO KBK (ID, CATELCODE, CATELNAME) VALUES (101, 'Г0123', 'КБК с буквой')",
        "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME) VALUES (200, '211', 'Оплата труда')",
        "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, YEARZ) VALUES (300, '020111000', 'Счет', 2016)",
        "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, YEARZ) VALUES (301, '020111000', 'Счет', 2019)",
        "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, YEARZ) VALUES (302, '130111000', 'Счет', NULL)",
        "INSERT INTO DEALTYPES (ID, CATELCODE, CATELNAME) VALUES (2, '2', 'Вид 2')",
        "INSERT INTO DEALTYPES (ID, CATELCODE, CATELNAME) VALUES (3, '3', 'Вид 3')",
        "INSERT INTO GOSUSL (ID, CATELCODE, CATELNAME, YEARZ) VALUES (400, '71007090220080250000', 'У', 2016)",
        "INSERT INTO GOSUSL (ID, CATELCODE, CATELNAME, YEARZ) VALUES (401, '71007090220080250000a', 'У', 2016)",
        "INSERT INTO GOSUSL (ID, CATELCODE, CATELNAME, YEARZ) VALUES (402, '71007090700050270000a', 'У', 2016)",
        "INSERT INTO GOSUSL (ID, CATELCODE, CATELNAME, YEARZ) VALUES (403, '71007090700050270000c', 'У', 2016)",
        "INSERT INTO GOSUSL (ID, CATELCODE, CATELNAME, YEARZ) VALUES (404, '71007090700050270000', 'У', 2016)",
        "INSERT INTO SUBSIDIC (ID, CATELCODE, CATELNAME, YEARZ) VALUES (500, 'S1', 'Субсидия', 2016)",
        "INSERT INTO KVR (ID, CATELCODE, CATELNAME) VALUES (600, '111', 'КВР')",
    };
    // An ASSERT inside SetUp ends SetUp at the first failing insert and reports that statement.
    for (const char* sql : rows) ASSERT_TRUE(dmDB->ExecStatement(QString::fromUtf8(sql))) << sql;
    // Single-value report 0503127 keeps old code 127, under which files up to version 1.0.322, or
    // files with no version, still find it.
    addReport(10, "0503127", 0, 0, "127");
    // The line report with a real code, sub-type 1, whose lines most cases use.
    addReport(11, "0503169", 1, 1);
    // Line reports whose ids name the per-report adjustments in RecordsAreFixedUpByReport; each
    // gets the code R followed by its id. The temporary byte array lives until addReport returns.
    for (qint64 id : {48, 50, 56, 57, 58, 75, 82, 87, 94, 95, 125, 126, 130, 131})
      addReport(id, QStringLiteral("R%1").arg(id).toUtf8().constData(), 1, 0);
    // Single-value reports that the migrations of 63, 67 and 124 act on.
    for (qint64 id : {63, 67, 124}) addReport(id, QStringLiteral("R%1").arg(id).toUtf8().constData(), 0, 0);
    // SUB1, SUB3 and SUB5 (ids 21, 23, 25) differ only in sub-type. The sub-type decides the
    // sheet's institution type when neither the file nor the institution gives one.
    for (int sub : {1, 3, 5}) addReport(20 + sub, QStringLiteral("SUB%1").arg(sub).toUtf8().constData(), 0, sub);
  }

  // Only line reports (type 1) get SELECTCOLS and GROUPBYCOLS. Other types, and a missing old
  // code, are given an empty Variant().
  void addReport(qint64 id, const char* code, int type, int subType, const char* oldCode = nullptr) {
    ASSERT_TRUE(dmDB->ExecStatement(
        "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, SELECTCOLS, GROUPBYCOLS, OLDCODE) "
        "VALUES (:ID, :CODE, 'Отчет', :TYPE, :SUB, :SEL, :GRP, :OLD)",
        {{"ID", Variant(id)},
         {"CODE", Variant(code)},
         {"TYPE", Variant(type)},
         {"SUB", Variant(subType)},
         {"SEL", type == 1 ? Variant(kLineCols) : Variant()},
         {"GRP", type == 1 ? Variant("FLD_NUMGROUP,FLD_KBK,FLD_ACCD,FLD_CODESTR") : Variant()},
         {"OLD", oldCode ? Variant(oldCode) : Variant()}}));
  }

  // Writes the document under the exchange name of its institution (the
  // given last-write time) and imports it; the dialogs shown are kept.
  bool import(const QString& xml, const QStringList* selected = nullptr, TXMLImportScope scope = {kSchool, kBody, false},
              const QDateTime& written = QDateTime(QDate(2016, 4, 5), QTime(10, 20, 30))) {
    // The file is named after the scope's FileOrgCode with the _201603 suffix. Refusal messages
    // quote this name and check the institutions inside the file against it.
    const QString path = qyvtest::freshDir("imp") + "/" + scope.FileOrgCode + "_201603.xml";
    EXPECT_TRUE(qyvtest::writeFile(path, xml.toUtf8()));
    return importFile(path, selected, scope, written);
  }
  // Runs an existing file: sets its times, loads it, imports it and records whether the import was
  // cancelled. A load failure counts as a test failure, so documents expected not to load are
  // handled directly in their own test.
  bool importFile(const QString& path, const QStringList* selected = nullptr,
                  TXMLImportScope scope = {kSchool, kBody, false},
                  const QDateTime& written = QDateTime(QDate(2016, 4, 5), QTime(10, 20, 30))) {
    // Access and modification time are both set to written. DATECREATE is taken from this time, as
    // ASampleFileGivesExactlyItsRows checks with the default 05.04.2016 10:20:30.
    const struct utimbuf t = {time_t(written.toSecsSinceEpoch()), time_t(written.toSecsSinceEpoch())};
    ::utime(QFile::encodeName(path).constData(), &t);
    TXMLManager m;
    // A document is created before each load here.
    m.CreateXMLDocument();
    if (!m.LoadXMLDocumentFromFile(path)) {
      ADD_FAILURE() << m.GetLastError().toStdString();
      return false;
    }
    // A null selected list imports every sheet and an empty one none, as
    // SelectionEntriesChooseTheSheets shows. The result is false when the file is refused or
    // cancelled.
    const bool ok = m.ExecuteXMLDocumentToDB(scope, selected, 50, 50);
    // Read right after the run, so the flag reflects the latest import only.
    cancelled = m.Cancelled();
    // Whatever the outcome, no transaction may be left open and NoStartEndTransaction must be left
    // false.
    EXPECT_FALSE(dmDB->IBTransactionExecute.active());
    EXPECT_FALSE(dmDB->NoStartEndTransaction);
    return ok;
  }

  // Each row comes back as one string with its columns joined by '|'. Numbers use a decimal comma
  // and dates are dd.MM.yyyy, as the expected values throughout show.
  static QStringList rows(const QString& sql) { return schematest::rows(sql); }
  // Sheets: institution, report, period, kind, type.
  static QStringList sheets() {
    // Sorted on every column, so expected lists can be written in one fixed order whatever order
    // the headers were created in.
    return rows("SELECT O.ORGCODE, R.CATELCODE, H.PERIOD, F.CATELCODE, H.ORGTYPE FROM FORMHEADERS H JOIN ORGANIZATIONS O "
                "ON O.ID = H.ID_ORGANIZATION JOIN REPORTS R ON R.ID = H.ID_REPORT JOIN FIN F ON F.ID = H.ID_FIN ORDER BY "
                "1, 2, 3, 4, 5");
  }
  // Single values: report, kind, cell, text, integer, floating.
  static QStringList cells() {
    // The kind appears here as the stored ID_FIN, where sheets() shows the FIN code instead.
    return rows("SELECT R.CATELCODE, H.ID_FIN, M.METACODE, D.VALUESTR, D.VALUEINT, D.VALUEFLT FROM FORMDATA D JOIN "
                "FORMHEADERS H ON H.ID = D.ID_FORMHEADER JOIN REPORTS R ON R.ID = H.ID_REPORT JOIN FORMMETA M ON M.ID = "
                "D.ID_FORMMETA ORDER BY 1, 2, 3");
  }
  // Lines: report, period, cell, group/line, the columns as stored.
  static QStringList lines() {
    // Group and line are joined as group/line. Catalog columns show stored ids, so a code from the
    // file appears as the id of its SetUp row; KBK 00001, for example, appears as 100. An unset
    // date shows as 30.12.1899 and an unset catalog as empty.
    return rows("SELECT R.CATELCODE, H.PERIOD, M.METACODE, D.NUM_GROUP || '/' || D.NUM_STR, D.ID_DEALTYPE, D.ID_KBK, "
                "D.ID_KOSGU, D.ID_ACCD, D.ID_GOSUSL, D.ID_SUBSIDIC, D.ID_KVR, D.KRDOCNUM, D.YEARZ, D.DATE1, D.STR1, "
                "D.SUM1, D.SUM3, D.CODE_STR FROM FORMDATAMR D JOIN FORMHEADERS H ON H.ID = D.ID_FORMHEADER JOIN REPORTS "
                "R ON R.ID = H.ID_REPORT JOIN FORMMETA M ON M.ID = D.ID_FORMMETA ORDER BY 1, 2, D.NUM_STR");
  }
  // A snapshot of all report tables together with header dates and form meta. Cases compare it
  // before and after a refused import to prove that nothing, meta included, was written.
  static QStringList everything() {
    return sheets() + cells() + lines() + rows("SELECT ID, DATECREATE, DATELOAD, DATEACCEPT FROM FORMHEADERS ORDER BY 1") +
           rows("SELECT ID_REPORT, METACODE FROM FORMMETA ORDER BY 1, 2");
  }
  // Data and line rows are deleted before the headers and meta they reference through
  // ID_FORMHEADER and ID_FORMMETA.
  static void clearReports() {
    for (const char* t : {"FORMDATA", "FORMDATAMR", "FORMHEADERS", "FORMMETA"})
      ASSERT_TRUE(dmDB->ExecStatement(QStringLiteral("DELETE FROM ") + t));
  }

  // Messages shown through the dialogs, each as caption: text, in the order they were shown.
  QStringList errorsShown() const {
    QStringList out;
    for (const auto& r : env.dialogs.messages) out << r.caption + ": " + r.text;
    return out;
  }

  // Holds the database copy, the session values and the recorded dialogs.
  schematest::Env env;
  // Set from the manager after every importFile call.
  bool cancelled = false;
};

}  // namespace

// The fixture is imported twice into the same database. The second run must give exactly the rows
// of the first, so a re-import replaces its sheets rather than adding to them.
TEST_F(XmlImport, ASampleFileGivesExactlyItsRows) {
  const QString path = qyvtest::freshDir("imp") + "/0101000100000000_201603.xml";
  ASSERT_TRUE(QFile::copy(fixture("sample_import.xml"), path));
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // Set one second back because DATELOAD keeps whole seconds; a truncated load time could
    // otherwise fall below a start time that has milliseconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(importFile(path)) << errorsShown().join('\n').toStdString();
    EXPECT_EQ(errorsShown(), QStringList());
    EXPECT_EQ(sheets(), QStringList({"0101000100000000|0503127|01.03.2016|2|1", "0101000100000000|0503127|01.03.2016|4|1",
                                     "0101000100000000|0503169|01.03.2016|2|1"}));
    // Text with an ampersand and guillemets arrives decoded, and floating values read back with a
    // decimal comma.
    EXPECT_EQ(cells(), QStringList({"0503127|2|UF_1|Иванов И. И. & «К°»|0|0", "0503127|2|UF_2||0|1234,5",
                                    "0503127|2|UF_3||-7|0", "0503127|2|UF_4||0|0,25", "0503127|4|UF_2||0|-1000"}));
    // The second line gives no dealtype, KOSGU or other catalogs, so these are empty, and its
    // unset dates show as 30.12.1899.
    EXPECT_EQ(lines(), QStringList({"0503169|01.03.2016|MR_1|1/1|3|100|200|300|400|500|600|12|31.12.2015|15.03.2016|"
                                    "Договор <№5>|100,25|0|201",
                                    "0503169|01.03.2016|MR_1|2/2||101||302||||0|30.12.1899|30.12.1899||-5,5|7|202"}));
    // Created when the file was written, loaded now, not accepted.
    for (const QString& dates : rows("SELECT DATECREATE, DATELOAD, DATEACCEPT FROM FORMHEADERS")) {
      const QStringList d = dates.split('|');
      // The file time set by importFile, not the time of the import.
      EXPECT_EQ(d.at(0), "05.04.2016 10:20:30");
      EXPECT_GE(QDateTime::fromString(d.at(1), "dd.MM.yyyy hh:mm:ss"), before) << d.at(1).toStdString();
      EXPECT_EQ(d.at(2), "");
    }
  }
  // Progress calls of both runs are recorded; only the first three recorded are compared.
  QStringList progress;
  for (const auto& p : env.dialogs.progressCalls) progress << QStringLiteral("%1 %2").arg(p.pos).arg(p.text);
  const QString text = "Выполняется сохранение данных файла XML для организации Школа №1";
  EXPECT_EQ(progress.mid(0, 3), QStringList({"67 " + text, "83 " + text, "100 " + text}));
}

// The file comes from a separate Python script rather than from TXMLManager. The cell must still
// hold its Cyrillic letters, Ё and Щ included.
TEST_F(XmlImport, AFileOfAnotherProgramKeepsItsCyrillic) {
  const QString path = qyvtest::freshDir("imp") + "/0101000100000000_201603.xml";
  // The script must exit with 0 before its file is read.
  ASSERT_EQ(qyvtest::runProgram("/usr/bin/python3", {QStringLiteral(QYV_SOURCE_DIR "/tests/xml/write_exchange.py"), path}), 0);
  ASSERT_TRUE(importFile(path)) << errorsShown().join('\n').toStdString();
  EXPECT_EQ(cells(), QStringList({"0503127|2|UF_1|Ёлкин Ё. Щ. & «сын»|0|0"}));
}

// A line written by TXMLManager itself must read back with the same values after import.
TEST_F(XmlImport, OwnFilesComeBackAsTheyWereWritten) {
  env.session.PrgVersion = "1.0.410";
  TXMLManager w;
  w.CreateXMLDocument();
  w.AddRootTag();
  w.AddOrganizationTag(kSchool, "Школа №1");
  w.AddReportTag("0503169", "Расшифровка", QDate(2016, 3, 1), "2", "1", "169", QDate(2016, 4, 5));
  TFieldMR r;
  // Every field starts null. The catalog fields are then set to id 0, which reads back as empty;
  // only KBK 101 and account 300 are real ids.
  for (Variant& v : r) v = Variant::null();
  for (TFieldAttribEnum a : {FLD_DEALTYPE, FLD_KBK, FLD_KOSGU, FLD_ACCD, FLD_GOSUSL, FLD_SUBSIDIC, FLD_KVR})
    r[a] = Variant(qint64(0));
  r[FLD_KBK] = Variant(qint64(101));
  r[FLD_ACCD] = Variant(qint64(300));
  r[FLD_KRDOCNUM] = Variant(0);
  // Date number 0 reads back as 30.12.1899, the same value lines() shows for unset dates.
  r[FLD_YEAR] = Variant::fromDateNumber(0);
  r[FLD_DATE1] = Variant::fromDate(QDate(2016, 3, 15));
  // Quotes, ampersand and angle brackets must survive the writer's escaping and the reader's
  // decoding.
  r[FLD_STR1] = Variant("Текст \"в кавычках\" & <угловых>");
  // 0.1 + 0.2 is not exactly 0.3 in binary, yet the stored value reads back as 0,3.
  r[FLD_SUM1] = Variant(0.1 + 0.2);
  r[FLD_SUM3] = Variant(-1234567.89);
  // CODE_STR given as 0.0 is stored and read back as 0.
  r[FLD_CODESTR] = Variant(0.0);
  r[FLD_NUMGROUP] = Variant(1.0);
  r[FLD_NUMSTR] = Variant(1.0);
  w.AddDataTag_MR("MR_1", "Строки", FLT, r);
  const QString path = qyvtest::freshDir("imp") + "/0101000100000000_201603.xml";
  ASSERT_TRUE(w.SaveXMLDocumentToFile(path));
  ASSERT_TRUE(importFile(path)) << errorsShown().join('\n').toStdString();
  EXPECT_EQ(lines(), QStringList({"0503169|01.03.2016|MR_1|1/1||101||300||||0|30.12.1899|15.03.2016|"
                                  "Текст \"в кавычках\" & <угловых>|0,3|-1234567,89|0"}));
}

// A consolidated sheet carries its mark through the file and is stored as
// one; a sheet without the mark is an entered one, also over a header that
// was consolidated; a further attribute the reader does not know changes
// nothing, as the mark changes nothing for a reader that does not know it.
TEST_F(XmlImport, TheConsolidationMarkTravelsWithItsSheet) {
  // A null ISTOTAL counts as 0, so a header with no stored mark reads as unmarked.
  const auto marks = [] {
    return rows("SELECT F.CATELCODE, COALESCE(H.ISTOTAL, 0) FROM FORMHEADERS H JOIN FIN F ON F.ID = H.ID_FIN ORDER BY 1");
  };
  TXMLManager w;
  w.CreateXMLDocument();
  w.AddRootTag();
  w.AddOrganizationTag(kSchool, "Школа №1");
  // The final true marks only this kind-2 sheet as consolidated; the kind-4 sheet below is written
  // without it.
  w.AddReportTag("0503127", "Отчет", QDate(2016, 3, 1), "2", "1", "127", QDate(2016, 4, 5), true);
  w.AddDataTag_Common("UF_1", "Ячейка", FLT, QString(), 0, 5);
  w.AddReportTag("0503127", "Отчет", QDate(2016, 3, 1), "4", "1", "127", QDate(2016, 4, 5));
  w.AddDataTag_Common("UF_1", "Ячейка", FLT, QString(), 0, 7);
  const QString path = qyvtest::freshDir("imp") + "/0101000100000000_201603.xml";
  ASSERT_TRUE(w.SaveXMLDocumentToFile(path));
  const QString text = QString::fromUtf8(qyvtest::readFile(path));
  // The mark is written as ISTOTAL="1" right after TODAY, at the end of the REPORT tag.
  EXPECT_TRUE(text.contains(QStringLiteral("FIN=\"2\" ORGTYPE=\"1\" VER=\"127\" TODAY=\"05.04.2016\" ISTOTAL=\"1\">")))
      << text.toStdString();
  EXPECT_EQ(text.count(QStringLiteral("ISTOTAL")), 1) << "an entered sheet is written as it always was";
  ASSERT_TRUE(importFile(path)) << errorsShown().join('\n').toStdString();
  // Kind 2 keeps its mark through the import, and kind 4 is stored unmarked.
  EXPECT_EQ(marks(), QStringList({"2|1", "4|0"}));
  EXPECT_EQ(cells(), QStringList({"0503127|2|UF_1||0|5", "0503127|4|UF_1||0|7"}));

  // the same sheets entered: the mark goes; an attribute of a later program is passed over
  ASSERT_TRUE(import(root("1.0.410", org(report("0503127", cell("UF_1"), "2", "01.03.2016",
                                                "ORGTYPE=\"1\" VER=\"127\" LATER=\"1\"")))))
      << errorsShown().join('\n').toStdString();
  // Kind 2 was replaced by an entered sheet and lost its mark. Kind 4, absent from this file, is
  // left as it was, and the unknown LATER attribute caused no refusal.
  EXPECT_EQ(marks(), QStringList({"2|0", "4|0"}));
}

// Each case imports into emptied report tables, so its query sees only the rows of that case.
TEST_F(XmlImport, MigrationsFollowTheFileVersion) {
  // Three lines: one with the first GOSUSL code and two with the second. The 1.0.381 migration
  // maps the two with the second code to different targets.
  const QString gosusl = line("ID_GOSUSL=\"71007090220080250000\" NUM_GROUP=\"1\" NUM_STR=\"1\"") +
                         line("ID_GOSUSL=\"71007090700050270000\" NUM_GROUP=\"1\" NUM_STR=\"2\"") +
                         line("ID_GOSUSL=\"71007090700050270000\" NUM_GROUP=\"1\" NUM_STR=\"3\"");
  // The same lines with NUM_STR 11, 12 and 13, so in the ORDER BY NUM_STR query they follow the
  // March lines.
  const QString gosuslApril = QString(gosusl).replace("NUM_STR=\"", "NUM_STR=\"1");
  // Versions compare part by part as numbers: 1.0.1000 is later than 1.0.323, and 1.0.057 equals
  // 1.0.57. In the 1.0.381 case both ORG elements carry kSchool. Targets 401, 402, 403 repeat for
  // the second ORG element, so the replacement starts afresh for each one. At 1.0.380 the codes
  // stay 400 and 404.
  struct Case {
    const char* what;
    const char* version;
    QString orgs;
    const char* query;
    QStringList expected;  // empty: the file is refused
  } cases[] = {
      {"old report code recoded at 1.0.322", "1.0.322", org(report("127", cell("UF_1"))),
       "SELECT R.CATELCODE FROM FORMHEADERS H JOIN REPORTS R ON R.ID = H.ID_REPORT", {"0503127"}},
      {"old report code recoded without a version", nullptr, org(report("127", cell("UF_1"))),
       "SELECT R.CATELCODE FROM FORMHEADERS H JOIN REPORTS R ON R.ID = H.ID_REPORT", {"0503127"}},
      {"old report code unknown at 1.0.323", "1.0.323", org(report("127", cell("UF_1"))), "", {}},
      {"builds compare as numbers: 1.0.1000 is late", "1.0.1000", org(report("127", cell("UF_1"))), "", {}},
      {"cells of report 63 move down at 1.0.057", "1.0.057",
       org(report("R63", cell("UF_112") + cell("UF_113") + cell("UF_120") + cell("UF_121"))),
       "SELECT METACODE FROM FORMMETA ORDER BY 1", {"UF_109", "UF_112", "UF_116", "UF_121"}},
      {"and at 1.0.57, the same version", "1.0.57", org(report("R63", cell("UF_114"))), "SELECT METACODE FROM FORMMETA",
       {"UF_110"}},
      {"and stay at 1.0.058", "1.0.058", org(report("R63", cell("UF_113"))), "SELECT METACODE FROM FORMMETA",
       {"UF_113"}},
      {"Cyrillic О of a KBK becomes zero at 1.0.162", "1.0.162",
       org(report("0503169", line("ID_KBK=\"ГО123\" NUM_GROUP=\"1\" NUM_STR=\"1\""))), "SELECT ID_KBK FROM FORMDATAMR",
       {"101"}},
      {"but not at 1.0.163", "1.0.163", org(report("0503169", line("ID_KBK=\"ГО123\" NUM_GROUP=\"1\" NUM_STR=\"1\""))), "",
       {}},
      {"GOSUSL codes replaced at 1.0.381, afresh for each institution", "1.0.381",
       org(report("0503169", gosusl)) + org(report("0503169", gosuslApril, "2", "01.04.2016")),
       "SELECT ID_GOSUSL FROM FORMDATAMR ORDER BY NUM_STR", {"401", "402", "403", "401", "402", "403"}},
      {"and kept at 1.0.380", "1.0.380", org(report("0503169", gosusl)),
       "SELECT ID_GOSUSL FROM FORMDATAMR ORDER BY NUM_STR", {"400", "404", "404"}},
      {"report 67 merged into kind 2 at 1.0.114", "1.0.114", org(report("R67", cell("UF_1"), "4", "01.03.2014")),
       "SELECT ID_FIN FROM FORMHEADERS", {"2"}},
      {"but not at 1.0.115", "1.0.115", org(report("R67", cell("UF_1"), "4", "01.03.2014")),
       "SELECT ID_FIN FROM FORMHEADERS", {"4"}},
      {"report 124 merged into kind 1 at 1.0.331", "1.0.331", org(report("R124", cell("UF_1"), "2")),
       "SELECT ID_FIN FROM FORMHEADERS", {"1"}},
      {"but not at 1.0.332", "1.0.332", org(report("R124", cell("UF_1"), "2")), "SELECT ID_FIN FROM FORMHEADERS", {"2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearReports();
    env.dialogs.messages.clear();
    const bool ok = import(root(c.version, c.orgs));
    // The case's expected list decides the outcome: an empty list means the file must be refused,
    // any other list that it must be accepted.
    EXPECT_EQ(ok, !c.expected.isEmpty()) << errorsShown().join('\n').toStdString();
    if (ok) {
      EXPECT_EQ(rows(c.query), c.expected);
    } else {
      // A refused file leaves no header behind, the tables having been emptied first.
      EXPECT_EQ(sheets(), QStringList());
    }
  }
}

// Each case imports one line into a line report of a given form version and period. It then checks
// the seven stored columns after that report's adjustments.
TEST_F(XmlImport, RecordsAreFixedUpByReport) {
  // For 94 and 95 of form 770, group 5 becomes 1 or 2 by the section of the account, and becomes 1
  // when no account is given. Under forms 773 and 173 the group stays 5. Report 75 changes line
  // code 910 in December 2019 but not in November.
  struct Case {
    const char* what;
    const char* report;
    const char* formVer;
    const char* period;
    const char* attrs;
    const char* stored;  // group/line dealtype kosgu kvr yearz date1 code_str
  } cases[] = {
      {"48: dates emptied, operation type 2", "R48", "170", "01.03.2016",
       "NUM_GROUP=\"1\" YEARZ=\"01.01.2015\" DATE1=\"02.02.2015\"", "1/1|2|||30.12.1899|30.12.1899|0"},
      {"48 in group 3 keeps its dates", "R48", "170", "01.03.2016",
       "NUM_GROUP=\"3\" YEARZ=\"01.01.2015\" DATE1=\"02.02.2015\"", "3/1|2|||01.01.2015|02.02.2015|0"},
      {"48 of form 769 untouched", "R48", "769", "01.03.2016", "NUM_GROUP=\"1\" YEARZ=\"01.01.2015\"",
       "1/1||||01.01.2015|30.12.1899|0"},
      {"50 of form 001 untouched", "R50", "001", "01.03.2016", "NUM_GROUP=\"1\" YEARZ=\"01.01.2015\"",
       "1/1||||01.01.2015|30.12.1899|0"},
      {"56 keeps a given operation type", "R56", "170", "01.03.2016", "NUM_GROUP=\"1\" ID_DEALTYPE=\"3\" DATE1=\"02.02.2015\"",
       "1/1|3|||30.12.1899|30.12.1899|0"},
      {"57 of form 169 untouched", "R57", "169", "01.03.2016", "NUM_GROUP=\"1\" DATE1=\"02.02.2015\"",
       "1/1||||30.12.1899|02.02.2015|0"},
      {"75: line code by group", "R75", "170", "01.03.2015", "NUM_GROUP=\"2\"", "2/1||||30.12.1899|30.12.1899|511"},
      {"82: a line code stays", "R82", "170", "01.03.2015", "NUM_GROUP=\"1\" CODE_STR=\"333\"", "1/1||||30.12.1899|30.12.1899|333"},
      {"130: group 6", "R130", "170", "01.03.2016", "NUM_GROUP=\"6\"", "6/1||||30.12.1899|30.12.1899|861"},
      {"131: group 3", "R131", "170", "01.03.2016", "NUM_GROUP=\"3\"", "3/1||||30.12.1899|30.12.1899|821"},
      {"126: group 2", "R126", "170", "01.03.2016", "NUM_GROUP=\"2\"", "2/1||||30.12.1899|30.12.1899|9900"},
      {"94: an account of the first section", "R94", "770", "01.03.2016", "NUM_GROUP=\"5\" ID_ACCD=\"020111000\"",
       "1/1||||30.12.1899|30.12.1899|100"},
      {"95: an account of the second section", "R95", "770", "01.03.2016", "NUM_GROUP=\"5\" ID_ACCD=\"130111000\"",
       "2/1||||30.12.1899|30.12.1899|200"},
      {"94: no account", "R94", "770", "01.03.2016", "NUM_GROUP=\"5\"", "1/1||||30.12.1899|30.12.1899|100"},
      {"94 of form 773 untouched", "R94", "773", "01.03.2016", "NUM_GROUP=\"5\"", "5/1||||30.12.1899|30.12.1899|0"},
      {"95 of form 173 untouched", "R95", "173", "01.03.2016", "NUM_GROUP=\"5\"", "5/1||||30.12.1899|30.12.1899|0"},
      {"87 without KBK loses its KOSGU", "R87", "170", "01.03.2016", "NUM_GROUP=\"1\" ID_KOSGU=\"211\"", "1/1||||30.12.1899|30.12.1899|0"},
      {"87 with KBK keeps it", "R87", "170", "01.03.2016", "NUM_GROUP=\"1\" ID_KBK=\"00001\" ID_KOSGU=\"211\"",
       "1/1||200||30.12.1899|30.12.1899|0"},
      {"58 after 2015 loses its KOSGU", "R58", "170", "01.03.2016", "NUM_GROUP=\"1\" ID_KOSGU=\"211\"", "1/1||||30.12.1899|30.12.1899|0"},
      {"58 in 2015 keeps it", "R58", "170", "01.03.2015", "NUM_GROUP=\"1\" ID_KOSGU=\"211\"", "1/1||200||30.12.1899|30.12.1899|0"},
      {"75 with KVR after 2015 loses its KOSGU", "R75", "170", "01.03.2016",
       "NUM_GROUP=\"1\" ID_KOSGU=\"211\" ID_KVR=\"111\"", "1/1|||600|30.12.1899|30.12.1899|201"},
      {"75 line 910 of December 2019", "R75", "170", "01.12.2019", "NUM_GROUP=\"1\" CODE_STR=\"910\"", "1/1||||30.12.1899|30.12.1899|800"},
      {"75 line 910 of November 2019", "R75", "170", "01.11.2019", "NUM_GROUP=\"1\" CODE_STR=\"910\"", "1/1||||30.12.1899|30.12.1899|910"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearReports();
    // The form version goes into VER, and with it decides whether the adjustments of 48, 50, 57,
    // 94 and 95 apply.
    const QString more = QStringLiteral("ORGTYPE=\"1\" VER=\"%1\"").arg(c.formVer);
    const QString data = line((QStringLiteral("NUM_STR=\"1\" ") + c.attrs).toUtf8().constData());
    // FIN is 2 and the program version 1.0.410, later than every migration version in
    // MigrationsFollowTheFileVersion.
    ASSERT_TRUE(import(root("1.0.410", org(report(c.report, data, "2", c.period, more.toUtf8().constData())))))
        << errorsShown().join('\n').toStdString();
    // Exactly one row is expected, so an adjustment must neither drop nor duplicate the line.
    EXPECT_EQ(rows("SELECT NUM_GROUP || '/' || NUM_STR, ID_DEALTYPE, ID_KOSGU, ID_KVR, YEARZ, DATE1, CODE_STR FROM "
                   "FORMDATAMR"),
              QStringList({c.stored}));
  }
}

// Each case imports one single-value sheet with the scope's file institution set to the case's
// own, so the file name matches. It then checks the stored period and institution type.
TEST_F(XmlImport, PeriodsAndInstitutionTypes) {
  // PERIOD may use dots, dashes or slashes and is stored with dots. Without ORGTYPE the type comes
  // from the institution, 1 for kSchool. Institution 0101000200000000 has type 0, and then the
  // report's sub-type decides: 0 and 3 give 2, 1 gives 1, 5 gives 0.
  struct Case {
    const char* what;
    const char* orgCode;
    const char* report;
    const char* period;
    const char* more;
    const char* sheet;
  } cases[] = {
      {"dots", kSchool, "0503127", "01.03.2015", "ORGTYPE=\"3\"", "0101000100000000|0503127|01.03.2015|2|3"},
      {"dashes", kSchool, "0503127", "01-03-2015", "ORGTYPE=\"3\"", "0101000100000000|0503127|01.03.2015|2|3"},
      {"slashes", kSchool, "0503127", "01/03/2015", "ORGTYPE=\"3\"", "0101000100000000|0503127|01.03.2015|2|3"},
      {"no type: the institution's", kSchool, "0503127", "01.03.2016", "", "0101000100000000|0503127|01.03.2016|2|1"},
      {"no type anywhere: report sub-type 0", "0101000200000000", "0503127", "01.03.2016", "",
       "0101000200000000|0503127|01.03.2016|2|2"},
      {"report sub-type 1", "0101000200000000", "SUB1", "01.03.2016", "", "0101000200000000|SUB1|01.03.2016|2|1"},
      {"report sub-type 3", "0101000200000000", "SUB3", "01.03.2016", "", "0101000200000000|SUB3|01.03.2016|2|2"},
      {"report sub-type 5", "0101000200000000", "SUB5", "01.03.2016", "", "0101000200000000|SUB5|01.03.2016|2|0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearReports();
    ASSERT_TRUE(import(root("1.0.410", org(report(c.report, cell("UF_1"), "2", c.period, c.more), c.orgCode)), nullptr,
                       {c.orgCode, kBody, false}))
        << errorsShown().join('\n').toStdString();
    EXPECT_EQ(sheets(), QStringList({c.sheet}));
  }
}

TEST_F(XmlImport, SelectionEntriesChooseTheSheets) {
  // One file with three sheets: 0503127 of kinds 2 and 4, and one 0503169 line.
  const QString file = root("1.0.410", org(report("0503127", cell("UF_1"), "2") + report("0503127", cell("UF_1"), "4") +
                                           report("0503169", line("NUM_GROUP=\"1\" NUM_STR=\"1\""), "2")));
  const QString a = "0101000100000000|0503127|01.03.2016|2|1", b = "0101000100000000|0503127|01.03.2016|4|1",
                c = "0101000100000000|0503169|01.03.2016|2|1";
  // An entry is a report code, optionally followed by ';' and a kind; an empty kind after ';'
  // matches every kind. An empty list imports nothing yet still succeeds, while no list imports
  // all sheets.
  struct Case {
    const char* what;
    std::optional<QStringList> selected;
    QStringList sheets;
  } cases[] = {
      {"code and kind", QStringList{"0503127;4"}, {b}},
      {"code and an empty kind", QStringList{"0503127;"}, {a, b}},
      {"code alone", QStringList{"0503127"}, {a, b}},
      {"two entries", QStringList{"0503169", "0503127;2"}, {a, c}},
      {"an empty list", QStringList{}, {}},
      {"no list", std::nullopt, {a, b, c}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    clearReports();
    // The pointer refers into the optional held by the case, which outlives the call.
    ASSERT_TRUE(import(file, k.selected ? &*k.selected : nullptr)) << errorsShown().join('\n').toStdString();
    EXPECT_EQ(sheets(), k.sheets);
  }
}

// The second ORG element has the same code but a KBK absent from the catalog. The whole file must
// therefore be rolled back, including the first institution's changed text and its new kind-4
// sheet.
TEST_F(XmlImport, AFailureInTheSecondInstitutionLeavesTheDatabaseUnchanged) {
  ASSERT_TRUE(import(root("1.0.410", org(report("0503127", cell("UF_1", "было"))))));
  // Snapshot after the first import, with UF_1 holding its first text.
  const QStringList before = everything();
  env.dialogs.messages.clear();
  const QString file = root("1.0.410", org(report("0503127", cell("UF_1", "стало")) + report("0503127", cell("UF_2"), "4")) +
                                           org(report("0503169", line("ID_KBK=\"99999\" NUM_GROUP=\"1\" NUM_STR=\"1\""))));
  EXPECT_FALSE(import(file));
  EXPECT_EQ(everything(), before);
  // The single error names the code, attribute, catalog, report, period and cell.
  EXPECT_EQ(errorsShown(), QStringList({"Ошибка: Код \"99999\" в атрибуте ID_KBK не найден в справочнике KBK (отчет "
                                        "0503169, период 01.03.2016, ячейка MR_1)"}));
}

TEST_F(XmlImport, RefusedFilesChangeNothingAndSayWhy) {
  // a sheet of single values of February and one of two lines of March,
  // which every refused file below would replace
  ASSERT_TRUE(import(root("1.0.410", org(report("0503127", cell("UF_1", "было"), "2", "01.02.2016") +
                                         report("0503169", line("ID_KBK=\"00001\" NUM_STR=\"1\" SUM1=\"5\"") +
                                                               line("ID_KBK=\"00001\" NUM_STR=\"2\" SUM1=\"6\""))))));
  // Two lines of the March 0503169 sheet are in place before the cases run.
  ASSERT_EQ(lines().size(), 2);
  // A sheet that imports without error on its own; cases wrap it in a refused institution or place
  // a bad sheet beside it.
  const QString good = report("0503127", cell("UF_1"));
  // Each case gives the file, the scope it is imported under, and a fragment the single error must
  // contain; messages separate their lines with \r. Integers must fit -2147483648 to 2147483647,
  // whether written plainly or as 1e12 or -3e9, and 4294967296 in KRDOCNUM is refused too.
  // Characters that cannot be saved, Arabic-Indic digits among them, are refused by naming their
  // element and attribute.
  struct Case {
    const char* what;
    QString file;
    TXMLImportScope scope;
    const char* message;
  } cases[] = {
      {"an institution other than the file's name", root("1.0.410", org(good) + org(good, "0202000100000000")),
       {kSchool, kBody, false},
       "Файл 0101000100000000_201603.xml содержит отчеты учреждения 0202000100000000, а не учреждения "
       "0101000100000000, названного в имени файла.\rИмпорт файла не выполнен."},
      {"an institution outside the importer's", root("1.0.410", org(good, "0202000100000000")),
       {"0202000100000000", kBody, false},
       "Файл 0202000100000000_201603.xml содержит отчеты учреждения 0202000100000000, которое не подведомственно "
       "учреждению 0101000000000000.\rИмпорт файла не выполнен."},
      {"the importer's own reports outside own-reports mode", root("1.0.410", org(good, kBody)), {kBody, kBody, false},
       "которое не подведомственно учреждению 0101000000000000"},
      {"another institution in own-reports mode", root("1.0.410", org(good, "0101000200000000")),
       {"0101000200000000", kSchool, true},
       "Файл 0101000200000000_201603.xml содержит отчеты учреждения 0101000200000000, а не собственные отчеты "
       "учреждения 0101000100000000.\rИмпорт файла не выполнен."},
      {"an unknown institution", root("1.0.410", org(good, "0101000900000000")), {"0101000900000000", kBody, false},
       "Учреждение с кодом \"0101000900000000\" (атрибут CODE элемента ORG) не найдено в справочнике учреждений."},
      {"an unknown report", root("1.0.410", org(report("0509999", cell("UF_1")))), {kSchool, kBody, false},
       "Отчет с кодом \"0509999\" (атрибут CODE элемента REPORT) не найден в справочнике отчетов."},
      {"an unknown kind of support", root("1.0.410", org(good + report("0503127", cell("UF_1"), "9"))),
       {kSchool, kBody, false},
       "Отчет 0503127: вид финансового обеспечения с кодом \"9\" (атрибут FIN) не найден в справочнике FIN."},
      {"an unknown catalog code", root("1.0.410", org(report("0503169", line("ID_KOSGU=\"999\" NUM_STR=\"1\"")))),
       {kSchool, kBody, false},
       "Код \"999\" в атрибуте ID_KOSGU не найден в справочнике KOSGU (отчет 0503169, период 01.03.2016, ячейка MR_1)"},
      {"an account missing from the year's chart",
       root("1.0.410", org(report("0503169", line("ID_ACCD=\"020111000\" NUM_STR=\"1\""), "2", "01.03.2018"))),
       {kSchool, kBody, false},
       "Код \"020111000\" в атрибуте ID_ACCD не найден в справочнике ACCOUNT за 2018 год (отчет 0503169, период "
       "01.03.2018, ячейка MR_1)"},
      {"a value type that is no integer",
       root("1.0.410", org(report("0503127", QString(cell("UF_1")).replace("VALTYPE=\"2\"", "VALTYPE=\"x\"")))),
       {kSchool, kBody, false}, "Отчет 0503127, ячейка UF_1: \"x\" в атрибуте VALTYPE элемента DATA не является целым числом."},
      {"an integer value that is none", root("1.0.410", org(report("0503127", cell("UF_1", "", "1,5")))),
       {kSchool, kBody, false}, "Отчет 0503127, ячейка UF_1: \"1,5\" в атрибуте VALUEINT элемента DATA не является целым числом."},
      {"a column value of another type",
       root("1.0.410", org(report("0503169", line("KRDOCNUM=\"12a\" NUM_STR=\"1\"")))), {kSchool, kBody, false},
       "\"12a\" в атрибуте KRDOCNUM элемента DATA не является целым числом (отчет 0503169, период 01.03.2016, ячейка MR_1)"},
      {"a date column that is no date", root("1.0.410", org(report("0503169", line("DATE1=\"2016-03-15\" NUM_STR=\"1\"")))),
       {kSchool, kBody, false},
       "\"2016-03-15\" в атрибуте DATE1 элемента DATA не является датой (отчет 0503169, период 01.03.2016, ячейка MR_1)"},
      {"a period that is no date", root("1.0.410", org(report("0503127", cell("UF_1"), "2", "2016-03-01"))),
       {kSchool, kBody, false}, "Отчет 0503127: \"2016-03-01\" в атрибуте PERIOD не является датой."},
      {"an institution type that is no integer",
       root("1.0.410", org(report("0503127", cell("UF_1"), "2", "01.03.2016", "ORGTYPE=\"бюджетное\""))),
       {kSchool, kBody, false}, "Отчет 0503127: \"бюджетное\" в атрибуте ORGTYPE элемента REPORT не является целым числом."},
      // integers are never cut to fit their column
      {"a line number of 10^12", root("1.0.410", org(report("0503169", line("ID_KBK=\"00001\" NUM_STR=\"1e12\"")))),
       {kSchool, kBody, false},
       "\"1e12\" в атрибуте NUM_STR элемента DATA не умещается в целое число от -2147483648 до 2147483647 (отчет "
       "0503169, период 01.03.2016, ячейка MR_1)"},
      {"a group number below the column", root("1.0.410", org(report("0503169", line("NUM_GROUP=\"-3e9\" NUM_STR=\"1\"")))),
       {kSchool, kBody, false}, "\"-3e9\" в атрибуте NUM_GROUP элемента DATA не умещается в целое число"},
      {"an integer value of 2^31", root("1.0.410", org(report("0503127", cell("UF_1", "", "2147483648")))),
       {kSchool, kBody, false},
       "Отчет 0503127, ячейка UF_1: \"2147483648\" в атрибуте VALUEINT элемента DATA не умещается в целое число от "
       "-2147483648 до 2147483647."},
      {"an integer value of -2^31-1", root("1.0.410", org(report("0503127", cell("UF_1", "", "-2147483649")))),
       {kSchool, kBody, false}, "\"-2147483649\" в атрибуте VALUEINT элемента DATA не умещается в целое число"},
      {"an integer value beyond 64 bits", root("1.0.410", org(report("0503127", cell("UF_1", "", "99999999999999999999")))),
       {kSchool, kBody, false}, "\"99999999999999999999\" в атрибуте VALUEINT элемента DATA не умещается в целое число"},
      {"a document number beyond its column",
       root("1.0.410", org(report("0503169", line("KRDOCNUM=\"4294967296\" NUM_STR=\"1\"")))), {kSchool, kBody, false},
       "\"4294967296\" в атрибуте KRDOCNUM элемента DATA не умещается в целое число"},
      {"digits of another script", root("1.0.410", org(report("0503127", cell("UF_1", "", "0", "١٢٣")))),
       {kSchool, kBody, false}, "Элемент DATA (CODE=\"UF_1\"), атрибут VALUEFLT. Символ «١» не может быть сохранен."},
      {"a sum that is no number", root("1.0.410", org(report("0503169", line("NUM_STR=\"1\" SUM1=\"5 руб.\"")))),
       {kSchool, kBody, false}, "\"5 руб.\" в атрибуте SUM1 элемента DATA не является числом"},
      {"a floating value that is no number", root("1.0.410", org(report("0503127", cell("UF_1", "", "0", "x")))),
       {kSchool, kBody, false}, "\"x\" в атрибуте VALUEFLT элемента DATA не является числом"},
      // texts are never stored with something in place of a character
      {"a text the character set cannot hold", root("1.0.410", org(report("0503127", cell("UF_1", "Иван 😀")))),
       {kSchool, kBody, false},
       "Элемент DATA (CODE=\"UF_1\"), атрибут VALUESTR. Символ «😀» не может быть сохранен.\rИмпорт файла не выполнен."},
      {"a line's text", root("1.0.410", org(report("0503169", line("NUM_STR=\"1\" STR1=\"a@b ✓\"")))),
       {kSchool, kBody, false}, "Элемент DATA (CODE=\"MR_1\"), атрибут STR1. Символ «✓» не может быть сохранен."},
      {"a report's name", root("1.0.410", org(QString(good).replace("NAME=\"Отчет\"", "NAME=\"Отчет ★\""))),
       {kSchool, kBody, false}, "Элемент REPORT (CODE=\"0503127\"), атрибут NAME. Символ «★» не может быть сохранен."},
  };
  // One snapshot serves all cases, so each refused file must leave the database as the setup
  // import left it.
  const QStringList before = everything();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env.dialogs.messages.clear();
    EXPECT_FALSE(import(c.file, nullptr, c.scope));
    EXPECT_EQ(everything(), before);
    ASSERT_EQ(env.dialogs.messages.size(), 1);
    EXPECT_EQ(env.dialogs.messages[0].caption, "Ошибка");
    // Only a fragment is compared; several cases check just the part naming the fault.
    EXPECT_TRUE(env.dialogs.messages[0].text.contains(QString::fromUtf8(c.message)))
        << env.dialogs.messages[0].text.toStdString();
  }
}

// A document that is not well-formed never reaches the database: the load
// gives the parser's reason and the import of the unloaded document writes
// nothing.
TEST_F(XmlImport, DocumentsThatAreNotWellFormedWriteNothing) {
  // Cells UF_304 and UF_305 are stored first, so a document naming CODE twice would change one of
  // them if it got through.
  ASSERT_TRUE(import(root("1.0.410", org(report("0503127", cell("UF_304", "", "0", "1") + cell("UF_305", "", "0", "2"))))));
  const QStringList before = everything();
  // Each case gives a file and a fragment of the parser's reason. The manager is used directly
  // because importFile counts a failed load as a test failure.
  struct Case {
    const char* what;
    QString file;
    const char* reason;
  } cases[] = {
      {"an attribute named twice",
       root("1.0.410", org(report("0503127", "<DATA CODE=\"UF_304\" CODE=\"UF_305\" NAME=\"Ячейка\" VALTYPE=\"2\" "
                                             "VALUESTR=\"\" VALUEINT=\"0\" VALUEFLT=\"9\"/>"))),
       "атрибут CODE повторяется в элементе DATA"},
      {"a type declaration with its entities",
       "<!DOCTYPE QYV [<!ENTITY b \"x\">]>" + root("1.0.410", org(report("0503127", cell("UF_304", "&b;")))),
       "документ с DTD не принимается"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env.dialogs.messages.clear();
    const QString path = qyvtest::freshDir("bad") + "/" + kSchool + "_201603.xml";
    ASSERT_TRUE(qyvtest::writeFile(path, c.file.toUtf8()));
    TXMLManager m;
    m.CreateXMLDocument();
    // The load fails, and its last error carries the reason.
    EXPECT_FALSE(m.LoadXMLDocumentFromFile(path));
    EXPECT_TRUE(m.GetLastError().contains(QString::fromUtf8(c.reason))) << m.GetLastError().toStdString();
    // Running the import on the unloaded document returns false and writes nothing.
    EXPECT_FALSE(m.ExecuteXMLDocumentToDB({kSchool, kBody, false}, nullptr, 50, 50));
    EXPECT_EQ(everything(), before);
  }
}

// An accepted sheet of the institution refuses a file for it, even when the file's sheet is of
// another kind.
TEST_F(XmlImport, AnAcceptedReportOfTheFilesInstitutionRefusesIt) {
  ASSERT_TRUE(import(root("1.0.410", org(report("0503127", cell("UF_1", "было"), "4")))));
  // DATEACCEPT is set on the only header, the kind-4 sheet; the message shows this date as
  // 10.04.2016.
  ASSERT_TRUE(dmDB->ExecStatement("UPDATE FORMHEADERS SET DATEACCEPT = '2016-04-10 12:00:00'"));
  const QStringList before = everything();
  env.dialogs.messages.clear();
  // Kind 2 this time, not the accepted kind 4.
  EXPECT_FALSE(import(root("1.0.410", org(report("0503127", cell("UF_1", "стало"), "2")))));
  EXPECT_EQ(everything(), before);
  EXPECT_EQ(errorsShown(), QStringList({"Ошибка: Внимание! Отчет по указанному ниже учреждению принят 10.04.2016:\r"
                                        "0101000100000000 Школа №1.\r\rИмпорт отчетов по этому учреждению не выполнен."}));
}

TEST_F(XmlImport, CancelRollsBackTheFileInProgress) {
  const QStringList before = everything();
  // The stop answers are given as false, then true. With them the import ends cancelled after
  // starting the file, returns false, and leaves the database as before, including the sheets it
  // had already begun.
  env.dialogs.answerStopped(false);
  env.dialogs.answerStopped(true);
  EXPECT_FALSE(import(root("1.0.410", org(report("0503127", cell("UF_1")) + report("0503127", cell("UF_1"), "4")))));
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(everything(), before);
  // A cancel shows no error message.
  EXPECT_EQ(errorsShown(), QStringList());
}
