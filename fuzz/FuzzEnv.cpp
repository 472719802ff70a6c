/*
 * Sets up what the fuzz harnesses share in one process: a private folder, the environment that
 * points Qt, Firebird and temporary files into it, and one offscreen QApplication. It also writes
 * each input to a file and builds a database environment that is never freed. Start must run
 * before anything that needs the application; Database calls it itself. EndRun is called after
 * every input so the next run starts with no open transaction and no recorded dialogs.
 */
#include "FuzzEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

#include "SchemaFixture.h"
#include "TestSupport.h"

namespace fuzzenv {

QString Dir() {
  // Computed on the first call only, so every later call, and every input, gets the same folder.
  static const QString dir = qyvtest::freshDir(QStringLiteral("fuzz"));
  return dir;
}

// Calling it again is harmless: mkpath accepts existing folders, and the static application is
// constructed only once.
void Start() {
  // Set before the QApplication below is constructed, because the platform plugin is chosen when
  // the application starts.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const QString root = Dir();
  for (const char* sub : {"fbtmp", "fblock", "config", "tmp", "runtime"})
    QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
  // Qt expects XDG_RUNTIME_DIR to be readable and writable by its owner only, and warns otherwise.
  QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toUtf8());
  qputenv("FIREBIRD_TMP", (root + QStringLiteral("/fbtmp")).toUtf8());
  qputenv("FIREBIRD_LOCK", (root + QStringLiteral("/fblock")).toUtf8());
  qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
  qputenv("QYV_MACHINE_INI", (root + QStringLiteral("/config/machine.ini")).toUtf8());
  qputenv("TMPDIR", (root + QStringLiteral("/tmp")).toUtf8());
  // Cleared so that no HTTP client in the process sends traffic through a proxy.
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) qunsetenv(v);
  // QApplication keeps references to argc and argv, so both must outlive it; making them static
  // does that.
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
}

QString WriteInput(const QString& Name, const std::uint8_t* Data, std::size_t Size) {
  const QString path = Dir() + QLatin1Char('/') + Name;
  QFile f(path);
  // If the file cannot be opened, nothing is written, but the path is still returned.
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
    f.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(Size));
  return path;
}

schematest::Env& Database(std::initializer_list<const char*> Rows) {
  Start();
  auto* env = new schematest::Env;  // lives as long as the process
  QString error;
  if (!env->openCopy(&error)) {
    std::fprintf(stderr, "no database: %s\n", qPrintable(error));
    std::abort();
  }
  // Rows are executed in the given order, so a row that refers to another must come after it.
  for (const char* sql : Rows)
    if (!env->dm.ExecStatement(QString::fromUtf8(sql))) {
      std::fprintf(stderr, "%s: %s\n", sql, qPrintable(env->dm.GetLastError()));
      std::abort();
    }
  return *env;
}

void EndRun(schematest::Env& Env) {
  // Aborting makes libFuzzer record the input as a crash when a run leaves a transaction open or
  // batch mode on.
  if (Env.dm.IBTransactionExecute.active() || Env.dm.NoStartEndTransaction) std::abort();
  // Recorded dialogs are cleared so that they do not pile up across the millions of runs.
  Env.dialogs.messages.clear();
  Env.dialogs.progressCalls.clear();
}

}  // namespace fuzzenv
