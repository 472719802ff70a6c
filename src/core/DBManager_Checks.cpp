// Control-check tables: CHECKRELATIONS, CHECKS and the work copy TEMPCHECKS.
#include "core/DBManager.h"
#include "core/ReportDataShapes.h"
#include "core/RuleCondition.h"

using qyv::Variant;
using qyv::fb::Query;

namespace {

// Check sets linked to the report set whose DATE_FROM..DATE_TO range contains the period, both
// ends included. It needs the REPORTSETID and PERIOD parameters that setPeriod supplies.
const QString kSetsOfPeriod = QStringLiteral(
    "(SELECT ID_CHECKSET FROM CHECKRELATIONS WHERE ID_REPORTSET = :REPORTSETID and :PERIOD >= DATE_FROM and :PERIOD <= "
    "DATE_TO)");

// Text for each RESTYPE, with -1 meaning a rule not yet checked. Any other value gets NULL, since
// there is no ELSE.
const QString kResTypeStr = QStringLiteral(
    "CASE C.RESTYPE WHEN -1 THEN 'Не проверен' WHEN 0 THEN 'Успех' WHEN 1 THEN 'Ошибка' WHEN 2 THEN 'Предупреждение' "
    "END RESTYPESTR");

// Short names of a rule's left and right fin, found by ID_FIN_L and ID_FIN_R. A missing fin gives
// NULL.
const QString kFinStr = QStringLiteral(
    "(SELECT CATELNAMESHORT FROM FIN WHERE ID = C.ID_FIN_L) FIN_L_STR, (SELECT CATELNAMESHORT FROM FIN WHERE ID = "
    "C.ID_FIN_R) FIN_R_STR");

// Rules of the check sets valid for the report set at the period, both of
// whose reports are in the set and have a version valid at the period.
const QString kRulesFrom = QStringLiteral(
    " FROM TEMPCHECKS C JOIN REPORTS RL ON RL.ID = C.ID_REPORT_L JOIN REPORTS RR ON RR.ID = C.ID_REPORT_R "
    "WHERE C.ID_CHECKSET IN ") + kSetsOfPeriod + QStringLiteral(
    " and C.ID_REPORT_R IN (SELECT ID_REPORT FROM REPORTRELATIONS WHERE ID_REPORTSET = :REPORTSETID)"
    " and C.ID_REPORT_L IN (SELECT ID_REPORT FROM REPORTRELATIONS WHERE ID_REPORTSET = :REPORTSETID)"
    " and EXISTS (SELECT 1 FROM REPORTVERSIONS V WHERE V.ID_REPORT = C.ID_REPORT_L and :PERIOD >= V.DATE_FROM and "
    ":PERIOD <= V.DATE_TO)"
    " and EXISTS (SELECT 1 FROM REPORTVERSIONS V WHERE V.ID_REPORT = C.ID_REPORT_R and :PERIOD >= V.DATE_FROM and "
    ":PERIOD <= V.DATE_TO)");

TSqlParams setPeriod(qint64 reportSetId, double period) {
  // The period is bound as a date. Every query here built on kSetsOfPeriod or kRulesFrom takes its
  // parameters from this helper.
  return {{"REPORTSETID", Variant(reportSetId)}, {"PERIOD", RD::date(period)}};
}

}  // namespace

qint64 TdmDB::CheckSets_GetIdByReportSetAndPeriod(qint64 ReportSetId, double Period) {
  // Several sets may match; the first row returned is used, and -1 means none.
  return ExecCommandRead(qint64(-1),
                         QStringLiteral("SELECT ID_CHECKSET FROM CHECKRELATIONS WHERE ID_REPORTSET = :REPORTSETID and "
                                        "(:PERIOD >= DATE_FROM and :PERIOD <= DATE_TO)"),
                         setPeriod(ReportSetId, Period),
                         [](Query& q) { return q.eof() ? Variant(qint64(-1)) : Variant(q.field(0).toInt64()); })
      .toInt64();
}

void TdmDB::Checks_Copy(qint64 ReportSetId, double Period) {
  const TSqlParams p = setPeriod(ReportSetId, Period);
  ExecCommandRead(Variant(0), QStringLiteral("SELECT * FROM TEMPCHECKS WHERE ID_CHECKSET in ") + kSetsOfPeriod, p,
                  [&](Query& q) {
                    // Copied before: the copy, with its last results, serves again.
                    if (!q.eof()) return Variant(0);
                    // With no copy yet, the same query first reads CHECKS only to learn its column
                    // names. It then runs the copy statement built from them, so the copy follows
                    // the columns CHECKS has.
                    q.setSql(QStringLiteral("SELECT * FROM CHECKS"));
                    q.execQuery();
                    QStringList cols;
                    for (int i = 0; i < q.fieldCount(); ++i) cols << q.fieldName(i);
                    q.setSql(SqlBuild::checksCopySql(cols));
                    // The copy statement is bound to the same report set and period as the lookup
                    // above.
                    for (const TSqlParam& x : p) q.setParam(x.Name, x.Value);
                    q.execQuery();
                    // The value returned here is dropped by Checks_Copy.
                    return Variant(1);
                  });
}

