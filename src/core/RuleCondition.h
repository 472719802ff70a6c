#pragma once
// The condition of a stored rule that counts multi-row lines ("$count"):
// text from the rule tables that becomes part of a query. Before it is run
// it must be an expression over the lines' own columns and nothing else, so
// that a damaged or hostile rule can never change the database (sequences
// and context variables are outside any transaction's read-only mode).
#include <QString>

#include <functional>

#include "core/SqlBuilders.h"

// Whether the table (a catalog, or FORMDATAMR) has that column.
using TCatalogHasColumn = std::function<bool(const QString& Table, const QString& Column)>;

// Why the condition may not run ("" when it may). Allowed: literals, the
// attribute names of the report's columns (FLD_SUM1), the columns of the
// lines' table FORMDATAMR by their own names (NUM_STR), a catalog attribute
// with a column of its catalog (FLD_KOSGU.CATELCODE), comparisons and
// arithmetic, AND / OR / NOT, IS NULL, LIKE, IN, BETWEEN, STARTING WITH,
// CONTAINING, CASE, and the functions SUBSTRING, UPPER, LOWER, TRIM,
// COALESCE, CAST, EXTRACT, CHAR_LENGTH and POSITION. Anything else (a
// sub-select, another function or procedure, GEN_ID, NEXT VALUE FOR, the
// context functions, a parameter, a quoted name, a statement separator, a
// comment, or parentheses that do not pair) is refused.
QString CountConditionRefusal(const QString& Cond, const SqlBuild::Cols& Cols, const TCatalogHasColumn& HasColumn);

// "недопустимое условие" with the condition and the reason, as a check
// result and the data module report it.
QString RefusedConditionText(const QString& Cond, const QString& Reason);
