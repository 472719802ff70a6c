/*
 * Builds the consolidation window and its parameters dialog. The dialog collects month, year and
 * the consolidating institution, refuses a bad period through CheckPeriod, then creates the
 * window, places it in the main form's MDI area and starts its controller. The window holds one
 * TTotalControl at a time in controller_, mirrored in gTotalController, created anew by
 * StartTotalController and deleted by dropController. A list click, a combo change or an account
 * choice each call the controller, then refresh the combos, visibility, the sources label and the
 * grid, or show the error label instead of the grid when reading failed. Closing stores the last
 * report, support kind and type in the registry for the next start.
 */
#include "reports/TotalMode.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolBar>
#include <QToolButton>

#include "core/DBManager.h"
#include "core/NoDropDown.h"
#include "core/OrgCodes.h"
#include "core/RegManager.h"
#include "core/SelectionDialog.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "platform/DialogService.h"
#include "platform/Sizing.h"
#include "platform/fb/Dataset.h"
#include "platform/grid/AdvGridExcelIO.h"
#include "platform/grid/AdvStringGridView.h"
#include "platform/instance/WindowMessages.h"
#include "reports/PrintDialogEx.h"
#include "reports/GridBinding.h"
#include "reports/InputModeLowRules.h"
#include "reports/OrgTypes.h"
#include "reports/TotalControl.h"
#include "reports/TotalRas.h"
#include "reports/TotalSave.h"

// A QPointer, so it becomes null once the window is deleted on close.
QPointer<TfrmTotalMode> frmTotalMode;

namespace {

// The main form's commands locked or unlocked for the window.
void switchSubMode(std::uint8_t mode) {
  // SubMode is set before the main form's SwitchSubMode is invoked by name, so that slot sees the
  // new value; 1 is set on show and 255 on close.
  if (gSession) gSession->SubMode = mode;
  if (QWidget* main = qyv::mainForm()) QMetaObject::invokeMethod(main, "SwitchSubMode");
}

int regInt(const char* name, int fallback) {
  bool ok = false;
  // A missing or non-numeric value yields the fallback.
  const int v = ReadRegCU(RegKeyRoot, QString::fromLatin1(name)).toInt(&ok);
  return ok ? v : fallback;
}

QToolButton* toolButton(QToolBar* bar, const char* name, const QString& text) {
  // Parented to the bar and added to it, so the bar owns it.
  auto* b = new QToolButton(bar);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addWidget(b);
  return b;
}

}  // namespace

// ---- the consolidation window

