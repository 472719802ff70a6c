#pragma once
// Prints a data grid page by page: its visible columns at their widths
// (pixels of a 96 ppi screen, narrowed together when they are wider than
// the page), the titles above the rows on every page, each row as high as
// its wrapped texts, and a text at the top left of every page.
#include <QObject>
#include <QString>

class QPagedPaintDevice;
class TDataGrid;

class TDataGridPrinter : public QObject {
  Q_OBJECT
 public:
  explicit TDataGridPrinter(QObject* parent = nullptr) : QObject(parent) {}

  TDataGrid* DBGrid = nullptr;
  QString PageHeaderLeftText;
  // The titles take at least this many lines.
  int TitleLines = 2;

  // The grid's rows as its model shows them, from the device's printable
  // corner; false when the device cannot be painted on.
  bool Print(QPagedPaintDevice& device);
  int PageCount() const { return pages_; }

 private:
  int pages_ = 0;
};
