#include "patcher/Qyvpatch.h"

#include <climits>
#include <csignal>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

#include "core/base/AppPath.h"
#include "core/base/FileVersion.h"
#include "core/base/PatchList.h"
#include "core/base/ProcessUtils.h"
#include "patcher/Patches.h"
#include "patcher/Utils.h"
#include "platform/Signature.h"
#include "platform/instance/SingleInstance.h"

namespace qyvpatch {

namespace {

// The installer is downloaded code: it runs only with a valid signature, and
// becomes executable only then.
bool installerVerified(const QString& installer) {
  if (!qyv::VerifyFileSignature(installer, qyv::signatureFileOf(installer))) {
    ShowPatcherMessage(QStringLiteral("Ошибка проверки файла ") + QFileInfo(installer).fileName());
    return false;
  }
  struct stat st;
  const QByteArray p = QFile::encodeName(installer);
  if (::stat(p.constData(), &st) == 0) ::chmod(p.constData(), (st.st_mode & 0777) | S_IRWXU);
  return true;
}

// Starts a program with the window state the main program had, handed over
// in the environment (there is no show mode of a start here).
void start(const QString& state, const QStringList& argv, bool wait) {
  qputenv(qyv::kShowStateVariable, state.toLatin1());
  ExecArgs(argv, wait);
}

}  // namespace

QString AboutText() {
  int major = 0, minor = 0, release = 0, build = 0;
  GetFileVersionNumbers(gAppExeName, major, minor, release, build);
  return QStringLiteral("Qyvpatch, версия %1.%2.%3\r\r").arg(major).arg(minor).arg(build, 3, 10, QLatin1Char('0')) +
         QStringLiteral("Программа обновления и перезапуска ЖЫВ; её запускает сама программа ЖЫВ.");
}

QString StopMainProgram(pid_t Pid, const QString& ExePath, int GraceMs) {
  const int handle = OpenProcessHandle(Pid);
  if (handle < 0) return QStringLiteral("normal");
  struct Closer {
    int h;
    ~Closer() { CloseProcessHandle(h); }
  } closer{handle};
  if (!OwnProcess(Pid) || ProcessExePath(Pid) != ExePath) return QStringLiteral("normal");

  QString state = qyv::SingleInstance::sendCommand(ExePath, QStringLiteral("STATE"));
  if (state != QLatin1String("maximized") && state != QLatin1String("minimized")) state = QStringLiteral("normal");
  qyv::SingleInstance::sendCommand(ExePath, QStringLiteral("CLOSE"));
  qyv::SingleInstance::sendCommand(ExePath, QStringLiteral("QUIT"), 500);
  if (!WaitForProcess(handle, GraceMs)) {
    SignalProcess(handle, SIGKILL);
    WaitForProcess(handle, 5000);
  }
  // No other process of the program may hold its files while they change.
  TerminateProcessesByPath(ExePath);
  return state;
}

void RunPatcher(const QStringList& Args) {
  const QString programDir = qyv::appDir();
  // Before anything else: a run cut short is undone.
  RecoverInterruptedPatch(programDir);
  // With only the process id the main program is never touched: nothing
  // would start it again.
  if (Args.size() < 2) {
    ShowPatcherMessage(AboutText());
    return;
  }
  const QString mainName = Args.size() >= 3 ? QFileInfo(Args.at(2)).fileName() : qyv::kMainProgramFile;
  const QString mainPath = programDir + mainName;

  QString state = QStringLiteral("normal");
  bool isNumber = false;
  const qlonglong pid = Args.at(0).toLongLong(&isNumber);
  if (isNumber && pid > 0 && pid <= INT_MAX) {
    const QFileInfo exe(mainPath);
    state = StopMainProgram(pid_t(pid), exe.exists() ? exe.canonicalFilePath() : mainPath);
  }

  const QString target = Args.at(1);
  if (target.toLower().endsWith(QLatin1String(".lst"))) {
    TPatchRun run;
    run.ProgramDir = programDir;
    run.PatcherName = QFileInfo(gAppExeName).fileName();
    if (Args.size() >= 3) run.MainProgramName = mainName;
    ApplyPatchList(target, run);
    // Ended by a signal: the folder is as it was, and nothing starts again.
    if (StopSignal()) return;
  } else {
    const QString installer = QFileInfo(target).absoluteFilePath();
    if (installerVerified(installer)) {
      if (Args.size() == 2)
        start(state, {installer}, false);
      else
        start(QStringLiteral("normal"), {installer, QStringLiteral("/Path=") + programDir, QStringLiteral("/SILENT")},
              true);
    }
  }
  if (Args.size() < 3) return;
  // The arguments go on as they came, one by one: nothing is joined or split.
  start(state, QStringList{mainPath} + Args.mid(3), false);
}

}  // namespace qyvpatch
