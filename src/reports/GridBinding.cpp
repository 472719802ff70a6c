/*
 * Moves values between report records and the grid, in both directions. ShowFieldMRCell turns one
 * record attribute into cell text, such as catalog codes and names, "KBK account" pairs and dates,
 * and it evaluates formula cells with the row's record. FillGrpRows resizes a group's block of
 * rows, copies template rows from Shadow and fills them; FillGridFromModel does this for every
 * group and then the static cells. SetFieldMRFromCell reverses the mapping by parsing cell text
 * back into catalog ids, and WriteFieldMRList gathers all lines for one database call. Everything
 * works on the shared gFieldList, gRepHeader, gFieldMRList, dmDB and gSession.
 */
#include "reports/GridBinding.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

#include <algorithm>

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "reports/Formula.h"
#include "reports/TemplateReader.h"

using qyv::TAdvStringGrid;
using qyv::Variant;

namespace {

// Every lookup helper below returns empty text for a value this treats as no id, and also when
// there is no database.
bool noId(const Variant& v) { return IsEmptyOrZero(v, true); }

// Each attribute's catalog comes from its description; an invalid attribute has none.
QString catalogOf(TFieldAttribEnum a) { return IsValidAttrib(a) ? QString(FieldAttribDescs[a].Sprav) : QString(); }

QString codeOf(TFieldAttribEnum a, const Variant& id) {
  if (noId(id) || !dmDB) return QString();
  return dmDB->Catalog_GetCodeById(catalogOf(a), id.toInt64());
}

QString nameOf(TFieldAttribEnum a, const Variant& id) {
  if (noId(id) || !dmDB) return QString();
  return dmDB->Catalog_GetNameById(catalogOf(a), id.toInt64());
}

// column names a field of the catalog row, read as text.
QString columnOf(TFieldAttribEnum a, const Variant& id, const char* column) {
  if (noId(id) || !dmDB) return QString();
  return dmDB->Catalog_GetFieldById(catalogOf(a), id.toInt64(), QString::fromLatin1(column), false).toString();
}

QString kbkPart(const Variant& kbk) {
  return noId(kbk) || !dmDB ? QString() : dmDB->Kbk_GetCodeForAccById(kbk.toInt64()).trimmed();
}

// The account code with the kind of support's code in its first place.
QString accountText(const Variant& acc, qint64 finId) {
  return noId(acc) || !dmDB ? QString() : dmDB->GetAccWithFinById(acc.toInt64(), finId, false);
}

// "KBK account" of an account column and its KBK column; empty when neither is set.
QString accountCell(const TFieldMR& r, TFieldAttribEnum acc, TFieldAttribEnum kbk, qint64 finId) {
  // When only one of the two is set, the text still has its blank, as in " 0106", so
  // SetFieldMRFromCell can split it again at the last blank.
  if (noId(r[acc]) && noId(r[kbk])) return QString();
  return kbkPart(r[kbk]) + QLatin1Char(' ') + accountText(r[acc], finId);
}

// The year is compared as text, which orders four-digit years correctly; with no session this is
// false.
bool fromYear2021() { return gSession && gSession->YearStr >= QLatin1String("2021"); }

// Without a session a fixed year is used.
int periodYear() { return gSession ? gSession->GetPeriod().year() : 2012; }

qint64 idByCode(const QString& catalog, const QString& code) {
  // Without a database these lookups return -1, which known() in SetFieldMRFromCell reports as an
  // unknown code.
  return dmDB ? dmDB->Catalog_GetIdByCode(catalog, code) : -1;
}

qint64 accountId(const QString& code) { return dmDB ? dmDB->Account_GetIdByCodeAndYear(code, periodYear()) : -1; }

qint64 kbkId(const QString& code) { return dmDB ? dmDB->Kbk_GetIdByCodeLike(code) : -1; }

// A date typed as day.month.year; two-digit years are of this century.
// Nothing for text that is no date or a year outside 1 .. 9999.
bool parseDate(const QString& text, QDate& date) {
  // The separator comes from the format settings. For example "5.3.24" with "." becomes 5 March
  // 2024, while "31.2.2024" gives an invalid date and false.
  const QStringList parts = text.trimmed().split(qyv::formatSettings().dateSeparator);
  if (parts.size() != 3) return false;
  bool okD = false, okM = false, okY = false;
  const int d = parts[0].toInt(&okD), m = parts[1].toInt(&okM);
  int y = parts[2].toInt(&okY);
  if (!okD || !okM || !okY) return false;
  if (parts[2].size() <= 2) y += 2000;
  if (y < 1 || y > 9999) return false;
  date = QDate(y, m, d);
  return date.isValid();
}

// Whole numbers such as line numbers are stored as doubles.
Variant numberVariant(int n) { return Variant(static_cast<double>(n)); }

void fitIfAsked(TAdvStringGrid& grid, int col, int row) {
  // Only cells flagged FAutoFitHeight make their row grow.
  if (grid.CellProperties(col, row).FAutoFitHeight) AutoFitHeightRow(grid, row);
}

// A formula cell: its Code carries a formula after "=".
bool isFormula(const TField& f) {
  const int eq = f.Code.indexOf(QLatin1Char('='));
  // A "=" must have at least one character after it, so "X=" is no formula.
  return eq >= 0 && eq < f.Code.size() - 1;
}

Variant valueOf(const TField& f) {
  switch (f.ValType) {
    case STR: return Variant(f.ValueStr);
    case INT: return Variant(f.ValueInt);
    case FLT: return Variant(f.ValueFlt);
  }
  return Variant();
}

}  // namespace

