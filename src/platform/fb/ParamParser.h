#pragma once
// Named parameters ":NAME" of a statement turned into positional "?".
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace qyv::fb {

struct ParsedSql {
  QString sql;               // the text with every parameter replaced by "?"
  QStringList names;         // distinct names, upper-cased, in order of first use
  std::vector<int> positions;  // for each "?" the index into names (-1: a "?" of the source)
  QHash<QString, int> index;   // names by their index: statements of many cells bind hundreds
  int indexOf(const QString& upperName) const { return index.value(upperName, -1); }
};

// Names are letters, digits, "_" and "$" after ":", compared without regard to
// case. Texts in '...' and "...", "--" and "/* */" comments are left alone.
ParsedSql parseNamedParams(const QString& sql);

}  // namespace qyv::fb
