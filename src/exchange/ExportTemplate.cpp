/*
 * Interprets a line-based export template of "name=value" directives and "//" comments for one
 * institution, and writes report data as text files into a given folder. Run loads the period's
 * reports, resets all run and block state, and passes each CP1251-decoded line to ApplyLine. A
 * directive first goes to the derived format's FormatDirective; otherwise it sets the engine's
 * report, filter, column or total settings. A change of the #FK_FORM form/table pair runs the
 * collected block: ExecuteBlock loads rows, then calls the derived OpenBlock, WriteRows and
 * CloseBlock, or NoDataBlock. File lines are buffered until CloseFile, and on any failure every
 * file named so far is removed.
 */
#include "exchange/ExportTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/ShippedForms.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "platform/Cp1251.h"
#include "platform/DiskFull.h"
#include "platform/TempDir.h"
#include "platform/fb/Dataset.h"
#include "reports/TemplateMeta.h"

using qyv::Variant;

namespace {

// Comma-separated fields, counted from 1 as every caller here uses them.
QString word(const QString& s, int n) { return TUtils::ExtractWord(s, QLatin1Char(','), n); }
int words(const QString& s) { return TUtils::WordCount(s, QLatin1Char(',')); }

// Returns def when s is not a whole number, for example when it is empty or "1.5". ok tells the
// two cases apart, which lets #TOTAL distinguish a given "0" from text that is not a number.
int intOr(const QString& s, int def, bool* ok = nullptr) {
  bool good = false;
  const int v = s.toInt(&good);
  if (ok) *ok = good;
  return good ? v : def;
}

bool emptyOrZero(const Variant& v) { return IsEmptyOrZero(v, false); }

// What a value may not carry into a line of the file: the column separator
// and line breaks.
QString cleanValue(QString v) {
  // "\r" is dropped and "\n" becomes a space, so a value "a\r\nb" is written as "a b" and stays on
  // one file line.
  v.remove(QLatin1Char('\r'));
  v.replace(QLatin1Char('\n'), QLatin1Char(' '));
  v.replace(QLatin1Char('|'), QLatin1Char(' '));
  return v;
}

QString digitsOnly(const QString& s) { return TUtils::RemoveAllButInts(s); }

// An empty or zero date gives empty text. Any other value is written as day.month.year with
// leading zeros.
QString shortDate(const Variant& v) {
  if (emptyOrZero(v)) return QString();
  return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
}

using enum TExportEngine::TFuncKind;

// Any name not in the table, including a misspelt one, falls back to kSubstr. It then cuts a
// substring using its second and third arguments.
int funcKind(const QString& name) {
  static const QHash<QString, int> kinds{{QStringLiteral("PADR"), kPadR},      {QStringLiteral("PADL"), kPadL},
                                         {QStringLiteral("LAST"), kLast},      {QStringLiteral("SUBTOTAL"), kSubTotal},
                                         {QStringLiteral("SUM"), kSum},        {QStringLiteral("PERC"), kPerc},
                                         {QStringLiteral("ACCZ"), kAccZ},      {QStringLiteral("ACCS"), kAccS},
                                         {QStringLiteral("ACCDR"), kAccDR},    {QStringLiteral("NEISP"), kNeisp}};
  return kinds.value(name, kSubstr);
}

// Attributes whose value is a catalog id, by the column keyword that writes
// their code.
struct TCodeColumn {
  const char* Text;
  TFieldAttribEnum Attrib;
  const char* Catalog;
  const char* Field;  // null: the code; "": the name; else that column
};
// ColumnValue looks these up by exact keyword. Several keywords share one attribute and catalog
// and differ only in what they read: GOSUSL writes the code, NAME_GOSUSL writes CATELNAME,
// NAMESHORT_GOSUSL writes CATELNAMESHORT.
const TCodeColumn kCodeColumns[] = {
    {"KVR", FLD_KVR, "KVR", nullptr},
    {"ITSTR", FLD_ITSTR, "ITSTR", nullptr},
    {"NAME_ITSTR", FLD_ITSTR, "ITSTR", ""},
    {"DEALTYPE", FLD_DEALTYPE, "DEALTYPES", ""},
    {"RAZDB", FLD_RAZDB, "RAZDB", nullptr},
    {"SUBSIDIC", FLD_SUBSIDIC, "SUBSIDIC", nullptr},
    {"NAME_SUBSIDIC", FLD_SUBSIDIC, "SUBSIDIC", "CATELNAME"},
    {"NAMESHORT_SUBSIDIC", FLD_SUBSIDIC, "SUBSIDIC", "CATELNAMESHORT"},
    {"FINVL", FLD_FINVL, "FINVL", nullptr},
    {"NAME_FINVL", FLD_FINVL, "FINVL", "CATELNAME"},
    {"OKATO", FLD_OKATO, "OKATO", nullptr},
    {"OKATO2", FLD_OKATO2, "OKATO", nullptr},
    {"ELEMB", FLD_ELEMB, "ELEMB", nullptr},
    {"KGBK", FLD_KGBK, "KGBK", nullptr},
    {"KGBK2", FLD_KGBK2, "KGBK", nullptr},
    {"KRDOCTYPE", FLD_KRDOCTYPE, "KRDOCTYPE", ""},
    {"CTRLTYPE", FLD_CTRLTYPE, "CTRLTYPE", nullptr},
    {"NAME_CTRLTYPE", FLD_CTRLTYPE, "CTRLTYPE", ""},
    {"CREASON", FLD_CREASON, "CREASON", nullptr},
    {"GOSUSL", FLD_GOSUSL, "GOSUSL", nullptr},
    {"NAME_GOSUSL", FLD_GOSUSL, "GOSUSL", "CATELNAME"},
    {"NAMESHORT_GOSUSL", FLD_GOSUSL, "GOSUSL", "CATELNAMESHORT"},
    {"BAC", FLD_BACC, "BACC", nullptr},
    {"OKVED", FLD_OKVED, "OKVED", nullptr},
};

}  // namespace

// ---------------------------------------------------------------------------
// the language's pieces

void TExportEngine::ParseColumnList(const QString& Value, TFieldAttribEnumArray& Cols, TColsFunc& Funcs) {
  // A plain name adds its attribute with an empty function entry. A bracketed item adds the
  // attribute of its first inner word with {kind, second word, third word}, where kind is 2 for
  // ACTPAS and 1 for any other name, and missing numbers read 0. Items naming no attribute are
  // dropped together with their function, so Cols and Funcs stay the same length.
  Cols.clear();
  Funcs.clear();
  const QStringList parts = Value.split(QLatin1Char(','));
  for (int i = 0; i < parts.size(); ++i) {
    QString item = parts[i];
    // An item whose "(" is not closed in its own piece is joined with the following pieces until
    // one holds ")". For example, "ACTPAS(ACCD", "1", "3)" become "ACTPAS(ACCD,1,3)" again.
    if (item.contains(QLatin1Char('(')) && !item.contains(QLatin1Char(')')))
      while (i + 1 < parts.size()) {
        item += QLatin1Char(',') + parts[++i];
        if (parts[i].contains(QLatin1Char(')'))) break;
      }
    item = item.toUpper();
    const int open = item.indexOf(QLatin1Char('('));
    if (open < 0) {
      const TFieldAttribEnum a = FieldAttribByName(item);
      if (!IsValidAttrib(a)) continue;  // names no column: no meaning
      Cols.push_back(a);
      Funcs.append(Variant());
      continue;
    }
    const int close = item.indexOf(QLatin1Char(')'), open);
    const QString inner = item.mid(open + 1, close < 0 ? -1 : close - open - 1);
    const TFieldAttribEnum a = FieldAttribByName(word(inner, 1));
    if (!IsValidAttrib(a)) continue;
    const int kind = item.left(open) == QLatin1String("ACTPAS") ? 2 : 1;
    Cols.push_back(a);
    Funcs.append(Variant(QList<Variant>{Variant(kind), Variant(intOr(word(inner, 2), 0)),
                                        Variant(intOr(word(inner, 3), 0))}));
  }
}

