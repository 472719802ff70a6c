/*
 * Shows the institution list in one grid. Each open resets the data module and reloads every row
 * through RefreshOrganizations, which holds a TLinkedData for "Alter2" while the query runs and
 * calls Restore afterwards. Add and Edit fill the shared frmOrganizationsDialog from the current
 * row and reload the list only when the dialog is accepted. Delete removes the current row through
 * dmDB and reports a failure, and Search runs over the same grid.
 */
#include "shell/Organizations.h"

#include <QToolButton>

#include "core/DBManager.h"
#include "core/Utils.h"
#include "shell/OrganizationsDialog.h"

// Starts null; nothing in this file sets it.
TfrmOrganizations* frmOrganizations = nullptr;

TfrmOrganizations::TfrmOrganizations(QWidget* parent) : TListWindow(parent) {
  setObjectName(QStringLiteral("frmOrganizations"));
  setWindowTitle(QStringLiteral("Учреждения"));
  AddListButtons();
  AddSearch("edtSearch");
  AddCloseButton();
  dbgOrganizations = AddGrid("dbgOrganizations");
  // ID is hidden and OrgCode shows at least 16 digits. The two frozen columns (ID and code) stay
  // in place during horizontal scrolling.
  dbgOrganizations->SetColumns({GridColumn(QStringLiteral("ID"), QString(), 64, false),
                                WithMinDigits(GridColumn(QStringLiteral("OrgCode"), QStringLiteral("Код"), 120), 16),
                                GridColumn(QStringLiteral("OrgName"), QStringLiteral("Наименование"), 140),
                                GridColumn(QStringLiteral("OrgFullName"), QStringLiteral("Полное наименование"), 279),
                                GridColumn(QStringLiteral("OrgTypeStr"), QStringLiteral("Тип"), 80),
                                GridColumn(QStringLiteral("OrgINN"), QStringLiteral("ИНН"), 114),
                                GridColumn(QStringLiteral("OrgSch"), QStringLiteral("Лицевой счет"), 120),
                                GridColumn(QStringLiteral("OrgEMail"), QStringLiteral("Электронная почта"), 120)});
  dbgOrganizations->SetFrozenColumns(2);
  BindListGrid(dbgOrganizations);
  resize(744, 562);
}

void TfrmOrganizations::RefreshOrganizations() {
  // The linked scope lasts until the function returns, so it covers the query; the filter "1=1"
  // selects every row.
  const TLinkedData linked(*dmDB, QStringLiteral("Alter2"));
  dbgOrganizations->SetDataSource(dmDB->Organizations_GetAll(QStringLiteral("1=1"), false));
  dmDB->Restore();
}

void TfrmOrganizations::FormShow() {
  ResetSearchColour();
  dmDB->Reset();
  RefreshOrganizations();
}

void TfrmOrganizations::AddClick() {
  // A cancelled dialog leaves the list unchanged.
  dmDB->Fix();
  frmOrganizationsDialog->MakeCreateDialog();
  if (frmOrganizationsDialog->exec() == QDialog::Accepted) RefreshOrganizations();
}

void TfrmOrganizations::EditClick() {
  // With no rows there is no current record to edit, so nothing happens.
  if (dbgOrganizations->IsEmpty()) return;
  dmDB->Fix();
  qyv::fb::Dataset* ds = dbgOrganizations->DataSet();
  auto text = [ds](const char* f) { return ds->fieldByName(QString::fromLatin1(f)).asString(); };
  // OrgType is passed as an integer, which the dialog uses as the type combo box index; the other
  // fields are passed as strings.
  frmOrganizationsDialog->MakeModifyDialog(ds->fieldByName(QStringLiteral("ID")).asInt64(), text("OrgCode"),
                                           text("OrgName"), text("OrgFullName"),
                                           ds->fieldByName(QStringLiteral("OrgType")).asInteger(), text("OrgSch"),
                                           text("OrgEMail"), text("OrgInn"));
  if (frmOrganizationsDialog->exec() == QDialog::Accepted) RefreshOrganizations();
}

void TfrmOrganizations::DeleteClick() {
  if (dbgOrganizations->IsEmpty()) return;
  dmDB->Fix();
  // A negative result means the removal failed. The list is reloaded either way.
  if (dmDB->Organizations_Rem(dbgOrganizations->DataSet()->fieldByName(QStringLiteral("ID")).asInt64()) < 0)
    TUtils::ErrorDialog(dmDB->GetLastError(), QStringLiteral("Ошибка"));
  RefreshOrganizations();
}

void TfrmOrganizations::SearchClick() { SearchIn(dbgOrganizations, dmDB->BookMarkMain); }
