// The copy and fill commands of the entry controller: the open form filled
// from other stored reports. Each changes only the form in memory; the user
// saves it.
#include <QHash>

#include <algorithm>
#include <functional>

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "platform/fb/Dataset.h"
#include "reports/DataRows.h"
#include "reports/EntryRules.h"
#include "reports/GridBinding.h"
#include "reports/InputControl.h"
#include "reports/TemplateMeta.h"

using qyv::Variant;

namespace {

bool confirmed(const QString& text) { return TUtils::ConfirmationDialog(text, 2); }

void refuse(const QString& text) { TUtils::ErrorDialog(text, QStringLiteral("Ошибка")); }

// The day number of a date, the form in which these calls pass periods to the data module.
double day(const QDate& d) { return Variant::dayNumberOf(d); }

// A pivot line: the template line (NUM_STR) and its sums SUM1 ...
struct PivotLine {
  int NumStr = 0;
  QList<double> Sums;
  // k counts from 1, and a k past the read columns gives 0; e.g. with Sums {5, 7}, sum(2) is 7 and
  // sum(3) is 0.
  double sum(int k) const { return Sums.value(k - 1); }  // k from 1
};

// SUM1 to SUMn are found by name; a column the dataset lacks gives 0 in every line instead of
// failing.
QList<PivotLine> readPivot(qyv::fb::Dataset& ds, int sums) {
  QList<PivotLine> out;
  const TDatasetRows rows(ds);
  const int num = rows.ColumnIndex(QStringLiteral("NUM_STR"));
  QList<int> cols;
  for (int k = 1; k <= sums; ++k) cols << rows.ColumnIndex(QStringLiteral("SUM%1").arg(k));
  for (int r = 0; r < rows.RowCount(); ++r) {
    PivotLine p;
    p.NumStr = rows.Value(r, num).toInt();
    for (int c : cols) p.Sums << (c < 0 ? 0.0 : rows.Value(r, c).toDouble());
    out << p;
  }
  return out;
}

// A report's template lines of the work table: NUM_STR -> column text.
struct LineTable {
  QHash<int, QString> Code;     // CODE_STR
  QHash<int, QString> Dop;      // CODE_STR_DOP
  QHash<QString, int> ByCode;   // CODE_STR -> the first NUM_STR holding it
};

// One read of the work table covers all the reports given, keyed by ID_REPORT. Codes are trimmed
// so that padded texts still match.
QHash<qint64, LineTable> readLineTables(const QList<qint64>& reports) {
  QHash<qint64, LineTable> out;
  QStringList ids;
  for (qint64 r : reports) ids << QString::number(r);
  const TLinkedData linked(*dmDB, QStringLiteral("Alter1"));
  qyv::fb::DataSource* src = dmDB->Catalog_GetAll(QStringLiteral("TEMPFORMSTRS"), QStringLiteral("ID_REPORT, NUM_STR"),
                                                  QStringLiteral("ID_REPORT IN (") + ids.join(QLatin1Char(',')) +
                                                      QLatin1Char(')'));
  const TDatasetRows rows(*src->dataSet());
  const int rep = rows.ColumnIndex(QStringLiteral("ID_REPORT")), num = rows.ColumnIndex(QStringLiteral("NUM_STR"));
  const int code = rows.ColumnIndex(QStringLiteral("CODE_STR")), dop = rows.ColumnIndex(QStringLiteral("CODE_STR_DOP"));
  for (int r = 0; r < rows.RowCount(); ++r) {
    LineTable& t = out[rows.Value(r, rep).toInt64()];
    const int n = rows.Value(r, num).toInt();
    const QString c = rows.Value(r, code).toString().trimmed();
    t.Code.insert(n, c);
    t.Dop.insert(n, rows.Value(r, dop).toString().trimmed());
    if (!c.isEmpty() && !t.ByCode.contains(c)) t.ByCode.insert(c, n);
  }
  return out;
}

double sumOf(const TFieldMR& r, TFieldAttribEnum a) { return r[a].toDouble(); }

// Dataset rows as records, as they are (no group of the open form is required).
QList<TFieldMR> readRecords(qyv::fb::Dataset& ds, qint64 finId) {
  QList<TFieldMR> out;
  const TDatasetRows rows(ds);
  const TFieldMRReader reader(rows);
  for (int r = 0; r < rows.RowCount(); ++r) out << reader.Read(r, finId);
  return out;
}

// The header's lines with the given columns, read as raw records.
QList<TFieldMR> readLines(qint64 Header, const TFieldAttribEnumArray& select, qint64 finId) {
  const TLinkedData linked(*dmDB, QStringLiteral("Alter2"));
  return readRecords(*dmDB->FormDataMR_GetAll(Header, select)->dataSet(), finId);
}

// A report's own SELECTCOLS, so a source form is read by its own layout rather than the open
// form's.
TFieldAttribEnumArray selectColsOf(qint64 report) {
  TFieldAttribEnumArray cols;
  StrToAttribArray(
      dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), report, QStringLiteral("SELECTCOLS"), false).toString(), cols);
  return cols;
}

