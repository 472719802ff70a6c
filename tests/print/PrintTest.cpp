// Grid printing: the layout rules as tables, then a form read from a
// workbook printed through the print dialog to PDF and read back with
// pdftotext.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>

#include "ModalSteps.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "platform/DialogService.h"
#include "platform/grid/AdvGridExcelIO.h"
#include "platform/grid/GridPrint.h"
#include "reports/PrintDialogEx.h"

using qyv::TGridPage;

namespace qyv {
void PrintTo(const TGridPage& p, std::ostream* os) {
  *os << "rows " << p.FirstRow << "-" << p.LastRow << " cols " << p.FirstCol << "-" << p.LastCol;
}
void PrintTo(const TPrintBorders& b, std::ostream* os) {
  *os << "{" << b.Left << ", " << b.Top << ", " << b.Right << ", " << b.Bottom << "}";
}
}  // namespace qyv

namespace {

TEST(PrintLayout, PrintedSizesFollowScaleAndScreenDensity) {
  struct Case {
    int pixels, scale;
    double ppi;
    int width, height;
  };
  const Case cases[] = {
      {100, 100, 120, 216, 160}, {20, 100, 120, 43, 32}, {64, 100, 96, 173, 128},
      {64, 50, 96, 86, 64},      {0, 100, 96, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qyv::PrintedColWidth(c.pixels, c.scale, c.ppi), c.width) << c.pixels << " px at " << c.ppi;
    EXPECT_EQ(qyv::PrintedRowHeight(c.pixels, c.scale, c.ppi), c.height) << c.pixels << " px at " << c.ppi;
  }
}

TEST(PrintLayout, UnprintableBorders) {
  struct Case {
    QRectF printable;
    double mmPerPixel;
    qyv::TPrintBorders borders;
  };
  const QRectF paper(0, 0, 1000, 1400);
  const Case cases[] = {
      {paper, 0.1, {0, 0, 0, 0}},
      {QRectF(25, 40, 950, 1300), 0.1, {25, 40, 25, 60}},
      {QRectF(50, 50, 900, 1300), 25.4 / 300, {42, 42, 42, 42}},
      // a driver reporting more than the paper: right and bottom count 0
      {QRectF(30, 20, 1000, 1400), 0.1, {30, 20, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qyv::UnprintableBorders(paper, c.printable, c.mmPerPixel, c.mmPerPixel), c.borders) << c.printable.left() << "," << c.printable.top();
}

TEST(PrintLayout, PagesRunDownThenAcrossAndBreaksStartPages) {
  const QList<int> twelve(12, 100);
  struct Case {
    const char* what;
    QList<int> cols, rows, breaks;
    int height;
    QList<TGridPage> pages;
  };
  const Case cases[] = {
      {"fits", {600, 600, 600}, {100, 100, 100}, {}, 1000, {{0, 2, 0, 2}}},
      {"rows overflow", {600}, twelve, {}, 1000, {{0, 9, 0, 0}, {10, 11, 0, 0}}},
      {"page break", {600}, twelve, {3}, 1000, {{0, 2, 0, 0}, {3, 11, 0, 0}}},
      {"break on the first row", {600}, twelve, {0, 11}, 1000, {{0, 9, 0, 0}, {10, 10, 0, 0}, {11, 11, 0, 0}}},
      {"columns overflow",
       {800, 800, 800},
       twelve,
       {},
       1000,
       {{0, 9, 0, 1}, {10, 11, 0, 1}, {0, 9, 2, 2}, {10, 11, 2, 2}}},
      {"oversized column", {500, 2500, 500}, {100}, {}, 1000, {{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 2, 2}}},
      {"oversized row", {600}, {100, 1500, 100}, {}, 1000, {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}}},
      {"hidden rows take no room", {600}, {100, 0, 0, 100}, {}, 100, {{0, 2, 0, 0}, {3, 3, 0, 0}}},
      {"a break after hidden rows only", {0, 600}, {0, 100}, {1}, 1000, {{0, 1, 0, 1}}},
      {"empty grid", {}, {}, {}, 1000, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(qyv::PaginateGrid(c.cols, c.rows, c.breaks, 2000, c.height), c.pages) << c.what;
}

// ---------------------------------------------------------------------------
// The form printed through the dialog.

class GridPrintPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    qyv::TAdvGridExcelIO io;
    io.AdvStringGrid = &grid;
    ASSERT_TRUE(io.XLSImport(QStringLiteral(QYV_PRINT_FIXTURES "/form.xls"))) << io.GetLastError().toStdString();
    ASSERT_EQ(grid.PrintSettings.PageBreaks, QList<int>{25});
    dir = qyvtest::freshDir(QStringLiteral("print"));
  }

  // Prints through the dialog, answered by act (which presses a button).
  void print(const QString& pdf, const std::function<void(TPrintDialogEx*)>& act) {
    Printer().setOutputFileName(pdf);
    ModalSteps steps;
    steps.then("PrintDialogEx", [&](QWidget* w) { act(qobject_cast<TPrintDialogEx*>(w)); });
    PrintControlGrid(grid);
    EXPECT_EQ(steps.seen(), QStringList{"PrintDialogEx"});
  }

  static void press(QDialog* d, QDialogButtonBox::ButtonRole role) {
    for (QAbstractButton* b : d->findChild<QDialogButtonBox*>()->buttons())
      if (d->findChild<QDialogButtonBox*>()->buttonRole(b) == role) return b->click();
    ADD_FAILURE() << "no button of role " << role;
  }

  static void choosePageNumbering(TPrintDialogEx* d, int index) { d->FComboBox2->setCurrentIndex(index); }

  // The text of each page.
  static QStringList pages(const QString& pdf) {
    QByteArray out;
    EXPECT_EQ(qyvtest::runProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}, &out), 0);
    QStringList p = QString::fromUtf8(out).split(QLatin1Char('\f'));
    if (!p.isEmpty() && p.last().trimmed().isEmpty()) p.removeLast();
    return p;
  }

