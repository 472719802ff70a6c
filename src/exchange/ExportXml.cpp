/*
 * Gives the XML exports their shared machinery over the template engine. OpenSkeleton reads the
 * whole skeleton file into FSkeleton, and ReadSkeleton then hands out its lines forward only. Put
 * stores a substituted value in FValues and leaves a sentinel run in the line, so the line helpers
 * (Cut, DropPrefix, the segment and replace functions) keep editing the line without ever matching
 * inside a value. FileLine expands each run, XML-escaped, only when the file is written. FValues
 * grows for the whole run and is emptied by ResetFormatRunState; ColumnValue and ApplyFunction
 * adapt the engine's columns, with FSite choosing the site variant.
 */
#include "exchange/ExportXml.h"

#include <QFile>
#include <QStringDecoder>
#include <QThread>

#include <cmath>

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "platform/Cp1251.h"
#include "platform/fb/Dataset.h"
#include "platform/DiskFull.h"

using qyv::Variant;

namespace {

// A value in a line: kSentinel, its index in decimal as kDigit0.., kEnd.
constexpr char16_t kSentinel = 0xE000, kEnd = 0xE001, kDigit0 = 0xE010;

// True for every code from kSentinel through the last digit character, so the unused codes between
// kEnd and kDigit0 count too; it tells a value's characters from skeleton text.
bool isSentinelChar(QChar c) { return c.unicode() >= kSentinel && c.unicode() <= kDigit0 + 9; }

// The integer of s, or def when s is empty or no whole integer; this is how a bare "SUM" column
// reads sum 1.
int intOr(const QString& s, int def) {
  bool ok = false;
  const int v = s.toInt(&ok);
  return ok ? v : def;
}

}  // namespace

// Defaults are the system clock, a random UUID and a real sleep of the given milliseconds; being
// static, a replacement holds for every instance until it is set back.
std::function<QDateTime()> TXmlExport::Now = [] { return QDateTime::currentDateTime(); };
std::function<QUuid()> TXmlExport::NewGuid = [] { return QUuid::createUuid(); };
std::function<void(int)> TXmlExport::Pause = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };

TXmlExport::TXmlExport(TdmDB& Db_, const TSession& Session_, bool Site) : TExportEngine(Db_, Session_), FSite(Site) {}

// Replaces each of the five characters XML reserves by its entity and copies the rest, so "a<b &
// c" becomes "a&lt;b &amp; c"; FileLine applies it to values only, while skeleton text goes out as
// read.
QString TXmlExport::EscapeXml(const QString& Text) {
  QString out;
  out.reserve(Text.size());
  for (QChar c : Text) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      case '\'': out += QLatin1String("&apos;"); break;
      default: out += c;
    }
  }
  return out;
}

// Clears what lives for a whole run: the values behind sentinels, the unplaced records, the
// skeleton and its position, the current column list and the account texts, with FPrevAccount
// starting as "0000".
void TXmlExport::ResetFormatRunState() {
  FValues.clear();
  FUnplaced.clear();
  FSkeleton.clear();
  FSkeletonPos = 0;
  FLastRead.clear();
  FCurCols = TOutputColumns();
  FCurColsSeen = 0;
  FHeadName.clear();
  FPrevAccount = QStringLiteral("0000");
  FCurAccount.clear();
}

// The site format refuses the ACCD row filter; every other key is known, "SUM" included, which the
// engine's default refuses.
bool TXmlExport::RowFilterKnown(const QString& Key) const {
  return !(FSite && Key == QLatin1String("ACCD"));
}

// ---------------------------------------------------------------------------
// the skeleton

