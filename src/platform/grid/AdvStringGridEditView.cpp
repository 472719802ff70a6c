/*
 * Edits the grid's cells in place on top of its view. ShowInplaceEdit builds an editor widget for
 * the cursor's cell from what OnGetEditorType chooses and filters the events of its focus widget.
 * Keys, focus loss and cursor moves then end the edit through HideInplaceEdit, which reads the
 * text back, removes the widget and writes the cell. Every path that moves the cursor (keys,
 * mouse, a programmatic move, a paste) first commits the open edit and then asks the grid's
 * SetRow, so a refused row change leaves the cursor where it was. The flags finishing_,
 * forwarding_ and inButton_ stop the re-entrant calls that focus changes and forwarded keys set
 * off.
 */
#include "platform/grid/AdvStringGridEditView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QToolTip>

#include "platform/DateEditEh.h"
#include "platform/Variant.h"

namespace qyv {

namespace {

// Every editor but the drop-down list is a line editor; the list keeps Up and Down for choosing
// its items.
bool isLineEditor(TEditorType t) { return t != TEditorType::edComboList; }

// The patterns accept partial input while it is typed (an empty text, a lone minus, "12,"), and a
// float takes a comma or a dot. Other types get no validator (null). A validator belongs to the
// edit given as its parent.
QValidator* numberValidator(TEditorType t, QObject* parent) {
  const char* pattern = nullptr;
  switch (t) {
    case TEditorType::edFloat: pattern = "-?[0-9]*([.,][0-9]*)?"; break;
    case TEditorType::edNumeric: pattern = "-?[0-9]*"; break;
    case TEditorType::edPositiveNumeric: pattern = "[0-9]*"; break;
    default: return nullptr;
  }
  return new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), parent);
}

}  // namespace

TAdvStringGridEditView::TAdvStringGridEditView(TAdvStringGrid* grid, QWidget* parent)
    : TAdvStringGridView(grid, parent) {
  setFocusPolicy(Qt::StrongFocus);
  // A programmatic move ends the edit in the cell it was made in.
  connect(grid, &TAdvStringGrid::cursorChanged, this, [this](int col, int row) {
    if (editor_ && (col != editCol_ || row != editRow_)) HideInplaceEdit(true);
  });
  // Inserted or removed rows and changed sizes move the edited cell on screen, so the editor is
  // placed again.
  connect(grid, &TAdvStringGrid::layoutChanged, this, &TAdvStringGridEditView::placeEditor);
}

