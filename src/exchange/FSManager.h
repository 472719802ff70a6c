#pragma once
// The local counterpart of the server client: folder paths for exchange
// files, listings of exchange files and backups, copying and moving files;
// and the watcher that tells when a removable drive comes or goes.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/ExchangeTargets.h"

class QSocketNotifier;
class QTimer;

// A file a listing found but cannot offer for import, and why, in a
// sentence that names the file.
struct TFileRefusal {
  QString Path;
  QString Reason;
};

class TFSManager {
 public:
  // The reason of the last failure of CopyFile or MoveFile (never cleared).
  QString GetLastError() const { return FLastError; }

  // Makes every folder of the path exist: the text after the last "/" is no
  // folder, and an empty part (a doubled "/") ends the walk there. The
  // current folder of the process is never changed.
  bool CreateCatalogHierarchy(const QString& PathDst);

  // Backups "*.FDK" of the folder: Path/name=dd.mm.yyyy.
  QStringList GetAllFilesBackUpDB(const QString& Path);
  // "*.xml" of the folder: Path/name=dd.mm.yyyy hh:nn:ss.
  QStringList GetAllFiles(const QString& Path);
  // FormatFile 0: exchange files Path + "*.xml" (Path is a mask without
  // extension), entries folder + name=dd.mm.yyyy hh:nn:ss. Otherwise the
  // Treasury text files of the folder whose "РДТ" date is the first day of
  // the month after the session's period, entries folder + name_date; they
  // are read as the Treasury import reads them. Sorted without regard to
  // case. Refused gets the files found that cannot be read (and for the
  // Treasury text, that its reader refuses), in the same order.
  QStringList GetFilesLike(const QString& Path, int FormatFile, QList<TFileRefusal>* Refused = nullptr);

  // Whether the drive (a mount point or any folder on it) answers.
  bool FloppyReady(const QString& Drive);

  // Copies over the target, keeping the source's last-write time.
  bool CopyFile(const QString& PathSrc, const QString& PathDst);
  // CopyFile, then the source is deleted.
  bool MoveFile(const QString& PathSrc, const QString& PathDst);

 private:
  QString FLastError;
};

extern TFSManager* gFSManager;

// Watches the mount table and signals when the set of removable drives
// changes. The kernel wakes it on every mount and unmount; a timer reads the
// table as well, for tables that cannot wake it (fixtures).
class TVolumeWatcher : public QObject {
  Q_OBJECT
 public:
  explicit TVolumeWatcher(const SystemRoots& Roots = SystemRoots(), int PollMs = 2000, QObject* parent = nullptr);
  ~TVolumeWatcher() override;

  // Mount points of the removable drives, as last read.
  QStringList Drives() const { return FDrives; }

 signals:
  void volumesChanged();

 private:
  void Rescan();

  SystemRoots FRoots;
  QStringList FDrives;
  int FMountsFd = -1;
  QSocketNotifier* FNotifier = nullptr;
  QTimer* FTimer = nullptr;
};
