/*
 * Writes the tax-service XML documents from the skeleton lines a template names. FormatDirective
 * stores the template's directives, some kept for the whole run and some cleared before each
 * block. OpenBlock opens one document for a run of blocks of the same form and writes its head
 * through OpenDocument. WriteRows places each record on its skeleton line through FindSingleLine
 * or FindTemplateLine and WriteRecord. On a change of form (CloseBlock, NoDataBlock) or in
 * FinishRun, the rest of the skeleton is written with zeros and the file closed; FinishDocument
 * also fills the "#ALLITOG" line from FGrandTotals, which is collected from the first record of
 * each block.
 */
#include "exchange/ExportFNS.h"

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/ShippedForms.h"

using qyv::Variant;

namespace {

const QString kSection = QStringLiteral("Раздел");

// Reads the number in the two characters after the first three of a column name, or 1 when they
// are not a number: "SUM12" gives 12, "SUM5" gives 5 and "SUM" gives 1. WriteRecord uses it to
// pick the sum it collects for the grand total.
int sumIndex(const QString& text) {
  bool ok = false;
  const int v = text.mid(3, 2).toInt(&ok);
  return ok ? v : 1;
}

}  // namespace

QString TFNSExport::StartText() const { return QStringLiteral("Начата подготовка файлов формата ФНС"); }
QString TFNSExport::EndText() const { return QStringLiteral("Закончена подготовка файлов формата ФНС"); }
QString TFNSExport::BlockText() const { return QStringLiteral("Выполняется подготовка файла ФНС для отчета "); }
QString TFNSExport::MissingTemplateText() const { return QStringLiteral("Не найден файл с настройками экспорта!"); }

// Stores one directive and returns true when this format knows the name, false for any other name.
// Each entry in texts keeps either the first word or the whole rest of the line.
bool TFNSExport::FormatDirective(const QString& Name, const QString& Word, const QString& Whole) {
  // A non-integer value calls Fail and leaves the field as it was, yet still returns true because
  // the name was recognised.
  auto strict = [&](int& out) {
    bool ok = false;
    const int v = Word.toInt(&ok);
    if (!ok) {
      Fail(QStringLiteral("значение \"%1\" директивы %2 не целое число").arg(Word, Name));
      return true;
    }
    out = v;
    return true;
  };
  struct TText {
    const char* Name;
    QString* Value;
    bool Whole;
  };
  const TText texts[] = {
      {"#TEMPLATE", &FTemplate, false},     {"#PREFIXNAME", &FPrefix, false},     {"#STARTBLOCK", &FStartBlock, false},
      {"#ENDBLOCK", &FEndBlock, false},     {"#OUTHEAD", &FOutHead, true},        {"#OUTBODY", &FOutBody, true},
      {"#OUTSINTSCHET", &FOutSintSchet, true}, {"#STARTRAZDEL", &FStartRazdel, true}, {"#NEWFORM769", &FNewForm769, true},
      {"#RAZDPART1", &FRazdPart1, true},    {"#RAZDPART2", &FRazdPart2, true},    {"#RAZDPART3", &FRazdPart3, true},
      {"#RAZDPART4", &FRazdPart4, true},    {"#OUTPRED", &FOutPred, false},       {"#TYPEVALUE", &FTypeValue, false},
      {"#ALLITOG", &FAllItog, true}};
  // The line of "#TEMPLATE" is passed, together with the skeleton name, to OpenSkeleton when a
  // document opens.
  if (Name == QLatin1String("#TEMPLATE")) FTemplateLine = CurrentLine();
  for (const TText& t : texts)
    if (Name == QLatin1String(t.Name)) {
      *t.Value = t.Whole ? Whole : Word;
      return true;
    }
  if (Name == QLatin1String("#FORPARAM")) return strict(FForParam);
  if (Name == QLatin1String("#COUNTSUM")) return strict(FCountSum);
  if (Name == QLatin1String("#COUNTPART")) return strict(FCountPart);
  // Unlike the strict directives, a non-integer value here reads as 0, which turns off the zero
  // block that WriteRows writes for a block without records.
  if (Name == QLatin1String("#DEMPTY")) {
    bool ok = false;
    FDEmpty = Word.toInt(&ok);
    if (!ok) FDEmpty = 0;
    return true;
  }
  // no output filter and no head line in this format
  return Name == QLatin1String("#OUTPUT_FILTER") || Name == QLatin1String("#OUTPUT_HEAD");
}

