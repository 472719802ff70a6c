#pragma once
// Export of institutions' reports of the session's period: one exporter per
// format writes the files into the private temporary folder, then they are
// moved into a folder (a removable drive is one too) or, packed as zip,
// uploaded to the exchange server. Also the backup an import makes of the
// data it is about to replace. Progress and Cancel go through the progress
// window of TUtils; the controller shows no window of its own.
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

#include "core/DBEntity.h"

// Formats of ExecuteExport.
enum TExportFormat : int { EXPORT_XML = 0, EXPORT_FK = 1, EXPORT_FNS = 2, EXPORT_GMU = 3 };

// An exporter of formats 1-3: the bare names of the files it wrote into the
// private temporary folder (none when it wrote nothing); a failure leaves its
// text in *Error.
using TFormatExporter = std::function<QStringList(const TOrganizationEntity& Org, QString* Error)>;

class TExportControl {
 public:
  TExportControl();

  QString GetLastError() const { return FLastError; }
  void ClearLastError() { FLastError.clear(); }

  // The institutions with report headers in the session's period (the
  // caller selects the browse pair "Alter2" first).
  TOrganizationEntityList OrgList;
  void LoadOrgList();

  // Exports every institution of the list in its order to Resource (a
  // folder) or, with IsInetResource, to the exchange server (format 0 only).
  // True when all succeeded; the first failure ends the run with its text
  // in GetLastError. A controller whose last error is still set ends after
  // the first exporter.
  bool ExecuteExport(const QString& Resource, bool IsInetResource, const TOrganizationEntityList& OrgIdList,
                     int FormatId);
  bool ExecuteExport(const QString& Resource, bool IsInetResource, qint64 OrgId, int FormatId);

  // The institution's stored reports of the period as a backup exchange file
  // in the program's backup folder (made when missing); no progress, no
  // Cancel.
  bool BackupExport(const TOrganizationEntity& Org);

  // The exporters of formats 1-3 plug in here.
  static void SetFormatExporter(int FormatId, TFormatExporter Exporter);

 private:
  QString ExportXML(const TOrganizationEntity& Org, bool Backup);
  bool ExportOrganization(const QString& Resource, bool IsInetResource, const TOrganizationEntity& Org, int FormatId);

  QString FLastError;
  double Progress = 0;
  double PredProgress = 0;
  TCatalogEntityList FReportList;
};

extern TExportControl* gExportControl;

// ---- the names of exchange files and folders

// "<code>_<YYYYMM>.xml" of the session's period; Backup inserts "_" and the
// minute of writing as yyyymmddhhnn before ".xml".
QString ExchangeFileName(const QString& OrgCode, bool Backup = false);
// Superior code, separator, period folder (YYYYMM), separator, FileName.
QString GetParentOrgPath(const QString& Code, const QString& FileName, bool UseSlash);
// Where an exchange file goes in a folder: Resource + "QYV/<superior>/<YYYYMM>/"
// with SubdirsOnImport, else Resource itself; then the file.
QString FolderTargetPath(const QString& Resource, const QString& OrgCode, const QString& FileName);
// Removes the Treasury text files below Folder ("*.TXT", a name that begins
// with a number other than 0) whose first 2048 bytes name as their report
// date ("РДТ=" in Windows-1251) the first day of the month after Period.
void RemoveOlderTreasuryFiles(const QString& Folder, const QDate& Period);
