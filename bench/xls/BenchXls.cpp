// The workbook reader and writer beside python3-xlrd and python3-xlwt doing
// the same work, every run in a fresh process of its own, by turns:
//   read   ours: the open and every cell's value and format (XF record);
//          xlrd: open_workbook(formatting_info=True) and every cell's value
//          and XF record (time_xlrd.py). Timed twice: the whole process from
//          outside, start-up included, and the work inside the process.
//   write  the same cells (texts and numbers in 12 formats, a merge, page
//          breaks) by ours and by xlwt (make_bench.py), the whole process.
// Usage: bench_xls [workbook.xls ...]   (by default the workbook of
//        make_bench.py: 20 sheets of 2,000 rows and 30 columns)
//        bench_xls --read-once FILE     one read; prints its seconds and cells
//        bench_xls --write-once FILE    one write of the benchmark's cells
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "../BenchTable.h"
#include "platform/xls/BiffReader.h"
#include "platform/xls/BiffWriter.h"
#include "platform/xls/WorkbookFile.h"

namespace {

const QString kScripts = QStringLiteral(QYV_SOURCE_DIR "/bench/xls/");
const QString kPython = QStringLiteral("/usr/bin/python3");
volatile double gSink = 0;

// The open and every cell's value and format; the cells read, -1 on failure.
long long readAll(const QString& file) {
  qyv::xls::Workbook wb;
  const qyv::xls::ReadResult r = qyv::xls::readWorkbookFile(file, wb);
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", qPrintable(r.message));
    return -1;
  }
  long long n = 0;
  double sum = 0;
  qsizetype chars = 0;
  for (const qyv::xls::Sheet& sh : wb.sheets)
    for (int row = 0; row <= sh.lastRow(); ++row)
      for (const qyv::xls::Cell& c : sh.rowCells(row)) {
        if (c.type == qyv::xls::CellType::Text)
          chars += wb.text(c).size();
        else
          sum += c.number;
        if (const qyv::xls::CellFormat* f = wb.format(c.xf)) sum += f->fillPattern;
        ++n;
      }
  gSink = sum + double(chars);  // keeps the reads
  return n;
}

// The cells of make_bench.py written by our writer: 20 sheets of 2,000 rows
// and 30 columns, texts, whole and fractional numbers in 12 formats. Both
// make each distinct text once, as the grid written holds its texts.
bool writeAll(const QString& file) {
  std::vector<qyv::xls::Style> styles(12);
  const char* formats[] = {"General", "0.00", "#,##0.00", "0%"};
  for (int i = 0; i < 12; ++i) {
    qyv::xls::Style& st = styles[static_cast<size_t>(i)];
    st.font.bold = i % 3 == 0;
    st.font.italic = i % 4 == 1;
    st.font.heightTwips = 180 + 20 * (i % 4);
    if (i % 2) {
      st.format.fillPattern = 1;
      st.format.fillFore = qyv::xls::Color::fromRgb(qyv::xls::Workbook::defaultPaletteColor(5 + i + 3));
    }
    st.format.left.style = st.format.right.style = st.format.top.style = st.format.bottom.style = 1 + i % 2;
    st.format.indent = i % 3;
    st.format.wrap = i % 2;
    st.numberFormat = QString::fromLatin1(formats[i % 4]);
  }
  // The texts as a grid holds them: each made once, the cells sharing it.
  std::vector<QString> texts;
  for (int r = 0; r < 500; ++r)
    for (int c = 0; c < 30; c += 5) texts.push_back(QStringLiteral("Текст %1-%2").arg(r).arg(c));
  qyv::xls::WorkbookWriter writer;
  QString why;
  if (!writer.open(qyv::xls::newWorkbookStream(qyv::xls::Style()), why)) return false;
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
          v.text = texts[static_cast<size_t>((r % 500) * 6 + c / 5)];
        } else {
          v.kind = qyv::xls::SheetData::Value::Number;
          v.number = c % 5 == 1 ? r * 30 + c : (r * 30 + c) * 1.01;
        }
        sh.cells.push_back(std::move(v));
      }
    sh.merges.append({0, 0, 0, 4});
    sh.horizontalPageBreaks = {500, 1000};
    writer.put(sh);
  }
  qyv::xls::WorkbookSource source = qyv::xls::newWorkbookSource(QByteArray());
  writer.finish(source.entries[static_cast<size_t>(source.workbook)]);
  QString message;
  return qyv::xls::saveWorkbookSource(file, source, message);
}

