/*
 * Builds the fixture workbooks by running the external writer scripts into a fresh folder, hands
 * out paths inside that folder, and gets an external reader's JSON view of a workbook. dir() keeps
 * its result in a function-local static, so the first path() or dir() call triggers the build and
 * later calls reuse it.
 */
#include "XlsFixtures.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "TestSupport.h"

namespace xlsfixtures {

namespace {
QString scripts() { return QStringLiteral(QYV_SOURCE_DIR "/tests/xls/"); }
}  // namespace

QString dir() {
  // The lambda runs once even when a script fails, so a failure is cached as an empty string and
  // never retried.
  static QString made = [] {
    const QString d = qyvtest::freshDir(QStringLiteral("xls"));
    QByteArray out;
    if (qyvtest::runProgram(QStringLiteral("/usr/bin/python3"), {scripts() + "make_fixtures.py", d}, &out) != 0) {
      ADD_FAILURE() << "make_fixtures.py failed: " << out.toStdString();
      return QString();
    }
    if (qyvtest::runProgram(QStringLiteral("perl"), {scripts() + "make_names.pl", d + "/names.xls"}, &out) != 0) {
      ADD_FAILURE() << "make_names.pl failed: " << out.toStdString();
      return QString();
    }
    return d;
  }();
  return made;
}

QString path(const QString& name) { return dir() + QLatin1Char('/') + name; }

QJsonObject independentDump(const QString& file) {
  QByteArray out;
  const int rc = qyvtest::runProgram(QStringLiteral("/usr/bin/python3"), {scripts() + "dump_xlrd.py", file}, &out);
  if (rc != 0) {
    ADD_FAILURE() << "dump_xlrd.py failed: " << out.toStdString();
    return {};
  }
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(out, &err);
  // On a parse error the document is null and its object() is empty, so callers then see no
  // sheets.
  if (err.error != QJsonParseError::NoError) ADD_FAILURE() << "bad JSON from dump_xlrd.py: " << out.left(300).toStdString();
  return doc.object();
}

}  // namespace xlsfixtures
