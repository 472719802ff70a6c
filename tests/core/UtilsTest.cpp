// The shared utilities: words, filters, numbers, dates, the plain routines,
// the sums and the operations called by name.
#include <gtest/gtest.h>

#include <QMenu>

#include "core/Session.h"
#include "core/Utils.h"
#include "platform/fb/Dataset.h"

using qyv::CharSet;

// ExtractWord counts fields from 1 and keeps empty ones: in "a;;b" field 2 is empty and field 3 is
// "b". A zero, negative or too large index gives empty text. WordCount is one more than the number
// of delimiters, so "" counts 1 and ";;" counts 3.
TEST(Words, FieldsCountFromOneAndEmptyFieldsCount) {
  struct Case { QString s; int n; QString field; } cases[] = {
      {"a;;b", 3, "b"}, {"a;;b", 2, ""}, {"a;b", 5, ""}, {"a;b", 0, ""}, {"a;b", -1, ""},
      {"a;b;", 3, ""},  {"a;b;", 2, "b"}, {"", 1, ""},   {";x", 1, ""},  {";x", 2, "x"}, {"one", 1, "one"}};
  for (const auto& c : cases) EXPECT_EQ(ExtractWord(c.s, ';', c.n), c.field) << c.s.toStdString() << " " << c.n;
  struct Count { QString s; int n; } counts[] = {{"", 1}, {"a;b;", 3}, {"a", 1}, {";;", 3}, {"a;b", 2}};
  for (const auto& c : counts) EXPECT_EQ(WordCount(c.s, ';'), c.n) << c.s.toStdString();
  // Set forms: any of the characters delimits.
  EXPECT_EQ(TUtils::ExtractWord("a,b;c", CharSet(",;"), 3), "c");
  EXPECT_EQ(TUtils::WordCount("a,b;c d", CharSet(",;")), 3);
  EXPECT_EQ(TUtils::ExtractWord("a,b;c", ',', 2), "b;c");
}

// RemoveAllButHex drops the lower-case f as well as the x. RemoveAllButNumbers keeps digits,
// commas, dots and minus, and drops ordinary and no-break spaces and letters. RemoveAllButInts
// keeps only digits. ReplaceAllButNumbers swaps letters for the given character but keeps the
// comma.
TEST(Filters, KeepOrReplaceByCharacterSets) {
  EXPECT_EQ(TUtils::RemoveAllButHex("0x1fA"), "01A");
  EXPECT_EQ(TUtils::RemoveAllButNumbers(QStringLiteral("1 234,5 руб.")), "1234,5.");
  EXPECT_EQ(TUtils::RemoveAllButNumbers(QStringLiteral("-1\u00A0000.5")), "-1000.5");
  EXPECT_EQ(TUtils::RemoveAllButInts("a-1,2.3b"), "123");
  EXPECT_EQ(TUtils::ReplaceAllButNumbers(QStringLiteral("1a,2я"), '_'), "1_,2_");
  EXPECT_EQ(TUtils::RemoveAllButSymbols("a1b2c3", "abc"), "abc");
  // Full-width digits are above 255: never in a set.
  EXPECT_EQ(TUtils::RemoveAllButInts(QStringLiteral("\uFF11" "1")), "1");
  // Only the first separator found is swapped: in "1,2,3" the first comma becomes a dot, and in
  // "1.234,5" only the dot changes.
  struct Inv { QString in, out; } inv[] = {{"1.234,5", "1,234,5"}, {"1,5", "1.5"}, {"1,2,3", "1.2,3"}, {"12", "12"}};
  for (const auto& c : inv) EXPECT_EQ(TUtils::InverseDecimalSeparator(c.in), c.out);
}

