#pragma once
// The program part of the installer: the update of the program from the
// update server. The server's folder "update" holds "prgversion", the patch
// archives "patch_qyv_<from>_<to>.zip" (versions without their dots), the
// full installer "setup_qyv.exe" and the change list "whatsnew.htm"; every
// archive and the installer carry their signature (name + ".sig").
#include <QSet>
#include <QString>
#include <QStringList>

// The update server's program version: line 1 of its file
// "update/prgversion". False when no line came back (the server client's
// GetLastError says why).
bool ReadServerPrgVersion(QString& Version);

// A version without its dots ("1.0.322" gives "10322").
QString VersionWithoutDots(const QString& Version);

// The chain of patch archives that leads from the running version to the
// server's, chosen from the listing of "update" (entries "path=date=size").
struct TPatchChain {
  QStringList Entries;  // the archives' entries in the order they apply
  // True when the installer is to be taken instead: no gapless chain from
  // Current to Server, or one not smaller than the installer.
  bool Full = true;
};
TPatchChain SelectPatchChain(const QStringList& Listing, const QString& Current, const QString& Server);

// Downloads a file of the update server and its signature (name + ".sig")
// to LocalPath, replacing what an earlier run left there; each is taken up
// to the size that Listing (the update folder's entries "path=date=size")
// gives it, a file it does not list up to the client's bound. False when
// either does not come or the signature does not verify (both files are
// then deleted); Error gets the server client's text or "Ошибка проверки
// файла " and the file's name.
bool GetSignedFile(const QString& ServerPath, const QString& LocalPath, QString& Error,
                   const QStringList& Listing = QStringList());

// The restart-and-patch program's argument vector: the patcher of the
// program folder, this process's id, the patch list or installer, the
// program file to start again, then the program's own arguments as they came.
QStringList QyvpatchArguments(qint64 Pid, const QString& ListOrInstaller, const QStringList& ProgramArgs);

class TUpdInstPrg {
 public:
  // True when the update was handled: no newer version ("Установлена
  // последняя версия программы"), the user declined (no text), or the
  // restart-and-patch program was started (no text, or the failed archive
  // check after which the installer was taken). False on a failure, its
  // reason in GetLastError.
  bool UpdatePrg(bool FromUser);
  QString GetLastError() const { return FLastError; }
  // The restart-and-patch program was started: it closes this program.
  bool PatcherStarted() const { return FPatcherStarted; }

 private:
  // The installer, bounded by its size in the listing of "update" (read
  // here when the chain's road did not read it).
  bool FullRoad(const QString& TempDir, QStringList Listing);
  bool StartPatcher(const QString& ListOrInstaller);

  QString FLastError;
  bool FPatcherStarted = false;
};

// The folder the archives unpack into for their check ("patch_qyv/" beside
// them), and the program files that the archives checked so far create or
// change (kept during one chain's download).
extern QString gPatchDir;
extern QSet<QString> gCheckedTargets;

// The check of one downloaded file of a chain, in chain order: a signature
// passes (it is checked with its archive); an archive passes when its
// signature verifies and every file it patches is, in the program folder,
// what its list expects (or is made by an earlier line or archive). An
// archive whose signature fails is deleted.
bool CheckPatchFile(const QString& ArchivePath);
// Removes an entry of gPatchDir (a folder only when it is a link).
void DeletePatchFolderFile(const QString& RelativePath);
