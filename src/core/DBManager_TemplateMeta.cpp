// Work tables of the template scan.
#include "core/DBManager.h"
#include "core/ReportDataShapes.h"

using qyv::Variant;
using qyv::fb::Query;

// Empties both work tables: TEMPFORMMETA through the statement itself, then TEMPFORMSTRS through
// the query object handed to the callback, so the second DELETE runs after the first on the same
// query. The returned Variant is discarded.
void TdmDB::TempFormMetaStrs_Clear() {
  ExecCommandRead(Variant(0), QStringLiteral("DELETE FROM TEMPFORMMETA"), {}, [](Query& q) {
    q.setSql(QStringLiteral("DELETE FROM TEMPFORMSTRS"));
    q.execQuery();
    return Variant(1);
  });
}

// Gives true only when the callback sees at least one row for the report. The fallback Variant(0)
// makes a failed statement read as "no metadata" too.
bool TdmDB::TempFormMeta_Exist(qint64 ReportId) {
  return ExecCommandRead(Variant(0), QStringLiteral("SELECT * FROM TEMPFORMMETA WHERE ID_REPORT = :REPORTID"),
                         {{"REPORTID", Variant(ReportId)}}, [](Query& q) { return Variant(q.eof() ? 0 : 1); })
             .toInt() == 1;
}

qint64 TdmDB::TempFormMeta_Syn(qint64 ReportId, const QString& MetaCode, const QString& MetaName, int ValType,
                               int Num_Str, int Num_Col, bool Full) {
  // Full chooses TEMPFORMMETA_SYNFULL over TEMPFORMMETA_SYN; both take the same six parameters. A
  // result of -1, which is also the fallback, is tied to the synchronisation error message.
  return ExecCommand(qint64(-1),
                     QStringLiteral("EXECUTE PROCEDURE %1(:REPORTID, :METACODE, :METANAME, :VALTYPE, :NUM_STR, :NUM_COL)")
                         .arg(Full ? QStringLiteral("TEMPFORMMETA_SYNFULL") : QStringLiteral("TEMPFORMMETA_SYN")),
                     {{"REPORTID", Variant(ReportId)},
                      {"METACODE", Variant(MetaCode)},
                      {"METANAME", Variant(MetaName)},
                      {"VALTYPE", Variant(ValType)},
                      {"NUM_STR", Variant(Num_Str)},
                      {"NUM_COL", Variant(Num_Col)}},
                     {{-1, "Ошибка синхронизации метаданных!"}})
      .toInt64();
}

bool TdmDB::TempFormStrs_Syn(qint64 ReportId, int Num_Str, const QString& Code_Str, const QString& Name_Str,
                             const QString& Code_Str_Dop) {
  // Unlike the metadata sync, this returns only whether the procedure ran and hands back no id.
  return ExecStatement(
      QStringLiteral("EXECUTE PROCEDURE TEMPFORMSTRS_SYN(:REPORTID, :NUM_STR, :CODE_STR, :NAME_STR, :CODE_STR_DOP)"),
      {{"REPORTID", Variant(ReportId)},
       {"NUM_STR", Variant(Num_Str)},
       {"CODE_STR", Variant(Code_Str)},
       {"NAME_STR", Variant(Name_Str)},
       {"CODE_STR_DOP", Variant(Code_Str_Dop)}});
}
