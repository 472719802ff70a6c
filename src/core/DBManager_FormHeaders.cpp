// Report headers and cell definitions: FORMMETA and FORMHEADERS.
#include "core/DBManager.h"
#include "core/ReportDataShapes.h"

using qyv::Variant;
using qyv::fb::Query;

namespace {

// Message stored when a header lookup returns -1.
constexpr const char* kHeadersGetError = "Ошибка получения заголовков!";
// Message stored when a header removal returns -1.
constexpr const char* kHeadersRemError = "Невозможно удалить заголовок отчета!";

// The five parts of a header's key, with the period bound as a date.
TSqlParams keyParams(qint64 organizationId, qint64 reportId, double period, qint64 finId, int orgType) {
  return {{"ORGANIZATIONID", Variant(organizationId)},
          {"REPORTID", Variant(reportId)},
          {"PERIOD", RD::date(period)},
          {"FINID", Variant(finId)},
          {"ORGTYPE", Variant(orgType)}};
}

// Organization and period, the key of the header-wide updates and reads.
TSqlParams orgPeriod(qint64 organizationId, double period) {
  return {{"ORGANIZATIONID", Variant(organizationId)}, {"PERIOD", RD::date(period)}};
}

// Last day of the date's month at 23:59:59.999.
double endOfMonth(const QDate& d) {
  // The date's last day of the month.
  const QDate last(d.year(), d.month(), d.daysInMonth());
  // The day number plus a day's fraction one millisecond short of midnight, about 0.99999998843;
  // the last day of a month gives that day at 23:59:59.999.
  return Variant::dayNumberOf(last) + (86400000.0 - 1.0) / 86400000.0;
}

// Field names of the requisites in descriptor order, skipping descriptors with no field name, as
// rekvParams does.
QStringList rekvColumns() {
  QStringList cols;
  for (int i = 0; i < RekvAttribCount; ++i)
    if (!RekvAttribDescs[i].FldName.isEmpty()) cols << QString(RekvAttribDescs[i].FldName);
  return cols;
}

// Each named requisite is bound under its field name through SetParamFromVariant.
TSqlParams rekvParams(const TRekvArray& rekv) {
  TSqlParams p;
  for (int i = 0; i < RekvAttribCount; ++i) {
    const TFieldMRDesc& d = RekvAttribDescs[i];
    if (d.FldName.isEmpty()) continue;
    const QString name(d.FldName);
    TdmDB::SetParamFromVariant(p, name, d.FldType, rekv[i]);
  }
  return p;
}

// A found row's id, or -1 (which then stores the method's message).
Variant idOrMinusOne(Query& q) { return q.eof() ? Variant(qint64(-1)) : Variant(q.field(0).toInt64()); }

// Empty and Null both mean "no date".
Variant stampOrNull(const Variant& v) { return v.isEmptyOrNull() ? Variant::null() : RD::stamp(v.toDateNumber()); }

}  // namespace

// --- cell definitions ------------------------------------------------------

qint64 TdmDB::FormMeta_Syn(qint64 ReportId, const QString& MetaCode, const QString& MetaName, int ValType) {
  // Returns the definition's id, or -1 with the synchronisation message stored.
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE FORMMETA_SYN(:REPORTID, :METACODE, :METANAME, :VALTYPE)"),
                     {{"REPORTID", Variant(ReportId)},
                      {"METACODE", Variant(MetaCode)},
                      {"METANAME", Variant(MetaName)},
                      {"VALTYPE", Variant(ValType)}},
                     {{-1, "Ошибка синхронизации метаданных!"}})
      .toInt64();
}

