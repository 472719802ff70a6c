/*
 * Tables that describe each field attribute and each requisite attribute, giving a column name,
 * value type, total kind, catalog and a number, plus name lookups in both directions and parsing
 * of comma lists. The name arrays and description arrays are all indexed by enum value, so their
 * order must follow the enums. Name lookups uppercase their input and scan linearly.
 */
#include "core/FieldAttrib.h"

namespace {

constexpr QLatin1String L(const char* s) { return QLatin1String(s); }
// Default-constructed, it stands for "no column" and "no catalog" in the descriptions.
constexpr QLatin1String kNone;

// Describes an attribute with no column, no value type, no total and no catalog.
constexpr TFieldMRDesc none0() { return {kNone, FLDTYPE_NONE, TOT_NOP, kNone, 0}; }
// A catalog reference: an id stored in column col that points into catalog sprav, never totalled.
constexpr TFieldMRDesc id(const char* col, const char* sprav) {
  return {L(col), FLDTYPE_ID, TOT_NOP, L(sprav), 0};
}
// A numeric column that is summed when totals are built.
constexpr TFieldMRDesc sum(const char* col) { return {L(col), FLDTYPE_DOUBLE, TOT_SUM, kNone, 0}; }
// A text requisite stored in the named column, with no total.
constexpr TFieldMRDesc rekv(const char* col) { return {L(col), FLDTYPE_TEXT, TOT_NOP, kNone, 0}; }

// FieldAttribName and FieldAttribByName index this array by enum value, so entries must stay in
// TFieldAttribEnum order.
const char* const kAttribNames[FieldAttribCount] = {
    "FLD_STANDARD", "FLD_PERIOD", "FLD_ORG", "FLD_FIN", "FLD_SCH", "FLD_DEALTYPE", "FLD_KBK",
    "FLD_KOSGU", "FLD_ACCD", "FLD_ACCC", "FLD_ACCDFIN", "FLD_KBKD", "FLD_KBKC", "FLD_SUBSIDIC",
    "FLD_FINVL", "FLD_OKATO", "FLD_OKATO2", "FLD_KGBK", "FLD_KGBK2", "FLD_ELEMB", "FLD_RAZDB",
    "FLD_ITSTR", "FLD_KRDOCTYPE", "FLD_CTRLTYPE", "FLD_CREASON", "FLD_GOSUSL", "FLD_KVR",
    "FLD_BACC", "FLD_OKVED", "FLD_FIN1", "FLD_KRDOCNUM", "FLD_KRDOCDATE", "FLD_YEAR",
    "FLD_DATE1", "FLD_DK", "FLD_REASON", "FLD_STR1", "FLD_STRMEMO", "FLD_STR2", "FLD_RESLT",
    "FLD_SUM1", "FLD_SUM2", "FLD_SUM3", "FLD_SUM4", "FLD_SUM5", "FLD_SUM6", "FLD_SUM7",
    "FLD_SUM8", "FLD_SUM9", "FLD_SUM10", "FLD_SUM11", "FLD_SUM12", "FLD_SUM13", "FLD_SUM14",
    "FLD_CODESTR", "FLD_NUMGROUP", "FLD_NUMSTR", "CACHE_SORTKEY", "CACHE_TOTALKEY",
    "CACHE_NUMTOTAL"};

const char* const kRekvNames[RekvAttribCount] = {
    "REKV_NONE", "REKV_PERIOD", "REKV_ORG", "REKV_FIN", "REKV_OKPO", "REKV_INN",
    "REKV_OKATO", "REKV_NAMEU", "REKV_ORGANU", "REKV_OKPOU", "REKV_INNU", "REKV_GLBK",
    "REKV_RUKDOLG", "REKV_RUKFIO", "REKV_RFEFIO", "REKV_GLBUHFIO", "REKV_ISPDOLG",
    "REKV_ISPFIO", "REKV_ISPTEL", "REKV_KPP", "REKV_FNSCOD", "REKV_OKVED", "REKV_DATEC"};

}  // namespace

