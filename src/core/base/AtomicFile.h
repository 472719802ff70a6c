#pragma once
// Files replaced in one step: written under a temporary name beside their
// place, flushed to the disk and renamed over it, so that a crash, a kill or
// a full disk leaves either the old file or the new one, never a cut one
// under the file's name.
#include <functional>
#include <sys/types.h>

#include <QString>

namespace qyv {

// The temporary name a file is written under: a hidden name beside it,
// "." + name + ".part". It is fixed, so that a write cut short is found
// again (and the next write of the same file starts it afresh).
QString PartFileOf(const QString& Target);

// Flushes the entries of a folder (a rename or a removal in it) to the disk.
bool SyncFolder(const QString& Folder);

// Writes Target through its part file: Write gets the open descriptor and
// answers false (errno set) when it fails; then the data is flushed, the
// part file gets Mode and takes Target's place, and the folder is flushed.
// On False nothing changed, the part file is gone and errno (and *Err) hold
// the cause (ENOSPC or EDQUOT for a full disk).
bool ReplaceFile(const QString& Target, const std::function<bool(int fd)>& Write, mode_t Mode, int* Err = nullptr);

// Copies Source over Target that way. The copy keeps Source's mode, and its
// last-write time when KeepTime is set. A Source that is not a regular file
// fails (EINVAL).
bool CopyFileReplacing(const QString& Source, const QString& Target, bool KeepTime, int* Err = nullptr);

// Writes all of Size bytes; false with errno on failure.
bool WriteAllBytes(int fd, const char* Data, qint64 Size);

// A seam for a full disk that cannot be had for real: when set, it is asked
// before every write of WriteAllBytes and answers the errno that write fails
// with (0: it is made). Empty: none.
using TWriteFault = std::function<int(int fd, qint64 size)>;
void SetWriteFault(TWriteFault Fault);

}  // namespace qyv
