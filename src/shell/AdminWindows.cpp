/*
 * Shared pieces of the admin windows. TListWindow is a dialog whose vertical layout starts with a
 * toolbar; the AddListButtons, AddSearch, AddCloseButton and AddGrid helpers fill it. Toolbar
 * buttons, grid keys and double clicks all route to AddClick, DeleteClick, EditClick and
 * SearchClick, which are not defined in this file. The free functions cover organization picking
 * through the shared selection dialog, an OK message box, Enter-as-Tab, fixed-size dialogs, an
 * OK/Cancel row and tab order.
 */
#include "shell/AdminWindows.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/SelectionDialog.h"
#include "core/Session.h"
#include "platform/DialogService.h"

namespace {

bool isPlainEnter(const QKeyEvent* k) {
  // Return or keypad Enter counts only without Shift, Ctrl or Alt.
  return (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
         (k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

// One filter serves a whole window. It is parented to that window, so it is deleted with it.
class EnterAsTab : public QObject {
 public:
  explicit EnterAsTab(QWidget* window) : QObject(window), window_(window) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    // Any Enter, whatever its modifiers, is swallowed and replaced by a Tab sent to the same
    // widget. Widgets of other windows keep their Enter.
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->window() != window_) return false;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &tab);
    return true;
  }

 private:
  QWidget* window_;
};

}  // namespace

TListWindow::TListWindow(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  layout_ = new QVBoxLayout(this);
  // The toolbar is added first, so every grid added later sits below it.
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  tbList_ = new QToolBar(this);
  tbList_->setObjectName(QStringLiteral("tbList"));
  tbList_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  layout_->addWidget(tbList_);
}

QToolButton* TListWindow::AddToolButton(const char* name, const QString& text, QStyle::StandardPixmap icon) {
  auto* b = new QToolButton(tbList_);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  // The icon comes from the window's current style.
  b->setIcon(style()->standardIcon(icon));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setMinimumHeight(44);
  tbList_->addWidget(b);
  return b;
}

void TListWindow::AddListButtons() {
  connect(AddToolButton("tlbtnAdd", QStringLiteral("Добавить"), QStyle::SP_FileDialogNewFolder), &QToolButton::clicked,
          this, [this] { AddClick(); });
  connect(AddToolButton("tlbtnDelete", QStringLiteral("Удалить"), QStyle::SP_TrashIcon), &QToolButton::clicked, this,
          [this] { DeleteClick(); });
  connect(AddToolButton("tlbtnEdit", QStringLiteral("Изменить"), QStyle::SP_FileDialogDetailedView),
          &QToolButton::clicked, this, [this] { EditClick(); });
}

void TListWindow::AddSearch(const char* boxName) {
  tbList_->addSeparator();
  edtSearch_ = new QLineEdit(tbList_);
  edtSearch_->setObjectName(QString::fromLatin1(boxName));
  // Search text is limited to 255 characters.
  edtSearch_->setMaxLength(255);
  edtSearch_->setFixedSize(250, 44);
  QFont f = edtSearch_->font();
  f.setPixelSize(19);
  edtSearch_->setFont(f);
  // The window filters the box's keys, so a plain Enter runs SearchClick instead of reaching the
  // box.
  edtSearch_->installEventFilter(this);
  tbList_->addWidget(edtSearch_);
  QToolButton* find = AddToolButton("tlbtnSearch", QStringLiteral("Найти"), QStyle::SP_FileDialogContentsView);
  connect(find, &QToolButton::clicked, this, [this] { SearchClick(); });
}

void TListWindow::AddCloseButton() {
  tbList_->addSeparator();
  QToolButton* close = AddToolButton("tlbtnClose", QStringLiteral("Закрыть"), QStyle::SP_DialogCloseButton);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
}

TDataGrid* TListWindow::AddGrid(const char* name, QBoxLayout* into, int stretch) {
  auto* g = new TDataGrid(this);
  g->setObjectName(QString::fromLatin1(name));
  // The first grid added is the one focused on show.
  if (!firstGrid_) firstGrid_ = g;
  (into ? into : layout_)->addWidget(g, stretch);
  return g;
}

void TListWindow::BindListGrid(TDataGrid* grid, bool insertAdds) {
  // Returning false leaves the key to the grid. Insert adds only when insertAdds is set.
  grid->OnCommandKey = [this, insertAdds](int key) {
    if (key == Qt::Key_Return) EditClick();
    else if (key == Qt::Key_Insert && insertAdds) AddClick();
    else if (key == Qt::Key_Delete) DeleteClick();
    else return false;
    return true;
  };
  connect(grid, &QAbstractItemView::doubleClicked, this, [this] { EditClick(); });
  connect(grid, &QAbstractItemView::clicked, this, [] { dmDB->Fix(); });
}

