// The single cells, the header with its groups, keys and conditions, and the
// globals of the open report.
#include "reports/FieldEntity.h"

#include <QDate>

#include <algorithm>

#include "core/Utils.h"
#include "platform/fb/Dataset.h"
#include "reports/DataRows.h"
#include "reports/ReportCatalog.h"

using qyv::Variant;

namespace {

// Width of every catalog-code and number part, so the parts of a key line up and compare position
// by position.
constexpr int kKeyPartLength = 21;

// The substring of the usual 1-based form: from character From, Count long
// (shorter when the text ends first).
QString copyPart(const QString& s, int From, int Count) {
  if (Count <= 0) return QString();
  // From values below 1 are read as 1. Examples: copyPart("ABCDEF", 3, 2) gives "CD", and
  // copyPart("ABCDEF", 0, 3) gives "ABC".
  return s.mid(std::max(From, 1) - 1, Count);
}

QString applyColFunc(const QString& part, const Variant& func) {
  if (!func.isArray() || func.count() < 1) return part;
  // Kind 2: for "12345", the second character '2' is below '3', so the result is "1". A part
  // shorter than two characters gives "2".
  if (func.at(0).toInt() == 2) return part.size() >= 2 && part.at(1) < QLatin1Char('3') ? QStringLiteral("1") : QStringLiteral("2");
  return copyPart(part, func.at(1).toInt(), func.at(2).toInt());
}

QString keyPart(const TFieldMR& r, TFieldAttribEnum a) {
  const Variant& v = r[a];
  if (a == FLD_KRDOCDATE)
    return v.toDouble() > 0 ? v.toDate().toString(QStringLiteral("yyyyMMdd")) : QString(8, QLatin1Char(' '));
  if (a == FLD_YEAR)
    return v.toDouble() > 0 ? v.toDate().toString(QStringLiteral("yyyy")) : QString(4, QLatin1Char(' '));
  const TFieldMRDesc& d = FieldAttribDescs[a];
  if (!d.Sprav.isEmpty()) {
    const qint64 id = v.toInt64();
    // ids 0 and -1 name no element: no lookup, an empty code
    const QString code = id > 0 ? ReportCatalog().CodeById(QString(d.Sprav), id) : QString();
    return PadRight(code, QLatin1Char(' '), kKeyPartLength);
  }
  // Left padding makes non-negative numbers sort as numbers in text order: 5 becomes twenty spaces
  // and "5", which sorts before 12.
  return PadLeft(QString::number(v.toInt64()), QLatin1Char(' '), kKeyPartLength);
}

QString unknownColumn(TFieldAttribEnum a) {
  return QStringLiteral("Столбец с номером %1 не известен и пропущен").arg(static_cast<int>(a));
}

bool fieldAt(const TField& f, int Col, int Row) { return f.Col == Col && f.Row == Row; }

template <typename Pred>
TField firstOr(const QList<TField>& list, Pred pred, const TField& none) {
  for (const TField& f : list)
    if (pred(f)) return f;
  return none;
}

}  // namespace

// ---- keys and conditions

QString MakeFieldMRKey(const TFieldMR& FieldMR, const TFieldAttribEnumArray& Cols, const TColsFunc& ColsFunc,
                       QString* Error) {
  QString key;
  for (int j = 0; j < static_cast<int>(Cols.size()); ++j) {
    const TFieldAttribEnum a = Cols[j];
    if (!IsValidAttrib(a)) {
      // Only the last unknown column's message survives. The column is dropped from the key, and
      // the other parts still join.
      if (Error) *Error = unknownColumn(a);
      continue;
    }
    const QString part = keyPart(FieldMR, a);
    // Columns beyond the end of ColsFunc use their raw part.
    key += j < ColsFunc.size() ? applyColFunc(part, ColsFunc.at(j)) : part;
  }
  return key;
}

