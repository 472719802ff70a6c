/*
 * Extends the Qt print dialog with a panel for the print kind, the page numbering and colour
 * printing, and prints a report grid with those choices. The change slots copy each choice into
 * the FComboBox*Index and FPrintColored fields, and those fields are what printing reads, not the
 * widgets. Numbering and colour start from two file-scope values and the destructor writes them
 * back, so each dialog of the run opens as the last one left them. PrintControlGrid drives the
 * whole sequence: it sets the shared printer from the grid, runs the dialog, and prints when the
 * first print kind is chosen.
 */
#include "reports/PrintDialogEx.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPrinter>
#include <QScreen>

#include "core/Utils.h"
#include "platform/grid/GridPrint.h"
#include "reports/ReportControl.h"

namespace {

// The page numbering and the colour choice of the last dialog, for the
// program's run.
int gPageNumbering = 0;
bool gPrintColored = false;

}  // namespace

TPrintDialogEx::TPrintDialogEx(QPrinter* Printer, QWidget* Parent) : QPrintDialog(Printer, Parent) {
  setObjectName(QStringLiteral("PrintDialogEx"));
  FExtendedPanel = new QWidget(this);
  FExtendedPanel->setObjectName(QStringLiteral("ExtendedPanel"));
  // The panel's controls at their places inside a border of 6.
  constexpr int b = 6;
  // The designed area of 215 by 83 plus the border on each side gives 227 by 95.
  FExtendedPanel->setMinimumSize(215 + 2 * b, 83 + 2 * b);
  FLabel1 = new QLabel(QStringLiteral("Вид печати"), FExtendedPanel);
  FLabel1->setObjectName(QStringLiteral("Label1"));
  FLabel1->setGeometry(b + 2, b + 11, 64, 23);
  FComboBox1 = new QComboBox(FExtendedPanel);
  FComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  FComboBox1->setGeometry(b + 65, b + 7, 150, 28);
  FLabel2 = new QLabel(QStringLiteral("Нумерация страниц"), FExtendedPanel);
  FLabel2->setObjectName(QStringLiteral("Label2"));
  FLabel2->setGeometry(b + 2, b + 34, 104, 23);
  FComboBox2 = new QComboBox(FExtendedPanel);
  FComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  FComboBox2->setGeometry(b + 105, b + 30, 110, 28);
  FCheckBoxColor = new QCheckBox(QStringLiteral("Печать с цветом"), FExtendedPanel);
  FCheckBoxColor->setObjectName(QStringLiteral("CheckBoxColor"));
  FCheckBoxColor->setGeometry(b + 2, b + 60, 213, 23);
  FComboBox1Item = {QStringLiteral("Выбранная часть отчета")};
  FComboBox2Item = {QStringLiteral("отсутствует"), QStringLiteral("Стр. M"), QStringLiteral("Стр. M/N")};
  // The combo itself is filled only in showEvent, from this index and the item list.
  FComboBox2Index = gPageNumbering;
  FPrintColored = gPrintColored;
  // Below the printer's group, above the options and the buttons.
  if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->insertWidget(1, FExtendedPanel);
  else setOptionTabs({FExtendedPanel});
}

TPrintDialogEx::~TPrintDialogEx() {
  // Written back whether the dialog was accepted or not, so a changed numbering carries over
  // either way.
  gPageNumbering = FComboBox2Index;
  gPrintColored = FPrintColored;
}

void TPrintDialogEx::showEvent(QShowEvent* Event) {
  const auto fill = [](QComboBox* combo, const QStringList& items, bool enabled, bool visible, int index) {
    // Without the block, clear() and addItems would fire the change slots and overwrite the stored
    // index with -1 or 0.
    combo->blockSignals(true);
    combo->clear();
    combo->addItems(items);
    combo->setEnabled(enabled);
    combo->setVisible(visible);
    // A stored index outside the item list shows item 0, but the stored index itself is left
    // unchanged.
    combo->setCurrentIndex(index >= 0 && index < items.size() ? index : 0);
    combo->blockSignals(false);
  };
  fill(FComboBox1, FComboBox1Item, FComboBox1Enabled, FComboBox1Visible, FComboBox1Index);
  fill(FComboBox2, FComboBox2Item, FComboBox2Enabled, FComboBox2Visible, FComboBox2Index);
  // showEvent runs on every show, and UniqueConnection keeps these slots from being connected
  // twice.
  connect(FComboBox1, &QComboBox::currentIndexChanged, this, &TPrintDialogEx::ComboBox1Change, Qt::UniqueConnection);
  connect(FComboBox2, &QComboBox::currentIndexChanged, this, &TPrintDialogEx::ComboBox2Change, Qt::UniqueConnection);
  {
    // Blocks the toggled signal while the saved value is set, for the same reason as the combos.
    const QSignalBlocker block(FCheckBoxColor);
    FCheckBoxColor->setChecked(FPrintColored);
  }
  connect(FCheckBoxColor, &QCheckBox::toggled, this, &TPrintDialogEx::CheckBoxColorChange, Qt::UniqueConnection);
  PlacePanel();
  QPrintDialog::showEvent(Event);
}

