// The settings store and the five settings routines over it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "TestSupport.h"
#include "core/RegManager.h"
#include "platform/DialogService.h"
#include "platform/SettingsStore.h"

using qyv::SettingsHive;
using qyv::SettingsStore;

namespace {
// Every case gets its own user and machine files.
class SettingsTest : public ::testing::Test {
 protected:
  // Points the user file (through XDG_CONFIG_HOME) and the machine file (through QYV_MACHINE_INI)
  // into a fresh directory for each case, so no case sees another's settings.
  void SetUp() override {
    root = qyvtest::freshDir(QStringLiteral("settings"));
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("QYV_MACHINE_INI", (root + "/machine/qyv.ini").toUtf8());
  }
  // Tests read this file raw to compare the exact text that was written.
  QString userFile() const { return root + "/config/QYV/qyv.ini"; }
  QString root;
};
}  // namespace

// Values with separators, backslashes, line breaks, brackets, comment-like starts, edge spaces,
// Cyrillic text and the empty string must all read back exactly as written.
TEST_F(SettingsTest, ValuesRoundTripUnchanged) {
  const QStringList values = {
      QStringLiteral("a,b;c"), QStringLiteral("C:\\Program Files\\QYV\\qyv.fdb"), QStringLiteral("host:/var/db/qyv.fdb"),
      QStringLiteral(" leading and trailing "), QStringLiteral("line1\r\nline2\n"), QStringLiteral("x=y=z"),
      QStringLiteral("[not a section]"), QStringLiteral("; not a comment"), QStringLiteral("Пароль \\n"),
      QStringLiteral("\\"), QString()};
  for (int i = 0; i < values.size(); ++i) {
    const QString name = QStringLiteral("Value%1").arg(i);
    ASSERT_TRUE(WriteRegCU(RegKeyRoot, name, values[i]));
    EXPECT_EQ(ReadRegCU(RegKeyRoot, name), values[i]) << i;
  }
  // Re-reading the whole file gives every value back.
  for (int i = 0; i < values.size(); ++i)
    EXPECT_EQ(ReadRegCU(RegKeyRoot, QStringLiteral("Value%1").arg(i)), values[i]) << i;
}

// Root values go above any section, even when written after one. A subkey under Software\QYV
// becomes a section named by its last part. Edge backslashes and the case of the key path do not
// matter, so both History_Logon writes land in one section.
TEST_F(SettingsTest, NamesAndSubKeysAsTheFileShowsThem) {
  ASSERT_TRUE(WriteRegCU(RegKeyRoot, "DefaultUser", "7"));
  ASSERT_TRUE(WriteRegCU("Software\\QYV\\History_Logon", "Item0", "ivanov"));
  ASSERT_TRUE(WriteRegCU(RegKeyRoot, "DefaultMonth", "03"));
  ASSERT_TRUE(WriteRegCU("\\SOFTWARE\\QYV\\History_Logon\\", "Item1", "petrov"));
  EXPECT_EQ(QString::fromUtf8(qyvtest::readFile(userFile())),
            "DefaultUser=7\nDefaultMonth=03\n[History_Logon]\nItem0=ivanov\nItem1=petrov\n");
  // Names and keys match without regard to case, as registry names do.
  EXPECT_EQ(ReadRegCU("\\software\\qyv\\", "defaultuser"), "7");
  EXPECT_EQ(ReadRegCU("Software\\QYV\\history_logon", "ITEM1"), "petrov");
  // Item0 exists only in the History_Logon section, so the root key has no such value.
  EXPECT_EQ(ReadRegCU(RegKeyRoot, "Item0"), "");
  EXPECT_EQ(SettingsStore::valueNames(SettingsHive::User, "Software\\QYV\\History_Logon"),
            QStringList({"Item0", "Item1"}));
}

// A comment, a line without "=", a value with an escape the reader cannot parse and a foreign
// section all survive a rewrite. The new value goes at the end of the root part, before the first
// section, and CRLF endings come back as LF.
TEST_F(SettingsTest, HandEditedFileKeepsWhatTheReaderDoesNotKnow) {
  ASSERT_TRUE(qyvtest::writeFile(userFile(), "; kept comment\r\nServerHost=https://h/QYV\r\nBroken=abc\\q\r\n"
                                             "garbage line\r\n[Other]\r\nX=1\r\n"));
  bool ok = true;
  // An unparsable value comes back as empty text, and ok reports the failure.
  EXPECT_EQ(SettingsStore::read(SettingsHive::User, RegKeyRoot, "Broken", &ok), "");
  EXPECT_FALSE(ok);  // unreadable: every reader then uses its default
  EXPECT_EQ(ReadRegCUInt("Broken", 30), 30);
  EXPECT_EQ(ReadRegCU(RegKeyRoot, "ServerHost"), "https://h/QYV");
  ASSERT_TRUE(WriteRegCU(RegKeyRoot, "ProxyUser", "u"));
  EXPECT_EQ(QString::fromUtf8(qyvtest::readFile(userFile())),
            "; kept comment\nServerHost=https://h/QYV\nBroken=abc\\q\ngarbage line\nProxyUser=u\n[Other]\nX=1\n");
  // Writing the unreadable value replaces it.
  ASSERT_TRUE(WriteRegCU(RegKeyRoot, "Broken", "5"));
  EXPECT_EQ(ReadRegCUInt("Broken", 30), 5);
}

