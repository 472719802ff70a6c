/*
 * Compiles a formula text into the token bytes of the binary spreadsheet format by recursive
 * descent. compileFormula builds a Compiler, which skips a leading '=' and parses one expression.
 * Its tokens are appended to rpn_ in postfix order: operands first, then the operator or function
 * token. Each parse level carries a class letter (R, V, A or D) that picks the class bits added to
 * reference and function tokens, and function arguments take theirs from the table's argument
 * string. Sheet names become indexes through the sheetRef callback, and only the first error
 * message is kept.
 */
#include "platform/xls/Formula.h"

#include <cstring>

namespace qyv::xls {

namespace {

// A function of the table: its number, argument counts, the class of its
// result and of its arguments ("+" repeats the one before; D is a value
// that may be a reference).
struct Function {
  // index is the number written into a function token; minArgs and maxArgs bound the argument
  // count, and their equality selects the fixed-count token.
  const char* name;
  int index, minArgs, maxArgs;
  char result;
  const char* args;
};

// Searched linearly by exact upper-case name in call.
constexpr Function kFunctions[] = {
    {"COUNT", 0, 1, 30, 'V', "D+"},       {"IF", 1, 2, 3, 'R', "VRR"},         {"ISNA", 2, 1, 1, 'V', "V"},
    {"ISERROR", 3, 1, 1, 'V', "V"},       {"SUM", 4, 1, 30, 'V', "D+"},        {"AVERAGE", 5, 1, 30, 'V', "D+"},
    {"MIN", 6, 1, 30, 'V', "D+"},         {"MAX", 7, 1, 30, 'V', "D+"},        {"ROW", 8, 0, 1, 'V', "R"},
    {"COLUMN", 9, 0, 1, 'V', "R"},        {"NA", 10, 0, 0, 'V', "-"},          {"SQRT", 20, 1, 1, 'V', "V"},
    {"ABS", 24, 1, 1, 'V', "V"},          {"INT", 25, 1, 1, 'V', "V"},         {"SIGN", 26, 1, 1, 'V', "V"},
    {"ROUND", 27, 2, 2, 'V', "VV"},       {"INDEX", 29, 2, 4, 'R', "RVVV"},    {"MID", 31, 3, 3, 'V', "VVV"},
    {"LEN", 32, 1, 1, 'V', "V"},          {"VALUE", 33, 1, 1, 'V', "V"},       {"TRUE", 34, 0, 0, 'V', "-"},
    {"FALSE", 35, 0, 0, 'V', "-"},        {"AND", 36, 1, 30, 'V', "D+"},       {"OR", 37, 1, 30, 'V', "D+"},
    {"NOT", 38, 1, 1, 'V', "V"},          {"MOD", 39, 2, 2, 'V', "VV"},        {"TEXT", 48, 2, 2, 'V', "VV"},
    {"MATCH", 64, 2, 3, 'V', "VRR"},      {"DATE", 65, 3, 3, 'V', "VVV"},      {"DAY", 67, 1, 1, 'V', "V"},
    {"MONTH", 68, 1, 1, 'V', "V"},        {"YEAR", 69, 1, 1, 'V', "V"},        {"NOW", 74, 0, 0, 'V', "-"},
    {"SEARCH", 82, 2, 3, 'V', "VVV"},     {"HLOOKUP", 101, 3, 4, 'V', "VRRV"}, {"VLOOKUP", 102, 3, 4, 'V', "VRRV"},
    {"LOWER", 112, 1, 1, 'V', "V"},       {"UPPER", 113, 1, 1, 'V', "V"},      {"LEFT", 115, 1, 2, 'V', "VV"},
    {"RIGHT", 116, 1, 2, 'V', "VV"},      {"EXACT", 117, 2, 2, 'V', "VV"},     {"TRIM", 118, 1, 1, 'V', "V"},
    {"REPLACE", 119, 4, 4, 'V', "VVVV"},  {"SUBSTITUTE", 120, 3, 4, 'V', "VVVV"}, {"FIND", 124, 2, 3, 'V', "VVV"},
    {"ISTEXT", 127, 1, 1, 'V', "V"},      {"ISNUMBER", 128, 1, 1, 'V', "V"},   {"ISBLANK", 129, 1, 1, 'V', "V"},
    {"T", 130, 1, 1, 'V', "R"},           {"N", 131, 1, 1, 'V', "R"},          {"COUNTA", 169, 1, 30, 'V', "D+"},
    {"ROUNDUP", 212, 2, 2, 'V', "VV"},    {"ROUNDDOWN", 213, 2, 2, 'V', "VV"}, {"TODAY", 221, 0, 0, 'V', "-"},
    {"SUMPRODUCT", 228, 1, 30, 'V', "A+"}, {"CONCATENATE", 336, 1, 30, 'V', "V+"}, {"POWER", 337, 2, 2, 'V', "VV"},
    {"SUBTOTAL", 344, 2, 30, 'V', "VR+"}, {"SUMIF", 345, 2, 3, 'V', "RVR"},   {"COUNTIF", 346, 2, 2, 'V', "RV"},
};

enum : std::uint8_t {
  // Tokens between explicit values take consecutive numbers, so ptgSub is 0x04 and ptgNE is 0x0E.
  ptgAdd = 0x03, ptgSub, ptgMul, ptgDiv, ptgPower, ptgConcat, ptgLT, ptgLE, ptgEQ, ptgGE, ptgGT, ptgNE,
  ptgUplus = 0x12, ptgUminus, ptgPercent, ptgParen, ptgStr = 0x17, ptgAttr = 0x19, ptgBool = 0x1D, ptgInt,
  ptgNum, ptgFunc = 0x21, ptgFuncVar = 0x22, ptgRef = 0x24, ptgArea = 0x25, ptgRef3d = 0x3A, ptgArea3d = 0x3B,
};

// The class offset of an operand token asked for as R, V, A or D.
int refClass(char c) { return c == 'R' ? 0 : c == 'A' ? 0x40 : 0x20; }
int areaClass(char c) { return c == 'V' ? 0x20 : c == 'A' ? 0x40 : 0; }

class Compiler {
 public:
  Compiler(const QString& text, const SheetRefIndex& sheetRef) : s_(text), sheetRef_(sheetRef) {
    if (s_.startsWith(QLatin1Char('='))) pos_ = 1;
  }

