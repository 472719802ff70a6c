#pragma once
// Shared helpers of the test suites.
#include <QString>
#include <QByteArray>

namespace qyvtest {

// A private folder that lives for the whole test process (removed at exit).
QString processTempRoot();

// A fresh, empty folder under processTempRoot() for one test.
QString freshDir(const QString& hint = QStringLiteral("t"));

// Writes bytes to a file, creating parent folders; returns false on failure.
bool writeFile(const QString& path, const QByteArray& data);
QByteArray readFile(const QString& path);

// A message's first line is the program's Russian text: Cyrillic words and
// no Latin word but names (of files, hosts, scripts: words with ".", "/",
// ":", "_", "@" or a digit; code names and abbreviations in capitals).
bool russianFirstLine(const QString& message);

// Runs a program with arguments (no shell); returns its exit code, -1 if it
// could not start. Output goes to *out when given.
int runProgram(const QString& program, const QStringList& args, QByteArray* out = nullptr,
               const QString& workDir = QString(), int timeoutMs = 120000);

// A small file system of its own (tmpfs) for a disk that really fills up.
// Mounting needs the right to (root with the capability), so a test skips
// when it is not had: the reason is in why().
class SmallDisk {
 public:
  explicit SmallDisk(qint64 bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const QString& why() const { return why_; }
  QString path() const { return path_; }
  // Takes all the space left but about keep bytes with a file of its own.
  bool fill(qint64 keep = 0);

 private:
  QString path_, why_;
  bool mounted_ = false;
};

}  // namespace qyvtest
