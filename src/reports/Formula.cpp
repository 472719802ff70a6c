/*
 * Evaluates cell formulas against the open report and checks them before they are used.
 * CalcFormula walks the text one operand and operator at a time. It resolves cell codes through
 * lookUp, which reads gFieldList for static cells and gFieldMRList for the current group record,
 * and it hands a trailing query or function to CalcFormulaPointed or CalcFormulaFunction.
 * RecalcAutoFields drives CalcFormula over the static formula cells and treats an empty result as
 * a signal to retry that cell in a later pass. CheckFormula splits the text the same way but reads
 * no values.
 */
#include "reports/Formula.h"

#include <QRegularExpression>

#include <cmath>

#include "core/DBManager.h"
#include "core/Utils.h"
#include "platform/grid/AdvStringGrid.h"
#include "reports/ReportCatalog.h"

using qyv::Variant;

namespace {

// "$" is listed with the arithmetic signs, so "X$g" is split into the operand X and the operand g
// like any other operation.
bool isOperator(QChar c) {
  return c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('/') ||
         c == QLatin1Char('$');
}

int operatorAt(const QString& s) {
  for (int i = 0; i < s.size(); ++i)
    if (isOperator(s.at(i))) return i;
  return -1;
}

// An operand containing A, U or C anywhere counts as a cell code; every other operand is read as a
// number.
bool isCellCode(const QString& operand) {
  return operand.contains(QLatin1Char('A')) || operand.contains(QLatin1Char('U')) || operand.contains(QLatin1Char('C'));
}

// U12 stands for UF_12.
QString expandCode(const QString& code) {
  return code.contains(QLatin1Char('_')) ? code : code.left(1) + QStringLiteral("F_") + code.mid(1);
}

// STR cells and any other type count as 0 in arithmetic.
double numberOf(const TField& f) {
  switch (f.ValType) {
    case INT: return f.ValueInt;
    case FLT: return f.ValueFlt;
    default: return 0;
  }
}

// A GroupIndex of 0 or less marks a static cell; a positive GroupIndex is the cell's group number
// counted from 1.
bool isStatic(const TField& f) { return f.Dynamics.GroupIndex <= 0; }

TField groupInput(int nGrp, const QString& name, const TFieldMR* record) {
  return gFieldMRList ? gFieldMRList->GetUserFieldByGrpName(nGrp, name, record) : TField();
}

TField groupFormula(int nGrp, const QString& name) {
  return gFieldMRList ? gFieldMRList->GetAutoFieldByGrpName(nGrp, name) : TField();
}

// The cell an operand names; false when a static formula must wait for it.
bool lookUp(const QString& code, const QString& rest, const TField& field, const TFieldMR* record, TField& found) {
  // A cell of a group looks its operand up in its own group with the row's record and always
  // reports it as found.
  if (!isStatic(field)) {
    const int g = field.Dynamics.GroupIndex - 1;
    found = code.startsWith(QLatin1Char('U')) ? groupInput(g, code, record) : groupFormula(g, code);
    return true;
  }
  if (!gFieldList) return false;
  const bool input = gFieldList->GetUserFieldIndexByCode(code) >= 0;
  // "X$g" at the end: X is a cell of group g
  const int dollar = rest.indexOf(QLatin1Char('$'));
  bool ok = false;
  // rest is all the remaining text, so the group number parses only when everything after the
  // first "$" is digits. For example "UF_3$2" gives g=2, while "UF_3$2+1" fails to parse and falls
  // through to the static lookup.
  const int g = dollar >= 0 ? rest.mid(dollar + 1).toInt(&ok) : 0;
  if (ok && g != 0) {
    // The group number counts from 1 and becomes index g-1; no record is passed because a static
    // formula has no row.
    found = input || code.startsWith(QLatin1Char('U')) ? groupInput(g - 1, code, nullptr) : groupFormula(g - 1, code);
    return true;
  }
  if (input) {
    found = gFieldList->GetUserFieldByNameAndRow(code, -1);
    return true;
  }
  found = gFieldList->GetAutoFieldByNameAndRow(code, -1);
  // A static formula cell counts only once it is computed in this recalculation. Otherwise
  // CalcFormula returns empty and RecalcAutoFields tries again in a later pass.
  return found.Col != -1 && found.Calculated;
}

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

QString finCodeOf(const TFieldMR& record) {
  const qint64 id = record[FLD_FIN].toInt64();
  const QString code = id > 0 ? ReportCatalog().CodeById(QStringLiteral("FIN"), id) : QString();
  // With no FIN id, or an id that has no code, the code is "0".
  return code.isEmpty() ? QStringLiteral("0") : code;
}

// NEISP's operand: known when the cell exists (a static formula cell only
// once computed).
bool neispValue(const QString& code, const TField& field, const TFieldMR* record, double& value) {
  if (isStatic(field)) {
    if (!gFieldList) return false;
    if (const int i = gFieldList->GetUserFieldIndexByCode(code); i >= 0) {
      value = gFieldList->FUserFieldList.at(i).ValueFlt;
      return true;
    }
    const int j = gFieldList->GetAutoFieldIndexByCode(code);
    if (j < 0 || !gFieldList->FAutoFieldList.at(j).Calculated) return false;
    value = gFieldList->FAutoFieldList.at(j).ValueFlt;
    return true;
  }
  // In a group the operand is tried first as an input cell and then as a formula cell; an empty
  // Name means neither was found.
  const int g = field.Dynamics.GroupIndex - 1;
  TField f = groupInput(g, code, record);
  if (f.Name.isEmpty()) f = groupFormula(g, code);
  if (f.Name.isEmpty()) return false;
  value = f.ValueFlt;
  return true;
}

}  // namespace

