// The update folder's formats as the upgrade reads them, without a database.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "TestSupport.h"
#include "core/UpdInst.h"

using namespace UpdFiles;

// Each case gives a line, whether TableOfLine takes it as the start of a table section, and the
// name it returns. The cases show a split on single blanks with upper-case keywords only, so an
// index line, a lower-case statement or a doubled blank starts no section and gives an empty name.
TEST(UpdFiles, TableSectionsOfTheTablesScript) {
  struct Case {
    const char* line;
    bool starts;
    const char* name;
  } cases[] = {
      {"CREATE TABLE FIN (", true, "FIN"},
      {"CREATE GLOBAL TEMPORARY TABLE TEMPCHECKS (", true, "TEMPCHECKS"},
      // no blank before the bracket: the bracket is part of the name
      {"CREATE TABLE FORMDATA(", true, "FORMDATA("},
      // a double blank shifts the fields
      {"CREATE  TABLE FIN (", false, ""},
      {"CREATE INDEX IX_FIN ON FIN (CATELCODE);", false, ""},
      {"create table fin (", false, ""},
  };
  for (const auto& c : cases) {
    bool starts = false;
    // starts is reset before each call, so a value left by the previous case cannot pass.
    const QString name = TableOfLine(QString::fromLatin1(c.line), &starts);
    EXPECT_EQ(starts, c.starts) << c.line;
    EXPECT_EQ(name, QString::fromLatin1(c.name)) << c.line;
  }
}

TEST(UpdFiles, MissingTablesCopyTheirWholeSection) {
  const QStringList script = {
      "CREATE TABLE A (", "  ID BIGINT", ");", "CREATE INDEX IX_A ON A (ID);", "",
      "CREATE TABLE B (", "  ID BIGINT", ");", "CREATE INDEX IX_B ON B (ID);",
      "CREATE GLOBAL TEMPORARY TABLE T (", "  X INTEGER", ") ON COMMIT PRESERVE ROWS;",
      "CREATE TABLE FORMDATA(", ");"};
  // Traced: "A" padded with blanks and lower-case "t" still count as existing, so sections A and T
  // are left out. B is copied with its index line, which stays in its section up to the next
  // CREATE. "FORMDATA" differs from the parsed name "FORMDATA(", so that section is copied too.
  const QStringList got = MissingTableLines(script, {"A              ", "t", "FORMDATA"});
  const QStringList want = {"CREATE TABLE B (", "  ID BIGINT", ");", "CREATE INDEX IX_B ON B (ID);",
                            "CREATE TABLE FORMDATA(", ");"};
  EXPECT_EQ(got, want);
  // With the names exactly as parsed, every table exists and nothing is copied.
  EXPECT_TRUE(MissingTableLines(script, {"A", "B", "T", "FORMDATA("}).isEmpty());
}

// Only the first line decides, its keywords in upper case only and a trailing CR dropped. The name
// is the third blank-separated field, so a doubled blank or a leading comment mark makes "METHOD"
// the name while the line still counts.
TEST(UpdFiles, ExecuteMethodLines) {
  struct Case {
    QStringList script;
    bool isMethod;
    const char* name;
  } cases[] = {
      {{"EXECUTE METHOD Union773All", "DELETE FROM X;"}, true, "Union773All"},
      {{"EXECUTE METHOD Union773All\r"}, true, "Union773All"},
      {{"EXECUTE  METHOD X"}, true, "METHOD"},
      {{"-- EXECUTE METHOD Comment here"}, true, "METHOD"},
      {{"execute method X"}, false, ""},
      {{"DELETE FROM X;", "EXECUTE METHOD Y"}, false, ""},
      {{}, false, ""},
  };
  for (const auto& c : cases) {
    bool isMethod = false;
    const QString name = MethodOfScript(c.script, &isMethod);
    EXPECT_EQ(isMethod, c.isMethod) << c.script.join("|").toStdString();
    EXPECT_EQ(name, QString::fromLatin1(c.name)) << c.script.join("|").toStdString();
  }
}

// A ";1" suffix marks an entry as scrambled and is cut off. Version numbers ignore blanks and
// leading zeros, giving 0 for text that does not read. CR LF, LF and a lone CR each end a line; an
// empty inner line is kept and a final terminator adds none.
TEST(UpdFiles, ListEntriesVersionsAndLines) {
  bool scrambled = true;
  EXPECT_EQ(ListEntry("FIN", &scrambled), "FIN");
  EXPECT_FALSE(scrambled);
  EXPECT_EQ(ListEntry("USERS;1", &scrambled), "USERS");
  EXPECT_TRUE(scrambled);
  EXPECT_EQ(ListEntry("", &scrambled), "");

  EXPECT_EQ(VersionNumber("00001"), 1);
  EXPECT_EQ(VersionNumber(" 00042 "), 42);
  EXPECT_EQ(VersionNumber("x1"), 0);
  EXPECT_EQ(VersionNumber(""), 0);

  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), QStringList({"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n\r\nb\r\n"), QStringList({"a", "", "b"}));
  EXPECT_TRUE(SplitLines("").isEmpty());
}

