#pragma once
// Types of the multi-row methods of the data module.
#include "core/FieldAttrib.h"
#include "core/SqlBuilders.h"

#include <QString>

// One line of a multi-row group as a save writes it (the arguments of
// FormMetaDataMR_Syn but the report, the header and the columns).
struct TFormLine {
  QString MetaCode, MetaName;
  int ValType = 0;
  TFieldMR Line;
};
