#pragma once
// What the harnesses that run the program's controllers set up once per
// process: an offscreen application, settings, temporary and database lock
// folders of their own, and the input handed over as a file, as the program
// reads it.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace schematest {
struct Env;
}

namespace fuzzenv {

// Once, before the first input.
void Start();
// The process's private folder.
QString Dir();
// The input as the file Name in the private folder; its path.
QString WriteInput(const QString& Name, const std::uint8_t* Data, std::size_t Size);
// Start(), then the program's session and data module over a copy of the
// database that the program's own creation makes, holding Rows too; the
// process ends when any of it fails.
schematest::Env& Database(std::initializer_list<const char*> Rows);
// What a run must leave behind: no transaction open, no batch mode, and
// the recorded dialogs forgotten.
void EndRun(schematest::Env& Env);

}  // namespace fuzzenv
