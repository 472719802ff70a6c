#pragma once
// Readable failure output for the Qt and Variant types (for any suite).
#include <QString>
#include <QStringList>

#include <ostream>

#include "platform/Variant.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QLatin1String("|")).toStdString() << ']'; }
QT_END_NAMESPACE
namespace qyv {
inline void PrintTo(const Variant& v, std::ostream* os) { *os << v.debugString().toStdString(); }
}  // namespace qyv
