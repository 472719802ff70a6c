#include "platform/Cp1251.h"

#include <QStringDecoder>

#include <array>

namespace qyv {

namespace {
// Upper half 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

int byteOf(char16_t c) {
  if (c < 0x80) return c;
  if (c >= 0x0410 && c <= 0x044F) return 0xC0 + (c - 0x0410);
  for (int i = 0; i < 64; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}
}  // namespace

QByteArray toCp1251(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (QChar ch : text) {
    const int b = byteOf(ch.unicode());
    out.append(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

QString fromCp1251(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) out.append(QChar(b));
    else if (b >= 0xC0) out.append(QChar(char16_t(0x0410 + (b - 0xC0))));
    else out.append(QChar(kHigh[b - 0x80]));
  }
  return out;
}

bool fitsCp1251(const QString& text) {
  for (QChar ch : text)
    if (byteOf(ch.unicode()) < 0) return false;
  return true;
}

QString firstNonCp1251(const QString& text) {
  for (qsizetype i = 0, n = text.size(); i < n; ++i) {
    if (byteOf(text[i].unicode()) >= 0) continue;
    const bool pair = text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate();
    return text.mid(i, pair ? 2 : 1);
  }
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
  return utf8.hasError() ? fromCp1251(bytes) : text;
}

}  // namespace qyv
