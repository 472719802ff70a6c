#pragma once
// A workbook file as a whole, to write it again: every stream of the
// compound file, the Workbook stream among them, and saving that replaces
// the file only once the new one is complete.
#include <QString>

#include <vector>

#include "platform/xls/BiffReader.h"
#include "platform/xls/BiffWriter.h"
#include "platform/xls/CompoundWriter.h"

namespace qyv::xls {

struct WorkbookSource {
  std::vector<CompoundStream> entries;  // the directory in its order, with the streams' data
  int workbook = -1;                    // the entry of the Workbook stream

  // The Workbook stream whole, its parts joined.
  QByteArray& stream() {
    CompoundStream& s = entries[static_cast<size_t>(workbook)];
    s.join();
    return s.data;
  }
};

// Reads every stream of an .xls file; the errors are the reader's.
ReadResult readWorkbookSource(const QString& path, WorkbookSource& out);
// A new file holding only the Workbook stream.
WorkbookSource newWorkbookSource(const QByteArray& stream);

// Puts the sheet into the Workbook stream as putSheet does; the sheet's
// bytes are joined to the stream only when the file is written.
bool putSheet(WorkbookSource& source, const SheetData& sheet, QString& error);

// Writes the file through a temporary file in the same folder and a rename.
// A file that cannot be written (no room, a folder in its place, a
// read-only file) stays as it was; the message names the file and why.
bool saveWorkbookSource(const QString& path, const WorkbookSource& source, QString& message);

}  // namespace qyv::xls
