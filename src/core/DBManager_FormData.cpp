// Single-cell report data: FORMDATA.
#include "core/DBManager.h"
#include "core/ReportDataShapes.h"

using qyv::Variant;
using qyv::fb::Query;

namespace {

// A cell's numeric value by its type: a text cell has none, NULL reads as 0.
Variant cellNumber(Query& q) {
  // No row reads as 0.
  if (q.eof()) return Variant(0.0);
  // VALTYPE picks the column: INT reads VALUEINT as a double, FLT reads VALUEFLT, and every other
  // type gives 0.
  switch (q.fieldByName(QStringLiteral("VALTYPE")).toInt()) {
    case INT: return Variant(static_cast<double>(q.fieldByName(QStringLiteral("VALUEINT")).toInt()));
    case FLT: return Variant(q.fieldByName(QStringLiteral("VALUEFLT")).toDouble());
    default: return Variant(0.0);
  }
}

// Header key shared by the key-based reads; keyParams binds its five parameters, with the period
// as a date.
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
  // Writes one cell value for a header and meta item. The fail list pairs -1 with the data
  // synchronization message.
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
  // The single-cell path, which FormMetaData_SynAll also uses for cells it cannot batch.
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

namespace {

// The lengths of FORMMETADATA_SYN's texts: a cell with a longer text, or one
// the database cannot store, is written alone, to fail as it always did.
constexpr int kCodeLength = 100, kNameLength = 1000, kStrLength = 4000;
// A block's cells. On the embedded engine blocks of more cells run slower
// than the cells one by one.
constexpr int kBlockCells = 64;
using RD::declaredLength;
using RD::kBlockMessage;
using RD::sentLength;
using RD::storedLength;

// Bytes of a cell in either message beyond its three texts: lengths, the
// numbers, null flags, alignment.
constexpr int kCellBytes = 3 * 2 + 4 + 4 + 8 + 6 * 2 + 8;

}  // namespace

bool TdmDB::FormMetaData_SynAll(qint64 ReportId, qint64 FormHeaderId, const QList<TFormCell>& Cells) {
  // ok turns false on any failed block or single cell, but the remaining cells are still written.
  bool ok = true;
  // Holds pointers into Cells, which outlives the call.
  QList<const TFormCell*> block;
  int code = 0, name = 0, str = 0, sent = 0;  // the block's longest texts, the client's message
  // run sends the gathered cells as one EXECUTE BLOCK, then resets the block and its running
  // sizes. On an empty block it does nothing, so it can be called before a single-cell write and
  // once more at the end.
  auto run = [&] {
    if (block.isEmpty()) return;
    // Each text column gets one declared length for the whole block: the longest text in the
    // block, within the column's limit, through declaredLength.
    const int lc = declaredLength(code, kCodeLength), ln = declaredLength(name, kNameLength),
              ls = declaredLength(str, kStrLength);
    // R and H carry the report and header ids once for all cells of the block.
    QString decl = QStringLiteral("EXECUTE BLOCK (R BIGINT = :R, H BIGINT = :H");
    QString body;
    TSqlParams params{{"R", qyv::Variant(ReportId)}, {"H", qyv::Variant(FormHeaderId)}};
    for (qsizetype i = 0; i < block.size(); ++i) {
      const TFormCell& c = *block[i];
      const QString n = QString::number(i);
      // Cell i gets six inputs with suffix i; for example, cell 0 declares C0, N0, T0, S0, I0 and
      // F0.
      decl += QStringLiteral(", C%1 VARCHAR(%2) = :C%1, N%1 VARCHAR(%3) = :N%1, T%1 SMALLINT = :T%1, S%1 VARCHAR(%4) "
                             "= :S%1, I%1 INTEGER = :I%1, F%1 DOUBLE PRECISION = :F%1")
                  .arg(n)
                  .arg(lc)
                  .arg(ln)
                  .arg(ls);
      // Each cell calls the procedure once, and a -1 result adds to FAILED, so one failing cell
      // does not stop the rest of the block.
      body += QStringLiteral("EXECUTE PROCEDURE FORMMETADATA_SYN(R, H, C%1, N%1, T%1, S%1, I%1, F%1) RETURNING_VALUES X; "
                             "IF (X = -1) THEN FAILED = FAILED + 1;\n")
                  .arg(n);
      params << TSqlParam(QStringLiteral("C") + n, qyv::Variant(c.MetaCode))
             << TSqlParam(QStringLiteral("N") + n, qyv::Variant(c.MetaName))
             << TSqlParam(QStringLiteral("T") + n, qyv::Variant(c.ValType))
             << TSqlParam(QStringLiteral("S") + n, qyv::Variant(c.ValueStr))
             << TSqlParam(QStringLiteral("I") + n, qyv::Variant(c.ValueInt))
             << TSqlParam(QStringLiteral("F") + n, qyv::Variant(c.ValueFlt));
    }
    const qint64 failed =
        ExecCommand(qint64(-1),
                    decl + QStringLiteral(")\nRETURNS (FAILED INTEGER) AS DECLARE X BIGINT; BEGIN FAILED = 0;\n") + body +
                        QStringLiteral("SUSPEND; END"),
                    params)
            .toInt64();
    // A block result of -1 only marks the call false. A positive count of failed cells also sets
    // FLastError.
    if (failed != 0) ok = false;
    if (failed > 0) FLastError = QStringLiteral("Ошибка синхронизации метаданных!");
    block.clear();
    code = name = str = sent = 0;
  };
  for (const TFormCell& c : Cells) {
    const int lc = storedLength(c.MetaCode), ln = storedLength(c.MetaName), ls = storedLength(c.ValueStr);
    // The pending block is sent before the single write, so cells reach the database in input
    // order.
    if (lc < 0 || ln < 0 || ls < 0 || lc > kCodeLength || ln > kNameLength || ls > kStrLength) {
      run();
      if (FormMetaData_Syn(ReportId, FormHeaderId, c.MetaCode, c.MetaName, c.ValType, c.ValueStr, c.ValueInt,
                           c.ValueFlt) == -1)
        ok = false;
      continue;
    }
    // This cell's share of the client's message: its three texts at their sent lengths plus
    // kCellBytes.
    const int cellSent = sentLength(lc) + sentLength(ln) + sentLength(ls) + kCellBytes;
    // The declared size uses the maxima including this cell, because adding it can widen every
    // row's declared length. A cell fits if the block would then hold at most kBlockCells cells
    // and both the declared and the sent totals stay within kBlockMessage.
    const auto fits = [&] {
      const qsizetype rows = block.size() + 1;
      const int declared = declaredLength(qMax(code, lc), kCodeLength) + declaredLength(qMax(name, ln), kNameLength) +
                           declaredLength(qMax(str, ls), kStrLength) + kCellBytes;
      return rows <= kBlockCells && rows * declared <= kBlockMessage && sent + cellSent <= kBlockMessage;
    };
    // A cell that does not fit sends the current block first and starts a new one. A cell too
    // large even alone still goes into the empty block.
    if (!fits()) run();
    block << &c;
    code = qMax(code, lc);
    name = qMax(name, ln);
    str = qMax(str, ls);
    sent += cellSent;
  }
  // Sends the last, partial block.
  run();
  return ok;
}

qint64 TdmDB::FormData_RemAll(qint64 FormHeaderId) {
  // Removes all data of one header. The fail list pairs -1 with the full-removal message.
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE FORMDATA_REMALL(:FORMHEADERID)"),
                     {{"FORMHEADERID", Variant(FormHeaderId)}}, {{-1, "Ошибка полного удаления данных формы!"}})
      .toInt64();
}

