// The run of the Treasury text import: files, template walk, single-value
// tables, report headers and the run's transaction.
#include "exchange/ImportFKRun.h"

#include <QDateTime>
#include <QFileInfo>

#include <cmath>
#include <stdexcept>

#include "core/DBManager.h"
#include "core/NumberText.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "exchange/ImportControl.h"
#include "platform/Variant.h"
#include "reports/TemplateMeta.h"

using qyv::Variant;

namespace fkimport {

namespace {

// The data module in batch mode with its command transaction for one file;
// whatever was not committed is rolled back and batch mode ends, also when
// an exception leaves the file.
class TFileTransaction {
 public:
  // Saves the batch flag so that the destructor can restore it; the copy operations are deleted so
  // that the flag is never restored twice.
  TFileTransaction() : saved_(dmDB->NoStartEndTransaction) { dmDB->NoStartEndTransaction = true; }
  ~TFileTransaction() {
    // The transaction is still active only when commit did not run; a rollback error is swallowed
    // because the destructor must not throw.
    if (dmDB->IBTransactionExecute.active()) {
      try {
        dmDB->IBTransactionExecute.rollback();
      } catch (const std::exception&) {
      }
    }
    dmDB->NoStartEndTransaction = saved_;
  }
  TFileTransaction(const TFileTransaction&) = delete;
  TFileTransaction& operator=(const TFileTransaction&) = delete;
  void start() { dmDB->StartExecuteTransaction(); }
  void commit() { dmDB->IBTransactionExecute.commit(); }

