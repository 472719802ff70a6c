/*
 * Holds the workbook model. Each sheet keeps its cells in one vector ordered by the key (row <<
 * 16) | col and finds them by binary search. The reader appends cells in file order, and
 * sortCells() then orders them and drops duplicates; cellRef() inserts in place instead. Row and
 * column info fall back to the sheet's defaults. Colours come from fixed entries 0 to 7 and a
 * changeable palette for 8 to 63. formatNumber() turns a cell's number into grid text: it looks up
 * the number format of the cell's XF, strips it down to its first section, and then formats the
 * value as a date and time, in scientific form, as a percentage or as fixed decimals, using the
 * separators from formatSettings().
 */
#include "platform/xls/Workbook.h"

#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qyv::xls {

namespace {

// Element 0 is colour index 8, which is why defaultPaletteColor and color() subtract 8.
constexpr std::uint32_t kDefaultPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  // 8-15
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,  // 16-23
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,  // 24-31
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,  // 32-39
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,  // 40-47
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,  // 48-55
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,  // 56-63
};

// color() always takes indexes 0 to 7 from here, whatever the palette holds.
constexpr std::uint32_t kFixedColors[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                  0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};

// Ids missing from the switch, such as 23 to 36 or anything above 49, fall back to General.
QString builtInFormat(int id) {
  switch (id) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 5: return QStringLiteral("$#,##0_);($#,##0)");
    case 6: return QStringLiteral("$#,##0_);[Red]($#,##0)");
    case 7: return QStringLiteral("$#,##0.00_);($#,##0.00)");
    case 8: return QStringLiteral("$#,##0.00_);[Red]($#,##0.00)");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# ?\?/??");
    case 14: return QStringLiteral("dd.mm.yyyy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("dd.mm.yyyy h:mm");
    case 37: return QStringLiteral("#,##0_);(#,##0)");
    case 38: return QStringLiteral("#,##0_);[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00_);(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00_);[Red](#,##0.00)");
    case 41: return QStringLiteral("_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)");
    case 42: return QStringLiteral("_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)");
    case 43: return QStringLiteral("_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)");
    case 44: return QStringLiteral("_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return QStringLiteral("General");
  }
}

// The first section of a number format with quoted texts, escapes and
// colour/condition brackets taken out.
QString plainSection(const QString& fmt) {
  // Example: "#,##0.00;[Red]-#,##0.00" gives "#,##0.00", and 0.00" kg" gives "0.00". Backslash,
  // underscore and star also drop the character after them. An unclosed '[' ends the section.
  QString out;
  bool quoted = false;
  for (int i = 0; i < fmt.size(); ++i) {
    const QChar c = fmt.at(i);
    if (quoted) {
      if (c == QLatin1Char('"')) quoted = false;
      continue;
    }
    if (c == QLatin1Char('"')) { quoted = true; continue; }
    if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) { ++i; continue; }
    if (c == QLatin1Char('[')) {
      const int close = fmt.indexOf(QLatin1Char(']'), i);
      if (close < 0) break;
      i = close;
      continue;
    }
    if (c == QLatin1Char(';')) break;
    out += c;
  }
  return out;
}

// Runs on the stripped section, so letters inside quoted text do not count. A lone 'm', as in
// "mmm-yy", is enough.
bool isDateFormat(const QString& plain) {
  for (QChar c : plain) {
    const char l = c.toLower().toLatin1();
    if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's') return true;
  }
  return false;
}

// Example: "1234567" has n = 7, so a separator goes before i = 1 and i = 4, giving 1,234,567 with
// the configured separator.
QString groupThousands(const QString& digits) {
  const QChar sep = formatSettings().thousandSeparator;
  QString out;
  const int n = digits.size();
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += sep;
    out += digits.at(i);
  }
  return out;
}

}  // namespace

// ---- Sheet ----

