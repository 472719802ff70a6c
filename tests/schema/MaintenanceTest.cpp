// Creation, upgrade, table loads, script methods, backups and restores on
// real embedded databases.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "SchemaFixture.h"
#include "SchemaSql.h"
#include "ShippedUpdate.h"
#include "TestSupport.h"
#include "core/Scrambler.h"
#include "core/UpdInst.h"
#include "core/base/FileUtils.h"
#include "core/Utils.h"

using schematest::Env;

namespace {

// Returns the first value of a query as text. The first argument is the default handed to
// ExecCommand; "<failed>" matches no value these tests expect.
QString scalar(const QString& sql) {
  return dmDB->ExecCommand(qyv::Variant(QStringLiteral("<failed>")), sql).toString();
}

// Writes a script into an update folder with every \n turned into \r\n, the line end the other
// edits of copied scripts here also rely on. On failure the ASSERT ends only this helper, not the
// calling test.
void put(const QString& folder, const QString& name, const QString& text) {
  ASSERT_TRUE(qyvtest::writeFile(folder + "/" + name, text.toUtf8().replace("\n", "\r\n")));
}

// The upgrade scenarios start from a database of version 1.
#define OPEN_COPY_AT_VERSION_1(env)                     \
  do {                                                  \
    OPEN_COPY(env);                                     \
    ASSERT_EQ(dmDB->SetDBVersion("00001"), "00001");    \
  } while (0)

// Opens a fresh copy of the shared database. It is a macro rather than a function so that the
// ASSERT ends the test itself, and do/while(0) keeps it a single statement. OPEN_COPY_AT_VERSION_1
// expands to this and then stores version 00001.
#define OPEN_COPY(env)                                \
  do {                                                \
    QString error_;                                   \
    ASSERT_TRUE((env).openCopy(&error_)) << error_.toStdString(); \
  } while (0)

}  // namespace

// A copy of the shipped database carries the shipped version, minimum program version 1.0.001, the
// reference USERS rows and seven FIN rows whose ID equals their numeric code.
TEST(Creation, ShippedSetGivesVersionUsersAndMinimumProgram) {
  Env env;
  OPEN_COPY(env);
  // SetDBVersion and SetSysParam given a null value only read, returning the stored value.
  EXPECT_EQ(dmDB->SetDBVersion(QString()), qyvtest::shippedDbVersion());
  EXPECT_EQ(dmDB->SetSysParam("MINPRGVERSION", QString()), "1.0.001");
  EXPECT_TRUE(dmDB->IsFBEmbedded());
  EXPECT_TRUE(dmDB->Check_UsersMD5(QYV_SOURCE_DIR "/db/UPDATE/TBL_USERS.SQL")) << dmDB->GetLastError().toStdString();
  // the documented first login
  const QString stored = scalar("SELECT USERPASSWORD FROM USERS WHERE USERNAME = 'admin' AND MODE = 0");
  // The stored password is in the form Verify accepts, and the user name itself is not accepted as
  // the password.
  EXPECT_TRUE(UserPasswords::Verify("qyv-admin-1", stored)) << stored.toStdString();
  EXPECT_FALSE(UserPasswords::Verify("admin", stored));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FIN WHERE ID = CAST(CATELCODE AS INTEGER)"), "7");
}

TEST(Creation, StepsInOrderAndAnExistingFileRefused) {
  Env env;
  QString error;
  ASSERT_TRUE(env.create(QYV_SOURCE_DIR "/db/UPDATE", &error)) << error.toStdString();
  // Creation reports its steps in this order: tables, generators and procedures, then each
  // reference table load, then foreign keys and triggers after all data, with the version written
  // last; a closing "-" entry ends the list.
  EXPECT_EQ(env.progressTexts(),
            QStringList({"Начато создание базы данных", "Создание таблиц", "Создание генераторов", "Создание процедур",
                         "Загрузка постоянных справочников", "Загрузка справочника SYSPARAMS",
                         "Загрузка справочника USERS", "Загрузка справочника FIN", "Загрузка справочника REPORTS",
                         "Загрузка справочника REPORTSETS", "Загрузка справочника REPORTRELATIONS",
                         "Загрузка справочника REPORTVERSIONS", "Загрузка справочника CHECKS",
                         "Загрузка справочника CHECKRELATIONS", "Создание внешних ключей",
                         "Создание триггеров", "Запись версии", "Завершение создания базы данных", "-"}));
  dmDB->DisconnectDB();
  // A second installer on the same, now disconnected, file must refuse. The program's message
  // ("Database already exists!") comes first, then the engine's text, which here contains
  // "exists".
  TUpdInst again;
  EXPECT_FALSE(again.CreateNewDB());
  EXPECT_TRUE(again.GetLastError().startsWith("База данных уже существует! \r\r")) << again.GetLastError().toStdString();
  EXPECT_TRUE(again.GetLastError().contains("exists"));
}

// A place that cannot take the file ("Создать БД" on a folder that cannot be
// written) is told in the program's words, the engine's text after them.
TEST(Creation, APlaceThatCannotTakeTheFileIsToldInTheProgramsWords) {
  Env env;
  // A plain file named "file" stands where a folder is needed, so no database can be made below
  // it.
  const QString notAFolder = qyvtest::freshDir(QStringLiteral("create")) + QStringLiteral("/file");
  ASSERT_TRUE(qyvtest::writeFile(notAFolder, "x"));
  dmDB->IBDatabaseMain.setDatabaseName(notAFolder + QStringLiteral("/qyv.fdb"));
  TUpdInst upd;
  EXPECT_FALSE(upd.CreateNewDB());
  const QString meaning = QStringLiteral("Нет доступа к файлу базы данных: файла или папки нет, или на них нет прав\r\r");
  EXPECT_TRUE(upd.GetLastError().startsWith(meaning)) << upd.GetLastError().toStdString();
  // The error must be longer than the program's prefix, which shows the engine's message follows
  // it.
  EXPECT_GT(upd.GetLastError().size(), meaning.size()) << "the engine's text follows";
}

