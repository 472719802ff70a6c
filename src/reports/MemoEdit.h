#pragma once
// "Редактирование текста": the long texts of a text-only form edited as one
// text, one line per report line. The entry window creates it on first use
// and keeps it hidden between uses; closing it in any way answers OK, and
// the caller takes the text back only when the editor says it was changed.
//
// Only characters of Windows-1251 (the database's code page) get in, typed,
// pasted, dropped or loaded; others are left out with a message, so that a
// save never fails on them.
#include <QDialog>
#include <QPlainTextEdit>

class QMenu;
class QAction;
class QToolBar;
class QToolButton;

// The text editor of the window, refusing characters outside Windows-1251.
class TMemoTextEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  using QPlainTextEdit::QPlainTextEdit;
  // The text without the characters the database cannot hold; tells the
  // user when any were left out.
  static QString Admitted(const QString& Text);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void insertFromMimeData(const QMimeData* source) override;
};

class TfrmMemoEdit : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMemoEdit(QWidget* parent = nullptr);

  // The caret to the start of line LineNo (from 0), scrolled into view.
  void MoveToLine(int LineNo);

  void tlbtnCloseClick() { close(); }
  void pmiLoadTxtClick();
  void pmiLoadClipboardClick();

  QToolBar* tbSelection = nullptr;
  QToolButton* tlbtnLoad = nullptr;
  QToolButton* tlbtnClose = nullptr;
  QMenu* pmLoad = nullptr;
  QAction* pmiLoadTxt = nullptr;
  QAction* pmiLoadClipboard = nullptr;
  TMemoTextEdit* edtMemo = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  // Esc and the close box: hidden, answering OK.
  void reject() override { accept(); }

 private:
  // Asks before the text is replaced (when there is one); then puts it in, modified.
  void replaceText(const QString& Text, const QString& Question);
};

extern TfrmMemoEdit* frmMemoEdit;
