/*
 * Holds the entry window's rules that need no widget, each a free function taking plain values or
 * lookup callbacks, so they can run without a window. They decide which menu commands show, build
 * the support-kind list, choose a cell's editor and typing hint, filter pasted text, check a
 * dynamic-group line before the cursor leaves it, split a check expression and name the exported
 * sheet. The functions share no state; RowCheckMessages reads only the header, the lines and the
 * two callbacks it is given.
 */
#include "reports/InputModeLowRules.h"

#include <algorithm>
#include <iterator>

#include "core/CatalogTexts.h"
#include "core/ShippedForms.h"
#include "core/Utils.h"
#include "reports/OrgTypes.h"

using qyv::TCellEditor;
using qyv::TEditorType;
using qyv::Variant;

namespace {

template <size_t N>
bool oneOf(qint64 id, const qint64 (&ids)[N]) {
  // Linear search over the fixed id array; the array size comes from the template parameter.
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// An attribute has a catalog only when it is valid and its description names a non-empty catalog;
// EditorOfField uses this to give such cells the button editor.
bool hasCatalog(TFieldAttribEnum a) { return IsValidAttrib(a) && !FieldAttribDescs[a].Sprav.isEmpty(); }

// Variants compared as the checks compare them: texts exactly, anything
// else by value (empty counting as 0).
bool sameValue(const Variant& a, const Variant& b) {
  if (a.isText() || b.isText()) return a.toString() == b.toString();
  return qyv::variantCompare(a, b) == 0;
}

}  // namespace

TInputMenuVisibility InputMenuVisibility(bool Editable, bool Dynamics, int UserMode, qint64 ReportId, int Year) {
  using namespace EntryReports;
  TInputMenuVisibility v;
  v.StrRows = Editable && Dynamics;
  // Update depends only on the user mode, so it shows even for a report that is not editable.
  v.Update = UserMode == 0;
  v.Save = Editable;
  v.Copy127 = Editable && oneOf(ReportId, Takes127);
  v.Copy737 = Editable && ReportId == Takes737;
  v.Copy730from830 = Editable && oneOf(ReportId, Takes830);
  v.Copy130from230 = Editable && oneOf(ReportId, Takes230);
  v.Copy773from730 = Editable && ReportId == Takes730;
  v.Copy173from130 = Editable && ReportId == Takes130;
  v.Copy387 = Editable && ReportId == Takes387;
  // Filling from the debt form needs both a year of 2016 or later and a report the shipped forms
  // mark as a debt form.
  v.Fill769g1214 = Editable && Year >= 2016 && ShippedForms::IsDebtForm(ReportId);
  return v;
}

QStringList FinItems(const QStringList& SheetNames, const std::function<QString(const QString& Code)>& FinShortName) {
  QStringList items;
  for (const QString& name : SheetNames) {
    // A name with ";" gives only its second field, for example "a;b;c" gives "b"; the short-name
    // callback is not called for it.
    if (name.contains(QLatin1Char(';'))) items << name.section(QLatin1Char(';'), 1, 1);
    else items << name + QStringLiteral("  ") + (FinShortName ? FinShortName(name) : QString());
  }
  // The combined item is added only when there are at least two sheets, so one sheet gives one
  // item.
  if (items.size() > 1) items << QStringLiteral("   по всем видам");
  return items;
}

QString TypingHintOf(TFieldAttribEnum Attrib) {
  switch (Attrib) {
    case FLD_STRMEMO: return QStringLiteral("Текст вводится в окне, которое открывает кнопка «...» справа в ячейке.");
    case FLD_KRDOCTYPE:
      return QStringLiteral("Документ вводится в окне, которое открывает кнопка «...» справа в ячейке.");
    // cells the program fills: their button chooses nothing
    case FLD_FIN:
    case FLD_FIN1:
    case FLD_KBKD:
    case FLD_KBKC: return QStringLiteral("Эта ячейка заполняется программой, ее значение не вводится.");
    // Every other attribute gets the hint of its catalog, the same catalog hasCatalog tests.
    default: return CatalogTypingHint(FieldAttribDescs[Attrib].Sprav);
  }
}

TCellEditor EditorOfField(const TField& Field, bool HasGroups, bool NumbersPositive) {
  TCellEditor e;
  const TFieldAttribEnum a = Field.Attrib;
  // The order of the tests matters: attribute rules come before the value type, so a catalog
  // attribute on an INT or FLT field still gets the button editor.
  if (a == FLD_DEALTYPE || a == FLD_CTRLTYPE) {
    e.Type = TEditorType::edComboList;
  } else if (a == FLD_KRDOCDATE || a == FLD_DATE1) {
    e.Type = TEditorType::edDateEdit;
  } else if (hasCatalog(a) || a == FLD_STRMEMO) {
    e.Type = TEditorType::edEditBtn;
    // Typing into the button editor is off, so a catalog cell changes only through the button;
    // StopEditAfterClick ends editing once the button has been used.
    e.EditorEnabled = false;
    e.StopEditAfterClick = true;
    e.TypingHint = TypingHintOf(a);
  } else if (Field.ValType == FLT) {
    e.Type = TEditorType::edFloat;
  } else if (Field.ValType == INT) {
    // Only the combination of groups and the NUMBERS_POSITIVE flag restricts integer cells to
    // positive input.
    e.Type = HasGroups && NumbersPositive ? TEditorType::edPositiveNumeric : TEditorType::edNumeric;
  } else {
    e.Type = TEditorType::edNormal;
    // An invalid attribute gives MaxLength 0.
    e.MaxLength = IsValidAttrib(a) ? FieldAttribDescs[a].MaxLength : 0;
  }
  return e;
}

QString PasteFilter(const QString& Text, TValTypeEnum ValType) {
  if (ValType != INT && ValType != FLT) return Text;
  QString kept;
  // Every character but digits, "." and "," is dropped, including a minus sign: "-12,50 руб."
  // first becomes "12,50." and the loop below chops the trailing "." to give "12,50".
  for (QChar c : Text)
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char(','))
      kept += c;
  while (!kept.isEmpty() && !kept.back().isDigit()) kept.chop(1);
  return kept;
}

