/*
 * Shows, for the session's period, one row per institution under the session institution's code
 * mask, read through dmDB into a data grid, and runs the commands on that list. The constructor
 * wires the toolbar buttons, the filter menu, the search field and the grid's keys to the
 * handlers. Most handlers read ID and PERIOD from the grid's current row, call a dmDB method, then
 * read the list again. The entry window is opened through TfrmInputModeLow::Open and held in
 * entry_; the ReturnToReportList callback brings control back to ReturnFromEntry, and closeEvent
 * and the destructor close or delete that window along with the list. Export and import go through
 * the std::function hooks in InputModeHighEntries(), and an empty hook disables its button.
 */
#include "reports/InputModeHigh.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMetaObject>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/RegManager.h"
#include "core/SelectionDialog.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "platform/Balloon.h"
#include "platform/DialogService.h"
#include "platform/Sizing.h"
#include "platform/dbgrid/DataGrid.h"
#include "platform/fb/Dataset.h"
#include "platform/instance/WindowMessages.h"
#include "reports/InputModeLow.h"

// A function-local static, created on first call. Hooks must be assigned before a window is
// constructed, because the constructor reads them only once to enable the export and import
// buttons.
TInputModeHighEntries& InputModeHighEntries() {
  static TInputModeHighEntries entries;
  return entries;
}

namespace {

// The name given to TLinkedData around each read of the list; the Add command uses "Main" instead.
const QString kPair = QStringLiteral("Alter3");

// The method is looked up with the signature "name()", so "SwitchSubMode" is matched as
// "SwitchSubMode()". With no main form, or no such method, nothing is called.
void invokeOnMainForm(const char* method) {
  QWidget* main = qyv::mainForm();
  if (main && main->metaObject()->indexOfMethod(QByteArray(method) + "()") >= 0)
    QMetaObject::invokeMethod(main, method);
}

TGridColumn dateColumn(const QString& field, const QString& title) {
  TGridColumn c = GridColumn(field, title, 120);
  c.Format = [](const qyv::Variant& v) {
    return v.isEmptyOrNull() ? QString() : v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
  };
  return c;
}

}  // namespace

