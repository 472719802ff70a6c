// The access layer against a real embedded database: values of every type,
// NULL, reads with no row, parameters, transactions and lock conflicts.
#include <gtest/gtest.h>

#include <cmath>

#include "DbFixture.h"
#include "QtPrinters.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"

using qyv::Variant;
using namespace qyv::fb;

namespace {

// T has a BIGINT key and one nullable column for each value type under test; LOCKED holds the
// single row (1, 0) that the read-only, select-only and lock-conflict cases try to update.
const char* kSchema = R"(
CREATE TABLE T (ID BIGINT NOT NULL PRIMARY KEY, I INTEGER, S SMALLINT, D DOUBLE PRECISION,
  N NUMERIC(15,2), DT DATE, TS TIMESTAMP, V VARCHAR(100), C CHAR(5), B BLOB SUB_TYPE TEXT);
CREATE TABLE LOCKED (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);
INSERT INTO LOCKED VALUES (1, 0);
)";

class FbLayer : public dbtest::SuiteDatabase<FbLayer> {
 public:
  static constexpr const char* kName = "layer";
  static QString schema() { return QString::fromUtf8(kSchema); }

 protected:
  // tra and q take db's address before SetUp opens it; the base class's db is built first, so the
  // pointer is valid, and nothing runs on it until a case calls tra.start().
  Transaction tra{QString(), &db};
  Query q{QString(), &db, &tra};
};

// Kinds must match first, so an Int never equals a Double of the same value; dates compare by date
// number and doubles by value, each within 1e-9, so a value read back through NUMERIC or TIMESTAMP
// need not be bit-identical, and every other kind uses ==.
bool sameValue(const Variant& a, const Variant& b) {
  if (a.kind() != b.kind()) return false;
  if (a.isDate()) return std::fabs(a.toDateNumber() - b.toDateNumber()) < 1e-9;
  if (a.kind() == Variant::Kind::Double) return std::fabs(a.toDouble() - b.toDouble()) < 1e-9;
  return a == b;
}

// Each case writes c.in into one column of a new row and reads it back, expecting c.out; the two
// differ where the column converts: qint64 7 comes back as an INTEGER's int, the text "12.5" as a
// NUMERIC's double, 1899-12-30 as date number 0, and an empty Variant as null.
TEST_F(FbLayer, EveryValueTypeAndNullRoundTrips) {
  // 5000 repeats of a 14-character phrase give 70000 characters, far beyond the VARCHAR(100)
  // column, so the text goes through the blob column B.
  const QString longText = QString::fromUtf8("Длинный текст ").repeated(5000);
  struct Case {
    const char* column;
    Variant in;
    Variant out;
  } cases[] = {
      {"I", Variant(42), Variant(42)},
      {"I", Variant(qint64(7)), Variant(7)},
      {"S", Variant(-5), Variant(-5)},
      {"D", Variant(3.25), Variant(3.25)},
      {"N", Variant(1234.56), Variant(1234.56)},
      {"N", Variant(QStringLiteral("12.5")), Variant(12.5)},
      {"DT", Variant::fromDate(QDate(2015, 3, 31)), Variant::fromDate(QDate(2015, 3, 31))},
      {"DT", Variant::fromDate(QDate(1899, 12, 30)), Variant::fromDateNumber(0)},
      {"TS", Variant::fromDateTime(QDateTime(QDate(2014, 12, 31), QTime(23, 59, 59, 999))),
       Variant::fromDateTime(QDateTime(QDate(2014, 12, 31), QTime(23, 59, 59, 999)))},
      {"V", Variant(QString::fromUtf8("Проверка ёЁ № «»")), Variant(QString::fromUtf8("Проверка ёЁ № «»"))},
      {"V", Variant(QString()), Variant(QString())},
      {"C", Variant(QStringLiteral("ab")), Variant(QStringLiteral("ab"))},
      {"B", Variant(longText), Variant(longText)},
      {"I", Variant::null(), Variant::null()},
      {"V", Variant::null(), Variant::null()},
      {"DT", Variant(), Variant::null()},
      {"B", Variant::null(), Variant::null()},
  };
  // Ids start at 1001 and rise by one per case, so no insert collides with a row an earlier case
  // left in the shared table.
  qint64 id = 1000;
  for (const Case& c : cases) {
    ++id;
    const QString col = QString::fromLatin1(c.column);
    // Only the first 60 characters of the input go into the trace, which keeps the 70000-character
    // blob out of failure output.
    SCOPED_TRACE((col + QLatin1Char(' ') + c.in.debugString().left(60)).toStdString());
    // The insert is committed and the value read in a new transaction, so the check covers what
    // was stored.
    tra.start();
    q.setSql(QStringLiteral("INSERT INTO T (ID, %1) VALUES (:ID, :VAL)").arg(col));
    q.setParam(QStringLiteral("ID"), id);
    q.setParam(QStringLiteral("VAL"), c.in);
    q.execQuery();
    tra.commit();
    tra.start();
    q.setSql(QStringLiteral("SELECT %1 FROM T WHERE ID = :ID").arg(col));
    q.setParam(QStringLiteral("ID"), id);
    q.execQuery();
    // Stops the case if no row came back, since a field read at eof yields a typed zero (see
    // SelectWithoutRowReadsZerosOfEachType) and would fail later with a confusing message.
    ASSERT_FALSE(q.eof());
    const Variant got = q.field(0);
    EXPECT_TRUE(sameValue(got, c.out)) << qPrintable(got.debugString().left(80));
    tra.commit();
  }
}

