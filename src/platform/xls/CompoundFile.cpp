/*
 * Reads an OLE2 compound file either from a QByteArray the caller keeps alive or from an open
 * QFile, and both are reached only through readAt. open stores the source and calls start. start
 * checks the 512-byte header, gathers the FAT sector numbers from the header and the DIFAT chain,
 * loads the FAT, parses the directory into entries_ and loads the mini FAT. readStream then
 * follows a stream's chain through the FAT, or through the mini FAT over the root entry's mini
 * stream, which is read once on first need and cached. Failures are reported through fail, which
 * records an error kind and a detail text.
 */
#include "platform/xls/CompoundFile.h"

#include <QFile>

#include <cstring>

#include "platform/xls/BigMemory.h"

namespace qyv::xls {

namespace {

// kEndOfChain ends a chain in the FAT or mini FAT, and kFreeSect is rejected here only as a DIFAT
// link. kMaxEntries caps the directory at 1,048,576 entries before its buffer is allocated.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr size_t kMaxEntries = 1 << 20;

// Little-endian readers: each byte is widened through unsigned char so a byte of 0x80 or more does
// not sign-extend, and u32 joins two u16 halves, low half first.
std::uint16_t u16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
std::uint32_t u32(const char* p) {
  return static_cast<std::uint32_t>(u16(p)) | (static_cast<std::uint32_t>(u16(p + 2)) << 16);
}

// The eight bytes a compound file starts with, compared by hasSignature and again by start.
const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// A buffer for a whole stream: a large one lands in memory the process has
// never touched.
QByteArray streamBuffer(qint64 size) {
  // Left uninitialized because readStream fills every byte through readSectors before handing the
  // buffer out, and clears it if that read fails.
  QByteArray b(size, Qt::Uninitialized);
  adviseHugePages(b.data(), static_cast<size_t>(size));
  return b;
}

}  // namespace

// Only the first eight bytes are compared; anything shorter is never taken for a compound file.
bool CompoundFile::hasSignature(const QByteArray& data) {
  return data.size() >= 8 && std::memcmp(data.constData(), kSignature, 8) == 0;
}

// Returns false so callers can write `return fail(...)`; a later failure overwrites the earlier
// kind and detail.
bool CompoundFile::fail(Error e, const QString& detail) {
  error_ = e;
  detail_ = detail;
  return false;
}

// The range is checked against size_ before either source is touched. From a file, the read loops
// because QFile::read may deliver fewer bytes than asked, and a zero or negative count ends with
// false.
bool CompoundFile::readAt(qint64 offset, char* dst, qint64 n) {
  if (offset < 0 || n < 0 || offset + n > size_) return false;
  if (data_) {
    std::memcpy(dst, data_->constData() + offset, static_cast<size_t>(n));
    return true;
  }
  if (!file_->seek(offset)) return false;
  while (n > 0) {
    const qint64 got = file_->read(dst, n);
    if (got <= 0) return false;
    dst += got;
    n -= got;
  }
  return true;
}

// Sector s lies at byte (s + 1) * sectorSize_, because the header fills the first sector's place.
// Runs of consecutive numbers are read at once: sectors 4,5,6,9 with 512-byte sectors and size
// 2000 read 1536 bytes from offset 2560, then 464 bytes from 5120.
bool CompoundFile::readSectors(const std::vector<std::uint32_t>& sectors, char* dst, qint64 size) {
  qint64 done = 0;
  for (size_t i = 0; i < sectors.size() && done < size;) {
    size_t j = i + 1;
    while (j < sectors.size() && sectors[j] == sectors[j - 1] + 1) ++j;
    const qint64 run = std::min<qint64>(static_cast<qint64>(j - i) * sectorSize_, size - done);
    // Only a run's first sector is compared with sectorCount_, and readAt then checks the whole
    // run against the file size.
    if (sectors[i] >= sectorCount_ || !readAt((static_cast<qint64>(sectors[i]) + 1) * sectorSize_, dst + done, run))
      return fail(Error::Damaged, QStringLiteral("сектор за пределами файла (файл обрезан)"));
    done += run;
    i = j;
  }
  // When the sectors run out before size bytes are filled, done stays short and the stream counts
  // as truncated.
  return done == size || fail(Error::Damaged, QStringLiteral("поток короче заявленного (файл обрезан)"));
}

// Reads the sectors whole and decodes them as 32-bit little-endian entries, so each 512-byte
// sector yields 128 entries and each 4096-byte sector yields 1024.
bool CompoundFile::readTable(const std::vector<std::uint32_t>& sectors, std::vector<std::uint32_t>& table) {
  const qint64 bytes = static_cast<qint64>(sectors.size()) * sectorSize_;
  QByteArray raw(bytes, Qt::Uninitialized);
  if (!readSectors(sectors, raw.data(), bytes)) return false;
  table.resize(static_cast<size_t>(bytes / 4));
  for (size_t i = 0; i < table.size(); ++i) table[i] = u32(raw.constData() + 4 * i);
  return true;
}

// Walks the links from start to kEndOfChain, collecting sector numbers. Any number outside the
// table or at or above limit fails, so later reads stay inside the file or the mini stream. The
// seen bitmap rejects a loop, so the walk takes at most table.size() steps, and a start of
// kEndOfChain gives an empty chain.
bool CompoundFile::chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                         std::vector<std::uint32_t>& out, size_t limit) {
  out.clear();
  std::vector<bool> seen(table.size(), false);
  std::uint32_t s = start;
  while (s != kEndOfChain) {
    if (s >= table.size() || s >= limit)
      return fail(Error::Damaged, QStringLiteral("цепочка секторов выходит за пределы файла"));
    if (seen[s]) return fail(Error::Damaged, QStringLiteral("цепочка секторов зациклена"));
    seen[s] = true;
    out.push_back(s);
    s = table[s];
  }
  return true;
}

