/*
 * Lets the user choose which kind of support and report to open for one side of a grouped rule.
 * LoadVidFO stores the side's expression, defines the grid columns, has the check controller
 * evaluate the side and binds the result. A choice, by button or double-click, loads that report
 * into the entry window, selects the matching sheet and shows the side's cells. LoadVidFO must
 * therefore run before a choice.
 */
#include "reports/CheckVidFO.h"

#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/Utils.h"
#include "platform/dbgrid/DataGrid.h"
#include "reports/CheckControl.h"
#include "reports/CheckEntryWindow.h"
#include "reports/CheckModeResults.h"

TfrmVidFO::TfrmVidFO(TCheckEntryWindow* Entry, QWidget* Owner) : QDialog(Owner), FEntry(Entry) {
  setObjectName(QStringLiteral("frmVidFO"));
  setWindowTitle(QStringLiteral("Выберите вид ФО или отчет:"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  resize(460, 260);
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  const auto button = [this](const char* name, const QString& text) {
    auto* b = new QToolButton(ToolBar1);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->addWidget(b);
    return b;
  };
  tlbtnOk = button("tlbtnOk", QStringLiteral("Выбрать"));
  tlbtnCancel = button("tlbtnCancel", QStringLiteral("Отмена"));
  ToolButton3 = button("ToolButton3", QString());
  ToolButton3->hide();
  dbgVidFo = new TDataGrid(this);
  dbgVidFo->setObjectName(QStringLiteral("dbgVidFo"));
  dbgVidFo->SetRowHeight(30);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  box->addWidget(ToolBar1);
  box->addWidget(dbgVidFo, 1);
  connect(tlbtnOk, &QToolButton::clicked, this, &TfrmVidFO::tlbtnOkClick);
  connect(tlbtnCancel, &QToolButton::clicked, this, &QDialog::reject);
  // Double-click acts on the current row, like the Выбрать button.
  connect(dbgVidFo, &QAbstractItemView::doubleClicked, this, &TfrmVidFO::tlbtnOkClick);
}

bool TfrmVidFO::LoadVidFO(int NumGroup, bool Flag, const QString& Expr_L) {
  // The guard lives until return, covering both the evaluation and the CheckVidFO dataset.
  const TLinkedData linked(*dmDB, QStringLiteral("Alter1"));
  Expr = Expr_L;
  TGridColumn fin = GridColumn(QStringLiteral("ID_FIN"), QStringLiteral("Вид ФО"), 100);
  TGridColumn report = GridColumn(QStringLiteral("CATELNAME"), QStringLiteral("Отчет"), 220);
  TGridColumn sum = GridColumn(QStringLiteral("RES"), QStringLiteral("Сумма"), 100);
  sum.Alignment = Qt::AlignRight | Qt::AlignVCenter;
  sum.Format = CheckSumText;
  for (TGridColumn* c : {&fin, &report, &sum}) c->Filter = false;
  // The columns are set before the evaluation, so the grid keeps its headings even when false is
  // returned and no data source is bound.
  dbgVidFo->SetColumns({fin, report, sum});
  if (!gCheckController || !gCheckController->CheckForVidFo(NumGroup, Flag)) return false;
  dbgVidFo->SetDataSource(dmDB->CheckVidFO(NumGroup, Flag));
  return true;
}

void TfrmVidFO::showEvent(QShowEvent* Event) {
  // Centred on the main window.
  if (const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
    // When the owner's window is itself owned, the outer window's centre is used.
    const QWidget* top = main->parentWidget() ? main->parentWidget()->window() : main;
    QRect r = frameGeometry();
    r.moveCenter(top->frameGeometry().center());
    move(r.topLeft());
  }
  QDialog::showEvent(Event);
}

void TfrmVidFO::tlbtnOkClick() {
  qyv::fb::Dataset* ds = dbgVidFo->DataSet();
  if (!FEntry || !ds || !ds->active() || ds->isEmpty()) return;
  // If UpdateReport fails, nothing is loaded and the dialog stays open.
  if (!FEntry->UpdateReport()) return;
  // The order matters: load the report, then choose its sheet by the ID_FIN text (no match keeps
  // the current one), apply the sheet change, and only then show the cells.
  FEntry->KSDownload(ds->fieldByName(QStringLiteral("CATELNAME")).asString(), false);
  SelectCheckSheet(*FEntry, ds->fieldByName(QStringLiteral("ID_FIN")).asString());
  FEntry->SheetSelectorChange();
  FEntry->ShowCellKS(Expr);
  accept();
}
