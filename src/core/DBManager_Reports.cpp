// Report configuration in the database.
#include <QRegularExpression>

#include "core/DBManager.h"

namespace {

QString reportsFromSet(bool byPeriod, bool lForSvod) {
  // :ORGTYPE = 0 disables the type filter, and CATELSUBTYPE 0 marks a report for every type. Type
  // 2 also takes subtype 3. For example, type 1 sees subtypes 0 and 1, while type 2 sees 0, 2 and
  // 3.
  QString sql = QStringLiteral(
      "SELECT * FROM REPORTS R WHERE R.ID IN (SELECT ID_REPORT FROM REPORTRELATIONS WHERE ID_REPORTSET = :REPORTSETID) "
      "AND (:ORGTYPE = 0 OR R.CATELSUBTYPE = 0 OR R.CATELSUBTYPE = :ORGTYPE OR (:ORGTYPE = 2 AND R.CATELSUBTYPE = 3))");
  // Reports flagged NOSVOD are dropped for the consolidated case.
  if (lForSvod) sql += QStringLiteral(" AND R.NOSVOD = 0");
  // A report qualifies only if one of its versions covers PERIOD, with both bounds inclusive.
  if (byPeriod)
    sql += QStringLiteral(
        " AND EXISTS (SELECT 1 FROM REPORTVERSIONS V WHERE V.ID_REPORT = R.ID "
        "AND V.DATE_FROM <= :PERIOD AND V.DATE_TO >= :PERIOD)");
  return sql + QStringLiteral(" ORDER BY R.CATELNAME, R.CATELCODE");
}

// Type 3 is queried as 2, so it shares type 2's reach of subtypes 0, 2 and 3.
int effectiveOrgType(int orgType) { return orgType == 3 ? 2 : orgType; }

}  // namespace

qyv::fb::DataSource* TdmDB::Reports_GetFromSet(qint64 ReportSetId, int OrgType, bool lForSvod) {
  return ExecBrowse(reportsFromSet(false, lForSvod),
                    {{"REPORTSETID", ReportSetId}, {"ORGTYPE", effectiveOrgType(OrgType)}});
}

qyv::fb::DataSource* TdmDB::Reports_GetFromSetByPeriod(qint64 ReportSetId, const QDate& Period, int OrgType,
                                                       bool lForSvod) {
  return ExecBrowse(reportsFromSet(true, lForSvod), {{"REPORTSETID", ReportSetId},
                                                     {"ORGTYPE", effectiveOrgType(OrgType)},
                                                     {"PERIOD", qyv::Variant::fromDate(Period)}});
}

qyv::fb::DataSource* TdmDB::Reports_GetVersionsByReportId(qint64 ReportId) {
  return ExecBrowse(QStringLiteral("SELECT ID, DATE_FROM, DATE_TO, VER FROM REPORTVERSIONS WHERE ID_REPORT = :REPORTID"),
                    {{"REPORTID", ReportId}});
}

QString TdmDB::Reports_GetVersionByReportIdAndPeriod(qint64 ReportId, const QDate& Period) {
  // Gives an empty string when no version covers the date. If ranges overlap, FIRST 1 without
  // ordering picks one of them.
  return ExecCommand(QString(),
                     QStringLiteral("SELECT FIRST 1 VER FROM REPORTVERSIONS WHERE ID_REPORT = :REPORTID "
                                    "AND DATE_FROM <= :PERIOD AND DATE_TO >= :PERIOD"),
                     {{"REPORTID", ReportId}, {"PERIOD", qyv::Variant::fromDate(Period)}})
      .toString();
}

bool TdmDB::Reports_GetYearsOfSet(qint64 ReportSetId, int& FirstYear, int& LastYear) {
  bool found = false;
  // The aggregate always returns one row, and its values are null when the set has no versions. In
  // that case both outputs stay untouched and the method returns false. Versions spanning
  // 2019-01-01 to 2021-12-31 give 2019 and 2021.
  ExecCommandRead(0,
                  QStringLiteral("SELECT EXTRACT(YEAR FROM MIN(V.DATE_FROM)), EXTRACT(YEAR FROM MAX(V.DATE_TO)) "
                                 "FROM REPORTVERSIONS V JOIN REPORTRELATIONS R ON R.ID_REPORT = V.ID_REPORT "
                                 "WHERE R.ID_REPORTSET = :REPORTSETID"),
                  {{"REPORTSETID", ReportSetId}}, [&](qyv::fb::Query& q) {
                    if (q.eof() || q.field(0).isEmptyOrNull()) return qyv::Variant(0);
                    FirstYear = q.field(0).toInt();
                    LastYear = q.field(1).toInt();
                    found = true;
                    return qyv::Variant(1);
                  });
  return found;
}

