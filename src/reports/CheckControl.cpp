/*
 * Evaluates a report set's control rules and stores each rule's results, where a rule is a left
 * and a right expression over report data joined by a relation such as "=" or ">=". Every data
 * read goes through CheckData(), which returns an installed TCheckData or a default one that
 * forwards to dmDB. CheckReportSet asks for the organization type and period types in a dialog,
 * then RunRules copies the rules, evaluates them group by group in a read-only transaction through
 * CalcExpression, and writes the results in a writable one. CheckForVidFo evaluates one group's
 * expressions and stores each value. FFin, FOrgType, FPeriodTypes and FRPeriod carry state between
 * these calls, and FFin must be set before each CalcExpression.
 */
#include "reports/CheckControl.h"

#include <QCheckBox>
#include <QPointer>
#include <QRadioButton>

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "core/DBManager.h"
#include "core/RuleCondition.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "platform/Cp1251.h"
#include "platform/DialogService.h"
#include "reports/CheckOrgType.h"

TCheckControl* gCheckController = nullptr;

using qyv::Variant;

namespace {

// ---- the data module's answers ----------------------------------------------

class TCheckDbData final : public TCheckData {
 public:
  // Each override forwards its arguments unchanged to the data module; this class is the source
  // CheckData() falls back on when nothing is installed.
  qint64 FormHeaders_GetWithPeriodType(qint64 OrganizationId, qint64 ReportId, double Period, int PeriodType,
                                       qint64 FinId, int OrgType, double& RPeriod) override {
    return dmDB->FormHeaders_GetWithPeriodType(OrganizationId, ReportId, Period, PeriodType, FinId, OrgType, RPeriod);
  }
  double FormDataMR_GetSumByAcc(qint64 HeadId, const QString& AccStr, int Sum_Num) override {
    return dmDB->FormDataMR_GetSumByAcc(HeadId, AccStr, Sum_Num);
  }
  double FormDataMR_GetSumByStr(qint64 HeadId, const QString& CodeStr, int Sum_Num) override {
    return dmDB->FormDataMR_GetSumByStr(HeadId, CodeStr, Sum_Num);
  }
  double FormDataMR_GetSumByKosgu(qint64 HeadId, const QString& KosguStr, int Sum_Num) override {
    return dmDB->FormDataMR_GetSumByKosgu(HeadId, KosguStr, Sum_Num);
  }
  double FormDataMR_GetSumByKvr(qint64 HeadId, const QString& KvrStr, int Sum_Num) override {
    return dmDB->FormDataMR_GetSumByKvr(HeadId, KvrStr, Sum_Num);
  }
  double FormDataMR_GetSumByGrp(qint64 HeadId, const QString& NumgrpStr, int Sum_Num) override {
    return dmDB->FormDataMR_GetSumByGrp(HeadId, NumgrpStr, Sum_Num);
  }
  // The REPORTS catalog's SELECTCOLS field of the report, as text; callers parse it with
  // StrToAttribArray on every use.
  QString ReportSelectCols(qint64 ReportId) override {
    return dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), ReportId, QStringLiteral("SELECTCOLS"), false)
        .toString();
  }
  int FormDataMR_GetCountByCond(qint64 HeadId, const TFieldAttribEnumArray& SelectCols, const QString& Cond) override {
    return dmDB->FormDataMR_GetCountByCond(HeadId, SelectCols, Cond);
  }
  // CalcExpression reads this right after a count returns a negative number and keeps it as the
  // reason the rule is refused.
  QString CountFailure() override { return dmDB->GetLastError(); }
  double FormData_GetFieldValueByCodeExt(qint64 HeadId, qint64 ReportId, const QString& MetaCode) override {
    return dmDB->FormData_GetFieldValueByCodeExt(HeadId, ReportId, MetaCode);
  }
  QString Organizations_GetCodeById(qint64 Id) override { return dmDB->Organizations_GetCodeById(Id); }
  // Asks the data module, where the base TCheckData::CountCondRefusal would judge the condition
  // locally.
  QString CountCondRefusal(const TFieldAttribEnumArray& SelectCols, const QString& Cond) override {
    return dmDB->Checks_CountCondRefusal(SelectCols, Cond);
  }
  double MetaCodeSum(qint64 ReportId, double Period, qint64 FinId, const QString& Code,
                     const QString& MetaCode) override {
    // The lookup reads on "Alter1"; the pair its caller had linked (the
    // run's rules are on "Alter4") is linked again afterwards.
    const TLinkedData linked(*dmDB, QStringLiteral("Alter1"));
    qyv::fb::DataSource* source = dmDB->TotalData_GetByMetaCode(0, ReportId, Period, FinId, 0, Code, MetaCode, 2, false);
    // A null source, an inactive dataset or a missing VALUE1 field leaves the sum at 0.
    double sum = 0;
    qyv::fb::Dataset* d = source ? source->dataSet() : nullptr;
    if (d && d->active()) {
      const qyv::fb::Field value = d->findField(QStringLiteral("VALUE1"));
      for (d->first(); value.valid() && !d->eof(); d->next()) sum += value.asFloat();
    }
    return sum;
  }
};

