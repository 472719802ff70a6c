// Backup and restore through the embedded engine's service manager, and the
// conversation with a service on scripted answers.
#include <gtest/gtest.h>
#include <ibase.h>

#include <QBuffer>
#include <QFile>

#include <unistd.h>

#include "DbFixture.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "platform/fb/Error.h"
#include "platform/fb/Services.h"

using namespace qyv::fb;

namespace {

TEST(Services, BackupAndRestoreRoundTripWithVerboseLines) {
  const QString src = dbtest::createDatabase(QStringLiteral("svc"), QString::fromUtf8(
      "CREATE TABLE R (ID INTEGER, NAME VARCHAR(30));\nINSERT INTO R VALUES (1, 'Бюджетное');\n"));
  const QString dir = qyvtest::freshDir(QStringLiteral("backup"));
  const QString backup = dir + QStringLiteral("/svc_201501311200.FDK");
  QStringList lines;
  // ServiceLogin{} is the default login; the lambda collects each verbose line, and more than five
  // lines naming table R are expected.
  backupDatabase(src, backup, ServiceLogin{}, [&](const QString& l) { lines << l; });
  EXPECT_TRUE(QFile::exists(backup));
  EXPECT_GT(lines.size(), 5);
  EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QLatin1String("R"))) << qPrintable(lines.join(QLatin1Char('\n')));

  // Restore over the database (replace), then into a new file.
  {
    // The inner scope ends this attachment before the restore replaces the file.
    Database db;
    db.setDatabaseName(src);
    db.open();
    dbtest::exec(db, QStringLiteral("DELETE FROM R"));
  }
  lines.clear();
  // Replace is true, so the restore writes over src, whose rows were just deleted; the next
  // restore goes into a new file with no line handler.
  restoreDatabase(backup, src, true, ServiceLogin{}, [&](const QString& l) { lines << l; });
  EXPECT_GT(lines.size(), 5);
  const QString copy = dir + QStringLiteral("/copy.fdb");
  restoreDatabase(backup, copy, false, ServiceLogin{}, nullptr);
  // Both files must hold the deleted row again.
  for (const QString& path : {src, copy}) {
    Database db;
    db.setDatabaseName(path);
    db.open();
    EXPECT_EQ(dbtest::scalar(db, QStringLiteral("SELECT NAME FROM R")), QString::fromUtf8("Бюджетное")) << qPrintable(path);
  }
  // Without replace an existing database is kept and the service says why.
  try {
    // copy now exists and replace is false, so the restore must throw and leave it.
    restoreDatabase(backup, copy, false, ServiceLogin{}, nullptr);
    FAIL() << "restored over an existing database";
  } catch (const Error& e) {
    EXPECT_FALSE(e.message().isEmpty());
  }
}

