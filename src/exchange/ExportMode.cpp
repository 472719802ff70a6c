/*
 * A three-page export wizard: institutions with check boxes, export targets, then one of four
 * formats. The pages are switched by hiding and showing the lists and toolbar buttons, and
 * FPageNumber records which page is on screen. The first show makes the export operation through
 * control_ and starts a volume watcher whose changes rebuild the target list. Execute hands the
 * chosen target row, format row and institutions to gExportControl->ExecuteExport and shows its
 * error or a success message. While the folder picker is open, it replaces the target list and
 * brings its own three buttons.
 */
#include "exchange/ExportMode.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/RegManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "exchange/ExportControl.h"
#include "exchange/FSManager.h"
#include "exchange/WizardWidgets.h"

using namespace wizard;

// Every widget is built here, and the pages later only toggle their visibility. The folder,
// new-folder, choose and cancel buttons and all three lists start hidden.
TfrmExportMode::TfrmExportMode(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmExportMode"));
  setWindowTitle(QStringLiteral("Экспорт"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  tbExportMode = new QToolBar(this);
  tbExportMode->setObjectName(QStringLiteral("tbExportMode"));
  tbExportMode->setMinimumHeight(44);
  tlbtnExportModePrev = addButton(tbExportMode, "tlbtnExportModePrev", QStringLiteral("Назад"));
  tlbtnExportModeNext = addButton(tbExportMode, "tlbtnExportModeNext", QStringLiteral("Вперед"));
  tlbtnExportModeExecute = addButton(tbExportMode, "tlbtnExportModeExecute", QStringLiteral("Выполнить"));
  ToolButton1 = addButton(tbExportMode, "ToolButton1", QStringLiteral("Невидимая"));
  ToolButton1->setPopupMode(QToolButton::MenuButtonPopup);
  setShown(ToolButton1, false);
  tlbtnExportFolder = addButton(tbExportMode, "tlbtnExportFolder", QStringLiteral("Папка"));
  tlbtnExportNewFolder = addButton(tbExportMode, "tlbtnExportNewFolder", QStringLiteral("Новая"));
  tlbtnExportVybor = addButton(tbExportMode, "tlbtnExportVybor", QStringLiteral("Выбор"));
  tlbtnExportCancel = addButton(tbExportMode, "tlbtnExportCancel", QStringLiteral("Отмена"));
  for (QToolButton* b : {tlbtnExportFolder, tlbtnExportNewFolder, tlbtnExportVybor, tlbtnExportCancel}) setShown(b, false);
  lay->addWidget(tbExportMode);
  pnlExportMode = new QLabel(this);
  pnlExportMode->setObjectName(QStringLiteral("pnlExportMode"));
  pnlExportMode->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lay->addWidget(pnlExportMode);

  lvExportModeOrg = addList(this, "lvExportModeOrg", QStringLiteral("Учреждение"), true);
  lvExportModeOrg->setColumnWidth(0, 480);
  lvExportModeResources = addList(this, "lvExportModeResources", QStringLiteral("Наименование ресурса"), false);
  lvExportModeFormats = addList(this, "lvExportModeFormats", QStringLiteral("Наименование формата"), false);
  // The row order of these four entries is the format index that tlbtnExportModeExecuteClick
  // passes on. Row 0 is the one forced for the exchange server and for several institutions.
  for (const QString& f : {QStringLiteral("Формат, используемый в системе ЖЫВ"),
                           QStringLiteral("Формат Федерального Казначейства для обмена с внешними программами"),
                           QStringLiteral("Формат Федеральной Налоговой Службы"),
                           QStringLiteral("Формат сайта о государственных (муниципальных) учреждениях (ГМУ)")})
    new QTreeWidgetItem(lvExportModeFormats, {f});
  for (QTreeWidget* l : {lvExportModeOrg, lvExportModeResources, lvExportModeFormats}) {
    lay->addWidget(l);
    l->hide();
  }
  resize(520, 380);

  connect(tlbtnExportModePrev, &QToolButton::clicked, this, [this] { tlbtnExportModePrevClick(); });
  connect(tlbtnExportModeNext, &QToolButton::clicked, this, [this] { tlbtnExportModeNextClick(); });
  connect(tlbtnExportModeExecute, &QToolButton::clicked, this, [this] { tlbtnExportModeExecuteClick(); });
  connect(tlbtnExportFolder, &QToolButton::clicked, this, [this] { tlbtnExportFolderClick(); });
  connect(tlbtnExportNewFolder, &QToolButton::clicked, this, [this] { tlbtnExportNewFolderClick(); });
  connect(tlbtnExportVybor, &QToolButton::clicked, this, [this] { tlbtnExportVyborClick(); });
  connect(tlbtnExportCancel, &QToolButton::clicked, this, [this] { tlbtnExportCancelClick(); });
  // FChecks wraps the institution list. Its CheckedCount decides whether a format page is offered
  // at all.
  FChecks = new TCheckedList(lvExportModeOrg);
  // Selection changes while the list is hidden or has no selected row are ignored.
  // RefreshResources blocks these signals while rebuilding, so only a user's choice re-evaluates
  // the buttons.
  connect(lvExportModeResources, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (lvExportModeResources->isVisible() && ResourceRow() >= 0) ResourceChosen();
  });
  // The operation is freed when the dialog finishes, and again through the destructor.
  connect(this, &QDialog::finished, this, [this] { FormClose(); });
}

TfrmExportMode::~TfrmExportMode() { FormClose(); }

void TfrmExportMode::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // showEvent also comes after a hide and a re-show. FShown limits FormShow to the first show, so
  // the operation and the watcher are made once.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TfrmExportMode::FormShow() {
  control_.Make();
  FWatcher = new TVolumeWatcher(TUtils::DriveRoots, 2000, this);
  // Each change of the drive roots reported by the watcher rebuilds the target list and the
  // picker's tree through DeviceChanged.
  connect(FWatcher, &TVolumeWatcher::volumesChanged, this, [this] { DeviceChanged(); });
  // Without an institution page (session mode 1, or FOrganizationId given) the dialog opens
  // directly on the targets, and Back stays disabled there.
  if (HasOrgPage()) {
    LoadOrganizations();
    lvExportModeOrg->show();
    tlbtnExportModePrev->setEnabled(false);
    setShown(tlbtnExportModeNext, true);
    setShown(tlbtnExportModeExecute, false);
    pnlExportMode->setText(QStringLiteral(" Выбор учреждений "));
    FPageNumber = 1;
  } else {
    ShowResourcePage();
  }
}

