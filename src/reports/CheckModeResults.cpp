/*
 * Holds the window listing the stored results of a check run, together with helpers shared with
 * the summary dialog. The window reads the results of gCheckController's report set and period
 * into a grid. Below the grid it shows the INFORMATION text of the current row, and a menu filters
 * rows by result type and by the right side's period type. From a row it opens the report, sheet
 * and cells of one side in the entry window through TCheckEntryWindow, then minimises itself;
 * restoring it rereads the results. "Повторная проверка" runs the check again and closes the
 * window when nothing failed, and closing the window rereads the open report.
 */
#include "reports/CheckModeResults.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/RegManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "platform/dbgrid/DataGrid.h"
#include "platform/dbgrid/DataGridPrinter.h"
#include "platform/grid/AdvStringGrid.h"
#include "reports/CheckControl.h"
#include "reports/CheckEntryWindow.h"
#include "reports/CheckVidFO.h"
#include "reports/InputControl.h"
#include "reports/PrintDialogEx.h"

using qyv::Variant;

// The message for a run with no errors and no warnings. Both the summary dialog and the repeat
// check here use it.
const QString kCheckSuccessText =
    QStringLiteral("Контроль успешно выполнен!\rОшибок и предупреждений не обнаружено.");

// Does not own the window. Qt clears it when the window, which deletes itself on close, is
// destroyed.
QPointer<TfrmCheckModeResults> frmCheckModeResults;

// Counts RESTYPE over the records: 1 is an error, 2 a warning and -1 not checked. Success (0) and
// any other value are not counted, and a dataset without RESTYPE gives all zeros. Callers switch
// filtering off first.
TCheckCounts CountCheckResults(qyv::fb::Dataset& DataSet) {
  TCheckCounts n;
  const int c = DataSet.fieldIndex(QStringLiteral("RESTYPE"));
  if (c < 0) return n;
  for (int r = 0; r < DataSet.recordCount(); ++r) {
    const int type = DataSet.valueAt(r, c).toInt();
    if (type == 1) ++n.Errors;
    else if (type == 2) ++n.Warnings;
    else if (type == -1) ++n.NotChecked;
  }
  return n;
}

QString CheckSumText(const Variant& Value) {
  // An empty or null sum gives an empty cell rather than 0.00. Other sums get two decimals, with
  // "%.2n" when the session asks for a thousands separator and "%.2f" otherwise.
  if (Value.isEmptyOrNull()) return QString();
  return qyv::FormatFloat(gSession && gSession->IsThousandSeparator ? QStringLiteral("%.2n") : QStringLiteral("%.2f"),
                          Value.toDouble());
}

// Picks the sheet whose name has Text as word 1 when split on ";". With no sheet names the index
// is reset to 0, and when no name matches, FSheetIndex is left unchanged.
void SelectCheckSheet(TCheckEntryWindow& Entry, const QString& Text) {
  TInputControl* c = Entry.EntryController();
  if (!c) return;
  if (c->FSheetNames.isEmpty()) {
    c->FSheetIndex = 0;
    return;
  }
  for (int i = 0; i < c->FSheetNames.size(); ++i)
    if (TUtils::ExtractWord(c->FSheetNames[i], QLatin1Char(';'), 1) == Text) {
      c->FSheetIndex = i;
      // This only keeps the kind-of-support combo in step. The caller still has to call
      // SheetSelectorChange to open the sheet.
      Entry.SetFinIndex(i);
      return;
    }
}

