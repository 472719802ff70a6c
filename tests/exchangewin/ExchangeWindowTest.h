#pragma once
// What the exchange windows' tests share: a database of our own creation
// scripts at March 2026 with the report set 1, the fake exchange server with
// the session's user, the exchange managers, and the last export folder.
#include <gtest/gtest.h>

#include <QStringList>

#include "ExchangeManagers.h"
#include "FakeExchangeServer.h"
#include "SchemaFixture.h"
#include "TestSupport.h"
#include "core/DBManager.h"
#include "core/RegManager.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "exchange/FSManager.h"
#include "exchange/HTTPManager.h"
#include "exchange/XMLManager.h"

class ExchangeWindowTest : public ::testing::Test {
 protected:
  // Own configuration: the set 1 with the caller's report rows; else the
  // shipped forms and set.
  void open(std::initializer_list<const char*> reports,
            schematest::Configuration config = schematest::Configuration::Own) {
    gAppExeName = qyvtest::freshDir("prog") + "/qyv";
    QString error;
    ASSERT_TRUE(env.openCopy(&error, config)) << error.toStdString();
    env.session.MonthStr = "03";
    env.session.YearStr = "2026";
    env.session.ReportSetId = 1;
    env.session.PrgVersion = "1.0.410";
    env.session.ServerHost = server.baseUrl();
    env.session.User = "petrov";
    env.session.Password = "secret";
    env.session.NoRemovableDrives = true;
    server.addUser("petrov", "secret");
    if (config == schematest::Configuration::Own)
      ASSERT_TRUE(dmDB->ExecStatement("INSERT INTO REPORTSETS (ID, CATELCODE, CATELNAME) VALUES (1, '$', 'Месячная')"));
    for (const char* sql : reports)
      ASSERT_TRUE(dmDB->ExecStatement(QString::fromUtf8(sql))) << sql << dmDB->GetLastError().toStdString();
    managers = std::make_unique<TExchangeManagers>();
    folder = qyvtest::freshDir("exchange") + "/";
    ASSERT_TRUE(WriteRegCU(RegKeyRoot, "LastExportFolder", folder));
  }
  void TearDown() override {
    managers.reset();
  }
  static qint64 addOrganization(const QString& code, const char* name) {
    const qint64 id = dmDB->Organizations_Add(code, name, name, QString(), 0, QString(), QString());
    EXPECT_GT(id, 0) << dmDB->GetLastError().toStdString();
    return id;
  }
  // The messages shown, as "caption: text".
  QStringList messages() const {
    QStringList out;
    for (const qyv::MessageRequest& m : env.dialogs.messages) out << m.caption + ": " + m.text;
    return out;
  }

  qyvtest::FakeExchangeServer server;
  schematest::Env env;
  QString folder;
  std::unique_ptr<TExchangeManagers> managers;
};
