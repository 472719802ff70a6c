// The exchange document without a database: the writer against a golden
// file, the reader over encodings, broken documents and hostile archives.
#include <gtest/gtest.h>

#include <utime.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include "QtPrinters.h"
#include "TestSupport.h"
#include "core/Session.h"
#include "core/base/FileUtils.h"
#include "exchange/XMLManager.h"
#include "platform/TempDir.h"
#include "platform/Variant.h"
#include "platform/xml/XmlDocument.h"
#include "reports/ReportCatalog.h"

using qyv::Variant;

namespace {

// Exercises the exchange-document writer and reader with no database behind them. SessionGuard
// installs a session whose program version becomes the root VER, and SampleCatalog installs itself
// as the report catalog that turns record IDs into codes; with both alive, writeSample builds a
// document that is compared with a golden file and then parsed back and flattened by elements().
// The reader tests pass raw bytes to qyv::xml::readDocument across encodings and malformed input,
// expecting exact messages with line and position. Archive tests build zips with libzip, rewrite
// sizes with restate, and use tree() to show that loading leaves no files behind.
QString fixture(const QString& name) { return QStringLiteral(QYV_FIXTURE_DIR "/") + name; }

// Codes of the few catalog elements the sample record refers to.
class SampleCatalog final : public TReportCatalog {
 public:
  // Registration lives exactly as long as this object: the destructor clears it so a later test
  // cannot reach a destroyed catalog.
  SampleCatalog() { SetReportCatalog(this); }
  ~SampleCatalog() override { SetReportCatalog(nullptr); }
  // Answers only the four (catalog, ID) pairs the sample record uses; any other pair gets a
  // default-constructed QString.
  QString CodeById(const QString& Catalog, qint64 Id) override {
    if (Catalog == "KOSGU" && Id == 7) return "211";
    if (Catalog == "ACCOUNT" && Id == 31) return "020111000";
    if (Catalog == "ACCOUNT" && Id == 32) return "120111000";
    if (Catalog == "GOSUSL" && Id == 40) return "71007090220080250000a";
    return {};
  }
  qint64 IdByCode(const QString&, const QString&) override { return -1; }
  qint64 AccountIdByCodeAndYear(const QString&, int) override { return -1; }
  QList<TElement> Elements(const QString&) override { return {}; }
};

// One document with every writing rule in it.
void writeSample(TXMLManager& m) {
  // Call order matters: in the depth-first listing below, each DATA follows the REPORT added just
  // before it.
  m.CreateXMLDocument();
  m.AddRootTag();
  // The name holds «», № and &, so the writer must escape it, and the expected listing shows it
  // read back whole.
  m.AddOrganizationTag("0101000100000000", "Школа №1 «Ромашка» & Ко");
  m.AddReportTag("0503127", "Баланс", QDate(2016, 3, 1), "2", "1", "127", QDate(2016, 4, 5));
  // Angle brackets, double quotes and a newline must all survive the round trip through an
  // attribute; the expected VALUESTR keeps the \n.
  m.AddDataTag_Common("UF_1", "Руководитель", STR, "Иванов <И. И.> \"главный\"\nвторая строка", 0, 0);
  // An empty string is still written (UF_2 is in the expected listing), unlike the zero INT and
  // zero FLT below.
  m.AddDataTag_Common("UF_2", "Пусто", STR, "", 0, 0);
  m.AddDataTag_Common("UF_3", "Ноль", INT, "", 0, 0);       // not written
  // Unused value slots are written too: UF_4 carries VALUESTR= and VALUEFLT=0 next to VALUEINT=-7.
  m.AddDataTag_Common("UF_4", "Число", INT, "", -7, 0);
  m.AddDataTag_Common("UF_5", "Ноль", FLT, "", 0, 0.0);     // not written
  // 1234.5 comes back as "1234,5": the decimal separator is a comma.
  m.AddDataTag_Common("UF_6", "Сумма", FLT, "", 0, 1234.5);
  // 0.00001 comes back as "1E-5", in exponent form rather than as fixed digits.
  m.AddDataTag_Common("UF_7", "Мало", FLT, "", 0, 0.00001);
  m.AddDataTag_Common("UF_8", "Другой тип", 3, "x", 5, 5);  // not written
  m.AddReportTag("0503169", "Расшифровка", QDate(2016, 3, 1), "4", "0", "169", QDate(2016, 4, 5));
  TFieldMR r;
  // Every column starts null, and null columns get no attribute: SUM2 is never set and does not
  // appear in the expected line.
  for (Variant& v : r) v = Variant::null();
  r[FLD_KBK] = Variant(qint64(0));        // a catalog column of 0: no attribute
  r[FLD_KOSGU] = Variant(qint64(7));
  r[FLD_ACCD] = Variant(qint64(31));
  // So ID_ACCD carries 120111000, the code of 32, rather than 020111000, the code of 31.
  r[FLD_ACCDFIN] = Variant(qint64(32));   // shares ID_ACCD and wins
  r[FLD_GOSUSL] = Variant(qint64(40));
  r[FLD_KRDOCNUM] = Variant(12);
  // Written as YEARZ=31.12.2015, in day.month.year form.
  r[FLD_YEAR] = Variant::fromDate(QDate(2015, 12, 31));
  // Day number 0 is written as 30.12.1899, the zero point of the day numbering.
  r[FLD_DATE1] = Variant::fromDateNumber(0);
  r[FLD_STR1] = Variant("Договор №5");
  r[FLD_STR2] = Variant();                // empty: an empty attribute
  r[FLD_SUM1] = Variant(-100.25);
  // A zero sum is still written as SUM3=0, unlike a zero FLT data tag; SUM4 comes back as "1E20".
  r[FLD_SUM3] = Variant(0.0);
  r[FLD_SUM4] = Variant(1e20);
  // Whole doubles lose their fraction: 201.0 becomes CODE_STR=201.
  r[FLD_CODESTR] = Variant(201.0);
  r[FLD_NUMGROUP] = Variant(1.0);
  r[FLD_NUMSTR] = Variant(1.0);
  m.AddDataTag_MR("MR_1=Строка", "Дебиторская задолженность", FLT, r);
}

// The attributes of every element below the root, one text per element.
QStringList elements(const pugi::xml_document& doc) {
  QStringList out;
  // A std::function is needed so the lambda can call itself through the captured reference; the
  // walk is depth-first and drops nesting, so the listing checks order and attributes but not
  // depth.
  std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node n) {
    for (pugi::xml_node c : n.children()) {
      QStringList attrs;
      // Attributes appear in document order, so a change in the order of written attributes
      // changes the listing.
      for (pugi::xml_attribute a : c.attributes()) attrs << QString::fromUtf8(a.name()) + "=" + qyv::xml::text(a);
      out << QString::fromUtf8(c.name()) + " " + attrs.join(' ');
      walk(c);
    }
  };
  walk(doc.document_element());
  return out;
}

