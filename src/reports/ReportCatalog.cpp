/*
 * Supplies the report model's default catalog, which forwards each lookup to the data module dmDB
 * and returns empty or -1 when there is no module. SetReportCatalog installs a replacement, which
 * ReportCatalog() returns instead until nullptr is set again.
 */
#include "reports/ReportCatalog.h"

#include "core/DBManager.h"

namespace {

class TDataModuleCatalog final : public TReportCatalog {
 public:
  QString CodeById(const QString& Catalog, qint64 Id) override {
    return dmDB ? dmDB->Catalog_GetCodeById(Catalog, Id) : QString();
  }
  // Without a data module every lookup gives the not-found answer: an empty code or -1.
  qint64 IdByCode(const QString& Catalog, const QString& Code) override {
    return dmDB ? dmDB->Catalog_GetIdByCode(Catalog, Code) : -1;
  }
  qint64 AccountIdByCodeAndYear(const QString& Code, int Year) override {
    return dmDB ? dmDB->Account_GetIdByCodeAndYear(Code, Year) : -1;
  }
  // Read through the command statement, not a browse pair: the caller may
  // still be reading the dataset of a linked pair.
  QList<TElement> Elements(const QString& Catalog) override {
    QList<TElement> out;
    if (!dmDB) return out;
    // The catalog name is upper-cased and made part of the SELECT, and rows come back in code
    // order.
    dmDB->ExecCommandRead(
        qyv::Variant(0),
        QStringLiteral("SELECT ID, CATELCODE FROM ") + Catalog.toUpper() + QStringLiteral(" ORDER BY CATELCODE"), {},
        [&out](qyv::fb::Query& q) {
          // Every row becomes an element with its id and code.
          for (; !q.eof(); q.next()) out.append({q.field(0).toInt64(), q.field(1).toString()});
          return qyv::Variant(1);
        });
    return out;
  }
};

TReportCatalog* gInstalled = nullptr;

}  // namespace

TReportCatalog& ReportCatalog() {
  // Created on the first call and then kept for the whole run.
  static TDataModuleCatalog dataModule;
  return gInstalled ? *gInstalled : dataModule;
}

void SetReportCatalog(TReportCatalog* Catalog) { gInstalled = Catalog; }
