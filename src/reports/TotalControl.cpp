/*
 * Implements the consolidation controller. The constructor checks the period and loads the report
 * list only when the period passes. SelectReport opens the template, reads constants, reads the
 * subordinates' sums, finishes loading and recalculates formula cells, all inside one grid update.
 * Sums arrive through readSums, which builds a data source from the subordinates' code mask and
 * hands it to readValues; the counts of contributing reports are read separately for SourcesText.
 * WriteDataToDB asks before overwriting a report the institution entered itself, then saves
 * through saveValues and marks the header as consolidated.
 */
#include "reports/TotalControl.h"

#include <QListWidget>

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "platform/DialogService.h"
#include "platform/fb/Dataset.h"
#include "reports/OrgTypes.h"

// Set to the window's controller by TfrmTotalMode::StartTotalController and cleared by its
// dropController while it still points there.
TTotalControl* gTotalController = nullptr;

TTotalControl::TTotalControl(QListWidget* ReportsListBox, qyv::TAdvStringGrid* ReportsGrid,
                             qyv::TAdvStringGrid* ShadowGrid, qint64 OrganizationId, const QDate& Period)
    : TReportControl(ReportsListBox, ReportsGrid, ShadowGrid, OrganizationId, true), FPeriod(Period) {
  // The period is checked before any loading, so a refused period leaves FLastError set and the
  // list cleared, and RefreshReports never runs.
  FLastError = CheckPeriod(Period);
  if (!FLastError.isEmpty()) {
    if (FListBox) FListBox->clear();
    return;
  }
  RefreshReports();
}

QString TTotalControl::CheckPeriod(const QDate& Period) {
  // QDate has no year 0, so a year of 0 fails isValid() here.
  if (!Period.isValid() || Period.year() <= 0) return QStringLiteral("Неверно задан отчетный период!");
  int first = 0, last = 0;
  // The year range applies only when the database and session exist and the set's years can be
  // read; otherwise validity alone decides. Example: set years 2015-2020 and period 2024 give
  // "...2024 года вне лет справочника отчетов (2015 - 2020)!".
  if (dmDB && gSession && dmDB->Reports_GetYearsOfSet(gSession->ReportSetId, first, last) &&
      (Period.year() < first || Period.year() > last))
    return QStringLiteral("Отчетный период %1 года вне лет справочника отчетов (%2 - %3)!")
        .arg(Period.year())
        .arg(first)
        .arg(last);
  return QString();
}

const QString& TTotalControl::NoSubordinatesMessage() {
  // Built once on first call and returned by reference, so callers may keep the reference.
  static const QString text =
      QStringLiteral("У обобщающего учреждения нет подведомственных учреждений: сводить нечего!");
  return text;
}

QString TTotalControl::GetWindowCaption(bool NoToggle) { return toggleCaption(NoToggle, QStringLiteral("Свод")); }

void TTotalControl::RefreshReports() { refreshReports(true); }

// An empty list returns false without touching the grid.
bool TTotalControl::SelectReport() {
  if (FReportList.FList.isEmpty()) return false;
  // Reset per selection so the window's later FReadFailed checks reflect only this attempt.
  FReadFailed = false;
  // EndUpdate is reached on both the success and failure paths, so the update pair always closes.
  FGrid->BeginUpdate();
  bool opened = openTemplate();
  if (opened) {
    ReadConst();
    ExecuteAndReadDataFromDB();
    // Formula cells are recalculated only when loading ended well; the focus still moves to the
    // first cell of an opened template.
    opened = loadEnded();
    if (opened) RecalcAutoFields();
    FGrid->FocusCell(0, 0);
  }
  FGrid->EndUpdate();
  return opened;
}

void TTotalControl::SelectSheet(int Index, int OrgType) {
  // Negative indexes become 0; no upper bound is applied here.
  FSheetIndex = Index < 0 ? 0 : Index;
  FOrgType = OrgType;
  SelectReport();
}

QString TTotalControl::SubordinatesMask() { return dmDB->Organizations_GetSubordinatesMask(FOrganizationId); }

void TTotalControl::ExecuteAndReadDataFromDB() {
  Model.Activate();
  if (openReportIsMultiRow()) ExecuteAndReadDataFromDB_MR();
  else ExecuteAndReadDataFromDB_Common();
  // The counters are zeroed first, so an institution with no subordinates keeps 0/0/0 and
  // SourcesText reads "Сводится по 0 учреждениям: отчетов нет".
  FSourceInstitutions = FSourceConsolidated = FSourceEntered = 0;
  if (const QString mask = SubordinatesMask(); !mask.isEmpty())
    dmDB->TotalSources_Get(FOrganizationId, FReportId, periodDay(), FFinId, FOrgType, mask, FSourceInstitutions,
                           FSourceConsolidated, FSourceEntered);
}

namespace {

// "1 учреждению", "2 учреждениям"; the forms of one, of two to four and of five.
QString counted(int n, const char* one, const char* few, const char* many) {
  // Russian number agreement: 1, 21, 101 take one; 2-4, 22-24 take few; 11-14, 111-114 and all
  // others take many. Example: 12 gives tens 12, so many; 23 gives units 3, so few.
  const int tens = n % 100, units = n % 10;
  const char* form = tens >= 11 && tens <= 14 ? many : units == 1 ? one : units >= 2 && units <= 4 ? few : many;
  return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(form);
}

}  // namespace

QString TTotalControl::SourcesText() const {
  // Without an open report the counters would describe no report, so the text is empty.
  if (!ReportOpened()) return QString();
  return SourcesText(FSourceInstitutions, FSourceConsolidated, FSourceEntered);
}

