// Golden strings of the report-data statement builders.
#include "core/SqlBuilders.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <array>

using namespace SqlBuild;
using qyv::Variant;

namespace {

using Rec = std::array<Variant, 60>;

// Renders a statement's bound parameters as "NAME=debugString" in their stored order, joined by
// spaces, so one comparison checks names, order, types and values; e.g. a header id of 10 bound as
// qint64 becomes "FORMHEADERID=Int64(10)".
QString paramNames(const Statement& st) {
  QStringList n;
  for (const Param& p : st.params) n << p.name + QLatin1Char('=') + p.value.debugString();
  return n.join(QLatin1Char(' '));
}

}  // namespace

// The same four columns are given in two different orders and must yield one identical statement
// and parameter list, so the insert's column order comes from the builder itself and not from the
// order of the Cols list.
TEST(SqlBuilders, InsertWritesTheStoredColumnsWhateverTheirOrder) {
  Rec r;
  r[FLD_NUMGROUP] = 2;
  r[FLD_NUMSTR] = 7;
  r[FLD_KOSGU] = qint64(211);
  r[FLD_SUM1] = 12.5;
  const QString expected = QStringLiteral(
      "INSERT INTO FORMDATAMR (ID_FORMHEADER, ID_FORMMETA, NUM_GROUP, NUM_STR, ID_KOSGU, SUM1) "
      "VALUES (:FORMHEADERID, :FORMMETAID, :NUM_GROUP, :NUM_STR, :ID_KOSGU, :SUM1)");
  const QList<Cols> orders{colsOf({FLD_NUMGROUP, FLD_NUMSTR, FLD_KOSGU, FLD_SUM1}),
                           colsOf({FLD_KOSGU, FLD_SUM1, FLD_NUMGROUP, FLD_NUMSTR})};
  // The header and meta ids 10 and 20 are always the first two parameters, ahead of the record's
  // own columns.
  for (const Cols& c : orders) {
    const Statement st = insertLine(c, r, 10, 20);
    EXPECT_EQ(st.sql, expected);
    // Each parameter keeps the type of the Variant stored in the record: plain ints stay Int32,
    // the qint64 id stays Int64, and 12.5 is a Double whose debug text shows "12,5".
    EXPECT_EQ(paramNames(st),
              "FORMHEADERID=Int64(10) FORMMETAID=Int64(20) NUM_GROUP=Int32(2) NUM_STR=Int32(7) "
              "ID_KOSGU=Int64(211) SUM1=Double(12,5)");
  }
  // The kind of support has no column; no written column at all closes after NUM_STR.
  EXPECT_EQ(insertLine(colsOf({FLD_FIN, FLD_SUM1}), r, 1, 2).sql,
            "INSERT INTO FORMDATAMR (ID_FORMHEADER, ID_FORMMETA, NUM_GROUP, NUM_STR, SUM1) "
            "VALUES (:FORMHEADERID, :FORMMETAID, :NUM_GROUP, :NUM_STR, :SUM1)");
  // Neither call lists NUM_STR, and the first lists no NUM_GROUP either, yet both columns are
  // written each time: the head of the insert up to NUM_STR does not depend on the chosen columns.
  EXPECT_EQ(insertLine(colsOf({FLD_NUMGROUP, FLD_FIN}), r, 1, 2).sql,
            "INSERT INTO FORMDATAMR (ID_FORMHEADER, ID_FORMMETA, NUM_GROUP, NUM_STR) "
            "VALUES (:FORMHEADERID, :FORMMETAID, :NUM_GROUP, :NUM_STR)");
}

