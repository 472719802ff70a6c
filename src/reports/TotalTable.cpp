/*
 * Fills a consolidated-table workbook sheet by sheet. FillTotalTable builds one SheetFill, whose
 * run follows the sheet chain from sheet 1 through each sheet's #NEXT_DATASHEET. For each sheet,
 * fillSheet reads the directive rows, classifies the marker row's codes into Column entries and
 * opens the records through openData. openData loads the line directory through readLines. write
 * then turns each kept record into one output row, cell by cell. Catalog texts are cached in
 * looked_ for the whole run, while the carried LAST codes are reset on every sheet.
 */
#include "reports/TotalTable.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <functional>

#include "core/DBManager.h"
#include "core/FieldAttrib.h"
#include "core/Utils.h"
#include "platform/Variant.h"
#include "platform/fb/Dataset.h"
#include "platform/xls/XLSFile.h"
#include "reports/TemplateMeta.h"

using qyv::Variant;

QString ColumnLetters(int Col) {
  QString s;
  // Bijective base 26, built from the right: 28 gives (27%26)=1 "B", then n=27/26=1 gives "A", so
  // "AB". A column of 0 or less gives an empty string.
  for (int n = Col; n > 0; n = (n - 1) / 26) s.prepend(QChar(u'A' + (n - 1) % 26));
  return s;
}

namespace {

// Surrounding blanks are ignored, and any text that is not a whole integer (including an empty
// one) yields the fallback.
int intOr(const QString& text, int fallback) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : fallback;
}

// Splits a comma list into integers, padding it to at least count items with fallback.
QList<int> numbers(const QString& value, int count, int fallback) {
  const QStringList parts = value.split(QLatin1Char(','));
  QList<int> out;
  // The list has as many items as the text has parts, but never fewer than count, and an empty
  // text counts as no parts. So "2,,5" with count 3 and fallback 1 gives [2,1,5], and "" with
  // count 0 gives [].
  for (int i = 0; i < std::max<qsizetype>(count, value.trimmed().isEmpty() ? 0 : parts.size()); ++i)
    out << (i < parts.size() ? intOr(parts.at(i), fallback) : fallback);
  return out;
}

}  // namespace

// The name is the text before the first '='. The value is the text between the first and second
// '=', and both are upper-cased.
void TTableDirectives::Read(const QString& Text) {
  const QString name = Text.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
  const QString value = Text.section(QLatin1Char('='), 1, 1).trimmed().toUpper();
  if (name == QLatin1String("#INPUT_RANGE")) {
    const int defaults[] = {1, 1, 0};
    // Missing or non-numeric items keep their default, so "#INPUT_RANGE=2" gives {2,1,0}.
    for (int i = 0; i < 3; ++i) InputRange[i] = intOr(value.section(QLatin1Char(','), i, i), defaults[i]);
  } else if (name == QLatin1String("#INPUT_STRS")) {
    // INPUT_STRS is padded to three columns with 1. INPUT_SUMS takes exactly the listed items,
    // with 0 for unreadable ones.
    InputStrs = numbers(value, 3, 1);
  } else if (name == QLatin1String("#INPUT_SUMS")) {
    InputSums = numbers(value, 0, 0);
  } else if (name == QLatin1String("#NUM_GROUP")) {
    NumGroup = intOr(value, 0);
  } else if (name == QLatin1String("#DATARANGE")) {
    // An empty value keeps the range name SRC.
    DataRange = value.isEmpty() ? QStringLiteral("SRC") : value;
  } else if (name == QLatin1String("#EMPTY")) {
    Empty = intOr(value, 0);
  } else if (name == QLatin1String("#NEXT_DATASHEET")) {
    NextDataSheet = intOr(value, 0);
  }
}

