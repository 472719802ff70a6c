/*
 * Helpers for the database tests. createDatabase makes a new database file, runs an optional
 * schema script on it, closes it and returns its path. exec and scalar each open a transaction of
 * their own on a given connection, run one statement and commit, and scalar also returns the first
 * column of the result as text.
 */
#include "DbFixture.h"

#include "TestSupport.h"
#include "platform/fb/ScriptRunner.h"

namespace dbtest {

QString createDatabase(const QString& name, const QString& script) {
  const QString path = qyvtest::freshDir(name) + QLatin1Char('/') + name + QStringLiteral(".fdb");
  qyv::fb::Database db;
  db.setDatabaseName(path);
  db.createDatabase();
  // With an empty script the new database is closed without running anything.
  if (!script.isEmpty()) {
    qyv::fb::Transaction tra(QString(), &db);
    qyv::fb::ScriptRunner run(QString(), &db, &tra);
    run.setScriptText(script);
    run.execute();
  }
  db.close();
  return path;
}

void exec(qyv::fb::Database& db, const QString& sql) {
  qyv::fb::Transaction tra(QString(), &db);
  qyv::fb::Query q(QString(), &db, &tra);
  tra.start();
  q.setSql(sql);
  q.execQuery();
  tra.commit();
}

QString scalar(qyv::fb::Database& db, const QString& sql) {
  qyv::fb::Transaction tra(QString(), &db, true);
  qyv::fb::Query q(QString(), &db, &tra);
  tra.start();
  q.setSql(sql);
  q.execQuery();
  // The value is read before the query is closed and the transaction committed.
  const QString s = q.field(0).toString();
  q.close();
  tra.commit();
  return s;
}

}  // namespace dbtest
