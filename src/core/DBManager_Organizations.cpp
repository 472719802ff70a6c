// Institutions, requisites and account combinations.
#include "core/DBManager.h"
#include "core/OrgCodes.h"

namespace {
// Shared by Add and Mod for the procedures' result -1.
const char* const kOrgExists = "Учреждение с заданным кодом уже существует!";

// Builds the seven named parameters common to Add and Mod. The names must match the placeholders
// in both procedure calls.
TSqlParams orgParams(const QString& OrgCode, const QString& OrgName, const QString& OrgFullName,
                     const QString& OrgINN, int OrgType, const QString& OrgSch, const QString& OrgEMail) {
  return {{"ORGCODE", OrgCode}, {"ORGNAME", OrgName}, {"ORGFULLNAME", OrgFullName}, {"ORGINN", OrgINN},
          {"ORGTYPE", OrgType},  {"ORGSCH", OrgSch},   {"ORGEMAIL", OrgEMail}};
}

// The requisite columns, in table order.
QStringList rekvColumns() {
  // Descriptors with an empty FldName are skipped, and the rest keep table order. OrgRekv_Syn
  // builds its placeholder list with the same skip rule, so the i-th column and the i-th
  // placeholder line up.
  QStringList cols;
  for (const TFieldMRDesc& d : RekvAttribDescs)
    if (!d.FldName.isEmpty()) cols << QString(d.FldName);
  return cols;
}
}  // namespace

// Where is pasted verbatim after WHERE, so the caller must supply a complete condition such as
// "1=1". ORGTYPE values 0 to 3 get a label in ORGTYPESTR, and any other value gives null.
qyv::fb::DataSource* TdmDB::Organizations_GetAll(const QString& Where, bool lAll) {
  QString sql = QStringLiteral(
                    "SELECT ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGINN, ORGTYPE, ORGSCH, ORGEMAIL, "
                    "CASE ORGTYPE WHEN 0 THEN '-' WHEN 1 THEN 'Казенное' WHEN 2 THEN 'Бюджетное' "
                    "WHEN 3 THEN 'Автономное' END AS ORGTYPESTR FROM ORGANIZATIONS WHERE ") +
                Where;
  // With lAll, a pseudo-row with ID 0 named for all institutions is unioned in. The list is
  // ordered by column 2, ORGCODE, so the row's empty code sorts it to the top. UNION also drops
  // duplicate rows.
  if (lAll)
    sql += QStringLiteral(
        " UNION SELECT 0, '', 'Все учреждения', 'Все учреждения', '', 0, '', '', '-' FROM RDB$DATABASE ORDER BY 2");
  else
    sql += QStringLiteral(" ORDER BY ORGCODE");
  return ExecBrowse(sql);
}

// Returns the procedure's result. A result of -1 is paired with the duplicate-code message, and -1
// is also the fallback.
qint64 TdmDB::Organizations_Add(const QString& OrgCode, const QString& OrgName, const QString& OrgFullName,
                                const QString& OrgINN, int OrgType, const QString& OrgSch, const QString& OrgEMail) {
  return ExecCommand(qint64(-1),
                     QStringLiteral("EXECUTE PROCEDURE ORGANIZATIONS_ADD(:ORGCODE, :ORGNAME, :ORGFULLNAME, :ORGINN, "
                                    ":ORGTYPE, :ORGSCH, :ORGEMAIL)"),
                     orgParams(OrgCode, OrgName, OrgFullName, OrgINN, OrgType, OrgSch, OrgEMail), {{-1, kOrgExists}})
      .toInt64();
}

// A result of -1 from the procedure is paired with the refusal message.
qint64 TdmDB::Organizations_Rem(qint64 Id) {
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE ORGANIZATIONS_REM(:ID)"), {{"ID", Id}},
                     {{-1, "Невозможно удалить учреждение!"}})
      .toInt64();
}

// ID goes first, and the shared parameters follow it. A result of -1 means a duplicate code, and
// -2 means the change was refused.
qint64 TdmDB::Organizations_Mod(qint64 Id, const QString& OrgCode, const QString& OrgName, const QString& OrgFullName,
                                const QString& OrgINN, int OrgType, const QString& OrgSch, const QString& OrgEMail) {
  TSqlParams params{{"ID", Id}};
  params << orgParams(OrgCode, OrgName, OrgFullName, OrgINN, OrgType, OrgSch, OrgEMail);
  return ExecCommand(qint64(-1),
                     QStringLiteral("EXECUTE PROCEDURE ORGANIZATIONS_MOD(:ID, :ORGCODE, :ORGNAME, :ORGFULLNAME, "
                                    ":ORGINN, :ORGTYPE, :ORGSCH, :ORGEMAIL)"),
                     params, {{-1, kOrgExists}, {-2, "Невозможно изменить учреждение!"}})
      .toInt64();
}

