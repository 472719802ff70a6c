/*
 * A three-page import wizard: choose a resource, choose a format (only for own reports read from a
 * folder), then tick the organizations or periods whose files are imported. Row 0 of the resource
 * list is read through gHTTPManager after Auth; the other rows are folders. FPageNumber records
 * the page, and the Next and Prev handlers show and hide the lists and toolbar buttons to match
 * it. Code carries the period mode into the listing: empty means the current period, the own
 * organization's code means all periods. FillOrgList builds the rows from gImportControl's
 * FilesList and RefusedFiles, storing each row's "path=date" entry as item data, and RunImport
 * passes the ticked rows to the controller. InitImportMode must be called before the first show,
 * because FormShow runs only once and reads the flags it sets.
 */
#include "exchange/ImportMode.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/RegManager.h"
#include "core/Session.h"
#include "core/Confirm.h"
#include "core/Logi.h"
#include "core/Utils.h"
#include "exchange/FSManager.h"
#include "exchange/HTTPManager.h"
#include "exchange/ImportControl.h"
#include "exchange/ImportSelectionDialog.h"
#include "platform/DialogService.h"

using namespace wizard;

namespace {

// Format of the date part of a FilesList entry "path=date"; the newest-file choice in FillOrgList
// parses dates with it, so a date in another layout parses to an invalid QDateTime.
const QString kDateFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

// Looked up on every call, so it follows any change of gSession->OrganizationId.
QString ownCode() { return dmDB->Organizations_GetCodeById(gSession->OrganizationId); }

// Text after the last "/"; with no "/", lastIndexOf gives -1 and the whole path comes back, e.g.
// "a/b/0101_X.txt" gives "0101_X.txt".
QString fileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The period of an exchange file's name: the 6 characters after its first "_".
QString periodOf(const QString& name) { return name.mid(name.indexOf(QLatin1Char('_')) + 1, 6); }

// The "\r" splits the message into two lines in the error dialog.
QString unavailable(const QString& folder) {
  return QStringLiteral("Папка ") + folder +
         QStringLiteral(" недоступна!\rВыберите другую или вставьте необходимый носитель.");
}

// A radio menu of two items, the first ticked.
QMenu* radioMenu(QWidget* owner, const char* name, QAction** first, const char* firstName, const QString& firstText,
                 QAction** second, const char* secondName, const QString& secondText) {
  auto* menu = new QMenu(owner);
  menu->setObjectName(QString::fromLatin1(name));
  // The group is parented to the menu and a QActionGroup is exclusive by default, so ticking one
  // item unticks the other.
  auto* group = new QActionGroup(menu);
  *first = menu->addAction(firstText);
  (*first)->setObjectName(QString::fromLatin1(firstName));
  *second = menu->addAction(secondText);
  (*second)->setObjectName(QString::fromLatin1(secondName));
  for (QAction* a : {*first, *second}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  (*first)->setChecked(true);
  return menu;
}

// With InstantPopup, a click only opens the menu, so the Execute, Period and Show buttons act
// solely through their menu items.
void withMenu(QToolButton* b, QMenu* m) {
  b->setMenu(m);
  b->setPopupMode(QToolButton::InstantPopup);
}

}  // namespace

TfrmImportMode::TfrmImportMode(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmImportMode"));
  setWindowTitle(QStringLiteral("Импорт"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  tbImportMode = new QToolBar(this);
  tbImportMode->setObjectName(QStringLiteral("tbImportMode"));
  tbImportMode->setMinimumHeight(44);
  tlbtnImportModePrev = addButton(tbImportMode, "tlbtnImportModePrev", QStringLiteral("Назад"));
  tlbtnImportModeNext = addButton(tbImportMode, "tlbtnImportModeNext", QStringLiteral("Вперед"));
  tlbtnImportModeExecute = addButton(tbImportMode, "tlbtnImportModeExecute", QStringLiteral("Выполнить"));
  tlbtnImportFolder = addButton(tbImportMode, "tlbtnImportFolder", QStringLiteral("Папка"));
  tlbtnImportNewFolder = addButton(tbImportMode, "tlbtnImportNewFolder", QStringLiteral("Новая"));
  tlbtnImportVybor = addButton(tbImportMode, "tlbtnImportVybor", QStringLiteral("Выбор"));
  tlbtnImportCancel = addButton(tbImportMode, "tlbtnImportCancel", QStringLiteral("Отмена"));
  tlbtnImportPeriod = addButton(tbImportMode, "tlbtnImportPeriod", QStringLiteral("Показать"));
  tlbtnImportShowLastReports = addButton(tbImportMode, "tlbtnImportShowLastReports", QStringLiteral("Показать"));
  // These buttons start hidden; the page and picker steps show them when they apply.
  for (QToolButton* b : {tlbtnImportFolder, tlbtnImportNewFolder, tlbtnImportVybor, tlbtnImportCancel, tlbtnImportPeriod,
                         tlbtnImportShowLastReports})
    setShown(b, false);

  pmImportMode = new QMenu(this);
  pmImportMode->setObjectName(QStringLiteral("pmImportMode"));
  miImportModeExecuteAll = pmImportMode->addAction(QStringLiteral("Выполнить импорт всех отчетов"));
  miImportModeExecuteAll->setObjectName(QStringLiteral("miImportModeExecuteAll"));
  miImportModeExecuteSelected = pmImportMode->addAction(QStringLiteral("Выполнить выборочный импорт отчетов"));
  miImportModeExecuteSelected->setObjectName(QStringLiteral("miImportModeExecuteSelected"));
  withMenu(tlbtnImportModeExecute, pmImportMode);
  pmImportPeriod = radioMenu(this, "pmImportPeriod", &miImportNowPeriod, "miImportNowPeriod",
                             QStringLiteral("За текущий период"), &miImportAllPeriod, "miImportAllPeriod",
                             QStringLiteral("За все периоды"));
  withMenu(tlbtnImportPeriod, pmImportPeriod);
  pmShowLastReports = radioMenu(this, "pmShowLastReports", &miImportAllReports, "miImportAllReports",
                                QStringLiteral("Все"), &miImportLastReports, "miImportLastReports",
                                QStringLiteral("Новые"));
  withMenu(tlbtnImportShowLastReports, pmShowLastReports);
  lay->addWidget(tbImportMode);

  pnlImportMode = new QLabel(this);
  pnlImportMode->setObjectName(QStringLiteral("pnlImportMode"));
  lay->addWidget(pnlImportMode);
  lvImportModeOrg = addList(this, "lvImportModeOrg", QStringLiteral("Учреждение"), true);
  lvImportModeOrg->setColumnWidth(0, 350);
  lvImportModeResources = addList(this, "lvImportModeResources", QStringLiteral("Наименование ресурса"), false);
  lvImportModeFormats = addList(this, "lvImportModeFormats", QStringLiteral("Наименование формата"), false);
  // Row 1 is the Treasury format that TreasuryFormat tests; row 0 is the program's own format.
  for (const QString& f : {QStringLiteral("Формат, используемый в системе ЖЫВ"),
                           QStringLiteral("Формат Федерального Казначейства для обмена с внешними программами")})
    new QTreeWidgetItem(lvImportModeFormats, {f});
  for (QTreeWidget* l : {lvImportModeOrg, lvImportModeResources, lvImportModeFormats}) {
    lay->addWidget(l);
    l->hide();
  }
  resize(520, 380);

  connect(tlbtnImportModePrev, &QToolButton::clicked, this, [this] { tlbtnImportModePrevClick(); });
  connect(tlbtnImportModeNext, &QToolButton::clicked, this, [this] { tlbtnImportModeNextClick(); });
  // Folder switches the toolbar to picker mode, with New, Choose and Cancel showing and the wizard
  // buttons hidden, and opens FPicker at the selected resource; LeavePicker undoes each of these
  // steps.
  connect(tlbtnImportFolder, &QToolButton::clicked, this, [this] {
    pnlImportMode->setText(QStringLiteral(" Выбор папки "));
    for (QToolButton* b : {tlbtnImportNewFolder, tlbtnImportVybor, tlbtnImportCancel}) setShown(b, true);
    for (QToolButton* b : {tlbtnImportModePrev, tlbtnImportModeNext, tlbtnImportModeExecute, tlbtnImportFolder})
      setShown(b, false);
    lvImportModeResources->hide();
    FPicker.Show(ResourceText());
  });
  connect(tlbtnImportNewFolder, &QToolButton::clicked, this, [this] { FPicker.NewFolder(); });
  connect(tlbtnImportVybor, &QToolButton::clicked, this, [this] { tlbtnImportVyborClick(); });
  connect(tlbtnImportCancel, &QToolButton::clicked, this, [this] { LeavePicker(); });
  connect(miImportModeExecuteAll, &QAction::triggered, this, [this] { miImportModeExecuteAllClick(); });
  connect(miImportModeExecuteSelected, &QAction::triggered, this, [this] { miImportModeExecuteSelectedClick(); });
  // An empty Code lists the current period only; RowChanged then keeps rows ticked once they are
  // ticked.
  connect(miImportNowPeriod, &QAction::triggered, this, [this] {
    Code.clear();
    FillOrgList();
    miImportNowPeriod->setChecked(true);
  });
  // The own organization's code makes the listing cover every period.
  connect(miImportAllPeriod, &QAction::triggered, this, [this] {
    Code = ownCode();
    FillOrgList();
    miImportAllPeriod->setChecked(true);
  });
  connect(miImportAllReports, &QAction::triggered, this, [this] {
    FillOrgList();
    miImportAllReports->setChecked(true);
  });
  connect(miImportLastReports, &QAction::triggered, this, [this] { miImportLastReportsClick(); });

  // FChecks counts and reads the ticks of the organization list. The QSignalBlockers in the list
  // rebuilds keep RowChanged from firing for rows that are still being added.
  FChecks = new TCheckedList(lvImportModeOrg);
  connect(lvImportModeOrg, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it) { RowChanged(it); });
  // Only a selection made while the resources page is showing updates the Folder button.
  connect(lvImportModeResources, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (lvImportModeResources->isVisible()) ResourceChosen();
  });
  connect(this, &QDialog::finished, this, [this] { FormClose(); });
}

TfrmImportMode::~TfrmImportMode() { FormClose(); }

// Stores the flags only; FormShow reads them on the first show, so a later call changes nothing
// that is already on screen.
void TfrmImportMode::InitImportMode(bool SelfMode, bool LastOtch) {
  FImportSelf = SelfMode;
  StepImportServer = LastOtch;
}

// Note rows and the Treasury row carry no entry, so this returns an empty string for them.
QString TfrmImportMode::RowEntry(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toString(); }

QString TfrmImportMode::ModeCaption() const {
  return FImportSelf ? QStringLiteral("Импорт (собственных отчетов)") : QStringLiteral("Импорт");
}

void TfrmImportMode::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // FShown makes FormShow run on the first show only, not each time the dialog is shown again.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TfrmImportMode::FormShow() {
  qint64 orgId = gSession->OrganizationId;
  // For own reports, control_ works against the organization whose code
  // TUtils::MakeOrganizationHigherCode derives from the own code.
  if (FImportSelf) orgId = dmDB->Organizations_GetIdByCode(TUtils::MakeOrganizationHigherCode(ownCode()));
  setWindowTitle(ModeCaption());
  control_.Make(orgId, FImportSelf);
  FWatcher = new TVolumeWatcher(TUtils::DriveRoots, 2000, this);
  // A change of volumes refreshes both the resource list and the open folder picker.
  connect(FWatcher, &TVolumeWatcher::volumesChanged, this, [this] {
    RefreshResources();
    FPicker.Refresh();
  });
  RefreshResources();
  lvImportModeResources->show();
  lvImportModeOrg->hide();
  tlbtnImportModePrev->setEnabled(false);
  setShown(tlbtnImportModeNext, true);
  setShown(tlbtnImportModeExecute, false);
  miImportModeExecuteAll->setVisible(FImportSelf);
  miImportModeExecuteSelected->setVisible(true);
  pnlImportMode->setText(QStringLiteral(" Выбор ресурса "));
  FPageNumber = 1;
  ResourceChosen();
  // With StepImportServer set, Next is pressed at once with the default resource. "New reports" is
  // applied only if page 3 was reached, that is, if any row was listed.
  if (StepImportServer) {
    tlbtnImportModeNextClick();
    if (FPageNumber == 3) miImportLastReports->trigger();
  }
}

