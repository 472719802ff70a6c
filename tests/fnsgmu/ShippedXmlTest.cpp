// The tax-service and site files of the shipped forms, written by the
// program's own exports with the shipped templates and skeletons: against
// the files kept as the expected result, well formed, with the requisites
// checked and every value escaped.
#include "XmlExportFixture.h"

#include "exchange/ExportControl.h"
#include "exchange/ExportFNS.h"
#include "exchange/ExportGMU.h"
#include "exchange/FSManager.h"

namespace {

using namespace xmltest;

// QYV_GOLDEN_OUT names a folder that receives the files made, for review.
void compareWithExpected(const QStringList& names, bool cp1251) {
  // Each made file is taken from the private temp folder where the export left it, and cp1251
  // chooses how both sides are decoded, so the comparison is of text, not bytes. The file name
  // goes into the failure message to show which file differs.
  for (const QString& name : names) {
    const QString made = qyv::privateTempDir() + name;
    const QByteArray bytes = readFile(made);
    // The copy is made before any comparison, so a failing file still reaches the review folder.
    // QFile::copy does not overwrite an existing file, so that folder should start empty.
    if (qEnvironmentVariableIsSet("QYV_GOLDEN_OUT")) QFile::copy(made, qEnvironmentVariable("QYV_GOLDEN_OUT") + "/" + name);
    // The expected file has the same name inside the folder compiled in as QYV_FIXTURE_DIR.
    const QByteArray expected = readFile(QStringLiteral(QYV_FIXTURE_DIR "/") + name);
    if (cp1251) EXPECT_EQ(qyv::fromCp1251(bytes), qyv::fromCp1251(expected)) << name.toStdString();
    else EXPECT_EQ(QString::fromUtf8(bytes), QString::fromUtf8(expected)) << name.toStdString();
    // An empty string from wellFormed means the file parsed; any other text is the parser's
    // message and is shown with the name.
    EXPECT_EQ(wellFormed(made, cp1251), QString()) << name.toStdString();
  }
}

using ShippedXml = XmlExport;

// Runs the tax-service export over the fixture's organization and compares each document with its
// kept copy.
TEST_F(ShippedXml, TaxServiceDocumentsOfTheShippedForms) {
  // The temp folder is emptied first, so the count check below sees only this run's documents.
  clearTemp();
  QString error;
  // ExportFNS reports failure through error, and the ASSERT stops the test before a failed run's
  // names are used.
  const QStringList names = ExportFNS(org, &error);
  ASSERT_EQ(error, QString());
  // a document per table (and kind) that has data, none for the empty ones
  // (the table of 0503127 without lines gets its frame only)
  EXPECT_EQ(names, QStringList({"QYV_0503127_1_7701_7701_7701234567770101001_20240405_1.xml",
                                "QYV_0503127_2_7701_7701_7701234567770101001_20240405_1.xml",
                                "QYV_0503127_3_7701_7701_7701234567770101001_20240405_1.xml",
                                "QYV_0503737_2_7701_7701_7701234567770101001_20240405_1.xml",
                                "QYV_0503737_5_7701_7701_7701234567770101001_20240405_1.xml",
                                "QYV_0503169D_7701_7701_7701234567770101001_20240405_1.xml",
                                "QYV_0503769K_4_7701_7701_7701234567770101001_20240405_1.xml"}));
  // The folder must hold exactly the listed documents: no leftovers and no extra files.
  EXPECT_EQ(tempFiles().size(), names.size());
  // Tax-service documents are written in windows-1251, hence true.
  compareWithExpected(names, true);
  // The run must show no dialog, for example the one about records that have no skeleton line.
  EXPECT_TRUE(env.dialogs.messages.isEmpty());
}

TEST_F(ShippedXml, SiteFilesOfTheShippedForms) {
  clearTemp();
  QString error;
  // The site export runs over the same organization; its file names carry the run's stamp and a
  // three-digit sequence.
  const QStringList names = ExportGMU(org, &error);
  ASSERT_EQ(error, QString());
  // one file per form, all of the run's stamp, numbered in their order
  EXPECT_EQ(names, QStringList({"QYV_0503127_20240405143005_001.xml", "QYV_0503737_20240405143005_002.xml",
                                "QYV_0503169_20240405143005_003.xml", "QYV_0503769_20240405143005_004.xml"}));
  // One pause of 800 is expected for each of the four files written.
  EXPECT_EQ(pauses, QList<int>({800, 800, 800, 800}));
  // Site files are UTF-8, hence false.
  compareWithExpected(names, false);
  EXPECT_TRUE(env.dialogs.messages.isEmpty());
}

// Runs both exports through the command object into a real target folder, with a local file-system
// manager swapped in.
TEST_F(ShippedXml, TheExportCommandMovesTheFilesOfFormats2And3) {
  // The trailing slash matters, because the folder is used as a path prefix.
  const QString folder = env.dir + QStringLiteral("/target/");
  QDir().mkpath(folder);
  TFSManager fs;
  TFSManager* previous = gFSManager;
  // The global manager is replaced only for the two exports. It is restored before the ASSERT, so
  // a failed export cannot leave gFSManager pointing at the local object after it is destroyed.
  gFSManager = &fs;
  TExportControl exporter;
  // Both formats are written to the same folder one after the other, so the folder ends up holding
  // both sets.
  const bool fns = exporter.ExecuteExport(folder, false, kOrg, EXPORT_FNS);
  const bool gmu = exporter.ExecuteExport(folder, false, kOrg, EXPORT_GMU);
  gFSManager = previous;
  ASSERT_TRUE(fns && gmu) << exporter.GetLastError().toStdString();
  const QStringList moved = QDir(folder).entryList(QDir::Files);
  // 11 is the 7 tax-service documents plus the 4 site files from the tests above; the listing is
  // printed if the count differs.
  EXPECT_EQ(moved.size(), 11) << moved.join(' ').toStdString();
  EXPECT_TRUE(moved.contains("QYV_0503169_20240405143005_003.xml"));
  // The temp folder is empty afterwards, so the files were moved rather than copied.
  EXPECT_TRUE(tempFiles().isEmpty());
}

// A name holding what XML must escape, and the text of a placeholder that
// comes later in the head, reaches both files as it was entered.
TEST_F(ShippedXml, TheInstitutionsNameIsEscapedAndKeptIntact) {
  // The name holds each of the five characters that XML escapes, plus the text KPP, which is also
  // the name of a later head placeholder.
  const QString name = QStringLiteral("Школа \"Ромашка\" & <KPP> 'А'");
  // A bound parameter stores the quotes and angle brackets exactly as written.
  exec(QStringLiteral("UPDATE ORGANIZATIONS SET ORGNAME = :N WHERE ID = 501"), {{"N", name}});
  clearTemp();
  QString error;
  const QStringList fns = ExportFNS(org, &error);
  ASSERT_FALSE(fns.isEmpty()) << error.toStdString();
  const QString fnsPath = qyv::privateTempDir() + fns.first();
  ASSERT_EQ(wellFormed(fnsPath, true), QString());
  const QString fnsText = qyv::fromCp1251(readFile(fnsPath));
  // The raw text must show each special character escaped, and the КПП attribute must still hold
  // the real KPP, even though the name already written contains the text KPP.
  EXPECT_TRUE(fnsText.contains(
      QStringLiteral("НаимОрг=\"Школа &quot;Ромашка&quot; &amp; &lt;KPP&gt; &apos;А&apos;\" ИННЮЛ=\"7701234567\" "
                     "КПП=\"770101001\"")))
      << fnsText.toStdString();
  pugi::xml_document doc;
  const QByteArray utf8 = fnsText.toUtf8();
  // The decoded text is handed to pugixml as UTF-8 bytes; load_buffer fails on malformed input.
  ASSERT_TRUE(doc.load_buffer(utf8.constData(), utf8.size()));
  const pugi::xml_node rekv = doc.select_node("//СвУчр").node();
  // After parsing, the attribute must come back unescaped and equal to the name as entered, so
  // nothing was escaped twice or cut off.
  EXPECT_EQ(QString::fromUtf8(rekv.attribute("НаимОрг").value()), name);
  EXPECT_EQ(QString::fromUtf8(rekv.attribute("КПП").value()), QStringLiteral("770101001"));

  // error is reused; it is still empty because the tax-service run succeeded.
  const QStringList gmu = ExportGMU(org, &error);
  ASSERT_FALSE(gmu.isEmpty()) << error.toStdString();
  const QString gmuPath = qyv::privateTempDir() + gmu.first();
  ASSERT_EQ(wellFormed(gmuPath, false), QString());
  pugi::xml_document site;
  ASSERT_TRUE(site.load_file(gmuPath.toUtf8().constData()));
  // child_value returns the element's unescaped text, which must again equal the name exactly.
  EXPECT_EQ(QString::fromUtf8(site.select_node("//institution").node().child_value()), name);
}

// Each check of the head, alone and together, with its message; a failed run
// lists nothing and leaves nothing in the folder.
TEST_F(ShippedXml, TaxServiceHeadChecks) {
  // Each case sets the four requisites, and message holds the expected list of missing items
  // inside the fixed message frame.
  struct Case {
    const char* fnsCode;
    const char* inn;
    const char* kpp;
    const char* head;
    const char* message;  // "" when the run succeeds
  };
  // A 3-digit or empty tax-office code fails, as do a 12-digit INN, an 8-digit KPP and a head's
  // name of fewer than three words. Several failures are listed together, always in the order
  // code, INN/KPP, head.
  const Case cases[] = {
      {"123", "7701234567", "770101001", "Иванов Иван Иванович", "код налогового органа"},
      {"", "7701234567", "770101001", "Иванов Иван Иванович", "код налогового органа"},
      {"7701", "770123456789", "770101001", "Иванов Иван Иванович", "ИНН/КПП"},
      {"7701", "7701234567", "77010100", "Иванов Иван Иванович", "ИНН/КПП"},
      {"7701", "7701234567", "770101001", "Иванов Иван", "ФИО руководителя (полное)"},
      {"77", "", "", "", "код налогового органа, ИНН/КПП, ФИО руководителя (полное)"},
      {"123", "7701234567", "770101001", "Иванов", "код налогового органа, ФИО руководителя (полное)"},
      // checked trimmed, and so written
      {" 7701 ", " 7701234567", "770101001 ", "Иванов Иван Иванович", ""},
  };
  // Every case writes all four requisites, so no case inherits values from the one before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fnsCode) + "|" + c.inn + "|" + c.kpp + "|" + c.head);
    setRekv("FNSCOD", QString::fromUtf8(c.fnsCode));
    setRekv("INN", QString::fromUtf8(c.inn));
    setRekv("KPP", QString::fromUtf8(c.kpp));
    setRekv("RUKFIO", QString::fromUtf8(c.head));
    // Clearing the folder per case lets the failing cases prove that nothing was left behind.
    clearTemp();
    QString error;
    const QStringList names = ExportFNS(org, &error);
    // message is never null; an empty literal has '\0' as its first character and means the run
    // should succeed.
    if (*c.message) {
      // The message is a fixed prefix, a carriage return, then the missing items in parentheses
      // followed by "!".
      EXPECT_EQ(error, QStringLiteral("Не заполнены реквизиты учреждения\r(") + QString::fromUtf8(c.message) +
                           QStringLiteral(")!"));
      EXPECT_TRUE(names.isEmpty());
      EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(' ').toStdString();
    } else {
      ASSERT_EQ(error, QString());
      ASSERT_FALSE(names.isEmpty());
      // The first document's name uses the trimmed code 7701, with INN and KPP joined as in the
      // shipped names.
      EXPECT_EQ(names.first(), QStringLiteral("QYV_0503127_1_7701_7701_7701234567770101001_20240405_1.xml"));
      // The attributes must hold the trimmed values, showing that trimming affects the written
      // output and not only the check.
      EXPECT_TRUE(qyv::fromCp1251(readFile(qyv::privateTempDir() + names.first()))
                      .contains(QStringLiteral("ИННЮЛ=\"7701234567\" КПП=\"770101001\"")));
    }
  }
}