// An id column whose value is 0, negative or null is matched with IS NULL and binds nothing; a
// text column turns to IS NULL only when its value is null, and the kind of support adds no
// condition.
TEST(SqlBuilders, KeyConditionMatchesNoElementWithIsNull) {
  struct Case {
    Variant kosgu;
    Variant str1;
    QString sql;
  };
  const QString head = QStringLiteral("WHERE ID_FORMHEADER = :FORMHEADERID and ID_FORMMETA = :FORMMETAID");
  const QList<Case> cases{
      {qint64(5), "x", head + " and ID_KOSGU = :ID_KOSGU and STR1 = :STR1"},
      {qint64(0), "x", head + " and ID_KOSGU IS NULL and STR1 = :STR1"},
      {qint64(-1), "x", head + " and ID_KOSGU IS NULL and STR1 = :STR1"},
      {Variant::null(), Variant::null(), head + " and ID_KOSGU IS NULL and STR1 IS NULL"},
      // 0 outside an id column is a value, not "no element".
      {qint64(7), Variant(0), head + " and ID_KOSGU = :ID_KOSGU and STR1 = :STR1"},
  };
  for (const Case& c : cases) {
    Rec r;
    r[FLD_KOSGU] = c.kosgu;
    r[FLD_STR1] = c.str1;
    // With true and the ids 1 and 2, the condition opens with the WHERE on header and meta; the
    // failing case is labelled by its element's debug text.
    const Statement st = keyCondition(colsOf({FLD_FIN, FLD_KOSGU, FLD_STR1}), r, true, 1, 2);
    EXPECT_EQ(st.sql, c.sql) << c.kosgu.debugString().toStdString();
  }
  Rec r;
  r[FLD_KOSGU] = qint64(5);
  // With false only the key tail is built, starting with a space and " and", ready to append to
  // another WHERE.
  EXPECT_EQ(keyCondition(colsOf({FLD_KOSGU}), r, false).sql, " and ID_KOSGU = :ID_KOSGU");
  // That tail binds just its own key column; no header or meta ids are added.
  EXPECT_EQ(paramNames(keyCondition(colsOf({FLD_KOSGU}), r, false)), "ID_KOSGU=Int64(5)");
}

TEST(SqlBuilders, MergeAddsSumsWithNullAsZero) {
  Rec r;
  r[FLD_KOSGU] = qint64(3);
  r[FLD_SUM1] = 1.0;
  r[FLD_SUM3] = 2.0;
  // One key statement is built and reused by both the count and the update; its text and
  // parameters are appended to each.
  const Statement key = keyCondition(colsOf({FLD_KOSGU}), r, true, 1, 2);
  EXPECT_EQ(mergeCount(key).sql,
            "SELECT COUNT(*) FROM FORMDATAMR WHERE ID_FORMHEADER = :FORMHEADERID and ID_FORMMETA = :FORMMETAID "
            "and ID_KOSGU = :ID_KOSGU");
  // Only the sum columns reach the SET list; NUM_GROUP, NUM_STR, the id column and DK are dropped.
  // Each sum adds the bound value to the stored one, both sides COALESCEd to 0 and the parameter
  // cast to DOUBLE PRECISION, so a null on either side counts as zero.
  const Statement up = mergeUpdate(colsOf({FLD_NUMGROUP, FLD_NUMSTR, FLD_KOSGU, FLD_SUM1, FLD_DK, FLD_SUM3}), r, key);
  EXPECT_EQ(up.sql,
            "UPDATE FORMDATAMR SET SUM1 = COALESCE(SUM1, 0) + COALESCE(CAST(:SUM1 AS DOUBLE PRECISION), 0), "
            "SUM3 = COALESCE(SUM3, 0) + COALESCE(CAST(:SUM3 AS DOUBLE PRECISION), 0) "
            "WHERE ID_FORMHEADER = :FORMHEADERID and ID_FORMMETA = :FORMMETAID and ID_KOSGU = :ID_KOSGU");
  // The SET parameters come first, then the key's in the key's own order, the same order as in the
  // text.
  EXPECT_EQ(paramNames(up), "SUM1=Double(1) SUM3=Double(2) FORMHEADERID=Int64(1) FORMMETAID=Int64(2) ID_KOSGU=Int64(3)");
}

