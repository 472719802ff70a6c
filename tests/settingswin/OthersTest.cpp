// The settings window "Разное", driven through its real modal path: what it
// shows, what OK writes, what the main window's command does with it.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include "SettingsWinFixture.h"
#include "platform/SettingsStore.h"
#include "shell/OtherSettings.h"
#include "shell/Others.h"

using namespace settingswin;

namespace {

// Looks a child up by object name and type; a missing one is recorded as a failure that names it,
// and the null pointer still goes back to the caller.
template <class T>
T* control(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(QString::fromLatin1(name));
  EXPECT_TRUE(c) << name;
  return c;
}
void setText(QWidget* w, const char* name, const QString& text) { control<QLineEdit>(w, name)->setText(text); }
QString text(QWidget* w, const char* name) { return control<QLineEdit>(w, name)->text(); }
void click(QWidget* w, const char* name) { control<QPushButton>(w, name)->click(); }

// Setting keys of the seven flags: each is shown by a check box named "cb" plus the key, and is
// stored under the key itself as "1" or "0".
const char* const kFlags[] = {"NoLoginAsUchr",     "SubdirsOnImport",  "IsThousandSeparator",      "FullOrgName",
                              "NoRemovableDrives", "NoErrorVisible",   "ExportFK_0503769_1214_otd"};
// Colour keys, each shown by a combo box named "edt" plus the key; this order is the order of
// Round::colors and of the defaults list, so index 2 is ColorControl.
const char* const kColors[] = {"ColorAutosum", "ColorFAutosum", "ColorControl", "ColorFControl"};

// Unlike control, a missing box is not reported here, so the caller gets null without the key in
// the message.
QCheckBox* flagBox(QWidget* w, const char* setting) {
  return w->findChild<QCheckBox*>(QStringLiteral("cb") + QString::fromLatin1(setting));
}
QComboBox* colorBox(QWidget* w, const char* setting) {
  return w->findChild<QComboBox*>(QStringLiteral("edt") + QString::fromLatin1(setting));
}

// What one round types into the window, and what it must store.
struct Round {
  const char* name;
  QString serverTyped;
  bool https;
  QString serverStored;
  QString proxyUser, proxyPsw, timeouts, prgInterval, otchInterval;
  // One value for all seven flags at once.
  bool flags;
  // True picks rbBackUpYear and expects PeriodBackUp "1"; false picks rbBackUpAllTime and expects
  // "0".
  bool oneYear;
  // Numbers in kColors order, selected by item data, not by index.
  int colors[4];
};

class Others : public MainWindowTest {
 public:
  // The proxy variables are cleared so that the window's proxy line reads the "not set" text
  // whatever the machine running the tests has set.
  void SetUp() override {
    MainWindowTest::SetUp();
    for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
      qunsetenv(v);
  }
  // The command "Разное" of the main window, answered by step.
  void runOthers(const std::function<void(QWidget*)>& step) {
    // The step runs when a modal window with this object name opens; the step must close it, or
    // the trigger below does not return.
    ModalSteps steps;
    steps.then(QStringLiteral("frmOthers"), step);
    // Needs a main window, so openMain must have run first.
    frm->findChild<QAction*>(QStringLiteral("miOthers"))->trigger();
    // Exactly one modal window, and it must be this one: a message box or a second window opened
    // by OK would show up here.
    EXPECT_EQ(steps.seen(), QStringList{QStringLiteral("frmOthers")});
  }
  // The whole text of the user's settings file, compared before and after to prove that nothing at
  // all was written.
  static QString settingsFile() { return qyvtest::readFile(qyv::SettingsStore::userFilePath()); }
};

}  // namespace