void TfrmExportMode::FormClose() {
  control_.Free();
}

// Rows are added in OrgList.FList order, all unchecked. Execute relies on this order, since it
// maps row i back to FList[i]. Signals are blocked during the rebuild, and the header box is
// brought in line afterwards.
void TfrmExportMode::LoadOrganizations() {
  const QSignalBlocker block(lvExportModeOrg);
  lvExportModeOrg->clear();
  const TLinkedData linked(*dmDB, QStringLiteral("Alter2"));
  gExportControl->LoadOrgList();
  for (const TOrganizationEntity& org : gExportControl->OrgList.FList) {
    auto* it = new QTreeWidgetItem(lvExportModeOrg, {org.OrgName});
    it->setCheckState(0, Qt::Unchecked);
  }
  FChecks->UpdateHeaderCheckBox();
}

// The selection is kept by index across the rebuild. With row 2 selected and only two entries left
// after a drive is removed, 2 is not below the count of 2, so row 0 is selected. No selection (-1)
// becomes 0 through qMax.
void TfrmExportMode::RefreshResources() {
  const int keep = qMax(0, ResourceRow());
  const QSignalBlocker block(lvExportModeResources);
  lvExportModeResources->clear();
  for (const QString& r : TUtils::GetRemovableDrives()) new QTreeWidgetItem(lvExportModeResources, {r});
  selectRow(lvExportModeResources, keep < lvExportModeResources->topLevelItemCount() ? keep : 0);
}

bool TfrmExportMode::HasOrgPage() const { return gSession->Mode != 1 && FOrganizationId < 1; }

// The targets read again; the chosen one decides "Вперед" and "Выполнить"
// (the exchange server is always the first, so one is chosen). "Назад" only
// where there is an institution page to go back to.
void TfrmExportMode::ShowResourcePage() {
  RefreshResources();
  lvExportModeOrg->hide();
  lvExportModeFormats->hide();
  lvExportModeResources->show();
  lvExportModeResources->setFocus();
  tlbtnExportModePrev->setEnabled(HasOrgPage());
  pnlExportMode->setText(QStringLiteral(" Выбор ресурса "));
  FPageNumber = 2;
  ResourceChosen();
}

int TfrmExportMode::ResourceRow() const { return selectedRow(lvExportModeResources); }

