// The data module on a real database: the command and browse shapes, pairs,
// the record filter, row positions, FindNext and configuration queries.
#include <gtest/gtest.h>

#include <stdexcept>

#include "DbFixture.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "core/DBManager.h"
#include "platform/DialogService.h"
#include "platform/fb/Error.h"

using qyv::Variant;

namespace {

// ITEMS_ADD answers -1 when the code is already taken; otherwise it takes the next GEN_ITEMS value
// as the new ID, inserts the row and returns that ID. LOG_AND_REFUSE writes a LOG row before
// answering -1. SET TERM switches the statement terminator to ^ so that each procedure body, with
// its inner semicolons, is read as one statement.
const char* kSchema = R"(
CREATE TABLE ITEMS (ID BIGINT NOT NULL PRIMARY KEY, CODE VARCHAR(20), NAME VARCHAR(100), DATEACCEPT DATE, N INTEGER);
CREATE TABLE LOG (TXT VARCHAR(100));
CREATE GENERATOR GEN_ITEMS;
SET TERM ^ ;
CREATE PROCEDURE ITEMS_ADD (CODE VARCHAR(20), NAME VARCHAR(100)) RETURNS (RES BIGINT) AS
BEGIN
  IF (EXISTS(SELECT 1 FROM ITEMS WHERE CODE = :CODE)) THEN RES = -1;
  ELSE BEGIN
    RES = GEN_ID(GEN_ITEMS, 1);
    INSERT INTO ITEMS (ID, CODE, NAME) VALUES (:RES, :CODE, :NAME);
  END
  SUSPEND;
END^
-- answers -1 after writing: the write must be committed all the same
CREATE PROCEDURE LOG_AND_REFUSE (TXT VARCHAR(100)) RETURNS (RES BIGINT) AS
BEGIN
  INSERT INTO LOG (TXT) VALUES (:TXT);
  RES = -1;
END^
SET TERM ; ^
)";

// Each test gets a new fixture object, so dm is built and connected again each time, while the
// database file is shared by the whole suite. dialogs is declared before dm, so it is constructed
// before the module and destroyed after it.
class DataModule : public ::testing::Test {
 protected:
  // Runs once, before the suite's first test, so every test works on the same file at path_.
  static void SetUpTestSuite() { path_ = dbtest::createDatabase(QStringLiteral("dm"), QString::fromUtf8(kSchema)); }
  // ASSERT stops the test on a failed connection and prints the module's message. Both tables are
  // emptied at the start of each test, so the counts taken later on another connection begin from
  // zero.
  void SetUp() override {
    dm.IBDatabaseMain.setDatabaseName(path_);
    ASSERT_TRUE(dm.ConnectDB()) << qPrintable(dm.GetLastError());
    ASSERT_TRUE(dm.ExecStatement(QStringLiteral("DELETE FROM ITEMS"))) << qPrintable(dm.GetLastError());
    ASSERT_TRUE(dm.ExecStatement(QStringLiteral("DELETE FROM LOG")));
  }
  // The first argument is the value returned if the call fails. The map pairs the procedure's
  // answer -1 with the text that GetLastError reports afterwards. The result is the new ID, or -1
  // for a code that is already taken.
  qint64 add(const QString& code, const QString& name) {
    return dm.ExecCommand(qint64(-1), QStringLiteral("EXECUTE PROCEDURE ITEMS_ADD(:CODE, :NAME)"),
                          {{"CODE", code}, {"NAME", name}}, {{-1, "Элемент с заданным кодом уже существует!"}})
        .toInt64();
  }
  // Counted on a connection of its own: only committed rows.
  QString committed(const QString& sql) {
    // This Database object is separate from dm, so it cannot see rows held in dm's open
    // transactions.
    qyv::fb::Database other;
    other.setDatabaseName(path_);
    other.open();
    // scalar starts its own transaction on this connection, reads one value and commits.
    return dbtest::scalar(other, sql);
  }
  // Static, so the path set in SetUpTestSuite outlives each fixture object; its definition follows
  // the class.
  static QString path_;
  qyv::ScriptedDialogService dialogs;
  TdmDB dm;
};
QString DataModule::path_;

