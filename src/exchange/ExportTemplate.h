#pragma once
// The export template engine: a text template names the reports of one
// institution to read, how to load, filter, sort and total their lines and
// what to write for each line. The engine reads the template, keeps its
// state by lifetime (run, carried from block to block, block), loads the
// blocks' records into a multi-row model and writes their lines; a format
// policy (the Treasury text files, ...) writes the file structure around
// them.
//
// Nothing half-written is delivered: a template or data error ends the run
// with LastError naming the template line, and the files the run wrote are
// removed.
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

#include "core/DBEntity.h"
#include "core/FieldAttrib.h"
#include "reports/FieldEntity.h"

class TdmDB;
class TSession;
namespace qyv::fb {
class Dataset;
}

// A column list of "#OUTPUT_DATA": column texts and, per column, empty or
// the function triple [kind, a2, a3].
struct TOutputColumns {
  QStringList Cols;
  TColsFunc Funcs;
  int Line = 0;  // template line that set them
};

class TExportEngine {
 public:
  TExportEngine(TdmDB& Db, const TSession& Session);
  virtual ~TExportEngine();
  TExportEngine(const TExportEngine&) = delete;
  TExportEngine& operator=(const TExportEngine&) = delete;

  // Runs the template file on the institution; the names (without folder)
  // of the files written into OutDir, in the order they were opened. Empty
  // with LastError set when the run failed; empty with LastError empty when
  // the template could not be opened (its message was shown).
  QStringList Run(const TOrganizationEntity& Org, const QString& TemplatePath, const QString& OutDir);
  QString LastError() const { return FLastError; }

  // ---- shared with the filters: one export at a time
  std::array<double, 12> PreValues{};  // running sums 1..12
  QStringList FilterArgs;              // words of the latest "#FILTER"

  // ---- pieces of the language, public for their tables of cases
  // "#SORT" / "#COLS": items split by "," with NAME(FIELD,a,b) kept whole.
  static void ParseColumnList(const QString& Value, TFieldAttribEnumArray& Cols, TColsFunc& Funcs);
  // "#OUTPUT_DATA": items split by "|".
  static void ParseOutputColumns(const QString& Value, QStringList& Cols, TColsFunc& Funcs);
  // Kinds of the output columns' functions NAME(FIELD,a,b).
  enum TFuncKind { kSubstr = 1, kPadR, kPadL, kLast, kSubTotal, kSum, kPerc, kAccZ, kAccS, kAccDR, kNeisp };

  // A non-zero value with two decimals and ".", zero as "0".
  static QString FormatNumber(double Value);
  // Sums are rounded to cents before they are tested or written.
  static double RoundCents(double Value);

 protected:
  // ---- the format policy
  // Messages of the run ("Начата подготовка файлов формата ФК", ...).
  virtual QString StartText() const = 0;
  virtual QString EndText() const = 0;
  virtual QString BlockText() const = 0;  // followed by the report name
  virtual QString MissingTemplateText() const = 0;
  // A directive the format adds (or ignores); false when it is none of its
  // own. It is asked before the engine's directives; a failure sets
  // LastError through Fail.
  virtual bool FormatDirective(const QString& Name, const QString& Word, const QString& Whole) {
    Q_UNUSED(Name) Q_UNUSED(Word) Q_UNUSED(Whole) return false;
  }
  // Row-filter keywords of "#FILTER" the format knows ("SUM" only where it
  // is bound).
  virtual bool RowFilterKnown(const QString& Key) const { return Key != QLatin1String("SUM"); }
  virtual void ResetFormatBlockState() {}
  virtual void ResetFormatRunState() {}
  // File events of an executed block: before its head line and rows, after
  // them, and for a block that reads nothing. NextForm / NextTable are the
  // words of the key that ended the block.
  virtual bool OpenBlock() = 0;
  virtual bool CloseBlock(const QString& NextForm, const QString& NextTable) = 0;
  virtual bool NoDataBlock(const QString& NextForm) = 0;
  // The template ended: what is still open is closed.
  virtual bool FinishRun() = 0;

  // ---- for the policies
  TdmDB& Db;
  const TSession& Session;
  TOrganizationEntity FOrg;
  QString FOutDir;
  QStringList FFileNames;  // written, in the order of opening
  TRekvArray FRekv{};      // requisites read for the block

  // The block being executed: its key and state.
  QString FBlockForm, FBlockTable;
  int FFormatType = 0;
  int FSectionMode = 0;  // "#WRITEFKBEGIN"
  QString FHeadLine;     // "#OUTPUT_HEAD"