// Items are split on "|" only, so commas inside brackets stay together. Each item adds one column
// text and one function entry at the same index. An empty item stays an empty column, which
// BuildLine skips.
void TExportEngine::ParseOutputColumns(const QString& Value, QStringList& Cols, TColsFunc& Funcs) {
  Cols.clear();
  Funcs.clear();
  for (const QString& item : Value.split(QLatin1Char('|'))) {
    const int open = item.indexOf(QLatin1Char('('));
    if (open < 0) {
      Cols << item;
      Funcs.append(Variant());
      continue;
    }
    const QString name = item.left(open);
    const int close = item.indexOf(QLatin1Char(')'), open);
    const QString inner = item.mid(open + 1, close < 0 ? -1 : close - open - 1);
    const int kind = funcKind(name);
    Cols << word(inner, 1);
    // SUM and NEISP keep the whole inner text as their operand list. Other functions use the first
    // inner word as the column and the next two as arguments. For example, "PADL(KBK,0,20)" gives
    // column KBK with {kPadL, "0", "20"}.
    const bool whole = kind == kSum || kind == kNeisp;
    Funcs.append(Variant(QList<Variant>{Variant(kind), Variant(whole ? inner : word(inner, 2)),
                                        Variant(whole ? QString() : word(inner, 3))}));
  }
}

double TExportEngine::RoundCents(double Value) {
  // Rounds half away from zero to cents: 0.125 gives 12.5, which rounds to 13, so the result is
  // 0.13. A small negative value such as -0.004 rounds to -0.0, and the comparison below turns it
  // into +0.
  const double r = std::round(Value * 100.0) / 100.0;
  return r == 0 ? 0.0 : r;  // no negative zero
}

QString TExportEngine::FormatNumber(double Value) {
  const double r = RoundCents(Value);
  // Zero and non-finite values print as a bare "0". Any other value always gets two decimals with
  // a point, so 1234.5 becomes "1234.50".
  if (r == 0 || !std::isfinite(r)) return QStringLiteral("0");
  return QString::asprintf("%.2f", r).replace(QLatin1Char(','), QLatin1Char('.'));
}

// ---------------------------------------------------------------------------
// the run

TExportEngine::TExportEngine(TdmDB& Db_, const TSession& Session_) : Db(Db_), Session(Session_) {
  // FRecords reads the groups and totals that the directives build into FHeader through this
  // pointer. The destructor clears it again.
  FRecords.FRepHeaderLink = &FHeader;
}

TExportEngine::~TExportEngine() { FRecords.FRepHeaderLink = nullptr; }

bool TExportEngine::Fail(const QString& Reason, int Line) {
  // Only the first error is kept, so a failure reported later while unwinding does not hide the
  // cause. A negative Line means the template line being read.
  if (FLastError.isEmpty())
    FLastError = QStringLiteral("Ошибка в файле настроек экспорта, строка %1: %2").arg(Line < 0 ? FLineNo : Line).arg(Reason);
  return false;
}

// Rejects empty names, names containing "..", and names with either kind of slash.
bool TExportEngine::IsBareName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1String("..")) && !name.contains(QLatin1Char('/')) &&
         !name.contains(QLatin1Char('\\'));
}

bool TExportEngine::FailWith(const QString& Message) {
  if (FLastError.isEmpty()) FLastError = Message;
  return false;
}

// A missing or unreadable template shows an error dialog and returns an empty list, leaving
// FLastError empty. A Progress value of -1 closes the progress display.
QStringList TExportEngine::Run(const TOrganizationEntity& Org, const QString& TemplatePath, const QString& OutDir) {
  FLastError.clear();
  FOrg = Org;
  FOutDir = OutDir;
  FFileNames.clear();
  TUtils::Progress(0, StartText(), QString(), false, false);
  Db.TempFormMetaStrs_Clear();
  qyv::fb::DataSource* reports =
      Db.Reports_GetFromSetByPeriod(Session.ReportSetId, Session.GetPeriod(), Org.OrgType, false);
  FReportList.FList.clear();
  // A null or inactive source leaves the report list empty. Every #REPORTID then selects nothing,
  // and all blocks take the no-data path.
  if (reports && reports->dataSet()->active()) FReportList.Load(*reports->dataSet());
  QFile file(TemplatePath);
  if (!file.open(QIODevice::ReadOnly)) {
    TUtils::Progress(-1, QString(), QString(), false, false);
    TUtils::ErrorDialog(MissingTemplateText(), QStringLiteral("Ошибка"));
    return {};
  }
  const QByteArray bytes = file.readAll();
  file.close();

  // Every run-wide value is reset here, so the same engine object can run again.
  // ResetFormatRunState clears the derived format's own state.
  PreValues.fill(0);
  FilterArgs.clear();
  FMainCols = TOutputColumns();
  FLatestCols = TOutputColumns();
  FTotalColsLine.clear();
  FInputSums.clear();
  FInputRange = {1, 0, 0};
  FReportId = 0;
  FCurrentTotal = -1;
  FHeader = TRepHeader();
  FRecords.FFieldMRList.clear();
  FCatalogCache.clear();
  FProgressCounter = 1;
  FCountedReport = -1;
  FHavePending = false;
  FLatestForm.clear();
  FLatestTable.clear();
  FFileOpen = false;
  ResetFormatRunState();
  ResetBlockState();

  bool ok = true;
  // Lines are split at "\n" and a trailing "\r" is dropped, so both line endings work. FLineNo
  // counts from 1 for the messages built by Fail. The loop stops at the first line that fails.
  const QList<QByteArray> lines = bytes.split('\n');
  for (int i = 0; ok && i < lines.size(); ++i) {
    FLineNo = i + 1;
    QByteArray raw = lines[i];
    if (raw.endsWith('\r')) raw.chop(1);
    ok = ApplyLine(qyv::fromCp1251(raw).trimmed());
  }
  // A form/table pair still pending after the last line is not run by the engine here. Whatever
  // remains is up to the derived FinishRun.
  if (ok) ok = FinishRun();
  if (ok) {
    TUtils::Progress(100, EndText(), QString(), false, false);
  } else {
    // nothing half-written is delivered
    for (const QString& name : FFileNames) QFile::remove(QDir(FOutDir).filePath(name));
    FFileNames.clear();
    FFileOpen = false;
  }
  FRecords.FFieldMRList.clear();
  FReportList.FList.clear();
  TUtils::Progress(-1, QString(), QString(), false, false);
  return FFileNames;
}

// Settings that apply to a single block. They are reset at the start of the run and after every
// block, so a filter or mode from one form does not carry into the next. PreValues, the column
// lists and the report header are kept.
void TExportEngine::ResetBlockState() {
  FFinId = 1;
  FFormatType = 0;
  FEmptyMode = 0;
  FNumGroup = 0;
  FSectionMode = 0;
  FHeadLine.clear();
  FRowFilter = TRowFilter::None;
  FOutFilter = TOutFilter::None;
  FRecords.FFilterFunc = nullptr;
  FLastMemory.clear();
  FAccLookups = false;
  ResetFormatBlockState();
}

