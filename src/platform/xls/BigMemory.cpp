#include "platform/xls/BigMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace qyv::xls {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t wholeHugePages(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// Blocks straight from the system, whole huge pages on their boundaries; the
// arena asks for few and large ones.
class SystemBlocks final : public std::pmr::memory_resource {
  void* do_allocate(std::size_t bytes, std::size_t) override {
    const std::size_t size = wholeHugePages(bytes);
    char* p = static_cast<char*>(mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (p == MAP_FAILED) throw std::bad_alloc();
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1));
    if (aligned > p) munmap(p, static_cast<std::size_t>(aligned - p));
    const std::size_t tail = static_cast<std::size_t>(p + size + kHugePage - (aligned + size));
    if (tail > 0) munmap(aligned + size, tail);
    adviseHugePages(aligned, size);
    return aligned;
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t) override { munmap(p, wholeHugePages(bytes)); }
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
};

}  // namespace

void adviseHugePages(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

std::shared_ptr<std::pmr::memory_resource> newArena() {
  static SystemBlocks blocks;
  return std::make_shared<std::pmr::monotonic_buffer_resource>(kHugePage, &blocks);
}

}  // namespace qyv::xls
