// A fifth form added by the steps of docs/adding-a-form.md, in the test only:
// its rows in a copy of the update folder (the creation scripts, an upgrade
// script and the raised version), its template written with the shipped
// generator's helpers (fifth_form.py), its block in a copy of the shipped
// Treasury export template. A database created from that folder lists the
// form, opens it for entry, reads back what was saved and exports it; a
// database of the version before gets the form by the upgrade, once.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "EntryFixture.h"
#include "ShippedDatabase.h"
#include "TestSupport.h"
#include "core/UpdInst.h"
#include "exchange/ExportFK.h"
#include "platform/Cp1251.h"
#include "platform/TempDir.h"

using qyv::Variant;

namespace {

constexpr qint64 kForm = 900, kSchool = 3, kSet = 1;
const QString kName = QStringLiteral("Сведения об остатках (ф. 0503900)");

// Step 2: the rows of the creation scripts (the version's id is the next free one).
const QString kReportRow = QStringLiteral(
    "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, NOSVOD, SELECTCOLS, GROUPBYCOLS) "
    "VALUES (900, '03900', 'Сведения об остатках (ф. 0503900)', 0, 2, 0, NULL, NULL);");
const QString kRelationRow = QStringLiteral("INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (900, 1);");
const QString kVersionRow = QStringLiteral(
    "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER, CHGTYPE, FILENAME) VALUES (%1, 900, "
    "'2016-01-01', '2099-12-31', '001', NULL, '0503900_001.xls');");
// Step 3: the same rows for a database made before them.
const QStringList kUpgradeRows{
    QStringLiteral("INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, NOSVOD, SELECTCOLS, "
                   "GROUPBYCOLS) SELECT 900, '03900', 'Сведения об остатках (ф. 0503900)', 0, 2, 0, NULL, NULL FROM "
                   "RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM REPORTS WHERE ID = 900 OR CATELCODE = '03900');"),
    QStringLiteral("INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) SELECT R.ID, S.ID FROM REPORTS R, "
                   "REPORTSETS S WHERE R.ID = 900 AND R.CATELCODE = '03900' AND S.CATELNAME = 'Бюджетная отчетность "
                   "(месячная)' AND NOT EXISTS (SELECT 1 FROM REPORTRELATIONS X WHERE X.ID_REPORT = R.ID AND "
                   "X.ID_REPORTSET = S.ID);"),
    QStringLiteral("INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER, CHGTYPE, FILENAME) SELECT NEXT "
                   "VALUE FOR GEN_REPORTVERSIONS_ID, R.ID, '2016-01-01', '2099-12-31', '001', NULL, '0503900_001.xls' "
                   "FROM REPORTS R WHERE R.ID = 900 AND R.CATELCODE = '03900' AND NOT EXISTS (SELECT 1 FROM "
                   "REPORTVERSIONS V WHERE V.ID_REPORT = R.ID);"),
    QStringLiteral("EXECUTE PROCEDURE GENERATOR_RESET('GEN_REPORTS_ID');")};
// Step 5: the Treasury export block.
const QStringList kFkBlock{"// Форма 0503900",       "#FK_FORM=0503900,1",  "#REPORTID=900",
                           "#FINID=2",               "#INPUT_RANGE=1,1,0", "#INPUT_STRS=3,1,4",
                           "#INPUT_SUMS=5,6",        "#OUTPUT_DATA=CODE_STR|SUM01|SUM02"};

QStringList cp1251Lines(const QString& path) {
  return qyv::fromCp1251(qyvtest::readFile(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}
void writeCp1251Lines(const QString& path, const QStringList& lines) {
  ASSERT_TRUE(qyvtest::writeFile(path, qyv::toCp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))));
}
void appendRow(const QString& path, const QString& row) { writeCp1251Lines(path, cp1251Lines(path) << row); }

// Over a copy of the shipped database (the version before the form's).
class FifthForm : public qyvtest::ShippedDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShippedDatabaseTest::SetUp());
    // steps 2 and 3 in a copy of the shipped update folder
    update = qyvtest::freshDir("update");
    const QDir shipped(QStringLiteral(QYV_SOURCE_DIR "/db/UPDATE"));
    for (const QString& f : shipped.entryList(QDir::Files)) QFile::copy(shipped.filePath(f), update + "/" + f);
    const int versions = int(cp1251Lines(update + "/TBL_REPORTVERSIONS.SQL").size());
    appendRow(update + "/TBL_REPORTS.SQL", kReportRow);
    appendRow(update + "/TBL_REPORTRELATIONS.SQL", kRelationRow);
    appendRow(update + "/TBL_REPORTVERSIONS.SQL", kVersionRow.arg(versions + 1));
    QStringList version = cp1251Lines(update + "/DBVERSION");
    shippedVersion = version.value(0).toInt();
    ASSERT_GT(shippedVersion, 0);
    version[0] = QStringLiteral("%1").arg(shippedVersion + 1, 5, 10, QLatin1Char('0'));
    writeCp1251Lines(update + "/DBVERSION", version);
    writeCp1251Lines(update + "/UPM_" + version[0] + ".SQL", kUpgradeRows);

    // steps 4 and 5 in a program folder of the test's own
    const QString templates = ownProgramFolder();
    const QDir built(QStringLiteral(QYV_PROGRAM_DIR "/TEMPLATES"));
    for (const QString& f : built.entryList(QDir::Files)) QFile::copy(built.filePath(f), templates + f);
    ASSERT_TRUE(QFile::copy(QStringLiteral(QYV_FIFTH_FORM "/0503900_001.xls"), templates + "0503900_001.xls"));
    QStringList fk = cp1251Lines(templates + "FK_EXPORT.TXT");
    const qsizetype end = fk.indexOf(QStringLiteral("#FK_FORM=END"));
    ASSERT_GT(end, 0);
    for (qsizetype i = 0; i < kFkBlock.size(); ++i) fk.insert(end + i, kFkBlock.at(i));
    QFile::remove(templates + "FK_EXPORT.TXT");
    writeCp1251Lines(templates + "FK_EXPORT.TXT", fk);

    useSetInMarch2024(kSet);
    env.session.ReportSet = QStringLiteral("Бюджетная отчетность (месячная)");
    env.session.OrganizationId = kSchool;
  }

  void seed() {
    for (const char* sql :
         {"INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) VALUES (3, '0101000200000000', 'Школа', 2)",
          "INSERT INTO ORGREKV (ID_ORGANIZATION, GLBK, RUKFIO, GLBUHFIO, ISPFIO) VALUES (3, '00312', 'Иванов И.И.', "
          "'Петрова П.П.', 'Сидоров С.С.')"})
      ASSERT_TRUE(env.dm.ExecStatement(QString::fromUtf8(sql))) << sql << ": " << env.dm.GetLastError().toStdString();
  }

  // The entry controller on the form's sheet for a budget institution.
  static std::unique_ptr<entrytest::Entry> open() { return entrytest::openEntry(kForm, 0, 2); }
  static QString cellText(entrytest::Entry& e, const char* code, const char* enter = nullptr) {
    int row = -1, col = -1;
    e.c->Model.FieldList.GetCellCoordByCode(QString::fromLatin1(code), row, col);
    EXPECT_GE(row, 0) << code;
    if (row < 0) return QString();
    if (enter) e.edit(col, row, QString::fromLatin1(enter));
    return e.cell(col, row);
  }
  QStringList stored(const char* what) { return schematest::rows(QString::fromLatin1(what)); }

  QString update;
  int shippedVersion = 0;
};

}  // namespace

