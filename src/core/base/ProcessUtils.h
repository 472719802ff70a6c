#pragma once
// Starting programs, handing files to the desktop and ending processes of
// ours, without a shell.
#include <sys/types.h>

#include <QString>
#include <QStringList>

#include <functional>

// Splits one command line into its arguments: blanks separate them, double
// quotes group blanks into one argument and are removed, backslashes are
// literal except before a quote (2n backslashes + quote: n backslashes and a
// quote that groups; 2n+1: n backslashes and a literal quote); inside quotes
// "" is one literal quote. The first
// argument, the program, ends at its closing quote or blank; backslashes in it
// are always literal.
QStringList SplitCommandLine(const QString& CommandLine);

// Starts the program named by the first argument of CommandLine (looked up in
// PATH when it has no "/") with the rest as its arguments, in the caller's
// environment and folder, with no descriptor above 2 inherited. Returns 0 when
// started, otherwise the system error code of the failed start (2 when the
// program does not exist). With lWait it returns when the process has ended,
// letting the thread's events run meanwhile; its exit code is not reported.
// nShowCmd has no meaning for programs on this platform and is ignored.
int ExecCmd(const QString& CommandLine, bool lWait, int nShowCmd);

// Same start with the arguments already split.
int ExecArgs(const QStringList& Args, bool lWait);

// Asks the desktop's opener to open an existing file or an http, https or
// mailto address. True when the opener was started; anything else gives False
// with the reason in *error.
bool OpenFileWithShell(const QString& FileName, QString* error = nullptr);

// The same, with a file handed as a file URL when fileUrl is set, and the
// opener watched: when it ends in failure soon after its start (it found
// nothing to show the file with), onFailed runs with the reason on the
// thread's event loop. An opener still running after that while is taken
// to be showing the file.
struct ShellOpenOptions {
  bool fileUrl = false;
  std::function<void(const QString& reason)> onFailed;
};
bool OpenFileWithShell(const QString& FileName, QString* error, const ShellOpenOptions& options);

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
