// Browse datasets: navigation, fields, kept parameters, filter and bookmarks,
// locate, change signals, partial fetches and the Qt table model.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "DbFixture.h"
#include "QtPrinters.h"
#include "platform/fb/DatasetModel.h"
#include "platform/fb/Error.h"

using qyv::Variant;
using namespace qyv::fb;

namespace {

class Browse : public dbtest::SuiteDatabase<Browse> {
 public:
  static constexpr const char* kName = "browse";
  static QString schema() {
    return QStringLiteral(
        "CREATE TABLE T (N INTEGER, NAME VARCHAR(20), AMOUNT NUMERIC(15,2), D DATE);\n"
        "INSERT INTO T VALUES (1, 'one', 10.5, '2015-01-31');\n"
        "INSERT INTO T VALUES (2, 'Two', NULL, NULL);\n"
        "INSERT INTO T VALUES (3, 'three', 0, '2015-03-01');\n"
        "INSERT INTO T VALUES (4, 'four', 4, NULL);\n"
        "INSERT INTO T VALUES (5, 'five', 5, NULL);\n"
        "INSERT INTO T VALUES (6, 'six', 6, NULL);\n");
  }

 protected:
  // Walks from the first row to eof, so it leaves the dataset at eof.
  QString names() {
    QStringList l;
    for (ds.first(); !ds.eof(); ds.next()) l << ds.fieldByName(QStringLiteral("NAME")).asString();
    return l.join(QLatin1Char(','));
  }
  // Declared before ds, so the transaction is constructed before the dataset that is given its
  // address.
  Transaction tra{QString(), &db, true};
  Dataset ds{QStringLiteral("IBDataSetTest"), &db, &tra};
};

// Opening with no transaction started starts tra, fetches all 6 rows and puts the dataset on row 1
// with bof set. prior on row 1 and next on the last row leave the dataset where it is. eof is
// already true on the last row, not one step past it.
TEST_F(Browse, NavigationAndFieldsOverAllFetchedRows) {
  ds.setSql(QStringLiteral("SELECT N, NAME, AMOUNT, D FROM T ORDER BY N"));
  ds.open();
  EXPECT_TRUE(tra.active());  // started by the open
  EXPECT_EQ(ds.recordCount(), 6);
  EXPECT_TRUE(ds.bof());
  EXPECT_EQ(ds.recNo(), 1);
  ds.prior();
  EXPECT_TRUE(ds.bof());
  EXPECT_EQ(ds.recNo(), 1);
  ds.moveBy(2);
  EXPECT_EQ(ds.fieldByName(QStringLiteral("name")).asString(), QStringLiteral("three"));
  ds.last();
  EXPECT_TRUE(ds.eof());
  ds.next();
  EXPECT_EQ(ds.recNo(), 6);
  ds.setRecNo(1);
  // A Field follows the current row: after next the same object reads row 2, where AMOUNT is NULL,
  // shown as empty text and read as 0.0. Numbers are shown with a decimal comma and dates as
  // day.month.year.
  const Field amount = ds.fieldByName(QStringLiteral("AMOUNT"));
  EXPECT_EQ(amount.asString(), QStringLiteral("10,5"));
  EXPECT_EQ(ds.fieldByName(QStringLiteral("D")).asString(), QStringLiteral("31.01.2015"));
  ds.next();
  EXPECT_TRUE(amount.isNull());
  EXPECT_EQ(amount.asString(), QString());
  EXPECT_EQ(amount.asFloat(), 0.0);
  // findField returns an invalid field for an unknown name, while fieldByName throws.
  EXPECT_FALSE(ds.findField(QStringLiteral("NOSUCH")).valid());
  EXPECT_THROW(ds.fieldByName(QStringLiteral("NOSUCH")), Error);
  EXPECT_THROW(ds.setSql(QStringLiteral("SELECT 1 FROM T")), Error);  // only while closed
  // Closing also clears the count and the position to 0.
  ds.close();
  EXPECT_EQ(ds.recordCount(), 0);
  EXPECT_EQ(ds.recNo(), 0);
}

// Parameter names match in any case, and values set earlier survive a new text that still names
// them. With MIN > 4 and SEARCH = S%, only six is left.
TEST_F(Browse, ReplacedTextKeepsTheParameterValues) {
  ds.setSql(QStringLiteral("SELECT NAME FROM T WHERE N > :MIN /*FILTER*/ ORDER BY N"));
  ds.setParam(QStringLiteral("min"), 4);
  ds.open();
  EXPECT_EQ(names(), QStringLiteral("five,six"));
  ds.close();
  // A picker puts its condition at the marker and keeps the bound values.
  ds.setSql(QString(ds.sql()).replace(QLatin1String("/*FILTER*/"), QLatin1String("AND UPPER(NAME) LIKE :SEARCH")));
  ds.setParam(QStringLiteral("SEARCH"), QStringLiteral("S%"));
  ds.open();
  EXPECT_EQ(names(), QStringLiteral("six"));
  ds.close();
  ds.setSql(QStringLiteral("SELECT NAME FROM T WHERE N = :OTHER"));
  // The new text has no MIN parameter, so setting it throws.
  EXPECT_THROW(ds.setParam(QStringLiteral("MIN"), 1), Error);
  // Writing statements are refused when the dataset runs configuration texts.
  ds.setSelectOnly(true);
  ds.setSql(QStringLiteral("EXECUTE BLOCK RETURNS (X INTEGER) AS BEGIN X = 1; SUSPEND; END"));
  EXPECT_THROW(ds.open(), Error);
  EXPECT_FALSE(ds.active());
}

// The filter shows the even rows, Two, four and six, and the dataset stays on the record it was
// on. Bookmarks mark records, not positions: four is row 2 of the filtered view and row 4 of the
// unfiltered one. A bookmark to a hidden row is invalid, and going to it throws.
TEST_F(Browse, FilterBookmarksAndLocate) {
  ds.setSql(QStringLiteral("SELECT N, NAME FROM T ORDER BY N"));
  ds.open();
  ds.setRecNo(4);
  const Bookmark four = ds.bookmark();
  ds.setRecNo(2);
  const Bookmark two = ds.bookmark();
  ds.setOnFilterRecord([](Dataset& d, bool& accept) { accept = d.fieldByName(QStringLiteral("N")).asInteger() % 2 == 0; });
  ds.setFiltered(true);
  EXPECT_EQ(ds.recordCount(), 3);
  EXPECT_EQ(ds.fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Two"));  // stayed on its record
  EXPECT_EQ(names(), QStringLiteral("Two,four,six"));
  ds.setRecNo(1);
  EXPECT_TRUE(ds.bookmarkValid(four));
  ds.gotoBookmark(four);
  EXPECT_EQ(ds.recNo(), 2);
  ds.setFiltered(false);
  EXPECT_EQ(ds.recNo(), 4);  // same record, unfiltered position
  ds.setFiltered(true);
  ds.first();
  const Bookmark firstShown = ds.bookmark();
  EXPECT_EQ(firstShown, two);
  ds.setFiltered(false);
  ds.setRecNo(1);
  const Bookmark one = ds.bookmark();
  ds.setFiltered(true);
  EXPECT_FALSE(ds.bookmarkValid(one));  // hidden by the filter
  EXPECT_THROW(ds.gotoBookmark(one), Error);
  EXPECT_FALSE(ds.bookmarkValid(QByteArray()));
  // compareBookmarks puts the earlier record (two) before the later one (four).
  EXPECT_LT(Dataset::compareBookmarks(two, four), 0);
  ds.setFiltered(false);

  struct Case {
    const char* field;
    Variant value;
    int options;
    int found;  // record number, 0 = not found
  } cases[] = {
      {"N", Variant(5), 0, 5},
      {"N", Variant(qint64(3)), 0, 3},
      {"NAME", Variant(QStringLiteral("two")), 0, 0},
      {"NAME", Variant(QStringLiteral("two")), Dataset::CaseInsensitive, 2},
      {"NAME", Variant(QStringLiteral("fi")), Dataset::PartialKey, 5},
      {"NAME", Variant(QStringLiteral("SI")), Dataset::PartialKey | Dataset::CaseInsensitive, 6},
  };
  // Each locate starts at row 1. A match moves to the found record; a miss leaves the dataset on
  // row 1. INTEGER 5 matches both an int and a qint64. Without options the match is exact and
  // case-sensitive, so two misses Two. PartialKey matches a leading part of the value.
  for (const Case& c : cases) {
    ds.setRecNo(1);
    EXPECT_EQ(ds.locate(QString::fromLatin1(c.field), c.value, c.options), c.found != 0) << c.field;
    EXPECT_EQ(ds.recNo(), c.found ? c.found : 1) << c.field;
  }
}

// open sends one dataChanged and next sends one currentChanged. disableControls nests: moves made
// while disabled send nothing, and only the second enableControls ends it, sending one dataChanged
// and no currentChanged. close sends another dataChanged.
TEST_F(Browse, ControlsHearOneChangeAfterBulkMoves) {
  DataSource src(QStringLiteral("DataSourceTest"), &ds);
  QSignalSpy data(&src, &DataSource::dataChanged);
  QSignalSpy current(&src, &DataSource::currentChanged);
  ds.setSql(QStringLiteral("SELECT N FROM T"));
  ds.open();
  EXPECT_EQ(data.count(), 1);
  ds.next();
  EXPECT_EQ(current.count(), 1);
  ds.disableControls();
  ds.disableControls();
  for (ds.first(); !ds.eof(); ds.next()) {
  }
  ds.enableControls();
  EXPECT_TRUE(ds.controlsDisabled());
  ds.enableControls();
  EXPECT_FALSE(ds.controlsDisabled());
  EXPECT_EQ(current.count(), 1);
  EXPECT_EQ(data.count(), 2);  // one notice when the last disable ends
  ds.close();
  EXPECT_EQ(data.count(), 3);
}

TEST_F(Browse, TableModelShowsTheVisibleRows) {
  DataSource src(QStringLiteral("DataSourceTest"), &ds);
  DatasetModel model(&src);
  // In Warning mode the tester checks the model's consistency on each change and reports problems
  // as warnings.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  EXPECT_EQ(model.rowCount(), 0);
  ds.setSql(QStringLiteral("SELECT N, NAME, AMOUNT FROM T ORDER BY N"));
  ds.open();
  ASSERT_EQ(model.rowCount(), 6);
  ASSERT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("NAME"));
  // The display role gives the same text as the field, with a decimal comma and empty text for
  // NULL; the edit role gives the number 10.5. Numeric columns are aligned right.
  EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("10,5"));
  EXPECT_EQ(model.data(model.index(0, 2), Qt::EditRole).toDouble(), 10.5);
  EXPECT_EQ(model.data(model.index(1, 2)).toString(), QString());
  EXPECT_TRUE(model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
  QSignalSpy row(&model, &DatasetModel::currentRowChanged);
  ds.setRecNo(3);
  ASSERT_EQ(row.count(), 1);
  // currentRowChanged gives a zero-based row, so record 3 becomes row 2.
  EXPECT_EQ(row.at(0).at(0).toInt(), 2);
  ds.setOnFilterRecord([](Dataset& d, bool& a) { a = d.fieldByName(QStringLiteral("N")).asInteger() > 4; });
  ds.setFiltered(true);
  // The model counts only the rows the filter shows (five and six), and it is empty again once the
  // dataset closes.
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("five"));
  ds.close();
  EXPECT_EQ(model.rowCount(), 0);
}

// Row 4 divides by zero while the rows are fetched. open throws, but the dataset stays active with
// rows 1 to 3.
TEST_F(Browse, FailureWhileFetchingKeepsTheRowsReadSoFar) {
  ds.setSql(QStringLiteral("SELECT N, 10 / (N - 4) FROM T ORDER BY N"));
  EXPECT_THROW(ds.open(), Error);
  EXPECT_TRUE(ds.active());
  EXPECT_EQ(ds.recordCount(), 3);
}

}  // namespace
