#pragma once
// The settings of the window "Разное", one row each: what the window shows,
// how the value is stored and read back, its default and where the session
// keeps it. The window builds, fills and saves its server and other groups
// from the rows, and the settings loader reads the same rows; a new setting
// is a new row in OtherSettings.cpp.
#include <QList>
#include <QString>
#include <variant>

#include "core/Session.h"

enum class TSettingKind {
  Group,     // starts a group of the window: control is its name, caption its title; no value
  Text,      // an edit
  Password,  // an edit showing "*"; stored protected
  Address,   // the server's address: an edit and a box (part 0) that sets its scheme
  Proxy,     // the system's proxy, shown read-only with a button (part 0); no value
  Timeouts,  // an edit of the server client's time-outs, refused as that client says
  Minutes,   // a short edit of whole minutes
  Flag,      // a check box: "1" on, anything else off
  Choice,    // one radio button a part; a value none of them holds chooses the last
  Colour,    // a box of the standard colours; a row without caption goes on the line above
};

// A further control of a row: the box beside the address, the proxy button,
// a radio button and the value it stands for.
struct TSettingPart {
  const char* control;
  const char* caption;
  const char* value = "";
};

// A setting the session keeps in TSession::Settings under its name.
struct TKeptByName {};
// A setting whose reader reads the stored value each time it needs it.
struct TNotKept {};
using TSessionPlace = std::variant<TKeptByName, TNotKept, QString TSession::*, bool TSession::*, int TSession::*,
                                   TColor TSession::*>;

struct TOtherSetting {
  TSettingKind kind;
  const char* key = nullptr;  // the value's name under the settings key; none for what stores nothing
  const char* caption = "";   // the label before the control, or the text of a box
  QString def = {};           // the reader's default (also for a number that does not read)
  TSessionPlace session = {};
  // The object name; by default "cb" + key for a flag, the first part's for a
  // choice, "edt" + key otherwise.
  const char* control = nullptr;
  const char* note = nullptr;     // a label between the caption and the control (the colour boxes)
  bool adminOnly = false;         // changeable only by an administrator (mode 0)
  bool live = false;              // shows the session's value, which this run may have changed, not the stored one
  QList<TSettingPart> parts = {};
  // OK put the typed number into the session: does what the change needs
  // and says whether the value is written.
  bool (*apply)(int before, int now) = nullptr;

  QString Key() const { return QString::fromLatin1(key); }
  QString Control() const;
  QString Caption() const { return QString::fromUtf8(caption); }
};

// The rows, top to bottom as the window shows them.
const QList<TOtherSetting>& OtherSettings();

// The stored value with the reader's default: a missing or empty value, and
// for minutes and colours one that is no number, gives the default.
QString StoredSetting(const TOtherSetting& row);
// The session's value as text (flags "1" or "0", numbers in decimal); '' when not kept.
QString SessionSetting(const TOtherSetting& row);
// Puts a value, as StoredSetting gives it, where the session keeps it.
void KeepSetting(const TOtherSetting& row, const QString& value);
// Writes the value as the window took it; false (told) when it was not stored.
bool WriteSetting(const TOtherSetting& row, const QString& value);