// Runs before each block, so these directives hold only for the block that sets them. FDEmpty
// returns to 1. FEmptyMode returns to 1, which makes WriteRows count every record as having
// values.
void TFNSExport::ResetFormatBlockState() {
  FEmptyMode = 1;
  FDEmpty = 1;
  for (QString* s : {&FEndBlock, &FOutHead, &FOutBody, &FNewForm769, &FRazdPart2, &FRazdPart3, &FRazdPart4, &FOutPred,
                     &FTypeValue})
    s->clear();
}

// Runs once per run. The carried directives, the buffered rows and the pending head all start
// empty.
void TFNSExport::ResetFormatRunState() {
  TXmlExport::ResetFormatRunState();
  for (QString* s : {&FTemplate, &FPrefix, &FStartBlock, &FOutSintSchet, &FStartRazdel, &FRazdPart1, &FAllItog,
                     &FPendingHead})
    s->clear();
  FTemplateLine = 0;
  FForParam = FCountSum = FCountPart = 0;
  FRowBuffer.clear();
  FGrandTotals.clear();
  FHeaderId = -1;
}

// ---------------------------------------------------------------------------
// the document

bool TFNSExport::OpenBlock() { return FFileOpen || OpenDocument(); }

// Opens a new form's document: it opens the skeleton named by #TEMPLATE and a file named by
// FDocId, then writes the head up to "/HEAD" with its placeholders filled. A failed requisite
// check does not stop the head from being written; the failures are gathered and reported together
// at the end through FailWith.
bool TFNSExport::OpenDocument() {
  if (!OpenSkeleton(FTemplate, FTemplateLine)) return false;
  const TXmlRekv rekv = TXmlRekv::Read(Db, FOrg.Id);
  // written as checked
  const QString fns = rekv.FnsCode.trimmed(), inn = rekv.Inn.trimmed(), kpp = rekv.Kpp.trimmed();
  // Joins the #PREFIXNAME text, the tax office code twice, INN and KPP run together, and today's
  // date as yyyyMMdd with underscores between them, then adds "_1".
  FDocId = FPrefix + QLatin1Char('_') + fns + QLatin1Char('_') + fns + QLatin1Char('_') + inn + kpp + QLatin1Char('_') +
           Now().date().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_1");
  if (!OpenFile(FDocId + QStringLiteral(".xml"))) return false;
  FPart1 = FPart3 = FPart4 = false;
  FGrandTotals.clear();
  FHeaderId = FindHeader();
  FHeadName = rekv.OrgName;

  // A bad INN and a bad KPP both set innFailed, so a single "ИНН/КПП" item in the message covers
  // either one.
  bool innFailed = false, nameFailed = false;
  const QString reportWord = Word(Db.Catalog_GetNameById(QStringLiteral("REPORTS"), FReportId), QLatin1Char(' '), 1);
  // An empty value removes the optional element's segment. A value replaces the placeholder, and
  // dropping the marks keeps the element.
  auto optional = [this](QString& line, const QString& placeholder, const QString& value) {
    if (!line.contains(placeholder)) return;
    if (value.isEmpty()) {
      RemoveSegment(line, true);
    } else {
      ReplaceAll(line, placeholder, value);
      line = DropMarks(line);
    }
  };
  // Fills the placeholder only when the value has the exact size, 10 for INN and 9 for KPP.
  // Otherwise the placeholder stays and the flag is set.
  auto checked = [this](QString& line, const QString& placeholder, const QString& value, int size, bool& failed) {
    if (!line.contains(placeholder)) return;
    if (value.size() == size) ReplaceAll(line, placeholder, value);
    else failed = true;
  };
  QString line;
  while (ReadSkeleton(line)) {
    // The head ends at "/HEAD". The opening "HEAD" marker line is emptied, and since only
    // non-empty lines are written, it never appears.
    if (line.contains(QLatin1String("/HEAD"))) break;
    if (line.contains(QLatin1String("HEAD"))) line.clear();
    ReplaceAll(line, QStringLiteral("IDNAME"), FDocId);
    ReplaceAll(line, QStringLiteral("CATELN"), reportWord);
    ReplaceAll(line, QStringLiteral("DATA"), Now().date().toString(QStringLiteral("dd.MM.yyyy")));
    checked(line, QStringLiteral("INN"), inn, 10, innFailed);
    ReplaceAll(line, QStringLiteral("ORGNAME"), rekv.OrgName);
    checked(line, QStringLiteral("KPP"), kpp, 9, innFailed);
    ReplaceAll(line, QStringLiteral("YEAR"), Session.YearStr);
    optional(line, QStringLiteral("OKVED"), rekv.Okved);
    optional(line, QStringLiteral("OKPO"), rekv.Okpo);
    optional(line, QStringLiteral("OKTMO"), rekv.Okato);
    // FAM, IMY and OTCH take the first three space-separated words of the director's full name. A
    // missing word empties the placeholder and sets nameFailed.
    const char* names[] = {"FAM", "IMY", "OTCH"};
    for (int i = 0; i < 3; ++i) {
      const QString placeholder = QLatin1String(names[i]);
      if (!line.contains(placeholder)) continue;
      const QString w = Word(rekv.RukFio, QLatin1Char(' '), i + 1);
      if (w.isEmpty()) nameFailed = true;
      ReplaceAll(line, placeholder, w);
    }
    ReplaceAll(line, QStringLiteral("FINID"), QString::number(FFinId));
    if (line.contains(QLatin1String("DATESOZD"))) ReplaceAll(line, QStringLiteral("DATESOZD"), CreationDate(FHeaderId));
    if (!line.isEmpty()) WriteLine(Cut(line));
  }

  // The tax office code must be exactly 4 characters. Each failed group is added followed by ", ",
  // and chop(2) removes the last separator, giving for example "(ИНН/КПП, ФИО руководителя
  // (полное))!".
  const bool fnsFailed = fns.size() != 4;
  if (!fnsFailed && !innFailed && !nameFailed) return true;
  QString message = QStringLiteral("Не заполнены реквизиты учреждения\r(");
  if (fnsFailed) message += QStringLiteral("код налогового органа, ");
  if (innFailed) message += QStringLiteral("ИНН/КПП, ");
  if (nameFailed) message += QStringLiteral("ФИО руководителя (полное), ");
  message.chop(2);
  return FailWith(message + QStringLiteral(")!"));
}

