#pragma once
// The program's toolbox: TUtils (no state; one instance, gUtils) and the
// plain routines of the same unit. Its operations can be invoked by name
// (ExecMethod) through a table that other units add their operations to.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "core/ExchangeTargets.h"
#include "core/base/FileVersion.h"
#include "core/base/Words.h"
#include "platform/Variant.h"

class QMenu;
class QWidget;
namespace qyv::fb {
class Field;
class DataSource;
}

using qyv::Variant;

class TUtils {
 public:
  // Message boxes (through the dialog service; see platform/DialogService.h).
  static void InformationDialog(const QString& Text);
  static void ErrorDialog(const QString& Text, const QString& Title);
  // DefButton 1 makes OK the default, anything else Cancel. True on OK.
  static bool ConfirmationDialog(const QString& Text, int DefButton = 2);
  // 6 Yes, 7 No, 2 Cancel. DefButton 1 makes Yes the default, else No.
  static int YesNoCancelDialog(const QString& Text, int DefButton = 2);

  static QString GetMonthName(int MonthNumber);
  // First day of the month; unreadable month 1, unreadable year 2012.
  static QDate GeneratePeriod(const QString& Month, const QString& Year);

  // Institution codes and exchange targets (OrgCodes, ExchangeTargets).
  static QStringList GetRemovableDrives();
  // Where the removable drives are read from (the drive list and the
  // windows' watchers); tests point it at a fixture tree.
  static SystemRoots DriveRoots;
  static QString GetOrganizationMask(const QString& Code);
  static int GetOrganizationLevel(const QString& Code);
  static QString MakeOrganizationHigherCode(const QString& Code);

  static QString InverseDecimalSeparator(const QString& InputString);
  // Processes and files (ProcessUtils).
  static bool OpenFileWithShell(const QString& FileName);
  static int VisibleFormCount();
  static QDateTime IncDate(const QDateTime& ADate, int Days, int Months, int Years);
  static QDate IncDate(const QDate& ADate, int Days, int Months, int Years);

  static QString ExtractWord(const QString& AString, QChar ADelimiter, int ANumber) {
    return ::ExtractWord(AString, ADelimiter, ANumber);
  }
  static QString ExtractWord(const QString& AString, const qyv::CharSet& ADelimiter, int ANumber) {
    return ::ExtractWord(AString, ADelimiter, ANumber);
  }
  static int WordCount(const QString& AString, QChar ADelimiter) { return ::WordCount(AString, ADelimiter); }
  static int WordCount(const QString& AString, const qyv::CharSet& ADelimiter) {
    return ::WordCount(AString, ADelimiter);
  }

  // Pos 0..100 shows or updates the progress window, -1 closes it.
  static void Progress(int Pos, const QString& Text, const QString& Caption, bool CanStop, bool Modal);
  static bool ProgressStopped();
  // True from a Progress call that shows the window until the one that closes it.
  static bool ProgressShown();

  static QString RemoveAllButNumbers(const QString& s);
  static QString ReplaceAllButNumbers(const QString& s, QChar Ch);
  static QString RemoveAllButInts(const QString& s);
  static QString RemoveAllButHex(const QString& s);
  static QString RemoveAllButSymbols(const QString& s, const QString& Included);

  // ProcessUtils: 0 when started, else the error code.
  static int ExecCmd(const QString& CommandLine, bool lWait, int nShowCmd);

  // Result of the named operation; Empty when it has none or anything fails.
  Variant ExecMethod(const QString& Name, const QList<Variant>& Args);

  static Variant SumValues(const QList<Variant>& Values);
  static Variant NeispValues(const QList<Variant>& Values);

