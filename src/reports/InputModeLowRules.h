#pragma once
// The rules of the entry window that need no window: which commands a
// report shows, the kinds of support offered, the editor of an input cell,
// what a paste brings into a number cell, the checks before the cursor
// leaves a line of a dynamic group, the split of a check expression and the
// sheet name of the grid written to a workbook.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/grid/AdvStringGridEditView.h"
#include "reports/FieldEntity.h"

// REPORTS ids of the forms some commands of the window belong to, named by
// the copy they take: Takes737 is the form that takes the copy from 0503737
// (0503737 itself is CopyReports::Form737, InputControl.h).
namespace EntryReports {
constexpr qint64 Takes737 = 75;
constexpr qint64 Takes127[] = {82, 86};
constexpr qint64 Takes830[] = {60, 63};
constexpr qint64 Takes230[] = {68, 69};
constexpr qint64 Takes730 = 67;
constexpr qint64 Takes130 = 72;
constexpr qint64 Takes387 = 110;
// The stored headers the copies offer: the form 0503230 (70 or 71) for the
// open 68 or another, the form 0503830 (73 or 74) for the open 60 or
// another, the balances 68 and 70, 60 and 73.
constexpr qint64 Form230For68 = 70, Form230 = 71;
constexpr qint64 Form830For60 = 73, Form830 = 74;
constexpr qint64 Balances130[] = {68, 70};
constexpr qint64 Balances730[] = {60, 73};
}  // namespace EntryReports

// Which of the window's commands show for the open report. Editable: not
// accepted, and neither all institution types nor all kinds of support.
struct TInputMenuVisibility {
  bool StrRows = false;  // "Добавить стр.", "Удалить стр." and their separator
  bool Update = false;   // "Обновить"
  bool Save = false;     // "Сохранить", "Копия из предыдущего", "Очистка"
  bool Copy127 = false, Copy737 = false, Copy730from830 = false, Copy130from230 = false, Copy773from730 = false,
       Copy173from130 = false, Copy387 = false, Fill769g1214 = false;
};
TInputMenuVisibility InputMenuVisibility(bool Editable, bool Dynamics, int UserMode, qint64 ReportId, int Year);

// The kinds of support offered for the template's sheets: a sheet named by
// a code gives the code, two blanks and the kind's short name; a name with
// ";" its second field. More than one gives "   по всем видам" last.
QStringList FinItems(const QStringList& SheetNames, const std::function<QString(const QString& Code)>& FinShortName);

// What a key typed into a cell of the attribute's ellipsis editor shows.
QString TypingHintOf(TFieldAttribEnum Attrib);

// The editor of an input cell by its attribute and value type. A list
// editor's items are the caller's to fill (the names of the attribute's
// catalog).
qyv::TCellEditor EditorOfField(const TField& Field, bool HasGroups, bool NumbersPositive);

// A number cell takes of a pasted text only "0"-"9", "." and ","; the
// separators that trail the number ("руб.") go too. Other cells take the
// text as it is.
QString PasteFilter(const QString& Text, TValTypeEnum ValType);

// The checks before the cursor leaves grid row OldRow, for a line of a
// dynamic group whose group lists its required cells: the required cells
// filled; with "#NUMBERS_POSITIVE", the sums positive unless the account
// is one of the exempt ones; with "#ROWSUNIQUE", no other line equal in
// the report's grouping columns. The question of each failed check, in
// that order; none when the line may be left.
struct TRowCheckLookups {
  std::function<QString(qint64 AccountId)> AccountCode;
  std::function<TFieldAttribEnumArray()> GroupByCols;  // asked only for a group with unique lines
};
QStringList RowCheckMessages(const TRepHeader& Header, const TFieldMRList& Lines, int OldRow,
                             const TRowCheckLookups& Lookups);

// The operands of a check expression: split at every "+" and "-" (a
// leading sign gives an empty first item).
QStringList SplitExpression(const QString& Expression);

// The sheet of the grid in a workbook: report name, " (", the kind's code
// (empty: "По всем видам ФО"), " ", the type's name, ")", cut to 31 characters.
QString XlsSheetName(const QString& ReportName, const QString& FinCode, int OrgType);
