// The start-up sequence and the one shutdown path.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ModalSteps.h"
#include "ShellFixture.h"
#include "exchange/FSManager.h"
#include "exchange/HTTPManager.h"
#include "exchange/XMLManager.h"
#include "shell/MainWindow.h"
#include "shell/ProcessObjects.h"
#include "shell/Startup.h"
#include "platform/SettingsStore.h"

namespace {

// setup changes the fixture or the fake data after the fresh SetUp and before the start. The login
// and mainSetting flags script the answers of the hooks. An empty caption means no error is
// expected.
struct StartupCase {
  const char* name;
  std::function<void(ShellFixture&, FakeShellData&)> setup;
  bool login;        // the login step answers OK
  bool mainSetting;  // the main setting answers OK
  bool running;      // start-up reaches "running"
  const char* message;  // first text shown ("" none)
  const char* caption;
};

// Adds nothing to ShellFixture.
class Startup : public ShellFixture {};

}  // namespace

// The session's process-wide objects: made by the start, one installed before
// taken over; the close actions free every one and end the application once;
// what is left goes with the owner, without an end.
TEST_F(Startup, ProcessObjectsAreMadeTakenOverAndFreedByTheirOwner) {
  // makeSession installs a session before Create. Create keeps that session, as the check on the
  // installed pointer shows, and makes only the missing objects.
  makeSession();
  TSession* const installed = gSession;
  {
    TProcessObjects objects;
    objects.Create();
    EXPECT_EQ(gSession, installed);
    EXPECT_TRUE(gAppControl && gUtils && gXMLManager && gFSManager && gHTTPManager);
    // Free deletes all six globals and runs EndApplication, which the fixture counts in ends.
    objects.Free();
    EXPECT_FALSE(gAppControl || gSession || gUtils || gXMLManager || gFSManager || gHTTPManager);
    EXPECT_EQ(ends, 1);
    // Free cleared gSession, so this second Create must make a new session as well.
    objects.Create();
    EXPECT_TRUE(gAppControl && gSession && gUtils && gXMLManager && gFSManager && gHTTPManager);
  }
  // Leaving the scope frees what the second Create made. ends stays 1, because that freeing does
  // not end the application.
  EXPECT_FALSE(gAppControl || gSession || gUtils || gXMLManager || gFSManager || gHTTPManager);
  EXPECT_EQ(ends, 1);
}

