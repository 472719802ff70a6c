#pragma once
// Splitting delimited texts into fields: fields count from 1 and empty fields
// count ("a;;b" has three fields). Shared with the restart-and-patch program.
#include <QString>

namespace qyv {
// A set of delimiter characters (the second forms of ExtractWord/WordCount).
struct CharSet {
  QString chars;
  explicit CharSet(const QString& c) : chars(c) {}
  bool contains(QChar c) const { return chars.contains(c); }
};
}  // namespace qyv

// Field ANumber of AString; '' when ANumber is below 1 or past the last field.
QString ExtractWord(const QString& AString, QChar ADelimiter, int ANumber);
QString ExtractWord(const QString& AString, const qyv::CharSet& ADelimiter, int ANumber);
// 1 + the number of delimiters (1 for the empty text).
int WordCount(const QString& AString, QChar ADelimiter);
int WordCount(const QString& AString, const qyv::CharSet& ADelimiter);
