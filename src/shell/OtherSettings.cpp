/*
 * Defines the rows of the "Разное" window's settings and the helpers that carry a row's value
 * between the stored settings, the session and the window. StoredSetting reads a value with its
 * default. SessionSetting and KeepSetting read and set the session field that a row's place names,
 * by visiting its variant. WriteSetting stores what the window took. The two interval rows carry
 * apply functions, which the window calls after the typed number is already in the session; their
 * result decides whether the number is written.
 */
#include "shell/OtherSettings.h"

#include "core/RegManager.h"
#include "core/ThdTimer.h"
#include "shell/AppControl.h"
#include "shell/MainWindow.h"

namespace {

using K = TSettingKind;

// A changed interval of the version check applies at once. Under
// "-disableautoupdate" the window shows 0 for this run only; the stored
// interval changes only when the user typed another one.
bool applyPrgInterval(int before, int now) {
  // Only a changed number resets the running timer, and only when the main window and its timer
  // exist; CheckInterval turns the minutes into the timer's interval.
  if (now != before && frmMain && frmMain->UpdatePrgTimer())
    frmMain->UpdatePrgTimer()->SetInterval(TfrmMain::CheckInterval(now));
  // Returns false only when auto-update is disabled for this run and the shown value was left as
  // it was: 0 shown and kept writes nothing, while 45 typed over 0 is written.
  return !(frmMain && frmMain->FNoAutoUpd && now == before);
}

// The new-reports check (none in report preparation) starts when its
// interval leaves 0 and looks again at its new interval.
bool applyOtchInterval(int before, int now) {
  // Nothing is done in session mode 1, when the number is unchanged, or when there is no main
  // window; the value is still written.
  if (gSession->Mode != 1 && now != before && frmMain) {
    // A check that was off (before is 0) is started before its timer gets the new interval: 0 to
    // 15 starts it, then sets the interval from 15.
    if (before == 0) frmMain->StartCheckUpdateOtch();
    if (frmMain->UpdateOtchTimer()) frmMain->UpdateOtchTimer()->SetInterval(TfrmMain::CheckInterval(now));
  }
  return true;
}

}  // namespace

const QList<TOtherSetting>& OtherSettings() {
  // Built once on the first call and shared; the window keeps one control per row in this order,
  // so inserting or moving a row moves its control and its value index with it.
  static const QList<TOtherSetting> rows = {
      {.kind = K::Group, .caption = " Настройки сервера обмена и обновления", .control = "gbServer"},
      {.kind = K::Address,
       .key = "ServerHost",
       .caption = "Адрес сервера:",
       .def = DefaultServerHost,
       .session = &TSession::ServerHost,
       .adminOnly = true,
       .live = true,
       .parts = {{"edtUseHTTPS", "Использовать протокол HTTPS (рекомендуется)"}}},
      {.kind = K::Proxy,
       .caption = "Прокси:",
       .def = QStringLiteral("не задан"),
       .control = "edtProxyDetails",
       .parts = {{"btnProxyDetails", "Настроить"}}},
      {.kind = K::Text, .key = "ProxyUser", .caption = "Имя пользователя:", .session = &TSession::ProxyUser, .live = true},
      {.kind = K::Password, .key = "ProxyPsw", .caption = "Пароль:", .session = &TSession::ProxyPsw, .live = true},
      // The server client reads it anew for every request.
      {.kind = K::Timeouts,
       .key = "Timeouts",
       .caption = "Таймаут соединения/приема/передачи (в минутах через ;):",
       .session = TNotKept{}},
      {.kind = K::Minutes,
       .key = "UpdatePrgInterval",
       .caption = "Периодичность проверки обновлений программы (в минутах):",
       .def = QStringLiteral("30"),
       .session = &TSession::UpdatePrgInterval,
       .live = true,
       .apply = applyPrgInterval},
      {.kind = K::Minutes,
       .key = "UpdateOtchInterval",
       .caption = "Периодичность проверки обновлений отчетов (в минутах):",
       .def = QStringLiteral("30"),
       .session = &TSession::UpdateOtchInterval,
       .live = true,
       .apply = applyOtchInterval},

      {.kind = K::Group, .caption = "Дополнительные настройки", .control = "gbOther"},
      {.kind = K::Flag,
       .key = "NoLoginAsUchr",
       .caption = "Не использовать логин для входа как код учреждения",
       .def = QStringLiteral("0"),
       .session = &TSession::NoLoginAsUchr,
       .adminOnly = true},
      {.kind = K::Flag,
       .key = "SubdirsOnImport",
       .caption = "Создавать подкаталоги при экспорте на съемный носитель",
       .def = QStringLiteral("0"),
       .session = &TSession::SubdirsOnImport,
       .adminOnly = true},
      {.kind = K::Flag,
       .key = "IsThousandSeparator",
       .caption = "Использовать разделитель групп разрядов в суммах",
       .def = QStringLiteral("0"),
       .session = &TSession::IsThousandSeparator},
      {.kind = K::Flag,
       .key = "FullOrgName",
       .caption = "Полное наименование учреждения в заголовках отчетов",
       .def = QStringLiteral("0"),
       .session = &TSession::FullOrgName},
      {.kind = K::Flag,
       .key = "NoRemovableDrives",
       .caption = "Не показывать съемные накопители при импорте/экспорте",
       .def = QStringLiteral("0"),
       .session = &TSession::NoRemovableDrives},
      // The check-results window reads it when it opens.
      {.kind = K::Flag,
       .key = "NoErrorVisible",
       .caption = "Отключить отображение ошибок КС",
       .def = QStringLiteral("0"),
       .session = TNotKept{}},
      {.kind = K::Choice,
       .key = "PeriodBackUp",
       .caption = "Период хранения архивов:",
       .def = QStringLiteral("1"),
       .session = &TSession::PeriodBackUp,
       .parts = {{"rbBackUpYear", "1 год", "1"}, {"rbBackUpAllTime", "Неограниченный", "0"}}},
      {.kind = K::Colour,
       .key = "ColorAutosum",
       .caption = "Цвет ячеек автосуммирования:",
       .def = QStringLiteral("65535"),
       .session = &TSession::ColorAutosum,
       .note = "фон"},
      {.kind = K::Colour,
       .key = "ColorFAutosum",
       .def = QStringLiteral("0"),
       .session = &TSession::ColorFAutosum,
       .note = "текст"},
      {.kind = K::Colour,
       .key = "ColorControl",
       .caption = "Цвет ячеек контроля:",
       .def = QStringLiteral("128"),
       .session = &TSession::ColorControl,
       .note = "фон"},
      {.kind = K::Colour,
       .key = "ColorFControl",
       .def = QStringLiteral("16777215"),
       .session = &TSession::ColorFControl,
       .note = "текст"},
      {.kind = K::Flag,
       .key = "ExportFK_0503769_1214_otd",
       .caption = "Экспорт ФК: показать отдельно строки с ненулевыми графами 12-14\n"
                  "счетов x40140/60 в формах 0503769/169",
       .def = QStringLiteral("0"),
       .session = &TSession::ExportFK_0503769_1214_otd},
  };
  return rows;
}