TEST_F(Others, EverySettingIsWrittenAndShownAgain) {
  openMain();
  // A fresh user: every reader's default.
  runOthers([&](QWidget* w) {
    EXPECT_EQ(text(w, "edtServerHost"), server.baseUrl());
    EXPECT_FALSE(control<QCheckBox>(w, "edtUseHTTPS")->isChecked());
    EXPECT_EQ(text(w, "edtProxyDetails"), QStringLiteral("не задан"));
    EXPECT_EQ(text(w, "edtTimeouts"), QString());
    EXPECT_EQ(text(w, "edtUpdatePrgInterval"), QStringLiteral("30"));
    EXPECT_EQ(text(w, "edtUpdateOtchInterval"), QStringLiteral("30"));
    for (const char* f : kFlags) EXPECT_FALSE(flagBox(w, f)->isChecked()) << f;
    EXPECT_TRUE(control<QRadioButton>(w, "rbBackUpYear")->isChecked());
    // Item data of each colour box, in kColors order.
    const int defaults[4] = {65535, 0, 128, 16777215};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(colorBox(w, kColors[i])->currentData().toInt(), defaults[i]) << kColors[i];
    EXPECT_EQ(colorBox(w, "ColorAutosum")->currentText(), QStringLiteral("Желтый"));
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("gbServer"))->isVisible());
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("gbOther"))->isVisible());
    // Cancel, so this first look writes nothing the rounds below could depend on.
    click(w, "btnOthersCancel");
  });

  const Round rounds[] = {
      {"all on", QStringLiteral("http://srv.example/QYV"), true, QStringLiteral("https://srv.example/QYV"),
       QStringLiteral("proxy-user"), QStringLiteral("p;x 1"), QStringLiteral("1;2;0.5"), QStringLiteral("45"),
       QStringLiteral("20"), true, false, {255, 16711680, 32768, 65535}},
      {"all off", QStringLiteral("https://srv.example/QYV"), false, QStringLiteral("http://srv.example/QYV"), QString(),
       QString(), QString(), QStringLiteral("15"), QStringLiteral("5"), false, true, {65535, 0, 128, 16777215}},
  };
  // Each round saves with OK, checks the settings and the session, then opens the window again and
  // checks that it shows what was saved.
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.name);
    runOthers([&](QWidget* w) {
      setText(w, "edtServerHost", r.serverTyped);
      control<QCheckBox>(w, "edtUseHTTPS")->setChecked(r.https);
      setText(w, "edtProxyUser", r.proxyUser);
      setText(w, "edtProxyPsw", r.proxyPsw);
      setText(w, "edtTimeouts", r.timeouts);
      setText(w, "edtUpdatePrgInterval", r.prgInterval);
      setText(w, "edtUpdateOtchInterval", r.otchInterval);
      for (const char* f : kFlags) flagBox(w, f)->setChecked(r.flags);
      control<QRadioButton>(w, r.oneYear ? "rbBackUpYear" : "rbBackUpAllTime")->setChecked(true);
      for (int i = 0; i < 4; ++i) {
        QComboBox* box = colorBox(w, kColors[i]);
        // findData gives -1 for a number not among the items, and index -1 leaves no item
        // selected.
        box->setCurrentIndex(box->findData(r.colors[i]));
      }
      click(w, "btnOthersOK");
    });
    EXPECT_EQ(cu(QStringLiteral("ServerHost")), r.serverStored);
    EXPECT_EQ(cu(QStringLiteral("ProxyUser")), r.proxyUser);
    // The password is stored in a protected form; UnprotectProxyPsw turns it back into the typed
    // text.
    const QString storedPsw = cu(QStringLiteral("ProxyPsw"));
    EXPECT_EQ(UnprotectProxyPsw(storedPsw), r.proxyPsw);
    // An empty password is skipped because every string contains the empty string.
    if (!r.proxyPsw.isEmpty()) EXPECT_FALSE(storedPsw.contains(r.proxyPsw)) << "never stored in the clear";
    EXPECT_EQ(cu(QStringLiteral("Timeouts")), r.timeouts);
    EXPECT_EQ(cu(QStringLiteral("UpdatePrgInterval")), r.prgInterval);
    EXPECT_EQ(cu(QStringLiteral("UpdateOtchInterval")), r.otchInterval);
    for (const char* f : kFlags)
      EXPECT_EQ(cu(QString::fromLatin1(f)), r.flags ? QStringLiteral("1") : QStringLiteral("0")) << f;
    EXPECT_EQ(cu(QStringLiteral("PeriodBackUp")), r.oneYear ? QStringLiteral("1") : QStringLiteral("0"));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cu(QString::fromLatin1(kColors[i])), QString::number(r.colors[i]));
    // The command reloaded the session from what was written.
    EXPECT_EQ(gSession->ServerHost, r.serverStored);
    EXPECT_EQ(gSession->ProxyPsw, r.proxyPsw);
    EXPECT_EQ(gSession->UpdateOtchInterval, r.otchInterval.toInt());
    EXPECT_EQ(gSession->ColorControl, TColor(r.colors[2]));

    // Cancel again, so the check of what is shown cannot itself write anything.
    runOthers([&](QWidget* w) {
      EXPECT_EQ(text(w, "edtServerHost"), r.serverStored);
      EXPECT_EQ(control<QCheckBox>(w, "edtUseHTTPS")->isChecked(), r.https);
      EXPECT_EQ(text(w, "edtProxyUser"), r.proxyUser);
      EXPECT_EQ(text(w, "edtProxyPsw"), r.proxyPsw);
      EXPECT_EQ(text(w, "edtTimeouts"), r.timeouts);
      EXPECT_EQ(text(w, "edtUpdatePrgInterval"), r.prgInterval);
      EXPECT_EQ(text(w, "edtUpdateOtchInterval"), r.otchInterval);
      for (const char* f : kFlags) EXPECT_EQ(flagBox(w, f)->isChecked(), r.flags) << f;
      EXPECT_EQ(control<QRadioButton>(w, "rbBackUpYear")->isChecked(), r.oneYear);
      EXPECT_EQ(control<QRadioButton>(w, "rbBackUpAllTime")->isChecked(), !r.oneYear);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(colorBox(w, kColors[i])->currentData().toInt(), r.colors[i]);
      click(w, "btnOthersCancel");
    });
  }
}

