// The login, main setting, splash and settings windows, and the two boxes.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QMdiArea>

#include "ModalSteps.h"
#include "ShellFixture.h"
#include "core/Hstcbo.h"
#include "core/NoDropDown.h"
#include "platform/SettingsStore.h"
#include "shell/Auth.h"
#include "shell/DBDialog.h"
#include "shell/MainWindow.h"
#include "shell/MainSetting.h"
#include "shell/Others.h"
#include "shell/Splash.h"

namespace {

// The settings key that holds the login history. The helpers and tests below read and write it,
// and the login window's name box also uses it.
const QString kHistoryKey = QStringLiteral("Software\\QYV\\History_Logon");

// Collects every entry text of the box in order, so that whole lists can be compared at once.
QStringList items(QComboBox* b) {
  QStringList out;
  for (int i = 0; i < b->count(); ++i) out << b->itemText(i);
  return out;
}

// Every value of the key, in order, checked to be named H0, H1, ...
QStringList storedHistory() {
  QStringList out;
  const QStringList names = qyv::SettingsStore::valueNames(qyv::SettingsHive::User, kHistoryKey);
  for (int i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i], QStringLiteral("H%1").arg(i));
    // Each value is read back under the name just checked, so the list keeps the stored order.
    out << qyv::SettingsStore::read(qyv::SettingsHive::User, kHistoryKey, names[i]);
  }
  return out;
}

class Windows : public ShellFixture {};

}  // namespace

TEST_F(Windows, HistoryKeepsNineMostRecentFirst) {
  THistoryComboBox box;
  box.SetKey(kHistoryKey);
  box.ReadRegistry();
  EXPECT_EQ(box.count(), 0);
  // Each write puts the current text first, so after "Petrov" and then "Ivanov" the order is
  // Ivanov, Petrov.
  for (const char* n : {"Petrov", "Ivanov"}) {
    box.setEditText(QString::fromLatin1(n));
    box.WriteRegistry();
  }
  EXPECT_EQ(storedHistory(), (QStringList{"Ivanov", "Petrov"}));
  // Names are matched with case, so "IVANOV" becomes a new entry in front (IVANOV, Ivanov,
  // Petrov). Writing "Ivanov" again moves the existing entry to the front instead of adding a
  // second one.
  box.setEditText(QStringLiteral("IVANOV"));
  box.WriteRegistry();
  box.setEditText(QStringLiteral("Ivanov"));
  box.WriteRegistry();
  EXPECT_EQ(storedHistory(), (QStringList{"Ivanov", "IVANOV", "Petrov"}));
  // Eight more names make eleven entries, and only nine are kept. The newest u8 comes first, and
  // IVANOV and Petrov fall off the end.
  for (int i = 1; i <= 8; ++i) {
    box.setEditText(QStringLiteral("u%1").arg(i));
    box.WriteRegistry();
  }
  const QStringList nine{"u8", "u7", "u6", "u5", "u4", "u3", "u2", "u1", "Ivanov"};
  EXPECT_EQ(storedHistory(), nine);
  // An empty text leaves the list as it is (the key is still rewritten).
  box.setEditText(QString());
  box.WriteRegistry();
  EXPECT_EQ(storedHistory(), nine);
  // A new box reading the same key gets the nine entries back in the same order.
  THistoryComboBox again;
  again.SetKey(kHistoryKey);
  again.ReadRegistry();
  EXPECT_EQ(items(&again), nine);
  // Reading stops at the first gap.
  qyv::SettingsStore::replaceKey(qyv::SettingsHive::User, kHistoryKey,
                                 {{QStringLiteral("H0"), QStringLiteral("a")}, {QStringLiteral("H2"), QStringLiteral("c")}});
  // Only H0 and H2 exist, so reading stops at the missing H1 and only "a" is loaded.
  again.ReadRegistry();
  EXPECT_EQ(items(&again), QStringList{"a"});
  // Without a key nothing is read or written.
  THistoryComboBox none;
  none.setEditText(QStringLiteral("x"));
  none.WriteRegistry();
  // H2 still holds "c", which shows that the box without a key wrote nothing.
  EXPECT_EQ(qyv::SettingsStore::read(qyv::SettingsHive::User, kHistoryKey, QStringLiteral("H2")), QStringLiteral("c"));
}