// The outputs are cleared first, so a failed read leaves them empty and zero.
qint64 TdmDB::FormMeta_GetById(qint64 MetaId, QString& MetaCode, QString& MetaName, int& ValType) {
  MetaCode.clear();
  MetaName.clear();
  ValType = 0;
  return ExecCommandRead(qint64(-1), QStringLiteral("SELECT METACODE, METANAME, VALTYPE FROM FORMMETA WHERE ID = :METAID"),
                         {{"METAID", Variant(MetaId)}},
                         [&](Query& q) {
                           MetaCode = q.fieldByName(QStringLiteral("METACODE")).toString();
                           MetaName = q.fieldByName(QStringLiteral("METANAME")).toString();
                           ValType = q.fieldByName(QStringLiteral("VALTYPE")).toInt();
                           return Variant(qint64(1));
                         })
      .toInt64();
}

// --- headers by key --------------------------------------------------------

qint64 TdmDB::FormHeaders_Syn(qint64 OrganizationId, qint64 ReportId, double Period, qint64 FinId, int OrgType) {
  // Returns the header's id, or -1 with the message stored.
  return ExecCommand(qint64(-1),
                     QStringLiteral("EXECUTE PROCEDURE FORMHEADERS_SYN(:ORGANIZATIONID, :REPORTID, :PERIOD, :FINID, :ORGTYPE)"),
                     keyParams(OrganizationId, ReportId, Period, FinId, OrgType),
                     {{-1, "Ошибка синхронизации заголовков!"}})
      .toInt64();
}

// Returns -1 when no header matches the key, and the lookup message is stored.
qint64 TdmDB::FormHeaders_Get(qint64 OrganizationId, qint64 ReportId, double Period, qint64 FinId, int OrgType) {
  return ExecCommandRead(qint64(-1),
                         QStringLiteral("SELECT ID FROM FORMHEADERS WHERE ID_ORGANIZATION = :ORGANIZATIONID and ID_REPORT = "
                                        ":REPORTID and PERIOD = :PERIOD and ID_FIN = :FINID and ORGTYPE = :ORGTYPE"),
                         keyParams(OrganizationId, ReportId, Period, FinId, OrgType), idOrMinusOne,
                         {{-1, kHeadersGetError}})
      .toInt64();
}

// RPeriod is derived from the type: type 1 gives the start of the period's year, type 2 gives the
// end of the previous year's December, and any other type keeps Period. For a period in year Y,
// type 2 gives 31 December of Y-1 at 23:59:59.999 and binds YEAR as Y-1.
qint64 TdmDB::FormHeaders_GetWithPeriodType(qint64 OrganizationId, qint64 ReportId, double Period, int PeriodType,
                                            qint64 FinId, int OrgType, double& RPeriod) {
  const QDate p = Variant::fromDateNumber(Period).toDate();
  if (PeriodType == 1)
    RPeriod = Variant::dayNumberOf(QDate(p.year(), 1, 1));
  else if (PeriodType == 2)
    RPeriod = endOfMonth(QDate(p.year() - 1, 12, 1));
  else
    RPeriod = Period;
  TSqlParams params = keyParams(OrganizationId, ReportId, Period, FinId, OrgType);
  // YEAR is bound only for types 1 and 2.
  if (PeriodType != 0) params << TSqlParam("YEAR", Variant(PeriodType == 2 ? p.year() - 1 : p.year()));
  // The found period is held apart, so that RPeriod changes only when a header is found.
  double found = RPeriod;
  const qint64 res = ExecCommandRead(qint64(-1), SqlBuild::headerWithPeriodTypeSql(PeriodType), params,
                                     [&](Query& q) {
                                       if (q.eof()) return Variant(qint64(-1));
                                       // Type 0 takes the row's period as it is; the other types
                                       // take the end of that row's month.
                                       found = PeriodType == 0 ? q.field(1).toDateNumber()
                                                               : endOfMonth(q.field(1).toDate());
                                       return Variant(q.field(0).toInt64());
                                     },
                                     {{-1, kHeadersGetError}})
                         .toInt64();
  if (res != -1) RPeriod = found;
  return res;
}

