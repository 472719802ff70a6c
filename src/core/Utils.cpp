/*
 * Implements the TUtils helpers and the free routines declared with them: message boxes, month and
 * date arithmetic, character filtering, window counting and placement, progress display, and
 * reading of numbers, file sums, integers and short dates. Named calls go through one map from
 * operation name to a callable taking the TUtils instance and a Variant list. The map is built on
 * first use and seeded with wrappers that check argument counts and convert Variants through Args.
 * RegisterMethod adds entries for names in PublishedNames, and ExecMethod turns any exception
 * thrown inside, such as BadArgs, into an Empty result.
 */
#include "core/Utils.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>

#include "core/ExchangeTargets.h"
#include "core/OrgCodes.h"
#include "core/Progress.h"
#include "core/RegManager.h"
#include "core/DBManager.h"
#include "core/base/AppPath.h"
#include "core/base/ProcessUtils.h"
#include "core/NumberText.h"
#include "core/Session.h"
#include "platform/DialogService.h"
#include "platform/fb/Dataset.h"

TUtils* gUtils = nullptr;

namespace {

// Fills a dialog-service request and returns the id of the button the service reports; every box
// of this unit except the one in openOrTell goes through here.
int showBox(const QString& text, const QString& caption, const QList<int>& buttons, int def) {
  qyv::MessageRequest r;
  r.text = text;
  r.caption = caption;
  r.buttons = buttons;
  r.defaultButton = def;
  return qyv::dialogs().message(r);
}

// Characters a number may contain: digits, comma, minus and dot. The result can still hold several
// separators or signs, e.g. "a-1,2.3" keeps "-1,2.3".
bool inNumbers(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || u == ',' || u == '-' || u == '.';
}
bool inInts(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
// Hex letters are uppercase only: "ff" is dropped while "FF" is kept.
bool inHex(QChar c) { return inInts(c) || (c.unicode() >= 'A' && c.unicode() <= 'F'); }

// Copies, in order, the characters for which keep returns true; empty input gives empty text.
template <typename Keep>
QString keepOnly(const QString& s, Keep keep) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s)
    if (keep(c)) out.append(c);
  return out;
}

// Nominative month names indexed by month minus one; DateToLongText builds the genitive from them
// by changing the ending.
const QString kMonthNames[12] = {
    QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),     QStringLiteral("Апрель"),
    QStringLiteral("Май"),     QStringLiteral("Июнь"),    QStringLiteral("Июль"),     QStringLiteral("Август"),
    QStringLiteral("Сентябрь"), QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};

// Uses the separator of the current format settings, so the same text can read or fail as those
// settings change.
bool parseShortDate(const QString& text, QDate* out) {
  return ParseShortDate(text, qyv::formatSettings().dateSeparator, out);
}

// The date of day number 0, returned by TextToDate when the text is no date.
QDateTime zeroDate() { return Variant::dateTimeOfDayNumber(0); }

// ExecMethod's argument conversions; a missing or unsuitable argument fails
// the call.
struct BadArgs : std::runtime_error {
  BadArgs() : std::runtime_error("bad arguments") {}
};

// Holds a reference to the wrapper's argument list and lives only for that call. Accessors other
// than str use at() and rely on need() having checked the count; str uses value() and gives empty
// text for a missing index.
struct Args {
  const QList<Variant>& a;
  // The count must match exactly; an extra argument fails the call just like a missing one.
  void need(int n) const {
    if (a.size() != n) throw BadArgs();
  }
  QString str(int i) const { return a.value(i).toString(); }
  // Text is trimmed and must read whole as an integer (" 12 " gives 12, "12a" throws); any other
  // Variant goes through toInt unchecked.
  int integer(int i) const {
    const Variant& v = a.at(i);
    if (v.isText()) {
      bool ok = false;
      const int r = v.toString().trimmed().toInt(&ok);
      if (!ok) throw BadArgs();
      return r;
    }
    return v.toInt();
  }
  // Any nonzero 64-bit value is true, so 2 and -1 both count.
  bool flag(int i) const { return a.at(i).toInt64() != 0; }
  // The text must be exactly one character; empty or longer text fails the call.
  QChar chr(int i) const {
    const QString s = str(i);
    if (s.size() != 1) throw BadArgs();
    return s.at(0);
  }
  QDateTime date(int i) const {
    const Variant& v = a.at(i);
    const QDateTime d = v.toDateTime();
    if (!d.isValid()) throw BadArgs();
    return d;
  }
  // A single array argument is unpacked, so SumValues and NeispValues take either the values
  // themselves or one array of them: (1, 2, 3) and ([1, 2, 3]) act alike.
  QList<Variant> list() const {
    if (a.size() == 1 && a.at(0).isArray()) return a.at(0).toList();
    return a;
  }
};