bool MatchIfCondition(const QString& IfStr, const TFieldMR& FieldMR, QString* Error) {
  const int eq = IfStr.indexOf(QLatin1Char('='));
  if (eq < 0) return false;
  QString name = IfStr.left(eq).toUpper();
  const QString value = ExtractWord(IfStr, QLatin1Char('='), 2);
  // A "!" marks a negated test such as "!ACCD=..."; the first character is dropped from the name.
  const bool negate = name.contains(QLatin1Char('!'));
  if (negate) name.remove(0, 1);
  const TFieldAttribEnum a = FieldAttribByName(name);
  if (!IsValidAttrib(a)) {
    if (Error) *Error = QStringLiteral("В условии «%1» не известен столбец «%2»").arg(IfStr, name);
    return false;
  }
  const TFieldMRDesc& d = FieldAttribDescs[a];
  const Variant& v = FieldMR[a];
  bool match = false;
  switch (d.FldType) {
    case FLDTYPE_DOUBLE: match = v.toDouble() == TextToFloat(value); break;
    case FLDTYPE_ID:
      if (!d.Sprav.isEmpty()) {
        const qint64 id = v.toInt64();
        const QString code = id > 0 ? ReportCatalog().CodeById(QString(d.Sprav), id) : QString();
        const int percent = value.indexOf(QLatin1Char('%'));
        // A prefix match, ignoring case, when the value is empty or has a single trailing '%'.
        // "0201%" matches every code starting with "0201", and an empty value matches any code.
        // Any other value must equal the code exactly.
        if (value.isEmpty() || (percent == value.size() - 1 && value.count(QLatin1Char('%')) == 1))
          match = code.startsWith(value.left(percent < 0 ? 0 : percent), Qt::CaseInsensitive);
        else
          match = code == value;
      } else {
        match = v.toInt64() == value.trimmed().toLongLong();
      }
      break;
    case FLDTYPE_INTEGER: match = v.toInt64() == value.trimmed().toLongLong(); break;
    case FLDTYPE_DATE: {
      bool isNumber = false;
      const qint64 n = value.trimmed().toLongLong(&isNumber);
      // A plain number is compared with the stored value's whole-number part. Any other text is
      // parsed as a date and compared by date.
      match = isNumber ? static_cast<qint64>(v.toDouble()) == n : v.toDate() == TextToDate(value).date();
      break;
    }
    default: match = v.toString() == value; break;
  }
  return negate ? !match : match;
}

// ---- dataset rows

TFieldMRReader::TFieldMRReader(const TDataRows& Rows) : rows_(Rows) {
  for (int a = 0; a < FieldAttribCount; ++a) {
    // FLD_FIN is looked up under "ID_FIN" rather than under its descriptor name.
    const QLatin1String name = a == FLD_FIN ? QLatin1String("ID_FIN") : FieldAttribDescs[a].FldName;
    // Attributes without a column name are never read and stay empty in each record.
    columns_[a] = name.isEmpty() ? -1 : Rows.ColumnIndex(QString(name));
  }
}

TFieldMR TFieldMRReader::Read(int Row, qint64 FinId) const {
  TFieldMR r;
  for (int a = 0; a < FieldAttribCount; ++a)
    if (columns_[a] >= 0) r[a] = FieldToVariant(rows_.Value(Row, columns_[a]), FieldAttribDescs[a].FldType);
  // Rows that lack ID_FIN take the caller's FinId, so every record read has a FIN id.
  if (columns_[FLD_FIN] < 0) r[FLD_FIN] = Variant(FinId);
  return r;
}

// ---- TFieldList

int TFieldList::GetUserFieldIndexByCode(const QString& Code) const {
  for (int i = 0; i < FUserFieldList.size(); ++i)
    if (FUserFieldList.at(i).Code == Code) return i;
  return -1;
}

int TFieldList::GetAutoFieldIndexByCode(const QString& Code) const {
  for (int i = 0; i < FAutoFieldList.size(); ++i)
    if (GetNamePart(FAutoFieldList.at(i).Code) == Code) return i;
  return -1;
}

void TFieldList::GetCellCoordByCode(const QString& Code, int& Row, int& Col) const {
  Row = -1;
  Col = -1;
  int i = GetUserFieldIndexByCode(Code);
  const QList<TField>* list = &FUserFieldList;
  // Input cells win: the formula list is searched only when no input cell has the code.
  if (i < 0) {
    i = GetAutoFieldIndexByCode(Code);
    list = &FAutoFieldList;
  }
  if (i < 0) return;
  Row = list->at(i).Row;
  Col = list->at(i).Col;
}