// Each row runs a whole start on a fresh fixture. The fake records disconnects, and the test
// checks that it sees exactly one, whether the start ran to the end or stopped.
TEST_F(Startup, OutcomeTableRunsTheCloseActionsExactlyOnce) {
  const StartupCase cases[] = {
      {"login, institution chosen", [](ShellFixture&, FakeShellData&) {}, true, true, true, "", ""},
      {"login cancelled", [](ShellFixture&, FakeShellData&) {}, false, true, false, "", ""},
      {"main setting cancelled", [](ShellFixture&, FakeShellData&) {}, true, false, false, "", ""},
      {"program older than MINPRGVERSION",
       [](ShellFixture&, FakeShellData& d) { d.minPrgVersion = QStringLiteral("99.0.000"); }, true, true, false,
       "Для работы с базой данных необходима версия программы \rне менее 99.0.000.\r\rВыполните обновление программы!",
       "Ошибка"},
      {"database older than DBVERSION", [](ShellFixture&, FakeShellData& d) { d.dbVersion = QStringLiteral("0"); },
       true, true, false,
       "База данных не обновлена. Возможно с ней работают другие пользователи!\r\rПопросите их завершить работу и "
       "перезапустите программу!",
       "Ошибка"},
      {"users table modified", [](ShellFixture&, FakeShellData& d) { d.usersMd5Ok = false; }, true, true, false,
       "Обнаружена модификация таблицы пользователей. \r\rОбратитесь к разработчику!", "Ошибка"},
      {"DBVERSION missing",
       [](ShellFixture& f, FakeShellData&) { QFile::remove(f.dir + QStringLiteral("/UPDATE/DBVERSION")); }, true,
       true, false, "", "Ошибка"},
      // The database may lack its objects: the start goes no further.
      {"upgrade fails without a backup",
       [](ShellFixture&, FakeShellData& d) {
         d.updateOk = false;
         d.updInstError = QStringLiteral("Ошибка выполнения скрипта");
       },
       true, true, false, "Ошибка выполнения скрипта", "Ошибка обновления БД"},
  };
  for (const StartupCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    qyv::ScriptedDialogService d;
    c.setup(*this, data);
    int logins = 0, settings = 0;
    {
      TfrmMain frm;
      // A successful login fills the user, id and mode as the real login step would.
      frm.ShowAuthStep = [&] {
        ++logins;
        if (!c.login) return false;
        gSession->User = QStringLiteral("ivanov");
        gSession->UserId = 2;
        gSession->Mode = 1;
        return true;
      };
      frm.ShowMainSettingStep = [&] {
        ++settings;
        // Stores organisation 7, the id given to the fake's only organisation below, so a running
        // start ends with OrganizationId 7.
        if (c.mainSetting) setCU(QStringLiteral("DefaultOrganization"), QStringLiteral("7"));
        return c.mainSetting;
      };
      data.orgs = {{7, QStringLiteral("0101000000000000"), QStringLiteral("Школа"), QString()}};
      frm.HandleStartup();
      EXPECT_EQ(frm.CanClose, c.running);
      EXPECT_EQ(frm.Deinitialized, !c.running);
      // Rows whose caption starts with the error caption stop before the login. Every other row
      // reaches the login exactly once.
      EXPECT_EQ(logins, QString::fromUtf8(c.caption).startsWith(QStringLiteral("Ошибка")) ? 0 : 1);
      if (c.running) {
        EXPECT_EQ(frm.windowTitle(), QStringLiteral("ЖЫВ - Пользователь: ivanov [Подготовка отчетов]"));
        EXPECT_EQ(gSession->OrganizationId, 7);
        // A confirmed close, then a later end of the application.
        d.answer(qyv::dbOk);
        frm.close();
        frm.CloseActions();
      }
      EXPECT_TRUE(frm.Deinitialized);
      EXPECT_EQ(data.disconnects, 1) << "close actions run exactly once";
      EXPECT_EQ(ends, 1);
      EXPECT_EQ(gSession, nullptr);
      EXPECT_EQ(gAppControl, nullptr);
      // For error rows the first message carries the caption. "DBVERSION missing" has an empty
      // expected text, so only its caption is compared.
      if (*c.caption) {
        ASSERT_FALSE(d.messages.isEmpty());
        if (*c.message) EXPECT_EQ(d.messages[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(d.messages[0].caption, QString::fromUtf8(c.caption));
      } else if (c.running) {
        ASSERT_EQ(d.messages.size(), 1);
        EXPECT_EQ(d.messages[0].text, QStringLiteral("Выйти из программы?"));
      } else {
        EXPECT_TRUE(d.messages.isEmpty());
      }
    }
  }
}

// An upgrade that could not finish names the backup made before it and
// offers to restore it; either way the start stops there.
TEST_F(Startup, FailedUpgradeOffersTheBackupAndStops) {
  const QString error = QStringLiteral("Обновление базы данных не завершено, ошибка на шаге \"Выполнение скрипта "
                                       "UPD_00004\":\rTable UPG4 already exists\r\rАрхив базы данных перед "
                                       "обновлением: BACKUP/qyv_202601011200.FDK");
  // Runs once with the restore answered OK and once with it answered Cancel.
  for (const bool restore : {true, false}) {
    SCOPED_TRACE(restore ? "restored" : "declined");
    TearDown();
    SetUp();
    data.updateOk = false;
    data.updInstError = error;
    // The fake's backup name has no extension. A restore records that same name in data.restored.
    data.upgradeBackup = QStringLiteral("qyv_202601011200");
    qyv::ScriptedDialogService d;
    d.answer(restore ? qyv::dbOk : qyv::dbCancel);
    int logins = 0;
    TfrmMain frm;
    // The hook would let the login pass, but the test expects it never to be called because the
    // start stops first.
    frm.ShowAuthStep = [&] { return ++logins, true; };
    frm.HandleStartup();
    EXPECT_TRUE(frm.Deinitialized);
    EXPECT_EQ(logins, 0);
    ASSERT_GE(d.messages.size(), 1);
    // The question is the upgrade error with the restore offer appended.
    EXPECT_EQ(d.messages[0].text, error + QStringLiteral("\r\rВосстановить базу данных из этого архива?"));
    EXPECT_EQ(d.messages[0].caption, QStringLiteral("Вопрос"));
    EXPECT_EQ(data.restored, restore ? QStringList{QStringLiteral("qyv_202601011200")} : QStringList());
    if (restore) {
      ASSERT_EQ(d.messages.size(), 2);
      EXPECT_EQ(d.messages[1].text, QStringLiteral("Восстановление из архива успешно выполнено!"));
    } else {
      EXPECT_EQ(d.messages.size(), 1);
    }
  }
}

// Moves to another working folder so that a relative path is resolved against that folder rather
// than the program folder. The old working folder is restored after the loop.
TEST_F(Startup, NoConnectionShowsTheWindowWithTheFullPathAndEndsWithZavershit) {
  // Started from another working folder than the program's.
  const QString elsewhere = qyvtest::freshDir(QStringLiteral("elsewhere"));
  const QString prevCwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(elsewhere));
  struct Row {
    const char* base;  // machine value ("" none)
    QString shown;     // the path the window names
  } rows[] = {
      {"", QDir::cleanPath(elsewhere) + QStringLiteral("/qyv.fdb")},
      {"data\\q.fdb", QDir::cleanPath(elsewhere) + QStringLiteral("/data/q.fdb")},
      {"/srv/db/q.fdb", QStringLiteral("/srv/db/q.fdb")},
      {"dbhost:/srv/db/q.fdb", QStringLiteral("dbhost:/srv/db/q.fdb")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.base);
    TearDown();
    SetUp();
    // A machine Base value is written only when the row has one. The relative "data\\q.fdb" is
    // shown as a full path under the working folder with slashes. Absolute and host-prefixed paths
    // are shown unchanged.
    if (*r.base) WriteRegLM(RegKeyRoot, QStringLiteral("Base"), QString::fromLatin1(r.base));
    data.connectOk = false;
    TfrmMain frm;
    int logins = 0;
    frm.ShowAuthStep = [&] { return ++logins, true; };
    QString caption, text;
    ModalSteps steps;
    // Answers the cannot-connect window by recording its title and label and then clicking its OK
    // button.
    steps.then(QStringLiteral("frmDBDialog"), [&](QWidget* w) {
      caption = w->windowTitle();
      text = w->findChild<QLabel*>(QStringLiteral("lblDBDialog"))->text();
      w->findChild<QPushButton*>(QStringLiteral("btnDBDialogOK"))->click();
    });
    frm.HandleStartup();
    EXPECT_EQ(steps.seen(), QStringList{QStringLiteral("frmDBDialog")});
    EXPECT_EQ(caption, QStringLiteral("Ошибка подключения к базе данных"));
    // where the path came from: the setting in its file, or the default from the working folder
    const QString origin =
        *r.base ? QStringLiteral("Путь к базе данных задан настройкой Base в файле %1 (окно \"Разное\", \"Путь к БД\").")
                      .arg(qyv::SettingsStore::machineFilePath())
                : QStringLiteral("Путь к базе данных не задан ни ключом -base, ни в настройках: взят путь по умолчанию "
                                 "./qyv.fdb от рабочей папки ") + QDir::cleanPath(elsewhere) + QLatin1Char('.');
    // The label gives the path, then where the path came from, then the connection error text.
    EXPECT_EQ(text, QStringLiteral("\nНевозможно подключиться к базе данных!\n\nПуть к БД: ") + r.shown +
                        QLatin1Char('\n') + origin + QStringLiteral("\n\nI/O error during \"open\" operation"));
    EXPECT_EQ(logins, 0);
    EXPECT_TRUE(frm.Deinitialized);
    EXPECT_FALSE(frm.CanClose);
    // One disconnect shows that the close actions ran after the window was closed.
    EXPECT_EQ(data.disconnects, 1);
  }
  QDir::setCurrent(prevCwd);
}

// "Настроить" opens the database settings; whatever happens there short of a
// new path, the cannot-connect window comes back, and only "Завершить" (or a
// confirmed new path) ends the program.
TEST_F(Startup, CannotConnectWindowComesBackFromTheSettingsWindow) {
  // Both helpers return steps for ModalSteps: one clicks a named button, the other types a
  // database path and presses OK.
  auto click = [](const char* button) {
    return [button](QWidget* w) { w->findChild<QPushButton*>(QString::fromLatin1(button))->click(); };
  };
  auto typePath = [](const char* path) {
    return [path](QWidget* w) {
      w->findChild<QLineEdit*>(QStringLiteral("edtDBPath"))->setText(QString::fromLatin1(path));
      w->findChild<QPushButton*>(QStringLiteral("btnOthersOK"))->click();
    };
  };
  // confirm is the scripted answer to the restart question. seen lists the windows that ModalSteps
  // answered, in order. base is the machine value expected afterwards.
  struct Row {
    const char* name;
    std::function<void(ModalSteps&)> plan;
    int confirm;        // answer to the restart question
    QStringList seen;   // windows answered, in order
    const char* base;   // machine value afterwards
    QStringList messages;
    int creates;
  } rows[] = {
      {"cancelled settings",
       [&](ModalSteps& s) {
         // Cancelling the settings leads back to the cannot-connect window. Its OK then ends the
         // start, with Base unchanged.
         s.then("frmDBDialog", click("btnDBDialogSet"))
             .then("frmOthers", click("btnOthersCancel"))
             .then("frmDBDialog", click("btnDBDialogOK"));
       },
       qyv::dbOk, {"frmDBDialog", "frmOthers", "frmDBDialog"}, "/old/q.fdb", {}, 0},
      {"database created",
       [&](ModalSteps& s) {
         // Creating from the settings window shows that window again with the typed path kept. The
         // database is created at "new/q.fdb", with the backslash turned into a slash. Base still
         // keeps the old value because the settings are then cancelled.
         s.then("frmDBDialog", click("btnDBDialogSet"))
             .then("frmOthers",
                   [](QWidget* w) {
                     w->findChild<QLineEdit*>(QStringLiteral("edtDBPath"))->setText(QStringLiteral("new\\q.fdb"));
                     w->findChild<QPushButton*>(QStringLiteral("btnCreateDB"))->click();
                   })
             .then("frmOthers",
                   [](QWidget* w) {
                     EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("edtDBPath"))->text(),
                               QStringLiteral("new\\q.fdb"))
                         << "the typed path stays";
                     w->findChild<QPushButton*>(QStringLiteral("btnOthersCancel"))->click();
                   })
             .then("frmDBDialog", click("btnDBDialogOK"));
       },
       qyv::dbOk, {"frmDBDialog", "frmOthers", "frmOthers", "frmDBDialog"}, "/old/q.fdb",
       {"База данных успешно создана!"}, 1},
      {"new path declined",
       [&](ModalSteps& s) {
         // The restart question is answered Cancel, so Base stays old and the cannot-connect
         // window comes back.
         s.then("frmDBDialog", click("btnDBDialogSet"))
             .then("frmOthers", typePath("/srv/q.fdb"))
             .then("frmDBDialog", click("btnDBDialogOK"));
       },
       qyv::dbCancel, {"frmDBDialog", "frmOthers", "frmDBDialog"}, "/old/q.fdb",
       {"Для сохранения изменений необходимо перезагрузить программу. Завершить работу?"}, 0},
      {"new path confirmed",
       [&](ModalSteps& s) {
         // A confirmed restart saves the new path to Base and ends the program without showing the
         // window again.
         s.then("frmDBDialog", click("btnDBDialogSet")).then("frmOthers", typePath("/srv/q.fdb"));
       },
       qyv::dbOk, {"frmDBDialog", "frmOthers"}, "/srv/q.fdb",
       {"Для сохранения изменений необходимо перезагрузить программу. Завершить работу?"}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    // Every row starts from the same old path and a refused connection, so the cannot-connect
    // window is always the first to open.
    WriteRegLM(RegKeyRoot, QStringLiteral("Base"), QStringLiteral("/old/q.fdb"));
    data.connectOk = false;
    qyv::ScriptedDialogService d;
    d.answer(r.confirm);
    TfrmMain frm;
    ModalSteps steps;
    r.plan(steps);
    frm.HandleStartup();
    EXPECT_EQ(steps.seen(), r.seen);
    EXPECT_TRUE(frm.Deinitialized);
    // Every row, however it leaves the windows, runs the close actions once.
    EXPECT_EQ(ends, 1) << "the close actions ran once";
    EXPECT_EQ(ReadRegLM(RegKeyRoot, QStringLiteral("Base")), QString::fromLatin1(r.base));
    QStringList texts;
    for (const auto& m : d.messages) texts << m.text;
    EXPECT_EQ(texts, r.messages);
    EXPECT_EQ(data.creates, r.creates);
    if (r.creates) EXPECT_EQ(data.dbName, QStringLiteral("new/q.fdb")) << "created where the path means";
  }
}

