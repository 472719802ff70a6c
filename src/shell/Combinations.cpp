/*
 * Shows the COMBINATIONS table in a list window and edits it through the shared
 * frmCombinationsDialog. FormShow calls dmDB->Reset before the first read. Add, edit and delete
 * each call dmDB->Fix before acting and reread the list afterwards, whatever the dialog's result.
 * Each read runs while a TLinkedData object for "Alter2" is alive, and dmDB->Restore follows it.
 */
#include "shell/Combinations.h"

#include <QToolButton>

#include "core/DBManager.h"
#include "core/Utils.h"
#include "shell/CombinationsDialog.h"

TfrmCombinations* frmCombinations = nullptr;

TfrmCombinations::TfrmCombinations(QWidget* parent) : TListWindow(parent) {
  setObjectName(QStringLiteral("frmCombinations"));
  setWindowTitle(QStringLiteral("Комбинации для ввода задолженностей"));
  AddListButtons();
  AddSearch("edtCombinationsSearch");
  AddCloseButton();
  dbgCombinations = AddGrid("dbgCombinations");
  // ID comes first and has no caption; Edit and Delete take it from the current row.
  dbgCombinations->SetColumns({GridColumn(QStringLiteral("ID"), QString(), 64, false),
                               GridColumn(QStringLiteral("SCH_DK1"), QStringLiteral("Синт. счет"), 70),
                               GridColumn(QStringLiteral("SCH_DK2"), QStringLiteral("Гр. счета"), 64),
                               GridColumn(QStringLiteral("SCH_DK3"), QStringLiteral("КОСГУ счета"), 64),
                               GridColumn(QStringLiteral("COMBNAME"), QStringLiteral("Наименование"), 400),
                               GridColumn(QStringLiteral("DK"), QStringLiteral("Д/К"), 65)});
  BindListGrid(dbgCombinations);
  resize(704, 412);
}

void TfrmCombinations::RefreshCombinations() {
  // The linked object lives until the method returns, so both the read and Restore happen while it
  // exists.
  const TLinkedData linked(*dmDB, QStringLiteral("Alter2"));
  // The condition 1=1 holds for every row, so the whole table is read.
  dbgCombinations->SetDataSource(dmDB->Catalog_GetAll(
      QStringLiteral("COMBINATIONS"), QStringLiteral("SCH_DK1,SCH_DK2,SCH_DK3"), QStringLiteral("1=1/*FILTER*/")));
  dmDB->Restore();
}

void TfrmCombinations::FormShow() {
  ResetSearchColour();
  dmDB->Reset();
  RefreshCombinations();
}

void TfrmCombinations::AddClick() {
  dmDB->Fix();
  frmCombinationsDialog->MakeCreateDialog();
  frmCombinationsDialog->exec();
  RefreshCombinations();
}

void TfrmCombinations::EditClick() {
  // An empty grid has no current row to read, so nothing happens.
  if (dbgCombinations->IsEmpty()) return;
  dmDB->Fix();
  qyv::fb::Dataset* ds = dbgCombinations->DataSet();
  auto text = [ds](const char* f) { return ds->fieldByName(QString::fromLatin1(f)).asString(); };
  frmCombinationsDialog->MakeModifyDialog(ds->fieldByName(QStringLiteral("ID")).asInt64(), text("SCH_DK1"),
                                          text("SCH_DK2"), text("SCH_DK3"), text("COMBNAME"),
                                          ds->fieldByName(QStringLiteral("DK")).asInteger());
  frmCombinationsDialog->exec();
  RefreshCombinations();
}

void TfrmCombinations::DeleteClick() {
  if (dbgCombinations->IsEmpty()) return;
  dmDB->Fix();
  // A failed delete shows the database error; the list is still reread.
  if (dmDB->Combinations_Rem(dbgCombinations->DataSet()->fieldByName(QStringLiteral("ID")).asInt64()) < 0)
    TUtils::ErrorDialog(dmDB->GetLastError(), QStringLiteral("Ошибка"));
  RefreshCombinations();
}

void TfrmCombinations::SearchClick() { SearchIn(dbgCombinations, dmDB->BookMarkMain); }
