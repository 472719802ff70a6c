/*
 * Sizes widgets from their texts measured with the widgets' own font metrics. ElidedLabel keeps
 * its full text apart from the shown, elided one and recomputes the elision on each text change
 * and resize.
 */
#include "platform/Sizing.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QToolButton>

namespace qyv {

void setDesignedSize(QToolButton* button, int width, int height) {
  // The caption is drawn inside the button's frame, with a little room.
  const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
  // The text width plus the frame on both sides and 8 px of room; a wider designed width is kept.
  const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 2 * frame + 8;
  button->setFixedSize(qMax(width, needed), height);
}

void setTwoLines(QLabel* label) {
  const QString text = label->text();
  const QFontMetrics fm = label->fontMetrics();
  int width = fm.horizontalAdvance(text);
  // Each blank is tried as the break. A break costs the wider of its two halves, and the cheapest
  // wins, starting from the unbroken text. A caption without blanks therefore keeps its one-line
  // width.
  for (int i = text.indexOf(QLatin1Char(' ')); i >= 0; i = text.indexOf(QLatin1Char(' '), i + 1))
    width = qMin(width, qMax(fm.horizontalAdvance(text.left(i)), fm.horizontalAdvance(text.mid(i + 1))));
  label->setWordWrap(true);
  label->setFixedWidth(width + 2 * label->margin() + 2);
}

void wrapItems(QListWidget* list) {
  list->setWordWrap(true);
  list->setTextElideMode(Qt::ElideNone);
  list->setResizeMode(QListView::Adjust);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void fitTitle(QWidget* window) {
  QFont bold = QApplication::font();
  bold.setBold(true);
  // the icon, three buttons and the bar's margins
  const int room = 6 * QFontMetrics(bold).height() + 24;
  // Only raises the minimum width, never lowers it.
  window->setMinimumWidth(qMax(window->minimumWidth(), QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + room));
}

void ElidedLabel::setFullText(const QString& text) {
  full_ = text;
  refit();
  updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
  const QMargins m = contentsMargins();
  return QSize(fontMetrics().horizontalAdvance(full_) + m.left() + m.right() + 2 * margin() + 4,
               QLabel::sizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(minimumWidth(), QLabel::minimumSizeHint().height()); }

void ElidedLabel::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  refit();
}

void ElidedLabel::refit() {
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width() - 2 * margin());
  if (text() != shown) setText(shown);
  // The tooltip is set only when the text is cut.
  setToolTip(shown == full_ ? QString() : full_);
}

}  // namespace qyv
