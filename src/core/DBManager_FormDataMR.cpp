// Multi-row report data: FORMDATAMR.
#include "core/DBManager.h"
#include "core/ReportDataShapes.h"
#include "platform/fb/Cp1251.h"
#include "platform/fb/Error.h"

#include <QHash>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>

using qyv::Variant;
using qyv::fb::Query;

namespace {

constexpr const char* kMetaMRError = "Ошибка синхронизации метаданных формы с множ строками!";

// Sets the statement's text, binds each of its parameters by name as RD::params gives them, and
// executes; the query is left open so that the caller can read its fields or rowsAffected, and
// closing it is up to the caller.
void run(Query& q, const SqlBuild::Statement& st) {
  q.setSql(st.sql);
  for (const TSqlParam& p : RD::params(st.params)) q.setParam(p.Name, p.Value);
  q.execQuery();
}

// The rest of the merging write once the lines with an equal key are counted.
qint64 mergeAfterCount(Query& q, qint64 n, const SqlBuild::Statement& key, qint64 headerId, qint64 metaId,
                       const TFieldMR& fieldMR, const TFieldAttribEnumArray& selectCols) {
  // A count of n lines sharing the key updates all of them through mergeUpdate; a count of zero
  // inserts a new line instead. The count is returned unchanged, so 0 tells the caller that the
  // line was inserted (e.g. n = 3 updates three lines and returns 3).
  const SqlBuild::Cols select = SqlBuild::colsOf(selectCols);
  if (n != 0)
    run(q, SqlBuild::mergeUpdate(select, fieldMR, key));
  else
    run(q, SqlBuild::insertLine(select, fieldMR, headerId, metaId));
  return n;
}

// The four parameters are named as kMetaMRSyn binds them.
TSqlParams metaParams(qint64 reportId, const QString& metaCode, const QString& metaName, int valType) {
  return {{"REPORTID", Variant(reportId)},
          {"METACODE", Variant(metaCode)},
          {"METANAME", Variant(metaName)},
          {"VALTYPE", Variant(valType)}};
}

// The procedure returns the cell definition's id as field 0, and -1 is taken as its failure.
const QString kMetaMRSyn = QStringLiteral("EXECUTE PROCEDURE FORMMETAMR_SYN(:REPORTID, :METACODE, :METANAME, :VALTYPE)");

// Each data column with a field name is taken from alias D, and columns with no field name are
// skipped; the header's fin id and the definition's columns follow. For data columns A and B the
// list is "SELECT D.A, D.B, H.ID_FIN, M.METACODE, M.METANAME, M.VALTYPE". Callers must append a
// FROM clause that defines D, M and H.
QString selectList(const TFieldAttribEnumArray& selectCols) {
  QString s = QStringLiteral("SELECT ");
  for (const SqlBuild::Col& c : SqlBuild::colsOf(selectCols))
    if (!c.fldName.isEmpty()) s += QStringLiteral("D.") + c.fldName + QStringLiteral(", ");
  return s + QStringLiteral("H.ID_FIN, M.METACODE, M.METANAME, M.VALTYPE");
}

}  // namespace

// Synchronises one multi-row cell definition and always inserts the line under it, without
// merging. The definition's id is returned, or -1, which maps to kMetaMRError through the error
// table.
qint64 TdmDB::FormMetaDataMR_Syn(qint64 ReportId, qint64 FormHeaderId, const QString& MetaCode,
                                 const QString& MetaName, int ValType, const TFieldMR& FieldMR,
                                 const TFieldAttribEnumArray& SelectCols) {
  return ExecCommandRead(qint64(-1), kMetaMRSyn, metaParams(ReportId, MetaCode, MetaName, ValType),
                         [&](Query& q) {
                           // Only an id other than -1 gets its line inserted, and the insert runs
                           // on the same query, after the procedure's result has been read.
                           const qint64 g = q.field(0).toInt64();
                           if (g != -1)
                             run(q, SqlBuild::insertLine(SqlBuild::colsOf(SelectCols), FieldMR, FormHeaderId, g));
                           return Variant(g);
                         },
                         {{-1, kMetaMRError}})
      .toInt64();
}

