/*
 * The window for entering a report's data: a toolbar, a list of reports on the left, a panel of
 * selectors (institution type, kind of financing, account code) and an editable grid. The state of
 * the open report lives in the global gInputController. The window passes each choice to it
 * through SelectReport and SelectSheet, then redraws from what it holds. The grid's callbacks
 * (editor type, edit done, paste, row change) write cell values back into the controller's model.
 * StartInputController must run once after construction, as Open does; it restores the report,
 * kind and type that closeEvent stored in the registry. Before a switch, print, check, export or
 * close, unsaved edits are offered for saving.
 */
#include "reports/InputModeLow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QScrollBar>
#include <QTimer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Confirm.h"
#include "core/DBManager.h"
#include "core/RegManager.h"
#include "core/SelectionDialog.h"
#include "core/Session.h"
#include "core/ShippedForms.h"
#include "core/StorableText.h"
#include "core/Utils.h"
#include "platform/DialogService.h"
#include "platform/Sizing.h"
#include "platform/fb/Dataset.h"
#include "platform/grid/AdvStringGridEditView.h"
#include "platform/instance/WindowMessages.h"
#include "reports/CheckControl.h"
#include "reports/CheckModeResults.h"
#include "reports/GridBinding.h"
#include "reports/InputControl.h"
#include "reports/InputModeLowRules.h"
#include "reports/OrgTypes.h"
#include "reports/PrintDialogEx.h"

using qyv::TCellEditor;
using qyv::TEditorType;
using qyv::Variant;

// A guarded pointer that turns null by itself once the window is deleted; WA_DeleteOnClose deletes
// it on close. Open sets it before the start, so code reached during the start already finds the
// window through it.
QPointer<TfrmInputModeLow> frmInputModeLow;

// A function-local static, built on the first call and shared by every caller. It holds the hooks
// ExportWindow, ReturnToReportList and AfterSvod. Each hook may be empty, and every use in this
// file tests it before calling.
TInputModeLowEntries& InputModeLowEntries() {
  static TInputModeLowEntries entries;
  return entries;
}

namespace {

// Unpacks a colour stored with red in the lowest byte, green in the next and blue in the third;
// the top byte is dropped. For example, 128 gives (128, 0, 0) and 16777215, which is 0xFFFFFF,
// gives (255, 255, 255).
QColor colorOf(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The main window locks or unlocks its commands by the session's SubMode.
void switchSubMode() {
  // Looks the slot up by its signature, so nothing happens when there is no main form or it lacks
  // SwitchSubMode; callers may run without a main window.
  QWidget* main = qyv::mainForm();
  if (main && main->metaObject()->indexOfMethod("SwitchSubMode()") >= 0) QMetaObject::invokeMethod(main, "SwitchSubMode");
}

// The button and the action that the toolbar wraps it in get the same object name, so either can
// be found by that name. The minimum size of 87 by 44 keeps a caption under its icon from being
// cut.
QToolButton* addButton(QToolBar* bar, const char* name, const QString& caption, QStyle::StandardPixmap icon) {
  auto* b = new QToolButton(bar);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(caption);
  b->setIcon(bar->style()->standardIcon(icon));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setMinimumSize(87, 44);
  bar->addWidget(b)->setObjectName(QString::fromLatin1(name));
  return b;
}

// Precondition: b's parent is the QToolBar it was added to by addButton; the static_cast and
// widgetForAction rely on it.
void setShown(QToolButton* b, bool on) {
  // A widget of a toolbar shows and hides through its action.
  for (QAction* a : b->parentWidget()->actions())
    if (static_cast<QToolBar*>(b->parentWidget())->widgetForAction(a) == b) a->setVisible(on);
}

// Returns the stored index, or fallback when none is stored. Callers still range-check it, because
// a stored index can point past a list that has since shrunk.
int regIndex(const char* name, int fallback) { return ReadRegCUInt(QString::fromLatin1(name), fallback); }

}  // namespace

// Builds the widget tree in code, connects every button, menu item and grid callback to this
// window, then calls FormCreate. Nothing is loaded here: the report list and the grid stay empty
// until StartInputController.
TfrmInputModeLow::TfrmInputModeLow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmInputModeLow"));
  setWindowTitle(QStringLiteral("Ввод (подготовка отчетов)"));
  // Closing therefore deletes the window, which runs the destructor and clears frmInputModeLow.
  setAttribute(Qt::WA_DeleteOnClose);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The toolbar is hidden by StartInputController and shown again by UpdateMenuItems once a report
  // is open.
  tbInputModeLow = new QToolBar(this);
  tbInputModeLow->setObjectName(QStringLiteral("tbInputModeLow"));
  outer->addWidget(tbInputModeLow);
  tlbtnInputModeLowStrAdd = addButton(tbInputModeLow, "tlbtnInputModeLowStrAdd", QStringLiteral("Добавить стр."),
                                      QStyle::SP_FileDialogNewFolder);
  tlbtnInputModeLowStrRem = addButton(tbInputModeLow, "tlbtnInputModeLowStrRem", QStringLiteral("Удалить стр."),
                                      QStyle::SP_TrashIcon);
  // Kept as a member because UpdateMenuItems shows or hides it together with the two row buttons.
  tlbtnInputModeLowSeparator1 = tbInputModeLow->addSeparator();
  tlbtnInputModeLowSeparator1->setObjectName(QStringLiteral("tlbtnInputModeLowSeparator1"));
  tlbtnInputModeLowPrint =
      addButton(tbInputModeLow, "tlbtnInputModeLowPrint", QStringLiteral("Печать"), QStyle::SP_FileIcon);
  tlbtnInputModeLowSave =
      addButton(tbInputModeLow, "tlbtnInputModeLowSave", QStringLiteral("Сохранить"), QStyle::SP_DialogSaveButton);
  tlbtnInputModeLowUpdate =
      addButton(tbInputModeLow, "tlbtnInputModeLowUpdate", QStringLiteral("Обновить"), QStyle::SP_BrowserReload);
  tbInputModeLow->addSeparator();
  tlbtnInputModeLowControl = addButton(tbInputModeLow, "tlbtnInputModeLowControl", QStringLiteral("Контроль"),
                                       QStyle::SP_DialogApplyButton);
  tlbtnInputModeLowExport =
      addButton(tbInputModeLow, "tlbtnInputModeLowExport", QStringLiteral("Экспорт"), QStyle::SP_ArrowUp);
  tlbtnInputModeLowOther =
      addButton(tbInputModeLow, "tlbtnInputModeLowOther", QStringLiteral("Разное"), QStyle::SP_FileDialogDetailedView);
  tbInputModeLow->addSeparator();
  tlbtnInputModeLowClose =
      addButton(tbInputModeLow, "tlbtnInputModeLowClose", QStringLiteral("Закрыть"), QStyle::SP_DialogCloseButton);

