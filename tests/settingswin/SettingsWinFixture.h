#pragma once
// The main window of a logged-in session whose server is a fake exchange
// server on the loopback, and the real modal path of its windows.
#include <QTest>
#include <QToolButton>
#include <memory>

#include "FakeExchangeServer.h"
#include "ModalSteps.h"
#include "QtPrinters.h"
#include "ShellFixture.h"
#include "core/ThdTimer.h"
#include "exchange/HTTPManager.h"
#include "platform/Balloon.h"
#include "platform/instance/WindowMessages.h"
#include "shell/MainWindow.h"

namespace settingswin {

inline bool waitFor(const std::function<bool()>& cond) { return QTest::qWaitFor(cond, 60000); }

// Counts the window messages of one number that reach an object.
class MessageCounter : public QObject {
 public:
  MessageCounter(QObject* target, int message) : message_(message) { target->installEventFilter(this); }
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (qyv::isWindowMessage(e, message_)) ++count;
    return false;
  }

 private:
  int message_;
};

// The session's server client and settings; the window itself is opened by
// openMain, after a test has set the session as it needs.
class MainWindowTest : public ShellFixture {
 public:
  void SetUp() override {
    ShellFixture::SetUp();
    makeSession();
    gHTTPManager = new THTTPManager;
    TSession& s = *gSession;
    s.User = QStringLiteral("admin");
    s.Mode = 0;
    s.SubMode = 255;
    s.Organization = QStringLiteral("Школа №1");
    s.OrganizationId = 7;
    s.MonthStr = QStringLiteral("03");
    s.YearStr = QStringLiteral("2026");
    s.ServerHost = server.baseUrl();
    s.UpdatePrgInterval = 30;
    s.UpdateOtchInterval = 30;
    s.PrgVersion = QStringLiteral("1.0.305");
    data.orgs = {{7, QStringLiteral("0101000000000000"), QStringLiteral("Школа №1"), QString()}};
  }
  void TearDown() override {
    frm.reset();
    qyv::setMainForm(nullptr);
    delete gHTTPManager;
    gHTTPManager = nullptr;
    ShellFixture::TearDown();
  }

  // The main window after the start-up: the user's mode applied and the
  // version check started.
  TfrmMain& openMain() {
    frm = std::make_unique<TfrmMain>();
    qyv::setMainForm(frm.get());
    frm->Initialized = true;  // no start-up sequence: the session is set
    frm->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    frm->ApplyUserMode();
    frm->StartCheckUpdatePrg();
    return *frm;
  }
  // The button "Обновление" is shown (its toolbar action is visible).
  bool updateButtonShown() const { return frm->UpdatePrgButton()->isVisible(); }

  qyvtest::FakeExchangeServer server;
  std::unique_ptr<TfrmMain> frm;
};

}  // namespace settingswin
