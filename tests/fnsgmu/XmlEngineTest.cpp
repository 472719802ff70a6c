// The skeleton languages on small templates of the tests' own: documents and
// files by form, sections, the grand-total line, values that hold the text
// of a later placeholder, records without a line, strict numbers.
#include "XmlExportFixture.h"

#include "exchange/ExportFNS.h"
#include "exchange/ExportGMU.h"

namespace {

using namespace xmltest;

class XmlEngine : public XmlExport {
 protected:
  void SetUp() override {
    XmlExport::SetUp();
    // If the base SetUp failed fatally, env and org cannot be trusted, so nothing more is
    // prepared.
    if (HasFatalFailure()) return;
    const QString program = env.dir + QStringLiteral("/program/");
    templates = program + QStringLiteral("TEMPLATES/");
    outDir = env.dir + QStringLiteral("/out/");
    QDir().mkpath(templates);
    QDir().mkpath(outDir);
    // the single-value form's cells template, for its line directory
    const QDir shipped(QStringLiteral(QYV_PROGRAM_DIR "/TEMPLATES"));
    // An ASSERT inside SetUp returns from SetUp itself, so a failed copy ends the test before its
    // body runs.
    for (const QString& f : shipped.entryList({QStringLiteral("*.xls")}, QDir::Files))
      ASSERT_TRUE(QFile::copy(shipped.filePath(f), templates + f));
    gAppExeName = program + QStringLiteral("qyv");
  }