struct SessionGuard {
  TSession session;
  // The default member initializer runs before the constructor body, so it captures the old
  // gSession before the body replaces it; the destructor restores it.
  TSession* previous = gSession;
  SessionGuard() {
    session.PrgVersion = "1.0.410";
    gSession = &session;
  }
  ~SessionGuard() { gSession = previous; }
};

}  // namespace

TEST(XmlWriter, WritesTheGoldenFileWithEveryRule) {
  SessionGuard s;
  SampleCatalog catalog;
  TXMLManager m;
  writeSample(m);
  const QString path = qyvtest::freshDir("xmlw") + "/out.xml";
  ASSERT_TRUE(m.SaveXMLDocumentToFile(path)) << m.GetLastError().toStdString();
  const QByteArray written = qyvtest::readFile(path);
  // A byte comparison pins down the declaration, encoding, attribute order and escaping all at
  // once; the parse that follows checks the same content through the reader.
  EXPECT_EQ(written, qyvtest::readFile(fixture("golden.xml")));

  pugi::xml_document doc;
  QString error;
  ASSERT_TRUE(qyv::xml::readDocument(written, doc, &error)) << error.toStdString();
  EXPECT_EQ(qyv::xml::text(doc.document_element().attribute("VER")), "1.0.410");
  const QStringList expected = {
      "ORG CODE=0101000100000000 NAME=Школа №1 «Ромашка» & Ко",
      "REPORT CODE=0503127 NAME=Баланс PERIOD=01.03.2016 FIN=2 ORGTYPE=1 VER=127 TODAY=05.04.2016",
      "DATA CODE=UF_1 NAME=Руководитель VALTYPE=0 VALUESTR=Иванов <И. И.> \"главный\"\nвторая строка VALUEINT=0 "
      "VALUEFLT=0",
      "DATA CODE=UF_2 NAME=Пусто VALTYPE=0 VALUESTR= VALUEINT=0 VALUEFLT=0",
      "DATA CODE=UF_4 NAME=Число VALTYPE=1 VALUESTR= VALUEINT=-7 VALUEFLT=0",
      "DATA CODE=UF_6 NAME=Сумма VALTYPE=2 VALUESTR= VALUEINT=0 VALUEFLT=1234,5",
      "DATA CODE=UF_7 NAME=Мало VALTYPE=2 VALUESTR= VALUEINT=0 VALUEFLT=1E-5",
      "REPORT CODE=0503169 NAME=Расшифровка PERIOD=01.03.2016 FIN=4 ORGTYPE=0 VER=169 TODAY=05.04.2016",
      "DATA CODE=MR_1=Строка NAME=Дебиторская задолженность VALTYPE=2 ID_KOSGU=211 ID_ACCD=120111000 "
      "ID_GOSUSL=71007090220080250000a KRDOCNUM=12 YEARZ=31.12.2015 DATE1=30.12.1899 STR1=Договор №5 STR2= "
      "SUM1=-100,25 SUM3=0 SUM4=1E20 CODE_STR=201 NUM_GROUP=1 NUM_STR=1",
  };
  EXPECT_EQ(elements(doc), expected);
}