// Set by SetCheckData; while non-null, CheckData() returns it instead of the database-backed
// instance. It is not owned here.
TCheckData* gInstalledData = nullptr;

// ---- expressions --------------------------------------------------------------

bool isOperator(QChar c) {
  // "!" is an operator for splitting, but CalcExpression applies it by negating the running value
  // rather than combining two values.
  return c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('/') ||
         c == QLatin1Char('!');
}

// Returns s.size() when no operator follows, which the splitter reads as the end of the
// expression.
int nextOperator(const QString& s, int from) {
  for (int i = from; i < s.size(); ++i)
    if (isOperator(s.at(i))) return i;
  return s.size();
}

const QString kCount = QStringLiteral("$count");

// One operand with the operator before it (none for the first).
struct TTerm {
  // A null QChar for the first term; CalcExpression never reads it.
  QChar Op;
  QString Text;
};

// Operands run up to the next operator; a "$count" operand runs past its
// condition between carets. An operator with nothing after it is dropped.
QList<TTerm> splitExpression(const QString& e) {
  // Example: "$count^a-b^+1" gives {"$count^a-b^"} and {'+', "1"}, because the '-' lies between
  // the carets. An empty expression still yields one empty term, so terms.first() in
  // CalcExpression always exists.
  QList<TTerm> terms;
  QChar op;
  int i = 0;
  for (;;) {
    int end;
    // Without an opening caret the operand ends at the first operator after "$count"; with an
    // opening caret but no closing one, it runs to the end of the text.
    if (QStringView(e).mid(i).startsWith(kCount)) {
      const int open = e.indexOf(QLatin1Char('^'), i + kCount.size());
      if (open < 0) {
        end = nextOperator(e, i + kCount.size());
      } else {
        const int close = e.indexOf(QLatin1Char('^'), open + 1);
        end = close < 0 ? e.size() : nextOperator(e, close + 1);
      }
    } else {
      end = nextOperator(e, i);
    }
    terms.append({op, e.mid(i, end - i)});
    // Stops when no operator was found (end == size) or the operator is the last character.
    // Example: "a+" has size 2 and end 1, so the trailing '+' is dropped.
    if (end >= e.size() - 1) break;
    op = e.at(end);
    i = end + 1;
  }
  return terms;
}

// The text of a "$count" operand between its carets (to the end without a
// closing one).
QString countCondition(const QString& operand) {
  // The search starts after "$count", so the operand must begin with it. "$count^X=1^" gives
  // "X=1"; with no caret the result is empty.
  const int open = operand.indexOf(QLatin1Char('^'), kCount.size());
  if (open < 0) return QString();
  const int close = operand.indexOf(QLatin1Char('^'), open + 1);
  return close < 0 ? operand.mid(open + 1) : operand.mid(open + 1, close - open - 1);
}

// Code and column of "$sch" and "$str": the code up to "_" and the decimal
// column after it (1 when it is no number); without "_" the first width
// characters and column 1.
void codeAndColumn(const QString& rest, int width, QString& code, int& column) {
  // Examples: "10100_3" with width 8 gives code "10100" and column 3. "1010020099" gives
  // "10100200" and column 1. "10_x" gives "10" and column 1, because "x" does not parse.
  const int u = rest.indexOf(QLatin1Char('_'));
  column = 1;
  if (u < 0) {
    code = rest.left(width);
    return;
  }
  code = rest.left(u);
  bool ok = false;
  const int n = rest.mid(u + 1).toInt(&ok, 10);
  if (ok) column = n;
}

// Code and column list of "$kosgu", "$kvr" and "$grp": without "_" the first
// three characters and column "1".
void codeAndColumns(const QString& rest, QString& code, QString& columns) {
  // Example: "211_1A" gives code "211" and columns "1A", which hexColumns reads as columns 1 and
  // 10. "21134" gives "211" and "1". "211_" gives an empty list, so the sum adds nothing.
  const int u = rest.indexOf(QLatin1Char('_'));
  if (u < 0) {
    code = rest.left(3);
    columns = QStringLiteral("1");
  } else {
    code = rest.left(u);
    columns = rest.mid(u + 1);
  }
}