  bool run(QByteArray& out, QString& error) {
    // The whole text must be consumed; anything left after the expression is reported with its
    // 1-based position.
    if (!expr('V')) {
      error = error_;
      return false;
    }
    skipBlanks();
    if (pos_ < s_.size()) {
      error = QStringLiteral("лишний текст с позиции %1").arg(pos_ + 1);
      return false;
    }
    out = rpn_;
    return true;
  }

 private:
  bool fail(const QString& e) {
    // Only the first message is kept, because every enclosing level fails after an inner one.
    if (error_.isEmpty()) error_ = e;
    return false;
  }
  void skipBlanks() {
    while (pos_ < s_.size() && s_.at(pos_).isSpace()) ++pos_;
  }
  // Skips blanks and then needs an exact, case-sensitive match before moving pos_.
  bool take(const char* op) {
    skipBlanks();
    const int n = static_cast<int>(std::strlen(op));
    if (s_.mid(pos_, n) != QLatin1String(op)) return false;
    pos_ += n;
    return true;
  }
  void p8(int v) { rpn_.append(static_cast<char>(v & 0xFF)); }
  void p16(int v) {
    p8(v);
    p8(v >> 8);
  }
  // Overwrites a 16-bit slot already emitted, for jump offsets known only after later tokens.
  void set16(qsizetype at, int v) {
    rpn_[at] = static_cast<char>(v & 0xFF);
    rpn_[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  }

  // Comparisons, then "&", then + -, then * /, then ^, then %, then unary signs.
  bool expr(char cls) {
    if (!concat(cls)) return false;
    for (;;) {
      int op = 0;
      // "<>" and "<=" are tried before "<", and ">=" before ">", so a single-character operator
      // never takes the first character of a two-character one.
      if (take("<>")) op = ptgNE;
      else if (take("<=")) op = ptgLE;
      else if (take(">=")) op = ptgGE;
      else if (take("=")) op = ptgEQ;
      else if (take("<")) op = ptgLT;
      else if (take(">")) op = ptgGT;
      else return true;
      if (!concat(cls)) return false;
      p8(op);
    }
  }
  bool concat(char cls) {
    if (!additive(cls)) return false;
    while (take("&")) {
      if (!additive(cls)) return false;
      p8(ptgConcat);
    }
    return true;
  }
  bool additive(char cls) {
    if (!multiplicative(cls)) return false;
    for (;;) {
      // Left-associative: A-B-C emits A B Sub C Sub.
      int op = take("+") ? ptgAdd : take("-") ? ptgSub : 0;
      if (!op) return true;
      if (!multiplicative(cls)) return false;
      p8(op);
    }
  }
  bool multiplicative(char cls) {
    if (!power(cls)) return false;
    for (;;) {
      int op = take("*") ? ptgMul : take("/") ? ptgDiv : 0;
      if (!op) return true;
      if (!power(cls)) return false;
      p8(op);
    }
  }
  bool power(char cls) {
    if (!percent(cls)) return false;
    // Also left-associative, so 2^3^2 compiles as (2^3)^2.
    while (take("^")) {
      if (!percent(cls)) return false;
      p8(ptgPower);
    }
    return true;
  }
  bool percent(char cls) {
    if (!unary(cls)) return false;
    while (take("%")) p8(ptgPercent);
    return true;
  }
  // Signs bind tighter than ^ and %, so -2^2 compiles as (-2)^2, and --A1 emits A1 Uminus Uminus.
  bool unary(char cls) {
    if (take("-")) {
      if (!unary(cls)) return false;
      p8(ptgUminus);
      return true;
    }
    if (take("+")) {
      if (!unary(cls)) return false;
      p8(ptgUplus);
      return true;
    }
    return primary(cls);
  }

  bool primary(char cls) {
    skipBlanks();
    if (pos_ >= s_.size()) return fail(QStringLiteral("формула обрывается"));
    const QChar c = s_.at(pos_);
    // The parentheses keep the class they were asked for and leave a ptgParen after their
    // contents.
    if (c == QLatin1Char('(')) {
      ++pos_;
      if (!expr(cls)) return false;
      if (!take(")")) return fail(QStringLiteral("нет закрывающей скобки"));
      p8(ptgParen);
      return true;
    }
    if (c == QLatin1Char('"')) return string();
    if (c.isDigit() || c == QLatin1Char('.')) return number();
    if (c == QLatin1Char('\'')) {  // 'Sheet name'!A1
      const qsizetype end = s_.indexOf(QLatin1Char('\''), pos_ + 1);
      if (end < 0) return fail(QStringLiteral("нет закрывающего апострофа"));
      const QString sheet = s_.mid(pos_ + 1, end - pos_ - 1);
      pos_ = end + 1;
      if (!take("!")) return fail(QStringLiteral("после имени листа нет \"!\""));
      return reference(cls, sheet, true);
    }
    // A word: a function, TRUE or FALSE, a sheet name before "!", or a reference.
    qsizetype e = pos_;
    // A word may hold letters, digits, '_', '.' and '$', so one scan covers function names, sheet
    // names and cell addresses.
    while (e < s_.size() && (s_.at(e).isLetterOrNumber() || s_.at(e) == QLatin1Char('_') || s_.at(e) == QLatin1Char('.') ||
                             s_.at(e) == QLatin1Char('$')))
      ++e;
    const QString word = s_.mid(pos_, e - pos_);
    if (word.isEmpty()) return fail(QStringLiteral("непонятный знак \"%1\"").arg(c));
    qsizetype after = e;
    while (after < s_.size() && s_.at(after).isSpace()) ++after;
    // A word followed by '(', with blanks allowed between them, is a call, unless it holds '$',
    // which only an address can.
    if (after < s_.size() && s_.at(after) == QLatin1Char('(') && !word.contains(QLatin1Char('$'))) {
      pos_ = after + 1;
      return call(word.toUpper(), cls);
    }
    // A '!' directly after the word makes it a sheet name.
    if (e < s_.size() && s_.at(e) == QLatin1Char('!')) {
      pos_ = e + 1;
      return reference(cls, word, true);
    }
    if (word.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
        word.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
      pos_ = e;
      p8(ptgBool);
      p8(word.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ? 1 : 0);
      return true;
    }
    // pos_ still points at the word's start, so cell reads the address from its first character.
    return reference(cls, QString(), false);
  }

  bool string() {
    QString text;
    // A doubled quote inside the string stands for one quote: "a""b" gives a"b.
    for (++pos_;; ++pos_) {
      if (pos_ >= s_.size()) return fail(QStringLiteral("нет закрывающей кавычки"));
      if (s_.at(pos_) == QLatin1Char('"')) {
        if (pos_ + 1 < s_.size() && s_.at(pos_ + 1) == QLatin1Char('"')) {
          text += QLatin1Char('"');
          ++pos_;
          continue;
        }
        ++pos_;
        break;
      }
      text += s_.at(pos_);
    }
    // The length is written in one byte, hence the 255 limit. The flag byte is 1 when any
    // character exceeds 0xFF, and then every character takes two bytes instead of one.
    if (text.size() > 255) return fail(QStringLiteral("строка длиннее 255 знаков"));
    bool high = false;
    for (QChar ch : text) high = high || ch.unicode() > 0xFF;
    p8(ptgStr);
    p8(static_cast<int>(text.size()));
    p8(high ? 1 : 0);
    for (QChar ch : text) {
      if (high) p16(ch.unicode());
      else p8(ch.unicode());
    }
    return true;
  }

  // 42 emits ptgInt and two bytes, while 1.5, 1e3 and 70000 emit ptgNum with the double's 8 bytes
  // copied in the machine's byte order. An E without digits after it ends the number before the E.
  bool number() {
    qsizetype e = pos_;
    bool whole = true;
    while (e < s_.size() && s_.at(e).isDigit()) ++e;
    if (e < s_.size() && s_.at(e) == QLatin1Char('.')) {
      whole = false;
      for (++e; e < s_.size() && s_.at(e).isDigit(); ++e) {}
    }
    if (e < s_.size() && (s_.at(e) == QLatin1Char('E') || s_.at(e) == QLatin1Char('e'))) {
      qsizetype x = e + 1;
      if (x < s_.size() && (s_.at(x) == QLatin1Char('+') || s_.at(x) == QLatin1Char('-'))) ++x;
      if (x < s_.size() && s_.at(x).isDigit()) {
        whole = false;
        for (e = x; e < s_.size() && s_.at(e).isDigit(); ++e) {}
      }
    }
    bool ok = false;
    const QString text = s_.mid(pos_, e - pos_);
    const double v = text.toDouble(&ok);
    if (!ok) return fail(QStringLiteral("неверное число \"%1\"").arg(text));
    pos_ = e;
    if (whole && v <= 65535) {
      p8(ptgInt);
      p16(static_cast<int>(v));
    } else {
      p8(ptgNum);
      char raw[8];
      std::memcpy(raw, &v, 8);
      rpn_.append(raw, 8);
    }
    return true;
  }

  // A1, $A$1, A1:B2 at pos_; on another sheet when `external`.
  bool cell(int& row, int& col) {
    skipBlanks();
    bool absCol = false, absRow = false;
    if (pos_ < s_.size() && s_.at(pos_) == QLatin1Char('$')) { absCol = true; ++pos_; }
    int c = 0, letters = 0;
    // Only ASCII letters count, at most two of them and with a value of at most 256, so ZZ (702)
    // fails. Rows run from 1 to 65536, and at most six digits are read.
    while (pos_ < s_.size() && s_.at(pos_).toUpper() >= QLatin1Char('A') && s_.at(pos_).toUpper() <= QLatin1Char('Z') &&
           s_.at(pos_).unicode() < 128) {
      c = c * 26 + (s_.at(pos_).toUpper().unicode() - 'A' + 1);
      ++pos_;
      ++letters;
    }
    if (pos_ < s_.size() && s_.at(pos_) == QLatin1Char('$')) { absRow = true; ++pos_; }
    int r = 0, digits = 0;
    while (pos_ < s_.size() && s_.at(pos_).isDigit() && digits < 6) {
      r = r * 10 + s_.at(pos_).digitValue();
      ++pos_;
      ++digits;
    }
    if (letters == 0 || letters > 2 || digits == 0 || c > 256 || r < 1 || r > 65536)
      return fail(QStringLiteral("неверная ссылка на ячейку"));
    row = r - 1;
    // The row becomes zero-based. The column is zero-based with 0x4000 set when it is relative and
    // 0x8000 when the row is relative: B3 gives column 0xC001, and $B$3 gives 0x0001.
    col = (c - 1) | (absCol ? 0 : 0x4000) | (absRow ? 0 : 0x8000);
    return true;
  }

  bool reference(char cls, const QString& sheet, bool external) {
    int r1 = 0, c1 = 0;
    if (!cell(r1, c1)) return false;
    int r2 = r1, c2 = c1;
    // An area writes both rows before both columns: A1:B2 emits rows 0 and 1, then columns 0xC000
    // and 0xC001.
    const bool area = take(":");
    if (area && !cell(r2, c2)) return false;
    if (external) {
      // An empty callback or a negative index rejects the sheet name; otherwise the 16-bit index
      // follows the 3D token.
      const int ixti = sheetRef_ ? sheetRef_(sheet) : -1;
      if (ixti < 0) return fail(QStringLiteral("нет листа \"%1\"").arg(sheet));
      p8((area ? ptgArea3d : ptgRef3d) + (area ? areaClass(cls) : refClass(cls)));
      p16(ixti);
    } else {
      p8((area ? ptgArea : ptgRef) + (area ? areaClass(cls) : refClass(cls)));
    }
    p16(r1);
    if (area) p16(r2);
    p16(c1);
    if (area) p16(c2);
    return true;
  }

  bool call(const QString& name, char context) {
    const Function* f = nullptr;
    for (const Function& k : kFunctions)
      if (name == QLatin1String(k.name)) f = &k;
    if (!f) return fail(QStringLiteral("неизвестная функция %1").arg(name));
    // IF is compiled by callIf, because its branches need jump tokens.
    if (f->index == 1) return callIf(context);
    int argc = 0;
    skipBlanks();
    if (!take(")")) {
      for (;;) {
        const int n = static_cast<int>(std::strlen(f->args));
        char cls = 'V';
        // The argument's class comes from its position in the args string, where '+' repeats the
        // previous letter; past the end, the last letter is used. For SUBTOTAL with "VR+",
        // argument 0 is V and all others are R.
        if (argc < n) cls = f->args[argc] == '+' ? f->args[argc - 1] : f->args[argc];
        else cls = f->args[n - 1] == '+' ? f->args[n - 2] : f->args[n - 1];
        if (!expr(cls)) return false;
        ++argc;
        if (take(")")) break;
        // Both ',' and ';' separate arguments.
        if (!take(",") && !take(";")) return fail(QStringLiteral("в вызове %1 нет \",\" или \")\"").arg(name));
      }
    }
    if (argc < f->minArgs || argc > f->maxArgs) return fail(QStringLiteral("у функции %1 не то число аргументов").arg(name));
    // The call token takes the reference class when the table's result is R and the value class
    // otherwise.
    const int cls = f->result == 'R' ? 0 : 0x20;
    if (f->minArgs == f->maxArgs) {
      p8(ptgFunc + cls);
      p16(f->index);
    } else if (argc == 1 && f->index == 4) {  // SUM of one argument
      // This attribute token replaces the function token, and its two data bytes are zero.
      p8(ptgAttr);
      p8(0x10);
      p16(0);
    } else {
      p8(ptgFuncVar + cls);
      p8(argc);
      p16(f->index);
    }
    return true;
  }

  // IF jumps over the branch it does not take; its branches are of the class
  // the IF itself is asked for.
  bool callIf(char cls) {
    // The condition is always compiled as a value, whatever the class of the IF.
    if (!expr('V')) return false;
    if (!take(",") && !take(";")) return fail(QStringLiteral("у функции IF нет второго аргумента"));
    p8(ptgAttr);
    p8(0x02);
    const qsizetype ifAt = rpn_.size();
    p16(0);
    if (!expr(cls)) return false;
    int argc = 2;
    qsizetype skipAt = -1;
    if (take(",") || take(";")) {
      p8(ptgAttr);
      p8(0x08);
      skipAt = rpn_.size();
      p16(0);
      // The first offset counts from the IF's own slot to the slot of the skip after the true
      // branch: for IF(A1,1,2) the slot is at byte 7, the skip's at 14, so 7 is written.
      set16(ifAt, static_cast<int>(skipAt - ifAt));
      if (!expr(cls)) return false;
      argc = 3;
    }
    if (!take(")")) return fail(QStringLiteral("в вызове IF нет \")\""));
    p8(ptgAttr);
    p8(0x08);
    const qsizetype lastSkip = rpn_.size();
    p16(3);
    // With two arguments, the first offset reaches the final skip's slot instead.
    if (skipAt < 0) set16(ifAt, static_cast<int>(lastSkip - ifAt));
    p8(ptgFuncVar);
    p8(argc);
    p16(1);
    // Patched last because it needs the final length: for IF(A1,1,2) rpn_ ends at 27 and skipAt is
    // 14, so 27 - 16 - 1 = 10 is written.
    if (skipAt >= 0) set16(skipAt, static_cast<int>(rpn_.size() - (skipAt + 2) - 1));
    return true;
  }

  QString s_;
  qsizetype pos_ = 0;
  const SheetRefIndex& sheetRef_;
  QByteArray rpn_;
  QString error_;
};

}  // namespace

// On failure, the message gains the formula text and the result is empty; error may be null, and
// on success it is cleared.
QByteArray compileFormula(const QString& text, const SheetRefIndex& sheetRef, QString* error) {
  QByteArray out;
  QString e;
  Compiler c(text, sheetRef);
  if (!c.run(out, e)) {
    if (error) *error = QStringLiteral("ошибка в формуле \"%1\": %2").arg(text, e);
    return {};
  }
  if (error) error->clear();
  return out;
}

}  // namespace qyv::xls