TEST(XmlWriter, SavingWhereNoFileCanBeWrittenFails) {
  SessionGuard s;
  TXMLManager m;
  m.CreateXMLDocument();
  m.AddRootTag();
  const QString dir = qyvtest::freshDir("xmlw");
  // The "missing" subdirectory is never created, so the file cannot be opened, and the error must
  // name the path.
  EXPECT_FALSE(m.SaveXMLDocumentToFile(dir + "/missing/out.xml"));
  EXPECT_TRUE(m.GetLastError().contains("missing/out.xml")) << m.GetLastError().toStdString();
}

TEST(XmlReader, ReadsTheEncodingTheFileNames) {
  const QString dir = qyvtest::freshDir("xmlr");
  const QString name = "Школа №1 «Ромашка»";
  const QString doc = "<QYV VER=\"1\"><ORG CODE=\"0101000100000000\" NAME=\"" + name + "\"/></QYV>";
  auto utf16 = [](const QString& text, QStringConverter::Encoding e, bool bom) {
    // WriteBom puts the byte order mark ahead of the text; without it the encoder writes none.
    QStringEncoder enc(e, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return QByteArray(enc.encode(text));
  };
  // A separate program writes the file, so these bytes come from an encoder other than Qt's; its
  // exit code must be 0.
  auto byPython = [&](const char* encoding) {
    const QString out = dir + "/" + encoding + ".xml";
    EXPECT_EQ(qyvtest::runProgram("/usr/bin/python3", {QStringLiteral(QYV_SOURCE_DIR "/tests/xml/write_exchange.py"), out,
                                                       QString::fromLatin1(encoding)}),
              0);
    return qyvtest::readFile(out);
  };
  struct Case {
    const char* what;
    QByteArray bytes;
    QString orgName;
  } cases[] = {
      {"UTF-8 without a declaration", doc.toUtf8(), name},
      {"UTF-8 declared", ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + doc).toUtf8(), name},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + doc.toUtf8(), name},
      {"UTF-16 with its mark", utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + doc, QStringConverter::Utf16LE, true),
       name},
      {"UTF-16 big-endian without a mark", utf16("<?xml version=\"1.0\"?>" + doc, QStringConverter::Utf16BE, false), name},
      {"Windows-1251 by another program", byPython("windows-1251"), "Школа №1 «Ромашка»"},
      {"KOI8-R by another program", byPython("koi8-r"), "Школа №1 «Ромашка»"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pugi::xml_document d;
    QString error;
    ASSERT_TRUE(qyv::xml::readDocument(c.bytes, d, &error)) << error.toStdString();
    EXPECT_EQ(qyv::xml::text(d.document_element().child("ORG").attribute("NAME")), c.orgName);
  }
  // What the other program wrote in its data comes back whole.
  pugi::xml_document d;
  QString error;
  // The same file also nests DATA under ORG and REPORT, and its VALUESTR needs both the declared
  // encoding and entity decoding to come back whole.
  ASSERT_TRUE(qyv::xml::readDocument(byPython("windows-1251"), d, &error));
  EXPECT_EQ(qyv::xml::text(d.document_element().child("ORG").child("REPORT").child("DATA").attribute("VALUESTR")),
            "Ёлкин Ё. Щ. & «сын»");
}