// A user condition names fields as FLD_ names: an id field becomes a catalog joined under that
// alias, a value field becomes its D. column, and a join is added only for a name the condition
// uses, as the NUM_GROUP case with no KOSGU join shows.
TEST(SqlBuilders, CountByCondReplacesWholeNamesOnly) {
  const QString head = QStringLiteral("SELECT COUNT(*) FROM FORMDATAMR D JOIN FORMHEADERS H ON D.ID_FORMHEADER = H.ID ");
  struct Case {
    TFieldAttribEnumArray select;
    QString cond;
    QString sql;
  };
  const QList<Case> cases{
      {{FLD_KOSGU, FLD_SUM3},
       "FLD_KOSGU.CATELCODE = '211' and FLD_SUM3 > 0",
       head + "JOIN KOSGU FLD_KOSGU ON D.ID_KOSGU = FLD_KOSGU.ID WHERE D.ID_FORMHEADER = :HEADID and "
              "(FLD_KOSGU.CATELCODE = '211' and D.SUM3 > 0)"},
      {{FLD_KOSGU, FLD_SUM3}, "NUM_GROUP = 2", head + "WHERE D.ID_FORMHEADER = :HEADID and (NUM_GROUP = 2)"},
      // A name that begins another one is not taken inside it.
      {{FLD_KBK, FLD_KBKD},
       "FLD_KBKD.CATELCODE LIKE '1%'",
       head + "JOIN KBK FLD_KBKD ON D.ID_KBKD = FLD_KBKD.ID WHERE D.ID_FORMHEADER = :HEADID and "
              "(FLD_KBKD.CATELCODE LIKE '1%')"},
      {{FLD_SUM1, FLD_SUM10},
       "FLD_SUM10 + FLD_SUM1 <> 0",
       head + "WHERE D.ID_FORMHEADER = :HEADID and (D.SUM10 + D.SUM1 <> 0)"},
      // Qualified, so a joined catalog's own YEARZ is never meant.
      {{FLD_ACCD, FLD_YEAR},
       "FLD_ACCD.CATELCODE = '1' and FLD_YEAR IS NOT NULL",
       head + "JOIN ACCOUNT FLD_ACCD ON D.ID_ACCD = FLD_ACCD.ID WHERE D.ID_FORMHEADER = :HEADID and "
              "(FLD_ACCD.CATELCODE = '1' and D.YEARZ IS NOT NULL)"},
      // The kind of support has no column and is left as written.
      {{FLD_FIN, FLD_SUM1}, "FLD_SUM1 > 1", head + "WHERE D.ID_FORMHEADER = :HEADID and (D.SUM1 > 1)"},
      // in parentheses of its own: an OR stays within the header's lines
      {{FLD_NUMGROUP}, "FLD_NUMGROUP = 1 OR 1 = 1",
       head + "WHERE D.ID_FORMHEADER = :HEADID and (D.NUM_GROUP = 1 OR 1 = 1)"},
  };
  // Each case also checks that the header id 9 is the single parameter, bound as HEADID.
  for (const Case& c : cases) {
    const Statement st = countByCond(colsOf(c.select), c.cond, 9);
    EXPECT_EQ(st.sql, c.sql) << c.cond.toStdString();
    EXPECT_EQ(paramNames(st), "HEADID=Int64(9)");
  }
}