// Only a pointer to the array is kept, and start rebuilds all parsed state from it.
bool CompoundFile::open(const QByteArray& data) {
  data_ = &data;
  file_ = nullptr;
  size_ = data.size();
  return start();
}

bool CompoundFile::open(QFile& file) {
  data_ = nullptr;
  file_ = &file;
  size_ = file.size();
  return start();
}

// All tables are cleared first so that a reopen, including one after a failure, never sees those
// of an earlier file.
bool CompoundFile::start() {
  error_ = Error::None;
  detail_.clear();
  fat_.clear();
  miniFat_.clear();
  entries_.clear();
  miniStream_.clear();
  miniStreamRead_ = false;

  char h[512];
  // Only eight bytes are read first, so a short file of another kind gives NotCompound rather than
  // Damaged.
  if (size_ < 8 || !readAt(0, h, 8) || std::memcmp(h, kSignature, 8) != 0)
    return fail(Error::NotCompound, QStringLiteral("нет заголовка составного файла"));
  if (size_ < 512 || !readAt(0, h, 512)) return fail(Error::Damaged, QStringLiteral("файл обрезан"));
  // The byte-order mark at 0x1C must read as 0xFFFE when decoded little-endian.
  if (u16(h + 0x1C) != 0xFFFE) return fail(Error::Damaged, QStringLiteral("неверный порядок байтов"));
  const std::uint16_t shift = u16(h + 0x1E);
  const std::uint16_t miniShift = u16(h + 0x20);
  // A sector shift of 9 or 12 gives 512- or 4096-byte sectors, and the mini sector shift must be
  // 6, which gives 64 bytes.
  if ((shift != 9 && shift != 12) || miniShift != 6)
    return fail(Error::Damaged, QStringLiteral("неверный размер сектора"));
  sectorSize_ = 1u << shift;
  miniSectorSize_ = 1u << miniShift;
  const std::uint16_t major = u16(h + 0x1A);
  if (size_ < static_cast<qint64>(sectorSize_)) return fail(Error::Damaged, QStringLiteral("файл обрезан"));
  // Counts whole sectors after the header: a 5000-byte file with 512-byte sectors holds (5000 -
  // 512) / 512 = 8 sectors, numbered 0 to 7, and a partial tail is not counted.
  sectorCount_ = static_cast<std::uint32_t>((size_ - sectorSize_) / sectorSize_);
  const std::uint32_t numFat = u32(h + 0x2C);
  const std::uint32_t firstDir = u32(h + 0x30);
  miniCutoff_ = u32(h + 0x38);
  const std::uint32_t firstMiniFat = u32(h + 0x3C);
  const std::uint32_t numMiniFat = u32(h + 0x40);
  const std::uint32_t firstDifat = u32(h + 0x44);
  const std::uint32_t numDifat = u32(h + 0x48);
  // Only a cutoff of 4096 is accepted, so a stream's size alone decides between the mini stream
  // and regular sectors.
  if (miniCutoff_ != 4096) return fail(Error::Damaged, QStringLiteral("неверная граница мини-потока"));
  // Bounding numFat by sectorCount_ keeps the list of FAT sector numbers no larger than the file
  // allows.
  if (numFat == 0 || numFat > sectorCount_) return fail(Error::Damaged, QStringLiteral("неверное число секторов FAT"));

  // Sector numbers of the FAT: 109 in the header, the rest in the DIFAT chain.
  std::vector<std::uint32_t> fatSectors;
  for (int i = 0; i < 109 && fatSectors.size() < numFat; ++i) fatSectors.push_back(u32(h + 0x4C + 4 * i));
  // Each DIFAT sector holds sectorSize_ / 4 - 1 FAT numbers (127 for 512-byte sectors), and its
  // last slot links to the next DIFAT sector.
  const std::uint32_t perDifat = sectorSize_ / 4 - 1;
  std::uint32_t ds = firstDifat;
  std::vector<bool> seenDifat;
  std::uint32_t difatRead = 0;
  QByteArray difat(sectorSize_, Qt::Uninitialized);
  while (fatSectors.size() < numFat) {
    if (ds == kEndOfChain || ds == kFreeSect || difatRead >= numDifat || ds >= sectorCount_)
      return fail(Error::Damaged, QStringLiteral("таблица DIFAT повреждена или обрезана"));
    // The bitmap is allocated only when the header's slots fall short, so files with few FAT
    // sectors skip it.
    if (seenDifat.empty()) seenDifat.assign(sectorCount_, false);
    if (seenDifat[ds]) return fail(Error::Damaged, QStringLiteral("цепочка DIFAT зациклена"));
    seenDifat[ds] = true;
    if (!readSectors({ds}, difat.data(), sectorSize_)) return false;
    const char* p = difat.constData();
    for (std::uint32_t i = 0; i < perDifat && fatSectors.size() < numFat; ++i) fatSectors.push_back(u32(p + 4 * i));
    ds = u32(p + 4 * perDifat);
    ++difatRead;
  }
  // readTable already recorded Damaged; this replaces the detail with one that names the FAT.
  if (!readTable(fatSectors, fat_))
    return fail(Error::Damaged, QStringLiteral("сектор FAT за пределами файла (файл обрезан)"));

  // Directory.
  std::vector<std::uint32_t> dirChain;
  if (!chain(fat_, firstDir, dirChain, sectorCount_)) return false;
  if (dirChain.empty()) return fail(Error::Damaged, QStringLiteral("нет каталога"));
  // Directory entries are 128 bytes, so there are 4 per 512-byte sector and 32 per 4096-byte
  // sector; the limit is checked before the directory buffer is allocated.
  const std::uint32_t perSector = sectorSize_ / 128;
  if (static_cast<size_t>(dirChain.size()) * perSector > kMaxEntries)
    return fail(Error::TooLarge, QStringLiteral("слишком большой каталог"));
  QByteArray dir(static_cast<qint64>(dirChain.size()) * sectorSize_, Qt::Uninitialized);
  if (!readSectors(dirChain, dir.data(), dir.size())) return false;
  entries_.reserve(dirChain.size() * perSector);
  for (qint64 off = 0; off < dir.size(); off += 128) {
    const char* e = dir.constData() + off;
    Entry en;
    std::memcpy(en.raw.data(), e, 128);
    en.type = static_cast<unsigned char>(e[0x42]);
    // The name length at 0x40 counts bytes including the terminating null, so 22 bytes give 10
    // UTF-16 characters. Names are read only for used entries with a length from 2 to 64.
    const std::uint16_t nameBytes = u16(e + 0x40);
    if (en.type != 0 && nameBytes >= 2 && nameBytes <= 64) {
      const int chars = nameBytes / 2 - 1;
      for (int i = 0; i < chars; ++i) en.name += QChar(u16(e + 2 * i));
    }
    en.start = u32(e + 0x74);
    en.size = u32(e + 0x78);
    // Files of major version 4 or above take the high 32 bits of the size from 0x7C, and version 3
    // ignores that word.
    if (major >= 4) en.size |= static_cast<std::uint64_t>(u32(e + 0x7C)) << 32;
    entries_.push_back(en);
  }
  // Entry 0 must be the root (type 5), because readStream takes the mini stream's start and size
  // from it.
  if (entries_.empty() || entries_[0].type != 5) return fail(Error::Damaged, QStringLiteral("нет корневого элемента каталога"));

  // Mini FAT.
  if (numMiniFat > 0 && firstMiniFat != kEndOfChain) {
    std::vector<std::uint32_t> mfChain;
    if (!chain(fat_, firstMiniFat, mfChain, sectorCount_) || !readTable(mfChain, miniFat_)) return false;
  }
  return true;
}

