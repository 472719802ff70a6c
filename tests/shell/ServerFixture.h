#pragma once
// The program against a Firebird server that the test runs: the program
// folder's update scripts, the server's administrator password in the user
// settings, the real data module and installer.
#include <QDialog>
#include <QFile>
#include <QLabel>

#include "FbServer.h"
#include "ShellFixture.h"
#include "core/DBManager.h"
#include "core/UpdInst.h"
#include "shell/DmShellData.h"
#include "shell/MainWindow.h"

class ServerStart : public ShellFixture {
 public:
  void SetUp() override {
    ShellFixture::SetUp();
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    copyShippedUpdateFolder();
    if (HasFatalFailure()) return;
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

  // A database of the program's own creation on the server, the data module
  // connected to it.
  void createDatabase(const QString& file) {
    qyv::ScriptedDialogService quiet;
    dmDB->IBDatabaseMain.setDatabaseName(server.databaseName(file));
    dmDB->SetDBAdminPassword(server.password());
    TUpdInst u;
    ASSERT_TRUE(u.CreateNewDB()) << u.GetLastError().toStdString();
    ASSERT_TRUE(dmDB->ConnectDB()) << dmDB->GetLastError().toStdString();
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