void TfrmImportMode::FormClose() {
  control_.Free();
}

void TfrmImportMode::RefreshResources() {
  // The selected row index is kept across the refill; if the list now has fewer rows, selection
  // falls back to row 0. For example, row 2 selected and one drive removed leaving two rows gives
  // row 0.
  const int keep = qMax(0, ResourceRow());
  // The blocker stops the clear and refill from raising itemSelectionChanged, and with it
  // ResourceChosen.
  const QSignalBlocker block(lvImportModeResources);
  lvImportModeResources->clear();
  for (const QString& r : TUtils::GetRemovableDrives()) new QTreeWidgetItem(lvImportModeResources, {r});
  selectRow(lvImportModeResources, keep < lvImportModeResources->topLevelItemCount() ? keep : 0);
}

int TfrmImportMode::ResourceRow() const { return selectedRow(lvImportModeResources); }

QString TfrmImportMode::ResourceText() const {
  const int row = ResourceRow();
  return row >= 0 ? lvImportModeResources->topLevelItem(row)->text(0) : QString();
}

// The Treasury text format is offered only for own reports from a folder.
bool TfrmImportMode::TreasuryFormat() const {
  // ResourceRow() > 0 rules out the server row and a missing selection.
  return FImportSelf && ResourceRow() > 0 && selectedRow(lvImportModeFormats) == 1;
}