bool TXmlExport::OpenSkeleton(const QString& Name, int Line) {
  if (Line <= 0) Line = -1;  // no "#TEMPLATE" line: the line being read
  // The name comes from the template, so only a bare file name is joined to the templates folder.
  if (!IsBareName(Name)) return Fail(QStringLiteral("имя файла шаблона XML \"%1\" недопустимо").arg(Name), Line);
  QFile f(qyv::appDir() + Session.TemplatesDir + Name);
  if (!f.open(QIODevice::ReadOnly))
    return Fail(QStringLiteral("не удалось открыть файл шаблона XML %1: %2").arg(Name, qyv::FileErrorText(f)), Line);
  QByteArray bytes = f.readAll();
  QString text;
  // The site skeleton is read as UTF-8 after dropping a leading byte-order mark; the other
  // format's skeleton is read as Windows-1251.
  if (FSite) {
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    text = QString::fromUtf8(bytes);  // bytes that are no UTF-8 read as U+FFFD
  } else {
    text = qyv::fromCp1251(bytes);
  }
  // Skeleton characters in the sentinel range become U+FFFD, so no text of the file can later be
  // taken for a value by DropFront, RemoveSegment or FileLine.
  for (QChar& c : text)
    if (isSentinelChar(c)) c = QChar(QChar::ReplacementCharacter);
  // A final newline would leave an empty last piece, which is dropped; the CR of CR LF endings is
  // chopped from each line, so both line endings give the same lines.
  FSkeleton = text.split(QLatin1Char('\n'));
  if (!FSkeleton.isEmpty() && FSkeleton.last().isEmpty()) FSkeleton.removeLast();
  for (QString& l : FSkeleton)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  FSkeletonPos = 0;
  FLastRead.clear();
  return true;
}

bool TXmlExport::ReadSkeleton(QString& Line) {
  // At the end only Line is cleared; FLastRead keeps the last real line.
  if (FSkeletonPos >= FSkeleton.size()) {
    Line.clear();
    return false;
  }
  Line = FSkeleton.at(FSkeletonPos++);
  FLastRead = Line;
  return true;
}

// ---------------------------------------------------------------------------
// lines

QString TXmlExport::Put(const QString& Value) {
  // An empty value adds no sentinel and no FValues entry, so it leaves the line unchanged.
  if (Value.isEmpty()) return QString();
  // The index is written in decimal with each digit shifted onto kDigit0: with 12 values stored,
  // Put("abc") returns kSentinel, kDigit0+1, kDigit0+2, kEnd and stores "abc" as value 12.
  QString s(1, QChar(kSentinel));
  for (QChar d : QString::number(FValues.size())) s += QChar(char16_t(kDigit0 + (d.unicode() - '0')));
  s += QChar(kEnd);
  FValues << Value;
  return s;
}

QString TXmlExport::FileLine(const QString& Line) const {
  // A line without any sentinel is returned as it is, without being copied.
  if (!Line.contains(QChar(kSentinel))) return Line;
  QString out;
  for (int i = 0; i < Line.size(); ++i) {
    if (Line.at(i).unicode() != kSentinel) {
      out += Line.at(i);
      continue;
    }
    // Digits are read up to kEnd and the for loop's increment then steps over kEnd; an index
    // outside FValues gives an empty value.
    int index = 0;
    while (++i < Line.size() && Line.at(i).unicode() != kEnd) index = index * 10 + (Line.at(i).unicode() - kDigit0);
    out += EscapeXml(FValues.value(index));
  }
  return out;
}

// Counts written characters: a plain character as one, a value as its full length, so a cut that
// ends exactly after a value drops its whole sentinel run.
QString TXmlExport::DropFront(const QString& Line, int N) {
  int i = 0, count = 0;
  while (i < Line.size() && count < N) {
    if (Line.at(i).unicode() != kSentinel) {
      ++i;
      ++count;
      continue;
    }
    // A sentinel without kEnd stops the count; the line is returned from that sentinel on.
    const int end = Line.indexOf(QChar(kEnd), i);
    if (end < 0) break;
    int index = 0;
    for (int j = i + 1; j < end; ++j) index = index * 10 + (Line.at(j).unicode() - kDigit0);
    const QString value = FValues.at(index);
    // For "ab", then a value "hello", then "xyz" and N = 4, the plain characters count 2 and the
    // value would reach 7, so "llo" is put as a new value and "xyz" follows it.
    if (count + value.size() > N) {
      // the cut runs through a value: what is left of it stays a value
      return Put(value.mid(N - count)) + Line.mid(end + 1);
    }
    count += value.size();
    i = end + 1;
  }
  return Line.mid(i);
}