TEST(Services, DropWaitsUntilNothingHoldsTheDatabaseAndReportsOneThatStaysHeld) {
  // Runs the external gfix program as SYSDBA; the ASSERT inside the lambda only leaves the lambda,
  // and the test fails.
  auto gfix = [](const QStringList& args, const QString& path) {
    QByteArray out;
    ASSERT_EQ(qyvtest::runProgram(QStringLiteral("gfix"), args + QStringList{QStringLiteral("-user"), QStringLiteral("SYSDBA"), path}, &out), 0)
        << out.constData();
  };
  // Full shutdown forced after 0 seconds.
  const QStringList shut{QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"), QStringLiteral("0")};
  // Shut down as a restore leaves it; online again after the first refusal.
  const QString held = dbtest::createDatabase(QStringLiteral("held"));
  gfix(shut, held);
  Database db;
  db.setDatabaseName(held);
  int waits = 0;
  // The test expects the callback once per refused attempt; the first call brings the database
  // online, so exactly one wait happens and the file is then gone.
  EXPECT_TRUE(db.dropWhenReleased(60000, [&] {
    if (++waits == 1) gfix({QStringLiteral("-online")}, held);
  }));
  EXPECT_EQ(waits, 1);
  EXPECT_FALSE(QFile::exists(held));
  // Nothing is left at the path, so the second call returns false.
  EXPECT_FALSE(db.dropWhenReleased(60000)) << "nothing left to drop";
  // One that stays shut down is reported once the wait is over.
  const QString stays = dbtest::createDatabase(QStringLiteral("stays"));
  gfix(shut, stays);
  Database other;
  other.setDatabaseName(stays);
  try {
    // With a 300 ms limit and the database still shut down, the test expects an Error with
    // isc_shutdown and the file kept.
    other.dropWhenReleased(300);
    ADD_FAILURE() << "dropped";
  } catch (const Error& e) {
    EXPECT_EQ(e.gdsCode(), isc_shutdown) << qPrintable(e.message());
  }
  EXPECT_TRUE(QFile::exists(stays));
}

TEST(Services, FailuresCarryTheServiceText) {
  const QString dir = qyvtest::freshDir(QStringLiteral("svcfail"));
  // A regular file named "file", used below as a folder that cannot hold a backup and as a backup
  // that is not one.
  ASSERT_TRUE(qyvtest::writeFile(dir + QStringLiteral("/file"), "x"));
  // A backup into a "folder" that is a file, and of a database that is not there.
  EXPECT_THROW(backupDatabase(dir + QStringLiteral("/missing.fdb"), dir + QStringLiteral("/b.FDK"), ServiceLogin{}, nullptr),
               Error);
  const QString src = dbtest::createDatabase(QStringLiteral("svcfail2"));
  try {
    backupDatabase(src, dir + QStringLiteral("/file/b.FDK"), ServiceLogin{}, nullptr);
    FAIL() << "backup into a file's folder";
  } catch (const Error& e) {
    EXPECT_FALSE(e.message().isEmpty());
  }
  EXPECT_THROW(restoreDatabase(dir + QStringLiteral("/file"), dir + QStringLiteral("/r.fdb"), true, ServiceLogin{}, nullptr),
               Error);
}

// A streamed backup of a database with enough rows to take many answers.
QString rowsDatabase(const QString& name) {
  // The EXECUTE BLOCK inserts rows 0 to 4999, each named 'Строка ' with its number, enough that a
  // streamed backup exceeds 100000 bytes and arrives in several answers.
  return dbtest::createDatabase(name, QString::fromUtf8(
      "CREATE TABLE R (ID INTEGER, NAME VARCHAR(30));\n"
      "SET TERM ^;\n"
      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO BEGIN "
      "INSERT INTO R VALUES (:I, 'Строка ' || :I); I = I + 1; END END^\n"
      "SET TERM ;^\n"));
}

// Backs db up into an in-memory buffer and returns its bytes.
QByteArray streamedBackup(const QString& db) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  backupDatabaseToDevice(db, out, ServiceLogin{});
  return out.data();
}

