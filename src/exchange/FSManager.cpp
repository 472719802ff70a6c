/*
 * File-system helpers for exchange files. The listings turn MatchingFiles results into "path=date"
 * strings. The Treasury listing opens each text file to find its report date. Copies replace the
 * target in one step, and a move is a copy followed by deleting the source. TFSManager keeps only
 * the last error text. TVolumeWatcher rereads the removable drives whenever the mount table
 * signals a change or its timer fires, and emits volumesChanged only when the list differs.
 */
#include "exchange/FSManager.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

#include "core/Session.h"
#include "core/base/AtomicFile.h"
#include "core/base/FileUtils.h"
#include "exchange/ImportFKRun.h"
#include "platform/DiskFull.h"

TFSManager* gFSManager = nullptr;

namespace {

// Entries folder + name + "=" + the last-write time in the given form.
QStringList datedEntries(const QString& folder, const QString& mask, const QString& dateFormat) {
  QStringList out;
  for (const QFileInfo& fi : MatchingFiles(folder, mask))
    out << QDir(folder).filePath(fi.fileName()) + QLatin1Char('=') +
               fi.lastModified().toLocalTime().toString(dateFormat);
  return out;
}

// Shared by GetAllFiles and the exchange-file branch of GetFilesLike, so both list times alike.
const QString kDateTime = QStringLiteral("dd.MM.yyyy hh:mm:ss");

// The report date a Treasury text file is listed under: its first "РДТ"
// line whose date (the ten characters after the line's first "=") is the
// wanted one. Empty when a "РДТ" date lies before 2015 or is no date.
QString treasuryDate(const QStringList& lines, const QDate& wanted) {
  // A "РДТ" line without "=" gives empty text and so an invalid date. The search stops at the
  // first "РДТ" line that is invalid or before 2015, even if a later line would match. Lines with
  // other valid dates are passed over.
  static const QDate first2015(2015, 1, 1);
  for (const QString& line : lines) {
    if (!line.contains(QStringLiteral("РДТ"))) continue;
    const int eq = line.indexOf(QLatin1Char('='));
    const QString text = eq < 0 ? QString() : line.mid(eq + 1, 10);
    const QDate date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid() || date < first2015) return QString();
    if (date == wanted) return text;
  }
  return QString();
}

QString unreadable(const QFileInfo& fi) {
  return QStringLiteral("Файл %1 не читается: нет прав на чтение").arg(fi.filePath());
}

}  // namespace

// A relative path is built from the process's current folder. For example, "a/b/f.txt" creates
// "<cwd>/a" and then "<cwd>/a/b" when they are missing. Parts that are already folders are
// skipped, and the first mkdir that fails returns false.
bool TFSManager::CreateCatalogHierarchy(const QString& PathDst) {
  const int last = PathDst.lastIndexOf(QLatin1Char('/'));
  if (last < 0) return true;
  const bool absolute = PathDst.startsWith(QLatin1Char('/'));
  QString current = absolute ? QStringLiteral("/") : QDir::currentPath() + QLatin1Char('/');
  const QStringList parts = PathDst.left(last).split(QLatin1Char('/'));
  for (int i = absolute ? 1 : 0; i < parts.size(); ++i) {
    if (parts[i].isEmpty()) break;
    current += parts[i];
    if (!QFileInfo(current).isDir() && !QDir().mkdir(current)) return false;
    current += QLatin1Char('/');
  }
  return true;
}

QStringList TFSManager::GetAllFilesBackUpDB(const QString& Path) {
  return datedEntries(Path, QStringLiteral("*.FDK"), QStringLiteral("dd.MM.yyyy"));
}

QStringList TFSManager::GetAllFiles(const QString& Path) {
  return datedEntries(Path, QStringLiteral("*.xml"), kDateTime);
}

