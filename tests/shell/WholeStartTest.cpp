// The whole start of the program over the shipped schema: the real data
// module, the real installer and the real login and main setting windows.
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "ModalSteps.h"
#include "ShellFixture.h"
#include "core/DBManager.h"
#include "core/Session.h"
#include "core/SelectionDialog.h"
#include "shell/DmShellData.h"
#include "shell/Main.h"

namespace {

// Types into the focused control; "\t" moves on, "\n" is Enter.
void type(QWidget* window, const QString& keys) {
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  for (QChar c : keys) {
    QWidget* w = QApplication::focusWidget();
    ASSERT_TRUE(w);
    if (c == QLatin1Char('\t'))
      QTest::keyClick(w, Qt::Key_Tab);
    else if (c == QLatin1Char('\n'))
      QTest::keyClick(w, Qt::Key_Return);
    else
      QTest::keyClicks(w, QString(c));
  }
}

class WholeStart : public ShellFixture {
 public:
  void SetUp() override {
    ShellFixture::SetUp();
    // The program folder as the build assembles it.
    QDir().remove(dir + QStringLiteral("/UPDATE/DBVERSION"));
    QDir().remove(dir + QStringLiteral("/UPDATE/TBL_USERS.SQL"));
    const QString shipped = QStringLiteral(QYV_SOURCE_DIR "/db/UPDATE");
    for (const QString& f : QDir(shipped).entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(shipped + QLatin1Char('/') + f, dir + QStringLiteral("/UPDATE/") + f));
    prevCwd_ = QDir::currentPath();
    QDir::setCurrent(dir);
    dmDB = new TdmDB;
    real_ = new TDmShellData;
    gShellData = real_;
  }
  void TearDown() override {
    gShellData = nullptr;
    delete real_;
    delete dmDB;
    dmDB = nullptr;
    QDir::setCurrent(prevCwd_);
    ShellFixture::TearDown();
  }

  // One start up to "running" or the close actions.
  void start(TfrmMain& frm, bool splash = false) {
    SetProgramArguments(splash ? QStringList() : QStringList{QStringLiteral("-nologo")});
    frm.show();
    if (splash) {
      EXPECT_TRUE(frm.SplashWindow() && frm.SplashWindow()->isVisible()) << "the splash shows at once";
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return frm.CanClose || frm.Deinitialized; }, 240000));
  }

  QString db() const { return dir + QStringLiteral("/qyv.fdb"); }

 private:
  QString prevCwd_;
  TDmShellData* real_ = nullptr;
};

}  // namespace

TEST_F(WholeStart, CreatesLogsInReusesAndRefusesANewerDatabase) {
  const QString dbinit = dir + QStringLiteral("/UPDATE/DBINIT");
  qyvtest::writeFile(dbinit, QByteArray());

  // First start: DBINIT makes the database; the shipped administrator logs
  // in through the keyboard; no institution yet, so the main setting opens.
  QDateTime made;
  {
    qyv::ScriptedDialogService d;
    TfrmMain frm;
    frmSelectionDialog = new TfrmSelectionDialog(&frm);
    ModalSteps steps;
    steps
        .then(QStringLiteral("frmAuth"),
              [&](QWidget* w) {
                EXPECT_EQ(w->windowTitle(), QStringLiteral("Вход в систему"));
                EXPECT_TRUE(QFile::exists(db())) << "the database exists before the login";
                EXPECT_FALSE(QFile::exists(dbinit));
                EXPECT_EQ(frm.SplashWindow(), nullptr) << "the splash is gone before the login";
                // Enter moves on: name, password, check box, then presses OK.
                type(w, QStringLiteral("admin\nqyv-admin-1\n\n\n"));
              })
        .then(QStringLiteral("frmMainSetting"), [&](QWidget* s) {
          EXPECT_EQ(s->windowTitle(), QStringLiteral("Главная настройка"));
          type(s, QStringLiteral("\n"));
        });
    start(frm, true);
    EXPECT_EQ(steps.seen(), (QStringList{"frmAuth", "frmMainSetting"}));
    for (const auto& m : d.messages) ADD_FAILURE() << m.caption.toStdString() << ": " << m.text.toStdString();
    ASSERT_TRUE(frm.CanClose);
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("ЖЫВ - Пользователь: admin [Администратор]"));
    EXPECT_EQ(cu(QStringLiteral("DefaultYear")), QDate::currentDate().toString(QStringLiteral("yyyy")));
    made = QFileInfo(db()).birthTime().isValid() ? QFileInfo(db()).birthTime() : QFileInfo(db()).metadataChangeTime();
    frm.CloseActions();
    EXPECT_EQ(ends, 1);
    delete frmSelectionDialog;
    frmSelectionDialog = nullptr;
  }
  EXPECT_FALSE(dmDB->IBDatabaseMain.connected());

  // Esc in the login window, should it appear; answers whether it did.
  auto startCancellingLogin = [&](TfrmMain& frm) {
    ModalSteps steps;
    steps.then(QStringLiteral("frmAuth"), [](QWidget* w) { QTest::keyClick(w->focusWidget(), Qt::Key_Escape); });
    start(frm);
    return !steps.seen().isEmpty();
  };

  // Second start: the same database, the login again (nobody remembered);
  // a cancelled login ends the program.
  {
    qyv::ScriptedDialogService d;
    TfrmMain frm;
    const bool loginShown = startCancellingLogin(frm);
    EXPECT_TRUE(loginShown);
    EXPECT_TRUE(frm.Deinitialized);
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(d.messages.isEmpty());
    const QFileInfo fi(db());
    EXPECT_EQ(fi.birthTime().isValid() ? fi.birthTime() : fi.metadataChangeTime(), made) << "not created anew";
  }

  // A database that a newer program has upgraded asks for that version.
  {
    TSession s;
    gSession = &s;
    dmDB->IBDatabaseMain.setDatabaseName(db());
    ASSERT_TRUE(dmDB->ConnectDB()) << dmDB->GetLastError().toStdString();
    dmDB->SetSysParam(QStringLiteral("MINPRGVERSION"), QStringLiteral("99.0.000"));
    ASSERT_EQ(dmDB->SetSysParam(QStringLiteral("MINPRGVERSION"), QString()), QStringLiteral("99.0.000"));
    dmDB->DisconnectDB();
    gSession = nullptr;
  }
  {
    qyv::ScriptedDialogService d;
    TfrmMain frm;
    const bool loginShown = startCancellingLogin(frm);
    EXPECT_FALSE(loginShown);
    EXPECT_TRUE(frm.Deinitialized);
    EXPECT_EQ(ends, 3) << "the close actions ran once";
    ASSERT_EQ(d.messages.size(), 1);
    EXPECT_EQ(d.messages[0].text, QStringLiteral("Для работы с базой данных необходима версия программы \rне менее "
                                                 "99.0.000.\r\rВыполните обновление программы!"));
    EXPECT_EQ(d.messages[0].caption, QStringLiteral("Ошибка"));
    EXPECT_FALSE(dmDB->IBDatabaseMain.connected());
  }
}
