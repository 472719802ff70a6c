#pragma once
// Runs SQL scripts: statements end with the terminator (";" until SET TERM
// changes it), comments and quoted texts are respected, COMMIT and ROLLBACK
// lines end the transaction, and every DDL statement is committed at once so
// that the statements after it can use the new objects.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "platform/fb/Query.h"

namespace qyv::fb {

struct ScriptStatement {
  QString text;
  int line = 0;  // 1-based line of its first character
};

class ScriptRunner {
 public:
  explicit ScriptRunner(const QString& componentName = QString(), Database* db = nullptr, Transaction* tra = nullptr);

  const QString& name() const { return name_; }
  void setDatabase(Database* db) { query_.setDatabase(db); }
  void setTransaction(Transaction* t) { query_.setTransaction(t); }
  Transaction* transaction() const { return query_.transaction(); }
  void setTerminator(const QString& t) { terminator_ = t; }
  const QString& terminator() const { return terminator_; }

  void setScript(const QStringList& lines) { script_ = lines; }
  void setScriptText(const QString& text);
  const QStringList& script() const { return script_; }

  // Runs the script in its transaction; when that is idle it is started here
  // and committed at the end. A failure names the statement's line; the
  // transaction is left to the caller.
  void execute();
  // Runs the script so that a statement is done once and for all or not at
  // all: each one in a transaction of its own, committed together with what
  // record(n) writes in it (n counts the statements done, the first one 1),
  // then committed(n) is told. The first skip statements are taken as done.
  // The transaction must be idle; a failure leaves it to the caller, with
  // the statements before committed.
  void executeEach(int skip, const std::function<void(int done)>& record,
                   const std::function<void(int done)>& committed = {});

  // The statements of a script (SET TERM applied and left out).
  static std::vector<ScriptStatement> split(const QString& text, const QString& terminator = QStringLiteral(";"));

 private:
  void runOne(const ScriptStatement& s, bool each);
  void runNamed(const ScriptStatement& s, bool each);
  QString name_;
  QString terminator_ = QStringLiteral(";");
  QStringList script_;
  Query query_;
};

}  // namespace qyv::fb
