// libFuzzer target: any bytes as a Treasury text file go through the pairing
// with the session's reports, the structure check and the import run of the
// shipped templates into a database made by the program's own creation; the
// run commits or logs why, never crashes or reads outside its data.
#include "FuzzEnv.h"
#include "SchemaFixture.h"
#include "core/base/AppPath.h"
#include "exchange/ImportControl.h"
#include "exchange/ImportFKRun.h"

namespace {

constexpr qint64 kOrg = 501;
schematest::Env* gEnv = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // the institution and the catalog elements the seed files name
  gEnv = &fuzzenv::Database({
      "INSERT INTO ORGANIZATIONS (ID, ORGCODE, ORGNAME, ORGFULLNAME, ORGTYPE) VALUES (501, '0101000100000000', "
      "'Школа', 'Школа номер один', 0)",
      "INSERT INTO ORGREKV (ID_ORGANIZATION, GLBK, OKATO) VALUES (501, '00312', '45382000')",
      "INSERT INTO ACCOUNT (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE, YEARZ) VALUES (101, '020531000', "
      "'Расчеты по доходам', 0, 0, 2024)",
      "INSERT INTO KOSGU (ID, CATELCODE, CATELNAME, CATELTYPE) VALUES (11, '131', 'Доходы от услуг', 1)",
      "INSERT INTO KBK (ID, CATELCODE, CATELNAME, CATELTYPE, YEARZ) VALUES (21, '00000000000000000130', "
      "'Доходы от услуг', 0, 2024)",
  });
  gAppExeName = QStringLiteral(QYV_PROGRAM_DIR "/qyv");  // the shipped templates
  TSession& s = gEnv->session;
  s.TemplatesDir = QStringLiteral("TEMPLATES/");
  s.ReportSetId = 1;
  s.OrganizationId = kOrg;
  s.MonthStr = QStringLiteral("03");
  s.YearStr = QStringLiteral("2024");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString path = fuzzenv::WriteInput(QStringLiteral("0503127M01.TXT"), data, size);
  TImportControl control(kOrg, true);
  control.FilesList = {path + QStringLiteral("_01.04.2024")};
  (void)control.ImportControlLoadFormFK();
  fkimport::TFKImportRun run(control);
  (void)run.Execute({QStringLiteral("0")});
  fuzzenv::EndRun(*gEnv);
  return 0;
}
