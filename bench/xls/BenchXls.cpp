// Reading speed of the workbook reader beside python3-xlrd on the same file.
// Usage: bench_xls [workbook.xls]   (without one, a workbook is generated)
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

#include "platform/xls/BiffReader.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir tmp;
  QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path() + QStringLiteral("/bench.xls");
  const QString scripts = QStringLiteral(QYV_SOURCE_DIR "/bench/xls/");
  if (argc <= 1) {
    std::printf("generating %s ...\n", qPrintable(file));
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {scripts + "make_bench.py", file}) != 0) {
      std::fprintf(stderr, "make_bench.py failed\n");
      return 1;
    }
  }
  const double mb = QFileInfo(file).size() / (1024.0 * 1024.0);

  double best = 1e9;
  long long cells = 0;
  for (int i = 0; i < 5; ++i) {
    qyv::xls::Workbook wb;
    const auto t0 = std::chrono::steady_clock::now();
    const qyv::xls::ReadResult r = qyv::xls::readWorkbookFile(file, wb);
    cells = 0;
    for (const auto& sh : wb.sheets) {
      for (int row = 0; row <= sh.lastRow(); ++row)
        for (const auto& c : sh.rowCells(row)) cells += c.type != qyv::xls::CellType::Empty;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!r.ok()) {
      std::fprintf(stderr, "%s\n", qPrintable(r.message));
      return 1;
    }
    best = std::min(best, s);
  }

  QProcess py;
  py.start(QStringLiteral("/usr/bin/python3"), {scripts + "time_xlrd.py", file});
  py.waitForFinished(-1);
  const QList<QByteArray> out = py.readAllStandardOutput().trimmed().split(' ');
  const double xs = out.value(0).toDouble();

  std::printf("file: %.2f MB, %lld cells\n", mb, cells);
  std::printf("ours : %8.3f s  %8.1f MB/s (best of 5)\n", best, mb / best);
  if (xs > 0) {
    std::printf("xlrd : %8.3f s  %8.1f MB/s (%s cells)\n", xs, mb / xs, out.value(1).constData());
    std::printf("ratio: %.1f x\n", xs / best);
  }
  return 0;
}