bool TAdvStringGridEditView::ShowInplaceEdit(bool ReplaceText) {
  // An open editor stays as it is: a second call neither reopens nor resets it.
  if (editor_) return true;
  TAdvStringGrid* g = grid();
  const int c = g->Col(), r = g->Row();
  if (c < 0 || r < 0 || c >= g->ColCount() || r >= g->RowCount()) return false;
  if (OnCanEditCell && !OnCanEditCell(c, r)) return false;
  TCellEditor spec;
  // Without OnGetEditorType, every cell gets the plain text editor.
  if (OnGetEditorType) OnGetEditorType(c, r, spec);
  editorType_ = spec.Type;
  // a text that cannot be typed is never replaced by a key
  const bool locked = spec.Type == TEditorType::edEditBtn && !spec.EditorEnabled;
  const bool replace = ReplaceText && !locked;
  typingHint_ = locked ? spec.TypingHint : QString();
  // With ReplaceText the editor starts empty, and the typed key that keyPressEvent forwards
  // afterwards becomes its first character.
  QString text = replace ? QString() : g->Cells(c, r);

  QWidget* w = nullptr;
  switch (spec.Type) {
    case TEditorType::edComboList: {
      auto* box = new QComboBox(viewport());
      box->addItems(spec.ComboItems);
      // The list shows the cell's text even for a typed first key. A text missing from the items
      // leaves no item chosen.
      box->setCurrentIndex(box->findText(g->Cells(c, r)));
      w = input_ = box;
      break;
    }
    case TEditorType::edDateEdit: {
      auto* d = new TDateEditEh(viewport());
      // A text not in the short date format gives an invalid date, which a commit writes back as
      // an empty text.
      d->setDate(QDate::fromString(text, formatSettings().shortDateFormat));
      d->setCursorPosition(0);
      w = input_ = d;
      break;
    }
    case TEditorType::edEditBtn: {
      w = new QWidget(viewport());
      auto* layout = new QHBoxLayout(w);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
      auto* edit = new QLineEdit(text, w);
      edit->setReadOnly(!spec.EditorEnabled);
      auto* button = new QToolButton(w);
      button->setObjectName(QStringLiteral("EllipsisButton"));
      button->setText(QStringLiteral("..."));
      button->setFocusPolicy(Qt::NoFocus);
      layout->addWidget(edit, 1);
      layout->addWidget(button);
      // a click on the button leaves the focus in the edit, not the grid
      w->setFocusPolicy(Qt::ClickFocus);
      w->setFocusProxy(edit);
      input_ = edit;
      const bool stop = spec.StopEditAfterClick;
      connect(button, &QToolButton::clicked, this, [this, edit, stop] {
        // OnEllipsClick may itself end the edit (a cursor move, a focus change), so the edit is
        // checked again afterwards before its text is touched.
        if (!editor_) return;
        QString s = edit->text();
        // While inButton_ is set, a window that the callback opens can take the focus without the
        // focus-out ending the edit.
        inButton_ = true;
        if (OnEllipsClick) OnEllipsClick(editCol_, editRow_, s);
        inButton_ = false;
        if (!editor_) return;
        edit->setText(s);
        if (stop) HideInplaceEdit(true);
        else edit->setFocus();
      });
      break;
    }
    default: {
      auto* edit = new QLineEdit(viewport());
      if (spec.Type == TEditorType::edFloat) {
        // Thousand separators and spaces, which the float validator refuses, are stripped: "1
        // 234.50" opens as "1234.50".
        text.remove(formatSettings().thousandSeparator);
        text.remove(QLatin1Char(' '));
      }
      if (QValidator* v = numberValidator(spec.Type, edit)) edit->setValidator(v);
      if (spec.Type == TEditorType::edNormal && spec.MaxLength > 0) edit->setMaxLength(spec.MaxLength);
      edit->setText(text);
      w = input_ = edit;
      break;
    }
  }
  w->setObjectName(QStringLiteral("InplaceEditor"));
  editor_ = w;
  editCol_ = c;
  editRow_ = r;
  // Only the focus widget is filtered; the ellipsis button's clicks come through its own
  // connection.
  watch(input_);
  g->EditMode = true;
  // The editor is placed over the cell and its layout activated before it is shown, so it appears
  // already in place.
  placeEditor();
  if (w->layout()) w->layout()->activate();
  w->show();
  input_->setFocus(Qt::OtherFocusReason);
  // When the text is kept, the cursor goes to its end with nothing selected, so typing appends.
  // The date editor keeps the position set above.
  if (auto* edit = qobject_cast<QLineEdit*>(input_); edit && !replace && !qobject_cast<TDateEditEh*>(edit))
    edit->end(false);
  return true;
}

void TAdvStringGridEditView::HideInplaceEdit(bool Commit) {
  // finishing_ stops re-entry: handing the focus to the grid below sends the editor a FocusOut,
  // whose filter would end the edit again.
  if (!editor_ || finishing_) return;
  finishing_ = true;
  const QString text = editorText();
  const int c = editCol_, r = editRow_;
  QWidget* w = editor_;
  // The focus returns to the grid only when the editor held it; focus that another widget or
  // window took stays there.
  const bool hadFocus = w->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == w;
  if (hadFocus) setFocus(Qt::OtherFocusReason);
  editor_ = nullptr;
  input_ = nullptr;
  w->hide();
  // Deleted later, not at once, because this runs from the editor's own key, focus and button
  // events.
  w->deleteLater();
  grid()->EditMode = false;
  finishing_ = false;
  // OnValidateEdit runs once the editor is closed. A refusal leaves the cell's old text in place
  // and skips OnEditCellDone.
  if (!Commit || (OnValidateEdit && !OnValidateEdit(c, r, text))) return;
  grid()->SetCells(c, r, text);
  if (OnEditCellDone) OnEditCellDone(c, r);
}