void TListWindow::ResetSearchColour() {
  if (!edtSearch_) return;
  QPalette p = edtSearch_->palette();
  // Restores the normal background after a failed search painted it.
  p.setColor(QPalette::Base, palette().color(QPalette::Base));
  edtSearch_->setPalette(p);
}

// Needs AddSearch first, because it reads edtSearch_. lastHit is passed by reference to FindNext
// on every call.
bool TListWindow::SearchIn(TDataGrid* grid, QByteArray& lastHit) {
  bool found = false;
  qyv::fb::Dataset* ds = grid->DataSet();
  const qyv::fb::Field field = grid->SelectedField();
  if (ds && field.valid()) {
    // The grid's controls are disabled while FindNext searches the selected field.
    ds->disableControls();
    found = dmDB->FindNext(lastHit, field, edtSearch_->text());
    ds->enableControls();
  }
  QPalette p = edtSearch_->palette();
  // A miss paints the box in the highlight colour until ResetSearchColour. Focus returns to the
  // grid either way.
  p.setColor(QPalette::Base, palette().color(found ? QPalette::Base : QPalette::Highlight));
  edtSearch_->setPalette(p);
  grid->setFocus();
  return found;
}

void TListWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous shows, such as restoring a minimised window, skip FormShow.
  if (e->spontaneous()) return;
  FormShow();
  // The list keys work at once: Insert adds before anything is clicked.
  if (firstGrid_) firstGrid_->setFocus();
}

bool TListWindow::eventFilter(QObject* o, QEvent* e) {
  if (o == edtSearch_ && e->type() == QEvent::KeyPress && isPlainEnter(static_cast<QKeyEvent*>(e))) {
    SearchClick();
    return true;
  }
  return QDialog::eventFilter(o, e);
}

QString SessionOrganizationsCondition() {
  // Only a 16-character user, when NoLoginAsUchr is off, is limited to the organizations of that
  // user's level. Everyone else sees all organizations.
  if (!gSession->NoLoginAsUchr && gSession->User.length() == 16)
    return TdmDB::Organizations_WhereLevel(gSession->User, true);
  return QStringLiteral("1=1");
}

qint64 PickOrganization(const QString& pair, const QString& condition, qint64 currentId) {
  const TLinkedData linked(*dmDB, pair);
  qyv::fb::DataSource* src = dmDB->Organizations_GetAll(condition + QStringLiteral("/*FILTER*/"), false);
  frmSelectionDialog->InitSelection(src, {QStringLiteral("ID"), QStringLiteral("ORGCODE"), QStringLiteral("ORGNAME"),
                                          QStringLiteral("ORGINN")},
                                    {QString(), QStringLiteral("Код"), QStringLiteral("Наименование"),
                                     QStringLiteral("ИНН")},
                                    {}, {}, QStringLiteral("Выбор организации"));
  frmSelectionDialog->LocateRow(QStringLiteral("ID"), currentId);
  qyv::fb::Dataset* ds = src->dataSet();
  // Cancel, a closed data set or an empty list all give -1. Otherwise the result is the selected
  // row's ID.
  if (frmSelectionDialog->exec() != QDialog::Accepted || !ds->active() || ds->isEmpty()) return -1;
  return ds->fieldByName(QStringLiteral("ID")).asInt64();
}

void ShowConversionError(const QString& text) {
  qyv::MessageRequest box;
  box.text = text;
  box.caption = QStringLiteral("QYV");
  box.buttons = {qyv::dbOk};
  qyv::dialogs().message(box);
}

void InstallEnterAsTab(QWidget* window) {
  auto* f = new EnterAsTab(window);
  // Only children existing at this call get the filter, so widgets created later keep their Enter.
  for (QWidget* w : window->findChildren<QWidget*>()) w->installEventFilter(f);
}

void FixDialogSize(QDialog* dialog) {
  dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // Needs the dialog to have a layout already.
  dialog->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void AddOkCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  ok = new QPushButton(QStringLiteral("OK"), dialog);
  ok->setObjectName(QStringLiteral("btnOK"));
  cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  // Auto-default is turned off, so Enter does not press OK or Cancel. Only Cancel is connected;
  // the caller connects OK.
  for (QPushButton* b : {ok, cancel}) {
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  // Assumes the dialog's layout is a box layout.
  static_cast<QBoxLayout*>(dialog->layout())->addLayout(row);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

void SetTabOrder(const QList<QWidget*>& order) {
  // Chains each widget to the next, so the list {a,b,c} sets a→b and b→c.
  for (int i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}