namespace {

// What a marker-row code writes.
enum class Kind {
  OrgName, OrgType, Fin, Kosgu, Kvr, NumStr, LastCodeStr, CodeStr, LastCodeStrDop, CodeStrDop, NameStr, Sum, Kbk,
  Acc, Catalog, KrDocNum, KrDocDate, Date1, YearZ, Formula, Other
};

// A code written from a catalog element of the row's id column.
struct CatalogCode {
  // The marker code, matched exactly.
  const char* code;
  // The record's id column. Several codes share a catalog but read a different column, such as
  // OKATO2 reading ID_OKATO2.
  const char* column;
  const char* catalog;
  const char* field;  // "" the element's code, "NAME" its name, else that field
};
constexpr CatalogCode kCatalogCodes[] = {
    {"ITSTR", "ID_ITSTR", "ITSTR", ""},
    {"NAME_ITSTR", "ID_ITSTR", "ITSTR", "NAME"},
    {"DEALTYPE", "ID_DEALTYPE", "DEALTYPES", "NAME"},
    {"RAZDB", "ID_RAZDB", "RAZDB", ""},
    {"SUBSIDIC", "ID_SUBSIDIC", "SUBSIDIC", ""},
    {"NAME_SUBSIDIC", "ID_SUBSIDIC", "SUBSIDIC", "CATELNAME"},
    {"NAMESHORT_SUBSIDIC", "ID_SUBSIDIC", "SUBSIDIC", "CATELNAMESHORT"},
    {"FINVL", "ID_FINVL", "FINVL", ""},
    {"OKATO", "ID_OKATO", "OKATO", ""},
    {"OKATO2", "ID_OKATO2", "OKATO", ""},
    {"ELEMB", "ID_ELEMB", "ELEMB", ""},
    {"KGBK", "ID_KGBK", "KGBK", ""},
    {"KGBK2", "ID_KGBK2", "KGBK", ""},
    {"NAME_FINVL", "ID_FINVL", "FINVL", "CATELNAME"},
    {"KRDOCTYPE", "ID_KRDOCTYPE", "KRDOCTYPE", "NAME"},
    {"CTRLTYPE", "ID_CTRLTYPE", "CTRLTYPE", ""},
    {"NAME_CTRLTYPE", "ID_CTRLTYPE", "CTRLTYPE", "NAME"},
    {"CREASON", "ID_CREASON", "CREASON", ""},
    {"GOSUSL", "ID_GOSUSL", "GOSUSL", ""},
    {"NAME_GOSUSL", "ID_GOSUSL", "GOSUSL", "CATELNAME"},
    {"NAMESHORT_GOSUSL", "ID_GOSUSL", "GOSUSL", "CATELNAMESHORT"},
    {"BAC", "ID_BACC", "BACC", ""},
    {"OKVED", "ID_OKVED", "OKVED", ""},
};

struct Column {
  int col = 0;
  QString code;      // upper case
  QString text;      // as written in the template (formulas keep their case)
  Kind kind = Kind::Other;
  const CatalogCode* catalog = nullptr;
  int sumIndex = 0;  // from 1
  bool part = false;  // "(x,start,length)": a part of the text
  int start = 0, length = 0;
};

// Maps one marker-cell text to its Kind. The test order matters, because the contains-tests
// (CODE_STR_DOP, SUM, KBK, ACC) catch any code that earlier exact tests did not.
Column classify(int col, const QString& text) {
  Column c;
  c.col = col;
  c.text = text;
  c.code = text.toUpper();
  const QString& k = c.code;
  const auto is = [&k](const char* s) { return k == QLatin1String(s); };
  const auto has = [&k](const char* s) { return k.contains(QLatin1String(s)); };
  // A formula may name any function (SUM among them): it is recognised first.
  if (k.startsWith(QLatin1String("FRML="))) c.kind = Kind::Formula;
  else if (is("ORGNAME")) c.kind = Kind::OrgName;
  else if (is("ORGTYPE")) c.kind = Kind::OrgType;
  else if (is("FIN")) c.kind = Kind::Fin;
  else if (is("KOSGU")) c.kind = Kind::Kosgu;
  else if (is("KVR")) c.kind = Kind::Kvr;
  else if (is("NUM_STR")) c.kind = Kind::NumStr;
  else if (is("LAST(CODE_STR)")) c.kind = Kind::LastCodeStr;
  else if (is("CODE_STR")) c.kind = Kind::CodeStr;
  else if (is("LAST(CODE_STR_DOP)")) c.kind = Kind::LastCodeStrDop;
  else if (has("CODE_STR_DOP")) c.kind = Kind::CodeStrDop;
  else if (is("NAME_STR")) c.kind = Kind::NameStr;
  else if (has("SUM")) {
    c.kind = Kind::Sum;
    // The two characters after "SUM" give the index: "SUM2" gives 2 and "SUM12" gives 12. A bare
    // "SUM" or "SUMX" falls back to 1.
    c.sumIndex = intOr(k.mid(3, 2), 1);
  } else if (has("KBK")) c.kind = Kind::Kbk;
  else if (has("ACC")) c.kind = Kind::Acc;
  else if (is("KRDOCNUM")) c.kind = Kind::KrDocNum;
  else if (is("KRDOCDATE")) c.kind = Kind::KrDocDate;
  else if (is("DATE1")) c.kind = Kind::Date1;
  else if (is("YEARZ")) c.kind = Kind::YearZ;
  else {
    // A code matching nothing stays Kind::Other, and write then copies the record's field of that
    // name.
    for (const CatalogCode& cc : kCatalogCodes)
      if (is(cc.code)) {
        c.kind = Kind::Catalog;
        c.catalog = &cc;
      }
  }
  // The part of the text: only looked-up codes take it (a LAST code's own
  // parentheses are no part rule).
  const int open = k.indexOf(QLatin1Char('('));
  // For "KBK(X,4,3)" the items are "X,4,3", so start is 4 and length is 3. The first item is not
  // read.
  if (open >= 0 && (c.kind == Kind::Kbk || c.kind == Kind::Acc || c.kind == Kind::CodeStrDop)) {
    const QString items = k.mid(open + 1).section(QLatin1Char(')'), 0, 0);
    c.part = true;
    c.start = intOr(items.section(QLatin1Char(','), 1, 1), 0);
    c.length = intOr(items.section(QLatin1Char(','), 2, 2), 0);
  }
  return c;
}

// Cuts the looked-up text to its part. With start 4 and length 3 this gives characters 4 to 6. A
// start below 1 counts as 1, and a missing or zero length gives an empty text.
QString partOf(const Column& c, const QString& text) {
  if (!c.part) return text;
  if (c.length <= 0) return QString();
  return text.mid(std::max(c.start, 1) - 1, c.length);
}

// One line of the report template, keyed in lines_ by its NUM_STR.
struct Line {
  QString code, name, dop;
};

QString dateText(const Variant& v) {
  // A null value or day number 0 writes an empty cell rather than the zero date.
  if (v.isEmptyOrNull() || v.toDouble() == 0) return QString();
  return v.toDate().toString(qyv::formatSettings().shortDateFormat);
}

// One sheet's filling.
class SheetFill {
 public:
  // Keeps a reference to the workbook, so the book must outlive the fill.
  SheetFill(qyv::TXLSFile& book, qint64 report, qint64 org, const QDate& period, const QString& mask)
      : book_(book), report_(report), org_(org), period_(period), mask_(mask) {}