namespace {

// The lengths of the texts of FORMMETAMR_SYN and of the text columns of
// FORMDATAMR: a line with a longer text, or one the database cannot store,
// is written alone, to fail as it always did.
constexpr int kCodeLength = 100, kNameLength = 1000;
// REASON and RESLT take up to 1024 stored units and every other text column takes 255; a longer
// text sends its line down the single-line path.
int textColumnLength(const QString& column) {
  return column == QLatin1String("REASON") || column == QLatin1String("RESLT") ? 1024 : 255;
}
// Upper bound on the number of lines one EXECUTE BLOCK may carry.
constexpr int kBlockLines = 64;

// A written column of the lines as the block declares it: the SQL type of
// its type code and the bytes a value takes in the message.
QString declaredType(quint16 type, int length) {
  // Integer, double, date and id codes get fixed SQL types, and any other code falls to a VARCHAR
  // of the given length.
  switch (type) {
    case FLDTYPE_INTEGER: return QStringLiteral("INTEGER");
    case FLDTYPE_DOUBLE: return QStringLiteral("DOUBLE PRECISION");
    case FLDTYPE_DATE: return QStringLiteral("DATE");
    case FLDTYPE_ID: return QStringLiteral("BIGINT");
    default: return QStringLiteral("VARCHAR(%1)").arg(length);
  }
}
// Each value costs its data size plus 4 bytes: INTEGER or DATE gives 8, DOUBLE or ID gives 12, and
// a text gives RD::sentLength of its length plus 4.
int sentBytes(quint16 type, int length) {
  switch (type) {
    case FLDTYPE_INTEGER: case FLDTYPE_DATE: return 4 + 4;
    case FLDTYPE_DOUBLE: case FLDTYPE_ID: return 8 + 4;
    default: return RD::sentLength(length) + 4;
  }
}

}  // namespace

