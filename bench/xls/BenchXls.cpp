// Reading speed of the workbook reader beside python3-xlrd on the same files.
// The first read in a fresh process is what the program does when it opens
// a template; it is timed in fresh processes of both, the runs interleaved.
// Usage: bench_xls [workbook.xls ...]
//        bench_xls --read-once|--write-once workbook.xls  (one read or write, its seconds)
//   without files, an xlwt workbook is generated and, when soffice is
//   installed, a copy of it saved by LibreOffice.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/xls/BiffReader.h"
#include "platform/xls/BiffWriter.h"
#include "platform/xls/WorkbookFile.h"

namespace {

const QString kScripts = QStringLiteral(QYV_SOURCE_DIR "/bench/xls/");
constexpr int kRuns = 5;

double readOnce(const QString& file, long long* cells) {
  qyv::xls::Workbook wb;
  const auto t0 = std::chrono::steady_clock::now();
  const qyv::xls::ReadResult r = qyv::xls::readWorkbookFile(file, wb);
  long long n = 0;
  for (const auto& sh : wb.sheets) n += sh.cellCount();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", qPrintable(r.message));
    return -1;
  }
  if (cells) *cells = n;
  return s;
}

// Seconds a fresh process reports for its first read, or -1.
double freshRun(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(-1) || p.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
    return -1;
  }
  return p.readAllStandardOutput().trimmed().split(' ').value(0).toDouble();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

bool benchFile(const QString& self, const QString& file) {
  long long cells = 0;
  double warm = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    const double s = readOnce(file, &cells);
    if (s < 0) return false;
    warm = std::min(warm, s);
  }
  std::vector<double> ours, xlrd;
  for (int i = 0; i < kRuns; ++i) {
    ours.push_back(freshRun(self, {QStringLiteral("--read-once"), file}));
    xlrd.push_back(freshRun(QStringLiteral("/usr/bin/python3"), {kScripts + "time_xlrd.py", file}));
  }
  const double oc = median(ours), xc = median(xlrd);
  const double mb = QFileInfo(file).size() / (1024.0 * 1024.0);
  std::printf("%s: %.2f MB, %lld cells\n", qPrintable(QFileInfo(file).fileName()), mb, cells);
  std::printf("  first read, fresh process (median of %d): ours %.3f s, xlrd %.3f s, ratio %.1f x\n", kRuns, oc, xc,
              xc / oc);
  std::printf("  warm, best of %d in one process:          ours %.3f s\n", kRuns, warm);
  return oc > 0 && xc > 0;
}

// The cells of make_bench.py written by our writer: 20 sheets of 2,000 rows
// and 30 columns, texts, whole and fractional numbers in 12 formats.
double writeOnce(const QString& file) {
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<qyv::xls::Style> styles(12);
  const char* formats[] = {"General", "0.00", "#,##0.00", "0%"};
  for (int i = 0; i < 12; ++i) {
    qyv::xls::Style& st = styles[static_cast<size_t>(i)];
    st.font.bold = i % 3 == 0;
    st.font.italic = i % 4 == 1;
    st.font.heightTwips = 180 + 20 * (i % 4);
    if (i % 2) {
      st.format.fillPattern = 1;
      st.format.fillFore = QColor(qyv::xls::Workbook::defaultPaletteColor(5 + i + 3));
    }
    st.format.left.style = st.format.right.style = st.format.top.style = st.format.bottom.style = 1 + i % 2;
    st.format.indent = i % 3;
    st.format.wrap = i % 2;
    st.numberFormat = QString::fromLatin1(formats[i % 4]);
  }
  QByteArray stream = qyv::xls::newWorkbookStream(qyv::xls::Style());
  for (int s = 0; s < 20; ++s) {
    qyv::xls::SheetData sh;
    sh.name = QStringLiteral("Лист %1").arg(s + 1);
    sh.styles = styles;
    sh.cells.reserve(60000);
    for (int r = 0; r < 2000; ++r)
      for (int c = 0; c < 30; ++c) {
        qyv::xls::SheetData::Value v;
        v.row = r;
        v.col = c;
        v.style = (r + c) % 12;
        if (c % 5 == 0) {
          v.kind = qyv::xls::SheetData::Value::Text;
          v.text = QStringLiteral("Текст %1-%2").arg(r % 500).arg(c);
        } else {
          v.kind = qyv::xls::SheetData::Value::Number;
          v.number = c % 5 == 1 ? r * 30 + c : (r * 30 + c) * 1.01;
        }
        sh.cells.push_back(std::move(v));
      }
    sh.merges.append({0, 0, 0, 4});
    sh.horizontalPageBreaks = {500, 1000};
    QString why;
    if (!qyv::xls::putSheet(stream, sh, why)) return -1;
  }
  QString message;
  if (!qyv::xls::saveWorkbookSource(file, qyv::xls::newWorkbookSource(stream), message)) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read-once") == 0) {
    const double s = readOnce(QString::fromLocal8Bit(argv[2]), nullptr);
    std::printf("%.6f\n", s);
    return s < 0 ? 1 : 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--write-once") == 0) {
    const double s = writeOnce(QString::fromLocal8Bit(argv[2]));
    std::printf("%.6f\n", s);
    return s < 0 ? 1 : 0;
  }
  QCoreApplication app(argc, argv);
  const QString self = QCoreApplication::applicationFilePath();
  QTemporaryDir tmp;
  QStringList files;
  for (int i = 1; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);
  if (files.isEmpty()) {
    const QString made = tmp.path() + QStringLiteral("/bench.xls");
    std::printf("generating %s ...\n", qPrintable(made));
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {kScripts + "make_bench.py", made}) != 0) {
      std::fprintf(stderr, "make_bench.py failed\n");
      return 1;
    }
    files << made;
    // The same workbook as LibreOffice saves it: other records, other layout.
    const QString lo = tmp.path() + QStringLiteral("/lo");
    QDir().mkpath(lo);
    QProcess soffice;
    soffice.setProcessEnvironment([&] {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("HOME"), tmp.path());  // a profile of its own
      return env;
    }());
    soffice.start(QStringLiteral("soffice"), {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                               QStringLiteral("xls"), QStringLiteral("--outdir"), lo, made});
    if (soffice.waitForFinished(300000) && QFileInfo::exists(lo + QStringLiteral("/bench.xls")))
      files << lo + QStringLiteral("/bench.xls");
    else
      std::printf("soffice not available: the LibreOffice workbook is left out\n");
  }
  bool ok = true;
  for (const QString& f : files) ok = benchFile(self, f) && ok;

  // Writing the same cells, beside xlwt writing them (make_bench.py prints its time).
  std::vector<double> ours, xlwt;
  for (int i = 0; i < kRuns; ++i) {
    ours.push_back(writeOnce(tmp.path() + QStringLiteral("/written.xls")));
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {kScripts + "make_bench.py", tmp.path() + QStringLiteral("/xlwt.xls")});
    py.waitForFinished(-1);
    xlwt.push_back(py.readAllStandardOutput().trimmed().split('\n').last().toDouble());
  }
  const double ow = median(ours), xw = median(xlwt);
  std::printf("writing 1,200,000 cells (median of %d): ours %.3f s, xlwt %.3f s, ratio %.1f x\n", kRuns, ow, xw, xw / ow);
  return ok ? 0 : 1;
}