// Each case spoils its own copy of the update folder. Creation must fail, name the file at fault,
// close the progress with "-" and leave nothing connected.
TEST(Creation, BadUpdateFoldersNameTheFile) {
  struct Case {
    const char* what;
    std::function<void(const QString&)> spoil;
    const char* message;
  } cases[] = {
      {"no DBVERSION", [](const QString& d) { QFile::remove(d + "/DBVERSION"); }, "DBVERSION"},
      {"script error",
       [](const QString& d) {
         // The second table's type is misspelled, so the first statement runs and the second
         // fails; the error still names the script.
         put(d, "DBO_TABLES.SQL", "CREATE TABLE A (\n  ID BIGINT\n);\nCREATE TABLE B (\n  ID BIGIN\n);\n");
       },
       "DBO_TABLES.SQL"},
  };
  for (const Case& c : cases) {
    Env env;
    const QString upd = schematest::copyUpdateFolder("bad");
    c.spoil(upd);
    QString error;
    EXPECT_FALSE(env.create(upd, &error)) << c.what;
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << c.what << ": " << error.toStdString();
    // value() gives an empty string for an empty list, where last() would not be allowed.
    EXPECT_EQ(env.progressTexts().value(env.progressTexts().size() - 1), "-") << c.what;
    EXPECT_FALSE(dmDB->IBDatabaseMain.connected()) << c.what;
  }
}

TEST(Creation, ACreationCutShortLeavesNoDatabaseUnderItsName) {
  Env env;
  const QString upd = schematest::copyUpdateFolder("cut");
  // The FIN load fails on a table that does not exist, after tables, sequences and procedures were
  // already made.
  put(upd, "TBL_FIN.SQL", "INSERT INTO NOPE VALUES (1);\n");
  QString error;
  EXPECT_FALSE(env.create(upd, &error));
  EXPECT_TRUE(error.contains("TBL_FIN.SQL")) << error.toStdString();
  // The folder must hold no files at all: neither the database nor the side file
  // "qyv.fdb.creating".
  EXPECT_EQ(QDir(env.dir).entryList(QDir::Files), QStringList()) << "no database, no side file";
  // What a creation killed half-way left under the side name is no obstacle.
  ASSERT_TRUE(qyvtest::writeFile(env.dir + "/qyv.fdb.creating", "left by a killed creation"));
  // A stale "qyv.fdb.creating" must not stop a later creation, which leaves only qyv.fdb behind.
  ASSERT_TRUE(env.create(QYV_SOURCE_DIR "/db/UPDATE", &error)) << error.toStdString();
  EXPECT_EQ(QDir(env.dir).entryList(QDir::Files), QStringList{"qyv.fdb"});
  EXPECT_EQ(dmDB->SetDBVersion(QString()), qyvtest::shippedDbVersion());
}

TEST(Creation, AHalfBuiltDatabaseIsToldAndMadeAgain) {
  Env env;
  OPEN_COPY(env);
  TUpdInst u;
  // A complete database is not half built; once the version row and every user are deleted, it is.
  EXPECT_FALSE(u.IsHalfBuilt());
  ASSERT_TRUE(dmDB->ExecStatement("DELETE FROM SYSPARAMS WHERE PARAMNAME = 'DBVERSION'"));
  ASSERT_TRUE(dmDB->ExecStatement("DELETE FROM USERS"));
  EXPECT_TRUE(u.IsHalfBuilt());
  // RecreateDB leaves the connection closed. After reconnecting, the database again has the
  // shipped version and users.
  ASSERT_TRUE(u.RecreateDB()) << u.GetLastError().toStdString();
  EXPECT_FALSE(dmDB->IBDatabaseMain.connected());
  ASSERT_TRUE(dmDB->ConnectDB());
  EXPECT_FALSE(u.IsHalfBuilt());
  EXPECT_EQ(dmDB->SetDBVersion(QString()), qyvtest::shippedDbVersion());
  EXPECT_TRUE(dmDB->Check_UsersMD5(QYV_SOURCE_DIR "/db/UPDATE/TBL_USERS.SQL"));
  dmDB->DisconnectDB();
  // A database cut short right after its creation has no table at all; one
  // of another program's tables is none of ours.
  struct Case {
    const char* sql;
    bool halfBuilt;
  } cases[] = {{"", true}, {"CREATE TABLE OTHERS (ID INTEGER)", false}};
  // Each case makes a bare database under a new folder. With no table at all it counts as half
  // built; with only a table of another name it does not.
  for (const Case& c : cases) {
    const QString path = qyvtest::freshDir("bare") + "/bare.fdb";
    dmDB->IBDatabaseMain.setDatabaseName(path);
    // Statements run on the new database right after creation, and each case disconnects so the
    // next one can set a new name.
    dmDB->IBDatabaseMain.createDatabase();
    if (*c.sql) ASSERT_TRUE(dmDB->ExecStatement(c.sql)) << dmDB->GetLastError().toStdString();
    EXPECT_EQ(u.IsHalfBuilt(), c.halfBuilt) << c.sql;
    dmDB->DisconnectDB();
  }
}

