/*
 * Reads an Excel BIFF8 workbook out of a compound file into a Workbook. readWorkbookFile maps the
 * file when it can and otherwise reads through QFile; readWorkbookData takes bytes. Both check the
 * signature, open a CompoundFile and hand the pieces of its Workbook stream to readCompound. There
 * a Reader walks the stream through PieceStream: globals gathers fonts, formats, palette, shared
 * strings, sheet bounds, external sheet entries and raw names; run then resolves colors, reads
 * each worksheet at its bound offset and turns raw names into defined names. Any failure resets
 * out and becomes a ReadResult carrying a Russian message.
 */
#include "platform/xls/BiffReader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/xls/BigMemory.h"
#include "platform/xls/BiffRecords.h"
#include "platform/xls/CompoundFile.h"
#include "platform/xls/MappedFile.h"

namespace qyv::xls {

namespace {

using namespace biff;

// RK packs a number into 32 bits: with bit 1 set, the upper 30 bits are a signed integer;
// otherwise they are the top 30 bits of a double whose low 34 bits are zero. Bit 0 divides by 100.
// Example: 0x193 has bits 1 and 0 set, 0x193 >> 2 = 100, and 100 / 100 = 1.0.
double rkValue(std::uint32_t rk) {
  double v;
  if (rk & 2) {
    // The shift on the signed value keeps the sign: 0xFFFFFFFE is -2 as int32 and gives -1.
    v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, 8);
  }
  if (rk & 1) v /= 100.0;
  return v;
}

// A NAME record as globals finds it, kept until the sheets are numbered. builtinCode is the first
// character of a built-in name and -1 otherwise. itab is the 1-based bound index of the scope, and
// 0 sets no scope.
struct RawName {
  std::uint16_t flags = 0;
  int builtinCode = -1;
  QString name;
  int itab = 0;
  QByteArray formula;
};

// One EXTERNSHEET entry: an index into the SUPBOOK flags, plus the first and last bound index,
// read as signed so that 0xFFFF becomes -1.
struct XtiEntry { int supBook, first, last; };

// The records of a stream held in a few pieces as they lie in the file. A
// record across the seam of two pieces is read from a copy of the bytes
// around that seam, made once: as far on either side as a record reaches.
class PieceStream {
 public:
  // Gives each piece its offset in the whole stream. For each inner seam it copies kLongest bytes
  // on either side, clipped to the stream, so any record that crosses that seam can be read whole
  // from the copy; each seam costs up to 2 × 65539 = 131078 bytes.
  explicit PieceStream(const std::vector<CompoundFile::Piece>& pieces) {
    qint64 start = 0;
    for (const CompoundFile::Piece& p : pieces) {
      pieces_.push_back({start, p.data, p.size});
      start += p.size;
    }
    size_ = start;
    for (size_t i = 0; i + 1 < pieces_.size(); ++i) {
      const qint64 seam = pieces_[i].start + pieces_[i].size;
      Seam s;
      s.start = std::max<qint64>(0, seam - kLongest);
      s.bytes = copy(s.start, std::min(size_, seam + kLongest) - s.start);
      seams_.push_back(std::move(s));
    }
  }

  // Reads the record header at pos and points r.p at its body. It returns false, with truncated
  // set, when the header or body would run past the stream end; pos equal to the size gives false
  // without truncated, which marks a clean end. The fast path uses the piece that bytes() last
  // looked up.
  bool at(qint64 pos, Record& r, bool& truncated) const {
    truncated = false;
    if (pos < 0 || pos + 4 > size_) { truncated = pos < size_; return false; }
    const Piece& p = pieces_[cur_];
    const bool inPiece = pos >= p.start && pos + 4 <= p.start + p.size;  // as nearly every record is
    const char* h = inPiece ? p.data + (pos - p.start) : bytes(pos, 4);
    r.type = u16(h);
    r.len = u16(h + 2);
    if (pos + 4 + r.len > size_) { truncated = true; return false; }
    // The body comes straight from the piece when header and body both fit in it; otherwise
    // bytes() serves header and body from a seam copy, which may also move cur_.
    r.p = (inPiece && pos + 4 + r.len <= p.start + p.size ? h : bytes(pos, 4 + r.len)) + 4;
    r.next = pos + 4 + r.len;
    return true;
  }
  qint64 size() const { return size_; }

 private:
  static constexpr qint64 kLongest = 4 + 0xFFFF;  // a record's header and its longest body
  struct Piece { qint64 start; const char* data; qint64 size; };
  struct Seam { qint64 start; QByteArray bytes; };

  // n <= kLongest bytes from pos on, all inside the stream, in one place.
  const char* bytes(qint64 pos, qint64 n) const {
    // cur_ caches the piece of the last lookup, and records are mostly read in order, so the
    // binary search runs only when pos leaves that piece.
    const Piece* p = &pieces_[cur_];
    if (pos < p->start || pos >= p->start + p->size) {
      // upper_bound finds the first piece that starts after pos, and the one before it holds pos.
      // Example: pieces starting at 0, 4096 and 8192 with pos 5000 give index 2, minus 1, so piece
      // 1.
      cur_ = static_cast<size_t>(std::upper_bound(pieces_.begin(), pieces_.end(), pos,
                                                  [](qint64 v, const Piece& q) { return v < q.start; }) -
                                 pieces_.begin()) - 1;
      p = &pieces_[cur_];
    }
    if (pos + n <= p->start + p->size) return p->data + (pos - p->start);
    // A caller's bytes never reach past the stream end, so the last piece always passes the test
    // above, and seams_[cur_] exists whenever this line runs.
    const Seam& s = seams_[cur_];  // the record runs past this piece's end
    return s.bytes.constData() + (pos - s.start);
  }
  // Fills n bytes from stream offset from with the overlap of each piece. The constructor clips
  // the range to the stream, and the pieces cover it end to end, so no byte stays uninitialized.
  QByteArray copy(qint64 from, qint64 n) const {
    QByteArray out(n, Qt::Uninitialized);
    for (const Piece& p : pieces_) {
      const qint64 a = std::max(from, p.start), b = std::min(from + n, p.start + p.size);
      if (a < b) std::memcpy(out.data() + (a - from), p.data + (a - p.start), static_cast<size_t>(b - a));
    }
    return out;
  }

