#pragma once
// "Сохранить" of the consolidation window: the consolidated values stored as
// the consolidating institution's own reports, either the open report as
// the window shows it, or every report of the list summed again in the
// database for every kind of support and institution type (1-3), each such
// unit in a transaction of its own.
#include <functional>

#include <QString>

class TTotalControl;

// The question asked first (Yes: every report, No: the open one).
QString SaveConsolidatedQuestion(TTotalControl& Control);

// Every report x kind x type unit with subordinate data stored, each in its
// own transaction that also removes the unit's old header; a unit without
// data only loses its old header. Progress by report; one error box at the
// end when any unit was rolled back. False then. The headers written are
// marked consolidated; when the body holds reports of the list it entered
// itself, the question naming them comes first and "Нет" saves nothing
// (false).
bool SaveAllConsolidated(TTotalControl& Control);

// The command: asks, then saves all (Yes), the open report (No; refused
// for a consolidation over all kinds or types) or nothing. Caption gets
// the controller's busy and normal captions around the work.
void SaveConsolidatedCommand(TTotalControl& Control, const std::function<void(const QString&)>& Caption);