// Writes many lines in as few EXECUTE BLOCK statements as the limits allow, and keeps the lines in
// their given order. A line that cannot go into a block is written alone through
// FormMetaDataMR_Syn after the pending block has been flushed. Returns false if any definition or
// line failed.
bool TdmDB::FormMetaDataMR_SynAll(qint64 ReportId, qint64 FormHeaderId, const QList<TFormLine>& Lines,
                                  const TFieldAttribEnumArray& SelectCols) {
  // The written columns, as a single line's INSERT has them.
  struct Column {
    SqlBuild::Col col;
    bool text;
  };
  // NUM_GROUP and NUM_STR travel as the block's G and S inputs, and fin columns are not written,
  // so all three are left out of the value columns. Text columns are flagged for the length
  // checks.
  QList<Column> columns;
  QString insert = QStringLiteral("INSERT INTO FORMDATAMR (ID_FORMHEADER, ID_FORMMETA, NUM_GROUP, NUM_STR");
  for (const SqlBuild::Col& c : SqlBuild::colsOf(SelectCols)) {
    if (c.isNumGroup() || c.isNumStr() || c.isFin()) continue;
    columns << Column{c, c.fldType == FLDTYPE_TEXT};
    insert += QStringLiteral(", ") + c.fldName;
  }
  // The block's own names quoted in its statements, where they need a colon:
  // the statement's parameters are the only names bound.
  insert += QStringLiteral(") VALUES (:\"H\", :");

  // Cleared by any failed block or single-line write, and never set back.
  bool ok = true;
  // The block: its lines, the cell definitions they name (each asked for
  // once, in the order the lines first name it) and its longest texts.
  QList<const TFormLine*> block;
  // code and name hold the longest stored code and name in the block, and sent holds the bytes its
  // lines send so far.
  QStringList codes;
  int code = 0, name = 0, sent = 0;
  // The longest stored text per column across the block; a text column's inputs are declared with
  // this length for every line.
  std::vector<int> longest(static_cast<size_t>(columns.size()), 0);
  // Fills out with each text column's stored length, where empty and null count as 0 and non-text
  // columns stay 0. Returns false when a text cannot be stored (a negative length) or is longer
  // than its column takes.
  const auto lengthsOf = [&](const TFormLine& l, std::vector<int>& out) {
    out.assign(static_cast<size_t>(columns.size()), 0);
    for (qsizetype k = 0; k < columns.size(); ++k) {
      if (!columns[k].text) continue;
      const qyv::Variant& v = l.Line[static_cast<size_t>(columns[k].col.attr)];
      const int n = v.isEmptyOrNull() ? 0 : RD::storedLength(v.toString());
      if (n < 0 || n > textColumnLength(columns[k].col.fldName)) return false;
      out[static_cast<size_t>(k)] = n;
    }
    return true;
  };
  // Builds one EXECUTE BLOCK for the pending lines, runs it and resets the block state; with no
  // pending lines nothing runs.
  const auto run = [&] {
    if (block.isEmpty()) return;
    // The code and name inputs are declared from the block's longest code and name, within the
    // procedure's limits.
    const int lc = RD::declaredLength(code, kCodeLength), ln = RD::declaredLength(name, kNameLength);
    QString decl = QStringLiteral("EXECUTE BLOCK (R BIGINT = :R, H BIGINT = :H");
    QString vars, body;
    TSqlParams params{{"R", Variant(ReportId)}, {"H", Variant(FormHeaderId)}};
    // Maps each code to its index j, so that a line inserts under X<j>, the id that definition
    // returned.
    QHash<QString, int> codeAt;
    for (qsizetype j = 0; j < codes.size(); ++j) {
      const QString n = QString::number(j);
      // A definition's name and type come from the first line in the block that names its code.
      const TFormLine& first = **std::find_if(block.begin(), block.end(),
                                              [&](const TFormLine* l) { return l->MetaCode == codes[j]; });
      decl += QStringLiteral(", C%1 VARCHAR(%2) = :C%1, N%1 VARCHAR(%3) = :N%1, T%1 SMALLINT = :T%1").arg(n).arg(lc).arg(ln);
      vars += QStringLiteral("DECLARE X%1 BIGINT; ").arg(n);
      // The definitions' procedure calls all come before any insert in the body, so each X is set
      // before a line uses it.
      body += QStringLiteral("EXECUTE PROCEDURE FORMMETAMR_SYN(R, C%1, N%1, T%1) RETURNING_VALUES X%1;\n").arg(n);
      params << TSqlParam(QStringLiteral("C") + n, Variant(first.MetaCode))
             << TSqlParam(QStringLiteral("N") + n, Variant(first.MetaName))
             << TSqlParam(QStringLiteral("T") + n, Variant(first.ValType));
      codeAt.insert(codes[j], static_cast<int>(j));
    }
    // Each line gets G<i> and S<i> inputs plus one V<i>_<k> input per value column.
    for (qsizetype i = 0; i < block.size(); ++i) {
      const TFormLine& l = *block[i];
      const QString n = QString::number(i), x = QStringLiteral("X") + QString::number(codeAt.value(l.MetaCode));
      decl += QStringLiteral(", G%1 INTEGER = :G%1, S%1 INTEGER = :S%1").arg(n);
      params << TSqlParam(QStringLiteral("G") + n, Variant(l.Line[FLD_NUMGROUP].toInt()))
             << TSqlParam(QStringLiteral("S") + n, Variant(l.Line[FLD_NUMSTR].toInt()));
      // A definition that returned -1 counts one failure and skips this line; otherwise the line
      // is inserted with H, its X, G<i>, S<i> and its values.
      body += QStringLiteral("IF (%1 = -1) THEN FAILED = FAILED + 1; ELSE ").arg(x) + insert + QLatin1Char('"') + x +
              QStringLiteral("\", :\"G%1\", :\"S%1\"").arg(n);
      for (qsizetype k = 0; k < columns.size(); ++k) {
        const SqlBuild::Col& c = columns[k].col;
        const QString v = QStringLiteral("V%1_%2").arg(n).arg(k);
        decl += QStringLiteral(", %1 %2 = :%1")
                    .arg(v, declaredType(c.fldType, RD::declaredLength(longest[static_cast<size_t>(k)],
                                                                       textColumnLength(c.fldName))));
        body += QStringLiteral(", :\"") + v + QLatin1Char('"');
        // converted as the single line's parameter of that column is
        Variant value;
        // The value is converted as the single-line write converts it, and a value that fails
        // conversion is bound as null.
        if (!ParamValueFromVariant(c.fldName, c.fldType, l.Line[static_cast<size_t>(c.attr)], value))
          value = Variant::null();
        params << TSqlParam(v, value);
      }
      body += QStringLiteral(");\n");
    }
    // FAILED counts the lines whose definition failed; -1 is the default ExecCommand falls back
    // to.
    const qint64 failed =
        ExecCommand(qint64(-1),
                    decl + QStringLiteral(")\nRETURNS (FAILED INTEGER) AS ") + vars +
                        QStringLiteral("BEGIN FAILED = 0;\n") + body + QStringLiteral("SUSPEND; END"),
                    params)
            .toInt64();
    // Any nonzero result marks the batch as failed.
    if (failed != 0) ok = false;
    // A positive count means some definitions failed while the other lines were written, and only
    // then is the definition error message stored.
    if (failed > 0) FLastError = QString::fromUtf8(kMetaMRError);
    // A line the table refused undid the whole block: its lines again one by
    // one, each written or refused with its own message as it always was.
    if (failed == -1)
      for (const TFormLine* l : block)
        FormMetaDataMR_Syn(ReportId, FormHeaderId, l->MetaCode, l->MetaName, l->ValType, l->Line, SelectCols);
    // The block state is reset, so that the next line starts a new block.
    block.clear();
    codes.clear();
    code = name = sent = 0;
    std::fill(longest.begin(), longest.end(), 0);
  };
  // The statement text of a line and of a cell definition, at most.
  const int lineText = 120 + 70 * static_cast<int>(columns.size()), codeText = 200;
  // Filled by lengthsOf for the current line.
  std::vector<int> lengths;
  for (const TFormLine& l : Lines) {
    // Stored lengths are used here; a negative value means the text cannot be stored.
    const int lc = RD::storedLength(l.MetaCode), ln = RD::storedLength(l.MetaName);
    // A line that breaks a limit flushes the pending block first to keep the order, and is then
    // written alone.
    if (lc < 0 || ln < 0 || lc > kCodeLength || ln > kNameLength || !lengthsOf(l, lengths)) {
      run();
      if (FormMetaDataMR_Syn(ReportId, FormHeaderId, l.MetaCode, l.MetaName, l.ValType, l.Line, SelectCols) == -1)
        ok = false;
      continue;
    }
    // a line's own bytes, with those of its cell definition should it be the first to name it
    int lineSent = 2 * (4 + 4) + RD::sentLength(lc) + RD::sentLength(ln) + 3 * 4;
    // The line's bytes include each value at its own stored length.
    for (qsizetype k = 0; k < columns.size(); ++k)
      lineSent += sentBytes(columns[k].col.fldType, lengths[static_cast<size_t>(k)]);
    // Checks whether adding this line keeps the block within every limit: at most kBlockLines
    // lines; declared inputs within kBlockMessage, where every row is declared at the column's
    // longest text including this line, hence rows * declared; actual bytes sent within
    // kBlockMessage; and the estimated statement text within kBlockText.
    const auto fits = [&] {
      const qsizetype rows = block.size() + 1;
      // This line's code counts as a new definition only if the block does not hold it yet.
      const qsizetype kinds = codes.size() + (codes.contains(l.MetaCode) ? 0 : 1);
      int declared = 2 * (4 + 4);
      for (qsizetype k = 0; k < columns.size(); ++k)
        declared += sentBytes(columns[k].col.fldType,
                              RD::declaredLength(std::max(longest[static_cast<size_t>(k)], lengths[static_cast<size_t>(k)]),
                                                 textColumnLength(columns[k].col.fldName)));
      // A definition's cost is its code and name at the declared lengths plus a fixed part for its
      // type and id.
      const int perCode = RD::declaredLength(std::max(code, lc), kCodeLength) +
                          RD::declaredLength(std::max(name, ln), kNameLength) + 3 * 4 + 2;
      return rows <= kBlockLines && rows * declared + kinds * perCode <= RD::kBlockMessage &&
             sent + lineSent <= RD::kBlockMessage && rows * lineText + kinds * codeText <= RD::kBlockText;
    };
    // A line that does not fit flushes the block, so that it starts the next one.
    if (!fits()) run();
    block << &l;
    // codes stays free of duplicates and keeps first-seen order.
    if (!codes.contains(l.MetaCode)) codes << l.MetaCode;
    code = std::max(code, lc);
    name = std::max(name, ln);
    for (size_t k = 0; k < longest.size(); ++k) longest[k] = std::max(longest[k], lengths[k]);
    sent += lineSent;
  }
  // Writes the last, partly filled block.
  run();
  return ok;
}

