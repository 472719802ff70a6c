#pragma once
// "Ввод (прием отчетов)": the reception desk of a superior body, a child
// window of the main window's work area listing, for the session's period,
// each institution of the session institution's subtree that has reports,
// one row each. From it the reports are created, opened in the entry window
// (and the list comes back when that closes), deleted, accepted or their
// acceptance withdrawn, the list filtered and searched, and the export and
// import windows started.
//
//   TfrmInputModeHigh* w = TfrmInputModeHigh::Open(mainWindow);
#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;
class TDataGrid;
class TfrmInputModeLow;

// What the window opens that other parts of the program provide; an empty
// entry leaves its button disabled.
struct TInputModeHighEntries {
  // The export window, the user choosing the institutions; modal.
  std::function<void(QWidget* Owner)> ExportWindow;
  // The import window (InitImportMode(SelfMode, LastOtch)); modal.
  std::function<void(QWidget* Owner, bool SelfMode, bool LastOtch)> ImportWindow;
};
TInputModeHighEntries& InputModeHighEntries();

class TfrmInputModeHigh : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmInputModeHigh(QWidget* parent = nullptr);
  ~TfrmInputModeHigh() override;

  // The window in the main window's work area (a top-level window without
  // one), shown.
  static TfrmInputModeHigh* Open(QWidget* Owner);

  void RefreshOrgList();
  // The code mask of the institutions the list reaches: the session
  // institution and everything below it.
  QString OrgCodeMask() const;

  void tlbtnInputModeHighAddClick();
  void tlbtnInputModeHighRemClick();
  void tlbtnInputModeHighModClick();
  void tlbtnInputModeHighAcceptClick();
  void tlbtnInputModeHighExportClick();
  void tlbtnInputModeHighImportClick();
  void tlbtnSearchClick();
  void miInputModeHighFilterAllClick();
  void miInputModeHighFilterOnlyNotAcceptedClick();
  void CloseWindow();

  QToolBar* tbInputModeHigh = nullptr;
  QToolButton *tlbtnInputModeHighAdd = nullptr, *tlbtnInputModeHighRem = nullptr, *tlbtnInputModeHighMod = nullptr,
              *tlbtnInputModeHighFilter = nullptr, *tlbtnInputModeHighAccept = nullptr,
              *tlbtnInputModeHighExport = nullptr, *tlbtnInputModeHighImport = nullptr, *tlbtnSearch = nullptr,
              *tlbtnInputModeHighClose = nullptr;
  QMenu* pmInputModeHighFilter = nullptr;
  QAction *miInputModeHighFilterAll = nullptr, *miInputModeHighFilterOnlyNotAccepted = nullptr;
  QLineEdit* edtSearch = nullptr;
  TDataGrid* dbgInputModeHigh = nullptr;
  QByteArray BookMarkMain;

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void FormShow();
  // The entry window for the institution, tracked in frmInputModeLow.
  void OpenEntry(qint64 OrgId);
  // The entry window opened from here has closed.
  void ReturnFromEntry(qint64 OrgId);
  // Re-reads the list keeping the rows.
  void RereadInPlace();
  void SetNotAcceptedFilter(bool on);
  void ChooseFilter(bool notAccepted);
  bool PasswordRechecked(const QString& Refusal);
  void HideImportBalloon();

  QPointer<TfrmInputModeLow> entry_;
  bool shown_ = false;
};