// This and the getters below return the procedure's single output. The fallback is an empty string
// for text getters and -1 for IDs.
QString TdmDB::Organizations_GetNameById(qint64 Id) {
  return ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE ORGANIZATIONS_GETNAMEBYID(:ID)"), {{"ID", Id}})
      .toString();
}

QString TdmDB::Organizations_GetCodeById(qint64 Id) {
  return ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE ORGANIZATIONS_GETCODEBYID(:ID)"), {{"ID", Id}})
      .toString();
}

// The mask is a LIKE pattern, and the institution itself is left out by ID. SELECT FIRST 1 1
// yields 1 or no row at all, so the answer is true only when some other institution matches.
bool TdmDB::Organizations_AnyByMask(const QString& Mask, qint64 OrganizationId) {
  return ExecCommand(qint64(0),
                     QStringLiteral("SELECT FIRST 1 1 FROM ORGANIZATIONS WHERE ORGCODE LIKE :MASK AND ID <> :ID"),
                     {{"MASK", Mask}, {"ID", OrganizationId}})
             .toInt64() == 1;
}

QString TdmDB::Organizations_GetSubordinatesMask(qint64 OrganizationId) {
  // The result is empty when the code gives no mask, when the mask is "%" alone, or when no other
  // institution falls under it.
  const QString mask = OrganizationMask(Organizations_GetCodeById(OrganizationId));
  // "%" alone would take in the whole database.
  if (mask.isEmpty() || mask == QLatin1String("%") || !Organizations_AnyByMask(mask, OrganizationId)) return QString();
  return mask;
}

QString TdmDB::Organizations_GetInnById(qint64 Id) {
  return ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE ORGANIZATIONS_GETINNBYID(:ID)"), {{"ID", Id}})
      .toString();
}

QString TdmDB::Organizations_GetNameByCode(const QString& OrgCode) {
  return ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE ORGANIZATIONS_GETNAMEBYCODE(:ORGCODE)"),
                     {{"ORGCODE", OrgCode}})
      .toString();
}

qint64 TdmDB::Organizations_GetIdByCode(const QString& OrgCode) {
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE ORGANIZATIONS_GETIDBYCODE(:ORGCODE)"),
                     {{"ORGCODE", OrgCode}})
      .toInt64();
}

qint64 TdmDB::Organizations_GetIdByInn(const QString& OrgINN, const QString& ParentOrgCode) {
  // An empty parent code means no restriction ("1=1"). Otherwise only institutions at the parent's
  // level are searched, and the parent itself is excluded.
  const QString cond =
      ParentOrgCode.isEmpty() ? QStringLiteral("1=1") : Organizations_WhereLevel(ParentOrgCode, false);
  // FIRST 1 without ORDER BY picks one row when several share the INN, and which one is not fixed.
  // The fallback is -1.
  return ExecCommand(qint64(-1),
                     QStringLiteral("SELECT FIRST 1 ID FROM ORGANIZATIONS WHERE ") + cond +
                         QStringLiteral(" AND ORGINN = :ORGINN"),
                     {{"ORGINN", OrgINN}})
      .toInt64();
}

QString TdmDB::Organizations_WhereLevel(const QString& ParentOrgCode, bool SelfInclude) {
  // A thin wrapper: the condition text comes from OrganizationsWhereLevel unchanged.
  return OrganizationsWhereLevel(ParentOrgCode, SelfInclude);
}

// ---- requisites ----------------------------------------------------------

