// Generic catalog methods of the data module.
#include "core/DBManager.h"
#include "core/Session.h"

namespace {

// Message shared by Catalog_Add and Catalog_Mod, where each call pairs it with a -1 result in its
// fail-message list.
const char* const kCodeExists = "Элемент справочника с заданным кодом уже существует!";

// Only the catalog part is upper-cased, so the suffixes passed in are already upper case. For
// example, catalog "fin" with suffix "_ADD" gives "FIN_ADD".
QString procName(const QString& catalog, const char* suffix) {
  return catalog.toUpper() + QLatin1String(suffix);
}

// The names are bound; a cast gives each parameter the type a literal had.
QString typeCase(const QString& column, const QStringList& names, const QString& alias, TSqlParams& params) {
  // Builds one SQL CASE expression that maps the integer in column to the entry of names at that
  // index, so a value's meaning is its position in the list. There is no ELSE branch, so a value
  // with no entry gives NULL.
  QString s = QStringLiteral("CASE ") + column + QLatin1Char(' ');
  for (int i = 0; i < names.size(); ++i) {
    const QString name = alias + QString::number(i);
    // Each branch binds its text under the name alias plus index. The cast length is the text's
    // own length, or at least 1 so that an empty name still declares a valid VARCHAR. For example,
    // names {"In","Out"} with alias CATELTYPESTR give WHEN 0 THEN CAST(:CATELTYPESTR0 AS
    // VARCHAR(2)) WHEN 1 THEN CAST(:CATELTYPESTR1 AS VARCHAR(3)).
    s += QStringLiteral("WHEN %1 THEN CAST(:%2 AS VARCHAR(%3)) ").arg(i).arg(name).arg(qMax<qsizetype>(1, names[i].size()));
    // Parameters are appended to the caller's list. Two calls that share one list therefore need
    // different aliases to keep the parameter names apart.
    params.append({name, qyv::Variant(names[i])});
  }
  // The trailing space lets the caller append the next clause at once, as
  // Catalog_GetAllWithTypesParsing does with FROM.
  return s + QStringLiteral("END AS ") + alias + QLatin1Char(' ');
}

}  // namespace

// ---- browses -------------------------------------------------------------

qyv::fb::DataSource* TdmDB::Catalog_GetAll(const QString& CatalogName, const QString& OrderFieldName,
                                           const QString& Where) {
  // Where and OrderFieldName go into the statement as SQL text rather than as parameters, so the
  // caller passes a complete condition and a column list. Only the table name is upper-cased.
  return ExecBrowse(QStringLiteral("SELECT * FROM ") + CatalogName.toUpper() + QStringLiteral(" WHERE ") + Where +
                    QStringLiteral(" ORDER BY ") + OrderFieldName);
}

qyv::fb::DataSource* TdmDB::Catalog_GetAll(const QString& CatalogName) {
  // The always-true condition 1=1 selects every row.
  return Catalog_GetAll(CatalogName, QStringLiteral("CatElCode"), QStringLiteral("1=1"));
}

qyv::fb::DataSource* TdmDB::Catalog_GetAllWithTypesParsing(const QString& CatalogName, const QStringList& TypeNames,
                                                           const QStringList& SubTypeNames,
                                                           const QString& OrderFieldName) {
  TSqlParams params;
  // Selects every column of the catalog, followed by CATELTYPESTR, the type name looked up by
  // CATELTYPE's index in TypeNames.
  QString sql = QStringLiteral("SELECT C.*, ") + typeCase(QStringLiteral("C.CATELTYPE"), TypeNames,
                                                          QStringLiteral("CATELTYPESTR"), params);
  // The subtype column is added only when subtype names are given. Its parameters go into the same
  // list under the CATELSUBTYPESTR prefix, so they cannot clash with CATELTYPESTR0, CATELTYPESTR1
  // and so on.
  if (!SubTypeNames.isEmpty())
    sql += QStringLiteral(", ") + typeCase(QStringLiteral("C.CATELSUBTYPE"), SubTypeNames,
                                           QStringLiteral("CATELSUBTYPESTR"), params);
  // FROM follows with no space of its own because typeCase ends its text with one.
  sql += QStringLiteral("FROM ") + CatalogName.toUpper() + QStringLiteral(" C ORDER BY ") + OrderFieldName;
  return ExecBrowse(sql, params);
}