TfrmTotalMode::TfrmTotalMode(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmTotalMode"));
  setWindowTitle(QStringLiteral("Свод "));
  // Closing deletes the window; its destructor then drops the controller.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);

  tbTotalMode = new QToolBar(this);
  tbTotalMode->setObjectName(QStringLiteral("tbTotalMode"));
  tlbtnTotalModePrint = toolButton(tbTotalMode, "tlbtnTotalModePrint", QStringLiteral("Печать"));
  tlbtnTotalModeSave = toolButton(tbTotalMode, "tlbtnTotalModeSave", QStringLiteral("Сохранить"));
  tbTotalMode->addSeparator();
  tlbtnTotalModeOther = toolButton(tbTotalMode, "tlbtnTotalModeOther", QStringLiteral("Разное"));
  auto* pmOther = new QMenu(tlbtnTotalModeOther);
  pmOther->setObjectName(QStringLiteral("pmOther"));
  pmiExportXLS = pmOther->addAction(QStringLiteral("Запись в XLS"));
  pmiExportXLS->setObjectName(QStringLiteral("pmiExportXLS"));
  tlbtnTotalModeOther->setMenu(pmOther);
  tlbtnTotalModeOther->setPopupMode(QToolButton::InstantPopup);
  tbTotalMode->addSeparator();
  tlbtnTotalModeClose = toolButton(tbTotalMode, "tlbtnTotalModeClose", QStringLiteral("Закрыть"));
  // Hidden until a report is opened in StartTotalController or on a list click.
  tbTotalMode->hide();
  root->addWidget(tbTotalMode);

  auto* body = new QHBoxLayout;
  lbTotalModeReportSelector = new QListWidget(this);
  lbTotalModeReportSelector->setObjectName(QStringLiteral("lbTotalModeReportSelector"));
  lbTotalModeReportSelector->setMaximumWidth(260);
  qyv::wrapItems(lbTotalModeReportSelector);
  body->addWidget(lbTotalModeReportSelector);

  auto* right = new QVBoxLayout;
  pnlReportParams = new QWidget(this);
  pnlReportParams->setObjectName(QStringLiteral("pnlReportParams"));
  auto* params = new QHBoxLayout(pnlReportParams);
  auto label = [&](const char* name, const QString& text) {
    auto* l = new QLabel(text, pnlReportParams);
    l->setObjectName(QString::fromLatin1(name));
    params->addWidget(l);
    return l;
  };
  auto combo = [&](const char* name) {
    auto* c = new QComboBox(pnlReportParams);
    c->setObjectName(QString::fromLatin1(name));
    params->addWidget(c);
    return c;
  };
  lblOrgType = label("lblOrgType", QStringLiteral("Тип учреж- дения"));
  qyv::setTwoLines(lblOrgType);
  cbOrgType = combo("cbOrgType");
  lblFin = label("lblFin", QStringLiteral("Вид финан. обеспечения "));
  cbFin = combo("cbFin");
  lblAccount = label("lblAccount", QStringLiteral("Код счета"));
  cbAccount = combo("cbAccount");
  // the account list of the filter, without its last item
  const QStringList accounts = TReportControl::AccountFilterItems();
  cbAccount->addItems(accounts.mid(0, 5));
  cbAccount->setCurrentIndex(0);
  params->addStretch();
  // All parameter widgets start hidden; applyVisibility decides later from the combo contents and
  // the open report.
  for (QWidget* w : {static_cast<QWidget*>(lblOrgType), static_cast<QWidget*>(cbOrgType),
                     static_cast<QWidget*>(lblFin), static_cast<QWidget*>(cbFin), static_cast<QWidget*>(lblAccount),
                     static_cast<QWidget*>(cbAccount)})
    w->hide();
  pnlReportParams->hide();
  right->addWidget(pnlReportParams);

  lblTotalModeSources = new QLabel(this);
  lblTotalModeSources->setObjectName(QStringLiteral("lblTotalModeSources"));
  lblTotalModeSources->hide();
  right->addWidget(lblTotalModeSources);

  // This text is replaced by the controller's last error in showReadFailure.
  lblTotalModeGridError = new QLabel(QStringLiteral("Файл с шаблоном не найден!"), this);
  lblTotalModeGridError->setObjectName(QStringLiteral("lblTotalModeGridError"));
  QFont bold = lblTotalModeGridError->font();
  bold.setBold(true);
  bold.setPixelSize(16);
  lblTotalModeGridError->setFont(bold);
  lblTotalModeGridError->hide();
  right->addWidget(lblTotalModeGridError);

  // Numbers in the grid show two decimals.
  asgGrid.FloatFormat = QStringLiteral("%.2f");
  asgTotalModeReportEditor = new qyv::TAdvStringGridView(&asgGrid, this);
  asgTotalModeReportEditor->setObjectName(QStringLiteral("asgTotalModeReportEditor"));
  asgTotalModeReportEditor->hide();
  right->addWidget(asgTotalModeReportEditor, 1);
  body->addLayout(right, 1);
  root->addLayout(body, 1);

  // itemClicked fires on the current item too, so clicking it again reopens the report.
  connect(lbTotalModeReportSelector, &QListWidget::itemClicked, this, [this] { lbTotalModeReportSelectorClick(); });
  // a choice counts once the list is closed again
  connect(cbFin, &QComboBox::activated, this, [this] { tcTotalModeSheetSelectorChange(); });
  connect(cbOrgType, &QComboBox::activated, this, [this] { tcTotalModeSheetSelectorChange(); });
  connect(cbAccount, &QComboBox::activated, this, [this] { cbAccountChange(); });
  // A double click opens the breakdown of that cell only while a report is open.
  connect(asgTotalModeReportEditor, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    if (controller_ && controller_->ReportOpened()) ShowTotalBreakdown(this, *controller_, i.column(), i.row());
  });
  connect(tlbtnTotalModeSave, &QToolButton::clicked, this, [this] { tlbtnTotalModeSaveClick(); });
  // Prints the report of whatever gTotalController points at, which is this window's controller
  // while it is open.
  connect(tlbtnTotalModePrint, &QToolButton::clicked, this, [] {
    if (gTotalController) PrintControlGrid(*gTotalController);
  });
  connect(pmiExportXLS, &QAction::triggered, this, [this] { pmiExportXLSClick(); });
  connect(tlbtnTotalModeClose, &QToolButton::clicked, this, [this] {
    // Inside the MDI area the sub-window is closed so its frame goes with the form.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
    else close();
  });
}

