/*
 * Writes the GMU-format XML files from the skeleton a template names. OpenBlock opens a file for
 * each run of blocks of the same form and writes its head through OpenSiteFile; it fails when
 * requisites are missing. WriteRows moves to the block's table section through Position. It then
 * places records either by line and analytic code (WriteSingleValues) or as rows of heads, bodies
 * and totals (WriteMultiRow); both fill lines through FillAndWrite. On a change of form, or in
 * FinishRun, FinishAfterData or FinishAfterEmpty writes the rest with zeros and closes the file.
 */
#include "exchange/ExportGMU.h"

#include "core/DBManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "platform/fb/Dataset.h"

using qyv::Variant;

namespace {

const QString kSection = QStringLiteral("Раздел");

// The text of an element line: from Offset characters after the start of
// Tag to two characters before the start of EndTag.
QString codeBetween(const QString& line, const QString& tag, int offset, const QString& endTag) {
  const int p = line.indexOf(tag);
  const int q = line.indexOf(endTag);
  if (p < 0 || q < 0) return QString();
  // For example, in "<lineCode>010</lineCode>" the tag starts at 1, so from is 10, and "/lineCode"
  // starts at 14, giving mid(10, 3) = "010". A missing tag, or an end too close to the start,
  // gives an empty text.
  const int from = p + offset;
  return q - 1 > from ? line.mid(from, q - 1 - from) : QString();
}

// Gives local time with a literal 'T' between the date and the time, and no zone.
QString stamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

}  // namespace

QString TGMUExport::StartText() const { return QStringLiteral("Начата подготовка файлов формата ГМУ"); }
QString TGMUExport::EndText() const { return QStringLiteral("Закончена подготовка файлов формата ГМУ"); }
QString TGMUExport::BlockText() const { return QStringLiteral("Выполняется подготовка файла ГМУ для отчета "); }
QString TGMUExport::MissingTemplateText() const { return QStringLiteral("Не найден файл с настройками экспорта!"); }

// Works as in the tax-service format, but only #FORPARAM is numeric: a non-integer value calls
// Fail and keeps the previous value.
bool TGMUExport::FormatDirective(const QString& Name, const QString& Word, const QString& Whole) {
  struct TText {
    const char* Name;
    QString* Value;
    bool Rest;
  };
  const TText texts[] = {{"#TEMPLATE", &FTemplate, false},      {"#PREFIXNAME", &FPrefix, false},
                         {"#STARTBLOCK", &FStartBlock, false},   {"#OUTSINTSCHET", &FOutSintSchet, true},
                         {"#OUTHEADITOG", &FOutHeadItog, true},  {"#OUTHEAD", &FOutHead, true},
                         {"#OUTBODY", &FOutBody, true},          {"#ENDBLOCK", &FEndBlock, false},
                         {"#OUTPRED", &FOutPred, false},         {"#TYPEVALUE", &FTypeValue, false}};
  if (Name == QLatin1String("#TEMPLATE")) FTemplateLine = CurrentLine();
  for (const TText& t : texts)
    if (Name == QLatin1String(t.Name)) {
      *t.Value = t.Rest ? Whole : Word;
      return true;
    }
  if (Name == QLatin1String("#FORPARAM")) {
    bool ok = false;
    const int v = Word.toInt(&ok);
    if (ok) FForParam = v;
    else Fail(QStringLiteral("значение \"%1\" директивы %2 не целое число").arg(Word, Name));
    return true;
  }
  // #OUTPUT_FILTER and #OUTPUT_HEAD are accepted and ignored; any other unlisted name returns
  // false.
  return Name == QLatin1String("#OUTPUT_FILTER") || Name == QLatin1String("#OUTPUT_HEAD");
}

// Block directives, cleared before each block so they hold only for the block that sets them.
void TGMUExport::ResetFormatBlockState() {
  for (QString* s : {&FOutHead, &FOutBody, &FEndBlock, &FOutPred, &FTypeValue}) s->clear();
}

