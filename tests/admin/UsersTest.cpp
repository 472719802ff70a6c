// The users window and its dialog.
#include <QComboBox>
#include <QDialog>
#include <QTest>

#include "AdminFixture.h"
#include "TestSupport.h"
#include "core/DBManager.h"
#include "shell/Users.h"
#include "shell/UsersDialog.h"

using namespace admintest;

namespace {

// Test fixture for the users window; each test runs its checks inside the callback given to
// runModal, while the window or dialog is on screen.
class UsersWindow : public Fixture {
 protected:
  TDataGrid* grid() { return frmUsers->Grid(); }
  // Fills the open user dialog and presses OK; true when it closed.
  static bool save(QWidget* d, const QString& name, const QString& password, int mode = -1) {
    type(d, QStringLiteral("edtUserName"), name);
    type(d, QStringLiteral("edtUserPassword"), password);
    // A negative mode leaves the combo box as the dialog set it up; 1 and 2 pick other modes,
    // which Users_CheckPassword later reports as the same numbers.
    if (mode >= 0) child<QComboBox>(d, QStringLiteral("cbUserMode"))->setCurrentIndex(mode);
    click(d, QStringLiteral("btnOK"));
    // A refused save shows a message and keeps the dialog open, so visibility after OK is the only
    // sign of success.
    return !d->isVisible();
  }
};

}  // namespace