namespace {

TGridColumn column(const char* field, const char* title, int width, bool visible = true,
                   Qt::Alignment alignment = {}) {
  TGridColumn c = GridColumn(QString::fromLatin1(field), QString::fromUtf8(title), width, visible);
  c.Alignment = alignment;
  return c;
}

// The grid's columns; the printout's take its widths, in the order of the
// visible columns.
QList<TGridColumn> resultColumns(const QList<int>& printWidths = {}) {
  constexpr Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignVCenter;
  constexpr Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  constexpr int standard = 64;
  QList<TGridColumn> cols{
      column("ID", "ID", 43, false),
      column("NUM_KS1", "№ КС", 48),
      column("ID_REPORT_L", "", standard, false),
      column("NAME_L", "Отчет 1", 80),
      column("FIN_L_CODE", "Вид ФО 1", 55, true, centre),
      column("EXPR_L", "", standard, false),
      column("TEXT_L", "Показатели 1", 100),
      column("RES_L", "Сумма 1", standard, true, right),
      column("COND", "Условие", standard, true, centre),
      column("ID_REPORT_R", "", standard, false),
      column("NAME_R", "Отчет 2", 80),
      column("FIN_R_CODE", "Вид ФО 2", 55, true, centre),
      column("EXPR_R", "", standard, false),
      column("TEXT_R", "Показатели 2", 100),
      column("RES_R", "Сумма 2", standard, true, right),
      column("RESTYPESTR", "Результат", 100, true, centre),
      column("RES_DELTA", "Расхождение", standard, true, right),
  };
  for (TGridColumn& c : cols) {
    c.Filter = false;
    if (c.FieldName == QLatin1String("RES_L") || c.FieldName == QLatin1String("RES_R") ||
        c.FieldName == QLatin1String("RES_DELTA"))
      c.Format = CheckSumText;
  }
  // A right side of an earlier period: the date of its header below the name.
  cols[10].RowFormat = [](const qyv::fb::Dataset& ds, int row, const Variant& value) {
    const int type = ds.fieldIndex(QStringLiteral("PERIODTYPE_R"));
    const int period = ds.fieldIndex(QStringLiteral("PERIOD_R"));
    QString text = value.toString();
    if (type >= 0 && period >= 0 && ds.valueAt(row, type).toInt() != 0)
      text += QStringLiteral("\r(на ") + ds.valueAt(row, period).toDate().toString(QStringLiteral("dd.MM.yyyy")) +
              QLatin1Char(')');
    return text;
  };
  // Widths go to visible columns in order, and hidden columns keep theirs. The print list has 12
  // widths for the 12 visible columns, so № КС gets 34, Отчет 1 gets 85, Вид ФО 1 gets 35 and so
  // on. An empty list changes nothing.
  int i = 0;
  for (TGridColumn& c : cols)
    if (c.Visible && i < printWidths.size()) c.Width = printWidths[i++];
  return cols;
}

QToolButton* toolButton(QToolBar* bar, const char* name, const char* text) {
  auto* b = new QToolButton(bar);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(QString::fromUtf8(text));
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addWidget(b);
  return b;
}

QAction* filterItem(QMenu* menu, QActionGroup* group, const char* name, const char* text, bool checked) {
  QAction* a = menu->addAction(QString::fromUtf8(text));
  a->setObjectName(QString::fromLatin1(name));
  a->setCheckable(true);
  a->setChecked(checked);
  group->addAction(a);
  return a;
}

}  // namespace

