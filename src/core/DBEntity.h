#pragma once
// Catalog elements and institutions held in memory, loaded from a browse.
// Callers index FList directly and use the index in their combo boxes.
#include <QList>
#include <QString>

namespace qyv::fb {
class Dataset;
}

struct TCatalogEntity {
  qint64 Id = 0;
  QString CatElCode;
  QString CatElName;
  int CatElType = 0;
  int CatElSubType = 0;
};

class TCatalogEntityList {
 public:
  QList<TCatalogEntity> FList;

  // Replaces the contents by the dataset's rows (ID, CATELCODE, CATELNAME,
  // and CATELTYPE, CATELSUBTYPE when present, else 0); the dataset stays on
  // its row. A missing required column raises the dataset's error.
  void Load(qyv::fb::Dataset& DataSet);
  void AddItem(const TCatalogEntity& Item) { FList.append(Item); }
  // Index of the first element with that Id; -1 when none.
  qint64 GetItemIndexById(qint64 Id) const;
};

struct TOrganizationEntity {
  qint64 Id = 0;
  QString OrgCode;
  QString OrgName;
  QString OrgFullName;
  QString OrgSch;
  QString OrgEMail;
  int OrgType = 0;
};

class TOrganizationEntityList {
 public:
  QList<TOrganizationEntity> FList;

  // All seven columns must be present (a missing one raises the dataset's error).
  void Load(qyv::fb::Dataset& DataSet);
  void AddItem(const TOrganizationEntity& Item) { FList.append(Item); }
  qint64 GetItemIndexById(qint64 Id) const;
};
