#pragma once
// Column attributes of report lines and the descriptor tables built on them.
// The data module builds its multi-row and requisite statements from these
// tables, so they live in the core and not with the report model.
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Variant.h"

// Value type codes held in TFieldMRDesc::FldType (compared numerically).
constexpr std::uint16_t FLDTYPE_NONE = 0;
constexpr std::uint16_t FLDTYPE_INTEGER = 3;  // 32-bit signed integer
constexpr std::uint16_t FLDTYPE_DOUBLE = 5;
constexpr std::uint16_t FLDTYPE_DATE = 7;     // date-time, only the date is used
constexpr std::uint16_t FLDTYPE_ID = 20;      // 64-bit id of a catalog element
constexpr std::uint16_t FLDTYPE_TEXT = 256;

enum TTotalOpEnum : std::uint8_t { TOT_NOP, TOT_SUM, TOT_MIN };

// Value type of a template cell; stored as 0, 1, 2 in the VALTYPE columns.
enum TValTypeEnum : std::uint8_t { STR, INT, FLT };

// The position of a value is its slot in a multi-row record.
enum TFieldAttribEnum : std::uint8_t {
  FLD_STANDARD, FLD_PERIOD, FLD_ORG, FLD_FIN, FLD_SCH, FLD_DEALTYPE, FLD_KBK, FLD_KOSGU,
  FLD_ACCD, FLD_ACCC, FLD_ACCDFIN, FLD_KBKD, FLD_KBKC, FLD_SUBSIDIC, FLD_FINVL, FLD_OKATO,
  FLD_OKATO2, FLD_KGBK, FLD_KGBK2, FLD_ELEMB, FLD_RAZDB, FLD_ITSTR, FLD_KRDOCTYPE,
  FLD_CTRLTYPE, FLD_CREASON, FLD_GOSUSL, FLD_KVR, FLD_BACC, FLD_OKVED, FLD_FIN1,
  FLD_KRDOCNUM, FLD_KRDOCDATE, FLD_YEAR, FLD_DATE1, FLD_DK, FLD_REASON, FLD_STR1,
  FLD_STRMEMO, FLD_STR2, FLD_RESLT, FLD_SUM1, FLD_SUM2, FLD_SUM3, FLD_SUM4, FLD_SUM5,
  FLD_SUM6, FLD_SUM7, FLD_SUM8, FLD_SUM9, FLD_SUM10, FLD_SUM11, FLD_SUM12, FLD_SUM13,
  FLD_SUM14, FLD_CODESTR, FLD_NUMGROUP, FLD_NUMSTR, CACHE_SORTKEY, CACHE_TOTALKEY,
  CACHE_NUMTOTAL
};
constexpr int FieldAttribCount = 60;
// An entry that names no attribute (the template reader stores this value);
// it must never index FieldAttribDescs.
constexpr TFieldAttribEnum FLD_UNKNOWN = static_cast<TFieldAttribEnum>(255);

enum TRekvAttribEnum : std::uint8_t {
  REKV_NONE, REKV_PERIOD, REKV_ORG, REKV_FIN, REKV_OKPO, REKV_INN, REKV_OKATO, REKV_NAMEU,
  REKV_ORGANU, REKV_OKPOU, REKV_INNU, REKV_GLBK, REKV_RUKDOLG, REKV_RUKFIO, REKV_RFEFIO,
  REKV_GLBUHFIO, REKV_ISPDOLG, REKV_ISPFIO, REKV_ISPTEL, REKV_KPP, REKV_FNSCOD, REKV_OKVED,
  REKV_DATEC
};
constexpr int RekvAttribCount = 23;

struct TFieldMRDesc {
  QLatin1String FldName;  // column in FORMDATAMR / the requisites; empty = not stored
  std::uint16_t FldType;
  TTotalOpEnum TotalOp;
  QLatin1String Sprav;    // catalog whose ids the column holds; empty = none
  std::int32_t MaxLength; // editor limit of a text column; 0 = none
};

extern const TFieldMRDesc FieldAttribDescs[FieldAttribCount];
extern const TFieldMRDesc RekvAttribDescs[RekvAttribCount];

using TFieldAttribEnumArray = std::vector<TFieldAttribEnum>;
using TRekvArray = std::array<qyv::Variant, RekvAttribCount>;

// True for the 60 values that may index FieldAttribDescs.
inline bool IsValidAttrib(TFieldAttribEnum a) { return static_cast<int>(a) < FieldAttribCount; }

// The stored text form of a value ("FLD_ACCD"); empty for FLD_UNKNOWN.
QLatin1String FieldAttribName(TFieldAttribEnum a);
// Exact match of the upper-cased text with a value name; FLD_UNKNOWN when none.
TFieldAttribEnum FieldAttribByName(const QString& name);

QLatin1String RekvAttribName(TRekvAttribEnum r);
// *ok false (and REKV_NONE) when the upper-cased text names no requisite.
TRekvAttribEnum RekvAttribByName(const QString& name, bool* ok = nullptr);

// Parses a plain comma list of value names (items upper-cased, not trimmed).
// An empty text gives an empty list. Items that name no attribute are left
// out, so the result can always index the tables; the result is then false
// and *badItems lists them.
bool StrToAttribArray(const QString& Text, TFieldAttribEnumArray& Cols,
                      QStringList* badItems = nullptr);

bool IsAttribInArray(TFieldAttribEnum Attrib, const TFieldAttribEnumArray& Cols);