QString RecordDateText(const Variant& Date) {
  if (Date.toDateNumber() <= 0) return QString();
  return Date.toDate().toString(qyv::formatSettings().shortDateFormat);
}

// A formula result is written back into the record only for an attribute other than FLD_STANDARD,
// below FLD_NUMGROUP and not of ID type.
bool KeepsFormulaResult(TFieldAttribEnum Attrib) {
  return Attrib != FLD_STANDARD && Attrib < FLD_NUMGROUP && FieldAttribDescs[Attrib].FldType != FLDTYPE_ID;
}

void AutoFitHeightRow(TAdvStringGrid& Grid, int ARow) {
  // Font metrics need a GUI application, so without one, or for a row outside the grid, nothing
  // changes.
  if (!QGuiApplication::instance() || ARow < 0 || ARow >= Grid.RowCount()) return;
  int needed = 0;
  for (int c : Grid.UsedCols(ARow)) {
    const QString text = Grid.Cells(c, ARow);
    if (text.isEmpty()) continue;
    const QRect area = Grid.MergedArea(c, ARow);
    if (area.left() != c || area.top() != ARow) continue;  // drawn by its base cell
    int width = 0;
    // A merged cell wraps its text across the summed width of all its columns, less 4 pixels of
    // padding.
    for (int k = area.left(); k <= area.right(); ++k) width += Grid.ColWidths(k);
    const qyv::TCellProperties& p = Grid.CellProperties(c, ARow);
    QFont font(p.FontName);
    font.setPointSizeF(p.FontSize);
    font.setBold(p.Bold);
    font.setItalic(p.Italic);
    const QRect r = QFontMetrics(font).boundingRect(QRect(0, 0, std::max(width - 4, 1), 100000), Qt::TextWordWrap, text);
    int height = r.height() + 4;
    // Rows below the row inside a merged area already give height. For example, text needing 44
    // pixels over a merge with a 15-pixel second row needs 29 here.
    for (int k = area.top() + 1; k <= area.bottom(); ++k) height -= Grid.RowHeights(k);
    needed = std::max(needed, height);
  }
  // The row only ever grows.
  if (needed > Grid.RowHeights(ARow)) Grid.SetRowHeights(ARow, needed);
}