  // Writes a settings file or skeleton into TEMPLATES with CRLF line ends and a final CRLF,
  // encoded in windows-1251 unless utf8 is set, as the site skeletons need.
  void write(const QString& name, const QStringList& lines, bool utf8 = false) {
    QFile f(templates + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    f.write(utf8 ? text.toUtf8() : qyv::toCp1251(text));
  }

  // What one engine run produced: the listed names, LastError, the count of records that found no
  // skeleton line, and each output file's lines.
  struct Output {
    QStringList names;
    QString error;
    int unplaced = 0;
    // the files' lines
    QMap<QString, QStringList> files;
  };
  // Writes the settings under the name for the engine type, runs the engine into an emptied
  // outDir, then reads back every file made. Each file is decoded per format, must end with CRLF
  // and must be well formed.
  template <class Engine>
  Output run(const QStringList& templateLines) {
    const bool site = std::is_same_v<Engine, TGMUExport>;
    write(site ? "GMU_EXPORT.TXT" : "FNS_EXPORT.TXT", templateLines);
    // Emptying outDir first means files holds only this run's output, even when several runs share
    // one test.
    for (const QString& f : QDir(outDir).entryList(QDir::Files)) QFile::remove(outDir + f);
    Engine engine(env.dm, env.session);
    Output out;
    out.names = engine.Run(org, templates + (site ? "GMU_EXPORT.TXT" : "FNS_EXPORT.TXT"), outDir);
    out.error = engine.LastError();
    out.unplaced = engine.UnplacedRecords();
    for (const QString& f : QDir(outDir).entryList(QDir::Files)) {
      const QByteArray bytes = readFile(outDir + f);
      const QString text = site ? QString::fromUtf8(bytes) : qyv::fromCp1251(bytes);
      EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n"))) << f.toStdString();
      out.files[f] = text.split(QStringLiteral("\r\n"));
      // Splitting on CRLF leaves an empty last element after the final line end; for example
      // "a\r\nb\r\n" gives a, b and "", and the empty element is dropped.
      out.files[f].removeLast();
      EXPECT_EQ(wellFormed(outDir + f, !site), QString()) << f.toStdString();
    }
    return out;
  }

  QString templates, outDir;
};

// These are the head lines of a tax-service skeleton, up to the "/HEAD" marker. The expected
// output below shows these lines without their 12 leading blanks, and with IDNAME, FINID and
// ORGNAME replaced.
const QStringList kFnsHead{
    QStringLiteral("            <?xml version=\"1.0\" encoding=\"windows-1251\"?>"),
    QStringLiteral("            <Д Ид=\"IDNAME\" Вид=\"FINID\" Наим=\"ORGNAME\">"), QStringLiteral("/HEAD")};

// Builds the directive lines that open one form block: the form key, the report, the group number,
// then any extra lines given.
QStringList block(const QString& key, int group, const QStringList& more = {}) {
  return QStringList{QStringLiteral("#FK_FORM=") + key, QStringLiteral("#REPORTID=58"),
                     QStringLiteral("#NUM_GROUP=%1").arg(group)} +
         more;
}

// Checks that blocks sharing a form word go into one document, while a new form word opens another
// document.
TEST_F(XmlEngine, TaxServiceDocumentsFollowTheFormWord) {
  write("S.xml", kFnsHead + QStringList{"            <!-- Раздел=1= -->",
                                        "CODESTR=ROW=<С К=\"CODESTR\" Н=\"ORGNAME\" &С1=\"SUM01\"& &С2=\"SUM02\"&/>",
                                        "            <!-- Раздел=2= -->",
                                        "CODESTR=ROW=<С К=\"CODESTR\" &С1=\"SUM01\"& &С2=\"SUM02\"&/>",
                                        "            </Д>"});
  // a name holding a later column's text: the column fills its own place
  exec(QStringLiteral("UPDATE ORGANIZATIONS SET ORGNAME = 'SUM01 & \"Co\"' WHERE ID = 501"));
  const QStringList head{"#TEMPLATE=S.xml", "#PREFIXNAME=P", "#OUTPUT_DATA=CODESTR|ORGNAME|SUM01|SUM02"};
  // F1,1 and F1,2 share the word F1, so their two blocks fill sections 1 and 2 of a single
  // document.
  const Output one = run<TFNSExport>(block("F1,1", 1, head) + block("F1,2", 3) + QStringList{"#FK_FORM=END"});
  ASSERT_EQ(one.error, QString());
  const QString name = QStringLiteral("P_7701_7701_7701234567770101001_20240405_1.xml");
  ASSERT_EQ(one.names, QStringList{name});
  // Attributes wrapped in & marks are optional, and attributes such as Н that are not wrapped are
  // always written.
  EXPECT_EQ(one.files[name],
            QStringList({"<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
                         "<Д Ид=\"P_7701_7701_7701234567770101001_20240405_1\" Вид=\"1\" Наим=\"SUM01 &amp; &quot;Co&quot;\">",
                         "<!-- Раздел=1= -->",
                         "<С К=\"10\" Н=\"SUM01 &amp; &quot;Co&quot;\" С1=\"5000.00\" С2=\"4000.00\"/>",
                         "<!-- Раздел=2= -->",
                         "<С К=\"500\" С1=\"-2000.00\" С2=\"-1499.50\"/>",
                         "</Д>"}));

  // another form word: another document (of its own prefix)
  const Output two = run<TFNSExport>(block("F1,1", 1, head) + block("F2,1", 3, {"#PREFIXNAME=Q"}) +
                                     QStringList{"#FK_FORM=END"});
  ASSERT_EQ(two.error, QString());
  EXPECT_EQ(two.names, QStringList({name, "Q_7701_7701_7701234567770101001_20240405_1.xml"}));
  // the second document takes the first row line of the skeleton; the rest
  // of the skeleton is written with zeros (optional attributes left out)
  EXPECT_EQ(two.files[name].mid(4), QStringList({"<!-- Раздел=2= -->", "<С К=\"0.00\"/>", "</Д>"}));
  EXPECT_EQ(two.files["Q_7701_7701_7701234567770101001_20240405_1.xml"].mid(2),
            QStringList({"<!-- Раздел=1= -->", "<С К=\"500\" Н=\"SUM01 &amp; &quot;Co&quot;\" С1=\"-2000.00\" С2=\"-1499.50\"/>",
                         "<!-- Раздел=2= -->", "<С К=\"0.00\"/>", "</Д>"}));
  // a document whose every block is empty is not made
  const Output none = run<TFNSExport>(QStringList{"#FK_FORM=F1,1", "#REPORTID=50", "#TEMPLATE=S.xml", "#PREFIXNAME=P",
                                                  "#OUTPUT_DATA=SUM01", "#FK_FORM=END"});
  EXPECT_EQ(none.error, QString());
  EXPECT_TRUE(none.names.isEmpty());
  EXPECT_TRUE(none.files.isEmpty());
}

// Checks that the grand-total line sums each block's first record and is written at every ALLITOG
// mark.
TEST_F(XmlEngine, GrandTotalLineOverTheBlocksFirstRecords) {
  write("S.xml", kFnsHead + QStringList{"CODESTR=ROW=<С &С1=\"SUM01\"& &С2=\"SUM02\"&/>",
                                        "CODESTR=ROW=<С &С1=\"SUM01\"& &С2=\"SUM02\"&/>",
                                        "CODESTR=ROW=<С &С1=\"SUM01\"& &С2=\"SUM02\"&/>",
                                        "            <!--ALLITOG-->", "            <!--ALLITOG-->", "            </Д>"});
  // The third block has no skeleton lines of its own. It is sorted and reads two records, which
  // are written through the fourth row slot.
  const Output out = run<TFNSExport>(
      block("F,1", 1, {"#TEMPLATE=S.xml", "#PREFIXNAME=P", "#COUNTSUM=2", "#OUTPUT_DATA=SUM01|SUM02",
                       "#ALLITOG=<Итог Вид=\"FINID\" С1=\"SUM\" С2=\"sum\"/>"}) +
      block("F,2", 3) +
      QStringList{"#FK_FORM=F,3", "#REPORTID=48", "#NUM_GROUP=1", "#SORT=FLD_ACCD,FLD_KOSGU", "#OUTPUT_DATA=SUM01|SUM02",
                  "#FK_FORM=END"});
  ASSERT_EQ(out.error, QString());
  ASSERT_EQ(out.names.size(), 1);
  // the third block's last record (7.50 and no second value) is its first
  EXPECT_EQ(out.files.first().mid(2),
            QStringList({"<С С1=\"5000.00\" С2=\"4000.00\"/>", "<С С1=\"-2000.00\" С2=\"-1499.50\"/>",
                         "<С С1=\"7.50\"/>", "<С С1=\"100.00\" С2=\"50.00\"/>",
                         "<Итог Вид=\"1\" С1=\"3007.50\" С2=\"2500.50\"/>",
                         "<Итог Вид=\"1\" С1=\"3007.50\" С2=\"2500.50\"/>", "</Д>"}));

  const Output bad = run<TFNSExport>(block("F,1", 1, {"#TEMPLATE=S.xml", "#FORPARAM=x"}) + QStringList{"#FK_FORM=END"});
  EXPECT_EQ(bad.error, QStringLiteral("Ошибка в файле настроек экспорта, строка 5: значение \"x\" директивы #FORPARAM "
                                      "не целое число"));
  EXPECT_TRUE(bad.names.isEmpty());
}

// Single values: lines passed write zeros; a record whose line is not in
// the rest of the skeleton is counted and reported.
TEST_F(XmlEngine, RecordsWithoutASkeletonLineAreReported) {
  // These cell directives make the single-value form read its line codes and sums; they are shared
  // by the tax-service and site runs below.
  const QStringList cells{"#REPORTID=55", "#INPUT_RANGE=1,1,0", "#INPUT_STRS=3,1,4", "#INPUT_SUMS=5,6",
                          "#OUTPUT_DATA=SUM01|SUM02"};
  write("S.xml", kFnsHead + QStringList{"CODESTR=010=<С К=\"010\" &С1=\"SUM01\"& &С2=\"SUM02\"&/>",
                                        "CODESTR=030=<С К=\"030\" КодАналит=\"120\" &С1=\"SUM01\"& &С2=\"SUM02\"&/>",
                                        "            </Д>"});
  const Output fns = run<TFNSExport>(QStringList{"#FK_FORM=F,2", "#TEMPLATE=S.xml", "#PREFIXNAME=P", "#FINID=2"} + cells +
                                     QStringList{"#FK_FORM=G,5", "#PREFIXNAME=Q", "#FINID=5", "#FK_FORM=END"});
  ASSERT_EQ(fns.error, QString());
  ASSERT_EQ(fns.names.size(), 2);
  EXPECT_EQ(fns.files[fns.names[0]].mid(2), QStringList({"<С К=\"010\"/>", "<С К=\"030\" КодАналит=\"120\" С1=\"1000.00\" "
                                                         "С2=\"600.00\"/>",
                                                         "</Д>"}));
  // line 040 of kind 5 has no line: the skeleton is written with zeros
  EXPECT_EQ(fns.files[fns.names[1]].mid(2),
            QStringList({"<С К=\"010\"/>", "<С К=\"030\" КодАналит=\"120\"/>", "</Д>"}));
  EXPECT_EQ(fns.unplaced, 1);
  ASSERT_EQ(env.dialogs.messages.size(), 1);
  EXPECT_EQ(env.dialogs.messages[0].text,
            QStringLiteral("Для записей отчетов (1) в шаблоне XML нет строки, в файлы они не выгружены:\rотчет \"Отчет "
                           "об исполнении учреждением плана его финансово-хозяйственной деятельности (ф. 0503737)\", код "
                           "строки 040"));

  // The messages are cleared so that the site run's count of 1 shows a report from that run alone.
  env.dialogs.messages.clear();
  // In a site skeleton, a lineCode element is a key, and the indented data line after it is filled
  // from the matching record.
  write("G.xml", {"            <?xml version=\"1.0\" encoding=\"UTF-8\"?>", "            <d>", "/HEAD",
                  "            <!-- Раздел=2= -->", "            <lineCode>010</lineCode>",
                  "                        <s a=\"SUM01\" b=\"SUM02\"/>", "            <lineCode>030</lineCode>",
                  "                        <s a=\"SUM01\" b=\"SUM02\"/>", "            </d>"},
        true);
  // The G,2 block sets no prefix of its own, yet its file is still named with P and the next
  // sequence number.
  const Output gmu = run<TGMUExport>(QStringList{"#FK_FORM=F,2", "#TEMPLATE=G.xml", "#PREFIXNAME=P", "#FINID=2"} + cells +
                                     QStringList{"#FK_FORM=G,2", "#FINID=5", "#FK_FORM=END"});
  ASSERT_EQ(gmu.error, QString());
  ASSERT_EQ(gmu.names, QStringList({"P20240405143005_001.xml", "P20240405143005_002.xml"}));
  // Site data lines with no record are written with 0.00 values instead of dropping the
  // attributes, and the data line keeps 12 of its 24 leading blanks.
  EXPECT_EQ(gmu.files[gmu.names[0]],
            QStringList({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<d>", "<lineCode>010</lineCode>",
                         "                        <s a=\"0.00\" b=\"0.00\"/>", "<lineCode>030</lineCode>",
                         "                        <s a=\"1000.00\" b=\"600.00\"/>", "</d>"}));
  EXPECT_EQ(gmu.unplaced, 1);
  EXPECT_EQ(env.dialogs.messages.size(), 1);
}

// Rows buffered per group of total 2: the group's head line, its rows, and
// the group texts around them.
TEST_F(XmlEngine, TaxServiceRowsBufferedPerAccountGroup) {
  // Checks that tax-service rows are grouped by account under total 2, with a grand total under
  // total 1.
  write("S.xml", kFnsHead + QStringList{"            <Т>", "OUTPUT      <Всего С=\"SUM01\"/>", "            </Т>",
                                        "            </Д>"});
  // Three totals are set: #TOTAL=1 for the overall sum, #TOTAL=2 grouped by FLD_ACCD, and #TOTAL=x
  // for the rows. #TOTALSONTOP puts the grand line first, and #STARTBLOCK/#ENDBLOCK wrap each
  // account's group.
  const Output out = run<TFNSExport>(QStringList{
      "#FK_FORM=F,1", "#REPORTID=48", "#NUM_GROUP=1", "#TEMPLATE=S.xml", "#PREFIXNAME=P", "#SORT=FLD_ACCD",
      "#TOTALSONTOP=1", "#TOTALS_COUNT=2", "#TOTAL=1", "#OUTPUT_DATA=SUM01", "#TOTAL=2", "#COLS=FLD_ACCD",
      "#OUTPUT_DATA=ACCD|SUM01", "#TOTAL=x", "#OUTPUT_DATA=ACCD|SUM01", "#NEWFORM769=1", "#STARTBLOCK=<Группа>",
      "#ENDBLOCK=</Группа>", "#OUTSINTSCHET=<Счет К=\"ACCD\" С=\"SUM01\"/>", "#OUTHEAD=<С К=\"ACCD\" С=\"SUM01\"/>",
      "#OUTBODY=<С К=\"ACCD\" С=\"SUM01\"/>", "#FK_FORM=END"});
  ASSERT_EQ(out.error, QString());
  ASSERT_EQ(out.names.size(), 1);
  // The grand line sums both accounts: 100.00 + 7.50 = 107.50. Each group then gives its account
  // line from #OUTSINTSCHET, followed by its row from #OUTHEAD.
  EXPECT_EQ(out.files.first().mid(2),
            QStringList({"<Т>", "<Всего С=\"107.50\"/>", "<Группа>", "<Счет К=\"020531000\" С=\"100.00\"/>",
                         "<С К=\"020531000\" С=\"100.00\"/>", "</Группа>", "<Группа>",
                         "<Счет К=\"020631000\" С=\"7.50\"/>", "<С К=\"020631000\" С=\"7.50\"/>", "</Группа>", "</Т>",
                         "</Д>"}));
}

// A site group with two totals: the line templates by total and account,
// "#ENDBLOCK" before the rows that open a group (but the second) and after
// the last.
TEST_F(XmlEngine, SiteRowsOfAGroupWithTwoTotals) {
  // The site version of the grouped rows, with #ENDBLOCK as the only group text.
  write("G.xml", {"            <?xml version=\"1.0\" encoding=\"UTF-8\"?>", "            <d>", "/HEAD",
                  "            <!-- Раздел=1= -->", "OUTPUT      <!-- r -->", "            </d>"},
        true);
  const Output out = run<TGMUExport>(QStringList{
      "#FK_FORM=F,1", "#REPORTID=48", "#NUM_GROUP=1", "#TEMPLATE=G.xml", "#PREFIXNAME=P", "#SORT=FLD_ACCD",
      "#TOTALSONTOP=1", "#TOTALS_COUNT=2", "#TOTAL=1", "#OUTPUT_DATA=SUM01", "#TOTAL=2", "#COLS=FLD_ACCD",
      "#OUTPUT_DATA=ACCD|SUM01", "#TOTAL=x", "#OUTPUT_DATA=ACCD|SUM01", "#ENDBLOCK=<!--end-->",
      "#OUTHEADITOG=<itog s=\"SUM01\"/>", "#OUTSINTSCHET=<acc a=\"ACCD\" s=\"SUM01\"/>",
      "#OUTHEAD=<r a=\"ACCD\" s=\"SUM01\"/>", "#OUTBODY=<same a=\"ACCD\"/>", "#FK_FORM=END"});
  ASSERT_EQ(out.error, QString());
  ASSERT_EQ(out.names.size(), 1);
  // The expected order is: ENDBLOCK text, the 107.50 total, then for each account its account
  // line, ENDBLOCK text and its row, with a final ENDBLOCK text. #OUTBODY never appears, because
  // each group has a single row.
  EXPECT_EQ(out.files.first().mid(2),
            QStringList({"<!--end-->", "<itog s=\"107.50\"/>", "<acc a=\"020531000\" s=\"100.00\"/>", "<!--end-->",
                         "<r a=\"020531000\" s=\"100.00\"/>", "<acc a=\"020631000\" s=\"7.50\"/>", "<!--end-->",
                         "<r a=\"020631000\" s=\"7.50\"/>", "<!--end-->", "</d>"}));
}

// Checks site head placeholders, sections filled in order, zero-filled skipped sections, and a new
// file with fresh GUIDs for each form word.
TEST_F(XmlEngine, SiteFilesSectionsAndGuids) {
  write("G.xml", {"            <?xml version=\"1.0\" encoding=\"UTF-8\"?>", "            <d>",
                  "            <id>ID</id>", "            <pos>POSIT</pos>", "            <id2>ID</id2>",
                  "            <t>DATA</t>", "            <o>FOUNDERNAME</o>", "            <f &okpo=\"FOUAUTOKP\"&/>",
                  "/HEAD", "            <!-- Раздел=1= -->", "OUTPUT      <!-- r -->", "            <!-- Раздел=2= -->",
                  "OUTPUT      <!-- r -->", "            <z s=\"SUM01\"/>", "            <!-- Раздел=3= -->",
                  "OUTPUT      <!-- r -->", "            </d>"},
        true);
  exec(QStringLiteral("UPDATE ORGANIZATIONS SET ORGNAME = 'A<B>' WHERE ID = 501"));
  const QStringList rows{"#OUTPUT_DATA=PADL(CODE_STR,0,5)|ORGNAME|SUM01", "#OUTHEAD=<r k=\"CODE_STR\" n=\"ORGNAME\" s=\"SUM01\"/>"};
  // Blocks F1,1 to F1,3 fill sections 1 to 3 of one file, and F2,1 opens the second file.
  const Output out = run<TGMUExport>(block("F1,1", 1, QStringList{"#TEMPLATE=G.xml", "#PREFIXNAME=P"} + rows) +
                                     block("F1,2", 2, rows) + block("F1,3", 3, rows) + block("F2,1", 1, rows) +
                                     QStringList{"#FK_FORM=END"});
  ASSERT_EQ(out.error, QString());
  ASSERT_EQ(out.names, QStringList({"P20240405143005_001.xml", "P20240405143005_002.xml"}));
  // The first ID and POSIT share the GUID ending 0001, and the second ID takes 0002. DATA becomes
  // the run's stamp, the founder name is escaped, and the optional okpo attribute is kept because
  // it has a value.
  const QStringList head{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<d>", "<id>a1b2c3d4-0000-4000-8000-000000000001</id>",
                         "<pos>a1b2c3d4-0000-4000-8000-000000000001</pos>",
                         "<id2>a1b2c3d4-0000-4000-8000-000000000002</id2>", "<t>2024-04-05T14:30:05</t>",
                         "<o>A&lt;B&gt;</o>", "<f okpo=\"12345678\"/>"};
  // section 2 read nothing: passed with zeros on the way to section 3
  EXPECT_EQ(out.files[out.names[0]],
            head + QStringList({"<r k=\"00010\" n=\"A&lt;B&gt;\" s=\"5000.00\"/>", "<!-- r -->", "<z s=\"0.00\"/>",
                                "<r k=\"00500\" n=\"A&lt;B&gt;\" s=\"-2000.00\"/>", "</d>"}));
  // the second file starts again with the head, new GUIDs
  ASSERT_GE(out.files[out.names[1]].size(), 3);
  // The GUID sequence continues across files, so the second file's first ID is 0003.
  EXPECT_EQ(out.files[out.names[1]][2], QStringLiteral("<id>a1b2c3d4-0000-4000-8000-000000000003</id>"));
  // finished after data: the rest with zeros, data lines with their tag field
  EXPECT_EQ(out.files[out.names[1]].mid(8),
            QStringList({"<r k=\"00010\" n=\"A&lt;B&gt;\" s=\"5000.00\"/>", "<!-- Раздел=2= -->", "<!-- r -->",
                         "            <z s=\"0.00\"/>", "<!-- Раздел=3= -->", "<!-- r -->", "</d>"}));
}

}  // namespace

namespace {

using namespace xmltest;

// The column values where the XML exports differ from the Treasury text.
template <class Engine>
struct Probe : Engine {
  using Engine::Engine;
  // Parses one output item into columns, sets the sums and the type value the engine would hold
  // for a record, then asks ColumnText for column 0. A failed call returns "<error>", so the
  // mismatch shows in the expectation.
  QString value(const QString& item, const TFieldMR& rec, const QList<double>& sums, const QString& typeValue) {
    TOutputColumns cols;
    TExportEngine::ParseOutputColumns(item, cols.Cols, cols.Funcs);
    this->FSumValues = sums;
    this->FTypeValue = typeValue;
    QString v;
    if (!this->ColumnText(cols, 0, rec, v)) return QStringLiteral("<error>");
    return v;
  }
};

// Checks single column values for both engines against the same records.
TEST(XmlColumnValues, WhereTheXmlExportsDiffer) {
  schematest::Env env;
  Probe<TFNSExport> fns(env.dm, env.session);
  Probe<TGMUExport> gmu(env.dm, env.session);
  TFieldMR rec;
  rec[FLD_CODESTR] = Variant("244");
  rec[FLD_KRDOCDATE] = Variant::fromDate(QDate(2024, 3, 15));
  rec[FLD_DK] = Variant("Наименование строки");
  // These are copies of rec that differ only in the line code: one has seven digits, and one has a
  // non-digit inside.
  TFieldMR longCode = rec, mixed = rec;
  longCode[FLD_CODESTR] = Variant("1234567");
  mixed[FLD_CODESTR] = Variant("12Х4");
  struct Case {
    const char* item;
    const TFieldMR* rec;
    QList<double> sums;
    const char* typeValue;
    const char* fnsValue;
    const char* gmuValue;
  };
  // With type value 1, sums become integers and halves go to the even neighbour (1234.5 gives
  // 1234, 1235.5 gives 1236). PADR on 12Х4 drops the non-digit and pads 124 to 12400. A too-long
  // code is kept whole by the tax-service engine but cut to five characters by the site engine.
  const Case cases[] = {
      {"SUM01", &rec, {1.5}, "", "1.50", "1.50"},
      {"SUM01", &rec, {0}, "", "0.00", "0.00"},
      {"SUM02", &rec, {1, 2.25}, "", "2.25", "2.25"},
      {"SUM01", &rec, {1234.5}, "1", "1234", "1234"},  // halves to the even neighbour
      {"SUM01", &rec, {1235.5}, "1", "1236", "1236"},
      {"SUM01", &rec, {0}, "1", "0", "0"},
      {"KRDOCDATE", &rec, {}, "", "03.2024", "03.2024"},
      {"PADL(CODE_STR,0,5)", &rec, {}, "", "00000", "00244"},  // no keyword for the tax service
      {"PADL(CODESTR,0,5)", &rec, {}, "", "00244", "00244"},
      {"PADL(CODESTR,0,5)", &longCode, {}, "", "1234567", "12345"},
      {"PADR(CODESTR,0,5)", &mixed, {}, "", "12400", "12400"},
      {"PADR(CODESTR,0,2)", &longCode, {}, "", "12", "12"},
      {"NEISP(DK,1,4)", &rec, {}, "", "Наим", "Наим"},  // no function here: a substring
      {"BAC", &rec, {}, "", "00000000000000000000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + c.typeValue);
    EXPECT_EQ(fns.value(QString::fromUtf8(c.item), *c.rec, c.sums, QString::fromUtf8(c.typeValue)),
              QString::fromUtf8(c.fnsValue));
    EXPECT_EQ(gmu.value(QString::fromUtf8(c.item), *c.rec, c.sums, QString::fromUtf8(c.typeValue)),
              QString::fromUtf8(c.gmuValue));
  }
}

}  // namespace

namespace {

using namespace xmltest;

using XmlLineMatch = XmlEngine;

// Which skeleton line a single value takes: the record of line 030 (extra
// code 120) of kind 2 against one data line; a line that is not its own is
// written with zeros and the record counts as having no line.
TEST_F(XmlLineMatch, SingleValueLines) {
  const QStringList cells{"#REPORTID=55", "#INPUT_RANGE=1,1,0", "#INPUT_STRS=3,1,4", "#INPUT_SUMS=5",
                          "#OUTPUT_DATA=SUM01"};
  struct Case {
    const char* line;  // tax-service data line after its prefix
    const char* code;
    bool taken;
  };
  const Case fnsCases[] = {
      {"КодАналит=\"120\"", "030", true},  {"КодАналит=\"120\"", "7777", true}, {"КодАналит=\"COD\"", "030", true},
      {"КодАналит=\"***\"", "030", true},  {"", "030", true},                   {"КодАналит=\"130\"", "030", false},
      {"КодАналит=\"120\"", "040", false}, {"КодАналит=\"120\"", "03", false},
  };
  for (const Case& c : fnsCases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.line);
    const QString code = QString::fromUtf8(c.code);
    write("S.xml", kFnsHead + QStringList{QStringLiteral("CODESTR=%1=<С %2 &С1=\"SUM01\"&/>").arg(code, QString::fromUtf8(c.line)),
                                          "            </Д>"});
    const Output out = run<TFNSExport>(QStringList{"#FK_FORM=F,2", "#TEMPLATE=S.xml", "#PREFIXNAME=P", "#FINID=2"} +
                                       cells + QStringList{"#FK_FORM=END"});
    ASSERT_EQ(out.names.size(), 1) << out.error.toStdString();
    // value(2) is the first line after the prolog and root. It returns an empty string when there
    // is no such line, so a short file fails the check instead of crashing.
    EXPECT_EQ(out.files.first().value(2).contains(QStringLiteral("С1=\"1000.00\"")), c.taken)
        << out.files.first().value(2).toStdString();
    EXPECT_EQ(out.unplaced, c.taken ? 0 : 1);
    // Each record left unplaced shows a dialog, so messages are cleared so they do not build up
    // across cases.
    env.dialogs.messages.clear();
  }

