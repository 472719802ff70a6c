#pragma once
// Windows-1251 text as the database connection speaks it.
#include <QByteArray>
#include <QString>

namespace qyv::fb {

// The text as the database stores it. A character without a Windows-1251
// code is never replaced: false, *out empty and *bad that character (both
// halves of a surrogate pair).
bool toCp1251(const QString& text, QByteArray* out, QString* bad);
QString fromCp1251(const char* data, int size);
inline QString fromCp1251(const QByteArray& b) { return fromCp1251(b.constData(), static_cast<int>(b.size())); }

}  // namespace qyv::fb
