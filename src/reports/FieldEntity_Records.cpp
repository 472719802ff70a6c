// Multi-row records: loading, keys, padding, sorting and total lines.
#include <QCollator>

#include <algorithm>
#include <numeric>

#include "core/Utils.h"
#include "platform/fb/Dataset.h"
#include "reports/DataRows.h"
#include "reports/FieldEntity.h"
#include "reports/ReportCatalog.h"

using qyv::Variant;

namespace {

// The inclusive attribute range that ClearFieldMR and IsEmpty treat as the record's data columns;
// it relies on the enum placing those columns from FLD_SCH to FLD_SUM14.
constexpr int kFirstDataColumn = FLD_SCH, kLastDataColumn = FLD_SUM14;

// Numbers of the records are kept as the database column types them.
Variant number(int n) { return Variant(static_cast<double>(n)); }

QString groupMissing(int groupNumber) {
  return QStringLiteral("Строка с номером группы %1 не относится ни к одной группе формы и пропущена").arg(groupNumber);
}

// The sort text: the key, then the line number with six digits.
QString sortText(const TFieldMR& r) {
  // Example: sort key "ab" and line number 7 give "ab000007", so equal keys fall back to line
  // order.
  return r[CACHE_SORTKEY].toString() + QStringLiteral("%1").arg(r[FLD_NUMSTR].toInt64(), 6, 10, QLatin1Char('0'));
}

// Ordinal comparison with the Latin letters folded to upper case.
int compareText(const QString& a, const QString& b) {
  // Compares UTF-16 code units, not by locale, and when one text is a prefix of the other the
  // shorter comes first. Example: "abC" against "ABD" gives -1 at the third unit, and "ab" against
  // "abc" gives -1.
  const int n = std::min(a.size(), b.size());
  for (int i = 0; i < n; ++i) {
    char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

// ---- record helpers

TFieldMR TFieldMRList::ClearFieldMR(const TFieldMR& FieldMR, const Variant& ClearValue, bool Full) {
  // Works on a copy. Full clears every attribute, cached keys included; otherwise only the
  // attributes from kFirstDataColumn to kLastDataColumn change, and the others stay.
  TFieldMR r = FieldMR;
  const int from = Full ? 0 : kFirstDataColumn, to = Full ? FieldAttribCount - 1 : kLastDataColumn;
  for (int a = from; a <= to; ++a) r[a] = ClearValue;
  return r;
}

// A record is empty when every data column is empty or zero, as IsEmptyOrZero judges with its
// second argument cleared.
bool TFieldMRList::IsEmpty(const TFieldMR& FieldMR) {
  for (int a = kFirstDataColumn; a <= kLastDataColumn; ++a)
    if (!IsEmptyOrZero(FieldMR[a], false)) return false;
  return true;
}

bool TFieldMRList::IsEmpty(const TFieldMR& FieldMR, const TFieldAttribEnumArray& SelectCols,
                           const TFieldAttribEnumArray& GroupByCols) {
  // Only selected columns that lie inside the data range and are not among GroupByCols are judged,
  // and an empty selection counts as empty.
  for (TFieldAttribEnum a : SelectCols) {
    if (a < kFirstDataColumn || a > kLastDataColumn || IsAttribInArray(a, GroupByCols)) continue;
    if (!IsEmptyOrZero(FieldMR[a], false)) return false;
  }
  return true;
}

bool TFieldMRList::IsEmptySum(const TFieldMR& FieldMR) {
  // Looks only at the columns from FLD_SUM1 to FLD_SUM14.
  for (int a = FLD_SUM1; a <= FLD_SUM14; ++a)
    if (!IsEmptyOrZero(FieldMR[a], false)) return false;
  return true;
}

// Works like IsValidAttrib but also leaves a note naming the unknown column.
bool TFieldMRList::validAttrib(TFieldAttribEnum Fld) const {
  if (IsValidAttrib(Fld)) return true;
  note(QStringLiteral("Столбец с номером %1 не известен").arg(static_cast<int>(Fld)));
  return false;
}

bool TFieldMRList::SetKeys(TFieldMR& FieldMR) {
  // Static groups get a sort key from the group number alone and no total keys. Other groups get a
  // sort key from their SortCols and one total key per total, in the order of grp.Totals;
  // CalcTotals and GetTotalIf index by that position. Returns false with a note only when the
  // group is unknown; key errors are noted, yet the result is still true.
  const int g = GroupOf(FieldMR);
  if (FRepHeaderLink && FRepHeaderLink->IsStaticGroup(g)) {
    FieldMR[CACHE_SORTKEY] = Variant(MakeFieldMRKey(FieldMR, {FLD_NUMGROUP}, {}));
    return true;
  }
  if (!FRepHeaderLink || !FRepHeaderLink->HasGrp(g - 1)) {
    note(groupMissing(g));
    return false;
  }
  const TGrp& grp = FRepHeaderLink->FGrpList.at(g - 1);
  QString error;
  FieldMR[CACHE_SORTKEY] = Variant(MakeFieldMRKey(FieldMR, grp.SortCols, grp.SortColsFunc, &error));
  QList<Variant> totalKeys;
  for (const TTotal& t : grp.Totals) totalKeys.append(Variant(MakeFieldMRKey(FieldMR, t.Cols, t.ColsFunc, &error)));
  FieldMR[CACHE_TOTALKEY] = Variant(totalKeys);
  if (!error.isEmpty()) note(error);
  return true;
}

// Returns one more than the largest line number in the list, so 1 for an empty list. Numbers of
// removed records are not reused unless they were the largest.
int TFieldMRList::NewNumStr() const {
  qint64 top = 0;
  for (const TFieldMR& r : FFieldMRList) top = std::max(top, r[FLD_NUMSTR].toInt64());
  return static_cast<int>(top + 1);
}

// Adds one blank record to group nGrp and builds its keys before giving it a fresh line number.
// Attrib is set to Value only for a valid attribute other than FLD_STANDARD. The group's Count
// goes up by one.
void TFieldMRList::AppendEmptyLine(int nGrp, qint64 FinId, TFieldAttribEnum Attrib, const Variant& Value) {
  if (!FRepHeaderLink || !FRepHeaderLink->HasGrp(nGrp)) {
    note(groupMissing(nGrp + 1));
    return;
  }
  TFieldMR r;
  r[FLD_NUMGROUP] = number(nGrp + 1);
  r[FLD_FIN] = Variant(FinId);
  if (IsValidAttrib(Attrib) && Attrib != FLD_STANDARD) r[Attrib] = Value;
  SetKeys(r);
  r[FLD_NUMSTR] = number(NewNumStr());
  FFieldMRList.append(r);
  ++FRepHeaderLink->FGrpList[nGrp].Count;
}

// ---- loading

void TFieldMRList::loadRows(const TDataRows& Rows, qint64 FinId, bool ForExport, int NumGroup, int SubstNumGroup) {
  // Rebuilds the list from Rows in row order, and the records kept are numbered 1, 2, 3 in that
  // order.
  FFieldMRList.clear();
  // the counts describe the list that is built now
  if (FRepHeaderLink)
    for (TGrp& g : FRepHeaderLink->FGrpList) g.Count = 0;
  const TFieldMRReader reader(Rows);
  TFieldMR last;
  int numStr = 0;  // the list starts empty: the largest number so far
  for (int row = 0; row < Rows.RowCount(); ++row) {
    TFieldMR r = reader.Read(row, FinId);
    // last holds the last row read even when that row is skipped, and it serves as the template
    // for the line items added afterwards.
    last = r;
    int g = GroupOf(r);
    // In export mode a row is kept only when it belongs to the requested group (0 means all) and
    // passes the filter. Both tests use the original group number.
    if (ForExport) {
      if (NumGroup != 0 && g != NumGroup) continue;
      if (!EvalFilter(r)) continue;
    }
    // Whether the group is static is decided on the original group, before SubstNumGroup replaces
    // it.
    const bool isStatic = FRepHeaderLink && FRepHeaderLink->IsStaticGroup(g);
    if (ForExport && SubstNumGroup != 0) {
      g = SubstNumGroup;
      r[FLD_NUMGROUP] = number(g);
    }
    // Static records get only a group-number sort key and are not counted in any group's Count.
    if (isStatic) {
      r[CACHE_SORTKEY] = Variant(MakeFieldMRKey(r, {FLD_NUMGROUP}, {}));
    } else {
      if (!SetKeys(r)) continue;  // names no group
      // SetKeys succeeded, so the header link exists and g - 1 is a valid group index.
      ++FRepHeaderLink->FGrpList[g - 1].Count;
    }
    r[FLD_NUMSTR] = number(++numStr);
    FFieldMRList.append(r);
  }
  // Export lists get neither line items nor padding.
  if (ForExport) return;
  if (FRepHeaderLink && FRepHeaderLink->FReportSubCode == QLatin1String("177")) addLineItems(last, FinId);
  PadGroups(FinId);
}

// For each ITSTR catalog element that no record holds yet, adds a record to the group named by the
// first two characters of its code; for example, code "03..." gives group 3. Elements whose code
// does not start with a number, or whose group does not exist, are noted and skipped.
void TFieldMRList::addLineItems(const TFieldMR& Last, qint64 FinId) {
  for (const TReportCatalog::TElement& e : ReportCatalog().Elements(QStringLiteral("ITSTR"))) {
    const bool stored = std::any_of(FFieldMRList.cbegin(), FFieldMRList.cend(),
                                    [&](const TFieldMR& r) { return r[FLD_ITSTR].toInt64() == e.Id; });
    if (stored) continue;
    bool isNumber = false;
    const int g = e.Code.left(2).toInt(&isNumber);
    if (!isNumber) {
      note(QStringLiteral("Код «%1» справочника ITSTR не начинается с номера группы: строка не добавлена").arg(e.Code));
      continue;
    }
    if (!FRepHeaderLink->HasGrp(g - 1)) {
      note(groupMissing(g));
      continue;
    }
    // The template is the last row read with its data columns blanked; with no rows it is an empty
    // record.
    TFieldMR r = ClearFieldMR(Last, Variant(), false);
    r[FLD_NUMGROUP] = number(g);
    r[FLD_ITSTR] = Variant(e.Id);
    r[FLD_FIN] = Variant(FinId);
    SetKeys(r);
    // Line number 0 puts it ahead of numbered records that share its sort key.
    r[FLD_NUMSTR] = number(0);
    ++FRepHeaderLink->FGrpList[g - 1].Count;
    FFieldMRList.append(r);
  }
}

// The order of calls matters here: totals are built from runs of equal keys, so the list must be
// sorted first.
void TFieldMRList::LoadValues(const TDataRows& Rows, qint64 FinId) {
  loadRows(Rows, FinId, false, 0, 0);
  Sort();
  CalcTotals(-1);
}

void TFieldMRList::LoadValues(qyv::fb::Dataset& DataSet, qint64 FinId) { LoadValues(TDatasetRows(DataSet), FinId); }

// Export variant that applies the group filter and substitution of loadRows, without line items or
// padding.
void TFieldMRList::LoadValuesFilter(const TDataRows& Rows, qint64 FinId, int NumGroup, int SubstNumGroup) {
  loadRows(Rows, FinId, true, NumGroup, SubstNumGroup);
  Sort();
  CalcTotals(-1);
}

void TFieldMRList::LoadValuesFilter(qyv::fb::Dataset& DataSet, qint64 FinId, int NumGroup, int SubstNumGroup) {
  LoadValuesFilter(TDatasetRows(DataSet), FinId, NumGroup, SubstNumGroup);
}

void TFieldMRList::PadGroups(qint64 FinId) {
  if (!FRepHeaderLink) return;
  for (int i = 0; i < FRepHeaderLink->FGrpList.size(); ++i) {
    const TGrp& g = FRepHeaderLink->FGrpList.at(i);
    // A group is padded when it has no records, has fewer than RowPadNum, or has a padding
    // routine.
    if (!(g.Count == 0 || g.Count < g.RowPadNum || g.RowPadFunc)) continue;
    if (g.RowPadFunc) g.RowPadFunc(*this, i, FinId);
    // the routine may have added lines
    const TGrp& now = FRepHeaderLink->FGrpList.at(i);
    // Same target rule as for the memo. Example: Count 2 and RowPadNum 4 add 2 blank lines, and
    // Count 0 with RowPadNum 0 adds 1.
    const int target = now.Count >= now.RowPadNum ? 1 : now.RowPadNum;
    for (int n = now.Count; n < target; ++n) AppendEmptyLine(i, FinId);
  }
}

// ---- sorting

int TFieldMRList::CompareFieldMR(const TFieldMR& A, const TFieldMR& B) { return compareText(sortText(A), sortText(B)); }

void TFieldMRList::Sort() {
  // the sort texts once per record, not once per comparison
  std::vector<QString> texts;
  texts.reserve(FFieldMRList.size());
  for (const TFieldMR& r : FFieldMRList) texts.push_back(sortText(r));
  std::vector<int> order(FFieldMRList.size());
  std::iota(order.begin(), order.end(), 0);
  // A stable sort of an index permutation, so records with equal texts keep their order; the
  // records are then moved into the new list.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compareText(texts[a], texts[b]) < 0; });
  QList<TFieldMR> sorted;
  sorted.reserve(FFieldMRList.size());
  for (int i : order) sorted.append(std::move(FFieldMRList[i]));
  FFieldMRList = std::move(sorted);
}

// Strictly below: a data line whose key equals the padded total key (blank
// trailing parts) belongs to the block, and the total goes above it.
int TFieldMRList::FindSortPosUp(int nStartPos, const QString& SortKey) const {
  // Scans back from nStartPos, clamped to the last index, and returns the position after the
  // nearest record whose sort key is lower by plain QString comparison, or 0 if there is none.
  // Example: keys "A1", "B0", "B1" with SortKey "B " and start 2 give 1, because a space sorts
  // below digits.
  for (int i = std::min(nStartPos, static_cast<int>(FFieldMRList.size()) - 1); i >= 0; --i)
    if (FFieldMRList.at(i)[CACHE_SORTKEY].toString() < SortKey) return i + 1;
  return 0;
}

// ---- totals

void TFieldMRList::CalcTotals(int nGrp) {
  // Rebuilds total records for one group, or for all groups with -1. Old totals are removed and
  // new ones are inserted while the data records are walked.
  if (!FRepHeaderLink) return;
  QList<TGrp>& groups = FRepHeaderLink->FGrpList;
  if (nGrp != -1 && !FRepHeaderLink->HasGrp(nGrp)) {
    note(groupMissing(nGrp + 1));
    return;
  }
  for (int i = 0; i < groups.size(); ++i)
    if (nGrp == -1 || i == nGrp)
      for (TTotal& t : groups[i].Totals) t.KeyValue.clear();

  // For a single group the walk starts at that group's first record and stops at the next group.
  int i = nGrp == -1 ? 0 : FirstIndexOfGroup(nGrp);
  while (i < FFieldMRList.size()) {
    const int g = GroupOf(FFieldMRList.at(i));
    if (nGrp != -1 && g != nGrp + 1) break;
    const bool isStatic = FRepHeaderLink->IsStaticGroup(g);
    // Static groups and unknown groups get no totals, and an unknown group is noted once per
    // record.
    TGrp* grp = !isStatic && FRepHeaderLink->HasGrp(g - 1) ? &groups[g - 1] : nullptr;
    // per total: whether a block is open (its key may be empty)
    std::vector<bool> open(grp ? grp->Totals.size() : 0, false);
    // Inserts the finished total of a block. It goes at i, right after the block's data, or, when
    // totals go on top, above the block's first data record, which is found through the padded
    // key. i then moves on by one, so it still points at the same record.
    auto insertPending = [&](TTotal& t) {
      const int pos = grp->TotalsOnTop ? FindSortPosUp(i, t.CalcValue[CACHE_SORTKEY].toString()) : i;
      FFieldMRList.insert(pos, t.CalcValue);
      ++i;
    };
    while (i < FFieldMRList.size() && GroupOf(FFieldMRList.at(i)) == g) {
      // Old total records are dropped, and i stays put so the next record shifts into place.
      if (IsTotal(FFieldMRList.at(i))) {
        FFieldMRList.removeAt(i);
        continue;
      }
      if (isStatic) {
        ++i;
        continue;
      }
      if (!grp) {
        note(groupMissing(g));
        ++i;
        continue;
      }
      for (int t = 0; t < grp->Totals.size(); ++t) {
        TTotal& tot = grp->Totals[t];
        const TFieldMR& rec = FFieldMRList.at(i);
        // The key is copied before insertPending may insert into the list, and the record is read
        // again at i afterwards.
        const QString key = rec[CACHE_TOTALKEY].at(t).toString();
        // A block starts at the first record, or whenever the total key changes; in that case the
        // open block is closed first.
        if (!open[t] || key != tot.KeyValue) {
          if (open[t]) insertPending(tot);
          const TFieldMR& r = FFieldMRList.at(i);
          open[t] = true;
          tot.KeyValue = key;
          tot.CalcValue = TFieldMR();
          // The new total copies its Cols from the block's first record and gets total number t +
          // 1.
          for (TFieldAttribEnum c : tot.Cols)
            if (IsValidAttrib(c)) tot.CalcValue[c] = r[c];
          tot.CalcValue[CACHE_NUMTOTAL] = Variant(t + 1);
          const QString sortKey = r[CACHE_SORTKEY].toString();
          // The total's sort key is its total key padded to the record's sort-key length, with
          // spaces when totals go on top and with 'X' otherwise. For example, key "12" and sort
          // key "12AB" give "12  " or "12XX".
          const QChar fill = grp->TotalsOnTop ? QLatin1Char(' ') : QLatin1Char('X');
          tot.CalcValue[CACHE_SORTKEY] = Variant(key + QString(std::max<qsizetype>(sortKey.size() - key.size(), 0), fill));
        }
        const TFieldMR& r = FFieldMRList.at(i);
        bool subtract = false;
        // When Algorithm is non-zero, a record whose account code contains "0104" is subtracted
        // instead of added.
        if (tot.Algorithm != 0) {
          const qint64 acc = r[FLD_ACCD].toInt64();
          subtract = acc > 0 && ReportCatalog().CodeById(QStringLiteral("ACCOUNT"), acc).contains(QLatin1String("0104"));
        }
        // The sums from FLD_SUM1 to FLD_SUM14 start from the blank new total record.
        for (int s = FLD_SUM1; s <= FLD_SUM14; ++s)
          tot.CalcValue[s] = subtract ? qyv::variantSub(tot.CalcValue[s], r[s]) : qyv::variantAdd(tot.CalcValue[s], r[s]);
      }
      ++i;
    }
    // Blocks still open at the group's end are closed there, and their totals are inserted at that
    // point.
    if (grp)
      for (int t = 0; t < grp->Totals.size(); ++t)
        if (open[t]) insertPending(grp->Totals[t]);
  }
}