 private:
  bool saved_;
};

// Template and file lines are "key=value": the key is compared upper-cased, and the value keeps
// its case.
QString key(const QString& Line) { return TUtils::ExtractWord(Line, QLatin1Char('='), 1).toUpper(); }
QString value(const QString& Line) { return TUtils::ExtractWord(Line, QLatin1Char('='), 2); }

// An empty text or one that is not an integer gives Default.
int intOr(const QString& Text, int Default) {
  bool ok = false;
  const int v = Text.trimmed().toInt(&ok);
  return ok ? v : Default;
}

}  // namespace

QString TFKImportRun::SumNote(const QString& Value) const {
  // Names the line of the data file being read, given by FFile.Pos.
  return QStringLiteral("Строка %1 файла: ").arg(FFile.Pos) + NotASumText(Value);
}

QString OutOfRangeNote(const QString& Field, const QString& Value) {
  return QStringLiteral("Значение «%1» поля %2 не умещается в целое число %3").arg(Value, Field, Int32RangeText());
}

// E.g. "a|b|" and "a|b" both give ["a","b"], "a||" gives ["a",""], and an empty text gives an
// empty list.
QStringList SplitFields(const QString& Text) {
  QStringList parts = Text.split(QLatin1Char('|'));
  // every field is followed by "|": what follows the last one is no field,
  // unless the closing "|" is missing
  if (parts.last().isEmpty()) parts.removeLast();
  return parts;
}

// Unlike intOr, a setting that must be an integer throws; Execute catches the exception, rolls the
// file back and stops the run.
int TFKImportRun::Strict(const QString& Value) const {
  bool ok = false;
  const int v = Value.trimmed().toInt(&ok);
  if (!ok)
    throw std::runtime_error(QStringLiteral("Ошибка в файле настроек импорта, строка %1: значение \"%2\" не является "
                                            "целым числом")
                                 .arg(FTemplateLineNo)
                                 .arg(Value)
                                 .toStdString());
  return v;
}

int TFKImportRun::Year() const { return gSession->GetPeriod().year(); }

// Loads the template, then imports each chosen file in its own transaction, committed only when
// the file neither failed nor hit a fatal error; the result is Committed when no file failed,
// NothingToImport when some file matched no template block, and Failed otherwise.
TFKImportRun::Outcome TFKImportRun::Execute(const QStringList& Indexes) {
  FOrgId = gSession->OrganizationId;
  FPeriod = Variant::dayNumberOf(gSession->GetPeriod());
  const QString templatePath = TemplatePath(QStringLiteral("FK_IMPORT.TXT"));
  if (!FTemplate.Load(templatePath)) {
    C.AddLogFK(templatePath, true, true, 8, 0, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {});
    return Outcome::Failed;
  }
  int counter = 1;
  QSet<int> done;
  for (const QString& index : Indexes) {
    if (FFatal) break;
    // Every index that is not an integer becomes -1, so only the first of them is tried: its empty
    // path sets FFatal in ImportFile and the loop ends.
    const int k = intOr(index, -1);
    // a file chosen for two of its reports is read once: a second reading
    // would add its lines again
    if (k >= 0 && done.contains(k)) continue;
    done.insert(k);
    const QString entry = k >= 0 && k < C.FilesList.size() ? C.FilesList.at(k) : QString();
    // The last 11 characters of the list entry are dropped to get the path; a shorter entry gives
    // an empty path.
    FPath = entry.chopped(std::min<qsizetype>(11, entry.size()));
    // Snapshots of the headers cleared so far, restored when this file rolls back.
    const QSet<qint64> clearedMR = FClearedMR, clearedSV = FClearedSV;
    bool committed = false;
    {
      TFileTransaction tx;
      try {
        tx.start();
        ImportFile(FPath);
        if (!FFailed && !FFatal) {
          tx.commit();
          committed = true;
        }
      } catch (const std::exception& e) {
        // a template or file error: the file rolls back, the log says why
        // and the run stops
        C.LogiList << QString() << QStringLiteral("Файл: ") + FPath << QString::fromStdString(e.what());
        FFailed = FFatal = true;
      }
    }
    // Without the restore, a later file would skip clearing headers whose removal was undone by
    // the rollback.
    if (!committed) {
      // what the rolled-back file cleared is there again; the scan tables
      // may hold an earlier report again
      FClearedMR = clearedMR;
      FClearedSV = clearedSV;
      FScanReport = -1;
    }
    const QString reportName =
        FFirstReport != 0
            ? dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), FFirstReport, QStringLiteral("CATELNAME"), false)
                  .toString()
            : QString();
    // E.g. the second of three files shows 67 per cent.
    TUtils::Progress(static_cast<int>(std::lround(counter * 100.0 / Indexes.size())),
                     QStringLiteral("Выполняется импорт файла ФК ") + FileNameOf(FPath) + QStringLiteral(" для отчета ") +
                         reportName,
                     QString(), false, false);
    ++counter;
    // Only committed files get the closing log entry with their report, table and fin kind.
    if (committed)
      C.AddLogFK(FPath, false, false, FCode, static_cast<int>(FFirstReport), FPrevTable, QString::number(FFinId), {},
                 {}, {}, {}, {}, {}, {}, {}, {});
    if (FFailed) FAnyFailed = true;
  }
  TUtils::Progress(100, QStringLiteral("Закончен импорт файлов формата ФК"), QString(), false, false);
  TUtils::Progress(-1, QString(), QString(), false, false);
  if (!FAnyFailed && !FFatal) return Outcome::Committed;
  return FNothingToImport ? Outcome::NothingToImport : Outcome::Failed;
}

