/*
 * Tests for Variant. Empty and null read as zero and empty text yet differ from each other. Float
 * to integer rounds half to even. Text takes either decimal separator, dates are day numbers from
 * 30.12.1899, and arrays compare element by element.
 */
#include <gtest/gtest.h>

#include "platform/Variant.h"

using qyv::Variant;

TEST(Variant, EmptyAndNullReadAsZeroAndEmptyText) {
  for (const Variant& v : {Variant(), Variant::null()}) {
    EXPECT_EQ(v.toInt64(), 0);
    EXPECT_EQ(v.toDouble(), 0.0);
    EXPECT_EQ(v.toString(), QString());
  }
  EXPECT_NE(Variant(), Variant::null());
}

TEST(Variant, IntegerConversionRoundsHalfToEven) {
  // 2.5 gives 2 and 3.5 gives 4, and a value far outside the 64-bit range gives 0.
  struct Case { double in; qint64 out; } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {1e300, 0}};
  for (const auto& c : cases) EXPECT_EQ(Variant(c.in).toInt64(), c.out) << c.in;
}

TEST(Variant, TextReadsEitherDecimalSeparator) {
  EXPECT_DOUBLE_EQ(Variant("12,5").toDouble(), 12.5);
  EXPECT_DOUBLE_EQ(Variant(" 12.5 ").toDouble(), 12.5);
  EXPECT_EQ(Variant("1.2.3").toDouble(), 0.0);
  EXPECT_EQ(Variant("abc").toInt64(), 0);
  EXPECT_EQ(Variant("9007199254740993").toInt64(), 9007199254740993LL);
}

TEST(Variant, DateDayNumbersCountFrom30Dec1899) {
  EXPECT_EQ(Variant::fromDate(QDate(1899, 12, 30)).toDouble(), 0.0);
  // 1 Jan 2012 is day 40909, and a date reads as dd.MM.yyyy text.
  EXPECT_EQ(Variant::fromDate(QDate(2012, 1, 1)).toDouble(), 40909.0);
  const Variant noon = Variant::fromDateTime(QDateTime(QDate(2020, 2, 29), QTime(12, 0)));
  EXPECT_EQ(noon.toDateTime(), QDateTime(QDate(2020, 2, 29), QTime(12, 0)));
  EXPECT_EQ(Variant::fromDate(QDate(2020, 2, 29)).toString(), QStringLiteral("29.02.2020"));
}

TEST(Variant, ArraysCompareByElements) {
  const Variant a(QList<Variant>{Variant(1), Variant("x")});
  EXPECT_EQ(a.count(), 2);
  EXPECT_EQ(a.at(1).toString(), QStringLiteral("x"));
  // Reading past the end gives an empty value rather than failing.
  EXPECT_TRUE(a.at(5).isEmpty());
  EXPECT_EQ(a, Variant(QList<Variant>{Variant(1), Variant("x")}));
  EXPECT_NE(a, Variant(QList<Variant>{Variant(1)}));
}
