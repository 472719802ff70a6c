#pragma once
// Whether the texts of a shown window fit their widgets.
#include <QStringList>

class QTableView;
class QWidget;

namespace qyvtest {

// The texts of a shown window that do not fit their widgets at each widget's
// own font: labels, buttons, check boxes, group titles and the column titles
// of its tables, as "objectName: text" (none when everything fits). Text width
// is measured against the widget's width after layout, so the check holds
// whatever the machine's default font.
QStringList cutTexts(QWidget* window);
// The texts of the column's cells (the rows the model holds) that do not fit
// the column's width.
QStringList cutCells(QTableView* view, int column);

}  // namespace qyvtest
