// Refusals of the stored procedures, as the data methods read them: -1 or -2
// in the first output column, checked from SQL.
#include <gtest/gtest.h>

#include "SchemaFixture.h"
#include "SchemaSql.h"
#include "ShippedUpdate.h"

namespace {

// One procedure call and the text expected in its first output column, compared as isql prints it,
// so a NULL answer is written "<null>".
struct Call {
  const char* sql;
  std::string result;
};

// All calls go into one isql script in the given order, so each call sees the rows earlier ones
// wrote: the second identical KBK_ADD answers -1 because the first added that row. The closing
// ROLLBACK undoes what the calls wrote, so the shared database keeps none of their rows.
void runCalls(const QString& db, const std::vector<Call>& calls) {
  // SET LIST ON makes isql print each output column on a line of its own as a name and its value.
  QString script = "SET LIST ON;\n";
  for (const Call& c : calls) script += QString::fromUtf8(c.sql) + ";\n";
  script += "ROLLBACK;\n";
  const QString out = schematest::isql(db, script);
  const QStringList got = schematest::results(out);
  // Unless there is exactly one answer per call, the test stops here and prints the whole isql
  // output, before got is indexed past its end.
  ASSERT_EQ(got.size(), int(calls.size())) << out.toStdString();
  // Each mismatch is reported with the SQL of its call.
  for (size_t i = 0; i < calls.size(); ++i)
    EXPECT_EQ(got[int(i)].toStdString(), calls[i].result) << calls[i].sql;
}

}  // namespace

// The answers depend on the order of the calls. Report 59 is tied to set 2, given version 001 and
// used by form header 1, so removing set 2, report 59, FIN 1 and organization 1 is refused. Once
// FORMHEADERS_REM(1) answers 0, organization 1 can be removed. FORMHEADERS_SYN gives the same id 1
// on both calls, and a lookup at midnight of 2020-01-01 finds version 001 although it was added
// with a 15:32 start.
TEST(ProcedureAnswers, CatalogsRefuseDuplicatesMissingAndUsedElements) {
  const QString db = schematest::sharedDatabase();
  // An empty path means the template copy failed, and the test stops with the error that copy
  // recorded.
  ASSERT_FALSE(db.isEmpty()) << schematest::sharedDatabaseError().toStdString();
  runCalls(db, {
      {"EXECUTE PROCEDURE FIN_ADD('1', 'dup')", "-1"},
      // the shipped kinds have ids equal to codes, the sequence continues after them
      {"EXECUTE PROCEDURE FIN_ADD('8', 'eight', 'e')", "8"},
      {"EXECUTE PROCEDURE FIN_GETIDBYCODE('5')", "5"},
      {"EXECUTE PROCEDURE FIN_GETIDBYCODE('9')", "-1"},
      {"EXECUTE PROCEDURE FIN_MOD(8, '1', 'x')", "-1"},
      {"EXECUTE PROCEDURE FIN_MOD(999, '9', 'x')", "-2"},
      {"EXECUTE PROCEDURE FIN_REM(999)", "-1"},
      {"EXECUTE PROCEDURE FIN_GETTYPEBYCODE('1')", "-1"},
      {"EXECUTE PROCEDURE KBK_ADD('18210102010011000110', 'k', 1, 2019)", "1"},
      {"EXECUTE PROCEDURE KBK_ADD('18210102010011000110', 'k', 1, 2019)", "-1"},
      {"EXECUTE PROCEDURE KBK_ADD('18210102010011000110', 'k', 1, 2020)", "2"},
      {"EXECUTE PROCEDURE KBK_MOD(2, '18210102010011000110', 'k2')", "2"},
      {"EXECUTE PROCEDURE KBK_ADD('1', 'k', 1, 2019)", "3"},
      {"EXECUTE PROCEDURE KBK_MOD(3, '18210102010011000110', 'k3')", "-1"},
      // the shipped forms (ids to 58), set 1 and six versions come first
      {"EXECUTE PROCEDURE REPORTSETS_ADD('$', 'Set')", "2"},
      {"EXECUTE PROCEDURE REPORTSETS_ADD('$', 'SET')", "-1"},
      {"EXECUTE PROCEDURE REPORTS_ADD('00001', 'Report', 0, 0)", "59"},
      {"EXECUTE PROCEDURE REPORTS_ADD('00001', 'Again', 0, 0)", "-1"},
      {"EXECUTE PROCEDURE REPORTRELATIONS_ADD(59, 2)", "0"},
      {"EXECUTE PROCEDURE REPORTRELATIONS_ADD(59, 2)", "-1"},
      {"EXECUTE PROCEDURE REPORTSETS_REM(2)", "-1"},
      {"EXECUTE PROCEDURE REPORTVERSIONS_ADD(59, '2020-01-01 15:32', '2020-12-31', '001')", "7"},
      {"EXECUTE PROCEDURE REPORTVERSIONS_ADD(59, '2020-06-01', '2021-12-31', '002')", "-1"},
      {"EXECUTE PROCEDURE REPORTVERSIONS_ADD(59, '2021-12-31', '2021-01-01', '002')", "-1"},
      {"EXECUTE PROCEDURE REPORTVERSIONS_GETVERBYID(59, '2020-01-01 00:00')", "001"},
      {"EXECUTE PROCEDURE TEMPLATE_GETFILENAME(59, '2020-12-31')", "00001_001.xls"},
      {"EXECUTE PROCEDURE ORGANIZATIONS_ADD('0001000000000000', 'Org', 'Org', '7700000000', 1, '', '')", "1"},
      {"EXECUTE PROCEDURE ORGANIZATIONS_ADD('0001000000000000', 'Dup', 'Dup', '', 1, '', '')", "-1"},
      {"EXECUTE PROCEDURE ORGANIZATIONS_MOD(99, '0002000000000000', 'x', 'x', '', 1, '', '')", "-2"},
      {"EXECUTE PROCEDURE FORMHEADERS_SYN(1, 59, '2020-01-01', 1, 1)", "1"},
      {"EXECUTE PROCEDURE FORMHEADERS_SYN(1, 59, '2020-01-01', 1, 1)", "1"},
      {"EXECUTE PROCEDURE FIN_REM(1)", "-1"},
      {"EXECUTE PROCEDURE REPORTS_REM(59)", "-1"},
      {"EXECUTE PROCEDURE ORGANIZATIONS_REM(1)", "-1"},
      {"EXECUTE PROCEDURE FORMHEADERS_REM(1)", "0"},
      {"EXECUTE PROCEDURE FORMHEADERS_REM(1)", "-1"},
      {"EXECUTE PROCEDURE ORGANIZATIONS_REM(1)", "0"},
      {"EXECUTE PROCEDURE COMBINATIONS_ADD('401', '10', '211', 'c', 1)", "1"},
      {"EXECUTE PROCEDURE COMBINATIONS_ADD('401', '10', '211', 'c', 1)", "-1"},
      {"EXECUTE PROCEDURE COMBINATIONS_GETCODEBYID(1)", "401 10 211"},
      {"EXECUTE PROCEDURE DBVERSION_SET(NULL)", qyvtest::shippedDbVersion().toStdString()},
  });
}