bool TExportEngine::ApplyLine(const QString& Line) {
  const int eq = Line.indexOf(QLatin1Char('='));
  // A directive is a non-comment line containing "=". The name before it is uppercased. value ends
  // at a second "=", while whole keeps everything after the first one and goes to #OUTPUT_HEAD and
  // to FormatDirective.
  if (!Line.isEmpty() && !Line.startsWith(QLatin1String("//")) && eq >= 0) {
    const QString name = Line.left(eq).toUpper();
    const QString whole = Line.mid(eq + 1);
    const QString value = whole.section(QLatin1Char('='), 0, 0);
    // Output and grouping directives only act while a report is selected and its group exists, and
    // are ignored otherwise. total is set only when #TOTAL named an index inside the group's
    // Totals.
    const bool rep = FReportId != 0;
    TGrp* grp = FHeader.FGrpList.isEmpty() ? nullptr : &FHeader.FGrpList[0];
    TTotal* total = grp && FCurrentTotal >= 0 && FCurrentTotal < grp->Totals.size() ? &grp->Totals[FCurrentTotal]
                                                                                      : nullptr;
    if (FormatDirective(name, value, whole)) {
      // A directive claimed by the derived format stops the run only if that format recorded an
      // error.
      if (!FLastError.isEmpty()) return false;
    } else if (name == QLatin1String("#FK_FORM")) {
      // Only the first #FK_FORM becomes pending directly. Later ones update FLatestForm and
      // FLatestTable, and the test at the end of this method notices the difference.
      FLatestForm = word(value, 1);
      FLatestTable = word(value, 2);
      if (!FHavePending) {
        FHavePending = true;
        FPendingForm = FLatestForm;
        FPendingTable = FLatestTable;
      }
    } else if (name == QLatin1String("#REPORTID")) {
      FReportLine = FLineNo;
      if (!SelectReport(value)) return false;
    } else if (name == QLatin1String("#FINID")) {
      FFinId = intOr(value, 1);
    } else if (name == QLatin1String("#FORMATTYPE")) {
      FFormatType = intOr(value, 0);
    } else if (name == QLatin1String("#EMPTY")) {
      FEmptyMode = intOr(value, 0);
    } else if (name == QLatin1String("#INPUT_RANGE")) {
      // Missing words take the defaults 1, 1 and 0.
      FInputRange = {intOr(word(value, 1), 1), intOr(word(value, 2), 1), intOr(word(value, 3), 0)};
    } else if (name == QLatin1String("#INPUT_STRS")) {
      // Without a selected report no row directory is built.
      if (rep && !BuildRowDirectory(value)) return false;
    } else if (name == QLatin1String("#INPUT_SUMS")) {
      FInputSums.clear();
      for (int i = 1; i <= words(value); ++i) FInputSums << intOr(word(value, i), 0);
    } else if (name == QLatin1String("#NUM_GROUP")) {
      FNumGroup = intOr(value, 0);
    } else if (name == QLatin1String("#FILTER")) {
      FilterArgs.clear();
      for (int i = 1; i <= words(value); ++i) FilterArgs << word(value, i);
      static const QHash<QString, TRowFilter> filters{
          {QStringLiteral("CODE_STR"), TRowFilter::CodeStr}, {QStringLiteral("ACTPAS"), TRowFilter::ActPas},
          {QStringLiteral("KBKTRUE"), TRowFilter::KbkTrue},  {QStringLiteral("TRUE"), TRowFilter::True},
          {QStringLiteral("ONE"), TRowFilter::One},          {QStringLiteral("FRM779"), TRowFilter::Frm779},
          {QStringLiteral("KBKDTYPE"), TRowFilter::KbkdType}, {QStringLiteral("ACCDTYPE"), TRowFilter::AccdType},
          {QStringLiteral("ACCD"), TRowFilter::Accd},        {QStringLiteral("KSBU"), TRowFilter::Ksbu},
          {QStringLiteral("SUM"), TRowFilter::Sum}};
      // The first word picks the filter only if RowFilterKnown accepts it and the table lists it.
      // The remaining words stay in FilterArgs for PassRowFilter, which the record list then calls
      // for every loaded row through FFilterFunc.
      FRowFilter = RowFilterKnown(word(value, 1)) ? filters.value(word(value, 1), TRowFilter::None) : TRowFilter::None;
      if (FRowFilter == TRowFilter::None)
        FRecords.FFilterFunc = nullptr;
      else
        FRecords.FFilterFunc = [this](const TFieldMR& r) { return PassRowFilter(r); };
    } else if (name == QLatin1String("#OUTPUT_FILTER")) {
      // "BACC" gives Bacc, and "SUM,5" or a bare "SUM" gives Sum. "SUM,11" gives Sum11.
      // "SUM,11,nastr" gives Sum11 unless the session's ExportFK_0503769_1214_otd is set, in which
      // case no filter applies.
      const QString w1 = word(value, 1), w2 = word(value, 2), w3 = word(value, 3);
      if (w1 == QLatin1String("BACC"))
        FOutFilter = TOutFilter::Bacc;
      else if (w1 == QLatin1String("SUM") && w2 != QLatin1String("11"))
        FOutFilter = TOutFilter::Sum;
      else if (w1 == QLatin1String("SUM") && w3 == QLatin1String("nastr"))
        FOutFilter = Session.ExportFK_0503769_1214_otd ? TOutFilter::None : TOutFilter::Sum11;
      else if (w1 == QLatin1String("SUM"))
        FOutFilter = TOutFilter::Sum11;
      else
        FOutFilter = TOutFilter::None;
    } else if (name == QLatin1String("#RESET_PREVALUES")) {
      PreValues.fill(0);
    } else if (rep && grp) {
      if (name == QLatin1String("#OUTPUT_HEAD")) {
        FHeadLine = whole;
      } else if (name == QLatin1String("#OUTPUT_DATA")) {
        TOutputColumns cols;
        ParseOutputColumns(value, cols.Cols, cols.Funcs);
        cols.Line = FLineNo;
        // Any output column whose text contains "ACC" turns on the per-record account lookups in
        // PrepareRecord for this block.
        for (const QString& c : cols.Cols)
          if (c.contains(QLatin1String("ACC"))) FAccLookups = true;
        FLatestCols = cols;
        // Columns after a #TOTAL belong to that total, and columns before any #TOTAL are the
        // block's main columns. When #TOTAL named an index outside Totals, the parsed columns are
        // kept only in FLatestCols.
        if (FCurrentTotal >= 0) {
          if (total) {
            total->Data_Cols = cols.Cols;
            total->Data_ColsFunc = cols.Funcs;
            FTotalColsLine[FCurrentTotal] = FLineNo;
          }
        } else {
          FMainCols = cols;
        }
      } else if (name == QLatin1String("#WRITEFKBEGIN")) {
        FSectionMode = intOr(value, 0);
      } else if (name == QLatin1String("#SORT")) {
        ParseColumnList(value, grp->SortCols, grp->SortColsFunc);
      } else if (name == QLatin1String("#TOTALSONTOP")) {
        if (intOr(value, 0) == 1) grp->TotalsOnTop = true;
      } else if (name == QLatin1String("#TOTALS_COUNT")) {
        // Entries are appended, so two #TOTALS_COUNT lines add up. Each total's column line starts
        // as this line until its own #OUTPUT_DATA arrives.
        for (int i = 0; i < intOr(value, 0); ++i) {
          grp->Totals.append(TTotal());
          FTotalColsLine.append(FLineNo);
        }
      } else if (name == QLatin1String("#TOTAL")) {
        bool ok = false;
        const int k = intOr(value, 0, &ok);
        // The template counts totals from 1, and they are stored from 0, so "#TOTAL=2" gives 1.
        // Text that is not a number gives -1, which sends a later #OUTPUT_DATA back to the main
        // columns.
        FCurrentTotal = ok ? k - 1 : -1;
      } else if (name == QLatin1String("#COLS")) {
        if (total) ParseColumnList(value, total->Cols, total->ColsFunc);
      } else if (name == QLatin1String("#HIDE")) {
        if (total) total->Hide = value == QLatin1String("1");
      } else if (name == QLatin1String("#ALGORITHM")) {
        if (total) total->Algorithm = intOr(value, 0);
      }
    }
  }
  // the block test runs after every line
  if (!FHavePending || (FLatestForm == FPendingForm && FLatestTable == FPendingTable)) return true;
  // For the lines "#FK_FORM=A,1", then directives, then "#FK_FORM=B,1": at the B line the A block
  // runs with B as the next form, using the directives read since A. B then becomes pending, and
  // the block state is cleared for it.
  const QString form = FPendingForm, table = FPendingTable;
  FBlockForm = form;
  FBlockTable = table;
  const bool ok = ExecuteBlock(FLatestForm, FLatestTable);
  FPendingForm = FLatestForm;
  FPendingTable = FLatestTable;
  ResetBlockState();
  return ok;
}