// Blocks of the same form share one document; it is finished only when the next block belongs to
// another form.
bool TFNSExport::CloseBlock(const QString& NextForm, const QString& NextTable) {
  Q_UNUSED(NextTable)
  if (NextForm != FBlockForm && FFileOpen) return FinishDocument();
  return true;
}

// Handles the last block of a form when that block has no data. The part-one text is dropped, the
// rest of the skeleton is written with zeros in the current columns, and the file is closed
// directly, bypassing FinishDocument.
bool TFNSExport::NoDataBlock(const QString& NextForm) {
  if (NextForm == FBlockForm) return true;
  FRazdPart1.clear();
  if (!FFileOpen) return true;
  SyncColumns();
  EmptyBlockTail();
  FGrandTotals.clear();  // no grand-total line
  return CloseFile();
}

// How the skeleton is finished depends on the last line read. After a section marker, SectionTail
// writes only the lines without '&'. Otherwise the part-one text is added when part one was set
// but neither part three nor part four was opened, and the tail is written with zeros. The grand
// total is then filled into FFileLines before CloseFile.
bool TFNSExport::FinishDocument() {
  if (FLastRead.contains(kSection)) {
    SectionTail();
  } else {
    if (FPart1 && !FPart3 && !FPart4) WriteLine(FRazdPart1);
    ZeroTail();
  }
  if (FCountSum != 0) {
    GrandTotalLine();
    FCountSum = FCountPart = 0;
  }
  FGrandTotals.clear();
  return CloseFile();
}

