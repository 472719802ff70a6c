#pragma once
// The exchange XML document: one institution's reports of one period as they
// travel to the superior body or into a backup. The manager builds it
// element by element for the exporter, loads it from a file or its zip
// archive, and writes a loaded document into the database in one
// transaction, bringing files of older program versions to the current
// catalogs and layouts on the way.
//
// Writing: CreateXMLDocument, AddRootTag, AddOrganizationTag, then per report
// sheet AddReportTag and its AddDataTag_Common / AddDataTag_MR calls, then
// SaveXMLDocumentToFile. Reading: CreateXMLDocument, LoadXMLDocumentFromFile,
// ExecuteXMLDocumentToDB.
#include <QDate>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include "core/SqlBuilders.h"  // TFieldMR

// Whose data an imported file may carry: every institution of the file must
// be the one its name names, and a subordinate of the importing institution
// (the importing institution itself when it takes back its own reports).
struct TXMLImportScope {
  QString FileOrgCode;   // the institution code of the file's name
  QString ImporterCode;  // the code of the session's institution
  bool OwnReports = false;
};

class TXMLManager {
 public:
  // The reason of the last failed operation ('' after a success).
  QString GetLastError() const { return FLastError; }

  // A new empty document; the node fields are released with the old one.
  void CreateXMLDocument();
  void AddRootTag();
  void AddOrganizationTag(const QString& Code, const QString& Name);
  // Consolidated: the sheet is a consolidation's (ISTOTAL="1"), which the
  // importing body counts for every institution below the sheet's one.
  void AddReportTag(const QString& Code, const QString& Name, const QDate& Period, const QString& Fin,
                    const QString& OrgType, const QString& Ver, const QDate& Today, bool Consolidated = false);
  // Written only for a text, a non-zero integer or a non-zero floating value.
  void AddDataTag_Common(const QString& Code, const QString& Name, int ValType, const QString& ValueStr,
                         int ValueInt, double ValueFlt);
  // The record's columns in column order, catalog ids as their codes.
  void AddDataTag_MR(const QString& Code, const QString& Name, int ValType, const TFieldMR& FieldMR);
  // Replaces a file of that name; False with the system's reason.
  bool SaveXMLDocumentToFile(const QString& Path);

  // Reads the file, or for a name ending in ".zip" the exchange file that the
  // archive holds under its own name less ".zip" (read in memory, nothing is
  // unpacked to disk). fDateTime becomes the file's (the archive's) date.
  // False with the file system's, the archive's or the parser's reason.
  bool LoadXMLDocumentFromFile(const QString& Path);
  double FileDateTime() const { return fDateTime; }

  // Writes every selected sheet of the loaded document into the database in
  // one transaction: True when committed. A refused file, a failed write and
  // Cancel in the progress window roll the whole file back; every failure but
  // Cancel is shown under "Ошибка" (its text stays in GetLastError).
  // SelectedReports null writes every report of the file.
  bool ExecuteXMLDocumentToDB(const TXMLImportScope& Scope, const QStringList* SelectedReports, double Progress,
                              double PredProgress);
  // Whether the last ExecuteXMLDocumentToDB ended by Cancel.
  bool Cancelled() const { return FCancelled; }

  // An entry "code" or "code;" selects every sheet of the report, "code;fin"
  // the one sheet; exact comparison.
  static bool ReportSelected(const QStringList& List, const QString& Code, const QString& Fin);

  // The root's version, "1.0.000" when it has none.
  QString FileVersion() const;

 private:
  class Import;

  pugi::xml_document xmlDoc;
  pugi::xml_node RootNode;
  pugi::xml_node OrgNode;
  pugi::xml_node ReportNode;
  double fDateTime = 0;
  QString FFileName;
  QString FLastError;
  bool FCancelled = false;
};

extern TXMLManager* gXMLManager;

// Dotted version texts compared field by field as numbers ("1.0.57" equals
// "1.0.057", "10.0.000" is later than "9.9.999"); texts that are not both
// such versions compare as texts. Negative, 0 or positive.
int CompareVersions(const QString& A, const QString& B);

// A date of the file: day, month and year with ".", "-" or "/" between them.
bool ParseExchangeDate(const QString& Text, QDate* Date);
