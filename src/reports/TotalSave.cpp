/*
 * Writes the consolidation of the subordinate institutions into the consolidating institution's
 * own report headers. SaveConsolidatedCommand asks whether to save all reports or the current one:
 * the current one goes through the controller's WriteDataToDB, and all of them go through
 * SaveAllConsolidated. That function reads the kinds of support and confirms replacing reports the
 * institution entered itself. For each report it then rewrites every unit of kind and institution
 * type 1 to 3 in its own transaction and removes the headers of any other unit. Failures do not
 * stop the run, and only the last error is shown, once, at the end.
 */
#include "reports/TotalSave.h"

#include <QSet>

#include <cmath>
#include <exception>

#include "core/DBManager.h"
#include "core/Utils.h"
#include "platform/DialogService.h"
#include "platform/fb/Dataset.h"
#include "reports/DataRows.h"
#include "reports/ReportControl.h"
#include "reports/TotalControl.h"

using qyv::Variant;

namespace {

// The current moment as a day number, used as the first of the header's dates.
double now() { return Variant::dayNumberOf(QDateTime::currentDateTime()); }

// The unit's rows into the header; false when a write failed.
bool writeRows(qint64 Report, qint64 Header, bool MultiRow, const TFieldAttribEnumArray& Select,
               const TDataRows& Rows, qint64 FinId) {
  // Each row's form line is looked up by its ID_FORMMETA. One unknown line fails the unit before
  // any of its lines are written.
  if (MultiRow) {
    const TFieldMRReader reader(Rows);
    const int meta = Rows.ColumnIndex(QStringLiteral("ID_FORMMETA"));
    QList<TFormLine> lines;
    for (int i = 0; i < Rows.RowCount(); ++i) {
      TFormLine l;
      if (dmDB->FormMeta_GetById(Rows.Value(i, meta).toInt64(), l.MetaCode, l.MetaName, l.ValType) == -1) return false;
      l.Line = reader.Read(i, FinId);
      lines << l;
    }
    return dmDB->FormMetaDataMR_SynAll(Report, Header, lines, Select);
  }
  const int cStr = Rows.ColumnIndex(QStringLiteral("VALUESTR")), cInt = Rows.ColumnIndex(QStringLiteral("VALUEINT")),
            cFlt = Rows.ColumnIndex(QStringLiteral("VALUEFLT")), cCode = Rows.ColumnIndex(QStringLiteral("METACODE")),
            cName = Rows.ColumnIndex(QStringLiteral("METANAME")), cType = Rows.ColumnIndex(QStringLiteral("VALTYPE"));
  QList<TFormCell> cells;
  for (int i = 0; i < Rows.RowCount(); ++i) {
    const int valType = Rows.Value(i, cType).toInt();
    const int vi = Rows.Value(i, cInt).toInt();
    const double vf = Rows.Value(i, cFlt).toDouble();
    // Rows of a non-zero type whose integer and float values are both zero are skipped, while rows
    // of type 0 are always kept. For example, VALTYPE 1 with 0 and 0.0 is skipped, but with 0 and
    // 0.5 it is kept.
    if (valType != 0 && vi == 0 && vf == 0) continue;
    cells << TFormCell{Rows.Value(i, cCode).toString(), Rows.Value(i, cName).toString(), valType,
                       Rows.Value(i, cStr).toString(), vi, vf};
  }
  return dmDB->FormMetaData_SynAll(Report, Header, cells);
}

// One unit in its own transaction: the old header of the unit removed, the
// new one written when there are rows. False when it was rolled back.
bool saveUnit(qint64 Org, qint64 Report, double Period, qint64 FinId, int OrgType, bool MultiRow,
              const TFieldAttribEnumArray& Select, const TFieldAttribEnumArray& GroupBy, const QString& Mask) {
  // Held for the whole unit, so the rows are read on the pair "Alter2".
  const TLinkedData linked(*dmDB, QStringLiteral("Alter2"));
  // An empty mask reads nothing, so hasRows is false: an existing header of the unit is removed
  // and none is written.
  qyv::fb::DataSource* src =
      Mask.isEmpty() ? nullptr
      : MultiRow     ? dmDB->TotalDataMR_GetAll(Org, Report, Period, FinId, OrgType, Mask, Select, GroupBy)
                     : dmDB->TotalData_GetAll(Org, Report, Period, FinId, OrgType, Mask);
  // Rows that could not be read replace nothing (the reason stays with the data module).
  if (src && !src->dataSet()->active()) return false;
  const bool hasRows = src && !src->dataSet()->isEmpty();
  const qint64 old = dmDB->FormHeaders_Get(Org, Report, Period, FinId, OrgType);
  // A unit with no rows and no header needs no transaction and counts as saved.
  if (!hasRows && old < 0) return true;
  bool ok = true;
  try {
    TSaveTransaction tra;
    // Removal and rewrite share the transaction, which is committed only when every step
    // succeeded.
    if (old >= 0 && dmDB->FormHeaders_Rem(old) == -1) ok = false;
    if (ok && hasRows) {
      const qint64 header = dmDB->FormHeaders_Syn(Org, Report, Period, FinId, OrgType);
      TRekvArray rekv;
      // Any step failing (a negative or -1 result, or false) marks the unit failed, and the ||
      // chain skips the later steps.
      if (header < 0 || !dmDB->FormHeaders_SetTotal(header) || dmDB->FormHeaders_SetDates(header, now(), -1, -1) == -1 ||
          !dmDB->OrgRekv_GetRekv(Org, rekv) ||
          !dmDB->FormHeaders_SetRekv(header, rekv) ||
          !writeRows(Report, header, MultiRow, Select, TDatasetRows(*src->dataSet()), FinId))
        ok = false;
    }
    if (ok) tra.commit();
  } catch (const std::exception& e) {
    // The exception's text becomes the data module's last error, which the caller reports.
    ok = false;
    dmDB->SetLastError(QString::fromUtf8(e.what()));
  }
  return ok;
}

// Collects first and removes only after the reading block ends. A header goes when its type is
// outside 1 to 3 or its kind is not in Kinds, which are exactly the headers no saveUnit call
// covers. An unreadable list removes nothing and returns true, and each removal is tried even
// after one fails.
bool removeOtherHeaders(qint64 Org, qint64 Report, double Period, const QList<qint64>& Kinds) {
  QList<qint64> others;
  {
    const TLinkedData linked(*dmDB, QStringLiteral("Alter1"));
    qyv::fb::Dataset& ds = *dmDB->FormHeaders_GetFinOrgType(Org, Report, Period)->dataSet();
    for (ds.first(); ds.active() && !ds.eof(); ds.next()) {
      const int type = ds.fieldByName(QStringLiteral("ORGTYPE")).asInteger();
      if (type < 1 || type > 3 || !Kinds.contains(ds.fieldByName(QStringLiteral("FINID")).asInt64()))
        others << ds.fieldByName(QStringLiteral("HEADID")).asInt64();
    }
  }
  bool ok = true;
  for (qint64 h : others)
    if (dmDB->FormHeaders_Rem(h) == -1) ok = false;
  return ok;
}

}  // namespace

