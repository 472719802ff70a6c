/*
 * Small builders and helpers shared by the exchange wizard windows. Tool buttons are added to a
 * tool bar as widgets, so showing or hiding one goes through the QAction the bar made for it.
 * TCheckedList attaches to a QTreeWidget as a child QObject and an event filter, keeping the
 * header item's check box in step with the rows' boxes through header clicks, item signals and
 * keys. TFolderPicker builds its file-system model and tree view in the owner's layout on the
 * first Show and later reads the current folder from them.
 */
#include "exchange/WizardWidgets.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include "core/Utils.h"

namespace wizard {

QToolButton* addButton(QToolBar* bar, const char* name, const QString& caption) {
  auto* b = new QToolButton(bar);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(caption);
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setMinimumHeight(44);
  bar->addWidget(b);
  return b;
}

void setShown(QToolButton* b, bool on) {
  // The button's parent must be the QToolBar, as addButton makes it; the bar honours the
  // visibility of the widget's action, found here by widgetForAction.
  auto* bar = qobject_cast<QToolBar*>(b->parentWidget());
  for (QAction* a : bar->actions())
    if (bar->widgetForAction(a) == b) a->setVisible(on);
}

bool shown(const QToolButton* b) {
  auto* bar = qobject_cast<QToolBar*>(b->parentWidget());
  for (QAction* a : bar->actions())
    if (bar->widgetForAction(a) == b) return a->isVisible();
  // False when no action of the bar holds the button.
  return false;
}

QTreeWidget* addList(QWidget* parent, const char* name, const QString& column, bool header) {
  auto* l = new QTreeWidget(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setRootIsDecorated(false);
  l->setHeaderLabels({column});
  l->setHeaderHidden(!header);
  l->setEditTriggers(QAbstractItemView::NoEditTriggers);
  l->setSelectionBehavior(QAbstractItemView::SelectRows);
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  return l;
}

int selectedRow(const QTreeWidget* l) {
  const QList<QTreeWidgetItem*> s = l->selectedItems();
  // Returns -1 with no selection; under single selection the first selected item is the only one.
  return s.isEmpty() ? -1 : l->indexOfTopLevelItem(s.first());
}

void selectRow(QTreeWidget* l, int row) {
  // An out-of-range row gives no item and changes nothing.
  if (QTreeWidgetItem* it = l->topLevelItem(row)) {
    l->setCurrentItem(it);
    it->setSelected(true);
  }
}

namespace {

// Note rows have only ItemIsEnabled, so they fail here, and so does a null item.
bool checkable(const QTreeWidgetItem* it) { return it && (it->flags() & Qt::ItemIsUserCheckable); }

}  // namespace

QTreeWidgetItem* addNoteRow(QTreeWidget* l, const QStringList& texts, const QString& tip) {
  auto* it = new QTreeWidgetItem(l, texts);
  // Only enabled: the row can be neither selected nor ticked.
  it->setFlags(Qt::ItemIsEnabled);
  // A single text spans the row; several texts keep their own columns.
  it->setFirstColumnSpanned(texts.size() == 1);
  for (int c = 0; c < texts.size(); ++c) {
    it->setForeground(c, l->palette().brush(QPalette::Disabled, QPalette::Text));
    it->setToolTip(c, tip.isEmpty() ? texts.join(QLatin1Char(' ')) : tip);
  }
  return it;
}

QString shortRefusal(const QString& Path, const QString& Reason) {
  // Every occurrence of the path is cut to the file name. Example: path "/m/u/a.xml" and reason
  // "cannot read /m/u/a.xml" give "cannot read a.xml".
  return QString(Reason).replace(Path, QFileInfo(Path).fileName());
}

TCheckedList::TCheckedList(QTreeWidget* list) : QObject(list), FList(list) {
  list->header()->setSectionsClickable(true);
  list->headerItem()->setCheckState(0, Qt::Unchecked);
  connect(list->header(), &QHeaderView::sectionClicked, this, [this](int s) {
    if (s != 0) return;
    const int rows = CheckableCount();
    // With zero checkable rows, rows > 0 fails, so this ticks all, which changes nothing.
    SetAllChecked(!(rows > 0 && CheckedCount() == rows));
  });
  connect(list, &QTreeWidget::itemChanged, this, [this] { UpdateHeaderCheckBox(); });
  connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { UpdateHeaderCheckBox(); });
  list->installEventFilter(this);
}

bool TCheckedList::Checked(int row) const {
  const QTreeWidgetItem* it = FList->topLevelItem(row);
  return checkable(it) && it->checkState(0) == Qt::Checked;
}

int TCheckedList::CheckableCount() const {
  int n = 0;
  for (int i = 0; i < FList->topLevelItemCount(); ++i)
    if (checkable(FList->topLevelItem(i))) ++n;
  return n;
}

int TCheckedList::CheckedCount() const {
  int n = 0;
  for (int i = 0; i < FList->topLevelItemCount(); ++i)
    if (Checked(i)) ++n;
  return n;
}

void TCheckedList::UpdateHeaderCheckBox() {
  const int rows = CheckableCount();
  // The header is ticked only when there are checkable rows and all of them are ticked.
  FHeaderChecked = rows > 0 && CheckedCount() == rows;
  // Blocks the list's signals, so that setting the header item does not fire itemChanged and call
  // this method again.
  const QSignalBlocker block(FList);
  FList->headerItem()->setCheckState(0, FHeaderChecked ? Qt::Checked : Qt::Unchecked);
}

// Row by row through itemChanged, so that the owner's rules for a row apply.
void TCheckedList::SetAllChecked(bool on) {
  for (int i = 0; i < FList->topLevelItemCount(); ++i)
    if (checkable(FList->topLevelItem(i))) FList->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  // Covers a list where no row changed, for example one with only note rows.
  UpdateHeaderCheckBox();
}

bool TCheckedList::eventFilter(QObject* o, QEvent* e) {
  if (o == FList && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Only the numeric-pad keys; "+" and "-" from the main keyboard pass on to the tree.
    const bool pad = k->modifiers() & Qt::KeypadModifier;
    if (pad && (k->key() == Qt::Key_Plus || k->key() == Qt::Key_Minus)) {
      SetAllChecked(k->key() == Qt::Key_Plus);
      return true;
    }
    if (k->key() == Qt::Key_Space) {
      // On a note row or with no current item nothing toggles, yet the key is still consumed.
      if (QTreeWidgetItem* it = FList->currentItem(); checkable(it))
        it->setCheckState(0, it->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
      UpdateHeaderCheckBox();
      return true;
    }
  }
  return QObject::eventFilter(o, e);
}

void TFolderPicker::Show(const QString& folder) {
  if (!FView) {
    // The model and view are children of the owner, and the owner must already have a layout for
    // the view.
    FModel = new QFileSystemModel(FOwner);
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // An empty root path makes the model read the file system from its top, its drives.
    FModel->setRootPath(QString());
    FView = new QTreeView(FOwner);
    FView->setObjectName(QStringLiteral("ShellTreeView"));
    FView->setModel(FModel);
    // Hides the other columns so only the folder name column stays.
    for (int c = 1; c < FModel->columnCount(); ++c) FView->hideColumn(c);
    FView->setHeaderHidden(true);
    FOwner->layout()->addWidget(FView);
  }
  FView->show();
  FView->setFocus();
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
    // cleanPath gives the model's form of the path; the index can still be invalid, and then the
    // current item stays.
    const QModelIndex idx = FModel->index(QDir::cleanPath(folder));
    if (idx.isValid()) {
      FView->setCurrentIndex(idx);
      FView->scrollTo(idx);
    }
  }
}

void TFolderPicker::Hide() {
  if (FView) FView->hide();
}

QString TFolderPicker::Folder() const {
  if (!FView) return QString();
  const QString path = FModel->filePath(FView->currentIndex());
  // Example: "C:/data" becomes "C:/data/"; a root such as "C:/" already ends in "/".
  return path.isEmpty() || path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool TFolderPicker::NewFolder() {
  const QString parent = Folder();
  QString name = QStringLiteral("Новая папка");
  QDir dir(parent);
  // Tries "Новая папка", then "(1)", "(2)" and so on until the name is free; with no current
  // folder the loop does not run.
  for (int n = 1; !parent.isEmpty() && dir.exists(name); ++n)
    name = QStringLiteral("Новая папка (") + QString::number(n) + QStringLiteral(")");
  // No current folder and a failed mkdir both end in the same error box.
  if (parent.isEmpty() || !dir.mkdir(name)) {
    TUtils::ErrorDialog(QStringLiteral("Невозможно создать папку!"), QStringLiteral("Ошибка"));
    return false;
  }
  // The model may not list the new folder yet, in which case the selection stays where it was.
  const QModelIndex idx = FModel->index(dir.filePath(name));
  if (idx.isValid()) FView->setCurrentIndex(idx);
  return true;
}

void TFolderPicker::Refresh() {
  // Setting the root path again makes the model read the drives anew.
  if (FModel) FModel->setRootPath(QString());
}

}  // namespace wizard