  // UpdateMenuItems sets the visibility of each item per report, except pmiExportXLS, which it
  // never hides.
  pmOther = new QMenu(this);
  pmOther->setObjectName(QStringLiteral("pmOther"));
  // Adds one menu action, gives it an object name and sends its triggered signal to a member
  // handler.
  auto item = [this](const char* name, const QString& caption, void (TfrmInputModeLow::*handler)()) {
    QAction* a = pmOther->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  pmiFill769g1214 = item("pmiFill769g1214", QStringLiteral("Заполнение граф 12-14"),
                         &TfrmInputModeLow::pmiFill769g1214Click);
  pmiCopyPrev = item("pmiCopyPrev", QStringLiteral("Копия из предыдущего"), &TfrmInputModeLow::pmiCopyPrevClick);
  pmiCopy737 = item("pmiCopy737", QStringLiteral("Копия из формы 0503737"), &TfrmInputModeLow::pmiCopy737Click);
  pmiCopy127 = item("pmiCopy127", QStringLiteral("Копия из формы 0503127"), &TfrmInputModeLow::pmiCopy127Click);
  pmiCopy730from830 = item("pmiCopy730from830", QStringLiteral("Копия из формы 0503830"),
                           &TfrmInputModeLow::pmiCopy730from830Click);
  pmiCopy130from230 = item("pmiCopy130from230", QStringLiteral("Копия из формы 0503230"),
                           &TfrmInputModeLow::pmiCopy130from230Click);
  pmiCopy773from730 = item("pmiCopy773from730", QStringLiteral("Копия из формы 0503730/830"),
                           &TfrmInputModeLow::pmiCopy773from730Click);
  pmiCopy173from130 = item("pmiCopy173from130", QStringLiteral("Копия из формы 0503130/230"),
                           &TfrmInputModeLow::pmiCopy173from130Click);
  pmiCopy387 = item("pmiCopy387", QStringLiteral("Копия из формы 0503387"), &TfrmInputModeLow::pmiCopy387Click);
  pmiClear = item("pmiClear", QStringLiteral("Очистка"), &TfrmInputModeLow::pmiClearClick);
  pmiExportXLS = item("pmiExportXLS", QStringLiteral("Запись в XLS"), &TfrmInputModeLow::pmiExportXLSClick);
  tlbtnInputModeLowOther->setMenu(pmOther);
  // InstantPopup opens the menu on any click of the button rather than through a separate arrow.
  tlbtnInputModeLowOther->setPopupMode(QToolButton::InstantPopup);

  connect(tlbtnInputModeLowStrAdd, &QToolButton::clicked, this, &TfrmInputModeLow::tlbtnInputModeLowStrAddClick);
  connect(tlbtnInputModeLowStrRem, &QToolButton::clicked, this, &TfrmInputModeLow::tlbtnInputModeLowStrRemClick);
  connect(tlbtnInputModeLowPrint, &QToolButton::clicked, this, &TfrmInputModeLow::tlbtnInputModeLowPrintClick);
  connect(tlbtnInputModeLowSave, &QToolButton::clicked, this, &TfrmInputModeLow::tlbtnInputModeLowSaveClick);
  connect(tlbtnInputModeLowUpdate, &QToolButton::clicked, this, &TfrmInputModeLow::tlbtnInputModeLowUpdateClick);
  connect(tlbtnInputModeLowControl, &QToolButton::clicked, this, &TfrmInputModeLow::tlbtnInputModeLowControlClick);
  connect(tlbtnInputModeLowExport, &QToolButton::clicked, this, &TfrmInputModeLow::tlbtnInputModeLowExportClick);
  connect(tlbtnInputModeLowClose, &QToolButton::clicked, this, &TfrmInputModeLow::tlbtnInputModeLowCloseClick);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(2);
  outer->addLayout(body, 1);
  // currentRowChanged also fires when the row is set in code. That is why StartInputController and
  // ReportSelectorClick block its signals while they set the row.
  lbInputModeLowReportSelector = new QListWidget(this);
  lbInputModeLowReportSelector->setObjectName(QStringLiteral("lbInputModeLowReportSelector"));
  lbInputModeLowReportSelector->setFixedWidth(133);
  qyv::wrapItems(lbInputModeLowReportSelector);
  body->addWidget(lbInputModeLowReportSelector);
  connect(lbInputModeLowReportSelector, &QListWidget::currentRowChanged, this,
          &TfrmInputModeLow::lbInputModeLowReportSelectorClick);

  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 0, 0, 0);
  body->addLayout(right, 1);
  pnlReportParams = new QWidget(this);
  pnlReportParams->setObjectName(QStringLiteral("pnlReportParams"));
  // the designed 31, higher where the two lines of the type's caption need it
  pnlReportParams->setFixedHeight(qMax(31, 2 * fontMetrics().lineSpacing() + 6));
  auto* params = new QHBoxLayout(pnlReportParams);
  params->setContentsMargins(4, 2, 4, 2);
  // Builds one label and combo pair, hidden at first. ShowPanel later decides which pairs appear.
  auto selector = [this, params](QLabel*& label, const char* labelName, const QString& caption, QComboBox*& box,
                                 const char* boxName) {
    label = new QLabel(caption, pnlReportParams);
    label->setObjectName(QString::fromLatin1(labelName));
    box = new QComboBox(pnlReportParams);
    box->setObjectName(QString::fromLatin1(boxName));
    box->setMinimumWidth(150);
    params->addWidget(label);
    params->addWidget(box);
    label->hide();
    box->hide();
  };
  selector(lblOrgType, "lblOrgType", QStringLiteral("Тип учреж- дения"), cbOrgType, "cbOrgType");
  qyv::setTwoLines(lblOrgType);
  selector(lblFin, "lblFin", QStringLiteral("Вид финан. обеспечения "), cbFin, "cbFin");
  selector(lblAccount, "lblAccount", QStringLiteral("Код счета"), cbAccount, "cbAccount");
  params->addStretch(1);
  // Index 0 is selected here, and cbAccountChange acts only when the combo's index differs from
  // the controller's FAccIndex.
  cbAccount->addItems(TReportControl::AccountFilterItems());
  cbAccount->setCurrentIndex(0);
  // activated: the user's choice, also on closing the list
  connect(cbFin, &QComboBox::activated, this, &TfrmInputModeLow::cbFinChange);
  connect(cbOrgType, &QComboBox::activated, this, &TfrmInputModeLow::cbOrgTypeChange);
  connect(cbAccount, &QComboBox::activated, this, &TfrmInputModeLow::cbAccountChange);
  right->addWidget(pnlReportParams);

  // Default text only; ShowNoReport replaces it with the controller's last error before showing
  // it.
  lblInputModeLowGridError = new QLabel(QStringLiteral("Файл с шаблоном не найден!"), this);
  lblInputModeLowGridError->setObjectName(QStringLiteral("lblInputModeLowGridError"));
  QFont bold(QStringLiteral("Tahoma"));
  bold.setPixelSize(17);
  bold.setBold(true);
  lblInputModeLowGridError->setFont(bold);
  lblInputModeLowGridError->hide();
  right->addWidget(lblInputModeLowGridError);

  // The view edits FGrid, which this window owns. The XLS writer is bound to the same FGrid, so an
  // export holds what the view shows.
  asgInputModeLowReportEditor = new qyv::TAdvStringGridEditView(&FGrid, this);
  asgInputModeLowReportEditor->setObjectName(QStringLiteral("asgInputModeLowReportEditor"));
  asgInputModeLowReportEditor->hide();
  right->addWidget(asgInputModeLowReportEditor, 1);
  ageioInputModeLow.AdvStringGrid = &FGrid;

