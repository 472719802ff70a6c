#pragma once
// What the main window's new-reports check reads of the import controller:
// the exchange files the server holds in one institution's folder for the
// session's period, and whether a subordinate's file is already imported.
// It stands in for that part of the controller until the controller exists;
// then these two operations become the controller's (LoadFilesList with no
// code, OrganizationImported) and this class goes.
#include <QString>
#include <QStringList>

class TImportListing {
 public:
  explicit TImportListing(qint64 OrganizationId) : FOrganizationId(OrganizationId) {}

  // FilesList := the server's entries "path=date=size" of the institution's
  // period folder (its code, or "0000000000000000" for no institution,
  // "/", year and month); empty when the server cannot be read.
  void LoadFilesList();
  QStringList FilesList;

  // The institution of Code has the period's report from the file of that
  // date ("dd.mm.yyyy hh:nn:ss"), or an accepted one. A date that does not
  // read counts as not imported.
  bool OrganizationImported(const QString& Code, const QString& FDateTime) const;

 private:
  qint64 FOrganizationId;
};
