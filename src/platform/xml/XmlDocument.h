#pragma once
// Reading and writing XML documents as whole files. A document is read in
// the encoding its byte-order mark or XML declaration names (UTF-8 when
// neither names one) and is written as UTF-8 with a declaration and no
// formatting.
#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

namespace qyv::xml {

// The largest document read, in bytes as stored.
constexpr qint64 kMaxDocumentBytes = qint64(256) << 20;

// Parses the bytes into doc. A document that is not well-formed, holds no or
// several elements at its top, or whose bytes do not fit its encoding is
// refused: false with the reason and its line and position in *error.
bool readDocument(const QByteArray& bytes, pugi::xml_document& doc, QString* error);

// The encoding the bytes name ("UTF-8" when none): the byte-order mark first,
// then the declaration's encoding. *bomBytes is the length of the mark.
QString documentEncoding(const QByteArray& bytes, int* bomBytes = nullptr);

QByteArray writeDocument(const pugi::xml_document& doc);

// Attribute values as text.
inline QString text(const pugi::xml_attribute& a) { return QString::fromUtf8(a.value()); }
inline void setText(pugi::xml_attribute a, const QString& value) { a.set_value(value.toUtf8().constData()); }

}  // namespace qyv::xml
