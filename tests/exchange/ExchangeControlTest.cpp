// The export and import controllers between two databases of our own
// creation scripts: a school's database exports, its superior body's
// database imports, through the fake exchange server, a folder and a fixture
// removable drive.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include "ExchangeManagers.h"
#include "FakeExchangeServer.h"
#include "NginxServer.h"
#include "QtPrinters.h"
#include "SchemaFixture.h"
#include "TestSupport.h"
#include "core/DBManager.h"
#include "core/ExchangeTargets.h"
#include "core/FieldAttrib.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "exchange/ExportControl.h"
#include "exchange/FSManager.h"
#include "exchange/HTTPManager.h"
#include "exchange/ImportControl.h"
#include "exchange/XMLManager.h"
#include "platform/Cp1251.h"
#include "platform/TempDir.h"
#include "platform/Variant.h"
#include "platform/xml/XmlDocument.h"

using qyv::Variant;

namespace {

// Runs the exporter and the importer end to end between two databases built from the same creation
// scripts, one acting as a school and one as its superior body. SetUp inserts the same report
// catalog into both and gives them sessions for one period. Data flows from the school's stored
// reports through ExecuteExport into an exchange file, then through LoadFilesList or
// LoadFilesListFolder and ExecuteImport into the body's tables, where stored() reads it back for
// comparison. The file travels on the fake server, a real web server, a folder or a removable
// drive described by mount-table files. The globals gSession and dmDB point at one database at a
// time, so use() must come before every database call, and TearDown requires the private temporary
// folder to be empty after each test.
const QString kBody = QStringLiteral("0101000000000000");
const QString kSchool = QStringLiteral("0101000100000000");
// The exchange file name is the institution code, an underscore and the period as four year digits
// followed by two month digits.
const QString kFile = kSchool + QStringLiteral("_202603.xml");
// The creation time given to the lines header; the cells header gets one a minute earlier.
const QDateTime kMade(QDate(2026, 4, 3), QTime(9, 15, 20));
// Shipped forms: 58 (multi-row, code 03127) and 55 (single cells, 03737).
const qint64 kLines = 58, kCells = 55;

// Lists every file below dir, hidden and system files included, as sorted relative paths, so that
// comparisons do not depend on the order of the walk.
QStringList filesBelow(const QString& dir) {
  QStringList out;
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(dir).relativeFilePath(it.next());
  out.sort();
  return out;
}

class Exchange : public ::testing::Test {
 protected:
  void SetUp() override {
    gAppExeName = qyvtest::freshDir("prog") + "/qyv";
    QString error;
    ASSERT_TRUE(school.openCopy(&error, schematest::Configuration::Own)) << error.toStdString();
    ASSERT_TRUE(body.openCopy(&error, schematest::Configuration::Own)) << error.toStdString();
    // Both databases get identical session settings and catalog rows, so the report ids and
    // version ids match on both sides.
    for (schematest::Env* e : {&school, &body}) {
      use(*e);
      e->session.MonthStr = "03";
      e->session.YearStr = "2026";
      e->session.ReportSetId = 1;
      e->session.PrgVersion = "1.0.410";
      e->session.BackupDir = "BACKUP/";
      // Both sessions point at the fake server, and its account below matches their credentials.
      e->session.ServerHost = server.baseUrl();
      e->session.User = "petrov";
      e->session.Password = "secret";
      const char* config[] = {
          "INSERT INTO REPORTSETS (ID, CATELCODE, CATELNAME) VALUES (1, '$', 'Месячная')",
          "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, SELECTCOLS, GROUPBYCOLS) "
          "VALUES (58, '0503127', 'Отчет об исполнении бюджета', 1, 1, "
          "'FLD_NUMGROUP,FLD_NUMSTR,FLD_CODESTR,FLD_KBK,FLD_KOSGU,FLD_SUM1', 'FLD_NUMGROUP,FLD_CODESTR,FLD_KBK')",
          "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE) "
          "VALUES (55, '0503737', 'Отчет об исполнении плана', 0, 2)",
          "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (58, 1)",
          "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (55, 1)",
          "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER) "
          "VALUES (901, 58, '2016-01-01', '2099-12-31', '001')",
          "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER) "
          "VALUES (902, 55, '2016-01-01', '2099-12-31', '001')",
      };
      // A failing statement reports itself together with the database's error.
      for (const char* sql : config) ASSERT_TRUE(dmDB->ExecStatement(QString::fromUtf8(sql))) << sql << dmDB->GetLastError().toStdString();
      // The ids of the second pass are kept and then used with both databases, so the tests rely
      // on both copies giving the same ids.
      bodyId = addOrganization(kBody, "Управление образования", 0);
      schoolId = addOrganization(kSchool, "Школа №1", 0);
    }
    server.addUser("petrov", "secret");
    // The same KBK under other ids in the two databases.
    use(school);
    // stored() prints the KBK by its code through a LEFT JOIN. If an import kept the school's id
    // 100, the body's rows would show an empty code.
    ASSERT_TRUE(dmDB->ExecStatement("INSERT INTO KBK (ID, CATELCODE, CATELNAME) VALUES (100, '07020000000000000', 'КБК')"));
    use(body);
    ASSERT_TRUE(dmDB->ExecStatement("INSERT INTO KBK (ID, CATELCODE, CATELNAME) VALUES (700, '07020000000000000', 'КБК')"));
    // The school stays active when SetUp ends, which is the state schoolReports and the export
    // calls start from.
    use(school);
    school.session.OrganizationId = schoolId;
    body.session.OrganizationId = bodyId;
    managers = std::make_unique<TExchangeManagers>();
    temp = qyv::privateTempDir();
    // Every test needs the private temporary folder, and TearDown checks that it is empty.
    ASSERT_FALSE(temp.isEmpty());
  }
  void TearDown() override {
    EXPECT_EQ(filesBelow(temp), QStringList()) << "the temporary folder is empty after the run";
    // Removes the format exporters installed by the Treasury test so that they cannot leak into
    // later tests.
    for (const TExportFormat f : {EXPORT_FK, EXPORT_FNS}) TExportControl::SetFormatExporter(f, nullptr);
    managers.reset();
  }

