#pragma once
// Pieces the exchange wizards share: tool buttons hidden through their
// actions, single-selection lists, the ticked list with its header box and
// keys, and the folder picker.
#include <QObject>
#include <QString>
#include <QStringList>

class QFileSystemModel;
class QToolBar;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace wizard {

QToolButton* addButton(QToolBar* bar, const char* name, const QString& caption);
// A button of a tool bar is hidden through its action.
void setShown(QToolButton* b, bool on);
bool shown(const QToolButton* b);

// A read-only list with whole-row single selection.
QTreeWidget* addList(QWidget* parent, const char* name, const QString& column, bool header);
int selectedRow(const QTreeWidget* l);
void selectRow(QTreeWidget* l, int row);

// A row that says why a file is not offered: greyed, without a box to
// tick; a single text spans all columns. Tip: the whole sentence, shown
// over the row (by default its texts).
QTreeWidgetItem* addNoteRow(QTreeWidget* l, const QStringList& texts, const QString& tip = QString());
// A refusal's sentence with the file named without its folder, to fit a row.
QString shortRefusal(const QString& Path, const QString& Reason);

// A list of ticked rows: the header box (the header item's check state; a
// click on the header clears all when all are ticked, else ticks all), the
// numeric-pad "+" and "-" and Space. Rows without a box (notes) take no part.
class TCheckedList : public QObject {
 public:
  explicit TCheckedList(QTreeWidget* list);

  bool HeaderChecked() const { return FHeaderChecked; }
  int CheckableCount() const;
  int CheckedCount() const;
  bool Checked(int row) const;
  void SetAllChecked(bool on);
  void UpdateHeaderCheckBox();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QTreeWidget* FList;
  bool FHeaderChecked = false;
};

// The folder tree of the file system, made on first use; "Новая" makes
// "Новая папка" (or "Новая папка (1)", ...) below the current folder.
class TFolderPicker {
 public:
  explicit TFolderPicker(QWidget* owner) : FOwner(owner) {}

  QTreeView* View() const { return FView; }
  // Makes the tree when it is not there yet and shows it on the folder.
  void Show(const QString& folder);
  void Hide();
  // The current folder, ending in "/"; empty when none.
  QString Folder() const;
  // False after the error box "Невозможно создать папку!".
  bool NewFolder();
  // The drives changed: the tree reads the file system again.
  void Refresh();

 private:
  QWidget* FOwner;
  QFileSystemModel* FModel = nullptr;
  QTreeView* FView = nullptr;
};

}  // namespace wizard