// The remembered user skips the login only when its remembered password verifies. Otherwise the
// login hook runs and cancels.
TEST_F(Startup, RememberedUserOnlyWhenItsPasswordVerifies) {
  struct Row {
    const char* user;
    const char* psw;  // remembered password ("" none)
    bool remembered;
  } rows[] = {
      {"2", "", true},               // password equals the name
      {"1", "secret-admin", true},   // protected password
      {"1", "wrong", false},         // changed elsewhere
      {"1", "", false},              // the name is not the password
      {"9", "", false},              // deleted user
      {"x", "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.user) + "/" + r.psw);
    TearDown();
    SetUp();
    setCU(QStringLiteral("DefaultUser"), QString::fromLatin1(r.user));
    // For rows without a password this writes an empty value, and the readability check on the
    // next line is skipped.
    TAppControl::WriteProtected(QStringLiteral("DefaultPsw"), QString::fromLatin1(r.psw));
    if (*r.psw) EXPECT_NE(cu(QStringLiteral("DefaultPsw")), QString::fromLatin1(r.psw)) << "never stored readable";
    // A stored organisation lets a remembered login run to the end without the main setting step.
    setCU(QStringLiteral("DefaultOrganization"), QStringLiteral("7"));
    data.orgs = {{7, QStringLiteral("0101000000000000"), QStringLiteral("Школа"), QString()}};
    TfrmMain frm;
    int logins = 0;
    frm.ShowAuthStep = [&] { return ++logins, false; };
    frm.HandleStartup();
    EXPECT_EQ(logins, r.remembered ? 0 : 1);
    // CanClose is true only when the start ran to the end.
    EXPECT_EQ(frm.CanClose, r.remembered);
    if (r.remembered) {
      EXPECT_TRUE(frm.windowTitle().startsWith(QStringLiteral("ЖЫВ - Пользователь: ")));
      EXPECT_EQ(gSession->SubMode, 255);
      // The start completed and nothing else closes the window, so the close actions are run by
      // hand here.
      frm.CloseActions();
    }
  }
}

// A DBINIT marker always leads to exactly one creation. The marker is removed on success and when
// the database file already exists, but it is kept for other errors such as a missing script. In
// every case the start goes on to connect.
TEST_F(Startup, DbinitCreatesTheDatabaseAndGoesAway) {
  struct Row {
    bool ok;
    const char* error;
    bool removed;
  } rows[] = {{true, "", true}, {false, "database file exists", true}, {false, "Нет файла скрипта", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.error);
    TearDown();
    SetUp();
    qyv::ScriptedDialogService d;
    const QString marker = dir + QStringLiteral("/UPDATE/DBINIT");
    qyvtest::writeFile(marker, "");
    data.createOk = r.ok;
    data.updInstError = QString::fromUtf8(r.error);
    TfrmMain frm;
    frm.ShowAuthStep = [] { return false; };
    frm.HandleStartup();
    EXPECT_EQ(data.creates, 1);
    EXPECT_EQ(QFile::exists(marker), !r.removed);
    if (!r.ok) {
      ASSERT_FALSE(d.messages.isEmpty());
      EXPECT_EQ(d.messages[0].caption, QStringLiteral("Ошибка инициализации БД"));
      EXPECT_EQ(d.messages[0].text, QString::fromUtf8(r.error));
    }
    EXPECT_EQ(data.connects, 1) << "start-up goes on";
  }
}

// Before the start ends (CanClose false), a close is refused silently. Once CanClose is true, the
// exit question is asked with OK as its default. A Cancel answer keeps the window and leaves it
// initialized. Messages are recorded in the fixture's own dialog service.
TEST_F(Startup, CloseIsRefusedWithoutAQuestionUntilStartupEnds) {
  TfrmMain frm;
  makeSession();
  EXPECT_FALSE(frm.close());
  EXPECT_TRUE(dialogs.messages.isEmpty());
  frm.CanClose = true;
  dialogs.answer(qyv::dbCancel);
  EXPECT_FALSE(frm.close());
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Выйти из программы?"));
  EXPECT_EQ(dialogs.messages[0].defaultButton, int(qyv::dbOk));
  EXPECT_FALSE(frm.Deinitialized);
}

TEST_F(Startup, NoupdSkipsTheUpgrade) {
  // The switch names match in any case ("-NOLOGO"). -noupd leaves the fake's update count at 0.
  SetProgramArguments({QStringLiteral("-NOLOGO"), QStringLiteral("-noupd")});
  TfrmMain frm;
  frm.ShowAuthStep = [] { return false; };
  frm.HandleStartup();
  EXPECT_EQ(data.updates, 0);
  SetProgramArguments({QStringLiteral("-nologo")});
}

// An upgrade that rewrote the users table: the remembered user is read again.
TEST_F(Startup, SuccessfulUpgradeReloadsTheRememberedUser) {
  // This fake's UpdateDB gives the user at index 1 a new name and a password equal to that name,
  // and reports success through updInstError. The start must read the remembered user again after
  // the upgrade for the new name to reach the session.
  struct Renaming : FakeShellData {
    bool UpdateDB(bool, bool, bool) override {
      users[1].name = users[1].psw = QStringLiteral("ivanova");
      updInstError = QStringLiteral("Обновление базы данных успешно выполнено!");
      return true;
    }
  } renaming;
  renaming.orgs = {{7, QStringLiteral("0101000000000000"), QStringLiteral("Школа"), QString()}};
  // The local fake replaces the fixture's one for this test. gShellData is pointed back at the
  // fixture's data before the local object goes out of scope.
  gShellData = &renaming;
  setCU(QStringLiteral("DefaultUser"), QStringLiteral("2"));
  setCU(QStringLiteral("DefaultOrganization"), QStringLiteral("7"));
  TfrmMain frm;
  frm.HandleStartup();
  ASSERT_TRUE(frm.CanClose);
  EXPECT_EQ(gSession->User, QStringLiteral("ivanova"));
  frm.CloseActions();
  gShellData = &data;
}

TEST_F(Startup, SixteenDigitLoginTakesItsInstitution) {
  struct Row {
    const char* user;
    int mode;
    qint64 current;
    qint64 expected;  // -1: main setting opens
  } rows[] = {
      {"0101000000000000", 1, 8, 7},   // preparation: own institution
      {"0101000000000000", 2, 8, 8},   // reception: a subordinate stays chosen
      {"0101000000000000", 2, 9, 7},   // reception: another one does not
      {"0303000000000000", 1, 8, -1},  // no such institution
      {"01010000000000'0", 1, 8, -1},  // never put into the condition
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.user);
    TearDown();
    SetUp();
    data.orgs = {{7, QStringLiteral("0101000000000000"), QStringLiteral("Школа"), QString()},
                 {8, QStringLiteral("0101000000000001"), QStringLiteral("Филиал"), QString()},
                 {9, QStringLiteral("0202000000000000"), QStringLiteral("Чужое"), QString()}};
    makeSession();
    TfrmMain frm;
    int settings = 0;
    // The main setting hook cancels, so any row that opens it ends deinitialized.
    frm.ShowMainSettingStep = [&] { return ++settings, false; };
    gSession->User = QString::fromLatin1(r.user);
    gSession->Mode = r.mode;
    gSession->OrganizationId = r.current;
    // Cleared so that the row with a quote can show that no query condition was recorded for its
    // code.
    data.lastWhere.clear();
    frm.SelectLoginOrganization();
    EXPECT_EQ(settings, r.expected < 0 ? 1 : 0);
    if (r.expected >= 0) {
      EXPECT_EQ(gSession->OrganizationId, r.expected);
      // The chosen organisation is also saved as DefaultOrganization.
      EXPECT_EQ(cu(QStringLiteral("DefaultOrganization")), QString::number(r.expected));
    } else {
      EXPECT_TRUE(frm.Deinitialized) << "a cancelled main setting ends the program";
    }
    if (QString::fromLatin1(r.user).contains(QLatin1Char('\''))) EXPECT_TRUE(data.lastWhere.isEmpty());
    // Rows that already ended deinitialized have run their close actions; the others run them
    // here.
    if (!frm.Deinitialized) frm.CloseActions();
  }
}

// Version parts compare as numbers, not as text, so 1.9 is lower than 1.10. An empty version is
// lower than any other. VersionNumber drops leading zeros ("00012" gives 12) and gives 0 for text
// that is not a number.
TEST(StartupHelpers, VersionsCompareNumberByNumber) {
  EXPECT_LT(CompareProgramVersions(QStringLiteral("1.9.000"), QStringLiteral("1.10.000")), 0);
  EXPECT_EQ(CompareProgramVersions(QStringLiteral("1.0.324"), QStringLiteral("1.0.324")), 0);
  EXPECT_GT(CompareProgramVersions(QStringLiteral("1.0.325"), QStringLiteral("1.0.324")), 0);
  EXPECT_LT(CompareProgramVersions(QString(), QStringLiteral("1.0.001")), 0);
  EXPECT_EQ(VersionNumber(QStringLiteral("00012")), 12);
  EXPECT_EQ(VersionNumber(QStringLiteral("x")), 0);
}