TfrmCheckModeResults::TfrmCheckModeResults(TCheckEntryWindow* Entry)
    : QWidget(Entry ? Entry->EntryWidget() : nullptr,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                  Qt::WindowCloseButtonHint),
      FEntry(Entry) {
  setObjectName(QStringLiteral("frmCheckModeResults"));
  setWindowTitle(QStringLiteral("Контроль"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  resize(900, 500);

  tbCheckModeResults = new QToolBar(this);
  tbCheckModeResults->setObjectName(QStringLiteral("tbCheckModeResults"));
  tlbtnCheckModeResultsRepeat = toolButton(tbCheckModeResults, "tlbtnCheckModeResultsRepeat", "Повторная проверка");
  tlbtnCheckModeResultsToInput = toolButton(tbCheckModeResults, "tlbtnCheckModeResultsToInput", "К вводу");
  tlbtnCheckModeResultsPrint = toolButton(tbCheckModeResults, "tlbtnCheckModeResultsPrint", "Печать");
  tlbtnCheckResultsFilter = toolButton(tbCheckModeResults, "tlbtnCheckResultsFilter", "Фильтр");
  tbCheckModeResults->addSeparator();
  tlbtnCheckModeResultsClose = toolButton(tbCheckModeResults, "tlbtnCheckModeResultsClose", "Закрыть");

  pmCheckModeResultsFilter = new QMenu(this);
  pmCheckModeResultsFilter->setObjectName(QStringLiteral("pmCheckModeResultsFilter"));
  // A QActionGroup is exclusive by default, so exactly one type item and one period item stay
  // checked.
  auto* types = new QActionGroup(this);
  auto* periods = new QActionGroup(this);
  miCheckModeResultsFilterAllTypes =
      filterItem(pmCheckModeResultsFilter, types, "miCheckModeResultsFilterAllTypes", "Все типы", true);
  miCheckModeResultsFilterErrors =
      filterItem(pmCheckModeResultsFilter, types, "miCheckModeResultsFilterErrors", "Ошибки", false);
  miCheckModeResultsFilterWarns =
      filterItem(pmCheckModeResultsFilter, types, "miCheckModeResultsFilterWarns", "Предупреждения", false);
  pmCheckModeResultsFilter->addSeparator()->setObjectName(QStringLiteral("N1"));
  miCheckModeResultsFilterAllYears =
      filterItem(pmCheckModeResultsFilter, periods, "miCheckModeResultsFilterAllYears", "Все периоды", true);
  miCheckModeResultsFilterCurYear =
      filterItem(pmCheckModeResultsFilter, periods, "miCheckModeResultsFilterCurYear", "Текущий период", false);
  miCheckModeResultsFilterBeginYear =
      filterItem(pmCheckModeResultsFilter, periods, "miCheckModeResultsFilterBeginYear", "На начало года", false);
  miCheckModeResultsFilterPrevYear =
      filterItem(pmCheckModeResultsFilter, periods, "miCheckModeResultsFilterPrevYear", "На конец пред. года", false);
  // Both groups call one slot, and the filter is rebuilt from the checked state of every item, not
  // from the item that fired.
  for (QActionGroup* g : {types, periods})
    connect(g, &QActionGroup::triggered, this, &TfrmCheckModeResults::miCheckModeResultsFilterAllTypesClick);
  tlbtnCheckResultsFilter->setMenu(pmCheckModeResultsFilter);
  tlbtnCheckResultsFilter->setPopupMode(QToolButton::MenuButtonPopup);
  // MenuButtonPopup gives the button a separate arrow. This connection makes a click on the main
  // part open the menu as well.
  connect(tlbtnCheckResultsFilter, &QToolButton::clicked, tlbtnCheckResultsFilter, &QToolButton::showMenu);

  dbgCheckModeResults = new TDataGrid(this);
  dbgCheckModeResults->setObjectName(QStringLiteral("dbgCheckModeResults"));
  dbgCheckModeResults->SetColumns(resultColumns());
  dbgCheckModeResults->SetAutoFitColumns(true);
  dbgCheckModeResults->SetRowHeight(30);
  dbgCheckModeResults->setWordWrap(true);
  dbgCheckModeResults->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  dbtCheckModeResultsInformation = new QLabel(this);
  dbtCheckModeResultsInformation->setObjectName(QStringLiteral("dbtCheckModeResultsInformation"));
  dbtCheckModeResultsInformation->setWordWrap(true);
  dbtCheckModeResultsInformation->setMinimumHeight(34);
  dbtCheckModeResultsInformation->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // Printing goes through this hidden grid, which has its own print widths. It gets the visible
  // grid's data source only while printing, so the window's auto-fitted columns are left alone.
  dbgCheckPrint = new TDataGrid(this);
  dbgCheckPrint->setObjectName(QStringLiteral("dbgCheckPrint"));
  dbgCheckPrint->SetColumns(resultColumns({34, 85, 35, 140, 85, 45, 85, 35, 140, 85, 88, 100}));
  dbgCheckPrint->hide();
  pdbgCheckPrint = new TDataGridPrinter(this);
  pdbgCheckPrint->setObjectName(QStringLiteral("pdbgCheckPrint"));
  pdbgCheckPrint->DBGrid = dbgCheckPrint;

  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  box->addWidget(tbCheckModeResults);
  box->addWidget(dbgCheckModeResults, 1);
  box->addWidget(dbtCheckModeResultsInformation);

  connect(tlbtnCheckModeResultsRepeat, &QToolButton::clicked, this,
          &TfrmCheckModeResults::tlbtnCheckModeResultsRepeatClick);
  connect(tlbtnCheckModeResultsToInput, &QToolButton::clicked, this,
          &TfrmCheckModeResults::tlbtnCheckModeResultsToInputClick);
  connect(tlbtnCheckModeResultsPrint, &QToolButton::clicked, this,
          &TfrmCheckModeResults::tlbtnCheckModeResultsPrintClick);
  connect(tlbtnCheckModeResultsClose, &QToolButton::clicked, this, &QWidget::close);
  connect(dbgCheckModeResults, &QAbstractItemView::doubleClicked, this,
          &TfrmCheckModeResults::dbgCheckModeResultsDblClick);
}

qyv::fb::Dataset* TfrmCheckModeResults::DataSet() const { return dbgCheckModeResults->DataSet(); }

void TfrmCheckModeResults::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Only a show requested by the program triggers a reload. Restoring from minimised is handled in
  // changeEvent.
  if (!Event->spontaneous()) FormShow();
}

// The sums take the session's format as they are drawn (CheckSumText).
void TfrmCheckModeResults::FormShow() {
  // The order matters. RefreshResults reads the results with filtering off, ApplyFilter then
  // reapplies the menu's choice, and the row last opened through "К вводу" is found again by its
  // ID. nSaved is 0 until such a row exists.
  RefreshResults();
  AlignToMainForm();
  ApplyFilter();
  if (nSaved != 0) {
    if (qyv::fb::Dataset* ds = DataSet()) ds->locate(QStringLiteral("ID"), Variant(nSaved));
  }
}

bool TfrmCheckModeResults::RefreshResults() {
  if (!gCheckController) return true;
  const TLinkedData linked(*dmDB, QStringLiteral("Alter4"));
  qyv::fb::DataSource* source =
      dmDB->Checks_GetErrorsFromReportSetAndPeriod(gCheckController->ReportSetId(), gCheckController->Period());
  qyv::fb::Dataset* ds = source->dataSet();
  ds->setFiltered(false);
  // The source is bound and its signals are connected only when it differs from the one shown.
  // This stops repeated refreshes from connecting ShowInformation twice.
  if (dbgCheckModeResults->DataSource() != source) {
    dbgCheckModeResults->SetDataSource(source);
    connect(source, &qyv::fb::DataSource::currentChanged, this, &TfrmCheckModeResults::ShowInformation);
    connect(source, &qyv::fb::DataSource::dataChanged, this, &TfrmCheckModeResults::ShowInformation);
  }
  // This re-enables the information line, which "К вводу" switches off when it opens a report by
  // id.
  FInformationBound = true;
  ShowInformation();
  // Results that cannot be read are no clean check.
  if (!BrowseRead(source)) return false;
  const TCheckCounts n = CountCheckResults(*ds);
  // Returns true only when the freshly read results hold no errors and no warnings; rules that
  // were not checked do not count.
  return n.Errors == 0 && n.Warnings == 0;
}

void TfrmCheckModeResults::ShowInformation() {
  qyv::fb::Dataset* ds = DataSet();
  // The line is empty while it is unbound, or when there is no open dataset or no row.
  if (!FInformationBound || !ds || !ds->active() || ds->isEmpty()) {
    dbtCheckModeResultsInformation->clear();
    return;
  }
  dbtCheckModeResultsInformation->setText(ds->fieldByName(QStringLiteral("INFORMATION")).asString());
}

void TfrmCheckModeResults::AlignToMainForm() {
  const QWidget* owner = parentWidget();
  const QWidget* main = owner ? owner->window() : nullptr;
  if (!main) return;
  // The window is placed 15 pixels right of and 35 pixels below the top-left of the entry window's
  // top-level window. It is made 30 pixels narrower so it ends 15 pixels in from the right edge,
  // and its height is kept.
  move(main->x() + 15, main->y() + 35);
  resize(main->width() - 30, height());
}

void TfrmCheckModeResults::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() != QEvent::WindowStateChange) return;
  // Restored from the task bar: the results may have changed meanwhile.
  const auto* e = static_cast<QWindowStateChangeEvent*>(Event);
  // Only a change from minimised to not minimised rereads the results; maximising and other state
  // changes do not.
  if ((e->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized)) FormShow();
}