// Column numbers of a list of hexadecimal digits; the first character that is
// none in *bad.
QList<int> hexColumns(const QString& columns, QChar* bad = nullptr) {
  // Returns an empty list on the first bad character, so the summing callers then add nothing at
  // all. An empty input gives an empty list and leaves *bad null.
  QList<int> out;
  for (QChar c : columns) {
    const char16_t u = c.unicode();
    int n = -1;
    if (u >= '0' && u <= '9') n = u - '0';
    else if (u >= 'A' && u <= 'F') n = u - 'A' + 10;
    else if (u >= 'a' && u <= 'f') n = u - 'a' + 10;
    if (n < 0) {
      if (bad) *bad = c;
      return {};
    }
    out.append(n);
  }
  if (bad) *bad = QChar();
  return out;
}

// Two decimals, half to even on the exact stored value (0.125 -> 0.12,
// 2.675, stored slightly below, -> 2.67).
double roundTo2(double v) {
  if (!std::isfinite(v)) return v;
  // Fixed notation of the largest finite double takes a little over 300 digits, so 400 bytes
  // always hold it with two decimals. On any failure the value is returned unrounded.
  char buf[400];
  const auto printed = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  if (printed.ec != std::errc()) return v;
  double r = v;
  std::from_chars(buf, printed.ptr, r);
  return r;
}

// An empty or null date becomes 0, which Skipped treats as an open end. Otherwise any time of day
// is dropped.
double dayOf(const Variant& v) { return v.isEmptyOrNull() ? 0.0 : std::floor(v.toDateNumber()); }

// A rule row as the run reads it.
struct TRuleRow {
  // -1 stands for a null NUM_GROUP; RunRules then treats the row as a group of one.
  int NumGroup = -1;
  TCheckField Rule;
};

QList<TRuleRow> readRules(qyv::fb::Dataset& d) {
  QList<TRuleRow> rows;
  // Both lambdas read the named field of the dataset's current row.
  const auto text = [&d](const char* name) { return d.fieldByName(QString::fromLatin1(name)).asString(); };
  const auto number = [&d](const char* name) { return d.fieldByName(QString::fromLatin1(name)).value(); };
  for (d.first(); !d.eof(); d.next()) {
    TRuleRow r;
    const Variant g = number("NUM_GROUP");
    r.NumGroup = g.isEmptyOrNull() ? -1 : g.toInt();
    TCheckField& f = r.Rule;
    f.Id = number("ID").toInt64();
    f.Expr_L = text("EXPR_L");
    f.Text_L = text("TEXT_L");
    f.Id_Report_L = number("ID_REPORT_L").toInt64();
    f.Id_Fin_L = number("ID_FIN_L").toInt();
    f.Cond = text("COND");
    // Only the value 1 makes the rule a warning; any other value makes a failing rule an error.
    f.Warning = number("WARNING").toInt() == 1;
    f.Expr_R = text("EXPR_R");
    f.Text_R = text("TEXT_R");
    f.Id_Report_R = number("ID_REPORT_R").toInt64();
    f.Id_Fin_R = number("ID_FIN_R").toInt();
    f.PeriodType_R = number("PERIODTYPE_R").toInt();
    f.Set_Incl = text("SET_INCL");
    f.Date_From = dayOf(number("DATE_FROM"));
    f.Date_To = dayOf(number("DATE_TO"));
    rows.append(r);
  }
  return rows;
}

// Owns the data module's command transaction for the run: read-only while the
// rules are evaluated (their "$count" conditions are configuration SQL), and
// hands it back idle and writable, whatever happens.
class TRunTransaction {
 public:
  // The flag is held for the object's lifetime and cleared again in the destructor.
  TRunTransaction() { dmDB->NoStartEndTransaction = true; }
  ~TRunTransaction() {
    // end(false) returns at once when the transaction is idle, so an early return anywhere in
    // RunRules still rolls back whatever is open.
    end(false);
    dmDB->IBTransactionExecute.setReadOnly(false);
    dmDB->NoStartEndTransaction = false;
  }
  // Not copyable, so the reset in the destructor runs exactly once.
  TRunTransaction(const TRunTransaction&) = delete;
  TRunTransaction& operator=(const TRunTransaction&) = delete;

  // On an exception the message goes into the data module's last error and false is returned;
  // callers read it from there.
  bool start(bool readOnly) {
    try {
      dmDB->IBTransactionExecute.setReadOnly(readOnly);
      dmDB->StartExecuteTransaction();
      return true;
    } catch (const std::exception& e) {
      dmDB->SetLastError(QString::fromUtf8(e.what()));
      return false;
    }
  }
  // An inactive transaction counts as ended, so calling end twice is harmless.
  bool end(bool commit) {
    qyv::fb::Transaction& t = dmDB->IBTransactionExecute;
    if (!t.active()) return true;
    try {
      if (commit) t.commit();
      else t.rollback();
      return true;
    } catch (const std::exception& e) {
      dmDB->SetLastError(QString::fromUtf8(e.what()));
      // After a failed commit or rollback, a second rollback is tried so the transaction does not
      // stay open. Its own failure is swallowed so the first message stays.
      try {
        if (t.active()) t.rollback();
      } catch (const std::exception&) {
      }
      return false;
    }
  }
};

}  // namespace

