#pragma once
// The one message for a full disk (or an exhausted quota), whoever meets it:
// the file operations of both programs, the database engine, the backup
// service, exports and downloads; and the program's words for the other
// failures of the system, whose own (English) text only follows them.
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

// What a failure of the system means, in the program's words, with the
// system's text as the detail: "нет такого файла или папки\r\rПодробности:
// No such file or directory".
QString SystemErrorText(int Errno);
// The same for a file that failed: what its kind of error means, its text
// as the detail.
QString FileErrorText(const QFileDevice& File);

}  // namespace qyv
