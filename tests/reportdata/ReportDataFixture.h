#pragma once
// The report-data fixture: a database built by our scripts, once per process,
// holding four institutions on two levels, two kinds of support, two
// institution types, single cells (text, NULL and 0 among them) and
// multi-row lines.
#include <QDate>
#include <QString>

#include "core/DBManager.h"
#include "platform/Variant.h"

namespace rdtest {

// Institution ids and codes: a superior with three subordinates.
constexpr qint64 kTop = 1, kOrgA = 2, kOrgB = 3, kOrgC = 4;
inline const char* kTopMask = "0101%";
inline const char* kOrgAMask = "01010001%";
// Reports: single cells, multi-row lines, one outside the report set.
constexpr qint64 kRepCells = 100, kRepLines = 101, kRepOther = 102;
constexpr qint64 kReportSet = 1;

inline double day(int y, int m, int d) { return qyv::Variant::dayNumberOf(QDate(y, m, d)); }
inline double march() { return day(2024, 3, 1); }

// The database file (created and filled on first use).
QString fixturePath();
// A fresh copy of the fixture for tests that change it.
QString freshCopy(const QString& name);

// Statements on a connection of their own (only committed rows are seen).
void exec(const QString& path, const QString& sql);
QString scalar(const QString& path, const QString& sql);

bool connect(TdmDB& dm, const QString& path);

}  // namespace rdtest
