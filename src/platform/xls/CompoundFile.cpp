#include "platform/xls/CompoundFile.h"

#include <cstring>

namespace qyv::xls {

namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr size_t kMaxEntries = 1 << 20;

std::uint16_t u16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
std::uint32_t u32(const char* p) {
  return static_cast<std::uint32_t>(u16(p)) | (static_cast<std::uint32_t>(u16(p + 2)) << 16);
}

const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

}  // namespace

bool CompoundFile::hasSignature(const QByteArray& data) {
  return data.size() >= 8 && std::memcmp(data.constData(), kSignature, 8) == 0;
}

bool CompoundFile::fail(Error e, const QString& detail) {
  error_ = e;
  detail_ = detail;
  return false;
}

bool CompoundFile::readSector(std::uint32_t sector, const char*& p) const {
  if (sector >= sectorCount_) return false;
  p = data_->constData() + (static_cast<qint64>(sector) + 1) * sectorSize_;
  return true;
}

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

bool CompoundFile::open(const QByteArray& data) {
  data_ = &data;
  error_ = Error::None;
  detail_.clear();
  fat_.clear();
  miniFat_.clear();
  entries_.clear();
  miniStream_.clear();
  miniStreamRead_ = false;

  if (!hasSignature(data)) return fail(Error::NotCompound, QStringLiteral("нет заголовка составного файла"));
  if (data.size() < 512) return fail(Error::Damaged, QStringLiteral("файл обрезан"));
  const char* h = data.constData();
  if (u16(h + 0x1C) != 0xFFFE) return fail(Error::Damaged, QStringLiteral("неверный порядок байтов"));
  const std::uint16_t shift = u16(h + 0x1E);
  const std::uint16_t miniShift = u16(h + 0x20);
  if ((shift != 9 && shift != 12) || miniShift != 6)
    return fail(Error::Damaged, QStringLiteral("неверный размер сектора"));
  sectorSize_ = 1u << shift;
  miniSectorSize_ = 1u << miniShift;
  const std::uint16_t major = u16(h + 0x1A);
  if (data.size() < static_cast<qint64>(sectorSize_)) return fail(Error::Damaged, QStringLiteral("файл обрезан"));
  sectorCount_ = static_cast<std::uint32_t>((data.size() - sectorSize_) / sectorSize_);
  const std::uint32_t numFat = u32(h + 0x2C);
  const std::uint32_t firstDir = u32(h + 0x30);
  miniCutoff_ = u32(h + 0x38);
  const std::uint32_t firstMiniFat = u32(h + 0x3C);
  const std::uint32_t numMiniFat = u32(h + 0x40);
  const std::uint32_t firstDifat = u32(h + 0x44);
  const std::uint32_t numDifat = u32(h + 0x48);
  if (miniCutoff_ != 4096) return fail(Error::Damaged, QStringLiteral("неверная граница мини-потока"));
  if (numFat == 0 || numFat > sectorCount_) return fail(Error::Damaged, QStringLiteral("неверное число секторов FAT"));

  // Sector numbers of the FAT: 109 in the header, the rest in the DIFAT chain.
  std::vector<std::uint32_t> fatSectors;
  for (int i = 0; i < 109 && fatSectors.size() < numFat; ++i) fatSectors.push_back(u32(h + 0x4C + 4 * i));
  const std::uint32_t perDifat = sectorSize_ / 4 - 1;
  std::uint32_t ds = firstDifat;
  std::vector<bool> seenDifat;
  std::uint32_t difatRead = 0;
  while (fatSectors.size() < numFat) {
    if (ds == kEndOfChain || ds == kFreeSect || difatRead >= numDifat || ds >= sectorCount_)
      return fail(Error::Damaged, QStringLiteral("таблица DIFAT повреждена или обрезана"));
    if (seenDifat.empty()) seenDifat.assign(sectorCount_, false);
    if (seenDifat[ds]) return fail(Error::Damaged, QStringLiteral("цепочка DIFAT зациклена"));
    seenDifat[ds] = true;
    const char* p = nullptr;
    readSector(ds, p);
    for (std::uint32_t i = 0; i < perDifat && fatSectors.size() < numFat; ++i) fatSectors.push_back(u32(p + 4 * i));
    ds = u32(p + 4 * perDifat);
    ++difatRead;
  }
  fat_.reserve(static_cast<size_t>(numFat) * (sectorSize_ / 4));
  for (std::uint32_t fs : fatSectors) {
    const char* p = nullptr;
    if (!readSector(fs, p)) return fail(Error::Damaged, QStringLiteral("сектор FAT за пределами файла (файл обрезан)"));
    for (std::uint32_t i = 0; i < sectorSize_ / 4; ++i) fat_.push_back(u32(p + 4 * i));
  }

  // Directory.
  std::vector<std::uint32_t> dirChain;
  if (!chain(fat_, firstDir, dirChain, sectorCount_)) return false;
  if (dirChain.empty()) return fail(Error::Damaged, QStringLiteral("нет каталога"));
  const std::uint32_t perSector = sectorSize_ / 128;
  if (static_cast<size_t>(dirChain.size()) * perSector > kMaxEntries)
    return fail(Error::TooLarge, QStringLiteral("слишком большой каталог"));
  for (std::uint32_t s : dirChain) {
    const char* p = nullptr;
    readSector(s, p);
    for (std::uint32_t k = 0; k < perSector; ++k) {
      const char* e = p + 128 * k;
      Entry en;
      en.type = static_cast<unsigned char>(e[0x42]);
      const std::uint16_t nameBytes = u16(e + 0x40);
      if (en.type != 0 && nameBytes >= 2 && nameBytes <= 64) {
        const int chars = nameBytes / 2 - 1;
        for (int i = 0; i < chars; ++i) en.name += QChar(u16(e + 2 * i));
      }
      en.start = u32(e + 0x74);
      en.size = u32(e + 0x78);
      if (major >= 4) en.size |= static_cast<std::uint64_t>(u32(e + 0x7C)) << 32;
      entries_.push_back(en);
    }
  }
  if (entries_.empty() || entries_[0].type != 5) return fail(Error::Damaged, QStringLiteral("нет корневого элемента каталога"));

  // Mini FAT.
  if (numMiniFat > 0 && firstMiniFat != kEndOfChain) {
    std::vector<std::uint32_t> mfChain;
    if (!chain(fat_, firstMiniFat, mfChain, sectorCount_)) return false;
    for (std::uint32_t s : mfChain) {
      const char* p = nullptr;
      readSector(s, p);
      for (std::uint32_t i = 0; i < sectorSize_ / 4; ++i) miniFat_.push_back(u32(p + 4 * i));
    }
  }
  return true;
}

