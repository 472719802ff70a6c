#pragma once
// The record layer of BIFF8 streams, shared by the reader and the writer:
// record types, little-endian fields, records and their CONTINUE parts,
// and the strings inside them.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <vector>

namespace qyv::xls::biff {

enum : std::uint16_t {
  kFormula = 0x0006, kEof = 0x000A, kExternSheet = 0x0017, kName = 0x0018, kVPageBreaks = 0x001A,
  kHPageBreaks = 0x001B, kDateMode = 0x0022, kLeftMargin = 0x0026, kRightMargin = 0x0027,
  kTopMargin = 0x0028, kBottomMargin = 0x0029, kFont = 0x0031, kContinue = 0x003C, kDefColWidth = 0x0055,
  kColInfo = 0x007D, kWsBool = 0x0081, kHCenter = 0x0083, kVCenter = 0x0084, kBoundSheet = 0x0085,
  kPalette = 0x0092, kStandardWidth = 0x0099, kSetup = 0x00A1, kMulRk = 0x00BD, kMulBlank = 0x00BE,
  kXf = 0x00E0, kMergedCells = 0x00E5, kSst = 0x00FC, kLabelSst = 0x00FD, kSupBook = 0x01AE,
  kDimension = 0x0200, kFilePass = 0x002F, kBlank = 0x0201, kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205,
  kString = 0x0207, kRow = 0x0208, kBof = 0x0809, kDefaultRowHeight = 0x0225, kRk = 0x027E,
  kFormat = 0x041E, kWindow1 = 0x003D, kWindow2 = 0x023E, kIndex = 0x020B, kDbCell = 0x00D7, kExtSst = 0x00FF,
  kStyle = 0x0293, kCodePage = 0x0042, kCountry = 0x008C, kSelection = 0x001D, kShrFmla = 0x04BC,
  kArray = 0x0221, kTable = 0x0236, kRString = 0x00D6,
};

// The longest record body; longer data goes on in CONTINUE records.
constexpr int kMaxRecordBody = 8224;

inline std::uint8_t u8(const char* p) { return static_cast<std::uint8_t>(p[0]); }
inline std::uint16_t u16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
inline std::uint32_t u32(const char* p) {
  return static_cast<std::uint32_t>(u16(p)) | (static_cast<std::uint32_t>(u16(p + 2)) << 16);
}
inline double f64(const char* p) {
  double d;
  std::memcpy(&d, p, 8);
  return d;
}

struct Record {
  std::uint16_t type = 0;
  const char* p = nullptr;
  std::uint16_t len = 0;
  qint64 next = 0;  // offset of the following record
};

class Stream {
 public:
  explicit Stream(const QByteArray& d) : d_(d) {}
  // Reads the record at pos; false at the end or when it is cut off.
  bool at(qint64 pos, Record& r, bool& truncated) const {
    truncated = false;
    if (pos < 0 || pos + 4 > d_.size()) { truncated = pos < d_.size(); return false; }
    const char* h = d_.constData() + pos;
    r.type = u16(h);
    r.len = u16(h + 2);
    if (pos + 4 + r.len > d_.size()) { truncated = true; return false; }
    r.p = h + 4;
    r.next = pos + 4 + r.len;
    return true;
  }
  qint64 size() const { return d_.size(); }

 private:
  const QByteArray& d_;
};

// Bytes of a record and its CONTINUE records. Character runs that cross into
// a continuation start again with an option byte there.
class Segments {
 public:
  void add(const char* p, size_t n) { segs_.push_back({p, n}); }
  bool atEnd() const { return si_ >= segs_.size(); }
  size_t totalLeft() const {
    size_t n = 0;
    for (size_t i = si_; i < segs_.size(); ++i) n += segs_[i].n - (i == si_ ? off_ : 0);
    return n;
  }
  bool bytes(void* dst, size_t n) {
    char* out = static_cast<char*>(dst);
    while (n > 0) {
      if (!settle()) return false;
      const size_t take = std::min(n, segs_[si_].n - off_);
      if (out) { std::memcpy(out, segs_[si_].p + off_, take); out += take; }
      off_ += take;
      n -= take;
    }
    return true;
  }
  bool skip(size_t n) { return bytes(nullptr, n); }
  bool take(size_t n, QByteArray* out) {
    if (!out) return skip(n);
    if (n > totalLeft()) return false;
    out->resize(static_cast<qsizetype>(n));
    return bytes(out->data(), n);
  }
  // Fields inside the current part are read in place; one across parts
  // is put together.
  bool getU8(std::uint8_t& v) {
    if (const char* p = inPlace(1)) { v = u8(p); return true; }
    char b[1]; if (!bytes(b, 1)) return false; v = u8(b); return true;
  }
  bool getU16(std::uint16_t& v) {
    if (const char* p = inPlace(2)) { v = u16(p); return true; }
    char b[2]; if (!bytes(b, 2)) return false; v = u16(b); return true;
  }
  bool getU32(std::uint32_t& v) {
    if (const char* p = inPlace(4)) { v = u32(p); return true; }
    char b[4]; if (!bytes(b, 4)) return false; v = u32(b); return true;
  }