  // The chain from sheet 1; false with error_.
  bool run();
  QString error_;

 private:
  bool fillSheet(int sheet, int& next);
  bool openData(const TTableDirectives& d, bool multiRow);
  void readLines();
  Variant value(int row, const QString& column) const;
  qint64 id(int row, const QString& column) const { return value(row, column).toInt64(); }
  // Catalog texts, looked up once per run; none for id 0.
  QString lookup(const QString& key, qint64 id, const std::function<QString()>& get);
  QString code(const QString& catalog, qint64 id);
  QString name(const QString& catalog, qint64 id);
  QString field(const QString& catalog, qint64 id, const QString& field);
  bool write(const Column& c, int row, int outRow, bool multiRow, const QList<double>& sums);
  bool fail(const QString& text) {
    error_ = text;
    return false;
  }

  qyv::TXLSFile& book_;
  qint64 report_, org_;
  QDate period_;
  QString mask_;
  qyv::fb::Dataset* data_ = nullptr;
  QHash<int, Line> lines_;
  QHash<QString, QString> looked_;  // catalog lookups of this run
  QString lastCode_, lastDop_;
};

// Stops at next 0 or at a sheet already filled. A chain 1→2→1 therefore fills sheets 1 and 2 once
// each.
bool SheetFill::run() {
  QSet<int> done;
  for (int sheet = 1; sheet > 0;) {
    // a chain that comes back to a filled sheet ends there
    if (done.contains(sheet)) break;
    done.insert(sheet);
    int next = 0;
    bool ok = false;
    {
      const TLinkedData linked(*dmDB, QStringLiteral("Alter2"));
      ok = fillSheet(sheet, next);
      // The sheet's data set is closed and dropped inside the linked-data scope, so no sheet's
      // records are still open when the next sheet starts.
      if (data_) data_->close();
      data_ = nullptr;
    }
    // A failing sheet ends the chain, and sheets after it stay unfilled.
    if (!ok) return false;
    sheet = next;
  }
  return true;
}

bool SheetFill::fillSheet(int sheet, int& next) {
  // CATELTYPE 1 marks a multi-row report: its records carry their own line codes and come from the
  // multi-row query.
  const bool multiRow =
      dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), report_, QStringLiteral("CATELTYPE"), false).toInt() == 1;
  if (!book_.SetActiveSheet(sheet) || !book_.SetSelectedSheet(sheet))
    return fail(QStringLiteral("В шаблоне сводной таблицы нет листа %1.").arg(sheet));
  TTableDirectives d;
  const int last = book_.MaxRow();
  int title = last;
  // The title row is the first row whose column-1 text does not start with '#'. If every row is a
  // directive, the title is the last row.
  for (int r = 1; r <= last; ++r) {
    const QString text = book_.CellText(r, 1).trimmed();
    if (!text.startsWith(QLatin1Char('#'))) {
      title = r;
      break;
    }
    d.Read(text);
  }
  next = d.NextDataSheet;
  const int marker = title + 1;
  QList<Column> columns;
  bool hasSum = false;
  // Empty marker cells get no Column, so those output columns are never written.
  for (int c = 1; c <= book_.MaxCol(); ++c) {
    const QString text = book_.CellText(marker, c).trimmed();
    if (text.isEmpty()) continue;
    columns << classify(c, text);
    hasSum = hasSum || columns.last().kind == Kind::Sum;
  }
  // The LAST codes carry over only between rows of one sheet.
  lastCode_.clear();
  lastDop_.clear();

  if (!openData(d, multiRow)) return false;
  const int count = data_->recordCount();
  QList<int> sumColumns;
  // Every record field whose name contains SUM becomes a sum in field order, so SUM1 is the first
  // such field.
  for (int i = 0; i < data_->fieldCount(); ++i)
    if (data_->fieldDef(i).name.toUpper().contains(QLatin1String("SUM"))) sumColumns << i;

  // The first record is written into the marker row itself, replacing the codes.
  int outRow = marker;
  bool overwritable = false;  // the output row holds a zero row the next one may take
  int shown = -1;
  for (int r = 0; r < count; ++r) {
    // Progress runs from 10 to 100 and is reported only when the rounded value changes. For
    // example, with 45 records, record 9 gives 18+10=28.
    const int pos = static_cast<int>(std::lround(r * 90.0 / count)) + 10;
    if (pos != shown) TUtils::Progress(shown = pos, QStringLiteral("Продолжается формирование"), QString(), false, false);
    if (d.NumGroup != 0 && value(r, QStringLiteral("NUM_GROUP")).toInt() != d.NumGroup) continue;
    QList<double> sums;
    bool zero = false;
    // Without any SUM column no row counts as zero, so #EMPTY has no effect.
    if (hasSum) {
      zero = true;
      for (int c : sumColumns) {
        sums << data_->valueAt(r, c).toDouble();
        zero = zero && sums.last() == 0;
      }
      if (zero && d.Empty == 0) continue;
    }
    for (const Column& c : columns)
      if (!write(c, r, outRow, multiRow, sums)) return false;
    // With #EMPTY=2 an all-zero row stays at outRow, and the next kept record writes over it.
    overwritable = zero && d.Empty == 2;
    if (!overwritable) ++outRow;
  }
  // A zero row left at the end would otherwise remain. With rows zero, nonzero, zero, the first is
  // overwritten and the last is deleted here.
  if (overwritable && !book_.DeleteRows(outRow, 1)) return fail(book_.GetLastError());

  // Only the first workbook name equal to #DATARANGE is reset, to span the title row through the
  // used rows and columns. If no name matches, nothing changes.
  for (int i = 1; i <= book_.NamedRangeCount(); ++i)
    if (book_.NamedRange(i).Name == d.DataRange) {
      if (!book_.SetNamedRange(i, title, 1, std::max(book_.MaxRow(), title), std::max(book_.MaxCol(), 1)))
        return fail(book_.GetLastError());
      break;
    }
  return true;
}

