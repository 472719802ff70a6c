#pragma once
// The suite's database: a copy of a template built once by our update
// scripts (cached in the build tree by the scripts' content), opened in dmDB.
#include <QString>

#include "core/DBManager.h"

namespace catalogtest {
// Creates dmDB on a fresh copy of the template.
bool OpenSuiteDatabase();
void CloseSuiteDatabase();
QString LastSetupError();
}  // namespace catalogtest
