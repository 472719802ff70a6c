#include "shell/UpdInstPrg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>

#include <algorithm>

#include "core/Session.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "core/base/FileUtils.h"
#include "core/base/PatchList.h"
#include "core/base/ProcessUtils.h"
#include "core/base/ZipUtils.h"
#include "exchange/HTTPManager.h"
#include "platform/Cp1251.h"
#include "platform/Signature.h"
#include "platform/TempDir.h"
#include "shell/AppControl.h"
#include "shell/ConfirmUpdate.h"
#include "shell/MainWindow.h"
#include "shell/ShellWindows.h"
#include "shell/Startup.h"

QString gPatchDir;
QSet<QString> gCheckedTargets;

namespace {

const QString kSetupFile = QStringLiteral("setup_qyv.exe");

QString nameOf(const QString& entry) {
  const QString path = TUtils::ExtractWord(entry, QLatin1Char('='), 1);
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

qint64 sizeOf(const QString& entry) { return TUtils::ExtractWord(entry, QLatin1Char('='), 3).trimmed().toLongLong(); }

// A version field of an archive name (characters from..from+4, counted from
// 1) as a number; -1 when it is none.
qint64 nameVersion(const QString& name, int from) {
  bool ok = false;
  const qint64 v = name.mid(from - 1, 5).toLongLong(&ok);
  return ok ? v : -1;
}

qint64 versionNumber(const QString& version) {
  bool ok = false;
  const qint64 v = VersionWithoutDots(version).toLongLong(&ok);
  return ok ? v : -1;
}

// A downloaded file and its signature are removed together.
void deleteWithSignature(const QString& file) {
  DeleteFileForced(file);
  DeleteFileForced(qyv::signatureFileOf(file));
}

bool readListText(const QString& path, QString& text) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  text = qyv::fromCp1251(f.readAll());
  return f.error() == QFileDevice::NoError;
}

// The other windows close with their own questions; one that stays open
// (its user cancelled a save question) holds the update.
bool otherWindowsClosed() {
  if (!frmMain) return true;
  frmMain->CloseAllWindows();
  return TUtils::VisibleFormCount() <= (frmMain->isVisible() ? 1 : 0);
}

}  // namespace

bool ReadServerPrgVersion(QString& Version) {
  const QStringList lines = gHTTPManager->FileRead(QStringLiteral("update/prgversion"));
  if (lines.isEmpty()) return false;
  Version = lines.first().trimmed();
  return true;
}

QString VersionWithoutDots(const QString& Version) { return QString(Version).remove(QLatin1Char('.')); }

TPatchChain SelectPatchChain(const QStringList& Listing, const QString& Current, const QString& Server) {
  TPatchChain chain;
  qint64 setupSize = 0;
  QStringList entries;
  for (const QString& e : Listing) {
    // Signatures go with their files; they are neither archives nor the installer.
    if (nameOf(e).endsWith(QLatin1String(".sig"))) continue;
    if (e.contains(QLatin1String("patch_qyv")))
      entries << e;
    else if (e.contains(kSetupFile))
      setupSize = sizeOf(e);
  }
  entries.sort(Qt::CaseInsensitive);
  const qint64 current = versionNumber(Current), server = versionNumber(Server);
  qint64 sum = 0;
  QList<std::pair<qint64, qint64>> steps;
  for (const QString& e : entries) {
    const qint64 from = nameVersion(nameOf(e), 11), to = nameVersion(nameOf(e), 17);
    if (from < 0 || to < 0 || from < current || to > server) continue;
    chain.Entries << e;
    steps.append({from, to});
    sum += sizeOf(e);
  }
  bool gap = false;
  for (qsizetype i = 1; i < steps.size(); ++i) gap = gap || steps[i].first != steps[i - 1].second;
  chain.Full = steps.isEmpty() || steps.first().first != current || steps.last().second != server ||
               sum >= setupSize || gap;
  return chain;
}

