/*
 * Checks the MD5 helpers against fixed digests: whole buffers, the same bytes fed in pieces
 * through an init, update and final context, UTF-16 text, a stream, and files on disk. File
 * digests are compared with the md5sum program's output. Unreadable paths must give an empty
 * digest and a message.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>

#include "TestSupport.h"
#include "core/base/FileUtils.h"
#include "core/base/Md5.h"

namespace {

// One known input and its lowercase hex digest. MD5ToHex must match it exactly, since the
// comparison is case-sensitive.
struct Vector {
  QByteArray input;
  const char* digest;
};

// RFC 1321 test suite and the padding boundaries around 56 and 64 bytes.
const Vector kVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {QByteArray("1234567890").repeated(8), "57edf4a22be3c955ac49da2e2107b67a"},
    {QByteArray(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {QByteArray(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {QByteArray(64, 'a'), "014842d480b571495a4a0363793f7367"},
};

// Feeds data through MD5Update in pieces of chunk bytes, and the last piece takes the remainder.
// For example, 10 bytes in chunks of 3 go in as 3, 3, 3 and 1.
QString chunked(const QByteArray& data, int chunk) {
  TMD5Context ctx;
  MD5Init(ctx);
  for (int i = 0; i < data.size(); i += chunk)
    MD5Update(ctx, data.constData() + i, std::size_t(std::min<int>(chunk, data.size() - i)));
  return MD5ToHex(MD5Final(ctx));
}

}  // namespace

TEST(Md5, VectorsWholeAndInChunks) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.input.left(20).toStdString() + " len " + std::to_string(v.input.size()));
    EXPECT_EQ(MD5ToHex(MD5OfBuffer(v.input.constData(), std::size_t(v.input.size()))), QLatin1String(v.digest));
    EXPECT_EQ(chunked(v.input, 1), QLatin1String(v.digest));
    // With 63-byte pieces, the updates cross the 64-byte block edge, so the context's buffering of
    // partial blocks is exercised. 55 bytes plus the 0x80 byte and the 8-byte length fill one
    // block exactly, while 56 bytes need a second block.
    EXPECT_EQ(chunked(v.input, 63), QLatin1String(v.digest));
  }
}

TEST(Md5, StringsHashAsUtf16LittleEndian) {
  // The UTF-16 little-endian bytes of "abc": each character's low byte followed by a zero byte.
  const char bytes[] = {0x61, 0, 0x62, 0, 0x63, 0};
  EXPECT_EQ(MD5OfString(QStringLiteral("abc")), MD5OfBuffer(bytes, 6));
  // MD5ToHex gives lowercase, so the comparison goes through toUpper.
  EXPECT_EQ(MD5ToHex(MD5OfString(QStringLiteral("abc"))).toUpper(), QLatin1String("CE1473CF80C6B3FDA8E3DFC006ADC315"));
  EXPECT_EQ(MD5ToHex(MD5OfString(QStringLiteral("Пароль"))).toUpper(),
            QLatin1String("A7E4DAA38B6BDC82CDCF200771E68253"));
}

TEST(Md5, StreamKeepsItsPosition) {
  QByteArray data(10000, 'x');
  QBuffer buf(&data);
  ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
  // Starting mid-device shows two things: the digest covers the device from its beginning, and the
  // position is put back afterwards.
  buf.seek(1234);
  TMD5Digest d;
  ASSERT_TRUE(MD5OfStream(buf, d));
  EXPECT_EQ(buf.pos(), 1234);
  EXPECT_EQ(d, MD5OfBuffer(data.constData(), std::size_t(data.size())));
}

TEST(Md5, FileDigestMatchesMd5sum) {
  const QString dir = qyvtest::freshDir(QStringLiteral("md5"));
  // Sizes around the read block and the MD5 block, and one of several blocks.
  for (int size : {0, 1, 4095, 4096, 4097, 100003}) {
    SCOPED_TRACE(size);
    QByteArray data(size, '\0');
    // A repeating, non-constant byte pattern, so a misplaced or dropped block changes the digest.
    for (int i = 0; i < size; ++i) data[i] = char((i * 131 + 7) & 0xFF);
    // The Cyrillic name with a space checks that the path reaches the file system correctly
    // encoded.
    const QString path = dir + QStringLiteral("/файл %1.bin").arg(size);
    ASSERT_TRUE(qyvtest::writeFile(path, data));
    QByteArray out;
    ASSERT_EQ(qyvtest::runProgram(QStringLiteral("md5sum"), {path}, &out), 0);
    // md5sum prints 32 lowercase hex digits before the name, but GetFileMD5 is expected in
    // uppercase.
    const QString expected = QString::fromLatin1(out.left(32)).toUpper();
    EXPECT_EQ(GetFileMD5(path), expected);
  }
}

TEST(Md5, UnreadableFilesGiveEmptyDigestAndReason) {
  const QString dir = qyvtest::freshDir(QStringLiteral("md5bad"));
  // A missing file and a folder are both unreadable as files. Each must give an empty result and
  // an error text that names the path.
  for (const QString& path : {dir + QStringLiteral("/missing"), dir}) {
    QString error;
    EXPECT_TRUE(GetFileMD5(path, &error).isEmpty()) << path.toStdString();
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
  }
}