TEST_F(UsersWindow, AnAdministratorAddsChangesAndRemovesAUser) {
  const QString name = QStringLiteral("Бухгалтер");
  const QString password = QStringLiteral("пароль-бухгалтера");
  // After each change the reference of the update folder holds the table.
  const QString reference = env->session.UpdateDir + QStringLiteral("TBL_USERS.SQL");
  // Contents before any change, so the check after adding can show that the file was rewritten.
  const QByteArray shipped = qyvtest::readFile(reference);
  // Asks dmDB->Check_UsersMD5 about the reference file; expected true after each add, change and
  // removal.
  auto renewed = [&] { return dmDB->Check_UsersMD5(reference); };
  runModal(frmUsers, [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Пользователи"));
    EXPECT_TRUE(grid()->isColumnHidden(grid()->ColumnOf(QStringLiteral("UserPassword"))));
    EXPECT_EQ(grid()->model()->headerData(grid()->ColumnOf(QStringLiteral("ModeSTR")), Qt::Horizontal).toString(),
              QStringLiteral("Режим"));
    EXPECT_EQ(grid()->Columns()[grid()->SelectedIndex()].FieldName, QStringLiteral("UserName"));

    // Registered before Insert is pressed, so the handler is in place when the add dialog appears.
    whenModal(QStringLiteral("frmUsersDialog"), [&](QWidget* d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Добавление пользователя"));
      EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cbUserMode"))->currentText(), QStringLiteral("Администратор"));
      // Index 1 is the mode the grid then shows as Подготовка отчетов and Users_CheckPassword
      // reports as 1.
      EXPECT_TRUE(save(d, name, password, 1));
    });
    key(grid(), Qt::Key_Insert);
    ASSERT_TRUE(clickRow(grid(), QStringLiteral("UserName"), name));
    // recNo counts rows from 1 and the column list from 0, so row 3 is element 2.
    EXPECT_EQ(column(grid(), QStringLiteral("ModeSTR"))[grid()->DataSet()->recNo() - 1],
              QStringLiteral("Подготовка отчетов"));
    EXPECT_EQ(dmDB->Users_CheckPassword(name, password), 1);
    EXPECT_NE(qyvtest::readFile(reference), shipped);
    EXPECT_TRUE(renewed()) << "after adding";

    // Only the mode changes: the empty password field keeps the password.
    whenModal(QStringLiteral("frmUsersDialog"), [&](QWidget* d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Редактирование пользователя"));
      EXPECT_EQ(text(d, QStringLiteral("edtUserName")), name);
      EXPECT_EQ(text(d, QStringLiteral("edtUserPassword")), QString()) << "no stored password is shown";
      child<QComboBox>(d, QStringLiteral("cbUserMode"))->setCurrentIndex(2);
      click(d, QStringLiteral("btnOK"));
      EXPECT_FALSE(d->isVisible());
    });
    // Return on the selected row opens the same dialog in edit mode, handled by the callback
    // registered just above.
    key(grid(), Qt::Key_Return);
    // The old password still checks and now reports mode 2, the index chosen in the dialog.
    EXPECT_EQ(dmDB->Users_CheckPassword(name, password), 2);
    EXPECT_TRUE(renewed()) << "after a change";
    EXPECT_EQ(grid()->DataSet()->fieldByName(QStringLiteral("USERNAME")).asString(), name) << "back on the row";

    // Keys with a modifier are the grid's own; Delete asks nothing.
    key(grid(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_TRUE(column(grid(), QStringLiteral("UserName")).contains(name));
    key(grid(), Qt::Key_Delete);
    EXPECT_FALSE(column(grid(), QStringLiteral("UserName")).contains(name));
    EXPECT_EQ(takeMessages(), QStringList());
    EXPECT_TRUE(renewed()) << "after removing";

    // The default user cannot be removed.
    ASSERT_TRUE(clickRow(grid(), QStringLiteral("UserName"), QStringLiteral("admin")));
    // Deleting admin through the toolbar is refused with a single message, leaves no other dialog
    // message pending, and the row stays.
    click(w, QStringLiteral("tlbtnDelete"));
    EXPECT_EQ(takeMessages(), QStringList{QStringLiteral("Невозможно удалить пользователя!")});
    EXPECT_EQ(env->dialogs.messages.size(), 0);
    EXPECT_TRUE(column(grid(), QStringLiteral("UserName")).contains(QStringLiteral("admin")));
    click(w, QStringLiteral("tlbtnClose"));
  });
  EXPECT_FALSE(frmUsers->isVisible());
}

TEST_F(UsersWindow, TheDialogRefusesInItsOrderAndStaysOpen) {
  struct Case {
    const char* name;
    const char* password;
    const char* message;  // "" saved
  };
  // The cases follow the order of the dialog's checks, each breaking only the first check it
  // reaches: an empty name is reported even when the password is empty too, and Кассир-главный has
  // 14 characters, so it passes the length check and fails only because the password equals the
  // name.
  const Case adding[] = {
      {"", "", "Не указано имя пользователя!"},
      {"", "1234567890", "Не указано имя пользователя!"},
      {"Кассир", "", "Не указан пароль пользователя!"},
      {"Кассир", "123456789", "Пароль пользователя не может быть менее 10 символов!"},
      {"Кассир-главный", "Кассир-главный", "Пароль пользователя не может совпадать с именем пользователя!"},
      {"admin", "1234567890", "Пользователь с заданным именем уже существует!"},
      {"Кассир", "1234567890", ""},
  };
  for (const Case& c : adding) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.password);
    frmUsersDialog->MakeCreateDialog();
    runModal(frmUsersDialog, [&](QWidget* d) {
      const bool closed = save(d, QString::fromUtf8(c.name), QString::fromUtf8(c.password));
      EXPECT_EQ(closed, *c.message == 0);
    });
    const QStringList shown = takeMessages();
    EXPECT_EQ(shown, *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
    if (*c.message) {
      // ASSERT stops the loop at the first refusal that leaves another message queued after
      // takeMessages.
      ASSERT_EQ(env->dialogs.messages.size(), 0);
    }
  }
  // The saved user was created without picking a mode, and Users_CheckPassword reports 0 for it.
  EXPECT_EQ(dmDB->Users_CheckPassword(QStringLiteral("Кассир"), QStringLiteral("1234567890")), 0);

  // Changing: the empty password is accepted as unchanged, a typed one is checked.
  const qint64 id = dmDB->Users_GetIdByName(QStringLiteral("Кассир")).toLongLong();
  // The last case renames the user in place, so the password 1234567890 saved above must still
  // check under the new name.
  const Case changing[] = {
      {"Кассир", "короткий", "Пароль пользователя не может быть менее 10 символов!"},
      {"admin", "", "Пользователь с заданным именем уже существует!"},
      {"Старший кассир", "", ""},
  };
  for (const Case& c : changing) {
    SCOPED_TRACE(c.name);
    // The dialog is rebuilt for the same id each time, always with the old name Кассир and no
    // password, even after the rename.
    frmUsersDialog->MakeModifyDialog(id, QStringLiteral("Кассир"), QString(), 0);
    runModal(frmUsersDialog, [&](QWidget* d) {
      EXPECT_EQ(save(d, QString::fromUtf8(c.name), QString::fromUtf8(c.password)), *c.message == 0);
    });
    EXPECT_EQ(takeMessages(), *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
  }
  EXPECT_EQ(dmDB->Users_CheckPassword(QStringLiteral("Старший кассир"), QStringLiteral("1234567890")), 0);

  // Id 1 with the name admin is the default user; renaming it is refused with its own message.
  frmUsersDialog->MakeModifyDialog(1, QStringLiteral("admin"), QString(), 0);
  runModal(frmUsersDialog, [&](QWidget* d) { save(d, QStringLiteral("root"), QString()); });
  EXPECT_EQ(takeMessages(), QStringList{QStringLiteral("Невозможно переименовать пользователя по умолчнанию!")});
}

TEST_F(UsersWindow, EnterMovesOnAndNeverPressesOK) {
  frmUsersDialog->MakeCreateDialog();
  runModal(frmUsersDialog, [&](QWidget* d) {
    // The dialog must be the active window before its line edit can report having focus.
    QApplication::setActiveWindow(d);
    auto* name = child<QLineEdit>(d, QStringLiteral("edtUserName"));
    // Waits up to 30 seconds for the dialog to put focus on the name field by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, 30000)) << "the name has the focus";
    typeKeys(name, QStringLiteral("Кассир"));
    key(name, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(d, QStringLiteral("edtUserPassword")));
    // Return on OK does not press it: the password is still empty, so a press would have shown the
    // empty-password message, and none appears.
    key(child<QWidget>(d, QStringLiteral("btnOK")), Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(takeMessages(), QStringList());
    // Escape closes the dialog without saving, which the lookup after runModal confirms: an
    // unknown name gives an empty id.
    key(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_EQ(dmDB->Users_GetIdByName(QStringLiteral("Кассир")), QString());
}
