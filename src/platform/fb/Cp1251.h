#pragma once
// Windows-1251 text as the database connection speaks it: the one table of
// platform/Cp1251.h, under the names the database layer calls.
#include "platform/Cp1251.h"

namespace qyv::fb {

using qyv::fromCp1251;
using qyv::toCp1251;

}  // namespace qyv::fb
