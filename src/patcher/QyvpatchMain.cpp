// Entry of the restart-and-patch program: one straight run, no event loop.
#include <QApplication>
#include <QFile>
#include <QIcon>

#include "core/base/AppPath.h"
#include "patcher/Patches.h"
#include "patcher/Qyvpatch.h"

// The stop signals are taken before the libraries' own start code runs (the
// executable's pre-initialisation comes first): one sent while the window
// system is reached ends the program as asked.
extern "C" void qyvpatchStopSignals(int, char**, char**) { qyvpatch::InstallStopSignals(); }
__attribute__((section(".preinit_array"), used)) void (*const qyvpatchPreinit)(int, char**, char**) = qyvpatchStopSignals;

int main(int argc, char** argv) {
  qyv::initAppExeName(argc > 0 ? argv[0] : nullptr);
  // The application object sees none of them: it would take and remove
  // options of its own ("-platform", "-style", ...) from the main program's
  // arguments, which must pass on untouched.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QFile::decodeName(argv[i]);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // its progress window carries the program's icon
  QApplication::setWindowIcon(QIcon(qyv::appDir() + QStringLiteral("qyv.svg")));
  qyvpatch::RunPatcher(args);
  return 0;
}
