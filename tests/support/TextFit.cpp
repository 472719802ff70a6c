/*
 * Measures, with each widget's own font, whether the visible texts of a laid-out window fit the
 * room their widgets have, and collects those that do not. shown() strips mnemonic ampersands
 * before any width is measured, and where() prefixes the widget's object name, or its class name
 * when it has none. cutTexts() walks labels, buttons, group boxes and horizontal table headers;
 * titleCut(), cutItems() and cutCells() check a window caption, list items and one table column.
 * Each check reads the widgets' current geometry, so the window has to be laid out before the call
 * for the widths to mean anything.
 */
#include "TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace qyvtest {

namespace {

// The text as drawn: "&&" is an ampersand, a single "&" marks a mnemonic.
QString shown(QString text) {
  // QChar(1) parks each "&&" so the removal of single ampersands spares it: "Save && &Exit"
  // becomes "Save & Exit".
  text.replace(QLatin1String("&&"), QString(QChar(1)));
  text.remove(QLatin1Char('&'));
  return text.replace(QChar(1), QLatin1Char('&'));
}

QString where(const QWidget* w, const QString& text) {
  return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()) +
         QStringLiteral(": ") + text;
}

// The label's margin lies inside its contents rectangle, so it is taken off all four sides first.
bool labelFits(const QLabel* l) {
  const QString text = shown(l->text());
  const QFontMetrics fm(l->font());
  const int m = l->margin();
  const QRect r = l->contentsRect().adjusted(m, m, -m, -m);
  if (l->wordWrap()) {
    // A word wider than the row cannot be wrapped, so it counts as cut whatever the height; only
    // then is the wrapped height compared.
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
      if (fm.horizontalAdvance(word) > r.width()) return false;
    return fm.boundingRect(r, int(l->alignment()) | Qt::TextWordWrap, text).height() <= r.height();
  }
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (const QString& line : lines)
    if (fm.horizontalAdvance(line) > r.width()) return false;
  // Each line may borrow its leading as slack: at height 16 and leading 2, two lines need 32 px,
  // which 28 px still allows.
  return fm.height() * lines.size() <= r.height() + fm.leading() * lines.size();
}

bool buttonFits(const QAbstractButton* b) {
  // A check or radio box's size hint already includes its indicator, so the whole widget width is
  // compared.
  if (qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b))
    return b->sizeHint().width() <= b->width();
  // The caption is drawn (or elided) inside the button's frame.
  int room = b->width() - 2 * (b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b) + 1);
  if (auto* t = qobject_cast<const QToolButton*>(b)) {
    // An icon-only tool button draws no caption, so nothing can be cut.
    if (t->toolButtonStyle() == Qt::ToolButtonIconOnly) return true;
    // Four pixels are kept as the gap between the icon and the text.
    if (t->toolButtonStyle() == Qt::ToolButtonTextBesideIcon) room -= t->iconSize().width() + 4;
    // A split menu button loses the width of its arrow area as well.
    if (t->popupMode() == QToolButton::MenuButtonPopup)
      room -= t->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, t);
  } else if (!b->icon().isNull()) {
    room -= b->iconSize().width() + 4;
  }
  return QFontMetrics(b->font()).horizontalAdvance(shown(b->text())) <= room;
}

}  // namespace

QStringList cutTexts(QWidget* window) {
  QStringList cut;
  for (QLabel* l : window->findChildren<QLabel*>()) {
    // Rich text is skipped because its drawn width is not that of its source string.
    if (!l->isVisibleTo(window) || l->text().isEmpty() || l->textFormat() == Qt::RichText) continue;
    if (!labelFits(l)) cut << where(l, l->text());
  }
  // This search also finds check boxes, radio buttons and tool buttons, which buttonFits() tells
  // apart.
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(window) || b->text().isEmpty()) continue;
    if (!buttonFits(b)) cut << where(b, b->text());
  }
  for (QGroupBox* g : window->findChildren<QGroupBox*>()) {
    if (!g->isVisibleTo(window) || g->title().isEmpty()) continue;
    // Sixteen pixels are allowed for the group frame around the title.
    if (QFontMetrics(g->font()).horizontalAdvance(shown(g->title())) + 16 > g->width()) cut << where(g, g->title());
  }
  for (QHeaderView* h : window->findChildren<QHeaderView*>()) {
    // Only horizontal headers with a model are checked; row headers are not.
    if (h->orientation() != Qt::Horizontal || !h->isVisibleTo(window) || !h->model()) continue;
    const QFontMetrics fm(h->font());
    const int margins = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    for (int i = 0; i < h->count(); ++i) {
      if (h->isSectionHidden(i)) continue;
      const QString title = h->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
      // Each line of a multi-line title is measured; the first one that is cut reports the title
      // once, under the header's parent (the table view).
      for (const QString& line : title.split(QLatin1Char('\n')))
        if (!line.isEmpty() && fm.horizontalAdvance(line) + margins > h->sectionSize(i)) {
          cut << where(h->parentWidget(), title);
          break;
        }
    }
  }
  return cut;
}

bool titleCut(const QWidget* window) {
  QFont bold = window->font();
  bold.setBold(true);
  const QFontMetrics fm(bold);
  // The icon and three buttons are taken as four font heights: a 200 px caption at height 20 needs
  // a window of at least 280 px.
  return window->width() < fm.horizontalAdvance(window->windowTitle()) + 4 * fm.height();
}

QStringList cutItems(const QListWidget* list) {
  QStringList cut;
  const QFontMetrics fm(list->font());
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    // the item's text margins on either side
    const QRect r = list->visualItemRect(item).adjusted(3, 0, -3, 0);
    const QString text = item->text();
    bool fits = true;
    if (list->wordWrap()) {
      // broken where the text may break (blanks, hyphens); a longer piece
      // makes the text wider than the item
      const QRect needed = fm.boundingRect(r, Qt::TextWordWrap, text);
      fits = needed.width() <= r.width() && needed.height() <= r.height();
    } else {
      fits = fm.horizontalAdvance(text) <= r.width();
    }
    // Items are reported by their text alone, without an object name.
    if (!fits) cut << text;
  }
  return cut;
}

QStringList cutCells(QTableView* view, int column) {
  QStringList cut;
  const QFontMetrics fm(view->font());
  // the item's text margins on either side
  const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
  // The view must have a model; every row of the column is measured, using the display data read
  // as text.
  for (int r = 0; r < view->model()->rowCount(); ++r) {
    const QString text = view->model()->index(r, column).data().toString();
    if (fm.horizontalAdvance(text) + margins > view->columnWidth(column)) cut << text;
  }
  return cut;
}

}  // namespace qyvtest