Variant boolVariant(bool b) { return Variant(b ? 1 : 0); }

// Delimiter argument of the word operations: one character or a set.
template <typename One, typename Set>
Variant byDelimiter(const Variant& d, One one, Set set) {
  // An array contributes the first character of each element, skipping empty ones, and always goes
  // to the set overload; a plain one-character text goes to the single-character overload, longer
  // text to the set. E.g. "," picks one, ",;" picks the set, [","] picks a set of one.
  QString chars;
  if (d.isArray()) {
    for (const Variant& e : d.toList()) chars += e.toString().left(1);
  } else {
    chars = d.toString();
  }
  // No delimiter at all fails the call rather than splitting on nothing.
  if (chars.isEmpty()) throw BadArgs();
  if (chars.size() == 1 && !d.isArray()) return one(chars.at(0));
  return set(qyv::CharSet(chars));
}

using Table = std::map<QString, TUtils::Method>;

// Built once, on the first call from any user; RegisterMethod writes into this same object, so
// later entries extend or replace these built-in ones.
Table& table() {
  static Table t = [] {
    Table m;
    m[QStringLiteral("InformationDialog")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(1); TUtils::InformationDialog(a.str(0)); return Variant();
    };
    m[QStringLiteral("ErrorDialog")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(2); TUtils::ErrorDialog(a.str(0), a.str(1)); return Variant();
    };
    m[QStringLiteral("ConfirmationDialog")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(2); return boolVariant(TUtils::ConfirmationDialog(a.str(0), a.integer(1)));
    };
    m[QStringLiteral("YesNoCancelDialog")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(2); return Variant(TUtils::YesNoCancelDialog(a.str(0), a.integer(1)));
    };
    m[QStringLiteral("GetMonthName")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(1); return Variant(TUtils::GetMonthName(a.integer(0)));
    };
    m[QStringLiteral("GeneratePeriod")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(2); return Variant::fromDate(TUtils::GeneratePeriod(a.str(0), a.str(1)));
    };
    m[QStringLiteral("InverseDecimalSeparator")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(1); return Variant(TUtils::InverseDecimalSeparator(a.str(0)));
    };
    m[QStringLiteral("VisibleFormCount")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(0); return Variant(TUtils::VisibleFormCount());
    };
    m[QStringLiteral("IncDate")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(4);
      return Variant::fromDateTime(TUtils::IncDate(a.date(0), a.integer(1), a.integer(2), a.integer(3)));
    };
    m[QStringLiteral("ExtractWord")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(3);
      const QString s = a.str(0);
      const int n = a.integer(2);
      return byDelimiter(v.at(1), [&](QChar c) { return Variant(TUtils::ExtractWord(s, c, n)); },
                         [&](const qyv::CharSet& cs) { return Variant(TUtils::ExtractWord(s, cs, n)); });
    };
    m[QStringLiteral("WordCount")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(2);
      const QString s = a.str(0);
      return byDelimiter(v.at(1), [&](QChar c) { return Variant(TUtils::WordCount(s, c)); },
                         [&](const qyv::CharSet& cs) { return Variant(TUtils::WordCount(s, cs)); });
    };
    m[QStringLiteral("Progress")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(5);
      TUtils::Progress(a.integer(0), a.str(1), a.str(2), a.flag(3), a.flag(4));
      return Variant();
    };
    m[QStringLiteral("ProgressStopped")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(0); return boolVariant(TUtils::ProgressStopped());
    };
    m[QStringLiteral("RemoveAllButNumbers")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(1); return Variant(TUtils::RemoveAllButNumbers(a.str(0)));
    };
    m[QStringLiteral("ReplaceAllButNumbers")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(2); return Variant(TUtils::ReplaceAllButNumbers(a.str(0), a.chr(1)));
    };
    m[QStringLiteral("RemoveAllButInts")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(1); return Variant(TUtils::RemoveAllButInts(a.str(0)));
    };
    m[QStringLiteral("RemoveAllButHex")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(1); return Variant(TUtils::RemoveAllButHex(a.str(0)));
    };
    m[QStringLiteral("RemoveAllButSymbols")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(2); return Variant(TUtils::RemoveAllButSymbols(a.str(0), a.str(1)));
    };
    // The first argument names the operation and the rest are passed on, a single array being
    // unpacked. The inner ExecMethod catches its own failures, so a bad inner call yields Empty
    // instead of failing this one.
    m[QStringLiteral("ExecMethod")] = [](TUtils& u, const QList<Variant>& v) {
      Args a{v};
      if (v.isEmpty()) throw BadArgs();
      QList<Variant> rest = v.mid(1);
      if (rest.size() == 1 && rest.at(0).isArray()) rest = rest.at(0).toList();
      return u.ExecMethod(a.str(0), rest);
    };
    m[QStringLiteral("GetRemovableDrives")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(0);
      QList<Variant> list;
      for (const QString& t : TUtils::GetRemovableDrives()) list.append(Variant(t));
      return Variant(list);
    };
    m[QStringLiteral("GetOrganizationMask")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(1); return Variant(TUtils::GetOrganizationMask(a.str(0)));
    };
    m[QStringLiteral("GetOrganizationLevel")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(1); return Variant(TUtils::GetOrganizationLevel(a.str(0)));
    };
    m[QStringLiteral("MakeOrganizationHigherCode")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(1); return Variant(TUtils::MakeOrganizationHigherCode(a.str(0)));
    };
    m[QStringLiteral("OpenFileWithShell")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(1); return boolVariant(TUtils::OpenFileWithShell(a.str(0)));
    };
    m[QStringLiteral("ExecCmd")] = [](TUtils&, const QList<Variant>& v) {
      Args a{v}; a.need(3); return Variant(TUtils::ExecCmd(a.str(0), a.flag(1), a.integer(2)));
    };
    // No count check: any number of values, or one array of them, is accepted.
    m[QStringLiteral("SumValues")] = [](TUtils&, const QList<Variant>& v) {
      return TUtils::SumValues(Args{v}.list());
    };
    m[QStringLiteral("NeispValues")] = [](TUtils&, const QList<Variant>& v) {
      return TUtils::NeispValues(Args{v}.list());
    };
    return m;
  }();
  return t;
}

}  // namespace