const Cell* Sheet::cell(int row, int col) const {
  // The binary search assumes the cells are sorted, which holds after sortCells(). Cells of type
  // Empty count as absent.
  const auto& cells = cells_.cells;
  if (row < 0 || col < 0 || row >= kMaxRows || col >= kMaxCols) return nullptr;
  const std::uint32_t k = key(row, col);
  auto it = std::lower_bound(cells.begin(), cells.end(), k, [](const Cell& c, std::uint32_t v) { return key(c) < v; });
  if (it == cells.end() || key(*it) != k || it->type == CellType::Empty) return nullptr;
  return &*it;
}

std::span<const Cell> Sheet::rowCells(int row) const {
  const auto& cells = cells_.cells;
  // Rows past lastRow_ give an empty span. Otherwise the span starts at key (row, 0) and runs
  // while the row number matches.
  if (row < 0 || row > lastRow_) return {};
  const auto first = std::lower_bound(cells.begin(), cells.end(), key(row, 0),
                                      [](const Cell& c, std::uint32_t v) { return key(c) < v; });
  auto last = first;
  while (last != cells.end() && last->row == row) ++last;
  return {cells.data() + (first - cells.begin()), static_cast<size_t>(last - first)};
}

Cell& Sheet::cellRef(int row, int col) {
  auto& cells = cells_.cells;
  extend(row, col);
  const std::uint32_t k = key(row, col);
  // When the new key is past the last cell, the cell is appended without a search; otherwise it is
  // inserted at its lower bound, so the order holds either way.
  auto it = cells.end();
  if (!cells.empty() && key(cells.back()) >= k)
    it = std::lower_bound(cells.begin(), cells.end(), k, [](const Cell& c, std::uint32_t v) { return key(c) < v; });
  if (it != cells.end() && key(*it) == k) return *it;
  it = cells.insert(it, Cell());
  it->row = static_cast<std::uint16_t>(row);
  it->col = static_cast<std::uint16_t>(col);
  return *it;
}

void Sheet::sortCells() {
  auto& cells = cells_.cells;
  if (!unsorted_) return;
  unsorted_ = false;
  // A stable sort keeps cells with the same key in file order, so the loop below keeps the last of
  // each run. Example: if (2,3) is read first as 5 and then as 7, the 7 stands.
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return key(a) < key(b); });
  // Of the cells of one place the last one read stands.
  size_t out = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i + 1 < cells.size() && key(cells[i + 1]) == key(cells[i])) continue;
    cells[out++] = cells[i];
  }
  cells.resize(out);
}

void Sheet::deleteRows(int row, int count) {
  if (row < 0 || count <= 0) return;
  const int last = row + count - 1;
  auto& cells = cells_.cells;
  size_t out = 0;
  // The extents are rebuilt from the cells that survive, through extend().
  lastRow_ = -1;
  lastCol_ = -1;
  for (size_t i = 0; i < cells.size(); ++i) {
    Cell c = cells[i];
    // Example: row 2, count 3 removes rows 2 to 4, and row 7 becomes row 4.
    if (c.row >= row && c.row <= last) continue;
    if (c.row > last) c.row = static_cast<std::uint16_t>(c.row - count);
    cells[out++] = c;
    extend(c.row, c.col);
  }
  cells.resize(out);
  // The erase is clamped to the stored row records; rows past them have none.
  if (row < static_cast<int>(rowInfos_.size()))
    rowInfos_.erase(rowInfos_.begin() + row, rowInfos_.begin() + std::min<int>(last + 1, static_cast<int>(rowInfos_.size())));
  // The loop runs backwards so that removeAt does not skip the next range. Example: a merge over
  // rows 1 to 6 with rows 3 and 4 deleted becomes 1 to 4. A merge over rows 3 to 4 only gets
  // bottom 2, which is below top 3, so it is removed. A remnant of one single cell is removed too.
  for (int i = static_cast<int>(merges.size()) - 1; i >= 0; --i) {
    MergedRange& m = merges[i];
    if (m.firstRow > last) {
      m.firstRow -= count;
      m.lastRow -= count;
    } else if (m.lastRow >= row) {
      const int top = std::min(m.firstRow, row);
      const int bottom = m.lastRow > last ? m.lastRow - count : row - 1;
      if (bottom < top || (bottom == top && m.firstCol == m.lastCol)) merges.removeAt(i);
      else m = {top, bottom, m.firstCol, m.lastCol};
    }
  }
  // Breaks inside the deleted rows are dropped, and breaks below them move up by count.
  QList<int> breaks;
  for (int b : horizontalPageBreaks)
    if (b < row) breaks << b;
    else if (b > last) breaks << b - count;
  horizontalPageBreaks = breaks;
}

