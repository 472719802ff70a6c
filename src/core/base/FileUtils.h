#pragma once
// File routines shared by the main program and the restart-and-patch program.
#include <functional>

#include <QFileInfoList>
#include <QString>

// The file's MD5 as 32 upper-case hexadecimal digits; empty with the reason in
// *error when the file cannot be opened or read.
QString GetFileMD5(const QString& FileName, QString* error = nullptr);

// Removes a file, making it writable first. A link (also one to a folder) is
// removed itself, never its target; a real folder is not removed. On False
// errno holds the code of the failed removal (ENOENT for a missing file).
bool DeleteFileForced(const QString& FileName);

// The file's last-write time in local time, as a day number from 30.12.1899,
// cut to the two-second steps of the DOS file date. On failure returns 0 with
// *ok false and the reason in *error.
double GetFileDateTime(const QString& FileName, bool* ok = nullptr, QString* error = nullptr);

using TWalkCallback = std::function<void(const QString&)>;

// Walks Root + RelPath for entries whose names match Mask (case-insensitive,
// "*" and "?"; "*.*" matches every name). Files are reported as RelPath + name;
// folders that match are reported as RelPath + name + "/" when IncludeFolders
// is set, before their contents, and are walked in turn. Links to folders are
// reported like folders but never entered.
void WalkFolder(const QString& Root, const QString& RelPath, const QString& Mask, const TWalkCallback& Callback,
                bool IncludeFolders);

// The wildcard match WalkFolder uses.
bool MatchesFileMask(const QString& name, const QString& mask);

// The files (links to files too, no folders) directly in Folder whose names
// match Mask as MatchesFileMask reads it, in name order; none when Folder
// cannot be read.
QFileInfoList MatchingFiles(const QString& Folder, const QString& Mask);
