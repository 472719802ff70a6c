/*
 * Scans the statement once, left to right, copying it into ParsedSql.sql. Each ":NAME" outside
 * quotes and comments becomes "?", and each "?" is recorded with the index of the distinct name it
 * stands for. A "?" already in the source is recorded as -1, so positions has exactly one entry
 * per placeholder of the result text.
 */
#include "platform/fb/ParamParser.h"

namespace qyv::fb {

namespace {
bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }
}  // namespace

ParsedSql parseNamedParams(const QString& sql) {
  ParsedSql r;
  r.sql.reserve(sql.size());
  const qsizetype n = sql.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      // Quoted text; a doubled quote stays inside.
      qsizetype j = i + 1;
      while (j < n) {
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) { j += 2; continue; }
          break;
        }
        ++j;
      }
      // j is on the closing quote, or at n if the quote never closed; qMin keeps the copy within
      // the text, so an unclosed quote takes the rest of the statement.
      j = qMin(j + 1, n);
      r.sql += QStringView(sql).mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
      qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
      if (j < 0) j = n;
      r.sql += QStringView(sql).mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
      qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
      j = j < 0 ? n : j + 2;
      r.sql += QStringView(sql).mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql[i + 1]) &&
               (i == 0 || (!isNameChar(sql[i - 1]) && sql[i - 1] != QLatin1Char(':')))) {
      // The ':' must not follow a name character or another ':', so "a:b" and the second colon of
      // "::" are copied as they are.
      qsizetype j = i + 1;
      while (j < n && isNameChar(sql[j])) ++j;
      // Upper-casing merges :id and :ID. A name used twice gives one entry in names but two in
      // positions; for example ":A + :a" gives names {A} and positions {0, 0}.
      const QString name = sql.mid(i + 1, j - i - 1).toUpper();
      int k = r.indexOf(name);
      if (k < 0) {
        k = static_cast<int>(r.names.size());
        r.names << name;
        r.index.insert(name, k);
      }
      r.positions.push_back(k);
      r.sql += QLatin1Char('?');
      i = j;
    } else {
      if (c == QLatin1Char('?')) r.positions.push_back(-1);
      r.sql += c;
      ++i;
    }
  }
  return r;
}

}  // namespace qyv::fb
