#pragma once
// What the main window's commands open or run that other parts of the
// program provide: one entry per command, all in this one place. The main
// window shows a command whose entry is empty, but disabled.
// InstallMainEntries (MainEntries.cpp) sets the entries of the parts that
// exist; a part that arrives adds its lines there.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

// How the catalog window is prepared for one catalog of the catalog menu:
// InitCat (table, caption, code length), then the options, then modal.
struct TCatalogOpening {
  QString item;  // the menu item
  QString table;
  QString caption;
  int codeLength = 0;
  bool shortNames = false;  // UseShortNames
  QStringList types;        // UseTypes (types, typesTitle) when not empty
  QString typesTitle;
  int rowHeight = 0;        // the grid's row height; 0 leaves the default
  int codeColumnWidth = 0;  // width of the code column; 0 leaves it
};

// One import of form 0503127 from the outside program's workbook.
struct TExternalImportArgs {
  QString fileName;
  QDate period;
  qint64 finId = 0;
  bool allOrg = false;
  qint64 orgId = 0;
};

struct TMainEntries {
  // Report processing. The entry windows are created owned by owner: the
  // one of report preparation with its controller started for the session's
  // institution (StartInputController(-1)), the one of report reception
  // shown. Either is freed by closing it.
  std::function<QWidget*(QWidget* owner)> InputModeLow;
  std::function<QWidget*(QWidget* owner)> InputModeHigh;
  // The consolidation window when one is open, else nullptr.
  std::function<QWidget*()> TotalModeWindow;
  // The parameters windows of the consolidated report and table: created,
  // shown modally, freed.
  std::function<void(QWidget* owner)> TotalParameters;
  std::function<void(QWidget* owner)> TableParameters;
  // The stored-data conversions over the current period; each gives what it
  // converted (or that nothing was to convert), '' after a failure it has
  // shown itself.
  std::function<QString()> Minus169_769All;
  std::function<QString()> ChgAccountAll;
  std::function<QString()> ChgDealtypeAll;

  // Data exchange: the import window (InitImportMode(selfMode, lastOtch))
  // and the export window, each created, shown modally and freed.
  std::function<void(QWidget* owner, bool selfMode, bool lastOtch)> ImportWindow;
  std::function<void(QWidget* owner)> ExportWindow;
  // The parameters window of the 0503127 import, created and not yet shown;
  // the caller frees it. Its controls carry their names
  // (edtExternalImportModeFileName, cbAllOrg, cbExternalImportModeOrg,
  // cbExternalImportModeMonth, edtExternalImportModeYear); its kind of
  // support and its institution are the properties "FinId" and "OrgId".
  std::function<QDialog*(QWidget* owner)> ExternalImportWindow;
  // Runs one such import through its controller; true on success.
  std::function<bool(const TExternalImportArgs&)> ExternalImport;

  // Administration windows, modal. Organizations sets the row height of its
  // grid to 43 first.
  std::function<void(QWidget* owner)> RekvSetting;
  std::function<void(QWidget* owner)> Users;
  std::function<void(QWidget* owner)> ReportConfig;
  std::function<void(QWidget* owner)> Organizations;
  std::function<void(QWidget* owner)> Combinations;
  std::function<void(QWidget* owner)> OtchManager;
  std::function<void(QWidget* owner, const TCatalogOpening&)> Catalog;

  // The database-update window: true on OK, with its three boxes.
  std::function<bool(QWidget* owner, bool* fullUpd, bool* doBackup, bool* doSweep)> DBUpdateWindow;
  // The program update (from the user or silent); *lastError gets the
  // outcome text of a success or the reason of a failure, *patcherStarted
  // whether the restart-and-patch program now takes over.
  std::function<bool(bool fromUser, QString* lastError, bool* patcherStarted)> UpdatePrg;
  // The remote-support command as a whole.
  std::function<void(QWidget* owner)> RemoteSupport;
};

// Sets the entries whose windows and operations the program has.
void InstallMainEntries(TMainEntries& entries);
