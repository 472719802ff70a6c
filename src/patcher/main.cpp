// Entry of the restart-and-patch program: one straight run, no event loop.
#include <QApplication>
#include <QFile>

#include "core/base/AppPath.h"
#include "patcher/Qyvpatch.h"

int main(int argc, char** argv) {
  qyv::initAppExeName(argc > 0 ? argv[0] : nullptr);
  // Taken before the application object, which removes the options it knows:
  // the main program's own arguments must pass on untouched.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QFile::decodeName(argv[i]);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  qyvpatch::RunPatcher(args);
  return 0;
}