// An empty reason means the condition is allowed, and the empty string is then returned.
QString TCheckData::CountCondRefusal(const TFieldAttribEnumArray& SelectCols, const QString& Cond) {
  const QString reason = CountConditionRefusal(Cond, SqlBuild::colsOf(SelectCols), nullptr);
  return reason.isEmpty() ? QString() : RefusedConditionText(Cond, reason);
}

// The static instance is built on first use. An installed source takes precedence until
// SetCheckData(nullptr) restores the database.
TCheckData& CheckData() {
  static TCheckDbData db;
  return gInstalledData ? *gInstalledData : db;
}

void SetCheckData(TCheckData* Data) { gInstalledData = Data; }

// ---- the engine ---------------------------------------------------------------

TCheckControl::TCheckControl(qint64 ReportSetId, double Period, qint64 OrganizationId)
    : FOrganizationId(OrganizationId), FReportSetId(ReportSetId), FPeriod(Period), FRPeriod(Period) {}

// Takes the session's organization, or 0 when there is no session.
TCheckControl::TCheckControl(qint64 ReportSetId, double Period)
    : TCheckControl(ReportSetId, Period, gSession ? gSession->OrganizationId : 0) {}

// A HeadId of 0 or less means no header was found; the sum is then 0 and nothing is queried.
double TCheckControl::GetSumByAcc(qint64 HeadId, const QString& AccStr, int Sum_Num) {
  return HeadId > 0 ? CheckData().FormDataMR_GetSumByAcc(HeadId, AccStr, Sum_Num) : 0.0;
}

// Column 1 minus column 2 of the same account mask.
double TCheckControl::GetSumByAcc2(qint64 HeadId, const QString& AccStr) {
  if (HeadId <= 0) return 0.0;
  return CheckData().FormDataMR_GetSumByAcc(HeadId, AccStr, 1) - CheckData().FormDataMR_GetSumByAcc(HeadId, AccStr, 2);
}

double TCheckControl::GetSumByStr(qint64 HeadId, const QString& CodeStr, int Sum_Num) {
  return HeadId > 0 ? CheckData().FormDataMR_GetSumByStr(HeadId, CodeStr, Sum_Num) : 0.0;
}

// A character of Sum_Str that is no hexadecimal digit adds nothing here;
// CalcExpression refuses such an operand before it reads anything.
double TCheckControl::GetSumByKosgu(qint64 HeadId, const QString& KosguStr, const QString& Sum_Str) {
  double sum = 0;
  if (HeadId > 0)
    for (int c : hexColumns(Sum_Str)) sum += CheckData().FormDataMR_GetSumByKosgu(HeadId, KosguStr, c);
  return sum;
}

double TCheckControl::GetSumByKvr(qint64 HeadId, const QString& KvrStr, const QString& Sum_Str) {
  double sum = 0;
  if (HeadId > 0)
    for (int c : hexColumns(Sum_Str)) sum += CheckData().FormDataMR_GetSumByKvr(HeadId, KvrStr, c);
  return sum;
}

double TCheckControl::GetSumByGrp(qint64 HeadId, const QString& NumgrpStr, const QString& Sum_Str) {
  double sum = 0;
  if (HeadId > 0)
    for (int c : hexColumns(Sum_Str)) sum += CheckData().FormDataMR_GetSumByGrp(HeadId, NumgrpStr, c);
  return sum;
}

// A missing header counts 0 rows and is not a failure. A negative result from the data source is
// how CalcExpression detects a failed count.
int TCheckControl::GetCountByCond(qint64 HeadId, qint64 ReportId, const QString& Cond) {
  if (HeadId <= 0) return 0;
  TFieldAttribEnumArray cols;
  StrToAttribArray(CheckData().ReportSelectCols(ReportId), cols);
  return CheckData().FormDataMR_GetCountByCond(HeadId, cols, Cond);
}

// Example for a period of 30 June 2023: type 1 gives 1 January 2023, and type 2 gives 31 December
// 2022 plus one millisecond short of a whole day, the last instant of that day. Any other type
// gives FPeriod itself.
double TCheckControl::PeriodWithoutHeader(int PeriodType) const {
  const QDate p = Variant::fromDateNumber(FPeriod).toDate();
  if (PeriodType == 1) return Variant::dayNumberOf(QDate(p.year(), 1, 1));
  if (PeriodType == 2) return Variant::dayNumberOf(QDate(p.year() - 1, 12, 31)) + (86400000.0 - 1.0) / 86400000.0;
  return FPeriod;
}