bool TFNSExport::FinishRun() {
  // a document the template left open is finished as on a change of form
  if (FFileOpen && !FinishDocument()) return false;
  ReportUnplaced();
  return true;
}

// Adds FGrandTotals column by column in groups of FCountSum; an incomplete last group is ignored.
// For example, n=2 and [1,2,3,4,5] give totals [4,6]. Every line holding ALLITOG is replaced by
// the #ALLITOG text, whose SUM placeholders take the totals in order, with "0.00" for a zero
// total.
void TFNSExport::GrandTotalLine() {
  const int n = FCountSum;
  if (n < 0) return;
  QList<double> totals(n, 0.0);
  for (int g = 0; (g + 1) * n <= FGrandTotals.size(); ++g)
    for (int i = 0; i < n; ++i) totals[i] += FGrandTotals.at(g * n + i);
  for (QString& line : FFileLines) {
    if (!line.contains(QLatin1String("ALLITOG"))) continue;
    // filled once: the stored text keeps the values for later lines
    ReplaceAll(FAllItog, QStringLiteral("FINID"), QString::number(FFinId));
    if (FAllItog.contains(QLatin1String("DATESOZD")))
      ReplaceAll(FAllItog, QStringLiteral("DATESOZD"), CreationDate(FHeaderId));
    for (int i = 0; i < n; ++i)
      ReplaceFirst(FAllItog, QStringLiteral("SUM"), totals[i] != 0 ? FormatNumber(totals[i]) : QStringLiteral("0.00"));
    line = FAllItog;
  }
}

// ---------------------------------------------------------------------------
// tails

void TFNSExport::ZeroColumns(QString& Line) {
  // A placeholder inside an optional segment removes that segment before the replace. At column
  // FForParam the line so far is written and the next skeleton line is read into Line, so the
  // remaining columns fill that line.
  for (int c = 0; c < FCurCols.Cols.size(); ++c) {
    const QString& text = FCurCols.Cols.at(c);
    if (text.isEmpty()) continue;
    if (Segment(Line).contains(text)) RemoveSegment(Line, true);
    ReplaceFirst(Line, text, QStringLiteral("0.00"));
    if (FForParam == c + 1) {
      WriteLine(Line);
      ReadSkeleton(Line);
    }
  }
}

void TFNSExport::EmptyBlockTail() {
  QString line;
  while (ReadSkeleton(line)) {
    ReplaceAll(line, QStringLiteral("FINID"), QString::number(FFinId));
    // A section marker line is skipped by reading the line after it; the tail ends when there is
    // none.
    if (line.contains(kSection) && !ReadSkeleton(line)) break;
    if (line.contains(QLatin1String("SUM"))) {
      line = DropPrefix(line);
      ZeroColumns(line);
    } else {
      line = Cut(line);
    }
    WriteLine(line);
  }
}

// Used when the last line read was a section marker: the remaining lines are written cut, leaving
// out every line that contains '&'.
void TFNSExport::SectionTail() {
  QString line;
  while (ReadSkeleton(line))
    if (!line.contains(QLatin1Char('&'))) WriteLine(Cut(line));
}

// Works like EmptyBlockTail, but it neither fills FINID nor skips section markers, and it drops
// the marks from every line it writes.
void TFNSExport::ZeroTail() {
  QString line;
  while (ReadSkeleton(line)) {
    if (line.contains(QLatin1String("SUM"))) {
      line = DropPrefix(line);
      ZeroColumns(line);
    } else {
      line = Cut(line);
    }
    WriteLine(DropMarks(line));
  }
}

// ---------------------------------------------------------------------------
// the rows of a block