  std::vector<Piece> pieces_;
  std::vector<Seam> seams_;  // seams_[i]: around the end of piece i
  qint64 size_ = 0;
  // mutable: const reads update it, so one PieceStream serves one thread at a time.
  mutable size_t cur_ = 0;
};

// Holds what globals gathers and run consumes: bounds_ in BOUNDSHEET order, the raw names, the XTI
// entries and SUPBOOK flags, and boundToSheet_, which maps a bound index to its position in
// wb_.sheets (-1 for skipped or failed bounds). detail_ keeps the text that fail stores.
class Reader {
 public:
  Reader(const std::vector<CompoundFile::Piece>& stream, Workbook& wb) : s_(stream), wb_(wb) {}
  ReadStatus run(QString& detail);

 private:
  ReadStatus fail(ReadStatus st, const QString& d) { detail_ = d; return st; }
  ReadStatus globals();
  ReadStatus sheet(qint64 pos, Sheet& sh);
  qint64 countCells(qint64 pos) const;
  void gather(const Record& first, Segments& segs, qint64& nextPos);
  void readXf(const Record& r);
  void readFont(const Record& r);
  void resolveNames();
  void setCell(Sheet& sh, int row, int col, int xf, CellType type, double num, std::uint32_t text = 0, bool formula = false);
  ReadStatus checkBof(const Record& r, std::uint16_t* kind);

  PieceStream s_;
  Workbook& wb_;
  QString detail_;
  struct Bound { qint64 pos; int type; int visibility; QString name; };
  std::vector<Bound> bounds_;
  std::vector<RawName> rawNames_;
  std::vector<XtiEntry> xti_;
  std::vector<bool> supBookInternal_;
  std::vector<int> boundToSheet_;
  bool paletteSeen_ = false;
  int selectedBound_ = 0;
  // Bytes the sheet parts may walk in all: sheets that point into one
  // another must not make the work grow with their square.
  qint64 walkBudget_ = 0;
};

// Records of type 0x0009, 0x0209 or 0x0409 count as old format. A BOF needs 4 bytes, and its
// version field must be exactly 0x0600: lower values are old format and higher ones are damage.
// kind receives the substream type for the caller to check.
ReadStatus Reader::checkBof(const Record& r, std::uint16_t* kind) {
  if (r.type == 0x0009 || r.type == 0x0209 || r.type == 0x0409)
    return fail(ReadStatus::OldFormat, QString());
  if (r.type != kBof || r.len < 4) return fail(ReadStatus::NotWorkbook, QStringLiteral("нет начальной записи книги"));
  const std::uint16_t version = u16(r.p);
  if (version < 0x0600) return fail(ReadStatus::OldFormat, QString());
  if (version != 0x0600) return fail(ReadStatus::Damaged, QStringLiteral("неизвестная версия BIFF"));
  if (kind) *kind = u16(r.p + 2);
  return ReadStatus::Ok;
}

// Collects a record body and the CONTINUE records right after it into segs. nextPos ends up after
// the last one, so the caller's loop skips them. A truncated CONTINUE silently ends the gathering.
void Reader::gather(const Record& first, Segments& segs, qint64& nextPos) {
  segs.add(first.p, first.len);
  nextPos = first.next;
  Record c;
  bool cut = false;
  while (s_.at(nextPos, c, cut) && c.type == kContinue) {
    segs.add(c.p, c.len);
    nextPos = c.next;
  }
}

// Fonts are stored by position so that the font indices in XF records line up. Before the fifth
// font an empty entry is inserted, so that record lands at index 5 and index 4 stays unused.
// Records shorter than 14 bytes still add a default Font, which keeps the count.
void Reader::readFont(const Record& r) {
  if (wb_.fonts.size() == 4) wb_.fonts.emplace_back();  // index 4 is never written
  Font f;
  if (r.len >= 14) {
    f.heightTwips = u16(r.p);
    const std::uint16_t grbit = u16(r.p + 2);
    f.italic = grbit & 0x02;
    f.strike = grbit & 0x08;
    f.colorIndex = u16(r.p + 4);
    f.bold = u16(r.p + 6) >= 600;
    f.underline = u8(r.p + 10);
    QString name;
    if (plainString(r.p + 14, r.len - 14, 1, name)) f.name = name;
  }
  if (wb_.fonts.size() < 0x10000) wb_.fonts.push_back(f);
}

// A short record still pushes a default CellFormat, so XF indices keep the record order. Vertical
// values 5 to 7 are clamped to 4; the horizontal clamp to 7 never changes a 3-bit value.
void Reader::readXf(const Record& r) {
  CellFormat x;
  if (r.len >= 20) {
    x.fontIndex = u16(r.p);
    x.formatIndex = u16(r.p + 2);
    x.styleXf = u16(r.p + 4) & 0x04;
    const std::uint8_t align = u8(r.p + 6);
    x.hAlign = static_cast<HAlign>(std::min(align & 0x07, 7));
    x.wrap = align & 0x08;
    x.vAlign = static_cast<VAlign>(std::min((align >> 4) & 0x07, 4));
    x.rotation = u8(r.p + 7);
    x.indent = u8(r.p + 8) & 0x0F;
    const std::uint32_t b1 = u32(r.p + 10);
    const std::uint32_t b2 = u32(r.p + 14);
    const std::uint16_t fill = u16(r.p + 18);
    x.left.style = b1 & 0x0F;
    x.right.style = (b1 >> 4) & 0x0F;
    x.top.style = (b1 >> 8) & 0x0F;
    x.bottom.style = (b1 >> 12) & 0x0F;
    x.left.colorIndex = (b1 >> 16) & 0x7F;
    x.right.colorIndex = (b1 >> 23) & 0x7F;
    x.top.colorIndex = b2 & 0x7F;
    x.bottom.colorIndex = (b2 >> 7) & 0x7F;
    x.fillPattern = (b2 >> 26) & 0x3F;
    x.fillForeIndex = fill & 0x7F;
    x.fillBackIndex = (fill >> 7) & 0x7F;
  }
  // Entries past 0x10000 are dropped; cells keep their xf in 16 bits.
  if (wb_.formats.size() < 0x10000) wb_.formats.push_back(x);
}

// Drops cells outside kMaxRows × kMaxCols and truncates xf to 16 bits. A text cell keeps only its
// string index and other types keep only number, so a Bool or Error keeps its code in number.
void Reader::setCell(Sheet& sh, int row, int col, int xf, CellType type, double num, std::uint32_t text, bool formula) {
  if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxCols) return;
  Cell& c = sh.appendCell(row, col);
  c.xf = static_cast<std::uint16_t>(xf);
  c.type = type;
  if (type == CellType::Text) c.textIndex = text;
  else c.number = num;
  c.formula = formula;
}