// The "all" rows come from a one-row system table; the union leaves one.
qyv::fb::DataSource* TdmDB::Fin_GetAll(const QString& Where, bool lAll) {
  // Where is pasted in as SQL text. With lAll, the added row has ID 0 and code '0'.
  QString sql = QStringLiteral("SELECT ID, CATELCODE, CATELNAME, CATELNAMESHORT FROM FIN WHERE ") + Where;
  // ORDER BY 2 sorts the whole union by the code column, so the '0' row takes its place among the
  // codes in text order.
  if (lAll)
    sql += QStringLiteral(" UNION SELECT 0, '0', 'Все виды', 'Все виды' FROM RDB$DATABASE ORDER BY 2");
  else
    sql += QStringLiteral(" ORDER BY CATELCODE");
  return ExecBrowse(sql);
}

qyv::fb::DataSource* TdmDB::Kosgu_GetAll(const QString& Where, bool lAll) {
  // The added "all" row here has ID 0 and code '000'.
  QString sql = QStringLiteral("SELECT ID, CATELCODE, CATELNAME FROM KOSGU WHERE ") + Where;
  if (lAll)
    sql += QStringLiteral(" UNION SELECT 0, '000', 'Все' FROM RDB$DATABASE ORDER BY 2");
  else
    sql += QStringLiteral(" ORDER BY CATELCODE");
  return ExecBrowse(sql);
}

qyv::fb::DataSource* TdmDB::Kosgu_GetIzm(const QString& Where, bool lAll) {
  // CATELIZM is '00' followed by the third character of the code. For example, code '211' gives
  // '001'.
  QString sql = QStringLiteral(
                    "SELECT ID, CATELCODE, '00' || SUBSTRING(CATELCODE FROM 3 FOR 1) AS CATELIZM FROM KOSGU WHERE ") +
                Where;
  if (lAll)
    sql += QStringLiteral(" UNION SELECT 0, '000', '000' FROM RDB$DATABASE ORDER BY 2");
  else
    sql += QStringLiteral(" ORDER BY CATELCODE");
  return ExecBrowse(sql);
}

qyv::fb::DataSource* TdmDB::Account_GetAll(const QString& Where, bool lAll) {
  QString sql = QStringLiteral("SELECT * FROM ACCOUNT WHERE ");
  // Without lAll only the balance accounts; the caller's condition is kept
  // whole so that an "or" in it cannot widen the choice.
  sql += lAll ? Where : QStringLiteral("CATELSUBTYPE = 0 AND (") + Where + QLatin1Char(')');
  // Sorting by subtype first puts lower subtypes ahead, which matters with lAll, when subtypes
  // other than 0 are included.
  sql += QStringLiteral(" ORDER BY CATELSUBTYPE, CATELCODE");
  return ExecBrowse(sql);
}

// ---- commands --------------------------------------------------------------

