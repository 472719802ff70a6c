// libFuzzer target: any bytes given to the workbook reader give a workbook
// or an error, never a crash or a read outside the data.
#include <cstddef>
#include <cstdint>

#include "platform/xls/BiffReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  qyv::xls::Workbook wb;
  const qyv::xls::ReadResult r = qyv::xls::readWorkbookData(bytes, QStringLiteral("fuzz.xls"), wb);
  if (r.ok()) {
    // Walk what was read the way the callers do.
    for (int s = 0; s < wb.sheets.size(); ++s) {
      const qyv::xls::Sheet& sh = wb.sheets[s];
      for (int row = 0; row <= sh.lastRow(); ++row)
        for (const auto& c : sh.rowCells(row)) (void)wb.cellText(s, row, c.col);
    }
  }
  return 0;
}
