/*
 * Lists report headers with their period, institution, report and change time. Only readable
 * columns are shown, and a filter row is switched on through the "Фильтр" menu. Confirming the
 * filter row calls ApplyFilterRow, which collects one value per column; BuildCondition turns those
 * into an SQL condition with named parameters. The result is kept in cExpr and cParams, and
 * RefreshHeadList passes it to FormHeaders_GetAll. Both menu entries first check that the database
 * is readable. If it is not, they restore the check mark matching the filter row's current state
 * and leave the list alone. Edit opens the header dialog on the current row and selects the same
 * header again after the reload.
 */
#include "shell/OtchManager.h"

#include <QActionGroup>
#include <QMenu>
#include <QToolButton>

#include "core/Utils.h"
#include "platform/DialogService.h"
#include "shell/FormHeaderModDialog.h"

TfrmOtchManager* frmOtchManager = nullptr;

namespace {

// A column marked this way gets an empty filter value in ApplyFilterRow, so it never adds a
// condition.
TGridColumn noFilter(TGridColumn c) {
  c.Filter = false;
  return c;
}

// Empty or null values show as blank; every other value is read as a date-time and printed with
// the given pattern.
TGridColumn formatted(TGridColumn c, const QString& format) {
  c.Format = [format](const qyv::Variant& v) { return v.isEmptyOrNull() ? QString() : v.toDateTime().toString(format); };
  return c;
}

}  // namespace

TfrmOtchManager::TfrmOtchManager(QWidget* parent) : TListWindow(parent) {
  setObjectName(QStringLiteral("frmOtchManager"));
  setWindowTitle(QStringLiteral("Управление отчетами"));
  QToolButton* edit = AddToolButton("tlbtnEdit", QStringLiteral("Изменение"), QStyle::SP_FileDialogDetailedView);
  edit->setToolTip(QStringLiteral("Изменение заголовка отчета"));
  connect(edit, &QToolButton::clicked, this, [this] { EditClick(); });
  connect(AddToolButton("tlbtnDelete", QStringLiteral("Удаление"), QStyle::SP_TrashIcon), &QToolButton::clicked, this,
          [this] { DeleteClick(); });
  QToolButton* filter = AddToolButton("tlbtnFilter", QStringLiteral("Фильтр"), QStyle::SP_FileDialogListView);
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("pmFilter"));
  auto* group = new QActionGroup(this);
  miAllReports = menu->addAction(QStringLiteral("Все отчеты"));
  miAllReports->setObjectName(QStringLiteral("miAllReports"));
  miByValues = menu->addAction(QStringLiteral("По введенным значениям"));
  miByValues->setObjectName(QStringLiteral("miByValues"));
  // In one action group the two entries are exclusive, so checking one unchecks the other.
  for (QAction* a : {miAllReports, miByValues}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  miAllReports->setChecked(true);
  connect(miAllReports, &QAction::triggered, this, &TfrmOtchManager::AllReportsClick);
  connect(miByValues, &QAction::triggered, this, &TfrmOtchManager::ByValuesClick);
  filter->setMenu(menu);
  // A click opens the menu at once instead of needing the arrow.
  filter->setPopupMode(QToolButton::InstantPopup);
  AddSearch("edtSearch");
  AddCloseButton();

  dbgOtchManager = AddGrid("dbgOtchManager");
  TGridColumn fin = GridColumn(QStringLiteral("Fincode"), QStringLiteral("Вид фин.обесп."), 90);
  fin.Alignment = Qt::AlignCenter;
  // OrgId, HeadId, ReportId and OrgType are hidden. They still exist as fields, but ApplyFilterRow
  // gives them empty filter values.
  dbgOtchManager->SetColumns(
      {GridColumn(QStringLiteral("OrgId"), QString(), 50, false),
       formatted(GridColumn(QStringLiteral("Period"), QStringLiteral("Период"), 70), QStringLiteral("MM.yyyy")),
       noFilter(WithMinDigits(GridColumn(QStringLiteral("OrgCode"), QStringLiteral("Код учреждения"), 120), 16)),
       GridColumn(QStringLiteral("OrgName"), QStringLiteral("Наименование учреждения"), 307),
       noFilter(GridColumn(QStringLiteral("ORGTYPESTR"), QStringLiteral("Тип учреждения"), 100)),
       GridColumn(QStringLiteral("ReportName"), QStringLiteral("Отчет"), 120), fin,
       noFilter(formatted(GridColumn(QStringLiteral("DateCreate"), QStringLiteral("Дата изменения"), 100),
                          QStringLiteral("dd.MM.yyyy hh:mm"))),
       GridColumn(QStringLiteral("HeadId"), QString(), 50, false),
       GridColumn(QStringLiteral("ReportId"), QString(), 50, false),
       GridColumn(QStringLiteral("OrgType"), QString(), 50, false)});
  BindListGrid(dbgOtchManager, false);
  connect(dbgOtchManager, &TDataGrid::FilterConfirmed, this, &TfrmOtchManager::ApplyFilterRow);
  resize(954, 579);
  setFixedSize(size());
}

