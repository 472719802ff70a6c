/*
 * Shows one catalog in a list window and runs adding, changing and deleting its elements through
 * the shared catalog dialog and the data module dmDB. A caller must call InitCat first, which
 * resets the options and columns. It may then call UseShortNames, UseTypes, UseSubTypes (after
 * UseTypes, since it reads whether types are on) and SetOrderFieldName before the window is shown.
 * Each show, add, edit and delete reloads the grid through RefreshCatalog, which picks the
 * type-parsing query when types are on.
 */
#include "shell/Catalog.h"

#include "core/DBManager.h"
#include "core/Utils.h"
#include "shell/CatalogDialog.h"

TfrmCatalog* frmCatalog = nullptr;

namespace {

// Column order matters: InitCat hides every column from index 3 on (short name, type, sub-type)
// until the Use* calls show them again by field name.
QList<TGridColumn> catalogColumns() {
  QList<TGridColumn> cols{GridColumn(QStringLiteral("ID"), QString(), 64, false),
                          GridColumn(QStringLiteral("CatElCode"), QStringLiteral("Код"), 115),
                          GridColumn(QStringLiteral("CatElName"), QStringLiteral("Наименование"), 300),
                          GridColumn(QStringLiteral("CatElNameShort"), QStringLiteral("Краткое наименование"), 200),
                          GridColumn(QStringLiteral("CatElTypeStr"), QStringLiteral("Тип"), 96),
                          GridColumn(QStringLiteral("CatElSubTypeStr"), QStringLiteral("Подтип"), 64, false)};
  return cols;
}

}  // namespace

TfrmCatalog::TfrmCatalog(QWidget* parent) : TListWindow(parent) {
  setObjectName(QStringLiteral("frmCatalog"));
  AddListButtons();
  AddSearch("edtCatalogSearch");
  AddCloseButton();
  dbgCatalog = AddGrid("dbgCatalog");
  // Word wrap together with an interactive vertical header lets long names wrap inside rows the
  // user can resize.
  dbgCatalog->SetAutoFitColumns(true);
  dbgCatalog->setWordWrap(true);
  dbgCatalog->verticalHeader()->show();
  dbgCatalog->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  BindListGrid(dbgCatalog);
  resize(732, 560);
}

// Calling it again for another catalog clears every option of the previous one, so the Use* calls
// must be repeated.
void TfrmCatalog::InitCat(const QString& CatalogName, const QString& CatalogCaption, int CatalogCodeLength) {
  FCatalogName = CatalogName;
  setWindowTitle(QStringLiteral("Справочник :: ") + CatalogCaption);
  FCatalogCodeLength = CatalogCodeLength;
  FAllowShortNames = FAllowTypes = FAllowSubTypes = false;
  FCatElTypes.clear();
  FCatElSubTypes.clear();
  FTypesName.clear();
  FSubTypesName.clear();
  FOrderFieldName = QStringLiteral("CatElCode");
  QList<TGridColumn> cols = catalogColumns();
  for (int i = 3; i < cols.size(); ++i) cols[i].Visible = false;
  dbgCatalog->SetColumns(cols);
  dbgCatalog->SetSelectedField(QStringLiteral("CatElName"));
  dbgCatalog->SetRowHeight(0);
}

void TfrmCatalog::UseShortNames() {
  FAllowShortNames = true;
  dbgCatalog->SetColumnVisible(QStringLiteral("CatElNameShort"), true);
}

void TfrmCatalog::UseTypes(const QStringList& TypeNames, const QString& TypesCaption) {
  FAllowTypes = true;
  FCatElTypes = TypeNames;
  FTypesName = TypesCaption;
  dbgCatalog->SetColumnTitle(QStringLiteral("CatElTypeStr"), TypesCaption);
  dbgCatalog->SetColumnVisible(QStringLiteral("CatElTypeStr"), true);
}

