#include "platform/xls/BigMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace qyv::xls {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t wholeHugePages(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// Blocks straight from the system, whole huge pages on their boundaries; the
// arena asks for few and large ones.
void* systemBlock(std::size_t bytes) {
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

// Bump allocation from blocks of the system, each twice the one before. The
// list of blocks is kept apart from them, so no page is touched (and filled
// with zeros by the system) but those the allocations use.
class Arena final : public std::pmr::memory_resource {
 public:
  ~Arena() override {
    for (const Block& b : blocks_) munmap(b.p, b.size);
  }

 private:
  struct Block {
    void* p;
    std::size_t size;
  };
  void* do_allocate(std::size_t bytes, std::size_t align) override {
    std::uintptr_t at = (next_ + align - 1) & ~(static_cast<std::uintptr_t>(align) - 1);
    if (blocks_.empty() || at + bytes > end_) {
      const std::size_t size = std::max(blockSize_, wholeHugePages(bytes + align));
      void* p = systemBlock(size);
      blocks_.push_back({p, size});
      blockSize_ = std::min<std::size_t>(2 * blockSize_, std::size_t(64) << 20);
      next_ = reinterpret_cast<std::uintptr_t>(p);
      end_ = next_ + size;
      at = (next_ + align - 1) & ~(static_cast<std::uintptr_t>(align) - 1);
    }
    next_ = at + bytes;
    return reinterpret_cast<void*>(at);
  }
  void do_deallocate(void*, std::size_t, std::size_t) override {}  // freed with the arena
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }

  std::vector<Block> blocks_;
  std::size_t blockSize_ = kHugePage;
  std::uintptr_t next_ = 0, end_ = 0;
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

std::shared_ptr<std::pmr::memory_resource> newArena() { return std::make_shared<Arena>(); }

}  // namespace qyv::xls