QString TAdvStringGridEditView::editorText() const {
  if (auto* box = qobject_cast<QComboBox*>(input_)) return box->currentText();
  if (auto* d = qobject_cast<TDateEditEh*>(input_)) {
    const QDate date = d->date();
    return date.isValid() ? date.toString(formatSettings().shortDateFormat) : QString();
  }
  if (auto* edit = qobject_cast<QLineEdit*>(input_)) return edit->text();
  return QString();
}

void TAdvStringGridEditView::placeEditor() {
  if (!editor_) return;
  const QModelIndex i = model()->index(editRow_, editCol_);
  // When the edited cell is no longer in the model, the editor stays where it was.
  if (!i.isValid()) return;
  editor_->setGeometry(visualRect(i));
}

void TAdvStringGridEditView::watch(QWidget* w) {
  if (w) w->installEventFilter(this);
}

bool TAdvStringGridEditView::eventFilter(QObject* o, QEvent* e) {
  if (o != input_ || !editor_) return TAdvStringGridView::eventFilter(o, e);
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // a character typed where none can be: say how the value is chosen
    if (!typingHint_.isEmpty() && !k->text().isEmpty() && k->text().at(0).isPrint() &&
        !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      // The key is swallowed and the hint is shown just below the editor, so a locked text stays
      // unchanged.
      QToolTip::showText(editor_->mapToGlobal(QPoint(0, editor_->height())), typingHint_);
      return true;
    }
    switch (k->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: {
        if (OnKeyPress) {
          // OnKeyPress runs before the commit, so it still sees the cell's old text. A change it
          // makes to Key is not used.
          QChar key(QLatin1Char('\r'));
          OnKeyPress(key);
        }
        HideInplaceEdit(true);
        return true;
      }
      case Qt::Key_Escape: HideInplaceEdit(false); return true;
      case Qt::Key_Tab: commitAndMove(MoveNext); return true;
      case Qt::Key_Backtab: commitAndMove(MovePrevious); return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
        // In the drop-down list the arrows fall through and change its item.
        if (!isLineEditor(editorType_)) break;
        commitAndMove(k->key() == Qt::Key_Up ? MoveUp : MoveDown);
        return true;
      default: break;
    }
  } else if (e->type() == QEvent::FocusOut) {
    // a popup, a window the editor opened or another application keeps the edit
    const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
    // The edit stays open for a focus move inside the editor, for popups, for a window switch and
    // during an ellipsis action.
    QWidget* to = QApplication::focusWidget();
    if (!inButton_ && why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason &&
        !(to && editor_->isAncestorOf(to)))
      HideInplaceEdit(true);
  }
  return TAdvStringGridView::eventFilter(o, e);
}

void TAdvStringGridEditView::commitAndMove(CursorAction Action) {
  HideInplaceEdit(true);
  // This calls the base moveCursor, because the edit is already committed. moveTo then asks the
  // row check, and a refusal leaves both the cursor and the current index unchanged.
  const QModelIndex next = TAdvStringGridView::moveCursor(Action, Qt::NoModifier);
  if (next.isValid() && moveTo(next)) setCurrentIndex(next);
}

bool TAdvStringGridEditView::moveTo(const QModelIndex& Index) {
  TAdvStringGrid* g = grid();
  // SetRow, and with it OnRowChanging, runs only when the row changes; a move within the row sets
  // only the column.
  if (Index.row() != g->Row() && !g->SetRow(Index.row())) return false;
  g->SetCol(Index.column());
  return true;
}

QModelIndex TAdvStringGridEditView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  HideInplaceEdit(true);
  const QModelIndex next = TAdvStringGridView::moveCursor(cursorAction, modifiers);
  if (!next.isValid()) return next;
  // A refused move returns the current index, so the view stays in the row too.
  return moveTo(next) ? next : currentIndex();
}