TEST_F(Windows, LoginChecksRemembersAndKeepsAdministratorsOutOfTheHistory) {
  makeSession();
  struct Row {
    const char* name;
    const char* psw;
    bool remember;
    const char* error;  // "" accepted
  } rows[] = {
      {"", "x", false, "Не указано имя пользователя!"},
      {"ivanov", "", false, "Не указан пароль пользователя!"},
      {"ivanov", "wrong", false, "Неверное имя пользователя или пароль!"},
      {"admin", "secret-admin", true, ""},
      {"ivanov", "ivanov", true, ""},
      {"ivanov", "ivanov", false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + "/" + r.psw);
    qyv::ScriptedDialogService d;
    TfrmAuth frm;
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("Вход в систему"));
    auto* login = frm.findChild<THistoryComboBox*>(QStringLiteral("edtLogin"));
    auto* psw = frm.findChild<QLineEdit*>(QStringLiteral("edtPassword"));
    auto* def = frm.findChild<QCheckBox*>(QStringLiteral("cbUseDefault"));
    ASSERT_TRUE(login && psw && def);
    EXPECT_FALSE(def->isChecked());
    EXPECT_EQ(psw->echoMode(), QLineEdit::Password);
    login->setEditText(QString::fromLatin1(r.name));
    psw->setText(QString::fromLatin1(r.psw));
    def->setChecked(r.remember);
    // OK is pressed by calling the handler directly. The window is never shown, and only its
    // result and the stored values are checked.
    frm.btnOKClick();
    if (*r.error) {
      ASSERT_EQ(d.messages.size(), 1);
      EXPECT_EQ(d.messages[0].text, QString::fromUtf8(r.error));
      EXPECT_EQ(d.messages[0].caption, QStringLiteral("Ошибка"));
      // A refused login leaves the dialog without an Accepted result, so the window stays open for
      // another try.
      EXPECT_NE(frm.result(), int(QDialog::Accepted));
      EXPECT_EQ(login->currentText(), QString::fromLatin1(r.name)) << "the typed text stays";
      continue;
    }
    EXPECT_EQ(frm.result(), int(QDialog::Accepted));
    EXPECT_EQ(gSession->User, QString::fromLatin1(r.name));
    EXPECT_EQ(gSession->Password, QString::fromLatin1(r.psw));
    EXPECT_EQ(gSession->SubMode, 255);
    // The session's user id must equal the id the fixture's data gives for that name.
    const QString id = data.Users_GetIdByName(gSession->User);
    EXPECT_EQ(gSession->UserId, id.toLongLong());
    // "Remember" stores the user's id, and leaving it unticked stores "-1".
    EXPECT_EQ(cu(QStringLiteral("DefaultUser")), r.remember ? id : QStringLiteral("-1"));
    const QString stored = cu(QStringLiteral("DefaultPsw"));
    // A password is stored only when "remember" is ticked and the password differs from the name.
    // The stored form is not the plain text, yet ReadProtected with true gives the plain text
    // back. For ivanov/ivanov the stored value stays empty.
    if (r.remember && QString::fromLatin1(r.psw) != QString::fromLatin1(r.name)) {
      EXPECT_FALSE(stored.isEmpty());
      EXPECT_NE(stored, QString::fromLatin1(r.psw));
      EXPECT_EQ(TAppControl::ReadProtected(QStringLiteral("DefaultPsw"), true), QString::fromLatin1(r.psw));
    } else {
      EXPECT_EQ(stored, QString());
    }
  }
  // Across all rows the history holds "ivanov" once. The accepted and remembered admin is left
  // out, and so is the empty name.
  EXPECT_EQ(storedHistory(), QStringList{"ivanov"}) << "the administrator is not remembered";
}

