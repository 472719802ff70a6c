#pragma once
// A connection to one database and the transactions on it.
#include <QString>

#include <functional>
#include <vector>

#include "platform/fb/Error.h"

namespace Firebird {
class IAttachment;
class ITransaction;
}  // namespace Firebird

namespace qyv::fb {

class Database;

// The embedded engine's lock folder when the environment names none:
// "<base>/qyv-firebird-<uid>", created with mode 0700; empty when that is not
// a folder of ours closed to others (the engine's default is then used).
QString privateLockFolder(const QString& base);

// Something that holds server objects of a connection and must let go of
// them before the connection closes (statements, datasets, transactions).
class DatabaseClient {
 public:
  virtual ~DatabaseClient() = default;
  // Phase 0: statements and cursors; phase 1: transactions.
  virtual void databaseClosing(int phase) = 0;
  // Keeps what it holds in memory when a lost connection is let go of
  // (a dataset's rows need nothing of the server).
  virtual bool keepsRowsWhenAbandoned() const { return false; }
};

// The database name is a local path (opened by the embedded engine) or
// "host:path" (opened through that server).
class Database {
 public:
  explicit Database(const QString& componentName = QString());
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const QString& name() const { return name_; }
  void setDatabaseName(const QString& n) { dbName_ = n; }
  const QString& databaseName() const { return dbName_; }
  void setUserName(const QString& u) { user_ = u; }
  const QString& userName() const { return user_; }
  void setPassword(const QString& p) { password_ = p; }
  void setCharSet(const QString& c) { charSet_ = c; }  // lc_ctype, "WIN1251" by default
  const QString& charSet() const { return charSet_; }

  void open();
  // Closes every dataset and statement, rolls back open write transactions
  // (read-only ones are committed), then detaches. A lost connection is let
  // go of without a word to the server.
  void close();
  bool connected() const { return att_ != nullptr; }
  // A request on the connection failed because the connection is gone; it
  // stays so (also once abandoned) until open() succeeds.
  bool connectionLost() const { return lost_; }
  // Notes a failure of a request made on this connection.
  void noteFailure(const Error& e) {
    if (att_ && e.connectionLost()) lost_ = true;
  }
  // Lets go of a lost connection without a word to the server: statements
  // and transactions are dropped, datasets keep the rows they have read.
  void abandon();
  // Creates the database at databaseName() with the character set WIN1251
  // and dialect 3 and stays connected to it.
  void createDatabase();
  // Drops the connected database (the file is removed).
  void dropDatabase();
  // Attaches to databaseName() and drops it, trying again while something
  // still holds it (a service finishing a restore leaves it shut down or
  // attached for a moment) until waitMs have passed; eachWait runs between
  // tries. False when there is no database of that name; throws Error with
  // the last refusal when it cannot be dropped in time.
  bool dropWhenReleased(int waitMs, const std::function<void()>& eachWait = {});

  Firebird::IAttachment* handle() const { return att_; }
  // Prepared statements keep the objects they were prepared against (a
  // re-created procedure would still run its old body), so DDL on this
  // connection makes every statement cache start afresh.
  void noteDdl() { ++ddlGeneration_; }
  unsigned ddlGeneration() const { return ddlGeneration_; }
  void addClient(DatabaseClient* c);
  void removeClient(DatabaseClient* c);

  // Splits "host:path" (a server) from a local path; host is empty for a local path.
  static void splitName(const QString& dbName, QString* host, QString* path);

 private:
  QByteArray buildDpb(bool create) const;
  void attach(bool create);
  // Ends the attachment by detaching or dropping, after its clients let go.
  void leave(bool drop);
  // Drops the attachment of a lost connection and every client's hold on it.
  void release(bool keepRows);
  QString name_, dbName_, user_ = QStringLiteral("SYSDBA"), password_, charSet_ = QStringLiteral("WIN1251");
  Firebird::IAttachment* att_ = nullptr;
  unsigned ddlGeneration_ = 0;
  bool lost_ = false;
  std::vector<DatabaseClient*> clients_;
};

// "read_committed", "rec_version", "nowait", and read-only or read-write.
class Transaction : public DatabaseClient {
 public:
  explicit Transaction(const QString& componentName = QString(), Database* db = nullptr, bool readOnly = false);
  ~Transaction() override;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  const QString& name() const { return name_; }
  void setDatabase(Database* db);
  Database* database() const { return db_; }
  void setReadOnly(bool r) { readOnly_ = r; }
  bool readOnly() const { return readOnly_; }

  // Starting an active transaction is an error, as is ending an idle one.
  void start();
  void commit();
  void rollback();
  bool active() const { return tra_ != nullptr; }
  // Counts the starts: tells one transaction of this object from the next.
  quint64 generation() const { return generation_; }
  Firebird::ITransaction* handle() const { return tra_; }

  void databaseClosing(int phase) override;

 private:
  void requireActive() const;
  void begin();
  QString name_;
  Database* db_ = nullptr;
  bool readOnly_ = false;
  Firebird::ITransaction* tra_ = nullptr;
  quint64 generation_ = 0;
};

}  // namespace qyv::fb
