// The program-version check against the fake server, the main window's
// messages, its balloons and the fitting of its work-area children.
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>

#include "SettingsWinFixture.h"
#include "core/Utils.h"

using namespace settingswin;

namespace {

class Messages : public MainWindowTest {
 public:
  QWidget* balloonOf(QToolButton* b) { return b->findChild<QWidget*>(QStringLiteral("Balloon")); }
  // The balloon of the button is shown right under the middle of the button.
  bool balloonUnder(QToolButton* b) {
    QWidget* tip = balloonOf(b);
    if (!tip || !tip->isVisible()) return false;
    const QPoint anchor = b->mapToGlobal(QPoint(b->width() / 2, b->height()));
    return tip->geometry().top() == anchor.y() && tip->geometry().left() <= anchor.x() &&
           tip->geometry().right() >= anchor.x();
  }
  void post(int message) {
    qyv::postWindowMessage(frm.get(), message, 1, 0);
    QCoreApplication::sendPostedEvents(frm.get());
  }
};

// A work-area child that places itself as the report windows do.
class FittingChild : public QWidget {
 public:
  int fits = 0;
  bool event(QEvent* e) override {
    if (!qyv::isWindowMessage(e, qyv::WM_FITCHILD)) return QWidget::event(e);
    ++fits;
    FitChildToMainForm(this);
    return true;
  }
};

}  // namespace

// The server's "update/prgversion" against the program's version: a newer
// one shows the button "Обновление" with its notice, an equal one or a
// reply without lines hides them; versions compare number by number.
TEST_F(Messages, VersionCheckShowsTheUpdateButtonForANewerVersionOnly) {
  openMain();
  frm->UpdatePrgTimer()->SetInterval(50);  // the next looks follow at once
  struct Step {
    const char* name;
    const char* own;
    const char* served;  // nullptr: no such file
    const char* distrib;
    bool shown;
  } steps[] = {
      {"no file", "1.0.305", nullptr, "1.0.000", false},
      {"newer", "1.0.305", "1.0.306\r\nline 2\r\n", "1.0.306", true},
      {"equal", "1.0.305", "1.0.305\r\n", "1.0.305", false},
      {"newer in its third number", "1.0.9", "1.0.10\r\n", "1.0.10", true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.served) server.putFile(QStringLiteral("update/prgversion"), QByteArray(s.served));
    EXPECT_TRUE(waitFor([&] { return gSession->PrgVersionDistrib == QLatin1String(s.distrib); }));
    gSession->PrgVersion = QString::fromLatin1(s.own);
    EXPECT_TRUE(waitFor([&] {
      return updateButtonShown() == s.shown && BalloonShown(frm->UpdatePrgButton()) == s.shown;
    }));
    if (s.shown) {
      QWidget* tip = balloonOf(frm->UpdatePrgButton());
      ASSERT_TRUE(tip);
      EXPECT_EQ(tip->findChild<QLabel*>(QStringLiteral("BalloonTitle"))->text(),
                QStringLiteral("Новая версия программы"));
      EXPECT_EQ(tip->findChild<QLabel*>(QStringLiteral("BalloonText"))->text(),
                QStringLiteral("Найдена новая версия программы ") + QString::fromLatin1(s.distrib) +
                    QStringLiteral("\nЗакройте окна и нажмите \"Обновление\"."));
    }
  }
  const auto reads = server.requests(QStringLiteral("/QYV/fileread.php"));
  ASSERT_FALSE(reads.isEmpty());
  EXPECT_EQ(reads[0].query.value(QStringLiteral("filename")), QStringLiteral("update/prgversion"));
}

