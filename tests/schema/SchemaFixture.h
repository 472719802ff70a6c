#pragma once
#include <QString>

namespace schematest {
// One database created from the shipped update folder, shared by the suite;
// empty when the creation failed (the reason in sharedDatabaseError()).
QString sharedDatabase();
QString sharedDatabaseError();
}  // namespace schematest
