/*
 * Gives the tests a private temporary root for the whole process, fresh folders under it,
 * whole-file writes and reads, a check that a message's first line is Russian, a child-program
 * runner with merged output and a timeout, and SmallDisk, a tmpfs mount that fill() can nearly
 * exhaust. processTempRoot() creates its folder on the first call and removes it at process exit,
 * so every folder from freshDir(), SmallDisk's mount point included, lives under that root and
 * goes with it.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace qyvtest {

QString processTempRoot() {
  // A function-local static is created once, on the first call, and its folder is removed when the
  // static is destroyed at exit.
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qyvtest-XXXXXX"));
  return dir.path();
}

QString freshDir(const QString& hint) {
  // Eight hex digits of a random UUID keep two folders with the same hint apart, e.g.
  // "disk-1a2b3c4d".
  const QString path = processTempRoot() + QLatin1Char('/') + hint + QLatin1Char('-') +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
  QDir().mkpath(path);
  return path;
}

bool writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // Truncate keeps an older, longer content from leaving a tail after the new bytes.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(data) == data.size();
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  // A missing or unreadable file reads as empty, the same as an empty file.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

bool russianFirstLine(const QString& message) {
  const QString first = message.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0);
  static const QRegularExpression name(QStringLiteral("[./:_@0-9]"));
  bool cyrillic = false;
  // A word containing a name character, or one equal to its own upper case (an all-capital
  // Cyrillic word too), is skipped and counts neither way: "Файл report.txt не найден" passes,
  // "Файл report не найден" fails.
  for (const QString& word : first.split(QRegularExpression(QStringLiteral("[\\s,;()«»\"!?]+")), Qt::SkipEmptyParts)) {
    // code names and abbreviations: ORG, HTTP
    if (name.match(word).hasMatch() || word == word.toUpper()) continue;
    for (const QChar c : word) {
      if (c.script() == QChar::Script_Cyrillic) cyrillic = true;
      if (c.script() == QChar::Script_Latin) return false;
    }
  }
  // A line made only of skipped words gives false.
  return cyrillic;
}

int runProgram(const QString& program, const QStringList& args, QByteArray* out,
               const QString& workDir, int timeoutMs) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
  p.start(program, args);
  // A start failure, a timeout and a crash all return -1, so callers cannot tell them apart.
  if (!p.waitForStarted(10000)) return -1;
  // Closing stdin lets a program that reads input see end of file instead of waiting out the
  // timeout.
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    // Waiting after kill() reaps the process before the QProcess is destroyed.
    p.waitForFinished();
    return -1;
  }
  if (out) *out = p.readAll();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

SmallDisk::SmallDisk(qint64 bytes) : path_(freshDir(QStringLiteral("disk"))) {
  const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
  // Mounting needs privilege; on failure mounted_ stays false and why_ holds the system's error
  // text, while the empty folder remains.
  if (::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
    mounted_ = true;
  else
    why_ = QStringLiteral("cannot mount a small file system here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH unmounts even while a file on the disk is still open.
  if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
}

bool SmallDisk::fill(qint64 keep) {
  const QByteArray filler = QFile::encodeName(path_ + QStringLiteral("/.filler"));
  // With O_APPEND a second call grows the same filler; lseek to the end gives its current size so
  // the truncation below counts the whole file.
  const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const QByteArray block(1 << 16, 'f');
  off_t size = ::lseek(fd, 0, SEEK_END);
  for (;;) {
    const ssize_t n = ::write(fd, block.constData(), std::size_t(block.size()));
    if (n <= 0) break;
    size += n;
  }
  // Only running out of space counts as full; any other write error makes fill() fail.
  const bool full = errno == ENOSPC;
  // Whole pages come free again: what was asked to be kept.
  const bool ok = full && ::ftruncate(fd, size > keep ? size - keep : 0) == 0;
  ::close(fd);
  return ok;
}

}  // namespace qyvtest