qyv::fb::DataSource* TdmDB::Checks_GetAllFromReportSetAndPeriod(qint64 ReportSetId, double Period) {
  // The copy is asked for every time: the work table lives per connection, so
  // after a reconnect the remembered set and period no longer mean a copy is
  // there. A copy already present makes Checks_Copy do nothing.
  Checks_Copy(ReportSetId, Period);
  // FLastReportSet and FLastPeriod record the latest browse; they play no part in deciding whether
  // to copy.
  FLastReportSet = ReportSetId;
  FLastPeriod = Period;
  // Rows are read from the work copy TEMPCHECKS, filtered by kRulesFrom and ordered by group, then
  // by id.
  return ExecBrowse(QStringLiteral("SELECT C.NUM_GROUP, C.ID, C.ID_CHECKSET, C.ID_REPORT_L, RL.CATELNAME NAME_L, "
                                   "C.ID_FIN_L, C.EXPR_L, C.TEXT_L, C.RESL RES_L, C.COND, C.ID_REPORT_R, RR.CATELNAME "
                                   "NAME_R, C.ID_FIN_R, C.EXPR_R, C.TEXT_R, C.PERIODTYPE_R, C.PERIOD_R, C.RESR RES_R, "
                                   "C.RESTYPE, C.NUM_GROUP, C.WARNING, C.INFORMATION, C.SET_INCL, C.DATE_FROM, "
                                   "C.DATE_TO, ") +
                        kResTypeStr + QStringLiteral(", ") + kFinStr + kRulesFrom +
                        QStringLiteral(" ORDER BY C.NUM_GROUP, C.ID"),
                    setPeriod(ReportSetId, Period));
}

qyv::fb::DataSource* TdmDB::Checks_GetErrorsFromReportSetAndPeriod(qint64 ReportSetId, double Period) {
  // Lists only rules whose RESTYPE is not 0, which includes unchecked ones (-1). RES_DELTA is the
  // absolute gap between the left and right results, and rows are ordered by NUM_KS1.
  return ExecBrowse(QStringLiteral("SELECT C.NUM_GROUP, C.ID, C.ID_CHECKSET, C.ID_REPORT_L, RL.CATELNAME NAME_L, "
                                   "C.ID_FIN_L, C.EXPR_L, C.TEXT_L, C.RESL RES_L, C.COND, C.ID_REPORT_R, RR.CATELNAME "
                                   "NAME_R, C.ID_FIN_R, C.EXPR_R, C.TEXT_R, C.PERIODTYPE_R, C.PERIOD_R, C.RESR RES_R, "
                                   "C.RESTYPE, ABS(C.RESL - C.RESR) RES_DELTA, C.NUM_KS1, C.INFORMATION, ") +
                        kResTypeStr + QStringLiteral(", ") + kFinStr +
                        QStringLiteral(", (SELECT CATELCODE FROM FIN WHERE ID = C.ID_FIN_L) FIN_L_CODE, (SELECT "
                                       "CATELCODE FROM FIN WHERE ID = C.ID_FIN_R) FIN_R_CODE") +
                        kRulesFrom +
                        // a group's other rows hold no result of their own (no PERIOD_R)
                        QStringLiteral(" and C.RESTYPE <> 0 and C.PERIOD_R IS NOT NULL ORDER BY C.NUM_KS1"),
                    setPeriod(ReportSetId, Period));
}

qint64 TdmDB::Checks_SetResById(qint64 CheckId, double ResL, double ResR, int ResType, double PeriodR) {
  // PERIODR is bound as a timestamp, unlike the date used for the period in setPeriod.
  return ExecCommand(qint64(-1),
                     QStringLiteral("EXECUTE PROCEDURE CHECKS_SETRESTYPEBYID(:CHECKID, :RESL, :RESR, :RESTYPE, :PERIODR)"),
                     {{"CHECKID", Variant(CheckId)},
                      {"RESL", Variant(ResL)},
                      {"RESR", Variant(ResR)},
                      {"RESTYPE", Variant(ResType)},
                      {"PERIODR", RD::stamp(PeriodR)}})
      .toInt64();
}

