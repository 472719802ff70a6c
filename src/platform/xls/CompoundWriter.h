#pragma once
// Writes an OLE2 compound file (version 3, 512-byte sectors) from its
// directory entries and the data of its streams.
#include <QByteArray>
#include <QString>

#include <vector>

#include "platform/xls/CompoundFile.h"

namespace qyv::xls {

struct CompoundStream {
  CompoundFile::Entry entry;  // name, type and tree links as stored; start and size are set on writing
  QByteArray data;            // streams only
};

// The entries keep their order, so the tree links in their stored form stay
// valid; entry 0 is the root.
QByteArray buildCompoundFile(const std::vector<CompoundStream>& entries);

// A directory entry of a new file: the root (whose child is entry 1) or a
// stream without siblings.
CompoundFile::Entry newRootEntry(int child);
CompoundFile::Entry newStreamEntry(const QString& name);

}  // namespace qyv::xls
