#pragma once
// The catalog lookups of the report model. The program answers them from the
// data module; a test may install a small catalog of its own instead, so the
// model runs with no database and no window.
#include <QList>
#include <QString>

class TReportCatalog {
 public:
  struct TElement {
    qint64 Id = 0;
    QString Code;
  };

  virtual ~TReportCatalog() = default;
  // Empty when the catalog has no such element.
  virtual QString CodeById(const QString& Catalog, qint64 Id) = 0;
  // The data module's answers: -1 when unknown.
  virtual qint64 IdByCode(const QString& Catalog, const QString& Code) = 0;
  // 0 when the year's chart has no such code, -1 for an empty code.
  virtual qint64 AccountIdByCodeAndYear(const QString& Code, int Year) = 0;
  // Every element, in the catalog's order (by code).
  virtual QList<TElement> Elements(const QString& Catalog) = 0;
};

// The installed catalog, else the one over the data module.
TReportCatalog& ReportCatalog();
// Installs a catalog; nullptr goes back to the data module's.
void SetReportCatalog(TReportCatalog* Catalog);