bool TCheckControl::CalcExpression(const QString& Expr, int PeriodType, qint64 ReportId, double& Value) {
  static const QString kSch = QStringLiteral("$sch"), kSch2 = QStringLiteral("#sch"), kStr = QStringLiteral("$str"),
                       kStrAbs = QStringLiteral("#str"), kKosgu = QStringLiteral("$kosgu"),
                       kKvr = QStringLiteral("$kvr"), kGrp = QStringLiteral("$grp"), kMeta = QStringLiteral("$meta");
  const QList<TTerm> terms = splitExpression(Expr);
  // Cleared so that a refusal from the previous rule does not carry over.
  FConditionRefused = false;
  // Column lists and count conditions are checked before anything is read.
  for (const TTerm& t : terms) {
    const QString& o = t.Text;
    if (o.startsWith(kCount)) {
      TFieldAttribEnumArray cols;
      StrToAttribArray(CheckData().ReportSelectCols(ReportId), cols);
      const QString refusal = CheckData().CountCondRefusal(cols, countCondition(o));
      if (refusal.isEmpty()) continue;
      FLastError = refusal;
      FConditionRefused = true;
      return false;
    }
    // "$kvr" and "$grp" are both four characters, so kKvr.size() serves both. "$kosgu" is tested
    // first.
    const int marker = o.startsWith(kKosgu) ? kKosgu.size()
                       : o.startsWith(kKvr) || o.startsWith(kGrp) ? kKvr.size()
                                                                  : -1;
    if (marker < 0) continue;
    QString code, columns;
    codeAndColumns(o.mid(marker), code, columns);
    QChar bad;
    // Called here only to find a bad character; the columns are read again when the operand is
    // evaluated.
    hexColumns(columns, &bad);
    if (!bad.isNull()) {
      // A bad column leaves FConditionRefused false, so RunRules stops the whole run instead of
      // skipping this rule.
      FLastError = QStringLiteral("Неверный номер графы \"%1\" в выражении контроля \"%2\"").arg(bad).arg(Expr);
      return false;
    }
  }

  // The header is looked up once, at the first operand that needs it.
  FRPeriod = PeriodWithoutHeader(PeriodType);
  // FRPeriod is passed by reference to the lookup and starts as the period without a header. An
  // expression that needs no header, such as one made only of "$meta" terms, keeps that period.
  qint64 head = 0;
  bool headRead = false;
  const auto header = [&]() {
    if (!headRead) {
      head = CheckData().FormHeaders_GetWithPeriodType(FOrganizationId, ReportId, FPeriod, PeriodType, FFin, FOrgType,
                                                       FRPeriod);
      headRead = true;
    }
    return head;
  };

  // Set by a failed count. It is checked after every operand so that evaluation stops at the first
  // failure.
  std::optional<QString> countFailure;
  const auto operand = [&](const QString& o) -> double {
    QString code;
    int column = 1;
    if (o.startsWith(kSch)) {
      codeAndColumn(o.mid(kSch.size()), 8, code, column);
      const qint64 h = header();
      double v = GetSumByAcc(h, code, column);
      // Example: "$sch21001%_2" adds column 2 of "21001%" and of "2101%".
      if (code == QLatin1String("21001%")) v += GetSumByAcc(h, QStringLiteral("2101%"), column);
      return v;
    }
    // The eight characters after "#sch" form the code; there is no column part.
    if (o.startsWith(kSch2)) return GetSumByAcc2(header(), o.mid(kSch2.size(), 8));
    if (o.startsWith(kStr) || o.startsWith(kStrAbs)) {
      // Both "$str" and "#str" are four characters long; "#str" takes the absolute value of the
      // sum.
      codeAndColumn(o.mid(kStr.size()), 3, code, column);
      const double v = GetSumByStr(header(), code, column);
      return o.startsWith(kStrAbs) ? std::fabs(v) : v;
    }
    QString columns;
    if (o.startsWith(kKosgu)) {
      codeAndColumns(o.mid(kKosgu.size()), code, columns);
      return GetSumByKosgu(header(), code, columns);
    }
    if (o.startsWith(kKvr)) {
      codeAndColumns(o.mid(kKvr.size()), code, columns);
      return GetSumByKvr(header(), code, columns);
    }
    if (o.startsWith(kGrp)) {
      codeAndColumns(o.mid(kGrp.size()), code, columns);
      return GetSumByGrp(header(), code, columns);
    }
    if (o.startsWith(kMeta)) {
      // The organization code is read once per TCheckControl and reused by every later "$meta"
      // operand.
      if (!FOrganizationCodeRead) {
        FOrganizationCode = CheckData().Organizations_GetCodeById(FOrganizationId);
        FOrganizationCodeRead = true;
      }
      return CheckData().MetaCodeSum(ReportId, FPeriod, FFin, FOrganizationCode, o.mid(kMeta.size()).toUpper());
    }
    if (o.startsWith(kCount)) {
      const int n = GetCountByCond(header(), ReportId, countCondition(o));
      if (n >= 0) return n;
      countFailure = CheckData().CountFailure();
      return 0.0;
    }
    // Any other operand, a plain number such as "3" included, is looked up as an upper-cased field
    // code of the report.
    const qint64 h = header();
    return h > 0 ? CheckData().FormData_GetFieldValueByCodeExt(h, ReportId, o.toUpper()) : 0.0;
  };

  // a condition the server refuses ends the rule, not the run
  const auto failed = [&] {
    if (!countFailure) return false;
    FLastError = *countFailure;
    FConditionRefused = true;
    return true;
  };
  // splitExpression always returns at least one term, so first() is safe.
  double v = operand(terms.first().Text);
  if (failed()) return false;
  for (int i = 1; i < terms.size(); ++i) {
    const double x = operand(terms.at(i).Text);
    if (failed()) return false;
    // For '!' the running value is negated and x is not used: "5!3" gives -5.
    switch (terms.at(i).Op.unicode()) {
      case '+': v += x; break;
      case '-': v -= x; break;
      case '*': v *= x; break;
      case '/':
        // Division by zero ends the run instead of just the rule, because FConditionRefused stays
        // false.
        if (x == 0) {
          FLastError = QStringLiteral("Деление на ноль в выражении контроля \"%1\"").arg(Expr);
          return false;
        }
        v /= x;
        break;
      default: v = -v; break;  // "!"
    }
  }
  // Value is written only on success; on failure the caller's variable keeps its old contents.
  Value = v;
  return true;
}