// -1 and 0 both count as no id, so lines with either one match each other.
qint64 idOf(const Variant& v) {
  const qint64 id = v.toInt64();
  return id == -1 ? 0 : id;
}

}  // namespace

// The source is the institution's header of that report for the same period, FIN and institution
// type; a negative id means the form was not filled.
bool TInputControl::sourceHeader(qint64 Report, const QString& FormName, qint64& Header) {
  Header = dmDB->FormHeaders_Get(FOrganizationId, Report, periodDay(), FFinId, FOrgType);
  if (Header >= 0) return true;
  refuse(QStringLiteral("Копирование невозможно, так как форма %1 не заполнена!").arg(FormName));
  return false;
}

// The source report's version at its own period must equal its version at ours, else nothing is
// copied. When the source is the open report itself, its FReportVer is used for our period.
bool TInputControl::versionsMatch(qint64 HeadId, qint64& SourceReport, QDate& SourcePeriod) {
  SourceReport = dmDB->Catalog_GetFieldById(QStringLiteral("FORMHEADERS"), HeadId, QStringLiteral("ID_REPORT"), false)
                     .toInt64();
  SourcePeriod =
      dmDB->Catalog_GetFieldById(QStringLiteral("FORMHEADERS"), HeadId, QStringLiteral("PERIOD"), false).toDate();
  const QString to = SourceReport == FReportId ? FReportVer
                                               : dmDB->Reports_GetVersionByReportIdAndPeriod(SourceReport, Period());
  const QString from = dmDB->Reports_GetVersionByReportIdAndPeriod(SourceReport, SourcePeriod);
  if (dmDB->Reports_VersionsEqual(SourceReport, from, to)) return true;
  refuse(QStringLiteral("Невозможно копирование из отчета с несовпадающей версией!"));
  return false;
}

void TInputControl::scanTemplate(qint64 Report, const QDate& AtPeriod, const QList<int>& Cols) {
  // The report is scanned only when the work tables lack it, so repeated copies reuse a scan.
  if (!dmDB->TempFormMeta_Exist(Report)) SyncTemplateMeta(1, 0, 0, false, Cols, AtPeriod, Report);
}

// Count is rebuilt from the data lines of each dynamic group (GroupOf is 1-based) before
// PadGroups. The lines are then sorted and totalled, and the whole grid is drawn again.
void TInputControl::showCopiedLines() {
  TFieldMRList& lines = Model.FieldMRList;
  QList<TGrp>& groups = Model.RepHeader.FGrpList;
  for (int g = 0; g < groups.size(); ++g) groups[g].Count = 0;
  for (const TFieldMR& r : lines.FFieldMRList) {
    const int g = TFieldMRList::GroupOf(r);
    if (!TFieldMRList::IsTotal(r) && Model.RepHeader.HasGrp(g - 1) && !Model.RepHeader.IsStaticGroup(g)) ++groups[g - 1].Count;
  }
  lines.PadGroups(FFinId);
  lines.Sort();
  lines.CalcTotals(-1);
  FillGridFromModel(*FGrid, *FShadowGrid);
  RecalcAutoFields();
  FReportChanged = true;
}

