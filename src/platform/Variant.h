#pragma once
// The one value type of the program: empty, null, 32/64-bit integers, double,
// date (day number counted from 30.12.1899, time as the fraction), text and
// arrays of such values. Empty and null count as 0 in sums and as "" in texts.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace qyv {

class Variant {
 public:
  enum class Kind : std::uint8_t { Empty, Null, Int32, Int64, Double, Date, Text, Array };

  Variant() = default;
  Variant(int v) : kind_(Kind::Int32), i_(v) {}
  Variant(qint64 v) : kind_(Kind::Int64), i_(v) {}
  Variant(double v) : kind_(Kind::Double), d_(v) {}
  Variant(bool) = delete;  // flags travel as integers, never silently
  Variant(const QString& s) : kind_(Kind::Text), text_(s) {}
  Variant(const char* s) : kind_(Kind::Text), text_(QString::fromUtf8(s)) {}
  Variant(const QList<Variant>& a);

  static Variant null() { Variant v; v.kind_ = Kind::Null; return v; }
  static Variant fromDateNumber(double dayNumber) { Variant v; v.kind_ = Kind::Date; v.d_ = dayNumber; return v; }
  static Variant fromDate(const QDate& d);
  static Variant fromDateTime(const QDateTime& dt);

  Kind kind() const { return kind_; }
  bool isEmpty() const { return kind_ == Kind::Empty; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isEmptyOrNull() const { return kind_ == Kind::Empty || kind_ == Kind::Null; }
  bool isInteger() const { return kind_ == Kind::Int32 || kind_ == Kind::Int64; }
  bool isNumeric() const { return isInteger() || kind_ == Kind::Double; }
  bool isDate() const { return kind_ == Kind::Date; }
  bool isText() const { return kind_ == Kind::Text; }
  bool isArray() const { return kind_ == Kind::Array; }

  // Conversions never throw: what cannot be read gives 0 / "".
  // Doubles and dates round half to even when taken as integers.
  qint32 toInt() const { return static_cast<qint32>(toInt64()); }
  qint64 toInt64() const;
  double toDouble() const;
  QString toString() const;
  double toDateNumber() const { return toDouble(); }
  QDate toDate() const;
  QDateTime toDateTime() const;

  // Array access; a non-array has no elements.
  int count() const;
  Variant at(int i) const;
  QList<Variant> toList() const;

  // Same kind and same value (texts compared exactly).
  bool operator==(const Variant& o) const;
  bool operator!=(const Variant& o) const { return !(*this == o); }

  // For test output and logs.
  QString debugString() const;

  static double dayNumberOf(const QDate& d);
  static double dayNumberOf(const QDateTime& dt);
  static QDateTime dateTimeOfDayNumber(double n);

 private:
  Kind kind_ = Kind::Empty;
  qint64 i_ = 0;
  double d_ = 0.0;
  QString text_;
  std::shared_ptr<const QList<Variant>> array_;
};

// Variant arithmetic of the sums: empty, null and texts that are no number
// count as 0; integers stay integers (64-bit when needed, double past that),
// anything with a double gives a double; a date with a number stays a date.
Variant variantAdd(const Variant& a, const Variant& b);
Variant variantSub(const Variant& a, const Variant& b);
// Numeric comparison under the same rules: -1, 0 or 1.
int variantCompare(const Variant& a, const Variant& b);

// The separators used whenever the program formats or reads numbers and
// dates as text. They are fixed by the program, not taken from the machine.
struct FormatSettings {
  QChar decimalSeparator = QLatin1Char(',');
  QChar thousandSeparator = QChar(0x00A0);
  QChar dateSeparator = QLatin1Char('.');
  QString shortDateFormat = QStringLiteral("dd.MM.yyyy");
};
FormatSettings& formatSettings();

// Reads a decimal number written with "." or "," as the separator, with
// optional sign, exponent and surrounding blanks; *ok tells success.
double parseDecimal(const QString& text, bool* ok = nullptr);

}  // namespace qyv