// The first add returns a positive ID, and the row can be read from another connection, so
// ExecCommand started and committed its own transaction. The second add reuses code 01 and gets
// the mapped text.
TEST_F(DataModule, CommandAnswersIdOrFailureCodeAndCommitsEither) {
  const qint64 id = add(QStringLiteral("01"), QString::fromUtf8("Первый"));
  EXPECT_GT(id, 0);
  EXPECT_FALSE(dm.IBTransactionExecute.active());
  EXPECT_EQ(committed(QStringLiteral("SELECT NAME FROM ITEMS WHERE ID = %1").arg(id)), QString::fromUtf8("Первый"));

  EXPECT_EQ(add(QStringLiteral("01"), QStringLiteral("again")), -1);
  EXPECT_EQ(dm.GetLastError(), QString::fromUtf8("Элемент с заданным кодом уже существует!"));

  // A -1 answer is committed with whatever the procedure wrote.
  EXPECT_EQ(dm.ExecCommand(qint64(0), QStringLiteral("EXECUTE PROCEDURE LOG_AND_REFUSE(:T)"), {{"t", QStringLiteral("x")}},
                           {{-1, "Отказ"}})
                .toInt64(),
            -1);
  // The parameter is bound as lowercase "t" for :T, so parameter names match whatever their case.
  // The result is the procedure's -1 rather than the start value 0, and the LOG count of 1 shows
  // the write was committed anyway.
  EXPECT_EQ(dm.GetLastError(), QString::fromUtf8("Отказ"));
  EXPECT_FALSE(dm.IBTransactionExecute.active());
  EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM LOG")), QStringLiteral("1"));
}

// A statement that fails returns the start value unchanged, rolls back and records the server's
// text. A later call that succeeds keeps the previous message and does not clear it.
TEST_F(DataModule, FailureKeepsStartValueRollsBackAndSuccessNeverClearsTheMessage) {
  const qint64 taken = add(QStringLiteral("01"), QStringLiteral("a"));
  // The ID is already taken, so the insert breaks the primary key. The -1 seen here is the start
  // value passed in, not an answer from the database.
  const Variant r = dm.ExecCommand(qint64(-1), QStringLiteral("INSERT INTO ITEMS (ID, CODE) VALUES (:ID, 'dup')"),
                                   {{"ID", taken}});
  EXPECT_EQ(r, Variant(qint64(-1)));
  EXPECT_TRUE(dm.GetLastError().contains(QLatin1String("PRIMARY"))) << qPrintable(dm.GetLastError());
  EXPECT_FALSE(dm.IBTransactionExecute.active());
  const QString message = dm.GetLastError();

  // With an empty string as the start value, a syntax error returns an empty string, and its
  // message replaces the primary-key one.
  EXPECT_EQ(dm.ExecCommand(QString(), QStringLiteral("SELEC nonsense")), Variant(QString()));
  EXPECT_NE(dm.GetLastError(), message);
  const QString second = dm.GetLastError();
  // Neither a procedure call nor a plain statement that succeeds touches the stored message.
  EXPECT_GT(add(QStringLiteral("02"), QStringLiteral("b")), 0);
  EXPECT_EQ(dm.GetLastError(), second);
  EXPECT_TRUE(dm.ExecStatement(QStringLiteral("UPDATE ITEMS SET N = 1")));
  EXPECT_EQ(dm.GetLastError(), second);
}