void TfrmImportMode::ResourceChosen() {
  // Only resource row 1 offers the Folder button; with no selection the button keeps its state.
  if (ResourceRow() >= 0) setShown(tlbtnImportFolder, ResourceRow() == 1);
}

void TfrmImportMode::FillOrgList() {
  const QString own = ownCode();
  {
    // The blocker has its own scope so that it is released before the listing is loaded.
    const QSignalBlocker block(lvImportModeOrg);
    lvImportModeOrg->clear();
  }
  const int resource = ResourceRow();
  // files is a reference to the controller's list, so narrowing it below also changes what the
  // controller imports.
  QStringList& files = gImportControl->FilesList;
  if (resource != 0) {
    // Only own reports pick a format; with no format selected, 0 is used.
    const int format = FImportSelf ? qMax(0, selectedRow(lvImportModeFormats)) : 0;
    gImportControl->LoadFilesListFolder(ResourceText(), format, Code);
    // Own reports of the period: only the newest own exchange file counts.
    if (FImportSelf && Code.isEmpty() && format == 0) {
      QString newest;
      QDateTime newestDate;
      // Of the own organization's entries, the one with the latest parsed date is kept; entries of
      // other organizations are dropped, and if none is left the list becomes empty.
      for (const QString& entry : files) {
        if (ExchangeFileOrgCode(fileNameOf(entry.section(QLatin1Char('='), 0, 0))) != own) continue;
        const QDateTime date = QDateTime::fromString(entry.section(QLatin1Char('='), 1, 1), kDateFormat);
        if (newest.isEmpty() || date > newestDate) {
          newest = entry;
          newestDate = date;
        }
      }
      files = newest.isEmpty() ? QStringList() : QStringList{newest};
    }
  } else {
    gImportControl->LoadFilesList(FImportSelf ? Code : QString());
  }
  const QList<TFileRefusal>& refused = gImportControl->RefusedFiles;
  // With nothing found and nothing refused, the columns stay as they are and the list stays empty,
  // so Next reports an error.
  if (files.isEmpty() && refused.isEmpty()) {
    FChecks->UpdateHeaderCheckBox();
    return;
  }

  const int columns = lvImportModeOrg->columnCount();
  // Other organizations' files get two columns; own reports get three, with the period. The labels
  // are set only while the column count is short for the mode.
  if (!FImportSelf && columns < 2) {
    lvImportModeOrg->setHeaderLabels({QStringLiteral("Учреждение"), QStringLiteral("Дата изменения отчета")});
    lvImportModeOrg->setColumnWidth(1, 140);
  } else if (FImportSelf && columns <= 2) {
    lvImportModeOrg->setHeaderLabels(
        {QStringLiteral("Учреждение"), QStringLiteral("Период"), QStringLiteral("Дата изменения отчета")});
    lvImportModeOrg->setColumnWidth(1, 80);
    lvImportModeOrg->setColumnWidth(2, 140);
  }
  lvImportModeOrg->headerItem()->setCheckState(0, Qt::Unchecked);

  // Without this blocker, RowChanged would re-tick the rows that are set unchecked below while in
  // current-period mode.
  const QSignalBlocker block(lvImportModeOrg);
  // Every file found is listed: what cannot be imported as a note saying why.
  if (TreasuryFormat()) {
    // In the Treasury format, one row for the own organization and the session's month.year stands
    // for all files found; it carries no entry.
    if (!files.isEmpty()) {
      auto* it = new QTreeWidgetItem(lvImportModeOrg, {dmDB->Organizations_GetNameByCode(own),
                                                       gSession->MonthStr + QLatin1Char('.') + gSession->YearStr});
      it->setCheckState(0, Qt::Unchecked);
    }
  } else {
    for (const QString& entry : files) {
      const QString date = entry.section(QLatin1Char('='), 1, 1);
      const QString name = fileNameOf(entry.section(QLatin1Char('='), 0, 0));
      const QString code = ExchangeFileOrgCode(name);
      // In own mode, files of other organizations are skipped without any note.
      if (FImportSelf && code != own) continue;
      const QString orgName = code.isEmpty() ? QString() : dmDB->Organizations_GetNameByCode(code);
      if (code.isEmpty()) {
        addNoteRow(lvImportModeOrg,
                   {QStringLiteral("Файл %1 не является файлом обмена: его имя не начинается с кода учреждения").arg(name)});
        continue;
      }
      if (orgName.isEmpty()) {
        QStringList texts{code + QStringLiteral(": нет в справочнике учреждений")};
        // The empty period cell keeps the date in the last column in own mode.
        if (FImportSelf) texts << QString();
        addNoteRow(lvImportModeOrg, texts << date,
                   QStringLiteral("Файл %1: учреждения с кодом %2 нет в справочнике учреждений").arg(name, code));
        continue;
      }
      // Only other organizations' files not yet imported start ticked; own rows always start
      // unticked.
      const bool imported = gImportControl->OrganizationImported(code, date);
      QStringList texts{orgName};
      if (FImportSelf) {
        const QString period = periodOf(name);
        // Swaps the 6-character period into "last two.first four", e.g. "ABCDEF" is shown as
        // "EF.ABCD".
        texts << period.mid(4, 2) + QLatin1Char('.') + period.left(4);
      }
      texts << date;
      auto* it = new QTreeWidgetItem(lvImportModeOrg, texts);
      it->setData(0, Qt::UserRole, entry);
      it->setCheckState(0, !FImportSelf && !imported ? Qt::Checked : Qt::Unchecked);
    }
  }
  // Refused files are listed last, each with a short text and its full reason.
  for (const TFileRefusal& r : refused) addNoteRow(lvImportModeOrg, {shortRefusal(r.Path, r.Reason)}, r.Reason);
  FChecks->UpdateHeaderCheckBox();
}