  qyv::TAdvStringGridEditView* v = asgInputModeLowReportEditor;
  // The view asks the window through these callbacks whether a cell may be edited, which editor it
  // gets, and what to do once an edit ends.
  v->OnCanEditCell = [this](int c, int r) { return CanEditCell(c, r); };
  v->OnGetEditorType = [this](int c, int r, TCellEditor& e) { GetEditorType(c, r, e); };
  v->OnEditCellDone = [this](int c, int r) { EditCellDone(c, r); };
  // a character the database cannot hold never reaches the report
  v->OnValidateEdit = [](int, int, const QString& text) {
    const QString refusal = UnstorableTextRefusal(text);
    if (!refusal.isEmpty()) TUtils::ErrorDialog(refusal, QStringLiteral("Ошибка"));
    return refusal.isEmpty();
  };
  // A paste goes through the same field and text checks as typing, in ClipboardBeforePasteCell.
  v->OnClipboardBeforePasteCell = [this](int c, int r, QString& s, bool& allow) {
    ClipboardBeforePasteCell(c, r, s, allow);
  };
  v->OnEllipsClick = [this](int c, int r, QString& s) { asgInputModeLowReportEditorEllipsClick(c, r, s); };
  // KeyDown turns Insert and Delete into adding and removing lines.
  v->OnKeyDown = [this](int key, Qt::KeyboardModifiers shift, bool& handled) { KeyDown(key, shift, handled); };
  // An Enter pressed while a cell is being edited is recorded, so that EditCellDone moves to the
  // next field after storing the value.
  v->OnKeyPress = [this](QChar& key) {
    if (key == QLatin1Char('\r') && FGrid.EditMode) FEnterPushed = true;
  };
  // RowChanging may set allow to false, which keeps the cursor on the row being left.
  FGrid.OnRowChanging = [this](int from, int to, bool& allow) { RowChanging(from, to, allow); };
  // Every cursor move updates the controller's active field through SelectCell.
  connect(&FGrid, &qyv::TAdvStringGrid::cursorChanged, this, &TfrmInputModeLow::SelectCell);

  FormCreate();
}

// The row hook is cleared first, so the grid member, which is destroyed after this body, holds no
// callback into this window. input_ and check_ free what their Make built. AfterSvod runs only
// when SettingsSvod flagged this window.
TfrmInputModeLow::~TfrmInputModeLow() {
  FGrid.OnRowChanging = nullptr;
  input_.Free();
  check_.Free();
  if (FlagSvod && InputModeLowEntries().AfterSvod) InputModeLowEntries().AfterSvod();
}

// SubMode 0 followed by switchSubMode makes the main window set its commands for an open input
// window. closeEvent sets the mode back to 255, except for a report opened from the higher level.
void TfrmInputModeLow::FormCreate() {
  if (gSession) gSession->SubMode = 0;
  switchSubMode();
  FLastIndex = -1;
  FInRowChanging = false;
  FlagRed = false;
  FlagSvod = false;
}

// Looks for an MDI area first among the children of Owner and its ancestors, then in the main
// form. Inside an area the window becomes a sub-window that is deleted on close; otherwise it is a
// separate window. It is shown before the start. When the start fails, the window has already
// closed itself and the result is null.
TfrmInputModeLow* TfrmInputModeLow::Open(QWidget* Owner, qint64 OrgId) {
  QMdiArea* area = nullptr;
  for (QWidget* w = Owner; w && !area; w = w->parentWidget()) area = w->findChild<QMdiArea*>();
  if (!area && qyv::mainForm()) area = qyv::mainForm()->findChild<QMdiArea*>();
  // The parent is null when an area was found, because addSubWindow sets it.
  auto* frm = new TfrmInputModeLow(area ? nullptr : Owner);
  if (area) {
    QMdiSubWindow* sub = area->addSubWindow(frm);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setObjectName(QStringLiteral("frmInputModeLowFrame"));
  } else {
    frm->setWindowFlag(Qt::Window);
  }
  FitChildToMainForm(frm);
  frm->show();
  frmInputModeLow = frm;
  if (!frm->StartInputController(OrgId)) return nullptr;
  return frm;
}

// ---- start and selectors

bool TfrmInputModeLow::StartInputController(qint64 AOrgId) {
  // A negative organisation id is passed on as -1.
  OrgId = AOrgId;
  input_.Make(lbInputModeLowReportSelector, &FGrid, &asgShadow, OrgId < 0 ? -1 : OrgId);
  // Set before the report is read, so that closeEvent knows to run its save and remember steps for
  // any window that got this far.
  started_ = true;
  TInputControl* c = gInputController;
  setWindowTitle(c->GetWindowCaption(true));
  check_.Make(gSession ? gSession->ReportSetId : 0,
                                       Variant::dayNumberOf(c->Period()), c->FOrganizationId);
  // Both stay hidden until a report is open: UpdateMenuItems shows the toolbar and ShowPanel shows
  // the panel.
  tbInputModeLow->hide();
  pnlReportParams->hide();

  int last = regIndex("Input_LastReport", 0);
  // A stale index falls back to the first report; for example, a stored 12 with only 10 reports
  // gives 0.
  if (last < 0 || last >= lbInputModeLowReportSelector->count()) last = 0;
  FLastIndex = last;
  {
    // With the signals blocked, setting the row does not run lbInputModeLowReportSelectorClick,
    // which would ask to save and read again. FLastIndex is set first, so a later change to the
    // same row is ignored.
    const QSignalBlocker block(lbInputModeLowReportSelector);
    lbInputModeLowReportSelector->setCurrentRow(last);
  }
  if (!c->SelectReport(false)) {
    // the window cannot do anything without its report; one the database
    // could not give is told
    if (c->FReadFailed) TUtils::ErrorDialog(c->GetLastError(), QStringLiteral("Ошибка"));
    CloseWindow();
    return false;
  }
  // Finds the catalog entry of the open report to get its subtype. When the id is -1 or not
  // listed, the subtype is 0.
  const TCatalogEntity* report = nullptr;
  if (c->FReportId != -1)
    if (const qint64 i = c->FReportList.GetItemIndexById(c->FReportId); i >= 0) report = &c->FReportList.FList.at(i);
  FillOrgTypes(c->FOrganizationType, report ? report->CatElSubType : 0);
  // The default type is index 2 when nothing is stored. SelectOrgType falls back to the first
  // entry when that type is not in the list.
  int t = regIndex("Input_LastOrgType", 2);
  SelectOrgType(t);
  // The type really selected is read back from the combo, because the stored one may be missing;
  // with an empty combo the controller's own type stays.
  t = cbOrgType->count() > 0 ? OrgTypeOfName(cbOrgType->currentText()) : c->FOrgType;
  FillFin();
  int f = regIndex("Input_LastFin", 0);
  // Clamped to the controller's sheets; a stored 3 with two sheets gives 0.
  if (f < 0 || f >= c->FSheetNames.size()) f = 0;
  cbFin->setCurrentIndex(f);
  ShowPanel();
  // Reads the sheet only when the restored choice differs from what the controller already has, so
  // that an unchanged choice is not read twice.
  if (f != c->FSheetIndex || t != c->FOrgType) c->SelectSheet(f, t);
  if (c->FReadFailed) ShowNoReport();
  // isVisibleTo answers relative to this window, so it holds once ShowPanel showed the account
  // pair. cbAccountChange then applies the filter only when the index differs from FAccIndex.
  if (cbAccount->isVisibleTo(this)) cbAccountChange();
  // Without an opened report the grid stays hidden; if the read failed, the error label from
  // ShowNoReport is shown instead.
  if (c->ReportOpened()) {
    asgInputModeLowReportEditor->show();
    UpdateMenuItems(true);
    asgInputModeLowReportEditor->setFocus();
  }
  return true;
}

void TfrmInputModeLow::FillOrgTypes(int OrgTypeOfInstitution, int ReportSubType) {
  ::FillOrgTypes(*cbOrgType, OrgTypeOfInstitution, ReportSubType);
}

// Maps a type number to its name in OrgTypeNames and selects that name. A number out of range or
// not listed selects the first item, or -1 when the combo is empty; for example, t = 7 with three
// names selects item 0.
void TfrmInputModeLow::SelectOrgType(int t) {
  const int at = t >= 0 && t < OrgTypeNames().size() ? cbOrgType->findText(OrgTypeNames().at(t)) : -1;
  cbOrgType->setCurrentIndex(at >= 0 ? at : (cbOrgType->count() > 0 ? 0 : -1));
}

