#pragma once
// Reader of Excel 97-2003 workbooks (BIFF8 in an OLE2 compound file).
#include <QByteArray>
#include <QString>

#include "platform/xls/Workbook.h"

namespace qyv::xls {

// Changed: the file was cut short or changed by another program while it
// was read.
enum class ReadStatus { Ok, CannotOpen, NotWorkbook, OldFormat, Damaged, TooLarge, Encrypted, Changed };

struct ReadResult {
  ReadStatus status = ReadStatus::Ok;
  QString message;  // the user-facing text, naming the file
  bool ok() const { return status == ReadStatus::Ok; }
};

// Largest file taken (bigger ones are refused before reading).
constexpr qint64 kMaxFileSize = 256LL * 1024 * 1024;

ReadResult readWorkbookFile(const QString& path, Workbook& out);
// fileName only names the file in messages.
ReadResult readWorkbookData(const QByteArray& data, const QString& fileName, Workbook& out);

}  // namespace qyv::xls
