/*
 * Presents the active dataset of a DataSource as a Qt table. Row and column counts are cached at
 * each reset, and cells and headers are read from the dataset on demand. The source's dataChanged
 * resets the whole model. Its currentChanged becomes currentRowChanged with a zero-based row.
 */
#include "platform/fb/DatasetModel.h"

namespace qyv::fb {

DatasetModel::DatasetModel(DataSource* source, QObject* parent) : QAbstractTableModel(parent) { setDataSource(source); }

void DatasetModel::setDataSource(DataSource* source) {
  // Every connection from the old source is dropped, so its later signals no longer reset this
  // model.
  if (src_) disconnect(src_, nullptr, this, nullptr);
  src_ = source;
  if (src_) {
    connect(src_, &DataSource::dataChanged, this, &DatasetModel::reset);
    connect(src_, &DataSource::currentChanged, this, [this] { emit currentRowChanged(currentRow()); });
  }
  // This also runs for a null source, so the counts fall to zero and views clear.
  reset();
}

void DatasetModel::reset() {
  beginResetModel();
  const Dataset* ds = src_ ? src_->dataSet() : nullptr;
  rows_ = ds && ds->active() ? ds->recordCount() : 0;
  cols_ = ds && ds->active() ? ds->fieldCount() : 0;
  endResetModel();
  // It is sent after endResetModel, so listeners get the row within the new contents.
  emit currentRowChanged(currentRow());
}

int DatasetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int DatasetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
  const Dataset* ds = src_ ? src_->dataSet() : nullptr;
  // Bounds are checked against the cached counts, so a dataset that changed before the next reset
  // is never read beyond what the view was told.
  if (!ds || !index.isValid() || index.row() >= rows_ || index.column() >= cols_) return {};
  const Variant v = ds->valueAt(index.row(), index.column());
  switch (role) {
    case Qt::DisplayRole: return v.toString();
    case Qt::EditRole:
      switch (v.kind()) {
        case Variant::Kind::Int32:
        case Variant::Kind::Int64: return v.toInt64();
        case Variant::Kind::Double: return v.toDouble();
        case Variant::Kind::Date: return v.toDateTime();
        case Variant::Kind::Text: return v.toString();
        default: return {};
      }
    case Qt::TextAlignmentRole: {
      // Alignment follows the field's declared kind, not the cell's value, so a null cell in a
      // numeric column still aligns right.
      const Variant::Kind k = ds->fieldDef(index.column()).kind;
      const bool num = k == Variant::Kind::Int32 || k == Variant::Kind::Int64 || k == Variant::Kind::Double;
      return QVariant::fromValue(Qt::Alignment((num ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    default: return {};
  }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const Dataset* ds = src_ ? src_->dataSet() : nullptr;
  if (role != Qt::DisplayRole || !ds) return {};
  if (orientation == Qt::Horizontal) return section < cols_ ? ds->fieldDef(section).name : QVariant();
  // Vertical headers count from 1: section 0 shows 1.
  return section + 1;
}

int DatasetModel::currentRow() const {
  const Dataset* ds = src_ ? src_->dataSet() : nullptr;
  // recNo counts from 1, so record 1 is row 0; an empty or inactive dataset gives -1.
  return ds && ds->active() && rows_ > 0 ? ds->recNo() - 1 : -1;
}

}  // namespace qyv::fb
