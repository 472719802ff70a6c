/*
 * Keeps the names of the institution types and the table of which types a report offers, fills a
 * combo box from that table, and turns a name back into its type number by its position in the
 * list.
 */
#include "reports/OrgTypes.h"

#include <QComboBox>

#include "core/Utils.h"

const QStringList& OrgTypeNames() {
  static const QStringList names{QStringLiteral("По всем типам"), QStringLiteral("Казенное"),
                                 QStringLiteral("Бюджетное"), QStringLiteral("Автономное")};
  return names;
}

QList<int> OrgTypeItems(int OrgTypeOfInstitution, int ReportSubType) {
  // rows: the institution's type; columns: the report's sub-type 0..3
  static const QList<int> table[4][4] = {
      {{1, 2, 3}, {1}, {2, 3}, {2}},
      {{1}, {1}, {}, {}},
      {{2}, {}, {2}, {2}},
      {{3}, {}, {3}, {3}},
  };
  // Any number outside 0..3 gives an empty list, and FillOrgTypes then leaves the box empty.
  if (OrgTypeOfInstitution < 0 || OrgTypeOfInstitution > 3 || ReportSubType < 0 || ReportSubType > 3) return {};
  // Example: institution 0 with sub-type 0 gives {1, 2, 3} and then 0 last, four items;
  // institution 1 with sub-type 2 gives none.
  QList<int> items = table[OrgTypeOfInstitution][ReportSubType];
  // A single type is offered alone, without "По всем типам".
  if (items.size() >= 2) items << 0;
  return items;
}

void FillOrgTypes(QComboBox& Box, int OrgTypeOfInstitution, int ReportSubType) {
  Box.clear();
  for (int t : OrgTypeItems(OrgTypeOfInstitution, ReportSubType)) Box.addItem(OrgTypeNames().at(t));
}

int OrgTypeOfName(const QString& Name) { return FindStrInArray(OrgTypeNames(), Name); }