// Walks the globals substream from offset 0 to its EOF. Each record is skipped by r.next, except
// records handed to gather, which moves next past their CONTINUE records. Running out of stream
// before EOF is damage, and a FILEPASS stops the read as encrypted.
ReadStatus Reader::globals() {
  qint64 pos = 0;
  Record r;
  bool cut = false;
  if (!s_.at(pos, r, cut)) return fail(ReadStatus::Damaged, QStringLiteral("поток книги пуст или обрезан"));
  std::uint16_t kind = 0;
  if (ReadStatus st = checkBof(r, &kind); st != ReadStatus::Ok) return st;
  if (kind != 0x0005) return fail(ReadStatus::Damaged, QStringLiteral("нет глобальной части книги"));
  pos = r.next;
  for (;;) {
    if (!s_.at(pos, r, cut)) return fail(ReadStatus::Damaged, QStringLiteral("книга обрезана"));
    qint64 next = r.next;
    switch (r.type) {
      case kEof: return ReadStatus::Ok;
      case kFilePass: return fail(ReadStatus::Encrypted, QString());  // what follows is ciphertext
      case kBoundSheet:
        if (r.len >= 8) {
          Bound b;
          // An absolute offset in the Workbook stream; sheet() later starts reading there.
          b.pos = u32(r.p);
          b.visibility = u8(r.p + 4) & 0x03;
          b.type = u8(r.p + 5);
          plainString(r.p + 6, r.len - 6, 1, b.name);
          bounds_.push_back(b);
        }
        break;
      case kFont: readFont(r); break;
      case kXf: readXf(r); break;
      case kFormat:
        if (r.len >= 4) {
          QString f;
          if (plainString(r.p + 2, r.len - 2, 2, f)) wb_.numberFormats.append({u16(r.p), f});
        }
        break;
      case kPalette:
        if (r.len >= 2) {
          // The count is capped by what the record holds and then by 56. Example: a record that
          // claims 56 colors but is 102 bytes long yields (102 - 2) / 4 = 25.
          const int n = std::min<int>(u16(r.p), (r.len - 2) / 4);
          for (int i = 0; i < n && i < 56; ++i) {
            const char* e = r.p + 2 + 4 * i;
            wb_.palette[static_cast<size_t>(i)] = Color::fromRgb(u8(e), u8(e + 1), u8(e + 2)).rgb();
          }
          paletteSeen_ = true;
        }
        break;
      case kWindow1:
        // A bound index; run maps it to a sheet position only after the sheets are read.
        if (r.len >= 12) selectedBound_ = u16(r.p + 10);
        break;
      case kDateMode:
        if (r.len >= 2) wb_.date1904 = u16(r.p) != 0;
        break;
      case kSst: {
        Segments segs;
        gather(r, segs, next);
        std::uint32_t total = 0, unique = 0;
        if (!segs.getU32(total) || !segs.getU32(unique)) break;
        // At most a character a byte: the characters take their memory once.
        const size_t bytes = segs.totalLeft();
        TextTable& texts = wb_.strings;
        // The entry count is capped at bytes / 3 + 1, so a large unique count in a small record
        // reserves no more than the data could hold. Example: 30000 bytes allow at most 10001
        // entries.
        texts.reserve(std::min<size_t>(unique, bytes / 3 + 1), static_cast<qsizetype>(bytes));
        // roomSize doubled gives bytes; a room of 2 MiB (1 << 21) or more gets the huge-page
        // advice.
        if (texts.roomSize() * 2 >= (qsizetype(1) << 21))
          adviseHugePages(texts.room(), static_cast<size_t>(texts.roomSize()) * 2);
        const auto chars = [&texts](const char* p, size_t n, bool high) {
          if (high) texts.utf16le(p, static_cast<qsizetype>(n));
          else texts.latin1(p, static_cast<qsizetype>(n));
        };
        // Each unique string becomes one entry between begin and end. A string cut short here is
        // damage, whereas other short records are just skipped.
        for (std::uint32_t i = 0; i < unique; ++i) {
          std::uint16_t cch = 0;
          texts.begin();
          if (!segs.getU16(cch) || !segs.stringChars(cch, chars)) {
            detail_ = QStringLiteral("таблица строк обрезана");
            return ReadStatus::Damaged;
          }
          texts.end();
        }
        break;
      }
      case kSupBook:
        // One flag per SUPBOOK, in file order, so an XTI supBook index selects it; the flag is set
        // when the field at offset 2 is 0x0401.
        supBookInternal_.push_back(r.len >= 4 && u16(r.p + 2) == 0x0401);
        break;
      case kExternSheet: {
        Segments segs;
        gather(r, segs, next);
        std::uint16_t n = 0;
        if (!segs.getU16(n)) break;
        // Stops at the first incomplete triple and keeps the entries read before it.
        for (int i = 0; i < n; ++i) {
          std::uint16_t a = 0, b = 0, c = 0;
          if (!segs.getU16(a) || !segs.getU16(b) || !segs.getU16(c)) break;
          xti_.push_back({a, static_cast<std::int16_t>(b), static_cast<std::int16_t>(c)});
        }
        break;
      }
      case kName:
        // Names shorter than 15 bytes, or whose text runs short, are dropped.
        if (r.len >= 15) {
          RawName n;
          n.flags = u16(r.p);
          const std::uint8_t cch = u8(r.p + 3);
          const std::uint16_t cce = u16(r.p + 4);
          n.itab = u16(r.p + 8);
          size_t used = 0;
          // The name has no count of its own: cch characters after an option byte.
          Segments seg;
          seg.add(r.p + 14, r.len - 14);
          if (!seg.stringBody(cch, n.name)) break;
          // The bytes the name text took, option byte included, found from what stringBody left
          // unread.
          used = (r.len - 14) - seg.totalLeft();
          // A built-in name's first character is its code; resolveNames maps codes 0 to 13 to
          // their names.
          if ((n.flags & 0x20) && !n.name.isEmpty()) n.builtinCode = n.name.at(0).unicode();
          const size_t fstart = 14 + used;
          // The formula is kept only when all cce bytes fit in the record; otherwise it stays
          // empty and the name gets no area.
          if (fstart + cce <= r.len) n.formula = QByteArray(r.p + fstart, cce);
          rawNames_.push_back(n);
        }
        break;
      default: break;
    }
    pos = next;
  }
}

