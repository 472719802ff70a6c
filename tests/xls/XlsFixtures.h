#pragma once
// Fixture workbooks written once per test process by the independent
// writers (python3-xlwt, Perl Spreadsheet::WriteExcel), and the JSON dump
// of a workbook by the independent reader (python3-xlrd).
#include <QJsonObject>
#include <QString>

namespace xlsfixtures {

// The folder holding forms.xls, names.xls, setup.json and the damaged files;
// empty (with a gtest failure) when the writers could not run.
QString dir();
QString path(const QString& name);
// xlrd's view of a workbook.
QJsonObject independentDump(const QString& file);

}  // namespace xlsfixtures
