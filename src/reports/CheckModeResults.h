#pragma once
// The list of the check results of the report set and period that are not
// a success (non-modal, over the entry window): the filter by kind and by
// period, a repeated run, the printout, and the jump to the entry window
// that shows the report, sheet and cells of the current rule's side.
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/Variant.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TCheckEntryWindow;
class TDataGrid;
class TDataGridPrinter;
namespace qyv::fb {
class Dataset;
}

// "Контроль успешно выполнен!\rОшибок и предупреждений не обнаружено."
extern const QString kCheckSuccessText;

// The results of a check browse by kind: RESTYPE 1, 2 and -1 (not checked).
struct TCheckCounts {
  int Errors = 0, Warnings = 0, NotChecked = 0;
};
TCheckCounts CountCheckResults(qyv::fb::Dataset& DataSet);

// A sum of the check windows: "%.2n" with the session's thousands
// separators, else "%.2f"; empty for no value.
QString CheckSumText(const qyv::Variant& Value);

// The entry controller's sheet whose kind-of-support code (the sheet name's
// first ";" field) is Text, shown in the entry window's combo; a template of
// one sheet for all kinds takes its first; no match changes nothing.
void SelectCheckSheet(TCheckEntryWindow& Entry, const QString& Text);

class TfrmCheckModeResults : public QWidget {
  Q_OBJECT
 public:
  // Owned by the entry window; frees itself when closed.
  explicit TfrmCheckModeResults(TCheckEntryWindow* Entry);

  // Display formats, the results read again, placement, the filter and the
  // row of the last jump; the entry window calls it to show the window again.
  void FormShow();
  // Reads the results again; True when none is an error or a warning.
  bool RefreshResults();
  void AlignToMainForm();

  QToolBar* tbCheckModeResults;
  QToolButton* tlbtnCheckModeResultsRepeat;
  QToolButton* tlbtnCheckModeResultsToInput;
  QToolButton* tlbtnCheckModeResultsPrint;
  QToolButton* tlbtnCheckResultsFilter;
  QToolButton* tlbtnCheckModeResultsClose;
  QMenu* pmCheckModeResultsFilter;
  QAction* miCheckModeResultsFilterAllTypes;
  QAction* miCheckModeResultsFilterErrors;
  QAction* miCheckModeResultsFilterWarns;
  QAction* miCheckModeResultsFilterAllYears;
  QAction* miCheckModeResultsFilterCurYear;
  QAction* miCheckModeResultsFilterBeginYear;
  QAction* miCheckModeResultsFilterPrevYear;
  TDataGrid* dbgCheckModeResults;
  QLabel* dbtCheckModeResultsInformation;
  TDataGrid* dbgCheckPrint;
  TDataGridPrinter* pdbgCheckPrint;

  qint64 nSaved = 0;  // ID of the row of the last jump; 0: none

 protected:
  void showEvent(QShowEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void miCheckModeResultsFilterAllTypesClick();
  void tlbtnCheckModeResultsRepeatClick();
  void tlbtnCheckModeResultsToInputClick();
  void tlbtnCheckModeResultsPrintClick();
  void dbgCheckModeResultsDblClick();
  // The filter of the menu installed on the dataset; none: filtering off.
  void ApplyFilter();
  void ShowInformation();
  qyv::fb::Dataset* DataSet() const;

  TCheckEntryWindow* FEntry;
  bool FInformationBound = true;
};

// The open results window; null when none.
extern QPointer<TfrmCheckModeResults> frmCheckModeResults;
