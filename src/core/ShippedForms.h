#pragma once
// The report forms shipped with the database, by their REPORTS ids. The ids
// are fixed: the creation and upgrade scripts of db/UPDATE store the forms
// under them, the exchange templates name them (#REPORTID=) and the rules
// below pick a behaviour by them. Adding a form: docs/adding-a-form.md.
#include <QtGlobal>

namespace ShippedForms {

constexpr qint64 Form0503127 = 58;   // budget execution (code 03127)
constexpr qint64 Form0503737 = 55;   // execution of the plan of an institution (03737)
constexpr qint64 Form0503169D = 48;  // receivables of the budget (3169D)
constexpr qint64 Form0503169K = 50;  // payables of the budget (3169K)
constexpr qint64 Form0503769D = 56;  // receivables of an institution (3769D)
constexpr qint64 Form0503769K = 57;  // payables of an institution (3769K)

// The debt statements, receivables and payables: one layout by account and
// KOSGU, converted together, the KOSGU codes of debts written "00x" from 2021.
constexpr qint64 DebtForms[] = {Form0503169D, Form0503169K, Form0503769D, Form0503769K};

// The debt statements of the budget (0503169).
constexpr bool IsDebtForm169(qint64 ReportId) { return ReportId == Form0503169D || ReportId == Form0503169K; }
// The debt statements of an institution (0503769).
constexpr bool IsDebtForm769(qint64 ReportId) { return ReportId == Form0503769D || ReportId == Form0503769K; }
// Either of them.
constexpr bool IsDebtForm(qint64 ReportId) { return IsDebtForm169(ReportId) || IsDebtForm769(ReportId); }

}  // namespace ShippedForms
