/*
 * Prepares once per suite a shared Desktop, a private copy of the program folder and a seeded
 * database, then per test writes the program's stored settings and starts, watches and ends the
 * program on that desktop. SetUpTestSuite must run first: SetUp fails unless the desktop is ready
 * and the database path is known, and the helpers rely on desk_, programDir_ and database_.
 * start() fills the member program, which terminate(), mainWindow(), lockFile() and TearDown() act
 * on. endSignalsTaken() and EngineLog serve tests that time a SIGTERM and read what the engine
 * logged after a given point.
 */
#include "ProgramFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <unistd.h>

#include "SchemaFixture.h"
#include "TestSupport.h"
#include "core/RegManager.h"
#include "platform/instance/SingleInstance.h"
#include "shell/AppControl.h"

namespace desktop {

namespace {

QString programVersion() {
  // First line of PRGVERSION in the build's program folder, trimmed; an unreadable file gives an
  // empty version.
  QFile f(QStringLiteral(QYV_PROGRAM_DIR "/PRGVERSION"));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromLatin1(f.readLine()).trimmed();
}

// The build's program folder, the executables linked where the file system
// allows it (they are large), without a database of its own.
bool copyProgramFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  // Recurses into subfolders; files with an fdb suffix in any letter case are left out, so the
  // copy holds no database.
  for (const QFileInfo& f : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
    const QString target = to + QLatin1Char('/') + f.fileName();
    if (f.isDir()) {
      if (!copyProgramFolder(f.filePath(), target)) return false;
    } else if (f.suffix().compare(QLatin1String("fdb"), Qt::CaseInsensitive) != 0) {
      // Executables are hard-linked when link() succeeds; when it fails, and for every other file,
      // the file is copied, and a failed copy ends the whole copy with false.
      if (f.isExecutable() && ::link(QFile::encodeName(f.filePath()).constData(), QFile::encodeName(target).constData()) == 0)
        continue;
      if (!QFile::copy(f.filePath(), target)) return false;
    }
  }
  return true;
}

}  // namespace

void ProgramFixture::SetUpTestSuite() {
  // A desktop that fails to start is not reported here but by each test's SetUp through ready()
  // and why().
  desk_ = std::make_unique<Desktop>();
  // A program folder of the suite's own: its users reference, its lock.
  programDir_ = qyvtest::freshDir(QStringLiteral("program"));
  if (!copyProgramFolder(QStringLiteral(QYV_PROGRAM_DIR), programDir_)) {
    ADD_FAILURE() << "cannot copy the program folder";
    // Returning here leaves database_ empty, so every test of the suite then fails its SetUp.
    return;
  }
  // The database, made once for the suite and left for the program.
  schematest::Env env;
  QString error;
  if (!env.openCopy(&error)) {
    ADD_FAILURE() << error.toStdString();
    return;
  }
  // The superior organisation is only checked for a positive id; the institution's id becomes
  // DefaultOrganization in SetUp.
  const qint64 superior = dmDB->Organizations_Add(QStringLiteral("0101000000000000"),
                                                  QStringLiteral("Управление образования"),
                                                  QStringLiteral("Управление образования"), QString(), 2, QString(), QString());
  institutionId_ = dmDB->Organizations_Add(QString::fromLatin1(kInstitution), QStringLiteral("Школа № 1"),
                                           QStringLiteral("Школа № 1"), QString(), 2, QString(), QString());
  preparerId_ = dmDB->Users_Add(QString::fromLatin1(kInstitution), QString::fromLatin1(kPreparerPassword), 1);
  adminId_ = dmDB->Users_GetIdByName(QStringLiteral("admin")).toLongLong();
  // The lowest REPORTSETS id, or empty when the query returns no rows, which fails the check
  // below.
  const QStringList sets = schematest::rows(QStringLiteral("SELECT MIN(ID) FROM REPORTSETS"));
  reportSet_ = sets.isEmpty() ? QString() : sets.first();
  EXPECT_FALSE(reportSet_.isEmpty());
  EXPECT_GT(superior, 0) << dmDB->GetLastError().toStdString();
  EXPECT_GT(institutionId_, 0) << dmDB->GetLastError().toStdString();
  EXPECT_GT(preparerId_, 0) << dmDB->GetLastError().toStdString();
  EXPECT_GT(adminId_, 0);
  // The start compares the users with the reference of the update folder.
  EXPECT_TRUE(dmDB->Users_WriteReference(programDir_ + QStringLiteral("/UPDATE/TBL_USERS.SQL")))
      << dmDB->GetLastError().toStdString();
  // The path is kept for start(), which hands it to the program with -base.
  database_ = env.database();
  // Only one process opens an embedded database at a time.
  env.dm.DisconnectDB();
  // The copy stays: the environment's folder lives as long as the process.
}

