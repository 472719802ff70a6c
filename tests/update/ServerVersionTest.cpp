// The update server's program version and the start-up's own part of the
// program update.
#include <QDir>
#include <QFile>

#include "UpdateFixture.h"
#include "shell/MainWindow.h"
#include "shell/UpdInstPrg.h"

namespace {

class ServerVersion : public UpdateFixture {};
class StartupPatcherFile : public ShellFixture {};

}  // namespace

TEST_F(ServerVersion, LineOneOfTheVersionFileOrNothing) {
  QString version = QStringLiteral("untouched");
  EXPECT_FALSE(ReadServerPrgVersion(version)) << "no version file";
  EXPECT_EQ(version, QStringLiteral("untouched"));

  server->putFile(QStringLiteral("update/prgversion"), "1.0.324\r\n1.0.300\r\n");
  ASSERT_TRUE(ReadServerPrgVersion(version));
  EXPECT_EQ(version, QStringLiteral("1.0.324"));

  server->setMaintenance(true);
  EXPECT_FALSE(ReadServerPrgVersion(version));
  EXPECT_FALSE(gHTTPManager->GetLastError().isEmpty()) << "the client says why";
}

// The patcher that replaced itself through its work copy is put in place by
// one rename at the next start; when the rename cannot be done the old
// patcher stays.
TEST_F(StartupPatcherFile, WorkCopyReplacesThePatcherInOneStep) {
  {
    qyvtest::writeFile(dir + QStringLiteral("/Qyvpatch"), "old patcher");
    qyvtest::writeFile(dir + QStringLiteral("/Qyvpatch.tmp"), "new patcher");
    QFile::setPermissions(dir + QStringLiteral("/Qyvpatch"), QFileDevice::ReadOwner);
    TfrmMain frm;
    frm.ShowAuthStep = [] { return false; };
    frm.HandleStartup();
    EXPECT_EQ(qyvtest::readFile(dir + QStringLiteral("/Qyvpatch")), "new patcher");
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/Qyvpatch.tmp")));
  }
  TearDown();
  SetUp();
  {
    // A folder in the work copy's place cannot be renamed over a file.
    qyvtest::writeFile(dir + QStringLiteral("/Qyvpatch"), "old patcher");
    QDir().mkpath(dir + QStringLiteral("/Qyvpatch.tmp/x"));
    TfrmMain frm;
    frm.ShowAuthStep = [] { return false; };
    frm.HandleStartup();
    EXPECT_EQ(qyvtest::readFile(dir + QStringLiteral("/Qyvpatch")), "old patcher");
  }
}