namespace {

// Two values of a row, neither its default: the first is stored before the
// window opens, the second typed into it.
QStringList samples(const TOtherSetting& row) {
  // Address values differ in scheme, so the HTTPS box must flip between them; the text values
  // carry a ';' and a space to prove they are stored verbatim.
  switch (row.kind) {
    case TSettingKind::Address:
      return {QStringLiteral("http://a.example/QYV"), QStringLiteral("https://b.example/QYV")};
    case TSettingKind::Text:
    case TSettingKind::Password:
      return {QStringLiteral("first;1"), QStringLiteral("second 2")};
    case TSettingKind::Timeouts:
      // The second timeouts value has outer spaces, a comma decimal and an empty part; it is
      // accepted and stored as typed, spaces included.
      return {QStringLiteral("1;2;3"), QStringLiteral(" 0,5;;10 ")};
    case TSettingKind::Minutes:
      return {QStringLiteral("45"), QStringLiteral("7")};
    case TSettingKind::Flag:
      return {QStringLiteral("1"), QStringLiteral("0")};
    // The last and the first radio value of the row, in that order.
    case TSettingKind::Choice:
      return {QString::fromLatin1(row.parts.last().value), QString::fromLatin1(row.parts.first().value)};
    case TSettingKind::Colour: {
      QStringList v;
      // The first two standard colours, in list order, whose number is not the row's default.
      for (const auto& c : TfrmOthers::StandardColors())
        if (QString::number(c.first) != row.def && v.size() < 2) v << QString::number(c.first);
      return v;
    }
    default:
      ADD_FAILURE() << "no sample values for the kind of " << row.key;
      // Two empty strings, so the callers' samples(row)[1] still has an element to read.
      return {QString(), QString()};
  }
}

// What the window shows for a row, in its stored form.
QString shown(QWidget* w, const TOtherSetting& row) {
  switch (row.kind) {
    case TSettingKind::Flag:
      return control<QCheckBox>(w, qPrintable(row.Control()))->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    case TSettingKind::Choice:
      for (const TSettingPart& part : row.parts)
        if (control<QRadioButton>(w, part.control)->isChecked()) return QString::fromLatin1(part.value);
      return QString();
    case TSettingKind::Colour:
      return QString::number(control<QComboBox>(w, qPrintable(row.Control()))->currentData().toInt());
    case TSettingKind::Address:
      // The edit shows the address with its scheme; the first part of an address row is the HTTPS
      // box, and it must agree with that scheme.
      EXPECT_EQ(control<QCheckBox>(w, row.parts[0].control)->isChecked(),
                text(w, qPrintable(row.Control())).startsWith(QLatin1String("https://")));
      [[fallthrough]];
    default:
      return text(w, qPrintable(row.Control()));
  }
}

// The inverse of shown: puts a stored-form value into the row's control as a user would.
void type(QWidget* w, const TOtherSetting& row, const QString& value) {
  switch (row.kind) {
    case TSettingKind::Flag:
      control<QCheckBox>(w, qPrintable(row.Control()))->setChecked(value == QLatin1String("1"));
      break;
    case TSettingKind::Choice:
      for (const TSettingPart& part : row.parts)
        if (value == QLatin1String(part.value)) control<QRadioButton>(w, part.control)->setChecked(true);
      break;
    case TSettingKind::Colour: {
      QComboBox* box = control<QComboBox>(w, qPrintable(row.Control()));
      box->setCurrentIndex(box->findData(value.toInt()));
      break;
    }
    case TSettingKind::Address:
      // Typed without its scheme: the box gives it.
      control<QCheckBox>(w, row.parts[0].control)->setChecked(value.startsWith(QLatin1String("https://")));
      setText(w, qPrintable(row.Control()), value.mid(value.indexOf(QLatin1String("//")) + 2));
      break;
    default:
      setText(w, qPrintable(row.Control()), value);
  }
}

// The stored value as an outside reader finds it; a password is never stored in the clear.
QString stored(const TOtherSetting& row, const QString& plain) {
  // Read straight from the store, under the same key the program uses, and not through the session
  // or the window.
  const QString raw = ReadRegCU(RegKeyRoot, row.Key());
  if (row.kind != TSettingKind::Password) return raw;
  // A password must not appear as plain text in what was stored; only after that check is it
  // decoded for the comparison.
  EXPECT_FALSE(raw.contains(plain)) << row.key;
  return UnprotectProxyPsw(raw);
}

// Rows whose session member is TNotKept have no session field, so every session check below skips
// them.
bool kept(const TOtherSetting& row) { return !std::holds_alternative<TNotKept>(row.session); }

}  // namespace

