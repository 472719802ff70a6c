/*
 * Opens and runs the breakdown of one consolidated cell by subordinate institution. OpenBreakdown
 * finds the cell's field in the consolidation controller's model and reads its rows on the pair
 * "Alter4". ShowTotalBreakdown then builds the window over those rows, replacing any earlier one.
 * From the window, the current row's institution can be opened in the entry window. When that
 * entry is consolidated again, the consolidation window is computed again first, and the breakdown
 * then re-reads the same cell from the new controller. The code/account choice is read from the
 * "TotalRasLic" setting and written back to it, and the consolidation window is disabled while the
 * breakdown is open.
 */
#include "reports/TotalRas.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QToolBar>
#include <QToolButton>

#include "core/DBManager.h"
#include "core/RegManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "platform/DialogService.h"
#include "platform/dbgrid/DataGrid.h"
#include "platform/fb/Dataset.h"
#include "platform/grid/AdvStringGrid.h"
#include "platform/xls/XLSFile.h"
#include "reports/InputModeLow.h"
#include "reports/TotalControl.h"
#include "reports/TotalMode.h"

using qyv::Variant;

// Becomes null by itself when the window, which is deleted on close, is destroyed. The entry
// window's after-consolidation callback reaches the breakdown through it.
QPointer<TfrmTotalRas> frmTotalRas;

namespace {

const QString kCannot = QStringLiteral(
    "Для этой ячейки свода невозможно просмотреть \rрасшифровку по учреждениям или данные отсутствуют!");

// True only for the stored value "1"; any other or missing value means institutions are shown by
// code. The same flag is passed to the breakdown queries, and the window's destructor writes it
// back.
bool byLic() { return ReadRegCU(RegKeyRoot, QStringLiteral("TotalRasLic")) == QLatin1String("1"); }

QString numberFormat() {
  // Two decimals, with thousand separators when the session asks for them; without a session the
  // plain form is used.
  return gSession && gSession->IsThousandSeparator ? QStringLiteral("%.2n") : QStringLiteral("%.2f");
}

QToolButton* button(QToolBar* bar, const char* name, const QString& text) {
  auto* b = new QToolButton(bar);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setMinimumSize(61, 44);
  bar->addWidget(b);
  return b;
}

}  // namespace

QString FormulaOverColumns(const QString& Formula, const TGrp& Group) {
  QString out = Formula;
  // Operands are found by splitting on the four arithmetic signs only, then trimmed. For example,
  // "UF_1 + UF_10" gives "UF_1" and "UF_10". Only an operand containing "UF" is looked up, by
  // exact name among the group's input cells. Each operand comes from the formula as given, while
  // replacements go into the copy out.
  for (const QString& part : Formula.split(QRegularExpression(QStringLiteral("[*+\\-/]")), Qt::SkipEmptyParts)) {
    const QString code = part.trimmed();
    if (!code.contains(QLatin1String("UF"))) continue;
    for (const TField& f : Group.UserFieldList) {
      if (f.Name != code) continue;
      const QString column(FieldAttribDescs[f.Attrib].FldName);
      // An input cell whose attribute has no column name is left in the formula as written.
      if (column.isEmpty()) break;
      // "UF_10" is never "UF_1" followed by "0"
      out.replace(QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_])") + QRegularExpression::escape(code) +
                                     QStringLiteral("(?![A-Za-z0-9_])")),
                  column);
      break;
    }
  }
  return out;
}

