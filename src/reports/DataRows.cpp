/*
 * Reads a browse dataset's rows in place for the model's loaders, and shows a closed dataset as
 * having no rows.
 */
#include "reports/DataRows.h"

#include "platform/fb/Dataset.h"

int TDatasetRows::RowCount() const { return ds_.active() ? ds_.recordCount() : 0; }

int TDatasetRows::ColumnIndex(const QString& Name) const {
  for (int i = 0; i < ds_.fieldCount(); ++i)
    if (ds_.fieldDef(i).name.compare(Name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

qyv::Variant TDatasetRows::Value(int Row, int Column) const { return ds_.valueAt(Row, Column); }
