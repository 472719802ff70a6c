#pragma once
// A table model over a data source, so Qt grids show the fetched records.
#include <QAbstractTableModel>
#include <QPointer>

#include "platform/fb/Dataset.h"

namespace qyv::fb {

class DatasetModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit DatasetModel(DataSource* source = nullptr, QObject* parent = nullptr);
  void setDataSource(DataSource* source);
  DataSource* dataSource() const { return src_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  // Display: the field's text; Edit: the value as a QVariant; numbers align right.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // The dataset's current record as a model row (-1 when none).
  int currentRow() const;

 signals:
  void currentRowChanged(int row);

 private:
  void reset();
  QPointer<DataSource> src_;
  int rows_ = 0, cols_ = 0;
};

}  // namespace qyv::fb