// A text with a character the connection's set cannot hold is never stored
// with something in its place: the statement fails naming the character, in
// a value as in a statement's own text, and the row is not written.
TEST_F(FbLayer, ATextThatTheCharacterSetCannotHoldIsRefusedByName) {
  struct Case {
    const char* column;  // B: a text blob
    const char* value;
    const char* sql;  // "" binds the value
    const char* ch;
  } cases[] = {
      {"V", "Ivan 😀", "", "😀"},
      {"V", "a@b ✓", "", "✓"},
      {"B", "Длинный текст 日本", "", "日"},
      {"V", "", "INSERT INTO T (ID, V) VALUES (:ID, '١٢٣')", "١"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    tra.start();
    try {
      // An empty sql binds the character as the VAL parameter of a generic insert; a non-empty sql
      // puts the character in the statement text itself, with only ID bound.
      q.setSql(*c.sql ? QString::fromUtf8(c.sql) : QStringLiteral("INSERT INTO T (ID, %1) VALUES (:ID, :VAL)").arg(c.column));
      q.setParam(QStringLiteral("ID"), 2001);
      if (!*c.sql) q.setParam(QStringLiteral("VAL"), QString::fromUtf8(c.value));
      q.execQuery();
      // Getting here means the row was written; the case fails, but the rollback below still runs.
      ADD_FAILURE() << "stored";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), QStringLiteral("Символ «%1» не может быть сохранен").arg(QString::fromUtf8(c.ch)));
    }
    // The rollback runs on both paths; scalar then counts in its own transaction, so a zero shows
    // id 2001 was never written.
    tra.rollback();
    EXPECT_EQ(dbtest::scalar(db, QStringLiteral("SELECT COUNT(*) FROM T WHERE ID = 2001")), QStringLiteral("0"));
  }
}

TEST_F(FbLayer, SixtyFourBitIdsStayExact) {
  // 2^53 + 1 = 9007199254740993; a trip through double would come back as 9007199254740992.
  const qint64 big = (qint64(1) << 53) + 1;  // not representable as a double
  tra.start();
  // RETURNING gives a one-row result, so field(0) reads the stored id without a second SELECT, and
  // the rollback keeps the row out of the shared table.
  q.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (:ID) RETURNING ID"));
  q.setParam(QStringLiteral("ID"), big);
  q.execQuery();
  EXPECT_EQ(q.field(0), Variant(big));
  tra.rollback();
}

// With eof true each field still reads as a zero of its column's type: qint64 0 for BIGINT, int 0
// for INTEGER, 0.0 for DOUBLE and NUMERIC, date number 0 for DATE and an empty string for VARCHAR
// and text blob.
TEST_F(FbLayer, SelectWithoutRowReadsZerosOfEachType) {
  tra.start();
  q.setSql(QStringLiteral("SELECT ID, I, D, N, DT, V, B FROM T WHERE 1 = 0"));
  q.execQuery();
  EXPECT_TRUE(q.eof());
  EXPECT_EQ(q.field(0), Variant(qint64(0)));
  // Lowercase "i" finds column I, while an unknown name throws.
  EXPECT_EQ(q.fieldByName(QStringLiteral("i")), Variant(0));
  EXPECT_EQ(q.field(2), Variant(0.0));
  EXPECT_EQ(q.field(3), Variant(0.0));
  EXPECT_EQ(q.field(4), Variant::fromDateNumber(0));
  EXPECT_EQ(q.field(5), Variant(QString()));
  EXPECT_EQ(q.field(6), Variant(QString()));
  EXPECT_THROW(q.fieldByName(QStringLiteral("NOSUCH")), Error);
  tra.commit();
}

TEST_F(FbLayer, NamedParametersBindEveryUseWhateverTheCase) {
  tra.start();
  q.setSql(QStringLiteral("SELECT ':ID' || '-' || CAST(:Id AS VARCHAR(10)) || CAST(:id AS VARCHAR(10)) /* :X */ "
                          "FROM RDB$DATABASE WHERE CAST(:ID AS INTEGER) = :iD -- :Y"));
  EXPECT_EQ(q.paramNames(), QStringList{QStringLiteral("ID")});
  q.setParam(QStringLiteral("iD"), 5);
  q.execQuery();
  EXPECT_EQ(q.field(0).toString(), QStringLiteral(":ID-55"));
  // X occurs only inside a comment, so it is no parameter and setting it throws.
  EXPECT_THROW(q.setParam(QStringLiteral("X"), 1), Error);
  // Parameters that were never set are NULL.
  q.setSql(QStringLiteral("SELECT COALESCE(CAST(:A AS INTEGER), -1) FROM RDB$DATABASE"));
  // A was never set, so it binds NULL and COALESCE falls back to -1.
  q.execQuery();
  EXPECT_EQ(q.field(0), Variant(-1));
  tra.commit();
}