// One coordinate of a reference in a name's formula. A relative row or
// column is an offset from the cell that uses the name, wrapped into the
// sheet; seen from A1 it is that offset itself.
bool nameCoord(std::uint16_t raw, bool isRow, bool relative, int& out) {
  if (isRow) {
    out = raw;
    return true;
  }
  const int col = raw & 0x3FFF;
  if (relative) {
    // Example: an offset of -1 is stored as 0x3FFF, and 0x3FFF & 0xFF = 255, the last of 256
    // columns.
    out = col & 0xFF;  // a 14-bit signed offset, modulo the 256 columns
    return true;
  }
  out = col;
  // An absolute column must be below kMaxCols, or the reference is refused.
  return col < kMaxCols;
}

// The single 3-D reference a name's formula consists of. Parentheses,
// spaces and the tokens that wrap a reference expression are passed over.
bool nameReference(const QByteArray& f, int& ixti, int& r1, int& r2, int& c1, int& c2, bool& relative) {
  // True only when the formula holds exactly one 3-D reference or area among tokens this loop
  // knows how to skip; any other token gives false. The outputs come from that reference alone and
  // are ordered so that r1 <= r2 and c1 <= c2.
  const char* p = f.constData();
  const qsizetype n = f.size();
  int refs = 0;
  relative = false;
  for (qsizetype i = 0; i < n;) {
    const std::uint8_t t = u8(p + i);
    // A token with class bits in 0x60 is folded to its 0x20-class form: 0x5A and 0x3A both become
    // 0x3A.
    const std::uint8_t base = (t & 0x60) ? ((t & 0x1F) | 0x20) : t;  // the token without its class
    qsizetype size = 0;
    if (t == 0x15) size = 1;  // parentheses
    else if (t == 0x19) {
      if (i + 1 >= n || (u8(p + i + 1) & ~0x41) != 0) return false;  // only spaces and volatile
      size = 4;
    } else if (base == 0x26 || base == 0x27 || base == 0x28) size = 7;   // mem area, mem error, mem no-memory
    else if (base == 0x29 || base == 0x2E || base == 0x2F) size = 3;  // mem func and the relative forms
    else if (base == 0x3A || base == 0x3B) {
      const bool area = base == 0x3B;
      size = area ? 11 : 7;
      // ++refs > 1 refuses a second reference before reading it, and the size check keeps every
      // field read inside f.
      if (i + size > n || ++refs > 1) return false;
      ixti = u16(p + i + 1);
      const std::uint16_t rowA = u16(p + i + 3);
      const std::uint16_t rowB = area ? u16(p + i + 5) : rowA;
      // A single reference has its row at offset 3 and its column at 5; an area has two rows and
      // then two columns.
      const std::uint16_t colA = u16(p + i + (area ? 7 : 5));
      const std::uint16_t colB = area ? u16(p + i + 9) : colA;
      // Bit 15 of a column field marks its row relative, bit 14 the column.
      const bool relRowA = colA & 0x8000, relRowB = colB & 0x8000;
      const bool relColA = colA & 0x4000, relColB = colB & 0x4000;
      if (!nameCoord(rowA, true, relRowA, r1) || !nameCoord(rowB, true, relRowB, r2) ||
          !nameCoord(colA, false, relColA, c1) || !nameCoord(colB, false, relColB, c2))
        return false;
      relative = relRowA || relRowB || relColA || relColB;
    } else {
      return false;
    }
    i += size;
    // A token that runs past the end of the formula refuses it.
    if (i > n) return false;
  }
  if (refs != 1) return false;
  if (r1 > r2) std::swap(r1, r2);
  if (c1 > c2) std::swap(c1, c2);
  return true;
}

// The rows of a print titles name: the area of its formula that spans
// every column, alone or in a list beside the title columns.
bool printTitleRows(const QByteArray& f, int& r1, int& r2) {
  // Takes a list of areas and returns the rows of one that spans columns 0 to kMaxCols - 1; when
  // several do, the last one wins. Any token other than list, parentheses, mem func or a complete
  // 3-D area fails the whole scan.
  const char* p = f.constData();
  const qsizetype n = f.size();
  bool found = false;
  for (qsizetype i = 0; i < n;) {
    const std::uint8_t t = u8(p + i);
    const std::uint8_t base = (t & 0x60) ? ((t & 0x1F) | 0x20) : t;
    if (t == 0x10 || t == 0x15) i += 1;  // list, parentheses
    else if (base == 0x29) i += 3;      // mem func
    else if (base == 0x3B && i + 11 <= n) {
      const int c1 = u16(p + i + 7) & 0x3FFF, c2 = u16(p + i + 9) & 0x3FFF;
      if (c1 == 0 && c2 == kMaxCols - 1) {
        r1 = std::min(u16(p + i + 3), u16(p + i + 5));
        r2 = std::max(u16(p + i + 3), u16(p + i + 5));
        found = true;
      }
      i += 11;
    } else {
      return false;
    }
  }
  return found;
}