// Returns 0 when the relation holds, otherwise 1 for an error or 2 for a warning. An unknown Cond
// never holds. Both sides are rounded first: 1.004 and 1.0 both become 1.00, so "=" holds.
int TCheckControl::HasErrorsByCondition(const TCheckField& CheckField) const {
  const double l = roundTo2(CheckField.Res_L);
  const double r = roundTo2(CheckField.Res_R);
  const QString& c = CheckField.Cond;
  const bool holds = (c == QLatin1String("=") && l == r) || (c == QLatin1String("<>") && l != r) ||
                     (c == QLatin1String(">") && l > r) || (c == QLatin1String(">=") && l >= r) ||
                     (c == QLatin1String("<") && l < r) || (c == QLatin1String("<=") && l <= r);
  if (holds) return 0;
  return CheckField.Warning ? 2 : 1;
}

bool TCheckControl::Skipped(const TCheckField& Rule, const QString& ReportSetCode) const {
  // An empty set code is contained in no list.
  if (!Rule.Set_Incl.isEmpty() && (ReportSetCode.isEmpty() || !Rule.Set_Incl.contains(ReportSetCode))) return true;
  // Either end of the span may be open.
  if (Rule.Date_From != 0 && FPeriod < Rule.Date_From) return true;
  if (Rule.Date_To != 0 && FPeriod > Rule.Date_To) return true;
  // Example: a rule with PeriodType_R 2, checked when the user ticked only the beginning of the
  // year (FPeriodTypes 1), gives 1 & 2 = 0, so the rule is skipped.
  if (Rule.PeriodType_R != 0 && (FPeriodTypes & Rule.PeriodType_R) == 0) return true;
  // Rules of period type 1 are skipped for periods in January.
  if (Rule.PeriodType_R == 1 && Variant::fromDateNumber(FPeriod).toDate().month() == 1) return true;
  const int subType =
      dmDB->Catalog_GetFieldById(QStringLiteral("REPORTS"), Rule.Id_Report_L, QStringLiteral("CATELSUBTYPE"), false)
          .toInt();
  // A subtype of 0 applies to every organization type. Subtype 1 runs only for type 1, and a
  // higher subtype runs only for types above 1.
  return subType > 0 && ((FOrgType == 1 && subType > 1) || (FOrgType > 1 && subType == 1));
}

