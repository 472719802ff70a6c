// The whole start of the program over the shipped schema: the real data
// module, the real installer and the real login and main setting windows.
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "ModalSteps.h"
#include "ShellFixture.h"
#include "core/DBManager.h"
#include "core/Hstcbo.h"
#include "core/Session.h"
#include "core/SelectionDialog.h"
#include "platform/fb/Query.h"
#include "shell/Auth.h"
#include "shell/DmShellData.h"
#include "shell/MainWindow.h"
#include "shell/MainSetting.h"
#include "shell/ShellWindows.h"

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
    copyShippedUpdateFolder();
    if (HasFatalFailure()) return;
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

// "-base" names the database in its own argument or, standing alone, in the
// next one; the path of a database that cannot be opened is told with where
// it came from, and a switch without a path is told in those words (nothing
// is created, even when asked for).
TEST_F(WholeStart, TheDatabaseSwitchTakesItsPathInItsOwnOrTheNextArgument) {
  const QString path = dir + QStringLiteral("/data/other.fdb");
  {
    qyv::ScriptedDialogService quiet;
    makeSession();
    QDir().mkpath(dir + QStringLiteral("/data"));
    gShellData->SetDatabaseName(path);
    ASSERT_TRUE(gShellData->CreateNewDB()) << gShellData->UpdInstLastError().toStdString();
    delete gSession;
    gSession = nullptr;
  }
  const QString missing = dir + QStringLiteral("/none/q.fdb");
  const QString dbinit = dir + QStringLiteral("/UPDATE/DBINIT");
  struct Row {
    QStringList args;
    bool login;         // the start reaches the login on that database
    QStringList told;   // else: parts of the cannot-connect window's text
    bool dbinit = false;  // a new database asked for
  } rows[] = {
      {{QStringLiteral("-base"), path}, true, {}},
      {{QStringLiteral("-base") + path}, true, {}},
      {{QStringLiteral("-BASE"), QStringLiteral("\"") + path + QStringLiteral("\"")}, true, {}},
      {{QStringLiteral("-base"), missing},
       false,
       {QStringLiteral("Путь к БД: ") + missing + QStringLiteral("\nПуть к базе данных задан ключом -base командной строки."),
        QStringLiteral("\n\nНет доступа к файлу базы данных"), QStringLiteral("\n\nПодробности: ")}},
      {{QStringLiteral("-base")}, false, {ShellDisplayText(kNoBasePathText)}, true},
      {{QStringLiteral("-base"), QStringLiteral("-noupd")}, false, {ShellDisplayText(kNoBasePathText)}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args.join(QLatin1Char(' ')).toStdString());
    if (r.dbinit) qyvtest::writeFile(dbinit, QByteArray());
    qyv::ScriptedDialogService d;
    TfrmMain frm;
    QString text;
    ModalSteps steps;
    if (r.login)
      steps.then(QStringLiteral("frmAuth"), [](QWidget* w) { QTest::keyClick(w->focusWidget(), Qt::Key_Escape); });
    else
      steps.then(QStringLiteral("frmDBDialog"), [&](QWidget* w) {
        text = w->findChild<QLabel*>(QStringLiteral("lblDBDialog"))->text();
        w->findChild<QPushButton*>(QStringLiteral("btnDBDialogOK"))->click();
      });
    SetProgramArguments(QStringList{QStringLiteral("-nologo")} + r.args);
    frm.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frm.CanClose || frm.Deinitialized; }, 240000));
    EXPECT_EQ(steps.seen().size(), 1);
    EXPECT_TRUE(frm.Deinitialized);
    for (const auto& m : d.messages) ADD_FAILURE() << m.caption.toStdString() << ": " << m.text.toStdString();
    if (r.login) EXPECT_EQ(dmDB->IBDatabaseMain.databaseName(), path);
    for (const QString& part : r.told) EXPECT_TRUE(text.contains(part)) << text.toStdString();
  }
  // The switch without a path made no database of another name.
  EXPECT_TRUE(QFile::exists(dbinit));
  EXPECT_EQ(QDir(dir).entryList({QStringLiteral("*creating*"), QStringLiteral("*.fdb")}, QDir::Files | QDir::Hidden),
            QStringList());
}

namespace {

// The program's data module over a database made from the shipped scripts,
// connected, with a session.
class LiveDatabase : public WholeStart {
 public:
  void SetUp() override {
    WholeStart::SetUp();
    makeSession();
    qyv::ScriptedDialogService quiet;
    gShellData->SetDatabaseName(db());
    ASSERT_TRUE(gShellData->CreateNewDB()) << gShellData->UpdInstLastError().toStdString();
    ASSERT_TRUE(gShellData->ConnectDB()) << gShellData->GetLastError().toStdString();
  }
  // Ends the data module's attachment from another one, as a restart of the
  // database server does under a running program.
  void dropConnection() {
    const qint64 id =
        dmDB->ExecCommand(qyv::Variant(qint64(0)), QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"))
            .toInt64();
    ASSERT_GT(id, 0);
    qyv::fb::Database other;
    other.setDatabaseName(db());
    other.open();
    qyv::fb::Transaction tra(QString(), &other);
    tra.start();
    qyv::fb::Query q(QString(), &other, &tra);
    q.setSql(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ") + QString::number(id));
    q.execQuery();
    ASSERT_EQ(q.rowsAffected(), 1);
    tra.commit();
  }
};

QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QString::fromLatin1(name)); }

}  // namespace

