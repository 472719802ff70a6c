#pragma once
// In-memory workbook: what the program reads of an .xls file. Rows and
// columns are 0-based here; the sheet object (XLSFile.h) counts from 1.
#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <span>
#include <vector>

#include "platform/Variant.h"
#include "platform/xls/Color.h"

namespace qyv::xls {

// BIFF8 sheet limits.
constexpr int kMaxRows = 65536;
constexpr int kMaxCols = 256;

struct Font {
  QString name = QStringLiteral("Arial");
  int heightTwips = 200;  // 1/20 pt
  bool bold = false;
  bool italic = false;
  bool strike = false;
  int underline = 0;  // 0 none, 1 single, 2 double, 0x21 single accounting, 0x22 double accounting
  int colorIndex = 0x7FFF;  // 0x7FFF: automatic
  Color color;              // none: automatic (the window text colour)
  double sizePt() const { return heightTwips / 20.0; }
};

enum class HAlign : std::uint8_t { General = 0, Left, Center, Right, Fill, Justify, CenterAcross, Distributed };
enum class VAlign : std::uint8_t { Top = 0, Center, Bottom, Justify, Distributed };

struct Border {
  int style = 0;  // 0 none, 1 thin, 2 medium, 3 dashed, 4 dotted, 5 thick, 6 double, 7 hair, 8.. medium dashed kinds
  int colorIndex = 0;
  Color color;
};

// One resolved cell format (an XF record with its font and number format).
struct CellFormat {
  int fontIndex = 0;
  int formatIndex = 0;  // number format id
  bool styleXf = false;
  HAlign hAlign = HAlign::General;
  VAlign vAlign = VAlign::Bottom;
  bool wrap = false;
  int indent = 0;
  int rotation = 0;
  Border left, right, top, bottom;
  int fillPattern = 0;  // 0 none, 1 solid, others patterned
  int fillForeIndex = 64;
  int fillBackIndex = 65;
  Color fillFore;  // none when automatic
  Color fillBack;
  // The background a viewer paints: the pattern colour of a solid fill
  // (the fore colour of any other pattern), none when there is no fill.
  Color background() const { return fillPattern == 0 ? Color() : fillFore; }
};

enum class CellType : std::uint8_t { Empty = 0, Blank, Number, Text, Bool, Error };

// 16 bytes: a large sheet holds a million of them.
struct Cell {
  std::uint16_t row = 0;
  std::uint16_t col = 0;
  std::uint16_t xf = 0;
  CellType type = CellType::Empty;
  bool formula = false;  // the value is the cached result of a formula
  union {
    double number = 0.0;      // Number; Bool 0/1; Error the error code
    std::uint32_t textIndex;  // Text: index into Workbook::strings
  };
};

struct RowInfo {
  bool present = false;   // a ROW record was read
  int heightTwips = 255;  // 1/20 pt
  bool customHeight = false;
  bool hidden = false;
  int xf = -1;  // the row's own format, -1 when none
};

struct ColInfo {
  bool present = false;
  int width = 0;  // 1/256 of the width of a digit
  bool hidden = false;
  int xf = -1;
};

struct MergedRange {
  int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
  bool operator==(const MergedRange&) const = default;
};

struct PageSetup {
  double leftMargin = 0.75;  // inches
  double rightMargin = 0.75;
  double topMargin = 1.0;
  double bottomMargin = 1.0;
  double headerMargin = 0.5;
  double footerMargin = 0.5;
  bool portrait = true;
  int paperSize = 9;  // A4
  int scale = 100;    // percent
  bool fitToPage = false;
  int fitWidth = 1;
  int fitHeight = 1;
  bool hCenter = false;
  bool vCenter = false;
  // Rows printed atop every page (the print titles), 0-based; -1 when none.
  int titleFirstRow = -1, titleLastRow = -1;
};

// The cells of a sheet, by row and then column. The reader gives the sheets
// of a workbook one arena to take them from; a copy keeps its cells on the
// heap, and assigning keeps the cells' own memory.
class CellStore {
 public:
  CellStore() = default;
  explicit CellStore(std::shared_ptr<std::pmr::memory_resource> arena) : arena_(std::move(arena)), cells(arena_.get()) {}
  CellStore(const CellStore& o) : cells(o.cells, std::pmr::new_delete_resource()) {}
  CellStore(CellStore&& o) noexcept : arena_(std::move(o.arena_)), cells(std::move(o.cells)) {}
  CellStore& operator=(const CellStore& o) {
    cells = o.cells;
    return *this;
  }
  CellStore& operator=(CellStore&& o) {
    cells = std::move(o.cells);
    return *this;
  }

