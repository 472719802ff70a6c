/*
 * Shows the import log in a read-only text box. Each showing reloads the lines from the source
 * given to SetLogSource, colours each line by what it contains and centres the dialog on the main
 * window.
 */
#include "core/Logi.h"

#include <QPushButton>
#include <QTextEdit>

#include "platform/DialogService.h"

TfrmLogi* frmLogi = nullptr;

TfrmLogi::TfrmLogi(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmLogi"));
  setWindowTitle(QStringLiteral("Информация:"));
  setFixedSize(529, 291);
  RLogi = new QTextEdit(this);
  RLogi->setObjectName(QStringLiteral("RLogi"));
  RLogi->setGeometry(8, 8, 513, 235);
  RLogi->setReadOnly(true);
  RLogi->setAcceptRichText(false);
  RLogi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  RLogi->setFont(f);
  btnOk = new QPushButton(QStringLiteral("Ok"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setGeometry(216, 249, 75, 25);
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, &TfrmLogi::btnOkClick);
}

void TfrmLogi::showEvent(QShowEvent* e) {
  FormShow();
  // FormShow runs first so the text is ready when the window appears. The dialog is centred only
  // when a main window exists and is not this dialog itself.
  if (QWidget* main = qyv::mainForm(); main && main != this) move(main->frameGeometry().center() - rect().center());
  QDialog::showEvent(e);
}

void TfrmLogi::FormShow() {
  RLogi->clear();
  const QStringList lines = FLogSource ? FLogSource() : QStringList();
  QTextCursor c(RLogi->document());
  for (int i = 0; i < lines.size(); ++i) {
    const QString& line = lines.at(i);
    QTextCharFormat fmt;
    // "Ошибка" is tested first, so a line that holds both words is red.
    if (line.contains(QStringLiteral("Ошибка"))) fmt.setForeground(QColor(255, 0, 0));
    else if (line.contains(QStringLiteral("Успешно"))) fmt.setForeground(QColor(0, 128, 0));
    else fmt.setForeground(QColor(0, 0, 0));
    // A new block is started only between lines, so the text has no leading empty paragraph.
    if (i > 0) c.insertBlock();
    c.setCharFormat(fmt);
    c.insertText(line, fmt);
  }
  RLogi->moveCursor(QTextCursor::Start);
}
