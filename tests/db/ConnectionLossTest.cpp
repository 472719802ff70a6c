// The data module on a Firebird server of the test's own that goes away
// under it: a lost connection is said in the program's words, the rest of the
// action fails with it, the next action connects again, and nothing is
// carried over into the new connection.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "FbServer.h"
#include "QtPrinters.h"
#include "core/DBManager.h"
#include "platform/DialogService.h"
#include "platform/fb/Database.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"

namespace {

class ConnectionLoss : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new qyvtest::FbServer;
    QString error;
    ASSERT_TRUE(server_->start(&error)) << error.toStdString();
    qyv::fb::Database db;
    db.setDatabaseName(server_->databaseName(QStringLiteral("loss.fdb")));
    db.setPassword(server_->password());
    db.createDatabase();
    qyv::fb::Transaction t(QString(), &db);
    t.start();
    qyv::fb::Query q(QString(), &db, &t);
    q.execDirect(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))"));
    t.commit();
    t.start();
    q.execDirect(QStringLiteral("INSERT INTO T VALUES (1, 'one')"));
    t.commit();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server_);
    dm.IBDatabaseMain.setDatabaseName(server_->databaseName(QStringLiteral("loss.fdb")));
    dm.SetDBAdminPassword(server_->password());
    ASSERT_TRUE(dm.ConnectDB()) << dm.GetLastError().toStdString();
  }
  void TearDown() override {
    if (!up_) {
      QString error;
      EXPECT_TRUE(server_->startAgain(&error)) << error.toStdString();
    }
    dm.DisconnectDB();
  }
  void stopServer() {
    server_->stop();
    up_ = false;
  }
  void startServer() {
    QString error;
    ASSERT_TRUE(server_->startAgain(&error)) << error.toStdString();
    up_ = true;
  }
  // The end of the user's action: the program is back in its event loop.
  static void endOfAction() { QCoreApplication::processEvents(); }

  qint64 count(const char* where) {
    return dm.ExecCommand(qyv::Variant(qint64(-1)), QStringLiteral("SELECT COUNT(*) FROM T WHERE ") + QLatin1String(where))
        .toInt64();
  }

  static inline qyvtest::FbServer* server_ = nullptr;
  bool up_ = true;
  qyv::ScriptedDialogService dialogs;
  TdmDB dm;
};

}  // namespace

TEST_F(ConnectionLoss, ServerRestartedUnderTheModuleIsToldOnceAndTheNextActionWorks) {
  dm.LinkData(QStringLiteral("Alter3"));
  ASSERT_TRUE(dm.ExecBrowse(QStringLiteral("SELECT ID, NAME FROM T"))->dataSet()->active());
  stopServer();
  startServer();

  // The action that meets the loss, and the rest of it.
  EXPECT_FALSE(dm.ExecStatement(QStringLiteral("INSERT INTO T VALUES (2, 'two')")));
  const QString lost = dm.GetLastError();
  EXPECT_TRUE(lost.startsWith(TdmDB::ConnectionLostText + QStringLiteral("\r\r"))) << lost.toStdString();
  EXPECT_GT(lost.size(), TdmDB::ConnectionLostText.size() + 2) << "the engine's text follows";
  dm.LinkData(QStringLiteral("Main"));
  EXPECT_FALSE(dm.ExecBrowse(QStringLiteral("SELECT ID FROM T"))->dataSet()->active()) << "no empty list for it";
  EXPECT_EQ(dm.GetLastError(), lost);
  // The list that cannot be read is told by the module, once in the action.
  EXPECT_FALSE(dm.ExecBrowse(QStringLiteral("SELECT NAME FROM T"))->dataSet()->active());
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_EQ(dialogs.messages[0].text, lost);
  EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Ошибка"));
  EXPECT_EQ(count("ID = 1"), -1);

  endOfAction();
  EXPECT_EQ(count("ID = 1"), 1) << dm.GetLastError().toStdString();
  EXPECT_TRUE(dm.ExecStatement(QStringLiteral("INSERT INTO T VALUES (3, 'three')"))) << dm.GetLastError().toStdString();
  EXPECT_EQ(count("ID IN (2, 3)"), 1) << "the insert of the failed action never ran";
  // A list read before the loss keeps its rows.
  qyv::fb::Dataset* kept = dm.FindDataSet(QStringLiteral("IBDataSetAlter3"));
  ASSERT_TRUE(kept->active());
  EXPECT_EQ(kept->recordCount(), 1);
  EXPECT_TRUE(dm.ExecStatement(QStringLiteral("DELETE FROM T WHERE ID = 3")));
}

