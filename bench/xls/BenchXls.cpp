// The workbook reader and writer beside python3-xlrd and python3-xlwt doing
// the same work, every run in a fresh process of its own, by turns:
//   read   ours: the open and every cell's value and format (XF record);
//          xlrd: open_workbook(formatting_info=True) and every cell's value
//          and XF record (time_xlrd.py). Timed twice: the whole process from
//          outside, start-up included, and the work inside the process.
//          Three workbooks of make_bench.py's cells (20 sheets of 2,000 rows
//          and 30 columns): the bench workbook and the text-heavy one as
//          xlwt writes them, and the text-heavy one saved by LibreOffice
//          (made here when soffice is there).
//   write  the same cells (texts and numbers in 12 formats, a merge, page
//          breaks) by ours and by xlwt (make_bench.py), the whole process,
//          for both workbooks; ours must read back as xlwt's does, cell by
//          cell in value and format, merge by merge.
// Usage: bench_xls [workbook.xls ...]   (reads these in place of the three)
//        bench_xls --read-once FILE     one read; prints its seconds and cells
//        bench_xls --write-once FILE [--texts]   one write of the cells
//        bench_xls --compare A.xls B.xls  the first difference of two workbooks
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "../BenchTable.h"
#include "platform/xls/BiffReader.h"
#include "platform/xls/BiffWriter.h"
#include "platform/xls/WorkbookFile.h"

namespace {

const QString kScripts = QStringLiteral(QYV_SOURCE_DIR "/bench/xls/");
const QString kPython = QStringLiteral("/usr/bin/python3");
volatile double gSink = 0;
const QString kBenchWork = QStringLiteral("bench workbook (1.2 M cells, 240,000 texts, 3,000 distinct)");
const QString kTextsWork = QStringLiteral("text-heavy workbook (1.2 M cells, 420,000 texts, 244,597 distinct)");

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
          chars += wb.textView(c).size();
        else
          sum += c.number;
        if (const qyv::xls::CellFormat* f = wb.format(c.xf)) sum += f->fillPattern;
        ++n;
      }
  gSink = sum + double(chars);  // keeps the reads
  return n;
}

// The cells of make_bench.py written by our writer (keep both alike): 20
// sheets of 2,000 rows and 30 columns, texts, whole and fractional numbers
// in 12 formats; `texts`: the text-heavy workbook. Both make each distinct
// text once, as the grid written holds its texts.
constexpr int kSheets = 20, kRows = 2000, kCols = 30;

char kindOf(bool texts, int r, int c) {
  if (texts) {
    const int k = (r * kCols + c) % 20;
    return k < 7 ? 't' : k < 14 ? 'i' : 'f';
  }
  return c % 5 == 0 ? 't' : c % 5 == 1 ? 'i' : 'f';
}

std::vector<QString> benchTexts(bool texts) {
  std::vector<QString> out;
  if (!texts) {
    for (int r = 0; r < 500; ++r)
      for (int c = 0; c < kCols; c += 5) out.push_back(QStringLiteral("Текст %1-%2").arg(r).arg(c));
    return out;
  }
  const QString phrase = QStringLiteral(
      "Расходы на выплаты персоналу в целях обеспечения выполнения функций государственными органами, казенными "
      "учреждениями");
  std::vector<QString> repeated;
  for (int n = 0; n < 997; ++n) repeated.push_back(QStringLiteral("Итого по разделу ") + QString::number(n));
  const int count = kSheets * kRows * kCols * 7 / 20;
  out.reserve(static_cast<size_t>(count));
  // Made as fast as the texts can be: the grid has them already.
  const auto digits = [](QChar* end, qint64 n) {
    do {
      *--end = QChar(static_cast<char16_t>(u'0' + n % 10));
      n /= 10;
    } while (n);
    return end;
  };
  QChar number[20];
  for (int k = 0; k < count; ++k) {
    if (k % 50 >= 29) {
      out.push_back(repeated[static_cast<size_t>(k % 997)]);
    } else if (k % 3 == 0) {
      QString t(20, u'0');
      digits(t.data() + 20, qint64(k) * 7919);
      out.push_back(std::move(t));
    } else {
      const QChar* n = digits(number + 20, k);
      const qsizetype len = 6 + k % 37;
      QString t(len + 1 + (number + 20 - n), Qt::Uninitialized);
      std::copy(phrase.constData(), phrase.constData() + len, t.data());
      t[len] = u' ';
      std::copy(n, static_cast<const QChar*>(number + 20), t.data() + len + 1);
      out.push_back(std::move(t));
    }
  }
  return out;
}