bool CompoundFile::hasStream(const QString& name) const {
  for (const Entry& e : entries_)
    if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool CompoundFile::readStream(const QString& name, QByteArray& out) {
  out.clear();
  const Entry* en = nullptr;
  for (const Entry& e : entries_)
    if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0) { en = &e; break; }
  if (!en) return fail(Error::Damaged, QStringLiteral("нет потока %1").arg(name));
  if (en->size > static_cast<std::uint64_t>(data_->size()))
    return fail(Error::Damaged, QStringLiteral("размер потока больше файла"));
  const qint64 size = static_cast<qint64>(en->size);
  std::vector<std::uint32_t> ch;
  if (en->size < miniCutoff_) {
    if (!miniStreamRead_) {
      const Entry& root = entries_[0];
      if (root.size > static_cast<std::uint64_t>(data_->size()))
        return fail(Error::Damaged, QStringLiteral("размер мини-потока больше файла"));
      std::vector<std::uint32_t> rc;
      if (root.start != kEndOfChain && root.size > 0) {
        if (!chain(fat_, root.start, rc, sectorCount_)) return false;
        if (static_cast<std::uint64_t>(rc.size()) * sectorSize_ < root.size)
          return fail(Error::Damaged, QStringLiteral("мини-поток короче заявленного"));
        miniStream_.reserve(static_cast<qint64>(root.size));
        for (std::uint32_t s : rc) {
          const char* p = nullptr;
          readSector(s, p);
          miniStream_.append(p, sectorSize_);
        }
        miniStream_.truncate(static_cast<qint64>(root.size));
      }
      miniStreamRead_ = true;
    }
    if (size == 0) return true;
    const size_t miniCount = static_cast<size_t>(miniStream_.size()) / miniSectorSize_;
    if (!chain(miniFat_, en->start, ch, miniCount)) return false;
    if (static_cast<std::uint64_t>(ch.size()) * miniSectorSize_ < en->size)
      return fail(Error::Damaged, QStringLiteral("поток короче заявленного"));
    out.reserve(size);
    for (std::uint32_t s : ch) {
      const qint64 off = static_cast<qint64>(s) * miniSectorSize_;
      const qint64 n = std::min<qint64>(miniSectorSize_, size - out.size());
      out.append(miniStream_.constData() + off, n);
      if (out.size() >= size) break;
    }
    return true;
  }
  if (!chain(fat_, en->start, ch, sectorCount_)) return false;
  if (static_cast<std::uint64_t>(ch.size()) * sectorSize_ < en->size)
    return fail(Error::Damaged, QStringLiteral("поток короче заявленного (файл обрезан)"));
  out.reserve(size);
  for (std::uint32_t s : ch) {
    const char* p = nullptr;
    readSector(s, p);
    const qint64 n = std::min<qint64>(sectorSize_, size - out.size());
    out.append(p, n);
    if (out.size() >= size) break;
  }
  return true;
}

}  // namespace qyv::xls
