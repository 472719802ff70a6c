// libFuzzer target: any bytes as the outside budget program's 0503127
// workbook go through its import: the sheet read, its layout recognised,
// each institution row matched among the body's subordinates and written in
// one transaction, into a database made by the program's own creation. The
// import writes or refuses, never crashes or reads outside its data.
#include "FuzzEnv.h"
#include "SchemaFixture.h"
#include "exchange/ExternalImportControl.h"

namespace {

constexpr qint64 kBody = 1, kSchool = 2;
schematest::Env* gEnv = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // the body and the subordinates whose INNs the seed workbooks carry
  gEnv = &fuzzenv::Database({
      "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGINN, ORGTYPE) VALUES "
      "(1, '0101000000000000', 'Управление', 'Управление образования', '7700000001', 1)",
      "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGINN, ORGTYPE) VALUES "
      "(2, '0101000100000000', 'Школа', 'Школа номер один', '7701234567', 1)",
      "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGINN, ORGTYPE) VALUES "
      "(3, '0101000200000000', 'Детский сад', 'Детский сад номер два', '7702000002', 1)",
  });
  gEnv->session.OrganizationId = kBody;
  gEnv->session.MonthStr = QStringLiteral("03");
  gEnv->session.YearStr = QStringLiteral("2024");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString path = fuzzenv::WriteInput(QStringLiteral("budget.xls"), data, size);
  // every row by its own INN, as the window's "all institutions" does
  (void)TExternalImportControl(path, kSchool, true, 1, QDate(2024, 3, 1)).ExecuteExternalImport();
  fuzzenv::EndRun(*gEnv);
  return 0;
}