TfrmTotalMode::~TfrmTotalMode() {
  // The QPointer's data() is null once that window is gone, and deleting null does nothing.
  delete frmTotalRas.data();
  dropController();
}

void TfrmTotalMode::dropController() {
  // The global is cleared only when it still refers to this window's controller.
  if (gTotalController == controller_) gTotalController = nullptr;
  delete controller_;
  controller_ = nullptr;
}

TTotalControl* TfrmTotalMode::Controller() const { return controller_; }

void TfrmTotalMode::gridShown() {
  lblTotalModeGridError->hide();
  asgTotalModeReportEditor->syncLayout();
  asgTotalModeReportEditor->show();
  // Empty text, meaning no controller or no open report, hides the label.
  const QString sources = controller_ ? controller_->SourcesText() : QString();
  lblTotalModeSources->setText(sources);
  lblTotalModeSources->setVisible(!sources.isEmpty());
}

void TfrmTotalMode::FillOrgTypes(int InstitutionType, int ReportSubType) {
  ::FillOrgTypes(*cbOrgType, InstitutionType, ReportSubType);
}

int TfrmTotalMode::selectOrgType(int OrgType) {
  // Types 0-3 are looked up by name; a type not offered clears the selection, then the first
  // offered type is chosen and returned. Example: stored type 2 not in the combo gives index -1,
  // so item 0 and its type. An empty combo returns -1.
  const int i = OrgType >= 0 && OrgType <= 3 ? cbOrgType->findText(OrgTypeNames().at(OrgType)) : -1;
  cbOrgType->setCurrentIndex(i);
  if (i >= 0) return OrgType;
  if (cbOrgType->count() == 0) return -1;
  cbOrgType->setCurrentIndex(0);
  return OrgTypeOfName(cbOrgType->itemText(0));
}

void TfrmTotalMode::fillFin() {
  cbFin->clear();
  // Entries come from the controller's sheet names, shown by their short names in the FIN catalog.
  cbFin->addItems(FinItems(controller_->FSheetNames, [](const QString& code) {
    return dmDB->Catalog_GetNameShortByCode(QStringLiteral("FIN"), code);
  }));
}

void TfrmTotalMode::applyVisibility() {
  // A single type hides the type controls; the panel shows when support kinds exist or types can
  // be chosen. The account filter shows only for an open report whose header filter is nonzero.
  pnlReportParams->setVisible(cbFin->count() > 0 || cbOrgType->count() > 1);
  lblOrgType->setVisible(cbOrgType->count() > 1);
  cbOrgType->setVisible(cbOrgType->count() > 1);
  lblFin->setVisible(cbFin->count() > 0);
  cbFin->setVisible(cbFin->count() > 0);
  const bool account = controller_ && controller_->ReportOpened() &&
                       controller_->Model.RepHeader.FFilter != 0;
  lblAccount->setVisible(account);
  cbAccount->setVisible(account);
}

