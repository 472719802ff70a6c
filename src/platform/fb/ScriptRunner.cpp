/*
 * Splits script text into statements and runs them one by one through a single Query in direct
 * mode. split follows the current terminator, records the line each statement starts on, and drops
 * comments that come before a statement. runOne handles some commands itself: COMMIT and ROLLBACK,
 * ignored SET options, and the forbidden CONNECT and CREATE/DROP DATABASE. Everything else goes to
 * the server. execute runs the whole script in one transaction and commits after each DDL
 * statement; executeEach gives every statement its own transaction, so progress can be recorded
 * and resumed later with skip.
 */
#include "platform/fb/ScriptRunner.h"

#include <QRegularExpression>

#include <algorithm>

#include "platform/fb/Error.h"

namespace qyv::fb {

ScriptRunner::ScriptRunner(const QString& componentName, Database* db, Transaction* tra)
    : name_(componentName), query_(componentName + QStringLiteral("_Query"), db, tra) {}

void ScriptRunner::setScriptText(const QString& text) {
  QString t = text;
  // Windows line ends become "\n" before splitting, so no line keeps a trailing '\r'.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  script_ = t.split(QLatin1Char('\n'));
}

std::vector<ScriptStatement> ScriptRunner::split(const QString& text, const QString& terminator) {
  static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
  std::vector<ScriptStatement> out;
  // An empty terminator would match at every position without advancing the scan, so ";" is used
  // in its place.
  QString term = terminator.isEmpty() ? QStringLiteral(";") : terminator;
  QString cur;
  // startLine stays 0 until a statement begins. It is then set to the line of the statement's
  // first non-blank character, so blank lines and comments before a statement are neither kept nor
  // counted as its start.
  int line = 1, startLine = 0;
  const qsizetype n = text.size();
  auto emitStatement = [&] {
    const QString s = cur.trimmed();
    cur.clear();
    const int at = startLine;
    startLine = 0;
    if (s.isEmpty()) return;
    const QRegularExpressionMatch m = setTerm.match(s);
    // A SET TERM statement is consumed here: it changes the terminator for the rest of the text
    // and is not returned. For example, "SET TERM ^ ;" ends at ";" and makes "^" the terminator;
    // "SET TERM ; ^" then ends at "^" and restores ";".
    if (m.hasMatch()) {
      term = m.captured(1);
      return;
    }
    out.push_back(ScriptStatement{s, at});
  };
  auto begin = [&] {
    if (!startLine) startLine = line;
  };
  qsizetype i = 0;
  while (i < n) {
    const QChar c = text[i];
    if (c == QLatin1Char('\n')) {
      ++line;
      // Every newline is counted so that later line numbers stay right, but it is kept only inside
      // a statement that has begun.
      if (startLine) cur += c;
      ++i;
    } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
      qsizetype j = text.indexOf(QLatin1Char('\n'), i);
      if (j < 0) j = n;
      // A "--" comment between statements is dropped; inside a statement it is kept as written,
      // and the newline after it is handled by the newline branch.
      if (startLine) cur += QStringView(text).mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
      qsizetype j = text.indexOf(QLatin1String("*/"), i + 2);
      j = j < 0 ? n : j + 2;
      const QStringView part = QStringView(text).mid(i, j - i);
      if (startLine) cur += part;
      // A block comment may span lines, so its newlines are counted even though the comment never
      // starts a statement.
      line += static_cast<int>(part.count(QLatin1Char('\n')));
      i = j;
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      // A quoted text always begins a statement and may contain the terminator or newlines without
      // ending it.
      begin();
      qsizetype j = i + 1;
      while (j < n) {
        if (text[j] == c) {
          if (j + 1 < n && text[j + 1] == c) { j += 2; continue; }
          break;
        }
        ++j;
      }
      j = qMin(j + 1, n);
      const QStringView part = QStringView(text).mid(i, j - i);
      cur += part;
      line += static_cast<int>(part.count(QLatin1Char('\n')));
      i = j;
    } else if (QStringView(text).mid(i).startsWith(term, Qt::CaseInsensitive)) {
      emitStatement();
      i += term.size();
    } else {
      if (!c.isSpace()) begin();
      if (startLine) cur += c;
      ++i;
    }
  }
  // Text after the last terminator still forms a statement, so a script need not end with one.
  emitStatement();
  return out;
}

