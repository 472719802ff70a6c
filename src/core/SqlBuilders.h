#pragma once
// Statement builders of the report-data methods of the data module: the SQL
// text and the values to bind, with no database involved. The data module
// runs what these return; keeping them pure lets the exact statements be
// checked as plain strings.
#include "core/FieldAttrib.h"
#include "platform/Variant.h"

#include <QList>
#include <QString>

#include <array>
#include <span>

// A multi-row record: one value per attribute (the same alias wherever the
// report model declares it).
using TFieldMR = std::array<qyv::Variant, FieldAttribCount>;

namespace SqlBuild {

// Total operations of a column (same order as the descriptor table).
enum TotalOp { TotNop = 0, TotSum = 1, TotMin = 2 };

// One entry of a column list as the builders see it: the attribute's
// position, its value name ("FLD_KOSGU") and its descriptor.
struct Col {
  int attr = 0;
  QString attrName;
  QString fldName;  // column of FORMDATAMR; empty when not stored
  quint16 fldType = 0;
  int totalOp = TotNop;
  QString sprav;  // catalog table of an id column

  bool isFin() const { return attrName == QLatin1String("FLD_FIN"); }
  bool isNumGroup() const { return attrName == QLatin1String("FLD_NUMGROUP"); }
  bool isNumStr() const { return attrName == QLatin1String("FLD_NUMSTR"); }
};
using Cols = QList<Col>;

// A multi-row record: one value per attribute position.
using Values = std::span<const qyv::Variant>;
// Positions of the group and line numbers in a record (always written).
constexpr int kAttrNumGroup = FLD_NUMGROUP;
constexpr int kAttrNumStr = FLD_NUMSTR;

// The builders' view of descriptor rows; entries that name no attribute are
// left out.
Col colOf(TFieldAttribEnum a);
Cols colsOf(const TFieldAttribEnumArray& attrs);

// A value to bind by name with the type code it is converted by.
struct Param {
  QString name;
  quint16 typeCode = 0;
  qyv::Variant value;
};

struct Statement {
  QString sql;
  QList<Param> params;
};

bool containsAttr(const Cols& cols, int attr);

// --- multi-row lines -----------------------------------------------------

// INSERT of one line: the written columns are the entries of SelectCols other
// than the group number, the line number and the kind of support.
Statement insertLine(const Cols& selectCols, Values fieldMR, qint64 headerId, qint64 metaId);

// Key condition of a line over GroupByCols. With the header terms it starts
// "WHERE ID_FORMHEADER = :FORMHEADERID and ID_FORMMETA = :FORMMETAID"; without
// them it is only the terms, each beginning " and ". Null values and catalog
// ids 0 / -1 are matched with IS NULL.
Statement keyCondition(const Cols& groupByCols, Values fieldMR, bool withHeaderTerms,
                       qint64 headerId = 0, qint64 metaId = 0);

// The merging write: the count of lines with an equal key, and the UPDATE
// that adds the line's sums into them (a NULL stored sum counts as 0).
Statement mergeCount(const Statement& key);
Statement mergeUpdate(const Cols& selectCols, Values fieldMR, const Statement& key);

// COUNT over the header's lines for a rule condition. Whole attribute names
// only, longest first: a catalog attribute is joined under its own name, any
// other is replaced by its qualified column.
Statement countByCond(const Cols& selectCols, const QString& cond, qint64 headId);

// --- consolidation and tables ---------------------------------------------

struct HeaderScope {
  qint64 organizationId = 0;
  qint64 reportId = 0;
  double period = 0;  // day number
  qint64 finId = 0;
  int orgType = 0;
  QString mask;
};

// Every statement over the subordinates (a mask given) takes the same set:
// the institutions whose code matches the mask, the consolidating one left
// out, each by its nearest stored report on the way down. A body below with
// a consolidated header (FORMHEADERS.ISTOTAL = 1) of the report, period,
// kind and type stands for the institutions below it; otherwise its own
// header counts and those below it count too.
Statement totalDataAll(const HeaderScope& s);
// The institutions whose headers the sums take (ORGS) and how many of them
// by a consolidated header (TOTALS).
Statement totalSources(const HeaderScope& s);
Statement totalDataMetaId(qint64 reportId, const QString& metaCode);
Statement totalDataByMetaCode(const HeaderScope& s, qint64 metaId, int valType, bool sortByLic);
Statement totalDataMRAll(const HeaderScope& s, const Cols& selectCols, const Cols& groupByCols);
// attrCol: the descriptor of the chosen cell's attribute (account for the
// combination attribute); catalogCode: the code of FieldMR's element of that
// attribute, used for text cells over an id column.
Statement totalDataMRByMetaCode(const HeaderScope& s, const Col& attrCol, const QString& fieldCode,
                                int valType, const QString& catalogCode, const Cols& groupByCols,
                                Values fieldMR, bool sortByLic);
Statement tableDataMRAll(const HeaderScope& s, const Cols& selectCols, const Cols& groupByCols);
Statement tableDataAll(const HeaderScope& s, const QList<int>& cols);
Statement totalDataTableAll(const HeaderScope& s, const QList<int>& cols);

// --- headers, checks, exchange --------------------------------------------

// The UPDATE of the requisite columns: by header id, or for every header of
// an institution in a period.
QString setRekvSql(const QStringList& columns, bool byOrgAndPeriod);

// The header list of one institution for the given reports; empty text for an
// empty id list (nothing is to be run).
QString headersByOrgSql(const QList<qint64>& reportIds, const QString& where);

// The header of a related period: 0 the period itself, 1 the earliest earlier
// one of the same year, 2 the latest of the previous year.
QString headerWithPeriodTypeSql(int periodType);

QString checksCopySql(const QStringList& columns);

Statement importFkSetMc(const QString& codeStr, int numCol, const QString& codeAnalitik);

// SQL text constant: apostrophes doubled.
QString quoted(const QString& text);

// CASE over an institution-type column giving ORGTYPESTR.
QString orgTypeStrCase(const QString& column);

}  // namespace SqlBuild
