/*
 * Implements MD5 by hand: a context gathers input into 64-byte blocks, MD5Transform mixes each
 * full block into the four-word state, and MD5Final pads the message with its bit length before
 * writing the little-endian digest. The routines for buffers, UTF-16 texts, seekable streams and
 * files all run the same Init, Update, Final sequence. A context must be initialised before Update
 * and is wiped by Final, so it needs MD5Init again before reuse.
 */
#include "core/base/Md5.h"

#include <cstring>

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

namespace {

// n is 4 to 23 here, so neither shift reaches 32.
inline std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Words are read little-endian whatever the host byte order.
inline std::uint32_t load32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline void store32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

// Per-step shift amounts and sine-derived constants of the four rounds.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

// Zeroing clears the bit count and buffer; the four words are the standard MD5 starting state.
void MD5Init(TMD5Context& context) {
  std::memset(&context, 0, sizeof context);
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
}

void MD5Transform(TMD5Context& context, const std::uint8_t block[64]) {
  std::uint32_t x[16];
  // The 64-byte block becomes sixteen little-endian words.
  for (int i = 0; i < 16; ++i) x[i] = load32(block + 4 * i);
  std::uint32_t a = context.state[0], b = context.state[1], c = context.state[2], d = context.state[3];
  // Each of the 64 steps picks a round function and a message word index g; e.g. step 17 reads
  // word (5*17+1)%16 = 6.
  for (int i = 0; i < 64; ++i) {
    std::uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // The four words shift one place each step, with only b taking the new mix.
    const std::uint32_t t = d;
    d = c;
    c = b;
    b = b + rotl(a + f + kSine[i] + x[g], kShift[i]);
    a = t;
  }
  // The block's result is added to the state, not stored over it.
  context.state[0] += a;
  context.state[1] += b;
  context.state[2] += c;
  context.state[3] += d;
}

void MD5Update(TMD5Context& context, const void* data, std::size_t byteCount) {
  const auto* in = static_cast<const std::uint8_t*>(data);
  // index is the buffer's fill in bytes, the old bit count divided by 8 modulo 64, taken before
  // the count grows.
  std::size_t index = (context.count[0] >> 3) & 0x3F;
  // The 64-bit count wraps on overflow, keeping the length modulo 2^64 bits as MD5 does.
  const std::uint64_t bits = (std::uint64_t(context.count[1]) << 32 | context.count[0]) + std::uint64_t(byteCount) * 8;
  context.count[0] = std::uint32_t(bits);
  context.count[1] = std::uint32_t(bits >> 32);

  std::size_t i = 0;
  const std::size_t partLen = 64 - index;
  // Example: with 10 bytes buffered and 100 fed, partLen is 54; the buffer is completed and
  // transformed, the loop finds no further full block (54 + 63 is not below 100), and the last 46
  // bytes are kept.
  if (byteCount >= partLen) {
    std::memcpy(context.buffer + index, in, partLen);
    MD5Transform(context, context.buffer);
    for (i = partLen; i + 63 < byteCount; i += 64) MD5Transform(context, in + i);
    index = 0;
  }
  // The remainder, under 64 bytes, waits in the buffer for the next call.
  if (byteCount > i) std::memcpy(context.buffer + index, in + i, byteCount - i);
}

TMD5Digest MD5Final(TMD5Context& context) {
  std::uint8_t bits[8];
  // The length is captured before padding, since the padding itself advances the count.
  store32(bits, context.count[0]);
  store32(bits + 4, context.count[1]);
  const std::size_t index = (context.count[0] >> 3) & 0x3F;
  // Padding brings the fill to 56 so the 8 length bytes end a block: at 50 bytes it adds 6, at 60
  // it adds 60 and spills into a second block.
  const std::size_t padLen = index < 56 ? 56 - index : 120 - index;
  // Only the first byte is 0x80; the rest are zero.
  static const std::uint8_t padding[64] = {0x80};
  MD5Update(context, padding, padLen);
  MD5Update(context, bits, 8);
  TMD5Digest digest;
  for (int i = 0; i < 4; ++i) store32(digest.data() + 4 * i, context.state[i]);
  // The context is cleared so no input stays in memory; reusing it needs MD5Init.
  std::memset(&context, 0, sizeof context);
  return digest;
}

QString MD5ToHex(const TMD5Digest& digest) {
  static const char hex[] = "0123456789abcdef";
  QString s;
  s.reserve(32);
  // High nibble first for each byte, in digest order.
  for (std::uint8_t b : digest) {
    s.append(QLatin1Char(hex[b >> 4]));
    s.append(QLatin1Char(hex[b & 15]));
  }
  return s;
}

TMD5Digest MD5OfBuffer(const void* data, std::size_t byteCount) {
  TMD5Context ctx;
  MD5Init(ctx);
  MD5Update(ctx, data, byteCount);
  return MD5Final(ctx);
}

TMD5Digest MD5OfString(const QString& s) {
  QByteArray bytes;
  // Each UTF-16 unit becomes two bytes, low byte first whatever the host order; a surrogate pair
  // stays two units.
  bytes.resize(s.size() * 2);
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t u = s.at(i).unicode();
    bytes[2 * i] = char(u & 0xFF);
    bytes[2 * i + 1] = char(u >> 8);
  }
  return MD5OfBuffer(bytes.constData(), std::size_t(bytes.size()));
}

bool MD5OfStream(QIODevice& stream, TMD5Digest& digest) {
  // The caller's position is remembered and sought back afterwards, whatever the outcome; that
  // seek's result is not checked.
  const qint64 position = stream.pos();
  const qint64 size = stream.size();
  TMD5Context ctx;
  MD5Init(ctx);
  bool ok = stream.seek(0);
  if (ok) {
    char block[4096];
    qint64 total = 0;
    // Reading ends once the starting size is counted or a read returns nothing.
    while (total < size) {
      const qint64 n = stream.read(block, sizeof block);
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      MD5Update(ctx, block, std::size_t(n));
      total += n;
    }
  }
  stream.seek(position);
  // The digest is filled in even when reading failed, so only the return value says whether it is
  // valid.
  digest = MD5Final(ctx);
  return ok;
}

bool MD5OfFile(const QString& fileName, TMD5Digest& digest, QString* error) {
  QFile f(fileName);
  if (QFileInfo(fileName).isDir() || !f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Не удалось открыть файл %1").arg(fileName);
    return false;
  }
  // Open failures and folders get the open-error text; a failed read gets the read-error text.
  if (!MD5OfStream(f, digest)) {
    if (error) *error = QStringLiteral("Ошибка чтения файла %1").arg(fileName);
    return false;
  }
  return true;
}