// tcInputModeLowSheetSelectorChange passes cbFin's index to SelectSheet as a sheet index, so the
// items must keep the order of FSheetNames. Without dmDB every short name is empty.
void TfrmInputModeLow::FillFin() {
  TInputControl* c = gInputController;
  cbFin->clear();
  cbFin->addItems(FinItems(c->FSheetNames, [](const QString& code) {
    return dmDB ? dmDB->Catalog_GetNameShortByCode(QStringLiteral("FIN"), code) : QString();
  }));
}

void TfrmInputModeLow::ShowPanel() {
  // The type pair shows only with two or more types, since a single type offers no choice. The
  // kind pair shows with any kind, and the account pair when the report header has a filter. The
  // panel itself follows only types and kinds.
  const bool types = cbOrgType->count() >= 2, kinds = cbFin->count() > 0;
  const bool accounts = gInputController && gInputController->Model.RepHeader.FFilter != 0;
  pnlReportParams->setVisible(kinds || types);
  lblOrgType->setVisible(types);
  cbOrgType->setVisible(types);
  lblFin->setVisible(kinds);
  cbFin->setVisible(kinds);
  lblAccount->setVisible(accounts);
  cbAccount->setVisible(accounts);
}

// The title is refreshed from the controller before and after Work, so during a long read or write
// it shows whatever caption the controller gives then.
void TfrmInputModeLow::Busy(const std::function<void()>& Work) {
  TInputControl* c = gInputController;
  setWindowTitle(c->GetWindowCaption(false));
  Work();
  setWindowTitle(c->GetWindowCaption(false));
}

// Asks only for an open and changed report. The answer is no veto: callers go on whether the user
// saves, declines, or the write fails.
void TfrmInputModeLow::AskSave() {
  TInputControl* c = gInputController;
  if (c && c->ReportOpened() && c->FReportChanged && TUtils::ConfirmationDialog(QStringLiteral("Сохранить отчет?"), 1))
    Busy([c] { c->WriteDataToDB(); });
}

// Closes any open cell editor before reading the change flag. Returns true when there is nothing
// to save, and false when the user declines or the write fails; callers go on only on true.
bool TfrmInputModeLow::SaveFirst() {
  TInputControl* c = gInputController;
  asgInputModeLowReportEditor->HideInplaceEdit(true);
  if (!c->ReportOpened() || !c->FReportChanged) return true;
  if (!TUtils::ConfirmationDialog(QStringLiteral("Сохранить отчет и продолжить?"), 1)) return false;
  bool saved = false;
  Busy([c, &saved] { saved = c->WriteDataToDB(); });
  return saved;
}

// Refills the selectors from the report the controller has just opened. Types come before kinds
// because SelectSheet takes both. The sheet index is clamped to 0 when it is out of range. A
// failed read shows the error view in place of the grid.
void TfrmInputModeLow::ShowOpenedReport() {
  TInputControl* c = gInputController;
  const TCatalogEntity* report = nullptr;
  if (const qint64 i = c->FReportList.GetItemIndexById(c->FReportId); i >= 0) report = &c->FReportList.FList.at(i);
  FillOrgTypes(c->FOrganizationType, report ? report->CatElSubType : 0);
  SelectOrgType(c->FOrgType);
  const int t = cbOrgType->count() > 0 ? OrgTypeOfName(cbOrgType->currentText()) : c->FOrgType;
  FillFin();
  const int f = c->FSheetIndex >= 0 && c->FSheetIndex < c->FSheetNames.size() ? c->FSheetIndex : 0;
  // -1 leaves an empty kind combo with no selection.
  cbFin->setCurrentIndex(cbFin->count() > 0 ? f : -1);
  UpdateMenuItems(true);
  if (f != c->FSheetIndex || t != c->FOrgType) c->SelectSheet(f, t);
  if (c->FReadFailed) {
    ShowNoReport();
    return;
  }
  if (cbAccount->isVisibleTo(this)) cbAccountChange();
  lblInputModeLowGridError->hide();
  asgInputModeLowReportEditor->show();
  ShowLeftEdge();
}

void TfrmInputModeLow::ShowLeftEdge() {
  // Scrolls to the first column, so the line captions on the left are in view.
  QScrollBar* bar = asgInputModeLowReportEditor->horizontalScrollBar();
  bar->setValue(bar->minimum());
}

void TfrmInputModeLow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Once the grid, shown with the window and fitted to the work area, has
  // scrolled to its cursor.
  QTimer::singleShot(0, this, [this] { ShowLeftEdge(); });
}

// The error view: toolbar, panel and grid are hidden, and the label shows the controller's last
// error. The report list stays usable, so another report can be picked.
void TfrmInputModeLow::ShowNoReport() {
  tbInputModeLow->hide();
  pnlReportParams->hide();
  asgInputModeLowReportEditor->hide();
  lblInputModeLowGridError->setText(gInputController->GetLastError());
  lblInputModeLowGridError->show();
}

// FLastIndex skips a row that is already open, including one set in code with the signals blocked.
// AskSave comes before SelectReport, so the old report's edits can reach the database before the
// controller replaces it. Focus moves to the grid only on success.
void TfrmInputModeLow::lbInputModeLowReportSelectorClick() {
  TInputControl* c = gInputController;
  if (!c || lbInputModeLowReportSelector->currentRow() == FLastIndex) return;
  FLastIndex = lbInputModeLowReportSelector->currentRow();
  asgInputModeLowReportEditor->HideInplaceEdit(true);
  AskSave();
  setWindowTitle(c->GetWindowCaption(false));
  const bool opened = c->SelectReport(false);
  if (opened) ShowOpenedReport();
  else ShowNoReport();
  setWindowTitle(c->GetWindowCaption(false));
  if (opened) asgInputModeLowReportEditor->setFocus();
}

void TfrmInputModeLow::cbFinChange() {
  // Acts only once the popup list is closed; a pick while the list is still showing does nothing.
  if (!cbFin->view()->isVisible()) tcInputModeLowSheetSelectorChange();
}

void TfrmInputModeLow::cbOrgTypeChange() {
  if (!cbOrgType->view()->isVisible()) tcInputModeLowSheetSelectorChange();
}

// Ignored with no open report. A type name that is not known, as with an empty combo, gives a
// negative number, and the controller keeps its own type.
void TfrmInputModeLow::tcInputModeLowSheetSelectorChange() {
  TInputControl* c = gInputController;
  if (!c || !c->ReportOpened()) return;
  asgInputModeLowReportEditor->HideInplaceEdit(true);
  AskSave();
  const int type = OrgTypeOfName(cbOrgType->currentText());
  c->SelectSheet(cbFin->currentIndex(), type < 0 ? c->FOrgType : type);
  if (c->FReadFailed) {
    ShowNoReport();
    return;
  }
  if (cbAccount->isVisibleTo(this)) cbAccountChange();
  UpdateMenuItems(false);
  ShowLeftEdge();
  asgInputModeLowReportEditor->setFocus();
}

// Ignored while the list is open or when the index is unchanged. After Activate, a report with
// group 0 has that group's lines rebuilt (-1, as in EditCellDone after a resort). The cursor then
// goes to the top left and on to the first field.
void TfrmInputModeLow::cbAccountChange() {
  TInputControl* c = gInputController;
  if (!c || cbAccount->view()->isVisible() || cbAccount->currentIndex() == c->FAccIndex) return;
  c->FAccIndex = cbAccount->currentIndex();
  c->Model.Activate();
  if (c->Model.RepHeader.HasGrp(0)) FillGrpRows(0, FGrid, asgShadow, -1);
  FInRowChanging = true;  // the lines rebuilt: no row to check
  FGrid.FocusCell(0, 0);
  c->GotoNextField();
  FInRowChanging = false;
  asgInputModeLowReportEditor->setFocus();
}

