#pragma once
// A statement for commands and lookups: named parameters, typed values, the
// first row of its output readable right after execution.
#include <QString>
#include <QStringList>

#include <list>
#include <memory>
#include <vector>

#include "platform/Variant.h"
#include "platform/fb/Database.h"
#include "platform/fb/ParamParser.h"

namespace qyv::fb {

namespace detail {
class Prepared;
}

enum class StatementType { Unknown = 0, Select = 1, Insert = 2, Update = 3, Delete = 4, Ddl = 5, ExecProcedure = 8, SelectForUpdate = 12 };

class Query : public DatabaseClient {
 public:
  explicit Query(const QString& componentName = QString(), Database* db = nullptr, Transaction* tra = nullptr);
  ~Query() override;
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  const QString& name() const { return name_; }
  void setDatabase(Database* db);
  Database* database() const { return db_; }
  void setTransaction(Transaction* t) { tra_ = t; }
  Transaction* transaction() const { return tra_; }

  // A new text closes the statement and forgets the parameter values; the
  // same text again keeps the prepared statement.
  void setSql(const QString& sql);
  const QString& sql() const { return sql_; }
  const QStringList& paramNames() const { return parsed_.names; }
  bool hasParam(const QString& name) const;
  // Sets every use of the name (any case); an unknown name is an error.
  // An empty or null value binds NULL; parameters never set are NULL.
  void setParam(const QString& name, const Variant& value);
  void clearParams();

  // Runs the statement in its transaction, which must be active. A SELECT
  // opens a cursor on its first row; EXECUTE PROCEDURE reads its one row.
  void execQuery();
  // Runs an already-parsed text without named parameters (script runner).
  void execDirect(const QString& sql);
  StatementType statementType() const;
  // While set, only a single SELECT runs; anything else fails before it runs.
  void setSelectOnly(bool on) { selectOnly_ = on; }
  qint64 rowsAffected() const;

  // Output of the current row. When a SELECT found no row (or past the last
  // row) every field reads as the zero of its type: 0, 0.0, "" or day 0.
  bool eof() const { return eof_; }
  bool next();
  void close();
  int fieldCount() const;
  QString fieldName(int i) const;
  int fieldIndex(const QString& name) const;  // -1 when absent
  Variant field(int i) const;
  Variant fieldByName(const QString& name) const;  // unknown name: error

  void databaseClosing(int phase) override;

 private:
  detail::Prepared* prepare(const QString& parsedSql);
  void run();
  void runDirect(const QString& sql);
  void runPrepared();
  void requireReady() const;

  QString name_;
  Database* db_ = nullptr;
  Transaction* tra_ = nullptr;
  QString sql_;
  ParsedSql parsed_;
  std::vector<Variant> values_;  // one per distinct name
  // Prepared statements by parsed text, most recent first.
  std::list<std::pair<QString, std::unique_ptr<detail::Prepared>>> cache_;
  std::unique_ptr<detail::Prepared> direct_;
  detail::Prepared* cur_ = nullptr;
  unsigned cacheGeneration_ = 0;
  bool eof_ = true;
  bool hasRow_ = false;
  bool selectOnly_ = false;
};

}  // namespace qyv::fb