void TfrmImportMode::ShowResourcePage() {
  RefreshResources();
  lvImportModeResources->show();
  lvImportModeResources->setFocus();
  for (QTreeWidget* l : {lvImportModeOrg, lvImportModeFormats}) l->hide();
  tlbtnImportModePrev->setEnabled(false);
  setShown(tlbtnImportModeNext, true);
  for (QToolButton* b : {tlbtnImportModeExecute, tlbtnImportPeriod, tlbtnImportShowLastReports}) setShown(b, false);
  pnlImportMode->setText(QStringLiteral(" Выбор ресурса "));
  FPageNumber = 1;
}

void TfrmImportMode::ShowFormatPage() {
  setShown(tlbtnImportFolder, false);
  for (QTreeWidget* l : {lvImportModeResources, lvImportModeOrg}) l->hide();
  lvImportModeFormats->show();
  lvImportModeFormats->setFocus();
  tlbtnImportModePrev->setEnabled(true);
  setShown(tlbtnImportModeNext, true);
  setShown(tlbtnImportModeExecute, false);
  setShown(tlbtnImportPeriod, false);
  pnlImportMode->setText(QStringLiteral(" Выбор формата "));
  FPageNumber = 2;
  // Format row 0 is selected by default so that TreasuryFormat has a row to test.
  if (selectedRow(lvImportModeFormats) < 0) selectRow(lvImportModeFormats, 0);
}