qyv::fb::DataSource* TdmDB::FormData_GetAll(qint64 OrganizationId, qint64 ReportId, double Period, qint64 FinId,
                                            int OrgType) {
  // Finds the header by its key fields through FORMHEADERS. Every matching header's cells are
  // returned.
  return ExecBrowse(QStringLiteral("SELECT D.VALUESTR, D.VALUEINT, D.VALUEFLT, M.METACODE, M.METANAME, M.VALTYPE FROM "
                                   "FORMDATA D JOIN FORMMETA M ON D.ID_FORMMETA = M.ID JOIN FORMHEADERS H ON "
                                   "D.ID_FORMHEADER = H.ID WHERE ") +
                        kKeyConds,
                    keyParams(OrganizationId, ReportId, Period, FinId, OrgType));
}

qyv::fb::DataSource* TdmDB::FormData_GetAll(qint64 HeadId) {
  // Selects by header id directly and also returns the meta id.
  return ExecBrowse(QStringLiteral("SELECT D.VALUESTR, D.VALUEINT, D.VALUEFLT, M.METACODE, M.METANAME, M.VALTYPE, M.ID "
                                   "ID_FORMMETA FROM FORMDATA D JOIN FORMMETA M ON D.ID_FORMMETA = M.ID WHERE "
                                   "D.ID_FORMHEADER = :HEADID"),
                    {{"HEADID", Variant(HeadId)}});
}

double TdmDB::FormData_GetFieldValueByCodeExt(qint64 HeadId, qint64 ReportId, const QString& MetaCode) {
  // Reads one cell by code for a header and report through cellNumber. It gives 0 when the cell is
  // missing or not numeric.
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
  // Same read, but with the header chosen by its key fields. If several rows match, cellNumber
  // reads the first.
  return ExecCommandRead(Variant(0.0),
                         QStringLiteral("SELECT M.VALTYPE, D.VALUESTR, D.VALUEINT, D.VALUEFLT FROM FORMDATA D JOIN "
                                        "FORMMETA M ON D.ID_FORMMETA = M.ID JOIN FORMHEADERS H ON D.ID_FORMHEADER = "
                                        "H.ID WHERE ") +
                             kKeyConds + QStringLiteral(" and M.METACODE = :METACODE"),
                         p, cellNumber)
      .toDouble();
}