void TFNSExport::EmptyBlock() {
  // Writes the skeleton as zeros up to the marker of this block's table, whose second
  // '='-separated word equals FBlockTable, and stops there. Other section markers are skipped and
  // not written.
  QString line;
  while (ReadSkeleton(line)) {
    if (line.contains(kSection)) {
      if (Word(line, QLatin1Char('='), 2) == FBlockTable) return;
      continue;
    }
    if (line.contains(QLatin1String("SUM"))) {
      if (line.contains(QLatin1String("CODESTR"))) line = DropPrefix(line);
      ReplaceAll(line, QStringLiteral("FINID"), QString::number(FFinId));
      // The names zeroed are the "|"-separated #OUTPRED list when one is given, otherwise the
      // current columns.
      const QStringList names = FOutPred.isEmpty() ? FCurCols.Cols : FOutPred.split(QLatin1Char('|'));
      for (const QString& name : names) {
        if (name.isEmpty()) continue;
        ReplaceFirst(line, name, QStringLiteral("0.00"));
        line = DropMarks(line);
      }
    } else {
      line = Cut(line);
    }
    WriteLine(line);
  }
}

void TFNSExport::PartTexts() {
  // Only one of parts two, three and four is opened per block, tested in that order. Part four
  // writes the part-one text first unless part three was opened earlier in the document. FPart1
  // only records that part one is set; FinishDocument writes its text.
  if (!FRazdPart1.isEmpty()) FPart1 = true;
  if (!FRazdPart2.isEmpty()) {
    WriteLine(FRazdPart2);
    WriteLine(FStartBlock);
  } else if (!FRazdPart3.isEmpty()) {
    FPart3 = true;
    WriteLine(FRazdPart3);
    WriteLine(FStartBlock);
  } else if (!FRazdPart4.isEmpty()) {
    if (!FPart3) WriteLine(FRazdPart1);
    FPart4 = true;
    WriteLine(FStartBlock);
  }
}

bool TFNSExport::WriteRows() {
  QList<TFieldMR>& recs = FRecords.FFieldMRList;
  SyncColumns();
  FSection.clear();
  FCurLine.clear();
  // With no records, a zero block is written only when #DEMPTY is not 0 and #NEWFORM769 is unset.
  if (recs.isEmpty()) {
    if (FDEmpty != 0 && FNewForm769.isEmpty()) EmptyBlock();
    return true;
  }
  PartTexts();
  FTemplateReached = false;
  FPrevAccount = QStringLiteral("0000");
  // With #COUNTSUM set, the last record is moved to the front. It becomes record 0, whose SUM
  // columns WriteRecord collects into FGrandTotals.
  if (FCountSum != 0) recs.move(recs.size() - 1, 0);
  FNonEmpty = 0;
  // FNonEmpty counts the records that carry values. Every record counts when FEmptyMode is
  // non-zero; otherwise only records with CACHE_NUMTOTAL 0 and at least one valid sum column that
  // is not zero once rounded to cents. It gates #STARTRAZDEL and the final #ENDBLOCK in
  // WriteRecord.
  for (const TFieldMR& rec : recs) {
    if (FEmptyMode != 0) {
      ++FNonEmpty;
      continue;
    }
    if (rec[CACHE_NUMTOTAL].toInt() != 0) continue;
    for (TFieldAttribEnum a : FSumCols)
      if (IsValidAttrib(a) && RoundCents(rec[a].toDouble()) != 0) {
        ++FNonEmpty;
        break;
      }
  }
  // A record whose column text fails stops the block with false; an unplaced record does not stop
  // it.
  for (int i = 0; i < recs.size(); ++i)
    if (!WriteRecord(i)) return false;
  FSection.clear();
  return true;
}