void TfrmImportMode::tlbtnImportModeNextClick() {
  const int resource = ResourceRow();
  // Own reports from a folder go to the format page first, and only if the folder exists.
  if (FPageNumber == 1 && FImportSelf && resource > 0) {
    if (QFileInfo(ResourceText()).isDir())
      ShowFormatPage();
    else
      TUtils::ErrorDialog(unavailable(ResourceText()), QStringLiteral("Ошибка"));
    return;
  }
  if (resource < 0) {
    TUtils::ErrorDialog(QStringLiteral("Не выбран ресурс для импорта!"), QStringLiteral("Ошибка"));
    return;
  }
  if (FImportSelf) Code = ownCode();
  bool authFailed = false;
  // A failed Auth leaves the list empty, so the error branch below runs with the HTTP error.
  if (resource == 0 && !gHTTPManager->Auth()) {
    authFailed = true;
    const QSignalBlocker block(lvImportModeOrg);
    lvImportModeOrg->clear();
  } else {
    FillOrgList();
  }
  if (lvImportModeOrg->topLevelItemCount() == 0) {
    // The error is chosen in order: the controller's error, then a missing folder or no files,
    // then the Auth error, then the generic server message. The controller error is cleared once
    // it has been shown.
    QString error = gImportControl->GetLastError();
    if (error.isEmpty() && resource != 0)
      error = QFileInfo(ResourceText()).isDir() ? QStringLiteral("Не найдены файлы с данными!") : unavailable(ResourceText());
    if (error.isEmpty() && authFailed) error = gHTTPManager->GetLastError();
    if (error.isEmpty())
      error = QStringLiteral("Не найдены данные на сервере обмена!\rВозможно отсутствует подключение к Интернет.");
    TUtils::ErrorDialog(error, QStringLiteral("Ошибка"));
    gImportControl->ClearLastError();
    return;
  }
  // The first listing of own reports covered every period; the page shows
  // the current one.
  if (!Code.isEmpty()) {
    Code.clear();
    FillOrgList();
  }
  // Each arrival on page 3 resets the period or report radio to its first item.
  if (FImportSelf) {
    setShown(tlbtnImportPeriod, true);
    miImportNowPeriod->setChecked(true);
  } else {
    setShown(tlbtnImportShowLastReports, true);
    miImportAllReports->setChecked(true);
  }
  setShown(tlbtnImportFolder, false);
  lvImportModeResources->hide();
  lvImportModeOrg->show();
  lvImportModeOrg->setFocus();
  tlbtnImportModePrev->setEnabled(true);
  setShown(tlbtnImportModeNext, false);
  setShown(tlbtnImportModeExecute, true);
  miImportModeExecuteAll->setEnabled(true);
  miImportModeExecuteAll->setVisible(true);
  miImportModeExecuteSelected->setVisible(true);
  if (lvImportModeFormats->isVisible() && TreasuryFormat()) {
    miImportModeExecuteAll->setEnabled(false);
    setShown(tlbtnImportPeriod, false);
  }
  pnlImportMode->setText(QStringLiteral(" Выбор учреждений "));
  FPageNumber = 3;
  lvImportModeFormats->hide();
}