// Clearing FRunStamp once per run makes every file of the run share one stamp, with FFileCounter
// numbering the files. FCurGuid holds a null QUuid's text until a head line with ID replaces it.
// The requisite marks last the whole run.
void TGMUExport::ResetFormatRunState() {
  TXmlExport::ResetFormatRunState();
  for (QString* s : {&FTemplate, &FPrefix, &FStartBlock, &FOutSintSchet, &FOutHeadItog, &FRunStamp, &FHeld}) s->clear();
  FTemplateLine = 0;
  FForParam = 0;
  FFileCounter = 0;
  FCurGuid = QUuid().toString(QUuid::WithoutBraces);
  FMarkOktmo = FMarkInn = FMarkOkpo = false;
  FBuffer.clear();
  FHeaderId = -1;
}

// ---------------------------------------------------------------------------
// files

bool TGMUExport::OpenBlock() {
  // A file is opened only when none is open. Marks set while writing this file's head, or any
  // earlier head in the run, make every later OpenBlock fail and list each missing group, for
  // example "(ОКТМО, ОКПО)!".
  if (!FFileOpen && !OpenSiteFile()) return false;
  if (!FMarkOktmo && !FMarkInn && !FMarkOkpo) return true;
  QStringList missing;
  if (FMarkOktmo) missing << QStringLiteral("ОКТМО");
  if (FMarkInn) missing << QStringLiteral("ИНН/КПП");
  if (FMarkOkpo) missing << QStringLiteral("ОКПО");
  return FailWith(QStringLiteral("Не заполнены реквизиты учреждения\r(") + missing.join(QStringLiteral(", ")) +
                  QStringLiteral(")!"));
}

// Uses the position of the session's report set among all report sets: the first gives "quarter",
// the third "annual", and any other an empty text, which leaves the PERIODICITY placeholder
// unfilled. With a missing or inactive data source, the list stays empty.
QString TGMUExport::Periodicity() {
  const TLinkedData linked(Db, QStringLiteral("Alter1"));
  TCatalogEntityList sets;
  qyv::fb::DataSource* src = Db.ReportSets_GetAll();
  if (src && src->dataSet()->active()) {
    sets.Load(*src->dataSet());
    src->dataSet()->close();
  }
  switch (sets.GetItemIndexById(Session.ReportSetId)) {
    case 0: return QStringLiteral("quarter");
    case 2: return QStringLiteral("annual");
    default: return QString();
  }
}