// The value is either "id" or "id,version". An id not among the period's reports, or whose stored
// version differs from the given one, becomes 0, so the block writes no data. The type and name
// fields change only for a found report. The group list is reset to a single fresh group each
// time.
bool TExportEngine::SelectReport(const QString& Value) {
  QString version;
  FReportVersion.clear();
  bool hasVersion = false;
  qint64 id = 0;
  if (words(Value) >= 2) {
    id = intOr(word(Value, 1), 0);
    version = word(Value, 2);
    hasVersion = true;
  } else {
    id = intOr(Value, 0);
  }
  const qint64 index = FReportList.GetItemIndexById(id);
  if (index < 0) id = 0;
  if (id != 0 && hasVersion && Db.Reports_GetVersionByReportIdAndPeriod(id, Session.GetPeriod()) != version) id = 0;
  FReportId = id;
  if (hasVersion) FReportVersion = version;
  if (id != 0) {
    const TCatalogEntity& r = FReportList.FList.at(index);
    FCatType = r.CatElType;
    FCatSubType = r.CatElSubType;
    FReportName = r.CatElName;
  }
  FCurrentTotal = -1;
  FHeader.FReportSubCode.clear();
  FHeader.FStaticGrp = 0;
  FHeader.FFilter = 0;
  for (int i = 0; i < FHeader.FGrpList.size(); ++i) FHeader.GrpFree(i);
  FHeader.FGrpList.clear();
  FHeader.FGrpList.append(TGrp());
  FTotalColsLine.clear();
  return true;
}

bool TExportEngine::BuildRowDirectory(const QString& Value) {
  QList<int> cols;
  // At least three column numbers are read, and missing ones default to 1, so "5" gives {5, 1, 1}.
  // An existing directory for the report is not built again.
  const int n = std::max(words(Value), 3);
  for (int i = 1; i <= n; ++i) cols << intOr(word(Value, i), 1);
  if (Db.TempFormMeta_Exist(FReportId)) return true;
  // The percentage is counter × 100 / number of reports, so report 3 of 12 shows 25.
  TUtils::Progress(static_cast<int>(std::lround(FProgressCounter * 100.0 / std::max<qsizetype>(FReportList.FList.size(), 1))),
                   QStringLiteral("Формируется справочник строк для отчета ") + FReportName, QString(), false, false);
  QString error;
  if (!SyncTemplateMeta(FInputRange[0], std::max(FInputRange[1], 1), FInputRange[2], false, cols, Session.GetPeriod(),
                        FReportId, &error))
    return Fail(error);
  return true;
}

// ---------------------------------------------------------------------------
// a block

bool TExportEngine::ExecuteBlock(const QString& NextForm, const QString& NextTable) {
  // Without a selected report the block goes straight to NoDataBlock. Reports with FCatType 1 load
  // many rows, and all others load single values, which need #INPUT_SUMS.
  if (FReportId == 0) return NoDataBlock(NextForm);
  qyv::fb::Dataset* ds = nullptr;
  const double period = Variant::dayNumberOf(Session.GetPeriod());
  const int line = FReportLine;
  if (FCatType == 1) {
    if (!LoadMultiRow(ds)) return false;
  } else {
    if (FInputSums.isEmpty()) return Fail(QStringLiteral("для отчета \"%1\" не заданы столбцы #INPUT_SUMS").arg(FReportName), line);
    const TLinkedData linked(Db, QStringLiteral("Alter2"));
    ds = Db.TotalDataTable_GetAll(FOrg.Id, FReportId, period, FFinId, 0, QString(), FInputSums)->dataSet();
    if (!ds->active()) return Fail(Db.GetLastError(), line);
  }
  // An empty result is closed and handed to NoDataBlock instead of the writing steps.
  if (ds->isEmpty()) {
    ds->close();
    if (!NoDataBlock(NextForm)) return false;
  } else {
    TUtils::Progress(static_cast<int>(std::lround(FProgressCounter * 100.0 / std::max<qsizetype>(FReportList.FList.size(), 1))),
                     BlockText() + FReportName, QString(), false, false);
    // FSumCols keeps every field whose name contains SUM, in dataset order. SumValue(n) later
    // reads the n-th of these fields, not the field with n in its name: "SUM03" reads the third
    // SUM-like field.
    FSumCols.clear();
    for (int i = 0; i < ds->fieldCount(); ++i) {
      const QString name = ds->field(i).fieldName().toUpper();
      if (!name.contains(QLatin1String("SUM"))) continue;
      const TFieldAttribEnum a = FieldAttribByName(QStringLiteral("FLD_") + name);
      FSumCols << a;  // an unknown name reads as 0
    }
    if (FCatType == 1) {
      FRecords.LoadValuesFilter(*ds, FFinId, FNumGroup, FNumGroup != 0 ? 1 : 0);
    } else if (!LoadSingleValues(*ds)) {
      return false;
    }
    // Read before the dataset closes. It decides whether PrepareRecord takes FIN1 or FIN for the
    // accounts with a financing source.
    FHasFin1 = ds->findField(QStringLiteral("ID_FIN1")).valid();
    ds->close();
    if (!ReadRekv()) return false;
    // The derived steps run in this order, and the first false return ends the run.
    if (!OpenBlock() || !WriteRows() || !CloseBlock(NextForm, NextTable)) return false;
  }
  // The progress counter advances once per report, so a report split over several blocks counts
  // once.
  if (FReportId != FCountedReport) {
    ++FProgressCounter;
    FCountedReport = FReportId;
  }
  return true;
}