void Reader::resolveNames() {
  // Indexed by the built-in code, 0 to 13; code 7, Print_Titles, also sets page titles below.
  static const char* const kBuiltIn[] = {"Consolidate_Area", "Auto_Open", "Auto_Close", "Extract", "Database",
                                         "Criteria", "Print_Area", "Print_Titles", "Recorder", "Data_Form",
                                         "Auto_Activate", "Auto_Deactivate", "Sheet_Title", "_FilterDatabase"};
  // Maps a bound index to its sheet position: -1 when out of range, or for a chart, a macro sheet
  // or a failed bound.
  auto worksheet = [this](int bound) {
    return bound >= 0 && bound < static_cast<int>(boundToSheet_.size()) ? boundToSheet_[static_cast<size_t>(bound)] : -1;
  };
  for (const RawName& rn : rawNames_) {
    DefinedName n;
    n.hidden = rn.flags & 0x01;
    n.builtIn = rn.flags & 0x20;
    if (n.builtIn && rn.builtinCode >= 0 && rn.builtinCode < 14) n.name = QString::fromLatin1(kBuiltIn[rn.builtinCode]);
    else n.name = rn.name;
    // itab counts bounds from 1; 0 leaves scopeSheet as DefinedName sets it.
    if (rn.itab > 0) n.scopeSheet = worksheet(rn.itab - 1);
    int ixti = -1, r1 = 0, r2 = 0, c1 = 0, c2 = 0;
    bool relative = false;
    // ixti comes from a u16 and cannot be negative after a match; an index past the XTI table
    // leaves the name without an area.
    if (nameReference(rn.formula, ixti, r1, r2, c1, c2, relative) && ixti < static_cast<int>(xti_.size())) {
      const XtiEntry& x = xti_[static_cast<size_t>(ixti)];
      // A supBook index outside the flag list counts as internal, as does a flagged one.
      const bool internal = x.supBook < 0 || x.supBook >= static_cast<int>(supBookInternal_.size()) ||
                            supBookInternal_[static_cast<size_t>(x.supBook)];
      const int first = worksheet(x.first), last = worksheet(x.last);
      // The area is kept only when both ends map to sheets that were read, in order. Example: XTI
      // first 0, last 2, with bound 1 a chart, maps to sheets 0 and 1.
      if (internal && first >= 0 && last >= first) {
        n.hasArea = true;
        n.sheet = first;
        n.lastSheet = last;
        n.firstRow = r1;
        n.lastRow = r2;
        n.firstCol = c1;
        n.lastCol = c2;
        n.relative = relative;
      }
    }
    int t1 = 0, t2 = 0;
    // Print titles go to the page setup of the name's own scope sheet; a name without a valid
    // scope, or a formula without a full-width area, leaves it unchanged.
    if (n.builtIn && rn.builtinCode == 7 && n.scopeSheet >= 0 && n.scopeSheet < wb_.sheets.size() &&
        printTitleRows(rn.formula, t1, t2)) {
      PageSetup& ps = wb_.sheets[n.scopeSheet].pageSetup;
      ps.titleFirstRow = t1;
      ps.titleLastRow = t2;
    }
    wb_.names.append(n);
  }
}

// The cells of the sheet part from pos on, counted ahead so that the cells
// take their memory once. It walks no further than the sheet itself may.
qint64 Reader::countCells(qint64 pos) const {
  // Counts cells at depth 0 only, passing over embedded BOF..EOF substreams. It stops at the
  // sheet's own EOF, at the stream end, or once it has walked walkBudget_ bytes, which it reads
  // but does not spend. MULRK holds 6 bytes per cell and MULBLANK 2, after 6 fixed bytes: a
  // MULBLANK of length 16 counts 5 cells.
  qint64 n = 0, walked = 0;
  int depth = 0;
  Record r;
  bool cut = false;
  while (walked < walkBudget_ && s_.at(pos, r, cut)) {
    walked += 4 + r.len;
    pos = r.next;
    if (r.type == kBof) ++depth;
    else if (r.type == kEof && depth-- == 0) break;
    if (depth > 0) continue;
    switch (r.type) {
      case kNumber: case kRk: case kBlank: case kLabelSst: case kLabel: case 0x00D6: case kBoolErr: case kFormula:
        ++n;
        break;
      case kMulRk: if (r.len >= 6) n += (r.len - 6) / 6; break;
      case kMulBlank: if (r.len >= 6) n += (r.len - 6) / 2; break;
      default: break;
    }
  }
  return n;
}

