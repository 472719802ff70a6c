// The text scrambler: exact outputs, the losses by length, the key setting.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/RegManager.h"
#include "core/Scrambler.h"
#include "platform/Cp1251.h"

TEST(Scrambler, KnownOutputs) {
  // The restored texts follow the length rule of the next test: "abcd" (4 bytes) comes back whole,
  // "ab" loses one, "abc" two; "password" (8) gives "passwor", "secret" (6) gives "secr", and
  // "Пароль1" is 7 single bytes in Windows-1251, so it returns whole.
  struct Case { QString s, key, scrambled, restored; } cases[] = {
      {"", "key", "", ""},
      {"a", "K", "Kg", "a"},
      {"ab", "K", "Ki", "a"},
      {"abc", "K", "Ki", "a"},
      {"abd", "K", "Ki", "a"},
      {"abcd", "K", "KikoLw", "abcd"},
      {"password", "key", "GwQKGBIWGQ", "passwor"},
      {"passwore", "key", "GwQKGBIWGQ", "passwor"},  // two texts, one scrambled form
      {QStringLiteral("Пароль1"), "key", "pIWJhY6FWg", QStringLiteral("Пароль1")},
      {"secret", "ABCDEFG", "MicgNi", "secr"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncryptStr(c.s, c.key), c.scrambled) << c.s.toStdString();
    EXPECT_EQ(DecryptStr(EncryptStr(c.s, c.key), c.key), c.restored) << c.s.toStdString();
  }
  // An empty scrambled text restores to empty.
  EXPECT_EQ(DecryptStr("", "key"), "");
}

TEST(Scrambler, LossesByByteLength) {
  // Under 57 bytes: remainder 1 restores exactly, remainder 2 loses the last
  // byte, remainder 0 the last two.
  const QString text = QStringLiteral("Отчет 0503127: ввод, контроль и свод данных учреждений ...");
  // Each character here is one Windows-1251 byte, so n characters are n bytes.
  ASSERT_GE(text.size(), 56);
  for (int n = 1; n < 57; ++n) {
    const QString s = text.left(n);
    // For example n = 7 loses nothing, n = 8 one byte, n = 9 two.
    const int lost = n % 3 == 1 ? 0 : (n % 3 == 2 ? 1 : 2);
    EXPECT_EQ(DecryptStr(EncryptStr(s, "key"), "key"), s.left(n - lost)) << n;
  }
}

TEST(Scrambler, LongTextsCarryLineBreaks) {
  // The encoder breaks its lines after 76 characters, also after the last
  // full line, so a whole number of 57-byte lines loses nothing: the two
  // characters cut off are that line break.
  const QString base = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
  QString text;
  while (text.size() < 200) text += base;
  struct Case { int n; int lost; bool hasBreak; } cases[] = {
      {57, 0, false}, {58, 0, true}, {59, 1, true}, {60, 2, true}, {114, 0, true}, {115, 0, true}, {171, 0, true}};
  for (const auto& c : cases) {
    const QString s = text.left(c.n);
    const QString e = EncryptStr(s, "K");
    EXPECT_EQ(e.contains("\r\n"), c.hasBreak) << c.n;
    EXPECT_EQ(DecryptStr(e, "K"), s.left(c.n - c.lost)) << c.n;
  }
  const QString e = EncryptStr(text.left(120), "K");
  // The first break comes after 76 characters; the second after another 76 plus the two-character
  // break, at 78 + 76 = 154.
  EXPECT_EQ(e.indexOf("\r\n"), 76);
  EXPECT_EQ(e.indexOf("\r\n", 80), 78 + 76);
}

TEST(Scrambler, XorUsesTheKeyCyclically) {
  // The key is repeated or cut to the data's length; a 0x20 / 0x00 key flips the case of every
  // other ASCII letter, and applying the same key twice restores the data.
  EXPECT_EQ(XorStr("\x01\x02\x03", "\x01\x01\x01\x01\x01\x01"), QByteArray("\x00\x03\x02", 3));
  EXPECT_EQ(XorStr("abcd", QByteArray("\x20\x00", 2)), QByteArray("AbCd"));
  EXPECT_EQ(XorStr(XorStr("data", "k1"), "k1"), QByteArray("data"));
  EXPECT_EQ(XorStr("", "k"), QByteArray());
}

TEST(Scrambler, BuiltInKeyIsASettingWithTheSameDefault) {
  // A fresh config folder leaves the setting unset, so an empty key means DefaultScrambleKey.
  qputenv("XDG_CONFIG_HOME", qyvtest::freshDir(QStringLiteral("scramble")).toUtf8());
  EXPECT_EQ(DefaultScrambleKey.size(), 7);
  for (QChar c : DefaultScrambleKey) EXPECT_TRUE(c.unicode() > 32 && c.unicode() < 127);
  EXPECT_EQ(BuiltInScrambleKey(), DefaultScrambleKey);
  const QString withDefault = EncryptStr("password1", "");
  EXPECT_EQ(withDefault, EncryptStr("password1", DefaultScrambleKey));
  EXPECT_EQ(EncryptStr("password1", ""), withDefault);  // deterministic
  // Once the "ScrambleKey" setting is written, both the empty key and XorWithBuiltInKey use the
  // new value.
  ASSERT_TRUE(WriteRegCU(RegKeyRoot, "ScrambleKey", "Other7!"));
  EXPECT_EQ(EncryptStr("password1", ""), EncryptStr("password1", "Other7!"));
  EXPECT_NE(EncryptStr("password1", ""), withDefault);
  EXPECT_EQ(XorWithBuiltInKey("abc"), XorStr("abc", "Other7!"));
}

TEST(Scrambler, ComputerNameAsKeyDoesNotRestoreElsewhere) {
  const QString here = EncryptStr("pass123", "host-a");
  EXPECT_EQ(DecryptStr(here, "host-a"), "pass123");
  // Restoring with another computer name does not give the password back.
  EXPECT_NE(DecryptStr(here, "host-b"), "pass123");
  EXPECT_FALSE(GetLocalComputerName().isEmpty());
}
