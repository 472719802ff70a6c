#pragma once
// The formula language of template cells and its evaluator.
//
// A formula is the text of a cell's Code after its first "=": numbers and
// cell codes (UF_12, or U12 for short) joined by "+", "-", "*", "/", applied
// strictly from left to right with no precedence and no parentheses
// (10-2*3 is 24); an empty operand repeats the one before it (so a leading
// "-" negates); "X$g" is the total of group g in the column of cell X (the
// static input cells for g 0); a formula ending in "#SELECT ..." is the RES
// column of that query; one ending in NAME(args) a function of the current
// group record. Formulas work on the open report (gFieldList, gRepHeader,
// gFieldMRList).
#include <QString>

#include "platform/Variant.h"
#include "reports/FieldEntity.h"

namespace qyv {
class TAdvStringGrid;
}

// The value of the field's formula; for a cell of a group, with the row's
// record. Empty when a static formula needs a formula cell that is not
// computed yet (it is tried again in a later pass).
qyv::Variant CalcFormula(const TField& Field, const TFieldMR* FieldMR);
// "$": the last total of group Grp (from 1) in column Col; Grp <= 0: the sum
// of the static input cells in column Col.
double CalcFormulaTotal(int Col, int Grp);
// "#": the query after the first "#", run read-only; 0 on any failure.
double CalcFormulaPointed(const QString& Text);
// NAME(args): IF, ACC, SACC, ACCDR, ACTPAS, NEISP, OSTZ; 0 for others.
void CalcFormulaFunction(const QString& Text, const TField& Field, qyv::Variant& Result, const TFieldMR* FieldMR);

// The most passes of a recalculation.
constexpr int kRecalcPasses = 6;
// Evaluates every static formula cell of gFieldList, in index order, in
// passes until all have a value (at most kRecalcPasses); each result goes
// into its grid cell as the grid formats it and back into the field from
// that text. Cells never computed keep their text and value. Returns the
// passes run.
int RecalcAutoFields(qyv::TAdvStringGrid& Grid);

// Whether the evaluator can read a formula: every operand is empty, a
// number or a cell code, but for a query or a function at the end. *Reason
// says what it cannot read.
bool CheckFormula(const QString& Formula, QString* Reason);