// ---- message boxes ----

void TUtils::InformationDialog(const QString& Text) {
  // A single OK button, also the default; the pressed button is ignored.
  showBox(Text, QStringLiteral("Сообщение"), {qyv::dbOk}, qyv::dbOk);
}

// Without a data module every error is shown; Title becomes the box caption.
void TUtils::ErrorDialog(const QString& Text, const QString& Title) {
  // What the data module has just told is not told again.
  if (dmDB && dmDB->WasTold(Text)) return;
  showBox(Text, Title, {qyv::dbOk}, qyv::dbOk);
}

// Any button the service reports other than OK gives false, not only Cancel.
bool TUtils::ConfirmationDialog(const QString& Text, int DefButton) {
  return showBox(Text, QStringLiteral("Вопрос"), {qyv::dbOk, qyv::dbCancel},
                 DefButton == 1 ? qyv::dbOk : qyv::dbCancel) == qyv::dbOk;
}

// Only DefButton 1 makes Yes the default; 2, 0 or any other value selects No, never Cancel.
int TUtils::YesNoCancelDialog(const QString& Text, int DefButton) {
  return showBox(Text, QStringLiteral("Вопрос"), {qyv::dbYes, qyv::dbNo, qyv::dbCancel},
                 DefButton == 1 ? qyv::dbYes : qyv::dbNo);
}

// ---- dates ----

QString TUtils::GetMonthName(int MonthNumber) {
  // Out-of-range numbers give empty text, which DateToLongText relies on.
  if (MonthNumber < 1 || MonthNumber > 12) return QString();
  return kMonthNames[MonthNumber - 1];
}

// Parts are trimmed before reading; a month outside 1..12 or a year outside 1..9999 falls back to
// the default as if unreadable, so "13" gives January.
QDate TUtils::GeneratePeriod(const QString& Month, const QString& Year) {
  bool ok = false;
  int m = Month.trimmed().toInt(&ok);
  if (!ok || m < 1 || m > 12) m = 1;
  int y = Year.trimmed().toInt(&ok);
  if (!ok || y < 1 || y > 9999) y = 2012;
  return QDate(y, m, 1);
}

QDate TUtils::IncDate(const QDate& ADate, int Days, int Months, int Years) {
  // An invalid date comes back unchanged.
  if (!ADate.isValid()) return ADate;
  // Months split into whole years and a remainder that keeps the sign of Months, since C++
  // division truncates toward zero; the remainder is then folded into 1..12. E.g. January with
  // Months -1: -1/12 is 0 and 1 + -1 is 0, so the month becomes 12 of the previous year.
  int year = ADate.year() + Years + Months / 12;
  int month = ADate.month() + Months % 12;
  if (month <= 0) {
    month += 12;
    --year;
  } else if (month > 12) {
    month -= 12;
    ++year;
  }
  // The day is clamped to the target month's length before Days are added, so the 31st plus one
  // month lands on the last day of the next month, e.g. the 28th or 29th of February.
  const int day = qMin(ADate.day(), QDate(year, month, 1).daysInMonth());
  return QDate(year, month, day).addDays(Days);
}

