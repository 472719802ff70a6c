// Entry of the main program.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <memory>

#include "core/Session.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "platform/DialogService.h"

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
  qyv::setMainForm(&w);

  auto session = std::make_unique<TSession>();
  auto utils = std::make_unique<TUtils>();
  gSession = session.get();
  gUtils = utils.get();

  w.show();
  const int rc = app.exec();
  gSession = nullptr;
  gUtils = nullptr;
  return rc;
}