bool CompoundFile::hasStream(const QString& name) const {
  // Only stream entries (type 2) count; a storage of the same name does not.
  for (const Entry& e : entries_)
    if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The first matching stream wins, and out is emptied when none matches.
bool CompoundFile::readStream(const QString& name, QByteArray& out) {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].type == 2 && entries_[i].name.compare(name, Qt::CaseInsensitive) == 0)
      return readStream(static_cast<int>(i), out);
  out.clear();
  return fail(Error::Damaged, QStringLiteral("нет потока %1").arg(name));
}

// In memory, a regular-sized stream is returned as pointers into the data, one per run of
// consecutive sectors. For example, chain 3,4,5,8 with size 2000 gives pieces at 2048 (1536 bytes)
// and 4608 (464 bytes). A file source, a mini stream, a short chain or too many runs fall back to
// a copy.
bool CompoundFile::streamPieces(const QString& name, size_t maxPieces, std::vector<Piece>& pieces, QByteArray& copy) {
  pieces.clear();
  copy.clear();
  int entry = -1;
  for (size_t i = 0; i < entries_.size() && entry < 0; ++i)
    if (entries_[i].type == 2 && entries_[i].name.compare(name, Qt::CaseInsensitive) == 0) entry = static_cast<int>(i);
  const Entry* en = entry >= 0 ? &entries_[static_cast<size_t>(entry)] : nullptr;
  if (en && data_ && en->size >= miniCutoff_ && en->size <= static_cast<std::uint64_t>(size_)) {
    std::vector<std::uint32_t> ch;
    if (!chain(fat_, en->start, ch, sectorCount_)) return false;
    // The number of sectors the size needs, rounded up (2000 bytes take 4), so chain sectors
    // beyond them are ignored.
    const size_t used = static_cast<size_t>((en->size + sectorSize_ - 1) / sectorSize_);
    qint64 left = static_cast<qint64>(en->size);
    // chain() keeps every sector inside the file: each run is whole there.
    for (size_t i = 0; used <= ch.size() && i < used && pieces.size() <= maxPieces;) {
      size_t j = i + 1;
      while (j < used && ch[j] == ch[j - 1] + 1) ++j;
      const qint64 n = std::min<qint64>(static_cast<qint64>(j - i) * sectorSize_, left);
      pieces.push_back({data_->constData() + (static_cast<qint64>(ch[i]) + 1) * sectorSize_, n});
      left -= n;
      i = j;
    }
    if (left == 0 && pieces.size() <= maxPieces) return true;
    // The fallback reads the stream again through readStream, which repeats the chain checks and
    // fills copy.
    pieces.clear();
  }
  // When no entry matched, readStream by name records the missing-stream error.
  if (!(en ? readStream(entry, copy) : readStream(name, copy))) return false;
  pieces.push_back({copy.constData(), copy.size()});
  return true;
}