TEST_F(FbLayer, CreatedDatabaseIsWin1251DialectThreeAndConnectionSpeaksWin1251) {
  EXPECT_EQ(dbtest::scalar(db, QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE")), QStringLiteral("WIN1251"));
  EXPECT_EQ(dbtest::scalar(db, QStringLiteral("SELECT MON$SQL_DIALECT FROM MON$DATABASE")), QStringLiteral("3"));
  // Joins this attachment's character set id from the monitoring tables to its name, for the
  // connection running the query.
  EXPECT_EQ(dbtest::scalar(db, QStringLiteral("SELECT C.RDB$CHARACTER_SET_NAME FROM MON$ATTACHMENTS A JOIN RDB$CHARACTER_SETS C "
                                              "ON C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID "
                                              "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION")),
            QStringLiteral("WIN1251"));
  // Creating over an existing file is refused with the server's text.
  db.close();
  // A second handle on the existing file: createDatabase must refuse, and the test expects the
  // server's text containing "exists".
  Database other;
  other.setDatabaseName(path_);
  try {
    other.createDatabase();
    FAIL() << "created over an existing database";
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().contains(QLatin1String("exists"))) << qPrintable(e.message());
  }
}

TEST_F(FbLayer, TransactionsAreStrictAboutStateAndReadOnlyRefusesWrites) {
  // start on an active transaction and commit or rollback on an idle one each throw; so does
  // execQuery on a query whose transaction is idle.
  tra.start();
  EXPECT_THROW(tra.start(), Error);
  tra.commit();
  EXPECT_THROW(tra.commit(), Error);
  EXPECT_THROW(tra.rollback(), Error);
  EXPECT_THROW(q.execQuery(), Error);  // idle transaction

  // The third argument true makes ro read-only; the UPDATE must fail with the server's read-only
  // text, and ro can still be committed afterwards.
  Transaction ro(QString(), &db, true);
  Query w(QString(), &db, &ro);
  ro.start();
  w.setSql(QStringLiteral("UPDATE LOCKED SET V = V + 1"));
  try {
    w.execQuery();
    FAIL() << "a read-only transaction wrote";
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().contains(QLatin1String("read-only"))) << qPrintable(e.message());
  }
  ro.commit();
}

TEST_F(FbLayer, SelectOnlyStatementRunsNothingThatCouldWrite) {
  // Read through scalar in its own transaction, to compare after the refused statements.
  const QString before = dbtest::scalar(db, QStringLiteral("SELECT V FROM LOCKED WHERE ID = 1"));
  q.setSelectOnly(true);
  tra.start();
  // An UPDATE, an EXECUTE BLOCK that returns rows but writes, and a DELETE behind a comment that
  // reads SELECT must each be refused with the same message.
  for (const char* sql : {"UPDATE LOCKED SET V = V + 100 WHERE ID = 1",
                          "EXECUTE BLOCK RETURNS (X INTEGER) AS BEGIN UPDATE LOCKED SET V = V + 100; X = 1; SUSPEND; END",
                          "/* SELECT */ DELETE FROM LOCKED"}) {
    SCOPED_TRACE(sql);
    q.setSql(QString::fromLatin1(sql));
    try {
      q.execQuery();
      ADD_FAILURE() << "ran";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), QStringLiteral("Разрешен только запрос на выборку (SELECT)"));
    }
  }
  q.setSql(QStringLiteral("SELECT V FROM LOCKED WHERE ID = 1"));
  q.execQuery();
  // An unchanged V shows none of the refused statements wrote anything.
  EXPECT_EQ(q.field(0).toString(), before);
  q.close();
  tra.commit();
}

TEST_F(FbLayer, SecondWriterOfARowFailsAtOnceWithTheServersText) {
  // db2 is a second attachment to the same file with its own transaction t2; tra updates row 1 and
  // stays open, so t2's update of that row must fail rather than wait, with the update-conflict
  // text and a non-zero gdsCode.
  Database db2;
  db2.setDatabaseName(path_);
  db2.open();
  Transaction t2(QString(), &db2);
  Query q2(QString(), &db2, &t2);

  tra.start();
  q.setSql(QStringLiteral("UPDATE LOCKED SET V = V + 1 WHERE ID = 1"));
  q.execQuery();
  EXPECT_EQ(q.rowsAffected(), 1);

  t2.start();
  q2.setSql(QStringLiteral("UPDATE LOCKED SET V = V + 10 WHERE ID = 1"));
  try {
    q2.execQuery();
    FAIL() << "no conflict";
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().contains(QLatin1String("update conflicts with concurrent update"))) << qPrintable(e.message());
    EXPECT_NE(e.gdsCode(), 0);
  }
  t2.rollback();
  tra.rollback();
  // Closing a connection ends what is still open on it.
  t2.start();
  // t2 is active when its connection closes; active() being false afterwards shows the close ended
  // it.
  db2.close();
  EXPECT_FALSE(t2.active());
}

}  // namespace
