#pragma once
// The rows the model loads stored values from: the data module's browse
// datasets, or rows a caller builds itself.
#include <QString>

#include "platform/Variant.h"

namespace qyv::fb {
class Dataset;
}

class TDataRows {
 public:
  virtual ~TDataRows() = default;
  virtual int RowCount() const = 0;
  // -1 when the rows have no such column (names compare without case).
  virtual int ColumnIndex(const QString& Name) const = 0;
  virtual qyv::Variant Value(int Row, int Column) const = 0;
};

// The visible records of a browse dataset, read in place.
class TDatasetRows final : public TDataRows {
 public:
  explicit TDatasetRows(qyv::fb::Dataset& DataSet) : ds_(DataSet) {}
  int RowCount() const override;
  int ColumnIndex(const QString& Name) const override;
  qyv::Variant Value(int Row, int Column) const override;

 private:
  qyv::fb::Dataset& ds_;
};
