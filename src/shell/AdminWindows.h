#pragma once
// What the administration windows share: the list window with its toolbar
// ("Добавить", "Удалить", "Изменить", search box, "Найти", "Закрыть") over a
// data grid, the grid's command keys, the search through the data module,
// and the Enter rule of their dialogs.
#include <QByteArray>
#include <QDialog>
#include <QStyle>

#include "platform/dbgrid/DataGrid.h"

class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class QBoxLayout;
class QVBoxLayout;

class TListWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TListWindow(QWidget* parent = nullptr);

  QLineEdit* SearchBox() const { return edtSearch_; }

 protected:
  // The toolbar, left to right.
  QToolButton* AddToolButton(const char* name, const QString& text, QStyle::StandardPixmap icon);
  // "Добавить", "Удалить" and "Изменить" (tlbtnAdd, tlbtnDelete, tlbtnEdit).
  void AddListButtons();
  // The search box (at most 255 characters) and "Найти".
  void AddSearch(const char* boxName);
  void AddCloseButton();
  // A grid of the window's layout (stretching when stretch is set).
  TDataGrid* AddGrid(const char* name, QBoxLayout* into = nullptr, int stretch = 1);

  // The list keys of a grid: Enter changes, Insert adds, Delete removes;
  // a double click changes and a click remembers the rows.
  void BindListGrid(TDataGrid* grid, bool insertAdds = true);

  // The search in the grid's selected column from its last hit; colours the
  // search box and gives the grid the focus. True when found.
  bool SearchIn(TDataGrid* grid, QByteArray& lastHit);
  void ResetSearchColour();

  virtual void AddClick() {}
  virtual void DeleteClick() {}
  virtual void EditClick() {}
  virtual void SearchClick() {}
  // Runs every time the window is shown.
  virtual void FormShow() {}

  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

  QVBoxLayout* layout_ = nullptr;
  QToolBar* tbList_ = nullptr;
  QLineEdit* edtSearch_ = nullptr;
  // The grid that has the focus when the window opens (the first one added).
  TDataGrid* firstGrid_ = nullptr;
};

// The institutions the session's user may choose: an institution user (a
// name of 16 characters, unless NoLoginAsUchr) its own and its direct
// subordinates, anyone else all of them.
QString SessionOrganizationsCondition();
// The institution picker "Выбор организации" over the institutions of the
// condition, on the browse pair named, its cursor on currentId (else the
// first row); the picked id, -1 when cancelled. The pair stays linked.
qint64 PickOrganization(const QString& pair, const QString& condition, qint64 currentId);

// The program's standard box for a value that cannot be converted
// (caption "QYV"); the program goes on.
void ShowConversionError(const QString& text);

// Dialogs of the lists: every Enter moves to the next control, never pressing
// a button; Esc still cancels.
void InstallEnterAsTab(QWidget* window);

// The "OK" and "Отмена" row of a dialog (btnOK, btnCancel), under its
// layout; "Отмена" rejects.
void AddOkCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);

// Tab order along the list.
void SetTabOrder(const QList<QWidget*>& order);

// Dialogs of a fixed size: the layout's size, not resizable.
void FixDialogSize(QDialog* dialog);
