#pragma once
// "Ввод (подготовка отчетов)": one institution's report forms for the
// session's period, in a child window of the main window's work area: the
// report list, the selectors of institution type, kind of support and
// account, the report grid edited in place and the toolbar with the menu
// "Разное". The entry controller (gInputController) and the check engine
// (gCheckController) live exactly as long as the window.
//
//   TfrmInputModeLow* w = TfrmInputModeLow::Open(owner, -1);  // own institution
//   if (w) w->KSDownload(reportName, false);                  // as the check windows do
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "core/FieldAttrib.h"
#include "core/base/Aliased.h"
#include "platform/grid/AdvGridExcelIO.h"
#include "platform/grid/AdvStringGrid.h"
#include "reports/CheckControl.h"
#include "reports/CheckEntryWindow.h"
#include "reports/FieldEntity.h"
#include "reports/InputControl.h"
#include "reports/KRDocDialog.h"
#include "reports/MemoEdit.h"

namespace qyv::fb {
class Dataset;
}

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QToolBar;
class QToolButton;
class TInputControl;
class TfrmInputModeLow;
namespace qyv {
class TAdvStringGridEditView;
struct TCellEditor;
}

// What the window opens that other parts of the program provide. An empty
// entry leaves its command disabled (export) or does nothing.
struct TInputModeLowEntries {
  // "Экспорт": the export window for the institution, shown modally with the
  // main window as owner.
  std::function<void(QWidget* Owner, qint64 OrganizationId)> ExportWindow;
  // A window opened from the report list has closed: the list refreshed and
  // placed on the institution.
  std::function<void(qint64 OrganizationId)> ReturnToReportList;
  // A window pointed at a consolidation breakdown is freed: the
  // consolidation recomputed, the breakdown window restored.
  std::function<void()> AfterSvod;
};
TInputModeLowEntries& InputModeLowEntries();

class TfrmInputModeLow : public QWidget, public TCheckEntryWindow {
  Q_OBJECT
 public:
  explicit TfrmInputModeLow(QWidget* parent = nullptr);
  ~TfrmInputModeLow() override;

  // The window in the main window's work area (a top-level window without
  // one), shown, its controller started for the institution (-1: the
  // session's own). nullptr when the first report cannot be opened: the
  // window has closed then.
  static TfrmInputModeLow* Open(QWidget* Owner, qint64 OrgId);

  // Loads the report list and opens the remembered report; false (and the
  // window closes) when it cannot be opened.
  bool StartInputController(qint64 OrgId);
  // The type selector for the institution's type and the report's sub-type.
  void FillOrgTypes(int OrgTypeOfInstitution, int ReportSubType);
  // Commands by the open report; WithPanel: the selector panel too.
  void UpdateMenuItems(bool WithPanel);

  // Operations of the check and breakdown windows.
  QWidget* EntryWidget() override { return this; }
  TInputControl* EntryController() override;
  // "Обновить" for the check windows: a changed report is saved first
  // ("Сохранить отчет и продолжить?"); Cancel keeps it and reloads nothing.
  bool UpdateReport() override;
  void KSDownload(const QString& edOtch, bool FlagKsRed) override;
  void ReportSelectorClick(int Index) override;
  void SetFinIndex(int Index) override;
  // The sheet change with the controller's institution type shown first, so
  // that a type the check windows set is the one applied.
  void SheetSelectorChange() override;
  void ShowCellKS(const QString& Name) override;
  void FocusReportEditor() override;
  QString ExecuteExpression(const QString& Expression);
  void SettingsSvod(qint64 ReportIndex, qint64 IndexFin, const QString& IndexOrg);
  void ShowCellSvod(int ACol, int ARow, const TFieldMR& FieldMR, const TFieldAttribEnumArray& GroupByCols);

  // Selectors.
  void lbInputModeLowReportSelectorClick();
  void cbFinChange();
  void cbOrgTypeChange();
  void cbAccountChange();
  void tcInputModeLowSheetSelectorChange();

  // Toolbar and "Разное".
  void tlbtnInputModeLowStrAddClick();
  void tlbtnInputModeLowStrRemClick();
  void tlbtnInputModeLowPrintClick();
  void tlbtnInputModeLowSaveClick();
  void tlbtnInputModeLowUpdateClick();
  void tlbtnInputModeLowControlClick();
  void tlbtnInputModeLowExportClick();
  void tlbtnInputModeLowCloseClick() { CloseWindow(); }
  // Closes the window with its frame in the work area.
  void CloseWindow();
  void pmiFill769g1214Click();
  void pmiCopyPrevClick();
  void pmiCopy737Click();
  void pmiCopy127Click();
  void pmiCopy730from830Click();
  void pmiCopy130from230Click();
  void pmiCopy773from730Click();
  void pmiCopy173from130Click();
  void pmiCopy387Click();
  void pmiClearClick();
  void pmiExportXLSClick();

  // The ellipsis button of a catalog, document or text cell: the picker of
  // the cell (InputModeLowPickers.cpp); S is the cell's text, changed by a
  // choice, Cancel leaves it.
  void asgInputModeLowReportEditorEllipsClick(int ACol, int ARow, QString& S);
  // The three-pane account picker: its KOSGU pane shows the codes of the
  // chosen combination's synthetic account (FLastCode).
  void Selection3DataChange();
  void KosguFilterRecord(qyv::fb::Dataset& DataSet, bool& Accept);
  QString FLastCode;