void TInputControl::ClearReport() {
  // FHeadId -1 makes the reopen read by header -1 instead of the report's own values (when FIN and
  // type are nonzero). SelectReport may clear FReportChanged, so the flag is set again afterwards.
  FHeadId = -1;
  SelectReport(false);
  FHeadId = 0;
  FReportChanged = true;
}

bool TInputControl::CopyFromReport(qint64 HeadId) {
  qint64 report;
  QDate period;
  if (!versionsMatch(HeadId, report, period)) return false;
  // With FHeadId set, the reopen reads that header's values into the open template (when FIN and
  // type are nonzero), and FReloadSprav maps their catalog ids to our year. Both are reset right
  // after.
  FHeadId = HeadId;
  FReloadSprav = true;
  SelectReport(false);
  FReloadSprav = false;
  FHeadId = 0;
  FReportChanged = true;
  return true;
}

bool TInputControl::CopyFrom387() {
  qint64 header;
  if (!sourceHeader(CopyReports::Form387, QStringLiteral("0503387"), header)) return false;
  if (!confirmed(QStringLiteral("Скопировать данные из формы 0503387 (текущие данные будут перезаписаны)?"))) return false;
  // The 0503387 header is copied like any other report, including the version check.
  return CopyFromReport(header);
}

bool TInputControl::CopyFromBalance(qint64 HeadId) {
  qint64 source;
  QDate sourcePeriod;
  if (!versionsMatch(HeadId, source, sourcePeriod)) return false;
  // Balances 60 and 73 carry columns 4-11 and the others 4-9. The wide ones take the previous
  // December's balance from 60, the others from 68.
  const bool wide = source == CopyReports::Balance60 || source == CopyReports::Balance73;
  if (!confirmed(wide ? QStringLiteral("Копирование возможно, если данные в соответствующей графе баланса относятся "
                                       "только к одному виду ФО. Продолжить?")
                      : QStringLiteral("Выполнить копирование данных?")))
    return false;
  dmDB->TempFormMetaStrs_Clear();
  scanTemplate(FReportId, Period(), {2, 1, 2});
  ClearReport();
  Model.Activate();

  const QList<int> cols = wide ? QList<int>{4, 5, 6, 7, 8, 9, 10, 11} : QList<int>{4, 5, 6, 7, 8, 9};
  qint64 balance = wide ? CopyReports::Balance60 : CopyReports::Balance68;
  scanTemplate(source, sourcePeriod, {3, 1, 3});
  // The balances are read under the FIN element coded 1; the kind of support is then chosen by
  // column through byFin.
  const qint64 finOne = dmDB->Catalog_GetIdByCode(QStringLiteral("FIN"), QStringLiteral("1"));
  auto pivot = [&](qint64 report, const QDate& at) {
    const TLinkedData linked(*dmDB, QStringLiteral("Alter2"));
    qyv::fb::DataSource* src =
        dmDB->TotalDataTable_GetAll(FOrganizationId, report, day(at), finOne, FOrgType, QString(), cols);
    return readPivot(*src->dataSet(), cols.size());
  };
  // the value of a line by the open form's kind of support (its code)
  const QString fin = FFinCode;
  // Picks the k-th read column by the open form's FIN code. E.g. closing values of a wide source
  // take sum(3), column 6, for FIN 2, and sum(2), column 5, for FIN 4. Other codes give 0, which
  // carry skips.
  auto byFin = [&](const PivotLine& p, int k1, int k23wide, int k23, int k4, int k56, bool isWide) {
    if (fin == QLatin1String("1")) return p.sum(k1);
    if (fin == QLatin1String("2") || fin == QLatin1String("3")) return p.sum(isWide ? k23wide : k23);
    if (fin == QLatin1String("4")) return p.sum(k4);
    if (fin == QLatin1String("5") || fin == QLatin1String("6")) return p.sum(k56);
    return 0.0;
  };
  // carried by line code into the open form's input cell of that line in the column
  auto carry = [&](const QHash<qint64, LineTable>& tables, qint64 from, int numStr, double value, int column) {
    if (value == 0) return;
    const QString code = tables.value(from).Code.value(numStr);
    const int target = tables.value(FReportId).ByCode.value(code, 0);
    if (code.isEmpty() || target <= 0) return;
    if (Model.FieldList.GetUserFieldByCellCoord(column, target - 1).Col == -1) return;
    Model.FieldList.UpdateUserFieldValue(column, target - 1, QString::number(value, 'g', 15));
  };

  const QList<PivotLine> end = pivot(source, sourcePeriod);
  QHash<qint64, LineTable> tables = readLineTables({source, FReportId});
  // Closing values go into column 4.
  for (const PivotLine& p : end) carry(tables, source, p.NumStr, byFin(p, 1, 3, 2, 2, 1, wide), 4);

  bool yearOk = false;
  int year = gSession ? gSession->YearStr.trimmed().toInt(&yearOk) : 0;
  // Without a session year, 2012 is used; the opening balance is the one for December of the year
  // before.
  if (!yearOk) year = 2012;
  const QDate december(year - 1, 12, 1);
  scanTemplate(balance, december, {3, 1, 3});
  QList<PivotLine> start = pivot(balance, december);
  const bool own = !start.isEmpty();
  // With no stored opening balance, the source's own values, picked as for the closing ones, also
  // fill column 2, and the source's line table is used.
  if (!own) {
    start = end;
    balance = source;
  }
  tables = readLineTables({balance, FReportId});
  const bool balanceWide = balance == CopyReports::Balance60 || balance == CopyReports::Balance73;
  for (const PivotLine& p : start) {
    // Opening values of the stored balance: FIN 1 takes sum(4), column 7; 2 and 3 take sum(7),
    // column 10, when wide, else sum(5), column 8; 4 takes sum(6); 5 and 6 take sum(5).
    const double v = own ? byFin(p, 4, 7, 5, 6, 5, balanceWide) : byFin(p, 1, 3, 2, 2, 1, wide);
    carry(tables, balance, p.NumStr, v, 2);
  }

  // Only single cells changed, so only they are redrawn.
  ShowUserFields(*FGrid);
  RecalcAutoFields();
  FReportChanged = true;
  return true;
}