QStringList RowCheckMessages(const TRepHeader& Header, const TFieldMRList& Lines, int OldRow,
                             const TRowCheckLookups& Lookups) {
  QStringList questions;
  // Each early return below means the line may be left: no groups, a row outside any group, a
  // group with no required columns, a row with no line, a total line, or an empty line in a group
  // of at most one line.
  if (Header.FGrpList.isEmpty()) return questions;
  const int gi = Header.GetGrpByRow(OldRow);
  if (gi < 0) return questions;
  const TGrp& g = Header.FGrpList.at(gi);
  if (g.RowValidCols.isEmpty()) return questions;
  const int at = Lines.GetIndexByRow(gi, OldRow);
  if (at < 0) return questions;
  const TFieldMR& rec = Lines.FFieldMRList.at(at);
  if (TFieldMRList::IsTotal(rec)) return questions;
  if (g.Count <= 1 && TFieldMRList::IsEmpty(rec)) return questions;

  // required cells
  bool missing = false;
  for (const QString& code : g.RowValidCols) {
    for (const TField& f : g.UserFieldList) {
      if (f.Code != code || !IsValidAttrib(f.Attrib)) continue;
      // A field with attribute FLD_SCH is checked through the value stored under FLD_ACCD.
      const TFieldAttribEnum a = f.Attrib == FLD_SCH ? FLD_ACCD : f.Attrib;
      if (IsEmptyOrZero(rec[a], false)) missing = true;
      // The first empty required cell ends both loops, so the message is added once however many
      // cells are empty.
      if (missing) break;
    }
    if (missing) break;
  }
  if (missing)
    questions << QStringLiteral("Некоторые необходимые поля в строке не заполнены. \r\rПерейти к другой строке?");

  // positive sums
  if (Header.FNumbersPositive) {
    // Without the AccountCode callback the account is empty, matches no exempt prefix, and the
    // sums are always checked.
    const QString account = Lookups.AccountCode ? Lookups.AccountCode(rec[FLD_ACCD].toInt64()) : QString();
    bool exempt = false;
    // An account is exempt when its code starts with any of these prefixes.
    for (const char* p : {"0304", "0302", "0206", "04014"})
      if (account.startsWith(QLatin1String(p))) exempt = true;
    if (!exempt) {
      for (TFieldAttribEnum a : {FLD_SUM1, FLD_SUM2, FLD_SUM3, FLD_SUM4, FLD_SUM6, FLD_SUM7, FLD_SUM12, FLD_SUM13,
                                 FLD_SUM14}) {
        // One negative sum among the listed columns is enough; the break keeps the message from
        // repeating.
        if (!IsEmptyOrZero(rec[a], false) && rec[a].toDouble() < 0) {
          questions << QStringLiteral(
              "Суммы для данного счета (кроме граф 5-8) должны быть положительными!\r\rПерейти к другой строке?");
          break;
        }
      }
    }
  }

  // duplicates
  if (g.RowsUnique) {
    const TFieldAttribEnumArray cols = Lookups.GroupByCols ? Lookups.GroupByCols() : TFieldAttribEnumArray();
    for (int k = 0; k < Lines.FFieldMRList.size(); ++k) {
      const TFieldMR& other = Lines.FFieldMRList.at(k);
      // Lines store their group 1-based while gi is a 0-based index, hence gi + 1; the line itself
      // and total lines are skipped.
      if (k == at || TFieldMRList::IsTotal(other) || TFieldMRList::GroupOf(other) != gi + 1) continue;
      bool equal = true;
      for (TFieldAttribEnum a : cols)
        if (IsValidAttrib(a) && !sameValue(other[a], rec[a])) equal = false;
      if (equal) {
        questions << QStringLiteral("Эта строка дублирует другую, удалите или измените ее!\r\rПерейти к другой строке?");
        break;
      }
    }
  }
  return questions;
}

QStringList SplitExpression(const QString& Expression) {
  QStringList items;
  QString rest = Expression;
  // Each pass cuts the text at its first sign, keeps the part before it and drops the sign, so
  // "A+B-C" gives "A", "B", "C" and an empty text gives one empty item.
  for (;;) {
    int p = -1;
    for (int i = 0; i < rest.size(); ++i)
      if (rest.at(i) == QLatin1Char('+') || rest.at(i) == QLatin1Char('-')) {
        p = i;
        break;
      }
    if (p < 0) break;
    items << rest.left(p);
    rest = rest.mid(p + 1);
  }
  items << rest;
  return items;
}

QString XlsSheetName(const QString& ReportName, const QString& FinCode, int OrgType) {
  // A type outside the range of known type names adds no name.
  const QString type = OrgType >= 0 && OrgType < OrgTypeNames().size() ? OrgTypeNames().at(OrgType) : QString();
  const QString name = ReportName + QStringLiteral(" (") +
                       (FinCode.isEmpty() ? QStringLiteral("По всем видам ФО") : FinCode) + QLatin1Char(' ') + type +
                       QLatin1Char(')');
  // The cut to 31 characters keeps the name within the workbook's limit on sheet names, even if it
  // drops the closing bracket.
  return name.left(31);
}
