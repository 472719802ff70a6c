/*
 * Checks the attribute tables of FieldAttrib.h: name lookup both ways for every field and
 * requisite value, and the descriptor row of each attribute and requisite. It also covers the
 * parsing of comma-separated attribute lists and membership tests on the parsed arrays. The tests
 * index FieldAttribDescs and RekvAttribDescs by enum value and loop from 0 to the Count constants,
 * so the enums must run without gaps.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"

#include "core/FieldAttrib.h"

namespace {

TEST(FieldAttrib, NamesRoundTripForEveryValue) {
  for (int i = 0; i < FieldAttribCount; ++i) {
    const auto a = static_cast<TFieldAttribEnum>(i);
    ASSERT_FALSE(FieldAttribName(a).isEmpty()) << i;
    // Field names match regardless of case, since each name is lowercased before lookup. For
    // example, FLD_SUM14 is found as fld_sum14.
    EXPECT_EQ(FieldAttribByName(QString(FieldAttribName(a)).toLower()), a) << i;
  }
  for (int i = 0; i < RekvAttribCount; ++i) {
    const auto r = static_cast<TRekvAttribEnum>(i);
    bool ok = false;
    EXPECT_EQ(RekvAttribByName(QString(RekvAttribName(r)), &ok), r);
    EXPECT_TRUE(ok);
  }
  // ok starts true, so the check shows that an unknown name clears it rather than leaving it as it
  // was.
  bool ok = true;
  RekvAttribByName(QStringLiteral("REKV_X"), &ok);
  EXPECT_FALSE(ok);
  // FLD_SUM14 is the last amount, so FLD_SUM15 maps to FLD_UNKNOWN, whose own name is empty.
  EXPECT_EQ(FieldAttribByName(QStringLiteral("FLD_SUM15")), FLD_UNKNOWN);
  EXPECT_TRUE(FieldAttribName(FLD_UNKNOWN).isEmpty());
  EXPECT_EQ(FieldAttribName(FLD_SUM14), QLatin1String("FLD_SUM14"));
  EXPECT_EQ(FieldAttribName(CACHE_NUMTOTAL), QLatin1String("CACHE_NUMTOTAL"));
}

TEST(FieldAttrib, DescriptorRows) {
  struct Row {
    TFieldAttribEnum a;
    const char* col;
    std::uint16_t type;
    TTotalOpEnum op;
    const char* sprav;
    int maxLen;
  };
  // Each row gives column, type code, total operation, catalog and maximum length. FLD_ACCD and
  // FLD_ACCDFIN share ID_ACCD, and FLD_KRDOCDATE and FLD_YEAR share YEARZ. Only the type-256 rows
  // have a nonzero maximum length.
  const Row rows[] = {
      {FLD_STANDARD, "", 0, TOT_NOP, "", 0},
      {FLD_FIN, "", 20, TOT_NOP, "FIN", 0},
      {FLD_SCH, "", 20, TOT_NOP, "COMBINATIONS", 0},
      {FLD_DEALTYPE, "ID_DEALTYPE", 20, TOT_NOP, "DEALTYPES", 0},
      {FLD_ACCD, "ID_ACCD", 20, TOT_NOP, "ACCOUNT", 0},
      {FLD_ACCDFIN, "ID_ACCD", 20, TOT_NOP, "ACCOUNT", 0},
      {FLD_KBKC, "ID_KBKC", 20, TOT_NOP, "KBK", 0},
      {FLD_FIN1, "ID_FIN1", 20, TOT_NOP, "FIN", 0},
      {FLD_KRDOCNUM, "KRDOCNUM", 3, TOT_NOP, "", 0},
      {FLD_KRDOCDATE, "YEARZ", 7, TOT_NOP, "", 0},
      {FLD_YEAR, "YEARZ", 7, TOT_NOP, "", 0},
      {FLD_DATE1, "DATE1", 7, TOT_NOP, "", 0},
      {FLD_DK, "DEBKRE", 256, TOT_MIN, "", 255},
      {FLD_REASON, "REASON", 256, TOT_MIN, "", 1024},
      {FLD_STRMEMO, "STR1", 256, TOT_NOP, "", 255},
      {FLD_STR2, "STR2", 256, TOT_NOP, "", 12},
      {FLD_RESLT, "RESLT", 256, TOT_MIN, "", 1024},
      {FLD_SUM1, "SUM1", 5, TOT_SUM, "", 0},
      {FLD_SUM14, "SUM14", 5, TOT_SUM, "", 0},
      {FLD_CODESTR, "CODE_STR", 5, TOT_NOP, "", 0},
      {FLD_NUMGROUP, "NUM_GROUP", 5, TOT_NOP, "", 0},
      {FLD_NUMSTR, "NUM_STR", 5, TOT_MIN, "", 0},
      {CACHE_SORTKEY, "", 0, TOT_NOP, "", 0},
      {CACHE_NUMTOTAL, "", 0, TOT_NOP, "", 0},
  };
  for (const Row& r : rows) {
    // Each attribute's name is streamed on failure, so a mismatch reports which row broke.
    const TFieldMRDesc& d = FieldAttribDescs[r.a];
    EXPECT_EQ(d.FldName, QLatin1String(r.col)) << FieldAttribName(r.a).data();
    EXPECT_EQ(d.FldType, r.type) << FieldAttribName(r.a).data();
    EXPECT_EQ(d.TotalOp, r.op) << FieldAttribName(r.a).data();
    EXPECT_EQ(d.Sprav, QLatin1String(r.sprav)) << FieldAttribName(r.a).data();
    EXPECT_EQ(d.MaxLength, r.maxLen) << FieldAttribName(r.a).data();
  }
  // Every catalog id column is "ID_" + something and names its catalog;
  // SUMk is the k-th amount.
  for (int i = FLD_DEALTYPE; i <= FLD_FIN1; ++i) {
    EXPECT_TRUE(FieldAttribDescs[i].FldName.startsWith(QLatin1String("ID_"))) << i;
    EXPECT_FALSE(FieldAttribDescs[i].Sprav.isEmpty()) << i;
  }
  // Relies on FLD_SUM1 to FLD_SUM14 being consecutive: k = 14 reads FLD_SUM1 + 13 and expects
  // SUM14.
  for (int k = 1; k <= 14; ++k)
    EXPECT_EQ(QString(FieldAttribDescs[FLD_SUM1 + k - 1].FldName), QStringLiteral("SUM%1").arg(k));
}

TEST(FieldAttrib, RequisiteDescriptors) {
  const char* cols[] = {"OKPO", "INN", "OKATO", "NAMEU", "ORGANU", "OKPOU", "INNU", "GLBK",
                        "RUKDOLG", "RUKFIO", "RFEFIO", "GLBUHFIO", "ISPDOLG", "ISPFIO", "ISPTEL",
                        "KPP", "FNSCOD", "OKVED"};
  // Every value from REKV_NONE to REKV_FIN has neither a column nor a type.
  for (int i = REKV_NONE; i <= REKV_FIN; ++i) {
    EXPECT_TRUE(RekvAttribDescs[i].FldName.isEmpty());
    EXPECT_EQ(RekvAttribDescs[i].FldType, 0);
  }
  for (int i = REKV_OKPO; i <= REKV_OKVED; ++i) {
    // cols is indexed by offset from REKV_OKPO, so it must follow enum order. For example,
    // REKV_INN is offset 1 and maps to INN.
    EXPECT_EQ(RekvAttribDescs[i].FldName, QLatin1String(cols[i - REKV_OKPO]));
    EXPECT_EQ(RekvAttribDescs[i].FldType, FLDTYPE_TEXT);
    // The column is the value name without "REKV_".
    EXPECT_EQ(QString(RekvAttribName(static_cast<TRekvAttribEnum>(i))).mid(5),
              QString(RekvAttribDescs[i].FldName));
  }
  // REKV_DATEC is typed as text yet has no column.
  EXPECT_TRUE(RekvAttribDescs[REKV_DATEC].FldName.isEmpty());
  EXPECT_EQ(RekvAttribDescs[REKV_DATEC].FldType, FLDTYPE_TEXT);
  // The range-for walks the whole array, so these hold for every requisite, including the ones
  // without a column.
  for (const TFieldMRDesc& d : RekvAttribDescs) {
    EXPECT_EQ(d.TotalOp, TOT_NOP);
    EXPECT_TRUE(d.Sprav.isEmpty());
    EXPECT_EQ(d.MaxLength, 0);
  }
}

// From these cases: the text is split on commas only and names match without regard to case but
// are not trimmed, so " FLD_SUM1" is rejected. Each unknown or empty piece is skipped and stored
// verbatim in bad, and duplicates are kept. The result is true only when nothing was rejected, and
// empty text gives an empty array and true.
TEST(FieldAttrib, PlainColumnLists) {
  struct Case {
    const char* text;
    TFieldAttribEnumArray cols;
    bool allKnown;
    QStringList bad;
  };
  const Case cases[] = {
      {"fld_accd,FLD_KOSGU,FLD_SUM1", {FLD_ACCD, FLD_KOSGU, FLD_SUM1}, true, {}},
      {"FLD_SUM1,fld_Sum2", {FLD_SUM1, FLD_SUM2}, true, {}},
      {"FLD_ACCD,FLD_ACCD", {FLD_ACCD, FLD_ACCD}, true, {}},
      {"FLD_ACCD, FLD_SUM1", {FLD_ACCD}, false, {QStringLiteral(" FLD_SUM1")}},
      {"FLD_KBK,,FLD_SUM10", {FLD_KBK, FLD_SUM10}, false, {QString()}},
      {"FLD_SUM1,", {FLD_SUM1}, false, {QString()}},
      {"FLD_SUM15", {}, false, {QStringLiteral("FLD_SUM15")}},
      {"", {}, true, {}},
  };
  for (const Case& c : cases) {
    TFieldAttribEnumArray cols{FLD_ORG};  // replaced, not appended to
    QStringList bad;
    EXPECT_EQ(StrToAttribArray(QString::fromUtf8(c.text), cols, &bad), c.allKnown) << c.text;
    EXPECT_EQ(cols, c.cols) << c.text;
    EXPECT_EQ(bad, c.bad) << c.text;
  }
}

TEST(FieldAttrib, Membership) {
  TFieldAttribEnumArray cols;
  // The list argument may be left out here; the repeated FLD_ACCD is kept in cols.
  StrToAttribArray(QStringLiteral("FLD_ACCD,FLD_KOSGU,FLD_ACCD"), cols);
  EXPECT_TRUE(IsAttribInArray(FLD_ACCD, cols));
  EXPECT_TRUE(IsAttribInArray(FLD_KOSGU, cols));
  EXPECT_FALSE(IsAttribInArray(FLD_ACCDFIN, cols));  // shares the column, not the attribute
  // An empty array contains nothing, even FLD_STANDARD, which is value 0.
  EXPECT_FALSE(IsAttribInArray(FLD_STANDARD, {}));
}

}  // namespace