void TfrmCheckModeResults::closeEvent(QCloseEvent* Event) {
  if (qyv::fb::Dataset* ds = DataSet()) ds->setFiltered(false);
  // The report is read again to drop the cells' check colours; a changed
  // report is saved first, or kept as it is.
  if (FEntry) {
    if (TInputControl* c = FEntry->EntryController(); c && c->ReportOpened()) {
      bool reload = true;
      // With unsaved changes the user is asked first. Answering no, or a failed write, keeps the
      // report in memory without a reload, while an unchanged report is reloaded at once.
      if (c->FReportChanged) reload = TUtils::ConfirmationDialog(QStringLiteral("Сохранить отчет?"), 1) && c->WriteDataToDB();
      if (reload) c->SelectReport(false);
    }
  }
  Event->accept();
}

void TfrmCheckModeResults::ApplyFilter() {
  qyv::fb::Dataset* ds = DataSet();
  if (!ds) return;
  ds->setFiltered(false);
  // Type codes: 1 is errors, 2 warnings and 0 all. "Текущий период" is coded 3 so that 0 can mean
  // all periods, and it becomes PeriodType_R = 0 below. Period codes 1 and 2 match the stored
  // beginning-of-year and end-of-previous-year types.
  const int t = miCheckModeResultsFilterErrors->isChecked() ? 1 : miCheckModeResultsFilterWarns->isChecked() ? 2 : 0;
  const int p = miCheckModeResultsFilterCurYear->isChecked()     ? 3
                : miCheckModeResultsFilterBeginYear->isChecked() ? 1
                : miCheckModeResultsFilterPrevYear->isChecked()  ? 2
                                                                 : 0;
  // When both "all" items are checked, the dataset stays unfiltered.
  if (t == 0 && p == 0) return;
  QList<TFilterOption> options;
  // For example, "Ошибки" with "На начало года" passes ResType = 1 and PeriodType_R = 1 to
  // SetFilter together.
  if (t != 0) options.append({QStringLiteral("ResType"), QStringLiteral("="), QString::number(t)});
  if (p != 0)
    options.append({QStringLiteral("PeriodType_R"), QStringLiteral("="), p == 3 ? QStringLiteral("0") : QString::number(p)});
  dmDB->SetFilter(*ds, options);
  ds->setFiltered(true);
}

