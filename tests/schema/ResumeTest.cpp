// Upgrades and backups cut short by a kill, a failed step or a full disk:
// the next start resumes after the last finished step and statement (never
// running a finished statement twice) and the database keeps its procedures,
// triggers and foreign keys; a cut backup never carries a backup's name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "SchemaFixture.h"
#include "SchemaSql.h"
#include "TestSupport.h"
#include "core/UpdInst.h"

using schematest::Env;

namespace {

#define OPEN_COPY(env)                                            \
  do {                                                            \
    QString error_;                                               \
    ASSERT_TRUE((env).openCopy(&error_)) << error_.toStdString(); \
  } while (0)

QString scalar(const QString& sql) { return dmDB->ExecCommand(qyv::Variant(QStringLiteral("<failed>")), sql).toString(); }

// The objects an upgrade drops and makes again.
QString objects() {
  return scalar(
      "SELECT (SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$SYSTEM_FLAG = 0) || ' procedures, ' || "
      "(SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0) || ' triggers, ' || "
      "(SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY') || ' keys, ' || "
      "(SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0) || ' generators' FROM RDB$DATABASE");
}

int shippedVersion() {
  QString text;
  UpdFiles::ReadText(QYV_SOURCE_DIR "/db/UPDATE/DBVERSION", text, nullptr);
  return UpdFiles::VersionNumber(UpdFiles::SplitLines(text).value(0));
}

QString number5(int n) { return QString("%1").arg(n, 5, 10, QChar('0')); }

// The shipped folder one version on: a script of DDL and data statements
// none of which can run twice unnoticed (a table made twice, a key inserted
// twice, a count raised twice), and one after the objects; the Tables script
// makes a new database of that version with the same keys and indices.
QString nextVersionFolder() {
  const int next = shippedVersion() + 1;
  const QString upd = schematest::copyUpdateFolder("next");
  qyvtest::writeFile(upd + "/DBVERSION", number5(next).toUtf8() + "\r\n1.0.001\r\n");
  qyvtest::writeFile(upd + "/UPD_" + number5(next) + ".SQL",
                     "CREATE TABLE UPG4 (ID INTEGER NOT NULL, RUN VARCHAR(10), N INTEGER,\r\n"
                     "  CONSTRAINT PK_UPG4 PRIMARY KEY (ID));\r\n"
                     "INSERT INTO UPG4 (ID, RUN, N) VALUES (1, 'UPD', 0);\r\n"
                     "UPDATE UPG4 SET N = N + 1;\r\n"
                     "ALTER TABLE UPG4 ADD NOTE VARCHAR(20);\r\n"
                     "CREATE INDEX IX_UPG4_RUN ON UPG4 (RUN);\r\n"
                     "ALTER TABLE FORMHEADERS ADD UPGMARK INTEGER;\r\n"
                     "UPDATE FORMHEADERS SET UPGMARK = COALESCE(UPGMARK, 0) + 1;\r\n");
  qyvtest::writeFile(upd + "/UPM_" + number5(next) + ".SQL",
                     "INSERT INTO UPG4 (ID, RUN, N, NOTE) VALUES (2, 'UPM', 0, 'after');\r\n"
                     "UPDATE UPG4 SET N = N + 10;\r\n");
  QFile tables(upd + "/DBO_TABLES.SQL");
  if (tables.open(QIODevice::Append))
    tables.write("\r\nCREATE TABLE UPG4 (ID INTEGER NOT NULL, RUN VARCHAR(10), N INTEGER, NOTE VARCHAR(20),\r\n"
                 "  CONSTRAINT PK_UPG4 PRIMARY KEY (ID));\r\nCREATE INDEX IX_UPG4_RUN ON UPG4 (RUN);\r\n");
  return upd;
}
// What the two scripts leave when each statement ran once.
const char* const kUpg4 = "1UPD11 2UPM10after";
QString upg4() { return scalar("SELECT LIST(ID || RUN || N || COALESCE(NOTE, ''), ' ') FROM (SELECT * FROM UPG4 ORDER BY ID)"); }

// The procedures, triggers, constraints, indices and sequences of a database
// as isql reads them, one sorted line each; names the engine makes up
// ("INTEG_12", "RDB$PRIMARY3") count as one.
QStringList structure(const QString& db) {
  const QString out = schematest::isql(db, R"(SET HEADING OFF;
SELECT 'P|' || TRIM(RDB$PROCEDURE_NAME) || '|' || HASH(RDB$PROCEDURE_SOURCE) FROM RDB$PROCEDURES
  WHERE RDB$SYSTEM_FLAG = 0;
SELECT 'R|' || TRIM(RDB$TRIGGER_NAME) || '|' || COALESCE(TRIM(RDB$RELATION_NAME), '') || '|' || RDB$TRIGGER_TYPE
       || '|' || COALESCE(RDB$TRIGGER_INACTIVE, 0) || '|' || HASH(RDB$TRIGGER_SOURCE)
  FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0;
SELECT 'C|' || TRIM(C.RDB$RELATION_NAME) || '|' || TRIM(C.RDB$CONSTRAINT_TYPE) || '|'
       || IIF(C.RDB$CONSTRAINT_NAME STARTING WITH 'INTEG_', '*', TRIM(C.RDB$CONSTRAINT_NAME)) || '|'
       || COALESCE(S.RDB$FIELD_POSITION || ':' || TRIM(S.RDB$FIELD_NAME), TRIM(K.RDB$TRIGGER_NAME), '') || '|'
       || COALESCE(TRIM(F.RDB$UPDATE_RULE) || ' ' || TRIM(F.RDB$DELETE_RULE), '')
  FROM RDB$RELATION_CONSTRAINTS C
  LEFT JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME
  LEFT JOIN RDB$CHECK_CONSTRAINTS K ON K.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME
  LEFT JOIN RDB$REF_CONSTRAINTS F ON F.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME
  WHERE C.RDB$RELATION_NAME NOT STARTING WITH 'RDB$' AND C.RDB$RELATION_NAME NOT STARTING WITH 'MON$'
    AND C.RDB$RELATION_NAME NOT STARTING WITH 'SEC$';
SELECT 'I|' || TRIM(I.RDB$RELATION_NAME) || '|' || IIF(I.RDB$INDEX_NAME STARTING WITH 'RDB$', '*', TRIM(I.RDB$INDEX_NAME))
       || '|' || COALESCE(I.RDB$UNIQUE_FLAG, 0) || '|' || COALESCE(I.RDB$INDEX_TYPE, 0) || '|'
       || COALESCE(I.RDB$INDEX_INACTIVE, 0) || '|' || S.RDB$FIELD_POSITION || ':' || TRIM(S.RDB$FIELD_NAME)
  FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME
  WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0;
SELECT 'G|' || TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0;
)");
  QStringList lines;
  for (const QString& row : out.split('\n'))
    if (row.trimmed().size() > 2 && row.trimmed().at(1) == '|') lines << row.trimmed();
  lines.sort();
  return lines;
}

// The child program on a database: its exit as "killed", "done" or "failed".
QString runChild(const QStringList& args, QByteArray* out) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral(QYV_UPGRADE_CHILD), args);
  if (!p.waitForStarted(30000) || !p.waitForFinished(300000)) return "hung";
  *out = p.readAll();
  if (p.exitStatus() == QProcess::CrashExit) return p.exitCode() == SIGKILL ? "killed" : "crashed";
  return p.exitCode() == 0 ? "done" : "failed";
}

