// Data methods of the users table.
#include "core/DBManager.h"
#include "core/UpdInst.h"

// Used for both an unknown user and a wrong password, so the caller cannot tell the two apart.
const QString TdmDB::WrongLoginText = QStringLiteral("Неверное имя пользователя или пароль!");

namespace {
const char* const kUserExists = "Пользователь с заданным именем уже существует!";
}  // namespace

// MODESTR names modes 0 to 2 only; any other MODE value yields NULL in that column.
qyv::fb::DataSource* TdmDB::Users_GetAll() {
  // The stored hashes stay in the database: the column is kept for the list's
  // layout but carries no password.
  return ExecBrowse(QStringLiteral(
      "SELECT ID, USERNAME, CAST('' AS VARCHAR(1024)) AS USERPASSWORD, MODE, "
      "CASE MODE WHEN 0 THEN 'Администратор' WHEN 1 THEN 'Подготовка отчетов' "
      "WHEN 2 THEN 'Прием отчетов' END AS MODESTR FROM USERS"));
}

// Returns the user's mode (0 or more) or -1. The mode comes from the procedure's first column and
// the stored hash from its STOREDPASSWORD column. The password is checked here, not in the
// database.
int TdmDB::Users_CheckPassword(const QString& UserName, const QString& UserPassword) {
  QString stored;
  const qyv::Variant mode = ExecCommandRead(
      qyv::Variant(), QStringLiteral("EXECUTE PROCEDURE USERS_CHECK(:USERNAME)"), {{"USERNAME", UserName}},
      [&stored](qyv::fb::Query& q) {
        stored = q.fieldByName(QStringLiteral("STOREDPASSWORD")).toString();
        return q.field(0);
      });
  // An empty Variant is the fallback, which means the statement itself failed.
  if (mode.isEmpty()) return -1;  // the statement failed; its message is kept
  const int m = mode.toInt();
  // A negative mode and a failed hash check both end in WrongLoginText.
  if (m < 0 || !UserPasswords::Verify(UserPassword, stored)) {
    SetLastError(WrongLoginText);
    return -1;
  }
  return m;
}

qint64 TdmDB::Users_Add(const QString& UserName, const QString& UserPassword, int Mode) {
  // An empty hash means the password could not be hashed, so nothing is sent to the database.
  const QString hash = UserPasswords::Hash(UserPassword);
  if (hash.isEmpty()) {
    SetLastError(QStringLiteral("Не удалось получить случайные данные для хранения пароля!"));
    return -1;
  }
  // A result of -1 is shown as the "user already exists" message; other failures fall back to -1
  // as well.
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE USERS_ADD(:USERNAME, :USERPASSWORD, :MODE)"),
                     {{"USERNAME", UserName}, {"USERPASSWORD", hash}, {"MODE", Mode}}, {{-1, kUserExists}})
      .toInt64();
}

qint64 TdmDB::Users_Rem(qint64 Id) {
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE USERS_REM(:ID)"), {{"ID", Id}},
                     {{-1, "Невозможно удалить пользователя!"}})
      .toInt64();
}

qint64 TdmDB::Users_Mod(qint64 Id, const QString& UserName, const QString& UserPassword, int Mode) {
  QString hash;  // empty: the procedure keeps the stored password
  // A non-empty password is rehashed before the update; an empty one is sent as an empty string.
  if (!UserPassword.isEmpty()) {
    hash = UserPasswords::Hash(UserPassword);
    if (hash.isEmpty()) {
      SetLastError(QStringLiteral("Не удалось получить случайные данные для хранения пароля!"));
      return -1;
    }
  }
  // -1 marks a name clash and -2 an attempt to rename the default user, each tied to its own
  // message.
  return ExecCommand(qint64(-1),
                     QStringLiteral("EXECUTE PROCEDURE USERS_MOD(:ID, :USERNAME, :USERPASSWORD, :MODE)"),
                     {{"ID", Id}, {"USERNAME", UserName}, {"USERPASSWORD", hash}, {"MODE", Mode}},
                     {{-1, kUserExists}, {-2, "Невозможно переименовать пользователя по умолчнанию!"}})
      .toInt64();
}

QString TdmDB::Users_GetNameById(qint64 Id) {
  return ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE USERS_GETNAMEBYID(:ID)"), {{"ID", Id}}).toString();
}

QString TdmDB::Users_GetIdByName(const QString& UserName) {
  // Returns the id as decimal text. A NULL or empty result, or a text result, is passed back as
  // its string.
  const qyv::Variant v =
      ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE USERS_GETIDBYNAME(:USERNAME)"), {{"USERNAME", UserName}});
  if (v.isEmptyOrNull() || v.isText()) return v.toString();  // unknown name, or the failure's ''
  return QString::number(v.toInt64());
}

int TdmDB::Users_GetModeById(qint64 Id) {
  // -1 is the fallback when the statement fails.
  return ExecCommand(-1, QStringLiteral("EXECUTE PROCEDURE USERS_GETMODEBYID(:ID)"), {{"ID", Id}}).toInt();
}
