#pragma once
// The control-check engine: the rules of a report set (TEMPCHECKS) compare a
// value computed from one stored report with a value from the same or another
// report, possibly of an earlier period. The engine evaluates the rule
// expressions, judges every rule and stores the results; it never writes rules.
//
// A check expression is a string of operands joined by "+", "-", "*", "/" and
// "!", evaluated strictly from left to right ("!" negates the running value
// and discards the operand after it). An operand is a cell code, or one of
// the markers "$sch", "#sch", "$str", "#str", "$kosgu", "$kvr", "$grp",
// "$meta", "$count" followed by its code (see CheckControl.cpp).
#include <QList>
#include <QString>

#include "core/FieldAttrib.h"

class TCheckEntryWindow;

// One rule and its result.
struct TCheckField {
  qint64 Id = 0;
  qint64 Id_Report_L = 0;
  int Id_Fin_L = 0;  // 0: all kinds of financial support
  QString Expr_L;
  QString Text_L;
  double Res_L = 0;  // unrounded
  QString Cond;
  qint64 Id_Report_R = 0;
  int Id_Fin_R = 0;
  QString Expr_R;
  QString Text_R;
  double Res_R = 0;
  int PeriodType_R = 0;  // 0 the period, 1 beginning of the year, 2 end of the previous year
  double Period_R = 0;   // day number of the right side's header period
  int ResType = -1;      // -1 not checked, 0 success, 1 error, 2 warning
  bool Warning = false;  // a failed relation is a warning
  QString Set_Incl;      // codes of the report sets the rule applies to; empty: all
  double Date_From = 0;  // 0: no start
  double Date_To = 0;    // 0: no end
  QString Refusal;       // why the rule could not be run (it is then an error)
};

// What the expressions read. The program reads through the data module; a
// test may install figures of its own.
class TCheckData {
 public:
  virtual ~TCheckData() = default;
  // -1 when no header was found; RPeriod as the data module leaves it.
  virtual qint64 FormHeaders_GetWithPeriodType(qint64 OrganizationId, qint64 ReportId, double Period,
                                               int PeriodType, qint64 FinId, int OrgType, double& RPeriod) = 0;
  virtual double FormDataMR_GetSumByAcc(qint64 HeadId, const QString& AccStr, int Sum_Num) = 0;
  virtual double FormDataMR_GetSumByStr(qint64 HeadId, const QString& CodeStr, int Sum_Num) = 0;
  virtual double FormDataMR_GetSumByKosgu(qint64 HeadId, const QString& KosguStr, int Sum_Num) = 0;
  virtual double FormDataMR_GetSumByKvr(qint64 HeadId, const QString& KvrStr, int Sum_Num) = 0;
  virtual double FormDataMR_GetSumByGrp(qint64 HeadId, const QString& NumgrpStr, int Sum_Num) = 0;
  // REPORTS.SELECTCOLS of the report.
  virtual QString ReportSelectCols(qint64 ReportId) = 0;
  // -1 when the condition could not be run (CountFailure says why).
  virtual int FormDataMR_GetCountByCond(qint64 HeadId, const TFieldAttribEnumArray& SelectCols,
                                        const QString& Cond) = 0;
  virtual QString CountFailure() { return QString(); }
  virtual double FormData_GetFieldValueByCodeExt(qint64 HeadId, qint64 ReportId, const QString& MetaCode) = 0;
  virtual QString Organizations_GetCodeById(qint64 Id) = 0;
  // Sum of the non-zero float values of the cell in the stored reports of the
  // period of every institution whose code is Code, of every institution
  // type, of the kind FinId (0: all).
  virtual double MetaCodeSum(qint64 ReportId, double Period, qint64 FinId, const QString& Code,
                             const QString& MetaCode) = 0;
  // Why a "$count" condition may not run over the columns ("" when it may).
  // Without a database no catalog column is known.
  virtual QString CountCondRefusal(const TFieldAttribEnumArray& SelectCols, const QString& Cond);
};

// The installed data, else the data module's.
TCheckData& CheckData();
// Installs data; nullptr goes back to the data module's.
void SetCheckData(TCheckData* Data);

