// The windows that wait for the exchange server, on a real desktop: over
// the modal export and import windows they are the top of the stacking
// order, and a click of the X pointer on their "Отмена" (or Esc) ends the
// request within a second, the window under them usable again.
#include <QElapsedTimer>

#include "FakeExchangeServer.h"
#include "ProgramFixture.h"

namespace desktop {
namespace {

using qyvtest::FakeExchangeServer;

class WaitWindow : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    if (HasFatalFailure()) return;
    setting(QStringLiteral("ServerHost"), server.baseUrl());
    server.addUser(QString::fromLatin1(kInstitution), QString::fromLatin1(kPreparerPassword));
    // One byte a second, never the end of the answer.
    server.setTrickleInterval(1000);
  }
  void startAs(User user) {
    remember(user);
    start();
    main = mainWindow();
    ASSERT_TRUE(main) << screen();
  }

  // Opens a command of "Работа" and waits for its window.
  Window openWork(int item, const QString& title) {
    menuCommand(*main, 1, item);
    const std::optional<Window> w = desk().waitForWindow(title, program.processId());
    EXPECT_TRUE(w) << screen();
    return w.value_or(Window());
  }

  // The window of the program that comes on top of the stacking order above
  // `under` (the waiting window); checks that `under` is right below it.
  std::optional<Window> waitingAbove(const Window& under) {
    std::optional<Window> top;
    waitFor([&] {
      const QList<Window> all = desk().stacking();
      if (all.size() < 2 || all.last().pid != program.processId() || all.last().id == under.id) return false;
      if (all.at(all.size() - 2).id != under.id) return false;
      top = all.last();
      return true;
    }, 60000, 100);
    return top;
  }

  bool shown(const QString& id) {
    for (const Window& w : desk().stacking())
      if (w.id == id) return true;
    return false;
  }

  // Presses "Отмена" of the waiting window with the X pointer; the time
  // until the window is gone.
  qint64 cancel(const Window& waiting) {
    // The button's place in the fixed layout of the window.
    const QRect g = desk().geometry(waiting.id);
    QElapsedTimer clock;
    desk().tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(g.x() + 158),
                                            QString::number(g.y() + 94)});
    clock.start();
    desk().tool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    waitFor([&] { return !shown(waiting.id); }, 30000, 20);
    return clock.elapsed();
  }

  // The error message of the cancelled request is answered, then the
  // window takes Esc and closes.
  void windowUsableAgain(const Window& window) {
    const std::optional<Window> error = desk().waitForWindow(QStringLiteral("Ошибка"), program.processId());
    ASSERT_TRUE(error) << screen();
    desk().activate(error->id);
    desk().keys({QStringLiteral("Return")});
    ASSERT_TRUE(waitFor([&] { return !shown(error->id); }, 30000)) << screen();
    desk().activate(window.id);
    desk().keys({QStringLiteral("Escape")});
    EXPECT_TRUE(waitFor([&] { return !shown(window.id); }, 30000)) << "the window takes no keys: " << screen();
  }

  FakeExchangeServer server;
  std::optional<Window> main;
};

}  // namespace

TEST_F(WaitWindow, OverTheExportWindowAndEndedByAClickOnCancel) {
  ASSERT_NO_FATAL_FAILURE(startAs(User::Preparer));
  const Window exportWindow = openWork(2, QStringLiteral("Экспорт"));
  ASSERT_FALSE(exportWindow.id.isEmpty());
  server.setHostile(QStringLiteral("auth.php"), FakeExchangeServer::Hostile::Trickle);
  // The exchange server is the chosen target: Enter runs the export.
  desk().activate(exportWindow.id);
  desk().keys({QStringLiteral("Return")});
  const std::optional<Window> waiting = waitingAbove(exportWindow);
  ASSERT_TRUE(waiting) << screen();
  desk().saveScreenshot(QStringLiteral("waiting-over-export"));
  const qint64 ms = cancel(*waiting);
  RecordProperty("cancel_ms", int(ms));
  std::printf("the waiting window over the export window ended %lld ms after the click\n", ms);
  EXPECT_LT(ms, 1000);
  windowUsableAgain(exportWindow);
}

