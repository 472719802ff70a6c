#include "platform/DateEditEh.h"

#include <QTimer>

#include "platform/Variant.h"

namespace qyv {

namespace {

// The separator of the program's short date form ("dd.MM.yyyy").
QString maskText() {
  const QChar sep = formatSettings().dateSeparator;
  return QStringLiteral("99") + sep + QStringLiteral("99") + sep + QStringLiteral("9999; ");
}

QString digitsOf(const QString& text) {
  QString d;
  for (QChar c : text)
    if (c.isDigit()) d += c;
  return d;
}

}  // namespace

TDateEditEh::TDateEditEh(QWidget* parent) : QLineEdit(parent) {
  setInputMask(maskText());
  clearDate();
}

QDate TDateEditEh::date() const {
  const QDate d = QDate::fromString(text(), formatSettings().shortDateFormat);
  return d.isValid() ? d : QDate();
}

void TDateEditEh::setDate(const QDate& Date) {
  setText(Date.isValid() ? Date.toString(formatSettings().shortDateFormat) : QString());
}

bool TDateEditEh::isEmpty() const { return digitsOf(text()).isEmpty(); }

void TDateEditEh::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  // after the click that brought the focus has placed the caret
  QTimer::singleShot(0, this, [this] { selectAll(); });
}

}  // namespace qyv
