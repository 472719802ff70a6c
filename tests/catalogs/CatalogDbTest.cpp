// The data methods of users, catalogs, institutions and report configuration
// against one database built by our scripts for the whole suite.
#include <gtest/gtest.h>

#include <QDate>
#include <QSet>

#include "CatalogDb.h"
#include "QtPrinters.h"
#include "core/DBEntity.h"
#include "core/OrgCodes.h"
#include "core/Session.h"

namespace {

using qyv::Variant;

// Each test suite gets its own fresh copy of the template, opened once in SetUpTestSuite, so rows
// added by one test stay visible to the tests that follow in the same suite.
class CatalogDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The session is created once and kept for all suites; KbkLookups later writes its month and
    // year.
    if (!gSession) gSession = new TSession();
    ASSERT_TRUE(catalogtest::OpenSuiteDatabase()) << catalogtest::LastSetupError().toStdString(); }
  static void TearDownTestSuite() { catalogtest::CloseSuiteDatabase(); }
  // Every test starts with the Main dataset linked, which ds() and column() read.
  void SetUp() override { ASSERT_NE(dmDB, nullptr); dmDB->LinkData(QStringLiteral("Main")); }

  static qyv::fb::Dataset& ds() { return *dmDB->LinkedDataSet(); }

  // The values of one column of the linked dataset, in row order.
  static QStringList column(const QString& name) {
    QStringList out;
    qyv::fb::Dataset& d = ds();
    if (!d.active()) return out;
    // Walking the rows leaves the cursor at the end, so tests that check recNo set it after
    // calling column().
    for (d.first(); !d.eof(); d.next()) out << d.fieldByName(name).asString();
    return out;
  }

  static bool exec(const QString& sql, const TSqlParams& params = {}) { return dmDB->ExecStatement(sql, params); }
};

// ---- institutions ---------------------------------------------------------

const char* const kTree[] = {
    "1000000000000000",  // top
    "1000000100000000", "1000000200000000",  // under it
    "1000000100010000", "1000000100020000",  // under the first of those
    "1000000100010001",                      // lowest level
    "1000000100000001",                      // third group unused, fourth filled
    "2000000000000000", "2000000100000000",  // a second tree
};

// Adds the nine kTree institutions once per suite; institution n gets the INN 77n and the type n
// modulo 4, so kTree[1] is type 1.
class Institutions : public CatalogDb {
 protected:
  static void SetUpTestSuite() {
    CatalogDb::SetUpTestSuite();
    int n = 0;
    for (const char* code : kTree) {
      const qint64 id = dmDB->Organizations_Add(QString::fromLatin1(code), QStringLiteral("Учреждение %1").arg(code),
                                                QStringLiteral("Полное имя"), QStringLiteral("77%1").arg(n), n % 4,
                                                QString(), QString());
      ASSERT_GT(id, 0) << code << " " << dmDB->GetLastError().toStdString();
      ++n;
    }
  }
  // Codes returned for a WHERE condition, as a set so the comparison ignores row order; false
  // leaves out the all-institutions row.
  static QSet<QString> codesWhere(const QString& cond) {
    dmDB->Organizations_GetAll(cond, false);
    const QStringList codes = column(QStringLiteral("ORGCODE"));
    return QSet<QString>(codes.begin(), codes.end());
  }
};

TEST_F(Institutions, WhereLevelRunAgainstTheTree) {
  struct Case {
    const char* parent;
    bool self;
    QSet<QString> codes;
  };
  auto S = [](std::initializer_list<const char*> l) {
    QSet<QString> s;
    for (const char* c : l) s.insert(QString::fromLatin1(c));
    return s;
  };
  // Only direct children are listed: under 1000000100000000 come the two codes with the third
  // group filled, not 1000000100000001 or the lowest-level code. self adds the parent itself, and
  // a code with a quote or of only four characters runs and finds nothing.
  const Case cases[] = {
      {"0000000000000000", false, S({})},
      {"0000000000000000", true, S({})},
      {"1000000000000000", false, S({"1000000100000000", "1000000200000000"})},
      {"1000000000000000", true, S({"1000000000000000", "1000000100000000", "1000000200000000"})},
      {"1000000100000000", false, S({"1000000100010000", "1000000100020000"})},
      {"1000000100010000", false, S({"1000000100010001"})},
      {"1000000100010001", false, S({"1000000100010001"})},  // lowest level: that code only
      {"2000000000000000", false, S({"2000000100000000"})},
      {"1000000200000000", false, S({})},
      {"10'0000000000000", true, S({})},
      {"1000", true, S({})},
  };
  for (const Case& c : cases) {
    const QString cond = TdmDB::Organizations_WhereLevel(QString::fromLatin1(c.parent), c.self);
    // An unchanged last error shows the condition ran without a database failure, even when the
    // expected set is empty.
    const QString before = dmDB->GetLastError();
    EXPECT_EQ(codesWhere(cond), c.codes) << c.parent << " " << c.self << " " << cond.toStdString();
    EXPECT_EQ(dmDB->GetLastError(), before) << cond.toStdString();  // the condition ran
  }
  // Consolidation takes the mask and leaves out the institution itself: the
  // lowest level then finds nothing, a body its whole subtree.
  struct MaskCase {
    const char* code;
    int others;
  };
  // Worked count for 1000000100000000: its mask matches 1000000100010000, 1000000100020000,
  // 1000000100010001 and 1000000100000001, four rows besides itself; the top code adds the two
  // second-level codes, giving six.
  for (const MaskCase& m : {MaskCase{"1000000100010001", 0}, MaskCase{"1000000100010000", 1},
                            MaskCase{"1000000100000000", 4}, MaskCase{"1000000000000000", 6}}) {
    const QString code = QString::fromLatin1(m.code);
    const Variant n = dmDB->ExecCommand(
        -1, QStringLiteral("SELECT COUNT(*) FROM ORGANIZATIONS WHERE ORGCODE LIKE :MASK AND ID <> :ID"),
        {{"MASK", OrganizationMask(code)}, {"ID", dmDB->Organizations_GetIdByCode(code)}});
    EXPECT_EQ(n.toInt(), m.others) << m.code;
  }
}