// Every row of the settings table: its default loaded and shown, a stored
// value loaded and shown, a typed value saved, loaded again and shown.
TEST_F(Others, EveryRowIsLoadedShownSavedAndReadBack) {
  QList<TOtherSetting> rows;
  // Rows with no key are left out, since every step here reads or writes by key.
  for (const TOtherSetting& row : OtherSettings())
    if (row.key) rows << row;
  setCU(QStringLiteral("ServerHost"), QString());  // the fixture's address
  // Loads the session from the store before any window exists, so the defaults are checked both in
  // the session and in the window.
  gAppControl->LoadOtherSettings();
  for (const TOtherSetting& row : rows) {
    if (kept(row)) {
      EXPECT_EQ(SessionSetting(row), row.def) << row.key;
    }
  }
  {
    // Opened on its own, without the main window; exec is answered by the step below.
    TfrmOthers others;
    ModalSteps steps;
    steps.then(QStringLiteral("frmOthers"), [&](QWidget* w) {
      for (const TOtherSetting& row : rows) EXPECT_EQ(shown(w, row), row.def) << row.key;
      click(w, "btnOthersCancel");
    });
    others.exec();
  }

  // Stores the first sample of every row; the password goes through WriteProtected, so it is
  // stored in the protected form that a load expects.
  for (const TOtherSetting& row : rows) {
    const QString first = samples(row).value(0);
    if (row.kind == TSettingKind::Password)
      ASSERT_TRUE(TAppControl::WriteProtected(row.Key(), first));
    else
      ASSERT_TRUE(WriteRegCU(RegKeyRoot, row.Key(), first));
  }
  gAppControl->LoadOtherSettings();
  for (const TOtherSetting& row : rows) {
    if (kept(row)) {
      EXPECT_EQ(SessionSetting(row), samples(row)[0]) << row.key;
    }
  }
  // The main window is needed only from here on, for the command that saves and reloads.
  openMain();
  runOthers([&](QWidget* w) {
    for (const TOtherSetting& row : rows) {
      // Each row is checked for its first sample before its second is typed, all in one opening of
      // the window.
      EXPECT_EQ(shown(w, row), samples(row)[0]) << row.key;
      type(w, row, samples(row)[1]);
    }
    click(w, "btnOthersOK");
  });
  for (const TOtherSetting& row : rows) {
    const QString second = samples(row)[1];
    // The second value as stored, which for the address carries the scheme taken from the box.
    EXPECT_EQ(stored(row, second), second) << row.key;
    // The command reloaded the session from what was written.
    if (kept(row)) {
      EXPECT_EQ(SessionSetting(row), second) << row.key;
    }
  }
  runOthers([&](QWidget* w) {
    for (const TOtherSetting& row : rows) EXPECT_EQ(shown(w, row), samples(row)[1]) << row.key;
    click(w, "btnOthersCancel");
  });
}