// FLD_FIN and FLD_SCH name a catalog but no column. Several attributes share a column: FLD_ACCDFIN
// with FLD_ACCD, FLD_KRDOCDATE with FLD_YEAR, and FLD_STRMEMO with FLD_STR1. Constant
// initialisation makes the table ready before any dynamic initialiser runs.
constinit const TFieldMRDesc FieldAttribDescs[FieldAttribCount] = {
    none0(),                                            // FLD_STANDARD
    none0(),                                            // FLD_PERIOD
    none0(),                                            // FLD_ORG
    {kNone, FLDTYPE_ID, TOT_NOP, L("FIN"), 0},          // FLD_FIN
    {kNone, FLDTYPE_ID, TOT_NOP, L("COMBINATIONS"), 0}, // FLD_SCH
    id("ID_DEALTYPE", "DEALTYPES"),
    id("ID_KBK", "KBK"),
    id("ID_KOSGU", "KOSGU"),
    id("ID_ACCD", "ACCOUNT"),
    id("ID_ACCC", "ACCOUNT"),
    id("ID_ACCD", "ACCOUNT"),                           // FLD_ACCDFIN shares ID_ACCD
    id("ID_KBKD", "KBK"),
    id("ID_KBKC", "KBK"),
    id("ID_SUBSIDIC", "SUBSIDIC"),
    id("ID_FINVL", "FINVL"),
    id("ID_OKATO", "OKATO"),
    id("ID_OKATO2", "OKATO"),
    id("ID_KGBK", "KGBK"),
    id("ID_KGBK2", "KGBK"),
    id("ID_ELEMB", "ELEMB"),
    id("ID_RAZDB", "RAZDB"),
    id("ID_ITSTR", "ITSTR"),
    id("ID_KRDOCTYPE", "KRDOCTYPE"),
    id("ID_CTRLTYPE", "CTRLTYPE"),
    id("ID_CREASON", "CREASON"),
    id("ID_GOSUSL", "GOSUSL"),
    id("ID_KVR", "KVR"),
    id("ID_BACC", "BACC"),
    id("ID_OKVED", "OKVED"),
    id("ID_FIN1", "FIN"),
    {L("KRDOCNUM"), FLDTYPE_INTEGER, TOT_NOP, kNone, 0},
    {L("YEARZ"), FLDTYPE_DATE, TOT_NOP, kNone, 0},      // FLD_KRDOCDATE
    {L("YEARZ"), FLDTYPE_DATE, TOT_NOP, kNone, 0},      // FLD_YEAR
    {L("DATE1"), FLDTYPE_DATE, TOT_NOP, kNone, 0},
    {L("DEBKRE"), FLDTYPE_TEXT, TOT_MIN, kNone, 255},
    {L("REASON"), FLDTYPE_TEXT, TOT_MIN, kNone, 1024},
    {L("STR1"), FLDTYPE_TEXT, TOT_NOP, kNone, 255},
    {L("STR1"), FLDTYPE_TEXT, TOT_NOP, kNone, 255},     // FLD_STRMEMO shares STR1
    {L("STR2"), FLDTYPE_TEXT, TOT_NOP, kNone, 12},
    {L("RESLT"), FLDTYPE_TEXT, TOT_MIN, kNone, 1024},
    sum("SUM1"), sum("SUM2"), sum("SUM3"), sum("SUM4"), sum("SUM5"), sum("SUM6"), sum("SUM7"),
    sum("SUM8"), sum("SUM9"), sum("SUM10"), sum("SUM11"), sum("SUM12"), sum("SUM13"),
    sum("SUM14"),
    {L("CODE_STR"), FLDTYPE_DOUBLE, TOT_NOP, kNone, 0},
    {L("NUM_GROUP"), FLDTYPE_DOUBLE, TOT_NOP, kNone, 0},
    {L("NUM_STR"), FLDTYPE_DOUBLE, TOT_MIN, kNone, 0},
    none0(),                                            // CACHE_SORTKEY
    none0(),                                            // CACHE_TOTALKEY
    none0(),                                            // CACHE_NUMTOTAL
};