// Every failure path shows the same message and returns nullptr, so a non-null result is an open,
// non-empty data set. Cell receives the base cell and its field, and for dynamic reports also the
// key record and grouping columns, which the window later hands to the entry window.
qyv::fb::DataSource* OpenBreakdown(TTotalControl& Control, int ACol, int ARow, TBreakdownCell& Cell) {
  Control.Model.Activate();
  Cell.Control = &Control;
  // A merged area is always broken down by its top-left cell, so every cell of the area gives the
  // same rows.
  const QRect base = Control.FGrid->MergedArea(ACol, ARow);
  Cell.Col = base.x();
  Cell.Row = base.y();
  const TRepHeader& header = Control.Model.RepHeader;
  const TFieldMRList& lines = Control.Model.FieldMRList;
  // Grouped rows exist only in dynamic reports; g is the group holding the row, else -1.
  const int g = Control.ReportDynamics() ? header.GetGrpByRow(Cell.Row) : -1;
  Cell.Grouped = g >= 0;
  TField f = TField::NotFound();
  // Lookup order is the group's input cells, then the group's computed cells, then the report's
  // fixed input and computed cells, so a group match wins over a fixed one.
  if (g >= 0) {
    f = lines.GetUserFieldByGrpCellCoord(g, Cell.Col, Cell.Row);
    if (f.Col == -1) f = lines.GetAutoFieldByGrpCellCoord(g, Cell.Col, Cell.Row);
  }
  if (f.Col == -1) f = Control.Model.FieldList.GetUserFieldByCellCoord(Cell.Col, Cell.Row);
  if (f.Col == -1) f = Control.Model.FieldList.GetAutoFieldByCellCoord(Cell.Col, Cell.Row);
  // String cells are refused, except the attributes FLD_SCH and FLD_ACCD, which are broken down
  // like numbers.
  if (f.Col == -1 || (f.ValType == STR && f.Attrib != FLD_SCH && f.Attrib != FLD_ACCD)) {
    TUtils::ErrorDialog(kCannot, QStringLiteral("Ошибка"));
    return nullptr;
  }
  const bool lic = byLic();
  const QString mask = Control.SubordinatesMask();
  const double period = Variant::dayNumberOf(Control.Period());
  qyv::fb::DataSource* src = nullptr;
  // Held until return, so both queries below run on the pair "Alter4" and the returned rows belong
  // to it.
  const TLinkedData linked(*dmDB, QStringLiteral("Alter4"));
  // With an empty subordinates mask no query runs and src stays null, which ends in the message
  // below.
  if (!mask.isEmpty() && Control.ReportDynamics()) {
    TFieldAttribEnumArray select;
    StrToAttribArray(dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), Control.FReportId,
                                                QStringLiteral("SELECTCOLS"), false)
                         .toString(),
                     select);
    StrToAttribArray(dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), Control.FReportId,
                                                QStringLiteral("GROUPBYCOLS"), false)
                         .toString(),
                     Cell.GroupByCols);
    Cell.Key = TFieldMR();
    if (g < 0) {
      // A cell of the static part is keyed by the static group number and the field's row code,
      // with every grouping column null.
      for (TFieldAttribEnum a : Cell.GroupByCols) Cell.Key[a] = Variant::null();
      Cell.Key[FLD_NUMGROUP] = Variant(static_cast<double>(header.FStaticGrp));
      Cell.Key[FLD_CODESTR] = Variant(static_cast<double>(f.Dynamics.Code_Str));
    } else {
      // A group row is keyed by its own record; an index of -1 leaves the key empty.
      const int i = lines.GetIndexByRow(g, Cell.Row);
      if (i >= 0) Cell.Key = lines.FFieldMRList.at(i);
      // For a record with CACHE_NUMTOTAL of 0 under a standard field, the code sent to the query
      // is the formula's value part with cell codes turned into column names.
      if (i >= 0 && Cell.Key[CACHE_NUMTOTAL].toInt() == 0 && f.Attrib == FLD_STANDARD)
        f.Code = FormulaOverColumns(GetValuePart(f.Code), header.FGrpList.at(g));
    }
    src = dmDB->TotalDataMR_GetByMetaCode(Control.FOrganizationId, Control.FReportId, period, Control.FFinId,
                                          Control.FOrgType, mask, select, Cell.GroupByCols, f.Attrib, f.Code,
                                          f.ValType, Cell.Key, lic);
  } else if (!mask.isEmpty()) {
    src = dmDB->TotalData_GetByMetaCode(Control.FOrganizationId, Control.FReportId, period, Control.FFinId,
                                        Control.FOrgType, mask, f.Name, f.ValType, lic);
  }
  Cell.Field = f;
  // An inactive set (the read failed) and an empty one (no subordinate holds a value) both end in
  // the message.
  if (!src || !src->dataSet()->active() || src->dataSet()->isEmpty()) {
    TUtils::ErrorDialog(kCannot, QStringLiteral("Ошибка"));
    return nullptr;
  }
  return src;
}

