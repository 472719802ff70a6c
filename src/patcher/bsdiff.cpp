#include "patcher/bsdiff.h"

#include <bzlib.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "core/base/AtomicFile.h"

namespace qyvpatch {

namespace {

constexpr std::int64_t kMaxLength = (std::int64_t(1) << 31) - 1;

QString sysError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<unsigned char[], FreeDeleter>;

// One bzip2 stream read from a byte range of the patch file; it never reads
// outside its range, so a wrong length cannot make one block read another's
// bytes as its own beyond the range it was given.
class BlockStream {
 public:
  BlockStream(int fd, std::int64_t begin, std::int64_t end) : fd_(fd), pos_(begin), end_(end) {
    std::memset(&bz_, 0, sizeof bz_);
    initialised_ = BZ2_bzDecompressInit(&bz_, 0, 0) == BZ_OK;
    ready_ = initialised_;
  }
  ~BlockStream() {
    if (initialised_) BZ2_bzDecompressEnd(&bz_);
  }
  BlockStream(const BlockStream&) = delete;
  BlockStream& operator=(const BlockStream&) = delete;

  // Reads until count bytes have arrived or the stream gives no more; the
  // number of bytes read. A damaged stream gives fewer.
  std::int64_t readFully(unsigned char* dst, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count && ready_ && !ended_) {
      const unsigned chunk = unsigned(std::min<std::int64_t>(count - done, 1 << 30));
      bz_.next_out = reinterpret_cast<char*>(dst + done);
      bz_.avail_out = chunk;
      if (!step()) break;
      done += chunk - bz_.avail_out;
    }
    return done;
  }

  // True when the stream has ended at its own end marker (its checksums all
  // verified) with nothing more in it.
  bool drainedToEnd() {
    unsigned char probe;
    return readFully(&probe, 1) == 0 && ended_;
  }

 private:
  // One decompression call, fed from the range when needed; false when no
  // more output can come (end, damage or no more input).
  bool step() {
    if (bz_.avail_in == 0 && pos_ < end_) {
      const ssize_t n = ::pread(fd_, in_, std::size_t(std::min<std::int64_t>(sizeof in_, end_ - pos_)), pos_);
      if (n > 0) {
        pos_ += n;
        bz_.next_in = in_;
        bz_.avail_in = unsigned(n);
      } else if (n < 0 && errno == EINTR) {
        return true;
      } else {
        pos_ = end_;
      }
    }
    const unsigned before = bz_.avail_out;
    const unsigned inBefore = bz_.avail_in;
    const int rc = BZ2_bzDecompress(&bz_);
    if (rc == BZ_STREAM_END) {
      ended_ = true;
      return true;
    }
    if (rc != BZ_OK) {
      ready_ = false;
      return false;
    }
    // Out of input with nothing produced: the block is cut short.
    if (bz_.avail_out == before && bz_.avail_in == inBefore && pos_ >= end_ && bz_.avail_in == 0) {
      ready_ = false;
      return false;
    }
    return true;
  }

  int fd_;
  std::int64_t pos_, end_;
  bz_stream bz_;
  bool initialised_ = false;
  bool ready_ = false;  // more output may come
  bool ended_ = false;
  char in_[1 << 16];
};

bool readAll(int fd, unsigned char* dst, std::int64_t count) {
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, dst + done, std::size_t(std::min<std::int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// Writes the new file beside its place (its part name), flushes it and
// renames it there: the file it replaces is never seen half written, and a
// running program can be replaced.
bool replaceFile(const QString& newFile, const unsigned char* data, std::int64_t size, mode_t fallbackMode,
                 QString* error) {
  mode_t mode = fallbackMode;
  struct stat st;
  if (::stat(QFile::encodeName(newFile).constData(), &st) == 0) mode = st.st_mode & 0777;
  int code = 0;
  const bool ok = qyv::ReplaceFile(
      newFile, [&](int fd) { return qyv::WriteAllBytes(fd, reinterpret_cast<const char*>(data), size); }, mode,
      &code);
  if (!ok && error) *error = QStringLiteral("Cannot write file ") + newFile + QStringLiteral("; ") + sysError(code);
  errno = code;
  return ok;
}

// dst[i] += src[i] modulo 256, eight bytes at a time: the top bit of each
// byte is summed apart so that no carry crosses into the next byte.
void addBytes(unsigned char* dst, const unsigned char* src, std::int64_t n) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, dst + i, 8);
    std::memcpy(&b, src + i, 8);
    const std::uint64_t sum = ((a & ~kHigh) + (b & ~kHigh)) ^ ((a ^ b) & kHigh);
    std::memcpy(dst + i, &sum, 8);
  }
  for (; i < n; ++i) dst[i] = static_cast<unsigned char>(dst[i] + src[i]);
}

}  // namespace