QStringList TFSManager::GetFilesLike(const QString& Path, int FormatFile, QList<TFileRefusal>* Refused) {
  // The path splits at its last "/". For example, "/x/in/ORG" gives folder "/x/in/" and mask
  // "ORG", which matches "ORG*.xml". A path without "/" gives an empty folder and uses the whole
  // path as the mask.
  const int slash = Path.lastIndexOf(QLatin1Char('/'));
  const QString folder = Path.left(slash + 1);
  const QString mask = Path.mid(slash + 1);
  QStringList list;
  QList<TFileRefusal> refused;
  if (FormatFile == 0) {
    for (const QFileInfo& fi : MatchingFiles(folder, mask + QStringLiteral("*.xml"))) {
      if (!fi.isReadable())
        refused << TFileRefusal{fi.filePath(), unreadable(fi)};
      else
        list << folder + fi.fileName() + QLatin1Char('=') + fi.lastModified().toLocalTime().toString(kDateTime);
    }
  } else {
    // Without a session the wanted date is invalid and so never equals a parsed date; no text file
    // is listed.
    const QDate wanted = (gSession ? gSession->GetPeriod() : QDate()).addMonths(1);
    for (const QFileInfo& fi : MatchingFiles(folder, QStringLiteral("*.txt"))) {
      fkimport::TTextLines text;
      QString why;
      if (!fi.isReadable()) {
        refused << TFileRefusal{fi.filePath(), unreadable(fi)};
      } else if (!text.Load(fi.filePath(), &why)) {
        refused << TFileRefusal{fi.filePath(), why};
      } else if (const QString date = treasuryDate(text.Lines, wanted); !date.isEmpty()) {
        // Text-file entries join name and report date with "_", not with "=" and a file time.
        list << folder + fi.fileName() + QLatin1Char('_') + date;
      }
    }
  }
  list.sort(Qt::CaseInsensitive);
  // Refusals are sorted on their own, by path and without regard to case, like the listing.
  std::sort(refused.begin(), refused.end(), [](const TFileRefusal& a, const TFileRefusal& b) {
    return a.Path.compare(b.Path, Qt::CaseInsensitive) < 0;
  });
  if (Refused) *Refused = refused;
  return list;
}

bool TFSManager::FloppyReady(const QString& Drive) {
  struct statvfs st;
  // statvfs succeeds only when the file system behind the path answers, not merely when the folder
  // exists.
  return QFileInfo(Drive).isDir() && ::statvfs(QFile::encodeName(Drive).constData(), &st) == 0;
}

bool TFSManager::CopyFile(const QString& PathSrc, const QString& PathDst) {
  const QFileInfo target(PathDst);
  // A real folder at the target is refused. A symlink to a folder is passed on to the copy.
  if (target.isDir() && !target.isSymLink()) {
    FLastError = QStringLiteral("Ошибка удаления файла во временном каталоге");
    return false;
  }
  // The copy takes the target's place in one step: until it is complete the
  // previous file stays, also on a full disk. The last-write time travels
  // with the file: the import compares it with the report's date.
  int code = 0;
  if (!qyv::CopyFileReplacing(PathSrc, PathDst, true, &code)) {
    FLastError = qyv::FileErrorMessage(code, PathDst, QStringLiteral("Ошибка копирования файла"));
    return false;
  }
  return true;
}

// The source is deleted only after a successful copy. If deleting fails, the file exists in both
// places and false is returned.
bool TFSManager::MoveFile(const QString& PathSrc, const QString& PathDst) {
  if (!CopyFile(PathSrc, PathDst)) return false;
  if (DeleteFileForced(PathSrc)) return true;
  FLastError = QStringLiteral("Ошибка удаления исходного файла");
  return false;
}

// ---- removable drives ----

TVolumeWatcher::TVolumeWatcher(const SystemRoots& Roots, int PollMs, QObject* parent)
    : QObject(parent), FRoots(Roots), FDrives(RemovableDriveRoots(Roots)) {
  // The kernel marks its mount table with a priority event on every change.
  FMountsFd = ::open(QFile::encodeName(FRoots.proc + QStringLiteral("/self/mountinfo")).constData(),
                     O_RDONLY | O_CLOEXEC);
  // Without the mount-table descriptor, only the timer below notices drives coming and going.
  if (FMountsFd >= 0) {
    FNotifier = new QSocketNotifier(FMountsFd, QSocketNotifier::Exception, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TVolumeWatcher::Rescan);
  }
  FTimer = new QTimer(this);
  connect(FTimer, &QTimer::timeout, this, &TVolumeWatcher::Rescan);
  FTimer->start(PollMs);
}

// The notifier is deleted before the descriptor is closed, so it never watches a closed
// descriptor.
TVolumeWatcher::~TVolumeWatcher() {
  delete FNotifier;
  if (FMountsFd >= 0) ::close(FMountsFd);
}

void TVolumeWatcher::Rescan() {
  const QStringList now = RemovableDriveRoots(FRoots);
  // Lists are compared whole, order included; an unchanged list emits nothing.
  if (now == FDrives) return;
  FDrives = now;
  emit volumesChanged();
}