namespace {
// Organization 1, report 2, period 45000, kind 0 and type 0; kind and type 0 switch those filters
// off through the "= 0 or" tests in the scope texts, and the mask chooses between the subordinate
// set and the institution alone.
HeaderScope scope(const QString& mask) {
  HeaderScope s;
  s.organizationId = 1;
  s.reportId = 2;
  s.period = 45000;
  s.finId = 0;
  s.orgType = 0;
  s.mask = mask;
  return s;
}
// The type label column the breakdowns append after VALUE1, mapping ORGTYPE 0 to 3 to text and
// aliased ORGTYPESTR.
const QString kOrgTypeStr = QStringLiteral(
    "CASE H.ORGTYPE WHEN 0 THEN '-' WHEN 1 THEN 'Казенное' WHEN 2 THEN 'Бюджетное' WHEN 3 THEN 'Автономное' END "
    "ORGTYPESTR");
// The subordinates by the mask, each by its nearest stored report: a header
// whose institution lies below a body (below the consolidating one) with a
// consolidated header of the same report, period, kind and type is left out.
const QString kSubordinates = QStringLiteral(
    "H.ID_ORGANIZATION IN (SELECT ID FROM ORGANIZATIONS WHERE ORGCODE like :MASK and ID <> :ORGANIZATIONID) and NOT "
    "EXISTS (SELECT 1 FROM FORMHEADERS TH JOIN ORGANIZATIONS TA ON TA.ID = TH.ID_ORGANIZATION WHERE TH.ID_REPORT = "
    "H.ID_REPORT and TH.PERIOD = H.PERIOD and TH.ISTOTAL = 1 and TH.ID_FIN = H.ID_FIN and TH.ORGTYPE = H.ORGTYPE and "
    "TA.ID <> H.ID_ORGANIZATION and TA.ID <> :ORGANIZATIONID and TA.ORGCODE like :MASK and (SELECT TS.ORGCODE FROM "
    "ORGANIZATIONS TS WHERE TS.ID = H.ID_ORGANIZATION) like CASE WHEN SUBSTRING(TA.ORGCODE FROM 5 FOR 4) = '0000' THEN "
    "SUBSTRING(TA.ORGCODE FROM 1 FOR 4) || '%' WHEN SUBSTRING(TA.ORGCODE FROM 9 FOR 4) = '0000' THEN "
    "SUBSTRING(TA.ORGCODE FROM 1 FOR 8) || '%' WHEN SUBSTRING(TA.ORGCODE FROM 13 FOR 4) = '0000' THEN "
    "SUBSTRING(TA.ORGCODE FROM 1 FOR 12) || '%' END) ");
// The pattern of the codes below the institution whose code is in column.
QString belowMask(const char* column) {
  // Codes are read as groups of four characters; the pattern keeps the groups before the first
  // all-zero group among the 2nd to 4th. E.g. "0101000100000000": characters 5–8 are "0001", 9–12
  // are "0000", so the result is "01010001%". A code with no such zero group gives NULL from the
  // CASE.
  return QStringLiteral("CASE WHEN SUBSTRING(%1 FROM 5 FOR 4) = '0000' THEN SUBSTRING(%1 FROM 1 FOR 4) || '%' WHEN "
                        "SUBSTRING(%1 FROM 9 FOR 4) = '0000' THEN SUBSTRING(%1 FROM 1 FOR 8) || '%' WHEN SUBSTRING(%1 "
                        "FROM 13 FOR 4) = '0000' THEN SUBSTRING(%1 FROM 1 FOR 12) || '%' END")
      .arg(QLatin1String(column));
}
// The masked scope: optional type, the subordinates by the mask, exact report and period, optional
// kind. kSubordinates ends in a space, so "and" follows it directly.
const QString kScopeMask = QStringLiteral("WHERE (:ORGTYPE = 0 or H.ORGTYPE = :ORGTYPE) and ") + kSubordinates +
                           QStringLiteral("and H.ID_REPORT = :REPORTID and H.PERIOD = :PERIOD and "
                                          "(CAST(:FINID AS BIGINT) = 0 or H.ID_FIN = :FINID)");
// The scope for an empty mask: only the organization's own headers, picked by its id.
const QString kScopeOwn = QStringLiteral(
    "WHERE (:ORGTYPE = 0 or H.ORGTYPE = :ORGTYPE) and H.ID_ORGANIZATION IN (SELECT ID FROM ORGANIZATIONS WHERE "
    "ID = :ORGANIZATIONID) and H.ID_REPORT = :REPORTID and H.PERIOD = :PERIOD and "
    "(CAST(:FINID AS BIGINT) = 0 or H.ID_FIN = :FINID)");
}  // namespace