TEST(XmlReader, RefusesWhatIsNotAWellFormedDocumentWithItsPosition) {
  struct Case {
    const char* what;
    QByteArray bytes;
    const char* error;
  } cases[] = {
      {"unclosed element", "<QYV>\n  <ORG CODE=\"1\">\n</QYV>", "закрывающий тег не соответствует открывающему (строка 3, позиция 3)"},
      {"attribute without quotes", "<QYV>\n<ORG CODE=1/></QYV>", "ошибка в атрибуте (строка 2, позиция 11)"},
      {"cut short", "<QYV><ORG CODE=\"01", "ошибка в атрибуте (строка 1, позиция 17)"},
      {"empty", "", "нет корневого элемента (строка 1, позиция 1)"},
      {"second root element", "<QYV/>\n<QYV/>", "второй корневой элемент (строка 2, позиция 2)"},
      {"text beside the root", "<QYV/>x", "текст вне корневого элемента (строка 1, позиция 7)"},
      {"bytes that are no UTF-8", "<QYV>\n<ORG NAME=\"\xD8\xEA\xEE\xEB\xE0\"/></QYV>", "символ не в кодировке UTF-8 (строка 2, позиция 12)"},
      {"a byte Windows-1251 lacks", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><QYV N=\"\xC0\x98\"/>",
       "символ не в кодировке windows-1251 (строка 1, позиция 55)"},
      {"an encoding nobody knows", "<?xml version=\"1.0\" encoding=\"x-none\"?><QYV/>", "неизвестная кодировка \"x-none\""},
      {"an encoding name no XML writes", "<?xml version=\"1.0\" encoding=\"UTF-8//IGNORE\"?><QYV/>",
       "неизвестная кодировка \"UTF-8//IGNORE\""},
      {"character 0", QByteArray("<QYV N=\"a\0b\"/>", 14), "недопустимый символ с кодом 0 (строка 1, позиция 10)"},
      {"an attribute named twice", "<QYV>\n<DATA CODE=\"UF_304\" CODE=\"UF_305\" VALUEFLT=\"9\"/></QYV>",
       "атрибут CODE повторяется в элементе DATA (строка 2, позиция 2)"},
      {"a type declaration with an entity",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE QYV [<!ENTITY b \"x\">]>\n<QYV N=\"&b;\"/>",
       "документ с DTD не принимается (строка 2, позиция 1)"},
      {"a reference to an entity nobody declared", "<QYV>\n<ORG NAME=\"&b;\"/></QYV>",
       "ссылка на необъявленную сущность (строка 2, позиция 12)"},
      {"a bare ampersand", "<QYV N=\"a & b\"/>", "ссылка на необъявленную сущность (строка 1, позиция 11)"},
      {"a reference to character 0", "<QYV N=\"&#0;\"/>", "ссылка на необъявленную сущность (строка 1, позиция 9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pugi::xml_document d;
    QString error;
    EXPECT_FALSE(qyv::xml::readDocument(c.bytes, d, &error));
    EXPECT_EQ(error, QString::fromUtf8(c.error));
    // A failed read must leave no document element behind, so no caller can use a half-parsed
    // tree.
    EXPECT_FALSE(d.document_element());
  }
}

// The five names of XML and character references are read; what comments and
// CDATA sections hold is no reference at all.
TEST(XmlReader, ReadsTheReferencesOfXmlItself) {
  pugi::xml_document d;
  QString error;
  ASSERT_TRUE(qyv::xml::readDocument("<QYV N=\"&lt;a&amp;b&gt; &quot;&apos;&#x41;&#66;\"><!-- & --><![CDATA[&c;]]></QYV>",
                                     d, &error))
      << error.toStdString();
  // Worked: &lt;a&amp;b&gt; gives <a&b>, &quot;&apos; gives "', hex &#x41; gives A and decimal
  // &#66; gives B; the & inside the comment and the &c; inside CDATA cause no error.
  EXPECT_EQ(qyv::xml::text(d.document_element().attribute("N")), QStringLiteral("<a&b> \"'AB"));
}

namespace {

struct RawEntry {
  QByteArray name;
  QByteArray data;
};

bool makeZip(const QString& path, const std::vector<RawEntry>& entries) {
  int err = 0;
  // ZIP_TRUNCATE replaces any earlier archive at the path.
  zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) return false;
  for (const RawEntry& e : entries) {
    // With freep 0, libzip does not take the buffer, and the data is read at zip_close, so the
    // entries must outlive that call.
    zip_source_t* src = zip_source_buffer(za, e.data.constData(), zip_uint64_t(e.data.size()), 0);
    // ZIP_FL_ENC_RAW stores each name as the given bytes, so a name such as "../x" reaches the
    // archive unchanged.
    if (zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_RAW) < 0) {
      // zip_file_add did not take the source on failure, so it is freed here, and zip_discard
      // drops the archive without writing it.
      zip_source_free(src);
      zip_discard(za);
      return false;
    }
  }
  return zip_close(za) == 0;
}

// States another size for the first entry in both its headers.
void restate(QByteArray& zip, quint32 stated) {
  // Offset 22 in the local header and offset 24 in the central directory entry both hold the
  // uncompressed size; indexOf finds the first entry's headers.
  for (const auto& [signature, offset] : {std::pair{QByteArray("PK\x03\x04", 4), 22}, {QByteArray("PK\x01\x02", 4), 24}}) {
    const qsizetype at = zip.indexOf(signature);
    ASSERT_GE(at, 0);
    // Little-endian: 1000 = 0x3E8 is written as E8 03 00 00.
    for (int i = 0; i < 4; ++i) zip[at + offset + i] = char((stated >> (8 * i)) & 0xFF);
  }
}

QStringList tree(const QString& dir) {
  QStringList out;
  // Hidden and system entries are included and the list is sorted, so a before/after comparison
  // catches any file left behind, whatever the iteration order.
  QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  out.sort();
  return out;
}

void setMtime(const QString& path, const QDateTime& when) {
  // Access and modification times are both set to the same second.
  const struct utimbuf t = {time_t(when.toSecsSinceEpoch()), time_t(when.toSecsSinceEpoch())};
  ::utime(QFile::encodeName(path).constData(), &t);
}

const QByteArray kDocument = "<QYV VER=\"1.0.410\"><ORG CODE=\"0101000100000000\" NAME=\"Школа\"/></QYV>";
const char* kEntry = "0101000100000000_201603.xml";

}  // namespace