QStringList backups(const QString& folder) {
  return QDir(folder).entryList({"*.FDK", "*.fdk"}, QDir::Files | QDir::Hidden);
}

}  // namespace

// The upgrade of the child program killed at each point in turn: after each
// recorded step, after each statement of its scripts has run (not yet
// committed) and after that was committed, and once the compaction's backup
// is written; started again each time, it completes. No statement ran
// twice, the objects are those of a new database of that version, the user's
// rows are there, and the backup made before is the only file left.
TEST(KilledUpgrade, EveryCutResumesAndNothingRunsTwice) {
  const QString upd = nextVersionFolder();
  const int next = shippedVersion() + 1;
  QStringList fresh;
  {
    Env env;
    QString error;
    ASSERT_TRUE(env.create(upd, &error, "fresh.fdb")) << error.toStdString();
    env.dm.DisconnectDB();
    fresh = structure(env.database());
  }
  ASSERT_TRUE(fresh.contains("I|UPG4|IX_UPG4_RUN|0|0|0|0:RUN")) << fresh.join('\n').toStdString();

  Env env;
  OPEN_COPY(env);
  // the user's rows: an institution and a report of it
  ASSERT_TRUE(env.dm.ExecStatement("INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGTYPE) "
                                   "VALUES (9001, '0101000100000000', 'Школа', 2)"));
  ASSERT_TRUE(env.dm.ExecStatement("INSERT INTO FORMHEADERS (ID, ID_ORGANIZATION, ID_REPORT, PERIOD, ID_FIN, ORGTYPE) "
                                   "SELECT 9002, 9001, MIN(ID), '2024-03-01', (SELECT MIN(ID) FROM FIN), 2 FROM REPORTS"));
  const QString db = env.database();
  env.dm.DisconnectDB();
  const QString points = env.dir + "/points.txt";
  const QString backupFolder = env.session.BackupDir.chopped(1);
  QString outcome;
  QByteArray out;
  int runs = 0;
  bool compactionCut = false;
  for (; runs < 200; ++runs) {
    outcome = runChild({"upgrade", db, upd, backupFolder, points}, &out);
    if (outcome != "killed") break;
    if (QString::fromUtf8(qyvtest::readFile(points)).endsWith("SWEEP backup\n")) {
      compactionCut = true;
      EXPECT_EQ(backups(backupFolder).filter("TMP_").size(), 1) << backups(backupFolder).join(' ').toStdString();
    }
  }
  ASSERT_EQ(outcome, "done") << out.toStdString();
  EXPECT_TRUE(compactionCut);
  const QStringList passed = QString::fromUtf8(qyvtest::readFile(points)).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(passed.size(), runs);
  const QString upd5 = "UPD_" + number5(next), upm5 = "UPM_" + number5(next);
  for (const QString& point : QStringList{"BACKUP", upd5 + " #1", upd5 + " #1 committed", upd5 + " #7",
                               upd5 + " #7 committed", upd5, "OBJECTS", upm5 + " #2", upm5 + " #2 committed", upm5,
                                           "SWEEP backup", "SWEEP"})
    EXPECT_TRUE(passed.contains(point)) << point.toStdString() << " not among " << passed.join(", ").toStdString();

  env.session.UpdateDir = upd + "/";
  ASSERT_TRUE(env.dm.ConnectDB()) << env.dm.GetLastError().toStdString();
  EXPECT_EQ(dmDB->SetDBVersion(QString()), number5(next));
  EXPECT_EQ(upg4(), kUpg4);
  EXPECT_EQ(scalar("SELECT LIST(ID || ':' || UPGMARK, ' ') FROM (SELECT ID, UPGMARK FROM FORMHEADERS ORDER BY ID)"),
            "9002:1");
  EXPECT_EQ(scalar("SELECT ORGCODE || ' ' || ORGNAME FROM ORGANIZATIONS WHERE ID = 9001"), "0101000100000000 Школа");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM SYSPARAMS WHERE PARAMNAME STARTING WITH 'UPGRADE_'"), "0");
  TUpdInst again;
  EXPECT_TRUE(again.UpdateDB(false, true, false));
  EXPECT_EQ(again.GetLastError(), "Обновление базы данных не требуется!");
  env.dm.DisconnectDB();
  const QStringList upgraded = structure(db);
  QStringList missing, extra;
  for (const QString& l : fresh)
    if (!upgraded.contains(l)) missing << l;
  for (const QString& l : upgraded)
    if (!fresh.contains(l)) extra << l;
  EXPECT_TRUE(missing.isEmpty() && extra.isEmpty()) << "missing:\n" << missing.join('\n').toStdString()
                                                    << "\nextra:\n" << extra.join('\n').toStdString();
  // Only the backup made before the upgrade: no second one, no cut one, no
  // compaction's.
  const QStringList kept = backups(backupFolder);
  EXPECT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
  EXPECT_TRUE(kept.value(0).startsWith("qyv_")) << kept.join(' ').toStdString();
}