// The first operand starts the result, and each operator waits in pending until the next operand
// is read. For example "3*+2": 3 starts the result, the empty operand before "+" repeats 3 giving
// 9, then "+2" gives 11.
Variant CalcFormula(const TField& Field, const TFieldMR* FieldMR) {
  QString rest = GetValuePart(Field.Code);
  double result = 0, previous = 0;
  bool first = true;
  QChar pending;
  int cellCol = 0;  // the column of the last cell named, for "$"
  while (!rest.isEmpty()) {
    const int op = operatorAt(rest);
    if (op < 0) {
      // A query or function is recognised only once no operator is left, and its value replaces
      // everything computed so far.
      if (rest.contains(QLatin1Char('#'))) return Variant(CalcFormulaPointed(rest));
      if (rest.contains(QLatin1Char('('))) {
        Variant r;
        CalcFormulaFunction(rest, Field, r, FieldMR);
        return r;
      }
    }
    const bool last = op < 0;
    const QString operand = last ? rest : rest.left(op);
    // An empty operand reuses the previous number. For "-5" that number is 0, so the result starts
    // at 0 and then 0-5 = -5.
    double number = previous;
    if (!operand.isEmpty()) {
      if (isCellCode(operand)) {
        TField cell;
        // An operand that is not ready makes the whole formula empty.
        if (!lookUp(expandCode(operand), rest, Field, FieldMR, cell)) return Variant();
        number = numberOf(cell);
        cellCol = cell.Col;
      } else {
        number = TextToFloat(operand);
      }
    }
    previous = number;
    if (first) {
      result = number;
      first = false;
    }
    if (!pending.isNull()) {
      switch (pending.unicode()) {
        case '+': result = finiteOrZero(result + number); break;
        case '-': result = finiteOrZero(result - number); break;
        case '*': result = finiteOrZero(result * number); break;
        // Division by zero gives 0, and finiteOrZero turns an overflow or NaN into 0.
        case '/': result = number == 0 ? 0 : finiteOrZero(result / number); break;
        case '$': {
          bool ok = false;
          // Here rest holds the text after "$"; if it is not a number the group is 0, which sums
          // the static input cells instead.
          const int g = rest.toInt(&ok);
          result = CalcFormulaTotal(cellCol, ok ? g : 0);
          break;
        }
      }
      if (result == 0) result = 0;  // never a negative zero
      pending = QChar();
    }
    if (last) break;
    pending = rest.at(op);
    // A trailing operator leaves rest empty, so the loop ends without applying it; "5+" yields 5.
    rest = rest.mid(op + 1);
  }
  return Variant(result);
}

