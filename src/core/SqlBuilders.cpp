/*
 * Builds SQL text with named parameters for report form data. It covers inserting and merging
 * multi-row lines in FORMDATAMR, counting lines that match a condition, and the consolidation
 * queries that sum or list values over a set of institutions for one report, period, kind and
 * type. Each builder returns a Statement whose params supply the placeholders its sql names. The
 * scope helpers headerSet, scopeConds and scopeParams must agree on which placeholders appear:
 * MASK is bound only where the mask form of the header set is used. Column descriptions come from
 * colOf, which reads the field attribute table.
 */
#include "core/SqlBuilders.h"

#include "core/OrgCodes.h"

#include <QStringList>

#include <algorithm>

namespace SqlBuild {

namespace {

// A negative or out-of-range attribute gives an empty Variant, so a missing attribute binds as no
// value instead of indexing past the array.
qyv::Variant valueAt(Values v, int attr) {
  if (attr < 0 || attr >= static_cast<int>(v.size())) return qyv::Variant();
  return v[static_cast<size_t>(attr)];
}

// A catalog id naming no element: 0, -1, or no value at all.
bool isNoElement(const qyv::Variant& v) {
  if (v.isEmptyOrNull()) return true;
  // Non-numeric values such as text always count as an element; only the numbers 0 and -1 are
  // treated as none.
  if (!v.isNumeric()) return false;
  const double d = v.toDouble();
  return d == 0.0 || d == -1.0;
}

// The column a statement names for an entry: the header's kind for FLD_FIN.
QString colOrFin(const Col& c, const QString& finName) {
  return c.isFin() ? finName : c.fldName;
}

bool inCols(const Cols& cols, const Col& c) { return containsAttr(cols, c.attr); }

// Gives one summed pivot column per entry of cols, named SUM1, SUM2 and so on by position. A
// positive number reads VALUEFLT and a negative one reads VALUEINT of the column with its absolute
// value. For example, {3, -5} gives "WHEN 3 THEN D.VALUEFLT … SUM1" and "WHEN 5 THEN D.VALUEINT …
// SUM2".
QString pivotItems(const QList<int>& cols) {
  QStringList items;
  for (int i = 0; i < cols.size(); ++i) {
    const int n = cols[i];
    items << QStringLiteral("SUM(CASE M.NUM_COL WHEN %1 THEN D.%2 ELSE 0 END) SUM%3")
                 .arg(n > 0 ? n : -n)
                 .arg(n > 0 ? QStringLiteral("VALUEFLT") : QStringLiteral("VALUEINT"))
                 .arg(i + 1);
  }
  return items.join(QStringLiteral(", "));
}

// An ORGTYPE of 0 lifts the type filter; any other value keeps only headers of that type.
const QString kTypeCond = QStringLiteral("(:ORGTYPE = 0 or H.ORGTYPE = :ORGTYPE)");
// The cast keeps a large id from overflowing the INTEGER the server gives "? = 0".
const QString kFinCond = QStringLiteral("(CAST(:FINID AS BIGINT) = 0 or H.ID_FIN = :FINID)");

// The mask form applies whenever a mask is given. It also applies when the statement does not
// allow the institution's own headers, even if the mask is empty.
bool usesMask(const HeaderScope& s, bool allowOwn) { return !s.mask.isEmpty() || !allowOwn; }

// The headers of the institution set, the condition on H. An empty mask,
// where the statement allows it: the institution's own. Otherwise every
// institution whose code matches the mask, the consolidating one left out,
// each counted once by its nearest stored report on the way down: a header
// stands back when a body between (matched by the mask, not the
// consolidating one, with the header's institution below it) holds a
// consolidated header of the same report, period, kind and type, which
// already carries its figures.
QString headerSet(const HeaderScope& s, bool allowOwn) {
  // The own-institution form names only :ORGANIZATIONID. Callers therefore pass usesMask as
  // withMask, so MASK is bound exactly when the text names it.
  if (!usesMask(s, allowOwn))
    return QStringLiteral("H.ID_ORGANIZATION IN (SELECT ID FROM ORGANIZATIONS WHERE ID = :ORGANIZATIONID) ");
  // The final LIKE compares the header institution's code with the pattern OrganizationMaskSql
  // builds from the intermediate body's code. This is how "below it" is decided.
  return QStringLiteral(
             "H.ID_ORGANIZATION IN (SELECT ID FROM ORGANIZATIONS WHERE ORGCODE like :MASK and ID <> :ORGANIZATIONID) "
             "and NOT EXISTS (SELECT 1 FROM FORMHEADERS TH JOIN ORGANIZATIONS TA ON TA.ID = TH.ID_ORGANIZATION "
             "WHERE TH.ID_REPORT = H.ID_REPORT and TH.PERIOD = H.PERIOD and TH.ISTOTAL = 1 and TH.ID_FIN = H.ID_FIN "
             "and TH.ORGTYPE = H.ORGTYPE and TA.ID <> H.ID_ORGANIZATION and TA.ID <> :ORGANIZATIONID and "
             "TA.ORGCODE like :MASK and (SELECT TS.ORGCODE FROM ORGANIZATIONS TS WHERE TS.ID = H.ID_ORGANIZATION) "
             "like ") +
         OrganizationMaskSql(QStringLiteral("TA.ORGCODE")) + QStringLiteral(") ");
}

// ORGTYPE and FINID are added only with withKindType, matching the statements that include
// kTypeCond and kFinCond; the table builders name neither.
QList<Param> scopeParams(const HeaderScope& s, bool withMask, bool withKindType) {
  QList<Param> p;
  if (withKindType) p << Param{QStringLiteral("ORGTYPE"), 3, qyv::Variant(s.orgType)};
  p << Param{QStringLiteral("ORGANIZATIONID"), 20, qyv::Variant(s.organizationId)};
  if (withMask) p << Param{QStringLiteral("MASK"), 256, qyv::Variant(s.mask)};
  p << Param{QStringLiteral("REPORTID"), 20, qyv::Variant(s.reportId)}
    << Param{QStringLiteral("PERIOD"), 7, qyv::Variant::fromDateNumber(s.period)};
  if (withKindType) p << Param{QStringLiteral("FINID"), 20, qyv::Variant(s.finId)};
  return p;
}

// Type, institution set, report, period and kind, as the consolidation sums use them.
QString scopeConds(const HeaderScope& s, bool allowOwn) {
  // headerSet's text ends with a space, so the following "and" joins it directly.
  return QStringLiteral("WHERE ") + kTypeCond + QStringLiteral(" and ") + headerSet(s, allowOwn) +
         QStringLiteral("and H.ID_REPORT = :REPORTID and H.PERIOD = :PERIOD and ") + kFinCond;
}

QString breakdownOrder(bool sortByLic) {
  // sortByLic orders the breakdown by ORGSCH instead of ORGCODE, then by type in either case.
  return sortByLic ? QStringLiteral(" ORDER BY O.ORGSCH, H.ORGTYPE") : QStringLiteral(" ORDER BY O.ORGCODE, H.ORGTYPE");
}

// '_' and '$' count as identifier characters, so names containing them are not split.
bool isIdentChar(QChar ch) { return ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('$'); }

// Positions where name stands as a whole identifier in text.
QList<int> wholeWordPositions(const QString& text, const QString& name) {
  QList<int> out;
  int from = 0;
  while (true) {
    const int i = text.indexOf(name, from, Qt::CaseSensitive);
    if (i < 0) break;
    const int end = i + name.size();
    // A match counts only when neither neighbour is an identifier character. For FOO in
    // "A.FOO+FOO1", position 2 qualifies, but 6 does not because '1' follows it.
    const bool before = i > 0 && isIdentChar(text[i - 1]);
    const bool after = end < text.size() && isIdentChar(text[end]);
    if (!before && !after) out << i;
    // Resuming at i + 1 rather than at end also finds overlapping occurrences.
    from = i + 1;
  }
  return out;
}

}  // namespace

Col colOf(TFieldAttribEnum a) {
  Col c;
  c.attr = a;
  // An invalid attribute yields a Col with only attr set. Its empty fldName makes the builders
  // that test for one skip it.
  if (!IsValidAttrib(a)) return c;
  const TFieldMRDesc& d = FieldAttribDescs[a];
  c.attrName = FieldAttribName(a);
  c.fldName = d.FldName;
  c.fldType = d.FldType;
  c.totalOp = d.TotalOp;
  c.sprav = d.Sprav;
  return c;
}

Cols colsOf(const TFieldAttribEnumArray& attrs) {
  Cols out;
  for (TFieldAttribEnum a : attrs)
    if (IsValidAttrib(a)) out << colOf(a);
  return out;
}

bool containsAttr(const Cols& cols, int attr) {
  return std::any_of(cols.begin(), cols.end(), [attr](const Col& c) { return c.attr == attr; });
}

QString quoted(const QString& text) {
  QString t = text;
  // Each single quote is doubled before wrapping, so a'b becomes 'a''b'.
  t.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString orgTypeStrCase(const QString& column) {
  // The CASE has no ELSE, so a type outside 0 to 3 gives NULL as ORGTYPESTR.
  return QStringLiteral("CASE %1 WHEN 0 THEN '-' WHEN 1 THEN 'Казенное' WHEN 2 THEN 'Бюджетное' "
                        "WHEN 3 THEN 'Автономное' END ORGTYPESTR")
      .arg(column);
}

// ---------------------------------------------------------------------------

Statement insertLine(const Cols& selectCols, Values fieldMR, qint64 headerId, qint64 metaId) {
  Statement st;
  QStringList names;
  QList<Param> colParams;
  // NUM_GROUP, NUM_STR and the kind are kept out of the per-column list. The first two are always
  // bound below as integers, and the kind lives in the header, not the line.
  for (const Col& c : selectCols) {
    if (c.isNumGroup() || c.isNumStr() || c.isFin()) continue;
    names << c.fldName;
    // Each remaining column binds under its own field name and field type; an attribute missing
    // from fieldMR binds an empty value.
    colParams << Param{c.fldName, c.fldType, valueAt(fieldMR, c.attr)};
  }
  QString cols = QStringLiteral("ID_FORMHEADER, ID_FORMMETA, NUM_GROUP, NUM_STR");
  QString vals = QStringLiteral(":FORMHEADERID, :FORMMETAID, :NUM_GROUP, :NUM_STR");
  for (const QString& n : names) {
    cols += QStringLiteral(", ") + n;
    vals += QStringLiteral(", :") + n;
  }
  st.sql = QStringLiteral("INSERT INTO FORMDATAMR (") + cols + QStringLiteral(") VALUES (") + vals + QLatin1Char(')');

  st.params << Param{QStringLiteral("FORMHEADERID"), 20, qyv::Variant(headerId)}
            << Param{QStringLiteral("FORMMETAID"), 20, qyv::Variant(metaId)}
            << Param{QStringLiteral("NUM_GROUP"), 3, qyv::Variant(valueAt(fieldMR, kAttrNumGroup).toInt())}
            << Param{QStringLiteral("NUM_STR"), 3, qyv::Variant(valueAt(fieldMR, kAttrNumStr).toInt())};
  st.params << colParams;
  return st;
}

Statement keyCondition(const Cols& groupByCols, Values fieldMR, bool withHeaderTerms, qint64 headerId,
                       qint64 metaId) {
  Statement st;
  // Without header terms the text starts with " and ", ready to append after another condition, as
  // totalDataMRByMetaCode does.
  if (withHeaderTerms) {
    st.sql = QStringLiteral("WHERE ID_FORMHEADER = :FORMHEADERID and ID_FORMMETA = :FORMMETAID");
    st.params << Param{QStringLiteral("FORMHEADERID"), 20, qyv::Variant(headerId)}
              << Param{QStringLiteral("FORMMETAID"), 20, qyv::Variant(metaId)};
  }
  for (const Col& k : groupByCols) {
    // The kind is skipped because it belongs to the header, and so are columns without a field.
    if (k.isFin() || k.fldName.isEmpty()) continue;
    const qyv::Variant v = valueAt(fieldMR, k.attr);
    // A null value becomes IS NULL and binds nothing, so such lines match stored NULLs. The same
    // applies to a catalog id column (name containing "ID_") holding 0 or -1.
    if (v.isNull() || (k.fldName.contains(QLatin1String("ID_")) && isNoElement(v))) {
      st.sql += QStringLiteral(" and ") + k.fldName + QStringLiteral(" IS NULL");
    } else {
      st.sql += QStringLiteral(" and ") + k.fldName + QStringLiteral(" = :") + k.fldName;
      st.params << Param{k.fldName, k.fldType, v};
    }
  }
  return st;
}

Statement mergeCount(const Statement& key) {
  // The key is reused as is, so it must have been built with header terms for its text to open
  // with WHERE.
  return Statement{QStringLiteral("SELECT COUNT(*) FROM FORMDATAMR ") + key.sql, key.params};
}

Statement mergeUpdate(const Cols& selectCols, Values fieldMR, const Statement& key) {
  Statement st;
  QStringList items;
  for (const Col& s : selectCols) {
    // Only sum-totalled columns with a field are changed; key columns and all others keep their
    // stored values.
    if (s.totalOp != TotSum || s.fldName.isEmpty()) continue;
    // A sum stored as NULL takes the amount, an amount without a value adds
    // nothing: neither swallows the other. The cast keeps the amount a double
    // (COALESCE would take the type of its 0).
    items << QStringLiteral("%1 = COALESCE(%1, 0) + COALESCE(CAST(:%1 AS DOUBLE PRECISION), 0)").arg(s.fldName);
    st.params << Param{s.fldName, s.fldType, valueAt(fieldMR, s.attr)};
  }
  st.sql = QStringLiteral("UPDATE FORMDATAMR SET ") + items.join(QStringLiteral(", ")) + QLatin1Char(' ') + key.sql;
  // Key parameters follow the SET parameters; the key text must start with WHERE, as in
  // mergeCount.
  st.params << key.params;
  return st;
}

Statement countByCond(const Cols& selectCols, const QString& cond, qint64 headId) {
  QString sql = QStringLiteral("SELECT COUNT(*) FROM FORMDATAMR D JOIN FORMHEADERS H ON D.ID_FORMHEADER = H.ID ");
  // Longest names first, so no name is taken for a shorter one it begins with.
  Cols named;
  for (const Col& a : selectCols)
    if (!a.fldName.isEmpty()) named << a;
  // stable_sort keeps the given order among names of equal length.
  std::stable_sort(named.begin(), named.end(),
                   [](const Col& x, const Col& y) { return x.attrName.size() > y.attrName.size(); });
  QString c = cond;
  QStringList joins;
  for (const Col& a : named) {
    const QList<int> at = wholeWordPositions(c, a.attrName);
    if (at.isEmpty()) continue;
    // A column with a catalog is joined under its attribute name as alias, so the condition reads
    // that catalog's columns through it. The name itself stays in the text.
    if (!a.sprav.isEmpty()) {
      const QString j = QStringLiteral("JOIN %1 %2 ON D.%3 = %2.ID ").arg(a.sprav, a.attrName, a.fldName);
      // Each distinct join is added once, even when several positions or columns produce it.
      if (!joins.contains(j)) joins << j;
    } else {
      const QString repl = QStringLiteral("D.") + a.fldName;
      // Replacing from the last position backwards keeps the earlier positions valid, since each
      // replacement changes the text length after it.
      for (int k = at.size() - 1; k >= 0; --k) c.replace(at[k], a.attrName.size(), repl);
    }
  }
  sql += joins.join(QString());
  // in parentheses, so that an OR of the condition stays within the header's lines
  sql += QStringLiteral("WHERE D.ID_FORMHEADER = :HEADID and (") + c + QLatin1Char(')');
  return Statement{sql, {Param{QStringLiteral("HEADID"), 20, qyv::Variant(headId)}}};
}

// ---------------------------------------------------------------------------

Statement totalDataAll(const HeaderScope& s) {
  // Text values are not summed: every row carries the constant '0' as VALUESTR. MIN(ID_FORMMETA)
  // gives one cell id for cells that share code, name and type.
  Statement st;
  // Summed by cell id first: grouping every stored value by the cell's texts
  // sorts the wide keys of all of them, which is most of the time on a
  // large tree; the second grouping by the texts gives the same rows.
  st.sql = QStringLiteral(
               "SELECT '0' VALUESTR, SUM(T.VALUEINT) VALUEINT, SUM(T.VALUEFLT) VALUEFLT, M.METACODE, M.METANAME, "
               "M.VALTYPE, MIN(T.ID_FORMMETA) ID_FORMMETA FROM (SELECT D.ID_FORMMETA, SUM(D.VALUEINT) VALUEINT, "
               "SUM(D.VALUEFLT) VALUEFLT FROM FORMDATA D JOIN FORMHEADERS H ON D.ID_FORMHEADER = H.ID ") +
           scopeConds(s, true) +
           QStringLiteral(" GROUP BY D.ID_FORMMETA) T JOIN FORMMETA M ON T.ID_FORMMETA = M.ID "
                          "GROUP BY M.METACODE, M.METANAME, M.VALTYPE");
  // This statement allows the institution's own headers, so MASK is bound only when a mask is
  // given.
  st.params = scopeParams(s, usesMask(s, true), true);
  return st;
}

Statement totalSources(const HeaderScope& s) {
  // The result is one row. ORGS counts the institutions matched by the mask, the consolidating one
  // excluded, that are covered. TOTALS and ENTERED count the consolidated and entered headers in
  // scope; a NULL ISTOTAL counts as entered. The scope text appears twice and shares its named
  // parameters.
  Statement st;
  // An institution is covered by an entered report of its own among the
  // sources, or by a consolidated one of a body above it.
  st.sql = QStringLiteral("SELECT (SELECT COUNT(*) FROM ORGANIZATIONS C WHERE C.ORGCODE like :MASK and C.ID <> "
                          ":ORGANIZATIONID and EXISTS (SELECT 1 FROM FORMHEADERS H JOIN ORGANIZATIONS HO ON HO.ID = "
                          "H.ID_ORGANIZATION ") +
           scopeConds(s, false) +
           QStringLiteral(" and ((H.ISTOTAL IS DISTINCT FROM 1 and H.ID_ORGANIZATION = C.ID) or (H.ISTOTAL = 1 and "
                          "H.ID_ORGANIZATION <> C.ID and C.ORGCODE like ") +
           OrganizationMaskSql(QStringLiteral("HO.ORGCODE")) +
           QStringLiteral("))) ) ORGS, COUNT(CASE WHEN H.ISTOTAL = 1 THEN 1 END) TOTALS, COUNT(CASE WHEN H.ISTOTAL IS "
                          "DISTINCT FROM 1 THEN 1 END) ENTERED FROM FORMHEADERS H ") +
           scopeConds(s, false);
  st.params = scopeParams(s, true, true);
  return st;
}

Statement totalDataMetaId(qint64 reportId, const QString& metaCode) {
  return Statement{QStringLiteral("SELECT ID FROM FORMMETA WHERE ID_REPORT = :REPORTID and METACODE = :METACODE"),
                   {Param{QStringLiteral("REPORTID"), 20, qyv::Variant(reportId)},
                    Param{QStringLiteral("METACODE"), 256, qyv::Variant(metaCode)}}};
}

Statement totalDataByMetaCode(const HeaderScope& s, qint64 metaId, int valType, bool sortByLic) {
  QString col, cond;
  // valType 0 reads text, 1 reads integers, and any other value reads floats. The condition drops
  // empty texts and null or zero numbers, so only institutions holding a value for the cell are
  // listed.
  if (valType == 0) {
    col = QStringLiteral("D.VALUESTR");
    cond = QStringLiteral("D.VALUESTR IS NOT NULL and  D.VALUESTR <> '' ");
  } else if (valType == 1) {
    col = QStringLiteral("D.VALUEINT");
    cond = QStringLiteral("D.VALUEINT IS NOT NULL and  D.VALUEINT <> 0 ");
  } else {
    col = QStringLiteral("D.VALUEFLT");
    cond = QStringLiteral("D.VALUEFLT IS NOT NULL and  D.VALUEFLT <> 0 ");
  }
  Statement st;
  // breakdownOrder begins with a space, so it follows the trimmed condition directly.
  st.sql = QStringLiteral("SELECT H.ID_FIN, H.ORGTYPE, O.ORGCODE, O.ORGSCH, O.ORGNAME, ") + col +
           QStringLiteral(" VALUE1, ") + orgTypeStrCase(QStringLiteral("H.ORGTYPE")) +
           QStringLiteral(" FROM FORMDATA D JOIN FORMHEADERS H ON D.ID_FORMHEADER = H.ID "
                          "JOIN ORGANIZATIONS O ON H.ID_ORGANIZATION = O.ID ") +
           scopeConds(s, false) + QStringLiteral(" and D.ID_FORMMETA = :FORMMETAID and ") + cond.trimmed() +
           breakdownOrder(sortByLic);
  st.params = scopeParams(s, true, true);
  st.params << Param{QStringLiteral("FORMMETAID"), 20, qyv::Variant(metaId)};
  return st;
}

Statement totalDataMRAll(const HeaderScope& s, const Cols& selectCols, const Cols& groupByCols) {
  QStringList outer, inner, group;
  for (const Col& c : selectCols) {
    // The kind has no field but is kept, read from H.ID_FIN; any other column without a field is
    // skipped.
    if (!c.isFin() && c.fldName.isEmpty()) continue;
    const QString name = colOrFin(c, QStringLiteral("ID_FIN"));
    // A grouping column is output as is. Others are summed, take the minimum, or become a constant
    // '' (field type 256) or 0 under the same name, so every selected column keeps its place.
    if (inCols(groupByCols, c)) {
      outer << name;
    } else if (c.totalOp == TotSum) {
      outer << QStringLiteral("SUM(%1) %1").arg(name);
    } else if (c.totalOp == TotMin) {
      outer << QStringLiteral("MIN(%1) %1").arg(name);
    } else {
      outer << (c.fldType == 256 ? QStringLiteral("'' ") : QStringLiteral("0 ")) + name;
    }
    // The inner select reads raw line values, with the kind taken from the header. The outer
    // grouping can then treat ID_FIN as a plain column.
    inner << (c.isFin() ? QStringLiteral("H.ID_FIN") : QStringLiteral("D.") + c.fldName);
  }
  for (const Col& g : groupByCols) {
    if (!g.isFin() && g.fldName.isEmpty()) continue;
    group << colOrFin(g, QStringLiteral("ID_FIN"));
  }
  const QString sep = QStringLiteral(", ");
  // The same list groups and orders the rows, so the rows arrive in key order.
  const QString groupList = group.join(sep);
  Statement st;
  st.sql = QStringLiteral("SELECT MIN(ID_FORMMETA) ID_FORMMETA, ") + outer.join(sep) +
           QStringLiteral(" FROM (SELECT D.ID_FORMMETA, ") + inner.join(sep) +
           QStringLiteral(" FROM FORMDATAMR D JOIN FORMHEADERS H ON D.ID_FORMHEADER = H.ID ") + scopeConds(s, true) +
           QStringLiteral(") GROUP BY ") + groupList + QStringLiteral(" ORDER BY ") + groupList;
  st.params = scopeParams(s, usesMask(s, true), true);
  return st;
}

Statement totalDataMRByMetaCode(const HeaderScope& s, const Col& attrCol, const QString& fieldCode, int valType,
                                const QString& catalogCode, const Cols& groupByCols, Values fieldMR,
                                bool sortByLic) {
  const QString c = attrCol.fldName;
  QString cc = c;
  // A column without a field uses the field code itself, in parentheses, as the SQL expression.
  // Codes containing "UF" or "AF" are excluded and leave cc empty.
  if (c.isEmpty() && !fieldCode.contains(QLatin1String("UF")) && !fieldCode.contains(QLatin1String("AF")))
    cc = QLatin1Char('(') + fieldCode + QLatin1Char(')');
  QString v, cond;
  if (valType == 1 || valType == 2) {
    // With cc empty, VALUE1 is the constant 0 for numbers or '' for text.
    v = cc.isEmpty() ? QStringLiteral("0") : cc;
    cond = QStringLiteral("COALESCE(") + v + QStringLiteral(", 0) <> 0 ");
  } else {
    if (cc.isEmpty())
      v = QStringLiteral("''");
    else if (cc.contains(QLatin1String("ID_")))
      v = quoted(catalogCode);
    else
      v = cc;
    cond = QStringLiteral("COALESCE(") + v + QStringLiteral(", '') <> '' ");
  }
  // The key is built without header terms, so its text starts with " and ". Appended after the
  // condition, it restricts the rows to lines whose key values match fieldMR.
  const Statement key = keyCondition(groupByCols, fieldMR, false);
  Statement st;
  st.sql = QStringLiteral("SELECT H.ID_FIN, H.ORGTYPE, O.ORGCODE, O.ORGSCH, O.ORGNAME, ") + v +
           QStringLiteral(" VALUE1, ") + orgTypeStrCase(QStringLiteral("H.ORGTYPE")) +
           QStringLiteral(" FROM FORMDATAMR D JOIN FORMHEADERS H ON D.ID_FORMHEADER = H.ID "
                          "JOIN ORGANIZATIONS O ON H.ID_ORGANIZATION = O.ID ") +
           scopeConds(s, false) + QStringLiteral(" and ") + cond.trimmed() + key.sql + breakdownOrder(sortByLic);
  st.params = scopeParams(s, true, true);
  st.params << key.params;
  return st;
}

Statement tableDataMRAll(const HeaderScope& s, const Cols& selectCols, const Cols& groupByCols) {
  // Institution, kind and type always lead both the output and the grouping, so each institution's
  // lines stay apart. No filter by type or kind applies here.
  QStringList outer{QStringLiteral("ID_ORGANIZATION"), QStringLiteral("ID_FIN"), QStringLiteral("ORGTYPE")};
  QStringList inner{QStringLiteral("H.ID_ORGANIZATION"), QStringLiteral("H.ID_FIN"), QStringLiteral("H.ORGTYPE")};
  QStringList group{QStringLiteral("ID_ORGANIZATION"), QStringLiteral("ID_FIN"), QStringLiteral("ORGTYPE")};
  for (const Col& c : selectCols) {
    if (c.fldName.isEmpty()) continue;  // the kind is already in the list
    const QString& n = c.fldName;
    if (inCols(groupByCols, c))
      outer << n;
    else if (c.totalOp == TotSum)
      outer << QStringLiteral("SUM(%1) %1").arg(n);
    else if (c.totalOp == TotMin)
      outer << QStringLiteral("MIN(%1) %1").arg(n);
    else if (c.fldType == 256)
      outer << QStringLiteral("'' ") + n;
    else if (c.fldType == 7)
      outer << QStringLiteral("NULL ") + n;
    else
      outer << QStringLiteral("0 ") + n;
    inner << QStringLiteral("D.") + n;
  }
  for (const Col& g : groupByCols)
    if (!g.isFin() && !g.fldName.isEmpty()) group << g.fldName;
  const QString sep = QStringLiteral(", ");
  Statement st;
  st.sql = QStringLiteral("SELECT ") + outer.join(sep) + QStringLiteral(" FROM (SELECT ") + inner.join(sep) +
           QStringLiteral(" FROM FORMDATAMR D JOIN FORMHEADERS H ON D.ID_FORMHEADER = H.ID "
                          "WHERE ") +
           headerSet(s, false) +
           QStringLiteral("and H.ID_REPORT = :REPORTID and H.PERIOD = :PERIOD) GROUP BY ") + group.join(sep) +
           QStringLiteral(" ORDER BY NUM_STR, ID_ORGANIZATION, ID_FIN, ORGTYPE");
  // withKindType is false because this text names no ORGTYPE or FINID. The mask is always bound,
  // since allowOwn is false.
  st.params = scopeParams(s, true, false);
  return st;
}

namespace {
// Cells are read through TEMPFORMMETA, which supplies each cell's NUM_STR and NUM_COL for the
// pivot.
const QString kPivotJoins = QStringLiteral(
    " FROM FORMDATA D JOIN TEMPFORMMETA M ON D.ID_FORMMETA = M.ID JOIN FORMHEADERS H ON D.ID_FORMHEADER = H.ID "
    "JOIN ORGANIZATIONS O ON H.ID_ORGANIZATION = O.ID ");
}

Statement tableDataAll(const HeaderScope& s, const QList<int>& cols) {
  Statement st;
  // Produces one row per institution, kind, type and line number, with a SUM column for each entry
  // of cols; GROUP BY and ORDER BY use column positions.
  st.sql = QStringLiteral("SELECT H.ID_ORGANIZATION, H.ID_FIN, H.ORGTYPE, M.NUM_STR, ") + pivotItems(cols) +
           kPivotJoins + QStringLiteral("WHERE ") + headerSet(s, false) +
           QStringLiteral("and H.ID_REPORT = :REPORTID and H.PERIOD = :PERIOD GROUP BY 1,2,3,4 ORDER BY 4,1,2,3");
  st.params = scopeParams(s, true, false);
  return st;
}

Statement totalDataTableAll(const HeaderScope& s, const QList<int>& cols) {
  Statement st;
  // Sums the same pivot over the whole institution set for each line number, without separating
  // institutions.
  st.sql = QStringLiteral("SELECT M.NUM_STR, ") + pivotItems(cols) + kPivotJoins + scopeConds(s, true) +
           QStringLiteral(" GROUP BY 1 ORDER BY 1");
  st.params = scopeParams(s, usesMask(s, true), true);
  return st;
}

// ---------------------------------------------------------------------------

QString setRekvSql(const QStringList& columns, bool byOrgAndPeriod) {
  // Each column binds under its own name. The rows updated are the header with :HEADID, or every
  // header of one institution and period when byOrgAndPeriod is set.
  QStringList items;
  for (const QString& c : columns) items << c + QStringLiteral(" = :") + c;
  return QStringLiteral("UPDATE FORMHEADERS SET ") + items.join(QStringLiteral(", ")) + QLatin1Char(' ') +
         (byOrgAndPeriod ? QStringLiteral("WHERE ID_ORGANIZATION = :ORGID and PERIOD = :PERIOD")
                         : QStringLiteral("WHERE ID = :HEADID"));
}

QString headersByOrgSql(const QList<qint64>& reportIds, const QString& where) {
  // No report ids gives an empty text instead of an empty IN list.
  if (reportIds.isEmpty()) return QString();
  QStringList ids;
  // The ids are written into the text as numbers, and the where text is appended as given after
  // "and"; rows come newest period first.
  for (qint64 id : reportIds) ids << QString::number(id);
  return QStringLiteral("SELECT H.ID HEADID, H.ID_FIN FINID, H.ORGTYPE, F.CATELCODE FINCODE, H.PERIOD, "
                        "H.DATECREATE, H.ID_REPORT REPORTID, ") +
         orgTypeStrCase(QStringLiteral("H.ORGTYPE")) +
         QStringLiteral(" FROM FORMHEADERS H JOIN FIN F ON F.ID = H.ID_FIN WHERE H.ID_ORGANIZATION = :ORGANIZATIONID "
                        "and H.ID_REPORT IN (") +
         ids.join(QLatin1Char(',')) + QStringLiteral(") and ") + where +
         QStringLiteral(" ORDER BY PERIOD DESC, FINCODE, ORGTYPE");
}

QString headerWithPeriodTypeSql(int periodType) {
  const QString base = QStringLiteral(
      "SELECT ID, PERIOD FROM FORMHEADERS WHERE ID_ORGANIZATION = :ORGANIZATIONID and ID_REPORT = :REPORTID and "
      "ID_FIN = :FINID and ORGTYPE = :ORGTYPE and ");
  // Type 0 finds the header of exactly this period. Any other type lists the earlier headers of
  // the same year, oldest first, or newest first for type 2.
  if (periodType == 0) return base + QStringLiteral("PERIOD = :PERIOD");
  return base + QStringLiteral("PERIOD < :PERIOD and EXTRACT(YEAR FROM PERIOD) = :YEAR ORDER BY 2") +
         (periodType == 2 ? QStringLiteral(" DESC") : QString());
}

QString checksCopySql(const QStringList& columns) {
  // The same names serve both column lists, so each must exist in CHECKS and TEMPCHECKS. Checks
  // are copied when their set is linked to the report set for a date range containing the period.
  const QString names = columns.join(QLatin1Char(','));
  return QStringLiteral("INSERT INTO TEMPCHECKS (") + names + QStringLiteral(") SELECT ") + names +
         QStringLiteral(" FROM CHECKS WHERE ID_CHECKSET in (SELECT ID_CHECKSET FROM CHECKRELATIONS WHERE "
                        "ID_REPORTSET = :REPORTSETID and :PERIOD >= DATE_FROM and :PERIOD <= DATE_TO)");
}

Statement importFkSetMc(const QString& codeStr, int numCol, const QString& codeAnalitik) {
  Statement st;
  // The report term keeps the scan of another report from answering.
  st.sql = QStringLiteral("SELECT m.metacode FROM TEMPFORMSTRS s, TEMPFORMMETA m WHERE s.num_str = m.num_str and "
                          "s.id_report = m.id_report and m.num_col = %1")
               .arg(numCol);
  // An empty code leaves its term out and widens the search; numCol is written into the text as a
  // number, not bound.
  if (!codeStr.isEmpty()) {
    st.sql += QStringLiteral(" and s.CODE_STR = :CODESTR");
    st.params << Param{QStringLiteral("CODESTR"), 256, qyv::Variant(codeStr)};
  }
  if (!codeAnalitik.isEmpty()) {
    st.sql += QStringLiteral(" and s.CODE_STR_DOP = :CODEDOP");
    st.params << Param{QStringLiteral("CODEDOP"), 256, qyv::Variant(codeAnalitik)};
  }
  return st;
}

}  // namespace SqlBuild