// Reads one worksheet from its BOF at pos to the matching EOF. Each record read is charged to
// walkBudget_, which all sheets share, so bounds that point into one another give up after at most
// twice the stream plus 1 MiB of walking.
ReadStatus Reader::sheet(qint64 pos, Sheet& sh) {
  Record r;
  bool cut = false;
  if (!s_.at(pos, r, cut)) return fail(ReadStatus::Damaged, QStringLiteral("лист \"%1\" за пределами потока").arg(sh.name));
  std::uint16_t kind = 0;
  if (ReadStatus st = checkBof(r, &kind); st != ReadStatus::Ok) {
    if (st == ReadStatus::NotWorkbook) detail_ = QStringLiteral("нет начала листа \"%1\"").arg(sh.name);
    // A missing BOF at a bound offset is damage to the workbook, not another kind of file, so
    // NotWorkbook is remapped with its own detail.
    return st == ReadStatus::NotWorkbook ? ReadStatus::Damaged : st;
  }
  pos = r.next;
  sh.reserveCells(countCells(pos));
  int depth = 0;  // embedded substreams (charts) are passed over
  qint64 pendingString = -1;  // the string that a STRING record fills in
  for (;;) {
    if (!s_.at(pos, r, cut)) return fail(ReadStatus::Damaged, QStringLiteral("лист \"%1\" обрезан").arg(sh.name));
    walkBudget_ -= 4 + r.len;
    if (walkBudget_ < 0) return fail(ReadStatus::Damaged, QStringLiteral("листы книги накладываются друг на друга"));
    qint64 next = r.next;
    const char* p = r.p;
    const int len = r.len;
    if (r.type == kBof) { ++depth; pos = next; continue; }
    if (r.type == kEof) {
      if (depth == 0) break;
      --depth;
      pos = next;
      continue;
    }
    if (depth > 0) { pos = next; continue; }
    // A formula's text result follows it, perhaps after its shared or array formula.
    if (r.type != kString && r.type != kContinue && r.type != 0x04BC && r.type != 0x0221 && r.type != 0x0236)
      pendingString = -1;
    switch (r.type) {
      case kNumber:
        if (len >= 14) setCell(sh, u16(p), u16(p + 2), u16(p + 4), CellType::Number, f64(p + 6));
        break;
      case kRk:
        if (len >= 10) setCell(sh, u16(p), u16(p + 2), u16(p + 4), CellType::Number, rkValue(u32(p + 6)));
        break;
      case kMulRk:
        if (len >= 6) {
          const int row = u16(p);
          const int first = u16(p + 2);
          // Example: a MULRK of length 24 holds (24 - 6) / 6 = 3 cells; if it starts at column
          // kMaxCols - 2, only 2 are kept.
          const int n = std::min((len - 6) / 6, kMaxCols - first);  // columns past the last are dropped
          if (row >= kMaxRows || n <= 0) break;
          // appendCells bypasses setCell, so the row and n are checked above; a first column past
          // the last makes n negative and breaks.
          Cell* c = sh.appendCells(row, first, n);
          for (int i = 0; i < n; ++i) {
            c[i].xf = u16(p + 4 + 6 * i);
            c[i].type = CellType::Number;
            c[i].number = rkValue(u32(p + 6 + 6 * i));
          }
        }
        break;
      case kBlank:
        if (len >= 6) setCell(sh, u16(p), u16(p + 2), u16(p + 4), CellType::Blank, 0);
        break;
      case kMulBlank:
        if (len >= 6) {
          const int row = u16(p);
          const int first = u16(p + 2);
          const int n = std::min((len - 6) / 2, kMaxCols - first);
          if (row >= kMaxRows || n <= 0) break;
          Cell* c = sh.appendCells(row, first, n);
          for (int i = 0; i < n; ++i) {
            c[i].xf = u16(p + 4 + 2 * i);
            c[i].type = CellType::Blank;
          }
        }
        break;
      case kLabelSst:
        if (len >= 10) {
          const std::uint32_t idx = u32(p + 6);
          // An index past the strings read so far is damage, not a dropped cell.
          if (idx < wb_.strings.size()) setCell(sh, u16(p), u16(p + 2), u16(p + 4), CellType::Text, 0, idx);
          else return fail(ReadStatus::Damaged, QStringLiteral("ссылка на несуществующую строку"));
        }
        break;
      case kLabel:
      case 0x00D6:  // RSTRING: a label with formatting runs after its text
        if (len >= 8) {
          QString t;
          // The text has a 2-byte count; any bytes after it, such as formatting runs, are ignored.
          if (plainString(p + 6, len - 6, 2, t))
            setCell(sh, u16(p), u16(p + 2), u16(p + 4), CellType::Text, 0, wb_.strings.add(t));
        }
        break;
      case kBoolErr:
        if (len >= 8)
          setCell(sh, u16(p), u16(p + 2), u16(p + 4), u8(p + 7) ? CellType::Error : CellType::Bool, u8(p + 6));
        break;
      case kFormula:
        if (len >= 20) {
          const int row = u16(p), col = u16(p + 2), xf = u16(p + 4);
          // 0xFFFF in the last two bytes of the 8-byte result marks a non-number whose type is the
          // byte at offset 6; otherwise the 8 bytes are the double.
          if (u16(p + 12) == 0xFFFF) {
            switch (u8(p + 6)) {
              case 0:  // the text follows in a STRING record
                // An empty string is added now and its index kept, so the STRING record that
                // follows can fill it in through set.
                pendingString = wb_.strings.add(QStringView());
                setCell(sh, row, col, xf, CellType::Text, 0, static_cast<std::uint32_t>(pendingString), true);
                break;
              case 1: setCell(sh, row, col, xf, CellType::Bool, u8(p + 8) ? 1 : 0, 0, true); break;
              case 2: setCell(sh, row, col, xf, CellType::Error, u8(p + 8), 0, true); break;
              default:  // empty text
                setCell(sh, row, col, xf, CellType::Text, 0, wb_.strings.add(QStringView()), true);
                break;
            }
          } else {
            setCell(sh, row, col, xf, CellType::Number, f64(p + 6), 0, true);
          }
        }
        break;
      case kString:
        // A STRING with no formula waiting is ignored; the pending index is cleared once used, so
        // a second STRING cannot overwrite it.
        if (pendingString >= 0) {
          Segments segs;
          gather(r, segs, next);
          QString t;
          if (segs.string(t)) wb_.strings.set(static_cast<std::uint32_t>(pendingString), t);
          pendingString = -1;
        }
        break;
      case kDimension:  // the first row after the used ones: the row records to come
        if (len >= 8) sh.reserveRows(static_cast<int>(std::min<std::uint32_t>(u32(p + 4), kMaxRows)));
        break;
      case kRow:
        if (len >= 16) {
          const int row = u16(p);
          if (row < kMaxRows) {
            RowInfo& ri = sh.rowInfoRef(row);
            ri.present = true;
            ri.heightTwips = u16(p + 6) & 0x7FFF;
            const std::uint32_t g = u32(p + 12);
            ri.hidden = g & 0x20;
            ri.customHeight = g & 0x40;
            // Bit 0x80 gives the row its own format, whose 12-bit index sits at bits 16 to 27;
            // otherwise xf is -1.
            ri.xf = (g & 0x80) ? static_cast<int>((g >> 16) & 0x0FFF) : -1;
          }
        }
        break;
      case kColInfo:
        if (len >= 10) {
          ColInfo ci;
          ci.present = true;
          ci.width = u16(p + 4);
          ci.xf = u16(p + 6);
          ci.hidden = u16(p + 8) & 0x01;
          sh.setColInfo(u16(p), u16(p + 2), ci);
        }
        break;
      case kDefaultRowHeight:
        if (len >= 4) sh.defaultRowHeightTwips = u16(p + 2);
        break;
      case kDefColWidth:
        if (len >= 2) sh.defaultColWidth = u16(p);
        break;
      case kStandardWidth:
        if (len >= 2) sh.standardColWidth = u16(p);
        break;
      case kMergedCells:
        if (len >= 2) {
          const int n = std::min<int>(u16(p), (len - 2) / 8);
          for (int i = 0; i < n; ++i) {
            const char* e = p + 2 + 8 * i;
            MergedRange m{u16(e), u16(e + 2), u16(e + 4), u16(e + 6)};
            // Ranges given in reverse order, or ending past the last column, are dropped.
            if (m.firstRow <= m.lastRow && m.firstCol <= m.lastCol && m.lastCol < kMaxCols) sh.merges.append(m);
          }
        }
        break;
      case kHPageBreaks:
        if (len >= 2) {
          const int n = std::min<int>(u16(p), (len - 2) / 6);
          for (int i = 0; i < n; ++i) sh.horizontalPageBreaks.append(u16(p + 2 + 6 * i));
        }
        break;
      case kLeftMargin: if (len >= 8) sh.pageSetup.leftMargin = f64(p); break;
      case kRightMargin: if (len >= 8) sh.pageSetup.rightMargin = f64(p); break;
      case kTopMargin: if (len >= 8) sh.pageSetup.topMargin = f64(p); break;
      case kBottomMargin: if (len >= 8) sh.pageSetup.bottomMargin = f64(p); break;
      case kHCenter: if (len >= 2) sh.pageSetup.hCenter = u16(p) != 0; break;
      case kVCenter: if (len >= 2) sh.pageSetup.vCenter = u16(p) != 0; break;
      case kWsBool: if (len >= 2) sh.pageSetup.fitToPage = u16(p) & 0x0100; break;
      case kSetup:
        if (len >= 34) {
          const std::uint16_t g = u16(p + 10);
          if (!(g & 0x04)) {  // paper, scale and orientation are valid
            sh.pageSetup.paperSize = u16(p);
            sh.pageSetup.scale = u16(p + 2);
            // The orientation is taken only when bit 0x40 is clear; otherwise portrait keeps its
            // value.
            if (!(g & 0x40)) sh.pageSetup.portrait = g & 0x02;
          }
          sh.pageSetup.fitWidth = u16(p + 6);
          sh.pageSetup.fitHeight = u16(p + 8);
          sh.pageSetup.headerMargin = f64(p + 16);
          sh.pageSetup.footerMargin = f64(p + 24);
        }
        break;
      default: break;
    }
    pos = next;
  }
  // Cells are appended in record order, and sorting happens once, after the whole sheet.
  sh.sortCells();
  return ReadStatus::Ok;
}