void TfrmImportMode::tlbtnImportModePrevClick() {
  // From page 3, own reports from a folder step back to the format page; every other case returns
  // to the resources.
  if (FPageNumber == 3 && FImportSelf && ResourceRow() != 0)
    ShowFormatPage();
  else if (FPageNumber == 2 || FPageNumber == 3)
    ShowResourcePage();
  if (lvImportModeResources->isVisible()) ResourceChosen();
}

void TfrmImportMode::LeavePicker() {
  // Restores the page-1 toolbar; the picker is opened only from page 1, so Execute stays hidden.
  for (QToolButton* b : {tlbtnImportNewFolder, tlbtnImportVybor, tlbtnImportCancel}) setShown(b, false);
  FPicker.Hide();
  setShown(tlbtnImportModePrev, true);
  setShown(tlbtnImportModeNext, true);
  lvImportModeResources->show();
  pnlImportMode->setText(QStringLiteral(" Выбор ресурса "));
  RefreshResources();
  lvImportModeResources->setFocus();
  ResourceChosen();
}

void TfrmImportMode::tlbtnImportVyborClick() {
  const QString folder = FPicker.Folder();
  // An empty picker result leaves the stored "LastExportFolder" value as it was.
  if (!folder.isEmpty()) WriteRegCU(RegKeyRoot, QStringLiteral("LastExportFolder"), folder);
  LeavePicker();
}