// Scans forward for Rec's skeleton line, writing each line it passes: data lines (SUM or PRE) with
// zeros, other lines cut. Because the scan never goes back, records must come in skeleton order. A
// match is left unwritten in FCurLine.
bool TFNSExport::FindSingleLine(const TFieldMR& Rec) {
  const QString code = Rec[FLD_CODESTR].toString(), extra = Rec[FLD_STR1].toString();
  QString line;
  while (ReadSkeleton(line)) {
    if (line.contains(kSection)) FSection = Word(line, QLatin1Char('='), 2);
    const bool data = line.contains(QLatin1String("SUM")) || line.contains(QLatin1String("PRE"));
    // Before any section marker, when #OUTPRED is set, data lines are written with zeros in the
    // OUTPRED names and are never matched.
    if (data && FSection.isEmpty() && !FOutPred.isEmpty()) {
      if (line.contains(QLatin1String("CODESTR"))) line = DropPrefix(line);
      for (const QString& name : FOutPred.split(QLatin1Char('|'))) {
        ReplaceFirst(line, name, QStringLiteral("0.00"));
        line = DropMarks(line);
      }
      WriteLine(line);
    } else if (data) {
      const QString lineCode = Word(line, QLatin1Char('='), 2);
      ReplaceAll(line, QStringLiteral("FINID"), QString::number(FFinId));
      if (line.contains(QLatin1String("DATESOZD"))) ReplaceAll(line, QStringLiteral("DATESOZD"), CreationDate(FHeaderId));
      // The line code is the second '='-separated word. The front of the line, 9 characters plus
      // the code's length, is dropped.
      line = DropFront(line, 9 + lineCode.size());
      const int at = line.indexOf(QStringLiteral("КодАналит"));
      // The analytic code is the 3 characters starting 11 after the start of "КодАналит"; a line
      // without it has an empty code, which matches any record.
      const QString analytic = at < 0 ? QString() : line.mid(at + 11, 3);
      // The code matches exactly, or with the record's trailing space (line "010", record "010 ");
      // line code "7777" matches every record. An analytic code of "COD" or "***" also matches any
      // record.
      const bool codeMatches =
          lineCode == code || lineCode + QLatin1Char(' ') == code || lineCode == QLatin1String("7777");
      const bool analyticMatches = analytic == extra || analytic.isEmpty() || analytic == QLatin1String("COD") ||
                                   analytic == QLatin1String("***");
      if (codeMatches && analyticMatches) {
        FCurLine = line;
        return true;
      }
      ZeroColumns(line);
      WriteLine(line);
    } else {
      WriteLine(Cut(line));
    }
  }
  return false;
}

// For multi-row forms: writes the lines before the first row line, copying "itog" lines unchanged.
// When #NEWFORM769 is set and the line found is a plain SUM line, FTemplateReached stays false, so
// the next record searches again.
bool TFNSExport::FindTemplateLine() {
  const bool parts = !FRazdPart2.isEmpty() || !FRazdPart3.isEmpty() || !FRazdPart4.isEmpty();
  QString line;
  while (ReadSkeleton(line)) {
    if (line.contains(QLatin1String("itog"))) {
      WriteLine(line);
      continue;
    }
    const bool rowMark = line.contains(QLatin1String("OUTHEAD")) || line.contains(QLatin1String("OUTPUT"));
    // When any of parts two to four is set, the next line that is not an "itog" line becomes the
    // row line.
    if (rowMark || line.contains(QLatin1String("SUM")) || parts) {
      FCurLine = Cut(line);
      FTemplateReached = FNewForm769.isEmpty() || rowMark || parts;
      return true;
    }
    WriteLine(DropMarks(Cut(line)));
  }
  return false;
}