TEST_F(Institutions, AllRowOnceAndFirstAndEntityList) {
  // With the all row requested, the list holds the nine kTree rows plus one all-institutions row;
  // the count holds because the institutions added by later tests of this suite are not there yet.
  dmDB->Organizations_GetAll(QStringLiteral("1=1"), true);
  const QStringList names = column(QStringLiteral("ORGNAME"));
  ASSERT_EQ(names.size(), int(std::size(kTree)) + 1);
  EXPECT_EQ(names.first(), QStringLiteral("Все учреждения"));
  EXPECT_EQ(names.count(QStringLiteral("Все учреждения")), 1);
  // Types follow n modulo 4: the all row and kTree[0] (type 0) show a dash, and kTree[1] (type 1)
  // shows Казенное.
  EXPECT_EQ(column(QStringLiteral("ORGTYPESTR")).mid(0, 3),
            QStringList({QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("Казенное")}));

  ds().setRecNo(3);
  TOrganizationEntityList list;
  list.Load(ds());
  // Load reads every row but puts the cursor back on row 3.
  EXPECT_EQ(ds().recNo(), 3);  // left where it stood
  ASSERT_EQ(list.FList.size(), int(std::size(kTree)) + 1);
  // Index 0 is the all row, so kTree[n] sits at index n+1.
  EXPECT_EQ(list.FList[0].Id, 0);
  EXPECT_EQ(list.FList[1].OrgCode, QLatin1String(kTree[0]));
  EXPECT_EQ(list.FList[2].OrgType, 1);
  EXPECT_EQ(list.GetItemIndexById(list.FList[4].Id), 4);
  EXPECT_EQ(list.GetItemIndexById(-5), -1);
  list.AddItem(list.FList[4]);
  // With a duplicate appended, the lookup returns the first index; unknown ids and an empty list
  // give -1.
  EXPECT_EQ(list.GetItemIndexById(list.FList[4].Id), 4);  // the first of two
  EXPECT_EQ(TOrganizationEntityList().GetItemIndexById(0), -1);

  dmDB->Catalog_GetAll(QStringLiteral("FIN"));  // lacks the institution columns
  EXPECT_ANY_THROW(list.Load(ds()));
}

