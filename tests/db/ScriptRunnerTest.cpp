// The script runner on a real database: SET TERM, DDL followed by DML,
// COMMIT lines and errors that name their line.
#include <gtest/gtest.h>

#include "DbFixture.h"
#include "QtPrinters.h"
#include "platform/fb/Error.h"
#include "platform/fb/ScriptRunner.h"

using namespace qyv::fb;

namespace {

// The schema is empty, so the database starts without tables; cases share it, so each creates
// objects under its own names (CAT, F, VER).
class Script : public dbtest::SuiteDatabase<Script> {
 public:
  static constexpr const char* kName = "script";
  static QString schema() { return QString(); }

 protected:
  Transaction tra{QString(), &db};
  ScriptRunner run{QString(), &db, &tra};
};

TEST_F(Script, DdlThenDmlWithProceduresInOneScript) {
  // The ';' inside the string literal and inside the procedure body must not split statements; SET
  // TERM switches to '^' for the procedure and back. The UPDATE after COMMIT runs in a new
  // transaction that the runner also commits, so the final list shows both inserts and the '!'
  // update.
  run.setScriptText(QString::fromUtf8(
      "SET SQL DIALECT 3;\n"
      "SET NAMES WIN1251;\n"
      "CREATE TABLE CAT (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(50));\n"
      "CREATE GENERATOR GEN_CAT;\n"
      "INSERT INTO CAT VALUES (GEN_ID(GEN_CAT, 1), 'Казенное; первое');\n"
      "SET TERM ^ ;\n"
      "CREATE PROCEDURE CAT_ADD (NAME VARCHAR(50)) RETURNS (RES INTEGER) AS\n"
      "BEGIN\n"
      "  RES = GEN_ID(GEN_CAT, 1); /* ; inside */\n"
      "  INSERT INTO CAT VALUES (:RES, :NAME);\n"
      "  SUSPEND;\n"
      "END^\n"
      "SET TERM ; ^\n"
      "SELECT RES FROM CAT_ADD('через процедуру');\n"
      "COMMIT;\n"
      "UPDATE CAT SET NAME = NAME || '!' WHERE ID = 1;\n"));
  run.execute();
  EXPECT_FALSE(tra.active());  // started and committed by the runner
  EXPECT_EQ(dbtest::scalar(db, QStringLiteral("SELECT LIST(NAME, '|') FROM (SELECT NAME FROM CAT ORDER BY ID)")),
            QString::fromUtf8("Казенное; первое!|через процедуру"));
}

TEST_F(Script, FailureNamesTheLineAndLeavesTheTransactionToTheCaller) {
  dbtest::exec(db, QStringLiteral("CREATE TABLE F (X INTEGER)"));
  tra.start();
  run.setScript({QStringLiteral("INSERT INTO F VALUES (1);"), QStringLiteral(""),
                 QStringLiteral("INSERT INTO F"), QStringLiteral("  VALUES ('not a number');"),
                 QStringLiteral("INSERT INTO F VALUES (3);")});
  try {
    run.execute();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.line(), 3);
    // The message carries "\rСтрока 3:" with the start of the statement, followed by the server's
    // conversion error.
    EXPECT_TRUE(e.message().contains(QStringLiteral("\rСтрока 3: INSERT INTO F"))) << qPrintable(e.message());
    EXPECT_TRUE(e.message().contains(QLatin1String("conversion error"))) << qPrintable(e.message());
  }
  // The runner leaves the transaction open after a failure; the caller's rollback undoes the first
  // insert, so the count is 0.
  ASSERT_TRUE(tra.active());
  tra.rollback();
  EXPECT_EQ(dbtest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM F")), QStringLiteral("0"));
}

TEST_F(Script, CommandsRunTheObjectsAScriptRecreated) {
  run.setScriptText(QStringLiteral("SET TERM ^ ;\nCREATE PROCEDURE VER RETURNS (R INTEGER) AS BEGIN R = 1; END^\n"));
  run.execute();
  Query q(QString(), &db, &tra);
  auto call = [&] {
    tra.start();
    q.setSql(QStringLiteral("EXECUTE PROCEDURE VER"));
    q.execQuery();
    const QString r = q.field(0).toString();
    tra.commit();
    return r;
  };
  EXPECT_EQ(call(), QStringLiteral("1"));  // now prepared and kept
  // VER is dropped and recreated with another result type; the expected 'two' shows q does not
  // keep running the procedure as first prepared.
  run.setScriptText(QStringLiteral("DROP PROCEDURE VER;\nSET TERM ^ ;\n"
                                   "CREATE PROCEDURE VER RETURNS (R VARCHAR(5)) AS BEGIN R = 'two'; END^\n"));
  run.execute();
  EXPECT_EQ(call(), QStringLiteral("two"));
}

TEST_F(Script, RefusesToCreateOrConnectDatabasesBySqlText) {
  for (const char* sql : {"CREATE DATABASE 'x.fdb';", "CONNECT 'x.fdb';", "DROP DATABASE;"}) {
    run.setScriptText(QString::fromLatin1(sql));
    EXPECT_THROW(run.execute(), Error) << sql;
    // A refused text may leave the runner's transaction active; rolling it back lets the next text
    // start clean.
    if (tra.active()) tra.rollback();
  }
}

}  // namespace