void TAdvStringGridEditView::mousePressEvent(QMouseEvent* e) {
  HideInplaceEdit(true);
  const QModelIndex i = indexAt(e->position().toPoint());
  // A refused row change swallows the click, so the base class does not move the selection.
  if (i.isValid() && !moveTo(i)) {
    e->accept();
    return;
  }
  TAdvStringGridView::mousePressEvent(e);
}

void TAdvStringGridEditView::mouseDoubleClickEvent(QMouseEvent* e) {
  TAdvStringGridView::mouseDoubleClickEvent(e);
  const QModelIndex i = indexAt(e->position().toPoint());
  // The editor opens only when the cursor is on the clicked cell, so a double click whose row
  // change was refused opens nothing.
  if (i.isValid() && i.row() == grid()->Row() && i.column() == grid()->Col()) ShowInplaceEdit(false);
}

void TAdvStringGridEditView::keyPressEvent(QKeyEvent* e) {
  if (editor_) {
    // keys sent to the grid while its editor is open are the editor's; those
    // the editor leaves come back up here and stop
    if (input_ && !forwarding_) {
      forwarding_ = true;
      QCoreApplication::sendEvent(input_, e);
      forwarding_ = false;
    }
    e->accept();
    return;
  }
  bool handled = false;
  // OnKeyDown sees each key first and can consume it before paste, editing and navigation.
  if (OnKeyDown) OnKeyDown(e->key(), e->modifiers(), handled);
  if (handled) {
    e->accept();
    return;
  }
  if (e->matches(QKeySequence::Paste)) {
    PasteFromClipboard();
    e->accept();
    return;
  }
  switch (e->key()) {
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      ShowInplaceEdit(false);
      e->accept();
      return;
    default: break;
  }
  const QString t = e->text();
  // A printable key without Ctrl or Alt opens an emptied editor and becomes its first character.
  // For a locked ellipsis editor, the filter turns it into the hint instead.
  if (!t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    if (ShowInplaceEdit(true) && input_) {
      forwarding_ = true;
      QCoreApplication::sendEvent(input_, e);
      forwarding_ = false;
    }
    e->accept();
    return;
  }
  TAdvStringGridView::keyPressEvent(e);
}

void TAdvStringGridEditView::scrollContentsBy(int dx, int dy) {
  TAdvStringGridView::scrollContentsBy(dx, dy);
  placeEditor();
}

void TAdvStringGridEditView::PasteFromClipboard() {
  QString text = QApplication::clipboard()->text();
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // Dropping one trailing line break keeps a block that ends in one from pasting an empty value
  // into the row below.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  // An empty clipboard leaves an open edit open.
  if (text.isEmpty()) return;
  HideInplaceEdit(true);
  TAdvStringGrid* g = grid();
  const int c0 = g->Col(), r0 = g->Row();
  // Example: "1\t2\n3" pasted with the cursor at (2, 5) writes "1" to (2, 5), "2" to (3, 5) and
  // "3" to (2, 6). Values past the last column or row are dropped.
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int j = 0; j < lines.size(); ++j) {
    const QStringList values = lines.at(j).split(QLatin1Char('\t'));
    for (int i = 0; i < values.size(); ++i) {
      const int c = c0 + i, r = r0 + j;
      if (c >= g->ColCount() || r >= g->RowCount()) continue;
      if (OnCanEditCell && !OnCanEditCell(c, r)) continue;
      QString value = values.at(i);
      bool allow = true;
      if (OnClipboardBeforePasteCell) OnClipboardBeforePasteCell(c, r, value, allow);
      if (!allow) continue;
      TCellEditor spec;
      // OnGetEditorType runs for each cell, so EditorType() reports the pasted cell's type while
      // OnEditCellDone runs.
      if (OnGetEditorType) OnGetEditorType(c, r, spec);
      editorType_ = spec.Type;
      g->SetCells(c, r, value);
      if (OnEditCellDone) OnEditCellDone(c, r);
    }
  }
}

}  // namespace qyv