TEST_F(Messages, ChildrenFitTheWorkAreaOnResizeMaximiseAndRestore) {
  openMain();
  auto* child = new FittingChild;
  QMdiSubWindow* sub = frm->MdiArea()->addSubWindow(child);
  sub->show();
  sub->setGeometry(10, 10, 100, 80);
  const struct {
    const char* name;
    std::function<void(TfrmMain&)> act;
  } steps[] = {
      {"resize", [](TfrmMain& f) { f.resize(1200, 860); }},
      {"maximise", [](TfrmMain& f) { f.setWindowState(Qt::WindowMaximized); }},
      {"restore", [](TfrmMain& f) { f.setWindowState(Qt::WindowNoState); }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    const int before = child->fits;
    s.act(*frm);
    EXPECT_TRUE(waitFor([&] { return child->fits > before; }));
    EXPECT_TRUE(waitFor([&] {
      QCoreApplication::sendPostedEvents();
      return sub->geometry() == QRect(QPoint(0, 0), frm->MdiArea()->viewport()->size());
    })) << "the child fills the work area";
    sub->setGeometry(10, 10, 100, 80);
  }
}

// Moving the window brings both balloons back under their buttons;
// minimising hides both; restoring brings back only the update notice.
TEST_F(Messages, BalloonsFollowTheWindow) {
  openMain();
  gSession->PrgVersionDistrib = QStringLiteral("1.0.306");
  post(qyv::WM_UPDATEHINT);
  post(qyv::WM_NEWREPORTSHINT);
  QToolButton* update = frm->UpdatePrgButton();
  QToolButton* import = frm->ImportButton();
  ASSERT_TRUE(balloonUnder(update));
  ASSERT_TRUE(balloonUnder(import));

  QPointer<QWidget> oldUpdate = balloonOf(update), oldImport = balloonOf(import);
  frm->move(frm->pos() + QPoint(60, 40));
  EXPECT_TRUE(waitFor([&] { return !oldUpdate && !oldImport && balloonUnder(update) && balloonUnder(import); }))
      << "shown again at the new place";

  frm->setWindowState(Qt::WindowMinimized);
  EXPECT_FALSE(BalloonShown(update));
  EXPECT_FALSE(BalloonShown(import));
  frm->setWindowState(Qt::WindowNoState);
  QCoreApplication::sendPostedEvents(frm.get());
  EXPECT_TRUE(BalloonShown(update));
  EXPECT_FALSE(BalloonShown(import));
}

// The new-reports notice goes under the import button of the entry window
// of report reception when that window is the active one, and under the
// main window's otherwise; only one of the two is shown.
TEST_F(Messages, NewReportsNoticeGoesWhereTheUserIs) {
  openMain();
  auto* entry = new QWidget;
  entry->setObjectName(QStringLiteral("frmInputModeHigh"));
  auto* bar = new QToolBar(entry);
  auto* entryImport = new QToolButton(bar);
  entryImport->setObjectName(QStringLiteral("tlbtnInputModeHighImport"));
  bar->addWidget(entryImport);
  QMdiSubWindow* sub = frm->MdiArea()->addSubWindow(entry);
  sub->show();
  frm->frmInputModeHigh = entry;
  QApplication::setActiveWindow(frm.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));

  const struct {
    const char* name;
    bool entryActive;
  } steps[] = {{"main window", false}, {"entry window", true}, {"main window again", false}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.entryActive) {
      frm->MdiArea()->setActiveSubWindow(sub);
    } else {
      frm->MdiArea()->setActiveSubWindow(nullptr);
    }
    post(qyv::WM_NEWREPORTSHINT);
    EXPECT_EQ(BalloonShown(entryImport), s.entryActive);
    EXPECT_EQ(BalloonShown(frm->ImportButton()), !s.entryActive);
  }
}

TEST_F(Messages, MinimisedWindowComesBackForItsNotices) {
  const struct {
    const char* name;
    int message;
    const char* distrib;
    bool restored;
  } rows[] = {
      {"newer version", qyv::WM_UPDATEHINT, "1.0.306", true},
      {"no newer version", qyv::WM_UPDATEHINT, "1.0.305", false},
      {"new reports", qyv::WM_NEWREPORTSHINT, "", true},
      {"second start", qyv::WM_RESTOREINSTANCE, "", true},
  };
  openMain();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    gSession->PrgVersionDistrib = QString::fromLatin1(r.distrib);
    frm->setWindowState(Qt::WindowMinimized);
    post(r.message);
    EXPECT_EQ(!(frm->windowState() & Qt::WindowMinimized), r.restored);
  }
}

TEST_F(Messages, WhatsNewAsksBeforeOpeningTheChanges) {
  openMain();
  gSession->PrgVersion = QStringLiteral("1.0.306");
  const QString question = QStringLiteral(
      "Внимание! Программа была обновлена до версии 1.0.306. \rВыполнить просмотр изменений программы?\r\r"
      "Позднее Вы можете просмотреть эту информацию\rв пункте меню \"Сервис\\Что нового\".");
  const struct {
    int answer;
    QStringList shown;
  } rows[] = {
      {qyv::dbCancel, {question}},
      {qyv::dbOk, {question, QStringLiteral("Файл помощи не найден!")}},  // no help file beside the program
  };
  for (const auto& r : rows) {
    dialogs.messages.clear();
    dialogs.answer(r.answer);
    post(qyv::WM_WHATSNEW);
    QStringList shown;
    for (const auto& m : dialogs.messages) shown << m.text;
    EXPECT_EQ(shown, r.shown);
    ASSERT_FALSE(dialogs.messages.isEmpty());
    EXPECT_EQ(dialogs.messages[0].defaultButton, qyv::dbOk);
  }
}
