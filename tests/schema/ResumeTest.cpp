// Upgrades and backups cut short by a kill, a failed step or a full disk:
// the next start resumes after the last finished step (never running a
// finished script twice) and the database keeps its procedures, triggers and
// foreign keys; a cut backup never carries a backup's name.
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

// The shipped folder one version on: a script that cannot run twice (its
// table exists after it), and one after the objects that marks its run.
QString nextVersionFolder() {
  const int next = shippedVersion() + 1;
  const QString upd = schematest::copyUpdateFolder("next");
  qyvtest::writeFile(upd + "/DBVERSION", number5(next).toUtf8() + "\r\n1.0.001\r\n");
  qyvtest::writeFile(upd + "/UPD_" + number5(next) + ".SQL",
                     "CREATE TABLE UPG4 (ID INTEGER, RUN VARCHAR(10));\r\nINSERT INTO UPG4 VALUES (1, 'UPD');\r\n");
  qyvtest::writeFile(upd + "/UPM_" + number5(next) + ".SQL", "INSERT INTO UPG4 VALUES (2, 'UPM');\r\n");
  return upd;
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

// The upgrade of the child program killed after each recorded step (one
// case a step, the last one running to the end); the next start (here)
// finishes it: each script ran once, the objects are all there, and the
// backup made before the upgrade is the only one kept.
class KilledUpgrade : public ::testing::TestWithParam<int> {};

// The steps an upgrade of one version records: the backup, the objects
// marked as dropped, UPD_PRE, the version's UPD_, UPD_POST, the objects made
// again, the version's UPM_, the compaction.
constexpr int kUpgradeSteps = 8;

TEST_P(KilledUpgrade, TheNextStartFinishesIt) {
  static const QString upd = nextVersionFolder();
  static QString shipped;
  static const QString pristine = [] {
    Env env;
    QString error;
    if (!env.openCopy(&error)) return QString();
    shipped = objects();
    env.dm.DisconnectDB();
    const QString path = qyvtest::freshDir("pristine") + "/pristine.fdb";
    return QFile::rename(env.database(), path) ? path : QString();
  }();
  ASSERT_FALSE(pristine.isEmpty());
  ASSERT_TRUE(shipped.contains(" triggers, ")) << shipped.toStdString();
  const int stopAt = GetParam();
  Env env;
  const QString db = env.dir + "/qyv.fdb";
  ASSERT_TRUE(QFile::copy(pristine, db));
  QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
  QByteArray out;
  const QString outcome = runChild({"upgrade", db, upd, env.session.BackupDir.chopped(1), QString::number(stopAt)}, &out);
  ASSERT_EQ(outcome, stopAt > kUpgradeSteps ? "done" : "killed") << out.toStdString();
  env.session.UpdateDir = upd + "/";
  env.dm.IBDatabaseMain.setDatabaseName(db);
  ASSERT_TRUE(env.dm.ConnectDB()) << env.dm.GetLastError().toStdString();
  TUpdInst next;
  EXPECT_TRUE(next.UpdateDB(false, true, false)) << next.GetLastError().toStdString();
  EXPECT_EQ(next.GetLastError(), outcome == "done" ? "Обновление базы данных не требуется!"
                                                   : "Обновление базы данных успешно выполнено!");
  EXPECT_EQ(dmDB->SetDBVersion(QString()), number5(shippedVersion() + 1));
  EXPECT_EQ(scalar("SELECT LIST(ID || RUN, ' ') FROM (SELECT ID, RUN FROM UPG4 ORDER BY ID)"), "1UPD 2UPM");
  EXPECT_EQ(objects(), shipped);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM SYSPARAMS WHERE PARAMNAME = 'UPGRADE_PROGRESS'"), "0");
  // Only the backup made before the upgrade: no second one, no cut one.
  const QStringList kept = backups(env.session.BackupDir);
  EXPECT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
  EXPECT_TRUE(kept.value(0).startsWith("qyv_")) << kept.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(AfterStep, KilledUpgrade, ::testing::Range(1, kUpgradeSteps + 2));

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
  EXPECT_EQ(scalar("SELECT LIST(ID || RUN, ' ') FROM (SELECT ID, RUN FROM UPG4 ORDER BY ID)"), "1UPD 2UPM");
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