// Editing needs a report that is not accepted and has both a non-zero type and a non-zero
// financing id. With FFinId 0 every cell is read-only, since CanEditCell then returns false
// everywhere.
bool TfrmInputModeLow::Editable() const {
  const TInputControl* c = gInputController;
  return c && !c->FReportAccepted && c->FOrgType != 0 && c->FFinId != 0;
}

// Shows the toolbar and sets each command from the rules in InputMenuVisibility. Without a
// session, mode 1 and year 0 are passed. StrRows drives both row buttons and their separator, and
// Save also drives copying from the previous report and clearing.
void TfrmInputModeLow::UpdateMenuItems(bool WithPanel) {
  TInputControl* c = gInputController;
  tbInputModeLow->show();
  const int year = gSession ? gSession->GetPeriod().year() : 0;
  const TInputMenuVisibility v =
      InputMenuVisibility(Editable(), c->ReportDynamics(), gSession ? gSession->Mode : 1, c->FReportId, year);
  setShown(tlbtnInputModeLowStrAdd, v.StrRows);
  setShown(tlbtnInputModeLowStrRem, v.StrRows);
  tlbtnInputModeLowSeparator1->setVisible(v.StrRows);
  setShown(tlbtnInputModeLowUpdate, v.Update);
  setShown(tlbtnInputModeLowSave, v.Save);
  pmiCopyPrev->setVisible(v.Save);
  pmiClear->setVisible(v.Save);
  pmiCopy127->setVisible(v.Copy127);
  pmiCopy737->setVisible(v.Copy737);
  pmiCopy730from830->setVisible(v.Copy730from830);
  pmiCopy130from230->setVisible(v.Copy130from230);
  pmiCopy773from730->setVisible(v.Copy773from730);
  pmiCopy173from130->setVisible(v.Copy173from130);
  pmiCopy387->setVisible(v.Copy387);
  pmiFill769g1214->setVisible(v.Fill769g1214);
  // the export window is another part's; without it the command stays off
  tlbtnInputModeLowExport->setEnabled(bool(InputModeLowEntries().ExportWindow));
  if (WithPanel) ShowPanel();
}

// ---- operations of other windows

TInputControl* TfrmInputModeLow::EntryController() { return gInputController; }

// For other windows. Returns false with no controller, or when the user declines saving or the
// write fails. Otherwise it reads the report again and returns true even when the read failed, in
// which case the error view is shown.
bool TfrmInputModeLow::UpdateReport() {
  TInputControl* c = gInputController;
  if (!c || !SaveFirst()) return false;
  Busy([c] { c->SelectReport(true); });
  if (c->FReadFailed) ShowNoReport();
  return true;
}

// Finds the report by its exact caption in the list. With no match nothing opens, but FlagRed is
// still set.
void TfrmInputModeLow::KSDownload(const QString& edOtch, bool FlagKsRed) {
  FlagRed = FlagKsRed;
  for (int i = 0; i < lbInputModeLowReportSelector->count(); ++i)
    if (lbInputModeLowReportSelector->item(i)->text() == edOtch) {
      ReportSelectorClick(i);
      return;
    }
}

// Sets the row with its signals blocked, then calls the handler directly, so the handler runs
// once, and only when Index differs from FLastIndex.
void TfrmInputModeLow::ReportSelectorClick(int Index) {
  if (Index < 0 || Index >= lbInputModeLowReportSelector->count()) return;
  {
    const QSignalBlocker block(lbInputModeLowReportSelector);
    lbInputModeLowReportSelector->setCurrentRow(Index);
  }
  lbInputModeLowReportSelectorClick();
}

// setCurrentIndex does not emit activated, so this switches no sheet by itself;
// SheetSelectorChange reads it.
void TfrmInputModeLow::SetFinIndex(int Index) { cbFin->setCurrentIndex(Index); }

void TfrmInputModeLow::SheetSelectorChange() {
  // Selects the controller's type first, then reads the sheet for the kind and type now in the
  // combos.
  if (gInputController) SelectOrgType(gInputController->FOrgType);
  tcInputModeLowSheetSelectorChange();
}

void TfrmInputModeLow::FocusReportEditor() { asgInputModeLowReportEditor->setFocus(); }

QString TfrmInputModeLow::ExecuteExpression(const QString& Expression) {
  // Keeps every part in My_Array for ShowCellKS and returns the last part.
  My_Array = SplitExpression(Expression);
  return My_Array.last();
}

void TfrmInputModeLow::MarkControlCell(int ACol, int ARow) {
  qyv::TCellProperties p = FGrid.CellProperties(ACol, ARow);
  // Without a session the text colour comes from 16777215 and the fill from 128, through colorOf.
  p.FontColor = colorOf(gSession ? gSession->ColorFControl : 16777215);
  p.BrushColor = colorOf(gSession ? gSession->ColorControl : 128);
  p.ScreenColors = true;
  FGrid.SetCellProperties(ACol, ARow, p);
}

// Upper-cases the expression and marks the cell of each code that the field list knows; unknown
// codes are skipped. The cursor goes to the first cell marked, in the expression's order.
void TfrmInputModeLow::ShowCellKS(const QString& Name) {
  TInputControl* c = gInputController;
  if (!c || !c->ReportOpened()) return;
  ExecuteExpression(Name.toUpper());
  int firstCol = -1, firstRow = -1;
  for (const QString& code : My_Array) {
    int row = -1, col = -1;
    c->Model.FieldList.GetCellCoordByCode(code, row, col);
    if (row < 0 || col < 0) continue;
    MarkControlCell(col, row);
    if (firstCol < 0) {
      firstCol = col;
      firstRow = row;
    }
  }
  if (firstCol >= 0) FGrid.FocusCell(firstCol, firstRow);
  asgInputModeLowReportEditor->setFocus();
}

// Opens the report with the id ReportIndex through its list position; -1 is ignored by
// ReportSelectorClick. The kind is matched by IndexFin's decimal text in FSheetNames, and the type
// by IndexOrg read as a number, so " 2 " gives 2. The change handlers are called directly, since
// setCurrentIndex emits no activated. FlagSvod is set in every case.
void TfrmInputModeLow::SettingsSvod(qint64 ReportIndex, qint64 IndexFin, const QString& IndexOrg) {
  TInputControl* c = gInputController;
  if (!c) return;
  ReportSelectorClick(static_cast<int>(c->FReportList.GetItemIndexById(ReportIndex)));
  if (const qsizetype s = c->FSheetNames.indexOf(QString::number(IndexFin)); s >= 0 && s < cbFin->count()) {
    cbFin->setCurrentIndex(static_cast<int>(s));
    cbFinChange();
  }
  bool ok = false;
  const int type = IndexOrg.trimmed().toInt(&ok);
  if (ok && type >= 0 && type < OrgTypeNames().size())
    if (const int at = cbOrgType->findText(OrgTypeNames().at(type)); at >= 0) {
      cbOrgType->setCurrentIndex(at);
      cbOrgTypeChange();
    }
  FlagSvod = true;
}

void TfrmInputModeLow::ShowCellSvod(int ACol, int ARow, const TFieldMR& FieldMR,
                                    const TFieldAttribEnumArray& GroupByCols) {
  TInputControl* c = gInputController;
  if (!c) return;
  // In a dynamic report the row is found from the line's values in the group-by columns; it may
  // come back as -1, and then nothing is marked.
  if (c->ReportDynamics()) ARow = c->Model.FieldMRList.GetRowByFieldMRCols(FieldMR, GroupByCols);
  if (ACol == -1 || ARow == -1) return;
  MarkControlCell(ACol, ARow);
  FGrid.FocusCell(ACol, ARow);
  asgInputModeLowReportEditor->setFocus();
}

