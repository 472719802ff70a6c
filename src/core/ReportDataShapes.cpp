#include "core/ReportDataShapes.h"

#include <QDate>

namespace RD {

TSqlParams params(const QList<SqlBuild::Param>& ps) {
  TSqlParams out;
  for (const SqlBuild::Param& p : ps) out << TSqlParam(p.name, SqlBuild::boundValue(p.name, p.typeCode, p.value));
  return out;
}

void readField(const qyv::Variant& column, quint16 typeCode, qyv::Variant& value) {
  switch (typeCode) {
    case FLDTYPE_INTEGER: value = qyv::Variant(column.toInt()); break;
    case FLDTYPE_DOUBLE: value = qyv::Variant(column.toDouble()); break;
    case FLDTYPE_DATE: value = qyv::Variant::fromDateNumber(column.toDateNumber()); break;
    case FLDTYPE_ID: value = qyv::Variant(column.toInt64()); break;
    case FLDTYPE_TEXT: value = qyv::Variant(column.toString()); break;
    default: break;
  }
}

QString longDate(double dayNumber) {
  static const char* const months[12] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  const QDate d = qyv::Variant::fromDateNumber(dayNumber).toDate();
  return QStringLiteral("\"%1\" %2 %3 года")
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(QString::fromUtf8(months[d.month() - 1]))
      .arg(d.year());
}

}  // namespace RD