void TfrmTotalMode::StartTotalController(const QDate& Period, qint64 OrganizationId) {
  period_ = Period;
  organizationId_ = OrganizationId;
  // The old controller is deleted before the new one is built, so the global never points at a
  // freed object.
  dropController();
  controller_ = new TTotalControl(lbTotalModeReportSelector, &asgGrid, &asgShadow, OrganizationId, Period);
  gTotalController = controller_;
  TTotalControl& c = *controller_;
  tbTotalMode->hide();
  pnlReportParams->hide();
  setWindowTitle(c.GetWindowCaption(true));

  int index = regInt("Total_LastReport", 0);
  // A stored index outside the list falls back to the first report.
  if (index < 0 || index >= c.FReportList.FList.size()) index = 0;
  // An empty list shows the error only when reading failed; otherwise the window shows just the
  // empty list.
  if (c.FReportList.FList.isEmpty()) {
    if (c.FReadFailed) showReadFailure();
    return;
  }
  lbTotalModeReportSelector->setCurrentRow(index);
  if (c.SelectReport()) {
    const TCatalogEntity& r = c.FReportList.FList.at(index);
    FillOrgTypes(c.FOrganizationType, r.CatElSubType);
    // With nothing stored type 2 is tried; selectOrgType may substitute the first offered type.
    int orgType = selectOrgType(regInt("Total_LastOrgType", 2));
    fillFin();
    int fin = regInt("Total_LastFin", 0);
    // With no sheet names the bound is -1, so any stored value resets to 0.
    if (fin < 0 || fin > c.FSheetNames.size() - 1) fin = 0;
    cbFin->setCurrentIndex(fin);
    applyVisibility();
    if (orgType < 0) orgType = c.FOrgType;
    // The sheet is read again only when the remembered choice differs from what SelectReport
    // opened.
    if (fin != c.FSheetIndex || orgType != c.FOrgType) c.SelectSheet(fin, orgType);
    // isVisibleTo is used because the window may not be shown yet; applyVisibility has just
    // decided the account combo.
    if (cbAccount->isVisibleTo(this)) cbAccountChange();
  }
  if (c.FReadFailed) showReadFailure();
  if (c.ReportOpened()) {
    tbTotalMode->show();
    applyVisibility();
    gridShown();
    asgTotalModeReportEditor->setFocus();
  }
}

// The current row, support kind and type are remembered, the controller is rebuilt, and the
// choices are restored and replayed. The window is enabled for the replay and left disabled on
// return.
void TfrmTotalMode::Refresh() {
  setEnabled(true);
  const int report = lbTotalModeReportSelector->currentRow();
  const int fin = cbFin->currentIndex();
  const int type = cbOrgType->currentIndex();
  StartTotalController(period_, organizationId_);
  lbTotalModeReportSelector->setCurrentRow(report);
  cbFin->setCurrentIndex(fin);
  cbOrgType->setCurrentIndex(type);
  // The sheet change runs before the list click, and the click then reopens the report and refills
  // the combos from the controller.
  tcTotalModeSheetSelectorChange();
  lbTotalModeReportSelectorClick();
  setEnabled(false);
}

// The grid gives way to the reason the report is not shown.
void TfrmTotalMode::showReadFailure() {
  tbTotalMode->hide();
  pnlReportParams->hide();
  asgTotalModeReportEditor->hide();
  lblTotalModeSources->hide();
  // Without a controller the label is emptied.
  lblTotalModeGridError->setText(controller_ ? controller_->GetLastError() : QString());
  lblTotalModeGridError->show();
}

void TfrmTotalMode::lbTotalModeReportSelectorClick() {
  if (!controller_) return;
  TTotalControl& c = *controller_;
  // The caption toggles while reading and is restored with NoToggle on every exit.
  setWindowTitle(c.GetWindowCaption(false));
  if (!c.SelectReport()) {
    showReadFailure();
    setWindowTitle(c.GetWindowCaption(true));
    return;
  }
  const TCatalogEntity* r = nullptr;
  // The report is found by id for its subtype, which decides the types offered; not found gives
  // subtype 0.
  const qint64 i = c.FReportList.GetItemIndexById(c.FReportId);
  if (i >= 0) r = &c.FReportList.FList.at(i);
  FillOrgTypes(c.FOrganizationType, r ? r->CatElSubType : 0);
  const int orgType = selectOrgType(c.FOrgType);
  fillFin();
  // A sheet index outside the current names falls back to the first.
  cbFin->setCurrentIndex(c.FSheetIndex >= 0 && c.FSheetIndex < c.FSheetNames.size() ? c.FSheetIndex : 0);
  tbTotalMode->show();
  applyVisibility();
  const int fin = cbFin->currentIndex();
  // Only a combo choice that differs from the controller's triggers a second read.
  if ((orgType >= 0 && orgType != c.FOrgType) || (fin >= 0 && fin != c.FSheetIndex))
    c.SelectSheet(fin, orgType >= 0 ? orgType : c.FOrgType);
  if (c.FReadFailed) {
    showReadFailure();
    setWindowTitle(c.GetWindowCaption(true));
    return;
  }
  if (cbAccount->isVisibleTo(this)) cbAccountChange();
  lblTotalModeGridError->hide();
  setWindowTitle(c.GetWindowCaption(true));
  gridShown();
  asgTotalModeReportEditor->setFocus();
}

