// The users reference that the start compares the users table with: a
// change in the users window renews it, so the next start passes; when the
// program folder cannot be written the administrator is told before the
// restart, which then refuses until the reference is renewed with the tool.
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "AdminFixture.h"
#include "ModalSteps.h"
#include "SchemaFixture.h"
#include "ShellFixture.h"
#include "TestSupport.h"
#include "core/Scrambler.h"
#include "shell/DmShellData.h"
#include "shell/MainWindow.h"
#include "shell/Users.h"
#include "shell/UsersDialog.h"

namespace {

const char* const kRefused = "Обнаружена модификация таблицы пользователей. \r\rОбратитесь к разработчику!";

// The program folder as the build assembles it, with a database made by the
// program's own creation and the administrator remembered, so that a start
// goes straight to the main window.
class UsersReference : public ShellFixture {
 public:
  void SetUp() override {
    ShellFixture::SetUp();
    const QString shipped = QStringLiteral(QYV_SOURCE_DIR "/db/UPDATE");
    for (const QString& f : QDir(shipped).entryList(QDir::Files)) {
      QFile::remove(dir + QStringLiteral("/UPDATE/") + f);
      ASSERT_TRUE(QFile::copy(shipped + QLatin1Char('/') + f, dir + QStringLiteral("/UPDATE/") + f));
    }
    {
      schematest::Env made;
      QString error;
      ASSERT_TRUE(made.openCopy(&error)) << error.toStdString();
      made.dm.DisconnectDB();
      ASSERT_TRUE(QFile::rename(made.database(), db()));
    }
    prevCwd_ = QDir::currentPath();
    QDir::setCurrent(dir);
    dmDB = new TdmDB;
    real_ = new TDmShellData;
    gShellData = real_;
    setCU(QStringLiteral("DefaultUser"), QStringLiteral("1"));
    ASSERT_TRUE(TAppControl::WriteProtected(QStringLiteral("DefaultPsw"), QStringLiteral("qyv-admin-1")));
    setCU(QStringLiteral("LastPrgVersion"), TSession().PrgVersion);
    SetProgramArguments({QStringLiteral("-nologo"), QStringLiteral("-disableautoupdate")});
    frmUsers = new TfrmUsers;
    frmUsersDialog = new TfrmUsersDialog;
  }
  void TearDown() override {
    delete frmUsersDialog;
    delete frmUsers;
    frmUsers = nullptr;
    frmUsersDialog = nullptr;
    gShellData = nullptr;
    delete real_;
    delete dmDB;
    dmDB = nullptr;
    QFile::setPermissions(update(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir::setCurrent(prevCwd_);
    ShellFixture::TearDown();
  }

  QString db() const { return dir + QStringLiteral("/qyv.fdb"); }
  QString update() const { return dir + QStringLiteral("/UPDATE"); }
  QString reference() const { return update() + QStringLiteral("/TBL_USERS.SQL"); }

  // One start to "running" or the close actions; the messages it showed.
  QStringList start(TfrmMain& frm) {
    dialogs.messages.clear();
    frm.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frm.CanClose || frm.Deinitialized; }, 240000));
    QStringList shown;
    for (const auto& m : dialogs.messages) shown << m.text;
    return shown;
  }

  // Adds a user through the users window of the running program, as the
  // administrator does: the menu item, Insert in the list, the dialog.
  // between runs after the dialog's OK, before the window renews the file.
  void addUser(TfrmMain& frm, const QString& name, const std::function<void()>& between = {}) {
    ModalSteps steps;
    steps.then(QStringLiteral("frmUsers"), [&](QWidget* w) {
      ModalSteps dialog;
      dialog.then(QStringLiteral("frmUsersDialog"), [&](QWidget* d) {
        admintest::type(d, QStringLiteral("edtUserName"), name);
        admintest::type(d, QStringLiteral("edtUserPassword"), QStringLiteral("пароль-нового"));
        admintest::click(d, QStringLiteral("btnOK"));
        if (between) between();
      });
      // the list has the focus: Insert adds at once
      admintest::key(w->focusWidget(), Qt::Key_Insert);
      EXPECT_EQ(dialog.seen(), QStringList{QStringLiteral("frmUsersDialog")});
      admintest::click(w, QStringLiteral("tlbtnClose"));
    });
    frm.findChild<QAction*>(QStringLiteral("miUsers"))->trigger();
    EXPECT_EQ(steps.seen(), QStringList{QStringLiteral("frmUsers")});
  }

 private:
  QString prevCwd_;
  TDmShellData* real_ = nullptr;
};

// The folder's permissions bind every user but root: for root the write
// runs under an unprivileged user id, as it would for an ordinary user.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const QString& folder) : folder_(folder) {
    QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
  }
  void write() {
    if (::geteuid() == 0) dropped_ = ::seteuid(65534) == 0;
  }
  void done() {
    if (dropped_) EXPECT_EQ(::seteuid(0), 0);
    dropped_ = false;
  }
  ~ReadOnlyFolder() { done(); }

 private:
  QString folder_;
  bool dropped_ = false;
};

}  // namespace