void TfrmImportMode::miImportLastReportsClick() {
  miImportLastReports->setChecked(true);
  QStringList& files = gImportControl->FilesList;
  if (files.isEmpty()) return;
  {
    const QSignalBlocker block(lvImportModeOrg);
    lvImportModeOrg->clear();
    // In the Treasury format the rows are cleared and FilesList is kept unchanged.
    if (!TreasuryFormat()) {
      QStringList kept;
      for (const QString& entry : FImportSelf ? QStringList() : files) {
        const QString date = entry.section(QLatin1Char('='), 1, 1);
        const QString code = ExchangeFileOrgCode(fileNameOf(entry.section(QLatin1Char('='), 0, 0)));
        const QString orgName = dmDB->Organizations_GetNameByCode(code);
        // Other organizations' files of unknown organizations or already imported ones are
        // dropped. The kept rows start ticked, and FilesList is narrowed to them.
        if (orgName.isEmpty() || gImportControl->OrganizationImported(code, date)) continue;
        auto* it = new QTreeWidgetItem(lvImportModeOrg, {orgName, date});
        it->setData(0, Qt::UserRole, entry);
        it->setCheckState(0, Qt::Checked);
        kept << entry;
      }
      files = kept;
    }
  }
  FChecks->UpdateHeaderCheckBox();
}

// Own reports of the current period are taken as listed: a row stays ticked.
void TfrmImportMode::RowChanged(QTreeWidgetItem* item) {
  if (FImportSelf && Code.isEmpty() && item->checkState(0) != Qt::Checked) item->setCheckState(0, Qt::Checked);
}

void TfrmImportMode::SetBusy(bool busy) {
  setWindowTitle(busy ? ModeCaption() + QStringLiteral(" --- Подождите! Идет обработка данных...") : ModeCaption());
  // A disabled toolbar is also what makes Escape and closeEvent refuse to close the dialog.
  tbImportMode->setEnabled(!busy);
  lvImportModeOrg->setEnabled(!busy);
  // processEvents lets the new title and the disabled widgets repaint before the long import
  // blocks the loop.
  if (busy) QApplication::processEvents();
}

bool TfrmImportMode::RunImport(const QStringList* selected, bool treasury, QString* error) {
  const int ticked = FChecks->CheckedCount();
  const int resource = ResourceRow();
  if (ticked > 0) {
    // Each ticked row advances PredProgress by 2 * Progress, which spreads the rows over 0-100.
    // For example, 4 ticked rows give Progress 12.5 and start offsets 0, 25, 50 and 75.
    Progress = 50.0 / ticked;
    PredProgress = 0;
  }
  if (!FImportSelf && ticked == 0) {
    *error = QStringLiteral("Не выбраны учреждения для импорта!");
    return false;
  }
  if (FImportSelf && ticked == 0) {
    *error = Code.isEmpty() ? QStringLiteral("Файлы с данными не найдены!") : QStringLiteral("Не заданы периоды для импорта!");
    return false;
  }
  // No resource returns false with error left empty, so the caller shows no dialog.
  if (resource < 0) return false;
  TUtils::Progress(0, QStringLiteral("Начало импорта"), QString(), true, false);
  bool failed = false;
  int imported = 0;
  for (int i = 0; i < lvImportModeOrg->topLevelItemCount(); ++i) {
    if (!FChecks->Checked(i)) continue;
    QString path = RowEntry(lvImportModeOrg->topLevelItem(i)).section(QLatin1Char('='), 0, 0);
    // A server listing over every period names the files without their
    // period folder.
    if (FImportSelf && resource == 0 && !Code.isEmpty()) {
      // Inserts the period folder after the first "/", e.g. "a/0101_ABCDEF.x" becomes
      // "a/ABCDEF/0101_ABCDEF.x"; with no "/", indexOf is -1 and the folder goes at the front.
      const qsizetype slash = path.indexOf(QLatin1Char('/'));
      path.insert(slash + 1, periodOf(fileNameOf(path)) + QLatin1Char('/'));
    }
    // selected is null for "execute all"; the Treasury import then receives an empty list.
    QStringList files = selected ? *selected : QStringList();
    const bool done = FImportSelf && treasury
                          ? gImportControl->ExecuteImportFormatFK(files)
                          : gImportControl->ExecuteImport(path, resource == 0, selected, Progress, PredProgress);
    if (done) {
      ++imported;
    } else {
      failed = true;
      *error = gImportControl->GetLastError();
      // Other organizations' imports stop at the first failure; own periods go on, and error holds
      // the last failure.
      if (!FImportSelf) break;
    }
    PredProgress += 2 * Progress;
    // In current-period mode only the first ticked row is imported.
    if (FImportSelf && Code.isEmpty()) break;
  }
  TUtils::Progress(-1, QString(), QString(), false, false);
  // Succeeds only with no failure and at least one file imported.
  return !failed && imported > 0;
}