// The selected and grouped columns come from the report's SELECTCOLS and GROUPBYCOLS. An
// institution type of 0 is replaced through the report subtype: 1 gives 1, 2 gives 0, and 3 gives
// 2. Type 0, or #FINID 0, reads TotalDataMR; any other type reads FormDataMR.
bool TExportEngine::LoadMultiRow(qyv::fb::Dataset*& DataSet) {
  TFieldAttribEnumArray select, groupBy;
  StrToAttribArray(Db.Catalog_GetFieldById(QStringLiteral("REPORTS"), FReportId, QStringLiteral("SELECTCOLS"), false)
                       .toString(),
                   select);
  StrToAttribArray(Db.Catalog_GetFieldById(QStringLiteral("REPORTS"), FReportId, QStringLiteral("GROUPBYCOLS"), false)
                       .toString(),
                   groupBy);
  const TLinkedData linked(Db, QStringLiteral("Alter2"));
  int type = FOrg.OrgType;
  if (type == 0) {
    if (FCatSubType == 1) type = 1;
    else if (FCatSubType == 2) type = 0;
    else if (FCatSubType == 3) type = 2;
  }
  const double period = Variant::dayNumberOf(Session.GetPeriod());
  qyv::fb::DataSource* src =
      type == 0 || FFinId == 0
          ? Db.TotalDataMR_GetAll(FOrg.Id, FReportId, period, FFinId, 0, QString(), select, groupBy)
          : Db.FormDataMR_GetAll(FOrg.Id, FReportId, period, FFinId, type, select);
  DataSet = src->dataSet();
  if (!DataSet->active()) return Fail(Db.GetLastError(), FReportLine);
  return true;
}

// Each data row becomes one record. Its code, extra code and name come from the TEMPFORMSTRS rows
// of this report, found by NUM_STR, and each field containing SUM is copied as a number into the
// attribute FLD_<name>. A record joins the list only if EvalFilter accepts it, which is where
// #FILTER applies.
bool TExportEngine::LoadSingleValues(qyv::fb::Dataset& DataSet) {
  FRecords.FFieldMRList.clear();
  const TLinkedData linked(Db, QStringLiteral("Alter1"));
  qyv::fb::Dataset* dir = Db.Catalog_GetAll(QStringLiteral("TEMPFORMSTRS"), QStringLiteral("ID_REPORT, NUM_STR"),
                                            QStringLiteral("ID_REPORT = ") + QString::number(FReportId))
                              ->dataSet();
  if (!dir->active()) return Fail(Db.GetLastError(), FReportLine);
  const int numGroupCol = DataSet.fieldIndex(QStringLiteral("NUM_GROUP"));
  TFieldMR rec;
  for (DataSet.first(); !DataSet.eof(); DataSet.next()) {
    // With #NUM_GROUP set and a NUM_GROUP column present, rows of other groups are skipped.
    // Without the column, every row stays and carries FNumGroup.
    if (FNumGroup != 0 && numGroupCol >= 0 && DataSet.field(numGroupCol).asInteger() != FNumGroup) continue;
    rec = TFieldMRList::ClearFieldMR(rec, Variant(), false);
    rec[FLD_NUMGROUP] = numGroupCol >= 0 ? DataSet.field(numGroupCol).value() : Variant(FNumGroup);
    const Variant numStr = DataSet.fieldByName(QStringLiteral("NUM_STR")).value();
    rec[FLD_NUMSTR] = numStr;
    if (dir->locate(QStringLiteral("NUM_STR"), numStr)) {
      rec[FLD_CODESTR] = dir->fieldByName(QStringLiteral("CODE_STR")).value();
      rec[FLD_STR1] = dir->fieldByName(QStringLiteral("CODE_STR_DOP")).value();
      rec[FLD_DK] = dir->fieldByName(QStringLiteral("NAME_STR")).value();
    } else {
      // a line the directory does not know carries no code and no name
      rec[FLD_CODESTR] = rec[FLD_STR1] = rec[FLD_DK] = Variant(QString());
    }
    // 0 marks a plain row rather than a total, so ColumnsOf gives it the main columns.
    rec[CACHE_NUMTOTAL] = Variant(0);
    for (int i = 0; i < DataSet.fieldCount(); ++i) {
      const QString name = DataSet.field(i).fieldName().toUpper();
      if (!name.contains(QLatin1String("SUM"))) continue;
      const TFieldAttribEnum a = FieldAttribByName(QStringLiteral("FLD_") + name);
      if (IsValidAttrib(a)) rec[a] = Variant(DataSet.field(i).asFloat());
    }
    if (FRecords.EvalFilter(rec)) FRecords.FFieldMRList.append(rec);
  }
  dir->close();
  return true;
}

// The institution's requisites are read again for every block.
bool TExportEngine::ReadRekv() {
  FRekv = TRekvArray{};
  Db.OrgRekv_GetRekv(FOrg.Id, FRekv);
  return true;
}

// ---------------------------------------------------------------------------
// filters

QString TExportEngine::AccountCode(const Variant& Id) { return CatalogCode(QStringLiteral("ACCOUNT"), Id); }

int TExportEngine::KbkType(const Variant& Id) {
  return intOr(CatalogField(QStringLiteral("KBK"), Id, QStringLiteral("CATELTYPE")), 0);
}

// Adds the record's first Count sums to the running PreValues. These persist across blocks until
// #RESET_PREVALUES, and the PRE columns and SUM/NEISP operands read them.
void TExportEngine::AddToPreValues(const TFieldMR& Rec, int Count) {
  for (int i = 0; i < Count; ++i) PreValues[i] += Rec[FLD_SUM1 + i].toDouble();
}

bool TExportEngine::PassRowFilter(const TFieldMR& Rec) {
  // a2 and a3 are the second and third #FILTER words, and they are empty when missing.
  const QString a2 = FilterArgs.value(1), a3 = FilterArgs.value(2);
  const QString code = Rec[FLD_CODESTR].toString();
  switch (FRowFilter) {
    case TRowFilter::None:
      return true;
    case TRowFilter::CodeStr:
      // The comparison is on text, not numbers. With "CODE_STR,010,050" the code "0305" passes,
      // but "06" does not.
      return a2 <= code && code <= a3;
    case TRowFilter::ActPas: {
      const QString acc = AccountCode(Rec[FLD_ACCD]);
      // A code is "below" when its second character is under "3". With a2 "0" only those pass;
      // otherwise only codes of two or more characters that are not below pass. Shorter codes
      // never pass.
      const bool below = acc.size() >= 2 && acc.at(1) < QLatin1Char('3');
      return a2 == QLatin1String("0") ? below : !below && acc.size() >= 2;
    }
    case TRowFilter::KbkTrue:
      // KbkTrue and True never drop a row. With a2 "0" they add the first five or six sums to
      // PreValues, and KbkTrue does so only for KBK type 0.
      if (a2 == QLatin1String("0") && KbkType(Rec[FLD_KBK]) == 0) AddToPreValues(Rec, 5);
      return true;
    case TRowFilter::True:
      if (a2 == QLatin1String("0")) AddToPreValues(Rec, 6);
      return true;
    case TRowFilter::One:
      // Only the first row passes: it changes the second argument from "0" to "1", so every later
      // row fails.
      if (a2 != QLatin1String("0")) return false;
      FilterArgs[1] = QStringLiteral("1");
      return true;
    case TRowFilter::Frm779: {
      const QString name = Rec[FLD_DK].toString();
      // With a nonzero third argument, only rows without a code whose name contains a2 pass.
      // Otherwise a2 selects code patterns, and "021003" moves from choice 2 to choice 1 from year
      // 2016 on.
      if (a3 != QLatin1String("0")) {
        if (!code.isEmpty()) return false;
        return name.contains(a2) || (a2 == QLatin1String("0") && name.contains(QStringLiteral("Всего")));
      }
      const int year = intOr(Session.YearStr, 0);
      bool pass = false;
      if (a2 == QLatin1String("1"))
        pass = code.contains(QLatin1String("02012")) || (code.contains(QLatin1String("021003")) && year >= 2016);
      else if (a2 == QLatin1String("2"))
        pass = code.contains(QLatin1String("02011")) || (code.contains(QLatin1String("021003")) && year < 2016);
      else if (a2 == QLatin1String("3"))
        pass = code.contains(QLatin1String("020134"));
      // With a2 "0", a row whose name contains "Всего" adds its first four sums to PreValues while
      // still failing the filter.
      if (pass || (a2 == QLatin1String("0") && name.contains(QStringLiteral("Всего")))) AddToPreValues(Rec, 4);
      return pass;
    }
    case TRowFilter::KbkdType:
      return KbkType(Rec[FLD_KBKD]) == intOr(a2, 0);
    case TRowFilter::AccdType: {
      const QString acc = AccountCode(Rec[FLD_ACCD]);
      bool pass = false;
      // Any a2 other than "0", "1" or "3" lets no row pass.
      if (a2 == QLatin1String("0"))
        pass = acc.contains(QLatin1String("040110"));
      else if (a2 == QLatin1String("1"))
        pass = acc.contains(QLatin1String("040120"));
      else if (a2 == QLatin1String("3"))
        for (const char* m : {"030406", "030404", "030405", "021002"}) pass = pass || acc.contains(QLatin1String(m));
      if (pass) AddToPreValues(Rec, 5);
      return pass;
    }
    case TRowFilter::Accd:
      return AccountCode(Rec[FLD_ACCD]).contains(a2);
    case TRowFilter::Ksbu: {
      // For "1105000" the first character becomes "0", giving "0105000", and the trailing "000" is
      // dropped, giving "0105". The row's account code must contain this mask.
      QString mask = a2;
      if (!mask.isEmpty()) mask[0] = QLatin1Char('0');
      if (mask.endsWith(QLatin1String("000"))) mask.chop(3);
      return AccountCode(Rec[FLD_ACCD]).contains(mask);
    }
    case TRowFilter::Sum:
      // A row passes if any of its first 14 sums is nonzero.
      for (int i = 0; i < 14; ++i)
        if (!emptyOrZero(Rec[FLD_SUM1 + i])) return true;
      return false;
  }
  return true;
}

