#pragma once
// Applying the chain of patch archives to the program folder, with a backup
// of every file touched and the rollback of all archives on any failure.
#include <QString>

namespace qyvpatch {

// The file operations of a patch run; tests replace them to fail one. A
// failure leaves its cause in errno (ENOSPC or EDQUOT: a full disk).
class TFileOps {
 public:
  virtual ~TFileOps() = default;
  virtual bool Unzip(const QString& Archive, const QString& Folder);
  virtual bool CopyOver(const QString& Source, const QString& Target);
  virtual bool Remove(const QString& Path);
  // Without Replace an existing Target makes it fail.
  virtual bool Move(const QString& Source, const QString& Target, bool Replace);
  // BsPatch of the file in place.
  virtual int Patch(const QString& File, const QString& PatchFile);
};

struct TPatchRun {
  QString ProgramDir;       // the folder of the patcher's own file, ending in "/"
  QString PatcherName;      // the patcher's own file name
  QString MainProgramName;  // the program file to restart; '' with fewer than three arguments
  TFileOps* Ops = nullptr;  // the real operations when null
};

// Applies every archive that the outer list (one archive file name a line,
// relative to the list's folder, Windows-1251) names, in order. Each archive
// must carry its signature (archive + ".sig") by the trusted key. True when
// all were applied; False after a failure or Cancel, when every change has
// been undone and the message box has said so.
bool ApplyPatchList(const QString& ListPath, const TPatchRun& Run);

// SIGTERM, SIGINT and SIGHUP end the program cleanly: while a list is being
// applied, once the file at hand is done and the run rolled back (no
// message then); at any other time at once.
void InstallStopSignals();
// The stop signal received during the last ApplyPatchList; 0 when none.
int StopSignal();

// Undoes a patch run cut short in the program folder, if there is one, and
// says so once; False when some files could not be put back (the message
// names them and the journal stays).
bool RecoverInterruptedPatch(const QString& ProgramDir);

// The folder archives are unpacked into: "patch_qyv/" in the private
// temporary folder, ending in "/"; kept after the run.
extern QString gPatchDir;

// Removes an entry of gPatchDir (a folder only when it is a link).
void DeletePatchFolderFile(const QString& RelativePath);

}  // namespace qyvpatch