// The first four requisites (none, period, organisation, financing) have no column, and REKV_DATEC
// is text with no column.
constinit const TFieldMRDesc RekvAttribDescs[RekvAttribCount] = {
    none0(), none0(), none0(), none0(),
    rekv("OKPO"), rekv("INN"), rekv("OKATO"), rekv("NAMEU"), rekv("ORGANU"), rekv("OKPOU"),
    rekv("INNU"), rekv("GLBK"), rekv("RUKDOLG"), rekv("RUKFIO"), rekv("RFEFIO"),
    rekv("GLBUHFIO"), rekv("ISPDOLG"), rekv("ISPFIO"), rekv("ISPTEL"), rekv("KPP"),
    rekv("FNSCOD"), rekv("OKVED"),
    {kNone, FLDTYPE_TEXT, TOT_NOP, kNone, 0},           // REKV_DATEC
};

QLatin1String FieldAttribName(TFieldAttribEnum a) {
  // An invalid attribute gives a null string, not a name.
  return IsValidAttrib(a) ? QLatin1String(kAttribNames[a]) : QLatin1String();
}

// The match ignores case, so "fld_kbk" gives FLD_KBK. The CACHE_ names are accepted too, and any
// unknown name gives FLD_UNKNOWN.
TFieldAttribEnum FieldAttribByName(const QString& name) {
  const QString up = name.toUpper();
  for (int i = 0; i < FieldAttribCount; ++i)
    if (up == QLatin1String(kAttribNames[i])) return static_cast<TFieldAttribEnum>(i);
  return FLD_UNKNOWN;
}

QLatin1String RekvAttribName(TRekvAttribEnum r) {
  return static_cast<int>(r) < RekvAttribCount ? QLatin1String(kRekvNames[r]) : QLatin1String();
}

// REKV_NONE is returned both for the name "REKV_NONE" and for unknown text; only *ok tells the two
// apart.
TRekvAttribEnum RekvAttribByName(const QString& name, bool* ok) {
  const QString up = name.toUpper();
  for (int i = 0; i < RekvAttribCount; ++i) {
    if (up == QLatin1String(kRekvNames[i])) {
      if (ok) *ok = true;
      return static_cast<TRekvAttribEnum>(i);
    }
  }
  if (ok) *ok = false;
  return REKV_NONE;
}

// Items are not trimmed, so " FLD_KBK" is rejected. For "FLD_KBK,,fld_org", Cols gets FLD_KBK and
// FLD_ORG, and the empty middle item is looked up like any other name.
bool StrToAttribArray(const QString& Text, TFieldAttribEnumArray& Cols, QStringList* badItems) {
  Cols.clear();
  if (badItems) badItems->clear();
  // Empty text is a valid empty list, and the result is true.
  if (Text.isEmpty()) return true;
  bool allKnown = true;
  // Split as the word helpers do: every comma ends an item, empty items count.
  for (const QString& item : Text.split(QLatin1Char(','), Qt::KeepEmptyParts)) {
    const TFieldAttribEnum a = FieldAttribByName(item);
    if (IsValidAttrib(a)) {
      Cols.push_back(a);
    } else {
      allKnown = false;
      if (badItems) badItems->append(item);
    }
  }
  // False if any item was rejected, while the accepted items are still kept in Cols.
  return allKnown;
}

bool IsAttribInArray(TFieldAttribEnum Attrib, const TFieldAttribEnumArray& Cols) {
  // A linear scan; duplicates in Cols make no difference to the result.
  for (TFieldAttribEnum c : Cols)
    if (c == Attrib) return true;
  return false;
}