// A row without a record gets the sheet's default height and the RowInfo defaults for everything
// else.
RowInfo Sheet::rowInfo(int row) const {
  if (row >= 0 && row < static_cast<int>(rowInfos_.size())) return rowInfos_[static_cast<size_t>(row)];
  RowInfo r;
  r.heightTwips = defaultRowHeightTwips;
  return r;
}

RowInfo& Sheet::rowInfoRef(int row) {
  if (row >= static_cast<int>(rowInfos_.size())) {
    RowInfo def;
    def.heightTwips = defaultRowHeightTwips;
    // Rows skipped between the stored ones are filled with default records.
    if (row == static_cast<int>(rowInfos_.size())) rowInfos_.push_back(def);  // rows come in order
    else rowInfos_.resize(static_cast<size_t>(row) + 1, def);
  }
  return rowInfos_[static_cast<size_t>(row)];
}

ColInfo Sheet::colInfo(int col) const {
  if (col >= 0 && col < static_cast<int>(colInfos_.size())) return colInfos_[static_cast<size_t>(col)];
  ColInfo c;
  // STANDARDWIDTH, given in 1/256 units, wins. Otherwise DEFCOLWIDTH 8 gives 8 * 256 + 182 = 2230.
  c.width = standardColWidth >= 0 ? standardColWidth : defaultColWidth * 256 + 182;
  return c;
}

void Sheet::setColInfo(int firstCol, int lastCol, const ColInfo& info) {
  if (firstCol < 0 || firstCol > lastCol || firstCol >= kMaxCols) return;
  lastCol = std::min(lastCol, kMaxCols - 1);
  if (lastCol >= static_cast<int>(colInfos_.size())) {
    const int have = static_cast<int>(colInfos_.size());
    colInfos_.resize(static_cast<size_t>(lastCol) + 1);
    // colInfo(-1) is out of range, so it returns the default record that fills any new columns.
    for (int c = have; c <= lastCol; ++c) colInfos_[static_cast<size_t>(c)] = colInfo(-1);
  }
  for (int c = firstCol; c <= lastCol; ++c) colInfos_[static_cast<size_t>(c)] = info;
}

// ---- Workbook ----

Workbook::Workbook() {
  palette.assign(std::begin(kDefaultPalette), std::end(kDefaultPalette));
}

std::uint32_t Workbook::defaultPaletteColor(int index) {
  // Indexes outside 8 to 63 give 0.
  if (index < 8 || index > 63) return 0;
  return kDefaultPalette[index - 8];
}

Color Workbook::color(int index) const {
  if (index >= 0 && index < 8) return Color::fromRgb(kFixedColors[index]);
  // Palette indexes read the workbook's palette, which may differ from the default. Others, such
  // as 64 and up, give an empty Color.
  if (index >= 8 && index - 8 < static_cast<int>(palette.size())) return Color::fromRgb(palette[static_cast<size_t>(index - 8)]);
  return Color();
}

QString Workbook::numberFormat(int formatIndex) const {
  // A FORMAT record overrides the built-in format with the same id; the first match wins.
  for (const auto& f : numberFormats)
    if (f.first == formatIndex) return f.second;
  return builtInFormat(formatIndex);
}