// True only when at least one header matches the key.
bool TdmDB::FormHeaders_Exist(qint64 OrganizationId, qint64 ReportId, double Period, qint64 FinId, int OrgType) {
  return ExecCommandRead(Variant(0),
                         QStringLiteral("SELECT ID FROM FORMHEADERS WHERE ID_REPORT = :REPORTID and ID_ORGANIZATION = "
                                        ":ORGANIZATIONID and PERIOD = :PERIOD and ID_FIN = :FINID and ORGTYPE = :ORGTYPE"),
                         keyParams(OrganizationId, ReportId, Period, FinId, OrgType),
                         [](Query& q) { return Variant(q.eof() ? 0 : 1); })
             .toInt() == 1;
}

// Rewrites all five key parts of the header with the given id.
bool TdmDB::FormHeaders_Upd(qint64 HeadId, qint64 OrganizationId, qint64 ReportId, double Period, qint64 FinId,
                            int OrgType) {
  TSqlParams params = keyParams(OrganizationId, ReportId, Period, FinId, OrgType);
  params << TSqlParam("HEADID", Variant(HeadId));
  return ExecStatement(QStringLiteral("UPDATE FORMHEADERS SET ID_REPORT = :REPORTID, ID_ORGANIZATION = :ORGANIZATIONID, "
                                      "PERIOD = :PERIOD, ID_FIN = :FINID, ORGTYPE = :ORGTYPE WHERE ID = :HEADID"),
                       params);
}

// --- deleting --------------------------------------------------------------

qint64 TdmDB::FormHeaders_Rem(qint64 Id) {
  // Returns -1 with the removal message when the procedure fails.
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE FORMHEADERS_REM(:ID)"), {{"ID", Variant(Id)}},
                     {{-1, kHeadersRemError}})
      .toInt64();
}

// Removes the organization's headers for the period through the procedure.
qint64 TdmDB::FormHeaders_RemByOrgIdAndPeriod(qint64 OrganizationId, double Period) {
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE FORMHEADERS_REMBYORGIDANDPERIOD(:ORGANIZATIONID, :PERIOD)"),
                     orgPeriod(OrganizationId, Period), {{-1, kHeadersRemError}})
      .toInt64();
}

// Deletes directly, for one report only.
bool TdmDB::FormHeaders_RemByOrgRepPeriod(qint64 OrganizationId, qint64 ReportId, double Period) {
  return ExecStatement(
      QStringLiteral("DELETE FROM FORMHEADERS WHERE ID_ORGANIZATION = :ORGID and ID_REPORT = :REPORTID and PERIOD = :PERIOD"),
      {{"ORGID", Variant(OrganizationId)}, {"REPORTID", Variant(ReportId)}, {"PERIOD", RD::date(Period)}});
}

// --- dates -----------------------------------------------------------------

qint64 TdmDB::FormHeaders_SetDates(qint64 Id, double DateCreate, double DateLoad, double DateAccept) {
  // -1 stands for no date and is bound as null.
  const auto ts = [](double d) { return d == -1 ? Variant::null() : RD::stamp(d); };
  return ExecCommand(qint64(-1),
                     QStringLiteral("EXECUTE PROCEDURE FORMHEADERS_SETDATES(:ID, :DATECREATE, :DATELOAD, :DATEACCEPT)"),
                     {{"ID", Variant(Id)},
                      {"DATECREATE", ts(DateCreate)},
                      {"DATELOAD", ts(DateLoad)},
                      {"DATEACCEPT", ts(DateAccept)}},
                     {{-1, "Ошибка установки дат заголовков!"}})
      .toInt64();
}

// Sets the acceptance flag through the procedure with the given acceptance stamp.
qint64 TdmDB::FormHeaders_ReverseAccept(qint64 Id, double DateAccept) {
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE FORMHEADERS_REVERSEACCEPT(:ID, :DATEACCEPT)"),
                     {{"ID", Variant(Id)}, {"DATEACCEPT", RD::stamp(DateAccept)}},
                     {{-1, "Ошибка установки признака принятия для заголовков!"}})
      .toInt64();
}