TEST_F(Institutions, CommandsLookupsAndRefusals) {
  const QString code = QStringLiteral("3000000000000000");
  const qint64 id = dmDB->Organizations_Add(code, QStringLiteral("Новое"), QStringLiteral("Новое полное"),
                                            QStringLiteral("5500"), 2, QStringLiteral("03"), QStringLiteral("a@b"));
  ASSERT_GT(id, 0);
  // A second institution with the same code is refused with -1 and a message; an unknown code
  // gives -1, and an unknown id gives an empty name.
  EXPECT_EQ(dmDB->Organizations_Add(code, QStringLiteral("Другое"), QString(), QString(), 0, QString(), QString()), -1);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Учреждение с заданным кодом уже существует!"));
  EXPECT_EQ(dmDB->Organizations_GetIdByCode(code), id);
  EXPECT_EQ(dmDB->Organizations_GetIdByCode(QStringLiteral("3999000000000000")), -1);
  EXPECT_EQ(dmDB->Organizations_GetNameById(id), QStringLiteral("Новое"));
  EXPECT_EQ(dmDB->Organizations_GetCodeById(id), code);
  EXPECT_EQ(dmDB->Organizations_GetInnById(id), QStringLiteral("5500"));
  EXPECT_EQ(dmDB->Organizations_GetNameByCode(code), QStringLiteral("Новое"));
  EXPECT_EQ(dmDB->Organizations_GetNameById(987654), QString());

  // Same INN under two bodies: the parent decides, no parent searches all.
  const qint64 sub = dmDB->Organizations_Add(QStringLiteral("3000000100000000"), QStringLiteral("Подвед"), QString(),
                                             QStringLiteral("5501"), 1, QString(), QString());
  // Lookups by INN give 0 when nothing is found, unlike the -1 of the code lookup: the
  // 3000000000000000 parent finds its child, the unrelated 1000000000000000 parent finds nothing,
  // and a quote in the INN is only a miss.
  EXPECT_EQ(dmDB->Organizations_GetIdByInn(QStringLiteral("5501"), code), sub);
  EXPECT_EQ(dmDB->Organizations_GetIdByInn(QStringLiteral("5501"), QStringLiteral("1000000000000000")), 0);
  EXPECT_EQ(dmDB->Organizations_GetIdByInn(QStringLiteral("5501"), QString()), sub);
  EXPECT_EQ(dmDB->Organizations_GetIdByInn(QStringLiteral("0'1"), QString()), 0);

  // Modify returns -1 for a code already taken by another institution and -2 for an unknown id,
  // each with its own message; a success returns zero or more.
  EXPECT_EQ(dmDB->Organizations_Mod(sub, code, QStringLiteral("x"), QString(), QString(), 0, QString(), QString()), -1);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Учреждение с заданным кодом уже существует!"));
  EXPECT_EQ(dmDB->Organizations_Mod(987654, QStringLiteral("3000000900000000"), QStringLiteral("x"), QString(),
                                    QString(), 0, QString(), QString()),
            -2);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Невозможно изменить учреждение!"));
  EXPECT_GE(dmDB->Organizations_Mod(sub, QStringLiteral("3000000200000000"), QStringLiteral("Подвед 2"), QString(),
                                    QStringLiteral("5501"), 3, QString(), QString()),
            0);
  EXPECT_EQ(dmDB->Organizations_GetNameByCode(QStringLiteral("3000000200000000")), QStringLiteral("Подвед 2"));
  // Removing twice gives 0 the first time, then -1 with a message once the row is gone.
  EXPECT_EQ(dmDB->Organizations_Rem(sub), 0);
  EXPECT_EQ(dmDB->Organizations_Rem(sub), -1);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Невозможно удалить учреждение!"));
}

TEST_F(Institutions, RequisitesInsertThenUpdate) {
  const qint64 org = dmDB->Organizations_Add(QStringLiteral("4000000000000000"), QStringLiteral("Р"), QString(),
                                             QString(), 0, QString(), QString());
  ASSERT_GT(org, 0);
  TRekvArray rekv;
  // REKV_ORG is filled beforehand to show that GetRekv overwrites only the positions backed by
  // columns.
  rekv[REKV_ORG] = Variant("caller's");
  ASSERT_TRUE(dmDB->OrgRekv_GetRekv(org, rekv));  // no row yet
  EXPECT_EQ(rekv[REKV_OKPO], Variant(""));
  EXPECT_EQ(rekv[REKV_OKVED], Variant(""));
  EXPECT_EQ(rekv[REKV_ORG], Variant("caller's"));  // positions without a column are kept

  // Each value holds a quote and Cyrillic text, which must come back unchanged.
  for (int i = REKV_OKPO; i <= REKV_OKVED; ++i) rekv[i] = QStringLiteral("v%1 'кав'").arg(i);
  ASSERT_TRUE(dmDB->OrgRekv_Syn(org, rekv)) << dmDB->GetLastError().toStdString();
  rekv[REKV_RUKFIO] = QStringLiteral("Иванов И.И.");
  rekv[REKV_KPP] = Variant();
  // The second Syn for the same institution updates the existing row, so exactly one row exists
  // afterwards; a null KPP reads back as an empty string.
  ASSERT_TRUE(dmDB->OrgRekv_Syn(org, rekv));
  EXPECT_EQ(dmDB->ExecCommand(0, QStringLiteral("SELECT COUNT(*) FROM ORGREKV WHERE ID_ORGANIZATION = :ID"),
                              {{"ID", org}}).toInt(), 1);
  TRekvArray back;
  ASSERT_TRUE(dmDB->OrgRekv_GetRekv(org, back));
  EXPECT_EQ(back[REKV_RUKFIO], Variant("Иванов И.И."));
  EXPECT_EQ(back[REKV_KPP], Variant(""));
  EXPECT_EQ(back[REKV_OKPO], Variant(QStringLiteral("v%1 'кав'").arg(int(REKV_OKPO))));
  EXPECT_TRUE(back[REKV_DATEC].isEmpty());

  // A failure outside a batch leaves no transaction behind.
  EXPECT_FALSE(dmDB->OrgRekv_Syn(987654, rekv));  // no such institution
  // The failed Syn leaves no open execute transaction, and the institution written earlier is
  // unaffected.
  EXPECT_FALSE(dmDB->IBTransactionExecute.active());
  EXPECT_EQ(dmDB->Organizations_GetNameById(org), QStringLiteral("Р"));
}

