#pragma once
// Applying binary patches of the BSDIFF40 format: a 32-byte header, then
// three bzip2 blocks (control triples, difference bytes, extra bytes).
#include <cstdint>

#include <QString>

namespace qyvpatch {

// The patch file cannot be opened or read, or the new file cannot be
// written (or its buffer allocated); the reason goes to *error.
constexpr int kBsPatchIoError = -1;

// Rebuilds NewFile from OldFile and PatchFile; the two files may be one path.
// 0: the new file is written. 1: the patch is shorter than 32 bytes. 2: no
// "BSDIFF40" header. 3: a header length or the new size is negative or 2^31
// or more. 4: the old file cannot be opened. 5: it cannot be read whole.
// 6: the control block is short, damaged or names an impossible x or old
// position. 7: the difference block is short or damaged. 8: y is out of
// range. 9: the extra block is short or damaged. kBsPatchIoError as above.
// Nothing is written unless the result is 0, and then the new file is
// replaced in one step, keeping the mode of the file it replaces.
int BsPatch(const QString& OldFile, const QString& NewFile, const QString& PatchFile, QString* error = nullptr);

// The 8-byte number at buf: little-endian magnitude in the low 63 bits, the
// top bit of the last byte the sign.
std::int64_t OffTin(const unsigned char* buf);

}  // namespace qyvpatch