// A step that fails stops the upgrade with a message naming the step and the
// backup made before; the objects are made again meanwhile, and the next
// attempt goes on after the last finished step.
TEST(Resume, AFailedStepNamesItselfAndTheBackupAndKeepsTheObjects) {
  Env env;
  OPEN_COPY(env);
  const QString shipped = objects();
  const QString upd = nextVersionFolder();
  env.session.UpdateDir = upd + "/";
  const QString upm = upd + "/UPM_" + number5(shippedVersion() + 1) + ".SQL";
  const QByteArray good = qyvtest::readFile(upm);
  qyvtest::writeFile(upm, "INSERT INTO NOPE VALUES (1);\r\n");
  TUpdInst u;
  EXPECT_FALSE(u.UpdateDB(false, true, false));
  ASSERT_FALSE(u.UpgradeBackupName().isEmpty());
  const QString backup = env.session.BackupDir + u.UpgradeBackupName() + ".FDK";
  EXPECT_TRUE(QFileInfo::exists(backup));
  const QString error = u.GetLastError();
  EXPECT_TRUE(error.startsWith("Обновление базы данных не завершено, ошибка на шаге \"Выполнение скрипта UPM_"))
      << error.toStdString();
  EXPECT_TRUE(error.contains("NOPE")) << error.toStdString();
  EXPECT_TRUE(error.endsWith("Архив базы данных перед обновлением: " + backup)) << error.toStdString();
  EXPECT_EQ(objects(), shipped);

  // A failure while the objects are dropped: they are made again as well.
  qyvtest::writeFile(upm, good);
  const QString upd2 = upd + "/UPD_" + number5(shippedVersion() + 1) + ".SQL";
  {
    Env other;
    OPEN_COPY(other);
    other.session.UpdateDir = upd + "/";
    qyvtest::writeFile(upd2, "CREATE TABLE UPG4 (ID INTEGER, RUN VARCHAR(10));\r\nINSERT INTO NOPE VALUES (1);\r\n");
    TUpdInst d;
    EXPECT_FALSE(d.UpdateDB(false, true, false));
    EXPECT_TRUE(d.GetLastError().contains("ошибка на шаге \"Выполнение скрипта UPD_")) << d.GetLastError().toStdString();
    EXPECT_EQ(objects(), shipped);
  }

  // The next attempt on the first database: only the failed script and what
  // follows it run, and the backup made first stays the one named.
  env.dm.ConnectDB();
  env.dialogs.progressCalls.clear();
  TUpdInst again;
  ASSERT_TRUE(again.UpdateDB(false, true, false)) << again.GetLastError().toStdString();
  QStringList scripts;
  for (const QString& t : env.progressTexts())
    if (t.startsWith("Выполнение скрипта ")) scripts << t.mid(19);
  EXPECT_EQ(scripts, QStringList{"UPM_" + number5(shippedVersion() + 1)});
  EXPECT_FALSE(env.progressTexts().contains("Создание архива"));
  EXPECT_EQ(upg4(), kUpg4);
  EXPECT_EQ(backups(env.session.BackupDir).size(), 1);
}