// A formula cell is evaluated with this record, and its result is also stored in Field, so
// formulas later in the row can read it.
void ShowFieldMRCell(TAdvStringGrid& Grid, TField& Field, const TFieldMR& FieldMR, int ACol, int ARow) {
  auto put = [&](int col, const QString& text, bool fit = false, bool number = false) {
    Grid.SetCells(col, ARow, text);
    Grid.SetNumberCell(col, ARow, number);
    if (fit) fitIfAsked(Grid, col, ARow);
  };
  if (isFormula(Field)) {
    const Variant v = CalcFormula(Field, &FieldMR);
    switch (Field.ValType) {
      case STR:
        Field.ValueStr = v.toString();
        put(ACol, Field.ValueStr);
        break;
      case INT:
        Field.ValueInt = static_cast<qint32>(v.toInt64());
        put(ACol, QString::number(v.toInt64()), false, true);
        break;
      case FLT:
        Field.ValueFlt = v.toDouble();
        put(ACol, Grid.FormatFloat(Field.ValueFlt), false, true);
        break;
    }
    return;
  }
  const TFieldAttribEnum a = Field.Attrib;
  const Variant value = IsValidAttrib(a) ? FieldMR[a] : Variant();
  const qint64 fin = FieldMR[FLD_FIN].toInt64();
  switch (a) {
    case FLD_SCH: {
      // The cell shows the KBK and the first six characters of the account; the KOSGU goes three
      // columns to the right.
      const QString account = accountText(FieldMR[FLD_ACCD], fin);
      put(ACol, noId(FieldMR[FLD_ACCD]) && noId(FieldMR[FLD_KBKD])
                    ? QString()
                    : kbkPart(FieldMR[FLD_KBKD]) + QLatin1Char(' ') + account.left(6));
      QString kosgu = account.mid(6, 3);
      if (const QString code = codeOf(FLD_KOSGU, FieldMR[FLD_KOSGU]); !code.isEmpty()) {
        const QChar kind = account.size() > 1 ? account.at(1) : QChar();
        // From 2021 on, for an account whose second character is 2 or 3, a KOSGU code such as
        // "561" is shown as "001". SetFieldMRFromCell turns it back into "56" or "73" plus that
        // last digit.
        kosgu = fromYear2021() && (kind == QLatin1Char('2') || kind == QLatin1Char('3'))
                    ? QStringLiteral("00") + code.mid(2, 1)
                    : code;
      }
      put(ACol + 3, kosgu);
      break;
    }
    case FLD_DEALTYPE:
    case FLD_CTRLTYPE: put(ACol, nameOf(a, value)); break;
    case FLD_KBK:
      put(ACol, noId(value) || !dmDB ? QString()
                                     : dmDB->Catalog_GetKBKById(QStringLiteral("KBK"), value.toInt64(),
                                                                FieldMR[FLD_KOSGU].toInt64()));
      break;
    case FLD_KOSGU:
    case FLD_OKATO:
    case FLD_OKATO2:
    case FLD_KGBK:
    case FLD_KGBK2:
    case FLD_ELEMB:
    case FLD_RAZDB:
    case FLD_CREASON:
    case FLD_KVR:
    case FLD_BACC:
    case FLD_OKVED: put(ACol, codeOf(a, value)); break;
    case FLD_ACCD:
      // With FAccWoFin set in the header, the account is built with FIN id 0.
      put(ACol, accountCell(FieldMR, FLD_ACCD, FLD_KBKD, gRepHeader && gRepHeader->FAccWoFin != 0 ? 0 : fin));
      break;
    case FLD_ACCC:
      put(ACol, accountCell(FieldMR, FLD_ACCC, FLD_KBKC, gRepHeader && gRepHeader->FAccWoFin != 0 ? 0 : fin));
      break;
    // This column takes its support kind from FLD_FIN1 rather than FLD_FIN.
    case FLD_ACCDFIN: put(ACol, accountCell(FieldMR, FLD_ACCDFIN, FLD_KBKD, FieldMR[FLD_FIN1].toInt64())); break;
    case FLD_SUBSIDIC: {
      put(ACol, codeOf(a, value));
      // The report's sub code decides where names go. For "762" the full name goes right; for
      // "766A" no name is written; for any other code the full name goes left and the short name
      // right.
      const QString sub = gRepHeader ? gRepHeader->FReportSubCode.toUpper() : QString();
      if (sub == QLatin1String("762")) {
        put(ACol + 1, columnOf(a, value, "CATELNAME"), true);
      } else if (sub != QLatin1String("766A")) {
        put(ACol - 1, columnOf(a, value, "CATELNAME"), true);
        put(ACol + 1, columnOf(a, value, "CATELNAMESHORT"));
      }
      break;
    }
    case FLD_FINVL:
    case FLD_ITSTR:
      put(ACol, codeOf(a, value));
      put(ACol - 1, columnOf(a, value, "CATELNAME"), true);
      break;
    case FLD_GOSUSL:
      put(ACol, codeOf(a, value));
      put(ACol + 2, columnOf(a, value, "CATELNAMESHORT"));
      put(ACol + 1, columnOf(a, value, "CATELNAME"), true);
      break;
    case FLD_KRDOCTYPE: {
      QString text = nameOf(a, value);
      // Number and date are appended only when set, giving text like "<name> № 12 от <date>".
      if (FieldMR[FLD_KRDOCNUM].toInt64() > 0) text += QStringLiteral(" № ") + QString::number(FieldMR[FLD_KRDOCNUM].toInt64());
      if (FieldMR[FLD_KRDOCDATE].toDateNumber() > 0) text += QStringLiteral(" от ") + RecordDateText(FieldMR[FLD_KRDOCDATE]);
      put(ACol, text, true);
      break;
    }
    case FLD_KRDOCDATE:
    case FLD_DATE1: put(ACol, RecordDateText(value)); break;
    // A year is kept as a date and shown as the last four characters of its text.
    case FLD_YEAR: put(ACol, RecordDateText(value).right(4)); break;
    default:
      switch (Field.ValType) {
        // a line code is a code, even where the form keeps it as a number
        case STR: put(ACol, value.toString(), true); break;
        case INT: put(ACol, QString::number(value.toInt64()), false, a != FLD_CODESTR); break;
        case FLT: put(ACol, Grid.FormatFloat(value.toDouble()), false, a != FLD_CODESTR); break;
      }
  }
}

