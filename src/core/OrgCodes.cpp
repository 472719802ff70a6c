#include "core/OrgCodes.h"

namespace {

const QString kUnused = QStringLiteral("0000");

bool groupUnused(const QString& code, int group) { return code.mid((group - 1) * 4, 4) == kUnused; }

bool isSixteenDigits(const QString& code) {
  if (code.size() != 16) return false;
  for (QChar c : code)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// The pickers hand their condition on as text, so it cannot be bound: only
// digits of a code checked by isSixteenDigits are ever quoted into it.
QString digitsLiteral(const QString& digits) { return QLatin1Char('\'') + digits + QLatin1Char('\''); }

}  // namespace

int OrganizationLevel(const QString& code) {
  if (groupUnused(code, 2)) return 4;
  if (groupUnused(code, 3)) return 3;
  if (groupUnused(code, 4)) return 2;
  return 1;
}

QString OrganizationHigherCode(const QString& code) {
  if (groupUnused(code, 1) || groupUnused(code, 2)) return QString(16, QLatin1Char('0'));
  if (groupUnused(code, 3)) return code.left(4) + QString(12, QLatin1Char('0'));
  if (groupUnused(code, 4)) return code.left(8) + QString(8, QLatin1Char('0'));
  return code.left(12) + kUnused;
}

// ---- the subordinate rule: the digits a body shares with its subordinates
// are those before its first unused group among 2 to 4; all 16 for the
// lowest level, which has none.
namespace {

constexpr int kFirstSplitGroup = 2, kGroups = 4, kGroupDigits = 4, kCodeDigits = kGroups * kGroupDigits;

int sharedDigits(const QString& code) {
  for (int g = kFirstSplitGroup; g <= kGroups; ++g)
    if (groupUnused(code, g)) return (g - 1) * kGroupDigits;
  return kCodeDigits;
}

}  // namespace

bool OrganizationIsLowest(const QString& code) { return sharedDigits(code) == kCodeDigits; }

bool OrganizationIsSubordinate(const QString& code, const QString& body) {
  if (body.size() != kCodeDigits || code.size() != kCodeDigits || OrganizationIsLowest(body) || code == body)
    return false;
  return code.startsWith(body.left(sharedDigits(body)));
}

QString OrganizationMask(const QString& code) {
  const int n = sharedDigits(code);
  return n == kCodeDigits ? code : code.left(n) + QLatin1Char('%');
}

QString OrganizationMaskSql(const QString& column) {
  QString s = QStringLiteral("CASE");
  for (int g = kFirstSplitGroup; g <= kGroups; ++g)
    s += QStringLiteral(" WHEN SUBSTRING(%1 FROM %2 FOR %3) = '%4' THEN SUBSTRING(%1 FROM 1 FOR %5) || '%'")
             .arg(column)
             .arg((g - 1) * kGroupDigits + 1)
             .arg(kGroupDigits)
             .arg(kUnused)
             .arg((g - 1) * kGroupDigits);
  return s + QStringLiteral(" END");
}

QString OrganizationNotLowestSql(const QString& column) {
  return QStringLiteral("SUBSTRING(%1 FROM %2 FOR %3) = '%4'")
      .arg(column)
      .arg(kCodeDigits - kGroupDigits + 1)
      .arg(kGroupDigits)
      .arg(kUnused);
}

QString OrganizationsWhereLevel(const QString& parentOrgCode, bool selfInclude) {
  const QString never = QStringLiteral("(1<>1)");
  if (!isSixteenDigits(parentOrgCode)) return never;
  // The direct subordinates share the body's digits of the rule, use the next
  // group and leave the groups after it unused; a leaf shares all sixteen, so
  // the empty next group selects the leaf itself.
  QString cond;
  if (parentOrgCode == QString(kCodeDigits, QLatin1Char('0'))) {
    cond = never;
  } else {
    const int len = sharedDigits(parentOrgCode);
    cond = QStringLiteral("((SUBSTRING(ORGCODE FROM 1 FOR %1) = %2) and (SUBSTRING(ORGCODE FROM %3 FOR %4) <> %5)")
               .arg(len)
               .arg(digitsLiteral(parentOrgCode.left(len)))
               .arg(len + 1)
               .arg(kGroupDigits)
               .arg(digitsLiteral(kUnused));
    const int rest = kCodeDigits - len - kGroupDigits;
    if (rest >= 0)
      cond += QStringLiteral(" and (SUBSTRING(ORGCODE FROM %1 FOR %2) = %3)")
                  .arg(len + kGroupDigits + 1)
                  .arg(rest)
                  .arg(digitsLiteral(QString(rest, QLatin1Char('0'))));
    cond += QLatin1Char(')');
  }
  if (selfInclude) cond = QLatin1Char('(') + cond + QStringLiteral(" or ORGCODE = ") + digitsLiteral(parentOrgCode) + QLatin1Char(')');
  return cond;
}