// ---- commands

void TfrmInputModeLow::tlbtnInputModeLowStrAddClick() {
  // Closes the cell editor before adding, so the line is added with the edited value already
  // taken.
  asgInputModeLowReportEditor->HideInplaceEdit(true);
  gInputController->StrAdd();
  gInputController->FReportChanged = true;
  asgInputModeLowReportEditor->setFocus();
}

void TfrmInputModeLow::tlbtnInputModeLowStrRemClick() {
  asgInputModeLowReportEditor->HideInplaceEdit(false);
  FInRowChanging = true;  // the removed line is not checked
  gInputController->StrRem();
  FInRowChanging = false;
  gInputController->FReportChanged = true;
  asgInputModeLowReportEditor->setFocus();
}

void TfrmInputModeLow::tlbtnInputModeLowPrintClick() {
  // Prints only after the report is saved, or when there was nothing to save.
  if (SaveFirst()) PrintControlGrid(*gInputController);
}

// Saves even an unchanged report: it recomputes the totals of every group (-1) and the automatic
// fields, and marks the report changed before writing.
void TfrmInputModeLow::tlbtnInputModeLowSaveClick() {
  TInputControl* c = gInputController;
  asgInputModeLowReportEditor->HideInplaceEdit(true);
  Busy([c] {
    c->Model.Activate();
    c->Model.FieldMRList.CalcTotals(-1);
    c->RecalcAutoFields();
    c->FReportChanged = true;
    c->WriteDataToDB();
  });
  FGrid.EditMode = false;
}

void TfrmInputModeLow::tlbtnInputModeLowUpdateClick() {
  TInputControl* c = gInputController;
  if (!c) return;
  asgInputModeLowReportEditor->HideInplaceEdit(true);
  AskSave();
  Busy([c] { c->SelectReport(true); });
  if (c->FReadFailed) ShowNoReport();
}

void TfrmInputModeLow::tlbtnInputModeLowControlClick() {
  // The check needs the saved data; a declined or failed save stops it.
  if (!SaveFirst()) return;
  if (TfrmCheckModeResults* results = frmCheckModeResults; results && results->isVisible()) {
    // a restore from minimised reads the results again by itself
    const bool minimised = results->isMinimized();
    results->showNormal();
    if (!minimised) results->FormShow();
    results->raise();
    results->activateWindow();
    return;
  }
  // Started guards against a second run while the report set is being checked; the flag is cleared
  // again after the check whatever its result.
  if (!gCheckController || gCheckController->Started()) return;
  gCheckController->SetStarted(true);
  if (gCheckController->CheckReportSet()) gCheckController->ShowCheckResults(this);
  if (gCheckController) gCheckController->SetStarted(false);
}

void TfrmInputModeLow::tlbtnInputModeLowExportClick() {
  // Disabled already without the hook (see UpdateMenuItems), but checked again here. A -1 from the
  // password check refuses the export.
  if (!InputModeLowEntries().ExportWindow || !SaveFirst()) return;
  if (dmDB->Users_CheckPassword(gSession->User, gSession->Password) == -1) {
    TUtils::ErrorDialog(QStringLiteral("Экспорт невозможен из-за неверного пароля пользователя!\rСмените пароль или "
                                       "обратитесь к разработчику!"),
                        QStringLiteral("Ошибка"));
    return;
  }
  InputModeLowEntries().ExportWindow(qyv::mainForm(), gInputController->FOrganizationId);
}

void TfrmInputModeLow::pmiFill769g1214Click() { gInputController->Fill769g1214(); }
void TfrmInputModeLow::pmiCopy127Click() { gInputController->CopyFrom127(); }
void TfrmInputModeLow::pmiCopy737Click() { gInputController->CopyFrom737(); }
void TfrmInputModeLow::pmiCopy387Click() { gInputController->CopyFrom387(); }

void TfrmInputModeLow::pmiClearClick() {
  // The report is cleared only after the user confirms.
  if (TUtils::ConfirmationDialog(QStringLiteral("Очистить данные текущего отчета?"), 2))
    gInputController->ClearReport();
}

// Lists the headers of the given reports for the organisation, filtered by Where. WithFin adds a
// financing column, and WithCurrentCondition puts a filter on the current type and financing
// first. "All" always comes last, and ApplyWhere(0) opens the dialog on the first condition.
// Returns false on cancel or with no dataset or no rows; otherwise HeadId comes from the current
// row and the result is true only for a positive id.
bool TfrmInputModeLow::ChooseHeader(const QList<qint64>& Reports, const QString& Where, bool WithFin,
                                    bool WithCurrentCondition, qint64& HeadId, QDate* Period) {
  TInputControl* c = gInputController;
  const TLinkedData linked(*dmDB, QStringLiteral("Main"));
  qyv::fb::DataSource* source = dmDB->FormHeaders_GetByOrg(c->FOrganizationId, Reports, Where + QStringLiteral("/*FILTER*/"));
  // The first column, HEADID, has an empty title; column 1 is the period, widened to 90 below.
  QStringList fields{QStringLiteral("HEADID"), QStringLiteral("PERIOD")};
  QStringList titles{QString(), QStringLiteral("Период")};
  if (WithFin) {
    fields << QStringLiteral("FINCODE");
    titles << QStringLiteral("Вид фин.обесп.");
  }
  fields << QStringLiteral("ORGTYPESTR") << QStringLiteral("DATECREATE");
  titles << QStringLiteral("Тип учреждения") << QStringLiteral("Дата изменения");
  QStringList conds, names;
  if (WithCurrentCondition) {
    // The dialog splices its conditions into /*FILTER*/ as text: only the
    // integer ids of the open report go in, never text from outside.
    conds << QStringLiteral("H.ID_FIN = %1 and H.ORGTYPE = %2").arg(c->FFinId).arg(c->FOrgType);
    names << QStringLiteral("С текущим видом фин.обесп./типом учр.");
  }
  conds << QStringLiteral("1=1");
  names << QStringLiteral("Все");
  frmSelectionDialog->InitSelection(source, fields, titles, conds, names, QStringLiteral("Выбор предыдущего отчета"));
  frmSelectionDialog->ApplyWhere(0, QString());
  frmSelectionDialog->SetColumnWidth(1, 90);
  qyv::fb::Dataset* ds = source ? source->dataSet() : nullptr;
  if (frmSelectionDialog->exec() != QDialog::Accepted || !ds || !ds->active() || ds->isEmpty()) return false;
  HeadId = ds->fieldByName(QStringLiteral("HEADID")).asInt64();
  if (Period) *Period = ds->fieldByName(QStringLiteral("PERIOD")).asDateTime().date();
  return HeadId > 0;
}

void TfrmInputModeLow::pmiCopyPrevClick() {
  TInputControl* c = gInputController;
  const QDate period = c->Period();
  qint64 head = 0;
  QDate chosen;
  // Only earlier periods of the same report are offered, with the date written as dd.MM.yyyy.
  if (!ChooseHeader({c->FReportId}, QStringLiteral("H.PERIOD < '%1'").arg(period.toString(QStringLiteral("dd.MM.yyyy"))),
                    true, true, head, &chosen))
    return;
  const QDate newLayout(2019, 3, 1);
  // the debt statements changed their layout then
  const bool old769 = ShippedForms::IsDebtForm(c->FReportId);
  // A debt form opened for a period at or after the layout date, copying from a report before it,
  // goes through CopyFromOld769; every other case uses CopyFromReport.
  if (old769 && period >= newLayout && chosen.isValid() && chosen < newLayout) c->CopyFromOld769(head);
  else c->CopyFromReport(head);
}

