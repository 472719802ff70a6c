#include "platform/xls/BiffWriter.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>

#include "platform/xls/BiffRecords.h"
#include "platform/xls/BigMemory.h"

namespace qyv::xls {

namespace {

using namespace biff;

constexpr std::uint16_t kAutoFontColor = 0x7FFF;
constexpr int kAutoColor = 64;
constexpr int kAutoBack = 65;

void p8(QByteArray& b, int v) { b.append(static_cast<char>(v & 0xFF)); }
void p16(QByteArray& b, int v) {
  p8(b, v);
  p8(b, v >> 8);
}
void p32(QByteArray& b, std::uint32_t v) {
  p16(b, static_cast<int>(v & 0xFFFF));
  p16(b, static_cast<int>(v >> 16));
}
void pf64(QByteArray& b, double v) {
  char raw[8];
  std::memcpy(raw, &v, 8);
  b.append(raw, 8);
}
void set16(QByteArray& b, qsizetype at, int v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void set32(QByteArray& b, qsizetype at, std::uint32_t v) {
  set16(b, at, static_cast<int>(v & 0xFFFF));
  set16(b, at + 2, static_cast<int>(v >> 16));
}

void put16(char* p, int v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(char* p, std::uint32_t v) {
  put16(p, static_cast<int>(v & 0xFFFF));
  put16(p + 2, static_cast<int>(v >> 16));
}

// From this size on, large arrays are asked for in huge pages.
constexpr qsizetype kHugeFrom = qsizetype(1) << 20;

// Any character beyond one byte: the text is then written two bytes a
// character.
bool needsHighBytes(const char16_t* p, qsizetype n) {
  std::uint64_t any = 0;
  qsizetype i = 0;
  for (; i + 4 <= n; i += 4) {  // four characters a step
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    any |= w;
  }
  for (; i < n; ++i) any |= p[i];
  return (any & 0xFF00FF00FF00FF00ull) != 0;
}

// n characters at p in the record's form: one byte each, or two (little-endian).
void putChars(char* out, const char16_t* p, qsizetype n, bool high) {
  if (!high) {
    for (qsizetype i = 0; i < n; ++i) out[i] = static_cast<char>(p[i]);
  } else if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
    std::memcpy(out, p, static_cast<size_t>(n) * 2);
  } else {
    for (qsizetype i = 0; i < n; ++i) put16(out + 2 * i, p[i]);
  }
}

bool needsHighBytes(const QString& s) { return needsHighBytes(reinterpret_cast<const char16_t*>(s.constData()), s.size()); }

// Characters after their option byte: one byte each when they all fit.
void pchars(QByteArray& b, const QString& s) {
  const bool high = needsHighBytes(s);
  p8(b, high ? 1 : 0);
  for (QChar c : s) {
    if (high) p16(b, c.unicode());
    else p8(b, c.unicode());
  }
}
void pstring16(QByteArray& b, const QString& s) {
  p16(b, static_cast<int>(s.size()));
  pchars(b, s);
}
void pstring8(QByteArray& b, const QString& s) {
  p8(b, static_cast<int>(s.size()));
  pchars(b, s);
}

// A record, its body split into CONTINUE records past the longest body.
void record(QByteArray& out, std::uint16_t type, const QByteArray& body) {
  qsizetype at = 0;
  std::uint16_t t = type;
  do {
    const qsizetype n = std::min<qsizetype>(kMaxRecordBody, body.size() - at);
    p16(out, t);
    p16(out, static_cast<int>(n));
    out.append(body.constData() + at, n);
    at += n;
    t = kContinue;
  } while (at < body.size());
}

struct Rec {
  std::uint16_t type = 0;
  QByteArray bytes;  // header and body, with the CONTINUE records that follow
  const char* body() const { return bytes.constData() + 4; }
  int len() const { return u16(bytes.constData() + 2); }
};

// The records of a part of the stream from pos to its EOF; CONTINUE records
// stay with the record they continue. False when the part is cut off.
bool parts(const QByteArray& s, qint64 pos, std::vector<Rec>& out, qint64& end, bool nested) {
  out.clear();
  int depth = 0;
  Stream st(s);
  Record r;
  bool cut = false;
  while (st.at(pos, r, cut)) {
    if (r.type == kContinue && !out.empty()) {
      out.back().bytes.append(s.constData() + pos, 4 + r.len);
    } else {
      out.push_back({r.type, QByteArray(s.constData() + pos, 4 + r.len)});
    }
    pos = r.next;
    if (nested && r.type == kBof && out.size() > 1) ++depth;
    if (r.type == kEof && depth-- == 0) {
      end = pos;
      return true;
    }
  }
  return false;
}

// Where the sheet part from pos ends (after its EOF), walked without taking
// its records apart. False when the part is cut off.
bool partEnd(const QByteArray& s, qint64 pos, qint64& end) {
  int depth = 0;
  bool first = true;
  Stream st(s);
  Record r;
  bool cut = false;
  while (st.at(pos, r, cut)) {
    pos = r.next;
    if (r.type == kBof && !first) ++depth;
    first = false;
    if (r.type == kEof && depth-- == 0) {
      end = pos;
      return true;
    }
  }
  return false;
}

// The palette of a workbook with the colour indexes its records already use;
// a colour it lacks takes a slot nothing uses, else the nearest colour.
class Palette {
 public:
  explicit Palette(const std::vector<std::uint32_t>& colors) : colors_(colors), used_(colors.size(), false) {}
  void markUsed(int index) {
    if (index >= 8 && index < 64) used_[static_cast<size_t>(index - 8)] = true;
  }
  int index(const Color& c) {
    if (!c.isValid()) return -1;
    const std::uint32_t rgb = c.rgb();
    for (size_t i = 0; i < colors_.size(); ++i)
      if ((colors_[i] & 0xFFFFFF) == rgb) {
        used_[i] = true;
        return static_cast<int>(i) + 8;
      }
    for (size_t i = colors_.size(); i-- > 0;)  // the last slots are the least used ones
      if (!used_[i]) {
        colors_[i] = rgb;
        used_[i] = true;
        changed_ = true;
        return static_cast<int>(i) + 8;
      }
    size_t best = 0;
    long bestD = -1;
    for (size_t i = 0; i < colors_.size(); ++i) {
      const Color p = Color::fromRgb(colors_[i]);
      const long dr = p.red() - c.red(), dg = p.green() - c.green(), db = p.blue() - c.blue();
      const long d = dr * dr + dg * dg + db * db;
      if (bestD < 0 || d < bestD) { bestD = d; best = i; }
    }
    return static_cast<int>(best) + 8;
  }
  bool changed() const { return changed_; }
  const std::vector<std::uint32_t>& colors() const { return colors_; }
  QByteArray record() const {
    QByteArray b;
    p16(b, static_cast<int>(colors_.size()));
    for (std::uint32_t rgb : colors_) {
      const Color c = Color::fromRgb(rgb);
      p8(b, c.red());
      p8(b, c.green());
      p8(b, c.blue());
      p8(b, 0);
    }
    return b;
  }

 private:
  std::vector<std::uint32_t> colors_;
  std::vector<bool> used_;
  bool changed_ = false;
};

bool sameFont(const Font& a, const Font& b) {
  return a.name == b.name && a.heightTwips == b.heightTwips && a.bold == b.bold && a.italic == b.italic &&
         a.strike == b.strike && a.underline == b.underline && a.color == b.color;
}

QByteArray fontBody(const Font& f, int colorIndex) {
  QByteArray b;
  p16(b, f.heightTwips);
  p16(b, (f.bold ? 0x01 : 0) | (f.italic ? 0x02 : 0) | (f.strike ? 0x08 : 0));  // the old bold flag beside the weight
  p16(b, colorIndex);
  p16(b, f.bold ? 700 : 400);
  p16(b, 0);  // no super- or subscript
  p8(b, f.underline);
  p8(b, 0);  // family
  p8(b, 1);  // the default character set
  p8(b, 0);
  pstring8(b, f.name);
  return b;
}

// A format record of a cell (or, with style set, of a style).
QByteArray xfBody(int font, int format, const CellFormat& x, const int colors[6], bool style) {
  QByteArray b;
  p16(b, font);
  p16(b, format);
  p16(b, style ? 0xFFF5 : 0x0001);  // locked; a style has no parent
  p8(b, (static_cast<int>(x.hAlign) & 0x07) | (x.wrap ? 0x08 : 0) | ((static_cast<int>(x.vAlign) & 0x07) << 4));
  p8(b, x.rotation);
  p8(b, x.indent & 0x0F);
  p8(b, style ? 0xF4 : 0xFC);  // which parts the format sets
  const auto side = [](int c) { return static_cast<std::uint32_t>(c < 0 ? kAutoColor : c) & 0x7F; };
  p32(b, (x.left.style & 0x0F) | ((x.right.style & 0x0F) << 4) | ((x.top.style & 0x0F) << 8) |
             ((x.bottom.style & 0x0F) << 12) | (side(colors[0]) << 16) | (side(colors[1]) << 23));
  const std::uint32_t pattern = x.fillPattern ? static_cast<std::uint32_t>(x.fillPattern) : 0;
  p32(b, side(colors[2]) | (side(colors[3]) << 7) | (pattern << 26));
  const int fore = colors[4] < 0 ? kAutoColor : colors[4];
  const int back = colors[5] < 0 ? kAutoBack : colors[5];
  p16(b, (fore & 0x7F) | ((back & 0x7F) << 7));
  return b;
}

QByteArray boundSheetBody(std::uint32_t pos, int visibility, int type, const QString& name) {
  QByteArray b;
  p32(b, pos);
  p8(b, visibility);
  p8(b, type);
  pstring8(b, name);
  return b;
}

// Built-in number formats that are the same everywhere (no currency).
int builtInFormatId(const QString& text) {
  static const int ids[] = {0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 37, 38, 39, 40, 45, 46, 47, 48, 49};
  static const Workbook empty;
  for (int id : ids)
    if (empty.numberFormat(id) == text) return id;
  return -1;
}

// The workbook's shared strings: those of its table as read (with their
// formatting runs and extended data) and those the sheets add. A text is
// found by its characters among the strings without runs or extended data;
// a workbook of many distinct texts adds a string for most of its cells.
class StringTable {
 public:
  StringTable() = default;
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;
  ~StringTable() { std::free(slots_); }

  std::uint32_t size() const { return static_cast<std::uint32_t>(count_); }

  // A string of the table as read; a later plain string of equal text is
  // the one found.
  void add(QString t, QByteArray runs, QByteArray ext) {
    const std::uint32_t i = size();
    if (!runs.isEmpty() || !ext.isEmpty()) {
      extras_.emplace(i, Extra{std::move(runs), std::move(ext)});
      push(std::move(t));
      return;
    }
    push(std::move(t));
    const std::uint32_t h = hashOf(text(i));
    if (Slot* at = find(h, text(i))) at->string = i + 1;
    else place(h, i);
  }
  // The string of the text, added when there is none.
  std::uint32_t index(const QString& t) {
    const std::uint32_t h = hashOf(t);
    if (const Slot* at = find(h, t)) return at->string - 1;
    const std::uint32_t i = size();
    push(t);
    place(h, i);
    return i;
  }
  // Room for `more` strings to come, so that the table grows in few steps.
  void reserve(size_t more) {
    while (2 * (count_ + more) > slotCount_) grow();
  }

  // The SST record with its CONTINUE records, and the EXTSST record whose
  // positions follow from where the SST starts in the stream.
  void write(QByteArray& out, std::uint32_t total) const;

 private:
  struct Extra {
    QByteArray runs;  // 4 bytes a run
    QByteArray ext;
  };
  // A plain string by its hash: the slot holds the hash, so that a probe
  // reads a string only where the hash matches.
  struct Slot {
    std::uint32_t string;  // its index + 1, 0 for an empty slot
    std::uint32_t hash;
  };
  // The texts in blocks that stay where they are: the table grows without
  // copying what it holds.
  static constexpr size_t kBlock = 8192;
  const QString& text(size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  void push(QString t) {
    if (count_ % kBlock == 0) blocks_.push_back(std::make_unique<QString[]>(kBlock));
    blocks_.back()[count_ % kBlock] = std::move(t);
    ++count_;
  }

  static std::uint32_t hashOf(const QString& s) {
    const char* p = reinterpret_cast<const char*>(s.constData());
    size_t n = static_cast<size_t>(s.size()) * 2;
    // seeded per process: a workbook made to put its strings on one slot is no one's
    static const std::uint64_t seed = QRandomGenerator::system()->generate64();
    std::uint64_t h = seed ^ n;
    const auto mix = [&h](std::uint64_t w) {
      h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
    };
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      mix(w);
    }
    if (n) {
      std::uint64_t w = 0;
      std::memcpy(&w, p, n);
      mix(w);
    }
    h *= 0xFF51AFD7ED558CCDull;
    return static_cast<std::uint32_t>(h >> 32);
  }
  Slot* find(std::uint32_t h, const QString& t) {
    if (slotCount_ == 0) return nullptr;
    const size_t mask = slotCount_ - 1;
    for (size_t k = h & mask;; k = (k + 1) & mask) {
      Slot& s = slots_[k];
      if (s.string == 0) return nullptr;
      if (s.hash != h) continue;
      const QString& u = text(s.string - 1);
      if (u.size() == t.size() &&
          (u.constData() == t.constData() ||
           std::memcmp(u.constData(), t.constData(), static_cast<size_t>(u.size()) * 2) == 0))
        return &s;
    }
  }
  void place(std::uint32_t h, std::uint32_t i) {
    if (2 * (used_ + 1) > slotCount_) grow();
    const size_t mask = slotCount_ - 1;
    size_t k = h & mask;
    while (slots_[k].string != 0) k = (k + 1) & mask;
    slots_[k] = {i + 1, h};
    ++used_;
  }
  // Twice the slots; zeroed by the system, touched only where probed.
  void grow() {
    const size_t n = std::max<size_t>(64, slotCount_ * 2);
    auto* fresh = static_cast<Slot*>(std::calloc(n, sizeof(Slot)));
    if (!fresh) throw std::bad_alloc();
    if (n * sizeof(Slot) >= size_t(kHugeFrom)) adviseHugePages(fresh, n * sizeof(Slot));
    const size_t mask = n - 1;
    for (size_t j = 0; j < slotCount_; ++j) {
      const Slot& s = slots_[j];
      if (s.string == 0) continue;
      size_t k = s.hash & mask;
      while (fresh[k].string != 0) k = (k + 1) & mask;
      fresh[k] = s;
    }
    std::free(slots_);
    slots_ = fresh;
    slotCount_ = n;
  }

  std::vector<std::unique_ptr<QString[]>> blocks_;
  size_t count_ = 0;
  std::map<std::uint32_t, Extra> extras_;  // the strings with runs or extended data: never found by text
  Slot* slots_ = nullptr;                  // at most half full
  size_t slotCount_ = 0, used_ = 0;
};

void StringTable::write(QByteArray& out, std::uint32_t total) const {
  const qsizetype sstPos = out.size();
  const size_t count = count_;
  const int perBucket = std::max<int>(8, static_cast<int>((count + 127) / 128));
  std::vector<std::pair<std::uint32_t, int>> bucketStarts;  // stream position and offset in its record
  bucketStarts.reserve(count / static_cast<size_t>(perBucket) + 1);

  // Written in place: the bytes the strings need, with room for the record
  // headers and repeated option bytes, asked for once.
  std::vector<std::uint8_t> high(count);
  qsizetype need = 12;
  for (size_t i = 0; i < count; ++i) {
    const QString& t = text(i);
    high[i] = needsHighBytes(reinterpret_cast<const char16_t*>(t.constData()), t.size());
    need += 9 + t.size() * (high[i] ? 2 : 1);
  }
  for (const auto& [i, e] : extras_) need += e.runs.size() + e.ext.size();
  need += (need / (kMaxRecordBody - 16) + 1) * 5;
  out.resize(sstPos + need);
  if (need >= kHugeFrom) adviseHugePages(out.data() + sstPos, static_cast<size_t>(need));
  char* base = out.data();
  qsizetype at = sstPos;  // where the next byte goes
  qsizetype rec = sstPos;  // the header of the record being filled
  std::uint16_t recType = kSst;
  auto room = [&] { return kMaxRecordBody - (at - rec - 4); };
  auto ensure = [&](qsizetype more) {  // a record's room is bounded, not the strings' sizes guessed
    if (at + more + 5 > out.size()) {
      out.resize(std::max(at + more + 5, out.size() * 2));
      base = out.data();
    }
  };
  auto open = [&] {
    rec = at;
    at += 4;
  };
  auto close = [&] {
    put16(base + rec, recType);
    put16(base + rec + 2, static_cast<int>(at - rec - 4));
    recType = kContinue;
  };
  open();
  put32(base + at, total);
  put32(base + at + 4, static_cast<std::uint32_t>(count));
  at += 8;
  for (size_t i = 0; i < count; ++i) {
    const QString& t = text(i);
    const auto extra = extras_.empty() ? extras_.end() : extras_.find(static_cast<std::uint32_t>(i));
    const QByteArray* runs = extra != extras_.end() ? &extra->second.runs : nullptr;
    const QByteArray* ext = extra != extras_.end() ? &extra->second.ext : nullptr;
    const bool withRuns = runs && !runs->isEmpty(), withExt = ext && !ext->isEmpty();
    const int width = high[i] ? 2 : 1;
    const int header = 3 + (withRuns ? 2 : 0) + (withExt ? 4 : 0);
    ensure(header + 4);
    if (room() < header + width) {  // a string starts where its header and one character fit
      close();
      open();
    }
    if (i % static_cast<size_t>(perBucket) == 0)
      bucketStarts.emplace_back(static_cast<std::uint32_t>(at), static_cast<int>(at - rec));
    put16(base + at, static_cast<int>(t.size()));
    base[at + 2] = static_cast<char>((high[i] ? 0x01 : 0) | (withExt ? 0x04 : 0) | (withRuns ? 0x08 : 0));
    at += 3;
    if (withRuns) {
      put16(base + at, static_cast<int>(runs->size() / 4));
      at += 2;
    }
    if (withExt) {
      put32(base + at, static_cast<std::uint32_t>(ext->size()));
      at += 4;
    }
    const char16_t* chars = reinterpret_cast<const char16_t*>(t.constData());
    for (qsizetype k = 0; k < t.size();) {
      if (room() < width) {
        close();
        open();
        base[at++] = high[i] ? 1 : 0;  // the characters go on after their option byte again
      }
      const qsizetype n = std::min<qsizetype>(t.size() - k, room() / width);
      ensure(n * width);
      putChars(base + at, chars + k, n, high[i]);
      at += n * width;
      k += n;
    }
    for (qsizetype k = 0; withRuns && k < runs->size(); k += 4) {
      if (room() < 4) {
        close();
        open();
      }
      ensure(4);
      std::memcpy(base + at, runs->constData() + k, 4);
      at += 4;
    }
    for (qsizetype k = 0; withExt && k < ext->size();) {
      if (room() == 0) {
        close();
        open();
      }
      const qsizetype n = std::min<qsizetype>(room(), ext->size() - k);
      ensure(n);
      std::memcpy(base + at, ext->constData() + k, static_cast<size_t>(n));
      at += n;
      k += n;
    }
  }
  close();
  out.resize(at);
  QByteArray b;
  p16(b, perBucket);
  for (const auto& [pos, offset] : bucketStarts) {
    p32(b, pos);
    p16(b, offset);
    p16(b, 0);
  }
  record(out, kExtSst, b);
}

bool readSst(const Rec& r, StringTable& out, std::uint32_t& total) {
  Segments segs;
  const char* p = r.bytes.constData();
  for (qsizetype pos = 0; pos + 4 <= r.bytes.size();) {
    const int len = u16(p + pos + 2);
    segs.add(p + pos + 4, static_cast<size_t>(len));
    pos += 4 + len;
  }
  std::uint32_t unique = 0;
  if (!segs.getU32(total) || !segs.getU32(unique)) return false;
  for (std::uint32_t i = 0; i < unique; ++i) {
    QString text;
    QByteArray runs, ext;
    if (!segs.string(text, &runs, &ext)) return false;
    out.add(std::move(text), std::move(runs), std::move(ext));
  }
  return true;
}

// The global part of a workbook stream taken apart: its records, the sheets
// its index records name with where their parts end, and the shared strings.
struct Globals {
  std::vector<Rec> recs;
  struct Sheet {
    int rec = -1;  // its index record among recs; -1 for a sheet added
    qint64 pos = 0, end = 0;
    QString name;
  };
  std::vector<Sheet> sheets;
  int sstAt = -1;
  StringTable strings;
  std::uint32_t labels = 0;  // the cells that name a shared string
};

// False with the reason when the stream cannot be taken apart; a sheet cut
// off is named in it when `nameCutSheet` is set.
bool readGlobals(const QByteArray& stream, Globals& g, QString& error, bool nameCutSheet) {
  qint64 globalsEnd = 0;
  if (!parts(stream, 0, g.recs, globalsEnd, false) || g.recs.empty() || g.recs[0].type != kBof) {
    error = QStringLiteral("нет глобальной части книги");
    return false;
  }
  for (size_t i = 0; i < g.recs.size(); ++i) {
    const Rec& r = g.recs[i];
    if (r.type == kBoundSheet && r.len() >= 8) {  // a shorter one names no sheet and stays as it is
      Globals::Sheet sh;
      sh.rec = static_cast<int>(i);
      sh.pos = u32(r.body());
      plainString(r.body() + 6, static_cast<size_t>(r.len() - 6), 1, sh.name);
      g.sheets.push_back(sh);
    } else if (r.type == kSst) {
      g.sstAt = static_cast<int>(i);
      if (!readSst(r, g.strings, g.labels)) {
        error = QStringLiteral("таблица строк обрезана");
        return false;
      }
    }
  }
  for (Globals::Sheet& sh : g.sheets) {
    if (!partEnd(stream, sh.pos, sh.end)) {
      error = nameCutSheet ? QStringLiteral("лист \"%1\" обрезан").arg(sh.name) : QStringLiteral("лист обрезан");
      return false;
    }
  }
  return true;
}

// The RK value that reads back as exactly n, if there is one: a whole number
// of 30 bits, or the upper 30 bits of the number, each perhaps times 100.
bool rkOf(double n, std::uint32_t& rk) {
  if (!std::isfinite(n)) return false;
  const auto fits = [&rk](double v, std::uint32_t hundredths) {
    constexpr double kLimit = 1 << 29;
    if (v > -kLimit && v < kLimit && static_cast<double>(static_cast<std::int32_t>(v)) == v) {  // whole
      rk = (static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) << 2) | 0x02 | hundredths;
      return true;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    if ((bits & 0x3FFFFFFFFull) != 0) return false;
    rk = static_cast<std::uint32_t>(bits >> 32) | hundredths;
    return true;
  };
  if (fits(n, 0)) return true;
  const double h = n * 100;
  if (!fits(h, 0x01)) return false;
  double back;
  if (rk & 0x02) {
    back = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&back, &bits, 8);
  }
  return back / 100.0 == n;
}

// Bytes appended to a buffer in place, its room grown ahead (by half again
// when it runs out), and the buffer cut to what was written by done().
class Bytes {
 public:
  explicit Bytes(QByteArray& b) : b_(b), at_(b.size()) { b_.resize(std::max(b_.capacity(), at_ + 64)); }
  char* take(qsizetype n) {
    if (at_ + n > b_.size()) b_.resize(std::max(at_ + n, b_.size() + b_.size() / 2));
    char* p = b_.data() + at_;
    at_ += n;
    return p;
  }
  void done() { b_.resize(at_); }

