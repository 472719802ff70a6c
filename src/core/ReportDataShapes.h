#pragma once
// Helpers shared by the report-data methods of the data module.
#include "core/DBManager.h"
#include "core/SqlBuilders.h"

#include <cmath>

namespace RD {

// A period or other date parameter: the day only.
inline qyv::Variant date(double dayNumber) { return qyv::Variant::fromDateNumber(std::floor(dayNumber)); }

inline qyv::Variant stamp(double dayNumber) { return qyv::Variant::fromDateNumber(dayNumber); }

// Builder parameters as bound values (converted by their type codes).
TSqlParams params(const QList<SqlBuild::Param>& ps);

// A result column by type code into Value: NULL reads as 0 or ""; a code
// without a value type leaves Value as it was.
void readField(const qyv::Variant& column, quint16 typeCode, qyv::Variant& value);

// The long Russian form of a date: "05" марта 2024 года.
QString longDate(double dayNumber);

}  // namespace RD