// A query that runs but returns no row does not give back the start value: an integer start (-1)
// yields 0, and a text start ("start") yields empty text.
TEST_F(DataModule, LookupWithoutRowGivesZeroOrEmptyText) {
  const TSqlParams p{{"CODE", QStringLiteral("none")}};
  EXPECT_EQ(dm.ExecCommand(qint64(-1), QStringLiteral("SELECT ID FROM ITEMS WHERE CODE = :CODE"), p).toInt64(), 0);
  EXPECT_EQ(dm.ExecCommand(QStringLiteral("start"), QStringLiteral("SELECT NAME FROM ITEMS WHERE CODE = :CODE"), p), Variant(QString()));
  // Named output columns through the method's own reading.
  add(QStringLiteral("07"), QStringLiteral("seven"));
  // ExecCommandRead hands the open query to the lambda, so the result can be a named column (NAME)
  // rather than the first one (ID).
  const Variant v = dm.ExecCommandRead(QString(), QStringLiteral("SELECT ID, CODE, NAME FROM ITEMS WHERE CODE = :CODE"),
                                       {{"CODE", QStringLiteral("07")}},
                                       [](qyv::fb::Query& q) { return q.fieldByName(QStringLiteral("NAME")); });
  EXPECT_EQ(v, Variant(QStringLiteral("seven")));
}

// With NoStartEndTransaction set, commands run inside the transaction the caller started, and
// neither commit nor roll it back, not even after a failure.
TEST_F(DataModule, BatchOwnerKeepsTheTransactionThroughAFailure) {
  dm.NoStartEndTransaction = true;
  dm.IBTransactionExecute.start();
  EXPECT_GT(add(QStringLiteral("b1"), QStringLiteral("one")), 0);
  // The table does not exist, so the insert fails with the start value -1 and a message naming
  // NOSUCH, and the batch transaction stays active.
  EXPECT_EQ(dm.ExecCommand(qint64(-1), QStringLiteral("INSERT INTO NOSUCH VALUES (1)")), Variant(qint64(-1)));
  EXPECT_TRUE(dm.GetLastError().contains(QLatin1String("NOSUCH"))) << qPrintable(dm.GetLastError());
  ASSERT_TRUE(dm.IBTransactionExecute.active());
  // The batch still sees its own row; nobody else does.
  EXPECT_EQ(dm.ExecCommand(qint64(-1), QStringLiteral("SELECT COUNT(*) FROM ITEMS")).toInt64(), 1);
  // The other connection counts 0, so the row added in the batch is not committed yet.
  EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM ITEMS")), QStringLiteral("0"));
  // Browses joined to the batch read its rows too.
  dm.BrowseInExecuteTransaction = true;
  // BrowseInExecuteTransaction makes ExecBrowse read through the batch transaction, so the browse
  // counts the uncommitted row.
  EXPECT_EQ(dm.ExecBrowse(QStringLiteral("SELECT CODE FROM ITEMS"))->dataSet()->recordCount(), 1);
  dm.BrowseInExecuteTransaction = false;
  // The browse is closed before the rollback ends the transaction it read through.
  dm.IBDataSetMain.close();
  dm.IBTransactionExecute.rollback();
  dm.NoStartEndTransaction = false;
  // After the rollback the batch row never reaches the database.
  EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM ITEMS")), QStringLiteral("0"));
}

// Here a transaction is already active but NoStartEndTransaction is off. The command then fails
// with a message and leaves the transaction as it found it, neither committing nor rolling it
// back.
TEST_F(DataModule, CommandFindingTheTransactionBusyFailsWithoutTouchingIt) {
  dm.IBTransactionExecute.start();  // someone's batch that forgot the flag
  dm.NoStartEndTransaction = true;
  // With the flag set, k1 is written inside the open transaction.
  add(QStringLiteral("k1"), QStringLiteral("kept"));
  dm.NoStartEndTransaction = false;
  // With the flag cleared, the command expects to start its own transaction, finds it busy and
  // returns -1.
  EXPECT_EQ(add(QStringLiteral("k2"), QStringLiteral("refused")), -1);
  EXPECT_FALSE(dm.GetLastError().isEmpty());
  ASSERT_TRUE(dm.IBTransactionExecute.active());
  dm.IBTransactionExecute.commit();
  // LIST joins the codes, so a result of exactly k1 shows that k2 was never written and that k1
  // survived the refused call.
  EXPECT_EQ(committed(QStringLiteral("SELECT LIST(CODE) FROM ITEMS")), QStringLiteral("k1"));
}