void TfrmTotalMode::tcTotalModeSheetSelectorChange() {
  if (!controller_ || !controller_->ReportOpened()) return;
  TTotalControl& c = *controller_;
  setWindowTitle(c.GetWindowCaption(false));
  // with no type offered the type stays
  const int orgType = cbOrgType->currentIndex() >= 0 ? OrgTypeOfName(cbOrgType->currentText()) : c.FOrgType;
  c.SelectSheet(cbFin->currentIndex(), orgType);
  setWindowTitle(c.GetWindowCaption(true));
  if (c.FReadFailed) {
    showReadFailure();
    return;
  }
  if (cbAccount->isVisibleTo(this)) cbAccountChange();
  gridShown();
}

void TfrmTotalMode::cbAccountChange() {
  if (!controller_) return;
  TTotalControl& c = *controller_;
  // Choosing the same account again does nothing; a new one refills the grid from the model
  // without a database read.
  if (cbAccount->currentIndex() == c.FAccIndex) return;
  c.FAccIndex = cbAccount->currentIndex();
  c.Model.Activate();
  FillGridFromModel(asgGrid, asgShadow);
  asgGrid.FocusCell(0, 0);
  gridShown();
  asgTotalModeReportEditor->setFocus();
}

void TfrmTotalMode::tlbtnTotalModeSaveClick() {
  // The window is disabled while saving so nothing else can be started, and the callback lets the
  // save update the caption.
  if (!controller_ || !controller_->ReportOpened()) return;
  // nothing else is chosen or started while the reports are written
  setEnabled(false);
  SaveConsolidatedCommand(*controller_, [this](const QString& caption) { setWindowTitle(caption); });
  setEnabled(true);
}

void TfrmTotalMode::pmiExportXLSClick() {
  if (!controller_ || !controller_->ReportOpened()) return;
  TTotalControl& c = *controller_;
  qyv::FileDialogRequest r;
  r.kind = qyv::FileDialogRequest::Save;
  r.filter = QStringLiteral("Файл XLS (*.xls)");
  QString file = qyv::dialogs().fileDialog(r);
  if (file.isEmpty()) return;
  // A name without an extension gets ".xls".
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".xls");
  bool write = true;
  if (QFileInfo::exists(file))
    write = TUtils::ConfirmationDialog(
        QStringLiteral("Файл с заданным именем уже существует. \r\rДобавить лист в существующий файл?"), 1);
  // Declining the append skips the export, yet the existing file is still opened below.
  if (write) {
    const qint64 i = c.FReportList.GetItemIndexById(c.FReportId);
    // The sheet name uses the report's name, the support code only when a support kind is set, and
    // the type.
    const QString sheet = XlsSheetName(i >= 0 ? c.FReportList.FList.at(i).CatElName : QString(),
                                       c.FFinId == 0 ? QString() : c.FFinCode, c.FOrgType);
    qyv::TAdvGridExcelIO io;
    io.AdvStringGrid = &asgGrid;
    io.XlsStartRow = 1;
    // On failure the method returns before opening the file.
    if (!io.XLSExport(file, sheet)) {
      TUtils::ErrorDialog(QStringLiteral("Ошибка записи в файл ") + file + QStringLiteral("\r\r") +
                              QStringLiteral("Возможно этот файл открыт в другой программе!"),
                          QStringLiteral("Ошибка"));
      return;
    }
  }
  OpenWrittenFile(file);
}

bool TfrmTotalMode::event(QEvent* e) {
  // The fit request is consumed here; other events go to QWidget.
  if (qyv::isWindowMessage(e, qyv::WM_FITCHILD)) {
    FitChildToMainForm(this);
    return true;
  }
  return QWidget::event(e);
}

void TfrmTotalMode::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  switchSubMode(1);
  FitChildToMainForm(this);
}

