#pragma once
// The program block of the restart-and-patch program. Its command line, as
// the main program writes it: the main program's process id (0 or no number:
// nothing to stop), the patch list (".lst") or the installer, the program
// file to start again ("qyv"), then the main program's own arguments.
#include <sys/types.h>

#include <QStringList>

namespace qyvpatch {

// The text of the about box: the program's version and what it is for.
QString AboutText();

// Stops the main program of the process id when it is ExePath run by this
// user: asks it for its window state, to close and to quit over its
// single-instance channel, gives it GraceMs to end, then kills it, and ends
// every other process of ExePath. The window state ("maximized", "minimized"
// or "normal"); nothing is touched, and "normal" comes back, for a process
// that is not that program.
QString StopMainProgram(pid_t Pid, const QString& ExePath, int GraceMs = 5000);

// One run over the program's arguments (without the program itself). The
// program folder is the folder of the patcher's own file.
void RunPatcher(const QStringList& Args);

}  // namespace qyvpatch