  struct SiteCase {
    const char* lines;  // the row's code lines, "|" between them
    bool taken;
  };
  // The site key lines come before the data line: a lineCode and an analyticCode must both match
  // when present, *** matches any analytic code, and an empty key list takes the record.
  const SiteCase siteCases[] = {
      {"<lineCode>030</lineCode>|<analyticCode>120</analyticCode>", true},
      {"<lineCode>030</lineCode>", true},
      {"<analyticCode>***</analyticCode>", true},
      {"", true},
      {"<lineCode>030</lineCode>|<analyticCode>130</analyticCode>", false},
      {"<lineCode>040</lineCode>", false},
  };
  for (const SiteCase& c : siteCases) {
    SCOPED_TRACE(c.lines);
    QStringList skeleton{"            <?xml version=\"1.0\" encoding=\"UTF-8\"?>", "            <d>", "/HEAD",
                         "            <!-- Раздел=2= -->"};
    // SkipEmptyParts keeps the empty case from adding a blank key line, and each key line gets the
    // 12-blank prefix.
    for (const QString& l : QString::fromUtf8(c.lines).split('|', Qt::SkipEmptyParts)) skeleton << "            " + l;
    skeleton << "            <s a=\"SUM01\"/>" << "            </d>";
    write("G.xml", skeleton, true);
    const Output out = run<TGMUExport>(QStringList{"#FK_FORM=F,2", "#TEMPLATE=G.xml", "#PREFIXNAME=P", "#FINID=2"} +
                                       cells + QStringList{"#FK_FORM=END"});
    ASSERT_EQ(out.names.size(), 1) << out.error.toStdString();
    // The lines are joined so the filled data line is found wherever the keys leave it.
    EXPECT_EQ(out.files.first().join('\n').contains(QStringLiteral("<s a=\"1000.00\"/>")), c.taken);
    EXPECT_EQ(out.unplaced, c.taken ? 0 : 1);
    env.dialogs.messages.clear();
  }
}

}  // namespace

namespace {

using namespace xmltest;

using XmlFiles = XmlEngine;

// A template or skeleton that cannot be read ends the run with its message
// (naming the "#TEMPLATE" line) and nothing listed, in both formats.
TEST_F(XmlFiles, MissingTemplateAndSkeleton) {
  // The same three failures are run against each format.
  for (const bool site : {false, true}) {
    SCOPED_TRACE(site ? "site" : "tax service");
    env.dialogs.messages.clear();
    TFNSExport fns(env.dm, env.session);
    TGMUExport gmu(env.dm, env.session);
    // Both engines are built, and the reference to the common base lets one set of calls serve
    // either format.
    TExportEngine& engine = site ? static_cast<TExportEngine&>(gmu) : fns;
    // A missing settings file returns no names and leaves LastError empty; the fault is shown only
    // as a dialog with an error caption.
    EXPECT_TRUE(engine.Run(org, templates + "NONE.TXT", outDir).isEmpty());
    EXPECT_EQ(engine.LastError(), QString());
    ASSERT_EQ(env.dialogs.messages.size(), 1);
    EXPECT_EQ(env.dialogs.messages[0].text, QStringLiteral("Не найден файл с настройками экспорта!"));
    EXPECT_EQ(env.dialogs.messages[0].caption, QStringLiteral("Ошибка"));

    const Output missing = site ? run<TGMUExport>(block("F,1", 1, {"#TEMPLATE=NONE.xml"}) + QStringList{"#FK_FORM=END"})
                                : run<TFNSExport>(block("F,1", 1, {"#TEMPLATE=NONE.xml"}) + QStringList{"#FK_FORM=END"});
    EXPECT_TRUE(missing.error.startsWith(
        QStringLiteral("Ошибка в файле настроек экспорта, строка 4: не удалось открыть файл шаблона XML NONE.xml")))
        << missing.error.toStdString();
    EXPECT_TRUE(missing.names.isEmpty());
    // A template name that climbs out of TEMPLATES with ../ is refused with its own message, and
    // no file is written.
    const Output outside = site ? run<TGMUExport>(block("F,1", 1, {"#TEMPLATE=../S.xml"}) + QStringList{"#FK_FORM=END"})
                                : run<TFNSExport>(block("F,1", 1, {"#TEMPLATE=../S.xml"}) + QStringList{"#FK_FORM=END"});
    EXPECT_EQ(outside.error, QStringLiteral("Ошибка в файле настроек экспорта, строка 4: имя файла шаблона XML "
                                            "\"../S.xml\" недопустимо"));
    EXPECT_TRUE(outside.files.isEmpty());
  }
}

}  // namespace