bool writeAll(const QString& file, bool texts) {
  const qyv::xls::Workbook palette;
  std::vector<qyv::xls::Style> styles(12);
  const char* formats[] = {"General", "0.00", "#,##0.00", "0%"};
  for (int i = 0; i < 12; ++i) {
    qyv::xls::Style& st = styles[static_cast<size_t>(i)];
    st.font.bold = i % 3 == 0;
    st.font.italic = i % 4 == 1;
    st.font.heightTwips = 180 + 20 * (i % 4);
    if (i % 2) {
      st.format.fillPattern = 1;
      st.format.fillFore = palette.color(5 + i);  // xlwt's colour index
    }
    st.format.left.style = st.format.right.style = st.format.top.style = st.format.bottom.style = 1 + i % 2;
    st.format.indent = i % 3;
    st.format.wrap = i % 2;
    st.numberFormat = QString::fromLatin1(formats[i % 4]);
  }
  styles.emplace_back();  // 12: the cells a merge covers, blank in the default format as xlwt leaves them
  const std::vector<QString> cellTexts = benchTexts(texts);
  qyv::xls::WorkbookWriter writer;
  QString why;
  if (!writer.open(qyv::xls::newWorkbookStream(qyv::xls::Style()), why)) return false;
  size_t k = 0;
  for (int s = 0; s < kSheets; ++s) {
    qyv::xls::SheetData sh;
    sh.name = QStringLiteral("Лист %1").arg(s + 1);
    sh.styles = styles;
    sh.cells.reserve(kRows * kCols);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        qyv::xls::SheetData::Value v;
        v.row = r;
        v.col = c;
        v.style = (r + c) % 12;
        const char what = kindOf(texts, r, c);
        if (r == 0 && c >= 1 && c <= 4) {
          v.kind = qyv::xls::SheetData::Value::Blank;
          v.style = 12;
          if (what == 't') ++k;
        } else if (what == 't') {
          v.kind = qyv::xls::SheetData::Value::Text;
          v.text = cellTexts[texts ? k++ : static_cast<size_t>((r % 500) * 6 + c / 5)];
        } else {
          v.kind = qyv::xls::SheetData::Value::Number;
          v.number = what == 'i' ? r * 30 + c : (r * 30 + c) * 1.01;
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

// The first difference between two workbooks read back: every sheet's
// cells (value and resolved format), merged areas and page breaks; empty
// when there is none.
QString formatText(const qyv::xls::Workbook& wb, int xf) {
  const qyv::xls::CellFormat* x = wb.format(xf);
  if (!x) return QStringLiteral("no format %1").arg(xf);
  const qyv::xls::Font* f = wb.font(x->fontIndex);
  const auto color = [](const qyv::xls::Color& c) { return c.isValid() ? QString::number(c.rgb(), 16) : QStringLiteral("-"); };
  const auto border = [&](const qyv::xls::Border& b) {
    return b.style ? QStringLiteral("%1/%2").arg(b.style).arg(color(b.color)) : QStringLiteral("0");
  };
  QString t = f ? QStringLiteral("font %1 %2 b%3 i%4 s%5 u%6 %7; ")
                      .arg(f->name)
                      .arg(f->heightTwips)
                      .arg(f->bold)
                      .arg(f->italic)
                      .arg(f->strike)
                      .arg(f->underline)
                      .arg(color(f->color))
                : QStringLiteral("no font; ");
  t += QStringLiteral("\"%1\" h%2 v%3 w%4 ind%5 rot%6 borders %7 %8 %9 %10 fill %11 %12")
           .arg(wb.numberFormat(x->formatIndex))
           .arg(int(x->hAlign))
           .arg(int(x->vAlign))
           .arg(x->wrap)
           .arg(x->indent)
           .arg(x->rotation)
           .arg(border(x->left), border(x->right), border(x->top), border(x->bottom))
           .arg(x->fillPattern)
           .arg(x->fillPattern ? color(x->fillFore) : QString());
  return t;
}

QString difference(const qyv::xls::Workbook& a, const qyv::xls::Workbook& b) {
  if (a.sheets.size() != b.sheets.size())
    return QStringLiteral("%1 sheets against %2").arg(a.sheets.size()).arg(b.sheets.size());
  std::map<std::pair<int, int>, bool> sameXf;
  for (int s = 0; s < a.sheets.size(); ++s) {
    const qyv::xls::Sheet &x = a.sheets[s], &y = b.sheets[s];
    const QString where = QStringLiteral("sheet \"%1\"").arg(x.name);
    if (x.name != y.name) return where + QStringLiteral(": named \"%1\" there").arg(y.name);
    if (x.cellCount() != y.cellCount())
      return where + QStringLiteral(": %1 cells against %2").arg(x.cellCount()).arg(y.cellCount());
    for (int row = 0; row <= std::max(x.lastRow(), y.lastRow()); ++row) {
      const auto cx = x.rowCells(row), cy = y.rowCells(row);
      if (cx.size() != cy.size()) return where + QStringLiteral(", row %1: cells differ").arg(row + 1);
      for (size_t i = 0; i < cx.size(); ++i) {
        const qyv::xls::Cell &p = cx[i], &q = cy[i];
        const QString cell = where + QStringLiteral(", row %1, column %2").arg(row + 1).arg(p.col + 1);
        if (p.col != q.col || p.type != q.type) return cell + QStringLiteral(": the cells differ");
        if (p.type == qyv::xls::CellType::Text ? a.text(p) != b.text(q) : p.number != q.number)
          return cell + QStringLiteral(": %1 against %2")
                            .arg(a.cellValue(s, row, p.col).toString(), b.cellValue(s, row, q.col).toString());
        auto [it, fresh] = sameXf.try_emplace({p.xf, q.xf}, false);
        if (fresh) it->second = formatText(a, p.xf) == formatText(b, q.xf);
        if (!it->second) return cell + QStringLiteral(": format %1 against %2").arg(formatText(a, p.xf), formatText(b, q.xf));
      }
    }
    QList<qyv::xls::MergedRange> mx = x.merges, my = y.merges;
    const auto byPlace = [](const qyv::xls::MergedRange& m, const qyv::xls::MergedRange& n) {
      return std::tie(m.firstRow, m.firstCol, m.lastRow, m.lastCol) < std::tie(n.firstRow, n.firstCol, n.lastRow, n.lastCol);
    };
    std::sort(mx.begin(), mx.end(), byPlace);
    std::sort(my.begin(), my.end(), byPlace);
    if (mx != my) return where + QStringLiteral(": merged areas differ");
    if (x.horizontalPageBreaks != y.horizontalPageBreaks) return where + QStringLiteral(": page breaks differ");
  }
  return QString();
}

QString differenceOfFiles(const QString& a, const QString& b, long long* cells = nullptr) {
  qyv::xls::Workbook x, y;
  const qyv::xls::ReadResult rx = qyv::xls::readWorkbookFile(a, x), ry = qyv::xls::readWorkbookFile(b, y);
  if (!rx.ok()) return rx.message;
  if (!ry.ok()) return ry.message;
  if (cells) {
    *cells = 0;
    for (const qyv::xls::Sheet& sh : x.sheets) *cells += sh.cellCount();
  }
  return difference(x, y);
}

bool benchRead(const QString& self, const QString& file, const QString& work) {
  std::vector<double> oursWork, xlrdWork;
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
  std::printf("%s: %s, %.2f MB; cells read: ours %lld, xlrd %lld; medians of %d rounds\n", qPrintable(work),
              qPrintable(QFileInfo(file).fileName()), QFileInfo(file).size() / 1048576.0, oursCells, xlrdCells,
              bench::kRounds);
  if (oursCells != xlrdCells) {
    std::printf("  the readers read different numbers of cells\n");
    return false;
  }
  bench::Row(QStringLiteral("xls read %1, whole fresh process").arg(work), QStringLiteral("ours"), whole.ours,
             QStringLiteral("xlrd"), whole.peer);
  bench::Row(QStringLiteral("xls read %1, open + every value and format, in process").arg(work),
             QStringLiteral("ours"), bench::Median(oursWork), QStringLiteral("xlrd"), bench::Median(xlrdWork));
  return true;
}

bool benchWrite(const QString& self, const QString& dir, bool texts, const QString& work) {
  const QString oursFile = dir + QStringLiteral("/ours.xls"), xlwtFile = dir + QStringLiteral("/xlwt.xls");
  QStringList oursArgs{QStringLiteral("--write-once"), oursFile}, xlwtArgs{kScripts + QStringLiteral("make_bench.py"), xlwtFile};
  if (texts) {
    oursArgs << QStringLiteral("--texts");
    xlwtArgs << QStringLiteral("--texts");
  }
  bench::Medians m;
  const bool ok = bench::ByTurns(
      bench::kRounds, [&] { return bench::ProcessMs(self, oursArgs); }, [&] { return bench::ProcessMs(kPython, xlwtArgs); },
      m);
  if (!ok) return false;
  // the same workbook: every cell, format and merge of ours as xlwt's reads back
  long long cells = 0;
  const QString diff = differenceOfFiles(oursFile, xlwtFile, &cells);
  std::printf("%s written: ours %.2f MB, xlwt %.2f MB; read back: %s\n", qPrintable(work),
              QFileInfo(oursFile).size() / 1048576.0, QFileInfo(xlwtFile).size() / 1048576.0,
              diff.isEmpty() ? qPrintable(QStringLiteral("%1 cells alike in value, format and merge").arg(cells))
                             : qPrintable(diff));
  bench::Row(QStringLiteral("xls write %1, whole fresh process").arg(work), QStringLiteral("ours"), m.ours,
             QStringLiteral("xlwt"), m.peer);
  return diff.isEmpty();
}

// The workbook `from` saved again by LibreOffice as `to`; false when there
// is no LibreOffice or it fails.
bool officeCopy(const QString& from, const QString& to, const QString& dir) {
  QProcess p;
  const QString out = dir + QStringLiteral("/office");
  p.start(QStringLiteral("soffice"), {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                                      QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/profile"),
                                      QStringLiteral("--convert-to"), QStringLiteral("xls"), QStringLiteral("--outdir"),
                                      out, from});
  if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
  return QFile::rename(out + QLatin1Char('/') + QFileInfo(from).fileName(), to);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read-once") == 0) {
    const auto t0 = std::chrono::steady_clock::now();
    const long long n = readAll(QString::fromLocal8Bit(argv[2]));
    std::printf("%.6f %lld\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), n);
    return n < 0 ? 1 : 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--compare") == 0) {
    const QString diff = differenceOfFiles(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    std::printf("%s\n", diff.isEmpty() ? "alike" : qPrintable(diff));
    return diff.isEmpty() ? 0 : 1;
  }
  if (argc >= 3 && std::strcmp(argv[1], "--write-once") == 0)
    return writeAll(QString::fromLocal8Bit(argv[2]), argc == 4 && std::strcmp(argv[3], "--texts") == 0) ? 0 : 1;
  QCoreApplication app(argc, argv);
  const QString self = QCoreApplication::applicationFilePath();
  QTemporaryDir tmp;
  QList<QPair<QString, QString>> reads;  // file, what it is
  for (int i = 1; i < argc; ++i) reads.append({QString::fromLocal8Bit(argv[i]), QFileInfo(QString::fromLocal8Bit(argv[i])).fileName()});
  if (reads.isEmpty()) {
    const QString bench = tmp.path() + QStringLiteral("/bench.xls"), heavy = tmp.path() + QStringLiteral("/texts.xls"),
                  office = tmp.path() + QStringLiteral("/office.xls");
    std::printf("writing the workbooks to read with xlwt, and the text-heavy one again with LibreOffice ...\n");
    std::fflush(stdout);
    if (bench::ProcessMs(kPython, {kScripts + QStringLiteral("make_bench.py"), bench}) < 0 ||
        bench::ProcessMs(kPython, {kScripts + QStringLiteral("make_bench.py"), heavy, QStringLiteral("--texts")}) < 0)
      return 1;
    reads.append({bench, kBenchWork});
    reads.append({heavy, kTextsWork});
    if (officeCopy(heavy, office, tmp.path())) reads.append({office, kTextsWork + QStringLiteral(" saved by LibreOffice")});
    else std::printf("no LibreOffice (soffice): the LibreOffice-written workbook is left out\n");
  }
  bool ok = true;
  for (const auto& [file, work] : reads) ok = benchRead(self, file, work) && ok;
  ok = benchWrite(self, tmp.path(), false, kBenchWork) && ok;
  return benchWrite(self, tmp.path(), true, kTextsWork) && ok ? 0 : 1;
}
