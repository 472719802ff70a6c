#pragma once
// The real program qyv of the build on the test's own desktop, over a copy
// of the shipped database with an institution, its superior and a user of
// each mode, with the settings of the test's own user.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <memory>

#include "Desktop.h"

namespace desktop {

class ProgramFixture : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

 protected:
  void SetUp() override;
  void TearDown() override;

  // Who starts: the login window, or a remembered user of a mode.
  enum class User { Nobody, Admin, Preparer };
  // Remembers the user for the next start (Nobody: the login window comes).
  void remember(User user);
  static void setting(const QString& name, const QString& value);

  // Starts qyv on the database; its process id.
  qint64 start(const QStringList& extraArgs = {});
  // SIGTERM to the program and its end: the exit code, -1 when it has not
  // ended normally within ms; *elapsed the time it took.
  int terminate(qint64* elapsed, int ms = 5000);
  // Waits for the program's main window after its start; its X window.
  std::optional<Window> mainWindow(int ms = 120000);
  // Opens a menu command of the main window by the keyboard: the menu's
  // place in the menu bar and the command's in the menu, from 0.
  void menuCommand(const Window& main, int menu, int item);
  // "Работа" - "Ввод" of the main window: true once the entry window
  // covers the middle of the window's work area.
  bool openEntryWindow(const Window& main);

  // What is on the screen, for a failure's message: the windows from the
  // bottom up and the path of a screenshot.
  std::string screen() const;

  // The single-instance lock of the build's qyv.
  static QString lockFile();

  // The environment of the programs the tests start: the desktop's, their
  // engine's log written into engineLog().
  static QProcessEnvironment environment();
  static QString engineLog() { return database_ + QStringLiteral(".engine.log"); }

  static Desktop& desk() { return *desk_; }
  static QString database() { return database_; }
  static QString programDir() { return programDir_; }
  QProcess program;

  static constexpr const char* kInstitution = "0101000100000000";
  static constexpr const char* kPreparerPassword = "preparer-1";

 private:
  static inline std::unique_ptr<Desktop> desk_;
  static inline QString database_, programDir_;
  static inline qint64 adminId_ = 0, preparerId_ = 0, institutionId_ = 0;
  static inline QString reportSet_;
};

// Whether the process has taken SIGTERM for its own handling (blocked for
// its event loop, or caught): false while the system's loader still maps
// its libraries and nothing of the program runs.
bool endSignalsTaken(qint64 pid);

// The lines the database engine of the tests' programs wrote into its log
// since the object was made.
class EngineLog {
 public:
  explicit EngineLog(const QString& path);
  bool readable() const { return readable_; }
  QString added() const;

 private:
  QString path_;
  qint64 start_ = 0;
  bool readable_ = false;
};

}  // namespace desktop