QDateTime TUtils::IncDate(const QDateTime& ADate, int Days, int Months, int Years) {
  // Keeps the time of day and time spec; only the date part moves.
  return QDateTime(IncDate(ADate.date(), Days, Months, Years), ADate.time(), ADate.timeSpec());
}

// ---- characters ----

QString TUtils::InverseDecimalSeparator(const QString& InputString) {
  QString s = InputString;
  // Only the first separator is swapped, a dot taking precedence: "1.234,5" becomes "1,234,5",
  // "1,5" becomes "1.5", text with neither comes back as is.
  int i = s.indexOf(QLatin1Char('.'));
  if (i >= 0) {
    s[i] = QLatin1Char(',');
    return s;
  }
  i = s.indexOf(QLatin1Char(','));
  if (i >= 0) s[i] = QLatin1Char('.');
  return s;
}

QString TUtils::RemoveAllButNumbers(const QString& s) { return keepOnly(s, inNumbers); }

QString TUtils::ReplaceAllButNumbers(const QString& s, QChar Ch) {
  // Keeps the length: each character outside the number set becomes Ch, e.g. "12 кг" with '_'
  // gives "12___".
  QString out = s;
  for (QChar& c : out)
    if (!inNumbers(c)) c = Ch;
  return out;
}

QString TUtils::RemoveAllButInts(const QString& s) { return keepOnly(s, inInts); }
QString TUtils::RemoveAllButHex(const QString& s) { return keepOnly(s, inHex); }

QString TUtils::RemoveAllButSymbols(const QString& s, const QString& Included) {
  // Case-sensitive membership; an empty Included gives empty text.
  return keepOnly(s, [&](QChar c) { return Included.contains(c); });
}

// ---- windows ----

int TUtils::VisibleFormCount() {
  int n = 0;
  // Counts each visible top-level window or dialog once, plus each visible MDI subwindow of any
  // work area inside it; hidden windows are skipped together with their subwindows, and other
  // window types never count.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const Qt::WindowType t = w->windowType();
    if (!w->isVisible() || (t != Qt::Window && t != Qt::Dialog)) continue;
    ++n;
    for (QMdiArea* area : w->findChildren<QMdiArea*>())
      for (QMdiSubWindow* sub : area->subWindowList())
        if (sub->isVisible()) ++n;
  }
  return n;
}

namespace {
// Shared by Progress and ProgressShown; only Progress writes it.
bool gProgressShown = false;
}

void TUtils::Progress(int Pos, const QString& Text, const QString& Caption, bool CanStop, bool Modal) {
  // Set before either display path runs, so ProgressShown follows the request even when the
  // service handles it.
  gProgressShown = Pos != -1;
  qyv::ProgressRequest r{Pos, Text, Caption, CanStop, Modal};
  // The dialog service gets the first chance; the program's own progress window is updated only
  // when the service declines.
  if (qyv::dialogs().progress(r)) return;
  ProgressWindowUpdate(Pos, Text, Caption, CanStop, Modal);
}

bool TUtils::ProgressShown() { return gProgressShown; }

bool TUtils::ProgressStopped() {
  // An operation under way when the program ends stops as if cancelled.
  if (qyv::ending()) return true;
  // The service answers when it has a state to report; without one, the program's own progress
  // window decides.
  if (const std::optional<bool> s = qyv::dialogs().progressStopped()) return *s;
  return ProgressWindowStopped();
}

// ---- operations of the units of institution codes, exchange targets and processes ----

SystemRoots TUtils::DriveRoots;

QStringList TUtils::GetRemovableDrives() {
  // The last export folder from the registry and the application folder go along with the
  // session's no-removable-drives switch, which counts as off when there is no session.
  return ExchangeTargets(ReadRegCU(RegKeyRoot, QStringLiteral("LastExportFolder")), qyv::appDir(),
                         gSession && gSession->NoRemovableDrives, DriveRoots);
}
QString TUtils::GetOrganizationMask(const QString& Code) { return OrganizationMask(Code); }
int TUtils::GetOrganizationLevel(const QString& Code) { return OrganizationLevel(Code); }
QString TUtils::MakeOrganizationHigherCode(const QString& Code) { return OrganizationHigherCode(Code); }
bool TUtils::OpenFileWithShell(const QString& FileName) { return ::OpenFileWithShell(FileName); }
int TUtils::ExecCmd(const QString& CommandLine, bool lWait, int nShowCmd) {
  return ::ExecCmd(CommandLine, lWait, nShowCmd);
}