// Row 0 needs no format choice, so Execute replaces Next at once. Only row 1 offers the folder
// button.
void TfrmExportMode::ResourceChosen() {
  const int row = ResourceRow();
  if (row < 0) return;
  if (row == 0) {
    setShown(tlbtnExportFolder, false);
    setShown(tlbtnExportModeNext, false);
    setShown(tlbtnExportModeExecute, true);
    return;
  }
  setShown(tlbtnExportFolder, row == 1);
  // Several institutions go only in the exchange format: no format page.
  const bool several = FChecks->CheckedCount() >= 2;
  setShown(tlbtnExportModeNext, !several);
  setShown(tlbtnExportModeExecute, several);
}

// Enter presses the first visible button among Next, choose (while the picker is open) and
// Execute. Backspace goes back only when Back is both visible and enabled, so it does nothing on
// page 1.
void TfrmExportMode::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape:
      close();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (shown(tlbtnExportModeNext))
        tlbtnExportModeNext->click();
      else if (shown(tlbtnExportVybor))
        tlbtnExportVybor->click();
      else
        tlbtnExportModeExecute->click();
      return;
    case Qt::Key_Backspace:
      if (shown(tlbtnExportModePrev) && tlbtnExportModePrev->isEnabled()) tlbtnExportModePrev->click();
      return;
    default:
      QDialog::keyPressEvent(e);
  }
}

// On page 1 at least one ticked institution is required. From page 2 the selected target's text
// must name an existing directory before the format page opens.
void TfrmExportMode::tlbtnExportModeNextClick() {
  if (FPageNumber == 1) {
    if (FChecks->CheckedCount() == 0) {
      TUtils::ErrorDialog(QStringLiteral("Не выбраны учреждения для экспорта!"), QStringLiteral("Ошибка"));
      return;
    }
    ShowResourcePage();
    return;
  }
  const int row = ResourceRow();
  if (row < 0) {
    TUtils::ErrorDialog(QStringLiteral("Не выбран ресурс для экспорта!"), QStringLiteral("Ошибка"));
    return;
  }
  const QString text = lvExportModeResources->topLevelItem(row)->text(0);
  // A removable drive can disappear between refreshes, so the directory is checked again at the
  // moment of leaving the page.
  if (!QFileInfo(text).isDir()) {
    TUtils::ErrorDialog(QStringLiteral("Папка ") + text +
                            QStringLiteral(" недоступна!\rВыберите другую или вставьте необходимый носитель."),
                        QStringLiteral("Ошибка"));
    return;
  }
  setShown(tlbtnExportFolder, false);
  lvExportModeOrg->hide();
  lvExportModeResources->hide();
  lvExportModeFormats->show();
  lvExportModeFormats->setFocus();
  tlbtnExportModePrev->setEnabled(true);
  setShown(tlbtnExportModeNext, false);
  setShown(tlbtnExportModeExecute, true);
  pnlExportMode->setText(QStringLiteral(" Выбор формата "));
  FPageNumber = 3;
  // The first format is preselected only when nothing is selected yet, so returning to this page
  // keeps the earlier choice.
  if (selectedRow(lvExportModeFormats) < 0) selectRow(lvExportModeFormats, 0);
}

// Page 3 goes back through ShowResourcePage, which rereads the targets. Page 2 returns to the
// institutions and disables Back there.
void TfrmExportMode::tlbtnExportModePrevClick() {
  if (FPageNumber == 2) {
    setShown(tlbtnExportFolder, false);
    lvExportModeResources->hide();
    lvExportModeOrg->show();
    lvExportModeOrg->setFocus();
    tlbtnExportModePrev->setEnabled(false);
    setShown(tlbtnExportModeNext, true);
    setShown(tlbtnExportModeExecute, false);
    pnlExportMode->setText(QStringLiteral(" Выбор учреждений "));
    FPageNumber = 1;
  } else if (FPageNumber == 3) {
    ShowResourcePage();
  }
}

// All wizard navigation buttons are hidden until LeavePicker. The picker opens at the selected
// target's text, or at an empty path when no row is selected.
void TfrmExportMode::tlbtnExportFolderClick() {
  pnlExportMode->setText(QStringLiteral(" Выбор папки "));
  for (QToolButton* b : {tlbtnExportNewFolder, tlbtnExportVybor, tlbtnExportCancel}) setShown(b, true);
  for (QToolButton* b : {tlbtnExportModePrev, tlbtnExportModeNext, tlbtnExportModeExecute, tlbtnExportFolder})
    setShown(b, false);
  lvExportModeResources->hide();
  const int row = ResourceRow();
  FPicker.Show(row >= 0 ? lvExportModeResources->topLevelItem(row)->text(0) : QString());
}