bool TInputControl::CopyFromOld769(qint64 HeadId) {
  if (!confirmed(QStringLiteral("Скопировать данные из старой формы 0503769/0503169 \r(текущие данные будут перезаписаны)?")))
    return false;
  ClearReport();
  Model.Activate();
  TFieldMRList& lines = Model.FieldMRList;
  const TFieldAttribEnumArray select = reportColumns(QStringLiteral("SELECTCOLS"));
  QList<TFieldMR> stored;
  {
    const TLinkedData linked(*dmDB, QStringLiteral("Alter2"));
    qyv::fb::Dataset& ds = *dmDB->FormDataMR_GetAll(HeadId, select)->dataSet();
    // The dataset feeds both loadLines and readRecords; the raw records keep the stored group 1
    // lines that are dropped from the list next.
    loadLines(ds);
    stored = readRecords(ds, FFinId);
  }

  lines.FFieldMRList.removeIf([](const TFieldMR& r) { return TFieldMRList::GroupOf(r) == 1; });
  // Group 3 data lines lose their KOSGU.
  for (TFieldMR& r : lines.FFieldMRList)
    if (TFieldMRList::GroupOf(r) == 3 && !TFieldMRList::IsTotal(r)) r[FLD_KOSGU] = Variant(qint64(0));

  // group 1 again: one line per account and KBK with the sums of its old lines
  for (const TFieldMR& old : stored) {
    if (TFieldMRList::GroupOf(old) != 1) continue;
    int target = -1;
    // The first data line of group 1 with the same account and KBK takes the sums; e.g. old lines
    // with SUM1 10 and 5 for one account and KBK end as one line with 15.
    for (int i = 0; i < lines.FFieldMRList.size() && target < 0; ++i) {
      const TFieldMR& r = lines.FFieldMRList.at(i);
      if (TFieldMRList::GroupOf(r) == 1 && !TFieldMRList::IsTotal(r) && idOf(r[FLD_ACCD]) == idOf(old[FLD_ACCD]) &&
          idOf(r[FLD_KBKD]) == idOf(old[FLD_KBKD]))
        target = i;
    }
    if (target < 0) {
      TFieldMR r;
      r[CACHE_NUMTOTAL] = Variant(0);
      r[FLD_NUMGROUP] = Variant(1.0);
      r[FLD_FIN] = Variant(FFinId);
      r[FLD_ACCD] = old[FLD_ACCD];
      r[FLD_KBKD] = old[FLD_KBKD];
      r[FLD_DEALTYPE] = old[FLD_DEALTYPE];
      // The keys are built only after the group, the total mark and the columns are set.
      lines.SetKeys(r);
      r[FLD_NUMSTR] = Variant(static_cast<double>(lines.NewNumStr()));
      lines.FFieldMRList.append(r);
      target = lines.FFieldMRList.size() - 1;
    }
    TFieldMR& r = lines.FFieldMRList[target];
    for (int s = FLD_SUM1; s <= FLD_SUM14; ++s) r[s] = qyv::variantAdd(r[s], old[s]);
  }
  showCopiedLines();
  return true;
}