  // The input cell at (ACol, ARow) of the open report; Col -1 when none.
  TField InputField(int ACol, int ARow) const;

  qint64 OrgId = -1;
  int FLastIndex = -1;
  bool FInRowChanging = false;
  bool FlagRed = false;
  bool FlagSvod = false;
  bool FEnterPushed = false;
  QString FEditStartText;  // the cell's text when its editor opened
  QStringList My_Array;  // the operands of the last ExecuteExpression

  QToolBar* tbInputModeLow = nullptr;
  QToolButton* tlbtnInputModeLowStrAdd = nullptr;
  QToolButton* tlbtnInputModeLowStrRem = nullptr;
  QToolButton* tlbtnInputModeLowPrint = nullptr;
  QToolButton* tlbtnInputModeLowSave = nullptr;
  QToolButton* tlbtnInputModeLowUpdate = nullptr;
  QToolButton* tlbtnInputModeLowControl = nullptr;
  QToolButton* tlbtnInputModeLowExport = nullptr;
  QToolButton* tlbtnInputModeLowOther = nullptr;
  QToolButton* tlbtnInputModeLowClose = nullptr;
  QAction* tlbtnInputModeLowSeparator1 = nullptr;
  QMenu* pmOther = nullptr;
  QAction *pmiFill769g1214 = nullptr, *pmiCopyPrev = nullptr, *pmiCopy737 = nullptr, *pmiCopy127 = nullptr,
          *pmiCopy730from830 = nullptr, *pmiCopy130from230 = nullptr, *pmiCopy773from730 = nullptr,
          *pmiCopy173from130 = nullptr, *pmiCopy387 = nullptr, *pmiClear = nullptr, *pmiExportXLS = nullptr;
  QListWidget* lbInputModeLowReportSelector = nullptr;
  QWidget* pnlReportParams = nullptr;
  QLabel *lblOrgType = nullptr, *lblFin = nullptr, *lblAccount = nullptr;
  QComboBox *cbOrgType = nullptr, *cbFin = nullptr, *cbAccount = nullptr;
  QLabel* lblInputModeLowGridError = nullptr;
  qyv::TAdvStringGrid FGrid;    // the report grid's cells
  qyv::TAdvStringGrid asgShadow;
  qyv::TAdvStringGridEditView* asgInputModeLowReportEditor = nullptr;
  qyv::TAdvGridExcelIO ageioInputModeLow;

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void FormCreate();
  // A report opens at the grid's left edge, its indicator names in view,
  // wherever its first cell to type in lies.
  void ShowLeftEdge();
  // Shown or hidden by the rule of the start: the panel, its labels and selectors.
  void ShowPanel();
  void FillFin();
  // The remembered or the controller's type and kind chosen in the selectors.
  void SelectOrgType(int t);
  // The report of the list opened: the selectors, the commands and the grid.
  void ShowOpenedReport();
  void ShowNoReport();
  // Runs Work between the busy and the normal caption.
  void Busy(const std::function<void()>& Work);
  // "Сохранить отчет?" when the report has changed: OK saves. Whatever is
  // answered, the caller goes on.
  void AskSave();
  // Before a command: "Сохранить отчет и продолжить?" when the report has
  // changed; false when the command is not to go on.
  bool SaveFirst();
  // Editable: not accepted, one institution type and one kind of support.
  bool Editable() const;
  // The copy commands' choice of a stored header; false when none was chosen.
  bool ChooseHeader(const QList<qint64>& Reports, const QString& Where, bool WithFin, bool WithCurrentCondition,
                    qint64& HeadId, QDate* Period = nullptr);
  void CopyFromChosen(const QList<qint64>& Reports, const QString& Comparison, bool Balance);
  void MarkControlCell(int ACol, int ARow);

  // Grid events.
  void SelectCell(int ACol, int ARow);
  bool CanEditCell(int ACol, int ARow) const;
  void GetEditorType(int ACol, int ARow, qyv::TCellEditor& Editor);
  void EditCellDone(int ACol, int ARow);
  // An edit whose text cannot be taken (a catalog code its catalog does not
  // hold): the reason under "Ошибка"; the cell shows what it held before.
  void refuseEdit(const QString& Reason);
  void ClipboardBeforePasteCell(int ACol, int ARow, QString& Value, bool& Allow);
  void RowChanging(int OldRow, int NewRow, bool& Allow);
  void KeyDown(int Key, Qt::KeyboardModifiers Shift, bool& Handled);

  bool started_ = false;
  // What the window runs, for as long as it is open; the globals name them.
  TAliased<TInputControl> input_{gInputController};
  TAliased<TCheckControl> check_{gCheckController};
  TAliased<TfrmKRDocDialog> krDocDialog_{frmKRDocDialog};
  TAliased<TfrmMemoEdit> memoEdit_{frmMemoEdit};
};

extern QPointer<TfrmInputModeLow> frmInputModeLow;
