#pragma once
// Memory for the large arrays of a workbook (its cells, its stream). A big
// workbook read in a fresh process lands in memory the process has never
// touched; asking for huge pages makes that a few page faults, not thousands.
#include <cstddef>
#include <memory>
#include <memory_resource>

namespace qyv::xls {

// Asks for huge pages over the whole 2 MB pages inside [p, p + bytes).
void adviseHugePages(void* p, std::size_t bytes);

// A growing arena in blocks of at least 2 MB of huge pages, freed as a
// whole when its last holder lets it go. Not for use by two threads at once.
std::shared_ptr<std::pmr::memory_resource> newArena();

}  // namespace qyv::xls