QString TTotalControl::SourcesText(int Institutions, int Consolidated, int Entered) {
  QStringList reports;
  // Zero counts are left out; when both are zero the single phrase "отчетов нет" stands. Example:
  // (9, 2, 1) gives "Сводится по 9 учреждениям: 2 сводных отчета, 1 введенный отчет".
  if (Consolidated > 0) reports << counted(Consolidated, "сводный отчет", "сводных отчета", "сводных отчетов");
  if (Entered > 0) reports << counted(Entered, "введенный отчет", "введенных отчета", "введенных отчетов");
  if (reports.isEmpty()) reports << QStringLiteral("отчетов нет");
  return QStringLiteral("Сводится по ") + counted(Institutions, "учреждению", "учреждениям", "учреждениям") +
         QStringLiteral(": ") + reports.join(QStringLiteral(", "));
}

QString TTotalControl::ReportTitle(const TCatalogEntity& Report) {
  return Report.CatElCode + QLatin1Char(' ') + Report.CatElName;
}

bool TTotalControl::ConfirmReplacingEntered(const QStringList& Reports) const {
  // Nothing to replace, so no question is asked.
  if (Reports.isEmpty()) return true;
  // One report takes the singular wording in both sentences; more take the plural.
  const bool one = Reports.size() == 1;
  qyv::MessageRequest r;
  r.text = QStringLiteral("Учреждение ") + dmDB->Organizations_GetCodeById(FOrganizationId) + QStringLiteral("  ") +
           dmDB->Organizations_GetNameById(FOrganizationId).toUpper() +
           (one ? QStringLiteral(" уже имеет введенный (не сводный) отчет за ")
                : QStringLiteral(" уже имеет введенные (не сводные) отчеты за ")) +
           FPeriod.toString(QStringLiteral("MM.yyyy")) + QStringLiteral(":\r\r") + Reports.join(QLatin1Char('\r')) +
           (one ? QStringLiteral("\r\rЗаменить его данными свода?") : QStringLiteral("\r\rЗаменить их данными свода?"));
  r.caption = QStringLiteral("Вопрос");
  r.buttons = {qyv::dbYes, qyv::dbNo};
  // No is the default, and only an explicit Yes returns true, so any other way of closing the
  // dialog counts as refusal.
  r.defaultButton = qyv::dbNo;
  return qyv::dialogs().message(r) == qyv::dbYes;
}

void TTotalControl::ExecuteAndReadDataFromDB_Common() { readSums(false); }

void TTotalControl::ExecuteAndReadDataFromDB_MR() { readSums(true); }

void TTotalControl::readSums(bool MultiRow) {
  const QString mask = SubordinatesMask();
  // With an empty mask browse stays default, and no query is built.
  TValuesBrowse browse;
  if (!mask.isEmpty())
    browse = [&]() -> qyv::fb::DataSource* {
      // The multi-row query also takes the report's selected and grouped column lists.
      if (!MultiRow) return dmDB->TotalData_GetAll(FOrganizationId, FReportId, periodDay(), FFinId, FOrgType, mask);
      return dmDB->TotalDataMR_GetAll(FOrganizationId, FReportId, periodDay(), FFinId, FOrgType, mask,
                                      reportColumns(QStringLiteral("SELECTCOLS")),
                                      reportColumns(QStringLiteral("GROUPBYCOLS")));
    };
  readValues(MultiRow, browse, [&] {
    // The callback does nothing when subordinates exist; toldNoSubordinates_ limits the message to
    // once per controller.
    if (!mask.isEmpty() || toldNoSubordinates_) return;
    toldNoSubordinates_ = true;
    TUtils::InformationDialog(NoSubordinatesMessage());
  });
}

bool TTotalControl::WriteDataToDB() {
  const TCatalogEntity* report = openReport();
  // Without an open report nothing is written.
  if (!report) return false;
  // A non-negative result is an existing header for this institution, report, day, support kind
  // and type.
  const qint64 old = dmDB->FormHeaders_Get(FOrganizationId, FReportId, periodDay(), FFinId, FOrgType);
  // Only a header not marked consolidated triggers the question; an earlier consolidation is
  // overwritten without asking.
  if (old >= 0 && !dmDB->FormHeaders_IsTotal(old) &&
      !ConfirmReplacingEntered({ReportTitle(*report) + QStringLiteral(", вид фин. обеспечения ") + FFinCode +
                                QStringLiteral(", ") + OrgTypeNames().value(FOrgType)}))
    return false;
  return save(openReportIsMultiRow());
}

// Saves the open report through saveValues, passing the cell writer below and a step that marks
// the header as consolidated.
bool TTotalControl::save(bool MultiRow) {
  // The cell definition always; the value of a text cell, or of a number
  // that is not 0 (formula cells alike).
  auto writeCells = [this](qint64 header, const QList<TFormCell>& cells) {
    // A failed cell definition marks the save as failed but the loop still writes the remaining
    // cells.
    bool ok = true;
    for (const TFormCell& c : cells) {
      const qint64 meta = dmDB->FormMeta_Syn(FReportId, c.MetaCode, c.MetaName, c.ValType);
      if (meta < 0) {
        ok = false;
        continue;
      }
      // The definition is synchronised before this check, so zero cells keep their metadata but
      // store no value row.
      if (zeroCell(c)) continue;
      if (dmDB->FormData_Syn(header, meta, c.ValueStr, c.ValueInt, c.ValueFlt) == -1) ok = false;
    }
    return ok;
  };
  return saveValues(MultiRow, writeCells, false, [](qint64 header) { return dmDB->FormHeaders_SetTotal(header); },
                    nullptr);
}