TField TFieldList::GetUserFieldByCellCoord(int Col, int Row) const {
  return firstOr(FUserFieldList, [&](const TField& f) { return fieldAt(f, Col, Row); }, TField::NotFound());
}

TField TFieldList::GetAutoFieldByCellCoord(int Col, int Row) const {
  return firstOr(FAutoFieldList, [&](const TField& f) { return fieldAt(f, Col, Row); }, TField::NotFound());
}

TField TFieldList::GetUserFieldNearByCellCoord(int Col, int Row) const {
  // Reading-order number, valid while columns stay below 100: row 3, column 5 gives 305, and a
  // field at row 4, column 0 (400) follows it. The first match is taken in list order, so it is
  // the nearest one only when the list is sorted by row and column.
  const qint64 here = qint64(Row) * 100 + Col;
  return firstOr(FUserFieldList, [&](const TField& f) { return qint64(f.Row) * 100 + f.Col > here; },
                 TField::NotFound());
}

TField TFieldList::GetUserFieldByNameAndRow(const QString& Name, int Row) const {
  return firstOr(FUserFieldList, [&](const TField& f) { return f.Name == Name && (Row == -1 || f.Row == Row); },
                 TField::NotFound());
}

TField TFieldList::GetAutoFieldByNameAndRow(const QString& Name, int Row) const {
  return firstOr(FAutoFieldList, [&](const TField& f) { return f.Name == Name && (Row == -1 || f.Row == Row); },
                 TField::NotFound());
}

void TFieldList::LoadValues(const TDataRows& Rows) {
  // Missing columns give -1, and at() turns them into an empty Variant, so the matching members
  // load as empty, 0 or 0.0.
  const int code = Rows.ColumnIndex(QStringLiteral("METACODE")), str = Rows.ColumnIndex(QStringLiteral("VALUESTR")),
            ival = Rows.ColumnIndex(QStringLiteral("VALUEINT")), fval = Rows.ColumnIndex(QStringLiteral("VALUEFLT")),
            type = Rows.ColumnIndex(QStringLiteral("VALTYPE"));
  auto at = [&Rows](int r, int c) { return c < 0 ? Variant() : Rows.Value(r, c); };
  for (int r = 0; r < Rows.RowCount(); ++r) {
    const int i = GetUserFieldIndexByCode(at(r, code).toString());
    if (i < 0) continue;
    // Fields are plain values, so a copy is changed and written back.
    TField f = FUserFieldList.at(i);
    f.ValueStr = at(r, str).toString();
    f.ValueInt = at(r, ival).toInt();
    f.ValueFlt = at(r, fval).toDouble();
    const int t = at(r, type).toInt();
    // a stored type outside the three keeps the template's
    if (t >= STR && t <= FLT) f.ValType = static_cast<TValTypeEnum>(t);
    FUserFieldList[i] = f;
  }
}

void TFieldList::LoadValues(qyv::fb::Dataset& DataSet) { LoadValues(TDatasetRows(DataSet)); }

void TFieldList::SetValueByCellCoord(QList<TField>& List, int Col, int Row, const QString& ValueStr) {
  for (TField& f : List) {
    if (!fieldAt(f, Col, Row)) continue;
    switch (f.ValType) {
      case STR: f.ValueStr = ValueStr; break;
      case INT: {
        bool ok = false;
        const int v = ValueStr.trimmed().toInt(&ok);
        f.ValueInt = ok ? v : 0;
        break;
      }
      case FLT: f.ValueFlt = TextToFloat(ValueStr); break;
    }
  }
}

void TFieldList::UpdateUserFieldValue(int Col, int Row, const QString& ValueStr) {
  SetValueByCellCoord(FUserFieldList, Col, Row, ValueStr);
}

void TFieldList::UpdateAutoFieldValue(int Col, int Row, const QString& ValueStr) {
  SetValueByCellCoord(FAutoFieldList, Col, Row, ValueStr);
}

void TFieldList::SortByIndex(QList<TField>& List) {
  // The stable sort keeps fields with equal Index in their current order.
  std::stable_sort(List.begin(), List.end(), [](const TField& a, const TField& b) { return a.Index < b.Index; });
}

