#pragma once
// The catalog window "Справочник :: ...": one list window for any catalog
// table, bound by name, with optional short-name, type and sub-type columns.
#include <QStringList>

#include "shell/AdminWindows.h"

class TfrmCatalog : public TListWindow {
  Q_OBJECT
 public:
  explicit TfrmCatalog(QWidget* parent = nullptr);

  // In this order: InitCat, the options, then the modal showing.
  void InitCat(const QString& CatalogName, const QString& CatalogCaption, int CatalogCodeLength);
  void UseShortNames();
  void UseTypes(const QStringList& TypeNames, const QString& TypesCaption);
  void UseSubTypes(const QStringList& SubTypeNames, const QString& SubTypesCaption);
  void SetOrderFieldName(const QString& FieldName);

  TDataGrid* Grid() const { return dbgCatalog; }
  void RefreshCatalog();

  QString FCatalogName;
  int FCatalogCodeLength = 0;
  bool FAllowShortNames = false;
  bool FAllowTypes = false;
  bool FAllowSubTypes = false;
  QStringList FCatElTypes;
  QStringList FCatElSubTypes;
  QString FTypesName;
  QString FSubTypesName;
  QString FOrderFieldName = QStringLiteral("CatElCode");

 protected:
  void FormShow() override;
  void AddClick() override;
  void EditClick() override;
  void DeleteClick() override;
  void SearchClick() override;

 private:
  void SetupDialog();
  TDataGrid* dbgCatalog = nullptr;
};

extern TfrmCatalog* frmCatalog;
