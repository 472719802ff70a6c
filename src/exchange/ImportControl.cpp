// The import controller: listings, the imported test and the import of one
// exchange file.
#include "exchange/ImportControl.h"

#include <QDateTime>
#include <QRegularExpression>

#include "core/DBEntity.h"
#include "core/DBManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "core/base/FileUtils.h"
#include "exchange/ExportControl.h"
#include "exchange/FSManager.h"
#include "exchange/HTTPManager.h"
#include "exchange/XMLManager.h"
#include "platform/TempDir.h"
#include "platform/Variant.h"

using qyv::Variant;

TImportControl* gImportControl = nullptr;

namespace {

const QString kNoInstitution = QStringLiteral("0000000000000000");

// The database is asked only for a positive id; zero or a negative id gives kNoInstitution, so an
// unset institution still yields a folder name without a lookup.
QString codeOf(qint64 orgId) { return orgId > 0 ? dmDB->Organizations_GetCodeById(orgId) : kNoInstitution; }

// Reads the ORGTYPE field of the institution's ORGANIZATIONS row; GetOrganizationType treats a
// result of 0 as no usable type.
int orgTypeOf(qint64 orgId) {
  return dmDB->Catalog_GetFieldById(QStringLiteral("ORGANIZATIONS"), orgId, QStringLiteral("ORGTYPE"), false).toInt();
}

// Both separators are searched and the later one wins; when neither occurs, lastIndexOf gives -1
// and the whole string is kept, e.g. "a/b\\c.xml" gives "c.xml".
QString fileNameOf(const QString& path) {
  return path.mid(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
}

}  // namespace

// The code is the 16 characters just before the first "_", so "XABCDEFGHIJKLMNOP_rest" gives
// "ABCDEFGHIJKLMNOP" and a leading character is dropped; an underscore at index 15 or earlier
// gives an empty string.
QString ExchangeFileOrgCode(const QString& FileName) {
  const qsizetype underscore = FileName.indexOf(QLatin1Char('_'));
  return underscore >= 16 ? FileName.mid(underscore - 16, 16) : QString();
}

TImportControl::TImportControl(qint64 OrganizationId, bool OwnReports)
    : FOrganizationId(OrganizationId), FOwnReports(OwnReports) {}

// Without Code the folder is "<code>/<year><month>" of the session; with Code only the
// institution's folder is given and the server selects by Code. A server listing has no refusals,
// so RefusedFiles is emptied, and the manager's last error is copied whatever it is.
void TImportControl::LoadFilesList(const QString& Code) {
  QString folder = codeOf(FOrganizationId);
  if (Code.isEmpty()) folder += QLatin1Char('/') + gSession->YearStr + gSession->MonthStr;
  FilesList = gHTTPManager->GetFileList(folder, Code);
  RefusedFiles.clear();
  FLastError = gHTTPManager->GetLastError();
}

// The trailing "/" is added first so the optional subfolder and the mask join as a path. Without
// Code the mask is sixteen "?" for any institution code, "_" and the session's period; with Code
// it is Code, "_" and six "?" for any period. GetFilesLike fills RefusedFiles itself.
void TImportControl::LoadFilesListFolder(const QString& SelectedResource, int FormatImport, const QString& Code) {
  QString base = SelectedResource;
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  if (gSession->SubdirsOnImport)
    base += QStringLiteral("QYV/") + codeOf(FOrganizationId) + QLatin1Char('/') + gSession->YearStr + gSession->MonthStr +
            QLatin1Char('/');
  const QString mask = Code.isEmpty() ? base + QStringLiteral("????????????????_") + gSession->YearStr + gSession->MonthStr
                                      : base + Code + QStringLiteral("_??????");
  FilesList = gFSManager->GetFilesLike(mask, FormatImport, &RefusedFiles);
}

// The text is trimmed and must match the format exactly; an unreadable date returns false without
// a database query. The period and the file date both go to the check as day numbers.
bool TImportControl::OrganizationImported(const QString& Code, const QString& fDateTime) {
  const QDateTime date = QDateTime::fromString(fDateTime.trimmed(), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
  if (!date.isValid()) return false;
  return dmDB->Import_CheckNewOtch(Variant::dayNumberOf(gSession->GetPeriod()), Code, Variant::dayNumberOf(date));
}

// Each entry's text before the first "=" is taken as a path, and its file name gives the code.
// Codes the database does not know are skipped. The first type of 0, or one that differs from an
// earlier type, ends the loop with 0: types 2, 2 give 2, and 2, 3 give 0. A listing in which no
// code is known also gives 0.
int TImportControl::GetOrganizationType() {
  if (FilesList.isEmpty()) return orgTypeOf(FOrganizationId);
  int result = 0;
  bool known = false;
  for (const QString& entry : FilesList) {
    const qint64 id = dmDB->Organizations_GetIdByCode(ExchangeFileOrgCode(fileNameOf(entry.section(QLatin1Char('='), 0, 0))));
    if (id <= 0) continue;
    const int type = orgTypeOf(id);
    if (type == 0 || (known && type != result)) return 0;
    result = type;
    known = true;
  }
  return result;
}

bool TImportControl::ExecuteImport(const QString& FilePath, bool IsInetResource, const QStringList* SelectedReports,
                                   double Progress, double PredProgress) {
  // Only a server file needs authentication; when the manager reports no text, a fixed connection
  // message stands in so GetLastError is never empty on this failure.
  if (IsInetResource && !gHTTPManager->Auth()) {
    FLastError = gHTTPManager->GetLastError().isEmpty() ? QStringLiteral("Ошибка подключения к серверу обмена")
                                                        : gHTTPManager->GetLastError();
    return false;
  }
  // The name becomes the name of the temporary copy: code, "_", period and
  // nothing that could leave the temporary folder.
  const QString name = fileNameOf(FilePath);
  // The pattern is anchored only at the start: 16 digits, "_" and 6 digits. The first 27
  // characters become the temporary name; "<16 digits>_<6 digits>.xml" is exactly 27, so a
  // four-character extension survives and anything longer is cut. Characters 24 to 27 are
  // unchecked by the pattern, hence the ".." and ":" tests on head.
  static const QRegularExpression form(QStringLiteral("^[0-9]{16}_[0-9]{6}"));
  const QString head = name.left(27);
  if (!form.match(name).hasMatch() || head.contains(QLatin1String("..")) || head.contains(QLatin1Char(':'))) {
    FLastError = QStringLiteral("Имя файла \"%1\" не является именем файла обмена (код учреждения, \"_\", год и месяц)")
                     .arg(name);
    return false;
  }

  TOrganizationEntity org;
  org.OrgCode = name.left(16);
  // The code is read back from the database once the id is found, so the stored form of the code
  // is used from here on.
  org.Id = dmDB->Organizations_GetIdByCode(org.OrgCode);
  const double period = Variant::dayNumberOf(gSession->GetPeriod());
  if (org.Id > 0) {
    org.OrgCode = dmDB->Organizations_GetCodeById(org.Id);
    org.OrgName = dmDB->Organizations_GetNameById(org.Id);
    org.OrgType = orgTypeOf(org.Id);
    const double accepted = dmDB->FormHeaders_GetDateAccept(org.Id, period);
    // A date other than -1 means the report is accepted: the call returns true before any
    // temporary file or backup is made.
    if (accepted != -1) {
      TUtils::InformationDialog(QStringLiteral("Внимание! Отчет по указанному ниже учреждению принят ") +
                                Variant::dateTimeOfDayNumber(accepted).toString(QStringLiteral("dd.MM.yyyy")) +
                                QStringLiteral(":\r") + org.OrgCode + QLatin1Char(' ') + org.OrgName +
                                QStringLiteral(".\r\rИмпорт отчетов по этому учреждению не выполнен."));
      return true;
    }
  }

  QString tempError;
  const QString temp = qyv::privateTempDir(&tempError);
  if (temp.isEmpty()) {
    FLastError = tempError;
    return false;
  }
  // The name comes from the validated head only, never from the rest of FilePath.
  QString tempPath = temp + head;
  // A local file is copied; on failure the partial copy is removed so no leftover remains for the
  // next attempt.
  if (!IsInetResource) {
    if (!gFSManager->CopyFile(FilePath, tempPath)) {
      FLastError = gFSManager->GetLastError();
      DeleteFileForced(tempPath);
      return false;
    }
  } else {
    // A leftover of an earlier attempt is removed before the download. A path holding ".ZIP" in
    // any case gets ".zip" appended, and that name is cleared too.
    DeleteFileForced(tempPath);
    if (FilePath.toUpper().contains(QLatin1String(".ZIP"))) {
      tempPath += QStringLiteral(".zip");
      DeleteFileForced(tempPath);
    }
    if (!gHTTPManager->GetFile(FilePath, tempPath, Progress, PredProgress)) {
      FLastError = gHTTPManager->GetLastError();
      DeleteFileForced(tempPath);
      return false;
    }
  }

  // The backup comes once the file is here, before anything is written: an
  // attempt whose download fails leaves no backup of unchanged data behind.
  // An institution the database does not know has nothing to back up; the
  // import then refuses the file by its own message.
  if (org.Id > 0 && gSession->BackupOnImport) {
    TExportControl backup;
    if (!backup.BackupExport(org)) {
      FLastError = backup.GetLastError();
      DeleteFileForced(tempPath);
      return false;
    }
  }

  // The temporary copy goes in every case: the report data stay nowhere else.
  TXMLManager& xml = *gXMLManager;
  xml.CreateXMLDocument();
  if (!xml.LoadXMLDocumentFromFile(tempPath)) {
    FLastError = xml.GetLastError();
    DeleteFileForced(tempPath);
    return false;
  }
  // The scope pairs the file's institution code with the session institution's code and the
  // own-reports flag; the progress range ends at PredProgress + Progress.
  const TXMLImportScope scope{org.OrgCode, codeOf(gSession->OrganizationId), FOwnReports};
  const bool written = xml.ExecuteXMLDocumentToDB(scope, SelectedReports, Progress, PredProgress + Progress);
  // The shared manager's document is created anew after the write, as it was before the load, and
  // only then is the temporary file deleted.
  xml.CreateXMLDocument();
  DeleteFileForced(tempPath);
  // Cancellation is checked after the cleanup and overrides the write result, returning false with
  // its own message.
  if (xml.Cancelled()) {
    FLastError = QStringLiteral("Загрузка файла прервана");
    return false;
  }
  return written;
}