// ---- the window

TfrmTotalRas::TfrmTotalRas(QWidget* Owner, qyv::fb::DataSource* Rows, const TBreakdownCell& Cell)
    // A window of its own: a child window would be disabled with its owner.
    : QWidget(nullptr, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint), owner_(Owner) {
  setObjectName(QStringLiteral("frmTotalRas"));
  setWindowTitle(QStringLiteral("Расшифровка ячейки свода по учреждениям"));
  // Deleted when a close is accepted, so the destructor then restores the owner and stores the
  // code/account choice.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* root = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("tbTotalRas"));
  tlbtnToInput = button(bar, "tlbtnToInput", QStringLiteral("К вводу"));
  bar->addSeparator();
  edtSearch = new QLineEdit(bar);
  edtSearch->setObjectName(QStringLiteral("edtSearch"));
  edtSearch->setFixedWidth(250);
  edtSearch->setMaxLength(255);
  QFont big = edtSearch->font();
  big.setPixelSize(19);
  edtSearch->setFont(big);
  bar->addWidget(edtSearch);
  tlbtnSearch = button(bar, "tlbtnSearch", QStringLiteral("Найти"));
  bar->addSeparator();
  tlbtnShowLic = button(bar, "tlbtnShowLic", QStringLiteral("Показать"));
  auto* pmShowLic = new QMenu(tlbtnShowLic);
  pmShowLic->setObjectName(QStringLiteral("pmShowLic"));
  auto* radio = new QActionGroup(pmShowLic);
  miTotalRasCode = pmShowLic->addAction(QStringLiteral("Код учреждения"));
  miTotalRasCode->setObjectName(QStringLiteral("miTotalRasCode"));
  miTotalRasLic = pmShowLic->addAction(QStringLiteral("Лицевой счет учреждения"));
  miTotalRasLic->setObjectName(QStringLiteral("miTotalRasLic"));
  for (QAction* a : {miTotalRasCode, miTotalRasLic}) {
    a->setCheckable(true);
    radio->addAction(a);
  }
  tlbtnShowLic->setMenu(pmShowLic);
  tlbtnShowLic->setPopupMode(QToolButton::InstantPopup);
  tbtnExportToXls = button(bar, "tbtnExportToXls", QStringLiteral("XLS"));
  tlbtnClose = button(bar, "tlbtnClose", QStringLiteral("Закрыть"));
  root->addWidget(bar);

  dbgTotalRas = new TDataGrid(this);
  dbgTotalRas->setObjectName(QStringLiteral("dbgTotalRas"));
  dbgTotalRas->SetAutoFitColumns(true);
  root->addWidget(dbgTotalRas, 1);
  lblFooter = new QLabel(this);
  lblFooter->setObjectName(QStringLiteral("lblFooter"));
  lblFooter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  root->addWidget(lblFooter);
  cell_ = Cell;
  // bind runs before either menu item is checked, so its showColumns call hides both the code and
  // the account column. The next two lines check the stored choice and show its column.
  bind(Rows);

  (byLic() ? miTotalRasLic : miTotalRasCode)->setChecked(true);
  showColumns();
  // Kept apart from cell_; Refresh and the jump to entry both reuse these coordinates and this
  // key.
  CoordinYch(Cell.Col, Cell.Row, Cell.GroupByCols, Cell.Key);
  dmDB->Reset();

  connect(tlbtnToInput, &QToolButton::clicked, this, [this] { tlbtnToInputClick(); });
  connect(dbgTotalRas, &QAbstractItemView::doubleClicked, this, [this] { tlbtnToInputClick(); });
  // Only Return and Enter are taken; any other key returns false and stays with the grid.
  dbgTotalRas->OnCommandKey = [this](int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    tlbtnToInputClick();
    return true;
  };
  connect(tlbtnSearch, &QToolButton::clicked, this, [this] { tlbtnSearchClick(); });
  connect(edtSearch, &QLineEdit::returnPressed, this, [this] { tlbtnSearchClick(); });
  connect(miTotalRasCode, &QAction::triggered, this, [this] { switchColumn(false); });
  connect(miTotalRasLic, &QAction::triggered, this, [this] { switchColumn(true); });
  connect(tbtnExportToXls, &QToolButton::clicked, this, [this] { tbtnExportToXlsClick(); });
  connect(tlbtnClose, &QToolButton::clicked, this, &QWidget::close);
  connect(dbgTotalRas, &QAbstractItemView::clicked, this, [] { dmDB->Fix(); });
  // Enabled again by closeEvent and by the destructor.
  if (owner_) owner_->setEnabled(false);
  resize(900, 500);
  // Centred on the main form when there is one.
  if (QWidget* main = qyv::mainForm()) move(main->geometry().center() - rect().center());
}