bool TInputControl::CopyFrom127() {
  qint64 header;
  if (!sourceHeader(CopyReports::Form127, QStringLiteral("0503127"), header)) return false;
  if (!confirmed(QStringLiteral("Скопировать данные из формы 0503127 (текущие данные будут перезаписаны)?"))) return false;
  ClearReport();
  Model.Activate();
  TFieldMRList& lines = Model.FieldMRList;
  // The source lines are read by 0503127's own SELECTCOLS.
  const QList<TFieldMR> stored = readLines(header, selectColsOf(CopyReports::Form127), FFinId);
  lines.FFieldMRList.clear();
  auto append = [&](TFieldMR r) {
    if (!lines.SetKeys(r)) return;  // a group the open form lacks
    r[FLD_NUMSTR] = Variant(static_cast<double>(lines.NewNumStr()));
    lines.FFieldMRList.append(r);
  };
  // For every form but 86, only group 2 of the source is taken. Each becomes a group 1 line of
  // code 201 whose SUM7 is SUM3 + SUM4 + SUM5, with SUM3 to SUM6 zeroed; e.g. 100, 20 and 5 give
  // 125.
  if (FReportId != CopyReports::Form86) {
    for (TFieldMR r : stored) {
      if (TFieldMRList::GroupOf(r) != 2) continue;
      r[FLD_NUMGROUP] = Variant(1.0);
      r[FLD_CODESTR] = Variant(201.0);
      r[FLD_SUM7] = Variant(sumOf(r, FLD_SUM3) + sumOf(r, FLD_SUM4) + sumOf(r, FLD_SUM5));
      for (int s = FLD_SUM3; s <= FLD_SUM6; ++s) r[s] = Variant(0.0);
      append(r);
    }
  } else {
    double sum1 = 0, sum2 = 0;
    for (TFieldMR r : stored) {
      // Form 86: in every line SUM2 becomes SUM3 + SUM4 + SUM5 and SUM3 is zeroed. Group 3 lines
      // are not kept; their sums, with the new SUM2, go into one group 3 line of code 500.
      r[FLD_SUM2] = Variant(sumOf(r, FLD_SUM3) + sumOf(r, FLD_SUM4) + sumOf(r, FLD_SUM5));
      r[FLD_SUM3] = Variant(0.0);
      if (TFieldMRList::GroupOf(r) == 3) {
        sum1 += sumOf(r, FLD_SUM1);
        sum2 += sumOf(r, FLD_SUM2);
        continue;
      }
      append(r);
    }
    TFieldMR r;
    r[FLD_NUMGROUP] = Variant(3.0);
    r[FLD_CODESTR] = Variant(500.0);
    r[FLD_SUM1] = Variant(sum1);
    r[FLD_SUM2] = Variant(sum2);
    r[FLD_FIN] = Variant(FFinId);
    append(r);
  }
  showCopiedLines();
  return true;
}