TEST_F(CatalogDb, AccountCombinations) {
  // A combination is identified by its three codes: the same triple again is refused with -1 and a
  // message, even with a different name and type.
  const qint64 id = dmDB->Combinations_Add(QStringLiteral("020500000"), QStringLiteral("20"), QStringLiteral("560"),
                                           QStringLiteral("Авансы"), 1);
  ASSERT_GT(id, 0);
  EXPECT_EQ(dmDB->Combinations_Add(QStringLiteral("020500000"), QStringLiteral("20"), QStringLiteral("560"),
                                   QStringLiteral("Ещё"), 2),
            -1);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Невозможно добавить комбинацию для ввода задолженностей!"));
  EXPECT_EQ(dmDB->Combinations_GetIdByCode(QStringLiteral("020500000"), QStringLiteral("20"), QStringLiteral("560")), id);
  EXPECT_EQ(dmDB->Combinations_GetNameById(id), QStringLiteral("Авансы"));
  EXPECT_FALSE(dmDB->Combinations_GetCodeById(id).isEmpty());
  // Changing the second code to 30 still succeeds for the same id, and the renamed row appears in
  // the catalog listing.
  EXPECT_GE(dmDB->Combinations_Mod(id, QStringLiteral("020500000"), QStringLiteral("30"), QStringLiteral("560"),
                                   QStringLiteral("Авансы 2"), 1),
            0);
  EXPECT_EQ(dmDB->Combinations_GetNameById(id), QStringLiteral("Авансы 2"));
  dmDB->Catalog_GetAll(QStringLiteral("COMBINATIONS"), QStringLiteral("SCH_DK1,SCH_DK2,SCH_DK3"), QStringLiteral("1=1"));
  EXPECT_TRUE(column(QStringLiteral("COMBNAME")).contains(QStringLiteral("Авансы 2")));
  EXPECT_EQ(dmDB->Combinations_Rem(id), 0);
  EXPECT_EQ(dmDB->Combinations_Rem(id), -1);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Невозможно удалить комбинацию для ввода задолженностей!"));
}

}  // namespace