// Either a comma or a dot works as the decimal separator, outer spaces are trimmed, and an
// exponent is read. Two separators, or no number at all, give 0. No-break spaces count as group
// separators only while IsThousandSeparator is set; ordinary spaces never do.
TEST(Numbers, TextToFloatTakesEitherSeparator) {
  TSession s;
  // TextToFloat reads the group setting through the global gSession, so it is set here and cleared
  // at the end.
  gSession = &s;
  struct Case { QString text; bool groups; double v; } cases[] = {
      {"1,5", false, 1.5},       {"1.5", false, 1.5},       {" -2,25 ", false, -2.25}, {"1e3", false, 1000},
      {"abc", false, 0},          {"", false, 0},            {"1.234,5", false, 0},     {"1,2,3", false, 0},
      {QStringLiteral("1\u00A0234,5"), true, 1234.5}, {QStringLiteral("1\u00A0234,5"), false, 0},
      {QStringLiteral("12\u00A0345\u00A0678.9"), true, 12345678.9}, {"1 234,5", true, 0}};
  for (const auto& c : cases) {
    s.IsThousandSeparator = c.groups;
    EXPECT_DOUBLE_EQ(TextToFloat(c.text), c.v) << c.text.toStdString() << " " << c.groups;
  }
  gSession = nullptr;
  EXPECT_DOUBLE_EQ(TextToFloat("7,5"), 7.5);  // no session: no group separators
}

// The second argument picks the result. In these checks, 3 makes "42" an integer, 5 reads "2,5" as
// 2.5, 20 keeps a 64-bit value past double precision, and 256 turns 12 into text. Unreadable text
// under 11 gives an empty Variant.
TEST(Numbers, FieldToVariantAndIsEmptyOrZero) {
  EXPECT_EQ(FieldToVariant(Variant("42"), 3), Variant(42));
  EXPECT_EQ(FieldToVariant(Variant("2,5"), 5), Variant(2.5));
  EXPECT_EQ(FieldToVariant(Variant("9007199254740993"), 20), Variant(qint64(9007199254740993LL)));
  EXPECT_EQ(FieldToVariant(Variant(12), 256), Variant("12"));
  EXPECT_EQ(FieldToVariant(Variant("x"), 11), Variant());
  EXPECT_EQ(FieldToVariant(qyv::fb::Field(), 256), Variant(""));  // no dataset: an empty value
  // With 7, dd.MM.yy text, dd.MM.yyyy text or a date value gives a date. An impossible date,
  // nonsense or an empty value gives 30.12.1899, which is day zero.
  struct D { Variant in; QDate out; } dates[] = {
      {Variant("05.01.15"), QDate(2015, 1, 5)}, {Variant("05.01.2015"), QDate(2015, 1, 5)},
      {Variant::fromDate(QDate(2014, 12, 31)), QDate(2014, 12, 31)}, {Variant("31.02.2015"), QDate(1899, 12, 30)},
      {Variant("nonsense"), QDate(1899, 12, 30)}, {Variant(), QDate(1899, 12, 30)}};
  for (const auto& d : dates) {
    const Variant v = FieldToVariant(d.in, 7);
    EXPECT_TRUE(v.isDate()) << d.in.debugString().toStdString();
    EXPECT_EQ(v.toDate(), d.out) << d.in.debugString().toStdString();
  }
  // Empty, null, empty text and numeric zero count as empty or zero, but the text "0" and a space
  // do not. -1 counts only when the second argument is true, for int and 64-bit alike.
  struct Z { Variant v; bool minusOne; bool result; } zs[] = {
      {Variant(), false, true},   {Variant::null(), false, true}, {Variant(""), false, true},
      {Variant("0"), false, false}, {Variant(0), false, true},    {Variant(0.0), false, true},
      {Variant(-1), false, false}, {Variant(-1), true, true},     {Variant(qint64(-1)), true, true},
      {Variant(5), true, false},   {Variant(" "), false, false}};
  for (const auto& z : zs) EXPECT_EQ(IsEmptyOrZero(z.v, z.minusOne), z.result) << z.v.debugString().toStdString();
}