// Sets the acceptance date on every header of the organization and period; empty or null clears
// it.
bool TdmDB::FormHeaders_SetDateAccept(qint64 OrganizationId, double Period, const Variant& SetDate) {
  TSqlParams p = orgPeriod(OrganizationId, Period);
  p << TSqlParam("DATEACCEPT", stampOrNull(SetDate));
  return ExecStatement(QStringLiteral("UPDATE FORMHEADERS SET DATEACCEPT = :DATEACCEPT WHERE ID_ORGANIZATION = :ORGANIZATIONID "
                               "and PERIOD = :PERIOD"),
                p);
}

// Sets the creation date on every header of the organization and period; empty or null clears it.
bool TdmDB::FormHeaders_SetDateCreate(qint64 OrganizationId, double Period, const Variant& SetDate) {
  TSqlParams p = orgPeriod(OrganizationId, Period);
  p << TSqlParam("DATECREATE", stampOrNull(SetDate));
  return ExecStatement(QStringLiteral("UPDATE FORMHEADERS SET DATECREATE = :DATECREATE WHERE ID_ORGANIZATION = "
                                      ":ORGANIZATIONID and PERIOD = :PERIOD"),
                       p);
}

// Gives the earliest acceptance date, or -1 when there is no row or the date is null.
double TdmDB::FormHeaders_GetDateAccept(qint64 OrganizationId, double Period) {
  return ExecCommandRead(Variant(-1.0),
                         QStringLiteral("SELECT MIN(DATEACCEPT) FROM FORMHEADERS WHERE ID_ORGANIZATION = :ORGANIZATIONID "
                                        "and PERIOD = :PERIOD"),
                         orgPeriod(OrganizationId, Period),
                         [](Query& q) {
                           const Variant v = q.field(0);
                           return q.eof() || v.isEmptyOrNull() ? Variant(-1.0) : Variant(v.toDateNumber());
                         })
      .toDouble();
}

// Gives the latest creation date of the organization's headers for the period.
double TdmDB::FormHeaders_GetDateCreateByOrgIdAndPeriod(qint64 OrganizationId, double Period) {
  return ExecCommandRead(Variant(0.0),
                         QStringLiteral("SELECT MAX(DATECREATE) DATECREATE FROM FORMHEADERS WHERE ID_ORGANIZATION = "
                                        ":ORGANIZATIONID and PERIOD = :PERIOD"),
                         orgPeriod(OrganizationId, Period),
                         [](Query& q) { return Variant(q.field(0).toDateNumber()); })
      .toDouble();
}

// The org types of the headers are joined as digits in ascending order; types 1 and 3 give "13".
QString TdmDB::FormHeaders_OrgTypes(qint64 OrganizationId, double Period) {
  return ExecCommandRead(Variant(QString()),
                         QStringLiteral("SELECT ORGTYPE FROM FORMHEADERS WHERE ID_ORGANIZATION = :ORGANIZATIONID and "
                                        "PERIOD = :PERIOD GROUP BY ORGTYPE ORDER BY 1"),
                         orgPeriod(OrganizationId, Period),
                         [](Query& q) {
                           QString digits;
                           for (; !q.eof(); q.next()) digits += QString::number(q.field(0).toInt());
                           return Variant(digits);
                         })
      .toString();
}

// --- consolidated headers -------------------------------------------------

bool TdmDB::FormHeaders_SetTotal(qint64 Id, bool Total) {
  // Stored as 1 or 0.
  return ExecStatement(QStringLiteral("UPDATE FORMHEADERS SET ISTOTAL = :T WHERE ID = :HEADID"),
                       {{"T", Variant(Total ? 1 : 0)}, {"HEADID", Variant(Id)}});
}

// A null ISTOTAL counts as 0, and only 1 gives true.
bool TdmDB::FormHeaders_IsTotal(qint64 Id) {
  return ExecCommand(qint64(0), QStringLiteral("SELECT COALESCE(ISTOTAL, 0) FROM FORMHEADERS WHERE ID = :HEADID"),
                     {{"HEADID", Variant(Id)}})
             .toInt64() == 1;
}