 private:
  QByteArray& b_;
  qsizetype at_;
};

// Room to ask for ahead of a sheet part; the part may still grow past it.
qsizetype sheetBytesAhead(const SheetData& sh) {
  return static_cast<qsizetype>(sh.cells.size()) * 18 + static_cast<qsizetype>(sh.rows.size()) * 20 +
         static_cast<qsizetype>(sh.merges.size()) * 8 + 4096;
}

// The sheet part of a new sheet appended to out; where the options of its
// window lie (written as those of the selected sheet).
qsizetype sheetStream(QByteArray& out, const SheetData& sh, const std::vector<int>& xf, StringTable& strings,
                      std::uint32_t& labels) {
  QByteArray b;
  auto rec = [&](std::uint16_t type) {
    record(out, type, b);
    b.clear();
  };
  auto styleXf = [&](int style) { return style >= 0 && style < static_cast<int>(xf.size()) ? xf[static_cast<size_t>(style)] : 15; };

  p16(b, 0x0600); p16(b, 0x0010); p16(b, 0x0DBB); p16(b, 0x07CC); p32(b, 0); p32(b, 0x06);
  rec(kBof);
  p16(b, 0); p16(b, sh.defaultRowHeightTwips);
  rec(kDefaultRowHeight);
  p16(b, 0x04C1 | (sh.pageSetup.fitToPage ? 0x0100 : 0));
  rec(kWsBool);
  if (!sh.horizontalPageBreaks.isEmpty()) {
    QList<int> breaks = sh.horizontalPageBreaks;
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    p16(b, static_cast<int>(breaks.size()));
    for (int r : breaks) { p16(b, r); p16(b, 0); p16(b, 255); }
    rec(kHPageBreaks);
  }
  const PageSetup& ps = sh.pageSetup;
  p16(b, ps.hCenter ? 1 : 0); rec(kHCenter);
  p16(b, ps.vCenter ? 1 : 0); rec(kVCenter);
  pf64(b, ps.leftMargin); rec(kLeftMargin);
  pf64(b, ps.rightMargin); rec(kRightMargin);
  pf64(b, ps.topMargin); rec(kTopMargin);
  pf64(b, ps.bottomMargin); rec(kBottomMargin);
  p16(b, ps.paperSize); p16(b, ps.scale); p16(b, 1); p16(b, ps.fitWidth); p16(b, ps.fitHeight);
  p16(b, ps.portrait ? 0x02 : 0); p16(b, 600); p16(b, 600); pf64(b, ps.headerMargin); pf64(b, ps.footerMargin); p16(b, 1);
  rec(kSetup);
  p16(b, 8); rec(kDefColWidth);
  for (size_t c = 0; c < sh.cols.size();) {  // neighbours alike share one record
    const SheetData::Col& col = sh.cols[c];
    size_t e = c + 1;
    while (e < sh.cols.size() && sh.cols[e].width == col.width && sh.cols[e].hidden == col.hidden &&
           sh.cols[e].style == col.style)
      ++e;
    if (col.width >= 0 || col.hidden || col.style >= 0) {
      p16(b, static_cast<int>(c)); p16(b, static_cast<int>(e - 1));
      p16(b, col.width >= 0 ? col.width : 8 * 256 + 182); p16(b, styleXf(col.style));
      p16(b, col.hidden ? 0x01 : 0); p16(b, 0);
      rec(kColInfo);
    }
    c = e;
  }
  int lastRow = -1, lastCol = -1;
  for (const auto& v : sh.cells) { lastRow = std::max(lastRow, v.row); lastCol = std::max(lastCol, v.col); }
  if (!sh.rows.empty()) lastRow = std::max(lastRow, sh.rows.rbegin()->first);
  p32(b, 0); p32(b, static_cast<std::uint32_t>(lastRow + 1)); p16(b, 0); p16(b, lastCol + 1); p16(b, 0);
  rec(kDimension);

  // Rows in blocks of 32: their ROW records, then their cells, written in
  // place: a large sheet has a million cells.
  Bytes table(out);
  size_t ci = 0;
  auto rowIt = sh.rows.begin();
  std::array<std::pair<int, int>, 32> spans;  // a row's first column and one past its last; {-1, -1} no row
  std::array<std::uint32_t, 256> rks;
  for (int block = 0; block <= lastRow; block += 32) {
    const int blockEnd = block + 32;
    size_t ce = ci;
    while (ce < sh.cells.size() && sh.cells[ce].row < blockEnd) ++ce;
    // Every row with cells or a record of its own gets a ROW record.
    spans.fill({-1, -1});
    for (size_t k = ci; k < ce; ++k) {
      std::pair<int, int>& span = spans[static_cast<size_t>(sh.cells[k].row - block)];
      if (span.first < 0) span.first = sh.cells[k].col;
      span.second = sh.cells[k].col + 1;
    }
    for (; rowIt != sh.rows.end() && rowIt->first < blockEnd; ++rowIt) {
      std::pair<int, int>& span = spans[static_cast<size_t>(rowIt->first - block)];
      if (span.first < 0) span = {0, 0};
    }
    auto rowInfo = sh.rows.lower_bound(block);
    for (int r = block; r < blockEnd; ++r) {
      const std::pair<int, int>& span = spans[static_cast<size_t>(r - block)];
      if (span.first < 0) continue;
      while (rowInfo != sh.rows.end() && rowInfo->first < r) ++rowInfo;
      const SheetData::Row row = rowInfo != sh.rows.end() && rowInfo->first == r ? rowInfo->second : SheetData::Row();
      char* c = table.take(20);
      put16(c, kRow); put16(c + 2, 16);
      put16(c + 4, r); put16(c + 6, span.first); put16(c + 8, span.second);
      put16(c + 10, row.heightTwips >= 0 ? row.heightTwips : sh.defaultRowHeightTwips);
      put16(c + 12, 0); put16(c + 14, 0);
      put16(c + 16, 0x0100 | (row.hidden ? 0x20 : 0) | (row.heightTwips >= 0 ? 0x40 : 0) | (row.style >= 0 ? 0x80 : 0));
      put16(c + 18, row.style >= 0 ? styleXf(row.style) : 15);
    }
    for (size_t k = ci; k < ce;) {
      const SheetData::Value& v = sh.cells[k];
      if (v.kind == SheetData::Value::Blank) {  // a run of blanks in one record
        size_t e = k + 1;
        while (e < ce && sh.cells[e].kind == SheetData::Value::Blank && sh.cells[e].row == v.row &&
               sh.cells[e].col == sh.cells[e - 1].col + 1)
          ++e;
        const int n = static_cast<int>(e - k);
        char* c = table.take(n == 1 ? 10 : 10 + 2 * n);
        put16(c, n == 1 ? kBlank : kMulBlank);
        put16(c + 2, n == 1 ? 6 : 6 + 2 * n);
        put16(c + 4, v.row); put16(c + 6, v.col);
        for (int m = 0; m < n; ++m) put16(c + 8 + 2 * m, styleXf(sh.cells[k + static_cast<size_t>(m)].style));
        if (n > 1) put16(c + 8 + 2 * n, sh.cells[e - 1].col);
        k = e;
        continue;
      }
      if (v.kind == SheetData::Value::Number && rkOf(v.number, rks[0])) {  // a run of them in one record
        size_t e = k + 1;
        while (e < ce && e - k < rks.size() && sh.cells[e].kind == SheetData::Value::Number &&
               sh.cells[e].row == v.row && sh.cells[e].col == sh.cells[e - 1].col + 1 &&
               rkOf(sh.cells[e].number, rks[e - k]))
          ++e;
        const int n = static_cast<int>(e - k);
        char* c = table.take(n == 1 ? 14 : 10 + 6 * n);
        put16(c, n == 1 ? kRk : kMulRk);
        put16(c + 2, n == 1 ? 10 : 6 + 6 * n);
        put16(c + 4, v.row);
        put16(c + 6, v.col);
        char* q = c + 8;
        for (int m = 0; m < n; ++m, q += 6) {
          put16(q, styleXf(sh.cells[k + static_cast<size_t>(m)].style));
          put32(q + 2, rks[static_cast<size_t>(m)]);
        }
        if (n > 1) put16(q, sh.cells[e - 1].col);
        k = e;
        continue;
      }
      const bool text = v.kind == SheetData::Value::Text;
      char* c = table.take(text ? 14 : 18);
      put16(c, text ? kLabelSst : kNumber);
      put16(c + 2, text ? 10 : 14);
      put16(c + 4, v.row); put16(c + 6, v.col); put16(c + 8, styleXf(v.style));
      if (text) {
        put32(c + 10, strings.index(v.text));
        ++labels;
      } else {
        std::memcpy(c + 10, &v.number, 8);
      }
      ++k;
    }
    ci = ce;
  }
  table.done();
  const qsizetype window = out.size() + 4;
  p16(b, 0x06B6); p16(b, 0); p16(b, 0); p32(b, 64); p16(b, 0); p16(b, 0); p32(b, 0);
  rec(kWindow2);
  for (qsizetype m = 0; m < sh.merges.size(); m += 1026) {
    const qsizetype n = std::min<qsizetype>(1026, sh.merges.size() - m);
    p16(b, static_cast<int>(n));
    for (qsizetype k = m; k < m + n; ++k) {
      const MergedRange& r = sh.merges[k];
      p16(b, r.firstRow); p16(b, r.lastRow); p16(b, r.firstCol); p16(b, r.lastCol);
    }
    rec(kMergedCells);
  }
  rec(kEof);
  return window;
}

// A kept sheet at buf[at, at + len): the selection flags of its window set
// or cleared (select 1 or 0; -1 keeps them) and its index records moved with
// it by `shift` bytes.
void fixKept(QByteArray& buf, qint64 at, qint64 len, qint64 shift, int select) {
  Stream st(buf);
  Record r;
  bool cut = false;
  int depth = -1;
  for (qint64 pos = at; pos < at + len && st.at(pos, r, cut); pos = r.next) {
    if (r.type == kBof) ++depth;
    else if (r.type == kEof) --depth;
    if (depth != 0) continue;
    const qsizetype body = pos + 4;
    if (r.type == kWindow2 && r.len >= 2 && select >= 0) set16(buf, body, (u16(r.p) & ~0x0600) | (select ? 0x0600 : 0));
    if (r.type == kIndex && r.len >= 16) {
      for (qsizetype i = body + 12; i + 4 <= body + r.len; i += 4) {
        const std::uint32_t v = u32(buf.constData() + i);
        if (v) set32(buf, i, static_cast<std::uint32_t>(v + shift));
      }
    }
  }
}

void appendKept(QByteArray& out, const QByteArray& stream, qint64 from, qint64 to, qint64 shift, int select = 0) {
  const qint64 at = out.size();
  out.append(stream.constData() + from, to - from);
  fixKept(out, at, to - from, shift, select);
}

}  // namespace

bool Style::operator==(const Style& o) const {
  auto sameBorder = [](const Border& a, const Border& b) { return a.style == b.style && a.color == b.color; };
  const CellFormat &x = format, &y = o.format;
  return sameFont(font, o.font) && numberFormat == o.numberFormat && x.hAlign == y.hAlign && x.vAlign == y.vAlign &&
         x.wrap == y.wrap && x.indent == y.indent && x.rotation == y.rotation && sameBorder(x.left, y.left) &&
         sameBorder(x.right, y.right) && sameBorder(x.top, y.top) && sameBorder(x.bottom, y.bottom) &&
         x.fillPattern == y.fillPattern && x.fillFore == y.fillFore;
}

QString sheetNameFor(const QString& name) {
  QString n = name.left(31);
  for (QChar& c : n)
    if (QStringLiteral(":\\/?*[]").contains(c)) c = QLatin1Char('_');
  return n.trimmed().isEmpty() ? QStringLiteral("Лист1") : n;
}

QByteArray newWorkbookStream(const Style& normal) {
  QByteArray out, b;
  auto rec = [&](std::uint16_t type) {
    record(out, type, b);
    b.clear();
  };
  p16(b, 0x0600); p16(b, 0x0005); p16(b, 0x0DBB); p16(b, 0x07CC); p32(b, 0); p32(b, 0x06);
  rec(kBof);
  p16(b, 1200); rec(kCodePage);  // texts in UTF-16
  p16(b, 0); p16(b, 0); p16(b, 0x3000); p16(b, 0x2000); p16(b, 0x38); p16(b, 0); p16(b, 0); p16(b, 1); p16(b, 600);
  rec(kWindow1);
  for (int i = 0; i < 4; ++i) {
    b = fontBody(normal.font, kAutoFontColor);
    rec(kFont);
  }
  const int noColors[6] = {-1, -1, -1, -1, -1, -1};
  for (int i = 0; i < 15; ++i) {
    b = xfBody(0, 0, CellFormat(), noColors, true);
    rec(kXf);
  }
  b = xfBody(0, 0, CellFormat(), noColors, false);
  rec(kXf);
  p16(b, 0x8000); p8(b, 0); p8(b, 0xFF);  // the built-in style "Normal" on format 0
  rec(kStyle);
  StringTable().write(out, 0);
  rec(kEof);
  return out;
}

// The global part of a workbook stream taken apart once, with what the sheets
// put so far add to it; finish() writes it and every sheet in one pass.
struct WorkbookWriter::State : Globals {
  QByteArray stream;  // as opened
  struct Bound : Globals::Sheet {
    int fresh = -1;        // the written sheet that stands in its place, -1 keeps its part of the stream
    bool renewed = false;  // its index record written anew
  };
  std::vector<Bound> bounds;
  int fonts = 0, xfs = 0, maxFormat = 163, lastFont = -1, lastFormat = -1, firstXf = -1, lastXf = -1,
      lastStyle = -1, lastBound = -1, paletteAt = -1, extSstAt = -1, supBookAt = -1, window1At = -1,
      beforeLinks = -1;
  std::vector<std::uint32_t> colors;
  bool paletteChanged = false;
  std::vector<int> usedColors;  // the colour indexes the fonts and cell formats use
  QHash<QString, int> formats;
  QByteArray newFonts, newFormats, newXfs;
  // The sheets written, one after another in arrays asked for ahead, each
  // twice the one before, in huge pages: a large workbook's cells are most
  // of its bytes. The puts in their order.
  std::vector<QByteArray> blocks;
  struct Put {
    size_t block = 0;
    qsizetype at = 0, size = 0;
    qsizetype window = 0;  // where its window's options lie in its block
  };
  std::vector<Put> puts;
  int selected = -1;  // the bound of the last sheet put