TEST(Services, StreamedBackupAndRestoreBringBackDeletedRows) {
  const QString src = rowsDatabase(QStringLiteral("stream"));
  const QString dir = qyvtest::freshDir(QStringLiteral("streamed"));
  QFile file(dir + QStringLiteral("/stream.FDK"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  int answers = 0;
  ServiceOptions counting;
  // eachAnswer runs once per service answer; more than 3 calls shows the backup came in several
  // pieces.
  counting.eachAnswer = [&] { ++answers; };
  backupDatabaseToDevice(src, file, ServiceLogin{}, counting);
  file.close();
  EXPECT_GT(file.size(), 100000);
  EXPECT_GT(answers, 3);
  {
    Database db;
    db.setDatabaseName(src);
    db.open();
    dbtest::exec(db, QStringLiteral("DELETE FROM R"));
  }
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QStringList lines;
  // Restores from the file device over src, whose rows were deleted above.
  restoreDatabaseFromDevice(file, src, true, ServiceLogin{}, [&](const QString& l) { lines << l; });
  file.close();
  EXPECT_GT(lines.size(), 5);
  // the streamed file is an ordinary backup file as well
  const QString copy = dir + QStringLiteral("/copy.fdb");
  // The same file, restored by name into a new database.
  restoreDatabase(file.fileName(), copy, false, ServiceLogin{}, nullptr);
  for (const QString& path : {src, copy}) {
    Database db;
    db.setDatabaseName(path);
    db.open();
    // Both databases must hold all 5000 rows, up to the last one.
    EXPECT_EQ(dbtest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM R")), QStringLiteral("5000")) << qPrintable(path);
    EXPECT_EQ(dbtest::scalar(db, QStringLiteral("SELECT NAME FROM R WHERE ID = 4999")), QString::fromUtf8("Строка 4999"));
  }
}

TEST(Services, CutOrForeignBackupsFailWithTheServiceText) {
  // ASSERT_GT on size, not just success, so the half kept for "cut" is a real part of a backup.
  const QByteArray good = streamedBackup(rowsDatabase(QStringLiteral("cut")));
  ASSERT_GT(good.size(), 100000);
  const QString dir = qyvtest::freshDir(QStringLiteral("cutrestore"));
  const struct {
    const char* name;
    QByteArray data;
  } cases[] = {
      {"cut", good.left(good.size() / 2)},
      {"foreign", QByteArray("PK\x03\x04 not a backup at all", 26).repeated(100)},
      {"empty", QByteArray()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QBuffer in;
    in.setData(c.data);
    in.open(QIODevice::ReadOnly);
    const QString target = dir + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".fdb");
    try {
      restoreDatabaseFromDevice(in, target, true, ServiceLogin{}, nullptr);
      ADD_FAILURE() << "restored";
    } catch (const Error& e) {
      EXPECT_NE(e.gdsCode(), 0) << qPrintable(e.message());  // the server's own status
      EXPECT_FALSE(e.message().isEmpty());
    }
  }
  // Restored by name, a cut file fails too, and the engine does not turn to
  // the process's own console for the next volume (it would wait for a user).
  const QString cutFile = dir + QStringLiteral("/cut.FDK");
  ASSERT_TRUE(qyvtest::writeFile(cutFile, good.left(good.size() / 2)));
  // Standard input is replaced by a pipe holding "typed\n" (6 bytes) with its write end closed, so
  // any read of the console ends instead of blocking.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_EQ(write(pipeFds[1], "typed\n", 6), 6);
  close(pipeFds[1]);
  // fd 0 is saved so it can be put back after the restore.
  const int savedStdin = dup(0);
  dup2(pipeFds[0], 0);
  close(pipeFds[0]);
  QString message;
  long code = 0;
  try {
    restoreDatabase(cutFile, dir + QStringLiteral("/fromfile.fdb"), true, ServiceLogin{}, nullptr);
  } catch (const Error& e) {
    message = e.message();
    code = e.gdsCode();
  }
  char typed[16] = {};
  // Reads what is still in the pipe; 6 bytes left shows the restore took nothing from the console.
  const ssize_t left = read(0, typed, sizeof typed);
  dup2(savedStdin, 0);
  close(savedStdin);
  EXPECT_NE(code, 0) << qPrintable(message);
  EXPECT_FALSE(message.isEmpty());
  EXPECT_EQ(left, 6) << "the restore read the console";
}

// A device that takes the first bytes and then refuses.
class FullDisk : public QIODevice {
 public:
  // Bytes accepted so far; once more than 20000 are taken every write returns -1. The write that
  // crosses the limit is still accepted whole, so taken can pass 20000 by one chunk.
  qint64 taken = 0;
 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 n) override {
    if (taken > 20000) return -1;
    taken += n;
    return n;
  }
};

TEST(Services, AFileThatCannotBeWrittenEndsTheBackup) {
  const QString src = rowsDatabase(QStringLiteral("full"));
  FullDisk out;
  out.open(QIODevice::WriteOnly);
  try {
    // The device refuses writes after about 20000 bytes, so the backup must fail with the
    // write-error text of the archive file.
    backupDatabaseToDevice(src, out, ServiceLogin{});
    FAIL() << "backup into a full disk";
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().contains(QString::fromUtf8("Ошибка записи файла архива"))) << qPrintable(e.message());
  }
  // the service let go of the database
  EXPECT_GT(streamedBackup(src).size(), 100000);
}

// Scripted answers of a service for the conversation itself.
QByteArray item(unsigned char tag, const QByteArray& data) {
  // One tag byte, then the data's length as two bytes, low byte first, then the data: item(t,
  // "abc") gives t, 3, 0, 'a', 'b', 'c'.
  QByteArray b(1, static_cast<char>(tag));
  b.append(static_cast<char>(data.size() & 0xFF)).append(static_cast<char>(data.size() >> 8)).append(data);
  return b;
}
// Bare tag bytes with no length, for items that carry no data.
QByteArray tags(std::initializer_list<unsigned char> t) {
  QByteArray b;
  for (unsigned char c : t) b.append(static_cast<char>(c));
  return b;
}
QByteArray stdinRequest(quint32 n) {
  // The stdin tag followed by n as four bytes, low byte first: stdinRequest(4) gives the tag, 4,
  // 0, 0, 0.
  QByteArray b(1, static_cast<char>(isc_info_svc_stdin));
  for (int i = 0; i < 4; ++i) b.append(static_cast<char>((n >> (8 * i)) & 0xFF));
  return b;
}
const QByteArray kEnd = tags({isc_info_end});

struct ScriptedService {
  QList<QByteArray> answers;  // the last one repeats
  QList<QByteArray> sent;
  int calls = 0;
  // Each query records what the conversation sent and answers with the next scripted answer; calls
  // counts queries.
  ServiceQuery query() {
    return [this](const QByteArray& send, const QByteArray&, QByteArray& answer) {
      sent << send;
      // qMin clamps the index, so once the list runs out the last answer repeats.
      const QByteArray& a = answers[qMin<qsizetype>(calls++, answers.size() - 1)];
      // Overwrites the front of the caller's buffer with the answer, leaving any bytes after it as
      // they were.
      answer.replace(0, a.size(), a);
    };
  }
};

TEST(ServiceConversation, OutputInputAndTheirEnds) {
  // binary output in pieces, "truncated" meaning more to come, then its end
  ScriptedService svc;
  // Not ready, then "abc" with truncated (more to come), then "def", then an empty to_eof item
  // that ends output: out gets "abcdef" after 4 queries.
  svc.answers = {tags({isc_info_data_not_ready, isc_info_end}),
                 item(isc_info_svc_to_eof, "abc") + tags({isc_info_truncated, isc_info_end}),
                 item(isc_info_svc_to_eof, "def") + kEnd, item(isc_info_svc_to_eof, "") + kEnd};
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  ServiceStreams s;
  s.out = &out;
  converseWithService(svc.query(), s, ServiceOptions{});
  EXPECT_EQ(out.data(), QByteArray("abcdef"));
  EXPECT_EQ(svc.calls, 4);

  // input fed as asked, an empty line at its end; lines go to the handler
  ScriptedService feed;
  // The service asks for 4 bytes, then 100 twice; from "0123456789" it is fed "0123", then the
  // remaining "456789", then an empty line marking the end. The empty line item in the last answer
  // ends the conversation and is not passed to the handler.
  feed.answers = {stdinRequest(4) + kEnd, stdinRequest(100) + item(isc_info_svc_line, "gbak: reading") + kEnd,
                  stdinRequest(100) + kEnd, item(isc_info_svc_line, "gbak: done") + kEnd,
                  item(isc_info_svc_line, "") + kEnd};
  QBuffer in;
  in.setData("0123456789");
  in.open(QIODevice::ReadOnly);
  QStringList lines;
  ServiceStreams f;
  f.in = &in;
  f.onLine = [&](const QString& l) { lines << l; };
  converseWithService(feed.query(), f, ServiceOptions{});
  EXPECT_EQ(lines, QStringList({"gbak: reading", "gbak: done"}));
  ASSERT_EQ(feed.sent.size(), 5);
  // The first query goes out before any input was asked for, so it carries no line item.
  EXPECT_FALSE(feed.sent[0].contains(static_cast<char>(isc_info_svc_line)));
  EXPECT_TRUE(feed.sent[1].endsWith(item(isc_info_svc_line, "0123") + kEnd));
  EXPECT_TRUE(feed.sent[2].endsWith(item(isc_info_svc_line, "456789") + kEnd));
  EXPECT_TRUE(feed.sent[3].endsWith(item(isc_info_svc_line, "") + kEnd));
}

TEST(ServiceConversation, FailuresEndTheConversation) {
  ServiceOptions quick;
  // Cases that never progress end after 300 ms of idling.
  quick.idleLimitMs = 300;
  const struct {
    const char* name;
    QList<QByteArray> answers;
    bool withInput;
    const char* message;
  } cases[] = {
      {"never ready", {tags({isc_info_data_not_ready, isc_info_end})}, false, "не отвечает"},
      {"only timeouts", {tags({isc_info_svc_timeout, isc_info_end})}, false, "не отвечает"},
      {"input asked after its end", {stdinRequest(10) + kEnd}, true, "не отвечает"},
      {"truncated without data", {tags({isc_info_truncated, isc_info_end})}, false, "не отвечает"},
      {"unknown item", {tags({isc_info_svc_version, isc_info_end})}, false, "неверный ответ"},
      {"no end", {QByteArray(1, static_cast<char>(isc_info_svc_line)) + QByteArray("\xFF\x7F", 2)}, false, "неверный ответ"},
      {"input asked of a backup", {stdinRequest(10) + kEnd}, false, "неверный ответ"},
      {"failure in the lines",
       {item(isc_info_svc_line, "gbak: restoring data") + kEnd, item(isc_info_svc_line, "ERROR: Backup incomplete") + kEnd,
        item(isc_info_svc_line, "") + kEnd},
       false, "ERROR: Backup incomplete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedService svc;
    svc.answers = c.answers;
    QBuffer in;
    // An empty input buffer, handed over only where withInput is set.
    in.open(QIODevice::ReadOnly);
    ServiceStreams s;
    if (c.withInput) s.in = &in;
    try {
      converseWithService(svc.query(), s, quick);
      ADD_FAILURE() << "ended normally";
    } catch (const Error& e) {
      EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << qPrintable(e.message());
    }
  }
}

}  // namespace
