#pragma once
// A file mapped for reading that another program may cut short or change
// while it is read (or whose medium is removed): the pages the file no
// longer has read as zeros, in place of ending the process with SIGBUS, and
// changed() tells the reader that what it read is not the file.
#include <QString>

#include <cstddef>

namespace qyv::xls {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the whole file; false when it cannot be opened or mapped (an empty
  // file, a pipe, too many files mapped at once).
  bool open(const QString& path);
  const char* data() const { return data_; }
  qint64 size() const { return size_; }
  // The file was cut short, or its size or time of change differs from when
  // it was mapped.
  bool changed() const;

  // For tests: called once a file is mapped, before anything of it is read.
  static void (*afterMapping)(const QString& path);

 private:
  int fd_ = -1;
  const char* data_ = nullptr;
  qint64 size_ = 0;
  int slot_ = -1;
  qint64 mtimeNs_ = 0;
};

}  // namespace qyv::xls