TEST_F(Windows, ShiftDeleteInTheOpenListForgetsOneName) {
  makeSession();
  qyv::SettingsStore::replaceKey(qyv::SettingsHive::User, kHistoryKey,
                                 {{QStringLiteral("H0"), QStringLiteral("a")}, {QStringLiteral("H1"), QStringLiteral("b")}});
  TfrmAuth frm;
  auto* login = frm.findChild<THistoryComboBox*>(QStringLiteral("edtLogin"));
  ASSERT_EQ(items(login), (QStringList{"a", "b"}));
  QAbstractItemView* view = login->view();
  // Selects the second row ("b") in the list view, which is where the key events are sent.
  view->setCurrentIndex(view->model()->index(1, 0));
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &del);
  EXPECT_EQ(items(login), (QStringList{"a", "b"}));
  // Only Shift+Delete removes the selected name. The plain Delete before it changed nothing.
  QKeyEvent sdel(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
  QCoreApplication::sendEvent(view, &sdel);
  EXPECT_EQ(items(login), QStringList{"a"});
}

TEST_F(Windows, LoginKeyboardEnterMovesOnAndPressesTheFocusedOkEscapeCancels) {
  makeSession();
  // keys: typed into the focused control; "\n" is Enter, " " toggles the check box.
  struct Row {
    const char* keys;
    Qt::Key last;
    int result;             // QDialog result, -1 still open
    const char* user;       // session user afterwards
    const char* message;    // "" none
    const char* focus;      // objectName of the focus before the last key
  } rows[] = {
      {"ivanov\nivanov\n\n", Qt::Key_Return, QDialog::Accepted, "ivanov", "", "btnOK"},
      {"ivanov\nivanov\n \n", Qt::Key_Enter, QDialog::Accepted, "ivanov", "", "btnOK"},
      {"ivanov\nivanov", Qt::Key_Return, -1, "---", "", "edtPassword"},
      {"ivanov\nivanov\n", Qt::Key_Return, -1, "---", "", "cbUseDefault"},
      {"ivanov\n\n\n", Qt::Key_Return, -1, "---", "Не указан пароль пользователя!", "btnOK"},
      {"ivanov\nwrong\n\n", Qt::Key_Return, -1, "---", "Неверное имя пользователя или пароль!", "btnOK"},
      {"ivanov\nivanov", Qt::Key_Escape, QDialog::Rejected, "---", "", "edtPassword"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(QString::fromLatin1(r.keys).replace('\n', "<enter>").toStdString());
    // "---" shows that no login took place. Clearing DefaultUser makes each row's check start from
    // nothing.
    gSession->User = QStringLiteral("---");
    setCU(QStringLiteral("DefaultUser"), QString());
    qyv::ScriptedDialogService d;
    TfrmAuth frm;
    frm.show();
    QApplication::setActiveWindow(&frm);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
    auto* login = frm.findChild<THistoryComboBox*>(QStringLiteral("edtLogin"));
    auto* def = frm.findChild<QCheckBox*>(QStringLiteral("cbUseDefault"));
    ASSERT_TRUE(login && def);
    EXPECT_TRUE(login->hasFocus() || login->isAncestorOf(QApplication::focusWidget())) << "the name box first";
    for (char c : std::string(r.keys)) {
      QWidget* w = QApplication::focusWidget();
      ASSERT_TRUE(w);
      if (c == '\n')
        QTest::keyClick(w, Qt::Key_Return);
      else if (c == ' ')
        QTest::keyClick(w, Qt::Key_Space);
      else
        QTest::keyClick(w, c);
    }
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    // the name box's line edit counts as the name box
    const QWidget* named = qobject_cast<QComboBox*>(focus->parentWidget()) ? focus->parentWidget() : focus;
    EXPECT_EQ(named->objectName(), QString::fromLatin1(r.focus));
    QTest::keyClick(focus, r.last);
    // A window that is still visible counts as -1, otherwise its dialog result is used.
    EXPECT_EQ(frm.isVisible() ? -1 : frm.result(), r.result);
    EXPECT_EQ(gSession->User, QString::fromLatin1(r.user));
    ASSERT_EQ(d.messages.size(), *r.message ? 1 : 0);
    if (*r.message) {
      EXPECT_EQ(d.messages[0].text, QString::fromUtf8(r.message));
    }
    if (r.result == QDialog::Accepted) {
      const bool ticked = QString::fromLatin1(r.keys).contains(' ');
      EXPECT_EQ(def->isChecked(), ticked);
      // A ticked box stores ivanov's id, which is "2" in the fixture's data; otherwise "-1" is
      // stored.
      EXPECT_EQ(cu(QStringLiteral("DefaultUser")), ticked ? QStringLiteral("2") : QStringLiteral("-1"));
    }
  }
}

TEST_F(Windows, LoginEnterOnAFocusedButtonPressesThatButton) {
  makeSession();
  gSession->User = QStringLiteral("---");
  qyv::ScriptedDialogService d;
  TfrmAuth frm;
  frm.show();
  QApplication::setActiveWindow(&frm);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ivanov"));
  auto* cancel = frm.findChild<QPushButton*>(QStringLiteral("btnCancel"));
  ASSERT_TRUE(cancel);
  cancel->setFocus();
  // Enter on a focused Cancel presses Cancel. It neither moves on nor accepts, so the session user
  // stays "---".
  QTest::keyClick(cancel, Qt::Key_Return);
  EXPECT_FALSE(frm.isVisible());
  EXPECT_EQ(frm.result(), int(QDialog::Rejected));
  EXPECT_EQ(gSession->User, QStringLiteral("---"));
}

TEST_F(Windows, MainSettingYearBoundsAndWrites) {
  makeSession();
  data.orgs = {{7, QStringLiteral("0101000000000000"), QStringLiteral("Школа"), QString()},
               {8, QStringLiteral("0101000000000001"), QStringLiteral("Филиал"), QString()}};
  // With no institution or report set chosen, the first institution (id 7) is selected. Month "09"
  // selects index 8 of the twelve entries.
  gSession->OrganizationId = -1;
  gSession->ReportSetId = -1;
  gSession->MonthStr = QStringLiteral("09");
  struct Row {
    const char* year;
    bool ok;
  } rows[] = {{"1999", false}, {"2000", true}, {"3000", true}, {"3001", false}, {"", false}, {"0", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.year);
    qyv::ScriptedDialogService d;
    // Set to "3" before each row. A refused year leaves it as is, and an accepted one clears it,
    // so it shows whether anything was written.
    setCU(QStringLiteral("Input_LastReport"), QStringLiteral("3"));
    TfrmMainSetting frm;
    frm.show();
    auto* year = frm.findChild<QLineEdit*>(QStringLiteral("edtDefaultYear"));
    auto* org = frm.findChild<TNoDropDownBox*>(QStringLiteral("cbDefaultOrganization"));
    auto* month = frm.findChild<QComboBox*>(QStringLiteral("cbDefaultMonth"));
    ASSERT_TRUE(year && org && month);
    EXPECT_EQ(org->currentIndex(), 0) << "no institution yet: the first one";
    EXPECT_EQ(month->count(), 12);
    EXPECT_EQ(month->currentIndex(), 8);
    year->setText(QString::fromLatin1(r.year));
    frm.btnMainSettingOKClick();
    if (!r.ok) {
      ASSERT_EQ(d.messages.size(), 1);
      EXPECT_EQ(d.messages[0].text, QStringLiteral("Неверно введен год"));
      EXPECT_NE(frm.result(), int(QDialog::Accepted));
      EXPECT_EQ(cu(QStringLiteral("Input_LastReport")), QStringLiteral("3")) << "nothing written";
      continue;
    }
    EXPECT_EQ(frm.result(), int(QDialog::Accepted));
    EXPECT_EQ(cu(QStringLiteral("DefaultYear")), QString::fromLatin1(r.year));
    EXPECT_EQ(cu(QStringLiteral("DefaultMonth")), QStringLiteral("09"));
    EXPECT_EQ(cu(QStringLiteral("DefaultOrganization")), QStringLiteral("7"));
    // The data holds no report sets, so "-1" is stored.
    EXPECT_EQ(cu(QStringLiteral("DefaultReportSet")), QStringLiteral("-1")) << "no report set at all";
    EXPECT_EQ(cu(QStringLiteral("Input_LastReport")), QString());
  }
}

TEST_F(Windows, MainSettingPickerAndInstitutionFilter) {
  makeSession();
  data.orgs = {{7, QStringLiteral("0101000000000000"), QStringLiteral("Школа"), QString()},
               {8, QStringLiteral("0101000000000001"), QStringLiteral("Филиал"), QString()},
               {9, QStringLiteral("0202000000000000"), QStringLiteral("Чужое"), QString()}};
  data.sets = {{3, QStringLiteral("Годовая")}, {4, QStringLiteral("Квартальная")}};
  // The user name is an institution code. The list shows only the two institutions the data
  // matches to it, and the filter passed is "LEVEL:" followed by that code.
  gSession->User = QStringLiteral("0101000000000000");
  gSession->OrganizationId = 7;
  gSession->ReportSetId = 4;
  gSession->YearStr = QStringLiteral("2024");
  gSession->MonthStr = QStringLiteral("12");
  {
    TfrmMainSetting frm;
    frm.show();
    auto* org = frm.findChild<TNoDropDownBox*>(QStringLiteral("cbDefaultOrganization"));
    auto* sets = frm.findChild<QComboBox*>(QStringLiteral("cbDefaultReportSet"));
    EXPECT_EQ(items(org), (QStringList{QStringLiteral("Школа"), QStringLiteral("Филиал")}));
    // Report set id 4 is the second entry, so index 1 is selected.
    EXPECT_EQ(sets->currentIndex(), 1);
    // A click opens the picker instead of the list. The picker receives the current id 7, and its
    // answer 8 selects "Филиал" at index 1.
    data.pickAnswer = 8;
    QTest::mouseClick(org, Qt::LeftButton);
    EXPECT_EQ(data.picks, 1);
    EXPECT_EQ(data.pickCurrent, 7);
    EXPECT_EQ(data.lastWhere, QStringLiteral("LEVEL:0101000000000000"));
    EXPECT_EQ(org->currentIndex(), 1);
    data.pickAnswer = -1;  // cancelled: the choice stays
    QTest::keyClick(org, Qt::Key_F4);
    EXPECT_EQ(data.picks, 2);
    EXPECT_EQ(org->currentIndex(), 1);
    frm.btnMainSettingOKClick();
    EXPECT_EQ(cu(QStringLiteral("DefaultOrganization")), QStringLiteral("8"));
    EXPECT_EQ(cu(QStringLiteral("DefaultReportSet")), QStringLiteral("4"));
    EXPECT_EQ(cu(QStringLiteral("DefaultMonth")), QStringLiteral("12"));
  }
  // With this flag set there is no filter ("1=1"), and all three institutions are listed.
  gSession->NoLoginAsUchr = true;
  {
    TfrmMainSetting frm;
    frm.show();
    EXPECT_EQ(frm.findChild<TNoDropDownBox*>(QStringLiteral("cbDefaultOrganization"))->count(), 3);
    EXPECT_EQ(data.lastWhere, QStringLiteral("1=1"));
  }
  // One institution: the picker does not open.
  data.orgs.resize(1);
  gSession->NoLoginAsUchr = false;
  TfrmMainSetting one;
  one.show();
  one.cbDefaultOrganizationDropDown();
  EXPECT_EQ(data.picks, 2);
  // A remembered institution not in the list and nothing chosen is refused.
  gSession->OrganizationId = 99;
  qyv::ScriptedDialogService d;
  TfrmMainSetting missing;
  missing.show();
  missing.btnMainSettingOKClick();
  ASSERT_EQ(d.messages.size(), 1);
  EXPECT_EQ(d.messages[0].caption, QStringLiteral("Ошибка"));
  EXPECT_NE(missing.result(), int(QDialog::Accepted));
}

TEST(NoDropDownBox, OwnListNeverOpensAndArrowsDoNotChoose) {
  TNoDropDownBox box;
  box.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  box.setCurrentIndex(1);
  box.show();
  QSignalSpy spy(&box, &TNoDropDownBox::dropDown);
  // F4, Alt+Down, a click, a double click and showPopup together emit dropDown five times. The
  // box's own list never appears.
  QTest::keyClick(&box, Qt::Key_F4);
  QTest::keyClick(&box, Qt::Key_Down, Qt::AltModifier);
  QTest::mouseClick(&box, Qt::LeftButton);
  QTest::mouseDClick(&box, Qt::LeftButton);
  box.showPopup();
  EXPECT_EQ(spy.count(), 5);
  EXPECT_FALSE(box.view()->isVisible());
  // The arrow keys neither move the selection nor emit dropDown.
  for (Qt::Key k : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}) QTest::keyClick(&box, k);
  EXPECT_EQ(box.currentIndex(), 1);
  EXPECT_EQ(spy.count(), 5);
}