// A backup killed while its file was being written leaves no file under a
// backup name; the next backup removes what it left.
TEST(Resume, ABackupKilledMidwayLeavesNoBackupName) {
  Env env;
  OPEN_COPY(env);
  const QString db = env.database();
  env.dm.DisconnectDB();
  const QString folder = env.session.BackupDir.chopped(1);
  QDir().mkpath(folder);
  QByteArray out;
  ASSERT_EQ(runChild({"backup", db, folder}, &out), "killed") << out.toStdString();
  const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  EXPECT_FALSE(left.isEmpty()) << "the child was killed before it wrote anything";
  EXPECT_EQ(backups(folder), QStringList()) << left.join(' ').toStdString();

  ASSERT_TRUE(env.dm.ConnectDB());
  TUpdInst u;
  ASSERT_TRUE(u.BackupDB("next", 0)) << u.GetLastError().toStdString();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"next.FDK"});
}

// A database on a full disk: a save and a backup say so, naming the file.
TEST(Resume, AFullDiskIsNamedBySavesAndBackups) {
  qyvtest::SmallDisk disk(12 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.why().toStdString();
  Env env;
  OPEN_COPY(env);
  const QString db = disk.path() + "/qyv.fdb";
  env.dm.DisconnectDB();
  ASSERT_TRUE(QFile::copy(env.database(), db));
  env.dm.IBDatabaseMain.setDatabaseName(db);
  ASSERT_TRUE(env.dm.ConnectDB()) << env.dm.GetLastError().toStdString();
  env.session.BackupDir = disk.path() + "/BACKUP/";
  ASSERT_TRUE(disk.fill());
  // Form cells of a report until the file cannot grow.
  qint64 id = 0;
  for (int i = 0; i < 20000 && id >= 0; ++i)
    id = dmDB->FormMeta_Syn(55, QString("FULL%1").arg(i), QString(900, QChar(u'ж' + i % 20)), 1);
  ASSERT_LT(id, 0) << "the disk never filled";
  EXPECT_TRUE(dmDB->GetLastError().startsWith("Недостаточно места на диске для файла \"" + db + "\""))
      << dmDB->GetLastError().toStdString();

  TUpdInst u;
  EXPECT_FALSE(u.BackupDB("full", 0));
  EXPECT_TRUE(u.GetLastError().startsWith("Недостаточно места на диске для файла \"" + env.session.BackupDir))
      << u.GetLastError().toStdString();
  EXPECT_EQ(backups(env.session.BackupDir), QStringList());
}
