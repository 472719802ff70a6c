// Consolidation and table queries over the stored reports of subordinates.
#include "core/DBManager.h"
#include "core/ReportDataShapes.h"

using qyv::Variant;
using qyv::fb::Query;

namespace {

// Builds the filter shared by every consolidation query. The period is floored, so a date number
// such as 45000.75 filters as 45000 and the fractional part is dropped.
SqlBuild::HeaderScope scopeOf(qint64 organizationId, qint64 reportId, double period, qint64 finId, int orgType,
                              const QString& mask) {
  SqlBuild::HeaderScope s;
  s.organizationId = organizationId;
  s.reportId = reportId;
  s.period = std::floor(period);
  s.finId = finId;
  s.orgType = orgType;
  s.mask = mask;
  return s;
}

}  // namespace

// Each call closes the shared FIBDataset first, so a result browsed earlier through it does not
// stay open across calls.
qyv::fb::DataSource* TdmDB::totalsBrowse(const SqlBuild::Statement& St, bool ConfigSql) {
  // Formula texts come from templates: whatever the transaction, only a SELECT runs.
  FIBDataset->close();
  // The select-only restriction is switched off again right after the browse, so it covers this
  // one statement only.
  FIBDataset->setSelectOnly(ConfigSql);
  qyv::fb::DataSource* ds = ExecBrowse(St.sql, RD::params(St.params));
  FIBDataset->setSelectOnly(false);
  return ds;
}

qyv::fb::DataSource* TdmDB::TotalData_GetAll(qint64 OrganizationId, qint64 ReportId, double Period, qint64 FinId,
                                             int OrgType, const QString& Mask) {
  return totalsBrowse(SqlBuild::totalDataAll(scopeOf(OrganizationId, ReportId, Period, FinId, OrgType, Mask)));
}

bool TdmDB::TotalSources_Get(qint64 OrganizationId, qint64 ReportId, double Period, qint64 FinId, int OrgType,
                             const QString& Mask, int& Institutions, int& Consolidated, int& Entered) {
  // The outputs are zeroed first, so a failed statement leaves them at 0 and not at the caller's
  // old values.
  Institutions = Consolidated = Entered = 0;
  const SqlBuild::Statement st =
      SqlBuild::totalSources(scopeOf(OrganizationId, ReportId, Period, FinId, OrgType, Mask));
  int orgs = 0, totals = 0, entered = 0;
  // The callback returns 1 even when no row comes back. So ok means only that the statement ran,
  // and an empty result gives ok with all three counts 0.
  const bool ok = ExecCommandRead(Variant(0), st.sql, RD::params(st.params), [&](Query& q) {
                    if (!q.eof()) {
                      orgs = q.field(0).toInt();
                      totals = q.field(1).toInt();
                      entered = q.field(2).toInt();
                    }
                    return Variant(1);
                  }).toInt() == 1;
  // The counts are copied out only on success. Otherwise the zeros from above stay.
  if (ok) {
    Institutions = orgs;
    Consolidated = totals;
    Entered = entered;
  }
  return ok;
}

// Works in two steps: first it browses for the metadata id of MetaCode, then it browses the totals
// filtered by that id. The second browse closes the first through totalsBrowse.
qyv::fb::DataSource* TdmDB::TotalData_GetByMetaCode(qint64 OrganizationId, qint64 ReportId, double Period,
                                                    qint64 FinId, int OrgType, const QString& Mask,
                                                    const QString& MetaCode, int ValType, bool SortByLic) {
  const SqlBuild::Statement meta = SqlBuild::totalDataMetaId(ReportId, MetaCode);
  totalsBrowse(meta);
  // When no metadata row is found, metaId stays 0 and is still passed to the totals query.
  qint64 metaId = 0;
  // Only the first row's ID is read; any further rows are ignored.
  if (FIBDataset->active() && !FIBDataset->isEmpty()) {
    FIBDataset->first();
    metaId = FIBDataset->fieldByName(QStringLiteral("ID")).asInt64();
  }
  return totalsBrowse(SqlBuild::totalDataByMetaCode(scopeOf(OrganizationId, ReportId, Period, FinId, OrgType, Mask),
                                                    metaId, ValType, SortByLic));
}