// A second module holds an uncommitted update on the row. dm's update then fails at once, without
// waiting for the lock, reports the server's conflict text and leaves no transaction open.
TEST_F(DataModule, LockConflictFailsAtOnceWithTheServersText) {
  const qint64 id = add(QStringLiteral("L1"), QStringLiteral("locked"));
  // A second TdmDB has its own connection, so its open transaction really holds the row lock.
  TdmDB second;
  second.IBDatabaseMain.setDatabaseName(path_);
  ASSERT_TRUE(second.ConnectDB());
  second.NoStartEndTransaction = true;
  second.IBTransactionExecute.start();
  ASSERT_TRUE(second.ExecStatement(QStringLiteral("UPDATE ITEMS SET N = 1 WHERE ID = :ID"), {{"ID", id}}));
  EXPECT_FALSE(dm.ExecStatement(QStringLiteral("UPDATE ITEMS SET N = 2 WHERE ID = :ID"), {{"ID", id}}));
  EXPECT_TRUE(dm.GetLastError().contains(QLatin1String("update conflicts with concurrent update"))) << qPrintable(dm.GetLastError());
  EXPECT_FALSE(dm.IBTransactionExecute.active());
  second.IBTransactionExecute.commit();
  // N is 1, so only the update made by the second module was committed.
  EXPECT_EQ(committed(QStringLiteral("SELECT N FROM ITEMS WHERE ID = %1").arg(id)), QStringLiteral("1"));
}

// The steps run in order, and each state is checked after its step: an unknown name leaves the
// current pair, names match in any case but are reported in their own spelling, and an empty name
// links Main. Linking works without a connection.
TEST_F(DataModule, LinkDataAndUnlinkDataAsAStateTable) {
  dm.DisconnectDB();
  struct Step {
    const char* op;  // "L" link with arg, "U" unlink
    const char* arg;
    const char* linked;
  } steps[] = {
      {"L", "Alter2", "Alter2"}, {"U", "", "Alter2"},  {"U", "", "Main"},     {"L", "NoSuchPair", "Main"},
      {"U", "", "Main"},         {"L", "aLtEr3", "Alter3"}, {"L", "Alter5", "Alter5"}, {"U", "", "Alter5"},
      {"L", "", "Main"},         {"L", "Alter1", "Alter1"},
  };
  for (const Step& s : steps) {
    if (*s.op == 'L') dm.LinkData(QString::fromLatin1(s.arg));
    else dm.UnlinkData();
    SCOPED_TRACE(std::string(s.op) + " " + s.arg);
    EXPECT_EQ(dm.DataLinkedTo(), QString::fromLatin1(s.linked));
    // The linked source's name is always "DataSource" followed by the pair's name, and its dataset
    // is the one LinkedDataSet returns.
    EXPECT_EQ(dm.LinkedDataSource()->name(), QStringLiteral("DataSource") + QString::fromLatin1(s.linked));
    EXPECT_EQ(dm.LinkedDataSource()->dataSet(), dm.LinkedDataSet());
  }
}

// The scope links its pair and, when it ends, also by an exception, links
// again the pair linked before it, nested scopes each their caller's.
TEST_F(DataModule, LinkedDataScopeGivesBackThePairLinkedBefore) {
  // For both a normal exit and an exception, leaving the outer scope must bring back Alter1, the
  // pair linked before it.
  dm.DisconnectDB();
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "left by an exception" : "left normally");
    dm.LinkData(QStringLiteral("Alter1"));
    try {
      const TLinkedData outer(dm, QStringLiteral("Alter3"));
      EXPECT_EQ(dm.DataLinkedTo(), QStringLiteral("Alter3"));
      {
        // When the inner scope ends, Alter3 is linked again, not Alter1.
        const TLinkedData inner(dm, QStringLiteral("Alter4"));
        EXPECT_EQ(dm.DataLinkedTo(), QStringLiteral("Alter4"));
      }
      EXPECT_EQ(dm.DataLinkedTo(), QStringLiteral("Alter3"));
      if (throws) throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(dm.DataLinkedTo(), QStringLiteral("Alter1"));
    EXPECT_EQ(dm.LinkedDataSet(), &dm.IBDataSetAlter1);
  }
}

