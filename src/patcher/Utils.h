#pragma once
// File and process routines of the restart-and-patch program. The routines
// it shares with the main program (DeleteFileForced, GetFileMD5, UnzipAll,
// ExecCmd, ...) come from core/base.
#include <span>
#include <sys/types.h>

#include <QString>

#include "core/base/FileUtils.h"

namespace qyvpatch {

// A message box of the patcher: no owner, the caption "Qyvpatch", OK.
void ShowPatcherMessage(const QString& Text);

// Copies Source over Target: the copy is made beside Target and renamed onto
// it, so Target (also a read-only one) is replaced in one step and is never
// lost to a failed copy. The copy keeps Source's mode and last-write time.
// True when Target exists afterwards as the copy; False, with nothing
// reported, when Source cannot be read or Target cannot be replaced (a folder
// in its place, for one).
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

// The executable of a process of ours, read from procfs ('' when the process
// is gone or not readable).
QString ProcessExePath(pid_t pid);
// True when the process runs under this user.
bool OwnProcess(pid_t pid);

// A handle on a process (-1 when there is none with that id): what is read
// of the id while it is held belongs to that process, and signals through it
// reach that process only, never a later one with the same id.
int OpenProcessHandle(pid_t pid);
bool SignalProcess(int Handle, int Signal);
// True when the process has ended within Ms milliseconds.
bool WaitForProcess(int Handle, int Ms);
void CloseProcessHandle(int Handle);

// Ends every process of this user, other than this one, whose executable is
// Path: exactly that path when it has a folder part, otherwise the bare file
// name of the executable. They are asked to end first (SIGTERM) and killed
// when they have not ended after GraceMs. True when the last matching process
// has ended; False when none matched.
bool TerminateProcessesByPath(const QString& Path, int GraceMs = 5000);

}  // namespace qyvpatch
