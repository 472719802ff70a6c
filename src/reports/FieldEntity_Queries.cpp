// Questions about a loaded record list: records by grid row, cells of a
// group, totals, conditional sums, the OSTZ sum; and the memo text.
#include "core/Utils.h"
#include "platform/Cp1251.h"
#include "reports/FieldEntity.h"

using qyv::Variant;

namespace {

constexpr int kMemoLength = 255;  // the column STR1

// A KOSGU value counts as absent when IsEmptyOrZero reports it empty or zero with its second
// argument set. GetSumOstz uses this to decide which line carries the summed balance.
bool isNoKosgu(const Variant& v) { return IsEmptyOrZero(v, true); }

// Balance of one record: SUM3 plus SUM8 minus SUM10, for example 100 + 20 - 30 = 90.
double ostzOf(const TFieldMR& r) {
  return r[FLD_SUM3].toDouble() + r[FLD_SUM8].toDouble() - r[FLD_SUM10].toDouble();
}

}  // namespace

// Records store 1-based group numbers, so group index nGrp is matched as nGrp + 1. When the group
// has no records this returns the list size, which makes the callers' loops run zero times.
// Callers walk only the contiguous run that starts here, so records of the group outside that run
// are not visited.
int TFieldMRList::FirstIndexOfGroup(int nGrp) const {
  for (int i = 0; i < FFieldMRList.size(); ++i)
    if (GroupOf(FFieldMRList.at(i)) == nGrp + 1) return i;
  return FFieldMRList.size();
}

// A data record spans the group body height and a total record the height of its own total; for
// BodyR1 = 5 and BodyR2 = 6 that is 2 rows. A hidden total takes 0 rows, and so does a total
// number that names none of the group's totals, the latter with a note.
int TFieldMRList::RowsOf(const TGrp& Grp, const TFieldMR& FieldMR) const {
  if (!IsTotal(FieldMR)) return Grp.BodyR2 - Grp.BodyR1 + 1;
  const int t = FieldMR[CACHE_NUMTOTAL].toInt() - 1;
  if (t < 0 || t >= Grp.Totals.size()) {
    note(QStringLiteral("Итоговая строка с номером итога %1 не относится ни к одному итогу группы").arg(t + 1));
    return 0;
  }
  const TTotal& total = Grp.Totals.at(t);
  return total.Hide ? 0 : total.BodyR2 - total.BodyR1 + 1;
}

// Walks the filter-visible records of one group in list order, handing each its first grid row and
// its height. The first record starts at R1 - 1, and each next one starts where the previous one
// ended. The visitor returns true to stop. Nothing is visited without a header link or when the
// group index is out of range.
template <typename Visit>
void TFieldMRList::walkShown(int nGrp, Visit&& visit) const {
  if (!FRepHeaderLink || !FRepHeaderLink->HasGrp(nGrp)) return;
  const TGrp& grp = FRepHeaderLink->FGrpList.at(nGrp);
  int row = grp.R1 - 1;
  for (int i = FirstIndexOfGroup(nGrp); i < FFieldMRList.size() && GroupOf(FFieldMRList.at(i)) == nGrp + 1; ++i) {
    const TFieldMR& rec = FFieldMRList.at(i);
    if (!EvalFilter(rec)) continue;  // a hidden record takes no rows
    const int rows = RowsOf(grp, rec);
    if (visit(i, rec, row, rows)) return;
    row += rows;
  }
}

// With nGrp = -1 the group is looked up from the row. Example: R1 = 10 and data records of 2 rows
// each give spans 9..10 and 11..12, so ARow 11 returns the second index. A total matches only
// inside its own span, so a zero-height total never matches. The result is -1 when nothing covers
// the row.
int TFieldMRList::GetIndexByRow(int nGrp, int ARow) const {
  if (nGrp == -1 && FRepHeaderLink) nGrp = FRepHeaderLink->GetGrpByRow(ARow);
  int found = -1;
  walkShown(nGrp, [&](int i, const TFieldMR& rec, int row, int rows) {
    // no lower bound for data records: a row above the group gives its first
    const bool hit = IsTotal(rec) ? row <= ARow && ARow <= row + rows - 1 : row + rows - 1 >= ARow;
    if (hit) found = i;
    return hit;
  });
  return found;
}

