// A new database holds every table, column, sequence, key and procedure the
// data methods rely on: the system tables' view is compared with the
// inventory kept in fixtures/inventory.txt.
#include <gtest/gtest.h>

#include <QMap>

#include "SchemaFixture.h"
#include "SchemaSql.h"
#include "TestSupport.h"

namespace {

// One line per object, built from rows "kind|object|detail" in order.
QStringList describe(const QString& db) {
  // Six queries run in one isql call, and each row starts with a kind letter, its fields joined by
  // '|'. T gives a table's columns in position order, with a fourth field "GTT" for relation types
  // 4 and 5. P gives a procedure's parameters, type 0 for input and 1 for output. Q lists
  // procedures that have no parameters. G, K and R give sequences, foreign key columns (" CASCADE"
  // on cascading deletes) and triggers.
  const QString out = schematest::isql(db, R"(SET HEADING OFF;
SELECT 'T|' || TRIM(R.RDB$RELATION_NAME) || '|' || TRIM(F.RDB$FIELD_NAME)
       || IIF(R.RDB$RELATION_TYPE IN (4, 5), '|GTT', '')
  FROM RDB$RELATIONS R JOIN RDB$RELATION_FIELDS F ON F.RDB$RELATION_NAME = R.RDB$RELATION_NAME
  WHERE R.RDB$SYSTEM_FLAG = 0 ORDER BY R.RDB$RELATION_NAME, F.RDB$FIELD_POSITION;
SELECT 'P|' || TRIM(P.RDB$PROCEDURE_NAME) || '|' || P.RDB$PARAMETER_TYPE || '|' || TRIM(P.RDB$PARAMETER_NAME)
  FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$PROCEDURES R ON R.RDB$PROCEDURE_NAME = P.RDB$PROCEDURE_NAME
  WHERE R.RDB$SYSTEM_FLAG = 0
  ORDER BY P.RDB$PROCEDURE_NAME, P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER;
SELECT 'Q|' || TRIM(P.RDB$PROCEDURE_NAME) || '|' FROM RDB$PROCEDURES P WHERE P.RDB$SYSTEM_FLAG = 0
  AND NOT EXISTS (SELECT 1 FROM RDB$PROCEDURE_PARAMETERS X WHERE X.RDB$PROCEDURE_NAME = P.RDB$PROCEDURE_NAME);
SELECT 'G|' || TRIM(RDB$GENERATOR_NAME) || '|' FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1;
SELECT 'K|' || TRIM(C.RDB$RELATION_NAME) || '|' || TRIM(S.RDB$FIELD_NAME) || ' -> ' || TRIM(P.RDB$RELATION_NAME)
       || IIF(F.RDB$DELETE_RULE = 'CASCADE', ' CASCADE', '')
  FROM RDB$RELATION_CONSTRAINTS C
  JOIN RDB$REF_CONSTRAINTS F ON F.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME
  JOIN RDB$RELATION_CONSTRAINTS P ON P.RDB$CONSTRAINT_NAME = F.RDB$CONST_NAME_UQ
  JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME
  WHERE C.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' ORDER BY 1;
SELECT 'R|' || TRIM(RDB$TRIGGER_NAME) || '|' FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1;
)");
  QMap<QString, QStringList> tables, keys;
  // Per procedure, first holds the input names and second the output names; a Q row only creates
  // the entry, so a procedure without parameters still prints as "PROCEDURE X()".
  QMap<QString, QPair<QStringList, QStringList>> procs;
  QStringList lines;
  // Rows with fewer than three fields, such as blank output lines, are dropped. Q and G rows end
  // in '|' so that they split into three fields, the last one empty.
  for (QString row : out.split('\n')) {
    row = row.trimmed();
    const QStringList f = row.split('|');
    if (f.size() < 3) continue;
    // A table whose row has the fourth field is filed as "NAME (temporary)", so turning a table
    // temporary changes its line.
    if (f[0] == "T") tables[f[1] + (f.size() > 3 ? " (temporary)" : "")] << f[2];
    else if (f[0] == "P" && f.size() == 4) (f[2] == "0" ? procs[f[1]].first : procs[f[1]].second) << f[3];
    else if (f[0] == "Q") procs[f[1]];
    else if (f[0] == "G") lines << "SEQUENCE " + f[1];
    else if (f[0] == "K") lines << "KEY " + f[1] + "." + f[2];
    else if (f[0] == "R") lines << "TRIGGER " + f[1];
  }
  // Columns keep the query's position order, so a line like "TABLE T: ID NAME" also pins the
  // column order.
  for (auto it = tables.begin(); it != tables.end(); ++it) lines << "TABLE " + it.key() + ": " + it.value().join(' ');
  // With inputs A, B and output R the line reads "PROCEDURE X(A, B) -> R"; with no outputs the
  // arrow part is left off.
  for (auto it = procs.begin(); it != procs.end(); ++it)
    lines << "PROCEDURE " + it.key() + "(" + it.value().first.join(", ") + ")" +
                 (it.value().second.isEmpty() ? QString() : " -> " + it.value().second.join(", "));
  lines.sort();
  return lines;
}

}  // namespace

TEST(Inventory, NewDatabaseHoldsEveryObjectTheProgramUses) {
  const QString db = schematest::sharedDatabase();
  // An empty path means the shared database could not be built; the message says why.
  ASSERT_FALSE(db.isEmpty()) << schematest::sharedDatabaseError().toStdString();
  const QStringList got = describe(db);
  QStringList want;
  // Blank lines and lines beginning with '#' are skipped, and the rest are compared trimmed.
  for (const QString& l : QString::fromUtf8(qyvtest::readFile(QYV_FIXTURE_DIR "/inventory.txt")).split('\n'))
    if (!l.trimmed().isEmpty() && !l.startsWith('#')) want << l.trimmed();
  want.sort();
  // An unreadable or empty fixture fails here rather than as a flood of extra lines.
  ASSERT_FALSE(want.isEmpty());
  // Comparison runs both ways: a changed object shows its expected line under missing and its
  // actual line under extra.
  QStringList missing, extra;
  for (const QString& w : want)
    if (!got.contains(w)) missing << w;
  for (const QString& g : got)
    if (!want.contains(g)) extra << g;
  EXPECT_TRUE(missing.isEmpty()) << "missing or different:\n" << missing.join('\n').toStdString();
  EXPECT_TRUE(extra.isEmpty()) << "not in the inventory:\n" << extra.join('\n').toStdString();
}