  // The service of the Env made last answers every dialog.
  qyv::ScriptedDialogService& dialogs() { return body.dialogs; }
  static void use(schematest::Env& e) {
    gSession = &e.session;
    dmDB = &e.dm;
  }
  // Adds an institution with the given type and returns its id, failing the test unless the id is
  // positive.
  static qint64 addOrganization(const QString& code, const QString& name, int type) {
    const qint64 id = dmDB->Organizations_Add(code, name, name, QString(), type, QString(), QString());
    EXPECT_GT(id, 0) << dmDB->GetLastError().toStdString();
    return id;
  }
  // The school's stored reports of March 2026: one sheet of cells, one of
  // lines, made at kMade.
  void schoolReports() {
    use(school);
    const double march = Variant::dayNumberOf(QDate(2026, 3, 1));
    // The last two arguments become ID_FIN and ORGTYPE, which show up as 2|2 in kSchoolRows.
    const qint64 cells = dmDB->FormHeaders_Syn(schoolId, kCells, march, 2, 2);
    ASSERT_GT(cells, 0) << dmDB->GetLastError().toStdString();
    ASSERT_NE(dmDB->FormMetaData_Syn(kCells, cells, "AF_2004", "Всего", 2, "", 0, 1234.5), -1);
    ASSERT_NE(dmDB->FormMetaData_Syn(kCells, cells, "UF_1", "Руководитель", 0, "Иванов И. И.", 0, 0), -1);
    const qint64 lines = dmDB->FormHeaders_Syn(schoolId, kLines, march, 1, 1);
    ASSERT_GT(lines, 0) << dmDB->GetLastError().toStdString();
    // The line record is stored with the report's own SELECTCOLS, the same list the exported
    // document is later checked against.
    TFieldAttribEnumArray cols;
    ASSERT_TRUE(StrToAttribArray(
        dmDB->Catalog_GetFieldById("REPORTS", kLines, "SELECTCOLS", false).toString(), cols));
    TFieldMR r;
    r[FLD_NUMGROUP] = Variant(1.0);
    r[FLD_NUMSTR] = Variant(1.0);
    r[FLD_CODESTR] = Variant(201.0);
    r[FLD_KBK] = Variant(qint64(100));
    // A KOSGU id of 0 comes back empty in kSchoolRows.
    r[FLD_KOSGU] = Variant(qint64(0));
    r[FLD_SUM1] = Variant(1500.25);
    ASSERT_NE(dmDB->FormMetaDataMR_Syn(kLines, lines, "MR_1", "Строки", 2, r, cols), -1) << dmDB->GetLastError().toStdString();
    // The cells header is dated a minute before kMade, so kMade is the latest creation date that
    // the exported file must carry.
    for (qint64 h : {cells, lines})
      ASSERT_NE(dmDB->FormHeaders_SetDates(h, Variant::dayNumberOf(kMade.addSecs(h == cells ? -60 : 0)), -1, -1), -1);
  }

  static QStringList rows(const QString& sql) { return schematest::rows(sql); }
  // The stored reports of the database in use, by institution code.
  static QStringList stored() {
    return rows("SELECT O.ORGCODE, H.ID_REPORT, H.ID_FIN, H.ORGTYPE, M.METACODE, D.VALUESTR, D.VALUEFLT FROM FORMDATA D "
                "JOIN FORMHEADERS H ON H.ID = D.ID_FORMHEADER JOIN ORGANIZATIONS O ON O.ID = H.ID_ORGANIZATION JOIN "
                "FORMMETA M ON M.ID = D.ID_FORMMETA ORDER BY 1, 2, 3, 5") +
           rows("SELECT O.ORGCODE, H.ID_REPORT, H.ID_FIN, H.ORGTYPE, M.METACODE, D.NUM_GROUP, D.NUM_STR, D.CODE_STR, "
                "K.CATELCODE, D.ID_KOSGU, D.SUM1 FROM FORMDATAMR D JOIN FORMHEADERS H ON H.ID = D.ID_FORMHEADER JOIN "
                "ORGANIZATIONS O ON O.ID = H.ID_ORGANIZATION JOIN FORMMETA M ON M.ID = D.ID_FORMMETA LEFT JOIN KBK K ON "
                "K.ID = D.ID_KBK ORDER BY 1, 2, 3");
  }
  static QStringList headers() {
    return rows("SELECT ID_ORGANIZATION, ID_REPORT, ID_FIN, DATECREATE, DATEACCEPT FROM FORMHEADERS ORDER BY 1, 2, 3");
  }
  const QStringList kSchoolRows = {
      "0101000100000000|55|2|2|AF_2004||1234,5", "0101000100000000|55|2|2|UF_1|Иванов И. И.|0",
      "0101000100000000|58|1|1|MR_1|1|1|201|07020000000000000||1500,25"};

