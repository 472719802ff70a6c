#pragma once
// The open report in its grid: single cells and group lines written into
// the grid as display text, the rows of a dynamic group grown and shrunk to
// its lines, an edited cell's text read back into a line, and the lines
// saved. The entry and the consolidation controller share these; they work
// on the open report (gFieldList, gRepHeader, gFieldMRList) and read the
// catalogs through the data module.
//
// A group lays its lines out from its first row (R1 - 1) down: a data line
// takes the rows of the group's body, a total line those of its total's
// body, a hidden total and a line the filter rejects none; the pattern of
// each row is the template's row in the shadow grid.
#include "platform/grid/AdvStringGrid.h"
#include "reports/FieldEntity.h"

// Writes the display text of the line's column of the field's attribute
// (or of the field's formula) into cell (ACol, ARow), for some attributes
// also names into the neighbouring cells. A formula cell's value goes into
// Field as well.
void ShowFieldMRCell(qyv::TAdvStringGrid& Grid, TField& Field, const TFieldMR& FieldMR, int ACol, int ARow);

// Makes the rows of group nGrp (0-based) match its shown lines and writes
// their cells; Only -1 rewrites every line, else only the line at that list
// position (total lines are always shown again). Later groups, single cells
// and page breaks move with the rows added or removed.
void FillGrpRows(int nGrp, qyv::TAdvStringGrid& Grid, qyv::TAdvStringGrid& Shadow, int Only);

// Every input cell's value into its grid cell.
void ShowUserFields(qyv::TAdvStringGrid& Grid);

// The whole grid from the model: the groups, the stored lines of the
// static rows, then every input cell.
void FillGridFromModel(qyv::TAdvStringGrid& Grid, qyv::TAdvStringGrid& Shadow);

// The text of cell (ACol, ARow) into the line's column of the field's
// attribute (catalog codes become ids of the period's catalogs; a code the
// catalog does not hold gets no id, and with Unknown given the first such
// code is told there, as UnknownCatalogCodeMessage words it); with Recalc
// the line's keys are rebuilt for its group.
void SetFieldMRFromCell(qyv::TAdvStringGrid& Grid, int ACol, int ARow, bool Recalc, TFieldMR& FieldMR,
                        const TField& Field, QString* Unknown = nullptr);
// "Код "999" не найден в справочнике KOSGU".
QString UnknownCatalogCodeMessage(const QString& Code, const QString& Catalog);

// Saves the lines of the open report under the header: the lines of the
// dynamic groups (by the form's sub-code rules) and one line per static
// row with attributed input cells. Runs inside the caller's transaction;
// false when any write failed (the data module keeps why), the others are
// still tried.
bool WriteFieldMRList(qyv::TAdvStringGrid& Grid, qint64 FormHeaderId, qint64 ReportId);

// Whether a formula cell's result is also kept in its line's column: not in
// a column that holds a catalog id (the account functions read the id
// there).
bool KeepsFormulaResult(TFieldAttribEnum Attrib);

// The height of row ARow grown or shrunk to show the texts of its cells
// whose properties ask for it (word-wrapped in their merged width).
void AutoFitHeightRow(qyv::TAdvStringGrid& Grid, int ARow);

// "dd.mm.yyyy" of a stored date; empty for none.
QString RecordDateText(const qyv::Variant& Date);