// ---- by name ----

const QStringList& TUtils::PublishedNames() {
  // RegisterMethod accepts only these names; the table's built-in entries are added without this
  // check, and a listed name with no entry yet makes ExecMethod return Empty.
  static const QStringList names = {
      QStringLiteral("InformationDialog"), QStringLiteral("ErrorDialog"), QStringLiteral("ConfirmationDialog"),
      QStringLiteral("YesNoCancelDialog"), QStringLiteral("GetMonthName"), QStringLiteral("GeneratePeriod"),
      QStringLiteral("GetRemovableDrives"), QStringLiteral("GetOrganizationMask"),
      QStringLiteral("GetOrganizationLevel"), QStringLiteral("MakeOrganizationHigherCode"),
      QStringLiteral("InverseDecimalSeparator"), QStringLiteral("OpenFileWithShell"),
      QStringLiteral("VisibleFormCount"), QStringLiteral("IncDate"), QStringLiteral("ExtractWord"),
      QStringLiteral("WordCount"), QStringLiteral("Progress"), QStringLiteral("ProgressStopped"),
      QStringLiteral("RemoveAllButNumbers"), QStringLiteral("ReplaceAllButNumbers"),
      QStringLiteral("RemoveAllButInts"), QStringLiteral("RemoveAllButHex"), QStringLiteral("RemoveAllButSymbols"),
      QStringLiteral("ExecCmd"), QStringLiteral("ExecMethod"), QStringLiteral("Total"), QStringLiteral("SumValues"),
      QStringLiteral("NeispValues"), QStringLiteral("Union773"), QStringLiteral("Union773All"),
      QStringLiteral("Union723"), QStringLiteral("Union723All"), QStringLiteral("Minus169_769"),
      QStringLiteral("Minus169_769All"), QStringLiteral("ActPas173_773"), QStringLiteral("ActPas173_773All"),
      QStringLiteral("ChgAccountAll"), QStringLiteral("ChgAccount"), QStringLiteral("ChgDealtypeAll"),
      QStringLiteral("ChgDealtype")};
  return names;
}

bool TUtils::RegisterMethod(const QString& Name, Method Fn) {
  // A null Fn is refused as well, so every stored entry is callable.
  if (!PublishedNames().contains(Name) || !Fn) return false;
  table()[Name] = std::move(Fn);
  return true;
}

// True for built-in entries as well as registered ones.
bool TUtils::IsMethodRegistered(const QString& Name) { return table().count(Name) > 0; }

Variant TUtils::ExecMethod(const QString& Name, const QList<Variant>& Args) {
  // The table's first build, the lookup and the call all run inside the try, so any exception,
  // BadArgs or otherwise, yields Empty, as does an unknown name.
  try {
    const auto it = table().find(Name);
    if (it == table().end()) return Variant();
    return it->second(*this, Args);
  } catch (...) {
    return Variant();
  }
}

Variant TUtils::SumValues(const QList<Variant>& Values) {
  // Starts from the integer 0 and folds with variantAdd, so an empty list gives 0.
  Variant r(0);
  for (const Variant& v : Values) r = qyv::variantAdd(r, v);
  return r;
}

Variant TUtils::NeispValues(const QList<Variant>& Values) {
  // An empty list makes x0 zero, and so the result 0.
  const Variant x0 = Values.isEmpty() ? Variant(0) : Values.first();
  Variant s(0);
  for (int i = 1; i < Values.size(); ++i) s = qyv::variantSub(s, Values.at(i));
  if (qyv::variantCompare(x0, Variant(0)) != 0 && qyv::variantCompare(x0, s) >= 0) return qyv::variantSub(x0, s);
  return Variant(0);
}

// ---- plain routines ----

bool ParseShortDate(const QString& Text, QChar Separator, QDate* Out) {
  // The text is trimmed and must split into exactly three parts of digits only, day and month one
  // or two digits, year up to four; "1.2.03" passes with separator '.', while a trailing time
  // makes the year part too long.
  const QStringList parts = Text.trimmed().split(Separator);
  if (parts.size() != 3) return false;
  int v[3];
  for (int i = 0; i < 3; ++i) {
    const QString& p = parts[i];
    if (p.isEmpty() || p.size() > (i == 2 ? 4 : 2)) return false;
    for (QChar c : p)
      if (!inInts(c)) return false;
    v[i] = p.toInt();
  }
  int year = v[2];
  // Only a one- or two-digit year is moved into the 100-year window starting 50 years before the
  // current one; three or four digits are taken literally. With a pivot of 1975, 5 first becomes
  // 1905, is below the pivot and so becomes 2005, while 80 becomes 1980.
  if (parts[2].size() <= 2) {
    const int now = QDate::currentDate().year();
    const int pivot = now - 50;
    year += (pivot / 100) * 100;
    if (year < pivot) year += 100;
  }
  // QDate rejects impossible days and months, so a 31st of February fails here and Out stays
  // untouched.
  const QDate d(year, v[1], v[0]);
  if (!d.isValid()) return false;
  *Out = d;
  return true;
}