// A colour stored outside the standard ones is shown and kept as it is.
TEST_F(Others, UnlistedColourSurvivesOk) {
  setCU(QStringLiteral("ColorAutosum"), QStringLiteral("1193046"));
  // Not a number, so the box falls back to the ColorControl default, 128.
  setCU(QStringLiteral("ColorControl"), QStringLiteral("red"));  // no number: the default
  openMain();
  runOthers([](QWidget* w) {
    // 1193046 is not one of the standard colours, yet the box shows it as its current item.
    EXPECT_EQ(colorBox(w, "ColorAutosum")->currentData().toInt(), 1193046);
    EXPECT_EQ(colorBox(w, "ColorControl")->currentData().toInt(), 128);
    click(w, "btnOthersOK");
  });
  // OK writes the unlisted number back unchanged and replaces the unreadable text with the default
  // it showed.
  EXPECT_EQ(cu(QStringLiteral("ColorAutosum")), QStringLiteral("1193046"));
  EXPECT_EQ(cu(QStringLiteral("ColorControl")), QStringLiteral("128"));
}

TEST_F(Others, ReportUsersCannotChangeThePathTheServerOrTheLoginRules) {
  // Under modes 1 and 2 these must be disabled; under mode 0 every control is enabled.
  const QStringList adminOnly = {"edtDBPath",     "edtDBAdminPassword", "btnCreateDB",
                                 "edtServerHost", "cbNoLoginAsUchr",    "cbSubdirsOnImport"};
  // A server's database: its administrator password is shown too.
  gSession->DBPath = QStringLiteral("dbhost:/srv/qyv.fdb");
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    gSession->Mode = std::uint8_t(mode);
    TfrmOthers frm;
    ModalSteps steps;
    steps.then(QStringLiteral("frmOthers"), [&](QWidget* w) {
      // Only controls whose names start with edt, cb, rb or btn are checked; each of them must be
      // visible in every mode, even when disabled.
      for (QWidget* c : w->findChildren<QWidget*>()) {
        const QString name = c->objectName();
        if (!name.startsWith(QLatin1String("edt")) && !name.startsWith(QLatin1String("cb")) &&
            !name.startsWith(QLatin1String("rb")) && !name.startsWith(QLatin1String("btn")))
          continue;
        EXPECT_TRUE(c->isVisible()) << name.toStdString();
        EXPECT_EQ(c->isEnabled(), mode == 0 || !adminOnly.contains(name)) << name.toStdString();
      }
      click(w, "btnOthersCancel");
    });
    // Cancel was clicked, so exec must end with Rejected.
    EXPECT_EQ(frm.exec(), int(QDialog::Rejected));
  }
}