bool TInputControl::CopyFrom737() {
  qint64 header;
  if (!sourceHeader(CopyReports::Form737, QStringLiteral("0503737"), header)) return false;
  if (!confirmed(QStringLiteral("Скопировать данные из формы 0503737 (текущие данные будут перезаписаны)?"))) return false;
  dmDB->TempFormMetaStrs_Clear();
  scanTemplate(CopyReports::Form737, Period(), {3, 1, 4});
  ClearReport();
  Model.Activate();
  TFieldMRList& lines = Model.FieldMRList;
  lines.FFieldMRList.clear();

  // Columns 5, 6, 7, 8 and 10 of 0503737 for our period, FIN and type.
  const QList<int> cols{5, 6, 7, 8, 10};
  QList<PivotLine> pivot;
  {
    const TLinkedData linked(*dmDB, QStringLiteral("Alter2"));
    qyv::fb::DataSource* src = dmDB->TotalDataTable_GetAll(FOrganizationId, CopyReports::Form737, periodDay(), FFinId,
                                                           FOrgType, QString(), cols);
    pivot = readPivot(*src->dataSet(), cols.size());
  }
  const LineTable table = readLineTables({CopyReports::Form737}).value(CopyReports::Form737);
  // From 2016 the line's CODE_STR_DOP is a KVR code that must have an id; before that it is a
  // KOSGU code whose type must be 1. Codes that CatalogCodeIsFree refuses are skipped too.
  const bool byKvr = Period().year() > 2015;
  for (const PivotLine& p : pivot) {
    // A line with all five sums zero gives no line.
    if (std::all_of(p.Sums.cbegin(), p.Sums.cend(), [](double v) { return v == 0; })) continue;
    const QString code = table.Dop.value(p.NumStr);
    const QString catalog = byKvr ? QStringLiteral("KVR") : QStringLiteral("KOSGU");
    const qint64 id = dmDB->Catalog_GetIdByCode(catalog, code);
    if (byKvr ? id <= 0 : dmDB->Catalog_GetTypeByCode(catalog, code) != 1) continue;
    if (!CatalogCodeIsFree(catalog, code)) continue;
    TFieldMR r;
    r[byKvr ? FLD_KVR : FLD_KOSGU] = Variant(id);
    r[FLD_SUM1] = Variant(p.sum(1));
    for (int s = FLD_SUM2; s <= FLD_SUM5; ++s) r[s] = Variant(0.0);
    // SUM1 takes column 5 and SUM6 the sum of columns 6, 7, 8 and 10; e.g. 10, 1, 2, 3, 4 give
    // SUM1 10 and SUM6 10.
    r[FLD_SUM6] = Variant(p.sum(2) + p.sum(3) + p.sum(4) + p.sum(5));
    r[FLD_NUMGROUP] = Variant(1.0);
    r[FLD_CODESTR] = Variant(201.0);
    r[FLD_FIN] = Variant(FFinId);
    lines.SetKeys(r);
    r[FLD_NUMSTR] = Variant(static_cast<double>(lines.NewNumStr()));
    lines.FFieldMRList.append(r);
  }
  showCopiedLines();
  return true;
}