// Destroying the Desktop stops its manager and X server.
void ProgramFixture::TearDownTestSuite() { desk_.reset(); }

void ProgramFixture::SetUp() {
  ASSERT_TRUE(desk_ && desk_->ready()) << (desk_ ? desk_->why().toStdString() : std::string());
  ASSERT_FALSE(database_.isEmpty());
  // No check of the server runs by itself, none reaches out of the machine,
  // and the change list of a first start is not offered.
  setting(QStringLiteral("ServerHost"), QStringLiteral("http://127.0.0.1:1/QYV"));
  setting(QStringLiteral("UpdateOtchInterval"), QStringLiteral("0"));
  setting(QStringLiteral("LastPrgVersion"), programVersion());
  // The start opens on the seeded institution, a fixed month and year, and the lowest report set.
  setting(QStringLiteral("DefaultOrganization"), QString::number(institutionId_));
  setting(QStringLiteral("DefaultMonth"), QStringLiteral("03"));
  setting(QStringLiteral("DefaultYear"), QStringLiteral("2024"));
  setting(QStringLiteral("DefaultReportSet"), reportSet_);
}

void ProgramFixture::TearDown() {
  if (program.state() != QProcess::NotRunning) {
    // A program left running by a test is killed without its close actions and waited for up to 30
    // s.
    program.kill();
    program.waitForFinished(30000);
  }
}

void ProgramFixture::setting(const QString& name, const QString& value) { WriteRegCU(RegKeyRoot, name, value); }

void ProgramFixture::remember(User user) {
  // Any user other than Admin or Preparer is stored as id -1 with an empty password.
  const qint64 id = user == User::Admin ? adminId_ : user == User::Preparer ? preparerId_ : -1;
  setting(QStringLiteral("DefaultUser"), QString::number(id));
  const QString password = user == User::Admin      ? QStringLiteral("qyv-admin-1")
                           : user == User::Preparer ? QString::fromLatin1(kPreparerPassword)
                                                    : QString();
  // A failed write of the stored password is fatal for the test.
  ASSERT_TRUE(TAppControl::WriteProtected(QStringLiteral("DefaultPsw"), password));
}

QProcessEnvironment ProgramFixture::environment() {
  QProcessEnvironment env = desk_->environment();
  // LD_PRELOAD loads the engine log shim into the program, and QYV_ENGINE_LOG names the file it
  // writes to.
  env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QYV_ENGINE_LOG_SHIM));
  env.insert(QStringLiteral("QYV_ENGINE_LOG"), engineLog());
  return env;
}

qint64 ProgramFixture::start(const QStringList& extraArgs) {
  program.setProgram(programDir_ + QStringLiteral("/qyv"));
  program.setArguments(QStringList{QStringLiteral("-nologo"), QStringLiteral("-disableautoupdate"),
                                   QStringLiteral("-base") + database_} +
                       extraArgs);
  program.setProcessEnvironment(environment());
  endWithTest(program);
  // The program runs in the database's folder.
  program.setWorkingDirectory(QFileInfo(database_).absolutePath());
  // The program's error output goes to the test's own, so its messages appear in the test log.
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start();
  EXPECT_TRUE(program.waitForStarted(30000)) << program.errorString().toStdString();
  // processId() is 0 when the start failed.
  return program.processId();
}

