/*
 * Keeps the editor's text to Windows-1251 characters and lets the window load a text from a file
 * or the clipboard. Typed keys, input-method commits and pasted or dropped text all pass through
 * TMemoTextEdit::Admitted, which strips the other characters and tells the user about them. Both
 * load commands end in replaceText, which asks before a non-empty text is replaced, turns every
 * line break into "\n", and marks the document modified so that the caller takes the new text
 * back. showEvent centres the window on its parent each time it is shown.
 */
#include "reports/MemoEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Utils.h"
#include "platform/Cp1251.h"
#include "platform/DialogService.h"
#include "platform/DiskFull.h"

TfrmMemoEdit* frmMemoEdit = nullptr;

// ---- the editor

QString TMemoTextEdit::Admitted(const QString& Text) {
  // dropNonCp1251 returns the characters it keeps and gathers the removed ones in dropped.
  QString dropped;
  const QString kept = qyv::dropNonCp1251(Text, &dropped);
  // The message is shown only when something was removed, so clean text passes without a dialog.
  if (!dropped.isEmpty())
    TUtils::InformationDialog(
        QStringLiteral("Знаки «%1» не могут быть сохранены в базе данных и в текст не вошли.").arg(dropped));
  return kept;
}

void TMemoTextEdit::keyPressEvent(QKeyEvent* e) {
  const QString t = e->text();
  // Only printable key text that does not fit goes this way; keys with empty or non-printable
  // text, such as Enter or Backspace, keep their default handling.
  if (!t.isEmpty() && t.at(0).isPrint() && !qyv::fitsCp1251(t)) {
    // The result is not used: the call only shows the message, and the whole key text is left out
    // even if part of it would fit.
    Admitted(t);
    // Accepting the event stops the base editor from inserting the character.
    e->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(e);
}

void TMemoTextEdit::inputMethodEvent(QInputMethodEvent* e) {
  // An input method can commit a whole string at once, so only the characters that do not fit are
  // removed rather than the whole commit.
  if (!qyv::fitsCp1251(e->commitString())) {
    // The preedit text and its attributes are carried over, so the composition still shows as it
    // did.
    QInputMethodEvent kept(e->preeditString(), e->attributes());
    // The replacement range is kept, so the cleaned commit still replaces the same span.
    kept.setCommitString(Admitted(e->commitString()), e->replacementStart(), e->replacementLength());
    QPlainTextEdit::inputMethodEvent(&kept);
    return;
  }
  QPlainTextEdit::inputMethodEvent(e);
}

void TMemoTextEdit::insertFromMimeData(const QMimeData* source) {
  // Data without text, such as an image alone, inserts nothing.
  if (!source || !source->hasText()) return;
  // Rich text arrives as plain text, filtered like typed input.
  insertPlainText(Admitted(source->text()));
}

// ---- the window

TfrmMemoEdit::TfrmMemoEdit(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint |
                                                                  Qt::WindowCloseButtonHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmMemoEdit"));
  setWindowTitle(QStringLiteral("Редактирование текста"));
  setSizeGripEnabled(true);
  resize(635, 467);
  // Minimum and maximum width are equal, so the window can only be resized in height, up to 3000.
  setMinimumWidth(635);
  setMaximumWidth(635);
  setMaximumHeight(3000);

  tbSelection = new QToolBar(this);
  tbSelection->setObjectName(QStringLiteral("tbSelection"));
  tbSelection->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  pmLoad = new QMenu(this);
  pmLoad->setObjectName(QStringLiteral("pmLoad"));
  pmiLoadTxt = pmLoad->addAction(QStringLiteral("из файла TXT"));
  pmiLoadTxt->setObjectName(QStringLiteral("pmiLoadTxt"));
  pmiLoadClipboard = pmLoad->addAction(QStringLiteral("из буфера обмена"));
  pmiLoadClipboard->setObjectName(QStringLiteral("pmiLoadClipboard"));
  tlbtnLoad = new QToolButton(tbSelection);
  tlbtnLoad->setObjectName(QStringLiteral("tlbtnLoad"));
  tlbtnLoad->setText(QStringLiteral("Загрузить"));
  tlbtnLoad->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  tlbtnLoad->setFixedSize(65, 44);
  tlbtnLoad->setMenu(pmLoad);
  // InstantPopup opens the load menu on a click, without a separate arrow.
  tlbtnLoad->setPopupMode(QToolButton::InstantPopup);
  tbSelection->addWidget(tlbtnLoad);
  tbSelection->addSeparator()->setObjectName(QStringLiteral("tlbtnSeparator2"));
  tlbtnClose = new QToolButton(tbSelection);
  tlbtnClose->setObjectName(QStringLiteral("tlbtnClose"));
  tlbtnClose->setText(QStringLiteral("Закрыть"));
  tlbtnClose->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  tlbtnClose->setFixedSize(65, 44);
  tbSelection->addWidget(tlbtnClose);

  edtMemo = new TMemoTextEdit(this);
  edtMemo->setObjectName(QStringLiteral("edtMemo"));
  edtMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(11);
  edtMemo->setFont(f);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tbSelection);
  // A stretch of 1 gives all the extra height to the editor, not to the toolbar.
  layout->addWidget(edtMemo, 1);

  connect(tlbtnClose, &QToolButton::clicked, this, &TfrmMemoEdit::tlbtnCloseClick);
  connect(pmiLoadTxt, &QAction::triggered, this, &TfrmMemoEdit::pmiLoadTxtClick);
  connect(pmiLoadClipboard, &QAction::triggered, this, &TfrmMemoEdit::pmiLoadClipboardClick);
}

