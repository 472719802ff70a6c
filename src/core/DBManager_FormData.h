#pragma once
// Types of the single-cell methods of the data module.
#include <QString>

// One single cell as a save writes it (the arguments of FormMetaData_Syn).
struct TFormCell {
  QString MetaCode, MetaName;
  int ValType = 0;
  QString ValueStr;
  int ValueInt = 0;
  double ValueFlt = 0;
};