// The inner query sums each meta id over the headers of the scope; the outer one merges metas with
// the same code, name and value type, keeps the smallest meta id and returns the constant '0' for
// the text value.
TEST(SqlBuilders, TotalDataSumsOverTheInstitutionSet) {
  const QString pre = QStringLiteral(
      "SELECT '0' VALUESTR, SUM(T.VALUEINT) VALUEINT, SUM(T.VALUEFLT) VALUEFLT, M.METACODE, M.METANAME, M.VALTYPE, "
      "MIN(T.ID_FORMMETA) ID_FORMMETA FROM (SELECT D.ID_FORMMETA, SUM(D.VALUEINT) VALUEINT, SUM(D.VALUEFLT) "
      "VALUEFLT FROM FORMDATA D JOIN FORMHEADERS H ON D.ID_FORMHEADER = H.ID ");
  const QString post = QStringLiteral(
      " GROUP BY D.ID_FORMMETA) T JOIN FORMMETA M ON T.ID_FORMMETA = M.ID GROUP BY M.METACODE, M.METANAME, M.VALTYPE");
  EXPECT_EQ(totalDataAll(scope("0101%")).sql, pre + kScopeMask + post);
  // The parameters follow their first appearance in the text; the period 45000 is bound as a Date,
  // shown as 15.03.2023.
  EXPECT_EQ(paramNames(totalDataAll(scope("0101%"))),
            "ORGTYPE=Int32(0) ORGANIZATIONID=Int64(1) MASK=Text(0101%) REPORTID=Int64(2) PERIOD=Date(15.03.2023) "
            "FINID=Int64(0)");
  // With an empty mask the own scope is used and MASK is not bound at all.
  EXPECT_EQ(totalDataAll(scope("")).sql, pre + kScopeOwn + post);
  EXPECT_FALSE(paramNames(totalDataAll(scope(""))).contains("MASK"));
  // the institutions the sums cover, by an entered report of their own or
  // a consolidated one of a body above them; the consolidated and entered reports
  EXPECT_EQ(totalSources(scope("0101%")).sql,
            "SELECT (SELECT COUNT(*) FROM ORGANIZATIONS C WHERE C.ORGCODE like :MASK and C.ID <> :ORGANIZATIONID and "
            "EXISTS (SELECT 1 FROM FORMHEADERS H JOIN ORGANIZATIONS HO ON HO.ID = H.ID_ORGANIZATION " + kScopeMask +
                " and ((H.ISTOTAL IS DISTINCT FROM 1 and H.ID_ORGANIZATION = C.ID) or (H.ISTOTAL = 1 and "
                "H.ID_ORGANIZATION <> C.ID and C.ORGCODE like " + belowMask("HO.ORGCODE") +
                "))) ) ORGS, COUNT(CASE WHEN H.ISTOTAL = 1 THEN 1 END) TOTALS, COUNT(CASE WHEN H.ISTOTAL IS DISTINCT "
                "FROM 1 THEN 1 END) ENTERED FROM FORMHEADERS H " + kScopeMask);
}

// The breakdown lists one cell per institution. Type 0 reads and tests VALUESTR against '', type 1
// VALUEINT against 0, types 2 and 7 VALUEFLT against 0; lic true orders by ORGSCH instead of
// ORGCODE. The double space before the column is part of the golden text.
TEST(SqlBuilders, BreakdownOfOneCell) {
  EXPECT_EQ(totalDataMetaId(2, "C1").sql, "SELECT ID FROM FORMMETA WHERE ID_REPORT = :REPORTID and METACODE = :METACODE");
  const QString pre = QStringLiteral("SELECT H.ID_FIN, H.ORGTYPE, O.ORGCODE, O.ORGSCH, O.ORGNAME, %1 VALUE1, ") +
                      kOrgTypeStr +
                      QStringLiteral(" FROM FORMDATA D JOIN FORMHEADERS H ON D.ID_FORMHEADER = H.ID JOIN ORGANIZATIONS "
                                     "O ON H.ID_ORGANIZATION = O.ID ") +
                      kScopeMask + QStringLiteral(" and D.ID_FORMMETA = :FORMMETAID and ");
  struct Case {
    int valType;
    bool lic;
    QString sql;
  };
  const QList<Case> cases{
      {0, false, pre.arg("D.VALUESTR") + "D.VALUESTR IS NOT NULL and  D.VALUESTR <> '' ORDER BY O.ORGCODE, H.ORGTYPE"},
      {1, true, pre.arg("D.VALUEINT") + "D.VALUEINT IS NOT NULL and  D.VALUEINT <> 0 ORDER BY O.ORGSCH, H.ORGTYPE"},
      {2, false, pre.arg("D.VALUEFLT") + "D.VALUEFLT IS NOT NULL and  D.VALUEFLT <> 0 ORDER BY O.ORGCODE, H.ORGTYPE"},
      {7, false, pre.arg("D.VALUEFLT") + "D.VALUEFLT IS NOT NULL and  D.VALUEFLT <> 0 ORDER BY O.ORGCODE, H.ORGTYPE"},
  };
  // Meta id 5 is bound as FORMMETAID; every case uses the masked scope with mask "01%".
  for (const Case& c : cases) EXPECT_EQ(totalDataByMetaCode(scope("01%"), 5, c.valType, c.lic).sql, c.sql);
  // The breakdown always takes the masked set: an empty mask selects nobody.
  EXPECT_TRUE(totalDataByMetaCode(scope(""), 5, 1, false).sql.contains("ORGCODE like :MASK"));
}