// Colors are resolved after globals, so a PALETTE anywhere in globals applies to every font and
// XF. Only bounds of type 0 are read, and the first failing sheet ends the loop with its status.
// Names are resolved last because they need boundToSheet_.
ReadStatus Reader::run(QString& detail) {
  ReadStatus st = globals();
  if (st == ReadStatus::Ok) {
    for (CellFormat& x : wb_.formats) {
      x.left.color = wb_.color(x.left.colorIndex);
      x.right.color = wb_.color(x.right.colorIndex);
      x.top.color = wb_.color(x.top.colorIndex);
      x.bottom.color = wb_.color(x.bottom.colorIndex);
      x.fillFore = wb_.color(x.fillForeIndex);
      x.fillBack = wb_.color(x.fillBackIndex);
    }
    for (Font& f : wb_.fonts) f.color = wb_.color(f.colorIndex);
    boundToSheet_.assign(bounds_.size(), -1);
    // Example: a 10 MiB stream lets all the sheets together walk 21 MiB.
    walkBudget_ = 2 * s_.size() + (1 << 20);
    // One arena is handed to every Sheet built in this loop.
    const auto cellArena = newArena();
    for (size_t i = 0; i < bounds_.size() && st == ReadStatus::Ok; ++i) {
      const Bound& b = bounds_[i];
      if (b.type != 0) continue;  // charts and macro sheets
      Sheet sh(cellArena);
      sh.name = b.name;
      sh.type = b.type;
      sh.visibility = b.visibility;
      st = sheet(b.pos, sh);
      if (st == ReadStatus::Ok) {
        boundToSheet_[i] = static_cast<int>(wb_.sheets.size());
        sh.boundIndex = static_cast<int>(i);
        wb_.sheets.append(std::move(sh));
      }
    }
    if (st == ReadStatus::Ok) resolveNames();
    // One pair per XTI entry keeps sheetRefs indexed like the XTI table. The pairs hold raw bound
    // indices, not sheet positions, and entries of an external book get (-1, -1).
    for (const XtiEntry& x : xti_) {
      const bool internal = x.supBook < 0 || x.supBook >= static_cast<int>(supBookInternal_.size()) ||
                            supBookInternal_[static_cast<size_t>(x.supBook)];
      wb_.sheetRefs.append(internal ? qMakePair(x.first, x.last) : qMakePair(-1, -1));
    }
    // The WINDOW1 bound is used only if it became a sheet; otherwise selectedSheet keeps the value
    // Workbook gave it.
    if (selectedBound_ >= 0 && selectedBound_ < static_cast<int>(boundToSheet_.size()) &&
        boundToSheet_[static_cast<size_t>(selectedBound_)] >= 0)
      wb_.selectedSheet = boundToSheet_[static_cast<size_t>(selectedBound_)];
  }
  detail = detail_;
  return st;
}

// The name without folders, or the whole argument when that name is empty, as for a path ending in
// a slash.
QString fileLabel(const QString& fileName) {
  const QString n = QFileInfo(fileName).fileName();
  return n.isEmpty() ? fileName : n;
}

