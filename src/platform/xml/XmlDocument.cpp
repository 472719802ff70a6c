/*
 * Turns raw bytes into a checked pugixml document and writes one back. readDocument first refuses
 * oversized input, then picks the encoding with documentEncoding and converts the bytes to UTF-8
 * with iconv. Before parsing, it refuses a DTD or an unknown reference with scanMarkup. After
 * parsing as a fragment, it refuses duplicate attributes and anything but a single root element.
 * Every error is a message with a line and position that positionText counts in the UTF-8 text.
 * writeDocument saves compact UTF-8 behind its own declaration.
 */
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string_view>
#include <unordered_set>

#include <QRegularExpression>

namespace qyv::xml {

namespace {

// Line and position (in characters, from 1) of a byte offset of UTF-8 text.
QString positionText(const QByteArray& utf8, qsizetype offset) {
  // The offset is clamped, so an offset past the end points after the last character.
  offset = std::clamp<qsizetype>(offset, 0, utf8.size());
  int line = 1, column = 1;
  for (qsizetype i = 0; i < offset; ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8.at(i));
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  return QStringLiteral("строка %1, позиция %2").arg(line).arg(column);
}

QString statusText(pugi::xml_parse_status status) {
  switch (status) {
    case pugi::status_out_of_memory: return QStringLiteral("недостаточно памяти");
    case pugi::status_unrecognized_tag: return QStringLiteral("неизвестная разметка");
    case pugi::status_bad_pi: return QStringLiteral("ошибка в инструкции обработки или объявлении XML");
    case pugi::status_bad_comment: return QStringLiteral("ошибка в комментарии");
    case pugi::status_bad_cdata: return QStringLiteral("ошибка в разделе CDATA");
    case pugi::status_bad_doctype: return QStringLiteral("ошибка в объявлении типа документа");
    case pugi::status_bad_pcdata: return QStringLiteral("ошибка в тексте");
    case pugi::status_bad_start_element: return QStringLiteral("ошибка в открывающем теге");
    case pugi::status_bad_attribute: return QStringLiteral("ошибка в атрибуте");
    case pugi::status_bad_end_element: return QStringLiteral("ошибка в закрывающем теге");
    case pugi::status_end_element_mismatch: return QStringLiteral("закрывающий тег не соответствует открывающему");
    case pugi::status_no_document_element: return QStringLiteral("нет корневого элемента");
    default: return QStringLiteral("документ не читается");
  }
}

// The bytes from skip on, converted from the encoding to UTF-8. Every byte
// must belong to a character of the encoding; U+0000 is refused too.
bool toUtf8(const QByteArray& in, int skip, const QString& encoding, QByteArray* out, QString* error) {
  // Only a name as XML spells one reaches the converter.
  static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9._-]*$"));
  // An encoding name that fails the pattern, an empty one included, is reported like one iconv
  // does not know.
  iconv_t cd = name.match(encoding).hasMatch() ? iconv_open("UTF-8", encoding.toLatin1().constData())
                                               : reinterpret_cast<iconv_t>(-1);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *error = QStringLiteral("неизвестная кодировка \"%1\"").arg(encoding);
    return false;
  }
  // A first guess with room for growth: 100 input bytes with a 3-byte mark give 97 + 50 + 16 =
  // 163. E2BIG doubles the buffer.
  out->resize(in.size() - skip + in.size() / 2 + 16);
  char* src = const_cast<char*>(in.constData()) + skip;
  std::size_t srcLeft = std::size_t(in.size() - skip);
  std::size_t done = 0;
  bool ok = true;
  for (;;) {
    // dst is rebuilt from done on each pass because resizing may move the buffer.
    char* dst = out->data() + done;
    std::size_t dstLeft = std::size_t(out->size()) - done;
    const std::size_t r = iconv(cd, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
    done = std::size_t(dst - out->data());
    if (r != std::size_t(-1)) {
      if (srcLeft == 0) break;
      continue;
    }
    // done was updated before this point, so the bytes converted so far survive the resize and
    // conversion carries on from src.
    if (errno == E2BIG) {
      out->resize(out->size() * 2);
      continue;
    }
    // The output is cut where conversion stopped, so the reported position is where the rejected
    // character starts.
    out->resize(qsizetype(done));
    *error = QStringLiteral("символ не в кодировке %1 (%2)").arg(encoding, positionText(*out, out->size()));
    ok = false;
    break;
  }
  iconv_close(cd);
  if (!ok) return false;
  out->resize(qsizetype(done));
  // NUL is checked after conversion, so it is found in any source encoding.
  const qsizetype nul = out->indexOf('\0');
  if (nul >= 0) {
    *error = QStringLiteral("недопустимый символ с кодом 0 (%1)").arg(positionText(*out, nul));
    return false;
  }
  return true;
}

// What the markup holds that a document is refused for before it is parsed:
// a type declaration (a DTD, with the entities it may declare), or a
// reference other than the five names of XML itself and character references
// to characters of XML. Comments, CDATA sections and processing instructions
// are passed over.
enum class Markup { Fine, Doctype, BadReference };
Markup scanMarkup(const QByteArray& utf8, qsizetype* at) {
  const char* s = utf8.constData();
  const qsizetype n = utf8.size();
  // An unterminated comment, CDATA section or instruction jumps to the end of the text, and the
  // scan stops there; the parser then reports it.
  const auto skipTo = [&](qsizetype from, const char* end) {
    const qsizetype k = utf8.indexOf(end, from);
    return k < 0 ? n : k + qsizetype(std::strlen(end));
  };
  for (qsizetype i = 0; i < n;) {
    const QByteArrayView rest(s + i, n - i);
    if (s[i] == '<') {
      // A DOCTYPE or "&" inside a comment, CDATA section or instruction is skipped before it is
      // looked at.
      if (rest.startsWith("<!--")) {
        i = skipTo(i + 4, "-->");
      } else if (rest.startsWith("<![CDATA[")) {
        i = skipTo(i + 9, "]]>");
      } else if (rest.startsWith("<?")) {
        i = skipTo(i + 2, "?>");
      } else if (rest.startsWith("<!DOCTYPE")) {
        *at = i;
        return Markup::Doctype;
      } else {
        // Ordinary tags are walked byte by byte, so a reference inside an attribute value is
        // checked as well.
        ++i;
      }
      continue;
    }
    if (s[i] != '&') {
      ++i;
      continue;
    }
    *at = i;
    const qsizetype semi = utf8.indexOf(';', i);
    // The ";" must come within 12 bytes of the "&": "&#x10FFFF;" (9) passes, while "&" with no ";"
    // nearby is refused.
    if (semi < 0 || semi - i > 12) return Markup::BadReference;
    const QByteArrayView ref(s + i + 1, semi - i - 1);
    i = semi + 1;
    // The five predefined names pass; any other named reference is refused.
    if (ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos") continue;
    if (!ref.startsWith("#")) return Markup::BadReference;
    bool ok = false;
    const uint code = ref.startsWith("#x") ? ref.sliced(2).toByteArray().toUInt(&ok, 16) : ref.sliced(1).toByteArray().toUInt(&ok, 10);
    // Only code points that are XML characters pass: "&#0;" and a surrogate such as "&#xD800;" are
    // refused, and so is a number that does not parse.
    const bool isChar = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                        (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    if (!ok || !isChar) return Markup::BadReference;
  }
  return Markup::Fine;
}

// The first element that names one attribute twice, and that name.
bool duplicateAttribute(const pugi::xml_document& doc, pugi::xml_node* element, QByteArray* name) {
  pugi::xml_node n = doc.first_child();
  while (n) {
    if (n.type() == pugi::node_element) {
      // The views point into names owned by doc, which outlives this set.
      std::unordered_set<std::string_view> seen;
      for (const pugi::xml_attribute a : n.attributes()) {
        if (seen.insert(a.name()).second) continue;
        *element = n;
        *name = a.name();
        return true;
      }
    }
    // the next node in document order, without recursion
    pugi::xml_node next = n.first_child();
    // With no child, the walk takes the next sibling, climbing to parents until one has a sibling.
    // Past the last top-level node, the document node's parent is null and the walk ends.
    while (!next && n) {
      next = n.next_sibling();
      if (!next) n = n.parent();
    }
    n = next;
  }
  return false;
}

struct ByteArrayWriter : pugi::xml_writer {
  QByteArray bytes;
  void write(const void* data, std::size_t size) override {
    bytes.append(static_cast<const char*>(data), qsizetype(size));
  }
};

}  // namespace

QString documentEncoding(const QByteArray& bytes, int* bomBytes) {
  struct Mark {
    const char* bytes;
    int size;
    const char* encoding;
    bool bom;
  };
  // Longer marks first: the UTF-32 little-endian mark begins like UTF-16's.
  static const Mark marks[] = {
      {"\xEF\xBB\xBF", 3, "UTF-8", true},       {"\x00\x00\xFE\xFF", 4, "UTF-32BE", true},
      {"\xFF\xFE\x00\x00", 4, "UTF-32LE", true}, {"\xFE\xFF", 2, "UTF-16BE", true},
      {"\xFF\xFE", 2, "UTF-16LE", true},         {"\x00\x00\x00\x3C", 4, "UTF-32BE", false},
      {"\x3C\x00\x00\x00", 4, "UTF-32LE", false}, {"\x00\x3C\x00\x3F", 4, "UTF-16BE", false},
      {"\x3C\x00\x3F\x00", 4, "UTF-16LE", false},
  };
  // The first match wins. Marks flagged bom set bomBytes to their size; the others only name the
  // encoding, so conversion starts at byte 0.
  if (bomBytes) *bomBytes = 0;
  for (const Mark& m : marks) {
    if (bytes.startsWith(QByteArray::fromRawData(m.bytes, m.size))) {
      if (bomBytes && m.bom) *bomBytes = m.size;
      return QString::fromLatin1(m.encoding);
    }
  }
  if (bytes.startsWith("<?xml")) {
    const qsizetype end = bytes.indexOf("?>");
    // The declaration is read only if "?>" lies within the first 1024 bytes. It is read as
    // Latin-1, and either quote kind is accepted.
    if (end > 0 && end < 1024) {
      static const QRegularExpression re(QStringLiteral("\\sencoding\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"));
      const QRegularExpressionMatch m = re.match(QString::fromLatin1(bytes.left(end)));
      if (m.hasMatch()) return m.captured(1).isNull() ? m.captured(2) : m.captured(1);
    }
  }
  // With no mark and no encoding in a declaration, UTF-8 is assumed.
  return QStringLiteral("UTF-8");
}

bool readDocument(const QByteArray& bytes, pugi::xml_document& doc, QString* error) {
  doc.reset();
  // Size is checked before any conversion; shifting by 20 gives the limit in whole megabytes,
  // rounded down.
  if (bytes.size() > kMaxDocumentBytes) {
    *error = QStringLiteral("документ больше %1 МБ").arg(kMaxDocumentBytes >> 20);
    return false;
  }
  int bom = 0;
  const QString encoding = documentEncoding(bytes, &bom);
  QByteArray utf8;
  // From here on every check works on UTF-8, and positions count in it.
  if (!toUtf8(bytes, bom, encoding, &utf8, error)) return false;
  // Entities are never expanded nor kept as text.
  qsizetype at = 0;
  switch (scanMarkup(utf8, &at)) {
    case Markup::Doctype:
      *error = QStringLiteral("документ с DTD не принимается (%1)").arg(positionText(utf8, at));
      return false;
    case Markup::BadReference:
      *error = QStringLiteral("ссылка на необъявленную сущность (%1)").arg(positionText(utf8, at));
      return false;
    case Markup::Fine: break;
  }
  // As a fragment, so that text and elements beside the root element are
  // kept and refused below rather than dropped.
  const pugi::xml_parse_result r = doc.load_buffer(utf8.constData(), std::size_t(utf8.size()),
                                                   pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8);
  // A parse error is placed at the byte offset pugixml reports, counted in the UTF-8 text.
  if (!r) {
    *error = QStringLiteral("%1 (%2)").arg(statusText(r.status), positionText(utf8, qsizetype(r.offset)));
    doc.reset();
    return false;
  }
  pugi::xml_node dup;
  QByteArray dupName;
  // Duplicate attributes are refused here, after parsing.
  if (duplicateAttribute(doc, &dup, &dupName)) {
    *error = QStringLiteral("атрибут %1 повторяется в элементе %2 (%3)")
                 .arg(QString::fromUtf8(dupName), QString::fromUtf8(dup.name()),
                      positionText(utf8, qsizetype(dup.offset_debug())));
    doc.reset();
    return false;
  }
  int elements = 0;
  for (pugi::xml_node n : doc.children()) {
    // The first element passes; comments and instructions beside it are kept. Under parse_default,
    // whitespace-only text is not kept, so line breaks around the root pass.
    if (n.type() == pugi::node_element && ++elements == 1) continue;
    if (n.type() == pugi::node_element || n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
      *error = QStringLiteral("%1 (%2)").arg(n.type() == pugi::node_element ? QStringLiteral("второй корневой элемент")
                                                                           : QStringLiteral("текст вне корневого элемента"),
                                              positionText(utf8, qsizetype(n.offset_debug())));
      doc.reset();
      return false;
    }
  }
  // A document of only comments or instructions is refused, its position being the end of the
  // text.
  if (elements == 0) {
    *error = QStringLiteral("%1 (%2)").arg(statusText(pugi::status_no_document_element), positionText(utf8, utf8.size()));
    return false;
  }
  return true;
}

QByteArray writeDocument(const pugi::xml_document& doc) {
  ByteArrayWriter w;
  // The declaration is added by hand, so it always names UTF-8, matching encoding_utf8 whatever
  // the source declared.
  doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + w.bytes;
}

}  // namespace qyv::xml