// UseTypes must run first, or the sub-type column stays hidden although its title is set.
void TfrmCatalog::UseSubTypes(const QStringList& SubTypeNames, const QString& SubTypesCaption) {
  FAllowSubTypes = true;
  FCatElSubTypes = SubTypeNames;
  FSubTypesName = SubTypesCaption;
  dbgCatalog->SetColumnTitle(QStringLiteral("CatElSubTypeStr"), SubTypesCaption);
  // The sub-type names come with the browse of the types.
  dbgCatalog->SetColumnVisible(QStringLiteral("CatElSubTypeStr"), FAllowTypes);
}

void TfrmCatalog::SetOrderFieldName(const QString& FieldName) { FOrderFieldName = FieldName; }

void TfrmCatalog::RefreshCatalog() {
  // The TLinkedData object lives until the function returns, so it spans both the query and the
  // Restore call after it.
  const TLinkedData linked(*dmDB, QStringLiteral("Alter2"));
  // Without types, the plain query takes the filter "1=1", which selects every row.
  dbgCatalog->SetDataSource(
      FAllowTypes ? dmDB->Catalog_GetAllWithTypesParsing(FCatalogName, FCatElTypes, FCatElSubTypes, FOrderFieldName)
                  : dmDB->Catalog_GetAll(FCatalogName, FOrderFieldName, QStringLiteral("1=1")));
  dmDB->Restore();
}

void TfrmCatalog::FormShow() {
  ResetSearchColour();
  dmDB->Reset();
  RefreshCatalog();
}

void TfrmCatalog::SetupDialog() {
  frmCatalogDialog->SetupDialog(FAllowShortNames, FAllowTypes, FCatElTypes, FTypesName, FAllowSubTypes,
                                FCatElSubTypes, FSubTypesName);
}

// dmDB->Fix runs before the dialog opens, and the list is reloaded after the dialog closes
// whatever its result.
void TfrmCatalog::AddClick() {
  dmDB->Fix();
  SetupDialog();
  frmCatalogDialog->MakeCreateDialog(FCatalogName, FCatalogCodeLength);
  frmCatalogDialog->exec();
  RefreshCatalog();
}

void TfrmCatalog::EditClick() {
  // An empty grid has no current row, so Edit and Delete do nothing.
  if (dbgCatalog->IsEmpty()) return;
  dmDB->Fix();
  qyv::fb::Dataset* ds = dbgCatalog->DataSet();
  auto field = [ds](const char* f) { return ds->fieldByName(QString::fromLatin1(f)); };
  SetupDialog();
  // The current row's fields fill the dialog; fields of options that are off are not read, and an
  // empty string or -1 is passed instead.
  frmCatalogDialog->MakeModifyDialog(FCatalogName, FCatalogCodeLength, field("ID").asInt64(),
                                     field("CatElCode").asString(), field("CatElName").asString(),
                                     FAllowShortNames ? field("CatElNameShort").asString() : QString(),
                                     FAllowTypes ? field("CatElType").asInteger() : -1,
                                     FAllowSubTypes ? field("CatElSubType").asInteger() : -1);
  frmCatalogDialog->exec();
  RefreshCatalog();
}

void TfrmCatalog::DeleteClick() {
  if (dbgCatalog->IsEmpty()) return;
  dmDB->Fix();
  // A negative result shows the module's last error; the list is reloaded in either case.
  if (dmDB->Catalog_Rem(FCatalogName, dbgCatalog->DataSet()->fieldByName(QStringLiteral("ID")).asInt64()) < 0)
    TUtils::ErrorDialog(dmDB->GetLastError(), QStringLiteral("Ошибка"));
  RefreshCatalog();
}

// The last hit is dmDB->BookMarkMain, held in the data module, so a repeated search continues
// after the previous find.
void TfrmCatalog::SearchClick() { SearchIn(dbgCatalog, dmDB->BookMarkMain); }
