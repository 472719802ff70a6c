// Multi-row lines written many to a statement store what one statement per
// line stores, on the embedded engine and through a Firebird server.

#include "EntryFixture.h"
#include "FbServer.h"

using namespace entrytest;

namespace {

constexpr qint64 kOne = 921, kMany = 922;  // written one by one, many at a time
const QString kSelect = QStringLiteral(
    "FLD_NUMGROUP,FLD_NUMSTR,FLD_KOSGU,FLD_KBK,FLD_KRDOCNUM,FLD_DATE1,FLD_SUM1,FLD_SUM2,FLD_STR1,FLD_REASON,FLD_FIN");

class LineBlocks : public EntryDb {
 protected:
  void SetUp() override {
    EntryDb::SetUp();
    addReport(kOne, QStringLiteral("По одной"), 1, QStringLiteral("lines_001.xls"), kSelect);
    addReport(kMany, QStringLiteral("Блоками"), 1, QStringLiteral("lines_001.xls"), kSelect);
    StrToAttribArray(kSelect, select);
  }

  static TFormLine line(int group, int n, const QString& str1, double sum1) {
    TFormLine l{group == 1 ? QStringLiteral("US_1") : QStringLiteral("US_2"), QStringLiteral("Строки %1").arg(group), 0,
                TFieldMR()};
    l.Line[FLD_NUMGROUP] = Variant(double(group));
    l.Line[FLD_NUMSTR] = Variant(double(n));
    l.Line[FLD_SUM1] = Variant(sum1);
    l.Line[FLD_STR1] = Variant(str1);
    return l;
  }
  // The lines of the first save: enough for several statements, two groups
  // by turns, catalog ids of no element (0, -1, empty), dates, texts of every
  // length their columns hold, so that blocks part by size as well as count.
  static QList<TFormLine> firstLines() {
    QList<TFormLine> lines;
    for (int i = 0; i < 300; ++i) {
      TFormLine l = line(1 + i % 2, i + 1, QStringLiteral("строка %1 ").arg(i).repeated(1 + i % 25).left(255), i * 1.25);
      const Variant kosgu[] = {Variant(qint64(0)), Variant(qint64(-1)), Variant(), Variant(qint64(7000 + i))};
      l.Line[FLD_KOSGU] = kosgu[i % 4];
      l.Line[FLD_KBK] = Variant(qint64(i % 5 ? 100 + i : 0));
      l.Line[FLD_KRDOCNUM] = i % 7 ? Variant(i) : Variant();
      l.Line[FLD_DATE1] = i % 3 ? Variant::fromDateNumber(Variant::dayNumberOf(QDate(2024, 1 + i % 12, 1 + i % 28))) : Variant();
      l.Line[FLD_SUM2] = i % 2 ? Variant(-i * 0.5) : Variant::null();
      l.Line[FLD_REASON] = Variant(QString(i % 50 == 0 ? 1024 : i % 9, QChar(0x0416)));
      l.Line[FLD_FIN] = Variant(qint64(3));
      lines << l;
    }
    return lines;
  }
  // The second save: a line the table refuses (666) among others, one too
  // long for its column and one the database cannot store, each failing as
  // one by one, and lines after them.
  static QList<TFormLine> secondLines() {
    QList<TFormLine> lines;
    for (int i = 0; i < 80; ++i) lines << line(1, 1000 + i, QStringLiteral("вторая %1").arg(i), i == 40 ? 666 : i);
    lines << line(2, 2000, QString(256, QLatin1Char('y')), 1) << line(2, 2001, QStringLiteral("\u4E2D"), 2)
          << line(1, 2002, QStringLiteral("после"), 3);
    return lines;
  }

  QStringList stored(qint64 report) {
    return rows(QStringLiteral("SELECT M.METACODE, M.METANAME, M.VALTYPE, D.NUM_GROUP, D.NUM_STR, D.ID_KOSGU, "
                               "D.ID_KOSGU IS NULL, D.ID_KBK, D.KRDOCNUM, D.DATE1, D.SUM1, D.SUM2, D.SUM2 IS NULL, "
                               "D.STR1, D.REASON FROM FORMDATAMR D JOIN FORMMETA M ON M.ID = D.ID_FORMMETA WHERE "
                               "M.ID_REPORT = %1 ORDER BY D.NUM_STR, D.NUM_GROUP")
                    .arg(report));
  }

  // Both saves through both paths under a header each; the results, the
  // messages and the stored rows compared.
  void compareSaves() {
    const double period = periodDay();
    const qint64 one = env.dm.FormHeaders_Syn(kOrg, kOne, period, 3, 2);
    const qint64 many = env.dm.FormHeaders_Syn(kOrg, kMany, period, 3, 2);
    ASSERT_GT(one, 0) << env.dm.GetLastError().toStdString();
    ASSERT_GT(many, 0);
    auto oneByOne = [&](const QList<TFormLine>& lines) {
      bool ok = true;
      for (const TFormLine& l : lines)
        if (env.dm.FormMetaDataMR_Syn(kOne, one, l.MetaCode, l.MetaName, l.ValType, l.Line, select) == -1) ok = false;
      return ok;
    };

    ASSERT_TRUE(oneByOne(firstLines())) << env.dm.GetLastError().toStdString();
    ASSERT_TRUE(env.dm.FormMetaDataMR_SynAll(kMany, many, firstLines(), select)) << env.dm.GetLastError().toStdString();
    const QStringList first = stored(kOne);
    EXPECT_EQ(first.size(), 300);
    EXPECT_EQ(stored(kMany), first);

    exec("ALTER TABLE FORMDATAMR ADD CONSTRAINT CK_TEST CHECK (SUM1 <> 666)");
    EXPECT_FALSE(oneByOne(secondLines()));
    const QString oldError = env.dm.GetLastError();
    EXPECT_FALSE(env.dm.FormMetaDataMR_SynAll(kMany, many, secondLines(), select));
    EXPECT_EQ(env.dm.GetLastError(), oldError);
    const QStringList second = stored(kOne);
    EXPECT_EQ(second.size(), 300 + 79 + 1);
    EXPECT_EQ(stored(kMany), second);
  }

  TFieldAttribEnumArray select;
};

}  // namespace

TEST_F(LineBlocks, EmbeddedStoresWhatLinesOneByOneStore) { compareSaves(); }

TEST_F(LineBlocks, ServerStoresWhatLinesOneByOneStore) {
  // the same database, moved into a server of the test's own
  qyvtest::FbServer server;
  ASSERT_NO_FATAL_FAILURE(moveIntoServer(server, QStringLiteral("lines.fdb")));
  compareSaves();
  env.dm.DisconnectDB();
}