QString GetNamePart(const QString& S) {
  // Splits at the first '=' only: "a=b=c" gives name "a" and value "b=c"; without '=' the whole
  // text is the name and the value is empty.
  const int i = S.indexOf(QLatin1Char('='));
  return i < 0 ? S : S.left(i);
}

QString GetValuePart(const QString& S) {
  const int i = S.indexOf(QLatin1Char('='));
  return i < 0 ? QString() : S.mid(i + 1);
}

// Strips trailing characters whose code is at most MaxCode: with ' ' it removes trailing spaces,
// tabs and line breaks.
QString TrimRightChars(const QString& S, QChar MaxCode) {
  int n = S.size();
  while (n > 0 && S.at(n - 1).unicode() <= MaxCode.unicode()) --n;
  return S.left(n);
}

// Len 0 or less gives empty text; a longer S keeps its first Len characters, so PadLeft("abcdef",
// '0', 4) is "abcd" while PadLeft("7", '0', 3) is "007".
QString PadLeft(const QString& S, QChar Ch, int Len) {
  if (Len <= 0) return QString();
  if (S.size() >= Len) return S.left(Len);
  return QString(Len - S.size(), Ch) + S;
}

// Same truncation rule as PadLeft, with the padding on the right.
QString PadRight(const QString& S, QChar Ch, int Len) {
  if (Len <= 0) return QString();
  if (S.size() >= Len) return S.left(Len);
  return S + QString(Len - S.size(), Ch);
}

// 0-based and case-sensitive, -1 when absent; with duplicates the first wins.
int FindStrInArray(const QStringList& Items, const QString& S) { return Items.indexOf(S); }

// 1-based search from the right, folding only ASCII A..Z to lower case; 0 when not found, when
// SubStr is empty or longer than S. A negative From or one past the last start begins at the last
// start; From 0 returns 0. E.g. "ab" in "xabab": last is 4 and matches there; From 3 finds 2.
int ReversePosText(const QString& SubStr, const QString& S, int From) {
  const int last = S.size() - SubStr.size() + 1;  // last possible 1-based start
  if (SubStr.isEmpty() || last < 1) return 0;
  int p = (From < 0 || From > last) ? last : From;
  auto fold = [](QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
  };
  for (; p >= 1; --p) {
    bool match = true;
    for (int k = 0; k < SubStr.size() && match; ++k) match = fold(S.at(p - 1 + k)) == fold(SubStr.at(k));
    if (match) return p;
  }
  return 0;
}

QString SetURLScheme(const QString& URL, bool Https) {
  const int i = URL.indexOf(QLatin1String("://"));
  const QString rest = i < 0 ? URL : URL.mid(i + 3);
  return (Https ? QStringLiteral("https://") : QStringLiteral("http://")) + rest;
}

bool TryTextToFloat(const QString& Text, double* Value) {
  const qyv::FormatSettings& fs = qyv::formatSettings();
  QString t = Text;
  // The thousands separator is dropped only when the session asks for it; then both '.' and ','
  // are mapped to the local decimal separator, so "1.5" and "1,5" read alike.
  if (gSession && gSession->IsThousandSeparator) t.remove(fs.thousandSeparator);
  if (fs.decimalSeparator == QLatin1Char('.')) t.replace(QLatin1Char(','), QLatin1Char('.'));
  else t.replace(QLatin1Char('.'), QLatin1Char(','));
  // More than one decimal separator after mapping fails, e.g. "1.234,5" when thousands separators
  // are kept; on any failure Value is set to 0.
  bool ok = t.count(fs.decimalSeparator) <= 1;
  const double v = ok ? qyv::parseDecimal(t, &ok) : 0.0;
  *Value = ok ? v : 0.0;
  return ok;
}

// Failure is not reported: unreadable text gives 0, just like "0".
double TextToFloat(const QString& Text) {
  double v = 0;
  TryTextToFloat(Text, &v);
  return v;
}

