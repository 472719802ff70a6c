#pragma once
// A database of the suite: created once in the process's temp area.
#include <QString>

#include "platform/fb/Database.h"
#include "platform/fb/Query.h"

namespace dbtest {

// Creates (WIN1251, dialect 3) a new database file named name.fdb in a fresh
// folder, runs the script on it when given, and returns its path.
QString createDatabase(const QString& name, const QString& script = QString());

// Runs one statement in its own transaction on db.
void exec(qyv::fb::Database& db, const QString& sql);

// First column of the first row of a SELECT as text.
QString scalar(qyv::fb::Database& db, const QString& sql);

}  // namespace dbtest