// Only is -1 to recopy and refill every row of the group, or a record index to refill just that
// record's rows; total rows are refilled either way. The group's records are expected to sit
// together from FirstIndexOfGroup, and their GroupOf is nGrp+1.
void FillGrpRows(int nGrp, TAdvStringGrid& Grid, TAdvStringGrid& Shadow, int Only) {
  if (!gRepHeader || !gFieldMRList || !gRepHeader->HasGrp(nGrp)) return;
  QList<TFieldMR>& list = gFieldMRList->FFieldMRList;
  const int first = gFieldMRList->FirstIndexOfGroup(nGrp);
  auto inGroup = [&](int i) { return i < list.size() && TFieldMRList::GroupOf(list.at(i)) == nGrp + 1; };

  int rows = 0;
  {
    const TGrp& g = gRepHeader->FGrpList.at(nGrp);
    for (int i = first; inGroup(i); ++i)
      if (gFieldMRList->EvalFilter(list.at(i))) rows += gFieldMRList->RowsOf(g, list.at(i));
  }
  const int r1 = gRepHeader->FGrpList.at(nGrp).R1;
  const int old = gRepHeader->FGrpList.at(nGrp).R2;
  const int now = r1 - 1 + rows;
  // For example, with R1=10 and R2=12, five rows give now=14 and delta=2, so two rows are inserted
  // at index 9 and later groups move down two.
  const int delta = now - old;

  Grid.BeginUpdate();
  if (delta < 0) Grid.RemoveRows(r1 - 1, -delta);
  if (delta > 0) Grid.InsertRows(r1 - 1, delta);
  if (delta != 0) ShiftPageBreaks(Grid, r1 - 1, delta);

  // The group's field lists are changed in place: a formula of a row reads
  // the values the row's cells got before it.
  TGrp& g = gRepHeader->FGrpList[nGrp];
  int row = r1 - 1;
  for (int i = first; inGroup(i); ++i) {
    if (!gFieldMRList->EvalFilter(list.at(i))) continue;
    TFieldMR rec = list.at(i);
    const int n = gFieldMRList->RowsOf(g, rec);
    if (TFieldMRList::IsTotal(rec)) {
      if (n == 0) continue;
      // CACHE_NUMTOTAL numbers the group's totals from 1.
      TTotal& t = g.Totals[rec[CACHE_NUMTOTAL].toInt() - 1];
      if (Only == -1)
        for (int k = 0; k < n; ++k) Grid.CopyRowFrom(Shadow, t.BodyR1 - 1 + k, row + k);
      // f.Row is a row of the template body; its offset from BodyR1 places it in the copied block.
      for (TField& f : t.AutoFieldList) ShowFieldMRCell(Grid, f, rec, f.Col, row + f.Row - (t.BodyR1 - 1));
    } else if (Only == -1 || Only == i) {
      for (int k = 0; k < n; ++k) Grid.CopyRowFrom(Shadow, g.BodyR1 - 1 + k, row + k);
      for (TField& f : g.UserFieldList) ShowFieldMRCell(Grid, f, rec, f.Col, row + f.Row - (g.BodyR1 - 1));
      bool kept = false;
      for (TField& f : g.AutoFieldList) {
        ShowFieldMRCell(Grid, f, rec, f.Col, row + f.Row - (g.BodyR1 - 1));
        if (KeepsFormulaResult(f.Attrib)) {
          rec[f.Attrib] = valueOf(f);
          kept = true;
        }
      }
      // The record copy goes back into the list only when a formula result was kept.
      if (kept) list[i] = rec;
    }
    row += n;
  }

  g.R2 = now;
  if (delta != 0) {
    for (int k = nGrp + 1; k < gRepHeader->FGrpList.size(); ++k) {
      gRepHeader->FGrpList[k].R1 += delta;
      gRepHeader->FGrpList[k].R2 += delta;
    }
    // Static cells at or below the old end of the group follow the shift.
    if (gFieldList) gFieldList->ReIndexFields(old, delta);
  }
  Grid.EndUpdate();
}

