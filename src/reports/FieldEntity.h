#pragma once
// The report model of one open form:
//   TFieldList   the marked single cells of the template (input, formula,
//                constant cells);
//   TRepHeader   the form-wide settings and the dynamic groups (TGrp) with
//                their total lines (TTotal);
//   TFieldMRList the lines of the groups (TFieldMR, one value per column
//                attribute) with the computed total lines, in display order.
// Fields, groups, totals and records are plain values in lists: reading an
// entry gives a copy, a change is written back by replacing the entry.
//
// Grid coordinates: TField::Col/Row are 0-based grid cells; BodyR1/BodyR2,
// R1/R2 of groups and totals are 1-based grid rows (grid row r is group row
// r + 1). Group positions (nGrp) are 0-based, group numbers (FLD_NUMGROUP,
// GroupIndex) 1-based.
//
// Operations never index a table with a value from outside: a group number
// outside the list, an attribute that names no column, a record that is no
// total where a total is needed are skipped, and the reason is kept in the
// list's GetLastError.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "core/FieldAttrib.h"
#include "core/SqlBuilders.h"  // TFieldMR
#include "platform/Variant.h"

class TDataRows;
class TFieldMRList;
namespace qyv::fb {
class Dataset;
}

// Per column of a column list: empty, or the column function as the array
// [kind, a, b] (kind 1: the part's substring from a, b long; kind 2: "1"
// when the part's second character is below "3", else "2").
using TColsFunc = QList<qyv::Variant>;

struct TDynamicsField {
  qint32 Parent = 0;
  qint32 GroupIndex = 0;  // the cell's group from 1; -1 outside groups
  qint32 IndexStart = 0;
  qint32 IndexEnd = 0;
  qint32 Code_Str = 0;    // row code of the cell's row; 0 when none
  bool operator==(const TDynamicsField&) const = default;
};

// One marked cell of the template.
struct TField {
  qint32 Index = 0;
  QString Code;  // cell item; for a formula cell code "=" formula
  QString Name;  // Code up to its first "="
  qint32 Col = 0;
  qint32 Row = 0;
  QString ValueStr;
  qint32 ValueInt = 0;
  double ValueFlt = 0;
  TValTypeEnum ValType = STR;
  TFieldAttribEnum Attrib = FLD_STANDARD;
  TDynamicsField Dynamics;
  // The kind-of-support cell (FLD_FID); for static formula cells also
  // "computed in this recalculation".
  bool Calculated = false;

  bool operator==(const TField&) const = default;
  // What a lookup by cell gives when nothing matches: all zero, Col -1.
  static TField NotFound() {
    TField f;
    f.Col = -1;
    return f;
  }
};

// Padding routine of a group: (list, group position, FIN id of the sheet).
using TRowPadFunc = void (*)(TFieldMRList& List, int nGrp, qint64 FinId);

struct TTotal {
  TFieldAttribEnumArray Cols;  // key columns: one total line per block of equal keys
  TColsFunc ColsFunc;
  qint32 BodyR1 = 0, BodyR2 = 0;
  bool Hide = false;            // the total line takes no grid rows
  QString KeyValue;             // working state of CalcTotals
  QList<TField> AutoFieldList;  // formula cells of the total line
  TFieldMR CalcValue;           // working state of CalcTotals: the line being summed
  // The export templates' own output columns of the total line: column texts
  // and, per column, empty or a function triple.
  QStringList Data_Cols;
  TColsFunc Data_ColsFunc;
  qint32 Algorithm = 0;  // not 0: lines on accounts whose code holds "0104" subtract
};

struct TGrp {
  qint32 BodyR1 = 0, BodyR2 = 0;  // the body (one record) in the template (shadow) grid
  TFieldAttribEnumArray SortCols;
  TColsFunc SortColsFunc;
  bool TotalsOnTop = false;
  bool RowsUnique = false;
  QStringList RowValidCols;  // cell codes a line must fill
  QList<TTotal> Totals;
  QList<TField> UserFieldList;  // input cells of the body
  QList<TField> AutoFieldList;  // formula cells of the body
  qint32 R1 = 0, R2 = 0;        // grid rows the group occupies now
  TRowPadFunc RowPadFunc = nullptr;
  qint32 RowPadNum = 0;  // least number of data lines shown
  qint32 Mode = 0;       // bit 1: no removal, bit 2: no adding
  qint32 Count = 0;      // data lines of the group
};