qyv::Variant TdmDB::ExecProcedureByName(const qyv::Variant& StartValue, const QString& Proc, const TSqlParams& Given,
                                        std::initializer_list<TFailMessage> FailMessages) {
  QStringList inputs;
  // Reads the input parameter names of Proc in declaration order: type 0 selects inputs, and TRIM
  // strips the padding of the system table's name column. Proc is compared exactly, so callers
  // pass the upper-cased name that procName builds.
  const qyv::Variant listed = ExecCommandRead(
      qyv::Variant(),
      QStringLiteral("SELECT TRIM(RDB$PARAMETER_NAME) FROM RDB$PROCEDURE_PARAMETERS "
                     "WHERE RDB$PROCEDURE_NAME = :PROC AND RDB$PARAMETER_TYPE = 0 ORDER BY RDB$PARAMETER_NUMBER"),
      {{"PROC", Proc}}, [&inputs](qyv::fb::Query& q) {
        // The reader collects every row and returns 1. A procedure without inputs therefore still
        // yields a non-empty result.
        for (; !q.eof(); q.next()) inputs << q.field(0).toString();
        return qyv::Variant(1);
      });
  // An empty result means the lookup did not deliver the reader's 1. In that case the procedure is
  // not run and StartValue comes back unchanged.
  if (listed.isEmpty()) return StartValue;
  TSqlParams params;
  QStringList placeholders;
  // Each declared input gets a placeholder in declaration order and is bound to NULL unless Given
  // holds the same name, compared case-insensitively. Inputs the caller leaves out are passed as
  // NULL, and when Given repeats a name, the last value wins.
  for (const QString& name : inputs) {
    placeholders << QLatin1Char(':') + name;
    params << TSqlParam(name, qyv::Variant::null());
    for (const TSqlParam& g : Given)
      if (g.Name.compare(name, Qt::CaseInsensitive) == 0) params.back().Value = g.Value;
  }
  // A value the procedure does not take is still passed, so the server
  // refuses the call instead of the value being dropped.
  for (const TSqlParam& g : Given) {
    if (inputs.contains(g.Name, Qt::CaseInsensitive)) continue;
    placeholders << QLatin1Char(':') + g.Name;
    params << g;
  }
  // For example, inputs CATELCODE, CATELNAME and YEARZ with only the first two given produce
  // EXECUTE PROCEDURE X_ADD(:CATELCODE, :CATELNAME, :YEARZ), with YEARZ passed as NULL.
  const QString sql =
      QStringLiteral("EXECUTE PROCEDURE ") + Proc + QLatin1Char('(') + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
  return ExecCommand(StartValue, sql, params, FailMessages);
}

qint64 TdmDB::Catalog_Add(const QString& CatalogName, const QString& CatElCode, const QString& CatElName,
                          const QString& CatElNameShort, int CatElType, int CatElSubType, int Year) {
  // Optional values are sent only when set: an empty short name, or a negative type, subtype or
  // year, leaves that name out of given. ExecProcedureByName then passes NULL for it if the
  // procedure declares it.
  TSqlParams given{{"CATELCODE", CatElCode}, {"CATELNAME", CatElName}};
  if (!CatElNameShort.isEmpty()) given << TSqlParam("CATELNAMESHORT", CatElNameShort);
  if (CatElType >= 0) given << TSqlParam("CATELTYPE", CatElType);
  if (CatElSubType >= 0) given << TSqlParam("CATELSUBTYPE", CatElSubType);
  if (Year >= 0) given << TSqlParam("YEARZ", Year);
  // The start value is -1, and the list pairs a -1 result with the duplicate-code message.
  return ExecProcedureByName(qint64(-1), procName(CatalogName, "_ADD"), given, {{-1, kCodeExists}}).toInt64();
}

qint64 TdmDB::Catalog_Rem(const QString& CatalogName, qint64 Id) {
  // Unlike the calls built with procName, this one neither upper-cases the catalog name nor looks
  // up the procedure's parameters: it always passes ID alone.
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE ") + CatalogName + QStringLiteral("_REM(:ID)"),
                     {{"ID", Id}}, {{-1, "Невозможно удалить элемент справочника!"}})
      .toInt64();
}