void ShowUserFields(TAdvStringGrid& Grid) {
  if (!gFieldList) return;
  Grid.BeginUpdate();
  for (const TField& f : gFieldList->FUserFieldList) {
    switch (f.ValType) {
      case STR: Grid.SetCells(f.Col, f.Row, f.ValueStr); break;
      case INT: Grid.SetCells(f.Col, f.Row, QString::number(f.ValueInt)); break;
      case FLT: Grid.SetCells(f.Col, f.Row, Grid.FormatFloat(f.ValueFlt)); break;
    }
    Grid.SetNumberCell(f.Col, f.Row, f.ValType != STR);
  }
  Grid.EndUpdate();
}

// Groups are filled first, because their inserted rows move the static cells before those cells
// are written.
void FillGridFromModel(TAdvStringGrid& Grid, TAdvStringGrid& Shadow) {
  if (!gFieldList || !gRepHeader || !gFieldMRList) return;
  Grid.BeginUpdate();
  if (!gFieldMRList->FFieldMRList.isEmpty())
    for (int i = 0; i < gRepHeader->FGrpList.size(); ++i) FillGrpRows(i, Grid, Shadow, -1);
  if (!gFieldList->FUserFieldList.isEmpty()) {
    for (const TFieldMR& rec : gFieldMRList->FFieldMRList) {
      if (!gRepHeader->IsStaticGroup(TFieldMRList::GroupOf(rec))) continue;
      const int code = rec[FLD_CODESTR].toInt();
      // A static cell shows a record when its Code_Str equals the record's line code.
      for (TField& f : gFieldList->FUserFieldList)
        if (f.Dynamics.Code_Str == code) ShowFieldMRCell(Grid, f, rec, f.Col, f.Row);
    }
    // The loop runs over a copy while UpdateUserFieldValue is called; each field takes back the
    // text its cell now shows.
    for (const TField& f : QList<TField>(gFieldList->FUserFieldList))
      gFieldList->UpdateUserFieldValue(f.Col, f.Row, Grid.Cells(f.Col, f.Row));
  }
  ShowUserFields(Grid);
  Grid.EndUpdate();
}