  // Stored-data conversions, defined with them: True reports a failure.
  static bool Union773(qint64 OrganizationId, const QDate& Period);
  static void Union773All();
  static bool Union723(qint64 OrganizationId, const QDate& Period);
  static void Union723All();
  static bool Minus169_769(qint64 OrganizationId, const QDate& Period);
  static void Minus169_769All();
  static bool ActPas173_773(qint64 OrganizationId, const QDate& Period);
  static void ActPas173_773All();
  static void ChgAccountAll();
  static bool ChgAccount(const QDate& Period);
  static void ChgDealtypeAll();
  static bool ChgDealtype(const QDate& Period);
  // Total (the total line of the open multi-row report) is defined with
  // the multi-row model and registered for ExecMethod there.

  // The operations callable by name, in the order the class declares them.
  static const QStringList& PublishedNames();
  using Method = std::function<Variant(TUtils&, const QList<Variant>& Args)>;
  // Adds (or replaces) the operation of a published name; false for a name
  // that is not published. Units that define the operations above register
  // them here once, before ExecMethod is used.
  static bool RegisterMethod(const QString& Name, Method Fn);
  static bool IsMethodRegistered(const QString& Name);
};

extern TUtils* gUtils;

// Plain routines of the unit.
QString GetNamePart(const QString& S);
QString GetValuePart(const QString& S);
QString TrimRightChars(const QString& S, QChar MaxCode);
QString PadLeft(const QString& S, QChar Ch, int Len);
QString PadRight(const QString& S, QChar Ch, int Len);
int FindStrInArray(const QStringList& Items, const QString& S);
int ReversePosText(const QString& SubStr, const QString& S, int From);
QString SetURLScheme(const QString& URL, bool Https);
// Separators of either kind; 0 when the text is no number.
double TextToFloat(const QString& Text);
// A sum as a file brings it: blanks around it, an optional minus, digits
// (in groups of three parted by blanks, or not) and a decimal separator
// ("," or ".") with decimals; at most 15 digits before the separator and
// none but zeros after the second decimal, so that it is stored to the
// kopeck. Anything else (an exponent, a plus, a sign or a separator alone,
// more digits) is no sum: false.
bool ReadFileSum(const QString& Text, double* Value);
// The words of a refused file sum: "«1e5» не является суммой (...)".
QString NotASumText(const QString& Text);
// A field's value (given as the Variant the dataset holds) as type code 3
// integer, 5 double, 7 date, 20 Int64 or 256 string; Empty for other codes.
Variant FieldToVariant(const Variant& FieldValue, quint16 VarType);
// The same for a field of a browse dataset (its current value).
Variant FieldToVariant(const qyv::fb::Field& Field, quint16 VarType);
bool IsEmptyOrZero(const Variant& V, bool AlsoMinusOne);
// Day, month and year separated by Separator, as the short date form reads
// them; a year of one or two digits falls in the 100 years around the
// current one. False when the text is no such date.
bool ParseShortDate(const QString& Text, QChar Separator, QDate* Out);
// Short date form; "month.year" gives the last moment of that month;
// otherwise the zero date (30.12.1899). *ok false when a "month.year"
// retry does not read either.
QDateTime TextToDate(const QString& Text, bool* ok = nullptr);
// "05" января 2015 года
QString DateToLongText(const QDate& Date);
// Places a child of the main window at 0,0: a child of the work area fills
// the work area; any other takes the main window's size less 5 and 71.
void FitChildToMainForm(QWidget* Form);
int GetCheckedItemIndex(QMenu* Menu);
// True when the rows of a browse were read (the data module has told why
// when they were not).
bool BrowseRead(qyv::fb::DataSource* Source);

// Hands a file the program ships for the user to the desktop's opener (as a
// file URL when AsUrl). When no opener starts, or it finds nothing to show
// the file with, the box Failure (caption "Ошибка") comes, with a button
// that copies the file's full path.
void OpenFileForUser(const QString& FileName, const QString& Failure, bool AsUrl = false);
// The same for a file the program has just written: without an opener the
// information box says that it is written, with its full path and the
// button that copies it.
void OpenWrittenFile(const QString& FileName);