  // The global part into head with every sheet's position set, and the
  // sheets after it in their order: each a part of the stream as opened
  // (`kept` its bound, from `at`) or a sheet put.
  struct Piece {
    int kept = -1, put = -1;
    qsizetype at = 0, size = 0;
  };
  void assemble(QByteArray& head, std::vector<Piece>& pieces);
};

WorkbookWriter::WorkbookWriter() = default;
WorkbookWriter::~WorkbookWriter() = default;

bool WorkbookWriter::open(const QByteArray& stream, QString& error) {
  d_.reset();
  auto d = std::make_unique<State>();
  d->stream = stream;
  if (!readGlobals(stream, *d, error, true)) return false;
  for (const Globals::Sheet& sh : d->sheets) {
    State::Bound bd;
    static_cast<Globals::Sheet&>(bd) = sh;
    d->bounds.push_back(bd);
  }
  if (!d->bounds.empty()) d->lastBound = d->bounds.back().rec;
  d->colors.resize(56);
  for (int i = 0; i < 56; ++i) d->colors[static_cast<size_t>(i)] = Workbook::defaultPaletteColor(i + 8);
  for (size_t i = 0; i < d->recs.size(); ++i) {
    const Rec& r = d->recs[i];
    const char* p = r.body();
    const int len = r.len();
    const int at = static_cast<int>(i);
    switch (r.type) {
      case kFont:
        ++d->fonts;
        d->lastFont = at;
        if (len >= 6) d->usedColors.push_back(u16(p + 4));
        break;
      case kFormat:
        d->lastFormat = at;
        if (len >= 4) {
          QString t;
          if (plainString(p + 2, static_cast<size_t>(len - 2), 2, t)) d->formats.insert(t, u16(p));
          d->maxFormat = std::max<int>(d->maxFormat, u16(p));
        }
        break;
      case kXf:
        ++d->xfs;
        if (d->firstXf < 0) d->firstXf = at;
        d->lastXf = at;
        if (len >= 20) {
          const std::uint32_t b1 = u32(p + 10), b2 = u32(p + 14);
          const std::uint16_t fill = u16(p + 18);
          for (int c : {int((b1 >> 16) & 0x7F), int((b1 >> 23) & 0x7F), int(b2 & 0x7F), int((b2 >> 7) & 0x7F),
                        int(fill & 0x7F), int((fill >> 7) & 0x7F)})
            d->usedColors.push_back(c);
        }
        break;
      case kStyle: d->lastStyle = at; break;
      case kPalette:
        d->paletteAt = at;
        if (len >= 2)
          for (int k = 0; k < std::min<int>(u16(p), std::min(56, (len - 2) / 4)); ++k)
            d->colors[static_cast<size_t>(k)] = Color::fromRgb(u8(p + 2 + 4 * k), u8(p + 3 + 4 * k), u8(p + 4 + 4 * k)).rgb();
        break;
      case kExtSst: d->extSstAt = at; break;
      case kSupBook:
        if (len >= 4 && u16(p + 2) == 0x0401) d->supBookAt = at;
        [[fallthrough]];
      case kCountry: case kExternSheet: case kName: case kEof:
        if (d->beforeLinks < 0) d->beforeLinks = at;
        break;
      case kWindow1: d->window1At = at; break;
      default: break;
    }
  }
  d_ = std::move(d);
  return true;
}

void WorkbookWriter::put(const SheetData& sheet) {
  if (!d_) return;
  State& d = *d_;
  // The sheet's formats: its fonts, number formats and cell formats. What
  // the stream has no place for is not kept, as a stream taken apart again
  // would not find it.
  Palette pal(d.colors);
  for (int c : d.usedColors) pal.markUsed(c);
  const int fontsBefore = d.fonts, xfsBefore = d.xfs, maxFormatBefore = d.maxFormat;
  const QHash<QString, int> formatsBefore = d.lastFormat < 0 && d.firstXf < 0 ? d.formats : QHash<QString, int>();
  std::vector<int> xf(sheet.styles.size());
  std::vector<std::pair<Font, int>> fontIndex;
  std::vector<int> colorsUsed;
  for (size_t s = 0; s < sheet.styles.size(); ++s) {
    const Style& st = sheet.styles[s];
    int font = -1;
    for (const auto& [f, idx] : fontIndex)
      if (sameFont(f, st.font)) font = idx;
    if (font < 0) {
      font = d.fonts < 4 ? d.fonts : d.fonts + 1;  // font number 4 does not exist
      ++d.fonts;
      const int color = st.font.color.isValid() ? pal.index(st.font.color) : kAutoFontColor;
      if (d.lastFont >= 0) {
        record(d.newFonts, kFont, fontBody(st.font, color));
        colorsUsed.push_back(color);
      }
      fontIndex.emplace_back(st.font, font);
    }
    int format = builtInFormatId(st.numberFormat);
    if (format < 0) {
      auto it = d.formats.find(st.numberFormat);
      if (it == d.formats.end()) {
        it = d.formats.insert(st.numberFormat, ++d.maxFormat);
        QByteArray b;
        p16(b, d.maxFormat);
        pstring16(b, st.numberFormat);
        record(d.newFormats, kFormat, b);
      }
      format = *it;
    }
    const CellFormat& x = st.format;
    const int colorsOf[6] = {x.left.style ? pal.index(x.left.color) : -1,
                             x.right.style ? pal.index(x.right.color) : -1,
                             x.top.style ? pal.index(x.top.color) : -1,
                             x.bottom.style ? pal.index(x.bottom.color) : -1,
                             x.fillPattern ? pal.index(x.fillFore) : -1, -1};
    if (d.lastXf >= 0) {
      record(d.newXfs, kXf, xfBody(font, format, x, colorsOf, false));
      colorsUsed.insert(colorsUsed.end(), colorsOf, colorsOf + 6);
    }
    xf[s] = d.xfs++;
  }
  if (d.lastFont < 0) d.fonts = fontsBefore;
  if (d.lastXf < 0) d.xfs = xfsBefore;
  if (d.lastFormat < 0 && d.firstXf < 0) {
    d.formats = formatsBefore;
    d.maxFormat = maxFormatBefore;
    d.newFormats.clear();
  }
  d.usedColors.insert(d.usedColors.end(), colorsUsed.begin(), colorsUsed.end());
  if (pal.changed() && (d.paletteAt >= 0 || d.lastStyle >= 0 || d.lastXf >= 0)) {
    d.colors = pal.colors();
    d.paletteChanged = true;
  }

  const qsizetype ahead = sheetBytesAhead(sheet);
  if (d.blocks.empty() || d.blocks.back().capacity() - d.blocks.back().size() < ahead) {
    const qsizetype room = std::max(ahead, d.blocks.empty() ? 0 : 2 * d.blocks.back().capacity());
    d.blocks.emplace_back().reserve(room);
    if (room >= kHugeFrom)  // a few page faults, not hundreds
      adviseHugePages(d.blocks.back().data(), static_cast<size_t>(room));
  }
  size_t texts = 0;
  for (const SheetData::Value& v : sheet.cells) texts += v.kind == SheetData::Value::Text;
  d.strings.reserve(texts);
  QByteArray& block = d.blocks.back();
  State::Put done;
  done.block = d.blocks.size() - 1;
  done.at = block.size();
  done.window = sheetStream(block, sheet, xf, d.strings, d.labels);
  done.size = block.size() - done.at;
  d.puts.push_back(done);

  // Where the sheet goes: in place of the one of its name, else after the last.
  int target = -1;
  for (size_t k = 0; k < d.bounds.size(); ++k)
    if (d.bounds[k].name.compare(sheet.name, Qt::CaseInsensitive) == 0) target = static_cast<int>(k);
  if (target < 0) {
    State::Bound bd;
    bd.name = sheet.name;
    bd.renewed = true;
    d.bounds.push_back(bd);
    target = static_cast<int>(d.bounds.size()) - 1;
  }
  State::Bound& bd = d.bounds[static_cast<size_t>(target)];
  bd.fresh = static_cast<int>(d.puts.size()) - 1;
  bd.renewed = true;
  d.selected = target;
}

void WorkbookWriter::State::assemble(QByteArray& head, std::vector<Piece>& pieces) {
  State& d = *this;
  const int sheetCount = static_cast<int>(d.bounds.size());
  std::vector<qsizetype> positionAt(d.bounds.size(), -1);  // where each sheet's position is written
  auto boundRecord = [&](size_t k) {
    positionAt[k] = head.size() + 4;
    record(head, kBoundSheet, boundSheetBody(0, 0, 0, d.bounds[k].name));
  };
  auto addedBounds = [&] {
    for (size_t k = 0; k < d.bounds.size(); ++k)
      if (d.bounds[k].rec < 0) boundRecord(k);
  };
  size_t nextBound = 0;  // the bounds of the stream come in the order of their records
  for (size_t i = 0; i < d.recs.size(); ++i) {
    const Rec& r = d.recs[i];
    const int at = static_cast<int>(i);
    if (at == d.firstXf && d.lastFormat < 0) head += d.newFormats;  // number formats come before the cell formats
    if (d.lastBound < 0 && at == d.beforeLinks) addedBounds();
    if (r.type == kEof && d.sstAt < 0) d.strings.write(head, d.labels);
    if (at == d.sstAt) {
      d.strings.write(head, d.labels);
    } else if (at == d.extSstAt) {
      // written with the strings
    } else if (at == d.paletteAt) {
      if (d.paletteChanged) record(head, kPalette, Palette(d.colors).record());
      else head += r.bytes;
    } else if (nextBound < d.bounds.size() && d.bounds[nextBound].rec == at) {
      const size_t k = nextBound++;
      if (d.bounds[k].renewed) {
        boundRecord(k);
      } else {
        positionAt[k] = head.size() + 4;
        head += r.bytes;
      }
    } else if (at == d.supBookAt) {
      QByteArray b = r.bytes;
      set16(b, 4, sheetCount);
      head += b;
    } else if (at == d.window1At && r.len() >= 18) {
      QByteArray b = r.bytes;
      set16(b, 4 + 10, d.selected);  // the tab shown
      set16(b, 4 + 14, 1);           // one tab selected
      head += b;
    } else {
      head += r.bytes;
    }
    if (at == d.lastFont) head += d.newFonts;
    if (at == d.lastFormat) head += d.newFormats;
    if (at == d.lastXf) head += d.newXfs;
    if (d.paletteAt < 0 && d.paletteChanged && at == (d.lastStyle >= 0 ? d.lastStyle : d.lastXf))
      record(head, kPalette, Palette(d.colors).record());
    if (at == d.lastBound) addedBounds();
  }

  // The sheets in the order of their index records, each at its new
  // position; the last sheet put is the one selected.
  qint64 pos = head.size();
  for (size_t k = 0; k < d.bounds.size(); ++k) {
    const State::Bound& bd = d.bounds[k];
    if (positionAt[k] >= 0) set32(head, positionAt[k], static_cast<std::uint32_t>(pos));
    Piece piece;
    if (bd.fresh < 0) {
      piece.kept = static_cast<int>(k);
      piece.at = bd.pos;
      piece.size = bd.end - bd.pos;
    } else {
      const Put& put = d.puts[static_cast<size_t>(bd.fresh)];
      QByteArray& block = d.blocks[put.block];
      const int flags = u16(block.constData() + put.window) & ~0x0600;
      set16(block, put.window, flags | (static_cast<int>(k) == d.selected ? 0x0600 : 0));
      piece.put = bd.fresh;
      piece.size = put.size;
    }
    pos += piece.size;
    pieces.push_back(piece);
  }
}

QByteArray WorkbookWriter::finish() {
  if (!d_) return {};
  State& d = *d_;
  if (d.puts.empty()) return d.stream;
  QByteArray out;
  std::vector<State::Piece> pieces;
  d.assemble(out, pieces);
  qint64 total = out.size();
  for (const State::Piece& p : pieces) total += p.size;
  out.reserve(total);
  for (const State::Piece& p : pieces) {
    if (p.kept >= 0) appendKept(out, d.stream, p.at, p.at + p.size, out.size() - p.at);
    else out.append(d.blocks[d.puts[static_cast<size_t>(p.put)].block].constData() + d.puts[static_cast<size_t>(p.put)].at, p.size);
  }
  return out;
}

void WorkbookWriter::finish(CompoundStream& into) {
  into.more.clear();
  into.held.clear();
  if (!d_ || d_->puts.empty()) {
    into.data = finish();
    return;
  }
  State& d = *d_;
  std::vector<State::Piece> pieces;
  into.data.clear();
  d.assemble(into.data, pieces);
  into.held = d.blocks;  // shared, not copied
  qint64 pos = into.data.size();
  for (const State::Piece& p : pieces) {
    if (p.kept >= 0) {
      QByteArray kept;
      appendKept(kept, d.stream, p.at, p.at + p.size, pos - p.at);
      into.held.push_back(kept);
      into.more.emplace_back(into.held.back());
    } else {
      const State::Put& put = d.puts[static_cast<size_t>(p.put)];
      into.more.emplace_back(into.held[put.block].constData() + put.at, p.size);
    }
    pos += p.size;
  }
}

bool putSheet(QByteArray& stream, const SheetData& sheet, QString& error) {
  WorkbookWriter w;
  if (!w.open(stream, error)) return false;
  w.put(sheet);
  stream = w.finish();
  return true;
}

}  // namespace qyv::xls