TEST_F(FifthForm, CreatedListedEnteredSavedAndExported) {
  QString error;
  ASSERT_TRUE(env.create(update, &error, QStringLiteral("created.fdb"))) << error.toStdString();
  seed();

  // listed for the budget institution beside the shipped forms of its type
  auto e = open();
  EXPECT_EQ(e->list.findItems(kName, Qt::MatchExactly).size(), 1);
  EXPECT_EQ(stored("SELECT ID_REPORT FROM REPORTRELATIONS WHERE ID_REPORT = 900"), QStringList{"900"});

  // entered, its formula cells worked out, saved and read back
  for (const auto& [code, text] : {std::pair{"UF_104", "1000"}, {"UF_105", "900"}, {"UF_204", "400"}, {"UF_205", "300"}})
    cellText(*e, code, text);
  EXPECT_EQ(cellText(*e, "AF_304"), QStringLiteral("600,00"));
  EXPECT_EQ(cellText(*e, "AF_305"), QStringLiteral("600,00"));
  ASSERT_TRUE(e->c->WriteDataToDB()) << e->c->GetLastError().toStdString();
  const QStringList before = e->texts(e->grid.RowCount(), 6);
  e.reset();
  auto again = open();
  EXPECT_EQ(again->texts(again->grid.RowCount(), 6), before);
  EXPECT_EQ(cellText(*again, "UF_105"), QStringLiteral("900,00"));
  EXPECT_EQ(env.dm.FormData_GetFieldValueByCode(kSchool, kForm, Variant::dayNumberOf(QDate(2024, 3, 1)), 2, 2,
                                                QStringLiteral("UF_204")),
            400.0);

  // the Treasury export writes its file from the block added
  TOrganizationEntity org;
  org.Id = kSchool;
  org.OrgType = 2;
  const QStringList names = ExportFK(org, &error);
  ASSERT_EQ(error, QString());
  const QStringList ours = names.filter(QStringLiteral("0503900"));
  ASSERT_EQ(ours.size(), 1) << names.join(' ').toStdString();
  const QString file = qyv::fromCp1251(qyvtest::readFile(qyv::privateTempDir() + ours.first()));
  for (const char* line : {"КОДФ=0503900", "010|1000.00|900.00|", "020|400.00|300.00|", "030|600.00|600.00|"})
    EXPECT_TRUE(file.contains(QString::fromUtf8(line) + "\r\n")) << line << "\n" << file.toStdString();
}