class TFieldList {
 public:
  QList<TField> FUserFieldList;   // input cells outside groups and of total rows
  QList<TField> FAutoFieldList;   // formula cells outside groups
  QList<TField> FConstFieldList;  // constant header cells

  // Positions: -1 when none. The formula lookup compares Code up to its "=".
  int GetUserFieldIndexByCode(const QString& Code) const;
  int GetAutoFieldIndexByCode(const QString& Code) const;
  // -1, -1 when neither list has the code.
  void GetCellCoordByCode(const QString& Code, int& Row, int& Col) const;
  // The first field at the cell; TField::NotFound() when none.
  TField GetUserFieldByCellCoord(int Col, int Row) const;
  TField GetAutoFieldByCellCoord(int Col, int Row) const;
  // The next input cell in reading order (Row * 100 + Col greater).
  TField GetUserFieldNearByCellCoord(int Col, int Row) const;
  // Row -1: any row.
  TField GetUserFieldByNameAndRow(const QString& Name, int Row) const;
  TField GetAutoFieldByNameAndRow(const QString& Name, int Row) const;

  // Stored single values (METACODE, VALUESTR, VALUEINT, VALUEFLT, VALTYPE)
  // into the input fields of the same Code; other rows are skipped.
  void LoadValues(const TDataRows& Rows);
  void LoadValues(qyv::fb::Dataset& DataSet);

  void UpdateUserFieldValue(int Col, int Row, const QString& ValueStr);
  void UpdateAutoFieldValue(int Col, int Row, const QString& ValueStr);
  // Every field of List at the cell takes the text by its ValType (INT and
  // FLT: 0 when the text is no number).
  static void SetValueByCellCoord(QList<TField>& List, int Col, int Row, const QString& ValueStr);

  static void SortByIndex(QList<TField>& List);
  // By Row * 100000 + Col * 1000 + Index.
  static void SortByRowColIndex(QList<TField>& List);
  // Appends unless an equal field is there; true when appended.
  static bool AddField(QList<TField>& List, const TField& Field);
  static void ClearFields(QList<TField>& List, int Row);
  // Fields of the three lists on FromRow or below move by Modifier rows.
  void ReIndexFields(int FromRow, int Modifier);
};

class TRepHeader {
 public:
  QString FReportSubCode;  // "#REPORTSUBCODE": "177", "779", "762", "766A", "Z", "D", "K" ...
  qint32 FStaticGrp = -1;  // group number of the static rows' records; -1 none
  qint32 FFilter = 0;      // 1: records filtered by the window's account choice
  QList<TGrp> FGrpList;
  qint32 FAccWoFin = 0;
  bool FNumbersPositive = false;

  // Empties the lists group nGrp owns; the group stays.
  void GrpFree(int nGrp);
  // Position of the first group with R1 - 1 <= Row <= R2 - 1; -1 when none.
  int GetGrpByRow(int Row) const;
  // Position of the first group starting below Row (R1 - 1 > Row); -1 when none.
  int GetGrpNearByRow(int Row) const;
  TField GetUserFieldByGrpFirst(int nGrp) const;
  TField GetUserFieldByGrpCol(int nGrp, int Col) const;

  bool HasGrp(int nGrp) const { return nGrp >= 0 && nGrp < FGrpList.size(); }
  bool IsStaticGroup(int GroupNumber) const { return GroupNumber == FStaticGrp; }
};

// The key of a record over the columns (catalog codes padded or cut to 21 on
// the right, numbers to 21 on the left, dates YYYYMMDD, years 4 characters),
// each part replaced by its column function when ColsFunc assigns one.
// Entries that name no column are left out (reason in *Error).
QString MakeFieldMRKey(const TFieldMR& FieldMR, const TFieldAttribEnumArray& Cols, const TColsFunc& ColsFunc,
                       QString* Error = nullptr);

// "[!]ATTR=VALUE" against a record; false for a text without "=" or with an
// unknown attribute (reason in *Error).
bool MatchIfCondition(const QString& IfStr, const TFieldMR& FieldMR, QString* Error = nullptr);

