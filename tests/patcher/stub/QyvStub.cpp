// Stand-in for the main program in the patcher's tests. Each start writes a
// record into $QYV_STUB_LOG_DIR/start-<pid>: the window state it was given
// ($QYV_SHOW_STATE) and its arguments, each ended by a NUL. It answers STATE
// with $QYV_STUB_STATE and ends on CLOSE or QUIT, unless $QYV_STUB_REFUSE is
// set.
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/instance/SingleInstance.h"

int main(int argc, char** argv) {
  QByteArray record = qgetenv("QYV_SHOW_STATE") + '\0';
  for (int i = 1; i < argc; ++i) record += QByteArray(argv[i]) + '\0';
  QCoreApplication app(argc, argv);

  qyv::SingleInstance instance(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
  if (!instance.start(false)) return 3;
  const QString state = qEnvironmentVariable("QYV_STUB_STATE", QStringLiteral("normal"));
  instance.setStateProvider([state] { return state; });
  if (!qEnvironmentVariableIsSet("QYV_STUB_REFUSE")) {
    QObject::connect(&instance, &qyv::SingleInstance::closeRequested, &app, &QCoreApplication::quit);
    QObject::connect(&instance, &qyv::SingleInstance::quitRequested, &app, &QCoreApplication::quit);
  }
  // Written once the channel listens, so that a record means "ready".
  QSaveFile log(qEnvironmentVariable("QYV_STUB_LOG_DIR") + QStringLiteral("/start-") +
                QString::number(::getpid()));
  if (!log.open(QIODevice::WriteOnly) || log.write(record) != record.size() || !log.commit()) return 4;
  return app.exec();
}