// The lines of the sheets (header and cell definition) merged into, by their
// key, as a merge of many lines finds them: a line's key written as text
// (sheet included), its values as the statement binds them, texts without
// trailing blanks and in one case, so that lines the database finds equal
// always share it (the update checks the whole key again); with the line
// numbers of each key's lines, which the update finds them by. Sheets are
// read when first merged into, so merges that alternate between the cell
// definitions of a sheet read each of them once.
struct TdmDB::MergeLines {
  // The group-by columns the cached keys were built with.
  TFieldAttribEnumArray key;
  // The transaction generation and the value of FStatements at the last merge; a change in either
  // drops the cache.
  quint64 transaction = 0, statements = 0;
  // Sheets already read into lines.
  QSet<QPair<qint64, qint64>> sheets;         // header, cell definition
  // Key text from keyText, mapped to the distinct NUM_STR values of lines with that key.
  QHash<QString, QList<qyv::Variant>> lines;  // key: line numbers
};

namespace {

// Builds a text from the key's SQL plus each parameter value with a type tag, joined by 0x1F; int
// 5 adds "\x1Fi5". An empty result means the key cannot be looked up.
QString keyText(const SqlBuild::Statement& key) {
  QString t = key.sql;
  for (const TSqlParam& p : RD::params(key.params)) {
    const Variant& v = p.Value;
    t += QChar(0x1F);
    // The whole key is given up on, and the caller falls back to counting.
    if (v.isEmptyOrNull()) return QString();  // "= NULL" finds no line
    switch (v.kind()) {
      case Variant::Kind::Int32: case Variant::Kind::Int64: t += QLatin1Char('i') + QString::number(v.toInt64()); break;
      case Variant::Kind::Double: {
        const double d = v.toDouble();
        // A NaN value is given up on as well.
        if (d != d) return QString();
        // Negative zero is written as 0, so it matches zero; 17 significant digits keep distinct
        // doubles apart.
        t += QLatin1Char('d') + QString::number(d == 0 ? 0.0 : d, 'g', 17);
        break;
      }
      // The time of day is dropped with floor.
      case Variant::Kind::Date: t += QLatin1Char('t') + QString::number(std::floor(v.toDateNumber()), 'f', 0); break;
      default: {
        // as stored; a text the database cannot hold matches nothing stored
        QByteArray stored;
        QString bad;
        // A text that converts to CP1251 goes through the round trip, so it reads as the database
        // would store it; one that does not convert is kept as it is.
        QString text = qyv::fb::toCp1251(v.toString(), &stored, &bad) ? qyv::fb::fromCp1251(stored) : v.toString();
        qsizetype n = text.size();
        while (n > 0 && text.at(n - 1) == QLatin1Char(' ')) --n;
        // Case folding makes texts that differ only in case share one key.
        t += QLatin1Char('s') + text.left(n).toCaseFolded();
        break;
      }
    }
  }
  return t;
}

// Process-wide switch for the lookup merge, on by default and set by SetMergeByLookup.
bool gMergeByLookup = true;

// Narrows a key to one line number. A null NUM_STR needs IS NULL, since "= NULL" matches nothing.
// The plan forces the IX_FORMDATAMR_STR index.
SqlBuild::Statement onLine(SqlBuild::Statement key, const Variant& numStr) {
  if (numStr.isEmptyOrNull()) {
    key.sql += QStringLiteral(" and NUM_STR IS NULL");
  } else {
    key.sql += QStringLiteral(" and NUM_STR = :MERGE_NUMSTR");
    key.params << SqlBuild::Param{QStringLiteral("MERGE_NUMSTR"), FLDTYPE_INTEGER, numStr};
  }
  key.sql += QStringLiteral(" PLAN (FORMDATAMR INDEX (IX_FORMDATAMR_STR))");
  return key;
}

}  // namespace