void TfrmCheckModeResults::miCheckModeResultsFilterAllTypesClick() { ApplyFilter(); }

void TfrmCheckModeResults::tlbtnCheckModeResultsRepeatClick() {
  // Started stays set for the whole of CheckReportSet, so a second click during a run is ignored.
  if (!gCheckController || gCheckController->Started()) return;
  if (TInputControl* c = FEntry ? FEntry->EntryController() : nullptr; c && c->ReportOpened() && c->FReportChanged) {
    if (!TUtils::ConfirmationDialog(QStringLiteral("Сохранить отчет и продолжить?"), 1)) return;
    QWidget* w = FEntry->EntryWidget();
    w->setWindowTitle(c->GetWindowCaption(false));
    c->WriteDataToDB();
    w->setWindowTitle(c->GetWindowCaption(false));
  }
  gCheckController->SetStarted(true);
  qyv::fb::Dataset* ds = DataSet();
  if (ds) {
    // Controls are detached while the check rewrites the results. Filtering is dropped and both
    // menus are set back to "all"; setChecked does not emit triggered, so no filter is reapplied
    // here.
    ds->disableControls();
    ds->setFiltered(false);
  }
  miCheckModeResultsFilterAllTypes->setChecked(true);
  miCheckModeResultsFilterAllYears->setChecked(true);
  const bool ok = gCheckController->CheckReportSet();
  if (ds) ds->enableControls();
  // The grid is reread before Started is cleared. The window closes with the success message only
  // when the run stored results and none of them is an error or a warning.
  const bool empty = RefreshResults();
  gCheckController->SetStarted(false);
  if (ok && empty) {
    TUtils::InformationDialog(kCheckSuccessText);
    close();
  }
}