// Each pair has its own dataset, source and transaction. Browsing on Alter3 starts only
// IBTransactionAlter3, read-only, and leaves the Main transaction idle.
TEST_F(DataModule, EachPairBrowsesInItsOwnReadOnlyTransaction) {
  add(QStringLiteral("01"), QStringLiteral("a"));
  dm.LinkData(QStringLiteral("Alter3"));
  qyv::fb::DataSource* src = dm.ExecBrowse(QStringLiteral("SELECT * FROM ITEMS"));
  EXPECT_EQ(src, &dm.DataSourceAlter3);
  EXPECT_EQ(dm.IBDataSetAlter3.transaction(), &dm.IBTransactionAlter3);
  EXPECT_TRUE(dm.IBTransactionAlter3.active());
  EXPECT_TRUE(dm.IBTransactionAlter3.readOnly());
  EXPECT_FALSE(dm.IBTransactionMain.active());
  EXPECT_EQ(src->dataSet()->recordCount(), 1);
  // Read committed: a re-open shows what was committed meanwhile.
  add(QStringLiteral("02"), QStringLiteral("b"));
  // The second browse runs in the same Alter3 transaction, which stays active, yet it counts 2
  // rows, so a committed row shows on the next open.
  EXPECT_EQ(dm.ExecBrowse(QStringLiteral("SELECT * FROM ITEMS"))->dataSet()->recordCount(), 2);
  EXPECT_TRUE(dm.IBTransactionAlter3.active());
  // A failing SELECT still hands back the data source, closed, with the server's text.
  EXPECT_EQ(dm.ExecBrowse(QStringLiteral("SELECT * FROM NOSUCH")), &dm.DataSourceAlter3);
  EXPECT_FALSE(dm.IBDataSetAlter3.active());
  EXPECT_TRUE(dm.GetLastError().contains(QLatin1String("NOSUCH"))) << qPrintable(dm.GetLastError());
  // Closing the connection ends every browse transaction.
  EXPECT_TRUE(dm.DisconnectDB());
  // After DisconnectDB, Alter3's transaction is no longer active.
  EXPECT_FALSE(dm.IBTransactionAlter3.active());
}

