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

// Rows written many to a statement (EXECUTE BLOCK). The engine takes at most
// 64 KB of statement text and of each message.
constexpr int kBlockMessage = 48 * 1024;
constexpr int kBlockText = 56 * 1024;
// The bytes of a text as the database stores it; -1 when it cannot.
int storedLength(const QString& text);
// A text parameter's declared length: a power of two that holds the block's
// longest, so that blocks of like rows share their prepared statement.
int declaredLength(int longest, int cap);
// The room the client's message gives a bound text.
int sentLength(int length);

}  // namespace RD
