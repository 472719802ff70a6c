#pragma once
// The report grid as the user edits it: a view of the grid whose cells are
// edited in place by an editor the owner chooses per cell, with the events
// of the grid component the windows were written against:
//
//   OnCanEditCell         may this cell be edited at all;
//   OnGetEditorType       which editor the cell gets (text, list, date,
//                         ellipsis button, float, integer, positive integer);
//   OnEditCellDone        the editor's text has gone into the cell;
//   OnClipboardBeforePasteCell   a pasted value on its way into a cell;
//   OnEllipsClick         the ellipsis button of an editor was pressed;
//   OnKeyDown, OnKeyPress the keys of the grid, the Enter of an editor;
//   the grid's OnRowChanging   asked before the cursor leaves its row, by
//                         the keys, the mouse and by programmatic moves.
//
// An edit ends with its text in the cell before the cursor moves anywhere,
// so the row checks see the row as the user left it. Esc drops the edit.
// The grid's EditMode is true while an editor is open.
#include <QPointer>
#include <QStringList>

#include <functional>

#include "platform/grid/AdvStringGridView.h"

namespace qyv {

enum class TEditorType { edNormal, edComboList, edDateEdit, edEditBtn, edFloat, edNumeric, edPositiveNumeric };

// What OnGetEditorType sets for a cell.
struct TCellEditor {
  TEditorType Type = TEditorType::edNormal;
  QStringList ComboItems;           // edComboList
  int MaxLength = 0;                // edNormal; 0: no limit
  bool EditorEnabled = true;        // edEditBtn: the text part can be typed in
  bool StopEditAfterClick = false;  // edEditBtn: the edit ends after the button's action
  // edEditBtn without EditorEnabled: what a typed key shows beside the
  // editor, saying how the value is chosen (the key changes nothing)
  QString TypingHint;
};

class TAdvStringGridEditView : public TAdvStringGridView {
  Q_OBJECT
 public:
  explicit TAdvStringGridEditView(TAdvStringGrid* grid, QWidget* parent = nullptr);

  std::function<bool(int ACol, int ARow)> OnCanEditCell;
  std::function<void(int ACol, int ARow, TCellEditor& Editor)> OnGetEditorType;
  std::function<void(int ACol, int ARow)> OnEditCellDone;
  // An edit's text on its way into the cell; false drops the edit (the cell
  // keeps its text and OnEditCellDone does not run; the owner says why).
  std::function<bool(int ACol, int ARow, const QString& Value)> OnValidateEdit;
  std::function<void(int ACol, int ARow, QString& Value, bool& Allow)> OnClipboardBeforePasteCell;
  std::function<void(int ACol, int ARow, QString& S)> OnEllipsClick;
  // Keys that reach the grid itself (not an open editor); Handled consumes them.
  std::function<void(int Key, Qt::KeyboardModifiers Shift, bool& Handled)> OnKeyDown;
  // Enter in an open editor (Key '\r'), before the edit ends.
  std::function<void(QChar& Key)> OnKeyPress;

  // Opens the editor of the cursor's cell when the cell may be edited;
  // ReplaceText starts it empty, as a typed first key does.
  bool ShowInplaceEdit(bool ReplaceText = false);
  // Ends an open edit: with Commit its text goes into the cell and
  // OnEditCellDone runs; without, the cell keeps its text.
  void HideInplaceEdit(bool Commit = true);
  QWidget* InplaceEditor() const { return editor_; }
  // The type of the open editor, else of the last one (also of a paste).
  TEditorType EditorType() const { return editorType_; }

  // Pastes the clipboard's text from the cursor's cell on: lines go down,
  // tab-separated values to the right. Each value passes
  // OnClipboardBeforePasteCell and is then taken as an edit of its cell.
  void PasteFromClipboard();

 protected:
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  // The editor's text as the cell takes it.
  QString editorText() const;
  void placeEditor();
  // Ends the edit and moves the cursor as the key says.
  void commitAndMove(CursorAction Action);
  // The cursor to the cell, asking the row checks when the row changes.
  bool moveTo(const QModelIndex& Index);
  // The (cell) widget an event filter sits on: the editor or its inner edit.
  void watch(QWidget* w);

  QPointer<QWidget> editor_;
  QWidget* input_ = nullptr;  // the focus widget of the editor
  int editCol_ = -1, editRow_ = -1;
  TEditorType editorType_ = TEditorType::edNormal;
  QString typingHint_;        // of the open editor, whose text cannot be typed
  bool inButton_ = false;     // an ellipsis action runs (its windows take the focus)
  bool finishing_ = false;
  bool forwarding_ = false;   // a key of the grid handed to the editor
};

}  // namespace qyv
