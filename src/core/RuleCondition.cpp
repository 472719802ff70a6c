/*
 * Decides whether a user-written condition may be placed into a statement on report lines, in one
 * left-to-right scan over its characters. Text constants, numbers, words and single signs are each
 * consumed whole. A word must be an allowed keyword, an allowed function that is called, or a
 * column of the lines or of a catalog they point to. The first thing refused ends the scan with a
 * Russian reason; an empty result means the condition is accepted, and RefusedConditionText wraps
 * a reason for a message.
 */
#include "core/RuleCondition.h"

#include <QSet>

#include <algorithm>

namespace {

// Only ASCII letters start a word, so a letter of another script falls through to the sign check
// and is refused there.
bool isIdentStart(QChar c) { return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_'); }
bool isIdentChar(QChar c) { return isIdentStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('$'); }
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

const QSet<QString>& functions() {
  static const QSet<QString> f{"SUBSTRING", "UPPER", "LOWER", "TRIM", "COALESCE", "CAST", "EXTRACT", "CHAR_LENGTH", "POSITION"};
  return f;
}

// Words of the expressions allowed, with those the allowed functions take
// (SUBSTRING .. FROM .. FOR, CAST .. AS type, EXTRACT(part FROM ..), TRIM(BOTH ..)).
const QSet<QString>& keywords() {
  static const QSet<QString> k{
      "AND", "OR", "NOT", "IS", "NULL", "LIKE", "IN", "BETWEEN", "STARTING", "WITH", "CONTAINING", "SIMILAR", "TO",
      "ESCAPE", "CASE", "WHEN", "THEN", "ELSE", "END", "TRUE", "FALSE", "UNKNOWN", "DISTINCT", "FROM", "FOR", "AS",
      "SMALLINT", "INTEGER", "INT", "BIGINT", "DOUBLE", "PRECISION", "FLOAT", "REAL", "NUMERIC", "DECIMAL", "VARCHAR",
      "CHAR", "CHARACTER", "VARYING", "DATE", "TIME", "TIMESTAMP", "BOOLEAN", "YEAR", "MONTH", "DAY", "HOUR", "MINUTE",
      "SECOND", "MILLISECOND", "WEEK", "WEEKDAY", "YEARDAY", "LEADING", "TRAILING", "BOTH"};
  return k;
}

}  // namespace

QString CountConditionRefusal(const QString& Cond, const SqlBuild::Cols& Cols, const TCatalogHasColumn& HasColumn) {
  const qsizetype n = Cond.size();
  if (Cond.trimmed().isEmpty()) return QStringLiteral("условие пусто");
  // The condition stands in parentheses of its own: a parenthesis closed
  // before it is opened would let it out of them.
  int depth = 0;
  // Each branch below consumes one whole token and moves i past it.
  for (qsizetype i = 0; i < n;) {
    const QChar c = Cond[i];
    if (c.isSpace()) {
      ++i;
      continue;
    }
    if (c == QLatin1Char('\'')) {
      // a text constant, its apostrophes doubled
      qsizetype j = i + 1;
      for (;; ++j) {
        if (j >= n) return QStringLiteral("текстовая константа не закрыта");
        if (Cond[j] != QLatin1Char('\'')) continue;
        // A doubled apostrophe belongs to the text: in 'O''K' the pair is skipped and the constant
        // closes only at the last apostrophe.
        if (j + 1 < n && Cond[j + 1] == QLatin1Char('\'')) {
          ++j;
          continue;
        }
        break;
      }
      i = j + 1;
      continue;
    }
    // A number starts with a digit, or with a dot before a digit as in .5; digits and dots run on,
    // then an optional exponent such as e-3.
    if (isDigit(c) || (c == QLatin1Char('.') && i + 1 < n && isDigit(Cond[i + 1]))) {
      while (i < n && (isDigit(Cond[i]) || Cond[i] == QLatin1Char('.'))) ++i;
      if (i < n && (Cond[i] == QLatin1Char('E') || Cond[i] == QLatin1Char('e'))) {
        ++i;
        if (i < n && (Cond[i] == QLatin1Char('+') || Cond[i] == QLatin1Char('-'))) ++i;
        while (i < n && isDigit(Cond[i])) ++i;
      }
      // A letter or digit glued to the number, as in 12abc or 1e5x, is refused rather than read as
      // a number followed by a word.
      if (i < n && isIdentChar(Cond[i])) return QStringLiteral("неверное число");
      continue;
    }
    if (isIdentStart(c)) {
      qsizetype j = i;
      while (j < n && isIdentChar(Cond[j])) ++j;
      const QString word = Cond.mid(i, j - i);
      QString column;
      if (j + 1 < n && Cond[j] == QLatin1Char('.') && isIdentStart(Cond[j + 1])) {
        qsizetype k = j + 1;
        while (k < n && isIdentChar(Cond[k])) ++k;
        column = Cond.mid(j + 1, k - j - 1);
        j = k;
      }
      qsizetype after = j;
      while (after < n && Cond[after].isSpace()) ++after;
      const QString upper = word.toUpper();
      i = j;
      // Keywords are matched upper-cased but only when unqualified, so "and" passes while X.AND
      // goes on to the column checks.
      if (column.isEmpty() && keywords().contains(upper)) continue;
      // Keywords were already let through above, so IN ( passes; the parenthesis itself is then
      // counted by the sign branch.
      if (column.isEmpty() && after < n && Cond[after] == QLatin1Char('(')) {
        if (upper == QLatin1String("SELECT")) return QStringLiteral("вложенные запросы не допускаются");
        if (!functions().contains(upper)) return QStringLiteral("функция %1 не допускается").arg(word);
        continue;
      }
      if (upper == QLatin1String("SELECT")) return QStringLiteral("вложенные запросы не допускаются");
      if (upper == QLatin1String("NEXT")) return QStringLiteral("NEXT VALUE FOR не допускается");
      // a column of the lines, named by its attribute
      const auto col = std::find_if(Cols.begin(), Cols.end(), [&](const SqlBuild::Col& a) {
        // Only attributes stored in the lines count, and the attribute name must match exactly as
        // written, without upper-casing.
        return !a.fldName.isEmpty() && a.attrName == word;
      });
      // or by its own name in the lines' table
      if (col == Cols.end() && column.isEmpty() && HasColumn && HasColumn(QStringLiteral("FORMDATAMR"), upper)) continue;
      if (col == Cols.end())
        return QStringLiteral("%1 не является столбцом отчета").arg(column.isEmpty() ? word : word + QLatin1Char('.') + column);
      if (col->sprav.isEmpty() && !column.isEmpty())
        return QStringLiteral("%1 не является столбцом отчета").arg(word + QLatin1Char('.') + column);
      // A catalog column must be qualified with a column that the catalog has; the bare attribute
      // is refused.
      if (!col->sprav.isEmpty() &&
          (column.isEmpty() || !HasColumn || !HasColumn(col->sprav, column.toUpper())))
        return QStringLiteral("%1 не является столбцом справочника %2")
            .arg(column.isEmpty() ? word : word + QLatin1Char('.') + column, col->sprav);
      continue;
    }
    // The two-character comment openers are checked before the single-sign list, because - and /
    // alone are allowed.
    const QStringView two = QStringView(Cond).mid(i, 2);
    if (two == QLatin1String("--") || two == QLatin1String("/*")) return QStringLiteral("комментарии не допускаются");
    if (c == QLatin1Char(';')) return QStringLiteral("разделитель команд не допускается");
    if (c == QLatin1Char(':') || c == QLatin1Char('?')) return QStringLiteral("параметры не допускаются");
    if (c == QLatin1Char('"')) return QStringLiteral("имена в кавычках не допускаются");
    static const QString operators = QStringLiteral("=<>!^+-*/|(),");
    // Signs are consumed one character at a time, so <= passes as < then =; any sign outside the
    // set, such as %, is refused.
    if (!operators.contains(c)) return QStringLiteral("знак «%1» не допускается").arg(c);
    if (c == QLatin1Char('(')) ++depth;
    if (c == QLatin1Char(')') && --depth < 0) return QStringLiteral("закрывающая скобка без открывающей");
    ++i;
  }
  // For example, "(A = 1" ends with depth 1 and is refused here, while "A = 1)" was already
  // refused at the ')'.
  if (depth > 0) return QStringLiteral("не закрыта скобка");
  return QString();
}

QString RefusedConditionText(const QString& Cond, const QString& Reason) {
  return QStringLiteral("недопустимое условие «%1»: %2").arg(Cond, Reason);
}
