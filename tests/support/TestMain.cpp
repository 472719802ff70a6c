// Test entry: a QApplication on the offscreen platform, with settings, temp
// folders and the embedded database engine's lock area private to this run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include "TestSupport.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QString root = qyvtest::processTempRoot();
  for (const char* sub : {"fbtmp", "fblock", "config", "tmp", "runtime"}) QDir().mkpath(root + "/" + sub);
  qputenv("FIREBIRD_TMP", (root + "/fbtmp").toUtf8());
  qputenv("FIREBIRD_LOCK", (root + "/fblock").toUtf8());
  qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
  qputenv("QYV_MACHINE_INI", (root + "/config/machine.ini").toUtf8());
  qputenv("TMPDIR", (root + "/tmp").toUtf8());
  QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
