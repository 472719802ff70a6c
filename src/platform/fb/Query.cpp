/*
 * Runs one statement at a time on a Database and Transaction. setSql parses the named parameters
 * and setParam fills one value per distinct name. execQuery prepares the parsed text, binds the
 * values in placeholder order and runs it, so the first output row is loaded before it returns.
 * Prepared statements are reused through a small most-recently-used cache; execDirect instead uses
 * direct_, a single statement that is never cached. cur_ points into one of the two, and every
 * path that discards them clears cur_ first. As a DatabaseClient, it drops all prepared statements
 * when the database closes in phase 0.
 */
#include "platform/fb/Query.h"

#include "platform/fb/FbInternal.h"

namespace qyv::fb {

using namespace detail;

namespace {
// The cache holds at most this many prepared texts; adding a 33rd destroys the least recently used
// one.
constexpr size_t kCacheSize = 32;
}

Query::Query(const QString& componentName, Database* db, Transaction* tra) : name_(componentName), tra_(tra) {
  setDatabase(db);
}

Query::~Query() {
  // cur_ is cleared before the cache and direct_ are destroyed, because it points into them. The
  // query leaves the database's client list last.
  cur_ = nullptr;
  cache_.clear();
  direct_.reset();
  if (db_) db_->removeClient(this);
}

void Query::setDatabase(Database* db) {
  if (db_ == db) return;
  close();
  cur_ = nullptr;
  cache_.clear();
  direct_.reset();
  if (db_) db_->removeClient(this);
  db_ = db;
  if (db_) db_->addClient(this);
}

void Query::setSql(const QString& sql) {
  // When the same non-empty text is set again, parsed_ and cur_ are kept so the prepared statement
  // can be reused; only the cursor is closed and the values go back to NULL.
  if (sql == sql_ && !sql_.isEmpty()) {
    close();
    clearParams();
    return;
  }
  close();
  cur_ = nullptr;
  sql_ = sql;
  parsed_ = parseNamedParams(sql);
  values_.assign(parsed_.names.size(), Variant());
}

bool Query::hasParam(const QString& name) const { return parsed_.indexOf(name.toUpper()) >= 0; }

void Query::setParam(const QString& name, const Variant& value) {
  const int k = parsed_.indexOf(name.toUpper());
  if (k < 0) throw Error(QStringLiteral("Параметр %1 не найден").arg(name));
  values_[k] = value;
}

void Query::clearParams() { values_.assign(parsed_.names.size(), Variant()); }

void Query::requireReady() const {
  if (!db_ || !db_->connected()) throw Error(QStringLiteral("Нет соединения с базой данных"));
  if (!tra_ || !tra_->active()) throw Error(QStringLiteral("Транзакция не активна"));
}

Prepared* Query::prepare(const QString& parsedSql) {
  // If the database's DDL generation differs from the one the cache was filled under, every cached
  // statement is discarded, since they were prepared before that change.
  if (cacheGeneration_ != db_->ddlGeneration()) {
    cache_.clear();
    cacheGeneration_ = db_->ddlGeneration();
  }
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->first == parsedSql) {
      // splice moves a hit to the front by relinking its node, with no copy, so the list stays
      // ordered from most to least recently used.
      cache_.splice(cache_.begin(), cache_, it);
      return cache_.front().second.get();
    }
  }
  auto p = std::make_unique<Prepared>(db_->handle(), tra_->handle(), parsedSql);
  cache_.emplace_front(parsedSql, std::move(p));
  // The back entry is the least recently used one. It is never cur_ here, because run clears cur_
  // and the new statement is at the front.
  if (cache_.size() > kCacheSize) cache_.pop_back();
  return cache_.front().second.get();
}

void Query::runPrepared() {
  eof_ = true;
  hasRow_ = false;
  cur_->run(tra_->handle());
  if (cur_->isSelect()) {
    hasRow_ = cur_->fetch();
    eof_ = !hasRow_;
  } else {
    // A statement that is not a select but has output columns (EXECUTE PROCEDURE) already has its
    // one row in the row buffer after run, so that row counts as current. A statement without
    // columns has no row.
    hasRow_ = !cur_->columns().empty();
    eof_ = !hasRow_;
  }
}

