// The start of the program against a Firebird server that the test runs:
// the real data module and installer, the login answered by a hook.
#include <QLineEdit>
#include <QPushButton>

#include "ModalSteps.h"
#include "ServerFixture.h"
#include "ShippedUpdate.h"
#include "platform/DataProtection.h"
#include "shell/Others.h"

namespace {

// A setting in its protected form, opened; "<...>" when it is not in that form.
QString protectedValue(const QString& name) {
  const QString stored = ReadRegCU(RegKeyRoot, name);
  QString plain;
  if (!qyv::isProtectedText(stored) || !qyv::unprotectText(stored, &plain)) return QStringLiteral("<") + stored + '>';
  return plain;
}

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
  EXPECT_EQ(versionOf(QStringLiteral("qyv.fdb")), qyvtest::shippedDbVersion());
  // The password typed into the settings by hand is kept protected from now on.
  EXPECT_EQ(protectedValue(QStringLiteral("DBAdminPassword")), server.password());
}

// The administrator password typed beside a server's path in the database
// settings: stored protected, and a start that creates the database on the
// server works with it.
TEST_F(ServerStart, TheAdministratorPasswordOfTheSettingsIsKeptProtectedAndCreatesTheDatabase) {
  setCU(QStringLiteral("DBAdminPassword"), QString());
  dmDB->SetDBAdminPassword(QString());
  makeSession();
  gSession->DBPath = QString::fromLatin1(kDefaultDBPath);
  const QString path = server.databaseName(QStringLiteral("typed.fdb"));
  {
    qyv::ScriptedDialogService d;
    d.answer(qyv::dbOk);  // the restart the changed path asks for
    bool forLocal = true, forServer = false;
    ModalSteps steps;
    steps.then(QStringLiteral("frmOthers"), [&](QWidget* w) {
      auto* password = w->findChild<QLineEdit*>(QStringLiteral("edtDBAdminPassword"));
      forLocal = password->isVisible();
      w->findChild<QLineEdit*>(QStringLiteral("edtDBPath"))->setText(path);
      forServer = password->isVisible();
      password->setText(server.password());
      w->findChild<QPushButton*>(QStringLiteral("btnOthersOK"))->click();
    });
    TfrmOthers frm;
    frm.FOnlyDBSettings = true;
    frm.exec();
    EXPECT_EQ(steps.seen(), QStringList{QStringLiteral("frmOthers")});
    EXPECT_FALSE(forLocal) << "an embedded database needs no password";
    EXPECT_TRUE(forServer);
    ASSERT_EQ(d.messages.size(), 1);
  }
  const QString stored = cu(QStringLiteral("DBAdminPassword"));
  EXPECT_FALSE(stored.contains(server.password()));
  EXPECT_EQ(protectedValue(QStringLiteral("DBAdminPassword")), server.password());

  const QString dbinit = dir + QStringLiteral("/UPDATE/DBINIT");
  ASSERT_TRUE(qyvtest::writeFile(dbinit, QByteArray()));
  qyv::ScriptedDialogService d;
  EXPECT_EQ(start(QStringLiteral("typed.fdb")), 1);
  EXPECT_EQ(texts(d).join(QLatin1Char('\n')).toStdString(), "");
  EXPECT_EQ(versionOf(QStringLiteral("typed.fdb")), qyvtest::shippedDbVersion());
}

TEST_F(ServerStart, AHalfBuiltDatabaseIsMadeAgainOnlyWhenTheUserAgrees) {
  struct Case {
    const char* file;
    qyv::DialogButton answer;
    int logins;
    QString version;  // afterwards
  } cases[] = {{"agreed.fdb", qyv::dbOk, 1, qyvtest::shippedDbVersion()}, {"refused.fdb", qyv::dbCancel, 0, "00000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString file = QString::fromLatin1(c.file);
    // A creation that ended before its version was written.
    createDatabase(file);
    ASSERT_TRUE(dmDB->ExecStatement(QStringLiteral("DELETE FROM SYSPARAMS WHERE PARAMNAME = 'DBVERSION'")));
    dmDB->DisconnectDB();
    qyv::ScriptedDialogService d;
    d.answer(c.answer);
    EXPECT_EQ(start(file), c.logins);
    ASSERT_EQ(d.messages.size(), 1) << texts(d).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(d.messages[0].caption, QStringLiteral("Вопрос"));
    EXPECT_TRUE(d.messages[0].text.contains(server.databaseName(file))) << d.messages[0].text.toStdString();
    EXPECT_EQ(versionOf(file), c.version);
  }
}