// User 1 cannot be added again or removed, and both calls that would rename it or give it mode 1
// answer -2. Clerk 2 may not take the name admin (-1). For unknown ids, USERS_MOD answers -2 while
// USERS_REM and USERS_GETMODEBYID answer -1. An unknown name gives -1 from USERS_CHECK and NULL
// from USERS_GETIDBYNAME.
TEST(ProcedureAnswers, UsersProtectTheDefaultUserAndTheLastAdministrator) {
  const QString db = schematest::sharedDatabase();
  ASSERT_FALSE(db.isEmpty()) << schematest::sharedDatabaseError().toStdString();
  runCalls(db, {
      {"EXECUTE PROCEDURE USERS_ADD('admin', 'h', 1)", "-1"},
      {"EXECUTE PROCEDURE USERS_REM(1)", "-1"},
      {"EXECUTE PROCEDURE USERS_MOD(1, 'renamed', '', 0)", "-2"},
      // the only administrator may not become a clerk
      {"EXECUTE PROCEDURE USERS_MOD(1, 'admin', '', 1)", "-2"},
      {"EXECUTE PROCEDURE USERS_ADD('clerk', 'h', 1)", "2"},
      {"EXECUTE PROCEDURE USERS_MOD(2, 'admin', '', 1)", "-1"},
      {"EXECUTE PROCEDURE USERS_MOD(99, 'x', '', 1)", "-2"},
      {"EXECUTE PROCEDURE USERS_REM(99)", "-1"},
      {"EXECUTE PROCEDURE USERS_REM(2)", "0"},
      {"EXECUTE PROCEDURE USERS_CHECK('nobody', NULL)", "-1"},
      {"EXECUTE PROCEDURE USERS_CHECK('admin', NULL)", "0"},
      {"EXECUTE PROCEDURE USERS_GETIDBYNAME('nobody')", "<null>"},
      {"EXECUTE PROCEDURE USERS_GETMODEBYID(99)", "-1"},
  });
}
