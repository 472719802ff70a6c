// libFuzzer target: any bytes as a Treasury text file go through the reading
// of its lines (line ends, the line bound, Windows-1251) and the structure
// check alone, with no file and no database, and every line is taken apart
// as the import run takes it (key, value, "|" fields). Thousands of inputs a
// second, where fuzz_fktext's whole import into a database runs a few.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "core/Utils.h"
#include "exchange/ImportFKRun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  fkimport::TTextLines file;
  QString refusal;
  if (!file.Take(bytes, QStringLiteral("0503127M01.TXT"), &refusal)) return 0;
  (void)fkimport::CheckStructureFK(file);
  static volatile qsizetype parts = 0;  // keeps the work
  for (const QString& line : file.Lines) {
    parts += fkimport::LineKey(line).size() + TUtils::ExtractWord(line, QLatin1Char('='), 2).size();
    parts += fkimport::SplitFields(line).size() + TUtils::WordCount(line, QLatin1Char('|'));
  }
  return 0;
}
