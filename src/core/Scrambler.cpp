/*
 * Turns text into a printable scrambled string and back. EncryptStr converts the text to
 * Windows-1251 bytes and XORs them with a repeating key: the caller's key, or else the
 * "ScrambleKey" setting, or else the default key. It then writes the result with this file's own
 * Base64 encoder and drops the last two characters. DecryptStr appends "==" in their place,
 * decodes, XORs with the same key and converts back. ScrambledFileLine adds line breaks before
 * scrambling to take up the cut, and joins the output into one line.
 */
#include "core/Scrambler.h"

#include <QSysInfo>

#include "core/RegManager.h"
#include "platform/Cp1251.h"

const QString DefaultScrambleKey = QStringLiteral("Qv7#kYr");

QString BuiltInScrambleKey() {
  // An empty or absent setting falls back to the default key.
  const QString k = ReadRegCU(RegKeyRoot, QStringLiteral("ScrambleKey"));
  return k.isEmpty() ? DefaultScrambleKey : k;
}

namespace qyv {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps one Base64 character to its 6-bit value, and any other character to -1.
int valueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

QByteArray scramblerBase64Encode(const QByteArray& data) {
  QByteArray out;
  const auto* d = reinterpret_cast<const unsigned char*>(data.constData());
  const qsizetype n = data.size();
  int line = 0;
  qsizetype i = 0;
  for (; i + 3 <= n; i += 3) {
    // Three bytes packed into 24 bits and split into four 6-bit digits. For example, bytes 0x4D
    // 0x61 0x6E give 19, 22, 5 and 46, written "TWFu".
    const unsigned v = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
    out.append(kAlphabet[(v >> 18) & 63]).append(kAlphabet[(v >> 12) & 63]);
    out.append(kAlphabet[(v >> 6) & 63]).append(kAlphabet[v & 63]);
    // The break follows every full line, even the last one.
    if ((line += 4) >= 76) {
      // 76 characters are 19 groups, that is 57 input bytes per line.
      out.append("\r\n");
      line = 0;
    }
  }
  // One leftover byte gives two characters and "=="; two leftover bytes give three characters and
  // "=".
  if (n - i == 1) {
    const unsigned v = d[i] << 16;
    out.append(kAlphabet[(v >> 18) & 63]).append(kAlphabet[(v >> 12) & 63]).append("==");
  } else if (n - i == 2) {
    const unsigned v = (d[i] << 16) | (d[i + 1] << 8);
    out.append(kAlphabet[(v >> 18) & 63]).append(kAlphabet[(v >> 12) & 63]);
    out.append(kAlphabet[(v >> 6) & 63]).append('=');
  }
  return out;
}

QByteArray scramblerBase64Decode(const QByteArray& text) {
  QByteArray out;
  int group[4];
  int got = 0;
  int pads = 0;
  for (char c : text) {
    int v = -2;
    if (c == '=') v = -1;
    else v = valueOf(c);
    if (v == -2 || (v < -1)) continue;  // outside the alphabet: skipped
    if (v >= 0 && pads > 0) {           // data after fill: a new group
      got = 0;
      pads = 0;
    }
    if (v == -1) ++pads;
    // A fill character adds zero bits to the group.
    group[got++] = v < 0 ? 0 : v;
    if (got == 4) {
      const unsigned w = (group[0] << 18) | (group[1] << 12) | (group[2] << 6) | group[3];
      // Each fill removes one byte from the group. For example, "TQ==" gives w = 0x4D0000 and two
      // fills, so only the byte 0x4D is written.
      const int bytes = 3 - (pads > 2 ? 2 : pads);
      out.append(char((w >> 16) & 0xFF));
      if (bytes > 1) out.append(char((w >> 8) & 0xFF));
      if (bytes > 2) out.append(char(w & 0xFF));
      got = 0;
      pads = 0;
    }
  }
  return out;
}

}  // namespace qyv

QByteArray XorStr(const QByteArray& Data, const QByteArray& Key) {
  if (Key.isEmpty()) return Data;
  QByteArray out(Data);
  // The key repeats: with a 3-byte key, data byte 4 is combined with key byte 1. XOR with the same
  // key twice gives the data back.
  for (qsizetype i = 0; i < out.size(); ++i) out[i] = char(out[i] ^ Key[i % Key.size()]);
  return out;
}

QByteArray XorWithBuiltInKey(const QByteArray& Data) { return XorStr(Data, qyv::toCp1251(BuiltInScrambleKey())); }

QString EncryptStr(const QString& S, const QString& Key) {
  const QByteArray bytes = qyv::toCp1251(S);
  const QByteArray mixed = Key.isEmpty() ? XorWithBuiltInKey(bytes) : XorStr(bytes, qyv::toCp1251(Key));
  QByteArray b64 = qyv::scramblerBase64Encode(mixed);
  // These are the two characters that DecryptStr restores as "==".
  b64.chop(2);
  return QString::fromLatin1(b64);
}

QString DecryptStr(const QString& S, const QString& Key) {
  const QByteArray bytes = qyv::scramblerBase64Decode(S.toLatin1() + "==");
  const QByteArray mixed = Key.isEmpty() ? XorWithBuiltInKey(bytes) : XorStr(bytes, qyv::toCp1251(Key));
  return qyv::fromCp1251(mixed);
}

QByteArray ScrambledFileLine(const QString& Text) {
  // One more line break takes the bytes the encoder's cut loses.
  QString text = Text;
  if (!text.endsWith(QLatin1String("\r\n"))) text += QLatin1String("\r\n");
  // The second line break is the one the cut in EncryptStr may eat.
  QString line = EncryptStr(text + QLatin1String("\r\n"), QString());
  // The encoder's own line breaks are removed so the file entry stays a single line.
  line.remove(QLatin1Char('\r'));
  line.remove(QLatin1Char('\n'));
  return line.toLatin1() + "\r\n";
}

QString GetLocalComputerName() { return QSysInfo::machineHostName(); }
