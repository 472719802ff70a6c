#pragma once
// Whether the texts of a shown window fit their widgets.
#include <QStringList>

class QListWidget;
class QTableView;
class QWidget;

namespace qyvtest {

// The texts of a shown window that do not fit their widgets at each widget's
// own font: labels, buttons, check boxes, group titles and the column titles
// of its tables, as "objectName: text" (none when everything fits). Text width
// is measured against the widget's width after layout, so the check holds
// whatever the machine's default font.
QStringList cutTexts(QWidget* window);
// Whether the window is too narrow for a title bar to show its caption whole:
// the caption in bold with room for the bar's icon and three buttons.
bool titleCut(const QWidget* window);
// The items of a list that do not fit its width (or their lines, when it
// wraps them, their height).
QStringList cutItems(const QListWidget* list);
// The texts of the column's cells (the rows the model holds) that do not fit
// the column's width.
QStringList cutCells(QTableView* view, int column);

}  // namespace qyvtest