bool SheetFill::openData(const TTableDirectives& d, bool multiRow) {
  // The period is passed to the queries as its day number.
  const double period = Variant::dayNumberOf(period_);
  qyv::fb::DataSource* src = nullptr;
  if (multiRow) {
    readLines();
    TFieldAttribEnumArray select, groupBy;
    // Reads a REPORTS field text and parses it into field attributes for the multi-row query.
    const auto cols = [this](const char* column, TFieldAttribEnumArray& out) {
      StrToAttribArray(dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), report_, QLatin1String(column), false)
                           .toString(),
                       out);
    };
    cols("SELECTCOLS", select);
    cols("GROUPBYCOLS", groupBy);
    src = dmDB->TableDataMR_GetAll(org_, report_, period, mask_, select, groupBy);
  } else {
    // Builds the line directory from the report's own template only when none is stored yet, using
    // #INPUT_RANGE and #INPUT_STRS. readLines must run after this so the new lines are seen.
    if (!dmDB->TempFormMeta_Exist(report_)) {
      TUtils::Progress(5, QStringLiteral("Формируется справочник строк"), QString(), false, false);
      QString error;
      if (!SyncTemplateMeta(d.InputRange.at(0), d.InputRange.at(1), d.InputRange.at(2), false, d.InputStrs, period_,
                            report_, &error))
        return fail(error);
    }
    readLines();
    src = dmDB->TableData_GetAll(org_, report_, period, mask_, d.InputSums);
  }
  data_ = src ? src->dataSet() : nullptr;
  // A null or inactive data set fails with the database's last error.
  if (!data_ || !data_->active()) return fail(dmDB->GetLastError());
  return true;
}