// The 8 characters of "CODESTR=" and the closing "=" make the 9, plus the code's length:
// "CODESTR=0100=..." loses 13 written characters.
QString TXmlExport::DropPrefix(const QString& Line) { return DropFront(Line, 9 + Word(Line, QLatin1Char('='), 2).size()); }

// The text after the first "&" up to the second, or to the line's end when there is only one;
// empty without any "&".
QString TXmlExport::Segment(const QString& Line) {
  const int first = Line.indexOf(QLatin1Char('&'));
  if (first < 0) return QString();
  const int second = Line.indexOf(QLatin1Char('&'), first + 1);
  return Line.mid(first + 1, second < 0 ? -1 : second - first - 1);
}

// Without a second mark the removal runs to the line's end; with WithBlank, "ab &x&c" becomes
// "abc".
void TXmlExport::RemoveSegment(QString& Line, bool WithBlank) {
  const int first = Line.indexOf(QLatin1Char('&'));
  if (first < 0) return;
  const int second = Line.indexOf(QLatin1Char('&'), first + 1);
  const int end = second < 0 ? Line.size() : second + 1;
  // the character before the marks, unless it ends a value
  const int start = WithBlank && first > 0 && !isSentinelChar(Line.at(first - 1)) ? first - 1 : first;
  Line.remove(start, end - start);
}

// Only the first two "&" are removed and the segment's text stays; any further "&" is kept.
QString TXmlExport::DropMarks(QString Line) {
  for (int k = 0; k < 2; ++k) {
    const int p = Line.indexOf(QLatin1Char('&'));
    if (p >= 0) Line.remove(p, 1);
  }
  return Line;
}

// The search runs over the line as it stands, so it never lands inside an earlier value, which is
// only sentinel characters there.
bool TXmlExport::ReplaceFirst(QString& Line, const QString& Text, const QString& Value) {
  if (Text.isEmpty()) return false;
  const int p = Line.indexOf(Text, 0, Qt::CaseInsensitive);
  if (p < 0) return false;
  Line.replace(p, Text.size(), Put(Value));
  return true;
}

// All occurrences share one Put, so the value is stored once, and the search resumes right after
// each inserted run.
void TXmlExport::ReplaceAll(QString& Line, const QString& Text, const QString& Value) {
  int p = Line.indexOf(Text);
  if (p < 0) return;
  const QString put = Put(Value);
  while (p >= 0) {
    Line.replace(p, Text.size(), put);
    p = Line.indexOf(Text, p + put.size());
  }
}

// Only "", "0.00" and "0" count as empty; "0.0" does not.
bool TXmlExport::IsEmptyValue(const QString& V) {
  return V.isEmpty() || V == QLatin1String("0.00") || V == QLatin1String("0");
}

QString TXmlExport::Word(const QString& S, QChar Sep, int N) { return TUtils::ExtractWord(S, Sep, N); }

// ---------------------------------------------------------------------------
// values