void TfrmMemoEdit::MoveToLine(int LineNo) {
  const QTextBlock b = edtMemo->document()->findBlockByNumber(std::max(0, LineNo));
  if (!b.isValid()) return;
  QTextCursor c(b);
  edtMemo->setTextCursor(c);
  edtMemo->ensureCursorVisible();
}

void TfrmMemoEdit::replaceText(const QString& Text, const QString& Question) {
  // An empty editor is replaced without asking.
  if (!edtMemo->document()->isEmpty() && !TUtils::ConfirmationDialog(Question, 1)) return;
  QString kept = TMemoTextEdit::Admitted(Text);
  // lines as a text file holds them: the break after the last one ends it
  kept.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // Example: "a\r\nb\r\n" becomes "a\nb\n" and then "a\nb", two lines with no empty third one.
  if (kept.endsWith(QLatin1Char('\n'))) kept.chop(1);
  edtMemo->clear();
  edtMemo->insertPlainText(kept);
  // The modified flag is what tells the caller to take the text back.
  edtMemo->document()->setModified(true);
}

void TfrmMemoEdit::pmiLoadTxtClick() {
  qyv::FileDialogRequest r;
  r.kind = qyv::FileDialogRequest::Open;
  r.filter = QStringLiteral("Обычный текст (TXT) (*.txt)");
  QString path = qyv::dialogs().fileDialog(r);
  if (path.isEmpty()) return;
  // A name typed without an extension gets ".txt" when no such file exists; an existing file
  // without an extension opens as named.
  if (QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path)) path += QStringLiteral(".txt");
  QFile file(path);
  // read before anything of the editor's text goes
  if (!file.open(QIODevice::ReadOnly)) {
    // The message names the path and the file's own error text, and the editor keeps its text.
    TUtils::ErrorDialog(QStringLiteral("Не удалось прочитать файл ") + path + QStringLiteral(": ") + qyv::FileErrorText(file),
                        QStringLiteral("Ошибка"));
    return;
  }
  const QString text = qyv::decodeTextFile(file.readAll());
  // The decoded text is filtered and normalized inside replaceText, like clipboard text.
  replaceText(text, QStringLiteral("Загружаемый текст из файла полностью \rзаменит текущее содержимое. Продолжить?"));
}

void TfrmMemoEdit::pmiLoadClipboardClick() {
  replaceText(QApplication::clipboard()->text(),
              QStringLiteral("Загружаемый текст из буфера обмена полностью \rзаменит текущее содержимое. Продолжить?"));
}

void TfrmMemoEdit::showEvent(QShowEvent* e) {
  // Maps the parent's centre to screen coordinates and puts the window's centre there; with no
  // parent the window keeps its default place.
  if (QWidget* owner = parentWidget()) move(owner->mapToGlobal(owner->rect().center()) - rect().center());
  QDialog::showEvent(e);
}
