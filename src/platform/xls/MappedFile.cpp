/*
 * Maps a regular file read-only and records its address range in one of 32 shared slots, so that
 * one SIGBUS handler for the whole process can tell faults in these mappings from any other fault.
 * When a page of a recorded range is lost, the handler puts a page of zeros in its place and flags
 * the slot. changed() reports that flag, and also compares the file's current size and
 * modification time with the values saved by open(). open() claims a slot before it maps the file,
 * and the destructor frees the slot before it unmaps the file. The handler is installed once and
 * passes any other fault to the handler that was there before.
 */
#include "platform/xls/MappedFile.h"

#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace qyv::xls {

void (*MappedFile::afterMapping)(const QString& path) = nullptr;

namespace {

// The files mapped now, for the SIGBUS handler to tell its faults from
// others. A fault inside one of them is a page the file no longer has.
struct Range {
  std::atomic<bool> taken{false};
  std::atomic<std::uintptr_t> begin{0}, end{0};
  std::atomic<bool> cut{false};
};
constexpr int kRanges = 32;
Range gRanges[kRanges];
std::uintptr_t gPage = 4096;
struct sigaction gPrevious;

void onBusError(int sig, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Range& r : gRanges) {
    if (at < r.begin.load(std::memory_order_acquire) || at >= r.end.load(std::memory_order_acquire)) continue;
    // The lost page reads as zeros from now on; the reader goes on and is
    // told afterwards.
    void* page = reinterpret_cast<void*>(at & ~(gPage - 1));
    // MAP_FIXED puts an anonymous zero-filled page over the lost one, so the faulting read runs
    // again on return and succeeds.
    if (mmap(page, gPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      r.cut.store(true);
      return;
    }
  }
  // Not a mapped file's: what was there before.
  if ((gPrevious.sa_flags & SA_SIGINFO) && gPrevious.sa_sigaction) {
    gPrevious.sa_sigaction(sig, info, context);
  } else if (!(gPrevious.sa_flags & SA_SIGINFO) && gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
    gPrevious.sa_handler(sig);
  } else {
    signal(SIGBUS, SIG_DFL);  // the fault comes again and ends the process
  }
}

void installHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The page size masks a fault address down to the start of its page in onBusError.
    gPage = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction sa {};
    sa.sa_sigaction = onBusError;
    sigemptyset(&sa.sa_mask);
    // SA_NODEFER leaves SIGBUS unblocked while the handler runs.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGBUS, &sa, &gPrevious);
  });
}

// Modification time in nanoseconds, so two changes within one second still differ.
qint64 changeTime(const struct stat& st) { return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

}  // namespace

bool MappedFile::open(const QString& path) {
  fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
  installHandler();
  for (int i = 0; i < kRanges && slot_ < 0; ++i) {
    bool free = false;
    // The atomic exchange lets two threads opening files at once never claim the same slot.
    if (gRanges[i].taken.compare_exchange_strong(free, true)) slot_ = i;
  }
  // If this or a later step fails, fd_ and any slot taken stay set, and the destructor releases
  // them.
  if (slot_ < 0) return false;
  void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<const char*>(p);
  size_ = st.st_size;
  mtimeNs_ = changeTime(st);
  Range& r = gRanges[slot_];
  // A slot may have been cut while an earlier file held it.
  r.cut.store(false);
  r.end.store(reinterpret_cast<std::uintptr_t>(data_) + static_cast<std::uintptr_t>(size_), std::memory_order_release);
  r.begin.store(reinterpret_cast<std::uintptr_t>(data_), std::memory_order_release);
  if (afterMapping) afterMapping(path);
  return true;
}

bool MappedFile::changed() const {
  if (!data_) return false;
  // Set by onBusError: some page was lost after mapping, even if size and time now match again.
  if (gRanges[slot_].cut.load()) return true;
  struct stat st {};
  return fstat(fd_, &st) != 0 || st.st_size != size_ || changeTime(st) != mtimeNs_;
}

MappedFile::~MappedFile() {
  if (slot_ >= 0) {
    Range& r = gRanges[slot_];
    r.begin.store(0, std::memory_order_release);
    r.end.store(0, std::memory_order_release);
    r.taken.store(false);
  }
  if (data_) munmap(const_cast<char*>(data_), static_cast<size_t>(size_));
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace qyv::xls
