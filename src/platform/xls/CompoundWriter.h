#pragma once
// Writes an OLE2 compound file (version 3, 512-byte sectors) from its
// directory entries and the data of its streams.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <vector>

#include "platform/xls/CompoundFile.h"

namespace qyv::xls {

struct CompoundStream {
  CompoundFile::Entry entry;  // name, type and tree links as stored; start and size are set on writing
  QByteArray data;            // streams only
  // A stream written in parts (a workbook's sheets after its global part):
  // these spans follow data and are joined to it only where the file is
  // written; `held` holds the bytes they lie in.
  std::vector<QByteArrayView> more;
  std::vector<QByteArray> held;

  qint64 size() const;
  void join();  // the parts into data
};

// The entries keep their order, so the tree links in their stored form stay
// valid; entry 0 is the root.
QByteArray buildCompoundFile(const std::vector<CompoundStream>& entries);
// The same file given to `sink` piece by piece in its order; false as soon
// as the sink refuses a piece.
bool writeCompoundFile(const std::vector<CompoundStream>& entries,
                       const std::function<bool(const char*, qint64)>& sink);

// A directory entry of a new file: the root (whose child is entry 1) or a
// stream without siblings.
CompoundFile::Entry newRootEntry(int child);
CompoundFile::Entry newStreamEntry(const QString& name);

}  // namespace qyv::xls