// Reads dataset rows as records: every attribute whose descriptor column the
// rows have, by the descriptor's type (NULL as 0 or ""); FLD_FIN from
// "ID_FIN", else FinId; the rest empty.
class TFieldMRReader {
 public:
  explicit TFieldMRReader(const TDataRows& Rows);
  TFieldMR Read(int Row, qint64 FinId) const;

 private:
  const TDataRows& rows_;
  int columns_[FieldAttribCount];  // column of each attribute, -1 none
};

// A record line is shown or hidden by the list's filter.
using TFilterFunc = std::function<bool(const TFieldMR& FieldMR)>;

class TFieldMRList {
 public:
  QList<TFieldMR> FFieldMRList;
  TFilterFunc FFilterFunc;
  TRepHeader* FRepHeaderLink = nullptr;  // not owned

  QString GetLastError() const { return FLastError; }

  // ---- loading, keys, sorting, totals

  // Replaces the list with the stored lines (group counts restart), adds the
  // line items of sub-code "177", pads, sorts and totals.
  void LoadValues(const TDataRows& Rows, qint64 FinId);
  void LoadValues(qyv::fb::Dataset& DataSet, qint64 FinId);
  // The exports' load: only group NumGroup (all when 0), only what the filter
  // passes, renumbered to SubstNumGroup when not 0; sorts and totals.
  void LoadValuesFilter(const TDataRows& Rows, qint64 FinId, int NumGroup, int SubstNumGroup);
  void LoadValuesFilter(qyv::fb::Dataset& DataSet, qint64 FinId, int NumGroup, int SubstNumGroup);
  // Appends empty lines until every group holds one line, or RowPadNum, and
  // runs each group's padding routine.
  void PadGroups(qint64 FinId);
  // Sorted by sort key and line number; groups then follow each other.
  void Sort();
  static int CompareFieldMR(const TFieldMR& A, const TFieldMR& B);
  // Insert position of a total line on top.
  int FindSortPosUp(int nStartPos, const QString& SortKey) const;
  // Removes and rebuilds the total lines of group nGrp (0-based; -1 all).
  void CalcTotals(int nGrp);

  // A copy with the data columns FLD_SCH .. FLD_SUM14 (all 60 when Full)
  // set to ClearValue.
  static TFieldMR ClearFieldMR(const TFieldMR& FieldMR, const qyv::Variant& ClearValue, bool Full);
  // Every data column FLD_SCH .. FLD_SUM14 empty, Null, "" or 0.
  static bool IsEmpty(const TFieldMR& FieldMR);
  // The same over the columns of SelectCols outside GroupByCols.
  static bool IsEmpty(const TFieldMR& FieldMR, const TFieldAttribEnumArray& SelectCols,
                      const TFieldAttribEnumArray& GroupByCols);
  static bool IsEmptySum(const TFieldMR& FieldMR);
  static bool IsTotal(const TFieldMR& FieldMR) { return FieldMR[CACHE_NUMTOTAL].toInt() != 0; }
  static int GroupOf(const TFieldMR& FieldMR) { return FieldMR[FLD_NUMGROUP].toInt(); }

  // Sort key and total keys of the record for the group it carries (the
  // static group: its number alone). False when the number names no group.
  bool SetKeys(TFieldMR& FieldMR);
  // Line number for a new record: one more than the largest, so numbers
  // stay unique after removals.
  int NewNumStr() const;
  // An empty data line of group nGrp (0-based) with its keys and a new
  // number, appended; the group's Count grows.
  void AppendEmptyLine(int nGrp, qint64 FinId, TFieldAttribEnum Attrib = FLD_STANDARD,
                       const qyv::Variant& Value = qyv::Variant());

  // ---- queries (the list is not changed)

