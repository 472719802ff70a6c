#pragma once
// MD5 digests (RFC 1321) of buffers, texts, streams and files.
#include <array>
#include <cstdint>

#include <QString>

class QIODevice;

struct TMD5Context {
  std::uint32_t state[4];   // A, B, C, D
  std::uint32_t count[2];   // bits fed so far, low word first
  std::uint8_t buffer[64];  // bytes of the incomplete block
};

using TMD5Digest = std::array<std::uint8_t, 16>;

void MD5Init(TMD5Context& context);
void MD5Update(TMD5Context& context, const void* data, std::size_t byteCount);
TMD5Digest MD5Final(TMD5Context& context);
void MD5Transform(TMD5Context& context, const std::uint8_t block[64]);

// 32 lower-case hexadecimal digits.
QString MD5ToHex(const TMD5Digest& digest);

TMD5Digest MD5OfBuffer(const void* data, std::size_t byteCount);
// Digest of the text as UTF-16 little-endian bytes.
TMD5Digest MD5OfString(const QString& s);
// Digest of the whole stream; its position is left where it was. False when
// the stream cannot be read or positioned.
bool MD5OfStream(QIODevice& stream, TMD5Digest& digest);
// Digest of the file's bytes, the file opened for reading only. False with the
// reason in *error when it cannot be opened or read.
bool MD5OfFile(const QString& fileName, TMD5Digest& digest, QString* error = nullptr);
