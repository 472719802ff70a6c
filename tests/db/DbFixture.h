#pragma once
// A database of the suite: created once in the process's temp area.
#include <QString>

#include <gtest/gtest.h>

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

// A suite whose cases share one database, opened afresh for each case.
// Suite::kName names the file and Suite::schema() gives its script.
template <class Suite>
class SuiteDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { path_ = createDatabase(QString::fromLatin1(Suite::kName), Suite::schema()); }
  void SetUp() override {
    db.setDatabaseName(path_);
    db.open();
  }
  static inline QString path_;
  qyv::fb::Database db;
};

}  // namespace dbtest