// Lines are grouped and ordered by the key columns, with the kind read from the header as
// H.ID_FIN. Sums are summed, other numbers such as NUM_STR and DEBKRE take MIN, and text and date
// columns come back as the constants '' and 0.
TEST(SqlBuilders, MultiRowSumsByKey) {
  const Statement st = totalDataMRAll(scope(""), colsOf({FLD_KOSGU, FLD_SUM1, FLD_NUMSTR, FLD_DK, FLD_STR1, FLD_DATE1, FLD_FIN}),
                                      colsOf({FLD_KOSGU, FLD_FIN}));
  EXPECT_EQ(st.sql,
            "SELECT MIN(ID_FORMMETA) ID_FORMMETA, ID_KOSGU, SUM(SUM1) SUM1, MIN(NUM_STR) NUM_STR, MIN(DEBKRE) DEBKRE, "
            "'' STR1, 0 DATE1, ID_FIN FROM (SELECT D.ID_FORMMETA, D.ID_KOSGU, D.SUM1, D.NUM_STR, D.DEBKRE, D.STR1, "
            "D.DATE1, H.ID_FIN FROM FORMDATAMR D JOIN FORMHEADERS H ON D.ID_FORMHEADER = H.ID " +
                kScopeOwn + ") GROUP BY ID_KOSGU, ID_FIN ORDER BY ID_KOSGU, ID_FIN");
}

// The breakdown's value column depends on the attribute: a sum column is read directly,
// FLD_STANDARD with an expression code puts it in parentheses, the codes UF12 and AF3 here give a
// constant by cell type, and an id column gives the passed element text quoted. The emptiness test
// compares against 0 or '' by cell type.
TEST(SqlBuilders, MultiRowBreakdownValueByCellType) {
  Rec r;
  r[FLD_KOSGU] = qint64(0);
  r[FLD_STR1] = "a";
  // KOSGU holds 0, so the key gives IS NULL for it and binds STR1; built with false, it has no
  // WHERE prefix and is appended after the emptiness test.
  const Cols key = colsOf({FLD_FIN, FLD_KOSGU, FLD_STR1});
  const QString keySql = QStringLiteral(" and ID_KOSGU IS NULL and STR1 = :STR1");
  struct Case {
    TFieldAttribEnum attr;
    QString code;
    int valType;
    QString v;
    QString cond;
  };
  const QList<Case> cases{
      {FLD_SUM2, "X", 2, "SUM2", "COALESCE(SUM2, 0) <> 0"},
      {FLD_STANDARD, "SUM1+SUM2", 2, "(SUM1+SUM2)", "COALESCE((SUM1+SUM2), 0) <> 0"},
      {FLD_STANDARD, "UF12", 1, "0", "COALESCE(0, 0) <> 0"},
      {FLD_KOSGU, "X", 0, "'2''11'", "COALESCE('2''11', '') <> ''"},
      {FLD_STR1, "X", 0, "STR1", "COALESCE(STR1, '') <> ''"},
      {FLD_STANDARD, "AF3", 0, "''", "COALESCE('', '') <> ''"},
  };
  for (const Case& c : cases) {
    // The element text "2'11" is quoted into the SQL text by doubling the quote, as '2''11'.
    const Statement st = totalDataMRByMetaCode(scope("01%"), colOf(c.attr), c.code, c.valType, "2'11", key, r, true);
    EXPECT_EQ(st.sql, "SELECT H.ID_FIN, H.ORGTYPE, O.ORGCODE, O.ORGSCH, O.ORGNAME, " + c.v + " VALUE1, " + kOrgTypeStr +
                          " FROM FORMDATAMR D JOIN FORMHEADERS H ON D.ID_FORMHEADER = H.ID JOIN ORGANIZATIONS O ON "
                          "H.ID_ORGANIZATION = O.ID " +
                          kScopeMask + " and " + c.cond + keySql + " ORDER BY O.ORGSCH, H.ORGTYPE")
        << c.code.toStdString();
  }
}