QString Workbook::text(const Cell& c) const { return textView(c).toString(); }

QStringView Workbook::textView(const Cell& c) const {
  // A cell that is not text, or whose index is past the table, gives an empty view.
  return c.type == CellType::Text && c.textIndex < strings.size() ? strings.view(c.textIndex) : QStringView();
}

void TextTable::utf16le(const char* p, qsizetype n) {
  const qsizetype at = chars_.size();
  // n counts characters, so p holds 2 * n bytes. A little-endian host copies them as they are, and
  // other hosts convert each character.
  chars_.resize(at + n);
  if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
    std::memcpy(chars_.data() + at, p, static_cast<size_t>(n) * 2);
  } else {
    for (qsizetype i = 0; i < n; ++i) chars_[at + i] = QChar(qFromLittleEndian<char16_t>(p + 2 * i));
  }
}

const Font* Workbook::font(int index) const {
  if (index < 0 || index >= static_cast<int>(fonts.size())) return nullptr;
  return &fonts[static_cast<size_t>(index)];
}

int Workbook::sheetIndex(const QString& name) const {
  for (int i = 0; i < sheets.size(); ++i)
    if (sheets[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QString Workbook::errorText(int code) {
  switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    // Unknown codes show as "#ERR" followed by the code in decimal.
    default: return QStringLiteral("#ERR%1").arg(code);
  }
}

Variant Workbook::cellValue(int sheet, int row, int col) const {
  if (sheet < 0 || sheet >= sheets.size()) return {};
  const Cell* c = sheets[sheet].cell(row, col);
  if (!c) return {};
  switch (c->type) {
    case CellType::Number: return Variant(c->number);
    case CellType::Text: return Variant(text(*c));
    // Booleans become 0 or 1 here, while cellText shows them as words.
    case CellType::Bool: return Variant(c->number != 0 ? 1 : 0);
    case CellType::Error: return Variant(errorText(static_cast<int>(c->number)));
    default: return {};
  }
}

QString Workbook::formatNumber(double value, int xf) const {
  const CellFormat* f = format(xf);
  const QString fmt = f ? numberFormat(f->formatIndex) : QStringLiteral("General");
  const QString plain = plainSection(fmt);
  // NaN and infinities show as an empty string.
  if (!std::isfinite(value)) return QString();
  // General, a format with nothing left after stripping (only quoted text, for instance) and "@"
  // all use Variant's own number text.
  if (fmt.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 || plain.isEmpty() ||
      plain == QLatin1String("@"))
    return Variant(value).toString();
  if (isDateFormat(plain)) {
    // The 1900 system counts a 29 February 1900 that never was: its serials
    // before 1 March run one day behind the day numbers, and serial 0 is
    // the day before 1 January ("00.01.1900").
    double day = value;
    int missingDay = -1;  // 29 for 29.02.1900, 0 for 00.01.1900
    // 1462 days shifts a serial of the 1904 system onto the 1900 numbering, which serials 61 and
    // up use unchanged.
    if (date1904) day = value + 1462;
    else if (value >= 0 && value < 61) {
      const double whole = std::floor(value);
      // Example: 60.5 gives day 33.5, which is 1 February with its 12:00 time. The day field is
      // then printed as 29. Serial 0 takes day 2, a day in January, and prints its day as 00.
      if (whole == 60) {
        missingDay = 29;
        day = value - whole + 33;  // a day of February for the month and year
      } else if (whole == 0) {
        missingDay = 0;
        day = value + 2;  // a day of January
      } else {
        day = value + 1;
      }
    }
    const QDateTime dt = Variant::dateTimeOfDayNumber(day);
    if (!dt.isValid()) return Variant(value).toString();
    bool hasDate = false, hasTime = false;
    for (QChar c : plain) {
      const char l = c.toLower().toLatin1();
      if (l == 'd' || l == 'y') hasDate = true;
      if (l == 'h' || l == 's') hasTime = true;
    }
    // Formats made only of 'm' letters are dates, since "mm:ss" already counts as time through its
    // 's'.
    if (!hasDate && !hasTime) hasDate = true;  // "mmm-yy" style
    QString s;
    if (hasDate) {
      QString dateFormat = formatSettings().shortDateFormat;
      // Only a field of one or two 'd' letters, not ddd or dddd, is replaced by a quoted literal.
      // Example: "dd.MM.yyyy" becomes "'29'.MM.yyyy", and toString prints the 29 as text.
      if (missingDay >= 0)
        dateFormat.replace(QRegularExpression(QStringLiteral("(?<!d)dd?(?!d)")),
                           QStringLiteral("'%1'").arg(missingDay, 2, 10, QLatin1Char('0')));
      s = dt.date().toString(dateFormat);
    }
    if (hasTime) {
      if (!s.isEmpty()) s += QLatin1Char(' ');
      // The time is written as hh:mm, with :ss when the section has an 's'. Other time tokens of
      // the format are not copied.
      s += dt.time().toString(plain.contains(QLatin1Char('s'), Qt::CaseInsensitive) ? QStringLiteral("hh:mm:ss")
                                                                                     : QStringLiteral("hh:mm"));
    }
    return s;
  }
  const bool percent = plain.contains(QLatin1Char('%'));
  const bool scientific = plain.contains(QLatin1String("E+"), Qt::CaseInsensitive);
  const int dot = plain.indexOf(QLatin1Char('.'));
  // Counts the placeholders right after the first point. Example: "0.00%" gives 2, and "#,##0" has
  // no point and gives 0.
  int decimals = 0;
  if (dot >= 0)
    for (int i = dot + 1; i < plain.size(); ++i) {
      const QChar c = plain.at(i);
      if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?')) ++decimals;
      else break;
    }
  // Grouping is on only when a comma stands before the point, or anywhere in the section if it has
  // no point.
  const bool grouping = plain.left(dot >= 0 ? dot : plain.size()).contains(QLatin1Char(','));
  double v = percent ? value * 100.0 : value;
  QString s;
  // Example: "0.00E+00" gives 2 decimals, so 12345 becomes 1.23E+04 before the point is replaced
  // below.
  if (scientific) {
    s = QString::number(v, 'E', decimals);
  } else {
    // The sign is put back only if some digit is not zero, so -0.001 with 2 decimals shows 0.00,
    // not -0.00.
    s = QString::number(std::fabs(v), 'f', decimals);
    QString intPart = s, frac;
    const int p = s.indexOf(QLatin1Char('.'));
    if (p >= 0) { intPart = s.left(p); frac = s.mid(p + 1); }
    if (grouping) intPart = groupThousands(intPart);
    s = intPart;
    if (!frac.isEmpty()) s += formatSettings().decimalSeparator + frac;
    bool zero = true;
    for (QChar c : s) if (c.isDigit() && c != QLatin1Char('0')) zero = false;
    if (v < 0 && !zero) s.prepend(QLatin1Char('-'));
  }
  // The scientific text still has the point Qt writes, and this turns it into the configured
  // separator.
  s.replace(QLatin1Char('.'), formatSettings().decimalSeparator);
  if (percent) s += QLatin1Char('%');
  return s;
}

QString Workbook::cellText(int sheet, int row, int col) const {
  if (sheet < 0 || sheet >= sheets.size()) return {};
  const Cell* c = sheets[sheet].cell(row, col);
  if (!c) return {};
  switch (c->type) {
    case CellType::Number: return formatNumber(c->number, c->xf);
    case CellType::Text: return text(*c);
    // Booleans show as the two fixed words for TRUE and FALSE, not as 0/1 as in cellValue.
    case CellType::Bool: return c->number != 0 ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
    case CellType::Error: return errorText(static_cast<int>(c->number));
    default: return {};
  }
}

}  // namespace qyv::xls
