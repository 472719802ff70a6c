// The start of the program against a Firebird server that the test runs:
// the real data module and installer, the login answered by a hook.
#include <QDialog>
#include <QFile>
#include <QLabel>

#include "FbServer.h"
#include "ShellFixture.h"
#include "core/DBManager.h"
#include "core/UpdInst.h"
#include "shell/DmShellData.h"
#include "shell/Main.h"

namespace {

class ServerStart : public ShellFixture {
 public:
  void SetUp() override {
    ShellFixture::SetUp();
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    // The program folder's update folder as the build assembles it.
    const QString shipped = QStringLiteral(QYV_SOURCE_DIR "/db/UPDATE");
    for (const QString& f : QDir(shipped).entryList(QDir::Files)) {
      QFile::remove(dir + QStringLiteral("/UPDATE/") + f);
      ASSERT_TRUE(QFile::copy(shipped + QLatin1Char('/') + f, dir + QStringLiteral("/UPDATE/") + f));
    }
    setCU(QStringLiteral("DBAdminPassword"), server.password());
    dmDB = new TdmDB;
    real_ = new TDmShellData;
    gShellData = real_;
  }
  void TearDown() override {
    gShellData = nullptr;
    delete real_;
    delete dmDB;
    dmDB = nullptr;
    ShellFixture::TearDown();
    server.stop();
  }

  // One start up to the login (answered by cancelling it); how many logins came.
  int start(const QString& file) {
    SetProgramArguments({QStringLiteral("-nologo"), QStringLiteral("-base") + server.databaseName(file)});
    TfrmMain frm;
    int logins = 0;
    frm.ShowAuthStep = [&] { return ++logins, false; };
    // No window of its own should open; one that does is told and closed.
    onModal([](QWidget* w) {
      QStringList labels;
      for (const QLabel* l : w->findChildren<QLabel*>()) labels << l->text();
      ADD_FAILURE() << w->windowTitle().toStdString() << ": " << labels.join(QLatin1Char(' ')).toStdString();
      if (auto* dlg = qobject_cast<QDialog*>(w)) dlg->reject();
    });
    frm.HandleStartup();
    EXPECT_TRUE(frm.Deinitialized);
    return logins;
  }

  // The version the database on the server answers, through a connection of its own.
  QString versionOf(const QString& file) {
    dmDB->IBDatabaseMain.setDatabaseName(server.databaseName(file));
    dmDB->SetDBAdminPassword(server.password());
    if (!dmDB->ConnectDB()) return QStringLiteral("<") + dmDB->GetLastError() + QLatin1Char('>');
    const QString v = dmDB->SetDBVersion(QString());
    EXPECT_FALSE(dmDB->IsFBEmbedded());
    dmDB->DisconnectDB();
    return v;
  }

  qyvtest::FbServer server;

 private:
  TDmShellData* real_ = nullptr;
};

QStringList texts(const qyv::ScriptedDialogService& d) {
  QStringList t;
  for (const auto& m : d.messages) t << m.caption + QStringLiteral(": ") + m.text;
  return t;
}

}  // namespace

TEST_F(ServerStart, FirstStartCreatesTheDatabaseWithTheAdministratorPassword) {
  const QString dbinit = dir + QStringLiteral("/UPDATE/DBINIT");
  ASSERT_TRUE(qyvtest::writeFile(dbinit, QByteArray()));
  qyv::ScriptedDialogService d;
  EXPECT_EQ(start(QStringLiteral("qyv.fdb")), 1);
  EXPECT_EQ(texts(d).join(QLatin1Char('\n')).toStdString(), "");
  EXPECT_FALSE(QFile::exists(dbinit));
  EXPECT_EQ(versionOf(QStringLiteral("qyv.fdb")), QStringLiteral("00004"));
}

TEST_F(ServerStart, AHalfBuiltDatabaseIsMadeAgainOnlyWhenTheUserAgrees) {
  struct Case {
    const char* file;
    qyv::DialogButton answer;
    int logins;
    const char* version;  // afterwards
  } cases[] = {{"agreed.fdb", qyv::dbOk, 1, "00004"}, {"refused.fdb", qyv::dbCancel, 0, "00000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString file = QString::fromLatin1(c.file);
    {
      // A creation that ended before its version was written.
      qyv::ScriptedDialogService d;
      dmDB->IBDatabaseMain.setDatabaseName(server.databaseName(file));
      dmDB->SetDBAdminPassword(server.password());
      TUpdInst u;
      ASSERT_TRUE(u.CreateNewDB()) << u.GetLastError().toStdString();
      ASSERT_TRUE(dmDB->ConnectDB()) << dmDB->GetLastError().toStdString();
      ASSERT_TRUE(dmDB->ExecStatement(QStringLiteral("DELETE FROM SYSPARAMS WHERE PARAMNAME = 'DBVERSION'")));
      dmDB->DisconnectDB();
    }
    qyv::ScriptedDialogService d;
    d.answer(c.answer);
    EXPECT_EQ(start(file), c.logins);
    ASSERT_EQ(d.messages.size(), 1) << texts(d).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(d.messages[0].caption, QStringLiteral("Вопрос"));
    EXPECT_TRUE(d.messages[0].text.contains(server.databaseName(file))) << d.messages[0].text.toStdString();
    EXPECT_EQ(versionOf(file), QString::fromLatin1(c.version));
  }
}