bool TCheckControl::CheckReportSet() {
  FLastError.clear();
  // A string of type digits. A character that is not a digit counts as 2, and digits outside 1 to
  // 3 are ignored. Example: "31" enables buttons 3 and 1 and checks button 3.
  QString types = dmDB->FormHeaders_OrgTypes(FOrganizationId, FPeriod);
  if (types.isEmpty()) types = QStringLiteral("2");
  {
    // A QPointer, because the dialog may be destroyed while exec() runs.
    QPointer<TfrmCheckOrgType> dlg = new TfrmCheckOrgType(qyv::mainForm());
    QRadioButton* const buttons[] = {dlg->RadioButton1, dlg->RadioButton2, dlg->RadioButton3};
    bool checked = false;
    for (QChar c : types) {
      const int n = c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : 2;
      if (n < 1 || n > 3) continue;
      buttons[n - 1]->setEnabled(true);
      if (!checked) buttons[n - 1]->setChecked(true);
      checked = true;
    }
    const bool ok = dlg->exec() == QDialog::Accepted;
    if (!dlg) {  // the program is closing
      FOrgType = 0;
      return false;
    }
    if (ok) {
      FOrgType = dlg->OrgType;
      FPeriodTypes = (dlg->cbBeginOfYear->isChecked() ? 1 : 0) + (dlg->cbEndOfYear->isChecked() ? 2 : 0);
    } else {
      FOrgType = 0;
    }
    delete dlg.data();
  }
  // A cancelled dialog leaves FOrgType at 0, and no rule is run.
  if (FOrgType == 0) return false;
  const QString setCode = dmDB->Catalog_GetCodeById(QStringLiteral("REPORTSETS"), FReportSetId);
  // Without a check set for this report set and period, nothing runs and no message is shown.
  if (dmDB->CheckSets_GetIdByReportSetAndPeriod(FReportSetId, FPeriod) == -1) return false;

  TUtils::Progress(0, QStringLiteral("Начата проверка контрольных соотношений"), QString(), true, true);
  // RunRules returns 1 when the run completes, 0 when the user stops it, and -1 on an error. Only
  // the last case shows a message, and only the first returns true.
  const int outcome = RunRules(setCode);
  TUtils::Progress(-1, QString(), QString(), true, true);
  if (outcome < 0) TUtils::ErrorDialog(FLastError, QStringLiteral("Ошибка"));
  return outcome > 0;
}