// Changing the case of one letter in a user name fails the USERS check, and restoring it passes
// again. A reference file that cannot be read fails, and its name is in the error.
TEST(UsersCheck, OneChangedCharacterOrAnUnreadableReferenceFails) {
  Env env;
  OPEN_COPY(env);
  const QString ref = QYV_SOURCE_DIR "/db/UPDATE/TBL_USERS.SQL";
  ASSERT_TRUE(dmDB->Check_UsersMD5(ref));
  ASSERT_TRUE(dmDB->ExecStatement("UPDATE USERS SET USERNAME = 'admiN' WHERE USERNAME = 'admin'"));
  EXPECT_FALSE(dmDB->Check_UsersMD5(ref));
  ASSERT_TRUE(dmDB->ExecStatement("UPDATE USERS SET USERNAME = 'admin' WHERE USERNAME = 'admiN'"));
  EXPECT_TRUE(dmDB->Check_UsersMD5(ref));
  EXPECT_FALSE(dmDB->Check_UsersMD5(env.dir + "/none.SQL"));
  EXPECT_TRUE(dmDB->GetLastError().contains("none.SQL"));
}

TEST(DataModule, SysParamsAndAttachments) {
  Env env;
  OPEN_COPY(env);
  // SetSysParam returns the value held before the call and writes only when given a non-null
  // value. P1 reads "", is set to "a" returning "", is set to "b" returning "a", and then reads
  // "b".
  EXPECT_EQ(dmDB->SetSysParam("P1", QString()), "");
  EXPECT_EQ(dmDB->SetSysParam("P1", "a"), "");
  EXPECT_EQ(dmDB->SetSysParam("P1", "b"), "a");
  EXPECT_EQ(dmDB->SetSysParam("P1", QString()), "b");
  EXPECT_EQ(dmDB->ConnectionsCount(), 1);
  // an idle second attachment counts
  qyv::fb::Database other;
  other.setDatabaseName(env.database());
  other.open();
  EXPECT_EQ(dmDB->ConnectionsCount(), 2);
  other.close();
  // The version is stored five digits wide: "7" becomes "00007", which ReadDBVersion reads back as
  // the number 7.
  EXPECT_EQ(dmDB->SetDBVersion("7"), "00007");
  int v = -1;
  ASSERT_TRUE(dmDB->ReadDBVersion(v));
  EXPECT_EQ(v, 7);
}

// LoadDBTable replaces a table's rows from its TBL_ script in the update folder. The bool chooses
// the scrambled form, used here with KBK, whose file is named in lower case.
TEST(TableLoad, PlainAndScrambledScriptsResetTheirSequences) {
  Env env;
  OPEN_COPY(env);
  const QString upd = schematest::copyUpdateFolder("load");
  env.session.UpdateDir = upd + "/";
  put(upd, "TBL_FIN.SQL",
      "INSERT INTO FIN (ID, CATELCODE, CATELNAME) VALUES (1, '1', 'Один');\n"
      "INSERT INTO FIN (ID, CATELCODE, CATELNAME) VALUES (20, '9', 'Девять');\n");
  const QString kbk = QStringLiteral(
      "INSERT INTO KBK (ID, CATELCODE, CATELNAME, YEARZ) VALUES (5, '100', 'Сто', 2020);\r\n"
      "INSERT INTO KBK (ID, CATELCODE, CATELNAME, YEARZ) VALUES (7, '200', 'Двести', NULL);\r\n\r\n");
  // The scrambled text is stripped of line breaks, so the file holds it as one line ending in
  // \r\n.
  QString line = EncryptStr(kbk, QString());
  line.remove('\r');
  line.remove('\n');
  ASSERT_TRUE(qyvtest::writeFile(upd + "/tbl_kbk.sql", line.toLatin1() + "\r\n"));
  TUpdInst u;
  ASSERT_TRUE(u.LoadDBTable("FIN", false)) << u.GetLastError().toStdString();
  EXPECT_EQ(scalar("SELECT LIST(ID, ',') FROM (SELECT ID FROM FIN ORDER BY ID)"), "1,20");
  // After the load the FIN sequence follows the largest ID, 20, so the next FIN_ADD returns 21. In
  // the same way, KBK's largest ID of 7 gives 8 below.
  EXPECT_EQ(scalar("EXECUTE PROCEDURE FIN_ADD('3', 'Три')"), "21");
  ASSERT_TRUE(u.LoadDBTable("KBK", true)) << u.GetLastError().toStdString();
  EXPECT_EQ(scalar("SELECT CATELNAME FROM KBK WHERE ID = 7"), "Двести");
  EXPECT_EQ(scalar("EXECUTE PROCEDURE KBK_ADD('300', 'x', 0, NULL)"), "8");
  // a failing script keeps the rows that were there
  put(upd, "TBL_FIN.SQL", "INSERT INTO FIN (ID, CATELCODE, CATELNAME) VALUES (1, '1', 'x');\nINSERT INTO NOPE VALUES (1);\n");
  EXPECT_FALSE(u.LoadDBTable("FIN", false));
  EXPECT_TRUE(u.GetLastError().contains("TBL_FIN.SQL"));
  // Three rows remain: the two loaded ones plus the one FIN_ADD made, so the failed load removed
  // nothing.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FIN"), "3");
  // A table with no script file fails.
  EXPECT_FALSE(u.LoadDBTable("NOSUCH", false));
}

