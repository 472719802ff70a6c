// Applying a patch of a 50 MB file: our BsPatch beside Debian's bspatch on
// the same patch, in the same run, by turns (medians of the rounds). The
// patch is made by Debian's bsdiff.
// Usage: bench_bspatch [OLD NEW [PATCH]]   (files that do not exist are made:
// a generated 50 MB pair, the patch by bsdiff; by default in a temporary folder)
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <random>
#include <sys/resource.h>

#include "../BenchTable.h"
#include "patcher/bsdiff.h"

namespace {

// Program-like content: runs of text, tables of numbers and random code.
QByteArray makeOld(qsizetype size) {
  std::mt19937 gen(50);
  QByteArray b;
  b.reserve(size);
  int line = 0;
  while (b.size() < size) {
    switch (gen() % 3) {
      case 0:
        for (int i = 0; i < 200; ++i) b += "symbol_" + QByteArray::number(line++) + "_name\0";
        break;
      case 1:
        for (int i = 0; i < 2000; ++i) {
          const quint32 v = quint32(line) * 16 + quint32(i % 16);
          b.append(reinterpret_cast<const char*>(&v), 4);
        }
        break;
      default:
        for (int i = 0; i < 8000; ++i) b += char(gen() & 0xFF);
    }
  }
  b.truncate(size);
  return b;
}

// The next version: changed addresses, inserted and removed code, a moved block.
QByteArray makeNew(const QByteArray& old) {
  std::mt19937 gen(51);
  QByteArray b = old;
  for (qsizetype i = 0; i + 4 <= b.size(); i += 997) b[i] = char(b[i] + 8);
  QByteArray inserted(300000, '\0');
  for (char& c : inserted) c = char(gen() & 0xFF);
  const qsizetype q = b.size() / 4;
  return b.left(q) + inserted + b.mid(q, q) + b.mid(3 * q) + b.mid(2 * q + 500000, q - 500000);
}

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// User and system time spent so far by this process or by its ended children.
double cpuSeconds(int who) {
  rusage u;
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString bsdiff = QStandardPaths::findExecutable(QStringLiteral("bsdiff"));
  const QString bspatch = QStandardPaths::findExecutable(QStringLiteral("bspatch"));
  if (bsdiff.isEmpty() || bspatch.isEmpty()) {
    std::fprintf(stderr, "Debian's bsdiff and bspatch are needed (package bsdiff)\n");
    return 1;
  }
  QTemporaryDir tmp;
  QString oldFile = tmp.path() + QStringLiteral("/old"), newFile = tmp.path() + QStringLiteral("/new");
  if (argc >= 3) {
    oldFile = QString::fromLocal8Bit(argv[1]);
    newFile = QString::fromLocal8Bit(argv[2]);
  }
  if (!QFileInfo::exists(oldFile) || !QFileInfo::exists(newFile)) {
    std::printf("generating a 50 MB pair ...\n");
    const QByteArray old = makeOld(50 * 1024 * 1024);
    QFile o(oldFile), n(newFile);
    if (!o.open(QIODevice::WriteOnly) || o.write(old) != old.size() || !n.open(QIODevice::WriteOnly) ||
        n.write(makeNew(old)) < 0)
      return 1;
  }
  const QString patch = argc >= 4 ? QString::fromLocal8Bit(argv[3]) : tmp.path() + QStringLiteral("/patch");
  auto t0 = std::chrono::steady_clock::now();
  if (!QFileInfo::exists(patch)) {
    std::printf("bsdiff ...\n");
    std::fflush(stdout);
    if (QProcess::execute(bsdiff, {oldFile, newFile, patch}) != 0) return 1;
    std::printf("bsdiff took %.1f s\n", seconds(t0));
  }
  std::printf("old %.1f MB, new %.1f MB, patch %.2f MB\n", QFileInfo(oldFile).size() / 1048576.0,
              QFileInfo(newFile).size() / 1048576.0, QFileInfo(patch).size() / 1048576.0);

  const QString ours = tmp.path() + QStringLiteral("/ours"), theirs = tmp.path() + QStringLiteral("/theirs");
  // Wall time and CPU time, by turns: on a loaded machine the CPU time says more.
  std::vector<double> cpuOurs, cpuTheirs;
  const auto runOurs = [&] {
    const auto t = std::chrono::steady_clock::now();
    const double c0 = cpuSeconds(RUSAGE_SELF);
    QString error;
    const int rc = qyvpatch::BsPatch(oldFile, ours, patch, &error);
    const double wall = seconds(t) * 1000;
    cpuOurs.push_back((cpuSeconds(RUSAGE_SELF) - c0) * 1000);
    if (rc != 0) std::fprintf(stderr, "BsPatch: %d %s\n", rc, qPrintable(error));
    return rc == 0 ? wall : -1.0;
  };
  const auto runTheirs = [&] {
    const double c0 = cpuSeconds(RUSAGE_CHILDREN);
    const double wall = bench::ProcessMs(bspatch, {oldFile, theirs, patch});
    cpuTheirs.push_back((cpuSeconds(RUSAGE_CHILDREN) - c0) * 1000);
    return wall;
  };
  bench::Medians m;
  if (!bench::ByTurns(bench::kRounds, runOurs, runTheirs, m)) return 1;
  QFile a(ours), b(theirs), n(newFile);
  a.open(QIODevice::ReadOnly);
  b.open(QIODevice::ReadOnly);
  n.open(QIODevice::ReadOnly);
  const QByteArray result = a.readAll();
  const bool same = result == b.readAll() && result == n.readAll();
  std::printf("outputs %s; CPU time (medians): ours %.0f ms, bspatch %.0f ms\n", same ? "equal" : "DIFFER",
              bench::Median(cpuOurs), bench::Median(cpuTheirs));
  const QString work = QStringLiteral("patcher: BSDIFF40 patch of a %1 MB file").arg(QFileInfo(oldFile).size() >> 20);
  bench::Row(work + QStringLiteral(", wall"), QStringLiteral("BsPatch"), m.ours, QStringLiteral("bspatch process"),
             m.peer);
  bench::Row(work + QStringLiteral(", CPU"), QStringLiteral("BsPatch"), bench::Median(cpuOurs),
             QStringLiteral("bspatch process"), bench::Median(cpuTheirs));
  return same ? 0 : 1;
}