QStringList QyvpatchArguments(qint64 Pid, const QString& ListOrInstaller, const QStringList& ProgramArgs) {
  return QStringList{qyv::appDir() + qyv::kPatcherFile, QString::number(Pid), ListOrInstaller,
                     qyv::kMainProgramFile} +
         ProgramArgs;
}

void DeletePatchFolderFile(const QString& RelativePath) {
  QString path = gPatchDir + RelativePath;
  // A folder entry ends in "/": without it a link to a folder is removed
  // itself, and a real folder stays.
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  DeleteFileForced(path);
}

bool CheckPatchFile(const QString& ArchivePath) {
  if (ArchivePath.endsWith(QLatin1String(".sig"))) return true;
  if (!qyv::VerifyFileSignature(ArchivePath, qyv::signatureFileOf(ArchivePath))) {
    deleteWithSignature(ArchivePath);
    return false;
  }
  gPatchDir = QFileInfo(ArchivePath).absolutePath() + QLatin1Char('/') + qyv::kPatchFolder + QLatin1Char('/');
  if (!QDir().mkpath(gPatchDir)) return false;
  WalkFolder(gPatchDir, QString(), QStringLiteral("*.*"), DeletePatchFolderFile, true);
  if (!UnzipAll(ArchivePath, gPatchDir)) return false;
  QString inner = gPatchDir + QStringLiteral("patch2.lst");
  if (!QFileInfo::exists(inner)) inner = gPatchDir + QStringLiteral("patch.lst");
  QString text;
  if (!readListText(inner, text)) return false;
  const QString programDir = qyv::appDir();
  for (const QString& l : qyv::PatchListLines(text)) {
    const qyv::TPatchLine line = qyv::ParsePatchLine(l);
    if (!qyv::PatchLineAllowed(line)) return false;
    const QString target = programDir + line.Folder + line.Name;
    if (line.Action != QLatin1String("patch")) {
      gCheckedTargets.insert(target);
      // The new name of a renamed file is made by this line too.
      if (line.Action == QLatin1String("rename")) gCheckedTargets.insert(programDir + line.Folder + line.Arg4);
      continue;
    }
    // An earlier line or archive makes this file: what stands there now says nothing.
    if (gCheckedTargets.contains(target)) continue;
    gCheckedTargets.insert(target);
    if (!QFileInfo(target).isFile() || GetFileMD5(target) != line.Arg4) return false;
  }
  return true;
}

