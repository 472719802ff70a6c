/*
 * Implements Variant's conversions, arithmetic and comparison. Dates are held as day numbers
 * counted from 1899-12-30, with the time of day as the fraction, so a date converts to and from a
 * double and takes part in sums like any number. Text is read as an integer first and as a decimal
 * otherwise. toString() writes numbers and dates with the separator and date format of the shared
 * formatSettings(). Addition and subtraction stay in integers while they do not overflow and fall
 * back to doubles.
 */
#include "platform/Variant.h"

#include <cmath>
#include <limits>

namespace qyv {

namespace {
// Day 0, so 1900-01-01 is day 2.
const QDate kEpoch(1899, 12, 30);

qint64 roundHalfEven(double v) {
  if (!std::isfinite(v)) return 0;
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
  const double r = std::nearbyint(v);  // default rounding mode: half to even
  // Non-finite values and values beyond about ±9.2e18, near the qint64 limit, give 0 instead of an
  // out-of-range cast.
  if (r >= 9.2e18 || r <= -9.2e18) return 0;
  return static_cast<qint64>(r);
}
}  // namespace

FormatSettings& formatSettings() {
  static FormatSettings s;
  return s;
}

double parseDecimal(const QString& text, bool* ok) {
  QString t = text.trimmed();
  // Both ',' and '.' count as the separator, but only one may appear, so "1,234.5" becomes
  // "1.234.5" and is rejected.
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool good = false;
  double v = 0.0;
  if (!t.isEmpty() && t.count(QLatin1Char('.')) <= 1) {
    v = t.toDouble(&good);  // QString::toDouble is locale-independent ("C")
    if (good && !std::isfinite(v)) good = false;
  }
  if (ok) *ok = good;
  return good ? v : 0.0;
}

Variant::Variant(const QList<Variant>& a)
    : kind_(Kind::Array), array_(std::make_shared<const QList<Variant>>(a)) {}

Variant Variant::fromDate(const QDate& d) {
  if (!d.isValid()) return null();
  return fromDateNumber(dayNumberOf(d));
}

Variant Variant::fromDateTime(const QDateTime& dt) {
  if (!dt.isValid()) return null();
  return fromDateNumber(dayNumberOf(dt));
}

double Variant::dayNumberOf(const QDate& d) { return static_cast<double>(kEpoch.daysTo(d)); }

double Variant::dayNumberOf(const QDateTime& dt) {
  const QTime t = dt.time();
  // The time becomes a fraction of a day: 1900-01-01 18:00 is 2.75.
  return dayNumberOf(dt.date()) + t.msecsSinceStartOfDay() / 86400000.0;
}

QDateTime Variant::dateTimeOfDayNumber(double n) {
  // Beyond 3,000,000 days either way the result is an invalid QDateTime.
  if (!std::isfinite(n) || std::fabs(n) > 3.0e6) return {};
  // floor() keeps the fraction non-negative before the epoch: -1.25 is day -2 plus 0.75, which is
  // 1899-12-28 18:00.
  const double days = std::floor(n);
  qint64 ms = static_cast<qint64>(std::llround((n - days) * 86400000.0));
  QDate d = kEpoch.addDays(static_cast<qint64>(days));
  // Rounding to milliseconds can reach a whole day, which is carried into the next date.
  if (ms >= 86400000) { d = d.addDays(1); ms = 0; }
  return QDateTime(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

qint64 Variant::toInt64() const {
  switch (kind_) {
    case Kind::Int32:
    case Kind::Int64: return i_;
    case Kind::Double:
    case Kind::Date: return roundHalfEven(d_);
    case Kind::Text: {
      bool ok = false;
      // Integers are read exactly first. "2.5" then falls back to the decimal, rounded half to
      // even to 2, and unreadable text gives 0.
      const qint64 v = text_.trimmed().toLongLong(&ok);
      if (ok) return v;
      return roundHalfEven(parseDecimal(text_));
    }
    default: return 0;
  }
}

double Variant::toDouble() const {
  switch (kind_) {
    case Kind::Int32:
    case Kind::Int64: return static_cast<double>(i_);
    case Kind::Double:
    case Kind::Date: return d_;
    case Kind::Text: return parseDecimal(text_);
    default: return 0.0;
  }
}

QString Variant::toString() const {
  switch (kind_) {
    case Kind::Int32:
    case Kind::Int64: return QString::number(i_);
    case Kind::Double: {
      QString s = QString::number(d_, 'g', 15);
      // 'g' keeps 15 significant digits, and an exponent is written upper case, as in "1E+20".
      if (s.contains(QLatin1Char('e'))) s = s.toUpper();
      s.replace(QLatin1Char('.'), formatSettings().decimalSeparator);
      return s;
    }
    case Kind::Date: {
      const QDateTime dt = toDateTime();
      if (!dt.isValid()) return QString();
      QString s = dt.date().toString(formatSettings().shortDateFormat);
      // The time is appended only when it is not midnight.
      if (dt.time().msecsSinceStartOfDay() != 0) s += QLatin1Char(' ') + dt.time().toString(QStringLiteral("hh:mm:ss"));
      return s;
    }
    case Kind::Text: return text_;
    default: return QString();
  }
}

QDate Variant::toDate() const { return toDateTime().date(); }

QDateTime Variant::toDateTime() const {
  if (kind_ == Kind::Text) {
    // Text is read as a date only, in the short date format, at midnight.
    const QDate d = QDate::fromString(text_.trimmed(), formatSettings().shortDateFormat);
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
  }
  if (isEmptyOrNull() || isArray()) return {};
  return dateTimeOfDayNumber(toDouble());
}

int Variant::count() const { return array_ ? static_cast<int>(array_->size()) : 0; }

Variant Variant::at(int i) const {
  // An index out of range or a non-array gives a default-constructed Variant.
  if (!array_ || i < 0 || i >= array_->size()) return {};
  return array_->at(i);
}

QList<Variant> Variant::toList() const { return array_ ? *array_ : QList<Variant>{}; }

bool Variant::operator==(const Variant& o) const {
  // Kinds must match first, so Int32 1, Int64 1 and Double 1.0 are all unequal.
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case Kind::Empty:
    case Kind::Null: return true;
    case Kind::Int32:
    case Kind::Int64: return i_ == o.i_;
    case Kind::Double:
    case Kind::Date: return d_ == o.d_;
    case Kind::Text: return text_ == o.text_;
    case Kind::Array: return toList() == o.toList();
  }
  return false;
}

QString Variant::debugString() const {
  // Indexed by the value of kind_, so the names must follow the order of Variant::Kind.
  static const char* names[] = {"Empty", "Null", "Int32", "Int64", "Double", "Date", "Text", "Array"};
  QString s = QString::fromLatin1(names[static_cast<int>(kind_)]);
  if (isArray()) {
    QStringList parts;
    for (const Variant& v : toList()) parts << v.debugString();
    return s + QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
  }
  if (!isEmptyOrNull()) s += QLatin1Char('(') + toString() + QLatin1Char(')');
  return s;
}

namespace {
// An operand reduced to a number: integer when it is one.
struct Num {
  // Empty, Null and Array keep these defaults and count as the integer 0.
  bool isInt = true;
  bool isDate = false;
  qint64 i = 0;
  double d = 0.0;
};

Num numOf(const Variant& v) {
  Num n;
  switch (v.kind()) {
    case Variant::Kind::Int32:
    case Variant::Kind::Int64: n.i = v.toInt64(); break;
    case Variant::Kind::Double: n.isInt = false; n.d = v.toDouble(); break;
    case Variant::Kind::Date: n.isInt = false; n.isDate = true; n.d = v.toDouble(); break;
    case Variant::Kind::Text: {
      bool ok = false;
      const qint64 iv = v.toString().trimmed().toLongLong(&ok);
      if (ok) n.i = iv;
      else { n.isInt = false; n.d = parseDecimal(v.toString()); }
      break;
    }
    default: break;
  }
  return n;
}

Variant intResult(qint64 r) {
  // Results that fit 32 bits become Int32, others Int64.
  if (r >= std::numeric_limits<qint32>::min() && r <= std::numeric_limits<qint32>::max()) return Variant(int(r));
  return Variant(r);
}

Variant combine(const Variant& a, const Variant& b, int sign) {
  const Num x = numOf(a), y = numOf(b);
  if (x.isInt && y.isInt) {
    qint64 r = 0;
    // On overflow the operation is redone in doubles: INT64_MAX + 1 gives about 9.22e18.
    const bool over = sign > 0 ? __builtin_add_overflow(x.i, y.i, &r) : __builtin_sub_overflow(x.i, y.i, &r);
    if (!over) return intResult(r);
  }
  const double dx = x.isInt ? double(x.i) : x.d, dy = y.isInt ? double(y.i) : y.d;
  const double r = sign > 0 ? dx + dy : dx - dy;
  // Exactly one date operand yields a date (date plus days). Two dates or none yield a plain
  // number, so a date minus a date is a day count.
  if (x.isDate != y.isDate) return Variant::fromDateNumber(r);
  return Variant(r);
}
}  // namespace

Variant variantAdd(const Variant& a, const Variant& b) { return combine(a, b, 1); }
Variant variantSub(const Variant& a, const Variant& b) { return combine(a, b, -1); }

int variantCompare(const Variant& a, const Variant& b) {
  // Text that is not a number compares as 0.
  const Num x = numOf(a), y = numOf(b);
  if (x.isInt && y.isInt) return x.i < y.i ? -1 : (x.i > y.i ? 1 : 0);
  const double dx = x.isInt ? double(x.i) : x.d, dy = y.isInt ? double(y.i) : y.d;
  return dx < dy ? -1 : (dx > dy ? 1 : 0);
}

}  // namespace qyv