bool TFNSExport::WriteRecord(int I) {
  const QList<TFieldMR>& recs = FRecords.FFieldMRList;
  const TFieldMR& rec = recs.at(I);
  const bool last = I == recs.size() - 1;
  const int total = rec[CACHE_NUMTOTAL].toInt();
  // Single-line forms (FCatType other than 1) search once per record; multi-row forms search only
  // until the row line is reached.
  const bool found = FCatType != 1 ? FindSingleLine(rec) : FTemplateReached || FindTemplateLine();
  if (!found) {
    Unplaced(rec);
    return true;
  }
  const TOutputColumns cols = ColumnsOf(rec);
  FCurCols = cols;
  // allZero holds PrepareXmlRecord's result only when FEmptyMode is 0. When it is set, the record
  // keeps FCurLine instead of taking the head or body text.
  const bool allZero = PrepareXmlRecord(rec) && FEmptyMode == 0;

  QString work = FCurLine;
  // The first record takes #STARTRAZDEL instead, when some record of the block has values.
  if (!FStartRazdel.isEmpty() && I == 0 && FNonEmpty != 0) work = FStartRazdel;
  bool endBefore = false;
  // Applies once the row line is reached and an account is set. Total 2 takes #OUTSINTSCHET; total
  // 0 on the account held in FPrevAccount takes #OUTBODY; anything else takes #OUTHEAD. For debt
  // form 169 version "003", a head on any record except the second writes #ENDBLOCK before it.
  if (FTemplateReached && !FCurAccount.isEmpty()) {
    if (total == 2) {
      work = FOutSintSchet;
    } else if (total == 0 && FCurAccount == FPrevAccount) {
      if (!allZero) work = FOutBody;
    } else {
      if (!allZero) work = FOutHead;
      if (ShippedForms::IsDebtForm169(FReportId) && FReportVersion == QLatin1String("003") && I != 1) endBefore = true;
    }
  }

  for (int c = 0; c < cols.Cols.size(); ++c) {
    const QString& text = cols.Cols.at(c);
    if (text.isEmpty()) continue;
    QString v;
    if (!ColumnText(cols, c, rec, v)) return false;
    // The first record's SUM columns feed the grand total; for example, "SUM12" adds SumValue(12).
    if (I == 0 && text.contains(QLatin1String("SUM"))) FGrandTotals << SumValue(sumIndex(text));
    // An empty value removes the placeholder's optional segment when it lies in one; otherwise the
    // placeholder takes the empty text.
    if (IsEmptyValue(v)) {
      if (Segment(work).contains(text)) RemoveSegment(work, true);
      else ReplaceFirst(work, text, v);
    } else {
      // A '&' one character past the placeholder marks the element as optional; because a value is
      // present, the marks are dropped so the element is kept.
      const int p = work.indexOf(text, 0, Qt::CaseInsensitive);
      if (p >= 0 && p + text.size() + 1 < work.size() && work.at(p + text.size() + 1) == QLatin1Char('&'))
        work = DropMarks(work);
      ReplaceFirst(work, text, v);
    }
    // At column #FORPARAM the line is written, and the next skeleton line carries on as both work
    // and FCurLine.
    if (FForParam == c + 1) {
      WriteLine(work);
      ReadSkeleton(work);
      FCurLine = work;
    }
  }
  if (endBefore && !FEndBlock.isEmpty()) WriteLine(FEndBlock);
  WriteWorkLine(work, total, last);
  // The #ENDBLOCK after the last record is written only when some record of the block had values.
  if (last && !FEndBlock.isEmpty() && FNonEmpty != 0) WriteLine(FEndBlock);
  return true;
}

// A line containing '|' is written as several lines. With #NEWFORM769 set, rows are grouped under
// the last total-2 line: total-0 rows wait in FRowBuffer and the total-2 line waits in
// FPendingHead. The next total-2 record writes the held head, its rows and #ENDBLOCK. #STARTBLOCK
// is written as soon as a new head is stored. Rows with any other total are written at once.
void TFNSExport::WriteWorkLine(const QString& Line, int Total, bool Last) {
  if (Line.contains(QLatin1Char('|'))) {
    for (const QString& part : Line.split(QLatin1Char('|'))) WriteLine(part);
    return;
  }
  if (FNewForm769.isEmpty()) {
    WriteLine(Line);
    return;
  }
  auto flush = [this] {
    for (const QString& l : FRowBuffer) WriteLine(l);
    FRowBuffer.clear();
  };
  if (Total == 0) {
    FRowBuffer << Line;
    if (Last && !FPendingHead.isEmpty()) {
      // At the last record the held head is written only when #OUTSINTSCHET is set, but its
      // buffered rows are always written.
      if (!FOutSintSchet.isEmpty()) WriteLine(FPendingHead);
      flush();
    }
  } else if (Total == 2 || Last) {
    if (!FPendingHead.isEmpty() && !FRowBuffer.isEmpty()) {
      WriteLine(FPendingHead);
      flush();
      if (!Last) WriteLine(FEndBlock);
    }
    FPendingHead = Line;
    if (!Last) WriteLine(FStartBlock);
  } else {
    WriteLine(Line);
  }
}

// Runs this format through the shared template runner, using the global database and session.
QStringList ExportFNS(const TOrganizationEntity& Org, QString* Error) {
  TFNSExport engine(*dmDB, *gSession);
  return RunTemplateExport(engine, Org, QStringLiteral("FNS_EXPORT.TXT"), Error);
}