bool ReadFileSum(const QString& Text, double* Value) {
  // Group 1 is the whole part: plain digits, or a head of one to three digits followed by groups
  // of exactly three after a space, no-break space or narrow no-break space. Group 2 holds the
  // decimals after ',' or '.'; the anchors leave no room for a plus, an exponent or stray
  // characters.
  static const QRegularExpression kSum(QStringLiteral(
      "^-?([0-9]{1,3}(?:[ \\x{00A0}\\x{202F}][0-9]{3})+|[0-9]+)(?:[.,]([0-9]+))?$"));
  const QString t = Text.trimmed();
  const QRegularExpressionMatch m = kSum.match(t);
  if (!m.hasMatch()) return false;
  QString whole = m.captured(1);
  whole.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
  int leading = 0;
  while (leading + 1 < whole.size() && whole.at(leading) == QLatin1Char('0')) ++leading;
  if (whole.size() - leading > 15) return false;
  const QString decimals = m.captured(2);
  // Decimals past the second must be zeros: "1,500" passes as 1.50, "1,235" fails.
  for (qsizetype i = 2; i < decimals.size(); ++i)
    if (decimals.at(i) != QLatin1Char('0')) return false;
  bool ok = false;
  // The number is rebuilt with '.' and at most two decimals, e.g. "-1 234,500" becomes "-1234.50".
  const double v = qyv::parseDecimal((t.startsWith(QLatin1Char('-')) ? QStringLiteral("-") : QString()) + whole +
                                         (decimals.isEmpty() ? QString() : QLatin1Char('.') + decimals.left(2)),
                                     &ok);
  if (!ok) return false;
  *Value = v;
  return true;
}

QString NotASumText(const QString& Text) {
  return QStringLiteral("«%1» не является суммой (ожидается число вида -1 234,56)").arg(Text);
}

// Value is set only on Ok. With FromFloat the text goes through TryTextToFloat and nearbyint, so
// 2.5 becomes 2 under the default rounding mode; otherwise it must be a base-10 integer.
TIntReading ReadInt32(const QString& Text, bool FromFloat, int* Value) {
  const QString t = Text.trimmed();
  double v = 0;
  if (FromFloat) {
    if (!TryTextToFloat(t, &v)) return TIntReading::NotANumber;
    v = std::nearbyint(v);
  } else {
    bool ok = false;
    const qint64 n = t.toLongLong(&ok, 10);
    if (!ok) {
      // digits beyond 64 bits are still a number, only too large
      static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
      return digits.match(t).hasMatch() ? TIntReading::OutOfRange : TIntReading::NotANumber;
    }
    v = double(n);
    // Checked on the 64-bit value, so "3000000000" is out of range rather than wrapped.
    if (n < INT32_MIN || n > INT32_MAX) return TIntReading::OutOfRange;
  }
  // The float path is checked here after rounding: 2147483647.4 rounds into range, 2147483647.6
  // does not.
  if (v < INT32_MIN || v > INT32_MAX) return TIntReading::OutOfRange;
  *Value = int(v);
  return TIntReading::Ok;
}

// Gives "от -2147483648 до 2147483647", the range ReadInt32 accepts.
QString Int32RangeText() { return QStringLiteral("от %1 до %2").arg(INT32_MIN).arg(INT32_MAX); }

Variant FieldToVariant(const Variant& FieldValue, quint16 VarType) {
  switch (VarType) {
    case 3: return Variant(FieldValue.toInt());
    case 5: return Variant(FieldValue.toDouble());
    case 20: return Variant(static_cast<qint64>(FieldValue.toInt64()));
    case 256: return Variant(FieldValue.toString());
    case 7: {
      if (FieldValue.isDate()) return Variant::fromDate(FieldValue.toDate());
      QString t = FieldValue.toString();
      // A text shaped dd.mm.yy gets "20" inserted before the year, giving dd.mm.20yy, so the year
      // is read as four digits and the pivot window is not applied.
      if (t.size() == 8 && t.at(2) == QLatin1Char('.') && t.at(5) == QLatin1Char('.')) t.insert(6, QLatin1String("20"));
      QDate d;
      if (parseShortDate(t, &d)) return Variant::fromDate(d);
      // Unreadable text gives the date of day number 0, not Empty.
      return Variant::fromDateNumber(0);
    }
    default: return Variant();
  }
}

Variant FieldToVariant(const qyv::fb::Field& Field, quint16 VarType) {
  // An invalid field is passed on as an Empty Variant.
  return FieldToVariant(Field.valid() ? Field.value() : Variant(), VarType);
}

bool IsEmptyOrZero(const Variant& V, bool AlsoMinusOne) {
  if (V.isEmptyOrNull()) return true;
  // Text counts only when it has no characters, so "0" as text is not zero; an array never counts;
  // anything else is compared as a double.
  if (V.isText()) return V.toString().isEmpty();
  if (V.isArray()) return false;
  const double d = V.toDouble();
  return d == 0.0 || (AlsoMinusOne && d == -1.0);
}

