#pragma once
// The hierarchy written into an institution code: sixteen digits read as four
// groups of four, "0000" marking a group that is not used. The top body fills
// group 1 only; each level down fills the next group.
#include <QString>

// 4 for the top (digits 5-8 unused) down to 1 for the lowest level.
int OrganizationLevel(const QString& code);

// Code of the superior body; sixteen zeros for a top body and for a code
// whose first or second group is unused.
QString OrganizationHigherCode(const QString& code);

// LIKE pattern of the institution with its subordinates. A lowest-level
// institution has none, so its pattern is its own code (never "%", which
// would match every institution).
QString OrganizationMask(const QString& code);

// SQL condition on ORGCODE that selects the direct subordinates of the body
// with this code (with selfInclude also the body itself). A code that is not
// sixteen digits, or has no used group, gives "(1<>1)".
QString OrganizationsWhereLevel(const QString& parentOrgCode, bool selfInclude);
