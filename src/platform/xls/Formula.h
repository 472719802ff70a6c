#pragma once
// Compiles a formula written in A1 notation ("=SUM(C5:E5)*2") to the BIFF8
// tokens of a FORMULA record: cell and area references (relative or with
// "$", on another sheet as Sheet!A1 or 'Other sheet'!A1:B2), numbers,
// strings, TRUE and FALSE, the operators + - * / ^ & % = <> < > <= >= with
// their precedence, parentheses, and calls of the workbook functions of the
// function table (arguments separated by "," or ";").
#include <QByteArray>
#include <QString>

#include <functional>

namespace qyv::xls {

// The reference index (XTI) of a sheet named in a formula, -1 when the
// workbook has no such sheet.
using SheetRefIndex = std::function<int(const QString& sheetName)>;

// The tokens, or an empty array with the reason in *error.
QByteArray compileFormula(const QString& text, const SheetRefIndex& sheetRef, QString* error);

}  // namespace qyv::xls