bool TdmDB::Reports_VersionsEqual(qint64 ReportId, const QString& VerFrom, const QString& VerTo) {
  bool equal = true;  // stays as far as it came when the walk fails
  // Checks the versions after VerFrom up to and including VerTo. Any whose CHGTYPE lacks 'M' makes
  // the result false. VER is compared as text, so "10" sorts before "9". An empty range yields
  // true.
  ExecCommandRead(0,
                  QStringLiteral("SELECT CHGTYPE FROM REPORTVERSIONS WHERE ID_REPORT = :REPORTID "
                                 "AND VER > :VERFROM AND VER <= :VERTO"),
                  {{"REPORTID", ReportId}, {"VERFROM", VerFrom}, {"VERTO", VerTo}}, [&equal](qyv::fb::Query& q) {
                    for (; !q.eof(); q.next())
                      if (!q.field(0).toString().contains(QLatin1Char('M'))) equal = false;
                    return qyv::Variant(1);
                  });
  return equal;
}

// The null fallback tells a failed statement apart from a real result. Every negative result,
// whatever its value, gets the single Message. Non-negative results are returned as they are.
qint64 TdmDB::ExecNegativeRefusal(const QString& Sql, const TSqlParams& Params, const char* Message) {
  const qyv::Variant v = ExecCommand(qyv::Variant(), Sql, Params);
  if (v.isEmpty()) return -1;  // the statement failed; its message is kept
  const qint64 r = v.toInt64();
  if (r < 0) SetLastError(QString::fromUtf8(Message));
  return r;
}

qint64 TdmDB::ReportVersions_Add(qint64 ReportId, const QDateTime& DateFrom, const QDateTime& DateTo,
                                 const QString& Ver) {
  return ExecNegativeRefusal(
      QStringLiteral("EXECUTE PROCEDURE REPORTVERSIONS_ADD(:REPORTID, :DATEFROM, :DATETO, :VER)"),
      {{"REPORTID", ReportId}, {"DATEFROM", qyv::Variant::fromDateTime(DateFrom)},
       {"DATETO", qyv::Variant::fromDateTime(DateTo)}, {"VER", Ver}},
      "Ошибка при добавлении версии отчета!");
}

qint64 TdmDB::ReportVersions_Mod(qint64 Id, const QDateTime& DateFrom, const QDateTime& DateTo, const QString& Ver) {
  return ExecNegativeRefusal(QStringLiteral("EXECUTE PROCEDURE REPORTVERSIONS_MOD(:ID, :DATEFROM, :DATETO, :VER)"),
                             {{"ID", Id}, {"DATEFROM", qyv::Variant::fromDateTime(DateFrom)},
                              {"DATETO", qyv::Variant::fromDateTime(DateTo)}, {"VER", Ver}},
                             "Ошибка при изменении версии отчета!");
}

qint64 TdmDB::ReportVersions_Rem(qint64 Id) {
  return ExecNegativeRefusal(QStringLiteral("EXECUTE PROCEDURE REPORTVERSIONS_REM(:ID)"), {{"ID", Id}},
                             "Ошибка при удалении версии отчета!");
}

QString TdmDB::ReportVersions_GetVerByIdAndPeriod(qint64 Id, const QDate& Period) {
  return ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE REPORTVERSIONS_GETVERBYID(:ID, :PERIOD)"),
                     {{"ID", Id}, {"PERIOD", qyv::Variant::fromDate(Period)}})
      .toString();
}

int TdmDB::Reports_Include(qint64 ReportId, qint64 ReportSetId) {
  // Only -1 is paired with a message, and the procedure's value is returned as an int.
  return ExecCommand(-1, QStringLiteral("EXECUTE PROCEDURE REPORTRELATIONS_ADD(:REPORTID, :REPORTSETID)"),
                     {{"REPORTID", ReportId}, {"REPORTSETID", ReportSetId}}, {{-1, "Отчет уже включен в данный набор!"}})
      .toInt();
}

int TdmDB::Reports_Exclude(qint64 ReportId, qint64 ReportSetId) {
  // The 64-bit result is narrowed to int, so -1 still comes through for a failure or refusal.
  return static_cast<int>(ExecNegativeRefusal(
      QStringLiteral("EXECUTE PROCEDURE REPORTRELATIONS_REM(:REPORTID, :REPORTSETID)"),
      {{"REPORTID", ReportId}, {"REPORTSETID", ReportSetId}}, "Невозможно исключить отчет!"));
}

qyv::fb::DataSource* TdmDB::ReportSets_GetAll() {
  // Adds an empty CATELCODE column next to the name.
  return ExecBrowse(QStringLiteral("SELECT ID, '' AS CATELCODE, CATELNAME FROM REPORTSETS"));
}

QString TdmDB::ReportSets_GetNameById(qint64 Id) {
  return ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE REPORTSETS_GETNAMEBYID(:ID)"), {{"ID", Id}})
      .toString();
}

QString TdmDB::Template_GetFileName(qint64 ReportId, const QDate& Period) {
  const QString name =
      ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE TEMPLATE_GETFILENAME(:REPORTID, :PERIOD)"),
                  {{"REPORTID", ReportId}, {"PERIOD", qyv::Variant::fromDate(Period)}})
          .toString();
  // The name is joined to the templates folder: it must stay inside it.
  const bool leaves = name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
                      name.contains(QLatin1Char(':')) ||
                      name.split(QRegularExpression(QStringLiteral("[/\\\\]"))).contains(QStringLiteral(".."));
  if (leaves) {
    SetLastError(QStringLiteral("Недопустимое имя файла шаблона: ") + name);
    return QString();
  }
  return name;
}