namespace qyv::xls {

namespace {

// The size of a formula token, 0 for one this writer does not walk over.
int tokenSize(const char* p, qsizetype left) {
  const std::uint8_t t = u8(p);
  if (t >= 0x03 && t <= 0x16) return 1;
  switch (t) {
    case 0x01: case 0x02: return 5;
    case 0x17: return left >= 3 ? 3 + u8(p + 1) * ((u8(p + 2) & 1) ? 2 : 1) : 0;
    case 0x19: return left >= 4 ? ((u8(p + 1) & 0x04) ? 4 + 2 * (u16(p + 2) + 1) : 4) : 0;
    case 0x1C: case 0x1D: return 2;
    case 0x1E: return 3;
    case 0x1F: return 9;
    default: break;
  }
  if (t < 0x20) return 0;
  switch ((t & 0x1F) | 0x20) {
    case 0x20: return 8;
    case 0x21: case 0x29: case 0x2E: case 0x2F: return 3;
    case 0x22: return 4;
    case 0x23: case 0x24: case 0x2A: case 0x2C: return 5;
    case 0x25: case 0x2B: case 0x2D: return 9;
    case 0x26: case 0x27: case 0x28: case 0x39: case 0x3A: case 0x3C: return 7;
    case 0x3B: case 0x3D: return 11;
    default: return 0;
  }
}

// Rows [first, first + count) leave a sheet: references to rows below move
// up, a cell reference into them and an area inside them become #REF!.
// In a name, relative rows are offsets and stay. 2-D references count when
// `plain` is set, 3-D ones when `onSheet` says their sheet is the one.
void shiftReferences(QByteArray& rgce, int first, int count, bool plain, bool inName,
                     const std::function<bool(int)>& onSheet) {
  const int last = first + count - 1;
  auto moved = [&](int row) { return row > last ? row - count : row; };
  for (qsizetype i = 0; i < rgce.size();) {
    const int n = tokenSize(rgce.constData() + i, rgce.size() - i);
    if (n == 0 || i + n > rgce.size()) return;  // a token not known: the rest stays
    char* p = rgce.data() + i;
    const std::uint8_t t = u8(p);
    const int base = t >= 0x20 ? ((t & 0x1F) | 0x20) : t;
    const int cls = t & 0x60;
    const bool is3d = base == 0x3A || base == 0x3B;
    const bool applies = (base == 0x24 || base == 0x25) ? plain : is3d ? onSheet(u16(p + 1)) : false;
    if (t == 0x01 && plain) {  // the cell a shared formula hangs on
      const int r = u16(p + 1);
      if (r > last) p[1] = static_cast<char>((r - count) & 0xFF), p[2] = static_cast<char>((r - count) >> 8);
    } else if (applies) {
      const int at = is3d ? 3 : 1;
      const bool area = base == 0x25 || base == 0x3B;
      const int colA = u16(p + at + (area ? 4 : 2)), colB = area ? u16(p + at + 6) : colA;
      const bool relA = inName && (colA & 0x8000), relB = inName && (colB & 0x8000);
      const int a = u16(p + at), b = area ? u16(p + at + 2) : a;
      int na = relA ? a : moved(a), nb = relB ? b : moved(b);
      bool gone = false;
      if (!area) gone = !relA && a >= first && a <= last;
      else if (!relA && !relB && a <= last && b >= first) {  // an area reaching into the rows
        na = a < first ? a : first;
        nb = b > last ? b - count : first - 1;
        gone = nb < na;
      }
      if (gone) {
        p[0] = static_cast<char>(cls | (area ? (is3d ? 0x1D : 0x0B) : (is3d ? 0x1C : 0x0A)));  // the error forms
      } else {
        p[at] = static_cast<char>(na & 0xFF), p[at + 1] = static_cast<char>(na >> 8);
        if (area) p[at + 2] = static_cast<char>(nb & 0xFF), p[at + 3] = static_cast<char>(nb >> 8);
      }
    }
    i += n;
  }
}

bool isCellRecord(std::uint16_t t) {
  return t == kNumber || t == kRk || t == kLabelSst || t == kLabel || t == kRString || t == kBlank || t == kBoolErr ||
         t == kFormula || t == kMulRk || t == kMulBlank;
}

QByteArray recordBytes(std::uint16_t type, const QByteArray& body) {
  QByteArray out;
  record(out, type, body);
  return out;
}

// An edited sheet: the records before its cell table, the rows and cells,
// and the records after; the index, DBCELL and DIMENSION records are made
// anew.
struct SheetParts {
  std::vector<Rec> before, after;
  std::map<int, QByteArray> rows;                 // ROW records by row
  std::map<std::uint32_t, QByteArray> cells;      // a cell's records by row << 16 | column
};

std::uint32_t cellKey(int row, int col) { return (static_cast<std::uint32_t>(row) << 16) | static_cast<std::uint32_t>(col); }

bool splitSheet(const std::vector<Rec>& recs, SheetParts& out) {
  bool inTable = false, tableDone = false;
  QByteArray* lastCell = nullptr;
  for (size_t i = 0; i < recs.size(); ++i) {
    const Rec& r = recs[i];
    const char* p = r.body();
    const int len = r.len();
    if (r.type == kIndex || r.type == kDbCell) continue;
    const bool cellish = isCellRecord(r.type) || r.type == kRow;
    if (cellish && !tableDone) inTable = true;
    if (r.type == kString || r.type == kShrFmla || r.type == kArray || r.type == kTable) {
      if (lastCell) {
        *lastCell += r.bytes;
        continue;
      }
    }
    lastCell = nullptr;
    if (!cellish || tableDone) {
      if (inTable && !cellish) tableDone = true;
      (tableDone ? out.after : out.before).push_back(r);
      continue;
    }
    if (len < 6) continue;
    const int row = u16(p), col = u16(p + 2);
    if (r.type == kRow) {
      out.rows[row] = r.bytes;
    } else if (r.type == kMulRk || r.type == kMulBlank) {  // one record a cell
      const int width = r.type == kMulRk ? 6 : 2;
      for (int k = 0; k < (len - 6) / width; ++k) {
        QByteArray b;
        p16(b, row); p16(b, col + k);
        b.append(p + 4 + width * k, width);
        out.cells[cellKey(row, col + k)] = recordBytes(r.type == kMulRk ? kRk : kBlank, b);
      }
    } else {
      lastCell = &(out.cells[cellKey(row, col)] = r.bytes);
    }
  }
  if (!inTable) {  // no cells yet: the table goes after DIMENSION, else before the window
    auto cut = std::find_if(out.before.begin(), out.before.end(), [](const Rec& r) { return r.type == kDimension; });
    if (cut != out.before.end()) ++cut;
    else cut = std::find_if(out.before.begin(), out.before.end(), [](const Rec& r) { return r.type == kWindow2 || r.type == kEof; });
    out.after.assign(cut, out.before.end());
    out.before.erase(cut, out.before.end());
  }
  return true;
}

QByteArray joinSheet(const SheetParts& sh) {
  QByteArray out;
  int lastRow = -1, lastCol = -1;
  for (const auto& [k, unit] : sh.cells) {
    lastRow = std::max<int>(lastRow, static_cast<int>(k >> 16));
    lastCol = std::max<int>(lastCol, static_cast<int>(k & 0xFFFF));
  }
  if (!sh.rows.empty()) lastRow = std::max(lastRow, sh.rows.rbegin()->first);
  QByteArray dim;
  p32(dim, 0); p32(dim, static_cast<std::uint32_t>(lastRow + 1)); p16(dim, 0); p16(dim, lastCol + 1); p16(dim, 0);
  bool dimWritten = false;
  for (const Rec& r : sh.before) {
    if (r.type == kDimension) {
      record(out, kDimension, dim);
      dimWritten = true;
    } else {
      out += r.bytes;
    }
  }
  if (!dimWritten) record(out, kDimension, dim);
  auto rowIt = sh.rows.begin();
  auto cellIt = sh.cells.begin();
  for (int block = 0; block <= lastRow; block += 32) {
    for (; rowIt != sh.rows.end() && rowIt->first < block + 32; ++rowIt) out += rowIt->second;
    for (; cellIt != sh.cells.end() && static_cast<int>(cellIt->first >> 16) < block + 32; ++cellIt) out += cellIt->second;
  }
  for (const Rec& r : sh.after) out += r.bytes;
  return out;
}

void setRow(QByteArray& recordBytes, int row) {
  set16(recordBytes, 4, row);
}

// Rows [first, first + count) taken out of an edited sheet.
void deleteRows(SheetParts& sh, int first, int count, const std::function<bool(int)>& onSheet) {
  const int last = first + count - 1;
  std::map<int, QByteArray> rows;
  for (auto& [r, bytes] : sh.rows) {
    if (r >= first && r <= last) continue;
    const int nr = r > last ? r - count : r;
    setRow(bytes, nr);
    rows[nr] = bytes;
  }
  sh.rows = std::move(rows);
  std::map<std::uint32_t, QByteArray> cells;
  for (auto& [k, unit] : sh.cells) {
    const int r = static_cast<int>(k >> 16), c = static_cast<int>(k & 0xFFFF);
    if (r >= first && r <= last) continue;
    const int nr = r > last ? r - count : r;
    // The cell's own record and what follows it (its text, a shared formula).
    for (qsizetype at = 0; at + 4 <= unit.size();) {
      const std::uint16_t type = u16(unit.constData() + at);
      const int len = u16(unit.constData() + at + 2);
      if (type == kFormula && len >= 22) {
        set16(unit, at + 4, nr);
        QByteArray rgce = unit.mid(at + 4 + 22, std::min<int>(u16(unit.constData() + at + 4 + 20), len - 22));
        shiftReferences(rgce, first, count, true, false, onSheet);
        unit.replace(at + 4 + 22, rgce.size(), rgce);
      } else if (type == kShrFmla || type == kArray || type == kTable) {
        for (int f = 0; f < 2 && len >= 4; ++f) {  // the rows of the range it covers
          const int v = u16(unit.constData() + at + 4 + 2 * f);
          if (v > last) set16(unit, at + 4 + 2 * f, v - count);
        }
      } else if (type != kString && type != kContinue) {
        set16(unit, at + 4, nr);
      }
      at += 4 + len;
    }
    cells[cellKey(nr, c)] = unit;
  }
  sh.cells = std::move(cells);
  for (std::vector<Rec>* list : {&sh.before, &sh.after})
    for (Rec& r : *list) {
      if (r.type == kMergedCells && r.len() >= 2) {
        QByteArray b;
        int kept = 0;
        for (int k = 0; k < std::min<int>(u16(r.body()), (r.len() - 2) / 8); ++k) {
          const char* e = r.body() + 2 + 8 * k;
          int a = u16(e), z = u16(e + 2);
          const int c1 = u16(e + 4), c2 = u16(e + 6);
          if (a > last) { a -= count; z -= count; }
          else if (z >= first) {
            const int top = std::min(a, first);
            z = z > last ? z - count : first - 1;
            a = top;
            if (z < a || (z == a && c1 == c2)) continue;
          }
          p16(b, a); p16(b, z); p16(b, c1); p16(b, c2);
          ++kept;
        }
        QByteArray body;
        p16(body, kept);
        body += b;
        r.bytes = recordBytes(kMergedCells, body);
      } else if (r.type == kHPageBreaks && r.len() >= 2) {
        QByteArray b;
        int kept = 0;
        for (int k = 0; k < std::min<int>(u16(r.body()), (r.len() - 2) / 6); ++k) {
          const char* e = r.body() + 2 + 6 * k;
          const int row = u16(e);
          if (row >= first && row <= last) continue;
          p16(b, row > last ? row - count : row);
          b.append(e + 2, 4);
          ++kept;
        }
        QByteArray body;
        p16(body, kept);
        body += b;
        r.bytes = recordBytes(kHPageBreaks, body);
      }
    }
}

}  // namespace

bool applyEdits(QByteArray& stream, const WorkbookEdits& edits, QString& error) {
  Globals g;
  if (!readGlobals(stream, g, error, false)) return false;
  const std::vector<Rec>& globals = g.recs;
  const std::vector<Globals::Sheet>& bounds = g.sheets;
  StringTable& strings = g.strings;
  std::vector<size_t> nameRecs;
  struct Xti { int supBook, first, last; };
  std::vector<Xti> xti;
  std::vector<bool> internalBook;
  for (size_t i = 0; i < globals.size(); ++i) {
    const Rec& r = globals[i];
    if (r.type == kName) {
      nameRecs.push_back(i);
    } else if (r.type == kSupBook) {
      internalBook.push_back(r.len() >= 4 && u16(r.body() + 2) == 0x0401);
    } else if (r.type == kExternSheet && r.len() >= 2) {
      for (int k = 0; k < std::min<int>(u16(r.body()), (r.len() - 2) / 6); ++k)
        xti.push_back({u16(r.body() + 2 + 6 * k), static_cast<std::int16_t>(u16(r.body() + 4 + 6 * k)),
                       static_cast<std::int16_t>(u16(r.body() + 6 + 6 * k))});
    }
  }
  auto sheetOf = [&](int ixti) {  // the one sheet an XTI stands for, -1 else
    if (ixti < 0 || ixti >= static_cast<int>(xti.size())) return -1;
    const Xti& x = xti[static_cast<size_t>(ixti)];
    const bool internal = x.supBook >= static_cast<int>(internalBook.size()) || internalBook[static_cast<size_t>(x.supBook)];
    return internal && x.first == x.last ? x.first : -1;
  };
  std::vector<QByteArray> nameBytes;
  for (size_t i : nameRecs) nameBytes.push_back(globals[i].bytes);

  // The edited sheets, operation by operation.
  std::map<int, QByteArray> edited;
  for (const auto& [sheet, ops] : edits.sheets) {
    if (sheet < 0 || sheet >= static_cast<int>(bounds.size())) {
      error = QStringLiteral("нет листа номер %1").arg(sheet + 1);
      return false;
    }
    std::vector<Rec> recs;
    qint64 end = 0;
    parts(stream, bounds[static_cast<size_t>(sheet)].pos, recs, end, true);
    SheetParts sh;
    splitSheet(recs, sh);
    const auto onSheet = [&, sheet = sheet](int ixti) { return sheetOf(ixti) == sheet; };
    for (const WorkbookEdits::Op& op : ops) {
      if (op.kind == WorkbookEdits::Op::DeleteRows) {
        deleteRows(sh, op.row, op.count, onSheet);
        for (QByteArray& nb : nameBytes) {  // names on this sheet move with the rows
          if (nb.size() < 4 + 14) continue;
          const int cce = u16(nb.constData() + 4 + 4);
          const int nameLen = u8(nb.constData() + 4 + 3);
          const qsizetype at = 4 + 14 + 1 + nameLen * ((u8(nb.constData() + 4 + 14) & 1) ? 2 : 1);
          if (at + cce > nb.size()) continue;
          QByteArray rgce = nb.mid(at, cce);
          shiftReferences(rgce, op.row, op.count, false, true, onSheet);
          nb.replace(at, cce, rgce);
        }
        continue;
      }
      const std::uint32_t k = cellKey(op.row, op.col);
      const auto old = sh.cells.find(k);
      const int xf = old != sh.cells.end() && old->second.size() >= 10 ? u16(old->second.constData() + 8) : op.xf;
      QByteArray b;
      p16(b, op.row); p16(b, op.col); p16(b, xf);
      if (op.kind == WorkbookEdits::Op::Number) {
        pf64(b, op.number);
        sh.cells[k] = recordBytes(kNumber, b);
      } else if (op.kind == WorkbookEdits::Op::Text) {
        ++g.labels;
        p32(b, strings.index(op.text));
        sh.cells[k] = recordBytes(kLabelSst, b);
      } else {
        pf64(b, 0);
        p16(b, 0x0001);  // calculated again whenever the workbook opens
        p32(b, 0);
        p16(b, static_cast<int>(op.tokens.size()));
        b += op.tokens;
        sh.cells[k] = recordBytes(kFormula, b);
      }
      if (!sh.rows.count(op.row)) {  // a row record for a new row
        QByteArray row;
        p16(row, op.row); p16(row, 0); p16(row, 256); p16(row, 255); p16(row, 0); p16(row, 0); p16(row, 0x0100); p16(row, 15);
        sh.rows[op.row] = recordBytes(kRow, row);
      }
    }
    edited[sheet] = joinSheet(sh);
  }

  // Names whose area is set.
  for (const auto& [index, area] : edits.names) {
    if (index < 0 || index >= static_cast<int>(nameBytes.size())) {
      error = QStringLiteral("нет имени номер %1").arg(index + 1);
      return false;
    }
    QByteArray& nb = nameBytes[static_cast<size_t>(index)];
    const int cce = u16(nb.constData() + 4 + 4);
    const int nameLen = u8(nb.constData() + 4 + 3);
    const qsizetype at = 4 + 14 + 1 + nameLen * ((u8(nb.constData() + 4 + 14) & 1) ? 2 : 1);
    int ixti = -1;
    if (cce >= 3 && at + 3 <= nb.size()) {
      const int t = u8(nb.constData() + at);
      if (((t & 0x1F) | 0x20) == 0x3A || ((t & 0x1F) | 0x20) == 0x3B) ixti = u16(nb.constData() + at + 1);
    }
    if (ixti < 0) {
      error = QStringLiteral("имя номер %1 не ссылается на область листа").arg(index + 1);
      return false;
    }
    QByteArray rgce;
    p8(rgce, 0x3B);
    p16(rgce, ixti);
    p16(rgce, area.firstRow); p16(rgce, area.lastRow); p16(rgce, area.firstCol); p16(rgce, area.lastCol);
    QByteArray body = nb.mid(4, 14 + (at - 4 - 14));  // the fields and the name text
    set16(body, 4, static_cast<int>(rgce.size()));
    body += rgce;
    body += nb.mid(at + cce);  // what follows the formula
    nb = recordBytes(kName, body.left(body.size()));
  }

  // The globals again, then the sheets at their new places.
  QByteArray out;
  std::vector<qsizetype> positionAt(bounds.size());
  size_t boundSeen = 0, nameSeen = 0;
  for (size_t i = 0; i < globals.size(); ++i) {
    const Rec& r = globals[i];
    if (static_cast<int>(i) == g.sstAt) {
      strings.write(out, g.labels);
    } else if (r.type == kExtSst && g.sstAt >= 0) {
      // written with the strings
    } else if (r.type == kBoundSheet && boundSeen < bounds.size() && bounds[boundSeen].rec == static_cast<int>(i)) {
      positionAt[boundSeen++] = out.size() + 4;
      out += r.bytes;
    } else if (r.type == kName) {
      out += nameBytes[nameSeen++];
    } else if (r.type == kWindow1 && edits.selected >= 0 && r.len() >= 18) {
      QByteArray b = r.bytes;
      set16(b, 4 + 10, edits.selected);
      set16(b, 4 + 14, 1);
      out += b;
    } else {
      out += r.bytes;
    }
  }
  qint64 total = out.size();
  for (size_t k = 0; k < bounds.size(); ++k) {
    const auto e = edited.find(static_cast<int>(k));
    total += e != edited.end() ? e->second.size() : bounds[k].end - bounds[k].pos;
  }
  out.reserve(total);
  for (size_t k = 0; k < bounds.size(); ++k) {
    const qint64 pos = out.size();
    set32(out, positionAt[k], static_cast<std::uint32_t>(pos));
    const int select = edits.selected < 0 ? -1 : static_cast<int>(k) == edits.selected ? 1 : 0;
    const auto e = edited.find(static_cast<int>(k));
    if (e != edited.end()) appendKept(out, e->second, 0, e->second.size(), 0, select);
    else appendKept(out, stream, bounds[k].pos, bounds[k].end, pos - bounds[k].pos, select);
  }
  stream = std::move(out);
  return true;
}

}  // namespace qyv::xls
