#include "shell/Users.h"

#include <QToolButton>

#include "core/DBManager.h"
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
  dmDB->LinkData(QStringLiteral("Alter2"));
  dbgUsers->SetDataSource(ShownBrowse(dmDB->Users_GetAll()));
  dmDB->Restore();
}

void TfrmUsers::FormShow() {
  ResetSearchColour();
  dmDB->Reset();
  RefreshUsers();
  dbgUsers->SetSelectedField(QStringLiteral("UserName"));
}

void TfrmUsers::AddClick() {
  dmDB->Fix();
  frmUsersDialog->MakeCreateDialog();
  frmUsersDialog->exec();
  RefreshUsers();
}

void TfrmUsers::EditClick() {
  if (dbgUsers->IsEmpty()) return;
  dmDB->Fix();
  qyv::fb::Dataset* ds = dbgUsers->DataSet();
  // The stored password is a hash: the dialog gets none, and an empty
  // password there keeps the stored one.
  frmUsersDialog->MakeModifyDialog(ds->fieldByName(QStringLiteral("ID")).asInt64(),
                                   ds->fieldByName(QStringLiteral("UserName")).asString(), QString(),
                                   ds->fieldByName(QStringLiteral("Mode")).asInteger());
  frmUsersDialog->exec();
  RefreshUsers();
}

void TfrmUsers::DeleteClick() {
  if (dbgUsers->IsEmpty()) return;
  dmDB->Fix();
  if (dmDB->Users_Rem(dbgUsers->DataSet()->fieldByName(QStringLiteral("ID")).asInt64()) < 0)
    TUtils::ErrorDialog(dmDB->GetLastError(), QStringLiteral("Ошибка"));
  RefreshUsers();
}

void TfrmUsers::SearchClick() { SearchIn(dbgUsers, dmDB->BookMarkMain); }