TEST_F(Windows, SplashAndAbout) {
  // The version is built from the three numbers, with the third padded to three digits: 847 gives
  // "847" and 5 gives "005".
  EXPECT_EQ(SplashVersionText(dir + QStringLiteral("/"), 1, 0, 847), QStringLiteral("1.0.847"));
  EXPECT_EQ(SplashVersionText(dir + QStringLiteral("/"), 1, 2, 5), QStringLiteral("1.2.005"));
  // A PRGVERSION file in the folder takes precedence over the numbers, and only its first line
  // "1.0.324" is used.
  qyvtest::writeFile(dir + QStringLiteral("/PRGVERSION"), "1.0.324\r\n\r\n1.0.001\r\n");
  EXPECT_EQ(SplashVersionText(dir + QStringLiteral("/"), 1, 0, 847), QStringLiteral("1.0.324"));

  data.connected = true;
  data.dbVersion = QStringLiteral("00001");
  TfrmSplash about;
  about.show();
  EXPECT_EQ(about.windowTitle(), QStringLiteral("О программе"));
  EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("lblVersion"))->text(), QStringLiteral("версия программы 1.0.324"));
  EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("lblDBVersion"))->text(),
            QStringLiteral("версия базы данных 00001 e"));
  // The about window has a one-second timer that is not running, and Escape closes it.
  EXPECT_EQ(about.Timer()->interval(), 1000);
  EXPECT_FALSE(about.Timer()->isActive());
  QTest::keyClick(&about, Qt::Key_Escape);
  EXPECT_FALSE(about.isVisible());

  TfrmSplash splash;
  // Splash() shows the window on top with its timer running and without the OK button or the
  // database version. Escape is ignored, and the window closes on its own within three seconds.
  splash.Splash();
  EXPECT_TRUE(splash.isVisible());
  EXPECT_TRUE(splash.Timer()->isActive());
  EXPECT_FALSE(splash.findChild<QPushButton*>(QStringLiteral("btnOK"))->isVisible());
  EXPECT_FALSE(splash.findChild<QLabel*>(QStringLiteral("lblDBVersion"))->isVisible());
  EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
  QTest::keyClick(&splash, Qt::Key_Escape);
  EXPECT_TRUE(splash.isVisible()) << "Escape does nothing on the splash";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !splash.isVisible(); }, 3000));

  // A greeting picture keeps the splash 5 seconds and covers it.
  QPixmap pm(40, 30);
  pm.fill(Qt::red);
  // The picture is saved before the window is built, because its timer already has the 5000
  // interval right after construction.
  ASSERT_TRUE(pm.save(dir + QStringLiteral("/qyv_greeting.png")));
  TfrmSplash greet;
  EXPECT_EQ(greet.Timer()->interval(), 5000);
  greet.Splash();
  EXPECT_TRUE(greet.findChild<QLabel*>(QStringLiteral("imgGreeting"))->isVisible());
}