QString TfrmOtchManager::BuildCondition(const QStringList& Fields, const QStringList& Values, TSqlParams& Params) {
  // The two-character operators come first. Otherwise ">=10" would match ">" and leave "=10" as
  // the value, and "<>5" would match "<".
  static const char* const kOperators[] = {"<>", ">=", "<=", "=", ">", "<"};
  QStringList conditions;
  for (int i = 0; i < Fields.size() && i < Values.size(); ++i) {
    QString value = Values[i];
    // An empty value adds neither a condition nor a parameter.
    if (value.isEmpty()) continue;
    QString op;
    for (const char* o : kOperators) {
      if (value.contains(QLatin1String(o))) {
        op = QLatin1String(o);
        // QString::remove drops every occurrence of the operator, so ">=10" becomes the value
        // "10".
        value.remove(op);
        break;
      }
    }
    // With no operator, a value containing '%' is matched with LIKE and any other value with
    // equality.
    if (op.isEmpty()) op = value.contains(QLatin1Char('%')) ? QStringLiteral("LIKE") : QStringLiteral("=");
    // Parameter numbers continue from the list's current size. For example, fields {A, B, C} with
    // values {"ab%", "", ">=5"} give "A LIKE :F1 and C >= :F2", with F1 = "ab%" and F2 = "5".
    const QString param = QStringLiteral("F%1").arg(Params.size() + 1);
    conditions << Fields[i] + QLatin1Char(' ') + op + QStringLiteral(" :") + param;
    Params << TSqlParam(param, value);
  }
  // If every value is empty, the result is an empty string.
  return conditions.join(QStringLiteral(" and "));
}

void TfrmOtchManager::RefreshHeadList() {
  dmDB->Restore();
  const TLinkedData linked(*dmDB, QStringLiteral("Alter3"));
  qyv::fb::DataSource* src =
      dmDB->FormHeaders_GetAll(cExpr.isEmpty() ? QStringLiteral("1=1") : cExpr, cExpr.isEmpty() ? TSqlParams() : cParams);
  // A filter value the database cannot compare with its column fails the
  // browse as a lost connection does: the data module tells either.
  dbgOtchManager->SetDataSource(src);
}

void TfrmOtchManager::FormShow() {
  ResetSearchColour();
  RefreshHeadList();
}

void TfrmOtchManager::ApplyFilterRow() {
  // A database that does not answer now is told; the list stays as it was.
  if (!dbgOtchManager->FilterRowVisible() || !dmDB->CheckReadable()) return;
  QStringList fields, values;
  const QList<TGridColumn>& cols = dbgOtchManager->Columns();
  for (int i = 0; i < cols.size(); ++i) {
    fields << cols[i].FieldName;
    // One value per column keeps the values aligned with the fields by index; hidden or
    // unfilterable columns contribute an empty value.
    values << (cols[i].Visible && cols[i].Filter ? dbgOtchManager->FilterValue(i) : QString());
  }
  // The parameters must be cleared first, because BuildCondition numbers them from the current
  // list size.
  cParams.clear();
  cExpr = BuildCondition(fields, values, cParams);
  RefreshHeadList();
}

void TfrmOtchManager::ByValuesClick() {
  if (!dmDB->CheckReadable()) {
    (dbgOtchManager->FilterRowVisible() ? miByValues : miAllReports)->setChecked(true);
    return;
  }
  dbgOtchManager->SetFilterRowVisible(true);
  ApplyFilterRow();
}

void TfrmOtchManager::AllReportsClick() {
  if (!dmDB->CheckReadable()) {
    (dbgOtchManager->FilterRowVisible() ? miByValues : miAllReports)->setChecked(true);
    return;
  }
  // Clears the values, hides the row and drops the condition and parameters, so the next reload
  // shows all reports.
  dbgOtchManager->ClearFilterValues();
  dbgOtchManager->SetFilterRowVisible(false);
  cExpr.clear();
  cParams.clear();
  RefreshHeadList();
}

void TfrmOtchManager::DeleteClick() {
  if (dbgOtchManager->IsEmpty()) return;
  if (!TUtils::ConfirmationDialog(QStringLiteral("Удалить выбранный отчет?"), 2)) return;
  // A refused removal shows as the row still listed.
  dmDB->FormHeaders_Rem(dbgOtchManager->DataSet()->fieldByName(QStringLiteral("HEADID")).asInt64());
  RefreshHeadList();
}

void TfrmOtchManager::EditClick() {
  if (dbgOtchManager->IsEmpty()) return;
  dmDB->Fix();
  qyv::fb::Dataset* ds = dbgOtchManager->DataSet();
  // The id is taken before the reload replaces the dataset, then used to put the cursor back on
  // the edited header.
  const qint64 head = ds->fieldByName(QStringLiteral("HEADID")).asInt64();
  // The dialog is created on the stack from the current dataset and parented to the main form; it
  // is freed when the function returns.
  TfrmFormHeaderMod dialog(ds, qyv::mainForm());
  if (dialog.exec() != QDialog::Accepted) return;
  RefreshHeadList();
  dbgOtchManager->DataSet()->locate(QStringLiteral("HEADID"), qyv::Variant(head));
}

void TfrmOtchManager::SearchClick() { SearchIn(dbgOtchManager, dmDB->BookMarkMain); }
