#pragma once
// Fixtures of the patcher suites: seeded file contents, BSDIFF40 patches made
// by Debian's bsdiff or assembled here from their parts, and file snapshots.
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

namespace patchtest {

// n bytes from a PRNG seeded with seed (same bytes on every run).
QByteArray randomBytes(qsizetype n, std::uint32_t seed);

// The path of a program of the system (bsdiff, bspatch, sleep, ...); '' when absent.
QString systemProgram(const QString& name);

// Runs Debian's bsdiff; the patch bytes ('' when it fails).
QByteArray debianBsdiff(const QString& oldFile, const QString& newFile, const QString& patchFile);

struct Triple {
  std::int64_t x, y, z;
};

// The 8 bytes of a number (sign and magnitude, little-endian).
QByteArray offOut(std::int64_t v);
// A bzip2 stream of the bytes.
QByteArray bz2(const QByteArray& data);

// A patch assembled from its parts: header with the real block lengths.
QByteArray assemblePatch(const std::vector<Triple>& control, const QByteArray& diff, const QByteArray& extra,
                         std::int64_t newSize);

}  // namespace patchtest