class TCheckControl {
 public:
  // Period: the first day of the checked month, as a day number.
  TCheckControl(qint64 ReportSetId, double Period, qint64 OrganizationId);
  // The same for the session's own institution.
  TCheckControl(qint64 ReportSetId, double Period);
  TCheckControl(const TCheckControl&) = delete;
  TCheckControl& operator=(const TCheckControl&) = delete;

  int OrgType() const { return FOrgType; }
  bool Started() const { return FStarted; }
  void SetStarted(bool Value) { FStarted = Value; }
  qint64 ReportSetId() const { return FReportSetId; }
  double Period() const { return FPeriod; }
  int PeriodTypes() const { return FPeriodTypes; }
  qint64 OrganizationId() const { return FOrganizationId; }
  // The records of the last run, in the order they were stored.
  const QList<TCheckField>& CheckFieldList() const { return FCheckFieldList; }
  // Why the last run or breakdown failed.
  QString GetLastError() const { return FLastError; }

  // The check run: asks the institution type and the earlier periods, then
  // evaluates every rule and stores the results. True when results were
  // stored; a cancelled dialog, a period without a check set, a stop or a
  // failure store nothing.
  bool CheckReportSet();
  // 0 when the relation of the rounded values holds, else 2 for a warning
  // rule and 1 for any other.
  int HasErrorsByCondition(const TCheckField& CheckField) const;
  // The value of every rule of one side of a group into TEMPCHECKS.RES, with
  // the institution type and period of the last run. False on an evaluation
  // error (the values written before it stay).
  bool CheckForVidFo(int NumGroup, bool FlagL);
  // After a run that stored results: the success message when no rule
  // failed, else the summary with the counts, from which the results window
  // opens over the entry window.
  void ShowCheckResults(TCheckEntryWindow* Entry);

  double GetSumByAcc(qint64 HeadId, const QString& AccStr, int Sum_Num);
  double GetSumByAcc2(qint64 HeadId, const QString& AccStr);
  double GetSumByStr(qint64 HeadId, const QString& CodeStr, int Sum_Num);
  // Sum_Str: one hexadecimal digit per column, the columns added.
  double GetSumByKosgu(qint64 HeadId, const QString& KosguStr, const QString& Sum_Str);
  double GetSumByKvr(qint64 HeadId, const QString& KvrStr, const QString& Sum_Str);
  double GetSumByGrp(qint64 HeadId, const QString& NumgrpStr, const QString& Sum_Str);
  // -1 when the condition could not be run.
  int GetCountByCond(qint64 HeadId, qint64 ReportId, const QString& Cond);

  // The value of one expression of the report for the period type, with the
  // kind of financial support set for the side; False on an evaluation error
  // (a division by zero, a column that is no hexadecimal digit) and on a
  // "$count" condition that may not run, before anything is read, or that
  // the server refuses (ConditionRefused then: an error of the rule alone).
  bool CalcExpression(const QString& Expr, int PeriodType, qint64 ReportId, double& Value);
  bool ConditionRefused() const { return FConditionRefused; }

 private:
  // Evaluates and stores the rules once the parameters are known: 1 stored,
  // 0 stopped by the user, -1 failed (the reason in FLastError).
  int RunRules(const QString& ReportSetCode);
  bool Skipped(const TCheckField& Rule, const QString& ReportSetCode) const;
  // The header period an expression of the period type refers to when no
  // header of it is found.
  double PeriodWithoutHeader(int PeriodType) const;

  qint64 FOrganizationId = 0;
  qint64 FReportSetId = 0;
  int FFin = 0;
  double FPeriod = 0;
  int FPeriodTypes = 0;  // 1 beginning of the year, 2 end of the previous year
  int FOrgType = 0;      // 1, 2, 3; 0 when the run was cancelled
  bool FStarted = false;
  double FRPeriod = 0;
  QList<TCheckField> FCheckFieldList;
  QString FOrganizationCode;  // looked up at the first "$meta"
  bool FOrganizationCodeRead = false;
  bool FConditionRefused = false;
  QString FLastError;
};

// The engine of the open entry window; null while none is open.
extern TCheckControl* gCheckController;
