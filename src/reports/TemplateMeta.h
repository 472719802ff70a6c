#pragma once
// The template metadata scan: which cells a report's template marks as data
// cells and what its lines are called, kept in the work tables TEMPFORMMETA
// (one row per marked cell) and TEMPFORMSTRS (one row per line holding
// marked cells), so that export, import and consolidation need not open the
// template each time.
#include <QDate>
#include <QList>
#include <QString>

// Scans rows FromRow .. ToRow (0: the first, the last used row) of sheet
// Sheet (from 1) of the template of the report version valid at Period.
// Cols: the column (from 1) of a line's code, of its name, then of further
// codes. Full stores through TEMPFORMMETA_SYNFULL. A report without a
// template file is left out silently. False, with nothing written and the
// reason in *Error, when the workbook cannot be read or a marker holds a
// cell number that is no integer.
bool SyncTemplateMeta(int Sheet, int FromRow, int ToRow, bool Full, const QList<int>& Cols, const QDate& Period,
                      qint64 ReportId, QString* Error = nullptr);