void TfrmCheckModeResults::dbgCheckModeResultsDblClick() {
  qyv::fb::Dataset* ds = DataSet();
  // Requiring ID > 0 means a double click on an empty grid, or on a row without a rule id, opens
  // nothing.
  if (ds && ds->active() && !ds->isEmpty() && ds->fieldByName(QStringLiteral("ID")).value().toInt64() > 0)
    tlbtnCheckModeResultsToInputClick();
}

void TfrmCheckModeResults::tlbtnCheckModeResultsToInputClick() {
  qyv::fb::Dataset* ds = DataSet();
  if (!FEntry || !ds || !ds->active() || ds->isEmpty()) return;
  const auto value = [ds](const char* field) { return ds->fieldByName(QString::fromLatin1(field)).value(); };
  // The id is kept so that FormShow can find this row again when the window is restored.
  nSaved = value("ID").toInt64();
  const int c = dbgCheckModeResults->ColumnOf(QStringLiteral("COND"));
  const int r = dbgCheckModeResults->ColumnOf(QStringLiteral("RESTYPESTR"));
  if (c < 0) return;
  const int selected = dbgCheckModeResults->SelectedIndex();
  // The side comes from the selected column's position relative to COND: columns left of it are
  // the left side and columns right of it the right side. COND itself selects neither side.
  const bool left = selected < c;
  const bool right = selected > c;
  TInputControl* control = FEntry->EntryController();
  // The registry value NoErrorVisible chooses the mode. Empty or "0" opens the report and colours
  // the expression's cells; any other value opens the report by id without marking cells.
  const QString noErrorVisible = ReadRegCU(RegKeyRoot, QStringLiteral("NoErrorVisible"));

  if (noErrorVisible.isEmpty() || noErrorVisible == QLatin1String("0")) {
    if (!left && !right) return;
    const QString expr = value(left ? "EXPR_L" : "EXPR_R").toString();
    const QString fin = value(left ? "FIN_L_CODE" : "FIN_R_CODE").toString();
    const QString name = value(left ? "NAME_L" : "NAME_R").toString();
    const Variant group = value("NUM_GROUP");
    const int g = group.isEmptyOrNull() ? -1 : group.toInt();
    // With no group, or when SetCountVidFO returns 1, the entry window rereads its report and
    // opens the named report and sheet. If the user keeps unsaved changes, it stops there.
    // Otherwise it colours the expression's cells.
    if (g == -1 || dmDB->SetCountVidFO(g, left) == 1) {
      if (!FEntry->UpdateReport()) return;
      FEntry->KSDownload(name, false);
      SelectCheckSheet(*FEntry, fin);
      FEntry->SheetSelectorChange();
      showMinimized();
      FEntry->ShowCellKS(expr);
      if (right) FEntry->EntryWidget()->activateWindow();
      return;
    }
    // Otherwise TfrmVidFO is loaded for the group and side. If loading fails, the controller's
    // last error is shown and nothing opens.
    TfrmVidFO chooser(FEntry, this);
    if (!chooser.LoadVidFO(g, left, expr)) {
      TUtils::ErrorDialog(gCheckController->GetLastError(), QStringLiteral("Ошибка"));
      return;
    }
    // Only an accepted choice minimises this window and gives the focus to the report grid.
    if (chooser.exec() == QDialog::Accepted) {
      showMinimized();
      FEntry->EntryWidget()->activateWindow();
      FEntry->FocusReportEditor();
    }
    return;
  }

  // Cells are not marked: the report is opened by its id.
  qint64 id = -1;
  QString fin;
  // In this mode the right side ends before RESTYPESTR, so the result and discrepancy columns open
  // nothing.
  if (left) {
    id = value("ID_REPORT_L").toInt64();
    fin = value("FIN_L_CODE").toString();
  } else if (right && selected < r) {
    id = value("ID_REPORT_R").toInt64();
    fin = value("FIN_R_CODE").toString();
  }
  if (id == -1 || !control) return;
  // Filtering and the information line are dropped before the report opens. FInformationBound
  // stays false until the next RefreshResults.
  ds->setFiltered(false);
  FInformationBound = false;
  ShowInformation();
  showMinimized();
  FEntry->EntryWidget()->activateWindow();
  // FSheetIndex is reset before the report is selected, and SelectCheckSheet changes it only on a
  // match. The last run's institution type reaches the controller before the sheet is opened.
  control->FSheetIndex = 0;
  FEntry->ReportSelectorClick(static_cast<int>(control->FReportList.GetItemIndexById(id)));
  SelectCheckSheet(*FEntry, fin);
  if (gCheckController) control->FOrgType = gCheckController->OrgType();
  FEntry->SheetSelectorChange();
}

