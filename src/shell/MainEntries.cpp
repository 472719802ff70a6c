/*
 * Fills the main window's entry table with the windows and operations that exist in this program.
 * Dialog entries create the dialog on the stack, run it modally with exec and free it on return.
 * The run-long administration windows are reached through their global pointers, and the entry
 * does nothing when that pointer is null. The table conversions are looked up by name in the
 * utilities' method registry. The report windows' own entry tables are filled here too, so they
 * open the same export and import dialogs.
 */
#include "shell/MainEntries.h"

#include <QCheckBox>

#include "core/Utils.h"
#include "exchange/ExportMode.h"
#include "exchange/ExternalImportControl.h"
#include "exchange/ExternalImportMode.h"
#include "exchange/ImportMode.h"
#include "reports/Conversions.h"
#include "reports/InputModeHigh.h"
#include "reports/InputModeLow.h"
#include "reports/TableParameters.h"
#include "reports/TotalMode.h"
#include "shell/Catalog.h"
#include "shell/Combinations.h"
#include "shell/DBUpdate.h"
#include "shell/Organizations.h"
#include "shell/OtchManager.h"
#include "shell/RekvSetting.h"
#include "shell/RemoteSupport.h"
#include "shell/ReportConfig.h"
#include "shell/UpdInstPrg.h"
#include "shell/Users.h"

namespace {

// A conversion of the by-name table, once its unit has registered it; it
// answers its failure's text, empty on success.
std::function<QString()> byName(const char* name) {
  const QString n = QString::fromLatin1(name);
  // A name that is not registered yet leaves the std::function empty, and the main window shows
  // that command disabled. The lookup happens once, when the entries are installed.
  if (!TUtils::IsMethodRegistered(n)) return {};
  // The name is captured by value. When ExecMethod's result converts to an empty string, the entry
  // answers ConversionOutcomeText(n). Any non-empty result becomes an empty answer, and
  // ShowConversionOutcome shows nothing for an empty answer.
  return [n] { return gUtils->ExecMethod(n, {}).toString().isEmpty() ? ConversionOutcomeText(n) : QString(); };
}

}  // namespace

void InstallMainEntries(TMainEntries& entries) {
  // None of these lambdas capture anything, so they stay valid for as long as the table holds
  // them.
  entries.TotalParameters = [](QWidget* owner) {
    TfrmTotalParameters frm(owner);
    frm.exec();
  };
  entries.TableParameters = [](QWidget* owner) {
    TfrmTableParameters frm(owner);
    frm.exec();
  };
  entries.TotalModeWindow = []() -> QWidget* { return frmTotalMode.data(); };
  entries.Minus169_769All = byName("Minus169_769All");
  entries.ChgAccountAll = byName("ChgAccountAll");
  entries.ChgDealtypeAll = byName("ChgDealtypeAll");
  entries.ExportWindow = [](QWidget* owner) {
    TfrmExportMode frm(owner);
    frm.exec();
  };
  // InitImportMode runs before exec, so the dialog opens already in the requested mode.
  entries.ImportWindow = [](QWidget* owner, bool selfMode, bool lastOtch) {
    TfrmImportMode frm(owner);
    frm.InitImportMode(selfMode, lastOtch);
    frm.exec();
  };
  // The entry window exports the institution of its open report.
  InputModeLowEntries().ExportWindow = [](QWidget* owner, qint64 organizationId) {
    TfrmExportMode frm(owner);
    // The caller's institution is set before exec, so the export dialog starts on it.
    frm.FOrganizationId = organizationId;
    frm.exec();
  };
  // Created with new and not shown; the caller owns it, and the main window holds it in a
  // unique_ptr.
  entries.ExternalImportWindow = [](QWidget* owner) -> QDialog* { return new TfrmExternalImportMode(owner); };
  entries.ExternalImport = [](const TExternalImportArgs& a) {
    // The controller is a temporary that runs once. Its constructor takes fileName, orgId, allOrg,
    // finId, period, which is not the order of the struct's fields.
    return TExternalImportControl(a.fileName, a.orgId, a.allOrg, a.finId, a.period).ExecuteExternalImport();
  };
  // The -1 asks for the session's institution, as the header describes.
  entries.InputModeLow = [](QWidget* owner) -> QWidget* { return TfrmInputModeLow::Open(owner, -1); };
  entries.InputModeHigh = [](QWidget* owner) -> QWidget* { return TfrmInputModeHigh::Open(owner); };
  // The administration windows; the run-long ones exist once the program's
  // entry has created them.
  entries.RekvSetting = [](QWidget* owner) {
    TfrmRekvSetting frm(owner);
    frm.exec();
  };
  // The owner is ignored. A null global pointer makes the command do nothing, with no message.
  entries.Users = [](QWidget*) {
    if (frmUsers) frmUsers->exec();
  };
  entries.Organizations = [](QWidget*) {
    if (!frmOrganizations) return;
    // The row height is set again before every opening.
    frmOrganizations->Grid()->SetRowHeight(43);
    frmOrganizations->exec();
  };
  entries.Combinations = [](QWidget*) {
    if (frmCombinations) frmCombinations->exec();
  };
  entries.ReportConfig = [](QWidget*) {
    if (frmReportConfig) frmReportConfig->exec();
  };
  entries.OtchManager = [](QWidget*) {
    if (frmOtchManager) frmOtchManager->exec();
  };
  entries.Catalog = [](QWidget*, const TCatalogOpening& o) {
    if (!frmCatalog) return;
    // InitCat comes first; a zero or empty option then leaves the window's default as it is.
    frmCatalog->InitCat(o.table, o.caption, o.codeLength);
    if (o.rowHeight > 0) frmCatalog->Grid()->SetRowHeight(o.rowHeight);
    if (o.codeColumnWidth > 0) frmCatalog->Grid()->SetColumnWidth(QStringLiteral("CatElCode"), o.codeColumnWidth);
    if (!o.types.isEmpty()) frmCatalog->UseTypes(o.types, o.typesTitle);
    if (o.shortNames) frmCatalog->UseShortNames();
    frmCatalog->exec();
  };
  entries.DBUpdateWindow = [](QWidget* owner, bool* fullUpd, bool* doBackup, bool* doSweep) {
    TfrmDBUpdate frm(owner);
    // A failed FormCreate or a cancel returns false and leaves the three out-values untouched.
    if (!frm.FormCreate() || frm.exec() != QDialog::Accepted) return false;
    *fullUpd = frm.cbFullUpd->isChecked();
    *doBackup = frm.cbDoBackup->isChecked();
    *doSweep = frm.cbDoSweep->isChecked();
    return true;
  };
  entries.UpdatePrg = [](bool fromUser, QString* lastError, bool* patcherStarted) {
    // The updater lives only for this call, so its last error and patcher flag are read before it
    // is destroyed.
    TUpdInstPrg upd;
    const bool ok = upd.UpdatePrg(fromUser);
    *lastError = upd.GetLastError();
    *patcherStarted = upd.PatcherStarted();
    return ok;
  };
  entries.RemoteSupport = RemoteSupport;
  // Each part that provides another window or operation of the main
  // window's commands sets its entry here.

  // The report list starts the same export and import windows.
  InputModeHighEntries().ExportWindow = entries.ExportWindow;
  // These are copies of the std::function, so a later change to entries does not reach the report
  // list.
  InputModeHighEntries().ImportWindow = entries.ImportWindow;
}
