/*
 * Checks the TdmDB helpers that turn a Variant into a typed SQL parameter value, and a column
 * value back into a Variant, both chosen by a field type code. ParamValueFromVariant reports
 * whether it produced a value and writes that value out. SetParamFromVariant must add exactly one
 * parameter with the same value when the first helper returns true, and none otherwise.
 * GetVariantFromField writes into its target only for known type codes.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "core/DBManager.h"

namespace {

using qyv::Variant;

TEST(ValueHelpers, ParameterValueByTypeCode) {
  struct Case {
    const char* param;
    quint16 code;
    Variant value;
    bool set;
    Variant expected;
  };
  // Worked rules from the table: 12.0 as an integer becomes 12, and the date number 43831.75 loses
  // its fraction. An empty value becomes the type's zero or empty text, while a double keeps a
  // null as null. For ID codes, 0, -1, empty and the text "0" become NULL, while -2 and a value
  // past 32 bits are kept.
  const Case cases[] = {
      {"KRDOCNUM", FLDTYPE_INTEGER, Variant(12.0), true, Variant(12)},
      {"KRDOCNUM", FLDTYPE_INTEGER, Variant(), true, Variant(0)},
      {"SUM1", FLDTYPE_DOUBLE, Variant(7), true, Variant(7.0)},
      {"SUM1", FLDTYPE_DOUBLE, Variant(), true, Variant(0.0)},
      {"SUM1", FLDTYPE_DOUBLE, Variant::null(), true, Variant::null()},
      {"DATE1", FLDTYPE_DATE, Variant::fromDateNumber(43831.75), true, Variant::fromDateNumber(43831)},
      {"DATE1", FLDTYPE_DATE, Variant(), true, Variant::fromDateNumber(0)},
      {"ID_KBK", FLDTYPE_ID, Variant(qint64(5000000000)), true, Variant(qint64(5000000000))},
      {"ID_KBK", FLDTYPE_ID, Variant(qint64(0)), true, Variant::null()},
      {"ID_KBK", FLDTYPE_ID, Variant(-1), true, Variant::null()},
      {"ID_KBK", FLDTYPE_ID, Variant(), true, Variant::null()},
      {"ID_KBK", FLDTYPE_ID, Variant("0"), true, Variant::null()},
      {"ID_KBK", FLDTYPE_ID, Variant(-2), true, Variant(qint64(-2))},
      {"NUM_STR", FLDTYPE_DOUBLE, Variant(0), true, Variant(0.0)},  // only "ID_" names turn 0 into NULL
      {"STR1", FLDTYPE_TEXT, Variant(), true, Variant("")},
      {"STR1", FLDTYPE_TEXT, Variant(15), true, Variant("15")},
      {"STR1", FLDTYPE_NONE, Variant("x"), false, Variant()},
      {"STR1", 1, Variant("x"), false, Variant()},
  };
  for (const Case& c : cases) {
    // Starts empty so that cases producing no value compare against an empty Variant.
    Variant out;
    EXPECT_EQ(TdmDB::ParamValueFromVariant(QString::fromLatin1(c.param), c.code, c.value, out), c.set)
        << c.param << " " << c.code << " " << c.value.debugString().toStdString();
    EXPECT_EQ(out, c.expected) << c.param << " " << c.code << " " << c.value.debugString().toStdString();
    // A fresh list for each case, so its size counts only this call's parameter.
    TSqlParams params;
    TdmDB::SetParamFromVariant(params, QString::fromLatin1(c.param), c.code, c.value);
    ASSERT_EQ(params.size(), c.set ? 1 : 0);
    if (c.set) {
      EXPECT_EQ(params[0].Value, c.expected);
    }
  }
}

TEST(ValueHelpers, ColumnValueByTypeCode) {
  struct Case {
    Variant column;
    quint16 code;
    Variant expected;
  };
  // By type, a null becomes 0, 0.0, a 64-bit 0 or empty text. The FLDTYPE_NONE case shows the
  // target left as it was.
  const Case cases[] = {
      {Variant(7), FLDTYPE_INTEGER, Variant(7)},
      {Variant::null(), FLDTYPE_INTEGER, Variant(0)},
      {Variant(2.5), FLDTYPE_DOUBLE, Variant(2.5)},
      {Variant::null(), FLDTYPE_DOUBLE, Variant(0.0)},
      {Variant::fromDateNumber(43831), FLDTYPE_DATE, Variant::fromDateNumber(43831)},
      {Variant(qint64(9)), FLDTYPE_ID, Variant(qint64(9))},
      {Variant::null(), FLDTYPE_ID, Variant(qint64(0))},
      {Variant("абв"), FLDTYPE_TEXT, Variant("абв")},
      {Variant::null(), FLDTYPE_TEXT, Variant("")},
      {Variant("x"), FLDTYPE_NONE, Variant("kept")},
  };
  for (const Case& c : cases) {
    // Preset to "kept" so that a case where the helper writes nothing is visible.
    Variant v("kept");
    TdmDB::GetVariantFromField(c.column, c.code, v);
    EXPECT_EQ(v, c.expected) << c.column.debugString().toStdString() << " " << c.code;
  }
}

}  // namespace