// Rows 9 and abc have a NULL date. Codes differ only in case, or compare as text, so each
// operator's ordering can be seen.
TEST_F(DataModule, RecordFilterOperators) {
  struct Row {
    const char* code;
    const char* dateAccept;  // nullptr: NULL
  } rows[] = {{"10", "2015-01-31"}, {"9", nullptr}, {"abc", nullptr}, {"Abc", "2015-02-28"}};
  qint64 id = 0;
  for (const Row& r : rows) {
    // A null pointer becomes a NULL parameter, so DATEACCEPT is stored as NULL.
    const Variant d = r.dateAccept ? Variant::fromDate(QDate::fromString(QString::fromLatin1(r.dateAccept), Qt::ISODate)) : Variant::null();
    ASSERT_TRUE(dm.ExecStatement(QStringLiteral("INSERT INTO ITEMS (ID, CODE, DATEACCEPT) VALUES (:ID, :CODE, :D)"),
                                 {{"ID", ++id}, {"CODE", QString::fromLatin1(r.code)}, {"D", d}}));
  }
  struct Case {
    QList<TFilterOption> options;
    const char* visible;
  } cases[] = {
      {{}, "10,9,abc,Abc"},
      {{{"CODE", "#", "zzz"}}, "10,9,abc,Abc"},
      {{{"DateAccept", "=", ""}}, "9,abc"},
      {{{"CODE", "=", "abc"}}, "abc"},
      {{{"CODE", "<>", "abc"}}, "10,9,Abc"},
      {{{"CODE", ">", "9"}}, "abc,Abc"},  // "10" sorts before "9"
      {{{"CODE", "<", "9"}}, "10"},
      {{{"CODE", ">=", "abc"}}, "abc"},
      {{{"CODE", "<=", "Abc"}}, "10,9,Abc"},
      {{{"CODE", "~", "x"}}, "10,9,abc,Abc"},  // unknown operator leaves Accept alone
      {{{"DATEACCEPT", "=", ""}, {"CODE", "<>", "9"}}, "abc"},
      {{{"DATEACCEPT", "=", "31.01.2015"}}, "10"},
  };
  dm.LinkData(QStringLiteral("Alter5"));  // bound to the Alter4 handler
  qyv::fb::Dataset* ds = dm.ExecBrowse(QStringLiteral("SELECT CODE, DATEACCEPT FROM ITEMS ORDER BY ID"))->dataSet();
  for (const Case& c : cases) {
    // SetFilter stores the options. Turning Filtered off and on again makes the dataset run the
    // filter over its rows with the new options.
    dm.SetFilter(c.options);
    ds->setFiltered(false);
    ds->setFiltered(true);
    QStringList got;
    // The visible codes are collected in ID order for comparison with the case's list.
    for (ds->first(); !ds->eof(); ds->next()) got << ds->fieldByName(QStringLiteral("CODE")).asString();
    // The cases show what the filter does. It compares the field's text form: a NULL date is empty
    // text, and a date is written as 31.01.2015. The comparison is ordinal and case-sensitive, so
    // "A" (65) comes after "9" (57) and before "a" (97). Field names match in any case. Several
    // options must all hold, and an unknown operator such as "#" or "~" hides nothing.
    EXPECT_EQ(got.join(QLatin1Char(',')), QString::fromLatin1(c.visible))
        << (c.options.isEmpty() ? std::string("none") : c.options[0].FilterOperator.toStdString());
  }
  // Options belong to their dataset: another pair's list is filtered by its own.
  dm.SetFilter({{"CODE", "=", "abc"}});
  dm.LinkData(QStringLiteral("Main"));
  qyv::fb::Dataset* main = dm.ExecBrowse(QStringLiteral("SELECT CODE FROM ITEMS ORDER BY ID"))->dataSet();
  main->setFiltered(true);
  // Main has no options of its own yet, so all 4 rows stay visible even with Filtered on.
  EXPECT_EQ(main->recordCount(), 4);
  dm.SetFilter({{"CODE", "=", "9"}});
  main->refilter();
  ds->refilter();
  // The options now set for Main leave the Alter5 list on its own CODE = abc.
  EXPECT_EQ(main->recordCount(), 1);
  EXPECT_EQ(ds->recordCount(), 1);
  EXPECT_EQ(ds->fieldByName(QStringLiteral("CODE")).asString(), "abc");
  // This overload names its dataset outright, so it changes Alter5's options even though Main is
  // linked.
  dm.SetFilter(*ds, {{"CODE", "<>", "abc"}});
  ds->refilter();
  EXPECT_EQ(ds->recordCount(), 3);
  EXPECT_EQ(main->recordCount(), 1);
  dm.LinkData(QStringLiteral("Alter5"));

  // An option naming a field the dataset lacks fails and shows nothing.
  dm.SetFilter({{"NOSUCH", "=", ""}});
  ds->setFiltered(false);
  // The unknown field makes the filter throw, and the dataset is left showing no rows, with eof
  // set.
  EXPECT_THROW(ds->setFiltered(true), qyv::fb::Error);
  EXPECT_EQ(ds->recordCount(), 0);
  EXPECT_TRUE(ds->eof());
}

