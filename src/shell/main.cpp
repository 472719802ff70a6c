// Entry of the main program.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "core/base/AppPath.h"

int main(int argc, char** argv) {
  qyv::initAppExeName(argc > 0 ? argv[0] : nullptr);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QYV"));
  QApplication::setApplicationDisplayName(QStringLiteral("QYV"));
  QMainWindow w;
  w.setObjectName(QStringLiteral("frmMain"));
  w.setWindowTitle(QStringLiteral("QYV"));
  w.setCentralWidget(new QLabel(QStringLiteral("QYV")));
  w.resize(1024, 700);
  w.show();
  return app.exec();
}