  // XLUnicodeString with a 16-bit count (hasCount) or the count given.
  // The formatting runs and the extended data go to runsOut and extOut
  // when given.
  bool string(QString& out, QByteArray* runsOut = nullptr, QByteArray* extOut = nullptr) {
    std::uint16_t cch = 0;
    if (!getU16(cch)) return false;
    return stringBody(cch, out, runsOut, extOut);
  }
  bool stringBody(std::uint32_t cch, QString& out, QByteArray* runsOut = nullptr, QByteArray* extOut = nullptr) {
    out.clear();
    out.reserve(static_cast<qsizetype>(cch));
    return stringChars(
        cch,
        [&out](const char* p, size_t n, bool high) {
          if (!high) {
            out.append(QLatin1StringView(p, static_cast<qsizetype>(n)));
            return;
          }
          for (size_t i = 0; i < n; ++i) out += QChar(u16(p + 2 * i));
        },
        runsOut, extOut);
  }
  // The characters of an XLUnicodeString of cch characters after its count,
  // given to chars(p, n, high) in runs that lie in one piece: n characters
  // of one byte (Latin-1) or, when high, of two (UTF-16LE).
  template <typename Chars>
  bool stringChars(std::uint32_t cch, Chars&& chars, QByteArray* runsOut = nullptr, QByteArray* extOut = nullptr) {
    std::uint8_t flags = 0;
    if (!getU8(flags)) return false;
    std::uint16_t runs = 0;
    std::uint32_t ext = 0;
    if ((flags & 0x08) && !getU16(runs)) return false;
    if ((flags & 0x04) && !getU32(ext)) return false;
    bool high = flags & 0x01;
    std::uint32_t left = cch;
    while (left > 0) {
      if (off_ >= (si_ < segs_.size() ? segs_[si_].n : 0)) {
        // A continuation inside the characters repeats the option byte.
        if (si_ + 1 >= segs_.size()) return false;
        ++si_;
        off_ = 0;
        std::uint8_t f = 0;
        if (!getU8(f)) return false;
        high = f & 0x01;
      }
      const Seg& s = segs_[si_];
      const size_t avail = s.n - off_;
      const size_t width = high ? 2 : 1;
      const size_t can = std::min<size_t>(left, avail / width);
      if (can == 0) return false;  // half a character at the end of a segment
      chars(s.p + off_, can, high);
      off_ += can * width;
      left -= static_cast<std::uint32_t>(can);
    }
    return take(4u * runs, runsOut) && take(ext, extOut);
  }

 private:
  const char* inPlace(size_t n) {
    if (si_ >= segs_.size() || off_ + n > segs_[si_].n) return nullptr;
    const char* p = segs_[si_].p + off_;
    off_ += n;
    return p;
  }
  bool settle() {
    while (si_ < segs_.size() && off_ >= segs_[si_].n) { ++si_; off_ = 0; }
    return si_ < segs_.size();
  }
  struct Seg { const char* p; size_t n; };
  std::vector<Seg> segs_;
  size_t si_ = 0;
  size_t off_ = 0;
};

// A string inside one record: count of cchBytes (1 or 2), option byte, chars.
inline bool plainString(const char* p, size_t len, size_t cchBytes, QString& out, size_t* used = nullptr) {
  if (len < cchBytes + 1) return false;
  const std::uint32_t cch = cchBytes == 1 ? u8(p) : u16(p);
  Segments s;
  s.add(p + cchBytes, len - cchBytes);
  if (!s.stringBody(cch, out)) return false;
  if (used) *used = len - s.totalLeft();
  return true;
}

}  // namespace qyv::xls::biff