TfrmInputModeHigh::TfrmInputModeHigh(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmInputModeHigh"));
  setWindowTitle(QStringLiteral("Ввод (прием отчетов)"));
  resize(866, 455);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tbInputModeHigh = new QToolBar(this);
  tbInputModeHigh->setObjectName(QStringLiteral("tbInputModeHigh"));
  layout->addWidget(tbInputModeHigh);
  // Buttons appear on the toolbar in the order of these calls. A null handler leaves the button
  // unconnected, as with the filter button, which opens its menu instead.
  auto button = [this](const char* name, const QString& caption, QStyle::StandardPixmap icon,
                       void (TfrmInputModeHigh::*handler)()) {
    auto* b = new QToolButton(tbInputModeHigh);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setIcon(style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    qyv::setDesignedSize(b, 67, 44);
    tbInputModeHigh->addWidget(b);
    if (handler) connect(b, &QToolButton::clicked, this, handler);
    return b;
  };
  tlbtnInputModeHighAdd = button("tlbtnInputModeHighAdd", QStringLiteral("Создание"), QStyle::SP_FileDialogNewFolder,
                                 &TfrmInputModeHigh::tlbtnInputModeHighAddClick);
  tlbtnInputModeHighRem = button("tlbtnInputModeHighRem", QStringLiteral("Удаление"), QStyle::SP_TrashIcon,
                                 &TfrmInputModeHigh::tlbtnInputModeHighRemClick);
  tlbtnInputModeHighMod = button("tlbtnInputModeHighMod", QStringLiteral("Изменение"),
                                 QStyle::SP_FileDialogDetailedView, &TfrmInputModeHigh::tlbtnInputModeHighModClick);
  tlbtnInputModeHighFilter =
      button("tlbtnInputModeHighFilter", QStringLiteral("Фильтр"), QStyle::SP_FileDialogListView, nullptr);
  pmInputModeHighFilter = new QMenu(this);
  pmInputModeHighFilter->setObjectName(QStringLiteral("pmInputModeHighFilter"));
  // The group makes the two filter items exclusive, so that exactly one stays checked;
  // ChooseFilter relies on this to put back the item that matches the dataset.
  auto* group = new QActionGroup(this);
  auto item = [this, group](const char* name, const QString& caption, void (TfrmInputModeHigh::*handler)()) {
    QAction* a = pmInputModeHighFilter->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    group->addAction(a);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  miInputModeHighFilterAll = item("miInputModeHighFilterAll", QStringLiteral("Все отчеты"),
                                  &TfrmInputModeHigh::miInputModeHighFilterAllClick);
  miInputModeHighFilterOnlyNotAccepted =
      item("miInputModeHighFilterOnlyNotAccepted", QStringLiteral("Непринятые отчеты"),
           &TfrmInputModeHigh::miInputModeHighFilterOnlyNotAcceptedClick);
  // Starts on "all", which matches the unfiltered dataset of a fresh read.
  miInputModeHighFilterAll->setChecked(true);
  tlbtnInputModeHighFilter->setMenu(pmInputModeHighFilter);
  tlbtnInputModeHighFilter->setPopupMode(QToolButton::InstantPopup);
  tbInputModeHigh->addSeparator();
  tlbtnInputModeHighAccept = button("tlbtnInputModeHighAccept", QStringLiteral("Принять"),
                                    QStyle::SP_DialogApplyButton, &TfrmInputModeHigh::tlbtnInputModeHighAcceptClick);
  tbInputModeHigh->addSeparator();
  tlbtnInputModeHighExport = button("tlbtnInputModeHighExport", QStringLiteral("Экспорт"), QStyle::SP_ArrowUp,
                                    &TfrmInputModeHigh::tlbtnInputModeHighExportClick);
  tlbtnInputModeHighImport = button("tlbtnInputModeHighImport", QStringLiteral("Импорт"), QStyle::SP_ArrowDown,
                                    &TfrmInputModeHigh::tlbtnInputModeHighImportClick);
  // Read only here, so a hook assigned after construction does not enable the button of a window
  // that is already open.
  tlbtnInputModeHighExport->setEnabled(bool(InputModeHighEntries().ExportWindow));
  tlbtnInputModeHighImport->setEnabled(bool(InputModeHighEntries().ImportWindow));
  tbInputModeHigh->addSeparator();
  edtSearch = new QLineEdit(tbInputModeHigh);
  edtSearch->setObjectName(QStringLiteral("edtSearch"));
  edtSearch->setMaxLength(255);
  edtSearch->setFixedSize(209, 44);
  QFont f = edtSearch->font();
  f.setPixelSize(19);
  edtSearch->setFont(f);
  // eventFilter turns Return or Enter in this field into a search.
  edtSearch->installEventFilter(this);
  tbInputModeHigh->addWidget(edtSearch);
  tlbtnSearch = button("tlbtnSearch", QStringLiteral("Найти"), QStyle::SP_FileDialogContentsView,
                       &TfrmInputModeHigh::tlbtnSearchClick);
  tbInputModeHigh->addSeparator();
  tlbtnInputModeHighClose = button("tlbtnInputModeHighClose", QStringLiteral("Закрыть"),
                                   QStyle::SP_DialogCloseButton, &TfrmInputModeHigh::CloseWindow);

  dbgInputModeHigh = new TDataGrid(this);
  dbgInputModeHigh->setObjectName(QStringLiteral("dbgInputModeHigh"));
  dbgInputModeHigh->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The field names must match the dataset from FormHeaders_GetByPeriod. The handlers also read
  // ID, PERIOD and DATEACCEPT from that dataset by name.
  dbgInputModeHigh->SetColumns({GridColumn(QStringLiteral("Id"), QString(), 64, false),
                                WithMinDigits(GridColumn(QStringLiteral("OrgCode"), QStringLiteral("Код учреждения"),
                                                         120),
                                              16),
                                GridColumn(QStringLiteral("OrgName"), QStringLiteral("Наименование учреждения"), 277),
                                dateColumn(QStringLiteral("DateCreate"), QStringLiteral("Дата изменения")),
                                dateColumn(QStringLiteral("DateLoad"), QStringLiteral("Дата загрузки")),
                                dateColumn(QStringLiteral("DateAccept"), QStringLiteral("Дата принятия")),
                                GridColumn(QStringLiteral("HeadId"), QString(), 64, false)});
  layout->addWidget(dbgInputModeHigh, 1);
  dbgInputModeHigh->OnCommandKey = [this](int key) {
    // Keys are ignored while any mouse button is held. Returning false for other keys leaves them
    // to the grid's own handling.
    if (QApplication::mouseButtons() != Qt::NoButton) return false;
    if (key == Qt::Key_Return) tlbtnInputModeHighModClick();
    else if (key == Qt::Key_Insert) tlbtnInputModeHighAddClick();
    else if (key == Qt::Key_Delete) tlbtnInputModeHighRemClick();
    else return false;
    return true;
  };
  connect(dbgInputModeHigh, &QAbstractItemView::doubleClicked, this, &TfrmInputModeHigh::tlbtnInputModeHighModClick);
  connect(dbgInputModeHigh, &QAbstractItemView::clicked, this, [] { dmDB->Fix(); });

  // An entry window opened from this list brings the list back when it closes.
  InputModeLowEntries().ReturnToReportList = [self = QPointer<TfrmInputModeHigh>(this)](qint64 OrgId) {
    // The QPointer makes a callback that arrives after this window is destroyed do nothing. Each
    // new window replaces the callback, so only the latest list receives returns.
    if (self) self->ReturnFromEntry(OrgId);
  };
}

TfrmInputModeHigh::~TfrmInputModeHigh() {
  // the entry window opened from here goes with the list
  if (entry_) {
    // The MDI frame is deleted rather than the entry itself, so no empty frame is left behind;
    // deleting the frame also deletes its child.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(entry_->parentWidget())) delete frame;
    else delete entry_.data();
  }
}

// Looks upward from Owner for a widget that holds a QMdiArea, and falls back to the main form's.
// In an area the form has no parent and sits in a subwindow that is deleted on close. Without one
// it becomes a top-level window under Owner and deletes itself on close. The caller does not own
// the result.
TfrmInputModeHigh* TfrmInputModeHigh::Open(QWidget* Owner) {
  QMdiArea* area = nullptr;
  // The loop stops at the first ancestor that has a QMdiArea among its descendants.
  for (QWidget* w = Owner; w && !area; w = w->parentWidget()) area = w->findChild<QMdiArea*>();
  if (!area && qyv::mainForm()) area = qyv::mainForm()->findChild<QMdiArea*>();
  auto* frm = new TfrmInputModeHigh(area ? nullptr : Owner);
  if (area) {
    QMdiSubWindow* sub = area->addSubWindow(frm, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setObjectName(QStringLiteral("frmInputModeHighFrame"));
  } else {
    frm->setWindowFlag(Qt::Window);
    frm->setAttribute(Qt::WA_DeleteOnClose);
  }
  FitChildToMainForm(frm);
  frm->show();
  return frm;
}

QString TfrmInputModeHigh::OrgCodeMask() const {
  // A null gSession is treated like an institution with no code.
  const QString code = gSession ? dmDB->Organizations_GetCodeById(gSession->OrganizationId) : QString();
  // without an institution of its own the session reaches nobody
  return code.isEmpty() ? QStringLiteral("-") : TUtils::GetOrganizationMask(code);
}

// A list that cannot be read is told, never shown as if the period were empty.
void TfrmInputModeHigh::RefreshOrgList() {
  // Restore runs before the read. The new data source replaces the grid's, so the current row and
  // the filter are not carried over; the import handler and ReturnFromEntry restore what they
  // need.
  dmDB->Restore();
  const TLinkedData linked(*dmDB, kPair);
  const QString mask = OrgCodeMask();
  dbgInputModeHigh->SetDataSource(
      dmDB->FormHeaders_GetByPeriod(qyv::Variant::dayNumberOf(gSession->GetPeriod()), mask));
}

void TfrmInputModeHigh::RereadInPlace() {
  // The same read as RefreshOrgList, but bracketed by Fix before and Restore after. The accept
  // command uses this instead of RefreshOrgList.
  dmDB->Fix();
  const TLinkedData linked(*dmDB, kPair);
  const QString mask = OrgCodeMask();
  dbgInputModeHigh->SetDataSource(
      dmDB->FormHeaders_GetByPeriod(qyv::Variant::dayNumberOf(gSession->GetPeriod()), mask));
  dmDB->Restore();
}

void TfrmInputModeHigh::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // shown_ makes FormShow run on the first show only, not each time the window is shown again.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmInputModeHigh::FormShow() {
  // SubMode is set before the main form is told, so SwitchSubMode sees the new value; closeEvent
  // does the same with 255.
  gSession->SubMode = 0;
  invokeOnMainForm("SwitchSubMode");
  // the server is asked for new reports half a second after the list opens
  if (gSession->Mode != 1 && gSession->UpdateOtchInterval != 0) invokeOnMainForm("StartCheckUpdateOtch");
  RefreshOrgList();
}

bool TfrmInputModeHigh::event(QEvent* e) {
  // The message is consumed here, so the base class never sees it.
  if (qyv::isWindowMessage(e, qyv::WM_FITCHILD)) {
    FitChildToMainForm(this);
    return true;
  }
  return QWidget::event(e);
}

void TfrmInputModeHigh::CloseWindow() {
  // Inside the MDI area, the frame is closed so that the subwindow, which deletes itself on close,
  // goes too. Closing only this widget would leave an empty frame.
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->close();
  else close();
}

void TfrmInputModeHigh::closeEvent(QCloseEvent* e) {
  // The entry window goes with the list: it asks about a changed report
  // first, and a report kept open keeps the list.
  if (entry_) {
    auto* frame = qobject_cast<QMdiSubWindow*>(entry_->parentWidget());
    // close() returns false when the entry window refuses, and ignoring the event then keeps the
    // list open.
    if (!(frame ? frame->close() : entry_->close())) {
      e->ignore();
      return;
    }
  }
  HideImportBalloon();
  // the pair is shared with other windows
  if (qyv::fb::Dataset* ds = dbgInputModeHigh->DataSet()) ds->setFiltered(false);
  // Set before the main form is told, as in FormShow.
  gSession->SubMode = 255;
  invokeOnMainForm("SwitchSubMode");
  QWidget::closeEvent(e);
}

bool TfrmInputModeHigh::eventFilter(QObject* o, QEvent* e) {
  if (o == edtSearch && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Only unmodified Return or Enter is consumed; other keys and combinations reach the field.
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
      tlbtnSearchClick();
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

void TfrmInputModeHigh::HideImportBalloon() {
  if (BalloonShown(tlbtnInputModeHighImport)) HideBalloon(tlbtnInputModeHighImport);
}

// ---- commands

void TfrmInputModeHigh::tlbtnInputModeHighAddClick() {
  const TLinkedData linked(*dmDB, QStringLiteral("Main"));
  const QString code = dmDB->Organizations_GetCodeById(gSession->OrganizationId);
  qyv::fb::DataSource* src =
      dmDB->Organizations_GetAll(TdmDB::Organizations_WhereLevel(code, true) + QStringLiteral("/*FILTER*/"), false);
  frmSelectionDialog->InitSelection(
      src, {QStringLiteral("ID"), QStringLiteral("ORGCODE"), QStringLiteral("ORGNAME"), QStringLiteral("ORGINN")},
      {QString(), QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("ИНН")}, {}, {},
      QStringLiteral("Выбор организации"));
  // Indexes follow the field list from 0, so 1 is ORGCODE and 3 is ORGINN.
  frmSelectionDialog->SetColumnWidth(1, 90);
  frmSelectionDialog->SetColumnWidth(3, 90);
  qyv::fb::Dataset* ds = src->dataSet();
  // The chosen ID is read from the source dataset's current row after the dialog closes. A
  // cancelled dialog, or an inactive or empty dataset, opens nothing.
  if (frmSelectionDialog->exec() != QDialog::Accepted || !ds->active() || ds->isEmpty()) return;
  // the entry window starts at its first report
  for (const char* name : {"Input_LastReport", "Input_LastFin", "Input_LastOrgType"})
    WriteRegCU(RegKeyRoot, QString::fromLatin1(name), QString());
  OpenEntry(ds->fieldByName(QStringLiteral("ID")).asInt64());
}

void TfrmInputModeHigh::tlbtnInputModeHighModClick() {
  qyv::fb::Dataset* ds = dbgInputModeHigh->DataSet();
  // An empty or unread list does nothing, so the Return key and a double-click on an empty grid
  // are harmless.
  if (!ds || !ds->active() || ds->isEmpty()) return;
  OpenEntry(ds->fieldByName(QStringLiteral("ID")).asInt64());
}

void TfrmInputModeHigh::OpenEntry(qint64 OrgId) {
  HideImportBalloon();
  // one entry window from the list at a time: the one open is closed first
  if (entry_) {
    auto* frame = qobject_cast<QMdiSubWindow*>(entry_->parentWidget());
    if (!(frame ? frame->close() : entry_->close())) return;
  }
  // entry_ becomes null by itself when the entry window is destroyed, which is how the other
  // methods tell whether one is open. The global frmInputModeLow gets the same pointer.
  entry_ = TfrmInputModeLow::Open(this, OrgId);
  frmInputModeLow = entry_;
}

void TfrmInputModeHigh::ReturnFromEntry(qint64 OrgId) {
  // The list is read again first, because the entry window may have changed the institution's
  // reports. Then its row is located by ID.
  RefreshOrgList();
  if (qyv::fb::Dataset* ds = dbgInputModeHigh->DataSet(); ds && ds->active())
    ds->locate(QStringLiteral("ID"), qyv::Variant(OrgId));
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    // Inside the MDI area the list's own frame is activated; otherwise the top-level window is.
    if (frame->mdiArea()) frame->mdiArea()->setActiveSubWindow(frame);
  } else {
    activateWindow();
  }
  dbgInputModeHigh->setFocus();
}

void TfrmInputModeHigh::tlbtnInputModeHighRemClick() {
  qyv::fb::Dataset* ds = dbgInputModeHigh->DataSet();
  if (!ds || !ds->active() || ds->isEmpty()) return;
  // The question is asked before the current row's values are read.
  if (!TUtils::ConfirmationDialog(QStringLiteral("Удалить отчеты?"), 2)) return;
  const qint64 id = ds->fieldByName(QStringLiteral("ID")).asInt64();
  const double period = ds->fieldByName(QStringLiteral("PERIOD")).value().toDateNumber();
  // A refusal leaves the list as it is shown.
  if (dmDB->FormHeaders_RemByOrgIdAndPeriod(id, period) == -1) {
    TUtils::ErrorDialog(dmDB->GetLastError(), QStringLiteral("Ошибка"));
    return;
  }
  RefreshOrgList();
}

void TfrmInputModeHigh::tlbtnInputModeHighAcceptClick() {
  qyv::fb::Dataset* ds = dbgInputModeHigh->DataSet();
  if (!ds || !ds->active() || ds->isEmpty()) return;
  // Acceptance is toggled. An empty DATEACCEPT writes the current date and time, and a filled one
  // writes a null Variant, which withdraws the acceptance.
  const bool accepted = !ds->fieldByName(QStringLiteral("DATEACCEPT")).value().toString().isEmpty();
  if (!TUtils::ConfirmationDialog(accepted ? QStringLiteral("Отменить принятие отчета?")
                                           : QStringLiteral("Принять отчет?"),
                                  1))
    return;
  const qint64 id = ds->fieldByName(QStringLiteral("ID")).asInt64();
  const double period = ds->fieldByName(QStringLiteral("PERIOD")).value().toDateNumber();
  const qyv::Variant date = accepted ? qyv::Variant() : qyv::Variant::fromDateTime(QDateTime::currentDateTime());
  if (!dmDB->FormHeaders_SetDateAccept(id, period, date)) {
    TUtils::ErrorDialog(dmDB->GetLastError(), QStringLiteral("Ошибка"));
    return;
  }
  // Refreshed with RereadInPlace rather than RefreshOrgList.
  RereadInPlace();
}

void TfrmInputModeHigh::SetNotAcceptedFilter(bool on) {
  qyv::fb::Dataset* ds = dbgInputModeHigh->DataSet();
  if (!ds) return;
  // Cleared first so a new condition never stacks on the previous one. Called with false, it only
  // clears.
  ds->setFiltered(false);
  if (!on) return;
  // Keeps the rows whose DateAccept equals an empty string, which are the reports not yet
  // accepted.
  dmDB->SetFilter(*ds, {TFilterOption{QStringLiteral("DateAccept"), QStringLiteral("="), QString()}});
  ds->setFiltered(true);
}

// The rows are filtered in memory: a database that does not answer now is
// told, and the list stays as it was, with its filter.
void TfrmInputModeHigh::ChooseFilter(bool notAccepted) {
  if (!dmDB->CheckReadable()) {
    qyv::fb::Dataset* ds = dbgInputModeHigh->DataSet();
    (ds && ds->filtered() ? miInputModeHighFilterOnlyNotAccepted : miInputModeHighFilterAll)->setChecked(true);
    return;
  }
  SetNotAcceptedFilter(notAccepted);
}

void TfrmInputModeHigh::miInputModeHighFilterAllClick() { ChooseFilter(false); }

void TfrmInputModeHigh::miInputModeHighFilterOnlyNotAcceptedClick() { ChooseFilter(true); }

void TfrmInputModeHigh::tlbtnSearchClick() {
  bool found = false;
  qyv::fb::Dataset* ds = dbgInputModeHigh->DataSet();
  const qyv::fb::Field field = dbgInputModeHigh->SelectedField();
  if (ds && ds->active() && field.valid()) {
    // Controls are disabled while FindNext moves through the rows and enabled again afterwards.
    ds->disableControls();
    // Searches the grid's selected column for the field's text from BookMarkMain; without an
    // active dataset or a valid column, the result stays "not found".
    found = dmDB->FindNext(BookMarkMain, field, edtSearch->text());
    ds->enableControls();
  }
  QPalette p = edtSearch->palette();
  // Not found paints the field in the Highlight colour, and found restores Base.
  p.setColor(QPalette::Base, palette().color(found ? QPalette::Base : QPalette::Highlight));
  edtSearch->setPalette(p);
  dbgInputModeHigh->setFocus();
}

bool TfrmInputModeHigh::PasswordRechecked(const QString& Refusal) {
  // -1 is the failed check; any other result lets the command go on.
  if (dmDB->Users_CheckPassword(gSession->User, gSession->Password) != -1) return true;
  TUtils::ErrorDialog(Refusal, QStringLiteral("Ошибка"));
  return false;
}

void TfrmInputModeHigh::tlbtnInputModeHighExportClick() {
  // An empty hook or a failed password check stops here, before anything opens.
  if (!InputModeHighEntries().ExportWindow ||
      !PasswordRechecked(QStringLiteral("Экспорт невозможен из-за неверного пароля пользователя!\r"
                                        "Смените пароль или обратитесь к разработчику!")))
    return;
  InputModeHighEntries().ExportWindow(qyv::mainForm());
}

void TfrmInputModeHigh::tlbtnInputModeHighImportClick() {
  if (!InputModeHighEntries().ImportWindow ||
      !PasswordRechecked(QStringLiteral("Импорт невозможен из-за неверного пароля пользователя!\r"
                                        "Смените пароль или обратитесь к разработчику!")))
    return;
  // the row is found again by its institution: the list is read anew
  qyv::fb::Dataset* ds = dbgInputModeHigh->DataSet();
  // The current ID and the filter state are saved before the import, because RefreshOrgList later
  // replaces the data source.
  const bool had = ds && ds->active() && !ds->isEmpty();
  const qyv::Variant id = had ? ds->fieldByName(QStringLiteral("ID")).value() : qyv::Variant();
  const bool filtered = ds && ds->filtered();
  if (ds) {
    ds->disableControls();
    // The filter is cleared for the length of the import and put back afterwards by
    // SetNotAcceptedFilter.
    ds->setFiltered(false);
    ds->enableControls();
  }
  // A visible balloon on the import button becomes the LastOtch argument, and it is hidden before
  // the import opens; SelfMode is false here.
  const bool lastOtch = BalloonShown(tlbtnInputModeHighImport);
  if (lastOtch) HideBalloon(tlbtnInputModeHighImport);
  InputModeHighEntries().ImportWindow(qyv::mainForm(), false, lastOtch);
  RefreshOrgList();
  ds = dbgInputModeHigh->DataSet();
  // Without a data source after the re-read, neither the filter nor the row is restored.
  if (!ds) return;
  ds->disableControls();
  SetNotAcceptedFilter(filtered);
  // Only when a row was current before the import is it searched for again by its ID.
  if (had) ds->locate(QStringLiteral("ID"), id);
  ds->enableControls();
}
