#pragma once
// What the check windows ask of the entry window when they show it the
// report, sheet and cells of a rule. The entry window implements it and
// hands itself to TCheckControl::ShowCheckResults.
class QString;
class QWidget;
class TInputControl;

class TCheckEntryWindow {
 public:
  virtual ~TCheckEntryWindow() = default;
  // The window itself: owner of the results window, takes the focus.
  virtual QWidget* EntryWidget() = 0;
  // Its controller (gInputController).
  virtual TInputControl* EntryController() = 0;
  // "Обновить": the open report read again; False when the user kept the
  // unsaved report (nothing was reloaded).
  virtual bool UpdateReport() = 0;
  // Opens the report of that name in the report list; no such item: nothing.
  virtual void KSDownload(const QString& Name, bool FlagKsRed) = 0;
  // The report list's item selected and its click handled.
  virtual void ReportSelectorClick(int Index) = 0;
  // The kind-of-support combo shows that sheet index.
  virtual void SetFinIndex(int Index) = 0;
  // The sheet tab change handled (the controller's FSheetIndex opened).
  virtual void SheetSelectorChange() = 0;
  // The cells of a check expression coloured, the cursor on the first.
  virtual void ShowCellKS(const QString& Expr) = 0;
  // The report grid takes the focus.
  virtual void FocusReportEditor() = 0;
};
