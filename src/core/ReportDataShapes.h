#pragma once
// Helpers shared by the report-data methods of the data module.
#include "core/DBManager.h"
#include "core/SqlBuilders.h"

#include <cmath>

namespace RD {

// A period or other date parameter: the day only.
inline qyv::Variant date(double dayNumber) { return qyv::Variant::fromDateNumber(std::floor(dayNumber)); }

inline qyv::Variant stamp(double dayNumber) { return qyv::Variant::fromDateNumber(dayNumber); }

// Builder parameters as bound values (converted by their type codes with the
// data module's value helper).
TSqlParams params(const QList<SqlBuild::Param>& ps);

// The long Russian form of a date: "05" марта 2024 года.
QString longDate(double dayNumber);

}  // namespace RD