// The object name under which the window creates and later finds the row's control: an explicit
// control first, then the first radio button for a choice, else a prefix and the key, e.g.
// "cbNoLoginAsUchr" for a flag, "edtProxyUser" for the proxy user.
QString TOtherSetting::Control() const {
  if (control) return QString::fromLatin1(control);
  if (kind == TSettingKind::Choice) return QString::fromLatin1(parts.at(0).control);
  return (kind == TSettingKind::Flag ? QStringLiteral("cb") : QStringLiteral("edt")) + Key();
}

QString StoredSetting(const TOtherSetting& row) {
  // Passwords come from the protected store, every other kind through ReadRegCU under RegKeyRoot.
  const QString raw =
      row.kind == K::Password ? TAppControl::ReadProtected(row.Key(), false) : ReadRegCU(RegKeyRoot, row.Key());
  if (raw.isEmpty()) return row.def;
  // Numbers are normalized to plain decimal text: " 45 " gives "45", while "abc" for
  // UpdatePrgInterval gives its default "30".
  if (row.kind == K::Minutes || row.kind == K::Colour) {
    bool ok = false;
    const int v = raw.trimmed().toInt(&ok);
    return ok ? QString::number(v) : row.def;
  }
  return raw;
}

namespace {
// Joins the lambdas given to std::visit into one callable, overloaded on each alternative of
// TSessionPlace.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};

// Reads a trimmed decimal number, else the row's default as a number: "x" with default "30" gives
// 30.
int numberOr(const QString& text, const QString& def) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : def.toInt();
}
}  // namespace

// The alternative held by row.session picks the conversion to text: a bool field that is true
// gives "1", a TColor field of 65535 gives "65535".
QString SessionSetting(const TOtherSetting& row) {
  const TSession& s = *gSession;
  return std::visit(overloaded{
                        [&](TKeptByName) { return s.Setting(row.Key()); },
                        [](TNotKept) { return QString(); },
                        [&](QString TSession::*p) { return s.*p; },
                        [&](bool TSession::*p) { return s.*p ? QStringLiteral("1") : QStringLiteral("0"); },
                        [&](int TSession::*p) { return QString::number(s.*p); },
                        [&](TColor TSession::*p) { return QString::number(s.*p); },
                    },
                    row.session);
}

// The inverse of SessionSetting: a flag is on only for exactly "1", numbers and colours that do
// not read take the row's default, and a row not kept changes nothing.
void KeepSetting(const TOtherSetting& row, const QString& value) {
  TSession& s = *gSession;
  std::visit(overloaded{
                 [&](TKeptByName) { s.Settings.insert(row.Key(), value); },
                 [](TNotKept) {},
                 [&](QString TSession::*p) { s.*p = value; },
                 [&](bool TSession::*p) { s.*p = value == QLatin1String("1"); },
                 [&](int TSession::*p) { s.*p = numberOr(value, row.def); },
                 [&](TColor TSession::*p) { s.*p = TColor(numberOr(value, row.def)); },
             },
             row.session);
}

// Password rows go to the protected store, others through WriteRegCU under RegKeyRoot; the result
// is that store's success.
bool WriteSetting(const TOtherSetting& row, const QString& value) {
  if (row.kind == K::Password) return TAppControl::WriteProtected(row.Key(), value);
  return WriteRegCU(RegKeyRoot, row.Key(), value);
}