 private:
  std::shared_ptr<std::pmr::memory_resource> arena_;  // declared first: it outlives the cells

 public:
  std::pmr::vector<Cell> cells;
};

class Sheet {
 public:
  Sheet() = default;
  explicit Sheet(std::shared_ptr<std::pmr::memory_resource> cellArena) : cells_(std::move(cellArena)) {}

  QString name;
  int type = 0;        // 0 worksheet, 2 chart, 6 macro module
  int visibility = 0;  // 0 visible, 1 hidden, 2 very hidden

  // Highest used row/column (0-based) of any cell record, styled blanks
  // included; -1 for an empty sheet.
  int lastRow() const { return lastRow_; }
  int lastCol() const { return lastCol_; }

  const Cell* cell(int row, int col) const;
  Cell& cellRef(int row, int col);  // creates; row/col must be within the limits
  // The cells of a row in column order.
  std::span<const Cell> rowCells(int row) const;
  int cellCount() const { return static_cast<int>(cells_.cells.size()); }

  // For the reader: cells in the order of the file; sortCells() then puts
  // them in order, a later cell of one place replacing an earlier one.
  Cell& appendCell(int row, int col) {
    auto& cells = cells_.cells;
    extend(row, col);
    if (!cells.empty() && key(cells.back()) >= key(row, col)) unsorted_ = true;
    Cell& c = cells.emplace_back();
    c.row = static_cast<std::uint16_t>(row);
    c.col = static_cast<std::uint16_t>(col);
    return c;
  }
  // n cells of a row from firstCol on, as a record of many cells gives them.
  Cell* appendCells(int row, int firstCol, int n) {
    auto& cells = cells_.cells;
    extend(row, firstCol + n - 1);
    if (!cells.empty() && key(cells.back()) >= key(row, firstCol)) unsorted_ = true;
    const size_t at = cells.size();
    cells.resize(at + static_cast<size_t>(n));
    Cell* c = cells.data() + at;
    for (int i = 0; i < n; ++i) {
      c[i].row = static_cast<std::uint16_t>(row);
      c[i].col = static_cast<std::uint16_t>(firstCol + i);
    }
    return c;
  }
  void sortCells();
  void reserveCells(qint64 n) { cells_.cells.reserve(static_cast<size_t>(std::min<qint64>(n, qint64(kMaxRows) * kMaxCols))); }

  RowInfo rowInfo(int row) const;
  RowInfo& rowInfoRef(int row);
  void reserveRows(int n) { rowInfos_.reserve(static_cast<size_t>(std::clamp(n, 0, kMaxRows))); }
  ColInfo colInfo(int col) const;
  void setColInfo(int firstCol, int lastCol, const ColInfo& info);

  int defaultRowHeightTwips = 255;
  int defaultColWidth = 8;      // characters, DEFCOLWIDTH
  int standardColWidth = -1;    // 1/256 units, STANDARDWIDTH; -1 when absent
  QList<MergedRange> merges;
  QList<int> horizontalPageBreaks;  // 0-based first row of each new page
  PageSetup pageSetup;

  // Takes rows out: the cells, row records, merged areas and page breaks
  // below move up; merged areas across them shrink.
  void deleteRows(int row, int count);
  int boundIndex = -1;  // the sheet's place among all sheets of the file, charts included

  // Row info records beyond the last cell (a hidden empty row) are kept too.
  int rowInfoCount() const { return static_cast<int>(rowInfos_.size()); }

 private:
  static std::uint32_t key(int row, int col) { return (static_cast<std::uint32_t>(row) << 16) | static_cast<std::uint32_t>(col); }
  static std::uint32_t key(const Cell& c) { return key(c.row, c.col); }
  void extend(int row, int col) {
    if (col > lastCol_) lastCol_ = col;
    if (row > lastRow_) lastRow_ = row;
  }