// OK restarts the checks: an interval from 0 starts the new-reports check
// (not in report preparation), 0 stops it, a text that is no number keeps
// the old interval; "-disableautoupdate" shows 0 for this run only.
TEST_F(Others, IntervalsStartAndStopTheChecks) {
  struct Row {
    const char* name;
    int mode;
    bool noAutoUpd;
    const char* otchBefore;
    // With nullptr the field is left as the window filled it, so OK saves the shown text again.
    const char* otchTyped;  // nullptr: left as shown
    const char* prgTyped;
    const char* otchStored;
    const char* prgStored;
    bool otchCheck;
    // Multiplied by 60000 to the timer's milliseconds: 15 minutes gives 900000.
    unsigned prgTimer;  // minutes
  } rows[] = {
      {"from 0, administrator", 0, false, "0", "5", nullptr, "5", "15", true, 15},
      {"from 0, reception", 2, false, "0", "5", nullptr, "5", "15", true, 15},
      {"from 0, preparation", 1, false, "0", "5", nullptr, "5", "15", false, 15},
      {"to 0", 0, false, "30", "0", nullptr, "0", "15", false, 15},
      {"new version interval", 2, false, "30", nullptr, "20", "30", "20", true, 20},
      {"automatic update off", 0, true, "30", nullptr, nullptr, "30", "15", true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row starts from a fresh fixture: new session, settings and fake server.
    TearDown();
    SetUp();
    setCU(QStringLiteral("ServerHost"), server.baseUrl());
    // Stored and loaded before the main window is built, because the checks start from the loaded
    // intervals.
    setCU(QStringLiteral("UpdateOtchInterval"), QString::fromLatin1(r.otchBefore));
    setCU(QStringLiteral("UpdatePrgInterval"), QStringLiteral("15"));
    gAppControl->LoadOtherSettings();
    // The mode must be set before ApplyUserMode; mode 1 is the one where OK must not start the
    // new-reports check.
    gSession->Mode = std::uint8_t(r.mode);
    frm = std::make_unique<TfrmMain>();
    qyv::setMainForm(frm.get());
    frm->Initialized = true;
    // Set before StartCheckUpdatePrg, which reads it; with it set the window shows 0 although 15
    // stays stored, and the program timer runs with 0 minutes.
    frm->FNoAutoUpd = r.noAutoUpd;
    frm->show();
    frm->ApplyUserMode();
    // The same order as openMain, but without waiting for the window to be exposed.
    frm->StartCheckUpdatePrg();
    runOthers([&](QWidget* w) {
      EXPECT_EQ(text(w, "edtUpdatePrgInterval"), r.noAutoUpd ? QStringLiteral("0") : QStringLiteral("15"));
      if (r.otchTyped) setText(w, "edtUpdateOtchInterval", QString::fromLatin1(r.otchTyped));
      if (r.prgTyped) setText(w, "edtUpdatePrgInterval", QString::fromLatin1(r.prgTyped));
      click(w, "btnOthersOK");
    });
    EXPECT_EQ(cu(QStringLiteral("UpdateOtchInterval")), QString::fromLatin1(r.otchStored));
    EXPECT_EQ(cu(QStringLiteral("UpdatePrgInterval")), QString::fromLatin1(r.prgStored));
    EXPECT_EQ(bool(frm->UpdateOtchTimer()), r.otchCheck);
    // A restarted new-reports check takes its first look after 500 ms, whatever interval was
    // chosen.
    if (frm->UpdateOtchTimer()) EXPECT_EQ(frm->UpdateOtchTimer()->Interval(), 500u) << "restarted: first look at once";
    // Fatal, since the next line dereferences the timer.
    ASSERT_TRUE(frm->UpdatePrgTimer());
    EXPECT_EQ(frm->UpdatePrgTimer()->Interval(), r.prgTimer * 60000u);
  }
}

TEST_F(Others, CancelAndTheProxyButtonWriteNothing) {
  struct Row {
    const char* name;
    // Set as all_proxy only; the fixture's SetUp clears the other proxy variables.
    const char* proxy;  // all_proxy, nullptr unset
    const char* button;
    // The empty string means no message is expected, as the test at 434 reads it with *r.message.
    const char* message;  // "" none
  } rows[] = {
      {"cancel", nullptr, "btnOthersCancel", ""},
      {"proxy button, no proxy", nullptr, "btnProxyDetails",
       "Прокси-сервер задается переменными окружения http_proxy, https_proxy или all_proxy.\rСейчас: не задан"},
      {"proxy button, proxy", "http://127.0.0.1:3128", "btnProxyDetails",
       "Прокси-сервер задается переменными окружения http_proxy, https_proxy или all_proxy.\r"
       "Сейчас: http://127.0.0.1:3128"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    // Messages left over from SetUp are dropped, so only those of this row are counted.
    dialogs.messages.clear();
    if (r.proxy) qputenv("all_proxy", r.proxy);
    // Stored before the snapshot, so unchecking the box in the window would change the file if
    // anything were saved.
    setCU(QStringLiteral("FullOrgName"), QStringLiteral("1"));
    const QString before = settingsFile();
    // The window changes this path, which would otherwise lead to the restart question and a
    // machine-level "Base" value.
    gSession->DBPath = QStringLiteral("/old/q.fdb");
    TfrmOthers others;
    ModalSteps steps;
    steps.then(QStringLiteral("frmOthers"), [&](QWidget* w) {
      EXPECT_EQ(text(w, "edtProxyDetails"), r.proxy ? QString::fromLatin1(r.proxy) : QStringLiteral("не задан"));
      setText(w, "edtDBPath", QStringLiteral("/new/q.fdb"));
      setText(w, "edtServerHost", QStringLiteral("http://other/QYV"));
      setText(w, "edtUpdateOtchInterval", QStringLiteral("7"));
      flagBox(w, "FullOrgName")->setChecked(false);
      click(w, r.button);
    });
    // Each row must end with the window rejected: Cancel directly, the proxy button after its
    // message.
    EXPECT_EQ(others.exec(), int(QDialog::Rejected));
    EXPECT_EQ(settingsFile(), before);
    EXPECT_FALSE(qyv::SettingsStore::contains(qyv::SettingsHive::Machine, RegKeyRoot, QStringLiteral("Base")));
    // Still the fixture's 30, since the 7 typed into the window never reaches the session.
    EXPECT_EQ(gSession->UpdateOtchInterval, 30);
    QStringList shown;
    for (const auto& m : dialogs.messages) shown << m.text;
    EXPECT_EQ(shown, *r.message ? QStringList{QString::fromUtf8(r.message)} : QStringList());
    // Cleared so that the variable does not reach later rows or tests.
    qunsetenv("all_proxy");
  }
}

// A number of minutes that cannot be read is refused, naming its field, before
// anything is written; the window stays with the cursor in that field.
TEST_F(Others, AnUnreadableIntervalIsRefusedBeforeAnythingIsWritten) {
  const QString prg = QStringLiteral("Периодичность проверки обновлений программы (в минутах)");
  const QString otch = QStringLiteral("Периодичность проверки обновлений отчетов (в минутах)");
  struct Row {
    const char* name;
    const char* field;
    const char* typed;
    QString label;
  } rows[] = {
      {"letters", "edtUpdatePrgInterval", "a5", prg},
      {"negative", "edtUpdateOtchInterval", "-3", otch},
      {"empty", "edtUpdateOtchInterval", "", otch},
      {"a fraction", "edtUpdatePrgInterval", "1,5", prg},
      {"more than a timer holds", "edtUpdatePrgInterval", "71583", prg},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    dialogs.messages.clear();
    const QString before = settingsFile();
    TfrmOthers others;
    bool stayed = false, focused = false;
    ModalSteps steps;
    steps.then(QStringLiteral("frmOthers"), [&](QWidget* w) {
      // Other changes are made too, to show that the refusal writes none of them, not just the
      // faulty field.
      setText(w, "edtServerHost", QStringLiteral("http://changed/QYV"));
      flagBox(w, "FullOrgName")->setChecked(true);
      setText(w, r.field, QString::fromLatin1(r.typed));
      click(w, "btnOthersOK");
      // Read right after the refused OK, while the window is still open, before Cancel closes it.
      stayed = w->isVisible();
      focused = w->focusWidget() == control<QLineEdit>(w, r.field);
      click(w, "btnOthersCancel");
    });
    EXPECT_EQ(others.exec(), int(QDialog::Rejected));
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(focused);
    ASSERT_EQ(dialogs.messages.size(), 1);
    // The message quotes the field's label, not its object name.
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Неверно указано значение поля \"") + r.label + "\"!");
    EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(settingsFile(), before);
  }
}