// Confirming a new database path in the settings window: the default path is
// the absence of "Base", a local path written with "\" means "/", and the
// next start opens what was saved.
TEST_F(Windows, SavingTheDatabasePath) {
  struct Row {
    const char* stored;  // "Base" before (nullptr: none)
    const char* typed;
    const char* saved;   // "Base" afterwards (nullptr: none)
    const char* opened;  // the next start's path
  } rows[] = {
      {nullptr, ".\\qyv.fdb", nullptr, "./qyv.fdb"},
      {nullptr, "qyv.fdb", nullptr, "./qyv.fdb"},
      {"/old/q.fdb", ".\\QYV.FDB", nullptr, "./qyv.fdb"},
      {"/old/q.fdb", "./qyv.fdb", nullptr, "./qyv.fdb"},
      {nullptr, "data\\base\\q.fdb", "data/base/q.fdb", "data/base/q.fdb"},
      {nullptr, "/srv/q.fdb", "/srv/q.fdb", "/srv/q.fdb"},
      {nullptr, "dbhost:C:\\Data\\q.fdb", "dbhost:C:\\Data\\q.fdb", "dbhost:C:\\Data\\q.fdb"},
  };
  const QString base = QStringLiteral("Base");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    // Each row starts from a fresh folder and store, so a "Base" saved by an earlier row cannot
    // carry over.
    TearDown();
    SetUp();
    makeSession();
    if (r.stored) WriteRegLM(RegKeyRoot, base, QString::fromLatin1(r.stored));
    // The current path differs from every typed one, so each confirmation counts as a new path.
    gSession->DBPath = QStringLiteral("/old/q.fdb");
    qyv::ScriptedDialogService d;
    // The one message shown is answered with dbOk.
    d.answer(qyv::dbOk);
    TfrmMain frm;
    TfrmOthers settings;
    settings.FOnlyDBSettings = true;
    ModalSteps steps;
    steps.then(QStringLiteral("frmOthers"), [&](QWidget* w) {
      EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("gbDB"))->isVisible());
      w->findChild<QLineEdit*>(QStringLiteral("edtDBPath"))->setText(QString::fromLatin1(r.typed));
      w->findChild<QPushButton*>(QStringLiteral("btnOthersOK"))->click();
    });
    // The main window exists before the settings window, so ending the program can be seen as its
    // Deinitialized flag.
    EXPECT_EQ(settings.exec(), int(QDialog::Rejected)) << "a new path ends the program";
    EXPECT_TRUE(frm.Deinitialized);
    ASSERT_EQ(d.messages.size(), 1);
    // Forms of the default path (with "\" or "/", and in any case) remove "Base". Other local
    // paths are stored with "/", and a path with a host is stored as typed.
    EXPECT_EQ(qyv::SettingsStore::contains(qyv::SettingsHive::Machine, RegKeyRoot, base), r.saved != nullptr);
    if (r.saved) EXPECT_EQ(ReadRegLM(RegKeyRoot, base), QString::fromLatin1(r.saved));
    makeSession();
    // A fresh session loads the saved setting. When "Base" is absent, the path read is
    // "./qyv.fdb".
    TAppControl().LoadDBConfig();
    EXPECT_EQ(gSession->DBPath, QString::fromLatin1(r.opened));
  }
}