// Rows 1 to 5 are alpha, Beta, gamma, beta2 and the Cyrillic word. bm is read and updated: a match
// is a case-insensitive part of NAME. An empty bm starts the search at row 1. If the current row
// is the bookmarked one, the search starts one row on; otherwise it starts at the current row
// itself. The search wraps past the end. For example, case {2,2,beta} starts at 3, skips gamma and
// stops at beta2, row 4.
TEST_F(DataModule, FindNextStartsFromTheBookmarkRules) {
  const char* names[] = {"alpha", "Beta", "gamma", "beta2", "Проверка"};
  qint64 id = 0;
  for (const char* n : names)
    ASSERT_TRUE(dm.ExecStatement(QStringLiteral("INSERT INTO ITEMS (ID, NAME) VALUES (:ID, :NAME)"),
                                 {{"ID", ++id}, {"NAME", QString::fromUtf8(n)}}));
  qyv::fb::Dataset* ds = dm.ExecBrowse(QStringLiteral("SELECT NAME FROM ITEMS ORDER BY ID"))->dataSet();
  // Gives the bookmark of a row by record number and returns to where the dataset was; 0 stands
  // for an empty bookmark.
  auto bookmarkOf = [&](int recNo) {
    if (recNo == 0) return QByteArray();
    const int keep = ds->recNo();
    ds->setRecNo(recNo);
    const QByteArray b = ds->bookmark();
    ds->setRecNo(keep);
    return b;
  };
  struct Case {
    int current, bookmark;  // record numbers; bookmark 0 = empty
    const char* text;
    bool found;
    int endRecNo, endBookmark;
  } cases[] = {
      {3, 0, "beta", true, 2, 2},     // empty bookmark: from the first row
      {2, 2, "beta", true, 4, 4},     // from the last hit, one row on
      {4, 4, "BETA", true, 2, 2},     // wraps round
      {3, 3, "gamm", true, 3, 3},     // the only hit is the current row: found again
      {4, 2, "beta", true, 4, 4},     // the user moved: the current row counts
      {3, 1, "zzz", false, 3, 1},     // no hit: bookmark unchanged, back on the start row
      {3, 0, "zzz", false, 3, 1},     // no hit from an empty bookmark: it now holds row 1
      {2, 0, "", false, 2, 1},        // empty text finds nothing
      {1, 0, "ПРОВЕРКА", true, 5, 5},  // case-insensitive Cyrillic
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.current) + "/" + std::to_string(c.bookmark));
    ds->setRecNo(c.current);
    QByteArray bm = bookmarkOf(c.bookmark);
    EXPECT_EQ(dm.FindNext(bm, ds->fieldByName(QStringLiteral("NAME")), QString::fromUtf8(c.text)), c.found);
    // On a miss the dataset goes back to the start row, and the bookmark stays as it was, unless
    // it was empty, in which case it now holds row 1.
    EXPECT_EQ(ds->recNo(), c.endRecNo);
    EXPECT_EQ(bm, bookmarkOf(c.endBookmark));
  }
  // An empty dataset ends at once.
  ds = dm.ExecBrowse(QStringLiteral("SELECT NAME FROM ITEMS WHERE 1 = 0"))->dataSet();
  QByteArray bm;
  // With no rows the search ends at once and reports no match.
  EXPECT_FALSE(dm.FindNext(bm, ds->fieldByName(QStringLiteral("NAME")), QStringLiteral("a")));
}

TEST_F(DataModule, FixRestoreAndColumnListKeepTheRow) {
  for (int i = 1; i <= 4; ++i)
    ASSERT_TRUE(dm.ExecStatement(QStringLiteral("INSERT INTO ITEMS (ID, CODE) VALUES (:ID, :C)"),
                                 {{"ID", qint64(i)}, {"C", QStringLiteral("c%1").arg(i)}}));
  dm.LinkData(QStringLiteral("Alter1"));
  qyv::fb::Dataset* ds = dm.ExecBrowse(QStringLiteral("SELECT CODE FROM ITEMS ORDER BY ID"))->dataSet();
  ds->setRecNo(3);
  // ConvertColumnToStringList reads the linked dataset's whole column and leaves it on row 3.
  EXPECT_EQ(dm.ConvertColumnToStringList(QStringLiteral("CODE")), (QStringList{"c1", "c2", "c3", "c4"}));
  EXPECT_EQ(ds->recNo(), 3);
  // Fix keeps a bookmark only for open pairs: Main is closed, so BookMarkMain stays empty.
  dm.Fix();
  EXPECT_TRUE(dm.BookMarkMain.isEmpty());  // closed pair
  EXPECT_FALSE(dm.BookMarkAlter1.isEmpty());
  ds = dm.ExecBrowse(QStringLiteral("SELECT CODE FROM ITEMS ORDER BY ID"))->dataSet();
  // Re-running the browse puts the dataset on row 1; Restore then goes back to the saved row 3.
  EXPECT_EQ(ds->recNo(), 1);
  dm.Restore();
  EXPECT_EQ(ds->recNo(), 3);
  // A saved row that no longer exists leaves the pair where it is.
  ASSERT_TRUE(dm.ExecStatement(QStringLiteral("DELETE FROM ITEMS WHERE ID > 2")));
  ds = dm.ExecBrowse(QStringLiteral("SELECT CODE FROM ITEMS ORDER BY ID"))->dataSet();
  ds->setRecNo(2);
  // Row 3 was deleted, so its saved bookmark no longer matches anything, and Restore leaves the
  // dataset on row 2.
  dm.Restore();
  EXPECT_EQ(ds->recNo(), 2);
  dm.Reset();
}