// ReadRegCUFlag is true only for exactly "1". ReadRegCUInt accepts leading spaces but falls back
// to its default for words and empty text.
TEST_F(SettingsTest, ReadersApplyTheirDefaults) {
  struct Case { const char* stored; bool flag; int number; } cases[] = {
      {"1", true, 1}, {"0", false, 0}, {" 1", false, 1}, {"yes", false, 30}, {"11", false, 11}, {"", false, 30}};
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteRegCU(RegKeyRoot, "Flag", c.stored));
    EXPECT_EQ(ReadRegCUFlag("Flag"), c.flag) << c.stored;
    EXPECT_EQ(ReadRegCUInt("Flag", 30), c.number) << c.stored;
  }
  EXPECT_FALSE(ReadRegCUFlag("Missing"));
  EXPECT_EQ(ReadRegCUStr("Missing", "TEMPLATES/"), "TEMPLATES/");
}

// DeleteRegLM returns true only when it removed a value.
TEST_F(SettingsTest, MachineFileHoldsTheDatabasePath) {
  EXPECT_EQ(SettingsStore::machineFilePath(), root + "/machine/qyv.ini");
  EXPECT_EQ(ReadRegLM(RegKeyRoot, "Base"), "");
  ASSERT_TRUE(WriteRegLM(RegKeyRoot, "Base", "server:/db/qyv.fdb"));
  EXPECT_EQ(ReadRegLM(RegKeyRoot, "Base"), "server:/db/qyv.fdb");
  EXPECT_EQ(ReadRegCU(RegKeyRoot, "Base"), "");  // the two files are apart
  EXPECT_EQ(qyvtest::readFile(root + "/machine/qyv.ini"), "Base=server:/db/qyv.fdb\n");
  EXPECT_TRUE(DeleteRegLM(RegKeyRoot, "Base"));
  EXPECT_EQ(ReadRegLM(RegKeyRoot, "Base"), "");
  EXPECT_FALSE(DeleteRegLM(RegKeyRoot, "Base"));  // nothing left to delete
}

// When a file cannot be replaced, the write returns false, shows one error dialog naming that
// file, and leaves the old contents in place. Here the user file's path is turned into a folder,
// and the machine file's folder path is turned into a plain file.
TEST_F(SettingsTest, FailedWriteShowsTheMessageAndChangesNothing) {
  ASSERT_TRUE(WriteRegCU(RegKeyRoot, "DefaultYear", "2015"));
  const QByteArray before = qyvtest::readFile(userFile());
  qyv::ScriptedDialogService dialogs;
  // A folder where the settings file should be: the file cannot be replaced.
  QFile::rename(userFile(), root + "/saved.ini");
  ASSERT_TRUE(QDir().mkpath(userFile()));
  EXPECT_FALSE(WriteRegCU(RegKeyRoot, "DefaultYear", "2016"));
  // A file where the machine file's folder should be.
  ASSERT_TRUE(qyvtest::writeFile(root + "/machine", "not a folder"));
  EXPECT_FALSE(WriteRegLM(RegKeyRoot, "Base", "x.fdb"));
  ASSERT_EQ(dialogs.messages.size(), 2);
  // each names the file it could not write
  EXPECT_EQ(dialogs.messages[0].text, "Недостаточно прав доступа для записи файла настроек " + userFile() + "!");
  EXPECT_EQ(dialogs.messages[1].text,
            "Недостаточно прав доступа для записи файла настроек " + root + "/machine/qyv.ini!");
  for (const auto& m : dialogs.messages) {
    EXPECT_EQ(m.caption, "Ошибка");
    EXPECT_EQ(m.buttons, QList<int>({qyv::dbOk}));
  }
  EXPECT_EQ(qyvtest::readFile(root + "/machine"), "not a folder");
  // The old file comes back untouched; no temporary files remain.
  QDir().rmdir(userFile());
  QFile::rename(root + "/saved.ini", userFile());
  EXPECT_EQ(qyvtest::readFile(userFile()), before);
  // Only qyv.ini is listed, so the failed write left no temporary file in the folder.
  EXPECT_EQ(QDir(root + "/config/QYV").entryList(QDir::Files), QStringList({"qyv.ini"}));
}

// replaceKey drops every value of the subkey that is not in the new list, so Item5 disappears
// while Item0 takes its new value.
TEST_F(SettingsTest, ReplaceKeyWritesTheWholeSubKeyAtOnce) {
  ASSERT_TRUE(WriteRegCU("Software\\QYV\\History_Logon", "Item0", "a"));
  ASSERT_TRUE(WriteRegCU("Software\\QYV\\History_Logon", "Item5", "old"));
  ASSERT_TRUE(SettingsStore::replaceKey(SettingsHive::User, "Software\\QYV\\History_Logon",
                                        {{"Item0", "b"}, {"Item1", "a"}}));
  EXPECT_EQ(SettingsStore::valueNames(SettingsHive::User, "Software\\QYV\\History_Logon"),
            QStringList({"Item0", "Item1"}));
  EXPECT_EQ(ReadRegCU("Software\\QYV\\History_Logon", "Item0"), "b");
}