// One read in a fresh process: its whole life and the work inside (ms).
struct Fresh {
  double whole = -1, work = -1;
  long long cells = 0;
};
Fresh freshRead(const QString& program, const QStringList& args) {
  Fresh f;
  QByteArray out;
  f.whole = bench::ProcessMs(program, args, &out);
  const QList<QByteArray> parts = out.trimmed().split(' ');
  if (f.whole < 0 || parts.size() != 2) return {};
  f.work = parts[0].toDouble() * 1000;
  f.cells = parts[1].toLongLong();
  return f;
}

bool benchRead(const QString& self, const QString& file) {
  std::vector<double> oursWhole, oursWork, xlrdWhole, xlrdWork;
  long long oursCells = 0, xlrdCells = 0;
  const auto ours = [&] {
    const Fresh f = freshRead(self, {QStringLiteral("--read-once"), file});
    oursWork.push_back(f.work);
    oursCells = f.cells;
    return f.whole;
  };
  const auto xlrd = [&] {
    const Fresh f = freshRead(kPython, {kScripts + QStringLiteral("time_xlrd.py"), file});
    xlrdWork.push_back(f.work);
    xlrdCells = f.cells;
    return f.whole;
  };
  bench::Medians whole;
  if (!bench::ByTurns(bench::kRounds, ours, xlrd, whole)) return false;
  const QString name = QFileInfo(file).fileName();
  std::printf("%s: %.2f MB; cells read: ours %lld, xlrd %lld; medians of %d rounds\n", qPrintable(name),
              QFileInfo(file).size() / 1048576.0, oursCells, xlrdCells, bench::kRounds);
  if (oursCells != xlrdCells) std::printf("  the readers read different numbers of cells\n");
  bench::Row(QStringLiteral("xls read %1, whole fresh process").arg(name), QStringLiteral("ours"), whole.ours,
             QStringLiteral("xlrd"), whole.peer);
  bench::Row(QStringLiteral("xls read %1, open + every value and format, in process").arg(name),
             QStringLiteral("ours"), bench::Median(oursWork), QStringLiteral("xlrd"), bench::Median(xlrdWork));
  return true;
}

bool benchWrite(const QString& self, const QString& dir) {
  const QString oursFile = dir + QStringLiteral("/ours.xls"), xlwtFile = dir + QStringLiteral("/xlwt.xls");
  bench::Medians m;
  const bool ok = bench::ByTurns(
      bench::kRounds, [&] { return bench::ProcessMs(self, {QStringLiteral("--write-once"), oursFile}); },
      [&] { return bench::ProcessMs(kPython, {kScripts + QStringLiteral("make_bench.py"), xlwtFile}); }, m);
  if (!ok) return false;
  // the same cells: both files read back alike
  const long long a = readAll(oursFile), b = readAll(xlwtFile);
  std::printf("written: ours %.2f MB, xlwt %.2f MB, cells read back %lld and %lld\n",
              QFileInfo(oursFile).size() / 1048576.0, QFileInfo(xlwtFile).size() / 1048576.0, a, b);
  bench::Row(QStringLiteral("xls write 1,200,000 cells (values, formats, merges), whole fresh process"),
             QStringLiteral("ours"), m.ours, QStringLiteral("xlwt"), m.peer);
  return a > 0 && a == b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read-once") == 0) {
    const auto t0 = std::chrono::steady_clock::now();
    const long long n = readAll(QString::fromLocal8Bit(argv[2]));
    std::printf("%.6f %lld\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), n);
    return n < 0 ? 1 : 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--write-once") == 0) return writeAll(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
  QCoreApplication app(argc, argv);
  const QString self = QCoreApplication::applicationFilePath();
  QTemporaryDir tmp;
  QStringList files;
  for (int i = 1; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);
  if (files.isEmpty()) {
    const QString made = tmp.path() + QStringLiteral("/bench.xls");
    std::printf("generating %s ...\n", qPrintable(made));
    std::fflush(stdout);
    if (bench::ProcessMs(kPython, {kScripts + QStringLiteral("make_bench.py"), made}) < 0) return 1;
    files << made;
  }
  bool ok = true;
  for (const QString& f : files) ok = benchRead(self, f) && ok;
  return benchWrite(self, tmp.path()) && ok ? 0 : 1;
}