// FCheckFieldList ends up with one result per group, in rule order. Nothing is written until every
// group has been evaluated.
int TCheckControl::RunRules(const QString& ReportSetCode) {
  FCheckFieldList.clear();
  const TLinkedData linked(*dmDB, QStringLiteral("Alter4"));
  // The copy of the rules commits before the run's own transaction starts; a
  // copy or list that fails is told, not taken for a set without rules.
  dmDB->SetLastError(QString());
  qyv::fb::DataSource* source = dmDB->Checks_GetAllFromReportSetAndPeriod(FReportSetId, FPeriod);
  qyv::fb::Dataset* rulesSet = source ? source->dataSet() : nullptr;
  if (!rulesSet || !rulesSet->active() || !dmDB->GetLastError().isEmpty()) {
    FLastError = dmDB->GetLastError();
    return -1;
  }
  // The rows are copied into a list before the run's transaction starts, so the dataset is not
  // read again while rules are evaluated.
  const QList<TRuleRow> rules = readRules(*rulesSet);

  TRunTransaction transaction;
  if (!transaction.start(true)) {
    FLastError = dmDB->GetLastError();
    return -1;
  }
  const int count = rules.size();
  // Only consecutive rows with the same number form a group. Example: numbers 7, 7, -1, 7 give
  // three groups. The representative is the row whose Id equals the group number, or else the
  // first row of the group.
  for (int i = 0; i < count;) {
    // A group is the run of rows with its number; a rule alone is a group of one.
    const int group = rules.at(i).NumGroup;
    int end = i + 1;
    if (group != -1)
      while (end < count && rules.at(end).NumGroup == group) ++end;
    int representative = i;
    for (int k = i; k < end; ++k)
      if (rules.at(k).Rule.Id == group) representative = k;

    double sumL = 0, sumR = 0;
    bool evaluated = false;
    QString refusal;
    TCheckField last;
    for (int k = i; k < end; ++k) {
      // Progress runs from 0 to 90 across the rows; the writing step reports 100.
      TUtils::Progress(qRound((k + 1) * 90.0 / count), QStringLiteral("Выполняется проверка контрольных соотношений"),
                       QString(), true, true);
      if (TUtils::ProgressStopped()) {
        // Stopping ends the read-only transaction and returns 0; no result is written.
        transaction.end(true);
        return 0;
      }
      last = rules.at(k).Rule;
      if (Skipped(last, ReportSetCode)) {
        // A skipped row still becomes last, so if it ends a group, its relation judges the sums of
        // the rows that were evaluated.
        last.Period_R = PeriodWithoutHeader(last.PeriodType_R);
        continue;
      }
      double l = 0, r = 0;
      // CalcExpression reads FFin, so it is set before each side. The left side uses period type
      // 0, so it always reads at FPeriod.
      FFin = last.Id_Fin_L;
      bool ok = CalcExpression(last.Expr_L, 0, last.Id_Report_L, l);
      FFin = last.Id_Fin_R;
      ok = ok && CalcExpression(last.Expr_R, last.PeriodType_R, last.Id_Report_R, r);
      // A refused row adds nothing to the sums, and its group gets ResType 1 with the refusal
      // text. The other rows in the group are still evaluated.
      if (!ok && ConditionRefused()) {
        // a rule that may not run is an error of its own; the others go on
        refusal = FLastError;
        continue;
      }
      if (!ok) {
        transaction.end(false);
        return -1;
      }
      sumL += l;
      sumR += r;
      // FRPeriod still holds the right side's period here, because the right side was evaluated
      // last.
      last.Period_R = FRPeriod;
      evaluated = true;
    }
    // The last row's relation judges the sums; the result goes under the
    // representative. A group with no row checked is not checked.
    last.Res_L = sumL;
    last.Res_R = sumR;
    TCheckField result = rules.at(representative).Rule;
    result.Res_L = sumL;
    result.Res_R = sumR;
    result.Period_R = last.Period_R;
    // ResType is 1 when any row was refused and -1 when every row was skipped; otherwise it is
    // HasErrorsByCondition's 0, 1 or 2.
    result.ResType = !refusal.isEmpty() ? 1 : evaluated ? HasErrorsByCondition(last) : -1;
    result.Refusal = refusal;
    FCheckFieldList.append(result);
    i = end;
  }

  TUtils::Progress(100, QStringLiteral("Запись результатов проверки соотношений"), QString(), true, true);
  // The read-only transaction is committed, and a writable one is started for the results.
  bool written = transaction.end(true) && transaction.start(false);
  for (int k = 0; written && k < FCheckFieldList.size(); ++k) {
    const TCheckField& f = FCheckFieldList.at(k);
    // The answer -1 without a message is a rule no longer in the table.
    dmDB->SetLastError(QString());
    // A -1 that comes with an error message fails the write and ends the loop.
    written = dmDB->Checks_SetResById(f.Id, f.Res_L, f.Res_R, f.ResType, f.Period_R) != -1 ||
              dmDB->GetLastError().isEmpty();
    if (written && !f.Refusal.isEmpty())
      written = dmDB->Checks_SetInformationById(f.Id, qyv::dropNonCp1251(QStringLiteral("Ошибка правила: ") + f.Refusal));
  }
  // On any failure the data module's last error becomes FLastError, and whatever was written is
  // rolled back.
  if (written && transaction.end(true)) return 1;
  FLastError = dmDB->GetLastError();
  transaction.end(false);
  return -1;
}

// Evaluates the expression of every row selected by NumGroup and FlagL and stores the value under
// the row's Id. The first expression that fails returns false with FLastError set; no further rows
// are evaluated.
bool TCheckControl::CheckForVidFo(int NumGroup, bool FlagL) {
  FLastError.clear();
  struct TSide {
    qint64 Id;
    qint64 ReportId;
    QString Expr;
    int PeriodType;
    int FinId;
  };
  QList<TSide> sides;
  // Held for the whole function, across the reads and every CalcExpression.
  const TLinkedData linked(*dmDB, QStringLiteral("Alter1"));
  dmDB->SetLastError(QString());
  qyv::fb::DataSource* source = dmDB->Checks_GetFromChecksForNumGrp(NumGroup, FlagL);
  qyv::fb::Dataset* d = source ? source->dataSet() : nullptr;
  if (!d || !d->active()) {
    FLastError = dmDB->GetLastError();
    return false;
  }
  // Read to the end first: "$meta" operands query on the same pair.
  for (d->first(); !d->eof(); d->next())
    sides.append({d->fieldByName(QStringLiteral("ID")).asInt64(), d->fieldByName(QStringLiteral("ID_REPORT")).asInt64(),
                  d->fieldByName(QStringLiteral("EXPR")).asString(),
                  d->fieldByName(QStringLiteral("PERIODTYPE")).asInteger(),
                  d->fieldByName(QStringLiteral("ID_FIN")).asInteger()});
  // Closed before any expression is evaluated, since "$meta" lookups then use the same pair.
  d->close();
  for (const TSide& s : sides) {
    FFin = s.FinId;
    double value = 0;
    if (!CalcExpression(s.Expr, s.PeriodType, s.ReportId, value)) return false;
    dmDB->Checks_UpdateRes(static_cast<int>(s.Id), value);
  }
  return true;
}