qint64 TdmDB::Catalog_Mod(const QString& CatalogName, qint64 Id, const QString& CatElCode, const QString& CatElName,
                          const QString& CatElNameShort, int CatElType, int CatElSubType) {
  // Same optional-value rule as Catalog_Add, but with ID added and no year. The fail list pairs -1
  // with the duplicate-code message and -2 with the cannot-modify message.
  TSqlParams given{{"ID", Id}, {"CATELCODE", CatElCode}, {"CATELNAME", CatElName}};
  if (!CatElNameShort.isEmpty()) given << TSqlParam("CATELNAMESHORT", CatElNameShort);
  if (CatElType >= 0) given << TSqlParam("CATELTYPE", CatElType);
  if (CatElSubType >= 0) given << TSqlParam("CATELSUBTYPE", CatElSubType);
  return ExecProcedureByName(qint64(-1), procName(CatalogName, "_MOD"), given,
                             {{-1, kCodeExists}, {-2, "Невозможно изменить элемент справочника!"}})
      .toInt64();
}

QString TdmDB::Catalog_GetNameById(const QString& CatalogName, qint64 Id) {
  // Each getter in this group calls the catalog's own procedure, named with a fixed suffix, with a
  // fixed parameter list. Text getters start from an empty string, so an empty result means no
  // value came back.
  return ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE ") + procName(CatalogName, "_GETNAMEBYID") +
                                    QStringLiteral("(:ID)"),
                     {{"ID", Id}})
      .toString();
}

QString TdmDB::Catalog_GetCodeById(const QString& CatalogName, qint64 Id) {
  return ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE ") + procName(CatalogName, "_GETCODEBYID") +
                                    QStringLiteral("(:ID)"),
                     {{"ID", Id}})
      .toString();
}

QString TdmDB::Catalog_GetKBKById(const QString& CatalogName, qint64 KbkId, qint64 KosguId) {
  // Passes the two ids together to one procedure, in the order KBKID, KOSGUID.
  return ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE ") + procName(CatalogName, "_GETKBKBYID") +
                                    QStringLiteral("(:KBKID, :KOSGUID)"),
                     {{"KBKID", KbkId}, {"KOSGUID", KosguId}})
      .toString();
}

QString TdmDB::Catalog_GetNameByCode(const QString& CatalogName, const QString& CatElCode) {
  return ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE ") + procName(CatalogName, "_GETNAMEBYCODE") +
                                    QStringLiteral("(:CATELCODE)"),
                     {{"CATELCODE", CatElCode}})
      .toString();
}

QString TdmDB::Catalog_GetNameShortByCode(const QString& CatalogName, const QString& CatElCode) {
  return ExecCommand(QString(), QStringLiteral("EXECUTE PROCEDURE ") + procName(CatalogName, "_GETNAMESHORTBYCODE") +
                                    QStringLiteral("(:CATELCODE)"),
                     {{"CATELCODE", CatElCode}})
      .toString();
}

qint64 TdmDB::Catalog_GetIdByCode(const QString& CatalogName, const QString& CatElCode) {
  // Id lookups start from -1, so -1 means no id came back.
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE ") + procName(CatalogName, "_GETIDBYCODE") +
                                     QStringLiteral("(:CATELCODE)"),
                     {{"CATELCODE", CatElCode}})
      .toInt64();
}

int TdmDB::Catalog_GetTypeByCode(const QString& CatalogName, const QString& CatElCode) {
  // Type lookups start from -1 as well.
  return ExecCommand(-1, QStringLiteral("EXECUTE PROCEDURE ") + procName(CatalogName, "_GETTYPEBYCODE") +
                             QStringLiteral("(:CATELCODE)"),
                     {{"CATELCODE", CatElCode}})
      .toInt();
}

qint64 TdmDB::Catalog_GetIdByName(const QString& CatalogName, const QString& CatElName) {
  // The name is upper-cased before it is bound, so callers need not match the stored case
  // themselves.
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE ") + procName(CatalogName, "_GETIDBYNAME") +
                                     QStringLiteral("(:CATELNAME)"),
                     {{"CATELNAME", CatElName.toUpper()}})
      .toInt64();
}

