#pragma once
// The one message for a full disk (or an exhausted quota), whoever meets it:
// the file operations of both programs, the database engine, the backup
// service, exports and downloads.
#include <QString>

class QFileDevice;

namespace qyv {

// ENOSPC or EDQUOT.
bool IsDiskFullCode(int Errno);

// "Недостаточно места на диске для файла "<Path>"" (without a path, only
// the first words).
QString DiskFullMessage(const QString& Path);

// The disk-full message when Errno says the disk is full, Fallback otherwise.
QString FileErrorMessage(int Errno, const QString& Path, const QString& Fallback);

// The disk-full message when the file's last write failed for a full disk
// (Qt tells it as a resource error), Fallback otherwise.
QString FileErrorMessage(const QFileDevice& File, const QString& Path, const QString& Fallback);

// A text of the system or of the engine (a line of a service's output, a
// formatted status) that reports a full disk: the system's own words for
// ENOSPC or EDQUOT, in the program's language or in English.
bool IsDiskFullText(const QString& Text);

}  // namespace qyv
