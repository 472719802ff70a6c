#pragma once
// A program folder, private settings and a scripted dialog service per test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <functional>

#include "FakeShellData.h"
#include "TestSupport.h"
#include "core/RegManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "platform/DialogService.h"
#include "shell/AppControl.h"

class ShellFixture : public ::testing::Test {
 public:
  static inline const QString kNoServer = QStringLiteral("http://127.0.0.1:1/QYV");
  void SetUp() override {
    dir = qyvtest::freshDir(QStringLiteral("prog"));
    gAppExeName = dir + QStringLiteral("/qyv");
    qputenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/config")).toUtf8());
    qputenv("QYV_MACHINE_INI", (dir + QStringLiteral("/config/machine.ini")).toUtf8());
    qyvtest::writeFile(dir + QStringLiteral("/UPDATE/DBVERSION"), "00001\r\n");
    qyvtest::writeFile(dir + QStringLiteral("/UPDATE/TBL_USERS.SQL"), "-- users\r\n");
    SetProgramArguments({QStringLiteral("-nologo")});
    // A server address that refuses at once: the periodic checks of a main
    // window never reach out of the machine or wait for an answer.
    setCU(QStringLiteral("ServerHost"), kNoServer);
    data = FakeShellData();
    ends = 0;
    TAppControl::EndApplication = [this] { ++ends; };
    gShellData = &data;
  }
  void TearDown() override {
    gShellData = nullptr;
    delete gSession;
    gSession = nullptr;
    delete gUtils;
    gUtils = nullptr;
    delete gAppControl;
    gAppControl = nullptr;
  }
  // A session of its own for tests of single windows and loaders.
  void makeSession() {
    if (!gSession) gSession = new TSession;
    gSession->ServerHost = kNoServer;
    if (!gUtils) gUtils = new TUtils;
    if (!gAppControl) gAppControl = new TAppControl;
  }
  static void setCU(const QString& name, const QString& value) { WriteRegCU(RegKeyRoot, name, value); }
  static QString cu(const QString& name) { return ReadRegCU(RegKeyRoot, name); }

  // Runs f on the next modal window that opens (polled from the event loop).
  static void onModal(std::function<void(QWidget*)> f) {
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, f] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        t->stop();
        t->deleteLater();
        f(w);
      }
    });
    t->start();
  }

  // The program folder's update folder as the build assembles it, over what
  // the fixture put there.
  void copyShippedUpdateFolder() {
    const QString shipped = QStringLiteral(QYV_SOURCE_DIR "/db/UPDATE");
    for (const QString& f : QDir(shipped).entryList(QDir::Files)) {
      QFile::remove(dir + QStringLiteral("/UPDATE/") + f);
      ASSERT_TRUE(QFile::copy(shipped + QLatin1Char('/') + f, dir + QStringLiteral("/UPDATE/") + f));
    }
  }

  QString dir;
  int ends = 0;
  FakeShellData data;
  qyv::ScriptedDialogService dialogs;
};