// Months and years move first, the day is clipped to the new month, and then days are added.
// Example: 31.03.2000 minus one month clips to 29.02.2000, and minus one day gives 28.02.2000.
// Negative months cross years: 15.01.2015 minus 13 months gives 15.12.2013.
TEST(Dates, IncDateClipsTheDayToTheMonth) {
  struct Case { QDate from; int d, m, y; QDate to; } cases[] = {
      {{2015, 1, 31}, 0, 1, 0, {2015, 2, 28}},   {{2016, 1, 31}, 0, 1, 0, {2016, 2, 29}},
      {{2015, 3, 15}, 0, -3, 0, {2014, 12, 15}}, {{2015, 1, 15}, 0, -13, 0, {2013, 12, 15}},
      {{2016, 2, 29}, 0, 0, 1, {2017, 2, 28}},   {{2016, 2, 29}, 0, 0, 4, {2020, 2, 29}},
      {{2015, 12, 31}, 1, 0, 0, {2016, 1, 1}},   {{2015, 1, 31}, 1, 1, 0, {2015, 3, 1}},  // days after clipping
      {{2015, 11, 30}, 0, 14, 0, {2017, 1, 30}}, {{2015, 5, 31}, 0, 12, 0, {2016, 5, 31}},
      {{2015, 3, 31}, 0, -1, 0, {2015, 2, 28}},  {{2000, 3, 31}, -1, -1, 0, {2000, 2, 28}},
      {{2015, 1, 10}, 0, -12, 0, {2014, 1, 10}}};
  for (const auto& c : cases)
    EXPECT_EQ(TUtils::IncDate(c.from, c.d, c.m, c.y), c.to) << c.from.toString("dd.MM.yyyy").toStdString();
  // The date-time overload keeps the time of day, milliseconds included.
  const QDateTime t(QDate(2015, 1, 31), QTime(13, 45, 10, 500));
  EXPECT_EQ(TUtils::IncDate(t, 0, 1, 0), QDateTime(QDate(2015, 2, 28), QTime(13, 45, 10, 500)));
}

TEST(Dates, MonthNamesAndLongTexts) {
  const char* longTexts[12] = {"\"05\" января 2015 года",  "\"05\" февраля 2015 года", "\"05\" марта 2015 года",
                               "\"05\" апреля 2015 года",  "\"05\" мая 2015 года",     "\"05\" июня 2015 года",
                               "\"05\" июля 2015 года",    "\"05\" августа 2015 года", "\"05\" сентября 2015 года",
                               "\"05\" октября 2015 года", "\"05\" ноября 2015 года",  "\"05\" декабря 2015 года"};
  // The day is written with two digits in quotes, followed by the month in its genitive form and
  // the year.
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(DateToLongText(QDate(2015, m, 5)), QString::fromUtf8(longTexts[m - 1]));
  EXPECT_EQ(DateToLongText(QDate(2009, 12, 31)), QStringLiteral("\"31\" декабря 2009 года"));
  EXPECT_EQ(TUtils::GetMonthName(1), QStringLiteral("Январь"));
  EXPECT_EQ(TUtils::GetMonthName(12), QStringLiteral("Декабрь"));
  // Numbers outside 1 to 12 give empty text.
  EXPECT_EQ(TUtils::GetMonthName(0), "");
  EXPECT_EQ(TUtils::GetMonthName(13), "");
}

