/*
 * Lists the server's exchange files for one institution and checks whether a listed file is
 * imported. LoadFilesList builds the folder name from the institution code and the session's year
 * and month, then asks gHTTPManager for the listing. OrganizationImported parses the file's date
 * and leaves the decision to gShellData.
 */
#include "shell/ImportListing.h"

#include <QDateTime>

#include "core/Session.h"
#include "exchange/HTTPManager.h"
#include "shell/ShellData.h"

void TImportListing::LoadFilesList() {
  QString folder = FOrganizationId > 0 ? gShellData->Organizations_GetCodeById(FOrganizationId)
                                       : QStringLiteral("0000000000000000");
  // Year and month are joined with no separator after the "/".
  folder += QLatin1Char('/') + gSession->YearStr + gSession->MonthStr;
  FilesList = gHTTPManager->GetFileList(folder, QString());
}

bool TImportListing::OrganizationImported(const QString& Code, const QString& FDateTime) const {
  // Only this exact pattern parses, after trimming the surrounding spaces.
  const QDateTime date = QDateTime::fromString(FDateTime.trimmed(), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
  if (!date.isValid()) return false;
  return gShellData->Import_CheckNewOtch(gSession->GetPeriod(), Code, date);
}
