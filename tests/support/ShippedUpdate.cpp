/*
 * Reads expectations from the shipped update scripts in db/UPDATE. shippedDbVersion returns the
 * trimmed first line of DBVERSION. shippedRules turns each one-line INSERT INTO CHECKS statement
 * of TBL_CHECKS.SQL, decoded from CP1251, into a rule that maps column names to value texts.
 */
#include "ShippedUpdate.h"

#include <QRegularExpression>
#include <QStringList>

#include "TestSupport.h"
#include "platform/Cp1251.h"

namespace qyvtest {

namespace {

const QString kFolder = QStringLiteral(QYV_SOURCE_DIR "/db/UPDATE/");

// The values of "VALUES (...)": numbers, NULL and quoted texts ('' a quote).
QStringList values(const QString& list) {
  // Bare items are trimmed and NULL becomes a null string; quoted texts keep their spaces. Text
  // after a closing quote is dropped until the next comma. For example, 1, NULL, 'it''s, ok' gives
  // "1", a null string and "it's, ok".
  QStringList out;
  QString item;
  bool quoted = false, text = false;
  const auto take = [&] {
    const QString bare = item.trimmed();
    out << (text ? item : bare == QLatin1String("NULL") ? QString() : bare);
    item.clear();
    text = false;
  };
  for (int i = 0; i < list.size(); ++i) {
    const QChar c = list[i];
    if (quoted) {
      if (c != QLatin1Char('\'')) item += c;
      else if (i + 1 < list.size() && list[i + 1] == QLatin1Char('\'')) item += list[++i];
      else quoted = false;
    } else if (c == QLatin1Char('\'')) {
      quoted = text = true;
      item.clear();
    } else if (c == QLatin1Char(',')) {
      take();
    } else if (!text) {
      item += c;
    }
  }
  take();
  return out;
}

}  // namespace

QString shippedDbVersion() {
  return QString::fromLatin1(readFile(kFolder + QStringLiteral("DBVERSION"))).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QList<ShippedRule> shippedRules() {
  // A statement split over several lines does not match and is skipped.
  static const QRegularExpression row(QStringLiteral(R"(^INSERT INTO CHECKS \(([^)]*)\) VALUES \((.*)\);\s*$)"));
  QList<ShippedRule> rules;
  const QString script = qyv::fromCp1251(readFile(kFolder + QStringLiteral("TBL_CHECKS.SQL")));
  for (const QString& line : script.split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch m = row.match(line);
    if (!m.hasMatch()) continue;
    const QStringList names = m.captured(1).split(QLatin1Char(',')), cells = values(m.captured(2));
    ShippedRule rule;
    // Column names are trimmed. When there are fewer values than names, value(i) gives the
    // remaining columns an empty string.
    for (int i = 0; i < names.size(); ++i) rule[names[i].trimmed()] = cells.value(i);
    rules << rule;
  }
  return rules;
}

}  // namespace qyvtest