// Takes effect on the next call to mergesByLookup.
void TdmDB::SetMergeByLookup(bool On) { gMergeByLookup = On; }

// Lookup applies only when the switch is on, the caller manages the transaction and the execute
// transaction is active.
bool TdmDB::mergesByLookup() const {
  return gMergeByLookup && NoStartEndTransaction && IBTransactionExecute.active();
}

// Merges one line: every line with an equal key is updated, and when none is updated a new line is
// inserted. Returns the number of updated lines, 0 after an insert, or -1 on failure.
qint64 TdmDB::FormDataMR_Syn(qint64 FormHeaderId, qint64 MetaId, const TFieldMR& FieldMR,
                             const TFieldAttribEnumArray& SelectCols, const TFieldAttribEnumArray& GroupByCols) {
  const SqlBuild::Cols keyCols = SqlBuild::colsOf(GroupByCols);
  const SqlBuild::Statement key = SqlBuild::keyCondition(keyCols, FieldMR, true, FormHeaderId, MetaId);
  const QString text = keyText(key);
  // Takes the counting path when lookup is off or the key cannot be turned into text; the cache is
  // dropped, since writes made outside it would leave it stale.
  if (!mergesByLookup() || text.isEmpty()) {
    FMergeLines.reset();
    const SqlBuild::Statement count = SqlBuild::mergeCount(key);
    return ExecCommandRead(qint64(-1), count.sql, RD::params(count.params), [&](Query& q) {
             const qint64 n = q.field(0).toInt64();
             return Variant(mergeAfterCount(q, n, key, FormHeaderId, MetaId, FieldMR, SelectCols));
           })
        .toInt64();
  }
  // In a batch the sheet's lines are read once; they stay valid while only
  // merges run in the same transaction.
  MergeLines* m = FMergeLines.get();
  // The cache is rebuilt when absent, when it was built for other key columns or another
  // transaction generation, or when FStatements has moved since the last merge stored it.
  if (!m || m->key != GroupByCols || m->transaction != IBTransactionExecute.generation() ||
      m->statements != FStatements) {
    FMergeLines = std::make_shared<MergeLines>();
    m = FMergeLines.get();
    m->key = GroupByCols;
    m->transaction = IBTransactionExecute.generation();
  }
  try {
    // A sheet is read once per cache: NUM_STR plus each named key column, with fin columns
    // skipped.
    if (!m->sheets.contains({FormHeaderId, MetaId})) {
      QString cols = QStringLiteral("NUM_STR");
      for (const SqlBuild::Col& c : keyCols)
        if (!c.isFin() && !c.fldName.isEmpty()) cols += QStringLiteral(", ") + c.fldName;
      IBSQLMain.setSql(QStringLiteral("SELECT %1 FROM FORMDATAMR WHERE ID_FORMHEADER = :H and ID_FORMMETA = :M").arg(cols));
      IBSQLMain.setParam(QStringLiteral("H"), Variant(FormHeaderId));
      IBSQLMain.setParam(QStringLiteral("M"), Variant(MetaId));
      IBSQLMain.execQuery();
      for (; !IBSQLMain.eof(); IBSQLMain.next()) {
        TFieldMR line;
        // Fields start at 1 because field 0 is NUM_STR, and they follow the order of cols.
        int f = 1;
        for (const SqlBuild::Col& c : keyCols)
          if (!c.isFin() && !c.fldName.isEmpty()) line[static_cast<size_t>(c.attr)] = IBSQLMain.field(f++);
        // Each stored line's key is built with the same keyCondition as the merged line, so equal
        // keys give equal texts.
        const QString t = keyText(SqlBuild::keyCondition(keyCols, line, true, FormHeaderId, MetaId));
        QList<Variant>& numbers = m->lines[t];
        const Variant n = IBSQLMain.field(0);
        // A line number is recorded only once per key.
        if (!numbers.contains(n)) numbers << n;
      }
      IBSQLMain.close();
      m->sheets.insert({FormHeaderId, MetaId});
    }
    const SqlBuild::Cols select = SqlBuild::colsOf(SelectCols);
    qint64 n = 0;
    // Each recorded line number gets its own update narrowed by onLine; a key with no lines
    // updates nothing.
    for (const Variant& numStr : m->lines.value(text)) {
      run(IBSQLMain, SqlBuild::mergeUpdate(select, FieldMR, onLine(key, numStr)));
      n += IBSQLMain.rowsAffected();
      IBSQLMain.close();
    }
    // With nothing updated the line is inserted, and its NUM_STR is recorded, so a later merge of
    // the same key in this batch updates it.
    if (n == 0) {
      const SqlBuild::Statement insert = SqlBuild::insertLine(select, FieldMR, FormHeaderId, MetaId);
      run(IBSQLMain, insert);
      IBSQLMain.close();
      QList<Variant>& numbers = m->lines[text];
      const Variant numStr(FieldMR[FLD_NUMSTR].toInt());  // as the line is written
      if (!numbers.contains(numStr)) numbers << numStr;
    }
    // Recording FStatements after this method's own statements keeps the cache valid for the next
    // merge.
    m->statements = FStatements;
    return n;
  } catch (const std::exception& e) {
    // A failure drops the cache and returns -1 with the failure message stored.
    FMergeLines.reset();
    FLastError = NoteFailure(e);
    return -1;
  }
}