TEST_F(Windows, MainWindowKeepsItsClientSizeAndShowsWholeCaptions) {
  makeSession();
  gSession->User = QStringLiteral("admin");
  gSession->Mode = 0;
  gSession->Organization = QString(60, QChar(0x0416));
  gSession->ReportSet = QString(60, QChar(0x0416));
  gSession->MonthStr = QStringLiteral("09");
  gSession->YearStr = QStringLiteral("2026");
  TfrmMain frm;
  // Marks the window as initialized so that showing it runs no start-up.
  frm.Initialized = true;  // no start-up: only the window
  frm.show();
  frm.ApplyUserMode();
  QCoreApplication::processEvents();
  // Sixty-character organization and report set names in the status texts leave the client area
  // 1008 wide.
  EXPECT_EQ(frm.MdiArea()->width(), 1008) << "long status texts do not widen the window";
  for (const char* name : {"tlbtnMainSetting", "tlbtnExit"}) {
    auto* b = frm.findChild<QToolButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(b);
    // Each tool button must be at least as wide as its caption's width in its own font, and at
    // least 111.
    EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << name << ": caption not cut";
    EXPECT_GE(b->width(), 111);
  }
  // Runs the close actions, which the window would otherwise run when it closes.
  frm.CloseActions();
}
