/*
 * Padding routines and code helpers of particular report forms. Fixed account codes become ids of
 * the session year's chart through ReportCatalog. Pad779178 and Pad169769K then append one empty
 * line to the group for each account set it lacks, and the group's position serves as the mode of
 * GetFixedAccountIds. The code helpers work on the text alone, except CatalogCodeIsFree, which
 * asks the catalog about each sub-code.
 */
#include "reports/EntryRules.h"

#include <QStringList>

#include <algorithm>

#include "core/Session.h"
#include "reports/FieldEntity.h"
#include "reports/ReportCatalog.h"

namespace {

// 0 when there is no session or its year text is not a number.
int sessionYear() { return gSession ? gSession->YearStr.trimmed().toInt() : 0; }

QList<qint64> accountIds(const QStringList& codes, int year) {
  QList<qint64> ids;
  for (const QString& c : codes) ids.append(ReportCatalog().AccountIdByCodeAndYear(c, year));
  return ids;
}

bool groupHasAccount(const TFieldMRList& List, int nGrp, qint64 Id) {
  return std::any_of(List.FFieldMRList.cbegin(), List.FFieldMRList.cend(), [&](const TFieldMR& r) {
    // Records carry 1-based group numbers while nGrp is a 0-based position, hence the + 1.
    return TFieldMRList::GroupOf(r) == nGrp + 1 && r[FLD_ACCD].toInt64() == Id;
  });
}

// Appends, for each set of accounts the group lacks, a line on its first.
void padAccountSets(TFieldMRList& List, int nGrp, qint64 FinId, const QList<QList<qint64>>& sets) {
  for (const QList<qint64>& set : sets) {
    // A set counts as present when any one of its accounts is in the group.
    const bool present = std::any_of(set.cbegin(), set.cend(), [&](qint64 id) { return groupHasAccount(List, nGrp, id); });
    if (!present) List.AppendEmptyLine(nGrp, FinId, FLD_ACCD, qyv::Variant(set.first()));
  }
}

}  // namespace

bool CatalogCodeIsFree(const QString& Catalog, const QString& Code) {
  // Only codes of the form x00 qualify. For "500", the first pass probes 510 .. 590 and the
  // second, with the middle digit set to 9, probes 591 .. 599; any existing code makes it not
  // free.
  if (Code.size() != 3 || Code.mid(1) != QLatin1String("00")) return false;
  for (int pos : {1, 2}) {
    for (char d = '1'; d <= '9'; ++d) {
      QString probe = Code;
      if (pos == 2) probe[1] = QLatin1Char('9');
      probe[pos] = QLatin1Char(d);
      if (ReportCatalog().IdByCode(Catalog, probe) > 0) return false;
    }
  }
  return true;
}

QString CutCode17(const QString& Code, int Year) {
  if (Code.size() < 18) return Code;
  // Example: for a 20-character code, 2015 gives characters 1 .. 17 and 2016 gives characters 4 ..
  // 20. Codes of 17 characters or fewer pass unchanged.
  return Code.mid(Year < 2016 ? 0 : 3, 17);
}

QString AddPrefix710(const QString& Code) {
  // Empty text, codes longer than 17 and codes already prefixed come back unchanged, so a second
  // call adds nothing.
  if (Code.isEmpty() || Code.size() > 17 || Code.startsWith(QLatin1String("710"))) return Code;
  return QStringLiteral("710") + Code;
}

QString IdsToCommaText(const QList<qint64>& Ids) {
  QStringList parts;
  for (qint64 id : Ids) parts << QString::number(id);
  return parts.join(QLatin1Char(','));
}

void GetFixedAccountIds(int Mode, int Year, const QString& SubCode, QList<qint64>& Ids) {
  QStringList codes;
  if (Mode == 0) {
    codes = {QStringLiteral("020121000"), QStringLiteral("020122000"), QStringLiteral("020123000"),
             QStringLiteral("020126000"), QStringLiteral("020127000")};
    // Only sub-code "779" adds a sixth account to mode 0 and a second to mode 1.
    if (SubCode == QLatin1String("779")) codes << QStringLiteral("021003000");
  } else if (Mode == 1) {
    codes << QStringLiteral("020111000");
    if (SubCode == QLatin1String("779")) codes << QStringLiteral("020113000");
  } else {
    codes << QStringLiteral("020134000");
  }
  Ids = accountIds(codes, Year);
}

void GetFixedAccountIds(int Mode, int Year, QList<qint64>& Ids) {
  // With no open report, the sub-code is empty and no "779" extras are added.
  const TRepHeader* h = gFieldMRList ? gFieldMRList->FRepHeaderLink : nullptr;
  GetFixedAccountIds(Mode, Year, h ? h->FReportSubCode : QString(), Ids);
}

void Pad779178(TFieldMRList& List, int nGrp, qint64 FinId) {
  QList<qint64> ids;
  const TRepHeader* h = List.FRepHeaderLink;
  // The group's position doubles as the mode, so group 0 gets the mode-0 accounts and group 1 the
  // mode-1 accounts.
  GetFixedAccountIds(nGrp, sessionYear(), h ? h->FReportSubCode : QString(), ids);
  QList<QList<qint64>> sets;
  // Each account is its own set, so every missing account gets its own line.
  for (qint64 id : ids) sets.append(QList<qint64>{id});
  padAccountSets(List, nGrp, FinId, sets);
}

void Pad169769K(TFieldMRList& List, int nGrp, qint64 FinId) {
  const int year = sessionYear();
  // Two sets: any of 040140000, 040141000 or 040149000 satisfies the first, and a padding line for
  // it carries 040140000; the second set needs 040160000 itself.
  padAccountSets(List, nGrp, FinId,
                 {accountIds({QStringLiteral("040140000"), QStringLiteral("040141000"), QStringLiteral("040149000")}, year),
                  accountIds({QStringLiteral("040160000")}, year)});
}