// A table row per institution: ID_ORGANIZATION, ID_FIN and ORGTYPE always lead the select and the
// GROUP BY, then the key columns; dates give NULL here rather than 0, text gives '' and KRDOCNUM
// 0. The scope is the subordinates alone, with no type or kind filter, and rows are ordered by
// NUM_STR first.
TEST(SqlBuilders, TableOfMultiRowLinesPerInstitution) {
  const Statement st = tableDataMRAll(scope("01%"), colsOf({FLD_FIN, FLD_KOSGU, FLD_SUM1, FLD_NUMSTR, FLD_DATE1, FLD_STR2, FLD_KRDOCNUM}),
                                      colsOf({FLD_FIN, FLD_KOSGU}));
  EXPECT_EQ(st.sql,
            "SELECT ID_ORGANIZATION, ID_FIN, ORGTYPE, ID_KOSGU, SUM(SUM1) SUM1, MIN(NUM_STR) NUM_STR, NULL DATE1, "
            "'' STR2, 0 KRDOCNUM FROM (SELECT H.ID_ORGANIZATION, H.ID_FIN, H.ORGTYPE, D.ID_KOSGU, D.SUM1, D.NUM_STR, "
            "D.DATE1, D.STR2, D.KRDOCNUM FROM FORMDATAMR D JOIN FORMHEADERS H ON D.ID_FORMHEADER = H.ID WHERE " +
                kSubordinates +
                "and H.ID_REPORT = :REPORTID and H.PERIOD = :PERIOD) GROUP BY ID_ORGANIZATION, ID_FIN, ORGTYPE, ID_KOSGU "
            "ORDER BY NUM_STR, ID_ORGANIZATION, ID_FIN, ORGTYPE");
  // A key of the kind alone adds nothing after the three fixed columns.
  EXPECT_TRUE(tableDataMRAll(scope("01%"), colsOf({FLD_SUM1, FLD_NUMSTR}), colsOf({FLD_FIN}))
                  .sql.endsWith(":PERIOD) GROUP BY ID_ORGANIZATION, ID_FIN, ORGTYPE ORDER BY NUM_STR, ID_ORGANIZATION, "
                            "ID_FIN, ORGTYPE"));
}

// Each list entry is a template column number whose sign picks the value: 3 reads VALUEFLT for
// column 3, -4 reads VALUEINT for column 4, and 0 reads VALUEINT. The outputs are aliased SUM1,
// SUM2, SUM3 by their position in the list.
TEST(SqlBuilders, PivotsByTemplateColumn) {
  const QString items = QStringLiteral(
      "SUM(CASE M.NUM_COL WHEN 3 THEN D.VALUEFLT ELSE 0 END) SUM1, SUM(CASE M.NUM_COL WHEN 4 THEN D.VALUEINT ELSE 0 "
      "END) SUM2, SUM(CASE M.NUM_COL WHEN 0 THEN D.VALUEINT ELSE 0 END) SUM3");
  const QString joins = QStringLiteral(
      " FROM FORMDATA D JOIN TEMPFORMMETA M ON D.ID_FORMMETA = M.ID JOIN FORMHEADERS H ON D.ID_FORMHEADER = H.ID "
      "JOIN ORGANIZATIONS O ON H.ID_ORGANIZATION = O.ID ");
  // Per institution the rows group by the first four select columns and order by line number
  // first; the totals below group by line alone.
  EXPECT_EQ(tableDataAll(scope("01%"), {3, -4, 0}).sql,
            "SELECT H.ID_ORGANIZATION, H.ID_FIN, H.ORGTYPE, M.NUM_STR, " + items + joins + "WHERE " + kSubordinates +
                "and H.ID_REPORT = :REPORTID and H.PERIOD = :PERIOD GROUP BY 1,2,3,4 ORDER BY 4,1,2,3");
  EXPECT_EQ(totalDataTableAll(scope("01%"), {3, -4, 0}).sql,
            "SELECT M.NUM_STR, " + items + joins + kScopeMask + " GROUP BY 1 ORDER BY 1");
  EXPECT_EQ(totalDataTableAll(scope(""), {3, -4, 0}).sql,
            "SELECT M.NUM_STR, " + items + joins + kScopeOwn + " GROUP BY 1 ORDER BY 1");
  // A single-column list with an empty mask still binds no MASK.
  EXPECT_FALSE(paramNames(totalDataTableAll(scope(""), {3})).contains("MASK"));
}