// Visits the whole group and keeps the last shown data record with its first row, passing over
// totals. When the group shows no data records, both outputs keep the values the caller passed in.
void TFieldMRList::GetLastIndexAndRow(int nGrp, int& nIndex, int& ARow) const {
  walkShown(nGrp, [&](int i, const TFieldMR& rec, int row, int) {
    if (!IsTotal(rec)) {
      nIndex = i;
      ARow = row;
    }
    return false;
  });
}

// Matching is by FLD_NUMSTR value, not by pointer, so a copy of a record still finds its row. The
// first shown data record with that number wins, and -1 means no match or a null pointer.
int TFieldMRList::GetRowByFieldMR(int nGrp, const TFieldMR* PFieldMR) const {
  if (!PFieldMR) return -1;
  int found = -1;
  const qint64 numStr = (*PFieldMR)[FLD_NUMSTR].toInt64();
  walkShown(nGrp, [&](int, const TFieldMR& rec, int row, int) {
    const bool hit = !IsTotal(rec) && rec[FLD_NUMSTR].toInt64() == numStr;
    if (hit) found = row;
    return hit;
  });
  return found;
}

int TFieldMRList::GetRowByFieldMRCols(const TFieldMR& FieldMR, const TFieldAttribEnumArray& GroupByCols) const {
  // Compares only the valid, non-text columns of GroupByCols; with an empty list every data record
  // is equal, so the first shown data row is returned.
  auto equal = [&](const TFieldMR& rec) {
    for (TFieldAttribEnum a : GroupByCols) {
      if (!IsValidAttrib(a) || FieldAttribDescs[a].FldType == FLDTYPE_TEXT) continue;
      if (qyv::variantCompare(rec[a], FieldMR[a]) != 0) return false;
    }
    return true;
  };
  int found = -1;
  // The group is taken from FieldMR's own group number.
  walkShown(GroupOf(FieldMR) - 1, [&](int, const TFieldMR& rec, int row, int) {
    const bool hit = !IsTotal(rec) && equal(rec);
    if (hit) found = row;
    return hit;
  });
  return found;
}

// Finds the record under the row, then returns the first field of that record's group whose Col
// matches; Row only selects the record. Total records and rows without a record give
// TField::NotFound().
TField TFieldMRList::cellOfDataRow(int nGrp, int Col, int Row, bool Input) const {
  const int i = GetIndexByRow(nGrp, Row);
  if (i < 0 || IsTotal(FFieldMRList.at(i))) return TField::NotFound();
  // A non-negative index means walkShown found the group, so the header link is set here. The
  // group comes from the record, which matters when nGrp was -1.
  const TGrp& g = FRepHeaderLink->FGrpList.at(GroupOf(FFieldMRList.at(i)) - 1);
  for (const TField& f : Input ? g.UserFieldList : g.AutoFieldList)
    if (f.Col == Col) return f;
  return TField::NotFound();
}

TField TFieldMRList::GetUserFieldByGrpCellCoord(int nGrp, int Col, int Row) const {
  return cellOfDataRow(nGrp, Col, Row, true);
}

TField TFieldMRList::GetAutoFieldByGrpCellCoord(int nGrp, int Col, int Row) const {
  return cellOfDataRow(nGrp, Col, Row, false);
}

TField TFieldMRList::GetUserFieldByGrpName(int nGrp, const QString& Name, const TFieldMR* PFieldMR) const {
  if (!FRepHeaderLink || !FRepHeaderLink->HasGrp(nGrp)) return TField();
  // The field is iterated by value, so filling in the record's value changes only the returned
  // copy, never the group's field list.
  for (TField f : FRepHeaderLink->FGrpList.at(nGrp).UserFieldList) {
    if (f.Name != Name) continue;
    if (PFieldMR) {
      // An unknown attribute is noted by validAttrib, and the field comes back without a value.
      if (!validAttrib(f.Attrib)) return f;
      const Variant& v = (*PFieldMR)[f.Attrib];
      switch (f.ValType) {
        case STR: f.ValueStr = v.toString(); break;
        case INT: f.ValueInt = v.toInt(); break;
        case FLT: f.ValueFlt = v.toDouble(); break;
      }
    }
    return f;
  }
  return TField();
}