// ---- lookups by SELECT -----------------------------------------------------

qint64 TdmDB::SelectFirstId(const QString& Sql, const TSqlParams& Params) {
  // Returns the first column of the first row as an integer, starting from -1. The lookups below
  // return -1 for an empty code before querying.
  return ExecCommand(qint64(-1), Sql, Params).toInt64();
}

qint64 TdmDB::Catalog_GetIdByCodeLike(const QString& CatalogName, const QString& CatElCode) {
  // An empty code would make the pattern '%' and match any row, so -1 is returned without
  // querying.
  if (CatElCode.isEmpty()) return -1;
  // A prefix match: 'ABC' becomes 'ABC%'. FIRST 1 has no ORDER BY, so whichever matching row the
  // server returns first is taken.
  return SelectFirstId(QStringLiteral("SELECT FIRST 1 ID FROM ") + CatalogName.toUpper() +
                           QStringLiteral(" WHERE CATELCODE LIKE :CATELCODE"),
                       {{"CATELCODE", CatElCode + QLatin1Char('%')}});
}

bool TdmDB::Catalog_IsEmpty(const QString& CatalogName) {
  // Cleared first so that only an error from this query counts. An older error would otherwise
  // make an empty catalog read as not empty.
  FLastError.clear();
  // Counting over a FIRST 1 subquery gives only 0 or 1 and never scans past the first row.
  const qint64 n = ExecCommand(qint64(-1), QStringLiteral("SELECT COUNT(*) FROM (SELECT FIRST 1 ID FROM ") +
                                               CatalogName.toUpper() + QStringLiteral(")"))
                       .toInt64();
  // The catalog is empty only when the count is exactly 0 and no error was recorded, so a failed
  // query never reads as empty.
  return n == 0 && FLastError.isEmpty();
}

qint64 TdmDB::Catalog_GetIdByCodeAndYear(const QString& CatalogName, const QString& CatElCode, int Year) {
  if (CatElCode.isEmpty()) return -1;
  // Code and year must both match exactly. Rows with a NULL YEARZ never match here.
  return SelectFirstId(QStringLiteral("SELECT FIRST 1 ID FROM ") + CatalogName.toUpper() +
                           QStringLiteral(" WHERE CATELCODE = :CATELCODE AND YEARZ = :YEARZ"),
                       {{"CATELCODE", CatElCode}, {"YEARZ", Year}});
}

qyv::Variant TdmDB::Catalog_GetFieldById(const QString& CatalogName, qint64 Id, const QString& FldName,
                                         bool NotConvertNulls) {
  // FldName and CatalogName go in as SQL text, and the catalog name is not upper-cased here.
  return ExecCommandRead(qyv::Variant(),
                         QStringLiteral("SELECT ") + FldName + QStringLiteral(" FROM ") + CatalogName +
                             QStringLiteral(" WHERE ID=:ID"),
                         {{"ID", Id}}, [NotConvertNulls](qyv::fb::Query& q) {
                           if (q.eof()) return qyv::Variant();
                           const qyv::Variant v = q.field(0);
                           // With NotConvertNulls, a stored null comes back as null while a
                           // missing row stays an empty Variant. Without the flag, both give an
                           // empty Variant.
                           if (v.isEmptyOrNull()) return NotConvertNulls ? qyv::Variant::null() : qyv::Variant();
                           return v;
                         });
}

qint64 TdmDB::Kbk_GetIdByCodeLike(const QString& CatElCode) {
  if (CatElCode.isEmpty()) return -1;
  QString code = CatElCode;
  // Codes of at most 17 characters get the 710 prefix unless they already start with it. For
  // example, '12345' becomes '71012345'.
  if (code.size() <= 17 && !code.startsWith(QLatin1String("710"))) code.prepend(QLatin1String("710"));
  // Codes shorter than 20 characters are matched as prefixes, so '71012345' searches for
  // '71012345%'. Codes of 20 or more characters match only themselves.
  const QString pattern = code.size() < 20 ? code + QLatin1Char('%') : code;
  return SelectFirstId(QStringLiteral("SELECT FIRST 1 ID FROM KBK WHERE CATELCODE LIKE :CATELCODE"),
                       {{"CATELCODE", pattern}});
}

