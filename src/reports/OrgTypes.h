#pragma once
// The institution types a report window offers: the entry and the
// consolidation window fill their type selector from the same table.
#include <QList>
#include <QStringList>

class QComboBox;

// By type number: 0 "По всем типам", 1 "Казенное", 2 "Бюджетное", 3 "Автономное".
const QStringList& OrgTypeNames();
// The type numbers offered to an institution of type OrgTypeOfInstitution
// for a report of the sub-type (the report's CATELSUBTYPE), in order; when
// two or more, 0 ("По всем типам") last.
QList<int> OrgTypeItems(int OrgTypeOfInstitution, int ReportSubType);
// The selector emptied and filled with the names of OrgTypeItems.
void FillOrgTypes(QComboBox& Box, int OrgTypeOfInstitution, int ReportSubType);
// The type number of a name (its position in OrgTypeNames); -1 when none.
int OrgTypeOfName(const QString& Name);