void Query::execQuery() {
  requireReady();
  onConnection(db_, [this] { run(); });
}

void Query::run() {
  close();
  cur_ = nullptr;
  if (sql_.trimmed().isEmpty()) throw Error(QStringLiteral("Пустой текст запроса"));
  cur_ = prepare(parsed_.sql);
  // The select-only check runs after prepare, so the server's statement type can be consulted, but
  // before bind and run, so a rejected statement never executes.
  if (selectOnly_) requireSelect(parsed_.sql, cur_);
  // vals has one entry per "?" of the parsed text, and a source "?" (-1) stays nullptr, which
  // binds NULL. For example, ":A + ? + :A" gives positions {0,-1,0} and vals {&values_[0],
  // nullptr, &values_[0]}.
  std::vector<const Variant*> vals(parsed_.positions.size(), nullptr);
  for (size_t i = 0; i < parsed_.positions.size(); ++i)
    if (parsed_.positions[i] >= 0) vals[i] = &values_[parsed_.positions[i]];
  cur_->bind(tra_->handle(), vals);
  runPrepared();
  if (cur_->type() == isc_info_sql_stmt_ddl) db_->noteDdl();
}

void Query::execDirect(const QString& sql) {
  requireReady();
  onConnection(db_, [this, &sql] { runDirect(sql); });
}

void Query::runDirect(const QString& sql) {
  close();
  cur_ = nullptr;
  direct_.reset();
  sql_.clear();
  parsed_ = ParsedSql{};
  values_.clear();
  // Script statements run once: they stay out of the cache.
  direct_ = std::make_unique<Prepared>(db_->handle(), tra_->handle(), sql);
  cur_ = direct_.get();
  runPrepared();
  // The cursor is closed at once, since nothing reads a script statement's rows.
  cur_->closeCursor();
  if (cur_->type() == isc_info_sql_stmt_ddl) db_->noteDdl();
}

StatementType Query::statementType() const { return cur_ ? static_cast<StatementType>(cur_->type()) : StatementType::Unknown; }

qint64 Query::rowsAffected() const { return cur_ ? cur_->affected() : 0; }

bool Query::next() {
  if (!cur_ || !cur_->hasCursor()) {
    eof_ = true;
    hasRow_ = false;
    return false;
  }
  // The fetch goes through onConnection so that a lost connection is noted on the database before
  // the error reaches the caller.
  hasRow_ = onConnection(db_, [this] { return cur_->fetch(); });
  eof_ = !hasRow_;
  return hasRow_;
}

void Query::close() {
  if (cur_) cur_->closeCursor();
  eof_ = true;
  hasRow_ = false;
}

int Query::fieldCount() const { return cur_ ? static_cast<int>(cur_->columns().size()) : 0; }

QString Query::fieldName(int i) const {
  if (!cur_ || i < 0 || i >= fieldCount()) return QString();
  return cur_->columns()[i].name;
}

int Query::fieldIndex(const QString& name) const {
  if (!cur_) return -1;
  const auto& cols = cur_->columns();
  for (size_t i = 0; i < cols.size(); ++i)
    if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

Variant Query::field(int i) const {
  if (!cur_ || i < 0 || i >= fieldCount()) throw Error(QStringLiteral("Поле номер %1 не найдено").arg(i));
  if (!hasRow_) return cur_->columns()[i].zero();
  return cur_->value(tra_ ? tra_->handle() : nullptr, i);
}

Variant Query::fieldByName(const QString& name) const {
  const int i = fieldIndex(name);
  if (i < 0) throw Error(QStringLiteral("Поле %1 не найдено").arg(name));
  return field(i);
}

void Query::databaseClosing(int phase) {
  // Only phase 0 is acted on: it closes the cursor and releases every prepared statement. Other
  // phases do nothing.
  if (phase != 0) return;
  close();
  cur_ = nullptr;
  cache_.clear();
  direct_.reset();
}

}  // namespace qyv::fb