TEST(XmlReader, LoadsTheExchangeFileOfAnArchiveWithoutUnpackingIt) {
  const QString dir = qyvtest::freshDir("xmlz");
  // The upper-case ".ZIP" and the upper-cased entry name differ from kEntry only in letter case,
  // and the load is still expected to find the exchange entry ahead of readme.txt.
  const QString archive = dir + "/" + kEntry + ".ZIP";
  ASSERT_TRUE(makeZip(archive, {{"readme.txt", "other entries are never read"}, {QByteArray(kEntry).toUpper(), kDocument}}));
  const QDateTime when(QDate(2016, 4, 5), QTime(10, 20, 30), Qt::LocalTime);
  setMtime(archive, when);
  const QStringList before = tree(dir) + tree(qyv::privateTempDir());

  TXMLManager m;
  m.CreateXMLDocument();
  ASSERT_TRUE(m.LoadXMLDocumentFromFile(archive)) << m.GetLastError().toStdString();
  EXPECT_EQ(m.FileVersion(), "1.0.410");
  // The file date is taken from the archive's modification time, given as a day number.
  EXPECT_DOUBLE_EQ(m.FileDateTime(), Variant::dayNumberOf(when));
  // Comparing both trees shows that nothing was unpacked to disk, not even into the private temp
  // dir.
  EXPECT_EQ(tree(dir) + tree(qyv::privateTempDir()), before);
}

