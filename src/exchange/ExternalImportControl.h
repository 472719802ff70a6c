#pragma once
// Import of form 0503127 from the workbook of the outside budget program: the
// sheet's layout is recognised by its header cells, each institution row is
// matched by its INN among the session institution's subordinates and its
// sums are added into the multi-row part of that institution's report, the
// whole workbook in one transaction.
#include <QDate>
#include <QString>

#include "core/ShippedForms.h"

namespace qyv {
class TXLSFile;
}

// The columns of one sheet layout (counted from 1).
struct TExternalLayout {
  int Layout = 2;
  int INN2 = 2, FKR = 3, KGR = 4, KCSR = 5, KVR = 6, KOSGU = 7, Plan = 17, LBO = 17, FINO = 22;
};

// The first header rule the sheet matches; the last layout when none does.
TExternalLayout RecogniseExternalLayout(const qyv::TXLSFile& Sheet);

// The program named in the window's caption and the menu command.
extern const QString ExternalProgramName;

// What the import says when the workbook holds no row to store.
QString NothingToImportText(const QString& FileName);

class TExternalImportControl {
 public:
  // Period: any day of the report month.
  TExternalImportControl(const QString& FileName, qint64 OrgId, bool AllOrg, qint64 FinId, const QDate& Period);

  // True when rows were written and committed. Failures are shown here; a
  // sum that is no number of the database's range refuses the workbook,
  // naming its cell; a workbook with nothing to store is told so.
  bool ExecuteExternalImport();
  QString GetLastError() const { return FLastError; }

  const QString FFileName;
  const qint64 FOrgId;
  const bool FAllOrg;
  const qint64 FFinId;
  const QDate FPeriod;
  const qint64 FReportId = ShippedForms::Form0503127;

 private:
  QString FLastError;
};