// With false the details go to one header by its id; with true they go to every header of the
// organization and period.
TEST(SqlBuilders, HeaderStatements) {
  EXPECT_EQ(setRekvSql({"OKPO", "INN", "OKVED"}, false),
            "UPDATE FORMHEADERS SET OKPO = :OKPO, INN = :INN, OKVED = :OKVED WHERE ID = :HEADID");
  EXPECT_EQ(setRekvSql({"OKPO", "INN"}, true),
            "UPDATE FORMHEADERS SET OKPO = :OKPO, INN = :INN WHERE ID_ORGANIZATION = :ORGID and PERIOD = :PERIOD");

  const QString byOrg = headersByOrgSql({54, 58}, "1=1");
  EXPECT_TRUE(byOrg.contains("H.ID_REPORT IN (54,58) and 1=1 ORDER BY PERIOD DESC, FINCODE, ORGTYPE")) << byOrg.toStdString();
  EXPECT_TRUE(headersByOrgSql({54}, "1=1").contains("IN (54) and"));
  // The report ids are joined by commas into an IN list; an empty list gives an empty string
  // instead of a statement.
  EXPECT_TRUE(headersByOrgSql({}, "1=1").isEmpty());

  const QString base = QStringLiteral(
      "SELECT ID, PERIOD FROM FORMHEADERS WHERE ID_ORGANIZATION = :ORGANIZATIONID and ID_REPORT = :REPORTID and "
      "ID_FIN = :FINID and ORGTYPE = :ORGTYPE and ");
  // Period type 0 asks for the exact period; 1 and 2 ask for earlier periods of the same year,
  // ascending or descending.
  EXPECT_EQ(headerWithPeriodTypeSql(0), base + "PERIOD = :PERIOD");
  EXPECT_EQ(headerWithPeriodTypeSql(1), base + "PERIOD < :PERIOD and EXTRACT(YEAR FROM PERIOD) = :YEAR ORDER BY 2");
  EXPECT_EQ(headerWithPeriodTypeSql(2), base + "PERIOD < :PERIOD and EXTRACT(YEAR FROM PERIOD) = :YEAR ORDER BY 2 DESC");
}

TEST(SqlBuilders, ChecksCopyAndExchangeLookup) {
  // The column list is written twice, comma-joined without spaces, so the insert and its select
  // match column for column.
  EXPECT_EQ(checksCopySql({"ID", "ID_CHECKSET", "EXPR_L"}),
            "INSERT INTO TEMPCHECKS (ID,ID_CHECKSET,EXPR_L) SELECT ID,ID_CHECKSET,EXPR_L FROM CHECKS WHERE ID_CHECKSET "
            "in (SELECT ID_CHECKSET FROM CHECKRELATIONS WHERE ID_REPORTSET = :REPORTSETID and :PERIOD >= DATE_FROM and "
            ":PERIOD <= DATE_TO)");
  const QString base = QStringLiteral(
      "SELECT m.metacode FROM TEMPFORMSTRS s, TEMPFORMMETA m WHERE s.num_str = m.num_str and s.id_report = "
      "m.id_report and m.num_col = 4");
  // Empty codes add no conditions to the lookup.
  EXPECT_EQ(importFkSetMc("", 4, "").sql, base);
  // A quote in the code stays in the bound value, never in the text.
  const Statement st = importFkSetMc("0'1", 4, "***x");
  EXPECT_EQ(st.sql, base + " and s.CODE_STR = :CODESTR and s.CODE_STR_DOP = :CODEDOP");
  // Both codes are bound as Text, the quote kept inside the value.
  EXPECT_EQ(paramNames(st), "CODESTR=Text(0'1) CODEDOP=Text(***x)");
  // quoted wraps the text in quotes and doubles each quote inside: "a'b''" gives "'a''b'''''".
  EXPECT_EQ(quoted("a'b''"), "'a''b'''''");
}