bool TGMUExport::OpenSiteFile() {
  if (!OpenSkeleton(FTemplate, FTemplateLine)) return false;
  const TXmlRekv rekv = TXmlRekv::Read(Db, FOrg.Id);
  Pause(800);
  // The stamp is taken once per run, down to the second, so later files differ only by the
  // counter: the third file gives prefix + stamp + "_003.xml", the twelfth "_0012.xml".
  if (FRunStamp.isEmpty()) FRunStamp = Now().toString(QStringLiteral("yyyyMMddHHmmss"));
  ++FFileCounter;
  if (!OpenFile(FPrefix + FRunStamp + QStringLiteral("_00") + QString::number(FFileCounter) + QStringLiteral(".xml")))
    return false;
  FHeaderId = FindHeader();

  // An empty value either sets its mark, which fails the run in OpenBlock, or, when no mark is
  // given, removes the element's segment.
  auto optional = [this](QString& line, const QString& placeholder, const QString& value, bool* mark) {
    if (!line.contains(placeholder)) return;
    if (!value.isEmpty()) {
      ReplaceAll(line, placeholder, value);
      line = DropMarks(line);
    } else if (mark) {
      *mark = true;
    } else {
      RemoveSegment(line, false);
    }
  };
  const QDate period = Session.GetPeriod();
  const QDate next = TUtils::IncDate(QDate(period.year(), period.month(), 1), 0, 1, 0);
  QString line;
  while (ReadSkeleton(line)) {
    if (line.contains(QLatin1String("/HEAD"))) break;
    if (line.contains(QLatin1String("HEAD"))) line.clear();
    // Each line with ID gets a fresh lower-case GUID. POSIT lines take the latest one, so they
    // repeat the ID written before them.
    if (line.contains(QLatin1String("ID"))) {
      FCurGuid = NewGuid().toString(QUuid::WithoutBraces).toLower();
      ReplaceAll(line, QStringLiteral("ID"), FCurGuid);
    }
    ReplaceAll(line, QStringLiteral("DATA"), stamp(Now()));
    ReplaceAll(line, QStringLiteral("POSIT"), FCurGuid);
    // CHANGEDATE is filled before DATE; the other order would replace the DATE inside CHANGEDATE.
    ReplaceAll(line, QStringLiteral("CHANGEDATE"), stamp(Now()));
    if (line.contains(QLatin1String("INN"))) {
      // An INN whose first space-separated word is empty marks the run and leaves the placeholder
      // in the line.
      if (Word(rekv.Inn, QLatin1Char(' '), 1).isEmpty()) FMarkInn = true;
      else ReplaceAll(line, QStringLiteral("INN"), rekv.Inn.trimmed());
    }
    if (line.contains(QLatin1String("FOUNDERNAME"))) {
      ReplaceAll(line, QStringLiteral("FOUNDERNAME"), rekv.OrgName);
      FHeadName = rekv.OrgName;
    }
    ReplaceAll(line, QStringLiteral("DATE"), next.toString(QStringLiteral("yyyy-MM-dd")));
    ReplaceAll(line, QStringLiteral("REGNUM"), QString());
    ReplaceAll(line, QStringLiteral("FORPERIOD"), Session.YearStr);
    optional(line, QStringLiteral("OKPO"), rekv.Okpo, &FMarkOkpo);
    // FOUAUTOKP also takes the OKPO, but an empty OKPO only removes its segment. OKTMO is filled
    // from the Okato requisite.
    optional(line, QStringLiteral("FOUAUTOKP"), rekv.Okpo, nullptr);
    optional(line, QStringLiteral("OKTMO"), rekv.Okato, &FMarkOktmo);
    if (line.contains(QLatin1String("PERIODICITY"))) {
      const QString p = Periodicity();
      if (!p.isEmpty()) ReplaceAll(line, QStringLiteral("PERIODICITY"), p);
    }
    ReplaceAll(line, QStringLiteral("FIN"), QString::number(FFinId));
    if (!line.isEmpty()) WriteLine(Cut(line));
  }
  return true;
}

bool TGMUExport::CloseBlock(const QString& NextForm, const QString& NextTable) {
  Q_UNUSED(NextTable)
  if (NextForm != FBlockForm && FFileOpen) return FinishAfterData();
  return true;
}

bool TGMUExport::NoDataBlock(const QString& NextForm) {
  // The last block of a form had no data, so the rest is written by FinishAfterEmpty instead of
  // FinishAfterData.
  if (NextForm != FBlockForm && FFileOpen) return FinishAfterEmpty();
  return true;
}

bool TGMUExport::FinishRun() {
  // a file the template left open is finished as on a change of form
  if (FFileOpen && !FinishAfterData()) return false;
  ReportUnplaced();
  return true;
}