  // The open output file (at most one): its lines are kept until it is
  // closed, then written whole, each line as FileLine gives it, in
  // Windows-1251 or UTF-8, ended by CR LF.
  bool FFileOpen = false;
  QString FFileName;
  QStringList FFileLines;
  virtual QString FileLine(const QString& Line) const { return Line; }
  virtual bool Utf8Output() const { return false; }
  // Opens a new file in the output folder; false (LastError) for a name that
  // is no bare file name or a form code that already had its file.
  bool OpenFile(const QString& Name);
  bool CloseFile();
  void WriteLine(const QString& Text);
  bool ReadRekv();
  // Ends the run: the reason names the template line (the one being read
  // unless given).
  bool Fail(const QString& Reason, int Line = -1);
  int CurrentLine() const { return FLineNo; }
  // A name that may become a file of a folder: no "..", "/" or "\\".
  static bool IsBareName(const QString& Name);
  // Ends the run with a message of its own.
  bool FailWith(const QString& Message);

  // The head line and the rows of the block (written by OpenBlock's caller).
  virtual bool WriteRows();
  // Sum values and account texts of a record about to be written; true when
  // the block has sum columns and all of them are 0.
  bool PrepareRecord(const TFieldMR& Rec);
  // The columns a record is written with: the main ones, or its total's.
  TOutputColumns ColumnsOf(const TFieldMR& Rec) const;

  virtual QString ColumnValue(const QString& Text, const TFieldMR& Rec);
  // A column text as the attribute "FLD_" + text.
  QString AttributeText(const QString& Text, const TFieldMR& Rec) const;
  virtual bool ApplyFunction(const QString& Text, const qyv::Variant& Func, const TFieldMR& Rec, int Line, QString& V);
  QString CatalogCode(const QString& Catalog, const qyv::Variant& Id);
  QString CatalogName(const QString& Catalog, const qyv::Variant& Id);
  double SumValue(int Index) const;

  // Run state.
  TCatalogEntityList FReportList;
  TRepHeader FHeader;
  TFieldMRList FRecords;
  // Carried state.
  qint64 FReportId = 0;
  QString FReportVersion;  // the version word of "#REPORTID"
  int FCatType = 0, FCatSubType = 0;
  QString FReportName;
  TOutputColumns FMainCols;
  TOutputColumns FLatestCols;  // filled by the latest "#OUTPUT_DATA"
  // Block state.
  qint64 FFinId = 1;
  int FEmptyMode = 0;
  bool FAccLookups = false;
  // Of the block being written.
  QList<TFieldAttribEnum> FSumCols;
  QList<double> FSumValues;
  QString FAccD, FAccDF, FAccC, FAccCF;

 private:
  enum class TRowFilter { None, CodeStr, ActPas, KbkTrue, True, One, Frm779, KbkdType, AccdType, Accd, Ksbu, Sum };
  enum class TOutFilter { None, Bacc, Sum, Sum11 };

  bool ApplyLine(const QString& Line);
  void ResetBlockState();
  bool ExecuteBlock(const QString& NextForm, const QString& NextTable);
  bool LoadMultiRow(qyv::fb::Dataset*& DataSet);
  bool LoadSingleValues(qyv::fb::Dataset& DataSet);
  bool SelectReport(const QString& Value);
  bool BuildRowDirectory(const QString& Value);

  bool PassRowFilter(const TFieldMR& Rec);
  bool PassOutFilter(const TFieldMR& Rec) const;
  void AddToPreValues(const TFieldMR& Rec, int Count);
  QString AccountCode(const qyv::Variant& Id);
  int KbkType(const qyv::Variant& Id);

  // One output line of a record; false on a template error.
  bool BuildLine(const TFieldMR& Rec, const TOutputColumns& Cols, QString& Line);
  double OperandValue(const QString& Operand) const;
  QString CatalogField(const QString& Catalog, const qyv::Variant& Id, const QString& Field);
  QString SubTotal(const TFieldMR& Rec, const QString& Field, const QString& Key, const QString& Value);

  QString FLastError;
  int FLineNo = 0;

  // Run state.
  QHash<QString, QString> FCatalogCache;
  int FProgressCounter = 1;
  qint64 FCountedReport = -1;

  // Carried state.
  int FReportLine = 0;
  std::array<int, 3> FInputRange{1, 0, 0};
  QList<int> FInputSums;
  QList<int> FTotalColsLine;  // template line of each total's columns
  int FCurrentTotal = -1;     // 0-based; -1 none

  // Block state.
  int FNumGroup = 0;
  TRowFilter FRowFilter = TRowFilter::None;
  TOutFilter FOutFilter = TOutFilter::None;
  QString FLastMemory;

  // Block key: the pending block's and the latest "#FK_FORM".
  bool FHavePending = false;
  QString FPendingForm, FPendingTable, FLatestForm, FLatestTable;

  bool FHasFin1 = false;
};

// Runs the engine on the template of the program's templates folder, the
// files written into the private temporary folder; *Error is set when the run
// failed.
QStringList RunTemplateExport(TExportEngine& Engine, const TOrganizationEntity& Org, const QString& TemplateName,
                              QString* Error);