  bool EvalFilter(const TFieldMR& FieldMR) const { return !FFilterFunc || FFilterFunc(FieldMR); }
  // Position of the first record of group nGrp; the list's length when none.
  int FirstIndexOfGroup(int nGrp) const;
  // The record shown at grid row ARow (nGrp -1: the row's group); -1 none.
  int GetIndexByRow(int nGrp, int ARow) const;
  // Position and first grid row of the group's last shown data record;
  // unchanged when there is none.
  void GetLastIndexAndRow(int nGrp, int& nIndex, int& ARow) const;
  // First grid row of the shown data record with PFieldMR's line number.
  int GetRowByFieldMR(int nGrp, const TFieldMR* PFieldMR) const;
  // First grid row of the first shown data record of FieldMR's group equal
  // to it in every non-text column of GroupByCols.
  int GetRowByFieldMRCols(const TFieldMR& FieldMR, const TFieldAttribEnumArray& GroupByCols) const;
  // The group's input (formula) cell in column Col when row Row shows a data
  // record; TField::NotFound() otherwise.
  TField GetUserFieldByGrpCellCoord(int nGrp, int Col, int Row) const;
  TField GetAutoFieldByGrpCellCoord(int nGrp, int Col, int Row) const;
  // By name; with a record, the value member of the field's type is filled
  // from it. An empty field (Col 0) when none.
  TField GetUserFieldByGrpName(int nGrp, const QString& Name, const TFieldMR* PFieldMR) const;
  TField GetAutoFieldByGrpName(int nGrp, const QString& Name) const;
  int GetFieldMRCountByGrp(int nGrp, bool OnlyUser) const;
  // Grid rows a shown record of the group takes: a data record the body's
  // rows, a total record its total's, a hidden total none (nor one that
  // names no total).
  int RowsOf(const TGrp& Grp, const TFieldMR& FieldMR) const;
  // Column Fld of the first total line of total nTotal (0-based); 0 when none.
  qyv::Variant GetTotal(int nGrp, int nTotal, TFieldAttribEnum Fld) const;
  // Sum of Fld over the data records of the block of the total record
  // FieldMR that meet IfStr; 0 for anything but a total record.
  qyv::Variant GetTotalIf(const TFieldMR& FieldMR, TFieldAttribEnum Fld, const QString& IfStr) const;
  // SUM3 + SUM8 - SUM10 of the line, or of all lines of its account and KBK
  // for a line without KOSGU (0 for a KOSGU line beside such a line).
  double GetSumOstz(const TFieldMR& FieldMR) const;

  // ---- memo text: the lines of group 1, one record per text line

  // Replaces the list with one record per line (line breaks inside a line
  // split it), padded. False, and nothing changed, for a line the database
  // cannot hold (longer than the column, or outside Windows-1251).
  bool PutMemo(const QStringList& Strings);
  // One line per record; trailing empty lines dropped.
  void GetMemo(QStringList& Strings) const;

 private:
  void loadRows(const TDataRows& Rows, qint64 FinId, bool ForExport, int NumGroup, int SubstNumGroup);
  void addLineItems(const TFieldMR& Last, qint64 FinId);
  // The shown records of a group with their first grid rows, until
  // Visit(position, record, row, rows) answers true.
  template <typename Visit>
  void walkShown(int nGrp, Visit&& visit) const;
  TField cellOfDataRow(int nGrp, int Col, int Row, bool Input) const;
  void note(const QString& Text) const { FLastError = Text; }
  bool validAttrib(TFieldAttribEnum Fld) const;

  mutable QString FLastError;
};

// The model of one open form. Each controller owns one; the globals below
// name the parts of the active one, so that a window opened from another
// never frees a model still in use.
class TReportModel {
 public:
  TReportModel();
  ~TReportModel();
  TReportModel(const TReportModel&) = delete;
  TReportModel& operator=(const TReportModel&) = delete;

  TFieldList FieldList;
  TRepHeader RepHeader;
  TFieldMRList FieldMRList;  // linked to RepHeader

  // Makes this the open report of the program. When an active model goes,
  // the one active before it (still alive) is the open report again.
  void Activate();
  bool IsActive() const;
};

// The parts of the active model; nullptr when no report is open.
extern TFieldList* gFieldList;
extern TRepHeader* gRepHeader;
extern TFieldMRList* gFieldMRList;

// TUtils.Total: GetTotal(nGrp - 1, nTotal - 1, Fld) of the open report
// (1-based group and total); 0 when no report is open. Registered for
// ExecMethod under "Total".
qyv::Variant UtilsTotal(int nGrp, int nTotal, TFieldAttribEnum Fld);
