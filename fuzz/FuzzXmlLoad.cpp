// libFuzzer target: any bytes given to the exchange document loader, as the
// file itself or as the zip archive holding it, give a document or a reason,
// never a crash, a hang or a read outside the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "core/base/ZipUtils.h"
#include "platform/xml/XmlDocument.h"

namespace {

void walk(const pugi::xml_node& node) {
  for (pugi::xml_node c : node.children()) {
    for (pugi::xml_attribute a : c.attributes()) (void)qyv::xml::text(a);
    walk(c);
  }
}

void load(const QByteArray& bytes) {
  pugi::xml_document doc;
  QString error;
  if (qyv::xml::readDocument(bytes, doc, &error))
    walk(doc);
  else if (error.isEmpty())
    std::abort();  // a refusal always says why
}

// The archive goes through a file, as the loader reads it.
QString archivePath() {
  static const QString path = [] {
    QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/fuzz_xml_XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) ::close(fd);
    return QFile::decodeName(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (bytes.startsWith("PK")) {
    QFile f(archivePath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) return 0;
    f.close();
    TUnzipLimits limits;
    limits.maxTotalBytes = 1 << 20;
    QByteArray entry;
    if (ReadZipEntry(archivePath(), QStringLiteral("0101000100000000_201603.xml"), &entry, nullptr, limits)) load(entry);
    return 0;
  }
  load(bytes);
  return 0;
}