// FFatal and FNothingToImport are not reset here: they hold for the whole run, while everything
// else reset below belongs to one file.
void TFKImportRun::ImportFile(const QString& Path) {
  FCollected.clear();
  FFirstReport = 0;
  FFound = false;
  FDynamic = 0;
  FFdk = false;
  FFilter.clear();
  FFailed = false;
  FPath = Path;
  FLogName = Path;
  FCode = 0;
  FRowError = false;
  FHeaderId = -1;
  // the first rejected line of every file names the file
  FLastRejectReport = -1;
  if (Path.isEmpty() || !QFileInfo(Path).isFile()) {
    FFatal = FRowError = true;
    C.AddLogFK(Path, true, true, 8, 0, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {});
    return;
  }
  // an oversized file or line is refused before anything of it is parsed
  QString refusal;
  if (!FFile.Load(Path, &refusal) || !C.CheckFileStructureFK(Path)) {
    C.AddLogFK(Path, false, true, 13, 0, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {});
    if (!refusal.isEmpty()) C.LogiList << refusal;
    FFailed = true;
    FFatal = true;  // stops the run at this file
    return;
  }
  // The file's first line is skipped and the value of the second is the form code; the first "ТБ="
  // line names the first table, which stays empty when there is none.
  FFile.Next();
  FFormCode = value(FFile.Next()).toUpper();
  FCurTable.clear();
  while (!FFile.Eof()) {
    const QString l = FFile.Next();
    if (l.contains(QStringLiteral("ТБ="))) {
      FCurTable = value(l);
      break;
    }
  }
  FPrevTable = FCurTable;
  // FFinId defaults to 1 and FFinUpd to 0 until the template's #FINID or #FINUPD lines set them.
  FFinId = 1;
  FFinUpd = 0;
  WalkTemplate();
  if (!FFatal) WriteCollected();
  if (!FFound) {
    FFailed = true;
    FNothingToImport = true;
    C.AddLogFK(Path, false, false, 10, 0, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {});
  }
}

// Reads the whole template again for each file; "#FK_FORM=form,table" opens a block, and only
// non-empty, non-"//" lines of a block whose form and table match the file's current ones are
// applied; FCurTable moves on as ReadTable reads the file, so later blocks can match later tables.
void TFKImportRun::WalkTemplate() {
  FTemplate.Pos = 0;
  FTemplateLineNo = 1;
  FBlockForm.clear();
  FBlockTable.clear();
  QString line = FTemplate.Next().trimmed();
  while (!FTemplate.Eof() && !FFatal) {
    if (key(line) == QLatin1String("#FK_FORM")) {
      const QString v = value(line);
      FBlockForm = v.section(QLatin1Char(','), 0, 0).toUpper();
      FBlockTable = v.section(QLatin1Char(','), 1, 1);
    }
    line = FTemplate.Next().trimmed();
    ++FTemplateLineNo;
    if (FBlockForm != FFormCode || FBlockTable != FCurTable || line.isEmpty() || line.startsWith(QLatin1String("//")))
      continue;
    const QString k = key(line), v = value(line);
    if (k == QLatin1String("#REPORTID")) {
      bool ok = false;
      // "#REPORTID=id,version": an id that is not an integer gives 0.
      const qint64 id = v.section(QLatin1Char(','), 0, 0).trimmed().toLongLong(&ok);
      FReportId = ok ? id : 0;
      FVersion = v.section(QLatin1Char(','), 1, 1).trimmed();
      FPeriodVersion = dmDB->Reports_GetVersionByReportIdAndPeriod(FReportId, gSession->GetPeriod());
      // The scan tables are cleared only when the report changes, or after a rollback has set
      // FScanReport to -1.
      if (FReportId != FScanReport) dmDB->TempFormMetaStrs_Clear();
      FScanReport = FReportId;
      if (FFirstReport == 0) FFirstReport = FReportId;
    }
    // With a version given, the block's lines, this one included, are skipped while it differs
    // from the report's version for the period; an empty version matches every period.
    if (!FVersion.isEmpty() && FVersion != FPeriodVersion) continue;
    // FFound records that at least one template line was applied to this file.
    FFound = true;
    ApplyLine(k, v);
  }
}