bool CompoundFile::readStream(int entry, QByteArray& out) {
  out.clear();
  if (entry < 0 || entry >= static_cast<int>(entries_.size()) || entries_[static_cast<size_t>(entry)].type != 2)
    return fail(Error::Damaged, QStringLiteral("нет потока"));
  const Entry* en = &entries_[static_cast<size_t>(entry)];
  // Capping the declared size at the file size bounds every allocation that follows.
  if (en->size > static_cast<std::uint64_t>(size_))
    return fail(Error::Damaged, QStringLiteral("размер потока больше файла"));
  const qint64 size = static_cast<qint64>(en->size);
  std::vector<std::uint32_t> ch;
  if (en->size < miniCutoff_) {
    // The mini stream is read from the root's chain once per open and kept in miniStream_ for
    // every later small stream.
    if (!miniStreamRead_) {
      const Entry& root = entries_[0];
      if (root.size > static_cast<std::uint64_t>(size_))
        return fail(Error::Damaged, QStringLiteral("размер мини-потока больше файла"));
      // A root without a mini stream leaves miniStream_ empty, so miniCount is 0 and any non-empty
      // mini chain fails.
      if (root.start != kEndOfChain && root.size > 0) {
        std::vector<std::uint32_t> rc;
        if (!chain(fat_, root.start, rc, sectorCount_)) return false;
        if (static_cast<std::uint64_t>(rc.size()) * sectorSize_ < root.size)
          return fail(Error::Damaged, QStringLiteral("мини-поток короче заявленного"));
        miniStream_ = QByteArray(static_cast<qint64>(root.size), Qt::Uninitialized);
        if (!readSectors(rc, miniStream_.data(), miniStream_.size())) return false;
      }
      miniStreamRead_ = true;
    }
    // An empty stream returns with an empty buffer without walking its chain.
    if (size == 0) return true;
    // Only whole mini sectors count: a 1000-byte mini stream holds 15, with 40 bytes left
    // unreachable. Passing this as the limit keeps every copy below inside miniStream_.
    const size_t miniCount = static_cast<size_t>(miniStream_.size()) / miniSectorSize_;
    if (!chain(miniFat_, en->start, ch, miniCount)) return false;
    if (static_cast<std::uint64_t>(ch.size()) * miniSectorSize_ < en->size)
      return fail(Error::Damaged, QStringLiteral("поток короче заявленного"));
    out = QByteArray(size, Qt::Uninitialized);
    qint64 done = 0;
    for (std::uint32_t s : ch) {
      // The last mini sector is copied only up to the stream's size: a 100-byte stream copies 64
      // and then 36 bytes.
      const qint64 n = std::min<qint64>(miniSectorSize_, size - done);
      std::memcpy(out.data() + done, miniStream_.constData() + static_cast<qint64>(s) * miniSectorSize_,
                  static_cast<size_t>(n));
      done += n;
      if (done >= size) break;
    }
    return true;
  }
  // The chain must cover the declared size before the buffer is allocated.
  if (!chain(fat_, en->start, ch, sectorCount_)) return false;
  if (static_cast<std::uint64_t>(ch.size()) * sectorSize_ < en->size)
    return fail(Error::Damaged, QStringLiteral("поток короче заявленного (файл обрезан)"));
  out = streamBuffer(size);
  if (!readSectors(ch, out.data(), size)) {
    // A failed read clears out, so the caller never sees a partly filled buffer.
    out.clear();
    return false;
  }
  return true;
}

}  // namespace qyv::xls
