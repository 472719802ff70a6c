/*
 * Copies the rows of a catalog dataset or an organization dataset into plain lists of entities,
 * and finds an entity's index by its Id. While loading, a scoped RowWalk moves the dataset to its
 * first row with its controls disabled. When the walk goes out of scope, even after a failed row
 * read, the old position and the controls are put back.
 */
#include "core/DBEntity.h"

#include "platform/fb/Dataset.h"

namespace {

// Walks the dataset from its first row and puts it back where it stood,
// also when reading a row fails.
class RowWalk {
 public:
  // The bookmark is taken before first(), so the destructor can return to the row the caller was
  // on.
  explicit RowWalk(qyv::fb::Dataset& ds) : ds_(ds), mark_(ds.bookmark()) {
    ds_.disableControls();
    ds_.first();
  }
  ~RowWalk() {
    // The position is restored only if the bookmark is not empty and still valid; otherwise the
    // cursor stays where the walk ended.
    if (!mark_.isEmpty() && ds_.bookmarkValid(mark_)) ds_.gotoBookmark(mark_);
    ds_.enableControls();
  }

 private:
  qyv::fb::Dataset& ds_;
  qyv::fb::Bookmark mark_;
};

// Linear search that returns the first matching index, or -1 when no entry has that Id.
template <class List>
qint64 indexById(const List& list, qint64 id) {
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].Id == id) return i;
  return -1;
}

}  // namespace

void TCatalogEntityList::Load(qyv::fb::Dataset& DataSet) {
  FList.clear();
  // An inactive dataset leaves the list empty rather than failing.
  if (!DataSet.active()) return;
  RowWalk walk(DataSet);
  const qyv::fb::Field id = DataSet.fieldByName(QStringLiteral("ID"));
  const qyv::fb::Field code = DataSet.fieldByName(QStringLiteral("CATELCODE"));
  const qyv::fb::Field name = DataSet.fieldByName(QStringLiteral("CATELNAME"));
  // CATELTYPE and CATELSUBTYPE are optional columns; a table without them gives 0 for both.
  const qyv::fb::Field type = DataSet.findField(QStringLiteral("CATELTYPE"));
  const qyv::fb::Field subType = DataSet.findField(QStringLiteral("CATELSUBTYPE"));
  for (; !DataSet.eof(); DataSet.next()) {
    TCatalogEntity e;
    e.Id = id.asInt64();
    e.CatElCode = code.asString();
    e.CatElName = name.asString();
    e.CatElType = type.valid() ? type.asInteger() : 0;
    e.CatElSubType = subType.valid() ? subType.asInteger() : 0;
    FList.append(e);
  }
}

qint64 TCatalogEntityList::GetItemIndexById(qint64 Id) const { return indexById(FList, Id); }

void TOrganizationEntityList::Load(qyv::fb::Dataset& DataSet) {
  // All organization columns are looked up with fieldByName, unlike the optional catalog type
  // columns above.
  FList.clear();
  if (!DataSet.active()) return;
  RowWalk walk(DataSet);
  const qyv::fb::Field id = DataSet.fieldByName(QStringLiteral("ID"));
  const qyv::fb::Field code = DataSet.fieldByName(QStringLiteral("ORGCODE"));
  const qyv::fb::Field name = DataSet.fieldByName(QStringLiteral("ORGNAME"));
  const qyv::fb::Field fullName = DataSet.fieldByName(QStringLiteral("ORGFULLNAME"));
  const qyv::fb::Field sch = DataSet.fieldByName(QStringLiteral("ORGSCH"));
  const qyv::fb::Field email = DataSet.fieldByName(QStringLiteral("ORGEMAIL"));
  const qyv::fb::Field type = DataSet.fieldByName(QStringLiteral("ORGTYPE"));
  for (; !DataSet.eof(); DataSet.next()) {
    TOrganizationEntity e;
    e.Id = id.asInt64();
    e.OrgCode = code.asString();
    e.OrgName = name.asString();
    e.OrgFullName = fullName.asString();
    e.OrgSch = sch.asString();
    e.OrgEMail = email.asString();
    e.OrgType = type.asInteger();
    FList.append(e);
  }
}

qint64 TOrganizationEntityList::GetItemIndexById(qint64 Id) const { return indexById(FList, Id); }
