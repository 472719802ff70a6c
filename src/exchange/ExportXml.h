#pragma once
// What the tax-service and site XML exports share over the template engine:
// the XML skeleton, a line-oriented text file whose lines are copied, filled
// with values or left out; the line conventions (a 12-character tag field
// that is not written, an optional segment between two "&" marks); the
// column values that differ from the Treasury text; the clock and GUIDs.
//
// Substituted values never take part in later text tests of their line: a
// value stands in the line as a private-use sentinel until the file is
// written, and then goes out XML-escaped. So a name holding "&", "<" or a
// placeholder's text comes out as it was entered.
#include <QDateTime>
#include <QUuid>

#include <functional>

#include "exchange/ExportTemplate.h"

class TXmlExport : public TExportEngine {
 public:
  TXmlExport(TdmDB& Db, const TSession& Session, bool Site);

  // The clock, the GUIDs and the pause before each site file; tests fix them.
  static std::function<QDateTime()> Now;
  static std::function<QUuid()> NewGuid;
  static std::function<void(int)> Pause;

  static QString EscapeXml(const QString& Text);
  // Records of the last run that found no line in the skeleton.
  int UnplacedRecords() const { return FUnplaced.size(); }

 protected:
  bool RowFilterKnown(const QString& Key) const override;
  QString FileLine(const QString& Line) const override;
  bool Utf8Output() const override { return FSite; }
  QString ColumnValue(const QString& Text, const TFieldMR& Rec) override;
  bool ApplyFunction(const QString& Text, const qyv::Variant& Func, const TFieldMR& Rec, int Line,
                     QString& V) override;

  // ---- the skeleton: read whole when a file opens, then forward only
  // Name is the "#TEMPLATE" value read on template line Line.
  bool OpenSkeleton(const QString& Name, int Line);
  bool ReadSkeleton(QString& Line);  // false at its end (Line empty)
  QString FLastRead;                 // the line read last

  // ---- line conventions
  // Puts a value into a line: the sentinel that stands for it.
  QString Put(const QString& Value);
  // Drops the first N written characters (a value counts with its length).
  QString DropFront(const QString& Line, int N);
  QString Cut(const QString& Line) { return DropFront(Line, 12); }
  // The prefix "CODESTR=<code>=" of a data line.
  QString DropPrefix(const QString& Line);
  static QString Segment(const QString& Line);
  // The segment with both marks (and, WithBlank, the character before it).
  static void RemoveSegment(QString& Line, bool WithBlank);
  static QString DropMarks(QString Line);
  // The first occurrence of Text, ignoring case; false when there is none.
  bool ReplaceFirst(QString& Line, const QString& Text, const QString& Value);
  // Every occurrence, case-sensitive.
  void ReplaceAll(QString& Line, const QString& Text, const QString& Value);
  static bool IsEmptyValue(const QString& V);
  static QString Word(const QString& S, QChar Sep, int N);

  // ---- records
  // The value of column I of Cols for the record (after PrepareRecord).
  bool ColumnText(const TOutputColumns& Cols, int I, const TFieldMR& Rec, QString& V);
  // Previous and current account texts around PrepareRecord.
  bool PrepareXmlRecord(const TFieldMR& Rec);
  // A record that found no skeleton line: kept for the run's report.
  void Unplaced(const TFieldMR& Rec);
  void ReportUnplaced();
  // The current column list becomes the one of a "#OUTPUT_DATA" read since.
  void SyncColumns();
  // The report header of the block's report, kind and period (-1: none).
  qint64 FindHeader();
  QString CreationDate(qint64 HeaderId);
  int TotalsCount() const;
  void ResetFormatRunState() override;

  const bool FSite;
  TOutputColumns FCurCols;  // the current column list
  QString FHeadName;        // the institution's name as the latest head read it
  QString FTypeValue;       // "#TYPEVALUE"
  QString FPrevAccount, FCurAccount;

 private:
  QStringList FSkeleton;
  int FSkeletonPos = 0;
  QStringList FValues;  // of the run's sentinels
  QStringList FUnplaced;
  int FCurColsSeen = 0;
};

// The requisites of the institution a head reads (empty texts without a row).
struct TXmlRekv {
  QString OrgName, Inn, RukFio, Okpo, Okato, FnsCode, Kpp, Okved;
  static TXmlRekv Read(TdmDB& Db, qint64 OrgId);
};