// Grp counts from 1. For Grp 0, static input cells in column Col holding 2 and 3.5 give 5.5.
double CalcFormulaTotal(int Col, int Grp) {
  if (Grp > 0) {
    const int g = Grp - 1;
    if (!gRepHeader || !gFieldMRList || !gRepHeader->HasGrp(g)) return 0;
    // The group's last total is read, at the attribute of the group's input cell in column Col.
    const int lastTotal = gRepHeader->FGrpList.at(g).Totals.size() - 1;
    const TField f = gRepHeader->GetUserFieldByGrpCol(g, Col);
    if (f.Col == -1 || lastTotal < 0) return 0;
    return gFieldMRList->GetTotal(g, lastTotal, f.Attrib).toDouble();
  }
  double sum = 0;
  if (gFieldList)
    for (const TField& f : gFieldList->FUserFieldList)
      if (f.Col == Col && f.ValType != STR) sum += numberOf(f);
  return sum;
}

double CalcFormulaPointed(const QString& Text) {
  const int hash = Text.indexOf(QLatin1Char('#'));
  // Without a "#" or a database the value is 0; otherwise the query's text is converted by
  // TextToFloat.
  if (hash < 0 || !dmDB) return 0;
  return TextToFloat(dmDB->GetPointedValue(Text.mid(hash + 1)));
}

void CalcFormulaFunction(const QString& Text, const TField& Field, Variant& Result, const TFieldMR* FieldMR) {
  Result = Variant(0);
  const int open = Text.indexOf(QLatin1Char('('));
  // The name keeps its "(" and is upper-cased; the arguments run to the first ")" after it, or to
  // the end if there is none.
  const QString name = Text.left(open + 1).toUpper();
  const int close = Text.indexOf(QLatin1Char(')'), open + 1);
  const QString args = Text.mid(open + 1, close < 0 ? -1 : close - open - 1);

  if (name == QLatin1String("NEISP(")) {
    const int comma = args.indexOf(QLatin1Char(','));
    const QString a = (comma < 0 ? args : args.left(comma)).trimmed();
    const QString b = (comma < 0 ? QString() : args.mid(comma + 1)).trimmed();
    double va = 0, vb = 0;
    // NEISP(UF_1, UF_2) with values 10 and 4 gives 6, and with 3 and 4 gives 0. An operand not yet
    // known leaves Result empty so the static cell is retried.
    if (!neispValue(a, Field, FieldMR, va) || !neispValue(b, Field, FieldMR, vb)) {
      Result = Variant();
      return;
    }
    Result = Variant(va != 0 && va >= vb ? va - vb : 0.0);
    return;
  }
  // The remaining functions need a row record. RecalcAutoFields passes none, so for static cells
  // these functions stay 0.
  if (!FieldMR || !gFieldMRList) return;
  if (name == QLatin1String("IF(")) {
    Result = gFieldMRList->GetTotalIf(*FieldMR, Field.Attrib, args);
    return;
  }
  if (name == QLatin1String("OSTZ(")) {
    const double v = gFieldMRList->GetSumOstz(*FieldMR);
    // A zero sum is replaced by a plain 0.0, so a negative zero never reaches the cell.
    Result = Variant(v == 0 ? 0.0 : v);
    return;
  }
  const bool account = name == QLatin1String("ACC(") || name == QLatin1String("SACC(") ||
                       name == QLatin1String("ACCDR(") || name == QLatin1String("ACTPAS(");
  if (!account || !IsValidAttrib(Field.Attrib)) return;
  const qint64 id = (*FieldMR)[Field.Attrib].toInt64();
  const QString acc = id > 0 ? ReportCatalog().CodeById(QStringLiteral("ACCOUNT"), id) : QString();
  if (name == QLatin1String("ACTPAS(")) {
    // The account's second character decides the label. An empty account also compares below "3"
    // and gets the first label.
    Result = Variant(acc.mid(1, 1) < QLatin1String("3") ? QStringLiteral("актив") : QStringLiteral("пассив"));
    return;
  }
  const QString fin = finCodeOf(*FieldMR);
  // With fin "2" and account "012345678": ACC gives "212345000", SACC gives "212300" and ACCDR
  // gives "212345".
  if (name == QLatin1String("ACC(")) Result = Variant(fin + acc.mid(1, 5) + QStringLiteral("000"));
  else if (name == QLatin1String("SACC(")) Result = Variant(fin + acc.mid(1, 3) + QStringLiteral("00"));
  else Result = Variant(fin + acc.mid(1, 5));
}

