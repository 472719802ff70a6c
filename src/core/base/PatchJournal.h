#pragma once
// The journal of a patch run, kept in the program folder. Every change of
// the folder is announced in it, on the disk, before it is made: the backup
// that undoes it, or the file it creates. A run cut short (a crash, a kill,
// a power cut) is thus undone at the next start of either program, so that
// the folder is always the old version or the new one, never a mix.
//
// File: the line "QYVPATCH 1", then one record a line, "<kind> <path>" with
// the path relative to the program folder and percent-encoded:
//   S  a backup of the path (path + ".backup") is being made
//   B  the backup is complete: an undo puts it back
//   N  the path did not exist: an undo removes it
//   C  the run is complete: nothing is undone any more
// A last line without its line end was cut short and does not count.
#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

namespace qyv {

extern const QString kPatchJournalFile;  // "Qyvpatch.journal"

// How an undo acts on the files; the patcher's own file operations stand in
// here (its tests fail them one by one). Empty members use rename and unlink.
struct TJournalUndoOps {
  std::function<bool(const QString& backup, const QString& path)> restore;  // backup over path
  std::function<bool(const QString& path)> remove;                         // an existing file
};

class TPatchJournal {
 public:
  TPatchJournal() = default;
  ~TPatchJournal();
  TPatchJournal(const TPatchJournal&) = delete;
  TPatchJournal& operator=(const TPatchJournal&) = delete;

  // Starts the journal of the folder (ending in "/") and holds it locked for
  // this process. False, with errno, when it cannot be written or a journal
  // is already there (EEXIST).
  bool Begin(const QString& ProgramDir);
  bool Active() const { return fd_ >= 0; }
  QString FilePath() const { return dir_ + kPatchJournalFile; }

  // Each appends one record and flushes it to the disk before returning;
  // False with errno when that fails. Paths are full paths in the folder.
  bool Saving(const QString& Path);
  bool Saved(const QString& Path);
  bool Created(const QString& Path);
  // Flushes the folders of every path first: what the record declares done
  // is on the disk before it.
  bool Committed();

  // After Committed: removes the backups, then the journal; False (and the
  // journal stays for the next start) when a backup cannot be removed.
  bool Finish(const TJournalUndoOps& Ops = {});
  // Puts the folder back as it was; the paths (relative to the folder) that
  // could not be put back, whose backups and the journal then stay.
  QStringList Undo(const TJournalUndoOps& Ops = {});

  // The number of records written, the first line counted.
  int Steps() const { return steps_; }

  struct Record {
    char kind;
    QString path;  // full path
  };

 private:
  bool append(char kind, const QString& path);
  void close();

  QString dir_;
  int fd_ = -1;
  int steps_ = 0;
  QList<Record> records_;
  int stopAt_ = 0, stopSignal_ = 0;  // see Begin
};

enum class TPatchRecovery {
  None,        // no journal
  Busy,        // a live run holds it
  RolledBack,  // the run was undone: the folder is the old version again
  Completed,   // the run had succeeded: its backups were removed
  Incomplete,  // some files could not be put back (see *Remaining): the journal stays
};

// What the user is told, once, after a run cut short was undone.
extern const QString kPatchRolledBackMessage;
// ... and when some files (relative paths) could not be put back.
QString PatchRecoveryIncompleteMessage(const QStringList& Remaining);

// Looks for the journal of a run cut short in the folder (ending in "/")
// and undoes that run, or finishes it when it had succeeded.
TPatchRecovery RecoverPatchJournal(const QString& ProgramDir, QStringList* Remaining = nullptr);

}  // namespace qyv