TField TFieldMRList::GetAutoFieldByGrpName(int nGrp, const QString& Name) const {
  if (!FRepHeaderLink || !FRepHeaderLink->HasGrp(nGrp)) return TField();
  // Group fields are searched before each total's fields, in order. The first name match wins, and
  // an empty TField means no match.
  const TGrp& g = FRepHeaderLink->FGrpList.at(nGrp);
  for (const TField& f : g.AutoFieldList)
    if (f.Name == Name) return f;
  for (const TTotal& t : g.Totals)
    for (const TField& f : t.AutoFieldList)
      if (f.Name == Name) return f;
  return TField();
}

// Records hidden by the filter are not counted; OnlyUser also leaves out total records.
int TFieldMRList::GetFieldMRCountByGrp(int nGrp, bool OnlyUser) const {
  int n = 0;
  for (int i = FirstIndexOfGroup(nGrp); i < FFieldMRList.size() && GroupOf(FFieldMRList.at(i)) == nGrp + 1; ++i) {
    const TFieldMR& r = FFieldMRList.at(i);
    if (EvalFilter(r) && (!OnlyUser || !IsTotal(r))) ++n;
  }
  return n;
}

// Returns the stored field of the first record of the group whose total number is nTotal + 1,
// regardless of the filter. The result is 0 when there is no such record or the attribute is
// unknown.
Variant TFieldMRList::GetTotal(int nGrp, int nTotal, TFieldAttribEnum Fld) const {
  if (!validAttrib(Fld)) return Variant(0);
  for (const TFieldMR& r : FFieldMRList)
    if (GroupOf(r) == nGrp + 1 && r[CACHE_NUMTOTAL].toInt() == nTotal + 1) return r[Fld];
  return Variant(0);
}

// Sums Fld over the group's data records that meet two conditions. First, their cached key for
// this total must equal the key built from the total line with the total's Cols and ColsFunc.
// Second, IfStr must hold for them. SetKeys builds CACHE_TOTALKEY the same way, so members of one
// block compare equal.
Variant TFieldMRList::GetTotalIf(const TFieldMR& FieldMR, TFieldAttribEnum Fld, const QString& IfStr) const {
  Variant result(0);
  if (!IsTotal(FieldMR)) {
    note(QStringLiteral("Условная сумма «%1» считается только в итоговой строке").arg(IfStr));
    return result;
  }
  if (!validAttrib(Fld)) return result;
  const int g = GroupOf(FieldMR) - 1, t = FieldMR[CACHE_NUMTOTAL].toInt() - 1;
  if (!FRepHeaderLink || !FRepHeaderLink->HasGrp(g) || t >= FRepHeaderLink->FGrpList.at(g).Totals.size()) {
    note(QStringLiteral("Итоговая строка группы %1, итога %2 не относится ни к одному итогу формы").arg(g + 1).arg(t + 1));
    return result;
  }
  const TTotal& total = FRepHeaderLink->FGrpList.at(g).Totals.at(t);
  QString error;
  // Key errors and condition errors collect in one string, which is noted once at the end.
  const QString key = MakeFieldMRKey(FieldMR, total.Cols, total.ColsFunc, &error);
  for (const TFieldMR& r : FFieldMRList) {
    if (GroupOf(r) != g + 1 || IsTotal(r) || r[CACHE_TOTALKEY].at(t).toString() != key) continue;
    if (MatchIfCondition(IfStr, r, &error)) result = qyv::variantAdd(result, r[Fld]);
  }
  if (!error.isEmpty()) note(error);
  return result;
}

