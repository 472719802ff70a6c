/*
 * Helpers for print tests that send a print command through the print dialog into a PDF file and
 * then inspect that file with the external pdftotext, pdftoppm and pdfinfo tools. run executes
 * each tool and fails the test on a nonzero exit status. render rasterizes a page, and wordBoxes
 * turns the text boxes into pixel rectangles at the same resolution. pageWithoutText paints those
 * rectangles in the mask color, and differingShare then compares only the non-text drawing of two
 * such images.
 */
#include "PrintCheck.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

#include "ModalSteps.h"
#include "TestSupport.h"
#include "reports/PrintDialogEx.h"

namespace printtest {

namespace {

// A failing tool only records a failure with its output; the output is still returned and the test
// goes on.
QString run(const QString& program, const QStringList& args) {
  QByteArray out;
  EXPECT_EQ(qyvtest::runProgram(program, args, &out), 0) << program.toStdString() << ": " << out.toStdString();
  return QString::fromUtf8(out);
}

// The page rendered by pdftoppm into a file beside the PDF file.
QImage render(const QString& pdf, int page, int dpi, bool gray) {
  // Page number and a c/g suffix go into the file prefix, so color and gray renders of the same
  // page do not overwrite each other.
  const QString prefix = pdf + QStringLiteral(".page%1%2").arg(page).arg(gray ? "g" : "c");
  QStringList args{QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
                   QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"), QStringLiteral("-png")};
  // With -singlefile, pdftoppm writes prefix.png with no page number appended, which is the file
  // read next.
  if (gray) args << QStringLiteral("-gray");
  run(QStringLiteral("pdftoppm"), args << pdf << prefix);
  QImage image(prefix + QStringLiteral(".png"));
  EXPECT_FALSE(image.isNull()) << prefix.toStdString();
  return image.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
}

// Text areas are filled with pure red on an image rendered in gray and converted to RGB. A
// rendered pixel therefore always has equal channels and never equals this color.
const QColor kMask(255, 0, 0);

// The boxes of the page's words in pixels at that resolution, a pixel larger.
QList<QRect> wordBoxes(const QString& pdf, int page, int dpi) {
  const QString xhtml = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                                          QStringLiteral("-l"), QString::number(page), pdf,
                                                          QStringLiteral("-")});
  static const QRegularExpression re(
      QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\""));
  // pdftotext reports coordinates in points at 72 per inch: at 144 dpi, k is 2 and xMin 36 becomes
  // pixel 72.
  const double k = dpi / 72.0;
  QList<QRect> boxes;
  for (auto it = re.globalMatch(xhtml); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QPointF a(m.captured(1).toDouble() * k, m.captured(2).toDouble() * k);
    const QPointF z(m.captured(3).toDouble() * k, m.captured(4).toDouble() * k);
    // Grown by one pixel on each side, so the word's edge pixels fall inside the box too.
    boxes.append(QRectF(a, z).toAlignedRect().adjusted(-1, -1, 1, 1));
  }
  return boxes;
}

}  // namespace

// The output file is set before the command runs. act runs while the dialog is modal, and the
// dialog must be the only modal window seen.
void printThroughDialog(const QString& pdf, const std::function<void()>& command,
                        const std::function<void(TPrintDialogEx*)>& act) {
  Printer().setOutputFileName(pdf);
  ModalSteps steps;
  steps.then("PrintDialogEx", [&](QWidget* w) { act(qobject_cast<TPrintDialogEx*>(w)); });
  command();
  EXPECT_EQ(steps.seen(), QStringList{"PrintDialogEx"});
}

void press(QDialog* d, QDialogButtonBox::ButtonRole role) {
  auto* box = d->findChild<QDialogButtonBox*>();
  for (QAbstractButton* b : box->buttons())
    if (box->buttonRole(b) == role) return b->click();
  ADD_FAILURE() << "no button of role " << role;
}

QStringList pageTexts(const QString& pdf) {
  QStringList p = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).split(QLatin1Char('\f'));
  // Pages are separated by form feeds. The piece after the last one is dropped when blank, so the
  // count matches the pages.
  if (!p.isEmpty() && p.last().trimmed().isEmpty()) p.removeLast();
  return p;
}

QStringList words(const QString& pdf) {
  return run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
      .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QList<QSizeF> pageSizes(const QString& pdf) {
  // -f 1 with a high -l makes pdfinfo print one size line per page; the sizes are in points.
  const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                       QStringLiteral("9999"), pdf});
  QList<QSizeF> sizes;
  static const QRegularExpression re(QStringLiteral("Page +\\d+ size: +([0-9.]+) x ([0-9.]+) pts"));
  for (auto it = re.globalMatch(info); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    sizes.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
  }
  return sizes;
}

QImage pageWithoutText(const QString& pdf, int page, int dpi) {
  QImage image = render(pdf, page, dpi, true).convertToFormat(QImage::Format_RGB32);
  QPainter p(&image);
  for (const QRect& r : wordBoxes(pdf, page, dpi)) p.fillRect(r, kMask);
  return image;
}

double differingShare(const QImage& reference, const QImage& page) {
  // Images of different sizes count as entirely different, giving 1.
  if (reference.size() != page.size()) return 1;
  const QImage a = reference.convertToFormat(QImage::Format_RGB32), b = page.convertToFormat(QImage::Format_RGB32);
  const QRgb mask = kMask.rgb();
  qint64 differing = 0;
  for (int y = 0; y < b.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < b.width(); ++x)
      if (ra[x] != mask && rb[x] != mask && std::abs(qGray(ra[x]) - qGray(rb[x])) > 64) ++differing;
  }
  return double(differing) / (double(b.width()) * b.height());
}

int pixelsOfColor(const QString& pdf, int page, int dpi, QColor color) {
  const QImage image = render(pdf, page, dpi, false);
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // A pixel counts when each channel lies within 23 of the color's.
      if (std::abs(c.red() - color.red()) < 24 && std::abs(c.green() - color.green()) < 24 &&
          std::abs(c.blue() - color.blue()) < 24)
        ++n;
    }
  return n;
}

}  // namespace printtest
