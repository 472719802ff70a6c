#pragma once
// Read access to the streams of an OLE2 compound file, held in memory or
// read from an open file. Every sector number, chain and size is checked; a
// damaged file gives an error text, never a read outside the data.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QFile;

namespace qyv::xls {

class CompoundFile {
 public:
  enum class Error { None, NotCompound, Damaged, TooLarge };

  // The data must stay alive and unchanged while the object is used.
  bool open(const QByteArray& data);
  // Reads only the sectors it needs, straight from the file, which must stay
  // open while the object is used.
  bool open(QFile& file);
  Error error() const { return error_; }
  QString errorDetail() const { return detail_; }

  // True when a stream of that name (compared case-insensitively) exists.
  bool hasStream(const QString& name) const;
  // Reads a whole stream into one buffer of its size; false (with error())
  // when its chain is damaged.
  bool readStream(const QString& name, QByteArray& out);
  bool readStream(int entry, QByteArray& out);
  // The stream's bytes in order: pieces of the data the object was opened on
  // where the stream lies there in at most maxPieces runs of sectors (no
  // copy: valid while the data is), else one piece of `copy`, read as
  // readStream reads it.
  struct Piece {
    const char* data;
    qint64 size;
  };
  bool streamPieces(const QString& name, size_t maxPieces, std::vector<Piece>& pieces, QByteArray& copy);

  static bool hasSignature(const QByteArray& data);

  struct Entry {
    QString name;
    int type = 0;  // 0 unused, 1 storage, 2 stream, 5 root
    std::uint32_t start = 0;
    std::uint64_t size = 0;
    std::array<char, 128> raw{};  // the directory entry as stored
  };
  const std::vector<Entry>& entries() const { return entries_; }
  std::uint32_t sectorSize() const { return sectorSize_; }

 private:
  bool start();
  bool fail(Error e, const QString& detail);
  bool chain(const std::vector<std::uint32_t>& table, std::uint32_t start, std::vector<std::uint32_t>& out,
             size_t limit);
  bool readAt(qint64 offset, char* dst, qint64 n);
  // The first `size` bytes of the sectors in order, runs of neighbours at once.
  bool readSectors(const std::vector<std::uint32_t>& sectors, char* dst, qint64 size);
  bool readTable(const std::vector<std::uint32_t>& sectors, std::vector<std::uint32_t>& table);

  const QByteArray* data_ = nullptr;
  QFile* file_ = nullptr;
  qint64 size_ = 0;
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
