#pragma once
// The data grid of the list windows: a table view over a browse data source
// whose columns are named by field, with titles, widths, hidden columns, an
// optional filter row under the titles and the command keys of the lists.
// The grid's current row is the dataset's current record, both ways. A
// carriage return in a text breaks its line.
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>

#include <functional>

#include "platform/Variant.h"
#include "platform/fb/Dataset.h"

class QLineEdit;

struct TGridColumn {
  QString FieldName;
  QString Title;
  int Width = 64;
  bool Visible = true;
  // 0: numbers right, everything else left.
  Qt::Alignment Alignment = {};
  // The column has a cell in the filter row.
  bool Filter = true;
  // At least as wide as that many digits in the grid's font (a code column).
  int MinDigits = 0;
  // Display text of a value; empty: the value's own text.
  std::function<QString(const qyv::Variant&)> Format;
  // Display text from the whole record (row: the visible record, from 0);
  // when set it takes the place of Format.
  std::function<QString(const qyv::fb::Dataset& ds, int row, const qyv::Variant& value)> RowFormat;
};

inline TGridColumn GridColumn(const QString& field, const QString& title, int width, bool visible = true) {
  TGridColumn c;
  c.FieldName = field;
  c.Title = title;
  c.Width = width;
  c.Visible = visible;
  return c;
}

// The column made at least as wide as that many digits (a code column).
inline TGridColumn WithMinDigits(TGridColumn c, int digits) {
  c.MinDigits = digits;
  return c;
}

class TDataGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TDataGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  void setSource(qyv::fb::DataSource* source);
  void setColumns(const QList<TGridColumn>& columns);
  qyv::fb::DataSource* source() const { return src_; }
  qyv::fb::Dataset* dataSet() const { return src_ ? src_->dataSet() : nullptr; }
  const QList<TGridColumn>& columns() const { return columns_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  void reload();

 private:
  QPointer<qyv::fb::DataSource> src_;
  QList<TGridColumn> columns_;
  QList<int> index_;  // dataset column of each grid column, -1 when absent
  int rows_ = 0;
};

// Column titles with the filter row below them.
class TDataGridHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit TDataGridHeader(QWidget* parent);
  void setFilterVisible(bool on);
  bool filterVisible() const { return filterVisible_; }
  QLineEdit* filterEdit(int section) const;
  void rebuildFilters(const QList<TGridColumn>& columns);
  void placeFilters();
  // The width the title of a section needs, margins included.
  int titleWidth(int section) const { return sectionSizeFromContents(section).width(); }
  QSize sizeHint() const override;

 signals:
  void filterConfirmed();

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  bool eventFilter(QObject* o, QEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  int filterHeight() const;
  QList<QLineEdit*> edits_;
  bool filterVisible_ = false;
};

class TDataGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TDataGrid(QWidget* parent = nullptr);

  void SetColumns(const QList<TGridColumn>& columns);
  const QList<TGridColumn>& Columns() const { return model_->columns(); }
  void SetDataSource(qyv::fb::DataSource* source);
  qyv::fb::DataSource* DataSource() const { return model_->source(); }
  qyv::fb::Dataset* DataSet() const { return model_->dataSet(); }
  bool IsEmpty() const;

  // The column the user works in (index into Columns()); at first the first
  // visible one.
  int SelectedIndex() const { return column_; }
  void SetSelectedIndex(int column);
  void SetSelectedField(const QString& fieldName);
  // The dataset's field of the selected column (invalid when the dataset lacks it).
  qyv::fb::Field SelectedField() const;
  int ColumnOf(const QString& fieldName) const;
  void SetColumnVisible(const QString& fieldName, bool visible);
  void SetColumnTitle(const QString& fieldName, const QString& title);
  void SetColumnWidth(const QString& fieldName, int width);

  // Row height in pixels; 0 brings back the default.
  void SetRowHeight(int height);
  // Columns share the width of the grid in proportion to their widths.
  void SetAutoFitColumns(bool on);
  // The column of that field takes what the others leave of the grid's
  // width (never less than its own width).
  void SetStretchField(const QString& fieldName);
  // The first n visible columns stay in place when the grid scrolls sideways.
  void SetFrozenColumns(int n);

  // Enter, Insert and Delete with no Shift, Ctrl or Alt go to the handler;
  // a key it takes (returns true) is consumed.
  std::function<bool(int key)> OnCommandKey;

  // The filter row.
  void SetFilterRowVisible(bool on);
  bool FilterRowVisible() const { return header_->filterVisible(); }
  QString FilterValue(int column) const;
  void SetFilterValue(int column, const QString& value);
  void ClearFilterValues();

 signals:
  // Enter in a cell of the filter row.
  void FilterConfirmed();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void syncFromDataSet();
  void applyLayout();
  void fitColumns();
  // The column's width: the one given, widened where its title or its
  // digits would not fit at the grid's fonts.
  int neededWidth(int column) const;
  int firstVisible() const;
  void updateFrozen();

  TDataGridModel* model_;
  TDataGridHeader* header_;
  QTableView* frozen_ = nullptr;
  int frozenCount_ = 0;
  int column_ = 0;
  int defaultRowHeight_ = 0;
  bool syncing_ = false;
  bool autoFit_ = false;
  QString stretchField_;
};
