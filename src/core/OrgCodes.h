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

// ---- which institutions count as subordinates
// The one rule, asked by every consolidation statement, the breakdown, the
// consolidated table, the import and the pickers: an institution counts as
// a subordinate of a body when its code begins with the body's digits before
// the body's first unused group among groups 2 to 4, and is not the body's
// own code. A body of the lowest level (all four groups used) has none.
// The C++ and the SQL forms below say the same and live together here;
// tests/total/SubordinateRuleTest.cpp holds every user to them.

// All four groups used: the lowest level, which has no subordinates.
bool OrganizationIsLowest(const QString& code);

// code counts as a subordinate of body, at any level below it.
bool OrganizationIsSubordinate(const QString& code, const QString& body);

// LIKE pattern of the institution with its subordinates. A lowest-level
// institution has none, so its pattern is its own code (never "%", which
// would match every institution).
QString OrganizationMask(const QString& code);

// OrganizationMask as SQL over a code column: NULL, matching nobody, for a
// code of the lowest level.
QString OrganizationMaskSql(const QString& column);

// SQL condition on a code column: the institution is not of the lowest
// level, so it may have subordinates.
QString OrganizationNotLowestSql(const QString& column);

// SQL condition on ORGCODE that selects the direct subordinates of the body
// with this code (with selfInclude also the body itself); the pickers' lists.
// A lowest-level code, which has none, selects itself: a leaf's list holds
// the leaf. A code that is not sixteen digits, or has no used group, gives
// "(1<>1)".
QString OrganizationsWhereLevel(const QString& parentOrgCode, bool selfInclude);