TEST(XmlReader, RefusesBrokenAndHostileArchivesWritingNothing) {
  const QString dir = qyvtest::freshDir("xmlz");
  const QString good = dir + "/good.zip";
  // 300000 spaces deflate to far less than they inflate to, so the liar's stated 1000 bytes is
  // exceeded by a wide margin.
  ASSERT_TRUE(makeZip(good, {{kEntry, kDocument + QByteArray(300000, ' ')}}));
  const QByteArray goodBytes = qyvtest::readFile(good);
  QByteArray bomb = goodBytes, liar = goodBytes;
  // 0xC0000000 is 3221225472 bytes.
  restate(bomb, 0xC0000000u);  // 3 GB stated
  restate(liar, 1000);         // inflates far beyond what it states
  QByteArray other;
  {
    const QString p = dir + "/other.zip";
    ASSERT_TRUE(makeZip(p, {{"sub/" + QByteArray(kEntry), kDocument}}));
    other = qyvtest::readFile(p);
    // Each helper archive is removed once read, so only the archive under test is in dir when each
    // case takes its tree.
    QFile::remove(p);
  }
  QByteArray slip;
  {
    const QString p = dir + "/slip.zip";
    ASSERT_TRUE(makeZip(p, {{kEntry, kDocument}, {"../x", "planted"}}));
    slip = qyvtest::readFile(p);
    QFile::remove(p);
  }
  QFile::remove(good);
  struct Case {
    const char* what;
    QByteArray bytes;
    const char* error;
  } cases[] = {
      {"truncated", goodBytes.left(goodBytes.size() / 2), "Невозможно открыть архив"},
      {"an entry named ../x", slip, "Недопустимый элемент архива"},
      {"a bomb by its stated size", bomb, "слишком велик для распаковки"},
      {"a bomb by its data", liar, "данные больше указанного размера"},
      {"no exchange file at its top", other, "нет файла 0101000100000000_201603.xml"},
  };
  // Every case writes over the same path, named after the entry as the exchange file expects.
  const QString archive = dir + "/" + kEntry + ".zip";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(qyvtest::writeFile(archive, c.bytes));
    const QStringList before = tree(dir) + tree(qyv::privateTempDir());
    TXMLManager m;
    m.CreateXMLDocument();
    EXPECT_FALSE(m.LoadXMLDocumentFromFile(archive));
    EXPECT_TRUE(m.GetLastError().contains(QString::fromUtf8(c.error))) << m.GetLastError().toStdString();
    EXPECT_EQ(tree(dir) + tree(qyv::privateTempDir()), before);
    // "../x" from dir would land in dir's parent, so nothing may appear there.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(dir).path() + "/x"));
  }
}