// The last blank splits the text: "12345 0106" gives KBK "12345" and account "0106". Text with no
// blank, or only a leading one, has no KBK. known() records only the first unknown code, and only
// when Unknown is given.
void SetFieldMRFromCell(TAdvStringGrid& Grid, int ACol, int ARow, bool Recalc, TFieldMR& FieldMR,
                        const TField& Field, QString* Unknown) {
  const QString text = Grid.Cells(ACol, ARow);
  // The id of a code looked up in its catalog; a code given that the catalog
  // does not hold (no id) is told in Unknown, the first one only; a catalog
  // that could not be asked (the connection lost) says that instead.
  auto known = [Unknown](qint64 id, const QString& catalog, const QString& code) {
    if (id <= 0 && Unknown && Unknown->isEmpty() && !code.trimmed().isEmpty())
      *Unknown = dmDB && dmDB->ConnectionLost() ? dmDB->GetLastError() : UnknownCatalogCodeMessage(code, catalog);
    return Variant(id);
  };
  auto byCode = [&](const QString& catalog, const QString& code) {
    return known(idByCode(catalog, code), catalog, code);
  };
  FieldMR[FLD_CODESTR] = numberVariant(Field.Dynamics.Code_Str);
  const bool empty = text.isEmpty();
  const Variant zero(0);
  // p: the last blank; the account after it, the KBK before it
  const int p = text.lastIndexOf(QLatin1Char(' '));
  const QString acc = text.mid(p + 1);
  const QString kbk = p > 0 ? text.left(p) : QString();
  const TFieldAttribEnum a = Field.Attrib;
  switch (a) {
    case FLD_SCH: {
      if (empty) {
        for (TFieldAttribEnum c : {FLD_FIN, FLD_ACCD, FLD_KOSGU, FLD_KBKD, FLD_DEALTYPE}) FieldMR[c] = zero;
        break;
      }
      FieldMR[FLD_FIN] = byCode(QStringLiteral("FIN"), acc.left(1));
      // The first character picks the FIN code, and the rest is padded into the account. For
      // example "210610" gives FIN "2" and account "010610000", matching the six characters
      // ShowFieldMRCell shows.
      const QString account = QStringLiteral("0") + acc.mid(1) + QStringLiteral("000");
      FieldMR[FLD_ACCD] = known(accountId(account), QStringLiteral("ACCOUNT"), acc);
      FieldMR[FLD_KBKD] = known(kbkId(kbk), QStringLiteral("KBK"), kbk);
      QString kosgu = Grid.Cells(ACol + 3, ARow);
      if (fromYear2021() && !kosgu.isEmpty() && kosgu != QLatin1String("000")) {
        const QChar kind = account.size() > 1 ? account.at(1) : QChar();
        if (kind == QLatin1Char('2')) kosgu = QStringLiteral("56") + kosgu.mid(2, 1);
        else if (kind == QLatin1Char('3')) kosgu = QStringLiteral("73") + kosgu.mid(2, 1);
      }
      // the neighbour cell's code, not this cell's text: not told
      FieldMR[FLD_KOSGU] = kosgu.isEmpty() ? zero : Variant(idByCode(QStringLiteral("KOSGU"), kosgu));
      // The deal type is always set to the catalog entry with code "0".
      FieldMR[FLD_DEALTYPE] = Variant(idByCode(QStringLiteral("DEALTYPES"), QStringLiteral("0")));
      break;
    }
    case FLD_DEALTYPE:
    case FLD_CTRLTYPE:
      FieldMR[a] = empty || !dmDB ? zero : Variant(dmDB->Catalog_GetIdByName(catalogOf(a), text));
      break;
    case FLD_KBK: {
      if (empty) {
        FieldMR[FLD_KBK] = zero;
        break;
      }
      if (p >= 0) {
        const qint64 k = idByCode(QStringLiteral("KBK"), text.left(p));
        FieldMR[FLD_KBK] = known(k, QStringLiteral("KBK"), text.left(p));
        // KOSGU is looked up only when the KBK id is nonzero.
        FieldMR[FLD_KOSGU] = k != 0 ? byCode(QStringLiteral("KOSGU"), text.mid(p + 1)) : zero;
      } else {
        FieldMR[FLD_KBK] = byCode(QStringLiteral("KBK"), text);
        FieldMR[FLD_KOSGU] = zero;
      }
      break;
    }
    case FLD_ACCD:
    case FLD_ACCC: {
      const TFieldAttribEnum kbkCol = a == FLD_ACCD ? FLD_KBKD : FLD_KBKC;
      if (empty) {
        FieldMR[a] = zero;
        FieldMR[kbkCol] = zero;
        if (a == FLD_ACCD) FieldMR[FLD_FIN] = zero;
        break;
      }
      // Only the debit account carries the FIN code.
      if (a == FLD_ACCD) FieldMR[FLD_FIN] = byCode(QStringLiteral("FIN"), acc.left(1));
      FieldMR[a] = known(accountId(QStringLiteral("0") + acc.mid(1)), QStringLiteral("ACCOUNT"), acc);
      FieldMR[kbkCol] = known(kbkId(kbk), QStringLiteral("KBK"), kbk);
      break;
    }
    case FLD_ACCDFIN: {
      if (empty) {
        for (TFieldAttribEnum c : {FLD_FIN1, FLD_ACCDFIN, FLD_KBKD}) FieldMR[c] = zero;
        break;
      }
      QString account;
      const int d = acc.lastIndexOf(QLatin1Char('-'));
      // Three forms are read. "0123-2" gives FIN1 "2" and account "0123". A two-character text
      // such as "12" is the account itself, with FIN1 zero. Otherwise the first character is FIN1
      // and the account is "0" plus the rest.
      if (d >= 0 || acc.size() == 2) {
        FieldMR[FLD_FIN1] = acc.size() == 2 ? zero : byCode(QStringLiteral("FIN"), acc.mid(d + 1, 1));
        account = acc.size() == 2 ? acc : acc.left(d);
      } else {
        FieldMR[FLD_FIN1] = byCode(QStringLiteral("FIN"), acc.left(1));
        account = QStringLiteral("0") + acc.mid(1);
      }
      FieldMR[FLD_ACCDFIN] = known(accountId(account), QStringLiteral("ACCOUNT"), acc);
      FieldMR[FLD_KBKD] = known(kbkId(kbk), QStringLiteral("KBK"), kbk);
      break;
    }
    case FLD_SUBSIDIC:
    case FLD_CREASON:
    case FLD_GOSUSL:
      // their pickers set the id
      if (empty) FieldMR[a] = zero;
      break;
    case FLD_KRDOCTYPE:
      if (empty)
        for (TFieldAttribEnum c : {FLD_KRDOCTYPE, FLD_KRDOCNUM, FLD_KRDOCDATE}) FieldMR[c] = zero;
      break;
    case FLD_KRDOCDATE:
    case FLD_DATE1: {
      QDate d;
      // "0", text that is not a date or a year outside the range gives zero. A document date also
      // sets the year.
      const Variant v = text.trimmed() != QLatin1String("0") && parseDate(text, d) ? Variant::fromDate(d) : zero;
      FieldMR[a] = v;
      if (a == FLD_KRDOCDATE) FieldMR[FLD_YEAR] = v;
      break;
    }
    case FLD_YEAR: {
      const QString t = text.trimmed();
      if (t == QLatin1String("0") || t.isEmpty()) {
        FieldMR[a] = zero;
        break;
      }
      bool ok = false;
      // A one- or two-digit year is in 2000s: "7" gives 2007 and "24" gives 2024. Text that is not
      // a number falls back to a fixed year, and "12345" is out of range and gives zero.
      int y = (t.size() <= 2 ? QStringLiteral("20") + PadLeft(t, QLatin1Char('0'), 2) : t).toInt(&ok);
      if (!ok) y = 2012;
      FieldMR[a] = y >= 1 && y <= 9999 ? Variant::fromDate(QDate(y, 1, 1)) : zero;
      break;
    }
    default:
      // These attributes take the catalog id of the code typed.
      if (a == FLD_KOSGU || (a >= FLD_FINVL && a <= FLD_ITSTR) || a == FLD_KVR || a == FLD_BACC || a == FLD_OKVED) {
        FieldMR[a] = empty ? zero : byCode(catalogOf(a), text);
        break;
      }
      if (!IsValidAttrib(a)) break;
      switch (Field.ValType) {
        case INT: {
          bool ok = false;
          const int v = text.trimmed().toInt(&ok);
          // An integer that does not parse is stored as 0.
          FieldMR[a] = Variant(ok ? v : 0);
          break;
        }
        case FLT: FieldMR[a] = Variant(TextToFloat(text)); break;
        case STR: FieldMR[a] = Variant(text); break;
      }
  }
  // Keys are recomputed only when asked and a record list is open.
  if (Recalc && gFieldMRList) gFieldMRList->SetKeys(FieldMR);
}

