// The program itself: one instance per executable, the patcher's commands.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "platform/instance/SingleInstance.h"

using qyv::SingleInstance;

TEST(Entry, SecondStartEndsAndTheFirstAnswersOverTheSocket) {
  const QString exe = QFileInfo(QStringLiteral(QYV_PROGRAM_DIR "/qyv")).canonicalFilePath();
  ASSERT_FALSE(exe.isEmpty());
  // The first instance stops at the cannot-connect window.
  QProcess first;
  first.setProgram(exe);
  first.setArguments({QStringLiteral("-nologo"), QStringLiteral("-base/nonexistent/folder/x.fdb")});
  first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  first.start();
  ASSERT_TRUE(first.waitForStarted());
  QString state;
  QDeadlineTimer dl(20000);
  while (state.isEmpty() && !dl.hasExpired() && first.state() == QProcess::Running) {
    state = SingleInstance::sendCommand(exe, QStringLiteral("STATE"), 300);
    if (state.isEmpty()) QThread::msleep(100);
  }
  ASSERT_EQ(state, QStringLiteral("normal"));

  QProcess second;
  second.start(exe, {QStringLiteral("-nologo")});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);

  // "CLOSE" runs the close actions and ends the program, also from inside
  // the cannot-connect window.
  EXPECT_EQ(SingleInstance::sendCommand(exe, QStringLiteral("CLOSE")), QStringLiteral("OK"));
  EXPECT_TRUE(first.waitForFinished(10000));
  EXPECT_EQ(first.exitCode(), 0);
  if (first.state() != QProcess::NotRunning) first.kill();
}
