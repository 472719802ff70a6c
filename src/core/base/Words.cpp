/*
 * Cuts delimited text into fields and counts them: one template each does the work, with the
 * delimiter test passed in, and the single-character and CharSet forms differ only in that test.
 */
#include "core/base/Words.h"

namespace {
template <typename IsDelim>
QString extract(const QString& s, int number, IsDelim isDelim) {
  if (number < 1) return QString();
  int field = 1;
  int start = 0;
  // i runs up to s.size() so the text's end closes the last field. "a;;b", field 3: delimiters at
  // 1 and 2, so field 3 starts at 3 and ends at 4, giving "b"; field 2 is "".
  for (int i = 0; i <= s.size(); ++i) {
    if (i == s.size() || isDelim(s.at(i))) {
      if (field == number) return s.mid(start, i - start);
      ++field;
      start = i + 1;
    }
  }
  return QString();
}

template <typename IsDelim>
int count(const QString& s, IsDelim isDelim) {
  // Starts at 1, so "" gives 1 and "a;b;" gives 3.
  int n = 1;
  for (QChar c : s)
    if (isDelim(c)) ++n;
  return n;
}
}  // namespace

QString ExtractWord(const QString& AString, QChar ADelimiter, int ANumber) {
  return extract(AString, ANumber, [&](QChar c) { return c == ADelimiter; });
}

QString ExtractWord(const QString& AString, const qyv::CharSet& ADelimiter, int ANumber) {
  return extract(AString, ANumber, [&](QChar c) { return ADelimiter.contains(c); });
}

int WordCount(const QString& AString, QChar ADelimiter) {
  return count(AString, [&](QChar c) { return c == ADelimiter; });
}

int WordCount(const QString& AString, const qyv::CharSet& ADelimiter) {
  return count(AString, [&](QChar c) { return ADelimiter.contains(c); });
}
