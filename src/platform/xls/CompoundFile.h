#pragma once
// Read-only access to the streams of an OLE2 compound file held in memory.
// Every sector number, chain and size is checked; a damaged file gives an
// error text, never a read outside the data.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace qyv::xls {

class CompoundFile {
 public:
  enum class Error { None, NotCompound, Damaged, TooLarge };

  // The data must stay alive and unchanged while the object is used.
  bool open(const QByteArray& data);
  Error error() const { return error_; }
  QString errorDetail() const { return detail_; }

  // True when a stream of that name (compared case-insensitively) exists.
  bool hasStream(const QString& name) const;
  // Reads a whole stream; false (with error()) when its chain is damaged.
  bool readStream(const QString& name, QByteArray& out);

  static bool hasSignature(const QByteArray& data);

  struct Entry {
    QString name;
    int type = 0;  // 1 storage, 2 stream, 5 root
    std::uint32_t start = 0;
    std::uint64_t size = 0;
  };
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  bool fail(Error e, const QString& detail);
  bool chain(const std::vector<std::uint32_t>& table, std::uint32_t start, std::vector<std::uint32_t>& out,
             size_t limit);
  bool readSector(std::uint32_t sector, const char*& p) const;

  const QByteArray* data_ = nullptr;
  Error error_ = Error::None;
  QString detail_;
  std::uint32_t sectorSize_ = 512;
  std::uint32_t miniSectorSize_ = 64;
  std::uint32_t miniCutoff_ = 4096;
  std::uint32_t sectorCount_ = 0;  // sectors the file holds
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> miniFat_;
  std::vector<Entry> entries_;
  QByteArray miniStream_;
  bool miniStreamRead_ = false;
};

}  // namespace qyv::xls
