// Parsing of statement texts: named parameters and script splitting.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include "QtPrinters.h"
#include "TestSupport.h"
#include "platform/fb/Cp1251.h"
#include "platform/fb/Database.h"
#include "platform/fb/ParamParser.h"
#include "platform/fb/ScriptRunner.h"

using namespace qyv::fb;

namespace {

// Each case gives the rewritten SQL with ? per parameter, the distinct names uppercased in
// first-seen order, and per ? its index into names; a ? already in the text gets -1. Quoted text
// (with doubled ''), double-quoted identifiers, comments, a::b and x:y stay as they are; FLD_KBK
// and FLD_KBKD stay two names; an unterminated quote leaves the rest untouched.
TEST(ParamParser, NamesOutsideQuotesAndCommentsBecomePositions) {
  struct Case {
    const char* in;
    const char* sql;
    const char* names;      // distinct, comma-separated
    const char* positions;  // index per "?", comma-separated
  } cases[] = {
      {"SELECT * FROM T WHERE ID = :ID", "SELECT * FROM T WHERE ID = ?", "ID", "0"},
      {"WHERE A = :Code OR B = :CODE OR C = :code", "WHERE A = ? OR B = ? OR C = ?", "CODE", "0,0,0"},
      {"VALUES (:A, :b, :A)", "VALUES (?, ?, ?)", "A,B", "0,1,0"},
      {"WHERE S = ':NOT' AND T = 'it''s :NOT' AND U = :YES", "WHERE S = ':NOT' AND T = 'it''s :NOT' AND U = ?", "YES", "0"},
      {"SELECT \":Q\" FROM T WHERE X = :X", "SELECT \":Q\" FROM T WHERE X = ?", "X", "0"},
      {"WHERE 1=1 /*FILTER*/ AND A = :A", "WHERE 1=1 /*FILTER*/ AND A = ?", "A", "0"},
      {"WHERE A = :A /* :B */ -- :C\nAND D = :D", "WHERE A = ? /* :B */ -- :C\nAND D = ?", "A,D", "0,1"},
      {"WHERE A = :FLD_KBK AND B = :FLD_KBKD", "WHERE A = ? AND B = ?", "FLD_KBK,FLD_KBKD", "0,1"},
      {"SELECT a::b, x:y FROM T", "SELECT a::b, x:y FROM T", "", ""},
      {"WHERE A = ? AND B = :B", "WHERE A = ? AND B = ?", "B", "-1,0"},
      {"WHERE S = 'unterminated :X", "WHERE S = 'unterminated :X", "", ""},
  };
  for (const Case& c : cases) {
    const ParsedSql p = parseNamedParams(QString::fromLatin1(c.in));
    EXPECT_EQ(p.sql, QString::fromLatin1(c.sql)) << c.in;
    EXPECT_EQ(p.names.join(QLatin1Char(',')), QString::fromLatin1(c.names)) << c.in;
    QStringList pos;
    for (int i : p.positions) pos << QString::number(i);
    EXPECT_EQ(pos.join(QLatin1Char(',')), QString::fromLatin1(c.positions)) << c.in;
  }
}

TEST(Cp1251, EveryByteRoundTripsAndAForeignCharacterIsRefusedByName) {
  QByteArray all;
  // All 256 byte values, decoded and encoded again, must come back byte for byte.
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
  QByteArray out;
  QString bad;
  ASSERT_TRUE(toCp1251(fromCp1251(all), &out, &bad));
  EXPECT_EQ(out, all);
  EXPECT_EQ(fromCp1251(QByteArray("\xC0\xDF\xE0\xFF\xA8\xB8\xB9", 7)), QString::fromUtf8("АЯаяЁё№"));
  // nothing is ever put in a character's place: the first one that does not
  // fit is named whole, a surrogate pair included
  for (const auto& [text, first] : {std::pair{"a€日😀b", "日"}, {"Ivan 😀", "😀"}, {"a@b ✓", "✓"}, {"١٢٣", "١"}}) {
    EXPECT_FALSE(toCp1251(QString::fromUtf8(text), &out, &bad)) << text;
    EXPECT_EQ(bad, QString::fromUtf8(first)) << text;
    EXPECT_TRUE(out.isEmpty()) << text;
  }
}

TEST(ScriptSplit, TerminatorsCommentsQuotesAndLines) {
  const char* script =
      "-- header comment; not a statement\n"
      "CREATE TABLE A (X VARCHAR(10));\n"
      "\n"
      "/* block; comment\n spanning lines */ INSERT INTO A VALUES ('a;b');\n"
      "INSERT INTO A VALUES ('it''s');  INSERT INTO A\n"
      "  VALUES (\"q;\");\n"
      "SET TERM ^ ;\n"
      "CREATE PROCEDURE P AS\n"
      "BEGIN\n"
      "  INSERT INTO A VALUES ('x'); -- inner ; stays\n"
      "END^\n"
      "set term ; ^\n"
      "COMMIT WORK;\n"
      "UPDATE A SET X = 'last'";
  const std::vector<ScriptStatement> st = ScriptRunner::split(QString::fromLatin1(script));
  struct Expect {
    int line;
    const char* start;
  } expect[] = {{2, "CREATE TABLE A"},        {5, "INSERT INTO A VALUES ('a;b')"},
                {6, "INSERT INTO A VALUES ('it''s')"}, {6, "INSERT INTO A\n  VALUES (\"q;\")"},
                {9, "CREATE PROCEDURE P AS"}, {14, "COMMIT WORK"},
                {15, "UPDATE A SET X = 'last'"}};
  ASSERT_EQ(st.size(), std::size(expect));
  for (size_t i = 0; i < st.size(); ++i) {
    EXPECT_EQ(st[i].line, expect[i].line) << i;
    EXPECT_TRUE(st[i].text.startsWith(QString::fromLatin1(expect[i].start))) << qPrintable(st[i].text);
  }
  EXPECT_TRUE(st[4].text.contains(QLatin1String("-- inner ; stays\nEND")));
  EXPECT_TRUE(st[1].text.startsWith(QLatin1String("INSERT")));  // comment before a statement is dropped
}

TEST(LockFolder, PrivateFolderOrNone) {
  const QString base = qyvtest::freshDir(QStringLiteral("lock"));
  // The folder is created under base and must deny group read and other read and write; a second
  // call finds the same folder.
  const QString dir = privateLockFolder(base);
  ASSERT_FALSE(dir.isEmpty());
  EXPECT_EQ(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
  EXPECT_EQ(privateLockFolder(base), dir);  // found again
  // A file where the folder should be, or a folder open to others, is refused.
  const QString other = qyvtest::freshDir(QStringLiteral("lock2"));
  // A regular file already at the folder's name makes privateLockFolder return empty.
  ASSERT_TRUE(qyvtest::writeFile(other + QStringLiteral("/qyv-firebird-%1").arg(::getuid()), "x"));
  EXPECT_TRUE(privateLockFolder(other).isEmpty());
  const QString open = qyvtest::freshDir(QStringLiteral("lock3"));
  ASSERT_TRUE(QDir().mkdir(open + QStringLiteral("/qyv-firebird-%1").arg(::getuid())));
  // 0x7777 sets every read, write and execute bit in Qt's permission flags, so the folder is open
  // to others and is refused.
  QFile::setPermissions(open + QStringLiteral("/qyv-firebird-%1").arg(::getuid()), QFile::Permissions(0x7777));
  EXPECT_TRUE(privateLockFolder(open).isEmpty());
}

}  // namespace