QString TXmlExport::ColumnValue(const QString& Text, const TFieldMR& Rec) {
  // Attribute texts come first: KVR always, CODE_STR only for the tax-service format, BAC and
  // OKVED only for the site, so one column name reads differently per format.
  if (Text == QLatin1String("KVR") || (!FSite && Text == QLatin1String("CODE_STR")) ||
      (FSite && (Text == QLatin1String("BAC") || Text == QLatin1String("OKVED"))))
    return AttributeText(Text, Rec);
  if (Text == QLatin1String("KOSGU")) return CatalogCode(QStringLiteral("KOSGU"), Rec[FLD_KOSGU]);
  static const QStringList kBefore{QStringLiteral("FIN"), QStringLiteral("NUM_STR"), QStringLiteral("CODE_STR"),
                                   QStringLiteral("CODE_STR_DOP"), QStringLiteral("NAME_STR")};
  if (kBefore.contains(Text)) return TExportEngine::ColumnValue(Text, Rec);
  // Any text holding "SUM" is a sum whose index is characters 4 and 5: "SUM12" reads sum 12, "SUM"
  // sum 1. With "#TYPEVALUE" set it is written as a whole number (1234.4 gives "1234"), otherwise
  // with two decimals and zero as "0.00".
  if (Text.contains(QLatin1String("SUM"))) {
    const double v = SumValue(intOr(Text.mid(3, 2), 1));
    if (!FTypeValue.isEmpty()) return v == 0 ? QStringLiteral("0") : QString::number(qint64(std::nearbyint(v)));
    return v != 0 ? FormatNumber(v) : QStringLiteral("0.00");
  }
  // The tax-service BAC column is the BACC catalog code, or 20 zeros when the record has none.
  if (!FSite && Text == QLatin1String("BAC")) {
    const QString code = CatalogCode(QStringLiteral("BACC"), Rec[FLD_BACC]);
    return code.isEmpty() ? QString(20, QLatin1Char('0')) : code;
  }
  // Both dates are written as "MM.yyyy"; an empty or zero date gives an empty text.
  if (Text == QLatin1String("KRDOCDATE") || Text == QLatin1String("DATE1")) {
    const Variant& d = Rec[Text == QLatin1String("DATE1") ? FLD_DATE1 : FLD_KRDOCDATE];
    return IsEmptyOrZero(d, false) ? QString() : d.toDate().toString(QStringLiteral("MM.yyyy"));
  }
  if (Text == QLatin1String("ORGNAME")) return FHeadName;
  return TExportEngine::ColumnValue(Text, Rec);
}

bool TXmlExport::ApplyFunction(const QString& Text, const Variant& Func, const TFieldMR& Rec, int Line, QString& V) {
  const int kind = Func.at(0).toInt();
  const QString a2 = Func.at(1).toString(), a3 = Func.at(2).toString();
  if (kind == kNeisp) {  // no function here: a substring of the whole inner text's words
    const QList<Variant> sub{Variant(int(kSubstr)), Variant(Word(a2, QLatin1Char(','), 2)),
                             Variant(Word(a2, QLatin1Char(','), 3))};
    return TExportEngine::ApplyFunction(Text, Variant(sub), Rec, Line, V);
  }
  if (FSite && kind == kAccDR)
    return TExportEngine::ApplyFunction(Text, Variant(QList<Variant>{Variant(int(kSubstr)), Variant(a2), Variant(a3)}),
                                        Rec, Line, V);
  // Padding keeps only the digits of V and cuts or pads them to a3 characters: with a3 = 3,
  // "12-34" becomes "1234" and then "123". A negative width gives an empty text; a width that is
  // no integer ends the run naming the column list's template line.
  if (kind == kPadR || (FSite && kind == kPadL)) {
    bool ok = false;
    const int n = a3.toInt(&ok);
    if (!ok) return Fail(QStringLiteral("\"%1\" — не целое число в столбце %2").arg(a3, Text), Line);
    // The pad character is the first of a2, a blank when a2 is empty.
    const QChar pad = a2.isEmpty() ? QLatin1Char(' ') : a2.at(0);
    V = TUtils::RemoveAllButInts(V);
    if (V.size() >= n) V = V.left(std::max(n, 0));
    else V = kind == kPadR ? PadRight(V, pad, n) : PadLeft(V, pad, n);
    return true;
  }
  return TExportEngine::ApplyFunction(Text, Func, Rec, Line, V);
}

// The column's value is computed first, then its function if it has one; the template line of the
// column list goes along so a function error names it. An account column stores its text after the
// function.
bool TXmlExport::ColumnText(const TOutputColumns& Cols, int I, const TFieldMR& Rec, QString& V) {
  const QString& text = Cols.Cols.at(I);
  V = ColumnValue(text, Rec);
  const Variant func = Cols.Funcs.value(I);
  if (func.isArray() && !ApplyFunction(text, func, Rec, Cols.Line, V)) return false;
  // an account column becomes the current account
  if (text.contains(QLatin1String("ACC")) && !text.contains(QLatin1String("SUM")) && !text.contains(QLatin1String("PRE")))
    FCurAccount = V;
  return true;
}