// After a section marker, the rest is written without its '&' lines. Otherwise SUM lines get zeros
// in the current columns; with #FORPARAM non-zero, each column writes the line and reads the next
// skeleton line, so each column has a line of its own.
bool TGMUExport::FinishAfterData() {
  SyncColumns();
  QString line;
  if (FLastRead.contains(kSection)) {
    while (ReadSkeleton(line))
      if (!line.contains(QLatin1Char('&'))) WriteLine(Cut(line));
    return CloseFile();
  }
  while (ReadSkeleton(line)) {
    if (line.contains(QLatin1String("SUM"))) {
      for (const QString& text : FCurCols.Cols) {
        if (text.isEmpty()) continue;
        if (Segment(line).contains(text)) RemoveSegment(line, false);
        ReplaceFirst(line, text, QStringLiteral("0.00"));
        if (FForParam != 0) {
          WriteLine(Cut(line));
          ReadSkeleton(line);
        }
      }
      if (FForParam != 0) line = Cut(line);
    } else {
      line = Cut(line);
    }
    WriteLine(DropMarks(line));
  }
  return CloseFile();
}

// Works like FinishAfterData's zero path, but FINID is filled and section markers are skipped.
// With #FORPARAM set, lines still holding '&' are left out; without it, an optional segment
// holding a column is removed.
bool TGMUExport::FinishAfterEmpty() {
  SyncColumns();
  QString line;
  while (ReadSkeleton(line)) {
    ReplaceAll(line, QStringLiteral("FINID"), QString::number(FFinId));
    if (line.contains(kSection) && !ReadSkeleton(line)) break;
    if (!line.contains(QLatin1String("SUM"))) {
      WriteLine(Cut(line));
      continue;
    }
    for (const QString& text : FCurCols.Cols) {
      if (text.isEmpty()) continue;
      if (FForParam == 0 && Segment(line).contains(text)) RemoveSegment(line, false);
      ReplaceFirst(line, text, QStringLiteral("0.00"));
      if (FForParam != 0) {
        if (!line.contains(QLatin1Char('&'))) WriteLine(Cut(line));
        ReadSkeleton(line);
      }
    }
    WriteLine(FForParam == 0 ? line : Cut(line));
  }
  return CloseFile();
}

// ---------------------------------------------------------------------------
// sections

void TGMUExport::Position() {
  // Writes the skeleton up to the marker of this block's table and stops after it. Markers of
  // other sections are not written, and SUM lines of passed sections get zeros in the #OUTPRED
  // names or, without them, in the current columns.
  QString line;
  while (ReadSkeleton(line)) {
    if (line.contains(kSection)) {
      if (Word(line, QLatin1Char('='), 2) == FBlockTable) return;
      continue;
    }
    if (line.contains(QLatin1String("OUTHEAD"))) line = Cut(line);
    if (!line.contains(QLatin1String("SUM"))) {
      WriteLine(Cut(line));
      continue;
    }
    line = Cut(line);
    ReplaceAll(line, QStringLiteral("FINID"), QString::number(FFinId));
    if (line.contains(QLatin1Char('&'))) continue;  // an optional line of a passed section is left out
    const QStringList names = FOutPred.isEmpty() ? FCurCols.Cols : FOutPred.split(QLatin1Char('|'));
    for (const QString& name : names) ReplaceFirst(line, name, QStringLiteral("0.00"));
    WriteLine(line);
  }
}

bool TGMUExport::WriteRows() {
  SyncColumns();
  Position();
  return FCatType != 1 ? WriteSingleValues() : WriteMultiRow();
}

// Writes a data line with zeros. Line is taken by value because, with #FORPARAM, later skeleton
// lines replace it.
void TGMUExport::ZeroFill(QString Line) {
  for (const QString& text : FCurCols.Cols) {
    if (text.isEmpty()) continue;
    if (FForParam == 0 && Segment(Line).contains(text)) RemoveSegment(Line, false);
    ReplaceFirst(Line, text, QStringLiteral("0.00"));
    if (FForParam != 0) {
      if (!Line.contains(QLatin1Char('&'))) WriteLine(Cut(Line));
      ReadSkeleton(Line);
    }
  }
  WriteLine(FForParam != 0 ? Cut(Line) : Line);
}