void SheetFill::readLines() {
  lines_.clear();
  const TLinkedData linked(*dmDB, QStringLiteral("Alter1"));
  qyv::fb::DataSource* src = dmDB->Catalog_GetAll(QStringLiteral("TEMPFORMSTRS"), QStringLiteral("ID_REPORT, NUM_STR"),
                                                  QStringLiteral("ID_REPORT = %1").arg(report_));
  // An unreadable directory leaves lines_ empty, so the line-based codes write empty text. Records
  // sharing a NUM_STR keep the last one read.
  if (qyv::fb::Dataset* ds = src ? src->dataSet() : nullptr; ds && ds->active()) {
    const int num = ds->fieldIndex(QStringLiteral("NUM_STR")), code = ds->fieldIndex(QStringLiteral("CODE_STR")),
              name = ds->fieldIndex(QStringLiteral("NAME_STR")), dop = ds->fieldIndex(QStringLiteral("CODE_STR_DOP"));
    for (int r = 0; r < ds->recordCount(); ++r)
      lines_.insert(ds->valueAt(r, num).toInt(),
                    {ds->valueAt(r, code).toString(), ds->valueAt(r, name).toString(), ds->valueAt(r, dop).toString()});
    ds->close();
  }
}

Variant SheetFill::value(int row, const QString& column) const {
  const int c = data_->fieldIndex(column);
  // A column absent from the record set yields an empty Variant, which write turns into an empty
  // cell.
  return c < 0 ? Variant() : data_->valueAt(row, c);
}

QString SheetFill::lookup(const QString& key, qint64 id, const std::function<QString()>& get) {
  auto it = looked_.constFind(key);
  // Each result is cached under catalog, kind and id, including the empty text for id 0, which
  // never reaches the database.
  if (it == looked_.constEnd()) it = looked_.insert(key, id == 0 ? QString() : get());
  return *it;
}

QString SheetFill::code(const QString& catalog, qint64 id) {
  return lookup(catalog + QStringLiteral(":code:") + QString::number(id), id,
                [&] { return dmDB->Catalog_GetCodeById(catalog, id); });
}