// Synchronises the cell definition, then merges the line under the returned id. Returns -1 when
// the definition fails, otherwise the merge's result.
qint64 TdmDB::FormMetaDataMR_SynExt(qint64 ReportId, qint64 FormHeaderId, const QString& MetaCode,
                                    const QString& MetaName, int ValType, const TFieldMR& FieldMR,
                                    const TFieldAttribEnumArray& SelectCols, const TFieldAttribEnumArray& GroupByCols) {
  if (mergesByLookup()) {
    // The statement count before the procedure runs, used to check whether the cache was current.
    const quint64 before = FStatements;
    const qint64 g = ExecCommand(qint64(-1), kMetaMRSyn, metaParams(ReportId, MetaCode, MetaName, ValType),
                                 {{-1, kMetaMRError}})
                         .toInt64();
    if (g == -1) return -1;
    // the definition's procedure writes no lines: the sheet's lines read before stay valid
    if (FMergeLines && FMergeLines->statements == before) FMergeLines->statements = FStatements;
    return FormDataMR_Syn(FormHeaderId, g, FieldMR, SelectCols, GroupByCols);
  }
  // Without lookup, both the procedure and the count-then-write merge run on one query.
  return ExecCommandRead(qint64(-1), kMetaMRSyn, metaParams(ReportId, MetaCode, MetaName, ValType),
                         [&](Query& q) {
                           const qint64 g = q.field(0).toInt64();
                           if (g == -1) return Variant(qint64(-1));
                           const SqlBuild::Statement key =
                               SqlBuild::keyCondition(SqlBuild::colsOf(GroupByCols), FieldMR, true, FormHeaderId, g);
                           run(q, SqlBuild::mergeCount(key));
                           const qint64 n = q.field(0).toInt64();
                           return Variant(mergeAfterCount(q, n, key, FormHeaderId, g, FieldMR, SelectCols));
                         },
                         {{-1, kMetaMRError}})
      .toInt64();
}