// Applied while writing, after loading, and only to decide whether a row is written. Sum11 checks
// 14 sums for rows at total level 2 or above, and 11 for all others.
bool TExportEngine::PassOutFilter(const TFieldMR& Rec) const {
  auto anySum = [&Rec](int n) {
    for (int i = 0; i < n; ++i)
      if (!emptyOrZero(Rec[FLD_SUM1 + i])) return true;
    return false;
  };
  switch (FOutFilter) {
    case TOutFilter::None:
      return true;
    case TOutFilter::Bacc:
      return !emptyOrZero(Rec[FLD_BACC]) || anySum(4);
    case TOutFilter::Sum:
      return anySum(14);
    case TOutFilter::Sum11:
      return Rec[CACHE_NUMTOTAL].toInt() >= 2 ? anySum(14) : anySum(11);
  }
  return true;
}

// ---------------------------------------------------------------------------
// output

QString TExportEngine::CatalogField(const QString& Catalog, const Variant& Id, const QString& Field) {
  // An empty or zero id gives empty text without a query. Results are remembered per catalog,
  // field and id for the whole run. An empty Field means the code and "\x01" means the name, and
  // "\x1f" separates the parts of the key.
  if (emptyOrZero(Id)) return QString();
  const QString key = Catalog + QLatin1Char('\x1f') + Field + QLatin1Char('\x1f') + QString::number(Id.toInt64());
  auto it = FCatalogCache.constFind(key);
  if (it != FCatalogCache.constEnd()) return *it;
  QString v;
  if (Field.isEmpty())
    v = Db.Catalog_GetCodeById(Catalog, Id.toInt64());
  else if (Field == QLatin1String("\x01"))
    v = Db.Catalog_GetNameById(Catalog, Id.toInt64());
  else
    v = Db.Catalog_GetFieldById(Catalog, Id.toInt64(), Field, false).toString();
  FCatalogCache.insert(key, v);
  return v;
}

QString TExportEngine::CatalogCode(const QString& Catalog, const Variant& Id) {
  return CatalogField(Catalog, Id, QString());
}

QString TExportEngine::CatalogName(const QString& Catalog, const Variant& Id) {
  return CatalogField(Catalog, Id, QStringLiteral("\x01"));
}

double TExportEngine::SumValue(int Index) const {
  return Index >= 1 && Index <= FSumValues.size() ? FSumValues.at(Index - 1) : 0.0;
}

double TExportEngine::OperandValue(const QString& Operand) const {
  // "-SUM03" gives minus the third sum value. Any operand not starting with SUM reads PreValues by
  // its fourth and fifth characters, so "PRE02" reads PreValues[1]. An index outside 1..12 reads
  // 0, and digits that cannot be read count as 1.
  QString op = Operand;
  const bool negative = op.startsWith(QLatin1Char('-'));
  if (negative) op.remove(0, 1);
  const int n = intOr(op.mid(3, 2), 1);
  double v = 0;
  if (op.left(3) == QLatin1String("SUM"))
    v = SumValue(n);
  else
    v = n >= 1 && n <= 12 ? PreValues[n - 1] : 0.0;
  return negative ? -v : v;
}

// The checks run in a fixed order and the first match wins. Anything left over is read as a record
// attribute through AttributeText.
QString TExportEngine::ColumnValue(const QString& Text, const TFieldMR& Rec) {
  if (Text == QLatin1String("FIN"))
    return FCatType != 0 ? CatalogCode(QStringLiteral("FIN"), Rec[FLD_FIN]) : QString::number(FFinId);
  if (Text == QLatin1String("KOSGU")) {
    QString code = CatalogCode(QStringLiteral("KOSGU"), Rec[FLD_KOSGU]);
    // For debt forms from 2021, codes starting with 56, 66, 73 or 83 become "00" plus their third
    // character, so "561" is written as "001".
    if (ShippedForms::IsDebtForm(FReportId) && Session.YearStr >= QLatin1String("2021") && code.size() >= 3)
      for (const char* p : {"56", "66", "73", "83"})
        if (code.startsWith(QLatin1String(p))) return QStringLiteral("00") + code.at(2);
    return code;
  }
  if (Text == QLatin1String("NUM_STR")) return QString::number(Rec[FLD_NUMSTR].toInt64());
  if (Text == QLatin1String("CODE_STR")) return Rec[FLD_CODESTR].toString();
  if (Text == QLatin1String("CODE_STR_DOP")) return Rec[FLD_STR1].toString();
  if (Text == QLatin1String("NAME_STR")) return Rec[FLD_DK].toString();
  if (Text.contains(QLatin1String("SUM"))) {
    const int at = Text.indexOf(QLatin1String("SUM"));
    // The two characters after SUM give the index, so "SUM02" reads the second SUM field. A zero
    // value prints "0", or nothing when the column text contains "#".
    const double v = SumValue(intOr(Text.mid(at + 3, 2), 1));
    if (v != 0) return FormatNumber(v);
    return Text.contains(QLatin1Char('#')) ? QString() : QStringLiteral("0");
  }
  if (Text.contains(QLatin1String("PRE"))) {
    // The index is read at a fixed offset, so the keyword must begin with PRE: "PRE05" reads
    // PreValues[4]. The value is always printed, and zero prints "0".
    const int n = intOr(Text.mid(3, 2), 1);
    const double v = n >= 1 && n <= 12 ? PreValues[n - 1] : 0.0;
    return FormatNumber(v);
  }
  if (Text == QLatin1String("KBK") || Text == QLatin1String("KBKD")) {
    const Variant& id = Rec[Text == QLatin1String("KBK") ? FLD_KBK : FLD_KBKD];
    // A missing KBK is written as twenty zeros.
    return emptyOrZero(id) ? QString(20, QLatin1Char('0')) : CatalogCode(QStringLiteral("KBK"), id);
  }
  if (Text.contains(QLatin1String("ACC"))) {
    // These are the values PrepareRecord computed for the current record. "D" picks the FLD_ACCD
    // pair and anything else the FLD_ACCC pair, and "F" picks the variant with the financing
    // source.
    const bool withFin = Text.contains(QLatin1Char('F'));
    if (Text.contains(QLatin1Char('D'))) return withFin ? FAccDF : FAccD;
    return withFin ? FAccCF : FAccC;
  }
  for (const TCodeColumn& c : kCodeColumns) {
    if (Text != QLatin1String(c.Text)) continue;
    const QString cat = QLatin1String(c.Catalog);
    if (!c.Field) return CatalogCode(cat, Rec[c.Attrib]);
    if (!*c.Field) return CatalogName(cat, Rec[c.Attrib]);
    return CatalogField(cat, Rec[c.Attrib], QLatin1String(c.Field));
  }
  if (Text == QLatin1String("YEARZ")) return emptyOrZero(Rec[FLD_YEAR]) ? QString() : QString::number(Rec[FLD_YEAR].toDate().year());
  if (Text == QLatin1String("KRDOCNUM"))
    return emptyOrZero(Rec[FLD_KRDOCNUM]) ? QString() : QString::number(Rec[FLD_KRDOCNUM].toInt64());
  if (Text == QLatin1String("KRDOCDATE")) return shortDate(Rec[FLD_KRDOCDATE]);
  if (Text == QLatin1String("DATE1")) return shortDate(Rec[FLD_DATE1]);
  if (Text == QLatin1String("CRLF")) return QStringLiteral("\r\n");
  if (Text == QLatin1String("EMPTY")) return QString();
  if (Text == QLatin1String("0") || Text == QLatin1String("0.0")) return Text;
  // Text made only of digits, "*" and "-", such as "000" or "-", is written as a constant.
  if (TUtils::RemoveAllButSymbols(Text, QStringLiteral("0123456789*-")) == Text) return Text;
  return AttributeText(Text, Rec);
}