void TfrmTotalMode::closeEvent(QCloseEvent* e) {
  if (controller_) {
    TTotalControl& c = *controller_;
    // A report no longer in the list stores -1, which StartTotalController treats as the first
    // report.
    WriteRegCU(RegKeyRoot, QStringLiteral("Total_LastReport"),
               QString::number(c.FReportList.GetItemIndexById(c.FReportId)));
    WriteRegCU(RegKeyRoot, QStringLiteral("Total_LastFin"), QString::number(c.FSheetIndex));
    WriteRegCU(RegKeyRoot, QStringLiteral("Total_LastOrgType"), QString::number(c.FOrgType));
  }
  switchSubMode(255);
  // The related window is closed along with this one.
  if (frmTotalRas) frmTotalRas->close();
  e->accept();
}

// ---- the parameters dialog

TfrmTotalParameters::TfrmTotalParameters(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmTotalParameters"));
  setWindowTitle(QStringLiteral("Сводный отчет (параметры)"));
  qyv::fitTitle(this);
  auto* root = new QVBoxLayout(this);
  auto* period = new QGroupBox(QStringLiteral(" Отчетный период "), this);
  auto* pl = new QHBoxLayout(period);
  cbTotalMonth = new QComboBox(period);
  cbTotalMonth->setObjectName(QStringLiteral("cbTotalMonth"));
  edtTotalYear = new QLineEdit(period);
  edtTotalYear->setObjectName(QStringLiteral("edtTotalYear"));
  edtTotalYear->setAlignment(Qt::AlignCenter);
  edtTotalYear->setMaxLength(4);
  // Digits only, at most four, so the year text always parses.
  edtTotalYear->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtTotalYear));
  pl->addWidget(cbTotalMonth);
  pl->addWidget(edtTotalYear);
  root->addWidget(period);
  auto* org = new QGroupBox(QStringLiteral(" Обобщающее учреждение "), this);
  auto* ol = new QHBoxLayout(org);
  cbTotalOrganization = new TNoDropDownBox(org);
  cbTotalOrganization->setObjectName(QStringLiteral("cbTotalOrganization"));
  ol->addWidget(cbTotalOrganization);
  root->addWidget(org);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("btnOk"));
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  root->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // the direct subordinates that consolidate others themselves
  CurrentOrganizationCode = dmDB->Organizations_GetCodeById(gSession->OrganizationId);
  // Levels are compared with this one to keep entries no deeper than the session's institution.
  const int level = TUtils::GetOrganizationLevel(CurrentOrganizationCode);
  TOrganizationEntityList all;
  {
    const TLinkedData linked(*dmDB, QStringLiteral("Main"));
    if (qyv::fb::DataSource* src =
            dmDB->Organizations_GetAll(dmDB->Organizations_WhereLevel(CurrentOrganizationCode, false), false);
        BrowseRead(src)) {
      // A load failure is swallowed, leaving the list empty, so the combo stays empty and OK does
      // nothing.
      try {
        all.Load(*src->dataSet());
      } catch (const std::exception&) {
      }
    }
  }
  // Item 0 means the session's own institution (id -1); item n maps to SelectedOrganizationsList
  // entry n-1.
  if (!all.FList.isEmpty()) {
    cbTotalOrganization->addItem(QStringLiteral("Все учреждения"));
    for (const TOrganizationEntity& o : all.FList) {
      const int l = TUtils::GetOrganizationLevel(o.OrgCode);
      // Deeper levels and lowest-level codes are left out.
      if (l > level || OrganizationIsLowest(o.OrgCode)) continue;
      cbTotalOrganization->addItem(o.OrgName);
      SelectedOrganizationsList.AddItem(o);
    }
    cbTotalOrganization->setCurrentIndex(0);
  }
  connect(cbTotalOrganization, &TNoDropDownBox::dropDown, this, [this] {
    // With only the "all" entry there is nothing to pick.
    if (cbTotalOrganization->count() <= 1) return;
    // Leaves cannot consolidate: their codes fill the fourth group.
    const QString where = dmDB->Organizations_WhereLevel(CurrentOrganizationCode, false) +
                          QStringLiteral(" AND ") + OrganizationNotLowestSql(QStringLiteral("ORGCODE")) +
                          QStringLiteral(" /*FILTER*/");
    const TLinkedData linked(*dmDB, QStringLiteral("Main"));
    qyv::fb::DataSource* src = dmDB->Organizations_GetAll(where, true);
    TfrmSelectionDialog dlg(this);
    dlg.InitSelection(src, {QStringLiteral("ID"), QStringLiteral("ORGCODE"), QStringLiteral("ORGNAME"), QStringLiteral("ORGINN")},
                      {QString(), QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("ИНН")}, {}, {},
                      QStringLiteral("Выбор организации"));
    qyv::fb::Dataset& ds = *src->dataSet();
    const int chosen = cbTotalOrganization->currentIndex();
    // The dataset is moved to the current choice so the dialog opens on it; not found falls back
    // to the first row.
    const qint64 at = chosen >= 1 ? SelectedOrganizationsList.FList.at(chosen - 1).Id : 0;
    ds.first();
    while (!ds.eof() && ds.fieldByName(QStringLiteral("ID")).asInt64() != at) ds.next();
    if (ds.eof()) ds.first();
    const bool accepted = dlg.exec() == QDialog::Accepted;
    if (accepted) {
      const qint64 id = ds.fieldByName(QStringLiteral("ID")).asInt64();
      // The picked row's id maps back to a combo index; an id not in the list, or a session
      // institution id below 0, gives -1 and so item 0.
      const qint64 i = gSession->OrganizationId < 0 ? -1 : SelectedOrganizationsList.GetItemIndexById(id);
      cbTotalOrganization->setCurrentIndex(static_cast<int>(i + 1));
    }
    if (accepted) OrganizationPicked();
  });

  for (int m = 1; m <= 12; ++m) cbTotalMonth->addItem(TUtils::GetMonthName(m));
  bool ok2 = false;
  const int month = gSession->MonthStr.toInt(&ok2);
  // A month outside 1-12 leaves the combo unselected.
  cbTotalMonth->setCurrentIndex(ok2 && month >= 1 && month <= 12 ? month - 1 : -1);
  edtTotalYear->setText(gSession->YearStr);
}

