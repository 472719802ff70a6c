/*
 * Writes a version 3 compound file with 512-byte sectors from directory entries whose entry 0 is
 * the root. writeCompoundFile first plans the layout: streams under 4096 bytes are packed into a
 * mini stream with its own mini FAT, and larger ones get regular runs. These are followed by the
 * mini stream, the mini FAT, the directory, the FAT and any DIFAT sectors. It then gives the
 * header, each large stream and the mini stream straight to the sink, and builds the remaining
 * tables in one buffer. Every chain is a contiguous run of sector numbers.
 */
#include "platform/xls/CompoundWriter.h"

#include <cstring>

namespace qyv::xls {

namespace {

// kFatSect and kDifSect mark FAT entries of sectors that hold the FAT or DIFAT, and kNoStream
// fills empty sibling and child links.
constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kMini = 64;
constexpr std::uint32_t kCutoff = 4096;
constexpr std::uint32_t kEnd = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

void put16(char* p, std::uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}
void put32(char* p, std::uint32_t v) {
  put16(p, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

// Rounds up: 1000 bytes take 2 sectors of 512, and 0 bytes take none.
std::uint32_t sectorsFor(qint64 bytes, std::uint32_t unit) {
  return static_cast<std::uint32_t>((bytes + unit - 1) / unit);
}

// Chains `count` sectors from `first` on in the table.
void chainRun(std::vector<std::uint32_t>& table, std::uint32_t first, std::uint32_t count) {
  // With first 5 and count 3 this sets table[5] = 6, table[6] = 7 and table[7] = kEnd, and a count
  // of 0 writes nothing.
  for (std::uint32_t i = 0; i < count; ++i) table[first + i] = i + 1 < count ? first + i + 1 : kEnd;
}

CompoundFile::Entry entry(const QString& name, int type) {
  CompoundFile::Entry e;
  e.name = name;
  e.type = type;
  char* r = e.raw.data();
  std::memset(r, 0, 128);
  // Names are cut to 31 UTF-16 units so the name and its terminator fit the 64-byte field. The
  // memset leaves the terminator zero, and the length counts it, so an 8-character name stores 18.
  const int n = std::min<int>(static_cast<int>(name.size()), 31);
  for (int i = 0; i < n; ++i) put16(r + 2 * i, name.at(i).unicode());
  put16(r + 0x40, static_cast<std::uint16_t>(2 * (n + 1)));
  r[0x42] = static_cast<char>(type);
  r[0x43] = 1;  // black
  // The left sibling, right sibling and child links at 0x44, 0x48 and 0x4C all start empty.
  put32(r + 0x44, kNoStream);
  put32(r + 0x48, kNoStream);
  put32(r + 0x4C, kNoStream);
  return e;
}

}  // namespace

CompoundFile::Entry newRootEntry(int child) {
  CompoundFile::Entry e = entry(QStringLiteral("Root Entry"), 5);
  // Only the child link differs from a plain entry; it points at directory index child.
  put32(e.raw.data() + 0x4C, static_cast<std::uint32_t>(child));
  return e;
}

CompoundFile::Entry newStreamEntry(const QString& name) { return entry(name, 2); }

qint64 CompoundStream::size() const {
  qint64 n = data.size();
  for (QByteArrayView v : more) n += v.size();
  return n;
}

// Copies data and then every span into one array. more is cleared before held so that no span is
// left pointing into released bytes.
void CompoundStream::join() {
  if (more.empty()) return;
  QByteArray all;
  all.reserve(size());
  all += data;
  for (QByteArrayView v : more) all += v;
  data = std::move(all);
  more.clear();
  held.clear();
}

QByteArray buildCompoundFile(const std::vector<CompoundStream>& entries) {
  QByteArray out;
  // This sink never refuses, so writeCompoundFile's result is not needed here.
  writeCompoundFile(entries, [&out](const char* p, qint64 n) {
    out.append(p, n);
    return true;
  });
  return out;
}

bool writeCompoundFile(const std::vector<CompoundStream>& entries,
                       const std::function<bool(const char*, qint64)>& sink) {
  const size_t n = entries.size();
  // An empty stream keeps kEnd as its start, because it is placed in neither the mini stream nor
  // regular sectors.
  std::vector<std::uint32_t> start(n, kEnd);
  std::vector<qint64> size(n, 0);

  // Small streams go to the mini stream, in 64-byte sectors.
  QByteArray mini;
  std::vector<std::uint32_t> miniFat;
  // Entry 0 is the root and holds no data of its own.
  for (size_t i = 1; i < n; ++i) {
    if (entries[i].entry.type != 2) continue;
    size[i] = entries[i].size();
    // Each small stream's mini sectors follow the previous one's and are padded with zeros to a
    // 64-byte boundary: a 100-byte stream takes 2 mini sectors and 28 zero bytes.
    if (size[i] == 0 || size[i] >= kCutoff) continue;
    const std::uint32_t first = static_cast<std::uint32_t>(miniFat.size());
    const std::uint32_t count = sectorsFor(size[i], kMini);
    miniFat.resize(first + count);
    chainRun(miniFat, first, count);
    start[i] = first;
    mini += entries[i].data;
    for (QByteArrayView v : entries[i].more) mini += v;
    mini.append(static_cast<qsizetype>(count) * kMini - size[i], '\0');
  }
  // Sectors in order: large streams, the mini stream, the mini FAT, the
  // directory, then the FAT and any DIFAT sectors that its size asks for.
  std::uint32_t next = 0;
  // Large streams get consecutive sector numbers from 0 in entry order, the same order in which
  // they are written below.
  for (size_t i = 1; i < n; ++i)
    if (entries[i].entry.type == 2 && size[i] >= kCutoff) {
      start[i] = next;
      next += sectorsFor(size[i], kSector);
    }
  const std::uint32_t miniStart = mini.isEmpty() ? kEnd : next;
  next += sectorsFor(mini.size(), kSector);
  const std::uint32_t miniFatSectors = sectorsFor(static_cast<qint64>(miniFat.size()) * 4, kSector);
  const std::uint32_t miniFatStart = miniFatSectors ? next : kEnd;
  next += miniFatSectors;
  // Four entries fit a sector, so 5 entries take 2 directory sectors.
  const std::uint32_t dirSectors = sectorsFor(static_cast<qint64>(n) * 128, kSector);
  const std::uint32_t dirStart = next;
  next += dirSectors;
  std::uint32_t fatSectors = 0, difatSectors = 0;
  // The FAT must also cover its own sectors and the DIFAT's, and adding those can raise the count
  // it needs, so this repeats until stable. With next = 300, total 300 needs 3 FAT sectors, and
  // total 303 still needs 3. Beyond 109 FAT sectors, each DIFAT sector lists 127 more.
  for (;;) {
    const std::uint32_t total = next + fatSectors + difatSectors;
    const std::uint32_t needFat = sectorsFor(static_cast<qint64>(total) * 4, kSector);
    const std::uint32_t needDifat = needFat > 109 ? sectorsFor(needFat - 109, kSector / 4 - 1) : 0;
    if (needFat == fatSectors && needDifat == difatSectors) break;
    fatSectors = needFat;
    difatSectors = needDifat;
  }
  const std::uint32_t fatStart = next;
  const std::uint32_t difatStart = fatStart + fatSectors;

  // Sized to whole FAT sectors, so the entries past the last used sector stay free.
  std::vector<std::uint32_t> fat(static_cast<size_t>(fatSectors) * (kSector / 4), kFree);
  for (size_t i = 1; i < n; ++i)
    if (entries[i].entry.type == 2 && size[i] >= kCutoff) chainRun(fat, start[i], sectorsFor(size[i], kSector));
  if (!mini.isEmpty()) chainRun(fat, miniStart, sectorsFor(mini.size(), kSector));
  if (miniFatSectors) chainRun(fat, miniFatStart, miniFatSectors);
  chainRun(fat, dirStart, dirSectors);
  for (std::uint32_t i = 0; i < fatSectors; ++i) fat[fatStart + i] = kFatSect;
  for (std::uint32_t i = 0; i < difatSectors; ++i) fat[difatStart + i] = kDifSect;

  // The sectors in the order of their numbers, after the header; each part
  // ends with zeros to its sector's end.
  QByteArray h(kSector, '\0');
  const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(h.data(), sig, 8);
  char* hp = h.data();
  // The minor version 0x3E, major version 3, byte-order mark, a sector shift of 9 and a mini shift
  // of 6 match what CompoundFile::start checks.
  put16(hp + 0x18, 0x003E);
  put16(hp + 0x1A, 3);
  put16(hp + 0x1C, 0xFFFE);
  put16(hp + 0x1E, 9);
  put16(hp + 0x20, 6);
  put32(hp + 0x2C, fatSectors);
  put32(hp + 0x30, dirStart);
  put32(hp + 0x38, kCutoff);
  put32(hp + 0x3C, miniFatStart);
  put32(hp + 0x40, static_cast<std::uint32_t>(miniFatSectors));
  put32(hp + 0x44, difatSectors ? difatStart : kEnd);
  put32(hp + 0x48, difatSectors);
  // The header lists the first 109 FAT sector numbers and fills the unused slots with kFree.
  for (std::uint32_t i = 0; i < 109; ++i) put32(hp + 0x4C + 4 * i, i < fatSectors ? fatStart + i : kFree);
  if (!sink(h.constData(), h.size())) return false;

  const char zeros[kSector] = {};
  // Writes zeros up to the next 512-byte boundary: 5000 bytes fill 10 sectors, so 120 zeros
  // follow. The remainder is at most 511, so one zeros array suffices.
  auto pad = [&](qint64 bytes) {
    const qint64 rest = static_cast<qint64>(sectorsFor(bytes, kSector)) * kSector - bytes;
    return rest == 0 || sink(zeros, rest);
  };
  // Written in the same order as start numbers were given, so each stream's file position matches
  // its sector numbers.
  for (size_t i = 1; i < n; ++i) {
    if (entries[i].entry.type != 2 || size[i] < kCutoff) continue;
    if (!entries[i].data.isEmpty() && !sink(entries[i].data.constData(), entries[i].data.size())) return false;
    for (QByteArrayView v : entries[i].more)
      if (!sink(v.data(), v.size())) return false;
    if (!pad(size[i])) return false;
  }
  // The mini stream is already a multiple of 64 bytes and is padded here to a whole sector.
  if (!mini.isEmpty() && !(sink(mini.constData(), mini.size()) && pad(mini.size()))) return false;

  // The mini FAT, the directory, the FAT and the DIFAT: small, built whole.
  QByteArray rest(static_cast<qsizetype>(miniFatSectors + dirSectors + fatSectors + difatSectors) * kSector, '\0');
  char* const base = rest.data();
  auto sector = [&](std::uint32_t s) {
    // dirStart - miniFatSectors is the first sector in this buffer (miniFatStart when there is a
    // mini FAT), so any later sector number maps to its offset here.
    return base + static_cast<qsizetype>(s - (dirStart - miniFatSectors)) * kSector;
  };
  for (std::uint32_t d = 0; d < difatSectors; ++d) {
    char* p = sector(difatStart + d);
    const std::uint32_t per = kSector / 4 - 1;
    for (std::uint32_t k = 0; k < per; ++k) {
      // The FAT numbers left after the header's 109, 127 per DIFAT sector; the last slot links to
      // the next DIFAT sector, and kEnd ends the chain.
      const std::uint32_t f = 109 + d * per + k;
      put32(p + 4 * k, f < fatSectors ? fatStart + f : kFree);
    }
    put32(p + 4 * per, d + 1 < difatSectors ? difatStart + d + 1 : kEnd);
  }
  for (size_t i = 0; i < static_cast<size_t>(miniFatSectors) * (kSector / 4); ++i)
    put32(sector(miniFatStart) + 4 * i, i < miniFat.size() ? miniFat[i] : kFree);
  for (size_t i = 0; i < fat.size(); ++i) put32(sector(fatStart) + 4 * i, fat[i]);

  char* dir = sector(dirStart);
  for (size_t i = 0; i < n; ++i) {
    char* e = dir + 128 * i;
    std::memcpy(e, entries[i].entry.raw.data(), 128);
    const int type = entries[i].entry.type;
    // The root's start and size describe the mini stream; storages and other non-stream entries
    // get 0 for both.
    if (i == 0) {
      put32(e + 0x74, miniStart);
      put32(e + 0x78, static_cast<std::uint32_t>(mini.size()));
    } else if (type == 2) {
      put32(e + 0x74, start[i]);
      // Only 32 bits of size are stored, with a zero high word, as version 3 requires.
      put32(e + 0x78, static_cast<std::uint32_t>(size[i]));
    } else {
      put32(e + 0x74, 0);
      put32(e + 0x78, 0);
    }
    put32(e + 0x7C, 0);  // the high size word of a version 3 file
  }
  // The remaining slots of the last directory sector stay zero, which is type unused, with all
  // three links empty.
  for (size_t i = n; i < static_cast<size_t>(dirSectors) * 4; ++i) {  // unused entries
    char* e = dir + 128 * i;
    put32(e + 0x44, kNoStream);
    put32(e + 0x48, kNoStream);
    put32(e + 0x4C, kNoStream);
  }
  return sink(rest.constData(), rest.size());
}

}  // namespace qyv::xls