// Enter moves to the next control in both forms of the window and never
// acts as OK; the window is centred on the screen each time it opens.
TEST_F(Others, EnterMovesOnAndTheWindowOpensCentred) {
  // Every row changes this path by appending "1", so an Enter taken as OK would ask about a
  // restart.
  gSession->DBPath = QStringLiteral("/old/q.fdb");
  struct Row {
    const char* name;
    bool onlyDB;
    const char* field;
  } rows[] = {{"database path, from the cannot-connect window", true, "edtDBPath"},
              {"database path", false, "edtDBPath"},
              {"an interval", false, "edtUpdateOtchInterval"},
              {"the database path again", true, "edtDBPath"}};
  // The centre of the available area, which excludes any taskbar, is what the window is centred
  // on.
  const QPoint screen = QGuiApplication::primaryScreen()->availableGeometry().center();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    dialogs.messages.clear();
    TfrmOthers others;
    // Must be set before exec, as the window builds its form when it opens.
    others.FOnlyDBSettings = r.onlyDB;
    bool stayed = false, movedOn = false;
    QPoint centre;
    ModalSteps steps;
    steps.then(QStringLiteral("frmOthers"), [&](QWidget* w) {
      centre = w->frameGeometry().center();
      auto* edit = control<QLineEdit>(w, r.field);
      edit->setText(edit->text() + QStringLiteral("1"));
      edit->setFocus();
      QTest::keyClick(edit, Qt::Key_Return);
      stayed = w->isVisible();
      // Focus must have gone to some other control, not just left the edit.
      movedOn = w->focusWidget() && w->focusWidget() != edit;
      click(w, "btnOthersCancel");
    });
    others.exec();
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(movedOn);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << "no restart question";
    // A Manhattan distance of up to 2 px allows for rounding of odd sizes.
    EXPECT_LE((centre - screen).manhattanLength(), 2) << centre.x() << "," << centre.y();
  }
}