void TfrmTotalParameters::keyPressEvent(QKeyEvent* e) {
  // Enter moves to the next field instead of pressing a button.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
    focusNextChild();
    return;
  }
  QDialog::keyPressEvent(e);
}

QDate TfrmTotalParameters::ChosenPeriod() const {
  // An unselected month gives "00", so month 0 and an invalid date that CheckPeriod refuses.
  // Example: index 2 gives "03"; year "24" becomes "0024".
  const QString month = QStringLiteral("%1").arg(cbTotalMonth->currentIndex() + 1, 2, 10, QLatin1Char('0'));
  const QString year = edtTotalYear->text().rightJustified(4, QLatin1Char('0'));
  bool okMonth = false, okYear = false;
  const int m = month.toInt(&okMonth);
  const int y = year.toInt(&okYear);
  return QDate(okYear ? y : 2012, okMonth ? m : 1, 1);
}

void TfrmTotalParameters::btnOkClick() {
  const int chosen = cbTotalOrganization->currentIndex();
  if (chosen < 0) return;
  // Index 0 passes -1, meaning the session's institution.
  OrganizationIdParameter = chosen == 0 ? -1 : SelectedOrganizationsList.FList.at(chosen - 1).Id;
  PeriodParameter = ChosenPeriod();
  // A year of 0 makes no date: refused here, the dialog stays.
  const QString refusal = TTotalControl::CheckPeriod(PeriodParameter);
  if (!refusal.isEmpty()) {
    TUtils::ErrorDialog(refusal, QStringLiteral("Ошибка"));
    return;
  }
  QWidget* main = qyv::mainForm();
  // Created without a parent; it goes into the MDI area when the main form has one and otherwise
  // stands alone.
  auto* frm = new TfrmTotalMode;
  frmTotalMode = frm;
  QMdiArea* area = main ? main->findChild<QMdiArea*>() : nullptr;
  if (area) area->addSubWindow(frm)->setAttribute(Qt::WA_DeleteOnClose);
  // The controller is started before the window is shown.
  frm->StartTotalController(PeriodParameter, OrganizationIdParameter);
  frm->show();
  accept();
}
