// Value helpers of the statements built from the descriptor tables.
#include <cmath>

#include "core/DBManager.h"

// Converts Value to the type named by TypeCode into ParamValue. It returns false for any other
// type code, and a null Value stays null for the five known types. Callers add no parameter when
// it returns false.
bool TdmDB::ParamValueFromVariant(const QString& ParamName, quint16 TypeCode, const qyv::Variant& Value,
                                  qyv::Variant& ParamValue) {
  if (Value.isNull()) {
    switch (TypeCode) {
      case FLDTYPE_INTEGER: case FLDTYPE_DOUBLE: case FLDTYPE_DATE: case FLDTYPE_ID: case FLDTYPE_TEXT:
        ParamValue = qyv::Variant::null();
        return true;
      default:
        return false;
    }
  }
  switch (TypeCode) {
    case FLDTYPE_INTEGER: ParamValue = qyv::Variant(Value.toInt()); break;
    case FLDTYPE_DOUBLE: ParamValue = qyv::Variant(Value.toDouble()); break;
    // Date parameters are floored, so the time of day is dropped, for example 45000.75 becomes
    // 45000.
    case FLDTYPE_DATE: ParamValue = qyv::Variant::fromDateNumber(std::floor(Value.toDateNumber())); break;
    case FLDTYPE_ID: ParamValue = qyv::Variant(Value.toInt64()); break;
    case FLDTYPE_TEXT: ParamValue = qyv::Variant(Value.toString()); break;
    default: return false;
  }
  // For parameter names containing "ID_" (any case), a value of 0 or -1 becomes NULL. Text is
  // parsed first, so "-1" gives NULL while "12" is kept, and text that fails to parse is left
  // unchanged.
  if (ParamName.contains(QLatin1String("ID_"), Qt::CaseInsensitive)) {
    // A catalog reference of 0 or -1 means "none".
    bool numeric = Value.isEmpty() || Value.isNumeric() || Value.isDate();
    double n = Value.toDouble();
    if (Value.isText()) n = qyv::parseDecimal(Value.toString(), &numeric);
    if (numeric && (n == 0 || n == -1)) ParamValue = qyv::Variant::null();
  }
  return true;
}

void TdmDB::SetParamFromVariant(TSqlParams& Params, const QString& ParamName, quint16 TypeCode,
                                const qyv::Variant& Value) {
  qyv::Variant v;
  // No parameter is appended when the conversion fails, so the statement sees no entry for
  // ParamName at all.
  if (ParamValueFromVariant(ParamName, TypeCode, Value, v)) Params << TSqlParam(ParamName, v);
}

void TdmDB::SetParamFromVariant(qyv::fb::Query& Query, const QString& ParamName, quint16 TypeCode,
                                const qyv::Variant& Value) {
  qyv::Variant v;
  // Same rule as the list overload, but it binds straight onto the query.
  if (ParamValueFromVariant(ParamName, TypeCode, Value, v)) Query.setParam(ParamName, v);
}

void TdmDB::GetVariantFromField(const qyv::Variant& Column, quint16 TypeCode, qyv::Variant& Value) {
  // An unknown TypeCode leaves Value as it was. Dates read from fields are not floored, unlike
  // date parameters.
  switch (TypeCode) {
    case FLDTYPE_INTEGER: Value = qyv::Variant(Column.toInt()); break;
    case FLDTYPE_DOUBLE: Value = qyv::Variant(Column.toDouble()); break;
    case FLDTYPE_DATE: Value = qyv::Variant::fromDateNumber(Column.toDateNumber()); break;
    case FLDTYPE_ID: Value = qyv::Variant(Column.toInt64()); break;
    case FLDTYPE_TEXT: Value = qyv::Variant(Column.toString()); break;
    default: break;
  }
}

void TdmDB::GetVariantFromField(const qyv::fb::Field& Column, quint16 TypeCode, qyv::Variant& Value) {
  GetVariantFromField(Column.value(), TypeCode, Value);
}