// Partners are data records of the same group with the same ACCD and KBKD, including the record
// itself when it is in the list. A record without KOSGU gets the balance of all partners. A record
// with KOSGU gets 0 when a partner without KOSGU exists, since that partner carries the sum;
// otherwise it gets its own balance. Example: A without KOSGU (10), and B (20) and C (30) with
// KOSGU, give A 60 and B and C 0.
double TFieldMRList::GetSumOstz(const TFieldMR& FieldMR) const {
  const int g = GroupOf(FieldMR);
  auto partner = [&](const TFieldMR& r) {
    return GroupOf(r) == g && !IsTotal(r) && r[FLD_ACCD].toInt64() == FieldMR[FLD_ACCD].toInt64() &&
           r[FLD_KBKD].toInt64() == FieldMR[FLD_KBKD].toInt64();
  };
  if (isNoKosgu(FieldMR[FLD_KOSGU])) {
    double sum = 0;
    for (const TFieldMR& r : FFieldMRList)
      if (partner(r)) sum += ostzOf(r);
    return sum;
  }
  for (const TFieldMR& r : FFieldMRList)
    if (partner(r) && isNoKosgu(r[FLD_KOSGU])) return 0;
  return ostzOf(FieldMR);
}

// ---- memo

bool TFieldMRList::PutMemo(const QStringList& Strings) {
  // Every string is split at CR LF, CR or LF, so one input string may become several memo lines.
  QStringList lines;
  for (const QString& s : Strings) {
    QString t = s;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines << t.split(QLatin1Char('\n'));
  }
  // All lines are checked before anything changes. A line over the length limit, or one with a
  // character outside Windows-1251, is noted and the list is left as it was.
  for (int k = 0; k < lines.size(); ++k) {
    const QString& line = lines.at(k);
    if (line.size() > kMemoLength) {
      note(QStringLiteral("Строка %1 длиннее %2 символов: «%3»").arg(k + 1).arg(kMemoLength).arg(line));
      return false;
    }
    if (!qyv::fitsCp1251(line)) {
      // Finds the first character that does not fit, only to name it in the note.
      for (QChar c : line)
        if (!qyv::fitsCp1251(QString(c))) {
          note(QStringLiteral("Строка %1 содержит знак «%2», которого нет в кодировке Windows-1251: «%3»")
                   .arg(k + 1)
                   .arg(c)
                   .arg(line));
          break;
        }
      return false;
    }
  }
  if (!FRepHeaderLink || !FRepHeaderLink->HasGrp(0)) {
    note(QStringLiteral("В форме нет группы для строк текста"));
    return false;
  }
  // The whole list is replaced. Each line becomes one record of group 1, numbered from 1 in line
  // order, and the number is set after SetKeys.
  FFieldMRList.clear();
  for (int k = 0; k < lines.size(); ++k) {
    TFieldMR r;
    r[FLD_NUMGROUP] = Variant(1.0);
    r[FLD_FIN] = Variant(qint64(1));
    r[FLD_STRMEMO] = Variant(lines.at(k));
    SetKeys(r);
    r[FLD_NUMSTR] = Variant(double(k + 1));
    FFieldMRList.append(r);
  }
  TGrp& g = FRepHeaderLink->FGrpList[0];
  g.Count = lines.size();
  // Pads with empty lines up to RowPadNum. When the count already reaches it the target is 1, so a
  // line is added only if there are no lines at all. Example: 3 lines and RowPadNum 5 add 2 empty
  // lines, and AppendEmptyLine raises Count for each.
  const int target = g.Count >= g.RowPadNum ? 1 : g.RowPadNum;
  for (int n = g.Count; n < target; ++n) AppendEmptyLine(0, 1, FLD_STRMEMO, Variant(QString()));
  return true;
}

// Reads FLD_STRMEMO of every record in list order. Trailing empty strings, such as padding lines,
// are dropped, while empty lines in between stay.
void TFieldMRList::GetMemo(QStringList& Strings) const {
  Strings.clear();
  for (const TFieldMR& r : FFieldMRList) Strings << r[FLD_STRMEMO].toString();
  while (!Strings.isEmpty() && Strings.last().isEmpty()) Strings.removeLast();
}