bool TUpdInstPrg::UpdatePrg(bool FromUser) {
  FLastError.clear();
  FPatcherStarted = false;
  const QString current = gSession->PrgVersion;
  QString server;
  if (!ReadServerPrgVersion(server)) {
    FLastError = gHTTPManager->GetLastError();
    if (FLastError.isEmpty()) FLastError = QStringLiteral("Ошибка подключения к серверу обновления");
    return false;
  }
  gSession->PrgVersionDistrib = server;
  const bool newer = CompareProgramVersions(current, server) < 0;
  const bool admin = gSession->Mode == 0 && FromUser;
  if (!admin && !newer) {
    FLastError = QStringLiteral("Установлена последняя версия программы");
    return true;
  }

  bool full = false;
  {
    TfrmConfirmUpdate frm(frmMain);
    const QString question = newer ? QStringLiteral("Выполнить обновление?") : QStringLiteral("Повторить обновление?");
    frm.lblConfirmUpdate->setText(
        ShellDisplayText(QStringLiteral("Найдено обновление программы (версия ") + server + QStringLiteral(").\r\r") + question));
    const bool offerFull = admin && newer;
    frm.edFullDistrib->setVisible(offerFull);
    if (frm.exec() != QDialog::Accepted) return true;
    // A repeated update always takes the installer.
    full = (offerFull && frm.edFullDistrib->isChecked()) || !newer;
  }

  QString tempError;
  const QString temp = qyv::privateTempDir(&tempError);
  if (temp.isEmpty()) {
    FLastError = tempError;
    return false;
  }
  if (full) return FullRoad(temp, QStringList());

  const QStringList listing = gHTTPManager->GetFileList(QStringLiteral("update"), QString());
  const TPatchChain chain = SelectPatchChain(listing, current, server);
  if (chain.Full) return FullRoad(temp, listing);

  // The list names the archives in the order they apply; what an earlier
  // run left under their names goes first.
  const QString listPath = temp + qyv::kPatchListFile;
  QStringList names, downloads;
  for (const QString& e : chain.Entries) {
    const QString name = nameOf(e);
    deleteWithSignature(temp + name);
    names << name;
    // Each archive's signature comes down right before it.
    const QString sigPath = TUtils::ExtractWord(e, QLatin1Char('='), 1) + QStringLiteral(".sig");
    for (const QString& s : listing)
      if (TUtils::ExtractWord(s, QLatin1Char('='), 1) == sigPath) downloads << s;
    downloads << e;
  }
  QSaveFile list(listPath);
  if (!list.open(QIODevice::WriteOnly) || list.write(qyv::toCp1251(names.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))) < 0 ||
      !list.commit()) {
    FLastError = QStringLiteral("Ошибка записи файла ") + listPath;
    return false;
  }
  gCheckedTargets.clear();
  const bool loaded = gHTTPManager->GetFiles(downloads, temp, CheckPatchFile);
  gCheckedTargets.clear();
  if (loaded) return StartPatcher(listPath);
  FLastError = gHTTPManager->GetLastError();
  // An archive that does not fit the installed files: the installer instead,
  // the failed check staying the outcome's text.
  if (!FLastError.contains(QStringLiteral("Ошибка проверки"))) return false;
  return FullRoad(temp, listing);
}

bool GetSignedFile(const QString& ServerPath, const QString& LocalPath, QString& Error, const QStringList& Listing) {
  // The size the listing gives a file bounds its download.
  const auto listedSize = [&](const QString& path) -> qint64 {
    for (const QString& e : Listing)
      if (TUtils::ExtractWord(e, QLatin1Char('='), 1) == path) return std::max<qint64>(0, sizeOf(e));
    return 0;
  };
  deleteWithSignature(LocalPath);
  if (!gHTTPManager->GetFile(ServerPath, LocalPath, 0, 0, listedSize(ServerPath))) {
    Error = gHTTPManager->GetLastError();
    return false;
  }
  // Downloaded code runs only with a valid signature.
  const QString signature = qyv::signatureFileOf(LocalPath);
  const QString serverSignature = qyv::signatureFileOf(ServerPath);
  if (!gHTTPManager->GetFile(serverSignature, signature, 0, 0, listedSize(serverSignature)) ||
      !qyv::VerifyFileSignature(LocalPath, signature)) {
    deleteWithSignature(LocalPath);
    Error = kFileCheckRefused + QFileInfo(LocalPath).fileName();
    return false;
  }
  return true;
}

bool TUpdInstPrg::FullRoad(const QString& TempDir, QStringList Listing) {
  const QString installer = TempDir + kSetupFile;
  if (Listing.isEmpty()) Listing = gHTTPManager->GetFileList(QStringLiteral("update"), QString());
  if (!GetSignedFile(QStringLiteral("update/") + kSetupFile, installer, FLastError, Listing)) return false;
  return StartPatcher(installer);
}

bool TUpdInstPrg::StartPatcher(const QString& ListOrInstaller) {
  // The patcher closes this program without a question: the windows close
  // first, each with its own.
  if (!otherWindowsClosed()) {
    FLastError.clear();
    return true;
  }
  if (ExecArgs(QyvpatchArguments(QCoreApplication::applicationPid(), ListOrInstaller, ProgramArguments()), false) !=
      0) {
    FLastError = QStringLiteral("Ошибка запуска приложения Qyvpatch");
    return false;
  }
  FPatcherStarted = true;
  return true;
}
