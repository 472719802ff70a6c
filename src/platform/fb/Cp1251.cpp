/*
 * Converts text between UTF-16 and the single-byte Windows-1251 code page. Decoding needs no
 * lookup for ASCII: bytes below 0x80 pass through, 0x80..0xBF go through kHigh, and 0xC0..0xFF are
 * a fixed offset from U+0410. Encoding goes the other way through a reverse array indexed by
 * UTF-16 code unit, built once on first use.
 */
#include "platform/fb/Cp1251.h"

#include <array>

namespace qyv::fb {

namespace {
// Code points of the bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

struct Reverse {
  // Zero means "no byte". Every mapped entry is 0x80 or above, so zero can never be a real result.
  std::array<unsigned char, 0x2123> map{};
  Reverse() {
    for (int i = 0; i < 64; ++i) map[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
    for (int i = 0; i < 64; ++i) map[0x0410 + i] = static_cast<unsigned char>(0xC0 + i);
  }
};
// A function-local static, so the table is filled on first call and only once.
const Reverse& reverse() {
  static const Reverse r;
  return r;
}
}  // namespace

bool toCp1251(const QString& text, QByteArray* out, QString* bad) {
  out->clear();
  out->reserve(text.size());
  const Reverse& r = reverse();
  const QChar* s = text.constData();
  for (qsizetype i = 0, n = text.size(); i < n; ++i) {
    const char16_t c = s[i].unicode();
    if (c < 0x80) {
      out->append(static_cast<char>(c));
      continue;
    }
    // Code units at or past the array's size cannot be looked up and count as unmappable.
    const unsigned char b = c < r.map.size() ? r.map[c] : 0;
    if (!b) {
      // A surrogate pair is one character.
      const bool pair = QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate();
      if (bad) *bad = text.mid(i, pair ? 2 : 1);
      // On failure nothing partial is returned; bad, when given, holds the first character that
      // cannot be encoded.
      out->clear();
      return false;
    }
    out->append(static_cast<char>(b));
  }
  return true;
}

QString fromCp1251(const char* data, int size) {
  // Each byte gives exactly one code unit, so the output is sized up front and decoding cannot
  // fail; for example 0xC5 becomes 0x0410 + 5.
  QString out(size, Qt::Uninitialized);
  QChar* d = out.data();
  for (int i = 0; i < size; ++i) {
    const unsigned char b = static_cast<unsigned char>(data[i]);
    d[i] = b < 0x80 ? QChar(b) : b < 0xC0 ? QChar(kHigh[b - 0x80]) : QChar(char16_t(0x0410 + (b - 0xC0)));
  }
  return out;
}

}  // namespace qyv::fb