// For each record, scans forward, remembering the codes of the lineCode and analyticCode element
// lines and writing the other lines cut, until a data line matches. Because the scan only moves
// forward, records must come in skeleton order; a record whose line was already passed is reported
// unplaced.
bool TGMUExport::WriteSingleValues() {
  const QList<TFieldMR>& recs = FRecords.FFieldMRList;
  for (int i = 0; i < recs.size(); ++i) {
    const TFieldMR& rec = recs.at(i);
    const QString code = rec[FLD_CODESTR].toString(), extra = rec[FLD_STR1].toString();
    QString lineCode, analytic, line;
    bool found = false;
    while (ReadSkeleton(line)) {
      if (line.contains(QLatin1String("lineCode")))
        lineCode = codeBetween(line, QStringLiteral("lineCode"), 9, QStringLiteral("/lineCode"));
      if (line.contains(QLatin1String("analyticCode")))
        analytic = codeBetween(line, QStringLiteral("analyticCode"), 13, QStringLiteral("/analyticCode"));
      if (!line.contains(QLatin1String("SUM")) && !line.contains(QLatin1String("PRE"))) {
        WriteLine(Cut(line));
        continue;
      }
      ReplaceAll(line, QStringLiteral("FINID"), QString::number(FFinId));
      if (line.contains(QLatin1String("DATESOZD"))) ReplaceAll(line, QStringLiteral("DATESOZD"), CreationDate(FHeaderId));
      // An empty line code matches any record. Any record also matches an analytic code that is
      // "***" or empty, or a record value of "x", "х", or one that contains "Х".
      const bool codeMatches = lineCode.isEmpty() || lineCode == code || lineCode + QLatin1Char(' ') == code;
      const bool analyticMatches = analytic == extra || analytic.isEmpty() || extra == QLatin1String("x") ||
                                   extra == QStringLiteral("х") || extra.contains(QStringLiteral("Х")) ||
                                   analytic == QLatin1String("***");
      if (codeMatches && analyticMatches) {
        found = true;
        break;
      }
      // A data line that does not match is written with zeros, and both codes are forgotten, so
      // the next data line needs codes of its own.
      ZeroFill(line);
      lineCode.clear();
      analytic.clear();
    }
    if (!found) {
      Unplaced(rec);
      continue;
    }
    PrepareXmlRecord(rec);
    if (!FillAndWrite(line, i, false)) return false;
  }
  return true;
}

bool TGMUExport::WriteMultiRow() {
  const QList<TFieldMR>& recs = FRecords.FFieldMRList;
  // TotalsCount decides the grouping. With 3, rows go through WriteThreeTotals. With 2, #ENDBLOCK
  // is written before each head except on the second record.
  const int totals = TotalsCount();
  FMarkTaken = false;
  FPrevAccount = QStringLiteral("0000");
  for (int i = 0; i < recs.size(); ++i) {
    const TFieldMR& rec = recs.at(i);
    const int total = rec[CACHE_NUMTOTAL].toInt();
    PrepareXmlRecord(rec);
    // Until a row mark is taken, each record scans for a line with OUTHEAD, SUM or OUTPUT; a
    // record that finds none is unplaced.
    if (!FMarkTaken) {
      QString line;
      bool found = false;
      while (ReadSkeleton(line)) {
        if (line.contains(QLatin1String("OUTHEAD")) || line.contains(QLatin1String("SUM")) ||
            line.contains(QLatin1String("OUTPUT"))) {
          found = true;
          break;
        }
        WriteLine(DropMarks(Cut(line)));
        WriteLine(FStartBlock);
      }
      if (!found) {
        Unplaced(rec);
        continue;
      }
      FCurLine = Cut(line);
      // With three totals, a plain SUM line is not a row mark, so the next record scans again from
      // there.
      FMarkTaken = totals != 3 || line.contains(QLatin1String("OUTHEAD")) || line.contains(QLatin1String("OUTPUT"));
    }
    QString line = FCurLine;
    bool closing = false;
    if (FMarkTaken) {
      // Total 2 takes #OUTSINTSCHET. A new account or any non-zero total takes #OUTHEADITOG for
      // total 1 and #OUTHEAD otherwise. Anything else takes #OUTBODY.
      if (total == 2) {
        line = FOutSintSchet;
      } else if (FPrevAccount != FCurAccount || total != 0) {
        line = total == 1 ? FOutHeadItog : FOutHead;
        closing = totals == 2 && i != 1;
      } else {
        line = FOutBody;
      }
    }
    if (!FillAndWrite(line, i, closing)) return false;
  }
  return true;
}