// Comparison "<" offers only earlier periods, "<=" also the same one. For balances the filter on
// the current type and financing is left out, and CopyFromBalance reads the chosen header.
void TfrmInputModeLow::CopyFromChosen(const QList<qint64>& Reports, const QString& Comparison, bool Balance) {
  TInputControl* c = gInputController;
  const QString where =
      QStringLiteral("H.PERIOD %1 '%2'").arg(Comparison, c->Period().toString(QStringLiteral("dd.MM.yyyy")));
  qint64 head = 0;
  if (!ChooseHeader(Reports, where, false, !Balance, head)) return;
  if (Balance) c->CopyFromBalance(head);
  else c->CopyFromReport(head);
}

void TfrmInputModeLow::pmiCopy130from230Click() {
  using namespace EntryReports;
  CopyFromChosen({gInputController->FReportId == 68 ? Form230For68 : Form230}, QStringLiteral("<"), false);
}

void TfrmInputModeLow::pmiCopy730from830Click() {
  using namespace EntryReports;
  CopyFromChosen({gInputController->FReportId == 60 ? Form830For60 : Form830}, QStringLiteral("<"), false);
}

void TfrmInputModeLow::pmiCopy173from130Click() {
  using namespace EntryReports;
  // Every balance form in the list is offered in one dialog.
  CopyFromChosen({std::begin(Balances130), std::end(Balances130)}, QStringLiteral("<="), true);
}

void TfrmInputModeLow::pmiCopy773from730Click() {
  using namespace EntryReports;
  CopyFromChosen({std::begin(Balances730), std::end(Balances730)}, QStringLiteral("<="), true);
}

void TfrmInputModeLow::pmiExportXLSClick() {
  TInputControl* c = gInputController;
  qyv::FileDialogRequest request;
  request.kind = qyv::FileDialogRequest::Save;
  request.filter = QStringLiteral("Файл XLS (*.xls)");
  // An empty name means the dialog was cancelled.
  QString file = qyv::dialogs().fileDialog(request);
  if (file.isEmpty()) return;
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".xls");
  // For an existing file the question asks whether to add a sheet. Declining writes nothing, but
  // the file is still opened below.
  const bool write = !QFileInfo::exists(file) ||
                     TUtils::ConfirmationDialog(
                         QStringLiteral("Файл с заданным именем уже существует. \r\rДобавить лист в существующий файл?"), 1);
  if (write) {
    const QString name = dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), c->FReportId, QStringLiteral("CATELNAME"), false)
                             .toString();
    // With a financing id of 0 the sheet name gets no financing code.
    const QString fin = c->FFinId == 0 ? QString() : dmDB->Catalog_GetCodeById(QStringLiteral("FIN"), c->FFinId);
    ageioInputModeLow.XlsStartRow = 1;
    if (!ageioInputModeLow.XLSExport(file, XlsSheetName(name, fin, c->FOrgType))) {
      TUtils::ErrorDialog(QStringLiteral("Ошибка записи в файл ") + file + QStringLiteral("\r\r") +
                              QStringLiteral("Возможно этот файл открыт в другой программе!"),
                          QStringLiteral("Ошибка"));
      return;
    }
  }
  OpenWrittenFile(file);
}

// ---- the grid

TField TfrmInputModeLow::InputField(int ACol, int ARow) const {
  // Returns the user field under the cell: through its group when the row belongs to one, else
  // from the fixed field list. Without an open report it returns NotFound, whose Col is -1.
  const TInputControl* c = gInputController;
  if (!c || !c->ReportOpened()) return TField::NotFound();
  const int g = c->Model.RepHeader.GetGrpByRow(ARow);
  return g >= 0 ? c->Model.FieldMRList.GetUserFieldByGrpCellCoord(g, ACol, ARow)
                : c->Model.FieldList.GetUserFieldByCellCoord(ACol, ARow);
}

void TfrmInputModeLow::SelectCell(int ACol, int ARow) {
  // Only a cell with a field changes the active field; other cells leave the previous one.
  if (const TField f = InputField(ACol, ARow); f.Col != -1) gInputController->FActiveField = f;
}

bool TfrmInputModeLow::CanEditCell(int ACol, int ARow) const {
  return Editable() && InputField(ACol, ARow).Col != -1;
}

void TfrmInputModeLow::GetEditorType(int ACol, int ARow, TCellEditor& Editor) {
  TInputControl* c = gInputController;
  const TRepHeader& h = c->Model.RepHeader;
  // A report with neither groups nor user fields leaves the editor as it is.
  if (h.FGrpList.isEmpty() && c->Model.FieldList.FUserFieldList.isEmpty()) return;
  SelectCell(ACol, ARow);
  const TField& f = c->FActiveField;
  if (f.Index == -1) return;
  // Kept so a refused edit can put the old text back when the catalogs cannot be read.
  FEditStartText = FGrid.Cells(ACol, ARow);
  Editor = EditorOfField(f, !h.FGrpList.isEmpty(), h.FNumbersPositive);
  if (Editor.Type == TEditorType::edComboList) {
    Editor.ComboItems.clear();
    // The combo items are the CATELNAME of every row of the catalog named by the field attribute's
    // Sprav.
    if (qyv::fb::DataSource* src = dmDB->Catalog_GetAll(FieldAttribDescs[f.Attrib].Sprav); src && src->dataSet()) {
      qyv::fb::Dataset& ds = *src->dataSet();
      for (ds.first(); !ds.eof(); ds.next()) Editor.ComboItems << ds.fieldByName(QStringLiteral("CATELNAME")).asString();
    }
  }
}