// Only the default case uses detail, so any detail passed with another status is dropped.
ReadResult makeError(ReadStatus st, const QString& fileName, const QString& detail) {
  ReadResult r;
  r.status = st;
  const QString f = fileLabel(fileName);
  switch (st) {
    case ReadStatus::CannotOpen: r.message = QStringLiteral("Не удалось открыть файл \"%1\".").arg(f); break;
    case ReadStatus::NotWorkbook:
      r.message = QStringLiteral("Файл \"%1\" не является книгой Excel 97-2003 (.xls).").arg(f);
      break;
    case ReadStatus::OldFormat:
      r.message = QStringLiteral("Файл \"%1\" сохранен в формате Excel 5.0/95 или более раннем. "
                                 "Сохраните его в формате Excel 97-2003 (.xls) и повторите.")
                      .arg(f);
      break;
    case ReadStatus::TooLarge: r.message = QStringLiteral("Файл \"%1\" слишком велик.").arg(f); break;
    case ReadStatus::Changed:
      r.message = QStringLiteral("Файл \"%1\" изменился или стал недоступен во время чтения. Повторите операцию.").arg(f);
      break;
    case ReadStatus::Encrypted:
      r.message = QStringLiteral("Файл \"%1\" защищен паролем и не может быть прочитан.").arg(f);
      break;
    default:
      r.message = detail.isEmpty() ? QStringLiteral("Файл \"%1\" поврежден.").arg(f)
                                   : QStringLiteral("Файл \"%1\" поврежден: %2.").arg(f, detail);
      break;
  }
  return r;
}

// A file without the compound-file signature: old Excel versions wrote bare
// BIFF streams.
ReadResult notCompound(const char* head, qint64 size, const QString& fileName) {
  // With 6 or more bytes, a bare stream that starts with type 0x0009, 0x0209 or 0x0409, or with a
  // BOF whose version field is below 0x0600, is old format; anything else is not a workbook.
  if (size >= 6) {
    const std::uint16_t t = u16(head);
    if (t == 0x0009 || t == 0x0209 || t == 0x0409 || (t == kBof && u16(head + 4) < 0x0600))
      return makeError(ReadStatus::OldFormat, fileName, {});
  }
  return makeError(ReadStatus::NotWorkbook, fileName, {});
}

// A failed open is TooLarge or Damaged, following the CompoundFile's error. A file with a Book
// stream but no Workbook stream is reported as old format.
ReadResult readCompound(CompoundFile& cf, bool opened, const QString& fileName, Workbook& out) {
  if (!opened)
    return makeError(cf.error() == CompoundFile::Error::TooLarge ? ReadStatus::TooLarge : ReadStatus::Damaged,
                     fileName, cf.errorDetail());
  const QString streamName = QStringLiteral("Workbook");
  if (!cf.hasStream(streamName)) {
    if (cf.hasStream(QStringLiteral("Book"))) return makeError(ReadStatus::OldFormat, fileName, {});
    return makeError(ReadStatus::NotWorkbook, fileName, {});
  }
  // A stream scattered over more pieces is gathered into one.
  constexpr size_t kMostPieces = 64;
  std::vector<CompoundFile::Piece> pieces;
  QByteArray copy;
  if (!cf.streamPieces(streamName, kMostPieces, pieces, copy))
    return makeError(ReadStatus::Damaged, fileName, cf.errorDetail());
  Reader reader(pieces, out);
  QString detail;
  const ReadStatus st = reader.run(detail);
  // out is reset on failure, so the caller never sees a half-filled workbook.
  if (st != ReadStatus::Ok) {
    out = Workbook();
    return makeError(st, fileName, detail);
  }
  return {};
}

}  // namespace

// out is reset first, so every return leaves it either empty or fully read.
ReadResult readWorkbookData(const QByteArray& data, const QString& fileName, Workbook& out) {
  out = Workbook();
  if (data.size() > kMaxFileSize) return makeError(ReadStatus::TooLarge, fileName, {});
  if (!CompoundFile::hasSignature(data)) return notCompound(data.constData(), data.size(), fileName);
  CompoundFile cf;
  const bool opened = cf.open(data);
  return readCompound(cf, opened, fileName, out);
}

ReadResult readWorkbookFile(const QString& path, Workbook& out) {
  out = Workbook();
  // Mapped, the file's streams are read where they lie: no fresh memory to
  // fill, no copy. A file that another program cuts short or changes
  // meanwhile is refused once read. Where it cannot be mapped, the streams
  // are read into buffers.
  MappedFile mapped;
  // A file that cannot be mapped, or holds fewer than 8 bytes, takes the QFile route below.
  if (mapped.open(path) && mapped.size() >= 8) {
    if (mapped.size() > kMaxFileSize) return makeError(ReadStatus::TooLarge, path, {});
    const QByteArray data = QByteArray::fromRawData(mapped.data(), mapped.size());
    ReadResult r;
    if (!CompoundFile::hasSignature(data)) {
      r = notCompound(data.constData(), data.size(), path);
    } else {
      CompoundFile cf;
      const bool opened = cf.open(data);
      r = readCompound(cf, opened, path, out);
    }
    // The result stands only if the mapping saw no change while it was read. Otherwise out is
    // cleared and Changed is reported, even in place of an earlier failure.
    if (!mapped.changed()) return r;
    out = Workbook();
    return makeError(ReadStatus::Changed, path, {});
  }
  QFile f(path);
  // Unbuffered: the streams are read straight into their buffers.
  if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return makeError(ReadStatus::CannotOpen, path, {});
  if (f.size() > kMaxFileSize) return makeError(ReadStatus::TooLarge, path, {});
  // Eight bytes are enough for the signature test; notCompound gets at most those 8 bytes for its
  // BOF check.
  QByteArray head = f.read(8);
  if (!CompoundFile::hasSignature(head)) return notCompound(head.constData(), head.size(), path);
  CompoundFile cf;
  const bool opened = cf.open(f);
  return readCompound(cf, opened, path, out);
}

}  // namespace qyv::xls
