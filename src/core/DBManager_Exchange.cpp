// Lookups of the exchange code.
#include "core/DBManager.h"
#include "core/ReportDataShapes.h"

using qyv::Variant;
using qyv::fb::Query;

QString TdmDB::ImportFK_SetMC(const QString& CodeStr, int Num_col, const QString& CodeAnalitik) {
  const SqlBuild::Statement st = SqlBuild::importFkSetMc(CodeStr, Num_col, CodeAnalitik);
  // The statement and its parameters come from SqlBuild::importFkSetMc. The first column of the
  // first row is returned, or an empty string when there is no row.
  return ExecCommandRead(Variant(QString()), st.sql, RD::params(st.params),
                         [](Query& q) { return Variant(q.eof() ? QString() : q.field(0).toString()); })
      .toString();
}

qyv::fb::DataSource* TdmDB::ImportFNS_GetRekvOrg(qint64 OrgId) {
  // Joins the organization's details to its name for the one organization asked for.
  return ExecBrowse(QStringLiteral("SELECT S.ORGNAME, O.INN, O.RUKFIO, O.OKPO, O.OKATO, O.FNSCOD, O.KPP, O.OKVED FROM "
                                   "ORGREKV O, ORGANIZATIONS S WHERE O.ID_ORGANIZATION = S.ID AND O.ID_ORGANIZATION = "
                                   ":ORGID"),
                    {{"ORGID", Variant(OrgId)}});
}

QString TdmDB::ImportFNS_GetDateCreate(qint64 HeadId) {
  return ExecCommandRead(Variant(QString()), QStringLiteral("SELECT DATECREATE FROM FORMHEADERS WHERE ID = :HEADID"),
                         {{"HEADID", Variant(HeadId)}},
                         [](Query& q) {
                           const Variant d = q.field(0);
                           if (q.eof() || d.isEmptyOrNull()) return Variant(QString());
                           // Formatted with the short date format from qyv::formatSettings(). No
                           // row or a null date gives an empty string.
                           return Variant(d.toDate().toString(qyv::formatSettings().shortDateFormat));
                         })
      .toString();
}

QString TdmDB::Recoding_GetCode(const QString& CatelCode) {
  // Maps an old report code to its current one through OLDCODE. An unknown code comes back
  // unchanged.
  return ExecCommandRead(Variant(QString()), QStringLiteral("SELECT CATELCODE FROM REPORTS WHERE OLDCODE = :CODE"),
                         {{"CODE", Variant(CatelCode)}},
                         [&](Query& q) { return Variant(q.eof() ? CatelCode : q.field(0).toString()); })
      .toString();
}

bool TdmDB::Import_CheckNewOtch(double Period, const QString& Code, double FDateTime) {
  // True when some organization with the code has a header for the period that was created no
  // earlier than FDateTime, or within 5 seconds either side of it, or that is already accepted.
  return ExecCommandRead(
             Variant(0),
             QStringLiteral(
                 "SELECT MIN(H.ID) HEADID, MIN(H.PERIOD) PERIOD, MAX(H.DATECREATE) DATECREATE, MAX(H.DATELOAD) "
                 "DATELOAD, MAX(H.DATEACCEPT) DATEACCEPT, MIN(O.ID) ID, O.ORGCODE, O.ORGNAME, O.ORGFULLNAME, "
                 "O.ORGTYPE, O.ORGSCH, O.ORGEMAIL FROM FORMHEADERS H JOIN ORGANIZATIONS O ON O.ID = ID_ORGANIZATION "
                 "WHERE H.PERIOD = :PERIOD AND O.ORGCODE = :CODE AND ((H.DATECREATE >= :FDATETIME OR "
                 "(ABS(DATEDIFF (SECOND, H.DATECREATE, CAST(:FDATETIME AS TIMESTAMP))) < 5)) OR DATEACCEPT IS NOT "
                 "NULL) GROUP BY ORGCODE, ORGNAME, ORGFULLNAME, ORGTYPE, ORGSCH, ORGEMAIL"),
             {{"PERIOD", RD::stamp(Period)}, {"CODE", Variant(Code)}, {"FDATETIME", RD::stamp(FDateTime)}},
             [](Query& q) { return Variant(q.eof() ? 0 : 1); })
             .toInt() == 1;
}
