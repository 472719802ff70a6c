#pragma once
// The patch lists that pass from the main program to the restart-and-patch
// program: the outer list of archives and the inner list of an archive.
// Both programs read them with these rules.
#include <QString>
#include <QStringList>

namespace qyv {

// The files of the two programs in the program folder.
extern const QString kMainProgramFile;  // "qyv"
extern const QString kPatcherFile;      // "Qyvpatch"
// The outer list in the temporary folder and the folder archives unpack into.
extern const QString kPatchListFile;    // "patch_qyv.lst"
extern const QString kPatchFolder;      // "patch_qyv"
// The environment variable in which the restarted main program finds the
// window state it had: "maximized", "minimized" or "normal".
extern const char kShowStateVariable[];  // "QYV_SHOW_STATE"

// The lines of a list file's text: "\r" ends dropped, empty lines skipped.
QStringList PatchListLines(const QString& Text);

// One line of an inner list: "name;folder;action;arg4;arg5", the folder
// joined to the program folder without a separator. "\" in the name, the
// folder and arg4 is read as "/".
struct TPatchLine {
  QString Name;    // field 1
  QString Folder;  // field 2: '' or ending in "/"
  QString Action;  // field 3: "create", "delete", "rename", "patch" (or another word: no action)
  QString Arg4;    // "rename": the new name; "patch": the MD5 before
  QString Arg5;    // "patch": the MD5 after
};
TPatchLine ParsePatchLine(const QString& Line);

// False when a name or folder of a list could lead outside the program
// folder: an absolute path, a drive or host name, or a ".." part.
bool PatchPathAllowed(const QString& Part);
// The name, folder and (for "rename") new name of the line are all allowed,
// and the name is not empty.
bool PatchLineAllowed(const TPatchLine& Line);

// The name a program file is changed under while it may be running: the
// first ".exe" (any case) becomes ".tmp", a name without one gets ".tmp".
QString PatchWorkName(const QString& Name);

}  // namespace qyv