void TfrmImportMode::miImportModeExecuteAllClick() {
  SetBusy(true);
  QString error;
  const bool ok = RunImport(nullptr, false, &error);
  SetBusy(false);
  // The controller error is cleared whatever the outcome, so the next attempt starts without it.
  gImportControl->ClearLastError();
  if (ok) {
    TUtils::InformationDialog(QStringLiteral("Импорт отчетов успешно завершен!"));
    close();
  } else if (!error.isEmpty()) {
    TUtils::ErrorDialog(error, QStringLiteral("Ошибка"));
  }
}

void TfrmImportMode::miImportModeExecuteSelectedClick() {
  const bool treasury = TreasuryFormat();
  // For the Treasury format, the folder is listed again in format 1 with no code, so the selection
  // dialog sees every Treasury file.
  if (treasury) gImportControl->LoadFilesListFolder(ResourceText(), 1, QString());
  TfrmImportSelectionDialog dialog(qyv::mainForm(), FImportSelf, treasury);
  dialog.exec();
  bool ok = false;
  if (dialog.Selected) {
    SetBusy(true);
    QString error;
    ok = RunImport(&dialog.SelectedReports, treasury, &error);
    SetBusy(false);
    if (ok && treasury && frmConfirm) {
      frmConfirm->InitConfirm(QStringLiteral("Информация"), QStringLiteral("Импорт отчетов успешно завершен!"),
                              QStringLiteral("Подробнее"));
      // A result of 2 opens the log window; its source reads gImportControl when it is displayed
      // and gives an empty list if the controller is gone.
      if (frmConfirm->exec() == 2 && frmLogi) {
        frmLogi->SetLogSource([] { return gImportControl ? gImportControl->LogiList : QStringList(); });
        frmLogi->exec();
      }
    } else if (ok) {
      TUtils::InformationDialog(QStringLiteral("Импорт отчетов успешно завершен!"));
    } else if (!error.isEmpty())
      TUtils::ErrorDialog(error, QStringLiteral("Ошибка"));
  }
  gImportControl->ClearLastError();
  if (ok) close();
}

void TfrmImportMode::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape:
      if (tbImportMode->isEnabled()) close();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter presses the first button that applies: Next, then the picker's Choose, then Execute
      // while the dialog is not busy.
      if (shown(tlbtnImportModeNext))
        tlbtnImportModeNext->click();
      else if (shown(tlbtnImportVybor))
        tlbtnImportVybor->click();
      else if (tbImportMode->isEnabled())
        tlbtnImportModeExecute->click();
      return;
    case Qt::Key_Backspace:
      // Backspace steps back only while Prev is both shown and enabled, so it does nothing on page
      // 1.
      if (shown(tlbtnImportModePrev) && tlbtnImportModePrev->isEnabled()) tlbtnImportModePrev->click();
      return;
    default:
      QDialog::keyPressEvent(e);
  }
}

// No closing in the middle of an import.
void TfrmImportMode::closeEvent(QCloseEvent* e) {
  // The toolbar is disabled only between SetBusy(true) and SetBusy(false).
  if (!tbImportMode->isEnabled()) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}