// Removes the lines with the given line number; the procedure's -1 stores the removal message.
qint64 TdmDB::FormDataMR_Rem(qint64 FormHeaderId, int Num_Str) {
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE FORMDATAMR_REM(:FORMHEADERID, :NUM_STR)"),
                     {{"FORMHEADERID", Variant(FormHeaderId)}, {"NUM_STR", Variant(qint64(Num_Str))}},
                     {{-1, "Ошибка удаления метаданных формы по номеру строки!"}})
      .toInt64();
}

// Removes every multi-row line of the header; the procedure's -1 stores the message.
qint64 TdmDB::FormDataMR_RemAll(qint64 FormHeaderId) {
  return ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE FORMDATAMR_REMALL(:FORMHEADERID)"),
                     {{"FORMHEADERID", Variant(FormHeaderId)}},
                     {{-1, "Ошибка полного удаления данных формы с множ строками!"}})
      .toInt64();
}

// Lines of the header found by organization, report, period, fin and org type; the period is bound
// as a date.
qyv::fb::DataSource* TdmDB::FormDataMR_GetAll(qint64 OrganizationId, qint64 ReportId, double Period, qint64 FinId,
                                              int OrgType, const TFieldAttribEnumArray& SelectCols) {
  return ExecBrowse(selectList(SelectCols) +
                        QStringLiteral(" FROM FORMDATAMR D JOIN FORMMETA M ON D.ID_FORMMETA = M.ID JOIN FORMHEADERS H ON "
                                       "D.ID_FORMHEADER = H.ID WHERE H.ID_ORGANIZATION = :ORGANIZATIONID and H.ID_REPORT "
                                       "= :REPORTID and H.PERIOD = :PERIOD and H.ID_FIN = :FINID and H.ORGTYPE = :ORGTYPE"),
                    {{"ORGANIZATIONID", Variant(OrganizationId)},
                     {"REPORTID", Variant(ReportId)},
                     {"PERIOD", RD::date(Period)},
                     {"FINID", Variant(FinId)},
                     {"ORGTYPE", Variant(OrgType)}});
}

// Lines of one header, with each line's definition id added as ID_FORMMETA.
qyv::fb::DataSource* TdmDB::FormDataMR_GetAll(qint64 HeadId, const TFieldAttribEnumArray& SelectCols) {
  return ExecBrowse(selectList(SelectCols) +
                        QStringLiteral(", M.ID ID_FORMMETA FROM FORMDATAMR D JOIN FORMMETA M ON D.ID_FORMMETA = M.ID JOIN "
                                       "FORMHEADERS H ON D.ID_FORMHEADER = H.ID WHERE D.ID_FORMHEADER = :HEADID"),
                    {{"HEADID", Variant(HeadId)}});
}

// The procedure and the operand parameter's name are inserted into the statement text; the result
// is 0.0 when the call yields nothing.
double TdmDB::mrSum(const QString& Procedure, const QString& OperandParam, qint64 FormHeaderId, const QString& Operand,
                    int Sum_Num) {
  return ExecCommand(Variant(0.0),
                     QStringLiteral("EXECUTE PROCEDURE %1(:FORMHEADERID, :%2, :SUM_NUM)").arg(Procedure, OperandParam),
                     {{"FORMHEADERID", Variant(FormHeaderId)}, {OperandParam, Variant(Operand)}, {"SUM_NUM", Variant(Sum_Num)}})
      .toDouble();
}

// The account text is passed to its sum procedure.
double TdmDB::FormDataMR_GetSumByAcc(qint64 FormHeaderId, const QString& AccStr, int Sum_Num) {
  return mrSum(QStringLiteral("FORMDATAMR_GETSUMBYACC"), QStringLiteral("ACCSTR"), FormHeaderId, AccStr, Sum_Num);
}
double TdmDB::FormDataMR_GetSumByStr(qint64 FormHeaderId, const QString& CodeStr, int Sum_Num) {
  return mrSum(QStringLiteral("FORMDATAMR_GETSUMBYSTR"), QStringLiteral("CodeSTR"), FormHeaderId, CodeStr, Sum_Num);
}
double TdmDB::FormDataMR_GetSumByKosgu(qint64 FormHeaderId, const QString& KosguStr, int Sum_Num) {
  return mrSum(QStringLiteral("FORMDATAMR_GETSUMBYKOSGU"), QStringLiteral("KOSGUSTR"), FormHeaderId, KosguStr, Sum_Num);
}
double TdmDB::FormDataMR_GetSumByKvr(qint64 FormHeaderId, const QString& KvrStr, int Sum_Num) {
  return mrSum(QStringLiteral("FORMDATAMR_GETSUMBYKVR"), QStringLiteral("KVRSTR"), FormHeaderId, KvrStr, Sum_Num);
}
double TdmDB::FormDataMR_GetSumByGrp(qint64 FormHeaderId, const QString& NumgrpStr, int Sum_Num) {
  return mrSum(QStringLiteral("FORMDATAMR_GETSUMBYGRP"), QStringLiteral("NUMGRPSTR"), FormHeaderId, NumgrpStr, Sum_Num);
}