QString UnknownCatalogCodeMessage(const QString& Code, const QString& Catalog) {
  return QStringLiteral("Код \"%1\" не найден в справочнике %2").arg(Code.trimmed(), Catalog);
}

bool WriteFieldMRList(TAdvStringGrid& Grid, qint64 FormHeaderId, qint64 ReportId) {
  if (!dmDB || !gFieldList || !gRepHeader || !gFieldMRList) return false;
  TFieldAttribEnumArray select, groupBy;
  StrToAttribArray(dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), ReportId, QStringLiteral("SELECTCOLS"), false)
                       .toString(),
                   select);
  const QList<TFieldMR>& list = gFieldMRList->FFieldMRList;
  // The lines in the order they are written, all in few statements.
  QList<TFormLine> lines;
  lines.reserve(list.size() + gFieldList->FUserFieldList.size());
  const auto writeLine = [&lines](const TField& cell, const TFieldMR& line) {
    lines << TFormLine{cell.Code, cell.Name, cell.ValType, line};
  };
  auto dynamicLine = [&](const TFieldMR& r) {
    const int g = TFieldMRList::GroupOf(r);
    // GroupOf counts from 1, so its group index is g-1; totals and static-group lines are never
    // written here.
    return !TFieldMRList::IsTotal(r) && !gRepHeader->IsStaticGroup(g) && gRepHeader->HasGrp(g - 1);
  };

  if (!gRepHeader->FGrpList.isEmpty()) {
    const QString sub = gRepHeader->FReportSubCode.toUpper();
    if (sub == QLatin1String("177"))
      StrToAttribArray(
          dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), ReportId, QStringLiteral("GROUPBYCOLS"), false).toString(),
          groupBy);
    int last = list.size() - 1;  // "Z": the lines after the last text are left out
    if (sub == QLatin1String("Z"))
      while (last >= 0 && (!dynamicLine(list.at(last)) || IsEmptyOrZero(list.at(last)[FLD_STRMEMO], false))) --last;
    const bool debitCredit = sub == QLatin1String("D") || sub == QLatin1String("K");
    for (int i = 0; i <= last; ++i) {
      const TFieldMR& r = list.at(i);
      if (!dynamicLine(r)) continue;
      const int g = TFieldMRList::GroupOf(r);
      const TField cell = gRepHeader->GetUserFieldByGrpFirst(g - 1);
      if (sub == QLatin1String("177") || sub == QLatin1String("Z")) {
        // For "177" emptiness is judged by the selected and GROUP BY columns; "177" and "Z"
        // renumber NUMSTR by list position from 1.
        if (sub == QLatin1String("177") && TFieldMRList::IsEmpty(r, select, groupBy)) continue;
        TFieldMR numbered = r;
        numbered[FLD_NUMSTR] = numberVariant(i + 1);
        writeLine(cell, numbered);
        continue;
      }
      if (TFieldMRList::IsEmpty(r)) continue;
      // For "D" and "K", lines of group 2 with an empty sum are skipped.
      if (debitCredit && g == 2 && TFieldMRList::IsEmptySum(r)) continue;
      writeLine(cell, r);
    }
  }

  const QList<TField>& fields = gFieldList->FUserFieldList;
  TFieldMR rec;
  for (int i = 0; i < fields.size(); ++i) {
    const TField& f = fields.at(i);
    SetFieldMRFromCell(Grid, f.Col, f.Row, false, rec, f);
    rec[FLD_NUMGROUP] = numberVariant(gRepHeader->FStaticGrp);
    rec[FLD_NUMSTR] = numberVariant(f.Row);
    // Neighbouring fields on one grid row make one record. Rows 5, 5 and 6 give two records,
    // written at the second and the third field, each under the last field of its row.
    if (i + 1 < fields.size() && fields.at(i + 1).Row == f.Row) continue;
    if (!TFieldMRList::IsEmpty(rec)) writeLine(f, rec);
    rec = TFieldMR();
  }
  return dmDB->FormMetaDataMR_SynAll(ReportId, FormHeaderId, lines, select);
}
