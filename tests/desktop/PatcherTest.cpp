// The restart-and-patch program on a real desktop: it stops the running
// main program, applies a signed patch list under its progress window and
// starts the main program again; ended by SIGTERM at any moment of a run it
// ends within 5 s with code 0 and leaves the folder as one version or the
// other.
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

#include "PatchFixtures.h"
#include "ProgramFixture.h"
#include "TestSupport.h"
#include "core/base/PatchJournal.h"

namespace desktop {
namespace {

class Patcher : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    if (HasFatalFailure()) return;
    patchtest::trustTestSigningKey();
    const QString dir = qyvtest::freshDir(QStringLiteral("list"));
    patchtest::ArchiveContent c;
    c.lines << QStringLiteral("created.txt;;create");
    c.files[QStringLiteral("created.txt")] = "made by the list";
    ASSERT_TRUE(patchtest::writeArchive(dir + QStringLiteral("/a1.zip"), c));
    list = dir + QStringLiteral("/patch_qyv.lst");
    ASSERT_TRUE(patchtest::writeOuterList(list, {QStringLiteral("a1.zip")}));
  }
  void TearDown() override {
    if (patcher.state() != QProcess::NotRunning) {
      patcher.kill();
      patcher.waitForFinished(30000);
    }
    ProgramFixture::TearDown();
  }

  void startPatcher(const QStringList& args) {
    patcher.setProgram(programDir() + QStringLiteral("/Qyvpatch"));
    patcher.setArguments(args);
    patcher.setProcessEnvironment(environment());
    patcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithTest(patcher);
    patcher.start();
    ASSERT_TRUE(patcher.waitForStarted(30000));
  }

  QString created() const { return programDir() + QStringLiteral("/created.txt"); }

  QString list;
  QProcess patcher;
};

}  // namespace

// The whole update: the running program ends by its own close actions, the
// list is applied, the program comes back with its arguments.
TEST_F(Patcher, StopsPatchesAndRestartsTheMainProgram) {
  QFile::remove(created());
  remember(User::Admin);
  start();
  ASSERT_TRUE(mainWindow()) << screen();
  startPatcher(QStringList{QString::number(program.processId()), list, QStringLiteral("qyv")} + program.arguments());
  ASSERT_TRUE(program.waitForFinished(15000)) << "the main program is stopped";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  ASSERT_TRUE(patcher.waitForFinished(60000)) << screen();
  EXPECT_EQ(patcher.exitCode(), 0);
  EXPECT_EQ(qyvtest::readFile(created()), QByteArray("made by the list"));
  // The program again, started by the patcher (not a child of the test).
  qint64 restarted = 0;
  ASSERT_TRUE(waitFor([&] {
    for (const Window& w : desk().stacking())
      if (w.title.startsWith(QStringLiteral("ЖЫВ - Пользователь: ")) && w.pid != program.processId()) restarted = w.pid;
    return restarted != 0;
  }, 120000, 100)) << screen();
  ::kill(pid_t(restarted), SIGTERM);
  EXPECT_TRUE(waitFor([&] { return ::kill(pid_t(restarted), 0) != 0; }, 5000)) << "the restarted program ends";
}

// SIGTERM at moments spread over a run of the list: code 0 within 5 s, no
// journal left, the folder as it was or as the list makes it.
TEST_F(Patcher, EndsWithinFiveSecondsAtAnyMoment) {
  // How long a run takes here.
  QFile::remove(created());
  QElapsedTimer clock;
  clock.start();
  startPatcher({QStringLiteral("0"), list});
  ASSERT_TRUE(patcher.waitForFinished(60000));
  const int span = int(clock.elapsed());
  ASSERT_TRUE(QFile::exists(created()));
  const quint32 seed = QRandomGenerator::global()->generate();
  QRandomGenerator random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  int clean = 0;
  qint64 longest = 0;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    QFile::remove(created());
    startPatcher({QStringLiteral("0"), list});
    // From the program's first own code on.
    ASSERT_TRUE(waitFor([&] { return endSignalsTaken(patcher.processId()); }, 60000, 1));
    QThread::msleep(random.bounded(span + 1));
    clock.restart();
    ::kill(pid_t(patcher.processId()), SIGTERM);
    ASSERT_TRUE(patcher.waitForFinished(5000)) << screen();
    const qint64 ms = clock.elapsed();
    longest = qMax(longest, ms);
    EXPECT_EQ(patcher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(patcher.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(programDir() + QLatin1Char('/') + qyv::kPatchJournalFile));
    if (QFile::exists(created())) EXPECT_EQ(qyvtest::readFile(created()), QByteArray("made by the list"));
    if (patcher.exitStatus() == QProcess::NormalExit && patcher.exitCode() == 0 && ms < 5000) ++clean;
  }
  RecordProperty("clean_ends", clean);
  std::printf("Qyvpatch: %d of 10 ended within 5 s with code 0, the longest in %lld ms (a run takes %d ms)\n", clean,
              longest, span);
}

}  // namespace desktop