qyv::fb::DataSource* TdmDB::TotalDataMR_GetAll(qint64 OrganizationId, qint64 ReportId, double Period, qint64 FinId,
                                               int OrgType, const QString& Mask,
                                               const TFieldAttribEnumArray& SelectCols,
                                               const TFieldAttribEnumArray& GroupByCols) {
  // colsOf turns each attribute array into the column list that the statement builder selects and
  // groups by.
  return totalsBrowse(SqlBuild::totalDataMRAll(scopeOf(OrganizationId, ReportId, Period, FinId, OrgType, Mask),
                                               SqlBuild::colsOf(SelectCols), SqlBuild::colsOf(GroupByCols)));
}

qyv::fb::DataSource* TdmDB::TotalDataMR_GetByMetaCode(qint64 OrganizationId, qint64 ReportId, double Period,
                                                      qint64 FinId, int OrgType, const QString& Mask,
                                                      const TFieldAttribEnumArray& SelectCols,
                                                      const TFieldAttribEnumArray& GroupByCols,
                                                      TFieldAttribEnum FieldAttrib, const QString& FieldCode,
                                                      int FieldValType, const TFieldMR& FieldMR, bool SortByLic) {
  (void)SelectCols;
  // The combination is stored through its account.
  const TFieldAttribEnum a = FieldAttrib == FLD_SCH ? FLD_ACCD : FieldAttrib;
  // The column description of the remapped attribute: FLD_SCH is looked up as FLD_ACCD.
  const SqlBuild::Col col = SqlBuild::colOf(a);
  QString catalogCode;
  // A catalog code is looked up only for text values of an attribute whose column contains "ID_"
  // and that IsValidAttrib accepts. The stored id is read from FieldMR at that attribute; in every
  // other case catalogCode stays empty.
  if (FieldValType == STR && col.fldName.contains(QLatin1String("ID_")) && IsValidAttrib(a)) {
    const qint64 id = FieldMR[a].toInt64();
    catalogCode = Catalog_GetCodeById(col.sprav, id);
  }
  // The browse is restricted to SELECT only when the attribute has no column of its own and
  // FieldCode contains neither "UF" nor "AF". For example, FieldCode "UF3" runs unrestricted.
  const bool formula = col.fldName.isEmpty() && !FieldCode.contains(QLatin1String("UF")) &&
                       !FieldCode.contains(QLatin1String("AF"));
  return totalsBrowse(SqlBuild::totalDataMRByMetaCode(scopeOf(OrganizationId, ReportId, Period, FinId, OrgType, Mask),
                                                      col, FieldCode, FieldValType, catalogCode,
                                                      SqlBuild::colsOf(GroupByCols), FieldMR, SortByLic),
                      formula);
}

qyv::fb::DataSource* TdmDB::TableDataMR_GetAll(qint64 OrganizationId, qint64 ReportId, double Period,
                                               const QString& Mask, const TFieldAttribEnumArray& SelectCols,
                                               const TFieldAttribEnumArray& GroupByCols) {
  // Table queries have no financing source or organisation type, so both go into the filter as 0.
  return totalsBrowse(SqlBuild::tableDataMRAll(scopeOf(OrganizationId, ReportId, Period, 0, 0, Mask),
                                               SqlBuild::colsOf(SelectCols), SqlBuild::colsOf(GroupByCols)));
}

qyv::fb::DataSource* TdmDB::TableData_GetAll(qint64 OrganizationId, qint64 ReportId, double Period, const QString& Mask,
                                             const QList<int>& Cols) {
  // Cols is passed through unchanged to the statement builder, unlike the attribute arrays of the
  // MR variants.
  return totalsBrowse(SqlBuild::tableDataAll(scopeOf(OrganizationId, ReportId, Period, 0, 0, Mask), Cols));
}

qyv::fb::DataSource* TdmDB::TotalDataTable_GetAll(qint64 OrganizationId, qint64 ReportId, double Period, qint64 FinId,
                                                  int OrgType, const QString& Mask, const QList<int>& Cols) {
  return totalsBrowse(
      SqlBuild::totalDataTableAll(scopeOf(OrganizationId, ReportId, Period, FinId, OrgType, Mask), Cols));
}
