/*
 * Keeps an on-disk journal of a program update so an interrupted run can be finished or undone.
 * Begin creates and locks the journal in the program folder; Saving, Saved and Created add S, B
 * and N records, and Committed adds C, each flushed before it returns. Finish and Undo act on the
 * records kept in memory, while RecoverPatchJournal, run later, reads a journal left behind,
 * finishes it if it holds C and rolls it back otherwise. The flock on the open journal marks a run
 * in progress, and recovery leaves any journal whose lock it cannot take.
 */
#include "core/base/PatchJournal.h"

#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include "core/base/AtomicFile.h"

namespace qyv {

const QString kPatchJournalFile = QStringLiteral("Qyvpatch.journal");
const QString kPatchRolledBackMessage = QStringLiteral("Обновление программы было прервано; восстановлена прежняя версия");

// Lines are joined with carriage returns, the separator the message text itself uses.
QString PatchRecoveryIncompleteMessage(const QStringList& Remaining) {
  return QStringLiteral("Обновление программы было прервано; прежняя версия восстановлена не полностью, "
                        "не восстановлены файлы:\r") +
         Remaining.join(QLatin1Char('\r'));
}

namespace {

// Every journal starts with this line; parse treats any other start as unreadable.
const QByteArray kHeader = "QYVPATCH 1\n";
const QString kBackup = QStringLiteral(".backup");

QByteArray native(const QString& s) { return QFile::encodeName(s); }

// lstat, so a dangling link still counts as present.
bool exists(const QString& path) {
  struct stat st;
  return ::lstat(native(path).constData(), &st) == 0;
}

// A file already gone counts as removed.
bool removeQuietly(const QString& path) { return ::unlink(native(path).constData()) == 0 || errno == ENOENT; }

// A path read back from a journal stays inside its folder.
bool insideFolder(const QString& relative) {
  // Any ".." part is refused, even in "a/../b" which would resolve inside the folder.
  if (relative.isEmpty() || relative.startsWith(QLatin1Char('/'))) return false;
  for (const QString& part : relative.split(QLatin1Char('/')))
    if (part == QLatin1String("..")) return false;
  return true;
}

// The Ops hooks, when set, take the place of the plain rename and unlink; recovery passes none.
bool restore(const TJournalUndoOps& ops, const QString& backup, const QString& path) {
  if (ops.restore) return ops.restore(backup, path);
  return ::rename(native(backup).constData(), native(path).constData()) == 0;
}

bool remove(const TJournalUndoOps& ops, const QString& path) {
  if (ops.remove) return ops.remove(path);
  return removeQuietly(path);
}

// The paths of the records in the order of their first record, with what
// was recorded for each.
struct PathState {
  QString path;
  bool saving = false, saved = false, created = false;
};

// Flags from repeated records for one path accumulate, and a C anywhere marks the run committed.
QList<PathState> statesOf(const QList<TPatchJournal::Record>& records, bool* committed) {
  QList<PathState> states;
  QHash<QString, qsizetype> index;
  *committed = false;
  for (const TPatchJournal::Record& r : records) {
    if (r.kind == 'C') {
      *committed = true;
      continue;
    }
    // index keeps first-seen order, so undo and finish visit paths in the order they were first
    // recorded.
    qsizetype i = index.value(r.path, -1);
    if (i < 0) {
      i = states.size();
      index.insert(r.path, i);
      states.append({r.path});
    }
    if (r.kind == 'S') states[i].saving = true;
    if (r.kind == 'B') states[i].saved = true;
    if (r.kind == 'N') states[i].created = true;
  }
  return states;
}

void syncFolders(const QList<PathState>& states, const QString& dir) {
  // The program folder and each recorded path's folder, each flushed once.
  QSet<QString> folders{QDir::cleanPath(dir)};
  for (const PathState& s : states) folders.insert(QFileInfo(s.path).absolutePath());
  for (const QString& f : folders) SyncFolder(f);
}

QString relativeTo(const QString& dir, const QString& path) { return QDir(dir).relativeFilePath(path); }

// Puts every path back; the ones that could not be.
QStringList undoStates(const QList<PathState>& states, const QString& dir, const TJournalUndoOps& ops) {
  QStringList remaining;
  for (const PathState& s : states) {
    const QString backup = s.path + kBackup;
    bool ok = true;
    if (s.saved) {
      // A backup already moved back is gone: that path is done.
      if (exists(backup)) ok = restore(ops, backup, s.path);
    } else {
      // A file the run created is removed; a path never recorded as saved had no earlier version
      // to put back.
      if (s.created && exists(s.path)) ok = remove(ops, s.path);
      // A backup complete but not yet recorded: the file itself is untouched.
      if (s.saving && exists(backup)) ok = remove(ops, backup) && ok;
    }
    // Leftover part files of the path and of its backup go in every case.
    removeQuietly(PartFileOf(s.path));
    removeQuietly(PartFileOf(backup));
    // Paths are reported relative to the program folder.
    if (!ok) remaining << relativeTo(dir, s.path);
  }
  syncFolders(states, dir);
  return remaining;
}

// A completed run: its backups go.
bool finishStates(const QList<PathState>& states, const QString& dir, const TJournalUndoOps& ops) {
  bool ok = true;
  for (const PathState& s : states) {
    const QString backup = s.path + kBackup;
    // Only backups of recorded paths are removed; one that cannot be removed leaves the run
    // unfinished.
    if ((s.saving || s.saved) && exists(backup) && !remove(ops, backup)) ok = false;
    removeQuietly(PartFileOf(s.path));
    removeQuietly(PartFileOf(backup));
  }
  syncFolders(states, dir);
  return ok;
}

QList<TPatchJournal::Record> parse(const QByteArray& data, const QString& dir, bool* understood) {
  QList<TPatchJournal::Record> records;
  *understood = data.startsWith(kHeader);
  if (!*understood) return records;
  qsizetype at = kHeader.size();
  for (;;) {
    const qsizetype end = data.indexOf('\n', at);
    if (end < 0) break;  // a record cut short was never acted on
    const QByteArray line = data.mid(at, end - at);
    at = end + 1;
    // A commit line carries no path.
    if (line == "C") {
      records.append({'C', QString()});
      continue;
    }
    // Any other line must be S, B or N, a space and a percent-encoded relative path; otherwise
    // parsing stops and the journal is marked not understood.
    if (line.size() < 3 || line.at(1) != ' ' || !QByteArray("SBN").contains(line.at(0))) {
      *understood = false;
      return records;
    }
    // Decoding undoes append's percent-encoding, so names with spaces, newlines or "%" come back
    // intact.
    const QString relative = QUrl::fromPercentEncoding(line.mid(2));
    if (!insideFolder(relative)) {
      *understood = false;
      return records;
    }
    records.append({line.at(0), dir + relative});
  }
  return records;
}

}  // namespace

TPatchJournal::~TPatchJournal() { close(); }

void TPatchJournal::close() {
  if (fd_ >= 0) ::close(fd_);  // the lock goes with it
  fd_ = -1;
}

bool TPatchJournal::Begin(const QString& ProgramDir) {
  close();
  // dir_ always ends in "/" so dir_ + relative and relativeTo both join correctly.
  dir_ = ProgramDir.endsWith(QLatin1Char('/')) ? ProgramDir : ProgramDir + QLatin1Char('/');
  records_.clear();
  steps_ = 0;
  const QString path = FilePath();
  // Begin refuses with EEXIST rather than overwrite a journal an earlier run left.
  if (exists(path)) {
    errno = EEXIST;
    return false;
  }
  // Made and locked under its part name, so that no other program sees it
  // before it is held.
  const QByteArray part = native(PartFileOf(path));
  ::unlink(part.constData());
  // O_EXCL after the unlink makes sure the file locked is the one this call made.
  const int fd = ::open(part.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Lock, header and flush happen on the part name; link then publishes the already locked file
  // under the journal name, and fails if that name appeared meanwhile.
  bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && WriteAllBytes(fd, kHeader.constData(), kHeader.size()) &&
            ::fsync(fd) == 0 && ::link(part.constData(), native(path).constData()) == 0;
  // errno is taken before the unlink can change it.
  const int code = errno;
  ::unlink(part.constData());
  if (!ok || !SyncFolder(dir_)) {
    // If the journal was linked but the folder flush failed, it is taken out again.
    if (ok) ::unlink(native(path).constData());
    ::close(fd);
    errno = ok ? EIO : code;
    return false;
  }
  fd_ = fd;
  // Step 1 is the header; each record adds one.
  steps_ = 1;
  // Tests stop the program at a chosen record: "N:SIGNAL" raises the signal
  // once the N-th record is on the disk.
  const QByteArray stop = qgetenv("QYV_PATCH_TEST_STOP");
  const int colon = stop.indexOf(':');
  stopAt_ = colon > 0 ? stop.left(colon).toInt() : 0;
  stopSignal_ = colon > 0 ? stop.mid(colon + 1).toInt() : 0;
  // Only these four signals are honoured; any other value turns the stop off.
  if (stopSignal_ != SIGKILL && stopSignal_ != SIGTERM && stopSignal_ != SIGINT && stopSignal_ != SIGHUP) stopAt_ = 0;
  if (stopAt_ == steps_) ::raise(stopSignal_);
  return true;
}

bool TPatchJournal::append(char kind, const QString& path) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  QByteArray line(1, kind);
  // Paths are stored relative to the program folder and percent-encoded except "/", so a line
  // never holds a raw newline.
  if (kind != 'C') line += ' ' + QUrl::toPercentEncoding(relativeTo(dir_, path), "/");
  line += '\n';
  // A record enters records_ and counts as a step only once fdatasync has put it on the disk.
  if (!WriteAllBytes(fd_, line.constData(), line.size()) || ::fdatasync(fd_) != 0) return false;
  records_.append({kind, path});
  ++steps_;
  if (stopAt_ == steps_) ::raise(stopSignal_);
  return true;
}

bool TPatchJournal::Saving(const QString& Path) { return append('S', Path); }
bool TPatchJournal::Saved(const QString& Path) { return append('B', Path); }
bool TPatchJournal::Created(const QString& Path) { return append('N', Path); }

bool TPatchJournal::Committed() {
  bool committed = false;
  // Folder entries of every recorded path are flushed before C is written, so the commit never
  // reaches the disk ahead of the renames it covers.
  syncFolders(statesOf(records_, &committed), dir_);
  return append('C', QString());
}

bool TPatchJournal::Finish(const TJournalUndoOps& Ops) {
  // Without an open journal there is nothing to finish.
  if (fd_ < 0) return true;
  bool committed = false;
  // When a backup cannot be removed the journal stays in place and held, for a later recovery to
  // retry.
  if (!finishStates(statesOf(records_, &committed), dir_, Ops)) return false;
  // The result says whether the journal file itself is gone.
  const bool gone = removeQuietly(FilePath());
  SyncFolder(dir_);
  close();
  return gone;
}

QStringList TPatchJournal::Undo(const TJournalUndoOps& Ops) {
  if (fd_ < 0) return {};
  bool committed = false;
  const QStringList remaining = undoStates(statesOf(records_, &committed), dir_, Ops);
  // The journal is kept while paths remain, so a later recovery can try them again.
  if (remaining.isEmpty()) {
    removeQuietly(FilePath());
    SyncFolder(dir_);
  }
  close();
  return remaining;
}

TPatchRecovery RecoverPatchJournal(const QString& ProgramDir, QStringList* Remaining) {
  if (Remaining) Remaining->clear();
  const QString dir = ProgramDir.endsWith(QLatin1Char('/')) ? ProgramDir : ProgramDir + QLatin1Char('/');
  const QString path = dir + kPatchJournalFile;
  const QByteArray p = native(path);
  const int fd = ::open(p.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A journal cut short while it was being made, unless a run holds it.
    const QByteArray part = native(PartFileOf(path));
    const int pfd = ::open(part.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (pfd >= 0) {
      // A part file whose lock can be taken belongs to no live run and is removed; one held by a
      // run is left alone.
      if (::flock(pfd, LOCK_EX | LOCK_NB) == 0) ::unlink(part.constData());
      ::close(pfd);
    }
    return TPatchRecovery::None;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // A lock held elsewhere means a run is still in progress.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return TPatchRecovery::Busy;
  // Held now; a run that finished meanwhile has removed its journal.
  struct stat held, named;
  // If the name now leads to another file, or none, this descriptor is stale and nothing is done.
  if (::fstat(fd, &held) != 0 || ::stat(p.constData(), &named) != 0 || held.st_ino != named.st_ino ||
      held.st_dev != named.st_dev)
    return TPatchRecovery::None;
  QFile f;
  // DontCloseHandle leaves the descriptor, and so the lock, to Closer.
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return TPatchRecovery::Incomplete;
  const QByteArray data = f.readAll();
  bool understood = false;
  const QList<TPatchJournal::Record> records = parse(data, dir, &understood);
  // A journal that cannot be read is left as it is: nothing is guessed.
  if (!understood) {
    if (Remaining) *Remaining << kPatchJournalFile;
    return TPatchRecovery::Incomplete;
  }
  bool committed = false;
  const QList<PathState> states = statesOf(records, &committed);
  // A committed journal keeps the new files and only removes backups; otherwise every recorded
  // change is undone.
  if (committed) {
    if (!finishStates(states, dir, {})) {
      if (Remaining) *Remaining << kPatchJournalFile;
      return TPatchRecovery::Incomplete;
    }
  } else {
    const QStringList remaining = undoStates(states, dir, {});
    if (!remaining.isEmpty()) {
      if (Remaining) *Remaining = remaining;
      return TPatchRecovery::Incomplete;
    }
  }
  // The journal goes only after every path has been dealt with.
  removeQuietly(path);
  removeQuietly(PartFileOf(path));
  SyncFolder(dir);
  return committed ? TPatchRecovery::Completed : TPatchRecovery::RolledBack;
}

}  // namespace qyv
