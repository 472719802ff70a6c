// Single cells written many to a statement store what one statement per cell
// stores, on the embedded engine and through a Firebird server.

#include "EntryFixture.h"
#include "FbServer.h"

using namespace entrytest;

namespace {

constexpr qint64 kOne = 911, kMany = 912;  // written one by one, many at a time

class CellBlocks : public EntryDb {
 protected:
  void SetUp() override {
    EntryDb::SetUp();
    addReport(kOne, QStringLiteral("По одной"), 0, QStringLiteral("cells_001.xls"));
    addReport(kMany, QStringLiteral("Блоками"), 0, QStringLiteral("cells_001.xls"));
  }

  // The cells of the first save: enough for several statements, texts of
  // every length the cells take (up to the longest each column holds), so
  // that blocks part by size as well as by count; a code given twice.
  static QList<TFormCell> firstCells() {
    QList<TFormCell> cells;
    for (int i = 0; i < 700; ++i) {
      cells << TFormCell{QStringLiteral("UF_%1").arg(i), QStringLiteral("Графа %1 ").arg(i).repeated(1 + i % 40),
                         i % 3 == 0 ? 1 : 2, QString::number(i * 1.25), i % 3 == 0 ? i : 0, i * 1.25};
    }
    cells << TFormCell{QStringLiteral("US_TEXT"), QStringLiteral("Итого"), 0, QStringLiteral("Итого по разделу «А»"), 0, 0}
          << TFormCell{QStringLiteral("US_EMPTY"), QStringLiteral("Пусто"), 0, QString(), 0, 0}
          << TFormCell{QString(100, QLatin1Char('K')), QString(1000, QChar(0x0416)), 0, QString(4000, QLatin1Char('z')), 0, 0}
          << TFormCell{QStringLiteral("UF_7"), QStringLiteral("Графа 7 again"), 2, QStringLiteral("7,5"), 0, 7.5};
    return cells;
  }
  // The second save over the first: values changed, new cells, one the
  // table refuses (666), one too long for its column and one the database
  // cannot store, each failing alone as one by one.
  static QList<TFormCell> secondCells() {
    QList<TFormCell> cells;
    for (int i = 0; i < 300; i += 2)
      cells << TFormCell{QStringLiteral("UF_%1").arg(i), QStringLiteral("Новая %1").arg(i), 2, QString(), 0, -i * 0.5};
    cells << TFormCell{QStringLiteral("UF_NEW"), QStringLiteral("Новая"), 2, QStringLiteral("1"), 0, 1}
          << TFormCell{QStringLiteral("UF_BAD"), QStringLiteral("Запрещено"), 2, QStringLiteral("666"), 0, 666}
          << TFormCell{QStringLiteral("US_LONG"), QStringLiteral("Длинная"), 0, QString(4001, QLatin1Char('y')), 0, 0}
          << TFormCell{QStringLiteral("US_HAN"), QStringLiteral("Знак"), 0, QStringLiteral("\u4E2D"), 0, 0}
          << TFormCell{QStringLiteral("UF_AFTER"), QStringLiteral("После"), 2, QStringLiteral("2"), 0, 2};
    return cells;
  }

  // Stored cells and cell definitions of the report.
  QStringList stored(qint64 report) {
    return rows(QStringLiteral("SELECT M.METACODE, M.METANAME, M.VALTYPE, D.VALUESTR, D.VALUESTR IS NULL, D.VALUEINT, "
                               "D.VALUEFLT FROM FORMMETA M LEFT JOIN FORMDATA D ON D.ID_FORMMETA = M.ID WHERE "
                               "M.ID_REPORT = %1 ORDER BY M.METACODE")
                    .arg(report));
  }

  // Both saves through both paths under a header each; the results, the
  // messages and the stored rows compared.
  void compareSaves() {
    const double period = periodDay();
    const qint64 one = env.dm.FormHeaders_Syn(kOrg, kOne, period, 2, 2);
    const qint64 many = env.dm.FormHeaders_Syn(kOrg, kMany, period, 2, 2);
    ASSERT_GT(one, 0) << env.dm.GetLastError().toStdString();
    ASSERT_GT(many, 0);
    auto oneByOne = [&](const QList<TFormCell>& cells) {
      bool ok = true;
      for (const TFormCell& c : cells)
        if (env.dm.FormMetaData_Syn(kOne, one, c.MetaCode, c.MetaName, c.ValType, c.ValueStr, c.ValueInt,
                                    c.ValueFlt) == -1)
          ok = false;
      return ok;
    };

    ASSERT_TRUE(oneByOne(firstCells())) << env.dm.GetLastError().toStdString();
    ASSERT_TRUE(env.dm.FormMetaData_SynAll(kMany, many, firstCells())) << env.dm.GetLastError().toStdString();
    const QStringList first = stored(kOne);
    EXPECT_EQ(first.size(), 703);
    EXPECT_EQ(stored(kMany), first);

    exec("ALTER TABLE FORMDATA ADD CONSTRAINT CK_TEST CHECK (VALUEFLT <> 666)");
    EXPECT_FALSE(oneByOne(secondCells()));
    const QString oldError = env.dm.GetLastError();
    EXPECT_FALSE(env.dm.FormMetaData_SynAll(kMany, many, secondCells()));
    EXPECT_EQ(env.dm.GetLastError(), oldError);
    const QStringList second = stored(kOne);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second.contains(QStringLiteral("UF_AFTER|После|2|2|0|0|2"))) << second.join('\n').toStdString();
    EXPECT_EQ(stored(kMany), second);
  }
};

}  // namespace

TEST_F(CellBlocks, EmbeddedStoresWhatCellsOneByOneStore) { compareSaves(); }

TEST_F(CellBlocks, ServerStoresWhatCellsOneByOneStore) {
  // the same database, moved into a server of the test's own
  qyvtest::FbServer server;
  ASSERT_NO_FATAL_FAILURE(moveIntoServer(server, QStringLiteral("cells.fdb")));
  compareSaves();
  env.dm.DisconnectDB();
}