// Each pass skips cells already computed. For example, if cell A reads cell B listed after it,
// pass 1 computes B while A waits, and pass 2 computes A, so the function returns 2. An empty list
// runs no pass.
int RecalcAutoFields(qyv::TAdvStringGrid& Grid) {
  if (!gFieldList) return 0;
  QList<TField>& list = gFieldList->FAutoFieldList;
  for (TField& f : list) f.Calculated = false;
  int passes = 0;
  bool waiting = !list.isEmpty();
  Grid.BeginUpdate();
  while (waiting && passes < kRecalcPasses) {
    ++passes;
    waiting = false;
    for (int i = 0; i < list.size(); ++i) {
      // The field is copied, and its flag is set later through list[i].
      const TField f = list.at(i);
      if (f.Calculated) continue;
      const Variant v = CalcFormula(f, nullptr);
      if (v.isEmpty()) {
        waiting = true;
        continue;
      }
      QString text;
      switch (f.ValType) {
        case STR: text = v.toString(); break;
        case INT: text = QString::number(v.toInt64()); break;
        case FLT: text = Grid.FormatFloat(v.toDouble()); break;
      }
      Grid.SetCells(f.Col, f.Row, text);
      Grid.SetNumberCell(f.Col, f.Row, f.ValType != STR);
      gFieldList->UpdateAutoFieldValue(f.Col, f.Row, text);
      // The flag is set only after UpdateAutoFieldValue stored the value, so later cells in the
      // same pass can read it.
      list[i].Calculated = true;
    }
  }
  Grid.EndUpdate();
  return passes;
}

// Operands are split exactly as in CalcFormula. A cell code must expand to a letter from UAC, then
// one from SIF, then "_" and digits: "U12" becomes "UF_12" and passes, while "UX_3" fails.
bool CheckFormula(const QString& Formula, QString* Reason) {
  static const QRegularExpression code(QStringLiteral("^[UAC][SIF]_\\d+$"));
  auto fail = [&](const QString& why) {
    if (Reason) *Reason = QStringLiteral("формула «%1» не разбирается: %2").arg(Formula, why);
    return false;
  };
  QString rest = Formula;
  while (!rest.isEmpty()) {
    const int op = operatorAt(rest);
    if (op < 0) {
      const int hash = rest.indexOf(QLatin1Char('#'));
      // A trailing query must have text after "#"; a trailing function is accepted without looking
      // inside it.
      if (hash >= 0) return rest.mid(hash + 1).trimmed().isEmpty() ? fail(QStringLiteral("пустой запрос после «#»")) : true;
      if (rest.contains(QLatin1Char('('))) return true;
    }
    const QString operand = op < 0 ? rest : rest.left(op);
    if (operand.contains(QLatin1Char('#')) || operand.contains(QLatin1Char('(')))
      return fail(QStringLiteral("запрос или функция «%1» может стоять только в конце формулы").arg(operand));
    if (!operand.isEmpty()) {
      if (isCellCode(operand)) {
        if (!code.match(expandCode(operand)).hasMatch())
          return fail(QStringLiteral("«%1» не является кодом ячейки").arg(operand));
      } else {
        bool ok = false;
        qyv::parseDecimal(operand, &ok);
        // Any other operand must parse as a decimal number.
        if (!ok) return fail(QStringLiteral("«%1» не является ни числом, ни кодом ячейки").arg(operand));
      }
    }
    if (op < 0) break;
    rest = rest.mid(op + 1);
  }
  return true;
}