TEST(ExecuteMethod, RegisteredMethodsRunInTheScriptsTransaction) {
  Env env;
  OPEN_COPY(env);
  const QString upd = schematest::copyUpdateFolder("method");
  env.session.UpdateDir = upd + "/";
  // A registered method runs when the script reaches a line "EXECUTE METHOD <name>"; returning an
  // empty Variant means success.
  ASSERT_TRUE(TUtils::RegisterMethod("Union773All", [](TUtils&, const QList<qyv::Variant>&) {
    dmDB->ExecStatement("INSERT INTO SYSPARAMS (PARAMNAME, PARAMVALUE) VALUES ('RAN_OK', '1')");
    return qyv::Variant();
  }));
  ASSERT_TRUE(TUtils::RegisterMethod("Union723All", [](TUtils&, const QList<qyv::Variant>&) {
    dmDB->ExecStatement("INSERT INTO SYSPARAMS (PARAMNAME, PARAMVALUE) VALUES ('RAN_BAD', '1')");
    // A returned text means failure. It becomes the whole error, and the row this method wrote is
    // rolled back with the script's transaction.
    return qyv::Variant(QStringLiteral("Ошибка преобразования"));
  }));
  // The INSERT after the method line is not run: of RAN_OK and NOT_RUN only one row is counted,
  // and RAN_OK is the one found at the end.
  put(upd, "UPM_00001.SQL", "EXECUTE METHOD Union773All\nINSERT INTO SYSPARAMS VALUES ('NOT_RUN', '1');\n");
  put(upd, "UPM_00002.SQL", "EXECUTE METHOD Union723All\n");
  put(upd, "UPM_00003.SQL", "EXECUTE  METHOD Union773All\n");
  put(upd, "UPM_00004.SQL", "EXECUTE METHOD NoSuchMethod\n");
  TUpdInst u;
  EXPECT_TRUE(u.ExecDBScript("UPM_00001", false)) << u.GetLastError().toStdString();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM SYSPARAMS WHERE PARAMNAME IN ('RAN_OK', 'NOT_RUN')"), "1");
  EXPECT_FALSE(u.ExecDBScript("UPM_00002", false));
  EXPECT_EQ(u.GetLastError(), "Ошибка преобразования");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM SYSPARAMS WHERE PARAMNAME = 'RAN_BAD'"), "0");
  // No transaction is left open after a failed script.
  EXPECT_FALSE(dmDB->IBTransactionExecute.active());
  // A name no operation has ("METHOD" after a doubled blank, an unknown
  // one) fails the script, naming the file, the name and the line.
  struct Unknown {
    const char* script;
    const char* name;
    const char* line;
  } unknown[] = {{"UPM_00003", "METHOD", "EXECUTE  METHOD Union773All"},
                 {"UPM_00004", "NoSuchMethod", "EXECUTE METHOD NoSuchMethod"}};
  for (const Unknown& c : unknown) {
    EXPECT_FALSE(u.ExecDBScript(c.script, false)) << c.script;
    // The error reads "<script>.SQL: метод "<name>" не найден", then a \r, then "Строка 1: " and
    // the script's line as written. With the doubled blank, the name reported is "METHOD".
    EXPECT_EQ(u.GetLastError(), QString("%1.SQL: метод \"%2\" не найден\rСтрока 1: %3").arg(c.script, c.name, c.line));
    EXPECT_FALSE(dmDB->IBTransactionExecute.active());
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM SYSPARAMS WHERE PARAMNAME = 'RAN_OK'"), "1");
  // A missing script passes when the second argument is true and fails when it is false.
  EXPECT_TRUE(u.ExecDBScript("UPM_00099", true));
  EXPECT_FALSE(u.ExecDBScript("UPM_00099", false));

}

namespace {

// An update folder at version `target` with scripts that leave a mark in
// SYSPARAMS when they run.
QString markingFolder(const QString& hint, int target, const QStringList& skip = {}) {
  // Scripts listed in skip keep their copies from the shipped folder, so they run but leave no
  // mark. DBVERSION holds the target five digits wide, then the minimum program version: target 3
  // gives "00003" and "1.0.001".
  const QString upd = schematest::copyUpdateFolder(hint);
  put(upd, "DBVERSION", QString("%1\n1.0.001\n").arg(target, 5, 10, QChar('0')));
  QStringList names{"UPD_PRE", "UPD_POST"};
  // For target 2 the names are UPD_PRE, UPD_POST, UPD_00001, UPM_00001, UPD_00002 and UPM_00002.
  for (int n = 1; n <= target; ++n) names << QString("UPD_%1").arg(n, 5, 10, QChar('0')) << QString("UPM_%1").arg(n, 5, 10, QChar('0'));
  // UPDATE OR INSERT ... MATCHING lets a second run of the same script, as in a full upgrade,
  // still leave just one mark.
  for (const QString& s : names)
    if (!skip.contains(s))
      put(upd, s + ".SQL",
          QString("UPDATE OR INSERT INTO SYSPARAMS (PARAMNAME, PARAMVALUE) VALUES ('RAN_%1', '1') MATCHING (PARAMNAME);\n").arg(s));
  return upd;
}

QStringList marks() {
  // SUBSTRING FROM 5 drops the four letters "RAN_". With no marks, the split gives an empty list.
  return dmDB->ExecCommand(qyv::Variant(QString()),
                           "SELECT LIST(N, ' ') FROM (SELECT SUBSTRING(PARAMNAME FROM 5) N FROM SYSPARAMS "
                           "WHERE PARAMNAME STARTING WITH 'RAN_' ORDER BY 1)")
      .toString()
      .split(' ', Qt::SkipEmptyParts);
}

QStringList scriptSteps(const QStringList& progress) {
  QStringList s;
  // The prefix "Выполнение скрипта " is 19 characters long (ten, a blank, seven, a blank), so
  // mid(19) leaves the script name.
  for (const QString& t : progress)
    if (t.startsWith("Выполнение скрипта ")) s << t.mid(19);
  return s;
}

}  // namespace

// Going from version 1 to 3 runs only versions 2 and 3, in this order: UPD_PRE, the UPD scripts,
// UPD_POST, then the UPM scripts. UPD_00002 runs but keeps its shipped text, so it is the one step
// without a mark.
TEST(Upgrade, ScriptsRunForTheVersionsBetween) {
  Env env;
  OPEN_COPY_AT_VERSION_1(env);
  env.session.UpdateDir = markingFolder("up3", 3, {"UPD_00002"}) + "/";
  TUpdInst u;
  ASSERT_TRUE(u.UpdateDB(false, false, false)) << u.GetLastError().toStdString();
  EXPECT_EQ(u.GetLastError(), "Обновление базы данных успешно выполнено!");
  EXPECT_EQ(scriptSteps(env.progressTexts()),
            QStringList({"UPD_PRE", "UPD_00002", "UPD_00003", "UPD_POST", "UPM_00002", "UPM_00003"}));
  EXPECT_EQ(marks(), QStringList({"UPD_00003", "UPD_POST", "UPD_PRE", "UPM_00002", "UPM_00003"}));
  EXPECT_EQ(dmDB->SetDBVersion(QString()), "00003");
  // the embedded database was compacted through a temporary backup, which is gone
  EXPECT_TRUE(env.progressTexts().contains("Сжатие базы данных"));
  // The upgrade compacts the embedded database through a temporary TMP_* backup in the backup
  // folder and removes that backup afterwards.
  EXPECT_TRUE(QDir(env.session.BackupDir).entryList({"TMP_*"}, QDir::Files).isEmpty());
  EXPECT_TRUE(dmDB->Check_UsersMD5(QYV_SOURCE_DIR "/db/UPDATE/TBL_USERS.SQL"));

  // at the target nothing runs
  env.dialogs.progressCalls.clear();
  TUpdInst again;
  // At the target version nothing runs and no progress is reported.
  EXPECT_TRUE(again.UpdateDB(false, false, false));
  EXPECT_EQ(again.GetLastError(), "Обновление базы данных не требуется!");
  EXPECT_TRUE(env.progressTexts().isEmpty());

  // a full upgrade runs every script again
  env.dialogs.progressCalls.clear();
  // With the first argument true, every script from version 1 runs, including UPD_00001 and
  // UPM_00001.
  ASSERT_TRUE(again.UpdateDB(true, false, false)) << again.GetLastError().toStdString();
  EXPECT_EQ(scriptSteps(env.progressTexts()),
            QStringList({"UPD_PRE", "UPD_00001", "UPD_00002", "UPD_00003", "UPD_POST", "UPM_00001", "UPM_00002",
                         "UPM_00003"}));
  EXPECT_TRUE(marks().contains("UPD_00001"));
}

// The shipped upgrade from 00002 must recreate the dropped columns. Run again in a full upgrade,
// it must pass over them without failing and keep their data.
TEST(Upgrade, TheShippedScriptAddsTheReportKindsAndTheServiceShortNameOnce) {
  Env env;
  OPEN_COPY(env);
  // a database of the version before: without the two columns
  ASSERT_TRUE(dmDB->ExecStatement("ALTER TABLE REPORTS DROP FINDIV"));
  ASSERT_TRUE(dmDB->ExecStatement("ALTER TABLE GOSUSL DROP CATELNAMESHORT"));
  ASSERT_EQ(dmDB->SetDBVersion("00002"), "00002");
  TUpdInst u;
  ASSERT_TRUE(u.UpdateDB(false, false, false)) << u.GetLastError().toStdString();
  EXPECT_EQ(dmDB->SetDBVersion(QString()), qyvtest::shippedDbVersion());
  EXPECT_TRUE(dmDB->ExecStatement("UPDATE REPORTS SET FINDIV = '24' WHERE ID = 55"));
  EXPECT_TRUE(dmDB->ExecStatement("UPDATE GOSUSL SET CATELNAMESHORT = 'x'"));
  // a full upgrade runs the script again over the columns it made
  TUpdInst again;
  EXPECT_TRUE(again.UpdateDB(true, false, false)) << again.GetLastError().toStdString();
  // The value written between the two upgrades survives.
  EXPECT_EQ(dmDB->ExecCommand(qyv::Variant(QString()), "SELECT FINDIV FROM REPORTS WHERE ID = 55").toString(), "24");
}

// Upgrading from 00003 adds ISTOTAL and its index. A header made before the upgrade reads as not
// consolidated; once marked, it stays marked through a full upgrade, with exactly one index.
TEST(Upgrade, TheShippedScriptAddsTheConsolidatedMarkOfHeadersOnce) {
  Env env;
  OPEN_COPY(env);
  // a database of the version before: headers without the mark
  ASSERT_TRUE(dmDB->ExecStatement("DROP INDEX IX_FORMHEADERS_TOTAL"));
  ASSERT_TRUE(dmDB->ExecStatement("ALTER TABLE FORMHEADERS DROP ISTOTAL"));
  ASSERT_TRUE(dmDB->ExecStatement("INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME) VALUES (9, '0909000000000000', 'x')"));
  // The header needs an organization and a FIN id; MIN(ID) takes any existing FIN row.
  ASSERT_TRUE(dmDB->ExecStatement("INSERT INTO FORMHEADERS (ID, ID_ORGANIZATION, ID_REPORT, PERIOD, ID_FIN) SELECT 1, 9, "
                                  "55, '2024-03-01', MIN(ID) FROM FIN"))
      << dmDB->GetLastError().toStdString();
  ASSERT_EQ(dmDB->SetDBVersion("00003"), "00003");
  TUpdInst u;
  ASSERT_TRUE(u.UpdateDB(false, false, false)) << u.GetLastError().toStdString();
  EXPECT_EQ(dmDB->SetDBVersion(QString()), qyvtest::shippedDbVersion());
  // a header written before counts as entered
  EXPECT_FALSE(dmDB->FormHeaders_IsTotal(1));
  ASSERT_TRUE(dmDB->FormHeaders_SetTotal(1));
  // a full upgrade runs the script again over the column and index it made
  TUpdInst again;
  EXPECT_TRUE(again.UpdateDB(true, false, false)) << again.GetLastError().toStdString();
  EXPECT_TRUE(dmDB->FormHeaders_IsTotal(1));
  EXPECT_EQ(dmDB->ExecCommand(qyv::Variant(QString()),
                              "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_FORMHEADERS_TOTAL'")
                .toString(),
            "1");
}

// With UpdateDB's second argument true, a backup is made first. A failing UPD_00002 leaves the
// stored version at 1, and the error names the script.
TEST(Upgrade, AFailedStepKeepsTheVersionAndCanRunAgain) {
  Env env;
  OPEN_COPY_AT_VERSION_1(env);
  const QString upd = markingFolder("fail", 2);
  env.session.UpdateDir = upd + "/";
  // The first statement succeeds without touching any row and the second fails, so the failure
  // comes in the middle of the script.
  put(upd, "UPD_00002.SQL", "UPDATE SYSPARAMS SET PARAMVALUE = 'x' WHERE PARAMNAME = 'NONE';\nALTER TABLE NOPE ADD X INTEGER;\n");
  TUpdInst u;
  EXPECT_FALSE(u.UpdateDB(false, true, false));
  EXPECT_TRUE(u.GetLastError().contains("UPD_00002.SQL")) << u.GetLastError().toStdString();
  EXPECT_TRUE(u.GetLastError().contains("2")) << u.GetLastError().toStdString();
  EXPECT_EQ(env.progressTexts().last(), "-");
  // the backup before the upgrade is there, named after the database
  EXPECT_EQ(QDir(env.session.BackupDir).entryList({"qyv_*.FDK"}, QDir::Files).size(), 1);
  // procedures are dropped now, the stored version still reads
  int v = -1;
  ASSERT_TRUE(dmDB->ReadDBVersion(v));
  EXPECT_EQ(v, 1);
  // The replacement UPD_00002 adds NOTE, and DBO_TABLES.SQL gets the same column, so the folder's
  // table definitions agree with the upgraded table.
  put(upd, "UPD_00002.SQL", "ALTER TABLE SYSPARAMS ADD NOTE VARCHAR(10);\n");
  put(upd, "DBO_TABLES.SQL",
      QString::fromUtf8(qyvtest::readFile(upd + "/DBO_TABLES.SQL")).replace("PARAMVALUE VARCHAR(1024),", "PARAMVALUE VARCHAR(1024),\r\n  NOTE VARCHAR(10),"));
  TUpdInst again;
  // The rerun, without a backup, goes from version 1 to 00002.
  ASSERT_TRUE(again.UpdateDB(false, false, false)) << again.GetLastError().toStdString();
  EXPECT_EQ(dmDB->SetDBVersion(QString()), "00002");

  // an empty line of the reload list fails the upgrade, naming the line
  put(upd, "DBVERSION", "00003\n");
  // DBVERSION now asks for 00003, and the reload list's first line is empty. The upgrade fails
  // naming the list and "строка 1", and the stored version stays 00002.
  put(upd, "LST_UPDTBL.LST", "\n");
  TUpdInst third;
  EXPECT_FALSE(third.UpdateDB(false, false, false));
  EXPECT_TRUE(third.GetLastError().contains("LST_UPDTBL.LST, строка 1")) << third.GetLastError().toStdString();
  EXPECT_EQ(dmDB->SetSysParam("DBVERSION", QString()), "00002");
}

namespace {

// Metadata with the parts that differ between two equal databases masked.
QString metadata(const QString& db) {
  // Masks the database path, every START WITH, RESTART WITH and INCREMENT BY value, and the
  // creation date comment. For example, "RESTART WITH 21" becomes "RESTART WITH n", so databases
  // whose sequences stand at different values compare equal.
  QString m = schematest::extractMetadata(db);
  m.replace(QRegularExpression("CREATE DATABASE '[^']*'"), "CREATE DATABASE");
  m.replace(QRegularExpression("(START WITH|RESTART WITH|INCREMENT BY) -?\\d+"), "\\1 n");
  m.replace(QRegularExpression("/\\* Creation date: .*\\*/"), "");
  return m;
}

QString version2Folder() {
  const QString upd = schematest::copyUpdateFolder("v2");
  put(upd, "DBVERSION", "00002\n1.0.001\n");
  QString tables = QString::fromUtf8(qyvtest::readFile(upd + "/DBO_TABLES.SQL"));
  // QString::replace changes nothing when the text is not found, so these edits depend on the
  // shipped scripts' exact text and CRLF line ends.
  tables.replace("  CATELNAMESHORT VARCHAR(255),\r\n  CONSTRAINT PK_FIN", "  CATELNAMESHORT VARCHAR(255),\r\n  NOTE VARCHAR(40),\r\n  CONSTRAINT PK_FIN");
  // NEWT, its index, GEN_NEWT_ID and NEWT_COUNT come only from the definition scripts. UPD_00002
  // adds just FIN.NOTE, yet the test expects the upgraded database to match the created one.
  tables += "CREATE TABLE NEWT (\r\n  ID BIGINT NOT NULL,\r\n  CONSTRAINT PK_NEWT PRIMARY KEY (ID)\r\n);\r\nCREATE INDEX IX_NEWT ON NEWT (ID);\r\n";
  qyvtest::writeFile(upd + "/DBO_TABLES.SQL", tables.toUtf8());
  QString gens = QString::fromUtf8(qyvtest::readFile(upd + "/DBO_GENERATORS.SQL")) + "CREATE SEQUENCE GEN_NEWT_ID;\r\n";
  qyvtest::writeFile(upd + "/DBO_GENERATORS.SQL", gens.toUtf8());
  QString procs = QString::fromUtf8(qyvtest::readFile(upd + "/DBO_PROCEDURES.SQL"));
  // The procedure goes before the closing "SET TERM ; ^", while the ^ terminator is still in
  // force.
  procs.replace("SET TERM ; ^", "CREATE PROCEDURE NEWT_COUNT RETURNS (RESULT INTEGER) AS\r\nBEGIN\r\n"
                                "  SELECT COUNT(*) FROM NEWT INTO :RESULT;\r\nEND^\r\n\r\nSET TERM ; ^");
  qyvtest::writeFile(upd + "/DBO_PROCEDURES.SQL", procs.toUtf8());
  put(upd, "UPD_00002.SQL", "ALTER TABLE FIN ADD NOTE VARCHAR(40);\n");
  return upd;
}

}  // namespace

// Each Env lives in its own block, so the first is gone before the second is built; only the two
// database paths are kept for the comparison.
TEST(Upgrade, UpgradedDatabaseEqualsOneCreatedAtTheNewVersion) {
  const QString upd = version2Folder();
  QString upgraded, created;
  {
    Env env;
    OPEN_COPY_AT_VERSION_1(env);
    env.session.UpdateDir = upd + "/";
    TUpdInst u;
    ASSERT_TRUE(u.UpdateDB(false, false, false)) << u.GetLastError().toStdString();
    upgraded = env.database();
  }
  {
    Env env;
    QString error;
    ASSERT_TRUE(env.create(upd, &error)) << error.toStdString();
    created = env.database();
  }
  const QString a = metadata(upgraded), b = metadata(created);
  // Without this check, two databases that both lacked the new procedure would compare equal.
  ASSERT_TRUE(a.contains("NEWT_COUNT"));
  if (a != b) {
    const QStringList la = a.split('\n'), lb = b.split('\n');
    // Only the first differing line is reported; value() gives an empty string past the end of the
    // shorter text.
    for (int i = 0; i < std::max(la.size(), lb.size()); ++i)
      if (la.value(i) != lb.value(i)) {
        ADD_FAILURE() << "first difference at line " << i + 1 << ":\n" << la.value(i).toStdString() << "\n"
                      << lb.value(i).toStdString();
        break;
      }
  }
}

// The server branch driven on an embedded database: the embedded service
// manager speaks the same protocol as a server's.
class TUpdInstOn : public TUpdInst {
 public:
  // Forces the server or the embedded branch of backup and restore, whatever the database path.
  explicit TUpdInstOn(bool server) : server_(server) {}

 protected:
  bool IsServerDatabase(const QString&) const override { return server_; }

 private:
  bool server_;
};

// Each backup test runs with false (named Local) and true (named Server).
class BackupBranch : public testing::TestWithParam<bool> {};

TEST_P(BackupBranch, RestoreBringsBackDeletedRows) {
  Env env;
  OPEN_COPY(env);
  TUpdInstOn u(GetParam());
  // BackupDB writes <name>.FDK into the backup folder as the only file there and keeps the
  // connection open; a period of 0 prunes nothing.
  ASSERT_TRUE(u.BackupDB("b1", 0)) << u.GetLastError().toStdString();
  ASSERT_TRUE(QFile::exists(env.session.BackupDir + "b1.FDK"));
  EXPECT_EQ(QDir(env.session.BackupDir).entryList(QDir::Files), QStringList{"b1.FDK"});
  ASSERT_TRUE(dmDB->IBDatabaseMain.connected());
  // FIN_REM(7) deletes a row, leaving 6 of the 7; the restore must bring the count back to 7.
  ASSERT_EQ(scalar("EXECUTE PROCEDURE FIN_REM(7)"), "0");
  ASSERT_EQ(scalar("SELECT COUNT(*) FROM FIN"), "6");
  env.dialogs.progressCalls.clear();
  // With DeleteFileAfter false the backup stays, and no "<database>.restoring" file is left
  // behind.
  ASSERT_TRUE(u.RestoreDB("b1", false, true)) << u.GetLastError().toStdString();
  EXPECT_TRUE(dmDB->IBDatabaseMain.connected());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM FIN"), "7");
  EXPECT_TRUE(QFile::exists(env.session.BackupDir + "b1.FDK"));
  EXPECT_FALSE(QFile::exists(env.database() + ".restoring"));
  const QStringList p = env.progressTexts();
  ASSERT_GE(p.size(), 3);
  EXPECT_EQ(p.first(), "Начато восстановление базы данных");
  EXPECT_TRUE(p.contains("Выполняется восстановление"));
  // Progress starts with the restore's start, includes the running step, and ends with its finish
  // and then "-".
  EXPECT_EQ(p[p.size() - 2], "Завершение восстановления базы данных");
  EXPECT_EQ(p.last(), "-");
  // with DeleteFileAfter the backup goes once the restore succeeded
  ASSERT_TRUE(u.RestoreDB("b1", true, false)) << u.GetLastError().toStdString();
  EXPECT_FALSE(QFile::exists(env.session.BackupDir + "b1.FDK"));
}

TEST_P(BackupBranch, TruncatedOrForeignFileKeepsDatabaseAndFile) {
  Env env;
  OPEN_COPY(env);
  TUpdInstOn u(GetParam());
  // A real backup is halved to make a truncated one. A short file with another format's header is
  // the foreign one, and "missing" has no file at all.
  ASSERT_TRUE(u.BackupDB("good", 0)) << u.GetLastError().toStdString();
  const QByteArray good = qyvtest::readFile(env.session.BackupDir + "good.FDK");
  ASSERT_GT(good.size(), 1000);
  ASSERT_TRUE(qyvtest::writeFile(env.session.BackupDir + "cut.FDK", good.left(good.size() / 2)));
  ASSERT_TRUE(qyvtest::writeFile(env.session.BackupDir + "foreign.FDK", QByteArray("PK\x03\x04 not a backup", 20)));
  ASSERT_TRUE(dmDB->ExecStatement("INSERT INTO SYSPARAMS (PARAMNAME, PARAMVALUE) VALUES ('AFTER', '1')"));
  // Each failure must keep the database open and unchanged, with the row written after the backup
  // still present, and leave no .restoring file, even when deletion was asked for.
  for (const char* name : {"cut", "foreign", "missing"}) {
    EXPECT_FALSE(u.RestoreDB(name, true, false)) << name;
    EXPECT_FALSE(u.GetLastError().isEmpty()) << name;
    EXPECT_TRUE(dmDB->IBDatabaseMain.connected()) << name;
    EXPECT_EQ(scalar("SELECT PARAMVALUE FROM SYSPARAMS WHERE PARAMNAME = 'AFTER'"), "1") << name;
    EXPECT_FALSE(QFile::exists(env.database() + ".restoring")) << name;
  }
  // the server's own words for the cut file, not a later check of ours
  EXPECT_FALSE(u.RestoreDB("cut", false, false));
  // The cut file's error is not the "не готова" text, so it comes from the engine's restore. The
  // cut file stays byte for byte the same, and the foreign one was not deleted.
  EXPECT_FALSE(u.GetLastError().contains("не готова")) << u.GetLastError().toStdString();
  EXPECT_EQ(qyvtest::readFile(env.session.BackupDir + "cut.FDK"), good.left(good.size() / 2));
  EXPECT_TRUE(QFile::exists(env.session.BackupDir + "foreign.FDK"));
}

INSTANTIATE_TEST_SUITE_P(Backup, BackupBranch, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Server" : "Local"; });

TEST(Backup, OldBackupsArePrunedByThePeriod) {
  Env env;
  OPEN_COPY(env);
  const QString dir = env.session.BackupDir;
  // Makes a file and sets its modification time the given number of months back.
  auto age = [&](const char* name, int months) {
    const QString p = dir + name;
    qyvtest::writeFile(p, "x");
    QFile f(p);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::currentDateTime().addMonths(-months), QFileDevice::FileModificationTime);
  };
  age("old.FDK", 13);
  age("young.FDK", 11);
  age("old.txt", 30);
  TUpdInst u;
  // Period 0 prunes nothing. Period 1 removes the .FDK that is 13 months old and keeps the one 11
  // months old, the new p0.FDK, and every file not named *.FDK, however old.
  ASSERT_TRUE(u.BackupDB("p0", 0)) << u.GetLastError().toStdString();
  EXPECT_TRUE(QFile::exists(dir + "old.FDK"));
  ASSERT_TRUE(u.BackupDB("p1", 1)) << u.GetLastError().toStdString();
  EXPECT_FALSE(QFile::exists(dir + "old.FDK"));
  EXPECT_TRUE(QFile::exists(dir + "young.FDK"));
  EXPECT_TRUE(QFile::exists(dir + "old.txt"));
  EXPECT_TRUE(QFile::exists(dir + "p0.FDK"));
}

TEST(Backup, ABackupNeverReplacesAnother) {
  Env env;
  OPEN_COPY_AT_VERSION_1(env);
  const QString dir = env.session.BackupDir;
  // Whatever minute the upgrade's backup falls into, its name is taken by
  // the only good backup of an upgrade that did not finish.
  QStringList taken;
  const QDateTime now = QDateTime::currentDateTime();
  // Ten names, one per minute from now, cover every minute the upgrade's backup might be stamped
  // with; each file holds the text "earlier".
  for (int m = 0; m < 10; ++m) {
    taken << "qyv_" + now.addSecs(60 * m).toString("yyyyMMddHHmm") + ".FDK";
    ASSERT_TRUE(qyvtest::writeFile(dir + taken.last(), "earlier"));
  }
  const QString upd = markingFolder("again", 2);
  env.session.UpdateDir = upd + "/";
  put(upd, "UPD_PRE.SQL", "ALTER TABLE NOPE ADD X INTEGER;\n");
  TUpdInst u;
  // The upgrade with backup fails at UPD_PRE, after its backup has been made.
  EXPECT_FALSE(u.UpdateDB(false, true, false));
  EXPECT_TRUE(u.GetLastError().contains("UPD_PRE.SQL")) << u.GetLastError().toStdString();
  for (const QString& t : taken) EXPECT_EQ(qyvtest::readFile(dir + t), "earlier") << t.toStdString();
  QStringList made = QDir(dir).entryList({"qyv_*"}, QDir::Files);
  for (const QString& t : taken) made.removeOne(t);
  ASSERT_EQ(made.size(), 1);
  // The one new backup takes a taken name with "_2" before ".FDK". chopped(6) removes "_2.FDK",
  // and that stem plus ".FDK" must be one of the ten.
  EXPECT_TRUE(taken.contains(made[0].chopped(6) + ".FDK")) << made[0].toStdString();
  EXPECT_TRUE(made[0].endsWith("_2.FDK")) << made[0].toStdString();
  // The pruning's file list sees the new backup exactly once.
  EXPECT_EQ(MatchingFiles(dir, "*.FDK").count(QFileInfo(dir + made[0])), 1);  // what the pruning lists
  // Asked for a taken name, the backup refuses and keeps the file.
  EXPECT_FALSE(u.BackupDB(taken[0].chopped(4), 0));
  EXPECT_TRUE(u.GetLastError().contains(taken[0])) << u.GetLastError().toStdString();
  EXPECT_EQ(qyvtest::readFile(dir + taken[0]), "earlier");
  EXPECT_TRUE(dmDB->IBDatabaseMain.connected());
}

TEST(Backup, AFileWhereTheFolderBelongsFailsTheBackup) {
  Env env;
  OPEN_COPY(env);
  // A file named "blocked" stands where the backup folder should be, so the backup fails with an
  // error and the database stays connected.
  ASSERT_TRUE(qyvtest::writeFile(env.dir + "/blocked", "x"));
  env.session.BackupDir = env.dir + "/blocked/";
  TUpdInst u;
  EXPECT_FALSE(u.BackupDB("b", 0));
  EXPECT_FALSE(u.GetLastError().isEmpty());
  EXPECT_TRUE(dmDB->IBDatabaseMain.connected());
}