  // Left edge (points from the paper's edge) of the first word of the text.
  static double leftOf(const QString& pdf, const QString& word) {
    QByteArray out;
    EXPECT_EQ(qyvtest::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-l"),
                                                                QStringLiteral("1"), pdf, QStringLiteral("-")},
                                  &out),
              0);
    const QRegularExpression re(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*>") + QRegularExpression::escape(word) + "<");
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(out));
    EXPECT_TRUE(m.hasMatch()) << word.toStdString();
    return m.captured(1).toDouble();
  }

  qyv::TAdvStringGrid grid;
  QString dir;
  qyv::ScriptedDialogService dialogs;
};

TEST_F(GridPrintPdf, PageNumbersOfAllPagesAndTheTemplatesBreak) {
  const qyv::TPrintSettings before = grid.PrintSettings;
  const QString pdf = dir + "/all.pdf";
  print(pdf, [](TPrintDialogEx* d) {
    EXPECT_TRUE(d->FExtendedPanel->isVisible());
    EXPECT_EQ(d->FExtendedPanel->objectName(), "ExtendedPanel");
    EXPECT_EQ(d->FLabel1->text(), "Вид печати");
    EXPECT_EQ(d->FLabel2->text(), "Нумерация страниц");
    EXPECT_EQ(d->FComboBox1->currentText(), "Выбранная часть отчета");
    EXPECT_EQ(d->FComboBox1->count(), 1);
    ASSERT_EQ(d->FComboBox2->count(), 3);
    EXPECT_EQ(d->FComboBox2->itemText(1), "Стр. M");
    EXPECT_EQ(d->FComboBox2->currentText(), "отсутствует");
    // The page range stops at 99.
    QSpinBox* to = d->findChild<QSpinBox*>("to");
    to->setValue(150);
    EXPECT_EQ(to->value(), 99);
    choosePageNumbering(d, 2);
    press(d, QDialogButtonBox::AcceptRole);
  });
  const QStringList p = pages(pdf);
  ASSERT_EQ(p.size(), 3);
  EXPECT_TRUE(p[0].contains("Отчет о движении денежных средств"));
  EXPECT_TRUE(p[0].contains("Наименование показателя"));
  EXPECT_TRUE(p[0].contains("Стр. 1/3"));
  EXPECT_TRUE(p[0].contains("Показатель 23\n"));
  EXPECT_FALSE(p[0].contains("Показатель 24"));
  EXPECT_TRUE(p[1].contains("Стр. 2/3"));
  EXPECT_TRUE(p[1].contains("Показатель 24\n"));
  EXPECT_TRUE(p[1].contains("2400,00"));
  EXPECT_TRUE(p[2].contains("Стр. 3/3"));
  EXPECT_TRUE(p[2].contains("Показатель 150"));
  // The margins are the template's again; the page numbers stay set.
  EXPECT_EQ(grid.PrintSettings.LeftSize, before.LeftSize);
  EXPECT_EQ(grid.PrintSettings.HeaderSize, before.HeaderSize);
  EXPECT_EQ(grid.PrintSettings.RightSize, before.RightSize);
  EXPECT_EQ(grid.PrintSettings.FooterSize, before.FooterSize);
  EXPECT_EQ(grid.PrintSettings.PagePrefix, "Стр.");

  // The next dialog of the run starts on "Стр. M/N"; pages 2 to 3 only.
  const QString range = dir + "/range.pdf";
  print(range, [](TPrintDialogEx* d) {
    EXPECT_EQ(d->FComboBox2->currentText(), "Стр. M/N");
    d->findChild<QRadioButton*>("printRange")->setChecked(true);
    d->findChild<QSpinBox*>("from")->setValue(2);
    d->findChild<QSpinBox*>("to")->setValue(3);
    press(d, QDialogButtonBox::AcceptRole);
  });
  const QStringList r = pages(range);
  ASSERT_EQ(r.size(), 2);
  EXPECT_TRUE(r[0].contains("Стр. 2/3"));
  EXPECT_TRUE(r[1].contains("Стр. 3/3"));
}

