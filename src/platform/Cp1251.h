#pragma once
// Windows-1251, the single-byte code page of the database, the scrambler and
// the files written for outside programs. Our own table: no converter needed.
#include <QByteArray>
#include <QString>

namespace qyv {

// Characters outside the code page become '?'.
QByteArray toCp1251(const QString& text);
// The text as the database stores it. A character without a Windows-1251
// code is never replaced: false, *out empty and *bad that character (both
// halves of a surrogate pair).
bool toCp1251(const QString& text, QByteArray* out, QString* bad);
// Every byte maps to one character (0x98, unassigned, maps to U+0098).
QString fromCp1251(const char* data, qsizetype size);
inline QString fromCp1251(const QByteArray& bytes) { return fromCp1251(bytes.constData(), bytes.size()); }
// True when every character of the text has a byte of its own.
bool fitsCp1251(const QString& text);
// The first character of the text without a byte of its own (both halves of
// a surrogate pair); empty when every one has.
QString firstNonCp1251(const QString& text);
// The refusal of such a character where a text is to be stored:
// "Символ «✓» не может быть сохранен".
QString unstorableCharText(const QString& ch);
// The text without its characters outside the code page; those go into
// *dropped (each once, in order of appearance) when given.
QString dropNonCp1251(const QString& text, QString* dropped = nullptr);
// A text file's bytes: as its byte-order mark says (UTF-8, UTF-16), else as
// UTF-8 when they are valid UTF-8, else as Windows-1251.
QString decodeTextFile(const QByteArray& bytes);

}  // namespace qyv
