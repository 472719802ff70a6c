// BSDIFF40 patches: round trips against Debian's bsdiff and bspatch, the
// result codes of damaged patches, and damaged patches that change nothing.
#include <gtest/gtest.h>

#include <bzlib.h>
#include <random>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "PatchFixtures.h"
#include "TestSupport.h"
#include "patcher/bsdiff.h"

using patchtest::assemblePatch;
using patchtest::offOut;
using patchtest::randomBytes;
using patchtest::Triple;
using qyvpatch::BsPatch;

namespace {

// Gives only the permission bits, or 0 when stat fails, so a missing file never matches a real
// mode such as 0755.
mode_t modeOf(const QString& path) {
  struct stat st;
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

void setMode(const QString& path, mode_t mode) { ::chmod(QFile::encodeName(path).constData(), mode); }

// The z values of a patch's control block.
std::vector<std::int64_t> zValues(const QByteArray& patch) {
  // The header is 8 magic bytes and then three 8-byte fields; the compressed control length is the
  // field at byte 8, and the control block starts at byte 32.
  const std::int64_t cl = qyvpatch::OffTin(reinterpret_cast<const unsigned char*>(patch.constData()) + 8);
  // The buffer is 1 MiB, and size goes in as its capacity; on return it holds the number of bytes
  // decompressed.
  QByteArray ctrl(1 << 20, '\0');
  unsigned size = unsigned(ctrl.size());
  BZ2_bzBuffToBuffDecompress(ctrl.data(), &size, const_cast<char*>(patch.constData()) + 32, unsigned(cl), 0, 0);
  std::vector<std::int64_t> z;
  // Each triple takes 24 bytes, with z at offset 16 after x and y; a trailing partial triple is
  // not read.
  for (unsigned at = 0; at + 24 <= size; at += 24)
    z.push_back(qyvpatch::OffTin(reinterpret_cast<const unsigned char*>(ctrl.constData()) + at + 16));
  return z;
}

// Applies a patch made by Debian's bsdiff to another file and in place, and
// has Debian's bspatch apply it to a third: all three equal the new bytes.
void roundTrip(const QByteArray& oldBytes, const QByteArray& newBytes, const QString& dir) {
  const QString oldFile = dir + "/old", newFile = dir + "/new", patch = dir + "/p";
  ASSERT_TRUE(qyvtest::writeFile(oldFile, oldBytes));
  ASSERT_TRUE(qyvtest::writeFile(newFile, newBytes));
  // debianBsdiff gives an empty result when bsdiff exits non-zero, so the helper stops here
  // instead of patching with no patch.
  ASSERT_FALSE(patchtest::debianBsdiff(oldFile, newFile, patch).isEmpty());

  EXPECT_EQ(BsPatch(oldFile, dir + "/ours", patch), 0);
  EXPECT_TRUE(qyvtest::readFile(dir + "/ours") == newBytes);

  const QString inPlace = dir + "/inplace";
  ASSERT_TRUE(qyvtest::writeFile(inPlace, oldBytes));
  // The mode is set before the in-place run so that the check after it shows in-place patching
  // keeps the permission bits.
  setMode(inPlace, 0755);
  EXPECT_EQ(BsPatch(inPlace, inPlace, patch), 0);
  EXPECT_TRUE(qyvtest::readFile(inPlace) == newBytes);
  EXPECT_EQ(modeOf(inPlace), mode_t(0755));

  const QString bspatch = patchtest::systemProgram("bspatch");
  ASSERT_FALSE(bspatch.isEmpty());
  ASSERT_EQ(qyvtest::runProgram(bspatch, {oldFile, dir + "/theirs", patch}), 0);
  // The result is compared with ours, which was already checked against newBytes, so both programs
  // must produce identical bytes.
  EXPECT_TRUE(qyvtest::readFile(dir + "/theirs") == qyvtest::readFile(dir + "/ours"));
}

}  // namespace

TEST(BsPatch, RoundTripsWithDebianBsdiff) {
  const QByteArray base = randomBytes(64 * 1024, 7);
  QByteArray oneByte = base;
  // XOR with a non-zero value changes exactly this one byte.
  oneByte[30000] = char(oneByte[30000] ^ 0x5A);
  // Blocks in another order: the old position has to move back.
  const QByteArray moved = base.mid(40000) + base.mid(10000, 30000) + base.left(10000);
  struct Case {
    const char* name;
    QByteArray oldBytes, newBytes;
  } cases[] = {
      {"equal", base, base},
      {"one byte changed", base, oneByte},
      {"1 KiB inserted", base, base.left(20000) + randomBytes(1024, 8) + base.mid(20000)},
      {"tail appended", base, base + randomBytes(3000, 9)},
      {"1 KiB deleted", base, base.left(20000) + base.mid(21024)},
      {"cut to 100 bytes", base, base.left(100)},
      {"blocks moved", base, moved},
      {"two programs", qyvtest::readFile(patchtest::systemProgram("true")),
       qyvtest::readFile(patchtest::systemProgram("false"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty input would make Debian's bsdiff fail, for example if the "true" or "false" program
    // is not found.
    ASSERT_FALSE(c.oldBytes.isEmpty());
    roundTrip(c.oldBytes, c.newBytes, qyvtest::freshDir("rt"));
  }
  // The moved blocks make a patch that goes back in the old file.
  const QString dir = qyvtest::freshDir("neg");
  qyvtest::writeFile(dir + "/o", base);
  qyvtest::writeFile(dir + "/n", moved);
  // The same moved layout as the round trip, diffed again only to read its control block.
  const std::vector<std::int64_t> z = zValues(patchtest::debianBsdiff(dir + "/o", dir + "/n", dir + "/p"));
  EXPECT_TRUE(std::any_of(z.begin(), z.end(), [](std::int64_t v) { return v < 0; }));
}

TEST(BsPatch, RoundTripOfFiveMegabytes) {
  const QByteArray base = randomBytes(5 * 1024 * 1024, 21);
  QByteArray changed = base;
  // 105 bytes are changed, at 0, 50000, …, 5200000.
  for (qsizetype i = 0; i < changed.size(); i += 50000) changed[i] = char(changed[i] ^ 0x55);
  // 1000000 + 4096 + 2000000 + 1742880 + 500000 bytes: an insertion, and the last two blocks
  // swapped.
  changed = changed.left(1000000) + randomBytes(4096, 22) + changed.mid(1000000, 2000000) + changed.mid(3500000) +
            changed.mid(3000000, 500000);
  roundTrip(base, changed, qyvtest::freshDir("big"));
}

// Debian's bsdiff cannot read empty files; these patches are assembled here.
TEST(BsPatch, EmptyOldAndEmptyNewFiles) {
  const QString dir = qyvtest::freshDir("empty");
  const QByteArray content = randomBytes(5000, 3);
  qyvtest::writeFile(dir + "/none", QByteArray());
  qyvtest::writeFile(dir + "/full", content);
  const QString bspatch = patchtest::systemProgram("bspatch");
  // In "from an empty file" the triple takes no difference bytes and all 5000 bytes from the extra
  // block; "new size minus zero" has the sign bit set over a zero magnitude, which offOut cannot
  // produce for 0.
  struct Case {
    const char* name;
    QString oldFile;
    QByteArray patch, expected;
  } cases[] = {
      {"from an empty file", dir + "/none", assemblePatch({{0, 5000, 0}}, {}, content, 5000), content},
      {"to an empty file", dir + "/full", assemblePatch({}, {}, {}, 0), {}},
      // No triple is read for an empty new file: the blocks are not looked at.
      {"header only", dir + "/full", QByteArray("BSDIFF40") + offOut(0) + offOut(0) + offOut(0), {}},
      {"new size minus zero", dir + "/full",
       QByteArray("BSDIFF40") + offOut(0) + offOut(0) + QByteArray("\0\0\0\0\0\0\0\x80", 8), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qyvtest::writeFile(dir + "/p", c.patch);
    // Removing the output first means the existence check after the run proves an empty new file
    // was actually created.
    QFile::remove(dir + "/out");
    EXPECT_EQ(BsPatch(c.oldFile, dir + "/out", dir + "/p"), 0);
    EXPECT_TRUE(QFileInfo::exists(dir + "/out"));
    EXPECT_TRUE(qyvtest::readFile(dir + "/out") == c.expected);
    // Debian's bspatch gets the same hand-made patches and must agree byte for byte.
    ASSERT_EQ(qyvtest::runProgram(bspatch, {c.oldFile, dir + "/theirs", dir + "/p"}), 0);
    EXPECT_TRUE(qyvtest::readFile(dir + "/theirs") == c.expected);
  }
}

TEST(BsPatch, OldBytesOutsideTheOldFileAddNothing) {
  const QString dir = qyvtest::freshDir("outside");
  qyvtest::writeFile(dir + "/old", QByteArray(100, '\2'));
  // 50 bytes over old[0..50); back by 80 to -30: 30 bytes before the start,
  // then 20 over old[0..20); forward past the end: 10 bytes beyond it.
  const QByteArray patch =
      assemblePatch({{50, 0, -80}, {50, 0, 1000}, {10, 0, 0}}, QByteArray(110, '\1'), {}, 110);
  qyvtest::writeFile(dir + "/p", patch);
  // Inside the old file each new byte is a difference byte plus an old byte (1 + 2 = 3); outside
  // it the difference byte stands alone (1).
  ASSERT_EQ(BsPatch(dir + "/old", dir + "/new", dir + "/p"), 0);
  EXPECT_EQ(qyvtest::readFile(dir + "/new"),
            QByteArray(50, '\3') + QByteArray(30, '\1') + QByteArray(20, '\3') + QByteArray(10, '\1'));
}

TEST(BsPatch, DamagedPatchesGiveTheirCodeAndChangeNothing) {
  const QByteArray oldBytes = randomBytes(300, 11);
  // The triples add up consistently: difference lengths 100 + 80 + 60 = 240, extra lengths 20 + 10
  // = 30, and the new size is 270; the old position goes 100, 150, 230, 200, 260, which stays
  // within the 300 old bytes.
  const std::vector<Triple> ctrl = {{100, 20, 50}, {80, 10, -30}, {60, 0, 0}};
  const QByteArray diff = randomBytes(240, 12), extra = randomBytes(30, 13);
  const QByteArray valid = assemblePatch(ctrl, diff, extra, 270);
  const std::int64_t cl = qyvpatch::OffTin(reinterpret_cast<const unsigned char*>(valid.constData()) + 8);
  const std::int64_t dl = qyvpatch::OffTin(reinterpret_cast<const unsigned char*>(valid.constData()) + 16);
  // Returns the valid patch with one 8-byte header field, at byte at, overwritten.
  auto header = [&](int at, std::int64_t v) { return QByteArray(valid).replace(at, 8, offOut(v)); };
  auto flip = [&](qsizetype at) {
    QByteArray p = valid;
    p[at] = char(p[at] ^ 0x10);
    return p;
  };
  // The extra block has no length field; it runs from the end of the difference block to the end
  // of the patch.
  const std::int64_t extraAt = 32 + cl + dl, el = valid.size() - extraAt;
  // In this table, codes group by where the damage is: 1 short header, 2 magic, 3 a negative or
  // too large header field, 6 the control block, 7 the difference block or lengths past the end, 8
  // a bad extra length, 9 the extra block. In "old position overflows" the position reaches 2·(10
  // + 2^62) = 2^63 + 20, past the int64 range.
  struct Case {
    const char* name;
    QByteArray patch;
    int code;
  } cases[] = {
      {"31 bytes", valid.left(31), 1},
      {"other magic", QByteArray(valid).replace(0, 8, "BSDIFF41"), 2},
      {"new size with the sign bit", header(24, -5), 3},
      {"control length -1", header(8, -1), 3},
      {"difference length -1", header(16, -1), 3},
      {"new size 2^31", header(24, std::int64_t(1) << 31), 3},
      {"control length 2^31", header(8, std::int64_t(1) << 31), 3},
      {"lengths past the end", header(8, valid.size()), 7},
      {"control ends before the new size", assemblePatch({ctrl[0], ctrl[1]}, diff, extra, 270), 6},
      {"x = -1", assemblePatch({{-1, 20, 50}, ctrl[1], ctrl[2]}, diff, extra, 270), 6},
      {"x past the new size", assemblePatch({{271, 0, 0}}, diff, extra, 270), 6},
      {"difference block short", assemblePatch(ctrl, diff.left(200), extra, 270), 7},
      {"y = -1", assemblePatch({{100, -1, 50}, ctrl[1], ctrl[2]}, diff, extra, 270), 8},
      {"y past the new size", assemblePatch({ctrl[0], ctrl[1], {60, 1, 0}}, diff, extra, 270), 8},
      {"extra block short", assemblePatch(ctrl, diff, extra.left(29), 270), 9},
      {"control block longer than its triples", assemblePatch({ctrl[0], ctrl[1], ctrl[2], {0, 0, 0}}, diff, extra, 270),
       6},
      {"old position overflows",
       assemblePatch({{10, 0, std::int64_t(1) << 62}, {10, 0, std::int64_t(1) << 62}, {10, 0, 0}}, diff.left(30), {},
                     30),
       6},
      {"byte flipped in the control block", flip(32 + cl / 2), 6},
      {"byte flipped in the difference block", flip(32 + cl + dl / 2), 7},
      {"byte flipped in the extra block", flip(extraAt + el / 2), 9},
      {"extra block's end marker cut", valid.left(valid.size() - 10), 9},
  };
  const QString dir = qyvtest::freshDir("bad");
  const QString target = dir + "/target";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qyvtest::writeFile(target, oldBytes);
    qyvtest::writeFile(dir + "/p", c.patch);
    // The snapshot includes the target and the patch, so the comparison shows neither run changed
    // the target, created "other" or left a temporary file.
    const auto before = patchtest::readTree(dir);
    EXPECT_EQ(BsPatch(target, target, dir + "/p"), c.code);
    EXPECT_EQ(BsPatch(target, dir + "/other", dir + "/p"), c.code);
    EXPECT_TRUE(patchtest::readTree(dir) == before);
  }
  // The valid patch itself applies.
  qyvtest::writeFile(dir + "/p", valid);
  // This shows the failures above come from the damage, not from the setup.
  EXPECT_EQ(BsPatch(target, target, dir + "/p"), 0);
}

TEST(BsPatch, FilesThatCannotBeOpenedOrWritten) {
  const QString dir = qyvtest::freshDir("io");
  const QByteArray oldBytes = randomBytes(300, 5);
  qyvtest::writeFile(dir + "/old", oldBytes);
  // 300 zero difference bytes over the whole old file make the new file equal to the old one.
  qyvtest::writeFile(dir + "/p", assemblePatch({{300, 0, 0}}, QByteArray(300, '\0'), {}, 300));
  QDir().mkpath(dir + "/folder");

  EXPECT_EQ(BsPatch(dir + "/missing", dir + "/new", dir + "/p"), 4);
  EXPECT_EQ(BsPatch(dir + "/folder", dir + "/new", dir + "/p"), 4);
  // Failing to open the old file creates no output.
  EXPECT_FALSE(QFileInfo::exists(dir + "/new"));

  QString error;
  EXPECT_EQ(BsPatch(dir + "/old", dir + "/new", dir + "/nothing", &error), qyvpatch::kBsPatchIoError);
  EXPECT_TRUE(error.startsWith("Cannot open file " + dir + "/nothing for reading; ")) << error.toStdString();
  EXPECT_EQ(BsPatch(dir + "/old", dir + "/new", dir + "/folder"), qyvpatch::kBsPatchIoError);

  // A folder where the new file should go stays a folder; nothing is left behind.
  const auto before = patchtest::readTree(dir);
  error.clear();
  // The folder must survive as a folder, and no temporary file may remain beside it.
  EXPECT_EQ(BsPatch(dir + "/old", dir + "/folder", dir + "/p", &error), qyvpatch::kBsPatchIoError);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(patchtest::readTree(dir) == before);
  EXPECT_EQ(BsPatch(dir + "/old", dir + "/gone/new", dir + "/p"), qyvpatch::kBsPatchIoError);
}

// Random damage to a real patch: never a crash or a code outside 0-9, and
// the file patched in place is either the new file or untouched.
TEST(BsPatch, RandomlyDamagedPatches) {
  const QString dir = qyvtest::freshDir("mut");
  const QByteArray oldBytes = randomBytes(6000, 31);
  // 2000 + 300 + 3500 = 5800 bytes; every 700th byte is then raised by one.
  QByteArray newBytes = oldBytes.left(2000) + randomBytes(300, 32) + oldBytes.mid(2500);
  for (qsizetype i = 0; i < newBytes.size(); i += 700) newBytes[i] = char(newBytes[i] + 1);
  qyvtest::writeFile(dir + "/old", oldBytes);
  qyvtest::writeFile(dir + "/new", newBytes);
  const QByteArray valid = patchtest::debianBsdiff(dir + "/old", dir + "/new", dir + "/valid");
  ASSERT_FALSE(valid.isEmpty());

  // A fixed seed makes every round, and any failing round number, reproducible.
  std::mt19937 gen(2024);
  const QString target = dir + "/target", patch = dir + "/p";
  int failures = 0;
  for (int round = 0; round < 2000; ++round) {
    QByteArray p = valid;
    const int changes = 1 + int(gen() % 3);
    for (int k = 0; k < changes; ++k) {
      const qsizetype at = qsizetype(gen() % std::uint32_t(p.size()));
      // XOR with a value from 1 to 255 always changes the chosen byte.
      p[at] = char(p[at] ^ char(1 + gen() % 255));
    }
    // Rounds 9, 19, … (200 of them) also cut the patch to a random shorter length.
    if (round % 10 == 9) p.truncate(qsizetype(gen() % std::uint32_t(p.size())));
    qyvtest::writeFile(patch, p);
    qyvtest::writeFile(target, oldBytes);
    const int code = BsPatch(target, target, patch);
    SCOPED_TRACE(round);
    ASSERT_GE(code, 0);
    ASSERT_LE(code, 9);
    const QByteArray now = qyvtest::readFile(target);
    if (code == 0) ASSERT_TRUE(now == newBytes);
    else ASSERT_TRUE(now == oldBytes);
    failures += code != 0;
  }
  // Almost every damaged patch must be rejected; a few damaged patches may still yield the new
  // file, which the check above accepts.
  EXPECT_GT(failures, 1800);
  // The five files are old, new, valid, target and p.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 5);  // no half-written files left
}