TEST_F(UsersReference, AUserAddedInTheWindowStillLetsTheNextStartPass) {
  const QByteArray shipped = qyvtest::readFile(reference());
  {
    TfrmMain frm;
    EXPECT_EQ(start(frm), QStringList());
    ASSERT_TRUE(frm.CanClose);
    addUser(frm, QStringLiteral("Бухгалтер школы"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.value(0).text.toStdString();
    frm.CloseActions();
  }
  EXPECT_NE(qyvtest::readFile(reference()), shipped) << "the reference was renewed";
  TfrmMain again;
  EXPECT_EQ(start(again), QStringList());
  EXPECT_TRUE(again.CanClose) << "the next start passes the users check";
  EXPECT_EQ(gSession->User, QStringLiteral("admin"));
  again.CloseActions();
}

TEST_F(UsersReference, AReadOnlyFolderIsToldBeforeTheRestartAndTheToolRenewsTheReference) {
  const QByteArray shipped = qyvtest::readFile(reference());
  {
    TfrmMain frm;
    EXPECT_EQ(start(frm), QStringList());
    ASSERT_TRUE(frm.CanClose);
    ReadOnlyFolder folder(update());
    addUser(frm, QStringLiteral("Бухгалтер"), [&] { folder.write(); });
    folder.done();
    ASSERT_EQ(dialogs.messages.size(), 1) << "one message, right after the change";
    const QString text = dialogs.messages[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось обновить эталон таблицы пользователей.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("При следующем запуске программа остановится")));
    // the tool in the program folder, by its full path
    EXPECT_TRUE(text.contains(QStringLiteral("\"") + qyv::appDir() + QStringLiteral("qyvusersref\" \"") +
                              QFileInfo(db()).absoluteFilePath() + "\" \"" + reference() + "\""))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("tools"))) << text.toStdString();
    frm.CloseActions();
  }
  EXPECT_EQ(qyvtest::readFile(reference()), shipped);
  {
    TfrmMain refused;
    EXPECT_EQ(start(refused), QStringList{QString::fromUtf8(kRefused)});
    EXPECT_TRUE(refused.Deinitialized);
  }

  // Whoever deploys the program renews the reference from the database.
  QFile::setPermissions(update(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString tool = QStringLiteral(QYV_PROGRAM_DIR "/qyvusersref");
  QByteArray line;
  ASSERT_EQ(qyvtest::runProgram(tool, {db()}, &line), 0);
  ASSERT_EQ(qyvtest::runProgram(tool, {db(), reference()}), 0);
  EXPECT_EQ(qyvtest::readFile(reference()), line) << "the file holds the line the tool prints";
  EXPECT_TRUE(line.endsWith("\r\n") && line.count('\n') == 1);
  EXPECT_EQ(qyvtest::runProgram(tool, {db() + QStringLiteral(".none")}), 1);
  EXPECT_EQ(qyvtest::runProgram(tool, {}), 2);
  TfrmMain again;
  EXPECT_EQ(start(again), QStringList());
  EXPECT_TRUE(again.CanClose);
  again.CloseActions();
}

// The tool writes what the shipped file holds for the shipped table, byte for
// byte, and what the integrity test reads back.
TEST(UsersReferenceLine, TheShippedTableGivesTheShippedFile) {
  schematest::Env env;
  QString error;
  ASSERT_TRUE(env.openCopy(&error)) << error.toStdString();
  QString table;
  ASSERT_TRUE(env.dm.Users_ReferenceText(table));
  EXPECT_EQ(ScrambledFileLine(table), qyvtest::readFile(QStringLiteral(QYV_SOURCE_DIR "/db/UPDATE/TBL_USERS.SQL")));
  ASSERT_TRUE(env.dm.ExecStatement(QStringLiteral("UPDATE USERS SET MODE = 2 WHERE USERNAME = 'admin'")));
  const QString out = env.dir + QStringLiteral("/TBL_USERS.SQL");
  ASSERT_TRUE(env.dm.Users_WriteReference(out));
  EXPECT_TRUE(env.dm.Check_UsersMD5(out));
  EXPECT_FALSE(env.dm.Check_UsersMD5(QStringLiteral(QYV_SOURCE_DIR "/db/UPDATE/TBL_USERS.SQL")));
  // a folder in the file's place: False with the reason, nothing half written
  ASSERT_TRUE(QDir().mkpath(env.dir + QStringLiteral("/taken.SQL")));
  EXPECT_FALSE(env.dm.Users_WriteReference(env.dir + QStringLiteral("/taken.SQL")));
  EXPECT_TRUE(env.dm.GetLastError().contains(QStringLiteral("taken.SQL")));
}