namespace {
QStringList leadingWords(const QString& s, int count) {
  static const QRegularExpression ws(QStringLiteral("\\s+"));
  // Only the first count words are kept, upper-cased, for comparison with the command names below.
  QStringList w = s.simplified().split(ws, Qt::SkipEmptyParts);
  while (w.size() > count) w.removeLast();
  for (QString& x : w) x = x.toUpper();
  return w;
}
}  // namespace

void ScriptRunner::runOne(const ScriptStatement& s, bool each) {
  // SET statements whose second word is in this list are skipped without reaching the server.
  static const QStringList ignoredSet = {QStringLiteral("SQL"),   QStringLiteral("NAMES"),  QStringLiteral("AUTODDL"),
                                         QStringLiteral("ECHO"),  QStringLiteral("BAIL"),   QStringLiteral("LIST"),
                                         QStringLiteral("WARNINGS"), QStringLiteral("HEADING"), QStringLiteral("COUNT"),
                                         QStringLiteral("STATS"), QStringLiteral("PLAN"),   QStringLiteral("PLANONLY"),
                                         QStringLiteral("TIME"),  QStringLiteral("BLOB"),   QStringLiteral("SQLDA_DISPLAY")};
  Transaction* tra = query_.transaction();
  const QStringList w = leadingWords(s.text, 2);
  const QString w0 = w.value(0), w1 = w.value(1);
  // COMMIT or ROLLBACK, alone or followed by WORK, is performed on the transaction here. The
  // transaction is then started again so later statements still run in an active one. Other second
  // words, such as RETAIN, go to the server.
  if ((w0 == QLatin1String("COMMIT") || w0 == QLatin1String("ROLLBACK")) &&
      (w.size() == 1 || w1 == QLatin1String("WORK"))) {
    // Each statement is committed anyway when they run one by one.
    if (each) return;
    if (w0 == QLatin1String("COMMIT")) tra->commit();
    else tra->rollback();
    tra->start();
    return;
  }
  if (w0 == QLatin1String("SET") && ignoredSet.contains(w1)) return;
  if (w0 == QLatin1String("CONNECT") || (w1 == QLatin1String("DATABASE") && (w0 == QLatin1String("CREATE") || w0 == QLatin1String("DROP"))))
    throw Error(QStringLiteral("Команда не допускается в скрипте"));
  query_.execDirect(s.text);
  // In execute, a DDL statement is committed at once and the transaction restarted. In
  // executeEach, the commit after every statement already does this.
  if (!each && query_.statementType() == StatementType::Ddl) {
    tra->commit();
    tra->start();
  }
}

void ScriptRunner::runNamed(const ScriptStatement& s, bool each) {
  try {
    runOne(s, each);
  } catch (const Error& e) {
    // The message carries the statement's starting line and only its first line, cut to 200
    // characters.
    const QString first = s.text.section(QLatin1Char('\n'), 0, 0).trimmed().left(200);
    throw e.withLine(QStringLiteral("\rСтрока %1: %2").arg(s.line).arg(first), s.line);
  }
}

void ScriptRunner::execute() {
  Transaction* tra = query_.transaction();
  if (!tra) throw Error(QStringLiteral("Скрипту не задана транзакция"));
  // own is true only when the transaction was idle; only then does this method start and commit
  // it. On failure the exception passes through without a commit or rollback.
  const bool own = !tra->active();
  if (own) tra->start();
  for (const ScriptStatement& s : split(script_.join(QLatin1Char('\n')), terminator_)) runNamed(s, false);
  if (own) tra->commit();
}

void ScriptRunner::executeEach(int skip, const std::function<void(int done)>& record,
                               const std::function<void(int done)>& committed) {
  Transaction* tra = query_.transaction();
  if (!tra) throw Error(QStringLiteral("Скрипту не задана транзакция"));
  const std::vector<ScriptStatement> statements = split(script_.join(QLatin1Char('\n')), terminator_);
  // The first skip statements count as done, and a negative skip counts as 0. For example, skip 3
  // with 5 statements runs statements 4 and 5 and reports 4 and then 5.
  for (int i = std::max(skip, 0); i < int(statements.size()); ++i) {
    tra->start();
    runNamed(statements[size_t(i)], true);
    // record(i + 1) writes inside the statement's own transaction before the commit, so the count
    // and the statement are committed together. committed is called only after that commit
    // succeeds.
    if (record) record(i + 1);
    tra->commit();
    if (committed) committed(i + 1);
  }
}

}  // namespace qyv::fb