bool TdmDB::OrgRekv_Syn(qint64 OrganizationId, const TRekvArray& Rekv) {
  // One statement writes the row or adds it when the institution has none.
  const QStringList cols = rekvColumns();
  // UPDATE OR INSERT ... MATCHING (ID_ORGANIZATION) updates the institution's row or adds one.
  QStringList values;
  TSqlParams params{{"ORGID", OrganizationId}};
  // Rekv is indexed by descriptor position, not by column position. With descriptors A, unnamed,
  // B, the columns are "A, B", the values are ":A, :B", and only Rekv[0] and Rekv[2] are sent.
  // RekvAttribCount must match the entries rekvColumns walks.
  for (int i = 0; i < RekvAttribCount; ++i) {
    const TFieldMRDesc& d = RekvAttribDescs[i];
    if (d.FldName.isEmpty()) continue;
    values << QLatin1Char(':') + QString(d.FldName);
    SetParamFromVariant(params, QString(d.FldName), d.FldType, Rekv[i]);
  }
  return ExecStatement(QStringLiteral("UPDATE OR INSERT INTO ORGREKV (ID_ORGANIZATION, ") +
                           cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (:ORGID, ") +
                           values.join(QStringLiteral(", ")) + QStringLiteral(") MATCHING (ID_ORGANIZATION)"),
                       params);
}

bool TdmDB::OrgRekv_GetRekv(qint64 OrganizationId, TRekvArray& Rekv) {
  // Fields are fetched by name, so the column order of SELECT * does not matter.
  const qyv::Variant ok = ExecCommandRead(
      0, QStringLiteral("SELECT * FROM ORGREKV WHERE ID_ORGANIZATION = :ORGID"), {{"ORGID", OrganizationId}},
      [&Rekv](qyv::fb::Query& q) {
        const bool found = !q.eof();
        for (int i = 0; i < RekvAttribCount; ++i) {
          const TFieldMRDesc& d = RekvAttribDescs[i];
          if (d.FldName.isEmpty()) continue;
          // With no row, every named slot becomes an empty string. Slots of unnamed descriptors
          // are never touched, either way.
          if (found)
            GetVariantFromField(q.fieldByName(QString(d.FldName)), d.FldType, Rekv[i]);
          else
            Rekv[i] = QString();
        }
        return qyv::Variant(1);
      });
  // The lambda reports 1 whenever it ran. The fallback 0, returned when it did not run, gives
  // false.
  return ok.toInt() == 1;
}

// ---- account combinations ------------------------------------------------

qint64 TdmDB::Combinations_Add(const QString& SCH_DK1, const QString& SCH_DK2, const QString& SCH_DK3,
                               const QString& CombName, int DK) {
  // Account codes and DK go straight to the procedure. A result of -1 is paired with the refusal
  // message.
  return ExecCommand(qint64(-1),
                     QStringLiteral("EXECUTE PROCEDURE COMBINATIONS_ADD(:SCH_DK1, :SCH_DK2, :SCH_DK3, :COMBNAME, :DK)"),
                     {{"SCH_DK1", SCH_DK1}, {"SCH_DK2", SCH_DK2}, {"SCH_DK3", SCH_DK3}, {"COMBNAME", CombName},
                      {"DK", DK}},
                     {{-1, "Невозможно добавить комбинацию для ввода задолженностей!"}})
      .toInt64();
}

qint64 TdmDB::Combinations_Rem(qint64 Id) {
  // Removal follows the same pattern: -1 is paired with the refusal message and is also the
  // fallback.
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE COMBINATIONS_REM(:ID)"), {{"ID", Id}},
                     {{-1, "Невозможно удалить комбинацию для ввода задолженностей!"}})
      .toInt64();
}

qint64 TdmDB::Combinations_Mod(qint64 Id, const QString& SCH_DK1, const QString& SCH_DK2, const QString& SCH_DK3,
                               const QString& CombName, int DK) {
  // ID comes first, and the remaining parameters are as in Combinations_Add.
  return ExecCommand(
             qint64(-1),
             QStringLiteral("EXECUTE PROCEDURE COMBINATIONS_MOD(:ID, :SCH_DK1, :SCH_DK2, :SCH_DK3, :COMBNAME, :DK)"),
             {{"ID", Id}, {"SCH_DK1", SCH_DK1}, {"SCH_DK2", SCH_DK2}, {"SCH_DK3", SCH_DK3}, {"COMBNAME", CombName},
              {"DK", DK}},
             {{-1, "Невозможно изменить комбинацию для ввода задолженностей!"}})
      .toInt64();
}

qint64 TdmDB::Combinations_GetIdByCode(const QString& SCH_DK1, const QString& SCH_DK2, const QString& SCH_DK3) {
  // Looks up a combination by its three account codes, with -1 as the fallback.
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE COMBINATIONS_GETIDBYCODE(:SCH_DK1, :SCH_DK2, :SCH_DK3)"),
                     {{"SCH_DK1", SCH_DK1}, {"SCH_DK2", SCH_DK2}, {"SCH_DK3", SCH_DK3}})
      .toInt64();
}

QString TdmDB::Combinations_GetCodeById(qint64 Id) {
  return ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE COMBINATIONS_GETCODEBYID(:ID)"), {{"ID", Id}})
      .toString();
}

QString TdmDB::Combinations_GetNameById(qint64 Id) {
  return ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE COMBINATIONS_GETNAMEBYID(:ID)"), {{"ID", Id}})
      .toString();
}
