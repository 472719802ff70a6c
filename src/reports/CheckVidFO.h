#pragma once
// The chooser of the kind of support and report of one side of a grouped
// rule whose rows lie in several of them: each with the side's sum, and the
// jump to the entry window for the chosen one.
#include <QDialog>

class QToolBar;
class QToolButton;
class TCheckEntryWindow;
class TDataGrid;

class TfrmVidFO : public QDialog {
  Q_OBJECT
 public:
  TfrmVidFO(TCheckEntryWindow* Entry, QWidget* Owner);

  // Works out the side's values and lists them; False on an evaluation
  // error (the reason in gCheckController->GetLastError()).
  bool LoadVidFO(int NumGroup, bool Flag, const QString& Expr_L);

  QToolBar* ToolBar1;
  QToolButton* tlbtnOk;
  QToolButton* tlbtnCancel;
  QToolButton* ToolButton3;
  TDataGrid* dbgVidFo;

  QString Expr;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void tlbtnOkClick();

  TCheckEntryWindow* FEntry;
};