void TfrmCheckModeResults::tlbtnCheckModeResultsPrintClick() {
  QPrinter& printer = Printer();
  QPrintDialog dialog(&printer, this);
  dialog.setObjectName(QStringLiteral("PrintDialog"));
  // Pages 1 to 99 can be chosen. The printout is set to landscape after the dialog, so it
  // overrides the dialog's orientation.
  dialog.setMinMax(1, 99);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange);
  if (dialog.exec() != QDialog::Accepted) return;
  printer.setPageOrientation(QPageLayout::Landscape);
  // The print grid borrows the visible grid's source, so it prints the same dataset with its
  // current filter. It is detached after printing whether or not printing started.
  dbgCheckPrint->SetDataSource(dbgCheckModeResults->DataSource());
  QString organization;
  if (TInputControl* c = FEntry ? FEntry->EntryController() : nullptr)
    organization = dmDB->Organizations_GetNameById(c->FOrganizationId);
  // The header gives the time of printing, the institution of the entry controller, and the
  // session's month, year and report set. Without a session the period part is left empty.
  pdbgCheckPrint->PageHeaderLeftText =
      QStringLiteral("Контроль ") + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
      QStringLiteral(", ") + organization + QStringLiteral(", за отчетный период: ") +
      (gSession ? gSession->MonthStr + QLatin1Char('.') + gSession->YearStr + QStringLiteral(" (") + gSession->ReportSet +
                      QLatin1Char(')')
                : QString());
  if (!pdbgCheckPrint->Print(printer)) TUtils::ErrorDialog(QStringLiteral("Не удалось начать печать."), QStringLiteral("Ошибка"));
  dbgCheckPrint->SetDataSource(nullptr);
}
