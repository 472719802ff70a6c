#pragma once
// What the independent readers find in written workbooks (read_back.py):
// xlrd's cells with their kind and number format, and LibreOffice's texts as
// it shows them in the Russian locale, for every sheet of every file, from
// one run of each reader.
//   const QJsonObject all = qyvtest::readBack({file}, &error);
//   const QJsonObject sheet = all[file].toObject()[sheetName].toObject();
//   sheet["cells"]["3,2"] -> ["number", 1234.5, "#,##0.00"]
//   sheet["shown"][3][2]  -> "1 234,50"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "TestSupport.h"

namespace qyvtest {

// Empty with *error set when a reader could not run. LibreOffice may take
// long on a loaded machine: the bound is generous.
inline QJsonObject readBack(const QStringList& files, QString* error) {
  QByteArray out;
  const int rc = runProgram(QStringLiteral("/usr/bin/python3"),
                            QStringList{QStringLiteral(QYV_SOURCE_DIR "/tests/support/read_back.py")} + files, &out,
                            QString(), 660000);
  QJsonParseError pe;
  const QJsonDocument doc = QJsonDocument::fromJson(out, &pe);
  if (rc != 0 || !doc.isObject()) {
    if (error) *error = QStringLiteral("read_back.py: exit %1, %2").arg(rc).arg(QString::fromUtf8(out.left(2000)));
    return {};
  }
  return doc.object();
}

// The text LibreOffice shows at (row, col) of a sheet of readBack(); empty
// past the used area.
inline QString shownText(const QJsonObject& sheet, int row, int col) {
  const QJsonArray rows = sheet[QStringLiteral("shown")].toArray();
  if (row >= rows.size()) return QString();
  const QJsonArray cells = rows[row].toArray();
  return col < cells.size() ? cells[col].toString() : QString();
}

}  // namespace qyvtest