  // Joins the backup files' relative names with commas, so an empty string means no backup and a
  // string without a comma means exactly one.
  QString backups() const { return filesBelow(qyv::appDir() + "BACKUP").join(','); }

  qyvtest::FakeExchangeServer server;
  schematest::Env school, body;
  qint64 bodyId = 0, schoolId = 0;
  QString temp;
  std::unique_ptr<TExchangeManagers> managers;
};

TEST_F(Exchange, ARoundTripThroughTheServerImportsOnce) {
  schoolReports();
  TExportControl exporter;
  // An empty resource with the server flag set sends the file to the exchange server.
  ASSERT_TRUE(exporter.ExecuteExport(QString(), true, schoolId, EXPORT_XML)) << exporter.GetLastError().toStdString();
  // The upload lands zipped in the superior body's code folder, under the period folder.
  EXPECT_EQ(server.files(), QStringList({"0101000000000000/202603/0101000100000000_202603.xml.zip"}));
  ASSERT_FALSE(dialogs().progressCalls.isEmpty());
  // The last progress call with position -1 closes the progress window.
  EXPECT_EQ(dialogs().progressCalls.last().pos, -1) << "the progress window is closed";

  use(body);
  TImportControl importer(bodyId);
  importer.LoadFilesList();
  EXPECT_EQ(importer.GetLastError(), "");
  ASSERT_EQ(importer.FilesList.size(), 1);
  const QString entry = importer.FilesList.first();
  // A server listing entry is the path and the date separated by '='; a size follows them here.
  const QString path = entry.section('=', 0, 0), date = entry.section('=', 1, 1);
  EXPECT_EQ(path, "0101000000000000/202603/0101000100000000_202603.xml.zip");
  EXPECT_FALSE(importer.OrganizationImported(kSchool, date));
  EXPECT_EQ(importer.GetOrganizationType(), 0);

  dialogs().progressCalls.clear();
  // The import must ask nothing, and it shows no preparation progress while making its backup.
  ASSERT_TRUE(importer.ExecuteImport(path, true, nullptr, 50, 0)) << importer.GetLastError().toStdString();
  EXPECT_EQ(dialogs().messages.size(), 0);
  for (const auto& p : dialogs().progressCalls)
    EXPECT_FALSE(p.text.startsWith("Выполняется подготовка")) << "a backup shows no progress";
  EXPECT_EQ(stored(), kSchoolRows);
  // The school had nothing in the body's database: its backup holds no report.
  EXPECT_TRUE(QRegularExpression("^0101000100000000_202603_\\d{12}\\.xml$").match(backups()).hasMatch()) << backups().toStdString();

  importer.LoadFilesList();
  ASSERT_EQ(importer.FilesList, QStringList({entry}));
  // The listing is unchanged, but the same date now counts as imported.
  EXPECT_TRUE(importer.OrganizationImported(kSchool, date)) << "the second listing shows the file as imported";
}

// One import from a real web server whose certificate the system does not
// trust: the steps of the import window (login, listing, login and
// download) ask about the certificate once.
TEST_F(Exchange, AnImportFromASelfSignedWebServerAsksAboutItsCertificateOnce) {
  schoolReports();
  const QString out = qyvtest::freshDir("export") + "/";
  TExportControl exporter;
  // The file is exported into a folder, and the same bytes are then served by the web server.
  ASSERT_TRUE(exporter.ExecuteExport(out, false, schoolId, EXPORT_XML)) << exporter.GetLastError().toStdString();
  const QByteArray file = qyvtest::readFile(out + kFile);
  const QString path = "0101000000000000/202603/" + kFile;
  using qyvtest::NginxServer;
  // The server checks the file's path, size and uppercase MD5, answers the login with "0;" and
  // lists the file with a date and its size.
  NginxServer nginx({{true, NginxServer::scriptRules({{path, file.size(), QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex().toUpper()}}) +
                                "location = /QYV/auth.php { return 200 " + NginxServer::scriptPage("nrdn_auth", "0;") +
                                "; }\nlocation = /QYV/filelist.php { return 200 " +
                                NginxServer::scriptPage("nrdn_dir", kFile + "=03.04.2026 09:15:20=" +
                                                                        QString::number(file.size())) +
                                "; }\n"}});
  ASSERT_TRUE(nginx.started()) << nginx.why().toStdString();
  ASSERT_TRUE(qyvtest::writeFile(nginx.root() + "/QYV/" + path, file));

  use(body);
  body.session.ServerHost = nginx.origin(0) + "/QYV";
  // The certificate question is answered yes, and the session logs in once before the import
  // window's steps.
  dialogs().answer(qyv::dbYes);
  ASSERT_TRUE(gHTTPManager->Auth()) << gHTTPManager->GetLastError().toStdString();
  TImportControl importer(bodyId);
  importer.LoadFilesList();
  ASSERT_EQ(importer.FilesList, QStringList({path + "=03.04.2026 09:15:20=" + QString::number(file.size())}))
      << importer.GetLastError().toStdString();
  ASSERT_TRUE(importer.ExecuteImport(path, true, nullptr, 50, 0)) << importer.GetLastError().toStdString();
  EXPECT_EQ(stored(), kSchoolRows);
  // Across login, listing and download, the certificate question comes up exactly once.
  ASSERT_EQ(dialogs().messages.size(), 1);
  EXPECT_EQ(dialogs().messages[0].caption, "Предупреждение системы безопасности");
  EXPECT_TRUE(qyvtest::russianFirstLine(dialogs().messages[0].text)) << dialogs().messages[0].text.toStdString();
}

TEST_F(Exchange, ThroughAFolderAndARemovableDrive) {
  schoolReports();
  // A mount table with one USB stick, its mount point in the test's folder.
  const QString fixture = qyvtest::freshDir("vol");
  // The mount tables are plain files under the test's folder, passed to RemovableDriveRoots in
  // place of the system's own.
  SystemRoots roots{fixture + "/proc", fixture + "/sys"};
  // The disk sits below a USB path and is marked removable, and its first partition is marked as a
  // partition.
  const QString disk = roots.sys + "/devices/pci0000:00/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
  ASSERT_TRUE(qyvtest::writeFile(disk + "/removable", "1\n"));
  ASSERT_TRUE(qyvtest::writeFile(disk + "/sdb1/partition", "1\n"));
  ASSERT_TRUE(QDir().mkpath(roots.sys + "/dev/block"));
  // The link named 8:17 joins the partition to the device number that the mount table uses for the
  // stick.
  ASSERT_TRUE(QFile::link(disk + "/sdb1", roots.sys + "/dev/block/8:17"));
  const QString stick = fixture + "/media/STICK";
  ASSERT_TRUE(QDir().mkpath(stick));
  // The root file system is on a non-removable disk, so only the stick's mount point is listed,
  // with a trailing slash.
  ASSERT_TRUE(qyvtest::writeFile(roots.proc + "/self/mountinfo",
                                 "20 1 259:1 / / rw - ext4 /dev/nvme0n1p1 rw\n31 20 8:17 / " + stick.toUtf8() +
                                     " rw - vfat /dev/sdb1 rw\n"));
  const QStringList drives = RemovableDriveRoots(roots);
  ASSERT_EQ(drives, QStringList({stick + "/"}));

  struct Case {
    const char* what;
    QString resource;
    bool subdirs;
    QString file;
  } cases[] = {
      {"folder", qyvtest::freshDir("export") + "/", false, kFile},
      {"removable drive with subfolders", drives.first(), true, "QYV/0101000000000000/202603/" + kFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use(body);
    // The body's reports are cleared on each pass, so every case imports into empty tables.
    ASSERT_TRUE(dmDB->ExecStatement("DELETE FROM FORMDATA"));
    ASSERT_TRUE(dmDB->ExecStatement("DELETE FROM FORMDATAMR"));
    ASSERT_TRUE(dmDB->ExecStatement("DELETE FROM FORMHEADERS"));
    school.session.SubdirsOnImport = body.session.SubdirsOnImport = c.subdirs;

    use(school);
    TExportControl exporter;
    ASSERT_TRUE(exporter.ExecuteExport(c.resource, false, schoolId, EXPORT_XML)) << exporter.GetLastError().toStdString();
    EXPECT_EQ(filesBelow(c.resource), QStringList({c.file}));
    // The file carries the latest creation date of the school's headers.
    EXPECT_EQ(QFileInfo(c.resource + c.file).lastModified(), kMade);

    use(body);
    TImportControl importer(bodyId);
    importer.LoadFilesListFolder(c.resource, 0);
    // A folder listing entry carries the path and the date but no size.
    ASSERT_EQ(importer.FilesList, QStringList({c.resource + c.file + "=03.04.2026 09:15:20"}));
    EXPECT_FALSE(importer.OrganizationImported(kSchool, "03.04.2026 09:15:20"));
    ASSERT_TRUE(importer.ExecuteImport(c.resource + c.file, false, nullptr, 50, 0)) << importer.GetLastError().toStdString();
    EXPECT_EQ(stored(), kSchoolRows);
    EXPECT_TRUE(importer.OrganizationImported(kSchool, "03.04.2026 09:15:20"));
    // Importing from a folder or drive leaves the source file where it was.
    EXPECT_TRUE(QFileInfo::exists(c.resource + c.file)) << "the source stays";
  }
}

TEST_F(Exchange, AnAcceptedReportGivesItsMessageAndImportsNothing) {
  schoolReports();
  const QString folder = qyvtest::freshDir("export") + "/";
  TExportControl exporter;
  ASSERT_TRUE(exporter.ExecuteExport(folder, false, schoolId, EXPORT_XML)) << exporter.GetLastError().toStdString();

  use(body);
  // The body already holds the school's cells header with an acceptance date set through the third
  // date argument.
  const qint64 h = dmDB->FormHeaders_Syn(schoolId, kCells, Variant::dayNumberOf(QDate(2026, 3, 1)), 2, 2);
  ASSERT_GT(h, 0);
  ASSERT_NE(dmDB->FormHeaders_SetDates(h, -1, -1, Variant::dayNumberOf(QDateTime(QDate(2026, 4, 10), QTime(12, 0)))), -1);
  const QStringList before = headers();
  TImportControl importer(bodyId);
  // The refused import still returns true and leaves no error; only the message, naming the
  // acceptance date and the institution, reports it.
  EXPECT_TRUE(importer.ExecuteImport(folder + kFile, false, nullptr, 50, 0));
  EXPECT_EQ(importer.GetLastError(), "");
  ASSERT_EQ(dialogs().messages.size(), 1);
  EXPECT_EQ(dialogs().messages[0].text,
            "Внимание! Отчет по указанному ниже учреждению принят 10.04.2026:\r0101000100000000 Школа №1.\r\r"
            "Импорт отчетов по этому учреждению не выполнен.");
  EXPECT_EQ(headers(), before);
  EXPECT_EQ(stored(), QStringList());
  EXPECT_EQ(backups(), "") << "no backup either";
}

TEST_F(Exchange, FilesThatCannotBeImportedAreRefusedWithTheirReason) {
  use(body);
  const QString dir = qyvtest::freshDir("in");
  // The ORG element is never closed, so the file is not well-formed XML.
  ASSERT_TRUE(qyvtest::writeFile(dir + "/" + kFile, "<QYV VER=\"1.0.410\"><ORG CODE=\"0101000100000000\"></QYV>"));
  ASSERT_TRUE(qyvtest::writeFile(dir + "/x", "<QYV/>"));
  struct Case {
    const char* what;
    QString path;
    bool server;
    const char* error;
  } cases[] = {
      {"../x", dir + "/../x", false, "Имя файла \"x\" не является именем файла обмена"},
      {"../x on the server", "0101000000000000/202603/../x", true, "Имя файла \"x\" не является именем файла обмена"},
      {"a path part in the name", dir + "/0101000100000000_201603..xml", false, "0101000100000000_201603..xml"},
      {"a colon in the name", dir + "/0101000100000000_201603:xml", false, "0101000100000000_201603:xml"},
      {"15 digits", dir + "/010100010000000_202603.xml", false, "010100010000000_202603.xml"},
      {"a period of five digits", dir + "/0101000100000000_20263.xml", false, "0101000100000000_20263.xml"},
      {"a missing file", dir + "/0101000200000000_202603.xml", false, "Ошибка копирования файла"},
      {"not well-formed", dir + "/" + kFile, false, "закрывающий тег не соответствует открывающему"},
      {"a server file that is gone", "0101000000000000/202603/" + kFile + ".zip", true, "Ошибка"},
  };
  const QStringList before = headers();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TImportControl importer(bodyId);
    EXPECT_FALSE(importer.ExecuteImport(c.path, c.server, nullptr, 50, 0));
    EXPECT_TRUE(importer.GetLastError().contains(QString::fromUtf8(c.error))) << importer.GetLastError().toStdString();
    // No failure may change the headers or leave files in the temporary folder.
    EXPECT_EQ(headers(), before);
    EXPECT_EQ(filesBelow(temp), QStringList());
  }
  // Failures are reported through GetLastError only, never through a dialog.
  EXPECT_EQ(dialogs().messages.size(), 0);
}

TEST_F(Exchange, TheInstitutionTypeOfAListing) {
  use(body);
  addOrganization("0101000200000000", "Школа №2", 1);
  addOrganization("0101000300000000", "Школа №3", 2);
  addOrganization("0101000400000000", "Школа №4", 2);
  // The body itself becomes type 2, and that is the answer when the listing is empty.
  ASSERT_TRUE(dmDB->ExecStatement(QStringLiteral("UPDATE ORGANIZATIONS SET ORGTYPE = 2 WHERE ID = %1").arg(bodyId)));
  const QString f2 = "/in/0101000200000000_202603.xml=01.04.2026 10:00:00",
                f3 = "0101000000000000/202603/0101000300000000_202603.xml.zip=01.04.2026 10:00:00=100",
                f4 = "/in/0101000400000000_202603.xml=01.04.2026 10:00:00",
                unknown = "/in/0101000900000000_202603.xml=01.04.2026 10:00:00";
  struct Case {
    const char* what;
    QStringList files;
    int type;
  } cases[] = {
      {"types 1 and 2", {f2, f3}, 0},      {"type 2 only", {f3, f4}, 2},       {"an unknown one passed over", {unknown, f3}, 2},
      {"only unknown ones", {unknown}, 0}, {"an empty listing: the body's own", {}, 2},
      {"type 0", {f3, "/in/" + kSchool + "_202603.xml=01.04.2026 10:00:00"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TImportControl importer(bodyId);
    // FilesList is set directly, so no listing runs.
    importer.FilesList = c.files;
    EXPECT_EQ(importer.GetOrganizationType(), c.type);
  }
}

TEST_F(Exchange, ListingsAndTheImportedTest) {
  use(body);
  // With subfolders on, the folder listing looks under QYV, the body's code and the period.
  body.session.SubdirsOnImport = true;
  const QString res = qyvtest::freshDir("res") + "/";
  const QString period = res + "QYV/0101000000000000/202603/";
  for (const QString& name : {kFile, QString("0101000200000000_202603.xml"), QString("0101000100000000_202602.xml"),
                              QString("0101000100000000_202603_202604031000.xml"), QString("readme.xml")})
    ASSERT_TRUE(qyvtest::writeFile(period + name, "<QYV/>"));
  TImportControl importer(bodyId);
  // Without a code, the current period's files of any institution are listed, the timestamped name
  // included, while the earlier period and readme are left out.
  importer.LoadFilesListFolder(res, 0);
  QStringList names;
  for (const QString& e : importer.FilesList) names << e.section('=', 0, 0).mid(period.size());
  EXPECT_EQ(names, QStringList({"0101000100000000_202603.xml", "0101000100000000_202603_202604031000.xml",
                                "0101000200000000_202603.xml"}));
  // With a code, every period of that institution is listed, and the other school is left out.
  importer.LoadFilesListFolder(res, 0, kSchool);
  names.clear();
  for (const QString& e : importer.FilesList) names << e.section('=', 0, 0).mid(period.size());
  EXPECT_EQ(names, QStringList({"0101000100000000_202602.xml", "0101000100000000_202603.xml",
                                "0101000100000000_202603_202604031000.xml"}));

  // Server listings: the period folder, or every period of a code; no
  // institution lists the folder of sixteen zeros.
  server.putFile("0000000000000000/202603/" + kFile, "PK");
  // An importer with no institution lists the folder of sixteen zeros for the period.
  TImportControl nobody(0);
  nobody.LoadFilesList();
  EXPECT_EQ(nobody.FilesList.size(), 1);
  // With a code, the superior's code folder is listed, and the institution code goes along as its
  // own query parameter.
  importer.LoadFilesList(kSchool);
  const auto lists = server.requests("/QYV/filelist.php");
  ASSERT_EQ(lists.size(), 2);
  EXPECT_EQ(lists[0].query.value("dirname"), "0000000000000000/202603");
  EXPECT_EQ(lists[1].query.value("dirname"), "0101000000000000");
  EXPECT_EQ(lists[1].query.value("code"), kSchool);

  // Dates that do not read count as not imported, and ask nothing.
  const qint64 h = dmDB->FormHeaders_Syn(schoolId, kCells, Variant::dayNumberOf(QDate(2026, 3, 1)), 2, 2);
  ASSERT_NE(dmDB->FormHeaders_SetDates(h, Variant::dayNumberOf(kMade), -1, -1), -1);
  const struct {
    const char* date;
    bool imported;
  } dates[] = {{"03.04.2026 09:15:20", true}, {"03.04.2026 09:15:24", true}, {"03.04.2026 09:15:25", false},
               {"31.02.2026 25:61:00", false}, {"", false},                    {"03.04.2026", false}};
  for (const auto& d : dates) {
    SCOPED_TRACE(d.date);
    EXPECT_EQ(importer.OrganizationImported(kSchool, d.date), d.imported);
  }
}

TEST_F(Exchange, ExportFailuresAndCancelLeaveNothingBehind) {
  schoolReports();
  {
    SCOPED_TRACE("refused upload");
    server.setRefuseUploads(true);
    TExportControl exporter;
    EXPECT_FALSE(exporter.ExecuteExport(QString(), true, schoolId, EXPORT_XML));
    EXPECT_EQ(exporter.GetLastError(), "Ошибка отправки файла 0101000100000000_202603.xml.zip");
    EXPECT_EQ(server.files(), QStringList());
    // The archive that was not taken stays; the next export goes over it.
    EXPECT_EQ(filesBelow(temp), QStringList({"0101000100000000_202603.xml.zip"}));
    server.setRefuseUploads(false);
    TExportControl again;
    EXPECT_TRUE(again.ExecuteExport(QString(), true, schoolId, EXPORT_XML)) << again.GetLastError().toStdString();
    EXPECT_EQ(server.files(), QStringList({"0101000000000000/202603/0101000100000000_202603.xml.zip"}));
    EXPECT_EQ(filesBelow(temp), QStringList());
  }
  {
    SCOPED_TRACE("wrong password");
    school.session.Password = "wrong";
    TExportControl exporter;
    EXPECT_FALSE(exporter.ExecuteExport(QString(), true, schoolId, EXPORT_XML));
    // A refused login passes the server's own refusal text through unchanged.
    EXPECT_EQ(exporter.GetLastError(), qyvtest::FakeExchangeServer::refusalText());
    school.session.Password = "secret";
  }
  {
    SCOPED_TRACE("Cancel while the file is prepared");
    const QString folder = qyvtest::freshDir("export") + "/";
    // Cancel is answered while the file is prepared, so neither the folder nor the temporary
    // folder may keep a file.
    dialogs().answerStopped(true);
    TExportControl exporter;
    EXPECT_FALSE(exporter.ExecuteExport(folder, false, schoolId, EXPORT_XML));
    EXPECT_EQ(exporter.GetLastError(), "Отправка файла прервана");
    EXPECT_EQ(filesBelow(folder), QStringList());
    EXPECT_EQ(filesBelow(temp), QStringList());
  }
  {
    SCOPED_TRACE("a folder that cannot be made");
    const QString blocked = qyvtest::freshDir("export");
    // A file named QYV blocks the subfolder, and the error names the export folder.
    ASSERT_TRUE(qyvtest::writeFile(blocked + "/QYV", "a file, not a folder"));
    school.session.SubdirsOnImport = true;
    TExportControl exporter;
    EXPECT_FALSE(exporter.ExecuteExport(blocked + "/", false, schoolId, EXPORT_XML));
    EXPECT_TRUE(exporter.GetLastError().contains(blocked)) << exporter.GetLastError().toStdString();
    school.session.SubdirsOnImport = false;
  }
}

TEST_F(Exchange, OnlyATreasuryExportRemovesTheOlderTreasuryFiles) {
  const QString folder = qyvtest::freshDir("fk") + "/";
  const QByteArray april = qyv::toCp1251("ФК\r\nРДТ=01.04.2026\r\n"), march = qyv::toCp1251("ФК\r\nРДТ=01.03.2026\r\n");
  // Writes six Treasury-like files that differ from 123M01.TXT, one in each, by a zero name part,
  // a non-digit name part, their encoding and case, their date, or 2100 leading spaces.
  auto prepare = [&] {
    for (const QString& f : filesBelow(folder)) QFile::remove(folder + f);
    qyvtest::writeFile(folder + "123M01.TXT", april);
    qyvtest::writeFile(folder + "124M01.txt", "РДТ=01.04.2026");  // UTF-8, not the Treasury's encoding
    qyvtest::writeFile(folder + "000M01.TXT", april);
    qyvtest::writeFile(folder + "abcM01.TXT", april);
    qyvtest::writeFile(folder + "125M01.TXT", march);
    qyvtest::writeFile(folder + "126M01.TXT", QByteArray(2100, ' ') + april);
  };
  // Each format exporter writes one file into the temporary folder and returns its name, and the
  // export then brings that file into the folder.
  for (const TExportFormat f : {EXPORT_FK, EXPORT_FNS})
    TExportControl::SetFormatExporter(f, [this, f](const TOrganizationEntity& org, QString*) {
      const QString name = org.OrgCode + (f == EXPORT_FK ? ".NEW" : ".FNS");
      qyvtest::writeFile(temp + name, "new");
      return QStringList{name};
    });
  struct Case {
    TExportFormat format;
    QStringList after;
  } cases[] = {
      {EXPORT_FK, {"000M01.TXT", "0101000100000000.NEW", "124M01.txt", "125M01.TXT", "126M01.TXT", "abcM01.TXT"}},
      {EXPORT_FNS, {"000M01.TXT", "0101000100000000.FNS", "123M01.TXT", "124M01.txt", "125M01.TXT", "126M01.TXT", "abcM01.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    prepare();
    TExportControl exporter;
    ASSERT_TRUE(exporter.ExecuteExport(folder, false, schoolId, c.format)) << exporter.GetLastError().toStdString();
    EXPECT_EQ(filesBelow(folder), c.after);
  }
}

TEST_F(Exchange, NamesOfExchangeFilesAndFolders) {
  const struct {
    const char* code;
    const char* superiorPath;
  } codes[] = {
      {"0101000100020003", "0101000100020000\\202603\\f.xml"},
      {"0101000100020000", "0101000100000000\\202603\\f.xml"},
      {"0101000100000000", "0101000000000000\\202603\\f.xml"},
      {"0101000000000000", "0000000000000000\\202603\\f.xml"},
      {"0000000000000000", "0000000000000000\\202603\\f.xml"},
  };
  for (const auto& c : codes) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(GetParentOrgPath(c.code, "f.xml", false), c.superiorPath);
    // The server form of the path uses slashes instead of backslashes.
    EXPECT_EQ(GetParentOrgPath(c.code, "f.xml", true), QString(c.superiorPath).replace('\\', '/'));
  }
  EXPECT_EQ(ExchangeFileName(kSchool), kFile);
  // The clock is read before and after the call, so the test passes even when the minute changes
  // in between.
  const QString before = QDateTime::currentDateTime().toString("yyyyMMddHHmm");
  const QString backup = ExchangeFileName(kSchool, true);
  const QString after = QDateTime::currentDateTime().toString("yyyyMMddHHmm");
  EXPECT_TRUE(backup == kSchool + "_202603_" + before + ".xml" || backup == kSchool + "_202603_" + after + ".xml")
      << backup.toStdString();
  EXPECT_EQ(ExchangeFileOrgCode("0101000100000000_202603.xml"), kSchool);
  // A code is taken only from a name that starts with it.
  EXPECT_EQ(ExchangeFileOrgCode("x_0101000100000000_202603.xml"), "");
  EXPECT_EQ(ExchangeFileOrgCode("readme.txt"), "");
}

TEST_F(Exchange, ABackupReplacesTheSchoolsDataOnlyAfterItIsSaved) {
  // The body holds the school's earlier reports: the import saves them first.
  schoolReports();
  const QString folder = qyvtest::freshDir("export") + "/";
  TExportControl exporter;
  ASSERT_TRUE(exporter.ExecuteExport(folder, false, schoolId, EXPORT_XML));
  use(body);
  TImportControl first(bodyId);
  ASSERT_TRUE(first.ExecuteImport(folder + kFile, false, nullptr, 50, 0));
  // Once the first import has stored the school's data in the body, the backup folder is removed,
  // and the second import has to recreate it.
  ASSERT_TRUE(QDir(qyv::appDir() + "BACKUP").removeRecursively());
  TImportControl second(bodyId);
  ASSERT_TRUE(second.ExecuteImport(folder + kFile, false, nullptr, 50, 0)) << second.GetLastError().toStdString();
  const QStringList saved = filesBelow(qyv::appDir() + "BACKUP");
  ASSERT_EQ(saved.size(), 1) << "the backup folder is made when missing";
  // The backup is an exchange file of the stored reports: it imports back.
  const QString copy = qyvtest::freshDir("copy") + "/" + kFile;
  ASSERT_TRUE(QFile::copy(qyv::appDir() + "BACKUP/" + saved.first(), copy));
  ASSERT_TRUE(dmDB->ExecStatement("DELETE FROM FORMDATA"));
  ASSERT_TRUE(dmDB->ExecStatement("DELETE FROM FORMDATAMR"));
  ASSERT_TRUE(dmDB->ExecStatement("DELETE FROM FORMHEADERS"));
  // Backups are off, so restoring writes no backup.
  body.session.BackupOnImport = false;
  TImportControl back(bodyId);
  ASSERT_TRUE(back.ExecuteImport(copy, false, nullptr, 50, 0)) << back.GetLastError().toStdString();
  EXPECT_EQ(stored(), kSchoolRows);
}

TEST_F(Exchange, FailedDownloadsLeaveNoBackupAndTheImportThatGoesThroughMakesOne) {
  schoolReports();
  TExportControl exporter;
  ASSERT_TRUE(exporter.ExecuteExport(QString(), true, schoolId, EXPORT_XML)) << exporter.GetLastError().toStdString();
  const QString path = "0101000000000000/202603/0101000100000000_202603.xml.zip";
  use(body);
  ASSERT_TRUE(body.session.BackupOnImport);
  // Every download comes back with a wrong digest, and three failed attempts leave no backup
  // behind.
  server.setFault(path, qyvtest::FakeExchangeServer::Fault::WrongDigest);
  for (int attempt = 0; attempt < 3; ++attempt) {
    TImportControl importer(bodyId);
    EXPECT_FALSE(importer.ExecuteImport(path, true, nullptr, 50, 0));
    EXPECT_EQ(importer.GetLastError(), "Ошибка загрузки файла 0101000100000000_202603.xml.zip (повреждение)");
  }
  EXPECT_EQ(backups(), "");
  server.setFault(path, qyvtest::FakeExchangeServer::Fault::None);
  TImportControl importer(bodyId);
  ASSERT_TRUE(importer.ExecuteImport(path, true, nullptr, 50, 0)) << importer.GetLastError().toStdString();
  // The import that succeeds afterwards makes exactly one backup.
  EXPECT_EQ(backups().count(','), 0) << backups().toStdString();
  EXPECT_FALSE(backups().isEmpty());
  EXPECT_EQ(stored(), kSchoolRows);
}

TEST_F(Exchange, TheExportedDocumentHoldsEachStoredSheetAndOnlyTheSelectedColumns) {
  schoolReports();
  // A second kind of support of the cells' report.
  const qint64 h = dmDB->FormHeaders_Syn(schoolId, kCells, Variant::dayNumberOf(QDate(2026, 3, 1)), 4, 2);
  ASSERT_GT(h, 0);
  ASSERT_NE(dmDB->FormMetaData_Syn(kCells, h, "AF_2004", "Всего", 2, "", 0, 0), -1);
  const QString folder = qyvtest::freshDir("export") + "/";
  TExportControl exporter;
  ASSERT_TRUE(exporter.ExecuteExport(folder, false, schoolId, EXPORT_XML)) << exporter.GetLastError().toStdString();
  pugi::xml_document doc;
  QString error;
  ASSERT_TRUE(qyv::xml::readDocument(qyvtest::readFile(folder + kFile), doc, &error)) << error.toStdString();
  // Every REPORT carries the date of the export day.
  const QString today = QDate::currentDate().toString("dd.MM.yyyy");
  QStringList got;
  // Prints an element as its name followed by its attributes in document order.
  auto line = [](pugi::xml_node n) {
    QStringList attrs;
    for (pugi::xml_attribute a : n.attributes()) attrs << QString::fromUtf8(a.name()) + "=" + qyv::xml::text(a);
    return QString::fromUtf8(n.name()) + " " + attrs.join(' ');
  };
  // The values of a sheet come in the database's order.
  const pugi::xml_node root = doc.document_element();
  got << line(root);
  for (pugi::xml_node org : root.children()) {
    got << line(org);
    for (pugi::xml_node rep : org.children()) {
      got << line(rep);
      QStringList data;
      for (pugi::xml_node d : rep.children()) data << line(d);
      // Values are sorted here, so the comparison does not depend on the database's order.
      data.sort();
      got << data;
    }
  }
  // The line carries the KBK by its code, and KOSGU, which is selected but stored as 0, does not
  // appear. The sheets come in report and fin order.
  EXPECT_EQ(got, QStringList({
                     "QYV VER=1.0.410",
                     "ORG CODE=0101000100000000 NAME=Школа №1",
                     "REPORT CODE=0503127 NAME=Отчет об исполнении бюджета PERIOD=01.03.2026 FIN=1 ORGTYPE=1 VER=001 TODAY=" + today,
                     "DATA CODE=MR_1 NAME=Строки VALTYPE=2 ID_KBK=07020000000000000 SUM1=1500,25 CODE_STR=201 NUM_GROUP=1 NUM_STR=1",
                     "REPORT CODE=0503737 NAME=Отчет об исполнении плана PERIOD=01.03.2026 FIN=2 ORGTYPE=2 VER=001 TODAY=" + today,
                     "DATA CODE=AF_2004 NAME=Всего VALTYPE=2 VALUESTR= VALUEINT=0 VALUEFLT=1234,5",
                     "DATA CODE=UF_1 NAME=Руководитель VALTYPE=0 VALUESTR=Иванов И. И. VALUEINT=0 VALUEFLT=0",
                     "REPORT CODE=0503737 NAME=Отчет об исполнении плана PERIOD=01.03.2026 FIN=4 ORGTYPE=2 VER=001 TODAY=" + today,
                 }));
}

}  // namespace
