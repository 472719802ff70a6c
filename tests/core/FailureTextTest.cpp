// A failed comparison of Qt texts shows the texts in every suite, without the
// suite asking for it (tests/support/QtPrinters.h comes with the test support).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QStringList>

TEST(FailureText, QtTextsPrintAsText) {
  const QString got = QStringLiteral("Отчет 0503737"), want = QStringLiteral("Отчет");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(got, want), "Which is: \"Отчет 0503737\"");
  const QStringList list{QStringLiteral("а"), QStringLiteral("b")};
  EXPECT_EQ(::testing::PrintToString(list), "[а|b]");
}
