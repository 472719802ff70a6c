// Single-cell report data: FORMDATA.
#include "core/DBManager.h"
#include "core/ReportDataShapes.h"

using qyv::Variant;
using qyv::fb::Query;

namespace {

// A cell's numeric value by its type: a text cell has none, NULL reads as 0.
Variant cellNumber(Query& q) {
  if (q.eof()) return Variant(0.0);
  switch (q.fieldByName(QStringLiteral("VALTYPE")).toInt()) {
    case INT: return Variant(static_cast<double>(q.fieldByName(QStringLiteral("VALUEINT")).toInt()));
    case FLT: return Variant(q.fieldByName(QStringLiteral("VALUEFLT")).toDouble());
    default: return Variant(0.0);
  }
}

const QString kKeyConds = QStringLiteral(
    "H.ID_ORGANIZATION = :ORGANIZATIONID and H.ID_REPORT = :REPORTID and H.PERIOD = :PERIOD and H.ID_FIN = :FINID and "
    "H.ORGTYPE = :ORGTYPE");

TSqlParams keyParams(qint64 organizationId, qint64 reportId, double period, qint64 finId, int orgType) {
  return {{"ORGANIZATIONID", Variant(organizationId)},
          {"REPORTID", Variant(reportId)},
          {"PERIOD", RD::date(period)},
          {"FINID", Variant(finId)},
          {"ORGTYPE", Variant(orgType)}};
}

}  // namespace

qint64 TdmDB::FormData_Syn(qint64 FormHeaderId, qint64 FormMetaId, const QString& ValueStr, int ValueInt,
                           double ValueFlt) {
  return ExecCommand(qint64(-1),
                     QStringLiteral("EXECUTE PROCEDURE FORMDATA_SYN(:FORMHEADERID, :FORMMETAID, :VALUESTR, :VALUEINT, :VALUEFLT)"),
                     {{"FORMHEADERID", Variant(FormHeaderId)},
                      {"FORMMETAID", Variant(FormMetaId)},
                      {"VALUESTR", Variant(ValueStr)},
                      {"VALUEINT", Variant(ValueInt)},
                      {"VALUEFLT", Variant(ValueFlt)}},
                     {{-1, "Ошибка синхронизации пользовательских данных!"}})
      .toInt64();
}

qint64 TdmDB::FormMetaData_Syn(qint64 ReportId, qint64 FormHeaderId, const QString& MetaCode, const QString& MetaName,
                               int ValType, const QString& ValueStr, int ValueInt, double ValueFlt) {
  return ExecCommand(qint64(-1),
                     QStringLiteral("EXECUTE PROCEDURE FORMMETADATA_SYN(:REPORTID, :FORMHEADERID, :METACODE, :METANAME, "
                                    ":VALTYPE, :VALUESTR, :VALUEINT, :VALUEFLT)"),
                     {{"REPORTID", Variant(ReportId)},
                      {"FORMHEADERID", Variant(FormHeaderId)},
                      {"METACODE", Variant(MetaCode)},
                      {"METANAME", Variant(MetaName)},
                      {"VALTYPE", Variant(ValType)},
                      {"VALUESTR", Variant(ValueStr)},
                      {"VALUEINT", Variant(ValueInt)},
                      {"VALUEFLT", Variant(ValueFlt)}},
                     {{-1, "Ошибка синхронизации метаданных!"}})
      .toInt64();
}

qint64 TdmDB::FormData_RemAll(qint64 FormHeaderId) {
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE FORMDATA_REMALL(:FORMHEADERID)"),
                     {{"FORMHEADERID", Variant(FormHeaderId)}}, {{-1, "Ошибка полного удаления данных формы!"}})
      .toInt64();
}

qyv::fb::DataSource* TdmDB::FormData_GetAll(qint64 OrganizationId, qint64 ReportId, double Period, qint64 FinId,
                                            int OrgType) {
  return ExecBrowse(QStringLiteral("SELECT D.VALUESTR, D.VALUEINT, D.VALUEFLT, M.METACODE, M.METANAME, M.VALTYPE FROM "
                                   "FORMDATA D JOIN FORMMETA M ON D.ID_FORMMETA = M.ID JOIN FORMHEADERS H ON "
                                   "D.ID_FORMHEADER = H.ID WHERE ") +
                        kKeyConds,
                    keyParams(OrganizationId, ReportId, Period, FinId, OrgType));
}

qyv::fb::DataSource* TdmDB::FormData_GetAll(qint64 HeadId) {
  return ExecBrowse(QStringLiteral("SELECT D.VALUESTR, D.VALUEINT, D.VALUEFLT, M.METACODE, M.METANAME, M.VALTYPE, M.ID "
                                   "ID_FORMMETA FROM FORMDATA D JOIN FORMMETA M ON D.ID_FORMMETA = M.ID WHERE "
                                   "D.ID_FORMHEADER = :HEADID"),
                    {{"HEADID", Variant(HeadId)}});
}

double TdmDB::FormData_GetFieldValueByCodeExt(qint64 HeadId, qint64 ReportId, const QString& MetaCode) {
  return ExecCommandRead(Variant(0.0),
                         QStringLiteral("SELECT M.VALTYPE, D.VALUESTR, D.VALUEINT, D.VALUEFLT FROM FORMDATA D JOIN "
                                        "FORMMETA M ON D.ID_FORMMETA = M.ID WHERE D.ID_FORMHEADER = :HEADID and "
                                        "M.ID_REPORT = :REPORTID and M.METACODE = :METACODE"),
                         {{"HEADID", Variant(HeadId)}, {"REPORTID", Variant(ReportId)}, {"METACODE", Variant(MetaCode)}},
                         cellNumber)
      .toDouble();
}

double TdmDB::FormData_GetFieldValueByCode(qint64 OrganizationId, qint64 ReportId, double Period, qint64 FinId,
                                           int OrgType, const QString& MetaCode) {
  TSqlParams p = keyParams(OrganizationId, ReportId, Period, FinId, OrgType);
  p << TSqlParam("METACODE", Variant(MetaCode));
  return ExecCommandRead(Variant(0.0),
                         QStringLiteral("SELECT M.VALTYPE, D.VALUESTR, D.VALUEINT, D.VALUEFLT FROM FORMDATA D JOIN "
                                        "FORMMETA M ON D.ID_FORMMETA = M.ID JOIN FORMHEADERS H ON D.ID_FORMHEADER = "
                                        "H.ID WHERE ") +
                             kKeyConds + QStringLiteral(" and M.METACODE = :METACODE"),
                         p, cellNumber)
      .toDouble();
}
