#include <gtest/gtest.h>

#include "QtPrinters.h"

#include "core/OrgCodes.h"

namespace {

// G1..G4 are groups other than "0000".
TEST(OrgCodes, LevelSuperiorAndMaskForEveryGroupShape) {
  struct Case {
    const char* code;
    int level;
    const char* higher;
    const char* mask;
  };
  const Case cases[] = {
      {"1000000000000000", 4, "0000000000000000", "1000%"},
      {"1000200000000000", 3, "1000000000000000", "10002000%"},
      {"1000200030000000", 2, "1000200000000000", "100020003000%"},
      {"1000200030004000", 1, "1000200030000000", "1000200030004000"},  // lowest: its own code
      {"1000200000004000", 3, "1000000000000000", "10002000%"},         // G1 G2 0000 G4
      {"0000200030004000", 1, "0000000000000000", "0000200030004000"},  // group 1 unused
      {"0000000000000000", 4, "0000000000000000", "0000%"},
      {"0101", 1, "01010000", "0101"},  // length is not checked: missing groups are not "0000"
  };
  for (const Case& c : cases) {
    const QString code = QString::fromLatin1(c.code);
    EXPECT_EQ(OrganizationLevel(code), c.level) << c.code;
    EXPECT_EQ(OrganizationHigherCode(code), QString::fromLatin1(c.higher)) << c.code;
    EXPECT_EQ(OrganizationMask(code), QString::fromLatin1(c.mask)) << c.code;
  }
}

// The edges of the subordinate rule the tree of tests/total does not hold.
TEST(OrgCodes, SubordinateAtTheEdges) {
  struct Case {
    const char* code;
    const char* body;
    bool below;
  };
  const Case cases[] = {
      {"1000200030004000", "1000000000000000", true},   // three levels down
      {"1000200000004000", "1000200000000000", true},   // G1 G2 0000 G4 sits below G1 G2
      {"1000200030004000", "1000200030004000", false},  // itself
      {"1000200030004001", "1000200030004000", false},  // a lowest body has nobody below
      {"2000000000000000", "1000000000000000", false},  // another top
      {"10002000", "1000000000000000", false},          // a code not sixteen long
      {"1000200030004000", "1000", false},              // nor a body
      {"1000200030004000", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OrganizationIsSubordinate(QString::fromLatin1(c.code), QString::fromLatin1(c.body)), c.below)
        << c.code << " below " << c.body;
}

TEST(OrgCodes, WhereLevelTexts) {
  struct Case {
    const char* code;
    bool self;
    const char* cond;
  };
  const Case cases[] = {
      {"0000000000000000", false, "(1<>1)"},
      {"0000000000000000", true, "((1<>1) or ORGCODE = '0000000000000000')"},
      {"1234000000000000", false,
       "((SUBSTRING(ORGCODE FROM 1 FOR 4) = '1234') and (SUBSTRING(ORGCODE FROM 5 FOR 4) <> '0000')"
       " and (SUBSTRING(ORGCODE FROM 9 FOR 8) = '00000000'))"},
      {"1234567800000000", true,
       "(((SUBSTRING(ORGCODE FROM 1 FOR 8) = '12345678') and (SUBSTRING(ORGCODE FROM 9 FOR 4) <> '0000')"
       " and (SUBSTRING(ORGCODE FROM 13 FOR 4) = '0000')) or ORGCODE = '1234567800000000')"},
      {"1234567891230000", false,
       "((SUBSTRING(ORGCODE FROM 1 FOR 12) = '123456789123') and (SUBSTRING(ORGCODE FROM 13 FOR 4) <> '0000')"
       " and (SUBSTRING(ORGCODE FROM 17 FOR 0) = ''))"},
      {"1234567891234567", false,
       "((SUBSTRING(ORGCODE FROM 1 FOR 16) = '1234567891234567') and (SUBSTRING(ORGCODE FROM 17 FOR 4) <> '0000'))"},
      // Anything but sixteen digits is never written into the condition.
      {"12'4000000000000", false, "(1<>1)"},
      {"12'4000000000000", true, "(1<>1)"},
      {"123400000000000", false, "(1<>1)"},
      {"12340000000000000", false, "(1<>1)"},
      {"", true, "(1<>1)"},
      {"1234 00000000000", false, "(1<>1)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OrganizationsWhereLevel(QString::fromLatin1(c.code), c.self), QString::fromLatin1(c.cond))
        << c.code << " " << c.self;
}

}  // namespace