void TFKImportRun::ApplyLine(const QString& Key, const QString& Value) {
  const QStringList items = Value.split(QLatin1Char(','));
  if (Key == QLatin1String("#FINID")) {
    const int v = intOr(Value, 0);
    // A #FINID of 0, or one that is not an integer, means kind 1.
    FFinId = v == 0 ? 1 : v;
  } else if (Key == QLatin1String("#INPUT_RANGE")) {
    FSheet = intOr(items.value(0), 1);
    FFromRow = intOr(items.value(1), 1);
    FToRow = intOr(items.value(2), 0);
  } else if (Key == QLatin1String("#INPUT_STRS")) {
    // Each report's metadata is built once; a failure throws and stops the run.
    if (FReportId == 0 || dmDB->TempFormMeta_Exist(FReportId)) return;
    QList<int> cols;
    for (const QString& i : items) cols << intOr(i, 1);
    while (cols.size() < 3) cols << 1;
    QString error;
    if (!SyncTemplateMeta(FSheet, FFromRow, FToRow, true, cols, gSession->GetPeriod(), FReportId, &error))
      throw std::runtime_error(
          QStringLiteral("Ошибка в файле настроек импорта, строка %1: %2").arg(FTemplateLineNo).arg(error).toStdString());
  } else if (Key == QLatin1String("#INPUT_SUMS")) {
    FSums.clear();
    for (const QString& i : items) FSums << intOr(i, 0);
  } else if (Key == QLatin1String("#CODE_STR_DOP")) {
    FCodeStrDop = Strict(Value);
  } else if (Key == QLatin1String("#UPDATE")) {
    FUpdate = Strict(Value);
  } else if (Key == QLatin1String("#FINUPD")) {
    FFinUpd = Strict(Value);
  } else if (Key == QLatin1String("#NUM_GROUP")) {
    FNumGroup = Strict(Value);
  } else if (Key == QLatin1String("#DYNAMIC")) {
    FDynamic = Strict(Value);
  } else if (Key == QLatin1String("#OUTPUT_DATA")) {
    FOutputData = Value;
  } else if (Key == QLatin1String("#FDK")) {
    FFdk = true;
  } else if (Key == QLatin1String("#FKFILTER")) {
    FFilter.clear();
    for (const QString& i : items)
      if (!i.trimmed().isEmpty()) FFilter << i.trimmed();
  } else if (Key == QLatin1String("#$")) {
    // With FFinUpd 1 there is no block header: each line or value looks up the header of its own
    // kind.
    if (FFinUpd != 1) {
      // On failure PrepareHeader has already logged and set FFatal, so the table is not read.
      if (!PrepareHeader(FDynamic == 1, FFinId)) return;
    } else {
      PrepareOrgType();
      FHeaderId = -1;  // the lines find the headers of their own kinds
    }
    if (FDynamic == 1)
      ReadMultiTable();
    else
      ReadSingleTable();
    // #CODE_STR_DOP applies only to the table that follows it.
    FCodeStrDop = 0;
  }
}

// Reads the file while its current table is the block's table; each "#$" opens a data block (a
// "КВД=" line right after it is skipped) whose lines up to "#" go to process between begin and
// end; a "ТБ=" line switches the table and can end the loop.
template <typename Begin, typename Process, typename End>
void TFKImportRun::ReadTable(Begin begin, Process process, End end) {
  while (!FFile.Eof() && FBlockTable == FCurTable && !FFatal) {
    QString l = FFile.Next();
    if (l == QLatin1String("#$")) {
      l = FFile.Next();
      // The line after "#$" is the first data line, or the "КВД=" line that comes before it.
      if (l.contains(QStringLiteral("КВД="))) l = FFile.Next();
      begin();
      // a missing closing "#" ends the data at the end of the file
      while (l != QLatin1String("#")) {
        process(l);
        if (FFatal || FFile.Eof()) break;
        l = FFile.Next();
      }
      end();
    }
    if (FFatal) break;
    FPrevTable = FCurTable;
    if (l.contains(QStringLiteral("ТБ="))) FCurTable = value(l);
  }
}

// ---------------------------------------------------------------------------
// single-value tables

