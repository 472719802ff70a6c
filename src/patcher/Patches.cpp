#include "patcher/Patches.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include "core/base/FileUtils.h"
#include "core/base/PatchList.h"
#include "core/base/TempDir.h"
#include "core/base/ZipUtils.h"
#include "patcher/Progress.h"
#include "patcher/Utils.h"
#include "patcher/bsdiff.h"
#include "platform/Cp1251.h"
#include "platform/Signature.h"

namespace qyvpatch {

QString gPatchDir;

namespace {

QByteArray native(const QString& s) { return QFile::encodeName(s); }

// A link counts: it stands where a file would go.
bool exists(const QString& path) {
  struct stat st;
  return ::lstat(native(path).constData(), &st) == 0;
}

bool moveFile(const QString& source, const QString& target, bool replace) {
  const QByteArray s = native(source), t = native(target);
  if (replace) return ::rename(s.constData(), t.constData()) == 0;
  if (::renameat2(AT_FDCWD, s.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename.
  return !exists(target) && ::rename(s.constData(), t.constData()) == 0;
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
      if (ProgressStopped()) {
        error_ = QStringLiteral("Применение патча прервано");
        good = false;
      }
    }
    // The program file is replaced by its finished work copy in one step,
    // and only once everything else has succeeded.
    if (good && !mainWork_.isEmpty() && exists(mainWork_) && !ops_.Move(mainWork_, mainFile_, true))
      good = fail(QStringLiteral("Ошибка копирования файла ") + QFileInfo(mainWork_).fileName());
    progress(100, QStringLiteral("Завершение обновления"));
    SetPatchProgress(-1, QString(), QString(), false);

    if (good) {
      for (const Touched& t : touched_)
        if (t.backup) ops_.Remove(t.path + QStringLiteral(".backup"));
      return true;
    }
    const QStringList remaining = rollback();
    QString message = error_.isEmpty() ? QStringLiteral("Ошибка применения патча ") + archive_ + QLatin1Char('.')
                                       : error_ + QStringLiteral("\r(патч ") + archive_ + QStringLiteral(").");
    if (remaining.isEmpty())
      message += QStringLiteral("\r\rИзменения отменены.");
    else
      message += QStringLiteral("\r\rИзменения отменены не полностью, не восстановлены файлы:\r") +
                 remaining.join(QLatin1Char('\r'));
    ShowPatcherMessage(message);
    return false;
  }

 private:
  // A path the run has acted on, in the order of its first touch. Without a
  // backup the file did not exist before (or is a work copy the run made),
  // so a rollback removes it.
  struct Touched {
    QString path;
    bool backup;
  };

  bool fail(const QString& text) {
    error_ = text;
    return false;
  }

  bool touched(const QString& path) const { return index_.contains(path); }

  // First touch of a path: a stale backup of an earlier run goes first, then
  // the file, when it exists, is backed up; only then does the path count as
  // touched, so a failed backup never makes a rollback delete the original.
  bool touch(const QString& path, const QString& name, bool backup) {
    if (touched(path)) return true;
    const QString copy = path + QStringLiteral(".backup");
    if (exists(copy) && !ops_.Remove(copy)) return fail(QStringLiteral("Ошибка резервирования файла ") + name);
    backup = backup && exists(path);
    if (backup && !ops_.CopyOver(path, copy)) return fail(QStringLiteral("Ошибка резервирования файла ") + name);
    index_.insert(path, touched_.size());
    touched_.append({path, backup});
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
    for (const QString& line : qyv::PatchListLines(text))
      if (!applyLine(qyv::ParsePatchLine(line))) return false;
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
        if (!ops_.CopyOver(folder + listed, work)) return fail(QStringLiteral("Ошибка копирования файла ") + name);
        if (isMain) {
          mainWork_ = work;
          mainFile_ = folder + listed;
        }
      }
    }
    const QString path = folder + name;
    if (!touch(path, name, true)) return false;

    if (line.Action == QLatin1String("create")) {
      if (!ops_.CopyOver(gPatchDir + name, path)) return fail(QStringLiteral("Ошибка создания файла ") + name);
      if (isPatcher || isMain) ::chmod(native(path).constData(), 0755);
    } else if (line.Action == QLatin1String("delete")) {
      if (exists(path) && !ops_.Remove(path)) return fail(QStringLiteral("Ошибка удаления файла ") + name);
    } else if (line.Action == QLatin1String("rename")) {
      if (!exists(path)) return true;
      const QString target = folder + line.Arg4;
      // Onto an existing name the file there would be lost without a backup.
      if (exists(target)) return fail(QStringLiteral("Ошибка переименования файла ") + name);
      if (!touch(target, line.Arg4, false)) return false;
      if (!ops_.Move(path, target, false)) return fail(QStringLiteral("Ошибка переименования файла ") + name);
    } else if (line.Action == QLatin1String("patch")) {
      if (!exists(path) || GetFileMD5(path) != line.Arg4)
        return fail(QStringLiteral("Ошибка контрольной суммы исходного файла ") + name);
      QString patch = gPatchDir + listed + QStringLiteral(".patch");
      if (!exists(patch)) patch = gPatchDir + listed;
      const int rc = ops_.Patch(path, patch);
      if (rc == kBsPatchIoError) return fail(QString());
      if (rc != 0) return fail(QStringLiteral("Ошибка применения патча файла ") + name);
      WriteFileDateText(path, ReadFileDateText(patch));
      if (GetFileMD5(path) != line.Arg5)
        return fail(QStringLiteral("Ошибка контрольной суммы конечного файла ") + name);
    }
    return true;
  }

  // Puts every touched path back as it was; the paths that could not be,
  // relative to the program folder (their backups stay).
  QStringList rollback() {
    QStringList remaining;
    for (const Touched& t : touched_) {
      const bool restored = t.backup ? ops_.Move(t.path + QStringLiteral(".backup"), t.path, true)
                                     : !exists(t.path) || ops_.Remove(t.path);
      if (!restored) remaining << QDir(run_.ProgramDir).relativeFilePath(t.path);
    }
    return remaining;
  }

  const TPatchRun& run_;
  TFileOps& ops_;
  QString listDir_;
  QList<Touched> touched_;
  QHash<QString, qsizetype> index_;
  QString error_;
  QString archive_ = QStringLiteral("patch_begin");
  QString mainWork_, mainFile_;  // the main program's work copy and its program file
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
  return run.apply(ListPath);
}

}  // namespace qyvpatch