TfrmTotalRas::~TfrmTotalRas() {
  if (owner_) owner_->setEnabled(true);
  // Stored only when the window is destroyed, so a changed choice takes effect in the ordering of
  // the next breakdown that is read.
  WriteRegCU(RegKeyRoot, QStringLiteral("TotalRasLic"),
             miTotalRasLic->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void TfrmTotalRas::bind(qyv::fb::DataSource* Rows) {
  // Numeric values get the session's two-decimal format and a footer with their sum; any other
  // kind is shown as read, with an empty footer. The first two columns stay in place while
  // scrolling.
  TGridColumn value = GridColumn(QStringLiteral("VALUE1"), QStringLiteral("Значение ячейки"), 120);
  const Variant::Kind kind = Rows->dataSet()->fieldByName(QStringLiteral("VALUE1")).kind();
  const bool numeric = kind == Variant::Kind::Int32 || kind == Variant::Kind::Int64 || kind == Variant::Kind::Double;
  if (numeric) {
    const QString format = numberFormat();
    value.Format = [format](const Variant& v) { return qyv::FormatFloat(format, v.toDouble()); };
  }
  TGridColumn fin = GridColumn(QStringLiteral("ID_FIN"), QStringLiteral("Вид фин.обесп."), 90);
  fin.Alignment = Qt::AlignCenter;
  dbgTotalRas->SetColumns({WithMinDigits(GridColumn(QStringLiteral("ORGCODE"), QStringLiteral("Код"), 120), 16),
                           GridColumn(QStringLiteral("ORGSCH"), QStringLiteral("Лицевой счет"), 120),
                           GridColumn(QStringLiteral("ORGNAME"), QStringLiteral("Наименование"), 277),
                           GridColumn(QStringLiteral("ORGTYPESTR"), QStringLiteral("Тип учреждения"), 100), fin,
                           value});
  dbgTotalRas->SetFrozenColumns(2);
  dbgTotalRas->SetDataSource(Rows);
  // Applies the code/account choice again over the columns just set.
  if (miTotalRasCode) showColumns();
  lblFooter->setText(numeric ? qyv::FormatFloat(numberFormat(), FooterSum()) : QString());
}

void TfrmTotalRas::CoordinYch(int Col, int Row, const TFieldAttribEnumArray& GroupByCols, const TFieldMR& FieldMR) {
  ACol = Col;
  ARow = Row;
  AGroupByCols = GroupByCols;
  AFieldMR = FieldMR;
}

// Walks the whole set from its first row and returns to the bookmarked row, so the grid's current
// row is unchanged; rows of 10.5 and 2 give 12.5. Returns 0 with no open set.
double TfrmTotalRas::FooterSum() const {
  qyv::fb::Dataset* ds = dbgTotalRas->DataSet();
  double sum = 0;
  if (!ds || !ds->active()) return sum;
  const qyv::fb::Bookmark at = ds->bookmark();
  for (ds->first(); !ds->eof(); ds->next()) sum += ds->fieldByName(QStringLiteral("VALUE1")).asFloat();
  ds->gotoBookmark(at);
  return sum;
}

void TfrmTotalRas::showColumns() {
  dbgTotalRas->SetColumnVisible(QStringLiteral("ORGCODE"), miTotalRasCode->isChecked());
  dbgTotalRas->SetColumnVisible(QStringLiteral("ORGSCH"), miTotalRasLic->isChecked());
}

void TfrmTotalRas::switchColumn(bool Lic) {
  // the order of the rows follows only when the breakdown opens again
  if (byLic() == Lic) return;
  showColumns();
  TUtils::InformationDialog(QStringLiteral("Для изменения отображения заново откройте\r форму расшифровки ячейки!"));
  close();
}

// FindNext keeps lastHit_ between clicks, so repeated clicks step through the matches in the
// selected column. The edit turns to the highlight colour when nothing is found, including the
// case of no set or no selected column.
void TfrmTotalRas::tlbtnSearchClick() {
  bool found = false;
  qyv::fb::Dataset* ds = dbgTotalRas->DataSet();
  const qyv::fb::Field field = dbgTotalRas->SelectedField();
  if (ds && field.valid()) {
    ds->disableControls();
    found = dmDB->FindNext(lastHit_, field, edtSearch->text());
    ds->enableControls();
  }
  QPalette p = edtSearch->palette();
  p.setColor(QPalette::Base, palette().color(found ? QPalette::Window : QPalette::Highlight));
  edtSearch->setPalette(p);
  dbgTotalRas->setFocus();
}

void TfrmTotalRas::tbtnExportToXlsClick() {
  // A new file of its own each time, never a name another program could hold.
  QTemporaryFile tmp(QDir::tempPath() + QStringLiteral("/qyv_rasXXXXXX.xls"));
  // The file outlives tmp; it is closed before the workbook writes to it by name.
  tmp.setAutoRemove(false);
  if (!tmp.open()) {
    TUtils::ErrorDialog(QStringLiteral("Ошибка записи в файл ") + tmp.fileTemplate() + QStringLiteral("\r\r") +
                            QStringLiteral("Возможно этот файл открыт в другой программе!"),
                        QStringLiteral("Ошибка"));
    return;
  }
  const QString file = tmp.fileName();
  tmp.close();
  qyv::TXLSFile x;
  bool ok = x.NewFile(QStringLiteral("Расшифровка"));
  const QList<TGridColumn>& cols = dbgTotalRas->Columns();
  qyv::fb::Dataset* ds = dbgTotalRas->DataSet();
  int c = 0;
  QList<int> shown;
  // Row 1 holds the titles of the visible columns only, and each data row fills the same columns
  // in the same order. ok chains every write, so the first failure stops the rows and ends in the
  // error message.
  for (int i = 0; i < cols.size(); ++i)
    if (cols.at(i).Visible) {
      ok = ok && x.SetCellValue(1, ++c, Variant(cols.at(i).Title));
      shown << i;
    }
  int row = 1;
  const qyv::fb::Bookmark at = ds->bookmark();
  for (ds->first(); ok && !ds->eof(); ds->next()) {
    ++row;
    c = 0;
    for (int i : shown) {
      const Variant v = ds->fieldByName(cols.at(i).FieldName).value();
      ok = ok && x.SetCellValue(row, ++c, v);
    }
  }
  ds->gotoBookmark(at);
  // The sum goes one row below the data in the last written column. With five visible columns and
  // three rows it lands at row 5, column 5. It is written only when the footer shows a sum, that
  // is for numeric values.
  if (ok && !lblFooter->text().isEmpty()) ok = x.SetCellValue(row + 1, c, Variant(FooterSum()));
  if (!ok || !x.SaveToFile(file)) {
    TUtils::ErrorDialog(QStringLiteral("Ошибка записи в файл ") + file + QStringLiteral("\r\r") +
                            QStringLiteral("Возможно этот файл открыт в другой программе!"),
                        QStringLiteral("Ошибка"));
    return;
  }
  // Recorded only after a successful save.
  exported_ = file;
  OpenWrittenFile(file);
}

void TfrmTotalRas::tlbtnToInputClick() {
  qyv::fb::Dataset* ds = dbgTotalRas->DataSet();
  // Needs an open, non-empty set and the controller of the cell.
  if (!ds || !ds->active() || ds->isEmpty() || !cell_.Control) return;
  if (frmInputModeLow) {
    // its own closing runs (the question to save); a window kept open stays
    TfrmInputModeLow* old = frmInputModeLow;
    old->CloseWindow();
    if (old->isVisible()) return;
    delete old;
  }
  // The institution, kind and type of the current row are kept, so Refresh can return to this row
  // after the entry is consolidated again.
  OrgCode = ds->fieldByName(QStringLiteral("ORGCODE")).asString();
  FinId = ds->fieldByName(QStringLiteral("ID_FIN")).asInt64();
  OrgType = ds->fieldByName(QStringLiteral("ORGTYPE")).asString();
  const qint64 id = dmDB->Organizations_GetIdByCode(OrgCode);
  // An institution gone since the list was read is never taken for the user's own.
  if (id <= 0) {
    TUtils::ErrorDialog(QStringLiteral("Учреждение с кодом ") + OrgCode + QStringLiteral(" не найдено!"),
                        QStringLiteral("Ошибка"));
    return;
  }
  showMinimized();
  // Runs after the entry window consolidates. The consolidation window is computed again first,
  // because the breakdown's Refresh then reads from that window's new controller. Both go through
  // the guarded pointers, so a window already destroyed is skipped, and the breakdown re-reads
  // only after a jump has been made.
  InputModeLowEntries().AfterSvod = [] {
    if (frmTotalMode) frmTotalMode->Refresh();
    if (frmTotalRas) {
      frmTotalRas->showNormal();
      if (frmTotalRas->FShowTMode) frmTotalRas->Refresh();
    }
  };
  TfrmInputModeLow* w = TfrmInputModeLow::Open(this, id);
  // When the entry window fails to open, this window is restored and the jump state stays unset.
  if (!w) {
    showNormal();
    return;
  }
  frmInputModeLow = w;
  w->SettingsSvod(cell_.Control->FReportId, FinId, OrgType);
  // The entry window is shown on the same cell through the kept coordinates, key and grouping
  // columns.
  w->ShowCellSvod(ACol, ARow, AFieldMR, AGroupByCols);
  FShowTMode = true;
}

void TfrmTotalRas::Refresh() {
  qyv::fb::Dataset* ds = dbgTotalRas->DataSet();
  // Does nothing without rows or a consolidation controller.
  if (!ds || !frmTotalMode || !frmTotalMode->Controller()) return;
  // the consolidation has been computed again: the same cell of its new controller
  TBreakdownCell again;
  qyv::fb::DataSource* rows = OpenBreakdown(*frmTotalMode->Controller(), ACol, ARow, again);
  // A breakdown that can no longer be read keeps its old rows after the message.
  if (!rows) return;
  cell_ = again;
  ds = rows->dataSet();
  ds->disableControls();
  bind(rows);
  // Linear search for the row of the last jump; with no match the first row becomes current.
  for (ds->first(); !ds->eof(); ds->next())
    if (ds->fieldByName(QStringLiteral("ORGCODE")).asString() == OrgCode &&
        ds->fieldByName(QStringLiteral("ORGTYPE")).asString() == OrgType &&
        ds->fieldByName(QStringLiteral("ID_FIN")).asInt64() == FinId)
      break;
  if (ds->eof()) ds->first();
  ds->enableControls();
  // Disabled again, as it is for as long as the breakdown is open.
  if (owner_) owner_->setEnabled(false);
}

void TfrmTotalRas::closeEvent(QCloseEvent* e) {
  // An open entry window closes first; if the user keeps it open, this close is refused and the
  // owner stays disabled.
  if (frmInputModeLow) {
    TfrmInputModeLow* w = frmInputModeLow;
    w->CloseWindow();
    if (w->isVisible()) {
      e->ignore();
      return;
    }
    delete w;
  }
  if (owner_) owner_->setEnabled(true);
  e->accept();
}

void ShowTotalBreakdown(QWidget* Owner, TTotalControl& Control, int ACol, int ARow) {
  // the one window there is, gone before its rows are read again
  delete frmTotalRas.data();
  TBreakdownCell cell;
  // A cell that cannot be broken down leaves no breakdown window at all, because the old one is
  // already gone.
  qyv::fb::DataSource* rows = OpenBreakdown(Control, ACol, ARow, cell);
  if (!rows) return;
  frmTotalRas = new TfrmTotalRas(Owner, rows, cell);
  frmTotalRas->show();
}