void TPrintDialogEx::PlacePanel() {
  // The designed places, widened and heightened where a text would not fit
  // at the panel's font; both boxes keep one right edge.
  constexpr int b = 6;
  const QFontMetrics fm(FExtendedPanel->font());
  const int label1 = qMax(64, fm.horizontalAdvance(FLabel1->text()) + 4);
  const int label2 = qMax(104, fm.horizontalAdvance(FLabel2->text()) + 4);
  const int combo1 = qMax(150, FComboBox1->sizeHint().width());
  const int combo2 = qMax(110, FComboBox2->sizeHint().width());
  // With the designed sizes, 1 + 64 + 150 and 1 + 104 + 110 both give 215, so right is 221 and the
  // boxes start at x 71 and 111, as the constructor placed them.
  const int right = b + qMax(1 + label1 + combo1, 1 + label2 + combo2);
  const int height = qMax(28, qMax(FComboBox1->sizeHint().height(), FComboBox2->sizeHint().height()));
  const int labelHeight = qMax(23, fm.height());
  // the labels a little below their boxes' tops, as designed
  const int labelDrop = 4 + (height - 28) / 2;
  const int top2 = b + 30 + (height - 28);
  FLabel1->setGeometry(b + 2, b + 7 + labelDrop, label1, labelHeight);
  FComboBox1->setGeometry(right - combo1, b + 7, combo1, height);
  FLabel2->setGeometry(b + 2, top2 + labelDrop, label2, labelHeight);
  FComboBox2->setGeometry(right - combo2, top2, combo2, height);
  const QSize check = FCheckBoxColor->sizeHint().expandedTo(QSize(213, 23));
  // At the designed height this is 36 + 28 + 2 = 66, where the constructor put the check box.
  const int top3 = top2 + height + 2;
  FCheckBoxColor->setGeometry(b + 2, top3, check.width(), check.height());
  // At the designed sizes each term is 227 wide and 95 high, so the panel only grows when a text
  // needs more room.
  FExtendedPanel->setMinimumSize(qMax(qMax(215 + 2 * b, right + b), b + 2 + check.width() + b),
                                 qMax(83 + 2 * b, top3 + check.height() + b));
}

bool TPrintDialogEx::PrintReportGrid(qyv::TAdvStringGrid& Grid) {
  QPrinter& printer = *this->printer();
  qyv::TPrintSettings& s = Grid.PrintSettings;
  // Only the four margins are restored from this copy after printing; the numbering, colour and
  // centering set below stay on the grid's settings.
  const qyv::TPrintSettings kept = s;
  const qyv::TPrintBorders border = qyv::UnprintableBorders(printer);
  // Each margin is reduced by the printer's unprintable border on its side.
  s.HeaderSize -= border.Top;
  s.FooterSize -= border.Bottom;
  s.LeftSize -= border.Left;
  s.RightSize -= border.Right;
  s.Centered = false;
  using Pos = qyv::TPrintSettings::TPageNumberPosition;
  // Index 1 prints "Стр." and the page number at the top right; index 2 also adds the "/"
  // separator; any other index prints no numbers.
  switch (FComboBox2Index) {
    case 1: s.PagePrefix = QStringLiteral("Стр."), s.PageNumbers = Pos::TopRight, s.PageNumSep.clear(); break;
    case 2: s.PagePrefix = QStringLiteral("Стр."), s.PageNumbers = Pos::TopRight, s.PageNumSep = QStringLiteral("/"); break;
    default: s.PagePrefix.clear(), s.PageNumbers = Pos::None, s.PageNumSep.clear(); break;
  }
  s.Colored = FPrintColored;
  // Pages from and to are passed only when the user chose a page range; otherwise both are 0.
  const bool range = printer.printRange() == QPrinter::PageRange;
  const bool ok = qyv::PrintGrid(Grid, printer, ScreenPixelsPerInch(), range ? printer.fromPage() : 0,
                                 range ? printer.toPage() : 0);
  s.HeaderSize = kept.HeaderSize;
  s.FooterSize = kept.FooterSize;
  s.LeftSize = kept.LeftSize;
  s.RightSize = kept.RightSize;
  if (!ok) TUtils::ErrorDialog(QStringLiteral("Не удалось начать печать."), QStringLiteral("Ошибка"));
  return ok;
}

QPrinter& Printer() {
  // Created once and never deleted, so the printer and its settings last for the whole run.
  static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
  return *printer;
}

double ScreenPixelsPerInch() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Falls back to 96 when there is no primary screen.
  return screen ? screen->logicalDotsPerInch() : 96.0;
}

void PrintControlGrid(qyv::TAdvStringGrid& Grid) {
  QPrinter& printer = Printer();
  // A paper the grid's setting does not map to leaves the printer's current paper as it is.
  if (const QPageSize paper = qyv::PaperSizeOf(Grid.PrintSettings.PaperSize); paper.isValid()) printer.setPageSize(paper);
  printer.setPageOrientation(Grid.PrintSettings.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  TPrintDialogEx dialog(&printer);
  dialog.setMinMax(1, 99);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange);
  // Nothing prints when the dialog is cancelled or when a print kind other than index 0 is chosen.
  if (dialog.exec() == QDialog::Accepted && dialog.FComboBox1Index == 0) dialog.PrintReportGrid(Grid);
}

void PrintControlGrid(TReportControl& Control) { PrintControlGrid(*Control.FGrid); }