bool TInputControl::Fill769g1214() {
  const QDate previous = TUtils::IncDate(Period(), 0, 0, -1);
  // The source is the same form of the institution for the period one year back, with the same FIN
  // and type.
  const qint64 header = dmDB->FormHeaders_Get(FOrganizationId, FReportId, day(previous), FFinId, FOrgType);
  if (header < 0) {
    refuse(QStringLiteral("Заполнение невозможно, так как форма за аналогичный период прошлого года не заполнена!"));
    return false;
  }
  if (!confirmed(QStringLiteral("Заполнить графы 12-14 (текущие данные в этих графах будут перезаписаны)?"))) return false;
  Model.Activate();
  QList<TFieldMR>& list = Model.FieldMRList.FFieldMRList;
  auto target = [](const TFieldMR& r) {
    const int g = TFieldMRList::GroupOf(r);
    return !TFieldMRList::IsTotal(r) && (g == 1 || g == 2);
  };
  QHash<qint64, QString> codes;  // by catalog id (accounts and KOSGU have distinct catalogs, ids may repeat)
  auto code = [&](TFieldAttribEnum a, const Variant& v) {
    const qint64 id = v.toInt64();
    if (id <= 0) return QString();
    // E.g. id 5 is cached as 5 for an account and as -5 for a KOSGU; ids of 0 or below give an
    // empty code and are not cached.
    const qint64 key = a == FLD_ACCD ? id : -id;
    auto it = codes.constFind(key);
    if (it == codes.constEnd()) it = codes.insert(key, dmDB->Catalog_GetCodeById(QString(FieldAttribDescs[a].Sprav), id));
    return *it;
  };
  // Columns 12-14 of the group 1 and 2 data lines are zeroed first, so each old line's sums add
  // onto a clean column.
  for (TFieldMR& r : list)
    if (target(r))
      for (int s = FLD_SUM12; s <= FLD_SUM14; ++s) r[s] = Variant(0.0);

  // Lines are matched by code, not id, since the two years may hold different ids for one code. Up
  // to 2019 a line with the same account and KOSGU is preferred, then one with the same account
  // and no KOSGU, then any line with the same account.
  const bool sameKosguFirst = Period().year() <= 2019;
  for (const TFieldMR& old : readLines(header, reportColumns(QStringLiteral("SELECTCOLS")), FFinId)) {
    const QString account = code(FLD_ACCD, old[FLD_ACCD]);
    if (account.isEmpty()) continue;  // a line without an account matches no line
    const QString kosgu = code(FLD_KOSGU, old[FLD_KOSGU]);
    int found = -1;
    auto first = [&](const std::function<bool(const TFieldMR&)>& match) {
      for (int i = 0; i < list.size(); ++i)
        if (target(list.at(i)) && code(FLD_ACCD, list.at(i)[FLD_ACCD]) == account && match(list.at(i))) return i;
      return -1;
    };
    if (sameKosguFirst) found = first([&](const TFieldMR& r) { return code(FLD_KOSGU, r[FLD_KOSGU]) == kosgu; });
    if (found < 0) found = first([&](const TFieldMR& r) { return code(FLD_KOSGU, r[FLD_KOSGU]).isEmpty(); });
    if (found < 0) found = first([](const TFieldMR&) { return true; });
    if (found < 0) continue;
    TFieldMR& r = list[found];
    // Old SUM1, SUM2 and SUM7 add into SUM12, SUM13 and SUM14, so several old lines can add onto
    // one line.
    r[FLD_SUM12] = Variant(sumOf(r, FLD_SUM12) + sumOf(old, FLD_SUM1));
    r[FLD_SUM13] = Variant(sumOf(r, FLD_SUM13) + sumOf(old, FLD_SUM2));
    r[FLD_SUM14] = Variant(sumOf(r, FLD_SUM14) + sumOf(old, FLD_SUM7));
  }
  // Totals of every group are recalculated before the grid is drawn again.
  Model.FieldMRList.CalcTotals(-1);
  FillGridFromModel(*FGrid, *FShadowGrid);
  RecalcAutoFields();
  FReportChanged = true;
  return true;
}
