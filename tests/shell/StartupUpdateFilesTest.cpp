// The start-up's files of the update folder: found as the upgrade finds them.
#include <QFile>

#include "ShellFixture.h"
#include "shell/Main.h"

namespace {

// An empty subclass of ShellFixture, so these cases run under their own suite name with the shared
// folder and data.
class StartupUpdateFiles : public ShellFixture {};

}  // namespace

TEST_F(StartupUpdateFiles, NamesInAnyCaseAndAByteOrderMarkAreReadAsTheUpgradeReadsThem) {
  const QString upd = QStringLiteral("/UPDATE/");
  struct Case {
    const char* name;
    std::function<void(ShellFixture&, FakeShellData&)> setup;
    bool login;           // start-up reaches the login
    // All shown texts are joined with '|' and compared to this, so "" means that no message
    // appeared.
    const char* message;  // the one text shown ("" none)
  } cases[] = {
      {"names in lower case",
       [&](ShellFixture& f, FakeShellData&) {
         // The files keep their contents and only change case, and an empty "dbinit" asks for a
         // database to be created, so this case passes only if names are matched in any case.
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
    // Each case needs a fresh folder and data, so the fixture is rebuilt by hand. The framework's
    // own TearDown still runs once after the last case.
    TearDown();
    SetUp();
    qyv::ScriptedDialogService d;
    c.setup(*this, data);
    TfrmMain frm;
    int logins = 0;
    // Counts the login and then refuses it, so the start-up stops there. Reaching the login shows
    // that the update files were read.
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
