/*
 * Converts between text and Windows-1251 bytes with a fixed table: bytes below 0x80 are
 * themselves, 0x80..0xBF come from kHigh, and 0xC0..0xFF are one run of Cyrillic letters. The
 * reverse direction uses a compile-time array indexed by UTF-16 unit and built from the same data,
 * so encoding and decoding stay in step. Every check works on single UTF-16 units, so a surrogate
 * half never has a byte; charAt then reports the whole pair to the caller.
 */
#include "platform/Cp1251.h"

#include <QStringDecoder>

#include <array>

namespace qyv {

namespace {
// Code points of the bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// The byte of every character up to the highest one of the table (U+2122);
// 0 for none (the characters below 0x80 are their own bytes).
struct Reverse {
  // The size 0x2123 covers every index up to U+2122. A zero entry means no byte, which is safe to
  // use as a marker because characters below 0x80 never reach this array.
  std::array<unsigned char, 0x2123> map{};
  constexpr Reverse() {
    for (int i = 0; i < 64; ++i) map[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
    for (int i = 0; i < 64; ++i) map[0x0410 + i] = static_cast<unsigned char>(0xC0 + i);
  }
};
constexpr Reverse kReverse;

int byteOf(char16_t c) {
  if (c < 0x80) return c;
  // Units past the array, such as surrogate halves, give -1; for example, U+044F gives 0xFF.
  const unsigned char b = c < kReverse.map.size() ? kReverse.map[c] : 0;
  return b ? b : -1;
}

// The character at i: both halves of a surrogate pair.
QString charAt(const QString& text, qsizetype i) {
  const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
  return text.mid(i, pair ? 2 : 1);
}
}  // namespace

QByteArray toCp1251(const QString& text) {
  // One byte per UTF-16 unit, so a character outside the BMP becomes two '?'.
  QByteArray out(text.size(), Qt::Uninitialized);
  char* d = out.data();
  for (QChar ch : text) {
    const int b = byteOf(ch.unicode());
    *d++ = b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

bool toCp1251(const QString& text, QByteArray* out, QString* bad) {
  out->resize(text.size());
  char* d = out->data();
  const QChar* s = text.constData();
  for (qsizetype i = 0, n = text.size(); i < n; ++i) {
    const int b = byteOf(s[i].unicode());
    if (b < 0) {
      if (bad) *bad = charAt(text, i);
      out->clear();
      return false;
    }
    d[i] = static_cast<char>(b);
  }
  return true;
}

QString fromCp1251(const char* data, qsizetype size) {
  QString out(size, Qt::Uninitialized);
  QChar* d = out.data();
  for (qsizetype i = 0; i < size; ++i) {
    const unsigned char b = static_cast<unsigned char>(data[i]);
    // For example, 0xC5 gives U+0410 + 5 = U+0415.
    d[i] = b < 0x80 ? QChar(b) : b < 0xC0 ? QChar(kHigh[b - 0x80]) : QChar(char16_t(0x0410 + (b - 0xC0)));
  }
  return out;
}

bool fitsCp1251(const QString& text) {
  for (QChar ch : text)
    if (byteOf(ch.unicode()) < 0) return false;
  return true;
}

QString firstNonCp1251(const QString& text) {
  for (qsizetype i = 0, n = text.size(); i < n; ++i)
    if (byteOf(text[i].unicode()) < 0) return charAt(text, i);
  return QString();
}

QString unstorableCharText(const QString& ch) {
  return QStringLiteral("Символ «%1» не может быть сохранен").arg(ch);
}

QString dropNonCp1251(const QString& text, QString* dropped) {
  QString out;
  out.reserve(text.size());
  for (QChar ch : text) {
    if (byteOf(ch.unicode()) >= 0) out.append(ch);
    else if (dropped && !dropped->contains(ch)) dropped->append(ch);
  }
  return out;
}

QString decodeTextFile(const QByteArray& bytes) {
  if (auto bom = QStringConverter::encodingForData(bytes)) {
    QStringDecoder dec(*bom);  // drops the mark
    return dec(bytes);
  }
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = utf8(bytes);
  // Stateless decoding reports invalid sequences through hasError; any error makes the whole text
  // Windows-1251, which accepts every byte.
  return utf8.hasError() ? fromCp1251(bytes) : text;
}

}  // namespace qyv