// Distinct reports of the organization and period, without consolidated headers; "IS DISTINCT FROM
// 1" keeps headers whose ISTOTAL is null.
QList<qint64> TdmDB::FormHeaders_GetEnteredReports(qint64 OrganizationId, double Period) {
  QList<qint64> reports;
  ExecCommandRead(Variant(0),
                  QStringLiteral("SELECT DISTINCT ID_REPORT FROM FORMHEADERS WHERE ID_ORGANIZATION = :ORGANIZATIONID "
                                 "and PERIOD = :PERIOD and ISTOTAL IS DISTINCT FROM 1"),
                  orgPeriod(OrganizationId, Period), [&](Query& q) {
                    for (; !q.eof(); q.next()) reports << q.field(0).toInt64();
                    return Variant(1);
                  });
  return reports;
}

// --- requisites ------------------------------------------------------------

bool TdmDB::FormHeaders_GetRekv(qint64 Id, TRekvArray& Rekv) {
  // Values are read into a copy, so Rekv is replaced only after a successful read.
  TRekvArray read = Rekv;
  const bool ok = ExecCommandRead(Variant(0), QStringLiteral("SELECT * FROM FORMHEADERS WHERE ID = :HEADID"),
                                  {{"HEADID", Variant(Id)}},
                                  [&](Query& q) {
                                    for (int i = 0; i < RekvAttribCount; ++i) {
                                      const TFieldMRDesc& d = RekvAttribDescs[i];
                                      if (d.FldName.isEmpty()) continue;
                                      GetVariantFromField(q.fieldByName(QString(d.FldName)), d.FldType, read[i]);
                                    }
                                    // A header never stamped shows no date, not 30.12.1899.
                                    const Variant created = q.fieldByName(QStringLiteral("DATECREATE"));
                                    // DATECREATE is shown as RD::longDate text, or as an empty
                                    // text when no row or no date was found.
                                    read[REKV_DATEC] = q.eof() || created.isEmptyOrNull()
                                                           ? Variant(QString())
                                                           : Variant(RD::longDate(created.toDateNumber()));
                                    return Variant(1);
                                  })
                      .toInt() == 1;
  if (ok) Rekv = read;
  return ok;
}

// Writes the requisites of the header with the given id.
bool TdmDB::FormHeaders_SetRekv(qint64 Id, const TRekvArray& Rekv) {
  TSqlParams p = rekvParams(Rekv);
  p << TSqlParam("HEADID", Variant(Id));
  return ExecStatement(SqlBuild::setRekvSql(rekvColumns(), false), p);
}

// Writes the requisites of every header of the organization and period.
bool TdmDB::FormHeaders_SetRekv(qint64 OrganizationId, double Period, const TRekvArray& Rekv) {
  TSqlParams p = rekvParams(Rekv);
  p << TSqlParam("ORGID", Variant(OrganizationId)) << TSqlParam("PERIOD", RD::date(Period));
  return ExecStatement(SqlBuild::setRekvSql(rekvColumns(), true), p);
}

// --- header lists ----------------------------------------------------------