// Declining the restart keeps what else was changed and puts the old path back.
TEST_F(Others, DecliningTheRestartKeepsTheOtherSettings) {
  gSession->DBPath = QStringLiteral("/old/q.fdb");
  // The answer given to the restart question when it comes.
  dialogs.answer(qyv::dbCancel);
  TfrmOthers others;
  ModalSteps steps;
  steps.then(QStringLiteral("frmOthers"), [&](QWidget* w) {
    setText(w, "edtDBPath", QStringLiteral("/new/q.fdb"));
    flagBox(w, "NoRemovableDrives")->setChecked(true);
    click(w, "btnOthersOK");
  });
  // Declining the restart still ends the window with Accepted.
  EXPECT_EQ(others.exec(), int(QDialog::Accepted));
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_EQ(dialogs.messages[0].text,
            QStringLiteral("Для сохранения изменений необходимо перезагрузить программу. Завершить работу?"));
  // The edit is read after exec, from the closed window that still exists: the old path is back.
  EXPECT_EQ(text(&others, "edtDBPath"), QStringLiteral("/old/q.fdb"));
  EXPECT_EQ(cu(QStringLiteral("NoRemovableDrives")), QStringLiteral("1"));
  // The new path is not stored at the machine level either.
  EXPECT_FALSE(qyv::SettingsStore::contains(qyv::SettingsHive::Machine, RegKeyRoot, QStringLiteral("Base")));
}

// A settings file that cannot be written is told once; the window closes.
TEST_F(Others, UnwritableSettingsAreToldOnce) {
  TfrmOthers others;
  ModalSteps steps;
  steps.then(QStringLiteral("frmOthers"), [&](QWidget* w) {
    // The user's settings folder is a file now: nothing can be written there.
    const QString folder = QFileInfo(qyv::SettingsStore::userFilePath()).absolutePath();
    QDir(folder).removeRecursively();
    qyvtest::writeFile(folder, "not a folder");
    flagBox(w, "FullOrgName")->setChecked(true);
    click(w, "btnOthersOK");
  });
  // The failed write still ends the window with Accepted.
  EXPECT_EQ(others.exec(), int(QDialog::Accepted));
  ASSERT_EQ(dialogs.messages.size(), 1);
  // the file that could not be written, by its path
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Недостаточно прав доступа для записи файла настроек ") +
                                          qyv::SettingsStore::userFilePath() + QLatin1Char('!'));
  EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Ошибка"));
}

TEST_F(Others, TimeoutsThatAreNoMinutesAreRefusedByName) {
  openMain();
  // A valid value already stored, which the refused text must not replace.
  ASSERT_TRUE(WriteRegCU(RegKeyRoot, QStringLiteral("Timeouts"), QStringLiteral("1;2;3")));
  // Cleared after openMain, so only messages from the window are counted.
  dialogs.messages.clear();
  runOthers([&](QWidget* w) {
    // 40000 is out of range; the message quotes just that part, not the whole text.
    setText(w, "edtTimeouts", QStringLiteral("1;40000;0,5"));
    click(w, "btnOthersOK");
    EXPECT_TRUE(w->isVisible()) << "the window stays for a correction";
    // After the refusal the window stays open for a correction, and the second OK with valid text
    // closes it without a second message.
    setText(w, "edtTimeouts", QStringLiteral(" 0,5;;10 "));
    click(w, "btnOthersOK");
  });
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Ошибка"));
  EXPECT_EQ(dialogs.messages[0].text,
            QStringLiteral("Таймаут приема задан неверно: \"40000\".\rУкажите число минут от 0,1 до 600 или оставьте "
                           "значение пустым."));
  // Stored exactly as typed, the outer spaces and the empty part included.
  EXPECT_EQ(cu(QStringLiteral("Timeouts")), QStringLiteral(" 0,5;;10 "));
}
