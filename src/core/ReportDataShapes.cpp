/*
 * Shapes values for the data module's report statements: builder parameters as bound values, dates
 * as long text, and the lengths used to size the text parameters of block statements.
 */
#include "core/ReportDataShapes.h"

#include <QDate>

#include "platform/fb/Cp1251.h"

namespace RD {

TSqlParams params(const QList<SqlBuild::Param>& ps) {
  TSqlParams out;
  for (const SqlBuild::Param& p : ps) TdmDB::SetParamFromVariant(out, p.name, p.typeCode, p.value);
  return out;
}

QString longDate(double dayNumber) {
  static const char* const months[12] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  const QDate d = qyv::Variant::fromDateNumber(dayNumber).toDate();
  // The day is zero-padded, so the day number of 5 March 2024 gives "05" марта 2024 года.
  return QStringLiteral("\"%1\" %2 %3 года")
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(QString::fromUtf8(months[d.month() - 1]))
      .arg(d.year());
}

int storedLength(const QString& text) {
  QByteArray stored;
  QString bad;
  return qyv::fb::toCp1251(text, &stored, &bad) ? static_cast<int>(stored.size()) : -1;
}

// Doubles from 8, so a longest of 20 goes 8, 16, 32 and gives 32 unless cap is smaller; any
// longest up to 8 gives 8.
int declaredLength(int longest, int cap) {
  int n = 8;
  while (n < longest) n *= 2;
  return qMin(n, cap);
}

int sentLength(int length) {
  int n = 64;
  while (n < length) n *= 2;
  return n;
}

}  // namespace RD