namespace {

// ---- generic catalogs ------------------------------------------------------

TEST_F(CatalogDb, AddModRemAndRefusals) {
  // Catalog_Add takes the table, code, full name, short name, type, sub-type and year, with -1 for
  // an absent number; table names are not case-sensitive, so fin finds the existing code 8.
  const QString fin = QStringLiteral("FIN");
  const qint64 id = dmDB->Catalog_Add(fin, QStringLiteral("8"), QStringLiteral("Восьмой"), QString(), -1, -1, -1);
  ASSERT_GT(id, 0) << dmDB->GetLastError().toStdString();
  // No short name was given, so the short-name lookup returns an empty string.
  EXPECT_EQ(dmDB->Catalog_GetNameShortByCode(fin, QStringLiteral("8")), QString());
  EXPECT_EQ(dmDB->Catalog_Add(QStringLiteral("fin"), QStringLiteral("8"), QStringLiteral("Дубль"), QString(), -1, -1, -1), -1);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Элемент справочника с заданным кодом уже существует!"));
  EXPECT_GE(dmDB->Catalog_Mod(fin, id, QStringLiteral("8"), QStringLiteral("Восьмой вид"), QStringLiteral("8-й"), -1, -1), 0);
  EXPECT_EQ(dmDB->Catalog_GetNameShortByCode(fin, QStringLiteral("8")), QStringLiteral("8-й"));
  EXPECT_EQ(dmDB->Catalog_GetNameById(fin, id), QStringLiteral("Восьмой вид"));
  EXPECT_EQ(dmDB->Catalog_GetCodeById(fin, id), QStringLiteral("8"));
  EXPECT_EQ(dmDB->Catalog_GetIdByCode(fin, QStringLiteral("8")), id);
  EXPECT_EQ(dmDB->Catalog_GetIdByCode(fin, QStringLiteral("99")), -1);
  // Names are matched without regard to case.
  EXPECT_EQ(dmDB->Catalog_GetIdByName(fin, QStringLiteral("восьмой ВИД")), id);
  EXPECT_EQ(dmDB->Catalog_GetIdByCodeLike(fin, QStringLiteral("8")), id);
  // A code-like lookup gives 0 when nothing matches and -1 for an empty code.
  EXPECT_EQ(dmDB->Catalog_GetIdByCodeLike(fin, QStringLiteral("9")), 0);
  EXPECT_EQ(dmDB->Catalog_GetIdByCodeLike(fin, QString()), -1);

  const qint64 other = dmDB->Catalog_Add(fin, QStringLiteral("9"), QStringLiteral("Девятый"), QString(), -1, -1, -1);
  // Modify follows the institution rules: -1 for a taken code and -2 for an unknown id; Rem gives
  // 0, then -1.
  EXPECT_EQ(dmDB->Catalog_Mod(fin, other, QStringLiteral("8"), QStringLiteral("x"), QString(), -1, -1), -1);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Элемент справочника с заданным кодом уже существует!"));
  EXPECT_EQ(dmDB->Catalog_Mod(fin, 987654, QStringLiteral("77"), QStringLiteral("x"), QString(), -1, -1), -2);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Невозможно изменить элемент справочника!"));
  EXPECT_EQ(dmDB->Catalog_Rem(fin, other), 0);
  EXPECT_EQ(dmDB->Catalog_Rem(fin, other), -1);
  EXPECT_EQ(dmDB->GetLastError(), QStringLiteral("Невозможно удалить элемент справочника!"));

  // Optional values go to their own parameters: a year without a sub-type
  // lands in YEARZ, the sub-type stays NULL.
  const qint64 acc = dmDB->Catalog_Add(QStringLiteral("ACCOUNT"), QStringLiteral("030000000"), QStringLiteral("Счет"),
                                       QString(), 1, -1, 2021);
  ASSERT_GT(acc, 0) << dmDB->GetLastError().toStdString();
  // The last argument of Catalog_GetFieldById decides how NULL comes back: false gives an empty
  // value and true a null one; an unknown id gives an empty value.
  EXPECT_EQ(dmDB->Catalog_GetFieldById(QStringLiteral("ACCOUNT"), acc, QStringLiteral("YEARZ"), false).toInt(), 2021);
  EXPECT_EQ(dmDB->Catalog_GetFieldById(QStringLiteral("ACCOUNT"), acc, QStringLiteral("CATELTYPE"), false).toInt(), 1);
  EXPECT_TRUE(dmDB->Catalog_GetFieldById(QStringLiteral("ACCOUNT"), acc, QStringLiteral("CATELSUBTYPE"), false).isEmpty());
  EXPECT_TRUE(dmDB->Catalog_GetFieldById(QStringLiteral("ACCOUNT"), acc, QStringLiteral("CATELSUBTYPE"), true).isNull());
  EXPECT_TRUE(dmDB->Catalog_GetFieldById(QStringLiteral("ACCOUNT"), 987654, QStringLiteral("YEARZ"), true).isEmpty());
  // An exact year finds the row; another year gives 0.
  EXPECT_EQ(dmDB->Catalog_GetIdByCodeAndYear(QStringLiteral("ACCOUNT"), QStringLiteral("030000000"), 2021), acc);
  EXPECT_EQ(dmDB->Catalog_GetIdByCodeAndYear(QStringLiteral("ACCOUNT"), QStringLiteral("030000000"), 2020), 0);
  EXPECT_EQ(dmDB->Catalog_GetTypeByCode(QStringLiteral("ACCOUNT"), QStringLiteral("030000000")), 1);

  // A database failure keeps the start value and the server's text.
  EXPECT_EQ(dmDB->Catalog_Add(QStringLiteral("NOSUCHTABLE"), QStringLiteral("1"), QStringLiteral("x"), QString(), -1, -1, -1), -1);
  EXPECT_FALSE(dmDB->GetLastError().isEmpty());
  EXPECT_NE(dmDB->GetLastError(), QStringLiteral("Элемент справочника с заданным кодом уже существует!"));
  EXPECT_FALSE(dmDB->IBTransactionExecute.active());
}

TEST_F(CatalogDb, AllRowsAppearOnce) {
  // The all row, coded 0 and named Все виды, appears once and first only when it is asked for.
  dmDB->Fin_GetAll(QStringLiteral("1=1"), true);
  QStringList names = column(QStringLiteral("CATELNAME"));
  EXPECT_EQ(names.count(QStringLiteral("Все виды")), 1);
  EXPECT_EQ(column(QStringLiteral("CATELCODE")).first(), QStringLiteral("0"));
  dmDB->Fin_GetAll(QStringLiteral("1=1"), false);
  EXPECT_EQ(column(QStringLiteral("CATELNAME")).count(QStringLiteral("Все виды")), 0);

  // The listing must hold exactly these three codes after the all row coded 000, in code order.
  for (const char* code : {"211", "226", "310"})
    ASSERT_GT(dmDB->Catalog_Add(QStringLiteral("KOSGU"), QString::fromLatin1(code), QStringLiteral("К"), QString(), 1, -1, -1), 0);
  dmDB->Kosgu_GetAll(QStringLiteral("1=1"), true);
  EXPECT_EQ(column(QStringLiteral("CATELCODE")),
            QStringList({QStringLiteral("000"), QStringLiteral("211"), QStringLiteral("226"), QStringLiteral("310")}));
  EXPECT_EQ(column(QStringLiteral("CATELNAME")).first(), QStringLiteral("Все"));
  // The condition drops 310, so CATELIZM has three entries: the all row's, then those of 211 and
  // 226.
  dmDB->Kosgu_GetIzm(QStringLiteral("CATELCODE <> '310'"), true);
  EXPECT_EQ(column(QStringLiteral("CATELIZM")),
            QStringList({QStringLiteral("000"), QStringLiteral("001"), QStringLiteral("006")}));

  // The selection dialog's marker stays usable in the condition.
  dmDB->Kosgu_GetAll(QStringLiteral("1=1/*FILTER*/"), false);
  // Three rows: the added codes, without the all row.
  EXPECT_EQ(column(QStringLiteral("CATELCODE")).size(), 3);
}

TEST_F(CatalogDb, TypeNamesAndEntityList) {
  // Row t gets type t and sub-type 2 - t, so S0 is type 0 with sub-type 2, and S2 is type 2 with
  // sub-type 0.
  for (int t = 0; t < 3; ++t)
    ASSERT_GT(dmDB->Catalog_Add(QStringLiteral("SUBSIDIC"), QStringLiteral("S%1").arg(t), QStringLiteral("Программа %1").arg(t),
                                QString(), t, 2 - t, -1),
              0)
        << dmDB->GetLastError().toStdString();
  // Type names are picked by type number: S0 and S1 get the two names, quote kept, and S2, whose
  // type 2 has no name, gets an empty string; with no sub-type names no CATELSUBTYPESTR column is
  // made.
  dmDB->Catalog_GetAllWithTypesParsing(QStringLiteral("subsidic"), {QStringLiteral("Для бюджетных"), QStringLiteral("Для 'казенных'")},
                                       {}, QStringLiteral("CATELCODE"));
  EXPECT_EQ(column(QStringLiteral("CATELTYPESTR")),
            QStringList({QStringLiteral("Для бюджетных"), QStringLiteral("Для 'казенных'"), QString()}));
  EXPECT_FALSE(ds().findField(QStringLiteral("CATELSUBTYPESTR")).valid());
  // In descending code order S2, S1, S0, the sub-types 0, 1, 2 map to П0, П1 and nothing, and the
  // types 2, 1, 0 map to nothing, nothing and У.
  dmDB->Catalog_GetAllWithTypesParsing(QStringLiteral("SUBSIDIC"), {QStringLiteral("У")},
                                       {QStringLiteral("П0"), QStringLiteral("П1")}, QStringLiteral("CATELCODE DESC"));
  EXPECT_EQ(column(QStringLiteral("CATELCODE")), QStringList({QStringLiteral("S2"), QStringLiteral("S1"), QStringLiteral("S0")}));
  EXPECT_EQ(column(QStringLiteral("CATELSUBTYPESTR")), QStringList({QStringLiteral("П0"), QStringLiteral("П1"), QString()}));
  EXPECT_EQ(column(QStringLiteral("CATELTYPESTR")), QStringList({QString(), QString(), QStringLiteral("У")}));

  dmDB->Catalog_GetAll(QStringLiteral("SUBSIDIC"));
  ds().setRecNo(2);
  TCatalogEntityList list;
  // Load keeps the cursor on row 2; the list has one item per dataset row, in order, so FList[0]
  // is S0 with sub-type 2.
  list.Load(ds());
  EXPECT_EQ(ds().recNo(), 2);
  ASSERT_EQ(list.FList.size(), 3);
  EXPECT_EQ(list.FList[2].CatElCode, QStringLiteral("S2"));
  EXPECT_EQ(list.FList[2].CatElType, 2);
  EXPECT_EQ(list.FList[0].CatElSubType, 2);
  EXPECT_EQ(list.GetItemIndexById(list.FList[1].Id), 1);
  list.AddItem(list.FList[1]);
  EXPECT_EQ(list.GetItemIndexById(list.FList[1].Id), 1);
  EXPECT_EQ(TCatalogEntityList().GetItemIndexById(0), -1);

  dmDB->ReportSets_GetAll();  // no type columns: 0, and an empty code
  // Every loaded item must have type 0 and an empty code, so the S rows loaded before must not
  // survive this Load.
  list.Load(ds());
  for (const TCatalogEntity& e : list.FList) {
    EXPECT_EQ(e.CatElType, 0);
    EXPECT_EQ(e.CatElCode, QString());
  }
  dmDB->Organizations_GetAll(QStringLiteral("1=1"), false);  // no catalog columns
  EXPECT_ANY_THROW(list.Load(ds()));
}

// The first code has no year; k is the second, which every matching case below must find.
TEST_F(CatalogDb, KbkLookups) {
  struct Row {
    const char* code;
    int year;
  };
  QHash<QString, qint64> ids;
  for (const Row& r : {Row{"71011111111111111111", -1}, Row{"71012345678901234567", 2016}, Row{"71022222222222222222", 2016}}) {
    const qint64 id = dmDB->Catalog_Add(QStringLiteral("KBK"), QString::fromLatin1(r.code), QStringLiteral("КБК"), QString(), 1, -1, r.year);
    ASSERT_GT(id, 0) << dmDB->GetLastError().toStdString();
    ids[QString::fromLatin1(r.code)] = id;
  }
  const qint64 k = ids[QStringLiteral("71012345678901234567")];
  struct Case {
    const char* code;
    qint64 id;
  };
  const Case cases[] = {
      {"12345678901234567", k},     // 17 characters: "710" in front, then "%"
      {"71012345678901234", k},     // 17 characters beginning with "710": as it is, then "%"
      {"1012345678901234567", 0},   // 19 characters: no prefix
      {"7101234567890123456", k},   // 19 characters: the code, then "%"
      {"71012345678901234567", k},  // 20 characters: exactly
      {"71012345678901234568", 0},
      {"2345678901234567", 0},      // 16 characters: "710" + code + "%" matches nothing
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(dmDB->Kbk_GetIdByCodeLike(QString::fromLatin1(c.code)), c.id) << c.code;

  // From 2016 the account form of the code leaves out its first three characters.
  gSession->MonthStr = QStringLiteral("06");
  gSession->YearStr = QStringLiteral("2015");
  EXPECT_EQ(dmDB->Kbk_GetCodeForAccById(k), QStringLiteral("71012345678901234"));
  gSession->YearStr = QStringLiteral("2016");
  EXPECT_EQ(dmDB->Kbk_GetCodeForAccById(k), QStringLiteral("12345678901234567"));
  EXPECT_EQ(dmDB->Kbk_GetCodeForAccById(987654), QString());
  EXPECT_FALSE(dmDB->Catalog_GetKBKById(QStringLiteral("KBK"), k, 0).isEmpty());
}

TEST_F(CatalogDb, AccountChartByYearAndFinancingCodes) {
  struct Row {
    const char* code;
    int year;
  };
  QHash<QString, qint64> ids;
  // Rows are keyed as code/year, with -1 for no year; 010111000 exists undated and for 2018 and
  // 2019, and 020111000 only for 2017.
  for (const Row& r : {Row{"010111000", -1}, Row{"010111000", 2018}, Row{"010111000", 2019}, Row{"020111000", 2017},
                       Row{"10", -1}}) {
    const qint64 id = dmDB->Catalog_Add(QStringLiteral("ACCOUNT"), QString::fromLatin1(r.code), QStringLiteral("Счет"),
                                        QString(), 0, 0, r.year);
    ASSERT_GT(id, 0) << r.code << " " << r.year << " " << dmDB->GetLastError().toStdString();
    ids[QStringLiteral("%1/%2").arg(r.code).arg(r.year)] = id;
  }
  struct Case {
    const char* code;
    int year;
    const char* row;  // key of the expected row, "" for none
  };
  const Case cases[] = {
      {"010111000", 2017, "010111000/-1"}, {"010111000", 2018, "010111000/2018"},
      {"010111000", 2019, "010111000/2019"}, {"010111000", 2023, "010111000/2019"},
      {"020111000", 2017, "020111000/2017"}, {"020111000", 2016, "020111000/2017"},
      {"020111000", 2018, ""},               {"020111000", 2019, ""},
  };
  // The table fixes the choice: 2023 falls back to the 2019 row, 2017 to the undated row, 2016
  // takes the 2017 row of 020111000, and 2018 finds nothing for it.
  for (const Case& c : cases)
    EXPECT_EQ(dmDB->Account_GetIdByCodeAndYear(QString::fromLatin1(c.code), c.year),
              *c.row ? ids.value(QString::fromLatin1(c.row)) : 0)
        << c.code << " " << c.year;
  // An empty code gives -1 instead of 0.
  EXPECT_EQ(dmDB->Account_GetIdByCodeAndYear(QString(), 2019), -1);

  const qint64 acc2 = ids[QStringLiteral("10/-1")], acc9 = ids[QStringLiteral("010111000/2019")];
  const qint64 fin2 = dmDB->Catalog_GetIdByCode(QStringLiteral("FIN"), QStringLiteral("2"));
  ASSERT_GT(fin2, 0);
  struct Fin {
    qint64 acc, fin;
    bool zFinFirst;
    const char* text;
  };
  // Worked results: the two-character account 10 with fin 2 reads 10-2, or 210 with the fin first;
  // fin 0 gives 10 or 010. The nine-character 010111000 with fin 2 reads 210111000 in both modes,
  // and an unknown account gives an empty string.
  for (const Fin& f : {Fin{acc2, fin2, false, "10-2"}, Fin{acc2, 0, false, "10"}, Fin{acc2, fin2, true, "210"},
                       Fin{acc2, 0, true, "010"}, Fin{acc9, fin2, false, "210111000"}, Fin{acc9, fin2, true, "210111000"},
                       Fin{acc9, 0, false, "010111000"}, Fin{987654, fin2, false, ""}})
    EXPECT_EQ(dmDB->GetAccWithFinById(f.acc, f.fin, f.zFinFirst), QString::fromLatin1(f.text)) << f.text;
  EXPECT_EQ(dmDB->GetFinById(fin2), QStringLiteral("2"));
  // An unknown fin id reads as 0, the same text that fin 0 puts in front of 10.
  EXPECT_EQ(dmDB->GetFinById(987654), QStringLiteral("0"));

  // Off-balance accounts only with lAll, and never an extra row.
  ASSERT_GT(dmDB->Catalog_Add(QStringLiteral("ACCOUNT"), QStringLiteral("01"), QStringLiteral("Забаланс"), QString(), 0, 1, -1), 0);
  dmDB->Account_GetAll(QStringLiteral("1=1"), false);
  const QStringList balance = column(QStringLiteral("CATELCODE"));
  EXPECT_FALSE(balance.contains(QStringLiteral("01")));
  EXPECT_TRUE(column(QStringLiteral("CATELSUBTYPE")).filter(QStringLiteral("1")).isEmpty());
  dmDB->Account_GetAll(QStringLiteral("1=1"), true);
  const QStringList all = column(QStringLiteral("CATELCODE"));
  // With lAll the listing has exactly as many rows as the ACCOUNT table, so no all row is added.
  EXPECT_EQ(all.size(), dmDB->ExecCommand(0, QStringLiteral("SELECT COUNT(*) FROM ACCOUNT")).toInt());
  for (const QString& code : balance) EXPECT_TRUE(all.contains(code)) << code.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("01")));
  EXPECT_EQ(column(QStringLiteral("CATELSUBTYPE")).filter(QStringLiteral("1")).size(), 1);
  EXPECT_EQ(all.indexOf(QStringLiteral("01")), all.size() - 1);  // ordered by sub-type first
  // An "or" in the caller's condition cannot bring in off-balance accounts.
  dmDB->Account_GetAll(QStringLiteral("1=0 or 1=1"), false);
  // Equal to the earlier list, order included.
  EXPECT_EQ(column(QStringLiteral("CATELCODE")), balance);
}

