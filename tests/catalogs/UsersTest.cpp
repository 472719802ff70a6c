// Users and their stored passwords.
#include <gtest/gtest.h>

#include "CatalogDb.h"
#include "QtPrinters.h"

namespace {

class Users : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so every Users test shares one open database. If opening fails,
  // the setup error text is printed with the failed assertion.
  static void SetUpTestSuite() { ASSERT_TRUE(catalogtest::OpenSuiteDatabase()) << catalogtest::LastSetupError().toStdString(); }
  static void TearDownTestSuite() { catalogtest::CloseSuiteDatabase(); }
  // Walks the dataset that dmDB has linked, from the first row to the end, and collects one column
  // as strings in row order. An inactive dataset gives an empty list. Each call leaves the cursor
  // at the end, and two calls over the same open dataset give lists whose indexes match row for
  // row.
  static QStringList column(const QString& name) {
    QStringList out;
    qyv::fb::Dataset& d = *dmDB->LinkedDataSet();
    if (!d.active()) return out;
    for (d.first(); !d.eof(); d.next()) out << d.fieldByName(name).asString();
    return out;
  }
};

TEST_F(Users, PasswordsAreHashedAndChecked) {
  const QString name = QStringLiteral("Бухгалтер");
  const qint64 id = dmDB->Users_Add(name, name, 1);  // password equal to the name
  ASSERT_GT(id, 0) << dmDB->GetLastError().toStdString();
  // A second user with the same name is refused with -1, whatever its password and mode, and the
  // duplicate message is left as the last error.
  EXPECT_EQ(dmDB->Users_Add(name, QStringLiteral("другой пароль"), 2), -1);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Пользователь с заданным именем уже существует!"));

  const QString stored =
      dmDB->ExecCommand(QString(), QStringLiteral("SELECT USERPASSWORD FROM USERS WHERE ID = :ID"), {{"ID", id}})
          .toString();
  // The stored value must carry the pbkdf2_sha256$ prefix and must not hold the name in readable
  // form, since here the name is also the password.
  EXPECT_TRUE(stored.startsWith(QLatin1String("pbkdf2_sha256$"))) << stored.toStdString();
  EXPECT_FALSE(stored.contains(name));

  struct Check {
    const char* user;
    const char* password;
    int mode;
  };
  EXPECT_EQ(dmDB->Users_CheckPassword(name, name), 1);  // the name as the password, as start-up tries
  // A change of case, an empty password, a trailing space and an unknown user all give -1 and the
  // same message, so the answer does not tell a wrong password from a missing user.
  for (const Check& c : {Check{"Бухгалтер", "бухгалтер", -1}, Check{"Бухгалтер", "", -1},
                         Check{"Бухгалтер", "Бухгалтер ", -1}, Check{"Никто", "Никто", -1}}) {
    // Cleared first so that the message checked below can only come from this call.
    dmDB->SetLastError(QString());
    EXPECT_EQ(dmDB->Users_CheckPassword(QString::fromUtf8(c.user), QString::fromUtf8(c.password)), c.mode)
        << c.user << "/" << c.password;
    EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Неверное имя пользователя или пароль!"));
  }

  // A new password replaces the old; an empty one keeps what is stored.
  ASSERT_GE(dmDB->Users_Mod(id, name, QStringLiteral("Новый пароль 1"), 2), 0);
  // After the change the old password fails and the new one returns the new mode 2. Changing again
  // with an empty password keeps the hash but takes mode 1.
  EXPECT_EQ(dmDB->Users_CheckPassword(name, name), -1);
  EXPECT_EQ(dmDB->Users_CheckPassword(name, QStringLiteral("Новый пароль 1")), 2);
  ASSERT_GE(dmDB->Users_Mod(id, name, QString(), 1), 0);
  EXPECT_EQ(dmDB->Users_CheckPassword(name, QStringLiteral("Новый пароль 1")), 1);
  // The hash written by the password change differs from the one stored at creation.
  EXPECT_NE(dmDB->ExecCommand(QString(), QStringLiteral("SELECT USERPASSWORD FROM USERS WHERE ID = :ID"), {{"ID", id}})
                .toString(),
            stored);

  EXPECT_EQ(dmDB->Users_GetNameById(id), name);
  // The id comes back as text. An unknown name gives an empty string, and an unknown id gives mode
  // -1.
  EXPECT_EQ(dmDB->Users_GetIdByName(name), QString::number(id));
  EXPECT_EQ(dmDB->Users_GetIdByName(QStringLiteral("Никто")), QString());
  EXPECT_EQ(dmDB->Users_GetModeById(id), 1);
  EXPECT_EQ(dmDB->Users_GetModeById(987654), -1);

  // The list shows no stored password.
  dmDB->Users_GetAll();
  const QStringList names = column(QStringLiteral("USERNAME"));
  const int row = names.indexOf(name);
  ASSERT_GE(row, 0);
  // Joining the column over all rows gives an empty string only when every row's USERPASSWORD
  // reads as empty.
  EXPECT_EQ(column(QStringLiteral("USERPASSWORD")).join(QString()), QString());
  // Mode 1 is listed as this text, on the same row as the name found above.
  EXPECT_EQ(column(QStringLiteral("MODESTR"))[row], QStringLiteral("Подготовка отчетов"));

  // The default user (the first one) keeps its name.
  const qint64 first = dmDB->ExecCommand(qint64(-1), QStringLiteral("SELECT MIN(ID) FROM USERS")).toInt64();
  // The lowest ID counts as the default user. Renaming it gives -2, while a rename or removal
  // refused for another reason gives -1.
  const QString firstName = dmDB->Users_GetNameById(first);
  EXPECT_EQ(dmDB->Users_Mod(first, firstName + QStringLiteral("2"), QString(), 0), -2);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Невозможно переименовать пользователя по умолчнанию!"));
  EXPECT_EQ(dmDB->Users_Mod(id, firstName, QString(), 1), -1);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Пользователь с заданным именем уже существует!"));
  EXPECT_EQ(dmDB->Users_Rem(first), -1);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Невозможно удалить пользователя!"));
  // Removing an ordinary user returns 0, after which its last password no longer checks.
  EXPECT_EQ(dmDB->Users_Rem(id), 0);
  EXPECT_EQ(dmDB->Users_CheckPassword(name, QStringLiteral("Новый пароль 1")), -1);
}

}  // namespace