TEST(XmlReader, RefusesFilesThatAreNoExchangeDocuments) {
  const QString dir = qyvtest::freshDir("xmlr");
  ASSERT_TRUE(qyvtest::writeFile(dir + "/other.xml", "<?xml version=\"1.0\"?><html><body/></html>"));
  ASSERT_TRUE(qyvtest::writeFile(dir + "/broken.xml", "<QYV><ORG></QYV>"));
  struct Case {
    const char* file;
    const char* error;
  } cases[] = {
      {"missing.xml", "не найден"},
      {"other.xml", "Файл other.xml не является файлом обмена: его корневой элемент html, а не QYV"},
      {"broken.xml", "Файл broken.xml не является правильным документом XML: закрывающий тег не соответствует открывающему"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TXMLManager m;
    m.CreateXMLDocument();
    EXPECT_FALSE(m.LoadXMLDocumentFromFile(dir + "/" + c.file));
    EXPECT_TRUE(m.GetLastError().contains(QString::fromUtf8(c.error))) << m.GetLastError().toStdString();
  }
}

TEST(XmlReader, ADocumentWithoutVersionIsVersionOneZero) {
  const QString path = qyvtest::freshDir("xmlr") + "/a.xml";
  ASSERT_TRUE(qyvtest::writeFile(path, "<QYV/>"));
  TXMLManager m;
  m.CreateXMLDocument();
  ASSERT_TRUE(m.LoadXMLDocumentFromFile(path));
  // With no VER attribute, the version reads as 1.0.000.
  EXPECT_EQ(m.FileVersion(), "1.0.000");
}

TEST(ExchangeRules, VersionsDatesAndSelectionEntries) {
  const struct {
    const char *a, *b;
    int sign;
  } versions[] = {
      {"1.0.322", "1.0.322", 0}, {"1.0.57", "1.0.057", 0}, {"1.0.323", "1.0.322", 1},  {"1.0.099", "1.0.1", 1},
      {"10.0.000", "9.9.999", 1}, {"1.0", "1.0.000", 0},   {"1.0.000.1", "1.0", 1},    {"", "001", -1},
      {"769", "001", 1},          {"abc", "1.0.322", 1},    {"1.0.3a", "1.0.322", 1},
  };
  for (const auto& v : versions) {
    SCOPED_TRACE(std::string(v.a) + " vs " + v.b);
    const int c = CompareVersions(v.a, v.b);
    // Only the sign of the result is compared, folded to -1, 0 or 1.
    EXPECT_EQ((c > 0) - (c < 0), v.sign);
  }

  const struct {
    const char* text;
    QDate date;
  } dates[] = {
      {"01.03.2015", QDate(2015, 3, 1)}, {"01-03-2015", QDate(2015, 3, 1)}, {"01/03/2015", QDate(2015, 3, 1)},
      {"1.3.2015", QDate(2015, 3, 1)},   {"2015-03-01", QDate()},          {"31.02.2015", QDate()},
      {"01032015", QDate()},              {"", QDate()},                    {"01.03.2015 10:00", QDate()},
  };
  for (const auto& d : dates) {
    SCOPED_TRACE(d.text);
    QDate got;
    EXPECT_EQ(ParseExchangeDate(d.text, &got), d.date.isValid());
    // The output date is checked only on success; after a refusal its value is not relied on.
    if (d.date.isValid()) {
      EXPECT_EQ(got, d.date);
    }
  }

  const struct {
    QStringList list;
    const char *code, *fin;
    bool selected;
  } entries[] = {
      {{"0503127"}, "0503127", "4", true},        {{"0503127;"}, "0503127", "4", true},
      {{"0503127;2"}, "0503127", "2", true},      {{"0503127;2"}, "0503127", "4", false},
      {{"0503169", "0503127;4"}, "0503127", "4", true}, {{"0503127x"}, "0503127", "2", false},
      {{"0503127;2;x"}, "0503127", "2", true},    {{}, "0503127", "2", false},
      {{"0503127"}, "0503127 ", "2", false},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.list.join(',').toStdString() + " / " + e.code + ";" + e.fin);
    EXPECT_EQ(TXMLManager::ReportSelected(e.list, e.code, e.fin), e.selected);
  }
}