void TfrmExportMode::tlbtnExportNewFolderClick() { FPicker.NewFolder(); }

// Back, Next and the folder button come back, but Execute does not. Each caller decides Execute
// itself.
void TfrmExportMode::LeavePicker() {
  for (QToolButton* b : {tlbtnExportNewFolder, tlbtnExportVybor, tlbtnExportCancel}) setShown(b, false);
  FPicker.Hide();
  for (QToolButton* b : {tlbtnExportModePrev, tlbtnExportModeNext, tlbtnExportFolder}) setShown(b, true);
  lvExportModeResources->show();
  pnlExportMode->setText(QStringLiteral(" Выбор ресурса "));
}

void TfrmExportMode::tlbtnExportVyborClick() {
  const QString folder = FPicker.Folder();
  // A non-empty choice is stored as LastExportFolder under RegKeyRoot. Execute then stays hidden,
  // so the user continues through Next.
  if (!folder.isEmpty()) WriteRegCU(RegKeyRoot, QStringLiteral("LastExportFolder"), folder);
  LeavePicker();
  setShown(tlbtnExportModeExecute, false);
  RefreshResources();
  lvExportModeResources->setFocus();
}

void TfrmExportMode::tlbtnExportCancelClick() {
  LeavePicker();
  RefreshResources();
  lvExportModeResources->setFocus();
}

void TfrmExportMode::DeviceChanged() {
  RefreshResources();
  FPicker.Refresh();
}

void TfrmExportMode::tlbtnExportModeExecuteClick() {
  const int resource = ResourceRow();
  // The condition reduces to: row 0 or more than one ticked institution. For example, target row 2
  // with three institutions forces format 0, while target row 2 with one institution keeps the row
  // chosen on page 3. The format list's signals are blocked during the forced selection.
  if ((resource != 0 && FChecks->CheckedCount() > 1) || resource == 0) {
    const QSignalBlocker block(lvExportModeFormats);
    selectRow(lvExportModeFormats, 0);
  }
  const int format = selectedRow(lvExportModeFormats);
  if (format < 0) {
    TUtils::ErrorDialog(QStringLiteral("Не выбран формат экспорта!"), QStringLiteral("Ошибка"));
    return;
  }
  // The title and the disabled toolbar mark the run. processEvents lets them paint before the
  // export runs in this same call.
  setWindowTitle(QStringLiteral("Экспорт --- Подождите! Идет обработка данных..."));
  tbExportMode->setEnabled(false);
  QApplication::processEvents();
  bool ok = false;
  const QString text = resource >= 0 ? lvExportModeResources->topLevelItem(resource)->text(0) : QString();
  // A single id is exported here: FOrganizationId when it is above 0, otherwise the session's
  // institution. Without a selected target nothing runs and ok stays false.
  if (gSession->Mode == 1 || FOrganizationId > 0) {
    if (resource >= 0)
      ok = gExportControl->ExecuteExport(text, resource == 0,
                                         FOrganizationId > 0 ? FOrganizationId : gSession->OrganizationId, format);
  } else {
    TOrganizationEntityList list;
    // Checked rows are collected by index. A row beyond OrgList.FList is skipped, and an empty
    // selection runs nothing.
    for (int i = 0; i < lvExportModeOrg->topLevelItemCount(); ++i)
      if (lvExportModeOrg->topLevelItem(i)->checkState(0) == Qt::Checked && i < gExportControl->OrgList.FList.size())
        list.AddItem(gExportControl->OrgList.FList[i]);
    if (resource >= 0 && !list.FList.isEmpty()) ok = gExportControl->ExecuteExport(text, resource == 0, list, format);
  }
  // The error is read and cleared after every attempt, so a later run starts empty. A failure
  // without a message shows no dialog and leaves the wizard open.
  const QString error = gExportControl->GetLastError();
  gExportControl->ClearLastError();
  setWindowTitle(QStringLiteral("Экспорт"));
  tbExportMode->setEnabled(true);
  if (ok) {
    TUtils::InformationDialog(QStringLiteral("Экспорт отчетов успешно завершен!"));
    close();
  } else if (!error.isEmpty()) {
    TUtils::ErrorDialog(error, QStringLiteral("Ошибка"));
  }
}