// Times from just before SIGTERM to the end of the wait; elapsed must not be null. A timeout or a
// crash returns -1, and after a timeout the program may still be running.
int ProgramFixture::terminate(qint64* elapsed, int ms) {
  QElapsedTimer clock;
  clock.start();
  ::kill(pid_t(program.processId()), SIGTERM);
  const bool ended = program.waitForFinished(ms);
  *elapsed = clock.elapsed();
  if (!ended || program.exitStatus() != QProcess::NormalExit) return -1;
  return program.exitCode();
}

// Polls every 100 ms for a window of this program whose title has the main-window prefix; the wait
// also ends early when the program exits, leaving the result empty.
std::optional<Window> ProgramFixture::mainWindow(int ms) {
  std::optional<Window> found;
  waitFor([&] {
    for (const Window& w : desk_->stacking())
      if (w.pid == program.processId() && w.title.startsWith(QStringLiteral("ЖЫВ - Пользователь: "))) {
        found = w;
        return true;
      }
    return program.state() == QProcess::NotRunning;
  }, ms, 100);
  return found;
}

void ProgramFixture::menuCommand(const Window& main, int menu, int item) {
  desk_->activate(main.id);
  // Alt alone gives the menu bar the keys, on its first menu.
  QStringList keys{QStringLiteral("alt")};
  // For menu 1 and item 0 the keys are alt, Right, Down, Return: the first Down opens the menu,
  // each further Down moves one item.
  for (int i = 0; i < menu; ++i) keys << QStringLiteral("Right");
  keys << QStringLiteral("Down");
  for (int i = 0; i < item; ++i) keys << QStringLiteral("Down");
  keys << QStringLiteral("Return");
  desk_->keys(keys);
}

bool ProgramFixture::openEntryWindow(const Window& main) {
  // The centre pixel of the main window is sampled before the command; the window counts as open
  // once a non-null screenshot shows another colour there within 60 s.
  const QRect g = desk_->geometry(main.id);
  const QPoint middle = g.center();
  const QRgb empty = desk_->screenshot().pixel(middle);
  menuCommand(main, 1, 0);
  return waitFor([&] {
    const QImage shot = desk_->screenshot();
    return !shot.isNull() && shot.pixel(middle) != empty;
  }, 60000, 100);
}

std::string ProgramFixture::screen() const {
  QStringList shown;
  // Lists each managed window as its quoted title and pid, then the saved screenshot's path; the
  // static counter keeps repeated shots of one test from overwriting each other.
  for (const Window& w : desk_->stacking()) shown << QStringLiteral("\"%1\" (%2)").arg(w.title).arg(w.pid);
  static int n = 0;
  const QString shot = desk_->saveScreenshot(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                             QLatin1Char('-') + QString::number(++n));
  return (shown.join(QStringLiteral(", ")) + QStringLiteral("; ") + shot).toStdString();
}

QString ProgramFixture::lockFile() {
  // lockPath is given the canonical path of the copy's executable.
  return qyv::SingleInstance::lockPath(QFileInfo(programDir_ + QStringLiteral("/qyv")).canonicalFilePath());
}

bool endSignalsTaken(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return false;
  // SigBlk and SigCgt are hex masks in which bit SIGTERM-1 stands for SIGTERM, bit 14 (0x4000)
  // when SIGTERM is 15; true once the process blocks or catches it, false when the status file
  // cannot be read.
  bool taken = false;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("SigBlk:") || line.startsWith("SigCgt:"))
      taken = taken || ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1);
  return taken;
}

EngineLog::EngineLog(const QString& path) : path_(path) {
  // Not written yet: whatever comes is new.
  readable_ = QFileInfo(path_).absoluteDir().isReadable();
  QFile f(path_);
  // start_ is the size at construction, so added() returns only what was appended since; a file
  // that does not exist yet leaves start_ unchanged.
  if (f.open(QIODevice::ReadOnly)) start_ = f.size();
}

QString EngineLog::added() const {
  QFile f(path_);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  // Everything after start_ is read and decoded with the local 8-bit codec; an unopenable file
  // gives an empty string.
  f.seek(start_);
  return QString::fromLocal8Bit(f.readAll());
}

}  // namespace desktop
