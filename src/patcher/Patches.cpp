#include "patcher/Patches.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/base/AtomicFile.h"
#include "core/base/FileUtils.h"
#include "core/base/PatchJournal.h"
#include "core/base/PatchList.h"
#include "core/base/ZipUtils.h"
#include "patcher/Progress.h"
#include "patcher/Utils.h"
#include "patcher/bsdiff.h"
#include "platform/Cp1251.h"
#include "platform/DiskFull.h"
#include "platform/Signature.h"
#include "platform/TempDir.h"

namespace qyvpatch {

QString gPatchDir;

namespace {

QByteArray native(const QString& s) { return QFile::encodeName(s); }

// A link counts: it stands where a file would go.
bool exists(const QString& path) {
  struct stat st;
  return ::lstat(native(path).constData(), &st) == 0;
}

bool renameFile(const QString& source, const QString& target, bool replace) {
  const QByteArray s = native(source), t = native(target);
  if (replace) return ::rename(s.constData(), t.constData()) == 0;
  if (::renameat2(AT_FDCWD, s.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename.
  return !exists(target) && ::rename(s.constData(), t.constData()) == 0;
}

// The rename reaches the disk before the journal's next record.
bool moveFile(const QString& source, const QString& target, bool replace) {
  if (!renameFile(source, target, replace)) return false;
  qyv::SyncFolder(QFileInfo(target).absolutePath());
  return true;
}

// A list file's text (Windows-1251); false when it cannot be read.
bool readList(const QString& path, QString& text) {
  QFile f(path);
  if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return false;
  text = qyv::fromCp1251(f.readAll());
  return f.error() == QFileDevice::NoError;
}

void progress(int position, const QString& text, const QString& caption = QString()) {
  SetPatchProgress(position, text, caption, true);
}

volatile std::sig_atomic_t gStopSignal = 0;
volatile std::sig_atomic_t gApplying = 0;

// While files change, a stop signal waits for the file at hand and the
// rollback; at any other time the folder is whole and the program just ends,
// as asked (exit code 0).
extern "C" void onStopSignal(int sig) {
  if (!gApplying) ::_exit(0);
  gStopSignal = sig;
}

struct ApplyingScope {
  ApplyingScope() { gApplying = 1; }
  ~ApplyingScope() { gApplying = 0; }
};

class TPatchListRun {
 public:
  explicit TPatchListRun(const TPatchRun& run, TFileOps& ops) : run_(run), ops_(ops) {}

  bool apply(const QString& listPath) {
    progress(0, QStringLiteral("Инициализация обновления"), QStringLiteral("Обновление ЖЫВ"));
    QString tempError;
    const QString temp = qyv::privateTempDir(&tempError);
    gPatchDir = temp.isEmpty() ? QString() : temp + qyv::kPatchFolder + QLatin1Char('/');
    QString text;
    const bool listRead = readList(listPath, text);
    const QStringList archives = qyv::PatchListLines(text);
    progress(10, QStringLiteral("Начало обновления"));
    listDir_ = QFileInfo(listPath).absolutePath() + QLatin1Char('/');

    bool good = true;
    if (!listRead) good = fail(QStringLiteral("Ошибка чтения файла ") + QFileInfo(listPath).fileName());
    else if (gPatchDir.isEmpty()) good = fail(tempError);
    else if (!QDir().mkpath(gPatchDir)) good = fail(QStringLiteral("Невозможно создать папку ") + gPatchDir);
    for (qsizetype k = 0; good && k < archives.size(); ++k) {
      // Rounded half to even, as the positions have always been.
      const int position = int(std::nearbyint(double(k) * 90.0 / double(archives.size()))) + 10;
      progress(position, QStringLiteral("Применение патча ") + archives.at(k));
      archive_ = archives.at(k);
      good = applyArchive(archives.at(k));
      if (ProgressStopped() || gStopSignal) {
        error_ = QStringLiteral("Применение патча прервано");
        good = false;
      }
    }
    // The program file is replaced by its finished work copy in one step,
    // and only once everything else has succeeded; its backup undoes that
    // until the run is recorded complete.
    if (good && !mainWork_.isEmpty() && exists(mainWork_)) {
      if (!touch(mainFile_, QFileInfo(mainFile_).fileName(), true)) good = false;
      else if (!ops_.Move(mainWork_, mainFile_, true))
        good = failIo(QStringLiteral("Ошибка копирования файла ") + QFileInfo(mainWork_).fileName(), mainFile_);
    }
    if (good && journal_.Active() && !journal_.Committed()) good = failJournal();
    progress(100, QStringLiteral("Завершение обновления"));
    SetPatchProgress(-1, QString(), QString(), false);

    if (good) {
      // Backups that cannot be removed now go at the next start.
      journal_.Finish(undoOps());
      return true;
    }
    const QStringList remaining = journal_.Undo(undoOps());
    // Ended by a signal: nobody is there to read a message.
    if (gStopSignal) return false;
    QString message = error_.isEmpty() ? QStringLiteral("Ошибка применения патча ") + archive_ + QLatin1Char('.')
                                       : error_ + QStringLiteral("\r(патч ") + archive_ + QStringLiteral(").");
    if (remaining.isEmpty())
      message += QStringLiteral("\r\rИзменения отменены.");
    else
      message += QStringLiteral("\r\rИзменения отменены не полностью, не восстановлены файлы:\r") +
                 remaining.join(QLatin1Char('\r'));
    gApplying = 0;
    ShowPatcherMessage(message);
    return false;
  }

 private:
  bool fail(const QString& text) {
    error_ = text;
    return false;
  }

  // A failed file operation; a full disk is named as such. errno is the
  // operation's.
  bool failIo(const QString& text, const QString& path) {
    return fail(qyv::FileErrorMessage(errno, path, text));
  }

  bool failJournal() {
    return failIo(QStringLiteral("Ошибка записи журнала обновления ") + qyv::kPatchJournalFile, journal_.FilePath());
  }

  bool touched(const QString& path) const { return touched_.contains(path); }

  // The rollback goes through the run's own file operations.
  qyv::TJournalUndoOps undoOps() {
    qyv::TJournalUndoOps u;
    u.restore = [this](const QString& backup, const QString& path) { return ops_.Move(backup, path, true); };
    u.remove = [this](const QString& path) { return !exists(path) || ops_.Remove(path); };
    return u;
  }

  // First touch of a path: the journal names it first, with the backup to
  // come or as a file this run makes; a stale backup of an earlier run goes,
  // then the file, when it exists, is backed up and the journal says so.
  // Only a recorded backup is ever put back.
  bool touch(const QString& path, const QString& name, bool backup) {
    if (touched(path)) return true;
    if (!journal_.Active() && !journal_.Begin(run_.ProgramDir)) return failJournal();
    backup = backup && exists(path);
    if (!(backup ? journal_.Saving(path) : journal_.Created(path))) return failJournal();
    touched_.insert(path);
    const QString copy = path + QStringLiteral(".backup");
    if (exists(copy) && !ops_.Remove(copy)) return failIo(QStringLiteral("Ошибка резервирования файла ") + name, copy);
    if (backup && !ops_.CopyOver(path, copy)) return failIo(QStringLiteral("Ошибка резервирования файла ") + name, copy);
    if (backup && !journal_.Saved(path)) return failJournal();
    return true;
  }

  bool applyArchive(const QString& name) {
    WalkFolder(gPatchDir, QString(), true, DeletePatchFolderFile);
    const QString file = listDir_ + QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Checked right before it is unpacked: no unsigned file reaches the program folder.
    if (!qyv::VerifyFileSignature(file, qyv::signatureFileOf(file)))
      return fail(QStringLiteral("Ошибка проверки файла ") + QFileInfo(file).fileName());
    if (!ops_.Unzip(file, gPatchDir)) return fail(QString());
    const QString inner = gPatchDir + (exists(gPatchDir + QStringLiteral("patch2.lst")) ? QStringLiteral("patch2.lst")
                                                                                       : QStringLiteral("patch.lst"));
    QString text;
    if (!readList(inner, text)) return fail(QString());
    for (const QString& line : qyv::PatchListLines(text)) {
      // A stop signal waits only for the file at hand.
      if (gStopSignal) return fail(QStringLiteral("Применение патча прервано"));
      if (!applyLine(qyv::ParsePatchLine(line))) return false;
    }
    return true;
  }

  bool applyLine(const qyv::TPatchLine& line) {
    // Refused before anything is done for it.
    if (!qyv::PatchLineAllowed(line)) return fail(QString());
    const QString folder = run_.ProgramDir + line.Folder;
    const QString& listed = line.Name;
    QString name = listed;
    const bool isPatcher = name == run_.PatcherName;
    const bool isMain = !run_.MainProgramName.isEmpty() && name == run_.MainProgramName;
    if (isPatcher || isMain) {
      name = qyv::PatchWorkName(name);
      const QString work = folder + name;
      if (!touched(work)) {
        // Counted as made by this run before it is made: a rollback removes it.
        if (!touch(work, name, false)) return false;
        if (!ops_.CopyOver(folder + listed, work)) return failIo(QStringLiteral("Ошибка копирования файла ") + name, work);
        if (isMain) {
          mainWork_ = work;
          mainFile_ = folder + listed;
        }
      }
    }
    const QString path = folder + name;
    if (!touch(path, name, true)) return false;

    if (line.Action == QLatin1String("create")) {
      if (!ops_.CopyOver(gPatchDir + name, path)) return failIo(QStringLiteral("Ошибка создания файла ") + name, path);
      if (isPatcher || isMain) ::chmod(native(path).constData(), 0755);
    } else if (line.Action == QLatin1String("delete")) {
      if (exists(path) && !ops_.Remove(path)) return failIo(QStringLiteral("Ошибка удаления файла ") + name, path);
    } else if (line.Action == QLatin1String("rename")) {
      if (!exists(path)) return true;
      const QString target = folder + line.Arg4;
      // Onto an existing name the file there would be lost without a backup.
      if (exists(target)) return fail(QStringLiteral("Ошибка переименования файла ") + name);
      if (!touch(target, line.Arg4, false)) return false;
      if (!ops_.Move(path, target, false)) return failIo(QStringLiteral("Ошибка переименования файла ") + name, target);
    } else if (line.Action == QLatin1String("patch")) {
      if (!exists(path) || GetFileMD5(path) != line.Arg4)
        return fail(QStringLiteral("Ошибка контрольной суммы исходного файла ") + name);
      QString patch = gPatchDir + listed + QStringLiteral(".patch");
      if (!exists(patch)) patch = gPatchDir + listed;
      const int rc = ops_.Patch(path, patch);
      if (rc == kBsPatchIoError) return qyv::IsDiskFullCode(errno) ? failIo(QString(), path) : fail(QString());
      if (rc != 0) return fail(QStringLiteral("Ошибка применения патча файла ") + name);
      WriteFileDateText(path, ReadFileDateText(patch));
      if (GetFileMD5(path) != line.Arg5)
        return fail(QStringLiteral("Ошибка контрольной суммы конечного файла ") + name);
    }
    return true;
  }

  const TPatchRun& run_;
  TFileOps& ops_;
  QString listDir_;
  QSet<QString> touched_;  // the paths the journal names
  QString error_;
  QString archive_ = QStringLiteral("patch_begin");
  QString mainWork_, mainFile_;  // the main program's work copy and its program file
  qyv::TPatchJournal journal_;
};

}  // namespace

bool TFileOps::Unzip(const QString& Archive, const QString& Folder) { return UnzipAll(Archive, Folder); }
bool TFileOps::CopyOver(const QString& Source, const QString& Target) { return CopyFileOver(Source, Target); }
bool TFileOps::Remove(const QString& Path) { return DeleteFileForced(Path); }
bool TFileOps::Move(const QString& Source, const QString& Target, bool Replace) {
  return moveFile(Source, Target, Replace);
}
int TFileOps::Patch(const QString& File, const QString& PatchFile) { return BsPatch(File, File, PatchFile); }

void DeletePatchFolderFile(const QString& RelativePath) {
  QString path = gPatchDir + RelativePath;
  // A folder entry ends in "/": without it a link to a folder is removed
  // itself, and a real folder stays.
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  DeleteFileForced(path);
}

bool ApplyPatchList(const QString& ListPath, const TPatchRun& Run) {
  TFileOps real;
  TPatchListRun run(Run, Run.Ops ? *Run.Ops : real);
  const ApplyingScope applying;
  return run.apply(ListPath);
}

void InstallStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

int StopSignal() { return gStopSignal; }

bool RecoverInterruptedPatch(const QString& ProgramDir) {
  QStringList remaining;
  switch (qyv::RecoverPatchJournal(ProgramDir, &remaining)) {
    case qyv::TPatchRecovery::RolledBack:
      ShowPatcherMessage(qyv::kPatchRolledBackMessage);
      return true;
    case qyv::TPatchRecovery::Incomplete:
      ShowPatcherMessage(qyv::PatchRecoveryIncompleteMessage(remaining));
      return false;
    default:
      return true;
  }
}

}  // namespace qyvpatch