void TFKImportRun::ReadSingleTable() {
  // FTableRejects counts this table's rejected lines; the cache starts with the block header, if
  // one was prepared.
  FTableRejects = 0;
  FSingleHeaders.clear();
  if (FHeaderId > 0) FSingleHeaders.insert(FHeaderFin, FHeaderId);
  ReadTable([&] { FValues.clear(); }, [&](const QString& l) { ProcessSingleLine(l); }, [&] { WriteValues(); });
  FValues.clear();
  if (FRowError) FFailed = true;
}

// Checks the field count against the template, builds the line's code, collects the texts of its
// SUM fields and pairs them with the template's #INPUT_SUMS columns in FValues for WriteValues.
void TFKImportRun::ProcessSingleLine(const QString& Line) {
  QString code, dop;
  qint64 fin = FFinId;
  QStringList values;
  if (TUtils::WordCount(Line, QLatin1Char('|')) != TUtils::WordCount(FOutputData, QLatin1Char('|'))) {
    FRowError = true;
    FCode = 2;
  }
  // With #CODE_STR_DOP set, the code's last character moves behind a dot unless it is "0": "0101"
  // becomes "010.1", and "0100" becomes "010".
  const auto appendCode = [&](const QString& field) {
    code += field;
    if (FCodeStrDop != 0 && !code.isEmpty()) {
      const QChar last = code.back();
      code.chop(1);
      if (last != QLatin1Char('0')) code += QLatin1Char('.') + QString(last);
    }
  };
  const QStringList items = SplitFields(FOutputData), fields = SplitFields(Line);
  for (qsizetype k = 0; k < items.size(); ++k) {
    // Only the part of each template item before its first comma is matched.
    const QString item = items.at(k).section(QLatin1Char(','), 0, 0);
    const bool has = k < fields.size();
    const QString field = has ? fields.at(k) : QString();
    if (item.contains(QLatin1String("CODE_STR1"))) {
      appendCode(field);
    } else if (item.contains(QLatin1String("LAST(CODE_STRL)"))) {
      appendCode(field);
      // A code equal to the previous line's code is cleared.
      if (code == FLastLineCode) code.clear();
    } else if (item.contains(QLatin1String("DOP_NULL"))) {
      code.prepend(QLatin1Char('0'));
    } else if (item.contains(QLatin1String("CODE_STR_DOP"))) {
      dop += field;
    } else if (item.contains(QLatin1String("SUM"))) {
      // A SUM item with no field rejects the line and ends the scan.
      if (!has) {
        FRowError = true;
        FCode = 2;
        break;
      }
      values << field;
      double v = 0;
      const bool sum = ReadFileSum(field, &v);
      // An empty field, a text that is no sum, or a zero written as anything but "0" or "0.00"
      // rejects the line with code 1.
      if (field.isEmpty() || !sum || (v == 0 && field != QLatin1String("0.00") && field != QLatin1String("0"))) {
        FRowError = true;
        FCode = 1;
        if (!field.isEmpty() && !sum && FLineNote.isEmpty()) FLineNote = SumNote(field);
      }
    } else if (item.contains(QLatin1String("FLD_FIN"))) {
      // the kind of the line's values, for files that hold several kinds in one table
      bool ok = false;
      fin = field.trimmed().toLongLong(&ok);
      if (!ok || fin <= 0) {
        fin = FFinId;
        FRowError = true;
        FCode = 2;
      }
    }
  }
  if (FRowError) {
    // Only the first rejected line of a table names the file.
    if (++FTableRejects >= 2) FLogName.clear();
    LogLine(FCode, FLogName, code);
    if (!FLineNote.isEmpty()) C.LogiList << FLineNote;
    FLineNote.clear();
    FFailed = true;
    FRowError = false;
  }
  if (FFatal) return;
  // Only a non-empty code becomes the code compared by LAST(CODE_STRL) on the next line.
  if (!code.isEmpty()) FLastLineCode = code;
  // An empty or "***" DOP field means no extra condition for the cell lookup.
  const QString dopCond = dop.isEmpty() || dop == QLatin1String("***") ? QString() : dop;
  // The k-th #INPUT_SUMS column takes the k-th SUM value; columns beyond the values found are
  // looked up but store nothing.
  for (qsizetype k = 0; k < FSums.size(); ++k) {
    const QString cell = dmDB->ImportFK_SetMC(code, FSums.at(k), dopCond);
    if (k < values.size()) FValues << TValue{cell, values.at(k), fin};
  }
  // Clears the code for the next line.
  FCode = 0;
}