void TFieldList::SortByRowColIndex(QList<TField>& List) {
  // 64-bit, so that rows beyond 21474 keep their order
  auto key = [](const TField& f) { return qint64(f.Row) * 100000 + qint64(f.Col) * 1000 + f.Index; };
  std::stable_sort(List.begin(), List.end(), [&](const TField& a, const TField& b) { return key(a) < key(b); });
}

bool TFieldList::AddField(QList<TField>& List, const TField& Field) {
  // The comparison covers every member, values included, so a field that differs only in its value
  // is added again.
  if (List.contains(Field)) return false;
  List.append(Field);
  return true;
}

void TFieldList::ClearFields(QList<TField>& List, int Row) {
  for (TField& f : List) {
    // Code, position and type stay; only the three values on Row are reset.
    if (f.Row != Row) continue;
    f.ValueStr.clear();
    f.ValueInt = 0;
    f.ValueFlt = 0;
  }
}

void TFieldList::ReIndexFields(int FromRow, int Modifier) {
  // Fields on FromRow itself move too; a negative Modifier moves them up.
  for (QList<TField>* list : {&FUserFieldList, &FAutoFieldList, &FConstFieldList})
    for (TField& f : *list)
      if (f.Row >= FromRow) f.Row += Modifier;
}

// ---- TRepHeader

void TRepHeader::GrpFree(int nGrp) {
  // Positions outside the list are ignored.
  if (!HasGrp(nGrp)) return;
  TGrp& g = FGrpList[nGrp];
  g.Totals.clear();
  g.UserFieldList.clear();
  g.AutoFieldList.clear();
}

int TRepHeader::GetGrpByRow(int Row) const {
  for (int i = 0; i < FGrpList.size(); ++i)
    if (FGrpList.at(i).R1 - 1 <= Row && Row <= FGrpList.at(i).R2 - 1) return i;
  return -1;
}

int TRepHeader::GetGrpNearByRow(int Row) const {
  for (int i = 0; i < FGrpList.size(); ++i)
    if (FGrpList.at(i).R1 - 1 > Row) return i;
  return -1;
}

TField TRepHeader::GetUserFieldByGrpFirst(int nGrp) const {
  if (!HasGrp(nGrp) || FGrpList.at(nGrp).UserFieldList.isEmpty()) return TField::NotFound();
  return FGrpList.at(nGrp).UserFieldList.first();
}

TField TRepHeader::GetUserFieldByGrpCol(int nGrp, int Col) const {
  if (!HasGrp(nGrp)) return TField::NotFound();
  return firstOr(FGrpList.at(nGrp).UserFieldList, [&](const TField& f) { return f.Col == Col; }, TField::NotFound());
}

// ---- the open report

TFieldList* gFieldList = nullptr;
TRepHeader* gRepHeader = nullptr;
TFieldMRList* gFieldMRList = nullptr;

namespace {

// Models in the order they were activated; the last one is open.
QList<TReportModel*>& activeModels() {
  // Built on first use and shared by every model.
  static QList<TReportModel*> models;
  return models;
}

void publishTop() {
  // The last activated model still alive becomes the open report, or none when the list is empty.
  TReportModel* top = activeModels().isEmpty() ? nullptr : activeModels().last();
  gFieldList = top ? &top->FieldList : nullptr;
  gRepHeader = top ? &top->RepHeader : nullptr;
  gFieldMRList = top ? &top->FieldMRList : nullptr;
}

}  // namespace

// The link is set here, so each list reads its own model's header; copying is disabled, which
// keeps the link from pointing into another model.
TReportModel::TReportModel() { FieldMRList.FRepHeaderLink = &RepHeader; }

TReportModel::~TReportModel() {
  // When the open model goes, the model activated before it is published again.
  activeModels().removeAll(this);
  publishTop();
}

void TReportModel::Activate() {
  // Removing first means a model activated again moves to the top without a duplicate entry.
  activeModels().removeAll(this);
  activeModels().append(this);
  publishTop();
}

// A model is open when the published list is its own, compared by address.
bool TReportModel::IsActive() const { return gFieldMRList == &FieldMRList; }

Variant UtilsTotal(int nGrp, int nTotal, TFieldAttribEnum Fld) {
  // Turns the 1-based group and total into 0-based positions.
  return gFieldMRList ? gFieldMRList->GetTotal(nGrp - 1, nTotal - 1, Fld) : Variant(0);
}
