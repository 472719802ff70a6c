#pragma once
// File and process routines of the restart-and-patch program. The routines
// it shares with the main program (DeleteFileForced, GetFileMD5, UnzipAll,
// ExecCmd, ...) come from core/base.
#include <span>
#include <sys/types.h>

#include <QString>

#include "core/base/FileUtils.h"
#include "core/base/ProcessUtils.h"

namespace qyvpatch {

// A message box of the patcher: no owner, the caption "Qyvpatch", OK.
void ShowPatcherMessage(const QString& Text);

// Copies Source over Target: the copy is written beside Target under its
// part name, flushed and renamed onto it, so Target (also a read-only one)
// is replaced in one step and is never lost to a failed copy. The copy keeps
// Source's mode and last-write time. False, with the cause in errno and
// nothing reported, when Source cannot be read or Target cannot be replaced
// (a folder in its place, a full disk).
bool CopyFileOver(const QString& Source, const QString& Target);

// Walks Root + RelPath over every entry ("*.*" matches names without a dot
// too); folders are reported with a trailing "/" when IncludeFolders is set,
// before their contents. Links to folders are never entered.
void WalkFolder(const QString& Root, const QString& RelPath, bool IncludeFolders, const TWalkCallback& Callback);

// The file's last-write time as local date-and-time text ("dd.MM.yyyy
// hh:mm:ss"); '' when the file cannot be read.
QString ReadFileDateText(const QString& FileName);
// Sets the file's last-write time from text of that form. False when the
// text does not parse or the file cannot be opened for writing.
bool WriteFileDateText(const QString& FileName, const QString& Text);

// The file-name characters of a fixed buffer up to its first NUL (all of
// them when there is none).
QString WideArrayToString(std::span<const char> Chars);

// The process routines live with the other ones both programs share.
using ::CloseProcessHandle;
using ::OpenProcessHandle;
using ::OwnProcess;
using ::ProcessExePath;
using ::SignalProcess;
using ::TerminateProcessesByPath;
using ::WaitForProcess;

}  // namespace qyvpatch