std::int64_t OffTin(const unsigned char* buf) {
  std::uint64_t y = 0;
  for (int i = 7; i >= 0; --i) y = (y << 8) | buf[i];
  const std::int64_t magnitude = std::int64_t(y & 0x7FFFFFFFFFFFFFFFull);
  return (buf[7] & 0x80) ? -magnitude : magnitude;
}

int BsPatch(const QString& OldFile, const QString& NewFile, const QString& PatchFile, QString* error) {
  Fd patch;
  patch.fd = ::open(QFile::encodeName(PatchFile).constData(), O_RDONLY | O_CLOEXEC);
  if (patch.fd < 0) {
    if (error)
      *error = QStringLiteral("Cannot open file ") + PatchFile + QStringLiteral(" for reading; ") + sysError(errno);
    return kBsPatchIoError;
  }
  struct stat pst;
  if (::fstat(patch.fd, &pst) != 0 || !S_ISREG(pst.st_mode)) {
    if (error) *error = QStringLiteral("Cannot open file ") + PatchFile + QStringLiteral(" for reading; ") +
                        sysError(S_ISDIR(pst.st_mode) ? EISDIR : errno);
    return kBsPatchIoError;
  }
  const std::int64_t patchSize = pst.st_size;
  if (patchSize < 32) return 1;
  unsigned char header[32];
  if (::pread(patch.fd, header, 32, 0) != 32 || std::memcmp(header, "BSDIFF40", 8) != 0) return 2;
  const std::int64_t ctrlLen = OffTin(header + 8);
  const std::int64_t diffLen = OffTin(header + 16);
  const std::int64_t newSize = OffTin(header + 24);
  for (std::int64_t v : {ctrlLen, diffLen, newSize})
    if (v < 0 || v > kMaxLength) return 3;

  // Each block is bounded by the next one's start and by the end of the file.
  auto clip = [&](std::int64_t v) { return std::min(v, patchSize); };
  const std::int64_t diffAt = 32 + ctrlLen, extraAt = diffAt + diffLen;
  auto ctrl = std::make_unique<BlockStream>(patch.fd, clip(32), clip(diffAt));
  auto diff = std::make_unique<BlockStream>(patch.fd, clip(diffAt), clip(extraAt));
  auto extra = std::make_unique<BlockStream>(patch.fd, clip(extraAt), patchSize);

  Fd oldFd;
  oldFd.fd = ::open(QFile::encodeName(OldFile).constData(), O_RDONLY | O_CLOEXEC);
  if (oldFd.fd < 0) return 4;
  struct stat ost;
  if (::fstat(oldFd.fd, &ost) != 0 || !S_ISREG(ost.st_mode)) return 4;
  const std::int64_t oldSize = ost.st_size;
  Buffer oldData(static_cast<unsigned char*>(std::malloc(std::size_t(oldSize) + 1)));
  Buffer newData(static_cast<unsigned char*>(std::calloc(std::size_t(newSize) + 1, 1)));
  if (!oldData || !newData) {
    if (error) *error = QStringLiteral("Not enough memory to patch file ") + NewFile;
    return kBsPatchIoError;
  }
  if (!readAll(oldFd.fd, oldData.get(), oldSize)) return 5;
  ::close(oldFd.fd);
  oldFd.fd = -1;

  unsigned char* out = newData.get();
  const unsigned char* old = oldData.get();
  std::int64_t newPos = 0, oldPos = 0;
  while (newPos < newSize) {
    unsigned char triple[24];
    if (ctrl->readFully(triple, 24) != 24) return 6;
    const std::int64_t x = OffTin(triple), y = OffTin(triple + 8), z = OffTin(triple + 16);
    if (x < 0 || x > newSize - newPos) return 6;
    std::int64_t oldEnd;
    if (__builtin_add_overflow(oldPos, x, &oldEnd)) return 6;
    if (diff->readFully(out + newPos, x) != x) return 7;
    // Only the part of [oldPos, oldEnd) inside the old file adds anything.
    const std::int64_t from = std::max<std::int64_t>(oldPos, 0), to = std::min(oldEnd, oldSize);
    if (from < to) addBytes(out + newPos + (from - oldPos), old + from, to - from);
    newPos += x;
    oldPos = oldEnd;
    if (y < 0 || y > newSize - newPos) return 8;
    if (extra->readFully(out + newPos, y) != y) return 9;
    newPos += y;
    if (__builtin_add_overflow(oldPos, z, &oldPos)) return 6;
  }
  // A damaged block shows only at its end, where its checksums are.
  if (newSize > 0) {
    if (!ctrl->drainedToEnd()) return 6;
    if (!diff->drainedToEnd()) return 7;
    if (!extra->drainedToEnd()) return 9;
  }
  ctrl.reset();
  diff.reset();
  extra.reset();
  oldData.reset();

  if (!replaceFile(NewFile, out, newSize, ost.st_mode & 0777, error)) return kBsPatchIoError;
  return 0;
}

}  // namespace qyvpatch