void TfrmInputModeLow::EditCellDone(int ACol, int ARow) {
  TInputControl* c = gInputController;
  c->Model.Activate();
  // A typed dot becomes the locale's decimal separator before the number is read back, so with a
  // comma separator "12.5" turns into "12,5" and then into the value 12.5.
  if (asgInputModeLowReportEditor->EditorType() == TEditorType::edFloat) {
    QString text = FGrid.Cells(ACol, ARow);
    if (const qsizetype dot = text.indexOf(QLatin1Char('.')); dot >= 0)
      text[dot] = qyv::formatSettings().decimalSeparator;
    FGrid.SetCells(ACol, ARow, text);
    FGrid.SetFloats(ACol, ARow, FGrid.Floats(ACol, ARow));
  }
  TRepHeader& h = c->Model.RepHeader;
  TFieldMRList& lines = c->Model.FieldMRList;
  const int g = h.GetGrpByRow(ARow);
  if (g >= 0) {
    const int at = lines.GetIndexByRow(g, ARow);
    // A total line or a row outside the list takes no edit.
    if (at < 0 || TFieldMRList::IsTotal(lines.FFieldMRList.at(at))) return;
    // The edit goes into a copy; the list is changed only when the copy takes the value.
    TFieldMR rec = lines.FFieldMRList.at(at);
    const QString key = rec[CACHE_SORTKEY].toString();
    TField field = h.GetUserFieldByGrpCol(g, ACol);
    QString unknown;
    SetFieldMRFromCell(FGrid, ACol, ARow, true, rec, field, &unknown);
    if (!unknown.isEmpty()) {
      // refused: the cell shows the line as it was, which keeps its place
      // (its text from before when the catalogs cannot be read to show it)
      if (dmDB->ConnectionLost()) FGrid.SetCells(ACol, ARow, FEditStartText);
      else ShowFieldMRCell(FGrid, field, lines.FFieldMRList.at(at), ACol, ARow);
      refuseEdit(unknown);
      return;
    }
    lines.FFieldMRList[at] = rec;
    // A changed sort key resorts the list, and then the whole group is redrawn (-1). Otherwise
    // only this line is redrawn, except for subcodes D and K, which always redraw the group.
    const bool resort = rec[CACHE_SORTKEY].toString() != key;
    if (resort) lines.Sort();
    lines.CalcTotals(g);
    const bool dk = h.FReportSubCode == QLatin1String("D") || h.FReportSubCode == QLatin1String("K");
    FillGrpRows(g, FGrid, asgShadow, resort || dk ? -1 : at);
    if (resort) {
      for (const TFieldMR& r : lines.FFieldMRList) {
        // Finds the moved line by its line number and its group; GroupOf counts groups from 1,
        // hence g + 1.
        if (r[FLD_NUMSTR].toDouble() != rec[FLD_NUMSTR].toDouble() || TFieldMRList::GroupOf(r) != g + 1) continue;
        // the line moved with its key: the cursor follows it, no row to check
        FInRowChanging = true;
        FGrid.SetRow(lines.GetRowByFieldMR(g, &r));
        FInRowChanging = false;
        break;
      }
    }
  } else {
    const TField field = c->Model.FieldList.GetUserFieldByCellCoord(ACol, ARow);
    // The fixed field only validates the text through a scratch line; the controller then takes
    // the value from the cell.
    TFieldMR scratch;
    QString unknown;
    SetFieldMRFromCell(FGrid, ACol, ARow, false, scratch, field, &unknown);
    if (!unknown.isEmpty()) {
      FGrid.SetCells(ACol, ARow, field.ValueStr);
      refuseEdit(unknown);
      return;
    }
    c->UpdateCurrentFieldValue(ACol, ARow);
  }
  c->RecalcAutoFields();
  // After an Enter the cursor moves to the next field only once the value is stored and the
  // automatic fields are recalculated.
  if (FEnterPushed) {
    c->GotoNextField();
    asgInputModeLowReportEditor->setFocus();
    FEnterPushed = false;
  }
  c->FReportChanged = true;
}

void TfrmInputModeLow::refuseEdit(const QString& Reason) {
  // the cursor stays on the refused cell
  FEnterPushed = false;
  TUtils::ErrorDialog(Reason, QStringLiteral("Ошибка"));
}

void TfrmInputModeLow::ClipboardBeforePasteCell(int ACol, int ARow, QString& Value, bool& Allow) {
  // Only a cell with a field takes a paste. The text is filtered by the field's value type, then
  // refused when the database cannot hold it.
  const TField f = InputField(ACol, ARow);
  Allow = f.Col != -1;
  if (Allow) Value = PasteFilter(Value, f.ValType);
  if (const QString refusal = UnstorableTextRefusal(Value); Allow && !refusal.isEmpty()) {
    TUtils::ErrorDialog(refusal, QStringLiteral("Ошибка"));
    Allow = false;
  }
}

void TfrmInputModeLow::KeyDown(int Key, Qt::KeyboardModifiers Shift, bool& Handled) {
  // Only unmodified keys outside cell editing count. Delete and Insert act only when the toolbar
  // is visible, the report is editable and dynamic; click() runs the same handlers as the buttons.
  if (Shift != Qt::NoModifier || FGrid.EditMode) return;
  const bool rows = tbInputModeLow->isVisible() && Editable() && gInputController->ReportDynamics();
  if (Key == Qt::Key_Delete && rows) {
    tlbtnInputModeLowStrRem->click();
    Handled = true;
  } else if (Key == Qt::Key_Insert && rows) {
    tlbtnInputModeLowStrAdd->click();
    Handled = true;
  }
}

void TfrmInputModeLow::RowChanging(int OldRow, int NewRow, bool& Allow) {
  Q_UNUSED(NewRow);
  if (FInRowChanging) {
    // a move of our own (the line moved with its key, lines added or removed)
    return;
  }
  // Runs before the cursor leaves OldRow. FInRowChanging stays set during the checks, so cursor
  // moves made while the questions are showing do not start a second check.
  TInputControl* c = gInputController;
  if (!c || !c->ReportOpened()) return;
  FInRowChanging = true;
  c->Model.Activate();
  TRowCheckLookups lookups;
  // The lookups are passed as functions that RowCheckMessages may call to read the catalogs.
  lookups.AccountCode = [](qint64 id) { return dmDB->Catalog_GetCodeById(QStringLiteral("ACCOUNT"), id); };
  lookups.GroupByCols = [c] {
    TFieldAttribEnumArray cols;
    StrToAttribArray(
        dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), c->FReportId, QStringLiteral("GROUPBYCOLS"), false)
            .toString(),
        cols);
    return cols;
  };
  const QStringList questions = RowCheckMessages(c->Model.RepHeader, c->Model.FieldMRList, OldRow, lookups);
  for (const QString& q : questions) {
    // the window keeps the texts of whoever used it last
    frmConfirm->InitConfirm(QStringLiteral("Вопрос"), q, QStringLiteral("Отмена"));
    // The result is reset so that each question is judged by its own answer; a result of 2 keeps
    // the cursor on the old row.
    frmConfirm->setResult(0);
    if (frmConfirm->exec() == 2) Allow = false;
  }
  FInRowChanging = false;
}

// ---- life

void TfrmInputModeLow::CloseWindow() {
  // Inside an MDI area the frame is closed, which deletes it with this window; otherwise the
  // window closes itself.
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->close();
  else close();
}

bool TfrmInputModeLow::event(QEvent* e) {
  // The fit message is handled here and taken, so it goes no further.
  if (qyv::isWindowMessage(e, qyv::WM_FITCHILD)) {
    FitChildToMainForm(this);
    return true;
  }
  return QWidget::event(e);
}

void TfrmInputModeLow::closeEvent(QCloseEvent* e) {
  TInputControl* c = gInputController;
  // A window whose start never ran closes without saving or remembering anything.
  if (!c || !started_) {
    QWidget::closeEvent(e);
    return;
  }
  if (c->ReportOpened()) {
    // Stores the report's list position, its sheet and its type, which StartInputController reads
    // back the next time.
    WriteRegCU(RegKeyRoot, QStringLiteral("Input_LastReport"),
               QString::number(c->FReportList.GetItemIndexById(c->FReportId)));
    WriteRegCU(RegKeyRoot, QStringLiteral("Input_LastFin"), QString::number(c->FSheetIndex));
    WriteRegCU(RegKeyRoot, QStringLiteral("Input_LastOrgType"), QString::number(c->FOrgType));
  }
  // An open cell editor is closed first and the report counted as changed, so the save question
  // covers the typed value.
  if (FGrid.EditMode) {
    asgInputModeLowReportEditor->HideInplaceEdit(true);
    c->FReportChanged = true;
  }
  if (c->ReportOpened() && c->FReportChanged) {
    // Cancel keeps the window and its edits; a failed save too
    const int answer = TUtils::YesNoCancelDialog(QStringLiteral("Сохранить отчет?"), 1);
    bool saved = answer == qyv::dbNo;
    if (answer == qyv::dbYes) Busy([c, &saved] { saved = c->WriteDataToDB(); });
    if (!saved) {
      e->ignore();
      return;
    }
  }
  // A report opened from the higher level returns to the report list, unless SettingsSvod set
  // FlagSvod; any other report sets SubMode 255 for the main window.
  if (c->FReportFromHigh) {
    if (!FlagSvod && InputModeLowEntries().ReturnToReportList)
      InputModeLowEntries().ReturnToReportList(c->FOrganizationId);
  } else {
    if (gSession) gSession->SubMode = 255;
    switchSubMode();
  }
  QWidget::closeEvent(e);
}
