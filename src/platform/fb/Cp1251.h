#pragma once
// Windows-1251 text as the database connection speaks it.
#include <QByteArray>
#include <QString>

namespace qyv::fb {

// Characters without a Windows-1251 code become '?'.
QByteArray toCp1251(const QString& text);
QString fromCp1251(const char* data, int size);
inline QString fromCp1251(const QByteArray& b) { return fromCp1251(b.constData(), static_cast<int>(b.size())); }

}  // namespace qyv::fb