TEST_F(GridPrintPdf, PageNumberWithoutCountCancelAndTheUnprintableBorder) {
  const QString plain = dir + "/plain.pdf";
  print(plain, [](TPrintDialogEx* d) {
    choosePageNumbering(d, 1);
    press(d, QDialogButtonBox::AcceptRole);
  });
  const QStringList p = pages(plain);
  ASSERT_EQ(p.size(), 3);
  EXPECT_TRUE(p[1].contains("Стр. 2\n"));
  EXPECT_FALSE(p[1].contains("Стр. 2/"));

  const QString cancelled = dir + "/cancelled.pdf";
  print(cancelled, [](TPrintDialogEx* d) { press(d, QDialogButtonBox::RejectRole); });
  EXPECT_FALSE(QFile::exists(cancelled));

  // The form stands where its margins put it on the paper, whatever border
  // the printer keeps.
  QList<double> lefts;
  for (double margin : {0.0, 12.0}) {
    Printer().setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
    const QString pdf = dir + QString("/margin%1.pdf").arg(margin);
    print(pdf, [](TPrintDialogEx* d) { press(d, QDialogButtonBox::AcceptRole); });
    lefts << leftOf(pdf, QStringLiteral("Наименование"));
  }
  EXPECT_NEAR(lefts[0], lefts[1], 0.5);
  const double marginPoints = grid.PrintSettings.LeftSize / 254.0 * 72.0;
  EXPECT_GT(lefts[0], marginPoints);
  EXPECT_LT(lefts[0], marginPoints + 3);
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

}  // namespace
