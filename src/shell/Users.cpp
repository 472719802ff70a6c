/*
 * The users list window: a grid of accounts read from the database, with add, edit, delete and
 * search buttons, where add and edit go through the shared user dialog. Every accepted dialog and
 * every successful delete rewrites the users reference file, and each of these actions refreshes
 * the grid afterwards, whatever its outcome. The window keeps one flag so that a failed rewrite of
 * the reference is reported at most once per showing.
 */
#include "shell/Users.h"

#include <QFileInfo>
#include <QToolButton>

#include "core/DBManager.h"
#include "core/UpdInst.h"
#include "core/base/AppPath.h"
#include "core/Utils.h"
#include "shell/UsersDialog.h"

TfrmUsers* frmUsers = nullptr;

TfrmUsers::TfrmUsers(QWidget* parent) : TListWindow(parent) {
  setObjectName(QStringLiteral("frmUsers"));
  setWindowTitle(QStringLiteral("Пользователи"));
  AddListButtons();
  AddSearch("edtUserSearch");
  AddCloseButton();
  dbgUsers = AddGrid("dbgUsers");
  dbgUsers->SetColumns({GridColumn(QStringLiteral("ID"), QString(), 64, false),
                        GridColumn(QStringLiteral("UserName"), QStringLiteral("Имя пользователя"), 323),
                        GridColumn(QStringLiteral("UserPassword"), QStringLiteral("Пароль"), 64, false),
                        GridColumn(QStringLiteral("ModeSTR"), QStringLiteral("Режим"), 327)});
  BindListGrid(dbgUsers);
  setFixedSize(698, 397);
}

void TfrmUsers::RefreshUsers() {
  const TLinkedData linked(*dmDB, QStringLiteral("Alter2"));
  dbgUsers->SetDataSource(dmDB->Users_GetAll());
  dmDB->Restore();
}

void TfrmUsers::FormShow() {
  // Cleared on each showing, so the reference warning can come again once per showing.
  referenceWarned_ = false;
  ResetSearchColour();
  dmDB->Reset();
  RefreshUsers();
  dbgUsers->SetSelectedField(QStringLiteral("UserName"));
}

void TfrmUsers::AddClick() {
  dmDB->Fix();
  frmUsersDialog->MakeCreateDialog();
  // Accepted only after the dialog's Users_Add succeeded, so the reference is rewritten only for a
  // real change; a cancel still refreshes the grid.
  if (frmUsersDialog->exec() == QDialog::Accepted) RenewUsersReference();
  RefreshUsers();
}

void TfrmUsers::EditClick() {
  // An empty grid has no current row to read, so edit does nothing.
  if (dbgUsers->IsEmpty()) return;
  dmDB->Fix();
  qyv::fb::Dataset* ds = dbgUsers->DataSet();
  // The stored password is a hash: the dialog gets none, and an empty
  // password there keeps the stored one.
  frmUsersDialog->MakeModifyDialog(ds->fieldByName(QStringLiteral("ID")).asInt64(),
                                   ds->fieldByName(QStringLiteral("UserName")).asString(), QString(),
                                   ds->fieldByName(QStringLiteral("Mode")).asInteger());
  if (frmUsersDialog->exec() == QDialog::Accepted) RenewUsersReference();
  RefreshUsers();
}

void TfrmUsers::DeleteClick() {
  if (dbgUsers->IsEmpty()) return;
  dmDB->Fix();
  // A negative result means the delete failed: the error is shown and the reference stays as it
  // was.
  if (dmDB->Users_Rem(dbgUsers->DataSet()->fieldByName(QStringLiteral("ID")).asInt64()) < 0)
    TUtils::ErrorDialog(dmDB->GetLastError(), QStringLiteral("Ошибка"));
  else
    RenewUsersReference();
  RefreshUsers();
}

void TfrmUsers::SearchClick() { SearchIn(dbgUsers, dmDB->BookMarkMain); }

void TfrmUsers::RenewUsersReference() {
  // The start-up compares the table with this file; left stale, it would
  // refuse the next start.
  const QString reference = UpdFiles::UpdateFile(QStringLiteral("TBL_USERS.SQL"));
  // Returns when the write succeeded, or when the user was already warned during this showing;
  // otherwise the warning below comes once.
  if (dmDB->Users_WriteReference(reference) || referenceWarned_) return;
  referenceWarned_ = true;
  QString database = dmDB->IBDatabaseMain.databaseName();
  // A name with a colon is kept as it stands; any other name is made absolute, so the command
  // shown names the same database whichever folder it is run from.
  if (!database.contains(QLatin1Char(':'))) database = QFileInfo(database).absoluteFilePath();
  // The tool is shipped beside the program.
  TUtils::ErrorDialog(QStringLiteral("Не удалось обновить эталон таблицы пользователей.\r") + dmDB->GetLastError() +
                          QStringLiteral("\r\rПри следующем запуске программа остановится с сообщением "
                                         "\"Обнаружена модификация таблицы пользователей\". До запуска "
                                         "обновите эталон командой\r\r\"") +
                          qyv::appDir() + QStringLiteral("qyvusersref\" \"") + database + QStringLiteral("\" \"") +
                          reference + QStringLiteral("\"\r\r(программа qyvusersref находится в папке программы)."),
                      QStringLiteral("Внимание"));
}