// The keyword is read as the attribute FLD_<keyword>. Text attributes lose trailing spaces, and a
// keyword naming no attribute writes nothing.
QString TExportEngine::AttributeText(const QString& Text, const TFieldMR& Rec) const {
  const TFieldAttribEnum a = FieldAttribByName(QStringLiteral("FLD_") + Text.toUpper());
  if (!IsValidAttrib(a)) return QString();  // names no column
  QString v = Rec[a].toString();
  if (FieldAttribDescs[a].FldType == FLDTYPE_TEXT) {
    while (v.endsWith(QLatin1Char(' '))) v.chop(1);
  }
  return v;
}

QString TExportEngine::SubTotal(const TFieldMR& Rec, const QString& Field, const QString& Key, const QString& Value) {
  // Only meaningful on a total row of level k. It sums the Field attribute over the plain records
  // of that total's block (entry k-1 of CACHE_TOTALKEY equal to the total's key) whose Key value
  // equals Value. Key is compared as a catalog code when the attribute has a catalog. Invalid k,
  // Field or Key give "0".
  const int k = Rec[CACHE_NUMTOTAL].toInt();
  const TFieldAttribEnum fld = FieldAttribByName(QStringLiteral("FLD_") + Field.toUpper());
  const TFieldAttribEnum key = FieldAttribByName(QStringLiteral("FLD_") + Key.toUpper());
  if (FHeader.FGrpList.isEmpty() || k < 1 || k > FHeader.FGrpList[0].Totals.size() || !IsValidAttrib(fld) ||
      !IsValidAttrib(key))
    return QStringLiteral("0");
  const TTotal& t = FHeader.FGrpList[0].Totals.at(k - 1);
  // the total line's own block: its key over the total's columns
  const QString blockKey = MakeFieldMRKey(Rec, t.Cols, t.ColsFunc);
  const QLatin1String sprav = FieldAttribDescs[key].Sprav;
  double sum = 0;
  for (const TFieldMR& r : FRecords.FFieldMRList) {
    if (TFieldMRList::IsTotal(r) || r[CACHE_TOTALKEY].at(k - 1).toString() != blockKey) continue;
    const QString v = sprav.size() ? CatalogCode(QString(sprav), r[key]) : r[key].toString();
    if (v == Value) sum += r[fld].toDouble();
  }
  return FormatNumber(sum);
}

// V arrives holding the column's value and is rewritten in place. A numeric argument that is not a
// whole number fails with the column text and the template line of the column list.
bool TExportEngine::ApplyFunction(const QString& Text, const Variant& Func, const TFieldMR& Rec, int Line, QString& V) {
  const int kind = Func.at(0).toInt();
  const QString a2 = Func.at(1).toString(), a3 = Func.at(2).toString();
  auto number = [&](const QString& s, int& out) {
    bool ok = false;
    out = s.toInt(&ok);
    if (!ok) Fail(QStringLiteral("\"%1\" — не целое число в столбце %2").arg(s, Text), Line);
    return ok;
  };
  // Positions count from 1, and a position below 1 counts as 1. A length of 0 or less gives empty
  // text, while substr("12345", 2, 3) gives "234".
  auto substr = [](const QString& s, int p, int n) { return n <= 0 ? QString() : s.mid(std::max(p, 1) - 1, n); };
  int p = 0, n = 0;
  switch (kind) {
    case kSubstr:
      if (!number(a2, p) || !number(a3, n)) return false;
      V = substr(V, p, n);
      return true;
    case kPadR: {
      if (!number(a3, n)) return false;
      // Keeps only digits and the letters listed here, then pads on the right with the first
      // character of a2 (a space when a2 is empty) up to n. Longer values are left as they are.
      V = TUtils::RemoveAllButSymbols(V, QStringLiteral("0123456789ХX"));
      if (V.size() < n) V = PadRight(V, a2.isEmpty() ? QLatin1Char(' ') : a2.at(0), n);
      return true;
    }
    case kPadL:
      if (!number(a3, n)) return false;
      // Keeps only digits, then pads on the left: "12-3" with "0" and 5 gives "00123".
      V = digitsOnly(V);
      if (V.size() < n) V = PadLeft(V, a2.isEmpty() ? QLatin1Char(' ') : a2.at(0), n);
      return true;
    case kLast:
      // An empty value repeats the last non-empty value of any LAST column. The memory is shared
      // by all LAST columns and cleared with each block.
      if (V.isEmpty()) V = FLastMemory;
      FLastMemory = V;
      return true;
    case kSubTotal:
      if (TFieldMRList::IsTotal(Rec)) V = SubTotal(Rec, Text, a2, a3);
      return true;
    case kSum:
    case kNeisp: {
      QList<Variant> ops;
      // Operands are separated by commas, and each is read through OperandValue, so "SUM01,-SUM02"
      // combines the first sum with minus the second.
      for (const QString& op : a2.split(QLatin1Char(','))) ops << Variant(OperandValue(op));
      const double v = (kind == kSum ? TUtils::SumValues(ops) : TUtils::NeispValues(ops)).toDouble();
      V = FormatNumber(v);
      return true;
    }
    case kPerc: {
      // The column's own SUM value as a percentage of the SUM named in a2: 25 of 200 gives
      // "12.50", and a zero base gives "0". The column text must begin with SUMnn for its own
      // index to be read.
      const double b = SumValue(intOr(a2.mid(3, 2), 1));
      const double a = SumValue(intOr(Text.mid(3, 2), 1));
      V = FormatNumber(b == 0 ? 0.0 : a * 100.0 / b);
      return true;
    }
    case kAccZ:
      if (!number(a3, n)) return false;
      // An empty value falls back to the row code before it is reduced to digits and padded to n.
      if (V.isEmpty()) V = Rec[FLD_CODESTR].toString();
      V = PadRight(digitsOnly(V), a2.isEmpty() ? QLatin1Char(' ') : a2.at(0), n);
      return true;
    case kAccS:
    case kAccDR:
      if (!number(a2, p) || !number(a3, n)) return false;
      if (V.isEmpty()) V = FAccDF;
      // An empty value takes the account with the financing source. ACCS keeps 4 characters plus
      // five zeros and ACCDR keeps 5 plus four zeros, so "123456789" becomes "123400000" or
      // "123450000" before the substring.
      V = kind == kAccS ? V.left(4) + QStringLiteral("00000") : V.left(5) + QStringLiteral("0000");
      V = substr(V, p, n);
      return true;
  }
  return true;
}