// Returns the number of the header's lines that meet the condition, or -1 with FLastError set.
int TdmDB::FormDataMR_GetCountByCond(qint64 HeadId, const TFieldAttribEnumArray& SelectCols, const QString& Cond) {
  // a rule's condition that may not run is never run
  if (const QString refusal = Checks_CountCondRefusal(SelectCols, Cond); !refusal.isEmpty()) {
    FLastError = refusal;
    return -1;
  }
  const SqlBuild::Statement st = SqlBuild::countByCond(SqlBuild::colsOf(SelectCols), Cond, HeadId);
  QString why;
  const int n =
      ExecConfigRead(st.sql, RD::params(st.params), [](Query& q) { return Variant(q.field(0).toInt()); }, &why).toInt();
  // A failure leaves -1 and a reason, and the message names the condition and that reason.
  if (n < 0 && !why.isEmpty())
    FLastError = QStringLiteral("сервер базы данных не выполнил условие «%1»: %2").arg(Cond, why);
  return n;
}

namespace {

// Why the server refused a rule's condition, in the program's words, with
// the server's last word on it (the token or the name it did not take).
QString conditionFailure(const std::exception& e, const QString& message) {
  // Keeps only the message's first line, before '\r'. A refused statement or a refused value gets
  // the program's own words plus the server text's last line in parentheses; any other error keeps
  // that first line alone.
  const auto* fe = dynamic_cast<const qyv::fb::Error*>(&e);
  QString words = message.section(QLatin1Char('\r'), 0, 0);
  if (fe && fe->statementRefused()) words = QStringLiteral("условие записано с ошибкой");
  else if (fe && fe->valueRefused()) words = QStringLiteral("значения строк отчета не подходят к условию");
  else return words;
  const QString last = fe->serverText().trimmed().section(QLatin1Char('\n'), -1).trimmed();
  return last.isEmpty() ? words : words + QStringLiteral(" (") + last + QLatin1Char(')');
}

}  // namespace

// Runs one SELECT and returns what Read makes of it, or -1 when there is no connection or the
// query fails. On failure the error is stored, and Refusal gets the reason when it was asked for.
Variant TdmDB::ExecConfigRead(const QString& Sql, const TSqlParams& Params,
                              const std::function<Variant(Query&)>& Read, QString* Refusal) {
  Variant result(-1);
  if (!EnsureConnected()) return result;
  // Inside a batch it reads in the batch's transaction, so that it sees the
  // batch's own lines; a single SELECT is all that may run there.
  std::unique_ptr<qyv::fb::Transaction> own;
  std::unique_ptr<Query> ownQuery;
  Query* q = &IBSQLMain;
  // Marks the query select-only for the duration of the read and clears the mark on every exit,
  // thrown ones included.
  struct SelectOnly {
    Query& q;
    explicit SelectOnly(Query& query) : q(query) { q.setSelectOnly(true); }
    ~SelectOnly() { q.setSelectOnly(false); }
  };
  try {
    // Outside a batch, the read runs on its own transaction and query.
    if (!NoStartEndTransaction) {
      own = std::make_unique<qyv::fb::Transaction>(QString(), &IBDatabaseMain, true);
      ownQuery = std::make_unique<Query>(QString(), &IBDatabaseMain, own.get());
      q = ownQuery.get();
      own->start();
    }
    const SelectOnly guard(*q);
    q->setSql(Sql);
    for (const TSqlParam& p : Params) q->setParam(p.Name, p.Value);
    q->execQuery();
    const Variant read = Read(*q);
    q->close();
    // The own transaction is committed only after Read and close have succeeded.
    if (own) own->commit();
    // The result is replaced only after every step has succeeded, so a failure returns -1.
    result = read;
  } catch (const std::exception& e) {
    FLastError = NoteFailure(e);
    if (Refusal) *Refusal = conditionFailure(e, FLastError);
  }
  return result;
}
