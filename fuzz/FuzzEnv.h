#pragma once
// What the harnesses that run the program's controllers set up once per
// process: an offscreen application, settings, temporary and database lock
// folders of their own, and the input handed over as a file, as the program
// reads it.
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzzenv {

// Once, before the first input.
void Start();
// The process's private folder.
QString Dir();
// The input as the file Name in the private folder; its path.
QString WriteInput(const QString& Name, const std::uint8_t* Data, std::size_t Size);

}  // namespace fuzzenv