QString SaveConsolidatedQuestion(TTotalControl& Control) {
  // Yes saves every report and No the current one; the target institution is named by its code and
  // upper-case name.
  return QStringLiteral("Внимание! Данные будут записаны в учреждение \r\r") +
         dmDB->Organizations_GetCodeById(Control.FOrganizationId) + QStringLiteral("  ") +
         dmDB->Organizations_GetNameById(Control.FOrganizationId).toUpper() +
         QStringLiteral("\r\r\rСохранить данные всех отчетов?\r\r(при выборе ДА - сохраняются все отчеты,\rпри выборе "
                        "НЕТ - сохраняется текущий отчет)");
}

bool SaveAllConsolidated(TTotalControl& Control) {
  const qint64 org = Control.FOrganizationId;
  const double period = Variant::dayNumberOf(Control.Period());
  const QString mask = Control.SubordinatesMask();
  // The kinds of support: the whole catalog, by code.
  QList<qint64> kinds;
  bool kindsRead = false;
  {
    const TLinkedData linked(*dmDB, QStringLiteral("Alter1"));
    qyv::fb::DataSource* fin = dmDB->Catalog_GetAll(QStringLiteral("FIN"));
    // Without the kinds every header would look like one of no unit.
    kindsRead = BrowseRead(fin);
    if (kindsRead) {
      qyv::fb::Dataset& ds = *fin->dataSet();
      for (ds.first(); !ds.eof(); ds.next()) kinds << ds.fieldByName(QStringLiteral("ID")).asInt64();
    }
  }
  // Nothing is asked and nothing is saved when the kinds cannot be read.
  if (!kindsRead) return false;

  // Every header of a report of the list is replaced: the reports the body
  // entered itself are named first, and "Нет" saves nothing.
  const QList<TCatalogEntity>& reports = Control.FReportList.FList;
  const QList<qint64> entered = dmDB->FormHeaders_GetEnteredReports(org, period);
  QStringList named;
  for (const TCatalogEntity& r : reports)
    if (entered.contains(r.Id)) named << TTotalControl::ReportTitle(r);
  // A refused confirmation saves nothing.
  if (!Control.ConfirmReplacingEntered(named)) return false;

  bool failed = false;
  QString error;
  TUtils::Progress(0, QStringLiteral("Начато сохранение"), QString(), false, false);
  for (int i = 0; i < reports.size(); ++i) {
    // Percent done before report i: with 3 reports it shows 0, 33 and 67. The -1 below closes the
    // progress.
    TUtils::Progress(static_cast<int>(std::lround(i * 100.0 / reports.size())), QStringLiteral("Выполняется сохранение"),
                     QString(), false, false);
    const TCatalogEntity& r = reports.at(i);
    // Only reports of element type 1 are multi-row, and only they read their selection and
    // grouping columns.
    const bool multiRow = r.CatElType == 1;
    TFieldAttribEnumArray select, groupBy;
    if (multiRow) {
      StrToAttribArray(dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), r.Id, QStringLiteral("SELECTCOLS"), false)
                           .toString(),
                       select);
      StrToAttribArray(dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), r.Id, QStringLiteral("GROUPBYCOLS"), false)
                           .toString(),
                       groupBy);
    }
    // Every kind times types 1 to 3, so 4 kinds give 12 units per report. A failed unit does not
    // stop the rest, and error keeps only the latest message.
    for (qint64 fin : kinds)
      for (int type = 1; type <= 3; ++type)
        if (!saveUnit(org, r.Id, period, fin, type, multiRow, select, groupBy, mask)) {
          failed = true;
          error = dmDB->GetLastError();
        }
    // Headers of no unit (a kind outside the catalog, type 0) go too: the
    // body then holds the units with data and nothing else.
    if (!removeOtherHeaders(org, r.Id, period, kinds)) {
      failed = true;
      error = dmDB->GetLastError();
    }
  }
  TUtils::Progress(-1, QString(), QString(), false, false);
  if (failed) TUtils::ErrorDialog(error, QStringLiteral("Ошибка"));
  return !failed;
}

void SaveConsolidatedCommand(TTotalControl& Control, const std::function<void(const QString&)>& Caption) {
  switch (TUtils::YesNoCancelDialog(SaveConsolidatedQuestion(Control), 1)) {
    case qyv::dbNo:
      // Saving the current report alone needs one kind and a type other than 0, so the "by all"
      // view is refused.
      if (Control.FOrgType != 0 && Control.FFinId > 0) {
        // The caption is taken with false before the write and with true after it.
        if (Caption) Caption(Control.GetWindowCaption(false));
        Control.WriteDataToDB();
        if (Caption) Caption(Control.GetWindowCaption(true));
      } else {
        TUtils::ErrorDialog(QStringLiteral("Невозможно сохранение текущего отчета\rв режиме \"по всем\"!"),
                            QStringLiteral("Ошибка"));
      }
      break;
    case qyv::dbYes:
      // The result is not used here; SaveAllConsolidated has already shown any error.
      SaveAllConsolidated(Control);
      break;
    default:
      break;
  }
}
