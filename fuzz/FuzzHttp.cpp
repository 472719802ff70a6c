// libFuzzer target: any bytes as an answer of the exchange server's scripts
// (file list, file lines, size and date, MD5, auth) go through each answer
// parser: a list, lines, a size, a digest or a verdict, never a crash; what
// a list names stays a plain file name inside the listed folder.
#include <QDateTime>

#include <cstdlib>

#include "core/Utils.h"
#include "exchange/HTTPManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > static_cast<std::size_t>(kHTTPMaxScriptReply)) return 0;  // the client reads no more
  const QByteArray reply = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString folder = QStringLiteral("0101000100000000/202403");
  for (const QString& entry : ParseFileListReply(reply, folder)) {
    const QString path = GetNamePart(entry);
    if (!path.startsWith(folder + QLatin1Char('/')) || !IsPlainFileName(path.mid(folder.size() + 1))) std::abort();
  }
  (void)ParseFileReadReply(reply);
  qint64 bytes = -1;
  QDateTime date;
  ParseSizeDateReply(reply, &bytes, &date);
  if (bytes < 0) std::abort();
  for (QChar c : ParseDigestReply(reply))
    if (!QStringLiteral("0123456789ABCDEFabcdef").contains(c)) std::abort();
  QString text;
  if (ParseAuthReply(reply, &text) != TAuthReply::Refused && !text.isEmpty()) std::abort();
  return 0;
}