  CellStore cells_;
  bool unsorted_ = false;
  std::vector<RowInfo> rowInfos_;
  std::vector<ColInfo> colInfos_;
  int lastRow_ = -1;
  int lastCol_ = -1;
};

// A defined name and the area it refers to.
struct DefinedName {
  QString name;        // built-in names carry their English name ("Print_Area")
  bool builtIn = false;
  bool hidden = false;
  int scopeSheet = -1;  // 0-based sheet of a sheet-level name, -1 for the workbook
  // The formula is a single (3-D) cell or area reference, perhaps inside
  // parentheses or the tokens that wrap a reference expression.
  bool hasArea = false;
  int sheet = -1;      // 0-based first sheet of the area
  int lastSheet = -1;  // its last sheet: an area may span several
  int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
  // Some part of the reference is relative: relative parts are offsets from
  // the cell that uses the name, and the area is the one seen from A1.
  bool relative = false;
};

// The texts of a workbook's cells, one after another in one block of
// characters: a workbook of many distinct texts is read without a block of
// memory for each.
class TextTable {
 public:
  std::uint32_t size() const { return static_cast<std::uint32_t>(spans_.size()); }
  QStringView view(std::uint32_t i) const {
    const Span& s = spans_[i];
    return QStringView(chars_.constData() + s.at, s.size);
  }
  std::uint32_t add(QStringView text) {
    const Span s{chars_.size(), static_cast<std::uint32_t>(text.size())};
    chars_.append(text);
    spans_.push_back(s);
    return size() - 1;
  }
  // Text i replaced (its characters go to the end).
  void set(std::uint32_t i, QStringView text) {
    spans_[i] = {chars_.size(), static_cast<std::uint32_t>(text.size())};
    chars_.append(text);
  }
  void reserve(size_t texts, qsizetype chars) {
    spans_.reserve(texts);
    chars_.reserve(chars_.size() + chars);
  }

  // A text put together in place from its parts (the reader's): begin(),
  // then the characters one byte each (Latin-1) or two (UTF-16LE), end().
  void begin() { open_ = chars_.size(); }
  void latin1(const char* p, qsizetype n) { chars_.append(QLatin1StringView(p, n)); }
  void utf16le(const char* p, qsizetype n);
  std::uint32_t end() {
    spans_.push_back({open_, static_cast<std::uint32_t>(chars_.size() - open_)});
    return size() - 1;
  }
  // The room reserved for characters, for the caller to ask for huge pages.
  QChar* room() { return chars_.data(); }
  qsizetype roomSize() const { return chars_.capacity(); }

 private:
  struct Span {
    qsizetype at;
    std::uint32_t size;
  };
  QString chars_;
  std::vector<Span> spans_;
  qsizetype open_ = 0;
};

class Workbook {
 public:
  QList<Sheet> sheets;
  TextTable strings;  // shared strings, then other cell texts
  std::vector<Font> fonts;  // by BIFF font index (index 4 is a placeholder)
  std::vector<CellFormat> formats;  // by XF index
  QList<QPair<int, QString>> numberFormats;  // FORMAT records
  QList<DefinedName> names;
  bool date1904 = false;
  int selectedSheet = 0;  // the sheet the workbook opens on, from 0
  // The sheets each reference index (XTI) of formulas and names stands
  // for, by their places among all sheets of the file; -1 for another file.
  QList<QPair<int, int>> sheetRefs;
  std::vector<std::uint32_t> palette;  // colour indexes 8..63, 0xRRGGBB

  Workbook();

  // Colour of a palette index; none for automatic and system colours.
  Color color(int index) const;
  // Number format text of a format id (built-in ones included).
  QString numberFormat(int formatIndex) const;
  const CellFormat* format(int xf) const {
    return xf >= 0 && xf < static_cast<int>(formats.size()) ? &formats[static_cast<size_t>(xf)] : nullptr;
  }
  const Font* font(int index) const;
  QString text(const Cell& c) const;
  // The same without a copy, valid while the workbook is not changed.
  QStringView textView(const Cell& c) const;

  int sheetIndex(const QString& name) const;  // case-insensitive; -1 when none

  // Cell value as the program takes it: numbers as doubles, texts, booleans
  // as 0/1, errors as their text; empty for no cell.
  Variant cellValue(int sheet, int row, int col) const;
  // Cell text as a grid shows it, after the cell's number format.
  QString cellText(int sheet, int row, int col) const;
  QString formatNumber(double value, int xf) const;

  static std::uint32_t defaultPaletteColor(int index);  // 8..63, 0xRRGGBB
  static QString errorText(int code);
};

}  // namespace qyv::xls