// The same checks for the site export, where OKATO, INN/KPP and OKPO are the requisites checked.
TEST_F(ShippedXml, SiteHeadChecks) {
  struct Case {
    const char* inn;
    const char* okato;
    const char* okpo;
    const char* message;
  };
  // An empty OKATO is reported as ОКТМО. A trailing blank on the INN passes while a leading one
  // fails; the passing case expects the trimmed INN in the file.
  const Case cases[] = {
      {"", "", "12345678", "ОКТМО, ИНН/КПП"},   // in the fixed order
      {" 7701234567", "45382000", "12345678", "ИНН/КПП"},  // a leading blank counts as missing
      {"7701234567", "45382000", "", "ОКПО"},
      {"", "", "", "ОКТМО, ИНН/КПП, ОКПО"},
      {"7701234567 ", "45382000", "12345678", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.inn) + "|" + c.okato + "|" + c.okpo);
    setRekv("INN", QString::fromUtf8(c.inn));
    setRekv("OKATO", QString::fromUtf8(c.okato));
    setRekv("OKPO", QString::fromUtf8(c.okpo));
    clearTemp();
    QString error;
    const QStringList names = ExportGMU(org, &error);
    if (*c.message) {
      EXPECT_EQ(error, QStringLiteral("Не заполнены реквизиты учреждения\r(") + QString::fromUtf8(c.message) +
                           QStringLiteral(")!"));
      EXPECT_TRUE(names.isEmpty());
      EXPECT_TRUE(tempFiles().isEmpty());
    } else {
      ASSERT_EQ(error, QString());
      // A successful run still makes all four site files.
      ASSERT_EQ(names.size(), 4);
      EXPECT_TRUE(QString::fromUtf8(readFile(qyv::privateTempDir() + names.first()))
                      .contains(QStringLiteral("<institution inn=\"7701234567\" okpo=\"12345678\"")));
    }
  }
}

}  // namespace