TEST_F(CatalogDb, ReasonsOnlyForTheirReport) {
  // R1 is type 0 for 2020, R2 is type 0 with no year, and R3 is type 1 for 2020.
  ASSERT_GT(dmDB->Catalog_Add(QStringLiteral("CREASON"), QStringLiteral("R1"), QStringLiteral("Причина"), QString(), 0, -1, 2020), 0);
  const qint64 always = dmDB->Catalog_Add(QStringLiteral("CREASON"), QStringLiteral("R2"), QStringLiteral("Всегда"), QString(), 0, -1, -1);
  ASSERT_GT(dmDB->Catalog_Add(QStringLiteral("CREASON"), QStringLiteral("R3"), QStringLiteral("Другой тип"), QString(), 1, -1, 2020), 0);
  const qint64 r1 = dmDB->Catalog_GetIdByCodeAndYear(QStringLiteral("CREASON"), QStringLiteral("R1"), 2020);
  // For report 86 only type-0 reasons are found: R1 for its own year, R2 for 2021 as well, and R3
  // never.
  EXPECT_EQ(dmDB->CReason_GetIdByCodeAndYear(86, QStringLiteral("R1"), 2020), r1);
  EXPECT_EQ(dmDB->CReason_GetIdByCodeAndYear(86, QStringLiteral("R1"), 2021), 0);
  EXPECT_EQ(dmDB->CReason_GetIdByCodeAndYear(86, QStringLiteral("R2"), 2021), always);
  EXPECT_EQ(dmDB->CReason_GetIdByCodeAndYear(86, QStringLiteral("R3"), 2020), 0);

  // Other reports and empty codes never reach the database: an unconnected
  // module would record the failure of any statement.
  TdmDB offline;
  // A marker error text shows whether a call reached the database.
  offline.SetLastError(QStringLiteral("unchanged"));
  EXPECT_EQ(offline.CReason_GetIdByCodeAndYear(85, QStringLiteral("R1"), 2020), -1);
  EXPECT_EQ(offline.CReason_GetIdByCodeAndYear(86, QString(), 2020), -1);
  EXPECT_EQ(offline.Kbk_GetIdByCodeLike(QString()), -1);
  EXPECT_EQ(offline.GetLastError(), QStringLiteral("unchanged"));
  // The same call with report 86 and a real code does query, and the unconnected module records a
  // failure.
  EXPECT_EQ(offline.CReason_GetIdByCodeAndYear(86, QStringLiteral("R1"), 2020), -1);
  EXPECT_NE(offline.GetLastError(), QStringLiteral("unchanged"));
}

}  // namespace
