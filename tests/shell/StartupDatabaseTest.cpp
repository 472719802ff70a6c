// The start-up's database steps: the files of the update folder found as the
// upgrade finds them, and a database whose creation was cut short.
#include <QFile>

#include "ShellFixture.h"
#include "shell/MainWindow.h"

namespace {

// Adds nothing to ShellFixture. Each case below rebuilds the fixture by hand.
class StartupDatabase : public ShellFixture {};

}  // namespace

// The cases share one test, so each one calls TearDown then SetUp to get a fresh folder, fresh
// settings and fresh fake data. The case's setup then changes the update folder that SetUp wrote.
TEST_F(StartupDatabase, NamesInAnyCaseAndAByteOrderMarkAreReadAsTheUpgradeReadsThem) {
  const QString upd = QStringLiteral("/UPDATE/");
  struct Case {
    const char* name;
    std::function<void(ShellFixture&, FakeShellData&)> setup;
    bool login;           // start-up reaches the login
    const char* message;  // the one text shown ("" none)
  } cases[] = {
      {"names in lower case",
       [&](ShellFixture& f, FakeShellData&) {
         // With every name in lower case, start-up must still find the version file, the users
         // script and the dbinit marker. It must create the database once and delete the marker.
         QFile::rename(f.dir + upd + "DBVERSION", f.dir + upd + "dbversion");
         QFile::rename(f.dir + upd + "TBL_USERS.SQL", f.dir + upd + "tbl_users.sql");
         qyvtest::writeFile(f.dir + upd + "dbinit", "");
       },
       true, ""},
      // The shipped version is 2: a database of version 1 is refused.
      {"DBVERSION with a byte-order mark",
       [&](ShellFixture& f, FakeShellData&) { qyvtest::writeFile(f.dir + upd + "DBVERSION", "\xEF\xBB\xBF" "00002\r\n"); },
       false,
       "База данных не обновлена. Возможно с ней работают другие пользователи!\r\rПопросите их завершить работу и "
       "перезапустите программу!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Records each message shown during this case; the test reads them afterwards.
    qyv::ScriptedDialogService d;
    c.setup(*this, data);
    TfrmMain frm;
    int logins = 0;
    // The login hook only counts and then cancels, so reaching the login ends the start.
    frm.ShowAuthStep = [&] { return ++logins, false; };
    frm.HandleStartup();
    EXPECT_EQ(logins, c.login ? 1 : 0);
    QStringList shown;
    for (const auto& m : d.messages) shown << m.text;
    EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), c.message);
    if (c.login) {
      EXPECT_EQ(data.creates, 1);
      EXPECT_FALSE(QFile::exists(dir + upd + "dbinit"));
    }
  }
}

// The fake reports a database whose creation was cut short. The start asks whether to create it
// again. Only an OK answer followed by a successful creation goes on to the login.
TEST_F(StartupDatabase, AHalfBuiltDatabaseIsMadeAgainOnlyWhenTheUserAgrees) {
  struct Case {
    const char* name;
    qyv::DialogButton answer;
    bool createOk;
    int recreates;
    bool login;
    const char* error;  // second text shown ("" none)
  } cases[] = {
      {"agreed", qyv::dbOk, true, 1, true, ""},
      {"refused", qyv::dbCancel, true, 0, false, ""},
      {"made again without success", qyv::dbOk, false, 1, false, "Ошибка создания БД"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    qyv::ScriptedDialogService d;
    d.answer(c.answer);
    data.halfBuilt = true;
    data.createOk = c.createOk;
    data.updInstError = QStringLiteral("Нет файла скрипта");
    TfrmMain frm;
    int logins = 0;
    frm.ShowAuthStep = [&] { return ++logins, false; };
    frm.HandleStartup();
    EXPECT_EQ(data.recreates, c.recreates);
    EXPECT_EQ(logins, c.login ? 1 : 0);
    // The test expects a second connection and one upgrade only when the start reaches the login.
    // A refusal or a failed creation stops after the first connection.
    EXPECT_EQ(data.connects, c.login ? 2 : 1);
    EXPECT_EQ(data.updates, c.login ? 1 : 0) << "nothing upgrades a half-built database";
    ASSERT_GE(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0].caption, QStringLiteral("Вопрос"));
    EXPECT_EQ(d.messages[0].text, QStringLiteral("Создание базы данных \"./qyv.fdb\" не было завершено, работать с ней "
                                                 "нельзя.\r\rСоздать базу данных заново? Все, что в ней есть, будет "
                                                 "удалено."));
    EXPECT_EQ(d.messages[0].defaultButton, int(qyv::dbCancel));
    // After a failed creation, a second message shows the shell data's installer error as its
    // text.
    if (*c.error) {
      ASSERT_EQ(d.messages.size(), 2u);
      EXPECT_EQ(d.messages[1].caption, QString::fromUtf8(c.error));
      EXPECT_EQ(d.messages[1].text, QStringLiteral("Нет файла скрипта"));
    } else {
      EXPECT_EQ(d.messages.size(), 1u);
    }
    // Every case ends deinitialized, because even the agreed case cancels at the login hook.
    EXPECT_TRUE(frm.Deinitialized);
  }
}