// Writes a table's values under the header of each value's fin kind; a header found for the first
// time is cached and, with #UPDATE 1, cleared once; any write or header failure is fatal and stops
// the table.
void TFKImportRun::WriteValues() {
  for (const TValue& v : FValues) {
    if (v.Cell.isEmpty()) continue;
    qint64 h = FSingleHeaders.value(v.FinId, 0);
    if (h == 0) {
      h = HeaderOf(v.FinId);
      if (h == -1) {
        FFatal = FRowError = true;
        LogFatal();
        return;
      }
      FSingleHeaders.insert(v.FinId, h);
      if (FUpdate == 1) ClearSingle(h);
    }
    // The cell's second character gives its type: 'F' gives 2, 'I' gives 1, any other gives 0.
    const QChar type = v.Cell.size() > 1 ? v.Cell.at(1) : QChar();
    const int valType = type == QLatin1Char('F') ? 2 : type == QLatin1Char('I') ? 1 : 0;
    int asInt = 0;
    const TIntReading r = ReadInt32(v.Text, false, &asInt);
    // The value is skipped and the file is failed; the remaining values are still written.
    if (r == TIntReading::OutOfRange && valType == 1) {
      // an integer cell never takes a value cut to fit
      C.LogiList << QString() << QStringLiteral("Файл: ") + FPath << OutOfRangeNote(v.Cell, v.Text);
      FFailed = true;
      continue;
    }
    double sum = 0;
    ReadFileSum(v.Text, &sum);  // a text that is no sum failed the file when it was read
    if (dmDB->FormMetaData_Syn(FReportId, h, v.Cell, v.Cell, valType, v.Text, r == TIntReading::Ok ? asInt : 0, sum) ==
        -1) {
      FFatal = FRowError = true;
      LogFatal();
      return;
    }
  }
}

void TFKImportRun::ReadMultiTable() {
  // Multi-row writes use the report's SELECTCOLS; the row number, held sums and header cache start
  // fresh for each table, and FLineFin starts at the block's kind.
  StrToAttribArray(
      dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), FReportId, QStringLiteral("SELECTCOLS"), false).toString(),
      FSelectCols);
  FRowCounter = 0;
  FRecord = TFieldMR();
  FHeld12.clear();
  FHeld13.clear();
  FHeld14.clear();
  FLineFin = FFinId;
  FLineHeaders.clear();
  if (FHeaderId > 0) FLineHeaders.insert(FHeaderFin, FHeaderId);
  // Each data block starts with FFirstRejectDone cleared, so its first LogAtOnce with ClearName
  // carries the file name.
  ReadTable([&] { FFirstRejectDone = false; }, [&](const QString& l) { ProcessMultiLine(l); }, [] {});
}

// ---------------------------------------------------------------------------
// report headers

void TFKImportRun::PrepareOrgType() {
  // An organization type of 0 is replaced by 1 when the report's subtype is 1, and by 2 otherwise,
  // and the headers of the other two of the types 1 to 3 are removed for FFinId; any other type is
  // used as it is.
  int type = dmDB->Catalog_GetFieldById(QStringLiteral("ORGANIZATIONS"), FOrgId, QStringLiteral("ORGTYPE"), false).toInt();
  if (type == 0) {
    const int sub =
        dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), FReportId, QStringLiteral("CATELSUBTYPE"), false).toInt();
    type = sub == 1 ? 1 : 2;
    // one type per report: the headers of the other types go
    for (int other : {1, 2, 3}) {
      if (other == type) continue;
      const qint64 h = dmDB->FormHeaders_Get(FOrgId, FReportId, FPeriod, FFinId, other);
      if (h > 0) dmDB->FormHeaders_Rem(h);
    }
  }
  FOrgType = type;
}