bool TExportEngine::BuildLine(const TFieldMR& Rec, const TOutputColumns& Cols, QString& Line) {
  Line.clear();
  // Format type 0 puts "|" after every value, including the last. Other types join the values
  // directly.
  const QString sep = FFormatType == 0 ? QStringLiteral("|") : QString();
  for (int i = 0; i < Cols.Cols.size(); ++i) {
    const QString& text = Cols.Cols.at(i);
    if (text.isEmpty()) continue;
    // A CRLF column breaks the line in place and adds no separator. Empty columns add nothing at
    // all.
    if (text == QLatin1String("CRLF")) {
      Line += QStringLiteral("\r\n");
      continue;
    }
    QString v = ColumnValue(text, Rec);
    const Variant func = Cols.Funcs.value(i);
    if (func.isArray() && !ApplyFunction(text, func, Rec, Cols.Line, v)) return false;
    Line += cleanValue(v) + sep;
  }
  return true;
}

TOutputColumns TExportEngine::ColumnsOf(const TFieldMR& Rec) const {
  // A total row takes the columns of its total. A level beyond the group's totals gives no
  // columns, and the row is then written as an empty line.
  const int k = Rec[CACHE_NUMTOTAL].toInt();
  if (k == 0) return FMainCols;
  TOutputColumns cols;
  const TGrp* grp = FHeader.FGrpList.isEmpty() ? nullptr : &FHeader.FGrpList[0];
  if (grp && k <= grp->Totals.size()) {
    cols.Cols = grp->Totals[k - 1].Data_Cols;
    cols.Funcs = grp->Totals[k - 1].Data_ColsFunc;
    cols.Line = FTotalColsLine.value(k - 1);
  }
  return cols;
}

bool TExportEngine::PrepareRecord(const TFieldMR& Rec) {
  FSumValues.clear();
  // FSumValues is filled with the record's rounded sums in FSumCols order, which SumValue and
  // OperandValue read. The result is true only when there are sum columns and every one of them
  // rounds to zero.
  bool allZero = !FSumCols.isEmpty();
  for (TFieldAttribEnum a : FSumCols) {
    const double v = IsValidAttrib(a) ? RoundCents(Rec[a].toDouble()) : 0.0;
    FSumValues << v;
    if (v != 0) allZero = false;
  }
  if (FAccLookups) {
    const Variant fin = FHasFin1 ? Rec[FLD_FIN1] : Rec[FLD_FIN];
    auto acc = [&](TFieldAttribEnum a, QString& plain, QString& withFin) {
      if (emptyOrZero(Rec[a])) {
        plain.clear();
        withFin.clear();
        return;
      }
      plain = AccountCode(Rec[a]);
      // Account codes are looked up for each record only when an ACC column exists, and an empty
      // account clears both variants.
      withFin = Db.GetAccWithFinById(Rec[a].toInt64(), fin.toInt64(), true);
    };
    acc(FLD_ACCD, FAccD, FAccDF);
    acc(FLD_ACCC, FAccC, FAccCF);
  }
  return allZero;
}

bool TExportEngine::WriteRows() {
  // The head line is written once, and only when the block has records.
  if (!FHeadLine.isEmpty() && !FRecords.FFieldMRList.isEmpty()) WriteLine(FHeadLine);
  for (const TFieldMR& rec : FRecords.FFieldMRList) {
    const TOutputColumns cols = ColumnsOf(rec);
    // A row is skipped when all its sums round to zero. An output filter replaces that decision
    // with its own, and any #EMPTY mode keeps every row.
    bool skip = !FSumCols.isEmpty();
    for (TFieldAttribEnum a : FSumCols)
      if (IsValidAttrib(a) && RoundCents(rec[a].toDouble()) != 0) skip = false;
    const bool allZero = skip;
    if (FOutFilter != TOutFilter::None) skip = !PassOutFilter(rec);
    if (FEmptyMode != 0) skip = false;
    if (skip) continue;
    PrepareRecord(rec);
    QString line;
    if (!BuildLine(rec, cols, line)) return false;
    // Mode 2 drops all-zero rows only after their line is built, so function errors still stop the
    // run and LAST still records their values.
    if (FEmptyMode == 2 && allZero) continue;
    WriteLine(line);
  }
  return true;
}

// ---------------------------------------------------------------------------
// files

bool TExportEngine::OpenFile(const QString& Name) {
  // Names are compared without regard to case. The name is recorded at once, so Run removes the
  // file after a failure even if it was never written.
  if (!IsBareName(Name)) return Fail(QStringLiteral("имя файла \"%1\" недопустимо").arg(Name));
  for (const QString& n : FFileNames)
    if (n.compare(Name, Qt::CaseInsensitive) == 0)
      return Fail(QStringLiteral("файл \"%1\" уже сформирован выше: код формы встречается повторно").arg(Name));
  FFileName = Name;
  FFileLines.clear();
  FFileOpen = true;
  FFileNames << Name;
  return true;
}

void TExportEngine::WriteLine(const QString& Text) { FFileLines << Text; }

// Each buffered line goes through the derived FileLine, is encoded as UTF-8 or CP1251 as
// Utf8Output decides, and ends with "\r\n". QSaveFile writes to a temporary file and replaces the
// target only on commit, so a failed write leaves the earlier content at the path.
bool TExportEngine::CloseFile() {
  FFileOpen = false;
  QByteArray bytes;
  for (const QString& line : FFileLines) {
    const QString text = FileLine(line);
    bytes += Utf8Output() ? text.toUtf8() : qyv::toCp1251(text);
    bytes += "\r\n";
  }
  FFileLines.clear();
  const QString path = QDir(FOutDir).filePath(FFileName);
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
    return Fail(qyv::FileErrorMessage(f, path, QStringLiteral("не удалось записать файл %1: %2").arg(FFileName, qyv::FileErrorText(f))));
  return true;
}

// The template is read from the program folder's templates directory and the files go to the
// private temporary folder. Error receives either the folder failure or the engine's last error.
QStringList RunTemplateExport(TExportEngine& Engine, const TOrganizationEntity& Org, const QString& TemplateName,
                              QString* Error) {
  QString dirError;
  const QString temp = qyv::privateTempDir(&dirError);
  if (temp.isEmpty()) {
    if (Error) *Error = dirError;
    return {};
  }
  const QStringList names = Engine.Run(Org, qyv::appDir() + gSession->TemplatesDir + TemplateName, temp);
  if (Error) *Error = Engine.LastError();
  return names;
}