// With the server still down the user is asked; nothing is written, and a
// batch whose transaction went with the connection is not carried on in a new one.
TEST_F(ConnectionLoss, ServerDownAsksAgainOnEveryTryAndWritesNothing) {
  dm.NoStartEndTransaction = true;
  dm.StartExecuteTransaction();
  ASSERT_TRUE(dm.ExecStatement(QStringLiteral("INSERT INTO T VALUES (4, 'four')"))) << dm.GetLastError().toStdString();
  stopServer();
  QStringList asked;
  QList<bool> answers{true, false};
  dm.OnReconnectFailed = [&](const QString& error) {
    asked << error;
    return answers.takeFirst();
  };

  EXPECT_FALSE(dm.ExecStatement(QStringLiteral("INSERT INTO T VALUES (5, 'five')")));
  EXPECT_TRUE(dm.GetLastError().startsWith(TdmDB::ConnectionLostText)) << dm.GetLastError().toStdString();
  endOfAction();
  // The batch's transaction is gone: its next command fails without a new connection.
  EXPECT_FALSE(dm.ExecStatement(QStringLiteral("INSERT INTO T VALUES (6, 'six')")));
  EXPECT_TRUE(asked.isEmpty());
  // Its owner ends it (the server cannot be told).
  try {
    dm.IBTransactionExecute.rollback();
  } catch (const qyv::fb::Error&) {
  }
  dm.NoStartEndTransaction = false;

  // Asked, tried again on "again", given up on the second answer.
  EXPECT_FALSE(dm.ExecStatement(QStringLiteral("INSERT INTO T VALUES (7, 'seven')")));
  ASSERT_EQ(asked.size(), 2);
  const QString notRestored = TdmDB::ConnectionLostText + QStringLiteral(", восстановить его не удалось\r\r");
  EXPECT_TRUE(asked[0].startsWith(notRestored + QStringLiteral("Сервер базы данных не отвечает\r\r"))) << asked[0].toStdString();
  EXPECT_EQ(dm.GetLastError(), asked[1]);
  // The rest of that action fails without asking again.
  EXPECT_EQ(count("1 = 1"), -1);
  EXPECT_EQ(asked.size(), 2);

  startServer();
  endOfAction();
  EXPECT_EQ(count("ID >= 4"), 0) << "nothing of the batch or after it was written";
  EXPECT_EQ(asked.size(), 2);
}

// Failures of the engine that reach the user say what they mean first, with
// the engine's own text after it.
TEST_F(ConnectionLoss, EngineFailuresAreToldInTheProgramsWords) {
  struct Case {
    const char* name;
    QString database, password, sql;
    QString meaning;
  };
  const QString db = server_->databaseName(QStringLiteral("loss.fdb"));
  const Case cases[] = {
      {"wrong password", db, QStringLiteral("not-it"), QString(),
       QStringLiteral("Сервер базы данных не принял пароль администратора базы данных")},
      {"no server on the port", QStringLiteral("127.0.0.1/1:/nowhere.fdb"), server_->password(), QString(),
       QStringLiteral("Сервер базы данных не отвечает")},
      {"no such file", server_->databaseName(QStringLiteral("none/none.fdb")), server_->password(), QString(),
       QStringLiteral("Нет доступа к файлу базы данных: файла или папки нет, или на них нет прав")},
      {"a key taken", db, server_->password(), QStringLiteral("INSERT INTO T VALUES (1, 'again')"),
       QStringLiteral("Такая запись в базе данных уже есть")},
      {"no such table", db, server_->password(), QStringLiteral("SELECT * FROM NO_TABLE"),
       QStringLiteral("Ошибка базы данных")},
      {"a table made twice", db, server_->password(), QStringLiteral("CREATE TABLE T (ID INTEGER)"),
       QStringLiteral("Не удалось изменить структуру базы данных")},
      {"a text for a number", db, server_->password(), QStringLiteral("SELECT * FROM T WHERE ID = 'x'"),
       QStringLiteral("Значение не подходит к данным базы данных по виду или размеру")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TdmDB other;
    other.IBDatabaseMain.setDatabaseName(c.database);
    other.SetDBAdminPassword(c.password);
    const bool connected = other.ConnectDB();
    if (!c.sql.isEmpty()) {
      ASSERT_TRUE(connected) << other.GetLastError().toStdString();
      EXPECT_FALSE(other.ExecStatement(c.sql));
    } else {
      EXPECT_FALSE(connected);
    }
    const QString text = other.GetLastError();
    EXPECT_TRUE(text.startsWith(c.meaning + QStringLiteral("\r\rПодробности: "))) << text.toStdString();
    EXPECT_GT(text.size(), c.meaning.size() + 16) << "the engine's text follows";
    other.DisconnectDB();
  }
}
