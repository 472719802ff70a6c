#pragma once
// The program block of the restart-and-patch program.
#include <QStringList>

namespace qyvpatch {

// The text of the about box: the program's version and what it is for.
QString AboutText();

// One run over the program's arguments (without the program itself).
void RunPatcher(const QStringList& Args);

}  // namespace qyvpatch
