#pragma once
// Small pieces of the model tests: a catalog in memory, rows built by hand,
// groups, totals and lines, and a compact text of a record list.
#include <QMap>
#include <QPair>
#include <QStringList>

#include <initializer_list>
#include <utility>

#include "QtPrinters.h"
#include "reports/DataRows.h"
#include "reports/FieldEntity.h"
#include "reports/ReportCatalog.h"

namespace modeltest {

// Catalog codes by (catalog, id); accounts by (code, year) with year 0 for any.
class FakeCatalog : public TReportCatalog {
 public:
  FakeCatalog() { SetReportCatalog(this); }
  ~FakeCatalog() override { SetReportCatalog(nullptr); }
  FakeCatalog& add(const QString& catalog, qint64 id, const QString& code) {
    codes[{catalog, id}] = code;
    return *this;
  }
  QString CodeById(const QString& Catalog, qint64 Id) override {
    ++lookups;
    return codes.value({Catalog, Id});
  }
  qint64 IdByCode(const QString& Catalog, const QString& Code) override {
    ++lookups;
    for (auto it = codes.cbegin(); it != codes.cend(); ++it)
      if (it.key().first == Catalog && it.value() == Code) return it.key().second;
    return -1;
  }
  qint64 AccountIdByCodeAndYear(const QString& Code, int Year) override {
    ++lookups;
    if (accountYear != 0 && Year != accountYear) return 0;
    const qint64 id = IdByCode(QStringLiteral("ACCOUNT"), Code);
    return id < 0 ? 0 : id;
  }
  QList<TElement> Elements(const QString& Catalog) override {
    QList<TElement> out;
    for (auto it = codes.cbegin(); it != codes.cend(); ++it)
      if (it.key().first == Catalog) out.append({it.key().second, it.value()});
    std::sort(out.begin(), out.end(), [](const TElement& a, const TElement& b) { return a.Code < b.Code; });
    return out;
  }

  QMap<QPair<QString, qint64>, QString> codes;
  int accountYear = 0;  // not 0: the only year whose chart knows the accounts
  int lookups = 0;
};

// Rows of a dataset built in the test.
class MemoryRows final : public TDataRows {
 public:
  explicit MemoryRows(QStringList columns) : columns_(std::move(columns)) {}
  MemoryRows& row(QList<qyv::Variant> values) {
    rows_.append(std::move(values));
    return *this;
  }
  int RowCount() const override { return rows_.size(); }
  int ColumnIndex(const QString& Name) const override {
    for (int i = 0; i < columns_.size(); ++i)
      if (columns_.at(i).compare(Name, Qt::CaseInsensitive) == 0) return i;
    return -1;
  }
  qyv::Variant Value(int Row, int Column) const override { return rows_.at(Row).value(Column); }

 private:
  QStringList columns_;
  QList<QList<qyv::Variant>> rows_;
};

inline TTotal total(TFieldAttribEnumArray cols, int algorithm = 0, int r1 = 0, int r2 = 0) {
  TTotal t;
  t.Cols = std::move(cols);
  t.Algorithm = algorithm;
  t.BodyR1 = r1;
  t.BodyR2 = r2;
  return t;
}

inline TGrp group(TFieldAttribEnumArray sort, QList<TTotal> totals = {}, bool onTop = false) {
  TGrp g;
  g.SortCols = std::move(sort);
  g.Totals = std::move(totals);
  g.TotalsOnTop = onTop;
  return g;
}

using Values = std::initializer_list<std::pair<TFieldAttribEnum, qyv::Variant>>;

inline TFieldMR record(int groupNumber, Values values) {
  TFieldMR r;
  r[FLD_NUMGROUP] = qyv::Variant(double(groupNumber));
  for (const auto& [a, v] : values) r[a] = v;
  return r;
}

// Appends a data line with its keys and a new number.
inline void addLine(TFieldMRList& list, int groupNumber, Values values) {
  TFieldMR r = record(groupNumber, values);
  list.SetKeys(r);
  r[FLD_NUMSTR] = qyv::Variant(double(list.NewNumStr()));
  list.FFieldMRList.append(r);
}

// One word per record: a data line is the code of its KOSGU (or "-") and
// ":" SUM1; a total line "=" the codes of its key columns (KOSGU, ACCD) and
// ":" SUM1.
inline QString describe(const TFieldMRList& list, TReportCatalog& cat) {
  QStringList words;
  for (const TFieldMR& r : list.FFieldMRList) {
    QString w = TFieldMRList::IsTotal(r) ? QStringLiteral("=") : QString();
    QString code = cat.CodeById(QStringLiteral("KOSGU"), r[FLD_KOSGU].toInt64());
    if (code.isEmpty()) code = cat.CodeById(QStringLiteral("ACCOUNT"), r[FLD_ACCD].toInt64());
    w += code.isEmpty() ? QStringLiteral("-") : code;
    w += QLatin1Char(':') + r[FLD_SUM1].toString();
    words << w;
  }
  return words.join(QLatin1Char(' '));
}

}  // namespace modeltest
