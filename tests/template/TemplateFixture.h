#pragma once
// Pieces of the template tests: the fixture templates (written at build time
// by make_templates.py), a model with its two grids and a reader as a
// controller holds them, and compact texts of what a load made.
#include <QString>
#include <QStringList>

#include "ModelFixture.h"
#include "platform/grid/AdvStringGrid.h"
#include "reports/FieldEntity.h"
#include "reports/TemplateReader.h"

namespace tpltest {

inline QString fixture(const QString& name) { return QStringLiteral(QYV_TEMPLATE_FIXTURES "/") + name; }

// The report a controller has open: its model, grid, shadow grid and reader.
struct Report {
  explicit Report(bool consolidation = false) : reader(consolidation) { model.Activate(); }
  bool load(const QString& file, int sheetIndex = 0) {
    reader.FSheetIndex = sheetIndex;
    return reader.LoadTemplateFile(fixture(file), grid, shadow, model.FieldList, model.RepHeader);
  }
  TReportModel model;
  qyv::TAdvStringGrid grid, shadow;
  TTemplateReader reader;
};

inline QString names(const TFieldAttribEnumArray& cols) {
  QStringList s;
  for (TFieldAttribEnum a : cols) s << (IsValidAttrib(a) ? QString(FieldAttribName(a)) : QStringLiteral("?"));
  return s.join(QLatin1Char(','));
}

// "CODE@col,row" per field, in list order.
inline QString cells(const QList<TField>& list) {
  QStringList s;
  for (const TField& f : list) s << QStringLiteral("%1@%2,%3").arg(f.Code).arg(f.Col).arg(f.Row);
  return s.join(QLatin1Char(' '));
}

}  // namespace tpltest