void TdmDB::Checks_UpdateRes(int Id, double Res) {
  // Changes RES in the work copy only.
  ExecStatement(QStringLiteral("UPDATE TEMPCHECKS SET RES = :RES WHERE ID = :ID"), {{"RES", Variant(Res)}, {"ID", Variant(Id)}});
}

QString TdmDB::Checks_CountCondRefusal(const TFieldAttribEnumArray& SelectCols, const QString& Cond) {
  // Asks the system catalog whether the table has the column, upper-casing both names before
  // comparing. No row gives 0, and therefore false.
  const auto hasColumn = [this](const QString& table, const QString& column) {
    return ExecCommandRead(Variant(0),
                           QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T and "
                                          "RDB$FIELD_NAME = :C"),
                           {{"T", Variant(table.toUpper())}, {"C", Variant(column.toUpper())}},
                           [](Query& q) { return Variant(q.eof() ? 0 : q.field(0).toInt()); })
               .toInt() > 0;
  };
  const QString reason = CountConditionRefusal(Cond, SqlBuild::colsOf(SelectCols), hasColumn);
  // An empty reason means the condition is accepted and an empty string is returned. Otherwise the
  // reason is formatted together with the condition.
  return reason.isEmpty() ? QString() : RefusedConditionText(Cond, reason);
}

bool TdmDB::Checks_SetInformationById(qint64 CheckId, const QString& Text) {
  return ExecStatement(QStringLiteral("UPDATE TEMPCHECKS SET INFORMATION = :INFO WHERE ID = :ID"),
                       {{"INFO", Variant(Text.left(4000))}, {"ID", Variant(CheckId)}});
}

qyv::fb::DataSource* TdmDB::Checks_GetFromChecksForNumGrp(int Num_Group, bool FlagL) {
  // FlagL picks the left side, with PERIODTYPE fixed at 0; otherwise the right side with its
  // PERIODTYPE_R is used. Both use the same output names, so callers read either side alike.
  const QString sql =
      FlagL ? QStringLiteral("SELECT C.ID, C.ID_REPORT_L ID_REPORT, C.EXPR_L EXPR, 0 PERIODTYPE, C.ID_FIN_L ID_FIN FROM "
                             "TEMPCHECKS C WHERE C.NUM_GROUP = ")
            : QStringLiteral("SELECT C.ID, C.ID_REPORT_R ID_REPORT, C.EXPR_R EXPR, C.PERIODTYPE_R PERIODTYPE, C.ID_FIN_R "
                             "ID_FIN FROM TEMPCHECKS C WHERE C.NUM_GROUP = ");
  return ExecBrowse(sql + QString::number(Num_Group));
}

qyv::fb::DataSource* TdmDB::CheckVidFO(int Num_Group, bool flagFO) {
  const QString n = QString::number(Num_Group);
  const QString sql =
      flagFO ? QStringLiteral("SELECT C.ID_FIN_L ID_FIN, L.CATELNAME, MIN(C.ID), SUM(C.RES) AS RES FROM TEMPCHECKS C, "
                              "REPORTS L WHERE C.Num_Group = %1 AND L.ID = C.ID_REPORT_L GROUP BY 1,2 ORDER BY 3")
             : QStringLiteral("SELECT distinct C.ID_FIN_R ID_FIN, R.CATELNAME, MIN(C.ID), SUM(C.RES) AS RES FROM "
                              "TEMPCHECKS C, REPORTS R WHERE C.Num_Group = %1 AND R.ID = C.ID_REPORT_R GROUP BY 1,2 "
                              "ORDER BY 3");
  return ExecBrowse(sql.arg(n));
}

int TdmDB::SetCountVidFO(int Num_Group, bool FlagRight) {
  // True counts the left sides, as the results window asks.
  const QString side = FlagRight ? QStringLiteral("L") : QStringLiteral("R");
  // Counts the distinct rows by stepping through them, because the query returns the rows
  // themselves rather than a count.
  return ExecCommandRead(Variant(0),
                         QStringLiteral("SELECT DISTINCT C.ID_FIN_%1, L.CATELNAME FROM TEMPCHECKS C, REPORTS L WHERE "
                                        "C.NUM_GROUP = %2 AND L.ID = C.ID_REPORT_%1")
                             .arg(side, QString::number(Num_Group)),
                         {},
                         [](Query& q) {
                           int n = 0;
                           for (; !q.eof(); q.next()) ++n;
                           return Variant(n);
                         })
      .toInt();
}