TEST(UpdFiles, ScrambledScriptPiecesLoseTheirCarriageReturn) {
  // The expectations match cutting at each LF and dropping one character from each non-empty
  // piece, so a trailing CR LF leaves an empty last entry.
  EXPECT_EQ(ScrambledScriptLines("A;\r\nB;\r\n"), QStringList({"A;", "B;", ""}));
  // a last line without CR LF loses its last character
  EXPECT_EQ(ScrambledScriptLines("A;\r\nB;"), QStringList({"A;", "B"}));
}

// A one-letter prefix before the colon is a drive, and a colon followed by a relative rest
// ("b.fdb", "b/x.fdb") makes no server. A remote name keeps its server part whole, port included;
// a local one gives an empty server and the whole name as path.
TEST(UpdFiles, DatabaseNames) {
  struct Case {
    const char* name;
    bool remote;
    const char* server;
    const char* path;
  } cases[] = {
      {"srv:C:\\base\\qyv.fdb", true, "srv", "C:\\base\\qyv.fdb"},
      {"srv:/var/db/qyv.fdb", true, "srv", "/var/db/qyv.fdb"},
      {"127.0.0.1/3051:/var/db/qyv.fdb", true, "127.0.0.1/3051", "/var/db/qyv.fdb"},
      {"db/a:b.fdb", false, "", "db/a:b.fdb"},
      {"C:\\base\\qyv.fdb", false, "", "C:\\base\\qyv.fdb"},
      {".\\qyv.fdb", false, "", ".\\qyv.fdb"},
      {"./qyv.fdb", false, "", "./qyv.fdb"},
      {"/var/db/x.fdb", false, "", "/var/db/x.fdb"},
      {"/data/a:b/x.fdb", false, "", "/data/a:b/x.fdb"},
  };
  for (const auto& c : cases) {
    QString server, path;
    EXPECT_EQ(SplitDatabaseName(QString::fromLatin1(c.name), server, path), c.remote) << c.name;
    EXPECT_EQ(server, QString::fromLatin1(c.server)) << c.name;
    EXPECT_EQ(path, QString::fromLatin1(c.path)) << c.name;
  }
}

TEST(UpdFiles, FilesAreFoundWithoutRegardToCaseAndReadAsAnsiOrBom) {
  const QString dir = qyvtest::freshDir("upd");
  // This file has no BOM, so it is read as ANSI with its CR LF kept.
  ASSERT_TRUE(qyvtest::writeFile(dir + "/DBO_TABLES.SQL", QByteArray("\xcf\xf0\xe8\r\n")));
  ASSERT_TRUE(qyvtest::writeFile(dir + "/bom.sql", QByteArray("\xEF\xBB\xBF") + QString("Привет").toUtf8()));
  EXPECT_EQ(FindFile(dir, "DBO_Tables.SQL"), dir + "/DBO_TABLES.SQL");
  EXPECT_EQ(FindFile(dir, "BOM.SQL"), dir + "/bom.sql");
  EXPECT_TRUE(FindFile(dir, "DBVERSION").isEmpty());
  QString text, error;
  ASSERT_TRUE(ReadText(dir + "/DBO_TABLES.SQL", text, &error));
  EXPECT_EQ(text, QString("При\r\n"));
  ASSERT_TRUE(ReadText(dir + "/bom.sql", text, &error));
  EXPECT_EQ(text, QString("Привет"));
  // A failed read names the file in its error.
  EXPECT_FALSE(ReadText(dir + "/none", text, &error));
  EXPECT_TRUE(error.contains("none"));
}

// A stored form is "pbkdf2_sha256$<iterations>$…" with a salt drawn per call, so two hashes of one
// password differ yet both verify. Malformed forms (bad iterations, empty parts, a cut end) do not
// verify.
TEST(UserPasswords, StoredFormsVerifyOnlyTheirPassword) {
  const QString a = UserPasswords::Hash("password", 1000);
  const QString b = UserPasswords::Hash("password", 1000);
  EXPECT_TRUE(a.startsWith("pbkdf2_sha256$1000$"));
  EXPECT_NE(a, b);  // fresh salt each time
  EXPECT_TRUE(UserPasswords::Verify("password", a));
  EXPECT_TRUE(UserPasswords::Verify("password", b));
  // the scrambled forms of these two were equal; the hashes are not
  EXPECT_FALSE(UserPasswords::Verify("passwore", a));
  EXPECT_FALSE(UserPasswords::Verify("", a));
  EXPECT_TRUE(UserPasswords::Verify("Пароль1", UserPasswords::Hash("Пароль1", 1000)));
  for (const QString& bad : {QString(), QString("admin"), QString("pbkdf2_sha256$x$AA==$AA=="),
                             QString("pbkdf2_sha256$1000$$") , a.left(a.size() - 4)})
    EXPECT_FALSE(UserPasswords::Verify("password", bad)) << bad.toStdString();
}