// Order matters: FPrevAccount takes FCurAccount before PrepareRecord recomputes the account texts,
// and FCurAccount is replaced by FAccDF only afterwards; without account lookups both stay as
// ColumnText left them.
bool TXmlExport::PrepareXmlRecord(const TFieldMR& Rec) {
  const bool debit = !IsEmptyOrZero(Rec[FLD_ACCD], false);
  if (FAccLookups && debit) FPrevAccount = FCurAccount;
  const bool allZero = PrepareRecord(Rec);
  if (FAccLookups) FCurAccount = FAccDF;  // empty without a debit account
  return allZero;
}

void TXmlExport::Unplaced(const TFieldMR& Rec) {
  FUnplaced << QStringLiteral("отчет \"%1\", код строки %2").arg(FReportName, Rec[FLD_CODESTR].toString().trimmed());
}

// Lists at most 20 records and marks further ones with "…"; the count in the message is always the
// full number.
void TXmlExport::ReportUnplaced() {
  if (FUnplaced.isEmpty()) return;
  QStringList shown = FUnplaced.mid(0, 20);
  if (FUnplaced.size() > shown.size()) shown << QStringLiteral("…");
  TUtils::InformationDialog(
      QStringLiteral("Для записей отчетов (%1) в шаблоне XML нет строки, в файлы они не выгружены:\r").arg(FUnplaced.size()) +
      shown.join(QLatin1Char('\r')));
}

// FLatestCols is adopted only when it comes from another template line than the list adopted last;
// both start at 0, so nothing changes until an "#OUTPUT_DATA" has been read.
void TXmlExport::SyncColumns() {
  if (FLatestCols.Line == FCurColsSeen) return;
  FCurCols = FLatestCols;
  FCurColsSeen = FLatestCols.Line;
}

// The institution's ORGTYPE gives the header kind; when it is 0, a report with CATELSUBTYPE 1
// gives kind 1 and any other report kind 2. The header is looked up by institution, report,
// session period and FFinId.
qint64 TXmlExport::FindHeader() {
  int type = Db.Catalog_GetFieldById(QStringLiteral("ORGANIZATIONS"), FOrg.Id, QStringLiteral("ORGTYPE"), false).toInt();
  if (type == 0)
    type = Db.Catalog_GetFieldById(QStringLiteral("REPORTS"), FReportId, QStringLiteral("CATELSUBTYPE"), false).toInt() == 1
               ? 1
               : 2;
  return Db.FormHeaders_Get(FOrg.Id, FReportId, Variant::dayNumberOf(Session.GetPeriod()), FFinId, type);
}

// A negative header id gives an empty date without asking the database.
QString TXmlExport::CreationDate(qint64 HeaderId) {
  return HeaderId < 0 ? QString() : Db.ImportFNS_GetDateCreate(HeaderId);
}

// Counts the totals of the first group only; 0 when the header has no group.
int TXmlExport::TotalsCount() const { return FHeader.FGrpList.isEmpty() ? 0 : FHeader.FGrpList[0].Totals.size(); }

// Reads only the first row: a dataset that is missing or not active returns every text empty
// without being closed, and an empty one returns them empty after closing.
TXmlRekv TXmlRekv::Read(TdmDB& Db, qint64 OrgId) {
  TXmlRekv r;
  const TLinkedData linked(Db, QStringLiteral("Alter2"));
  qyv::fb::DataSource* src = Db.ImportFNS_GetRekvOrg(OrgId);
  qyv::fb::Dataset* ds = src ? src->dataSet() : nullptr;
  if (!ds || !ds->active()) return r;
  if (!ds->isEmpty()) {
    ds->first();
    auto text = [ds](const char* name) { return ds->fieldByName(QLatin1String(name)).asString(); };
    r.OrgName = text("ORGNAME");
    r.Inn = text("INN");
    r.RukFio = text("RUKFIO");
    r.Okpo = text("OKPO");
    r.Okato = text("OKATO");
    r.FnsCode = text("FNSCOD");
    r.Kpp = text("KPP");
    r.Okved = text("OKVED");
  }
  ds->close();
  return r;
}