// GetPointedValue runs its text on the linked pair and returns column RES as text. Any statement
// that writes is refused, with empty text and a message, whether or not the browse joins the
// execute transaction.
TEST_F(DataModule, PointedValueRunsOnlyASelectAndNeverWrites) {
  add(QStringLiteral("01"), QStringLiteral("a"));
  add(QStringLiteral("02"), QStringLiteral("b"));
  dm.LinkData(QStringLiteral("Alter2"));
  EXPECT_EQ(dm.GetPointedValue(QStringLiteral("SELECT COUNT(*) AS RES FROM ITEMS")), QStringLiteral("2"));
  const char* refused[] = {
      "UPDATE ITEMS SET N = 5",
      "DELETE FROM ITEMS",
      "SELECT RES FROM ITEMS_ADD('99', 'written')",  // a selectable procedure that writes
      "EXECUTE PROCEDURE LOG_AND_REFUSE('x')",
  };
  for (bool joined : {false, true}) {
    dm.BrowseInExecuteTransaction = joined;
    for (const char* sql : refused) {
      SCOPED_TRACE(sql);
      // The message is cleared first, so a non-empty message afterwards must come from this
      // refusal.
      dm.SetLastError(QString());
      EXPECT_EQ(dm.GetPointedValue(QString::fromLatin1(sql)), QString());
      EXPECT_FALSE(dm.GetLastError().isEmpty());
    }
  }
  dm.BrowseInExecuteTransaction = false;
  // Still 2 rows, with N NULL in all of them, and an empty LOG: none of the refused texts wrote
  // anything.
  EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) || '/' || COUNT(N) FROM ITEMS")), QStringLiteral("2/0"));
  EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM LOG")), QStringLiteral("0"));
  // No column RES: the empty text and a message.
  EXPECT_EQ(dm.GetPointedValue(QStringLiteral("SELECT 1 AS X FROM RDB$DATABASE")), QString());
  // The query runs but has no RES column, which also gives empty text and a message naming RES.
  EXPECT_TRUE(dm.GetLastError().contains(QLatin1String("RES")));
}

TEST_F(DataModule, ConnectFailureKeepsTheServersReason) {
  TdmDB other;
  const QString dir = qyvtest::freshDir(QStringLiteral("connect"));
  other.IBDatabaseMain.setDatabaseName(dir + QStringLiteral("/missing.fdb"));
  // The file does not exist, so connecting fails, and the message keeps the server's text naming
  // missing.fdb.
  EXPECT_FALSE(other.ConnectDB());
  EXPECT_TRUE(other.GetLastError().contains(QLatin1String("missing.fdb"))) << qPrintable(other.GetLastError());
  // Disconnecting a module that never connected still reports success.
  EXPECT_TRUE(other.DisconnectDB());
  // The password set by start-up reaches the connection; none is built in.
  EXPECT_TRUE(other.DBAdminPassword().isEmpty());
  other.SetDBAdminPassword(QStringLiteral("secret"));
  other.IBDatabaseMain.setDatabaseName(path_);
  EXPECT_TRUE(other.ConnectDB()) << qPrintable(other.GetLastError());
}

}  // namespace
