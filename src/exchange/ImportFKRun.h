#pragma once
// One run of the Treasury text import: the template walk over every chosen
// file, the single-value and multi-row table readers, the report headers and
// the run's transaction. Private to the import controller.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/FieldAttrib.h"
#include "reports/FieldEntity.h"

class TImportControl;

namespace fkimport {

// The largest Treasury text read, and its longest line: far beyond what the
// formats hold, and small enough that a hostile file costs nothing.
constexpr qint64 kMaxTextFileBytes = qint64(64) << 20;
constexpr qsizetype kMaxTextLineBytes = qsizetype(64) << 10;

// A text file's lines in Windows-1251 (or UTF-8 when the file is in it),
// untrimmed, without their line ends (CR LF, LF or CR).
struct TTextLines {
  QStringList Lines;
  qsizetype Pos = 0;
  // False when the file cannot be read, or is larger or has a line longer
  // than the bounds above (nothing of it is parsed then); *Refusal names the
  // file and for a long line its number.
  bool Load(const QString& Path, QString* Refusal = nullptr);
  // The same over the bytes of the file at Path (it names the file in the
  // refusal).
  bool Take(const QByteArray& Bytes, const QString& Path, QString* Refusal = nullptr);
  bool Eof() const { return Pos >= Lines.size(); }
  // The next line; empty at the end.
  QString Next();
};

// The structure check of TImportControl::CheckFileStructureFK over the
// lines of the file, from the first.
bool CheckStructureFK(TTextLines& File);

// The log's line for a whole number that its column cannot hold.
QString OutOfRangeNote(const QString& Field, const QString& Value);

// The text before the first "=" (the whole line without one).
QString LineKey(const QString& Line);
QString FileNameOf(const QString& Path);
// A file of the program's templates folder.
QString TemplatePath(const QString& Name);
// The "|"-terminated fields of a data line or a layout; a last field without
// its "|" counts.
QStringList SplitFields(const QString& Text);

class TFKImportRun {
 public:
  enum class Outcome { Committed, Failed, NothingToImport };

  explicit TFKImportRun(TImportControl& Control) : C(Control) {}
  // Indexes is the list of FilesList indexes (as text) of the files to read.
  Outcome Execute(const QStringList& Indexes);

 private:
  // ---- the run
  void ImportFile(const QString& Path);
  void WalkTemplate();
  void ApplyLine(const QString& Key, const QString& Value);
  void ReadSingleTable();
  void ReadMultiTable();
  void ProcessSingleLine(const QString& Line);
  void WriteValues();
  void ProcessMultiLine(const QString& Line);
  void WriteCollected();
  // Reads the table's "#$" sections: Begin, each data line to Process, End;
  // moves the table codes as the reading meets "ТБ=" lines.
  template <typename Begin, typename Process, typename End>
  void ReadTable(Begin begin, Process process, End end);

  // ---- report headers
  // Step 1 of the preparation: the institution type of the tables that follow.
  void PrepareOrgType();
  // Steps 2-4 for the kind; -1 when no header could be had (row error set).
  qint64 HeaderOf(qint64 FinId);
  // The header of "#$" (type, header, "#UPDATE"); false sets the fatal flag.
  bool PrepareHeader(bool MultiRow, qint64 FinId);
  // A header's old data go once per run, before its first rows are written:
  // a second table or file of the run never removes what the first wrote.
  bool ClearMultiRow(qint64 HeaderId);
  void ClearSingle(qint64 HeaderId);

  // ---- log
  void LogLine(qint64 Code, const QString& FileName, const QString& CodeStr, const QString& Kbk = {},
               const QString& Kosgu = {}, const QString& Kvr = {}, const QString& Account = {},
               const QString& Okato = {}, const QString& Razdb = {}, const QString& Bacc = {},
               const QString& Okved = {});
  void LogFatal();
  // The log's line for a sum of the file's current line that is no sum.
  QString SumNote(const QString& Value) const;
  // A catalog code rejected the moment it is found; ClearName: the second
  // such group of a section and later ones go without the opening lines.
  void LogAtOnce(qint64 Code, bool ClearName, const QString& CodeStr, const QString& Kbk = {},
                 const QString& Kosgu = {}, const QString& Kvr = {}, const QString& Account = {},
                 const QString& Okato = {}, const QString& Razdb = {}, const QString& Bacc = {},
                 const QString& Okved = {});

  // whole number of a strict template value; throws on anything else
  int Strict(const QString& Value) const;
  int Year() const;

  TImportControl& C;
  TTextLines FFile, FTemplate;
  qint64 FOrgId = 0;
  double FPeriod = 0;

  // run
  bool FFatal = false, FAnyFailed = false, FNothingToImport = false;
  qint64 FScanReport = 0;
  QString FLastLineCode;
  QSet<qint64> FClearedMR, FClearedSV;
  int FLastRejectReport = -1;
  // settings carried from file to file
  qint64 FReportId = 0;
  QString FVersion, FPeriodVersion;
  int FSheet = 1, FFromRow = 1, FToRow = 0;
  int FUpdate = 0, FNumGroup = 0, FCodeStrDop = 0;  // FCodeStrDop: back to 0 after every table
  QList<int> FSums;
  QString FOutputData;
  // reset per file
  qint64 FFinId = 1;
  int FFinUpd = 0, FDynamic = 0;
  bool FFdk = false;
  QStringList FFilter;
  // file
  QString FPath, FLogName, FFormCode, FCurTable, FPrevTable, FBlockForm, FBlockTable;
  bool FFailed = false, FFound = false;
  qint64 FFirstReport = 0;
  QList<TFieldMR> FCollected;
  qint64 FHeaderId = -1;
  qint64 FHeaderFin = 0;
  int FOrgType = 0;
  int FTemplateLineNo = 0;
  // line
  bool FRowError = false;
  QString FLineNote;  // a further line of the log for the rejected line
  qint64 FCode = 0;
  int FTableRejects = 0;

  // single-value table
  struct TValue {
    QString Cell, Text;
    qint64 FinId;
  };
  QList<TValue> FValues;
  QHash<qint64, qint64> FSingleHeaders;  // by kind

  // multi-row table
  QHash<qint64, qint64> FLineHeaders;  // by kind
  qint64 FLineFin = 1;
  TFieldAttribEnumArray FSelectCols;
  TFieldMR FRecord;
  int FRowCounter = 0;
  bool FFirstRejectDone = false;
  QString FHeld12, FHeld13, FHeld14;
};

}  // namespace fkimport
