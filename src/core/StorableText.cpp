/*
 * Checks typed text against Windows-1251 before it is saved. UnstorableTextRefusal turns the first
 * unfit character into a refusal. CheckStorableText goes through a window's line edits, then its
 * plain-text boxes, and stops at the first refusal it finds.
 */
#include "core/StorableText.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "core/Utils.h"
#include "platform/Cp1251.h"

QString UnstorableTextRefusal(const QString& Text) {
  const QString bad = qyv::firstNonCp1251(Text);
  return bad.isEmpty() ? QString() : qyv::unstorableCharText(bad);
}

bool CheckStorableText(QWidget* Window) {
  // An editable combo box's text is its line edit's.
  for (QLineEdit* e : Window->findChildren<QLineEdit*>()) {
    if (e->echoMode() != QLineEdit::Normal) continue;
    const QString bad = qyv::firstNonCp1251(e->text());
    if (bad.isEmpty()) continue;
    TUtils::ErrorDialog(qyv::unstorableCharText(bad), QStringLiteral("Ошибка"));
    e->setFocus(Qt::OtherFocusReason);
    // Selects the first occurrence of the refused character, which may be two UTF-16 units long,
    // so the user sees what must go.
    e->setSelection(int(e->text().indexOf(bad)), int(bad.size()));
    return false;
  }
  for (QPlainTextEdit* e : Window->findChildren<QPlainTextEdit*>()) {
    if (e->isReadOnly()) continue;
    const QString refusal = UnstorableTextRefusal(e->toPlainText());
    if (refusal.isEmpty()) continue;
    TUtils::ErrorDialog(refusal, QStringLiteral("Ошибка"));
    e->setFocus(Qt::OtherFocusReason);
    return false;
  }
  return true;
}