// The login window over the users table: a name longer than the table holds
// cannot be typed, and a check the database cannot run is told in the
// program's words with the engine's text as the detail.
TEST_F(LiveDatabase, LoginTakesNoLongerNameAndTellsADatabaseFailureInItsOwnWords) {
  struct Row {
    const char* name;
    QString typed;
    const char* password;
    bool connected;
    QString message;  // the first part of it
  } rows[] = {
      {"too long a name", QString(300, QLatin1Char('a')), "x", true, TdmDB::WrongLoginText},
      {"lost connection", QStringLiteral("admin"), "qyv-admin-1", false,
       QStringLiteral("Не удалось проверить имя пользователя и пароль!\r\r")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (!r.connected) dropConnection();
    qyv::ScriptedDialogService d;
    int kept = -1;
    ModalSteps steps;
    steps.then(QStringLiteral("frmAuth"), [&](QWidget* w) {
      auto* login = w->findChild<THistoryComboBox*>(QStringLiteral("edtLogin"));
      QTest::keyClicks(login->lineEdit(), r.typed);
      QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("edtPassword")), QString::fromLatin1(r.password));
      button(w, "btnOK")->click();
      kept = login->currentText().size();
      button(w, "btnCancel")->click();
    });
    EXPECT_FALSE(ShowAuth());
    EXPECT_EQ(steps.seen(), QStringList{QStringLiteral("frmAuth")});
    EXPECT_EQ(kept, qMin<int>(r.typed.size(), 255));
    ASSERT_EQ(d.messages.size(), 1);
    EXPECT_EQ(d.messages[0].caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(d.messages[0].text.startsWith(r.message)) << d.messages[0].text.toStdString();
    if (!r.connected) {
      EXPECT_EQ(d.messages[0].text, r.message + dmDB->GetLastError());
      EXPECT_FALSE(dmDB->GetLastError().isEmpty());
    }
    EXPECT_EQ(gSession->User, QString()) << "nobody logged in";
  }
}

// The main setting under a program whose database connection was lost: the
// loss is reported, the window closes, and the stored choice stays.
TEST_F(LiveDatabase, MainSettingReportsALostConnectionAndWritesNothing) {
  const qint64 org = dmDB->Organizations_Add(QStringLiteral("0101000000000000"), QStringLiteral("Школа"),
                                             QStringLiteral("Школа"), QStringLiteral("7701000001"), 1, QString(),
                                             QString());
  const qint64 set = dmDB->ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE REPORTSETS_ADD(:CODE, :NAME)"),
                                       {{"CODE", QStringLiteral("01")}, {"NAME", QStringLiteral("Годовая")}})
                         .toInt64();
  ASSERT_GT(org, 0) << dmDB->GetLastError().toStdString();
  ASSERT_GT(set, 0) << dmDB->GetLastError().toStdString();
  const QList<QPair<QString, QString>> stored{{QStringLiteral("DefaultOrganization"), QString::number(org)},
                                              {QStringLiteral("DefaultReportSet"), QString::number(set)},
                                              {QStringLiteral("DefaultMonth"), QStringLiteral("05")},
                                              {QStringLiteral("DefaultYear"), QStringLiteral("2024")},
                                              {QStringLiteral("Input_LastReport"), QStringLiteral("3")}};
  for (const auto& v : stored) setCU(v.first, v.second);
  gSession->OrganizationId = org;
  gSession->ReportSetId = set;
  gSession->MonthStr = QStringLiteral("05");
  gSession->YearStr = QStringLiteral("2024");

  // Connected, the window shows the stored choice.
  {
    QString shownOrg, shownSet;
    ModalSteps steps;
    steps.then(QStringLiteral("frmMainSetting"), [&](QWidget* w) {
      shownOrg = w->findChild<QComboBox*>(QStringLiteral("cbDefaultOrganization"))->currentText();
      shownSet = w->findChild<QComboBox*>(QStringLiteral("cbDefaultReportSet"))->currentText();
      button(w, "btnMainSettingCancel")->click();
    });
    TfrmMainSetting frm;
    EXPECT_EQ(frm.exec(), int(QDialog::Rejected));
    EXPECT_EQ(shownOrg, QStringLiteral("Школа"));
    EXPECT_EQ(shownSet, QStringLiteral("Годовая"));
  }

  dropConnection();
  qyv::ScriptedDialogService d;
  ModalSteps steps;
  // Should the window stay, the user presses OK.
  steps.then(QStringLiteral("frmMainSetting"), [](QWidget* w) { button(w, "btnMainSettingOK")->click(); });
  TfrmMainSetting frm;
  EXPECT_EQ(frm.exec(), int(QDialog::Rejected));
  for (const auto& v : stored) EXPECT_EQ(cu(v.first), v.second) << v.first.toStdString();
  ASSERT_EQ(d.messages.size(), 1);
  EXPECT_FALSE(dmDB->GetLastError().isEmpty());
  // Told once, by the data module that could not read the lists.
  EXPECT_TRUE(d.messages[0].text.startsWith(TdmDB::ConnectionLostText)) << d.messages[0].text.toStdString();
  EXPECT_EQ(d.messages[0].caption, QStringLiteral("Ошибка"));
}