QString TdmDB::Kbk_GetCodeForAccById(qint64 Id) {
  return ExecCommandRead(QString(), QStringLiteral("SELECT CATELCODE, CATELTYPE, YEARZ FROM KBK WHERE ID = :ID"),
                         {{"ID", Id}},
                         [](qyv::fb::Query& q) {
                           // No row gives an empty string.
                           if (q.eof()) return qyv::Variant(QString());
                           const QString code = q.field(0).toString();
                           // From 2016 the code carries the chapter in front.
                           const bool withChapter = gSession && gSession->GetPeriod().year() >= 2016;
                           // With the chapter, the 17 characters after the first 3 are returned;
                           // otherwise the first 17. Without a session, the first 17 are used.
                           return qyv::Variant(withChapter ? code.mid(3, 17) : code.left(17));
                         })
      .toString();
}

qint64 TdmDB::Account_GetIdByCodeAndYear(const QString& CatElCode, int Year) {
  if (CatElCode.isEmpty()) return -1;
  // The year picks the YEARZ condition: 2019 or later matches any YEARZ from 2019 on, 2018 matches
  // only 2018, and an earlier year matches rows before 2018 or with no year.
  const char* chart = Year >= 2019 ? "YEARZ >= 2019" : Year == 2018 ? "YEARZ = 2018" : "(YEARZ < 2018 OR YEARZ IS NULL)";
  return SelectFirstId(QStringLiteral("SELECT FIRST 1 ID FROM ACCOUNT WHERE CATELCODE = :CATELCODE AND ") +
                           QLatin1String(chart),
                       {{"CATELCODE", CatElCode}});
}

qint64 TdmDB::CReason_GetIdByCodeAndYear(qint64 ReportId, const QString& CatElCode, int Year) {
  if (ReportId != 86 || CatElCode.isEmpty()) return -1;  // only that report has reasons
  // Only rows with CATELTYPE 0 count, and a row with a NULL YEARZ matches any year.
  return SelectFirstId(QStringLiteral("SELECT FIRST 1 ID FROM CREASON WHERE CATELCODE = :CATELCODE "
                                      "AND CATELTYPE = 0 AND (YEARZ = :YEARZ OR YEARZ IS NULL)"),
                       {{"CATELCODE", CatElCode}, {"YEARZ", Year}});
}

QString TdmDB::GetFinById(qint64 FinId) {
  const QString code = Catalog_GetCodeById(QStringLiteral("FIN"), FinId);
  // An unknown fin id becomes '0', the same code Fin_GetAll gives its "all" row.
  return code.isEmpty() ? QStringLiteral("0") : code;
}

QString TdmDB::GetAccWithFinById(qint64 AccId, qint64 FinId, bool ZFinFirst) {
  const QString code = Catalog_GetCodeById(QStringLiteral("ACCOUNT"), AccId);
  // An unknown account gives an empty string, and the fin code is not looked up.
  if (code.isEmpty()) return QString();
  const QString fin = GetFinById(FinId);
  // For codes that are not two characters long, the fin code replaces the first character. For
  // example, account '1234' with fin '2' gives '2234', and a one-character account leaves only the
  // fin code.
  if (code.size() != 2) return fin + code.mid(1);
  // Two-character codes keep all their characters. With ZFinFirst the fin code goes in front: '20'
  // with fin '2' gives '220'.
  if (ZFinFirst) return fin + code;
  // Otherwise the fin code follows a dash ('20-2'), and with FinId 0 the account code stands
  // alone.
  return FinId == 0 ? code : code + QLatin1Char('-') + fin;
}