QString SheetFill::name(const QString& catalog, qint64 id) {
  return lookup(catalog + QStringLiteral(":name:") + QString::number(id), id,
                [&] { return dmDB->Catalog_GetNameById(catalog, id); });
}

QString SheetFill::field(const QString& catalog, qint64 id, const QString& field) {
  return lookup(catalog + QLatin1Char(':') + field + QLatin1Char(':') + QString::number(id), id,
                [&] { return dmDB->Catalog_GetFieldById(catalog, id, field, false).toString(); });
}

bool SheetFill::write(const Column& c, int row, int outRow, bool multiRow, const QList<double>& sums) {
  const int num = value(row, QStringLiteral("NUM_STR")).toInt();
  // A record whose NUM_STR has no line gets an empty Line.
  const Line line = lines_.value(num);
  const auto lineOrRow = [&](const QString& column, const QString& ofLine) {
    return multiRow ? value(row, column).toString() : ofLine;
  };
  // A record keeps its line code as a number; the forms show it with three
  // digits at least ("010").
  const auto lineCode = [&](const QString& ofLine) {
    if (!multiRow) return ofLine;
    const Variant v = value(row, QStringLiteral("CODE_STR"));
    // Non-numeric or fractional values are written as their text. Whole numbers are padded, so 10
    // gives "010" while 1234 stays "1234".
    if (v.isEmptyOrNull() || !v.isNumeric() || v.toDouble() != std::trunc(v.toDouble())) return v.toString();
    return QStringLiteral("%1").arg(static_cast<qint64>(v.toDouble()), 3, 10, QLatin1Char('0'));
  };
  Variant v;
  switch (c.kind) {
    case Kind::Formula: {
      // Dropping "FRML" keeps the '='. For output row 5 in column C, "FRML=SUM(A[ROW]:[COL][ROW])"
      // becomes "=SUM(A5:C5)".
      QString f = c.text.mid(4);
      f.replace(QLatin1String("[COL]"), ColumnLetters(c.col), Qt::CaseInsensitive);
      f.replace(QLatin1String("[ROW]"), QString::number(outRow), Qt::CaseInsensitive);
      if (!book_.SetCellFormula(outRow, c.col, f))
        return fail(QStringLiteral("Ячейка %1%2: %3").arg(ColumnLetters(c.col)).arg(outRow).arg(book_.GetLastError()));
      // The formula replaces the cell's value, so no SetCellValue follows.
      return true;
    }
    case Kind::OrgName: {
      const qint64 o = id(row, QStringLiteral("ID_ORGANIZATION"));
      v = Variant(lookup(QStringLiteral("ORGANIZATIONS:name:") + QString::number(o), o,
                         [&] { return dmDB->Organizations_GetNameById(o); }));
      break;
    }
    case Kind::OrgType: {
      static const char* const names[] = {"-", "Казенное", "Бюджетное", "Автономное"};
      const int t = value(row, QStringLiteral("ORGTYPE")).toInt();
      // The type number is followed by its name. For example, 2 gives "2 Бюджетное", and a number
      // outside 0 to 3 gives the number and a space.
      v = Variant(QString::number(t) + QLatin1Char(' ') +
                  (t >= 0 && t <= 3 ? QString::fromUtf8(names[t]) : QString()));
      break;
    }
    // codes are written as the catalog holds them, leading zeros and all
    case Kind::Fin: v = Variant(code(QStringLiteral("FIN"), id(row, QStringLiteral("ID_FIN")))); break;
    case Kind::Kosgu: v = Variant(code(QStringLiteral("KOSGU"), id(row, QStringLiteral("ID_KOSGU")))); break;
    case Kind::Kvr: v = Variant(code(QStringLiteral("KVR"), id(row, QStringLiteral("ID_KVR")))); break;
    case Kind::NumStr: v = Variant(static_cast<double>(num)); break;
    case Kind::LastCodeStr: {
      const QString s = lineCode(line.code);
      // An empty code repeats the last nonempty code of the sheet, so group rows without a code
      // still show one.
      if (!s.isEmpty()) lastCode_ = s;
      v = Variant(lastCode_);
      break;
    }
    case Kind::CodeStr: v = Variant(lineCode(line.code)); break;
    case Kind::LastCodeStrDop: {
      const QString s = lineOrRow(QStringLiteral("CODE_STR_DOP"), line.dop);
      if (!s.isEmpty()) lastDop_ = s;
      v = Variant(lastDop_);
      break;
    }
    case Kind::CodeStrDop: v = Variant(partOf(c, line.dop)); break;
    case Kind::NameStr: v = Variant(line.name); break;
    case Kind::Sum:
      // A SUM column beyond the record's sum fields writes an empty text. For example, SUM3 with
      // two sum fields writes nothing.
      v = c.sumIndex >= 1 && c.sumIndex <= sums.size() ? Variant(sums.at(c.sumIndex - 1)) : Variant(QString());
      break;
    case Kind::Kbk: v = Variant(partOf(c, code(QStringLiteral("KBK"), id(row, QStringLiteral("ID_KBK"))))); break;
    case Kind::Acc: {
      // A 'D' anywhere in the code selects the debit account column ID_ACCD, otherwise the credit
      // column ID_ACCC. An 'F' asks for the account with its fin, taken from ID_FIN1 when present.
      const QString column = c.code.contains(QLatin1Char('D')) ? QStringLiteral("ID_ACCD") : QStringLiteral("ID_ACCC");
      QString text;
      if (data_->fieldIndex(column) >= 0) {
        const qint64 acc = id(row, column);
        if (c.code.contains(QLatin1Char('F'))) {
          const qint64 fin = data_->fieldIndex(QStringLiteral("ID_FIN1")) >= 0 ? id(row, QStringLiteral("ID_FIN1"))
                                                                               : id(row, QStringLiteral("ID_FIN"));
          text = acc == 0 ? QString() : dmDB->GetAccWithFinById(acc, fin, false);
        } else {
          text = code(QStringLiteral("ACCOUNT"), acc);
        }
      }
      v = Variant(partOf(c, text));
      break;
    }
    case Kind::Catalog: {
      const QString catalog = QLatin1String(c.catalog->catalog);
      const qint64 i = id(row, QLatin1String(c.catalog->column));
      const QLatin1String f(c.catalog->field);
      // An empty field name writes the element's code, "NAME" writes its name, and any other name
      // writes that field.
      v = Variant(f.isEmpty() ? code(catalog, i) : f == QLatin1String("NAME") ? name(catalog, i) : field(catalog, i, f));
      break;
    }
    case Kind::KrDocNum: {
      const Variant n = value(row, QStringLiteral("KRDOCNUM"));
      v = n.isEmptyOrNull() ? Variant(QString()) : Variant(n.toDouble());
      break;
    }
    case Kind::KrDocDate: v = Variant(dateText(value(row, QStringLiteral("YEARZ")))); break;
    case Kind::Date1: v = Variant(dateText(value(row, QStringLiteral("DATE1")))); break;
    case Kind::YearZ: {
      const Variant y = value(row, QStringLiteral("YEARZ"));
      // no date counts as day 0 (30.12.1899)
      v = Variant(static_cast<double>(y.isEmptyOrNull() ? 1899 : y.toDate().year()));
      break;
    }
    case Kind::Other: v = value(row, c.code); break;
  }
  // An empty or null value is written as an empty text.
  if (v.isEmptyOrNull()) v = Variant(QString());
  if (!book_.SetCellValue(outRow, c.col, v)) return fail(book_.GetLastError());
  return true;
}

}  // namespace

bool FillTotalTable(qyv::TXLSFile& Book, qint64 ReportId, qint64 OrganizationId, const QDate& Period,
                    QString* Error) {
  // the consolidation's own set of subordinates: an empty mask takes nobody
  const QString mask = dmDB->Organizations_GetSubordinatesMask(OrganizationId);
  // The line directory is cleared before any sheet is filled.
  dmDB->TempFormMetaStrs_Clear();
  SheetFill fill(Book, ReportId, OrganizationId, Period, mask);
  const bool ok = fill.run();
  // The reason is copied only when the caller passed a place for it.
  if (!ok && Error) *Error = fill.error_;
  return ok;
}