TEST_F(WaitWindow, OverTheImportWindowAndEndedByEsc) {
  ASSERT_NO_FATAL_FAILURE(startAs(User::Preparer));
  const Window importWindow = openWork(1, QStringLiteral("Импорт (собственных отчетов)"));
  ASSERT_FALSE(importWindow.id.isEmpty());
  server.setHostile(QStringLiteral("auth.php"), FakeExchangeServer::Hostile::Trickle);
  desk().activate(importWindow.id);
  desk().keys({QStringLiteral("Return")});
  const std::optional<Window> waiting = waitingAbove(importWindow);
  ASSERT_TRUE(waiting) << screen();
  desk().saveScreenshot(QStringLiteral("waiting-over-import"));
  // The keys go to the waiting window by itself.
  QElapsedTimer clock;
  clock.start();
  desk().keys({QStringLiteral("Escape")});
  waitFor([&] { return !shown(waiting->id); }, 30000, 20);
  const qint64 ms = clock.elapsed();
  std::printf("the waiting window over the import window ended %lld ms after Esc\n", ms);
  EXPECT_LT(ms, 1000);
  windowUsableAgain(importWindow);
}

// The download of an own report: its progress window is on top of the
// import window while the bytes come, and is cancelled the same way.
TEST_F(WaitWindow, DownloadProgressOverTheImportWindow) {
  const QString file = QStringLiteral("0101000000000000/202403/") + QString::fromLatin1(kInstitution) +
                       QStringLiteral("_202403.xml.zip");
  server.putFile(file, QByteArray(4096, 'z'));
  ASSERT_NO_FATAL_FAILURE(startAs(User::Preparer));
  const Window importWindow = openWork(1, QStringLiteral("Импорт (собственных отчетов)"));
  ASSERT_FALSE(importWindow.id.isEmpty());
  server.setHostile(file, FakeExchangeServer::Hostile::Trickle);
  desk().activate(importWindow.id);
  // The server's reports, then the import of the one listed.
  desk().keys({QStringLiteral("Return")});
  ASSERT_TRUE(waitFor([&] { return server.requests(QStringLiteral("/QYV/filelist.php")).size() >= 2; }, 60000))
      << screen();
  // The listed report ticked; "Выполнить" opens its menu: the import of all
  // the reports.
  const QStringList before = desk().shownWindows(program.processId());
  desk().activate(importWindow.id);
  desk().keys({QStringLiteral("Down"), QStringLiteral("space"), QStringLiteral("Return")});
  QString menu;
  ASSERT_TRUE(waitFor([&] {
    for (const QString& id : desk().shownWindows(program.processId()))
      if (!before.contains(id)) menu = id;
    return !menu.isEmpty();
  }, 30000)) << "no menu: " << screen();
  // Its first item, of two.
  const QRect items = desk().geometry(menu);
  ASSERT_TRUE(desk().clickOnceLit(QPoint(items.right() - 4, items.y() + items.height() / 4))) << screen();
  const std::optional<Window> progress = waitingAbove(importWindow);
  ASSERT_TRUE(progress) << screen();
  ASSERT_TRUE(waitFor([&] { return server.hostileBytesSent() >= 2; }, 60000)) << "the file comes";
  EXPECT_EQ(desk().stacking().last().id, progress->id) << "on top while the file comes";
  desk().saveScreenshot(QStringLiteral("download-over-import"));
  const qint64 ms = cancel(*progress);
  std::printf("the download's progress window over the import window ended %lld ms after the click\n", ms);
  EXPECT_LT(ms, 1000);
  windowUsableAgain(importWindow);
}

}  // namespace desktop

namespace desktop {

// The check for new reports of the main window, started by itself: its
// waiting window comes above the main window and takes Esc.
TEST_F(WaitWindow, OfTheCheckForNewReportsOverTheMainWindow) {
  server.setHostile(QStringLiteral("filelist.php"), FakeExchangeServer::Hostile::Trickle);
  setting(QStringLiteral("UpdateOtchInterval"), QStringLiteral("30"));
  ASSERT_NO_FATAL_FAILURE(startAs(User::Admin));
  const std::optional<Window> waiting = waitingAbove(*main);
  ASSERT_TRUE(waiting) << screen();
  QElapsedTimer clock;
  clock.start();
  desk().keys({QStringLiteral("Escape")});
  waitFor([&] { return !shown(waiting->id); }, 30000, 20);
  const qint64 ms = clock.elapsed();
  std::printf("the waiting window of the check ended %lld ms after Esc\n", ms);
  EXPECT_LT(ms, 1000) << screen();
}

}  // namespace desktop
