#include "platform/Sizing.h"

#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace qyv {

void setDesignedSize(QToolButton* button, int width, int height) {
  // The caption is drawn inside the button's frame, with a little room.
  const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
  const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 2 * frame + 8;
  button->setFixedSize(qMax(width, needed), height);
}

void setTwoLines(QLabel* label) {
  const QString text = label->text();
  const QFontMetrics fm = label->fontMetrics();
  int width = fm.horizontalAdvance(text);
  for (int i = text.indexOf(QLatin1Char(' ')); i >= 0; i = text.indexOf(QLatin1Char(' '), i + 1))
    width = qMin(width, qMax(fm.horizontalAdvance(text.left(i)), fm.horizontalAdvance(text.mid(i + 1))));
  label->setWordWrap(true);
  label->setFixedWidth(width + 2 * label->margin() + 2);
}

}  // namespace qyv