qint64 TFKImportRun::HeaderOf(qint64 FinId) {
  // An existing header keeps its own details; a new one takes the organization's details, with
  // today as the creation date.
  qint64 h = dmDB->FormHeaders_Get(FOrgId, FReportId, FPeriod, FinId, FOrgType);
  TRekvArray rekv;
  if (h <= 0) {
    h = dmDB->FormHeaders_Syn(FOrgId, FReportId, FPeriod, FinId, FOrgType);
    if (h <= 0) return -1;
    dmDB->OrgRekv_GetRekv(FOrgId, rekv);
    rekv[REKV_DATEC] = Variant(DateToLongText(QDate::currentDate()));
  } else {
    dmDB->FormHeaders_GetRekv(h, rekv);
  }
  // A failure to store the details or dates rejects the current row, but the header is still
  // returned; -1 comes back only when no header could be created.
  if (!dmDB->FormHeaders_SetRekv(h, rekv) ||
      dmDB->FormHeaders_SetDates(h, Variant::dayNumberOf(QDate::currentDate()),
                                 Variant::dayNumberOf(QDateTime::currentDateTime()), -1) == -1)
    FRowError = true;
  return h;
}

bool TFKImportRun::PrepareHeader(bool MultiRow, qint64 FinId) {
  PrepareOrgType();
  FHeaderId = HeaderOf(FinId);
  // FHeaderFin lets the table caches start with this header under its kind.
  FHeaderFin = FinId;
  if (FHeaderId == -1) {
    FFatal = FRowError = true;
    LogFatal();
    return false;
  }
  // With #UPDATE 1, the header's old data is removed before the table is read.
  if (FUpdate != 1) return true;
  if (MultiRow) {
    if (!ClearMultiRow(FHeaderId)) {
      FFatal = FRowError = true;
      LogFatal();
      return false;
    }
  } else {
    ClearSingle(FHeaderId);
  }
  return true;
}

// Each header is cleared at most once per run; Execute restores the set when a file rolls back;
// the mark is set before the removal runs.
bool TFKImportRun::ClearMultiRow(qint64 HeaderId) {
  if (FClearedMR.contains(HeaderId)) return true;
  FClearedMR.insert(HeaderId);
  return dmDB->FormDataMR_RemAll(HeaderId) != -1;
}

void TFKImportRun::ClearSingle(qint64 HeaderId) {
  if (FClearedSV.contains(HeaderId)) return;
  FClearedSV.insert(HeaderId);
  if (dmDB->FormData_RemAll(HeaderId) == -1) FRowError = true;
}

// ---------------------------------------------------------------------------
// log

void TFKImportRun::LogLine(qint64 Code, const QString& FileName, const QString& CodeStr, const QString& Kbk,
                           const QString& Kosgu, const QString& Kvr, const QString& Account, const QString& Okato,
                           const QString& Razdb, const QString& Bacc, const QString& Okved) {
  // A multi-row table logs the kind of the current line, and every other case logs the block's
  // kind.
  C.AddLogFK(FileName, FFatal, true, Code, static_cast<int>(FFirstReport), FCurTable,
             QString::number(FDynamic == 1 ? FLineFin : FFinId), CodeStr,
             Kbk, Kosgu, Kvr, Account, Okato, Razdb, Bacc, Okved);
}

// Marks the file failed, so it is not committed, and logs a fatal entry with code 0.
void TFKImportRun::LogFatal() {
  FFailed = true;
  C.AddLogFK(FPath, true, true, 0, static_cast<int>(FFirstReport), FCurTable, QString::number(FFinId), {}, {}, {}, {},
             {}, {}, {}, {}, {});
}

}  // namespace fkimport