bool TGMUExport::FillAndWrite(QString Line, int I, bool Closing) {
  const QList<TFieldMR>& recs = FRecords.FFieldMRList;
  const TFieldMR& rec = recs.at(I);
  const TOutputColumns cols = ColumnsOf(rec);
  FCurCols = cols;
  for (int c = 0; c < cols.Cols.size(); ++c) {
    const QString& text = cols.Cols.at(c);
    if (text.isEmpty()) continue;
    QString v;
    if (!ColumnText(cols, c, rec, v)) return false;
    if (!IsEmptyValue(v)) {
      const int p = Line.indexOf(text);
      // A '&' right after the placeholder marks the element as optional; because a value is
      // present, the marks are dropped so the element is kept.
      if (p >= 0 && p + text.size() < Line.size() && Line.at(p + text.size()) == QLatin1Char('&')) Line = DropMarks(Line);
      ReplaceFirst(Line, text, v);
    } else if (!Segment(Line).contains(text)) {
      ReplaceFirst(Line, text, v);
    } else if (FForParam == 0) {
      RemoveSegment(Line, false);
    }
    // With #FORPARAM set, each column's line is written, unless it still holds '&', and the next
    // skeleton line is read.
    if (FForParam != 0) {
      if (!Line.contains(QLatin1Char('&'))) WriteLine(Cut(Line));
      ReadSkeleton(Line);
    }
  }
  const bool last = I == recs.size() - 1;
  const int totals = TotalsCount();
  if (totals == 2 && Closing && !FEndBlock.isEmpty()) WriteLine(FEndBlock);
  if (Line.contains(QLatin1Char('|'))) {
    for (const QString& part : Line.split(QLatin1Char('|'))) WriteLine(part);
  } else if (totals == 3) {
    WriteThreeTotals(Line, rec[CACHE_NUMTOTAL].toInt(), last);
  } else {
    WriteLine(FForParam != 0 ? Cut(Line) : Line);
  }
  if (last && !FEndBlock.isEmpty()) WriteLine(FEndBlock);
  return true;
}

// For example, totals 2,0,0,2,0 (last) write #STARTBLOCK; then, at the second total-2 record, the
// first head, its two rows, #ENDBLOCK and #STARTBLOCK; then, at the last record, the second head
// and its row. FillAndWrite then adds the final #ENDBLOCK.
void TGMUExport::WriteThreeTotals(const QString& Line, int Total, bool Last) {
  auto flush = [this] {
    WriteLine(FHeld);
    for (const QString& l : FBuffer) WriteLine(l);
    FBuffer.clear();
  };
  if (Total == 0) {
    FBuffer << Line;
    if (Last && !FHeld.isEmpty()) flush();
  } else if (Total == 2 || Last) {
    if (!FHeld.isEmpty() && !FBuffer.isEmpty()) {
      flush();
      if (!Last) WriteLine(FEndBlock);
    }
    FHeld = Line;
    if (!Last) WriteLine(FStartBlock);
  } else {
    WriteLine(Line);
  }
}

// Runs this format through the shared template runner, using the global database and session.
QStringList ExportGMU(const TOrganizationEntity& Org, QString* Error) {
  TGMUExport engine(*dmDB, *gSession);
  return RunTemplateExport(engine, Org, QStringLiteral("GMU_EXPORT.TXT"), Error);
}
