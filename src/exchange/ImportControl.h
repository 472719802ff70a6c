#pragma once
// Import of exchange files into the database: the listings of one
// institution's folder for the session's period (on the exchange server or
// in a local folder), whether a file is already imported, and the import of
// one file after the acceptance check and the backup of the data it
// replaces. Messages go through the dialog service; the controller shows no
// window of its own.
#include <QString>
#include <QStringList>

#include "exchange/FSManager.h"

class TImportControl {
 public:
  // OrganizationId: the institution whose folder is listed. OwnReports: the
  // session's institution takes back its own reports (the listed folder is
  // its superior's), so a file may hold only the session's institution.
  explicit TImportControl(qint64 OrganizationId, bool OwnReports = false);

  QString GetLastError() const { return FLastError; }
  void ClearLastError() { FLastError.clear(); }

  // The current listing; each listing replaces it.
  //   server: "folder/name=dd.mm.yyyy hh:nn:ss=size"
  //   folder, exchange XML: "path=dd.mm.yyyy hh:nn:ss"
  //   folder, Treasury text: "path_dd.mm.yyyy"
  QStringList FilesList;
  // The files the last listing or pairing found but cannot offer, with the
  // reason: unreadable files, files the Treasury reader refuses, Treasury
  // files no report is paired with. Each listing replaces it.
  QList<TFileRefusal> RefusedFiles;

  // The server folder of the institution: without Code the period folder,
  // with Code the files named after Code in every period folder.
  void LoadFilesList(const QString& Code = QString());
  // A local folder (FormatImport 0 exchange XML, 1 Treasury text); with
  // SubdirsOnImport its period folder below "QYV/<code>/".
  void LoadFilesListFolder(const QString& SelectedResource, int FormatImport, const QString& Code = QString());

  // The institution of Code has the period's report from the file of that
  // date ("dd.mm.yyyy hh:nn:ss"), or an accepted one. A date that does not
  // read counts as not imported.
  bool OrganizationImported(const QString& Code, const QString& fDateTime);

  // The institution type shared by the institutions the listing names (0
  // when they differ or none is known); the listed institution's own type
  // when the listing is empty.
  int GetOrganizationType();

  // Imports one exchange file (SelectedReports null: every report of it).
  // True also when the institution's report is accepted: the information box
  // says so and nothing is imported. False with the reason in GetLastError,
  // except after a refused database write, whose error has been shown.
  bool ExecuteImport(const QString& FilePath, bool IsInetResource, const QStringList* SelectedReports, double Progress,
                     double PredProgress);

  // ---- Treasury text files (FilesList of a folder listing, FormatImport 1)
  // The log of the last Treasury run, one group of lines per outcome, each
  // group opened by an empty line.
  QStringList LogiList;
  // Pairs the listed files with the reports of the session's set that the
  // form table names for their form code: triples of caption, text for
  // "Вид ФО" and file name without folder. Empty, with the reason in
  // GetLastError, when the form table cannot be read. A file that cannot be
  // read or paired goes to RefusedFiles with its reason.
  QStringList ImportControlLoadFormFK();
  // Imports the files named (without folder) by the template, each file in
  // a transaction of its own; on return each name is replaced by the index
  // of its file in FilesList. True only when every file was committed; a
  // failed run shows the confirmation window, which offers the log.
  bool ExecuteImportFormatFK(QStringList& SelectedReports);
  // Whether the file has the section layout of a Treasury text file.
  bool CheckFileStructureFK(const QString& FileName);
  // Appends the log group of one outcome (see LogiList); FileName empty
  // leaves out the group's opening lines.
  void AddLogFK(const QString& FileName, bool Fatal, bool RowError, qint64 Code, int ReportId, const QString& TableCode,
                const QString& FinId, const QString& CodeStr, const QString& Kbk, const QString& Kosgu, const QString& Kvr,
                const QString& Account, const QString& Okato, const QString& Razdb, const QString& Bacc,
                const QString& Okved);

 private:
  QString FLastError;
  qint64 FOrganizationId;
  bool FOwnReports;
};

extern TImportControl* gImportControl;

// The institution code of an exchange file's name: the 16 characters before
// the first "_"; empty when there are fewer.
QString ExchangeFileOrgCode(const QString& FileName);