qyv::fb::DataSource* TdmDB::FormHeaders_GetByPeriod(double Period, const QString& OrgCodeMask) {
  // The organization code mask is applied through LIKE only when it is not empty.
  TSqlParams params{{"PERIOD", RD::date(Period)}};
  QString mask;
  if (!OrgCodeMask.isEmpty()) {
    mask = QStringLiteral(" AND O.ORGCODE LIKE :MASK");
    params << TSqlParam("MASK", Variant(OrgCodeMask));
  }
  // Grouping by the organization's columns gives one row per organization, with the lowest header
  // id and period and the latest dates.
  return ExecBrowse(QStringLiteral(
                        "SELECT MIN(H.ID) HEADID, MIN(H.PERIOD) PERIOD, MAX(H.DATECREATE) DATECREATE, MAX(H.DATELOAD) "
                        "DATELOAD, MAX(H.DATEACCEPT) DATEACCEPT, MIN(O.ID) ID, O.ORGCODE, O.ORGNAME, O.ORGFULLNAME, "
                        "O.ORGTYPE, O.ORGSCH, O.ORGEMAIL FROM FORMHEADERS H JOIN ORGANIZATIONS O ON O.ID = "
                        "H.ID_ORGANIZATION WHERE H.PERIOD = :PERIOD") +
                        mask +
                        QStringLiteral(" GROUP BY O.ORGCODE, O.ORGNAME, O.ORGFULLNAME, O.ORGTYPE, O.ORGSCH, O.ORGEMAIL"),
                    params);
}

// Where is appended to the outer query as it stands, so it refers to the inner query's names such
// as HEADID, ORGCODE or PERIOD, and Params must bind its parameters.
qyv::fb::DataSource* TdmDB::FormHeaders_GetAll(const QString& Where, const TSqlParams& Params) {
  return ExecBrowse(QStringLiteral("SELECT * FROM (SELECT H.ID HEADID, H.ID_REPORT REPORTID, H.ID_FIN FINID, F.CATELCODE "
                                   "FINCODE, R.CATELNAME REPORTNAME, R.CATELTYPE REPORTTYPE, H.PERIOD, H.DATECREATE, "
                                   "H.DATELOAD, H.DATEACCEPT, O.ID ORGID, O.ORGCODE, O.ORGNAME, H.ORGTYPE, ") +
                        SqlBuild::orgTypeStrCase(QStringLiteral("H.ORGTYPE")) +
                        QStringLiteral(" FROM FORMHEADERS H JOIN ORGANIZATIONS O ON O.ID = H.ID_ORGANIZATION JOIN FIN F "
                                       "ON F.ID = H.ID_FIN JOIN REPORTS R ON R.ID = H.ID_REPORT) WHERE ") +
                        Where + QStringLiteral(" ORDER BY PERIOD, ORGCODE, REPORTNAME, FINCODE"),
                    Params);
}

qyv::fb::DataSource* TdmDB::FormHeaders_GetByOrg(qint64 OrganizationId, const QList<qint64>& ReportIds,
                                                 const QString& Where) {
  // An empty text here means there is no report to list.
  const QString sql = SqlBuild::headersByOrgSql(ReportIds, Where);
  if (sql.isEmpty()) {
    // No report, no rows; "IN ()" would only be a syntax error.
    FIBDataset->close();
    // The shared data source is returned with its dataset closed, so it shows no rows.
    return FDataSource;
  }
  return ExecBrowse(sql, {{"ORGANIZATIONID", Variant(OrganizationId)}});
}

qyv::fb::DataSource* TdmDB::FormHeaders_GetByOrg(qint64 OrganizationId, qint64 ReportId, const QString& Where) {
  // Lists one report through the list form.
  return FormHeaders_GetByOrg(OrganizationId, QList<qint64>{ReportId}, Where);
}

qyv::fb::DataSource* TdmDB::FormHeaders_GetFinOrgType(qint64 OrganizationId, qint64 ReportId, double Period) {
  // Lists every header of the organization, report and period, with ISTOTAL read as 0 when null.
  return ExecBrowse(QStringLiteral("SELECT ID_FIN FINID, ORGTYPE, ID HEADID, ID_ORGANIZATION ORGID, PERIOD, ID_REPORT "
                                   "REPORTID, COALESCE(ISTOTAL, 0) ISTOTAL FROM FORMHEADERS WHERE ID_ORGANIZATION = "
                                   ":ORGANIZATIONID and ID_REPORT = :REPORTID and PERIOD = :PERIOD"),
                    {{"ORGANIZATIONID", Variant(OrganizationId)}, {"REPORTID", Variant(ReportId)}, {"PERIOD", RD::date(Period)}});
}