TEST_F(FifthForm, AnEarlierDatabaseGetsItByTheUpgradeOnce) {
  ASSERT_EQ(env.dm.SetDBVersion(QString()).toInt(), shippedVersion);
  ASSERT_EQ(stored("SELECT ID FROM REPORTS WHERE ID = 900"), QStringList());
  env.session.UpdateDir = update + "/";
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full upgrade" : "upgrade");
    // each upgrade on a fresh connection, as at the program's start
    env.dm.DisconnectDB();
    ASSERT_TRUE(env.dm.ConnectDB()) << env.dm.GetLastError().toStdString();
    TUpdInst u;
    ASSERT_TRUE(u.UpdateDB(full, false, false)) << u.GetLastError().toStdString();
    EXPECT_EQ(u.GetLastError(), QStringLiteral("Обновление базы данных успешно выполнено!"));
    EXPECT_EQ(env.dm.SetDBVersion(QString()).toInt(), shippedVersion + 1);
    EXPECT_EQ(stored("SELECT CATELCODE, CATELSUBTYPE FROM REPORTS WHERE ID = 900"), QStringList{"03900|2"});
    EXPECT_EQ(stored("SELECT VER, FILENAME FROM REPORTVERSIONS WHERE ID_REPORT = 900"),
              QStringList{"001|0503900_001.xls"});
    EXPECT_EQ(stored("SELECT S.ID FROM REPORTRELATIONS R JOIN REPORTSETS S ON S.ID = R.ID_REPORTSET "
                     "WHERE R.ID_REPORT = 900"),
              QStringList{"1"});
  }
  // a form the user adds next takes the id after it
  EXPECT_EQ(stored("SELECT GEN_ID(GEN_REPORTS_ID, 0) FROM RDB$DATABASE"), QStringList{"900"});
  seed();
  EXPECT_EQ(open()->list.findItems(kName, Qt::MatchExactly).size(), 1);
}