QDateTime TextToDate(const QString& Text, bool* ok) {
  // ok starts true and turns false only when text containing the date separator fails both
  // readings; text without the separator gives the zero date with ok still true.
  if (ok) *ok = true;
  QDate d;
  if (parseShortDate(Text, &d)) return QDateTime(d, QTime(0, 0));
  if (Text.contains(qyv::formatSettings().dateSeparator)) {
    // A month-and-year text is read as the 1st of that month, then moved to its last day at
    // 23:59:59.999.
    if (parseShortDate(QStringLiteral("01") + qyv::formatSettings().dateSeparator + Text, &d))
      return QDateTime(QDate(d.year(), d.month(), d.daysInMonth()), QTime(23, 59, 59, 999));
    if (ok) *ok = false;
  }
  return zeroDate();
}

QString DateToLongText(const QDate& Date) {
  QString month = TUtils::GetMonthName(Date.month()).toLower();
  // March and August take an added "а"; every other name has its last letter swapped for "я", e.g.
  // "январь" to "января", "май" to "мая". An invalid date gives an empty month, which the isEmpty
  // check leaves alone.
  if (Date.month() == 3 || Date.month() == 8) month += QStringLiteral("а");
  else if (!month.isEmpty()) month[month.size() - 1] = QChar(0x044F);  // я
  return QStringLiteral("\"%1\" %2 %3 года").arg(Date.day(), 2, 10, QLatin1Char('0')).arg(month).arg(Date.year());
}

bool BrowseRead(qyv::fb::DataSource* Source) {
  // Each link is checked before use, so a null source or one without a dataset gives false.
  return Source && Source->dataSet() && Source->dataSet()->active();
}

namespace {

// Hands the file to the opener; when none shows it, the box (with a button
// that copies the file's full path) tells the user.
void openOrTell(const QString& path, bool asUrl, const QString& text, const QString& caption) {
  // The callback holds its own copies of the texts, so it does not depend on this call's frame
  // once kept in the options; its text argument is ignored.
  auto told = [path, text, caption](const QString&) {
    qyv::MessageRequest box;
    box.text = text;
    box.caption = caption;
    box.buttons = {qyv::dbCopy, qyv::dbOk};
    box.defaultButton = qyv::dbOk;
    if (qyv::dialogs().message(box) == qyv::dbCopy) QApplication::clipboard()->setText(path);
  };
  ShellOpenOptions options;
  options.fileUrl = asUrl;
  options.onFailed = told;
  // When the opener reports failure at once, the same box is shown here.
  if (!::OpenFileWithShell(path, nullptr, options)) told(QString());
}

}  // namespace

void OpenFileForUser(const QString& FileName, const QString& Failure, bool AsUrl) {
  // The path is made absolute so the copy button puts a full path on the clipboard.
  openOrTell(QFileInfo(FileName).absoluteFilePath(), AsUrl, Failure, QStringLiteral("Ошибка"));
}

void OpenWrittenFile(const QString& FileName) {
  const QString path = QFileInfo(FileName).absoluteFilePath();
  // The file is there: only the program to show it is missing.
  openOrTell(path, false,
             QStringLiteral("Файл записан:\r") + path +
                 QStringLiteral("\r\rПрограмма для его просмотра не найдена; откройте файл в программе для работы с "
                                "таблицами."),
             QStringLiteral("Сообщение"));
}

void FitChildToMainForm(QWidget* Form) {
  QWidget* main = qyv::mainForm();
  if (!Form || !main) return;
  QWidget* target = Form;
  // When Form sits in an MDI subwindow, the subwindow frame is what gets moved and sized.
  auto* sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
  if (sub) target = sub;
  // A child of the work area fills it: the margins of 5 and 71 stand for the
  // frame, toolbar and status bar around a work area that is not one.
  if (QMdiArea* area = sub ? sub->mdiArea() : nullptr) {
    target->setGeometry(QRect(QPoint(0, 0), area->viewport()->size()));
    return;
  }
  // A subwindow that has no work area also ends up here.
  target->setGeometry(0, 0, main->width() - 5, main->height() - 71);
}

int GetCheckedItemIndex(QMenu* Menu) {
  // Indexes count every action, separators included; the first checked one wins, and -1 means none
  // or no menu.
  if (!Menu) return -1;
  const QList<QAction*> items = Menu->actions();
  for (int i = 0; i < items.size(); ++i)
    if (items.at(i)->isChecked()) return i;
  return -1;
}
