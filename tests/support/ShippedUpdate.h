#pragma once
// What the shipped update folder db/UPDATE holds that a test compares a
// database with: the database version and the control rules. Read from the
// folder, so that a version raised or a rule added there changes no test.
#include <QList>
#include <QMap>
#include <QString>

namespace qyvtest {

// The first line of db/UPDATE/DBVERSION: the version a new or upgraded
// database has ("00004").
QString shippedDbVersion();

// The rows of db/UPDATE/TBL_CHECKS.SQL in their order, each as its columns by
// name ("ID", "ID_REPORT_L", "COND" ...): a text without its quotes, NULL as a
// null string.
using ShippedRule = QMap<QString, QString>;
QList<ShippedRule> shippedRules();

}  // namespace qyvtest
