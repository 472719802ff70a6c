#pragma once
// Printing of the report grids: the print dialog with the extra panel of
// the print kind and the page numbering, and the print of a grid with the
// dialog's choices.
//
// The entry and consolidation windows' "Печать":
//   PrintControlGrid(Control);
// The check results and other lists print their data grids through
// Printer() and TDataGridPrinter.
#include <QPrintDialog>
#include <QStringList>

#include "platform/grid/AdvStringGrid.h"

class QCheckBox;
class QComboBox;
class TReportControl;
class QLabel;
class QPrinter;

class TPrintDialogEx : public QPrintDialog {
  Q_OBJECT
 public:
  // The page numbering starts as the last dialog of the run left it.
  explicit TPrintDialogEx(QPrinter* Printer, QWidget* Parent = nullptr);
  // Keeps the page numbering for the next dialog.
  ~TPrintDialogEx() override;

  void SetComboBox1Item(const QStringList& Value) { FComboBox1Item = Value; }
  void SetComboBox2Item(const QStringList& Value) { FComboBox2Item = Value; }
  void ComboBox1Change(int Index) { FComboBox1Index = Index; }
  void ComboBox2Change(int Index) { FComboBox2Index = Index; }
  void CheckBoxColorChange(bool Checked) { FPrintColored = Checked; }

  // Prints the grid on the dialog's printer: its margins less the printer's
  // unprintable border (for the print only), the page numbers and the
  // colours chosen, the page range when one was chosen. False when printing
  // could not start (the message has been shown).
  bool PrintReportGrid(qyv::TAdvStringGrid& Grid);

  QWidget* FExtendedPanel;
  QLabel* FLabel1;
  QComboBox* FComboBox1;
  bool FComboBox1Visible = true;
  bool FComboBox1Enabled = true;
  QStringList FComboBox1Item;
  int FComboBox1Index = 0;
  QLabel* FLabel2;
  QComboBox* FComboBox2;
  bool FComboBox2Visible = true;
  bool FComboBox2Enabled = true;
  QStringList FComboBox2Item;
  int FComboBox2Index = 0;
  // "Печать с цветом": the screen's colours of computed and checked cells
  // are printed too; off at the start of a run, then as the last dialog left it.
  QCheckBox* FCheckBoxColor;
  bool FPrintColored = false;

 protected:
  // The combos get their items, flags and chosen indexes.
  void showEvent(QShowEvent* Event) override;

 private:
  void PlacePanel();
};

// The program's printer: each print dialog starts on the printer, file and
// settings chosen last.
QPrinter& Printer();

// The screen's pixels per inch, by which grid sizes print.
double ScreenPixelsPerInch();

// The print command of the report windows: the dialog (pages 1 to 99),
// then, for the print kind "Выбранная часть отчета", the grid. The printer
// starts in the grid's orientation and on its paper.
void PrintControlGrid(qyv::TAdvStringGrid& Grid);
// The same for the grid of the entry or consolidation controller.
void PrintControlGrid(TReportControl& Control);