// GeneratePeriod gives the first day of the month. A month that is not 1 to 12 becomes January,
// and an unreadable year becomes 2012, as the "xx", "13" and "year" cases show. GetPeriod gives
// the same from MonthStr and YearStr.
TEST(Dates, PeriodsAndTextToDate) {
  struct P { QString m, y; QDate d; } periods[] = {
      {"03", "2015", {2015, 3, 1}}, {"xx", "2015", {2015, 1, 1}}, {"03", "year", {2012, 3, 1}},
      {"", "", {2012, 1, 1}},       {"13", "2015", {2015, 1, 1}}, {"12", "1999", {1999, 12, 1}}};
  for (const auto& p : periods) {
    EXPECT_EQ(TUtils::GeneratePeriod(p.m, p.y), p.d);
    TSession s;
    s.MonthStr = p.m;
    s.YearStr = p.y;
    EXPECT_EQ(s.GetPeriod(), p.d);
  }
  bool ok = false;
  EXPECT_EQ(TextToDate("05.01.2015", &ok), QDateTime(QDate(2015, 1, 5), QTime(0, 0)));
  EXPECT_TRUE(ok);
  // A month.year text gives the last millisecond of that month, 29 Feb in a leap year.
  EXPECT_EQ(TextToDate("03.2015", &ok), QDateTime(QDate(2015, 3, 31), QTime(23, 59, 59, 999)));
  EXPECT_TRUE(ok);
  EXPECT_EQ(TextToDate("02.2016"), QDateTime(QDate(2016, 2, 29), QTime(23, 59, 59, 999)));
  // Text that is no date at all gives 30.12.1899 with ok still true.
  EXPECT_EQ(TextToDate("abc", &ok), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
  EXPECT_TRUE(ok);
  EXPECT_EQ(TextToDate("13.2015", &ok), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
  EXPECT_FALSE(ok);  // the month.year retry failed too
}

// GetNamePart and GetValuePart split only at the first "=". Without one, the whole text is the
// name and the value is empty.
TEST(PlainRoutines, EdgeCases) {
  EXPECT_EQ(GetNamePart("a=b=c"), "a");
  EXPECT_EQ(GetNamePart("abc"), "abc");
  EXPECT_EQ(GetValuePart("a=b=c"), "b=c");
  EXPECT_EQ(GetValuePart("abc"), "");
  EXPECT_EQ(GetValuePart("a="), "");
  // The results fit trimming trailing characters whose code is at most the given one. With ' '
  // this removes tab, CR and LF too, while with '\x1f' the spaces stay.
  EXPECT_EQ(TrimRightChars("ab \t\r\n", ' '), "ab");
  EXPECT_EQ(TrimRightChars("ab  ", '\x1f'), "ab  ");
  EXPECT_EQ(TrimRightChars("   ", ' '), "");
  // A longer text is cut to the length, keeping its start on both sides. A shorter one is filled
  // with the pad character on the named side.
  struct Pad { QString s; int len; QString left, right; } pads[] = {
      {"12345", 3, "123", "123"}, {"7", 3, "007", "700"}, {"", 2, "00", "00"}, {"ab", 0, "", ""}, {"ab", 2, "ab", "ab"}};
  for (const auto& p : pads) {
    EXPECT_EQ(PadLeft(p.s, '0', p.len), p.left);
    EXPECT_EQ(PadRight(p.s, '0', p.len), p.right);
  }
  // The first exact match, with case, gives its zero-based index.
  EXPECT_EQ(FindStrInArray({"a", "B", "b"}, "b"), 2);
  EXPECT_EQ(FindStrInArray({"a"}, "A"), -1);
  EXPECT_EQ(FindStrInArray({}, "a"), -1);
  // The search runs backwards from index from and returns a 1-based position, or 0 when nothing is
  // found. Example: "ab" in "xAbyab" is at 5, or at 2 when starting from 4. -1 or a too large
  // start means the end, and an empty or longer sub gives 0.
  struct Rev { QString sub, s; int from, pos; } revs[] = {
      {"ab", "xAbyab", -1, 5}, {"ab", "xAbyab", 4, 2}, {"ab", "xAbyab", 1, 0}, {"ab", "xAbyab", 100, 5},
      {"AB", "xAbyab", 5, 5},  {"zz", "xAbyab", -1, 0}, {"abc", "ab", -1, 0}, {"", "ab", -1, 0},
      {QStringLiteral("Я"), QStringLiteral("я"), -1, 0}};  // only Latin letters fold
  for (const auto& r : revs) EXPECT_EQ(ReversePosText(r.sub, r.s, r.from), r.pos) << r.from;
  // Whatever comes before the first "://" is replaced by https or http, or the scheme is prepended
  // when there is none.
  EXPECT_EQ(SetURLScheme("http://h/QYV", true), "https://h/QYV");
  EXPECT_EQ(SetURLScheme("h/QYV", false), "http://h/QYV");
  EXPECT_EQ(SetURLScheme("ftp://a://b", true), "https://a://b");
}

// SumValues skips empty and null items, reads text as a number, and widens to 64 bits when the int
// sum overflows. An empty list gives integer 0.
TEST(Sums, SumAndNeispValues) {
  EXPECT_EQ(TUtils::SumValues({}), Variant(0));
  EXPECT_EQ(TUtils::SumValues({Variant(1), Variant(2.5), Variant(), Variant::null()}), Variant(3.5));
  EXPECT_EQ(TUtils::SumValues({Variant(2147483647), Variant(1)}), Variant(qint64(2147483648LL)));
  EXPECT_EQ(TUtils::SumValues({Variant("2"), Variant(3)}), Variant(5));
  // The rows fit this rule: a first item of zero gives 0, otherwise the sum, with a negative sum
  // giving 0. So {10, -30} gives 0 and {-10, 30} gives 20, and float input keeps a float result.
  struct N { QList<Variant> v; Variant r; } ns[] = {
      {{Variant(100), Variant(30), Variant(20)}, Variant(150)}, {{Variant(0), Variant(30)}, Variant(0)},
      {{Variant(10), Variant(-30)}, Variant(0)}, {{}, Variant(0)}, {{Variant(-10), Variant(30)}, Variant(20)},
      {{Variant(-10), Variant(5)}, Variant(0)}, {{Variant(7)}, Variant(7)}, {{Variant(1.5), Variant(-1.5)}, Variant(0.0)}};
  for (const auto& n : ns) EXPECT_EQ(TUtils::NeispValues(n.v), n.r) << n.r.debugString().toStdString();
}

TEST(ExecMethod, CallsPublishedOperationsByName) {
  TUtils u;
  // Arguments are converted to each operation's parameters: ";" serves as one delimiter character,
  // ",;" as a set, and the text "3" as a month number.
  EXPECT_EQ(u.ExecMethod("ExtractWord", {Variant("a;b;c"), Variant(";"), Variant(2)}), Variant("b"));
  EXPECT_EQ(u.ExecMethod("ExtractWord", {Variant("a,b;c"), Variant(",;"), Variant(3)}), Variant("c"));
  EXPECT_EQ(u.ExecMethod("WordCount", {Variant(""), Variant(";")}), Variant(1));
  // An operation taking a list gets it as one array Variant.
  EXPECT_EQ(u.ExecMethod("SumValues", {Variant(QList<Variant>{Variant(1), Variant(2)})}), Variant(3));
  EXPECT_EQ(u.ExecMethod("NeispValues", {Variant(QList<Variant>{Variant(0), Variant(30)})}), Variant(0));
  EXPECT_EQ(u.ExecMethod("GeneratePeriod", {Variant("03"), Variant("2015")}).toDate(), QDate(2015, 3, 1));
  EXPECT_EQ(u.ExecMethod("IncDate", {Variant::fromDate(QDate(2015, 1, 31)), Variant(0), Variant(1), Variant(0)})
                .toDate(), QDate(2015, 2, 28));
  EXPECT_EQ(u.ExecMethod("GetMonthName", {Variant("3")}), Variant(QStringLiteral("Март")));
  // ExecMethod can itself be called by name, and it passes the remaining arguments on.
  EXPECT_EQ(u.ExecMethod("ExecMethod", {Variant("RemoveAllButInts"), Variant("a1b2")}), Variant("12"));
  // Nothing fails loudly: unknown names, wrong arguments, operations
  // defined elsewhere that are not registered yet, operations without result.
  EXPECT_EQ(u.ExecMethod("NoSuchMethod", {}), Variant());
  EXPECT_EQ(u.ExecMethod("ExtractWord", {Variant("a")}), Variant());
  EXPECT_EQ(u.ExecMethod("GetMonthName", {Variant("March")}), Variant());
  EXPECT_EQ(u.ExecMethod("ReplaceAllButNumbers", {Variant("a"), Variant("")}), Variant());
  // Name lookup is case-sensitive.
  EXPECT_EQ(u.ExecMethod("extractword", {Variant("a"), Variant(";"), Variant(1)}), Variant());
  EXPECT_EQ(u.ExecMethod("ProgressStopped", {}), Variant(0));
}

// RegisterMethod accepts only the 40 published names; a refused name stays unknown to ExecMethod.
// Registrations made through the static call serve every TUtils object. An exception thrown by a
// handler comes back as an empty result.
TEST(ExecMethod, LaterUnitsRegisterOnlyPublishedNames) {
  EXPECT_EQ(TUtils::PublishedNames().size(), 40);
  EXPECT_EQ(TUtils::PublishedNames().first(), "InformationDialog");
  EXPECT_EQ(TUtils::PublishedNames().last(), "ChgDealtype");
  EXPECT_FALSE(TUtils::RegisterMethod("DeleteEverything", [](TUtils&, const QList<Variant>&) { return Variant(1); }));
  TUtils u;
  EXPECT_EQ(u.ExecMethod("DeleteEverything", {}), Variant());
  EXPECT_FALSE(TUtils::IsMethodRegistered("Union773All"));
  int calls = 0;
  ASSERT_TRUE(TUtils::RegisterMethod("Union773All", [&](TUtils&, const QList<Variant>&) {
    ++calls;
    return Variant();
  }));
  EXPECT_EQ(u.ExecMethod("Union773All", {}), Variant());
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(TUtils::RegisterMethod("ChgAccount", [](TUtils&, const QList<Variant>&) -> Variant {
    throw std::runtime_error("database gone");
  }));
  EXPECT_EQ(u.ExecMethod("ChgAccount", {Variant::fromDate(QDate(2015, 1, 1))}), Variant());
}

// The index counts separators, so b is at 2, and the first checked action wins. No checked item,
// or a null menu, gives -1.
TEST(Windows, CheckedMenuItem) {
  QMenu menu;
  EXPECT_EQ(GetCheckedItemIndex(&menu), -1);
  QAction* a = menu.addAction("a");
  menu.addSeparator();
  QAction* b = menu.addAction("b");
  a->setCheckable(true);
  b->setCheckable(true);
  EXPECT_EQ(GetCheckedItemIndex(&menu), -1);
  b->setChecked(true);
  EXPECT_EQ(GetCheckedItemIndex(&menu), 2);
  a->setChecked(true);
  EXPECT_EQ(GetCheckedItemIndex(&menu), 0);
  EXPECT_EQ(GetCheckedItemIndex(nullptr), -1);
}

TEST(ExecMethod, InstitutionCodesAndTargetsByName) {
  TUtils u;
  EXPECT_EQ(u.ExecMethod("GetOrganizationLevel", {Variant("1234000000000000")}), Variant(4));
  EXPECT_EQ(u.ExecMethod("GetOrganizationMask", {Variant("1234567800000000")}),
            Variant(TUtils::GetOrganizationMask("1234567800000000")));
  // GetRemovableDrives reads NoRemovableDrives through gSession; with it set, two targets come
  // back, the exchange server first.
  TSession s;
  s.NoRemovableDrives = true;
  gSession = &s;
  const Variant targets = u.ExecMethod("GetRemovableDrives", {});
  ASSERT_EQ(targets.count(), 2);
  EXPECT_EQ(targets.at(0), Variant(QStringLiteral("Сервер обмена")));
  gSession = nullptr;
}
