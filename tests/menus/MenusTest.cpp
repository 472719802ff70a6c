// The main window's menus, toolbar and status bar by user mode, the
// sub-modes and the commands, driven through the real main window: the
// real start-up and login window, commands triggered as a click does.
#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "ShellFixture.h"
#include "TextFit.h"
#include "core/ThdTimer.h"
#include "platform/Balloon.h"
#include "shell/AppResources.h"
#include "shell/MainWindow.h"

namespace {

// Indexed by user mode: the window title is "ЖЫВ - Пользователь: ", the name, then this suffix, so
// admin in mode 0 reads "... admin [Администратор]". Only modes 0 to 2 have an entry, and the
// tests read it only for those; a user of any other mode, such as odd with mode 5, gets the bare
// name with no suffix.
const char* const kSuffix[3] = {" [Администратор]", " [Подготовка отчетов]", " [Прием отчетов]"};

// Items and buttons hidden in each mode; every other one is visible.
const QStringList kHidden[3] = {
    {"tlbtnUpdatePrg"},
    {"miCatalog", "miOrganizations", "miBudgetClassification", "miUsers", "miReportConfig", "miImport",
     "miReportTotal", "miTableTotal", "miExternalImport", "miForAdmin", "tlbtnImportMode", "tlbtnTotalMode",
     "tlbtnUpdatePrg"},
    {"miCatalog", "miOrganizations", "miBudgetClassification", "miUsers", "miReportConfig", "miForAdmin",
     "tlbtnUpdatePrg"},
};

// The commands whose entry comes from another part of the program.
const QStringList kEntryCommands = {
    "miRekvSetting", "miUsers", "miReportConfig", "miOrganizations", "miAccount", "miFin", "miKOSGU", "miKBK",
    "miKGBK", "miRazdB", "miCSRB", "miElemB", "miCombinations", "miDealTypes", "miSubsidic", "miFinvl", "miOKATO",
    "miITStr", "miInput", "miImport", "miImportSelf", "miExport", "miReportTotal", "miTableTotal", "pmiReport",
    "pmiTable", "miOtchManager", "miExternalImport", "miMinus769169", "miChgAccount2018", "miChgDealtype2019",
    "miPrgUpdate", "miRemoteSupport", "miDBUpdate", "tlbtnInputMode", "tlbtnExportMode", "tlbtnImportMode",
    "tlbtnTotalMode", "tlbtnUpdatePrg"};

// The commands that a report window's sub-mode disables. Most are menu actions; the rest are
// toolbar buttons, so the sub-mode test looks each one up as an action first and falls back to a
// button.
const QStringList kLocked = {"miSettings",      "miWork",          "miForAdmin",     "tlbtnMainSetting",
                             "tlbtnInputMode",  "tlbtnImportMode", "tlbtnExportMode", "tlbtnTotalMode"};

// Spins the event loop for up to 20 s until the condition holds. This lets deferred deletes of
// windows closed with WA_DeleteOnClose finish, and lets guarded pointers to them turn null, before
// the test judges them.
bool waitFor(const std::function<bool()>& cond) { return QTest::qWaitFor(cond, 20000); }

// Drives a real main window over the shell fixture's fake data. Each test fills the entries it
// needs, logs in through the real login window, and fires commands the way a click does. Calls
// made into the entries collect in calls, and the messages shown collect in dialogs.messages.
class Menus : public ShellFixture {
 public:
  // The fixture's base setup runs first, so the fake users, institutions and registry below are
  // added on top of a prepared shell.
  void SetUp() override {
    ShellFixture::SetUp();
    // The last field is the user's mode, as the visibility test reads it: petrov logs in with mode
    // 2, while odd's 5 lies outside the three known modes and serves the unknown-mode test.
    data.users << FakeUser{3, QStringLiteral("petrov"), QStringLiteral("petrov-secret"), 2}
               << FakeUser{4, QStringLiteral("odd"), QStringLiteral("odd-secret-1"), 5};
    // Id 7 matches the DefaultOrganization value written below; that match is what makes the first
    // status panel read "Учреждение: Школа №1".
    data.orgs = {{7, QStringLiteral("0101000000000000"), QStringLiteral("Школа №1"), QString()}};
    // Id 3 matches DefaultReportSet, which gives the second panel "Набор отчетов: Годовая
    // отчетность".
    data.sets = {{3, QStringLiteral("Годовая отчетность")}};
    setCU(QStringLiteral("DefaultOrganization"), QStringLiteral("7"));
    // Started at this version before: no change-list question.
    setCU(QStringLiteral("LastPrgVersion"), TSession().PrgVersion);
    setCU(QStringLiteral("DefaultReportSet"), QStringLiteral("3"));
    // Month "09" and year 2026 together give the third panel "Отчетный период: " followed by the
    // ninth month's name and " 2026".
    setCU(QStringLiteral("DefaultMonth"), QStringLiteral("09"));
    setCU(QStringLiteral("DefaultYear"), QStringLiteral("2026"));
    // The window is built only after every setting above is written, so whatever it reads at
    // start-up already sees them.
    frm = std::make_unique<TfrmMain>();
    // Registers the window so that qyv::mainForm() returns it; the sub-mode test calls
    // SwitchSubMode by name through that pointer.
    qyv::setMainForm(frm.get());
    frm->Initialized = true;  // the test runs the start-up itself
    // A child widget or toolbar button reports isVisible() true only while its top-level window is
    // shown, so every visibility check below depends on this call.
    frm->show();
  }
  // Runs the close actions only when the window has not yet deinitialized, because the
  // periodic-check test calls CloseActions itself before it runs TearDown again.
  void TearDown() override {
    if (!frm->Deinitialized) frm->CloseActions();
    frm.reset();
    // totalWindow is a guarded pointer, so this delete is a no-op when it is null or the test
    // already freed the window.
    delete totalWindow;
    qyv::setMainForm(nullptr);
    ShellFixture::TearDown();
  }

  // Answers the next login window with a name and a password.
  static void answerLogin(const QString& name, const QString& psw) {
    // An ASSERT inside this lambda returns from the lambda only: a wrong window is reported, and
    // the fields are then left unfilled.
    onModal([name, psw](QWidget* w) {
      ASSERT_EQ(w->objectName(), QStringLiteral("frmAuth"));
      w->findChild<QComboBox*>(QStringLiteral("edtLogin"))->setEditText(name);
      w->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(psw);
      w->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
  }
  void startAs(const QString& name, const QString& psw) {
    // The answer is queued before HandleStartup because the login window is modal and opens inside
    // that call; queued afterwards, it would never be answered.
    answerLogin(name, psw);
    frm->HandleStartup();
    // CanClose set after start-up is taken as proof that the login went through.
    ASSERT_TRUE(frm->CanClose);
  }
  void changeUser(const QString& name, const QString& psw) {
    // miAuth reopens the login window mid-session, and the assert that follows confirms the
    // session now holds the new user.
    answerLogin(name, psw);
    action("miAuth")->trigger();
    ASSERT_EQ(gSession->User, name);
  }

  QAction* action(const QString& name) {
    // When the object is missing, the lookup records a failure that names it and still hands back
    // the result, null included.
    auto* a = frm->findChild<QAction*>(name);
    EXPECT_TRUE(a) << name.toStdString();
    return a;
  }
  QToolButton* button(const QString& name) {
    auto* b = frm->findChild<QToolButton*>(name);
    EXPECT_TRUE(b) << name.toStdString();
    return b;
  }
  // Runs a command as a click on its item or button does.
  void run(const QString& name) {
    // The prefix picks the path: toolbar buttons are clicked so their own click handling runs, and
    // every other name is triggered as a menu action.
    if (name.startsWith(QLatin1String("tlbtn")))
      button(name)->click();
    else
      action(name)->trigger();
  }
  // The named items of the menus and pop-up menus, and the toolbar buttons.
  QList<QObject*> commands() {
    // Collects menu actions whose names begin with "mi" or "pmi", plus the buttons of tbMain whose
    // names begin with "tlbtn". Unnamed toolbar actions and separators are left out, and buttons
    // come in findChildren order, which the caption comparison depends on.
    QList<QObject*> out;
    for (QAction* a : frm->findChildren<QAction*>())
      if (a->objectName().startsWith(QLatin1String("mi")) || a->objectName().startsWith(QLatin1String("pmi")))
        out << a;
    for (QToolButton* b : frm->findChild<QToolBar*>(QStringLiteral("tbMain"))->findChildren<QToolButton*>())
      if (b->objectName().startsWith(QLatin1String("tlbtn"))) out << b;
    return out;
  }
  // The one box shown since the messages were cleared; none for caption "".
  void expectShown(const QString& text, const QString& caption) {
    // An empty caption means the test expects no box at all; any other caption requires exactly
    // one box since the messages were last cleared.
    if (caption.isEmpty()) {
      EXPECT_TRUE(dialogs.messages.isEmpty());
      return;
    }
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, text);
    EXPECT_EQ(dialogs.messages[0].caption, caption);
  }
  // commands() yields only actions and widgets, so anything that is not an action is cast to a
  // widget without a check.
  static bool shown(QObject* o) {
    if (auto* a = qobject_cast<QAction*>(o)) return a->isVisible();
    return static_cast<QWidget*>(o)->isVisible();
  }
  static bool enabled(QObject* o) {
    if (auto* a = qobject_cast<QAction*>(o)) return a->isEnabled();
    return static_cast<QWidget*>(o)->isEnabled();
  }

  // Every entry answered by a recorder; the entry windows are real windows.
  void fillEntries() {
    // Replaces every entry with a recorder that appends its name, plus the arguments it cares
    // about, to calls. Tests compare that list to learn which entry a command reached and with
    // what.
    TMainEntries& e = frm->Entries;
    // Builds a real top-level window that deletes itself on close, so the tests can wait for the
    // form's pointer to it to turn null after a close.
    auto window = [this](const char* name) {
      return [this, name](QWidget* owner) -> QWidget* {
        calls << QString::fromLatin1(name);
        auto* w = new QWidget(owner, Qt::Window);
        w->setObjectName(QString::fromLatin1(name));
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        return w;
      };
    };
    // Records the call and opens nothing, standing in for entries that run a modal window.
    auto modal = [this](const char* name) { return [this, name](QWidget*) { calls << QString::fromLatin1(name); }; };
    // A conversion says what it converted: here its own name.
    auto conversion = [this](const char* name) {
      return [this, name] {
        calls << QString::fromLatin1(name);
        return QStringLiteral("Выполнено: ") + QString::fromLatin1(name);
      };
    };
    e.InputModeLow = window("InputModeLow");
    e.InputModeHigh = window("InputModeHigh");
    // Hands back totalWindow, which stays null unless a test has created it, as the program-update
    // test does.
    e.TotalModeWindow = [this] { return totalWindow.data(); };
    e.TotalParameters = modal("TotalParameters");
    e.TableParameters = modal("TableParameters");
    e.Minus169_769All = conversion("Minus169_769All");
    e.ChgAccountAll = conversion("ChgAccountAll");
    e.ChgDealtypeAll = conversion("ChgDealtypeAll");
    // Records the two flags as 0 or 1, the form the rows of the work-commands test expect, e.g.
    // "Import self=0 last=1" for the toolbar button.
    e.ImportWindow = [this](QWidget*, bool self, bool last) {
      calls << QStringLiteral("Import self=%1 last=%2").arg(self).arg(last);
    };
    e.ExportWindow = modal("Export");
    // Builds the parameters dialog through externalWindow, which also stores it in external so the
    // tests can see whether it was freed.
    e.ExternalImportWindow = [this](QWidget* owner) { return externalWindow(owner); };
    // Keeps the arguments for later checks and notes whether the parameters window was already
    // gone or hidden when the import began. It then answers with importOk, which each row of the
    // external-import test sets beforehand.
    e.ExternalImport = [this](const TExternalImportArgs& a) {
      calls << QStringLiteral("ExternalImport");
      imported = a;
      windowHiddenDuringImport = !external || !external->isVisible();
      return importOk;
    };
    e.RekvSetting = modal("RekvSetting");
    e.Users = modal("Users");
    e.ReportConfig = modal("ReportConfig");
    e.Organizations = modal("Organizations");
    e.Combinations = modal("Combinations");
    e.OtchManager = modal("OtchManager");
    e.Catalog = [this](QWidget*, const TCatalogOpening& o) {
      calls << QStringLiteral("Catalog ") + o.table;
      opened = o;
    };
    // Records the connection count at the moment the window opens; the database test expects one
    // more than before the command, which shows the connection was reopened first. The three
    // answers it writes come back as the update's arguments {true, false, true}.
    e.DBUpdateWindow = [this](QWidget*, bool* full, bool* backup, bool* sweep) {
      calls << QStringLiteral("DBUpdateWindow connects=%1").arg(data.connects);
      *full = true;
      *backup = false;
      *sweep = true;
      return dbUpdateOk;
    };
    // Records whether miPrgUpdate is enabled during the update; the test expects 0, i.e. disabled
    // while it runs. The error text comes from updateText and the result from updateOk.
    e.UpdatePrg = [this](bool fromUser, QString* error, bool*) {
      calls << QStringLiteral("UpdatePrg fromUser=%1 item=%2").arg(fromUser).arg(action("miPrgUpdate")->isEnabled());
      *error = updateText;
      return updateOk;
    };
    e.RemoteSupport = modal("RemoteSupport");
  }

  // The parameters window of the 0503127 import, with its named controls.
  QDialog* externalWindow(QWidget* owner) {
    // Parented to the owner so that it goes when the owner does; the test still expects it freed
    // after each run through the external guarded pointer.
    auto* d = new QDialog(owner);
    d->setObjectName(QStringLiteral("frmExternalImportMode"));
    auto* file = new QLineEdit(d);
    file->setObjectName(QStringLiteral("edtExternalImportModeFileName"));
    auto* all = new QCheckBox(d);
    all->setObjectName(QStringLiteral("cbAllOrg"));
    auto* org = new QComboBox(d);
    org->setObjectName(QStringLiteral("cbExternalImportModeOrg"));
    org->addItem(QStringLiteral("Школа №1"));
    // Index -1 means no institution is chosen; a row that keeps -1 tests that no choice counts as
    // all institutions.
    org->setCurrentIndex(-1);
    auto* month = new QComboBox(d);
    month->setObjectName(QStringLiteral("cbExternalImportModeMonth"));
    // Twelve month names, so index 8 is September; together with year 2019 the import test expects
    // the period 2019-09-01.
    for (int m = 1; m <= 12; ++m) month->addItem(TUtils::GetMonthName(m));
    auto* year = new QLineEdit(d);
    year->setObjectName(QStringLiteral("edtExternalImportModeYear"));
    // FinId 2 is read back as the import's finId. OrgId starts at -1 and becomes 7 only when a row
    // picks an institution.
    d->setProperty("FinId", qint64(2));
    d->setProperty("OrgId", qint64(-1));
    external = d;
    return d;
  }

  // Owned here so that TearDown controls the order: the window is freed before the main-form
  // pointer is cleared.
  std::unique_ptr<TfrmMain> frm;
  QStringList calls;
  // Guarded, so it reads null once the window it points to is deleted.
  QPointer<QWidget> totalWindow;
  TCatalogOpening opened;
  QPointer<QDialog> external;
  TExternalImportArgs imported;
  // Starts false and is set only by the import entry, so a row that never reaches the import
  // leaves it false.
  bool windowHiddenDuringImport = false;
  bool importOk = true;
  bool dbUpdateOk = true;
  bool updateOk = true;
  QString updateText;
};

}  // namespace

// Four logins, the last back to admin, so visibility is checked again after mode 1 and mode 2 have
// each changed it.
TEST_F(Menus, VisibilityByModeAfterEachLoginWithCaptionsAndPicture) {
  fillEntries();
  struct Login {
    const char* name;
    const char* psw;
    int mode;
    QStringList buttons;  // visible toolbar captions, in order
  } logins[] = {
      {"admin", "secret-admin", 0, {"Главная настройка", "Ввод", "Экспорт", "Импорт", "Свод", "Помощь", "Выход"}},
      {"ivanov", "ivanov", 1, {"Главная настройка", "Ввод", "Экспорт", "Помощь", "Выход"}},
      {"petrov", "petrov-secret", 2, {"Главная настройка", "Ввод", "Экспорт", "Импорт", "Свод", "Помощь", "Выход"}},
      {"admin", "secret-admin", 0, {"Главная настройка", "Ввод", "Экспорт", "Импорт", "Свод", "Помощь", "Выход"}},
  };
  // Only the first login goes through start-up; every later one goes through the user-change
  // command.
  bool first = true;
  for (const Login& l : logins) {
    SCOPED_TRACE(l.name);
    if (first)
      startAs(QString::fromLatin1(l.name), QString::fromLatin1(l.psw));
    else
      changeUser(QString::fromLatin1(l.name), QString::fromLatin1(l.psw));
    first = false;
    QCoreApplication::processEvents();  // the toolbar lays out its buttons
    // Title built from kSuffix by mode, e.g. petrov in mode 2 gets " [Прием отчетов]".
    EXPECT_EQ(frm->windowTitle(),
              QStringLiteral("ЖЫВ - Пользователь: ") + QString::fromLatin1(l.name) + QString::fromUtf8(kSuffix[l.mode]));
    // Every top menu stays enabled in all three known modes; only the unknown mode disables them.
    QStringList menus;
    for (QAction* a : frm->menuBar()->actions()) {
      menus << a->text();
      EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    }
    // Alt and the first letter open each of them.
    EXPECT_EQ(menus, (QStringList{"&Настройка", "&Работа", "&Сервис", "&Выход"}));
    EXPECT_TRUE(frm->findChild<QToolBar*>(QStringLiteral("tbMain"))->isVisible());
    QStringList captions;
    // Each command must be visible exactly when it is absent from its mode's hidden list, and the
    // captions of the visible buttons, in order, must equal the row's list.
    for (QObject* o : commands()) {
      const QString name = o->objectName();
      EXPECT_EQ(shown(o), !kHidden[l.mode].contains(name)) << name.toStdString();
      // (a hidden item cannot be triggered and reports itself disabled)
      if (shown(o)) {
        EXPECT_TRUE(enabled(o)) << name.toStdString();
      }
      // Mode 1 hides the import and consolidation buttons, so ivanov's row lists five captions
      // against seven for the others.
      if (auto* b = qobject_cast<QToolButton*>(o); b && b->isVisible()) captions << b->text();
    }
    EXPECT_EQ(captions, l.buttons);
    EXPECT_EQ(frm->findChild<QLabel*>(QStringLiteral("sbMainPanel1"))->text(), QStringLiteral("Учреждение: Школа №1"));
    EXPECT_EQ(frm->findChild<QLabel*>(QStringLiteral("sbMainPanel2"))->text(),
              QStringLiteral("Набор отчетов: Годовая отчетность"));
    EXPECT_EQ(frm->findChild<QLabel*>(QStringLiteral("sbMainPanel3"))->text(),
              QStringLiteral("Отчетный период: ") + TUtils::GetMonthName(9) + QStringLiteral(" 2026"));
    // A picture for people to look at; not part of the sources.
    const QImage shot = frm->grab().toImage();
    // A width of at least 1008 means the designed width has not shrunk.
    EXPECT_GE(shot.width(), 1008);
    QDir().mkpath(QStringLiteral("screenshots"));
    // Named by mode, so the fourth login, admin again, overwrites the first login's picture.
    shot.save(QStringLiteral("screenshots/main-mode%1.png").arg(l.mode));
  }
}

// All entries are cleared, then only the low input window is supplied, and it returns null.
TEST_F(Menus, EmptyEntryLeavesItsCommandShownButDisabled) {
  frm->Entries = TMainEntries();
  frm->Entries.InputModeLow = [](QWidget*) -> QWidget* { return nullptr; };
  startAs(QStringLiteral("admin"), QStringLiteral("secret-admin"));
  QCoreApplication::processEvents();
  for (QObject* o : commands()) {
    const QString name = o->objectName();
    // Only tlbtnUpdatePrg is hidden for admin, just as in kHidden[0]; the empty entries change
    // availability, not visibility.
    EXPECT_EQ(shown(o), name != QLatin1String("tlbtnUpdatePrg")) << name.toStdString();
    // For admin, every command listed in kEntryCommands is disabled, miInput included, because
    // admin's input command reaches InputModeHigh, which was cleared.
    EXPECT_EQ(enabled(o), !kEntryCommands.contains(name)) << name.toStdString();
  }
  // The entry window of report preparation is all a user of mode 1 needs.
  changeUser(QStringLiteral("ivanov"), QStringLiteral("ivanov"));
  // ivanov in mode 1 reaches InputModeLow, the one entry supplied, so both of its input commands
  // are enabled.
  EXPECT_TRUE(action("miInput")->isEnabled());
  EXPECT_TRUE(button("tlbtnInputMode")->isEnabled());
}

// odd has mode 5, which none of the three suffixes covers.
TEST_F(Menus, UnknownModeNamesOnlyTheUser) {
  startAs(QStringLiteral("odd"), QStringLiteral("odd-secret-1"));
  EXPECT_EQ(frm->windowTitle(), QStringLiteral("ЖЫВ - Пользователь: odd"));
  for (QAction* a : frm->menuBar()->actions()) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  // With no known mode, the whole toolbar is hidden rather than just some of its buttons.
  EXPECT_FALSE(frm->findChild<QToolBar*>(QStringLiteral("tbMain"))->isVisible());
}

TEST_F(Menus, SubModeLocksWhatWouldDisturbAReportWindow) {
  fillEntries();
  startAs(QStringLiteral("admin"), QStringLiteral("secret-admin"));
  QCoreApplication::processEvents();
  // Visibility is taken once, before the sub-mode steps begin; no step may change it.
  QMap<QString, bool> visibleBefore;
  for (QObject* o : commands()) visibleBefore[o->objectName()] = shown(o);
  const struct {
    int subMode;
    bool locked;
  } steps[] = {{2, false}, {0, true}, {2, true}, {255, false}, {1, true}, {7, true}, {255, false}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.subMode);
    gSession->SubMode = std::uint8_t(s.subMode);
    // As the report windows call it: by name, through the main form.
    ASSERT_TRUE(QMetaObject::invokeMethod(qyv::mainForm(), "SwitchSubMode"));
    for (const QString& name : kLocked) {
      QObject* o = frm->findChild<QAction*>(name);
      if (!o) o = button(name);
      EXPECT_EQ(enabled(o), !s.locked) << name.toStdString();
    }
    for (QObject* o : commands())
      EXPECT_EQ(shown(o), visibleBefore[o->objectName()]) << o->objectName().toStdString();
    // Service, help, exit and user-change commands stay enabled in every sub-mode, locked or not.
    for (const char* name : {"miService", "miHelp", "miPrgUpdate", "miAbout", "miExit", "miAuth", "miShutdown",
                             "pmiAuth", "tlbtnHelp", "tlbtnExit"}) {
      QObject* o = frm->findChild<QAction*>(QString::fromLatin1(name));
      if (!o) o = button(QString::fromLatin1(name));
      EXPECT_TRUE(enabled(o)) << name;
    }
  }
  // Unlocking keeps a command whose entry went away disabled.
  frm->Entries.ExportWindow = nullptr;
  gSession->SubMode = 0;
  frm->SwitchSubMode();
  gSession->SubMode = 255;
  frm->SwitchSubMode();
  EXPECT_FALSE(button("tlbtnExportMode")->isEnabled());
  EXPECT_FALSE(action("miExport")->isEnabled());
  EXPECT_TRUE(button("tlbtnImportMode")->isEnabled());
}

TEST_F(Menus, BuiltWindowsOpenFromTheirCommands) {
  startAs(QStringLiteral("admin"), QStringLiteral("secret-admin"));
  // Both the menu item and the toolbar button of the main setting open frmMainSetting; user change
  // opens frmAuth from the menu and from the pop-up alike.
  const struct {
    const char* command;
    const char* window;
  } rows[] = {
      {"miMainSetting", "frmMainSetting"}, {"tlbtnMainSetting", "frmMainSetting"}, {"miOthers", "frmOthers"},
      {"miAbout", "frmSplash"},            {"miAuth", "frmAuth"},                  {"pmiAuth", "frmAuth"},
  };
  const QString title = frm->windowTitle();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    QString opened;
    // Each window is rejected as soon as it opens, so the title and the user must stay as they
    // were.
    onModal([&opened](QWidget* w) {
      opened = w->objectName();
      static_cast<QDialog*>(w)->reject();
    });
    run(QString::fromLatin1(r.command));
    EXPECT_EQ(opened, QString::fromLatin1(r.window));
    EXPECT_EQ(frm->windowTitle(), title) << "a cancelled window changes nothing";
    EXPECT_EQ(gSession->User, QStringLiteral("admin"));
  }
  for (const char* command : {"miShutdown", "pmiShutdown", "tlbtnExit"}) {
    SCOPED_TRACE(command);
    dialogs.messages.clear();
    // With Cancel answered to "Выйти из программы?", each exit command shows that one question and
    // leaves the window running.
    dialogs.answer(qyv::dbCancel);
    run(QString::fromLatin1(command));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Выйти из программы?"));
    EXPECT_FALSE(frm->Deinitialized);
  }
  // The exit button carries the pmExit menu, and the consolidation button carries pmSvod, which
  // opens at once on a press (InstantPopup).
  EXPECT_EQ(button("tlbtnExit")->menu()->objectName(), QStringLiteral("pmExit"));
  EXPECT_EQ(button("tlbtnTotalMode")->menu()->objectName(), QStringLiteral("pmSvod"));
  EXPECT_EQ(button("tlbtnTotalMode")->popupMode(), QToolButton::InstantPopup);
}

TEST_F(Menus, MainSettingAndUserChangeCloseTheOtherWindowsFirst) {
  fillEntries();
  startAs(QStringLiteral("admin"), QStringLiteral("secret-admin"));
  const struct {
    const char* command;
    const char* question;
  } rows[] = {
      {"miMainSetting", "Для перехода к главной настройке необходимо закрыть все окна. Продолжить?"},
      {"miAuth", "Для смены пользователя необходимо закрыть все окна. Продолжить?"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    // An entry window is open before each command, so the command must first ask to close it.
    run(QStringLiteral("miInput"));
    ASSERT_TRUE(frm->frmInputModeHigh && frm->frmInputModeHigh->isVisible());
    bool opened = false;
    onModal([&opened](QWidget* w) {
      opened = true;
      static_cast<QDialog*>(w)->reject();
    });
    dialogs.messages.clear();
    // On Cancel the question's default button is OK, the window is not opened, and the entry
    // window stays visible.
    dialogs.answer(qyv::dbCancel);
    run(QString::fromLatin1(r.command));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QString::fromUtf8(r.question));
    EXPECT_EQ(dialogs.messages[0].defaultButton, int(qyv::dbOk));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(frm->frmInputModeHigh && frm->frmInputModeHigh->isVisible());
    // On OK the command's own window opens, and the entry window is closed and freed.
    dialogs.answer(qyv::dbOk);
    run(QString::fromLatin1(r.command));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(waitFor([this] { return !frm->frmInputModeHigh; })) << "the entry window was closed and freed";
  }
  // OK of the main setting reloads the period and applies the mode.
  onModal([](QWidget* w) {
    // Index 2 is March, so after OK the session holds month "03" and the period panel names the
    // third month.
    w->findChild<QComboBox*>(QStringLiteral("cbDefaultMonth"))->setCurrentIndex(2);
    w->findChild<QPushButton*>(QStringLiteral("btnMainSettingOK"))->click();
  });
  run(QStringLiteral("miMainSetting"));
  EXPECT_EQ(gSession->MonthStr, QStringLiteral("03"));
  EXPECT_EQ(frm->findChild<QLabel*>(QStringLiteral("sbMainPanel3"))->text(),
            QStringLiteral("Отчетный период: ") + TUtils::GetMonthName(3) + QStringLiteral(" 2026"));
}

TEST_F(Menus, WorkAndAdministrationCommandsReachTheirEntries) {
  fillEntries();
  startAs(QStringLiteral("admin"), QStringLiteral("secret-admin"));
  QToolButton* import = button("tlbtnImportMode");
  const struct {
    const char* command;
    // The notice is placed on the import button before the command runs; balloonAfter says whether
    // it survives.
    bool balloon;  // the new-reports notice shows when the command runs
    const char* call;
    bool balloonAfter;
  } rows[] = {
      {"miImport", false, "Import self=0 last=0", false},
      {"tlbtnImportMode", true, "Import self=0 last=1", false},
      {"miImportSelf", true, "Import self=1 last=0", true},
      {"miExport", false, "Export", false},
      {"tlbtnExportMode", false, "Export", false},
      {"miReportTotal", false, "TotalParameters", false},
      {"pmiReport", false, "TotalParameters", false},
      {"miTableTotal", false, "TableParameters", false},
      {"pmiTable", false, "TableParameters", false},
      {"miRekvSetting", false, "RekvSetting", false},
      {"miUsers", false, "Users", false},
      {"miReportConfig", false, "ReportConfig", false},
      {"miOrganizations", false, "Organizations", false},
      {"miCombinations", false, "Combinations", false},
      {"miOtchManager", false, "OtchManager", false},
      {"miRemoteSupport", false, "RemoteSupport", false},
      {"tlbtnInputMode", true, "InputModeHigh", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    calls.clear();
    // Clears any notice left by the previous row, so each row starts from none.
    HideBalloon(import);
    if (r.balloon) ShowBalloon(import, 1, QStringLiteral("Новые отчеты на сервере"), QStringLiteral("Найдены"));
    run(QString::fromLatin1(r.command));
    EXPECT_EQ(calls, QStringList{QString::fromLatin1(r.call)});
    EXPECT_EQ(BalloonShown(import), r.balloonAfter);
  }
  // admin's input command opened the high window and never the low one.
  EXPECT_TRUE(frm->frmInputModeHigh);
  EXPECT_FALSE(frm->frmInputModeLow);
  changeUser(QStringLiteral("ivanov"), QStringLiteral("ivanov"));
  calls.clear();
  run(QStringLiteral("miInput"));
  EXPECT_EQ(calls, QStringList{"InputModeLow"});
  EXPECT_TRUE(frm->frmInputModeLow);
  frm->frmInputModeLow->close();
  // The form forgets an entry window once it is freed: its pointer turns null.
  EXPECT_TRUE(waitFor([this] { return !frm->frmInputModeLow; })) << "a freed entry window is forgotten";

  // A password changed since the login blocks import and export.
  gSession->Password = QStringLiteral("changed elsewhere");
  const struct {
    const char* command;
    const char* refusal;
  } refusals[] = {
      {"miImportSelf",
       "Импорт невозможен из-за неверного пароля пользователя!\rСмените пароль или обратитесь к разработчику!"},
      {"miExport",
       "Экспорт невозможен из-за неверного пароля пользователя!\rСмените пароль или обратитесь к разработчику!"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.command);
    calls.clear();
    dialogs.messages.clear();
    run(QString::fromLatin1(r.command));
    EXPECT_TRUE(calls.isEmpty());
    expectShown(QString::fromUtf8(r.refusal), QStringLiteral("Ошибка"));
  }
  changeUser(QStringLiteral("petrov"), QStringLiteral("petrov-secret"));
  gSession->Password = QStringLiteral("changed elsewhere");
  calls.clear();
  dialogs.messages.clear();
  // petrov's plain import in mode 2 is refused with the same text as admin's self import.
  run(QStringLiteral("miImport"));
  EXPECT_TRUE(calls.isEmpty());
  expectShown(QString::fromUtf8(refusals[0].refusal), QStringLiteral("Ошибка"));
}

TEST_F(Menus, ConversionsRunOnlyWhenConfirmedAndSayWhatTheyDid) {
  fillEntries();
  startAs(QStringLiteral("admin"), QStringLiteral("secret-admin"));
  const struct {
    const char* command;
    const char* question;
    const char* call;
  } rows[] = {
      {"miMinus769169",
       "Преобразовать данные отчетов 0503169 и 0503769 в 2015 году\r\n (перенос отрицательных сумм)?",
       "Minus169_769All"},
      {"miChgAccount2018", "Преобразовать счета в отчетах текущего периода?", "ChgAccountAll"},
      {"miChgDealtype2019", "Устранить раздвоение строк в сводах отчетов 0503769/0503169 текущего периода?",
       "ChgDealtypeAll"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    // Each conversion is tried with Cancel, then with OK: Cancel shows only the question, and OK
    // shows the question followed by the conversion's own result.
    for (int answer : {int(qyv::dbCancel), int(qyv::dbOk)}) {
      calls.clear();
      dialogs.messages.clear();
      dialogs.answer(answer);
      run(QString::fromLatin1(r.command));
      ASSERT_EQ(dialogs.messages.size(), answer == qyv::dbOk ? 2 : 1);
      EXPECT_EQ(dialogs.messages[0].text, QString::fromUtf8(r.question));
      EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Вопрос"));
      EXPECT_EQ(calls, answer == qyv::dbOk ? QStringList{QString::fromLatin1(r.call)} : QStringList());
      if (answer == qyv::dbOk) {
        // the conversion's own account of what it did
        EXPECT_EQ(dialogs.messages[1].text, QStringLiteral("Выполнено: ") + QString::fromLatin1(r.call));
        EXPECT_EQ(dialogs.messages[1].caption, QStringLiteral("Сообщение"));
      }
    }
  }
  // A failed conversion has shown its error: nothing more is said.
  frm->Entries.ChgAccountAll = [] { return QString(); };
  dialogs.messages.clear();
  dialogs.answer(qyv::dbOk);
  run(QStringLiteral("miChgAccount2018"));
  EXPECT_EQ(dialogs.messages.size(), 1);
  calls.clear();
  dialogs.messages.clear();
  // miKSEditor must reach no entry and show no message.
  run(QStringLiteral("miKSEditor"));
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Menus, CatalogItemsOpenTheCatalogAsTheirRowSays) {
  fillEntries();
  startAs(QStringLiteral("admin"), QStringLiteral("secret-admin"));
  // QMap iterates in key order; each item opens the catalog on its table, and opened.item holds
  // the command's name.
  const QMap<QString, QString> tables = {
      {"miAccount", "ACCOUNT"}, {"miFin", "FIN"},           {"miKOSGU", "KOSGU"},       {"miKBK", "KBK"},
      {"miKGBK", "KGBK"},       {"miRazdB", "RAZDB"},       {"miCSRB", "CSRB"},         {"miElemB", "ELEMB"},
      {"miDealTypes", "DEALTYPES"}, {"miSubsidic", "SUBSIDIC"}, {"miFinvl", "FINVL"}, {"miOKATO", "OKATO"},
      {"miITStr", "ITSTR"}};
  for (auto it = tables.begin(); it != tables.end(); ++it) {
    calls.clear();
    run(it.key());
    EXPECT_EQ(calls, QStringList{QStringLiteral("Catalog ") + it.value()}) << it.key().toStdString();
    EXPECT_EQ(opened.item, it.key());
  }
  // The target-programs catalog opens with a caption of its own, a code length of 9, short names,
  // two types under "Тип", and a row height of 43.
  run(QStringLiteral("miSubsidic"));
  EXPECT_EQ(opened.caption, QStringLiteral("Целевые программы"));
  EXPECT_EQ(opened.codeLength, 9);
  EXPECT_TRUE(opened.shortNames);
  EXPECT_EQ(opened.types, (QStringList{"Для бюджетных", "Для казенных"}));
  EXPECT_EQ(opened.typesTitle, QStringLiteral("Тип"));
  EXPECT_EQ(opened.rowHeight, 43);
  run(QStringLiteral("miAccount"));
  // The account catalog has four types under the title "Тип КБК".
  EXPECT_EQ(opened.types, (QStringList{"Доходы", "Расходы", "Источники фин", "Любой"}));
  EXPECT_EQ(opened.typesTitle, QStringLiteral("Тип КБК"));
  run(QStringLiteral("miOKATO"));
  // The OKTMO catalog's window caption is longer than its menu text, as the last two checks show.
  EXPECT_EQ(opened.caption, QStringLiteral("ОКТМО/ОКАТО"));
  EXPECT_EQ(opened.codeLength, 8);
  EXPECT_EQ(opened.codeColumnWidth, 90);
  EXPECT_FALSE(opened.shortNames);
  EXPECT_TRUE(opened.types.isEmpty());
  // The menu shows its own, shorter captions.
  EXPECT_EQ(action("miRazdB")->text(), QStringLiteral("Разделы/подразделы"));
  EXPECT_EQ(action("miOKATO")->text(), QStringLiteral("ОКАТО"));
}

TEST_F(Menus, ExternalImportTakesItsParametersFromTheWindow) {
  fillEntries();
  startAs(QStringLiteral("admin"), QStringLiteral("secret-admin"));
  const QString existing = dir + QStringLiteral("/0503127.xls");
  qyvtest::writeFile(existing, "workbook");
  const struct {
    const char* name;
    bool accept;
    QString file;
    int org;  // index in the institution box, -1 none
    bool allOrg;
    bool importOk;
    bool imports;
    qint64 orgId;
    bool allOrgPassed;
    const char* message;  // "" none
    const char* caption;
  } rows[] = {
      {"cancelled", false, existing, 0, false, true, false, 0, false, "", ""},
      {"no such file", true, dir + QStringLiteral("/none.xls"), 0, false, true, false, 0, false,
       "Файл для импорта не найден!", "Ошибка"},
      {"one institution", true, existing, 0, false, true, true, 7, false, "Импорт успешно завершен!", "Сообщение"},
      {"all institutions", true, existing, 0, true, true, true, 7, true, "Импорт успешно завершен!", "Сообщение"},
      {"none chosen means all", true, existing, -1, false, false, true, 0, true, "", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    calls.clear();
    dialogs.messages.clear();
    importOk = r.importOk;
    onModal([&r](QWidget* w) {
      w->findChild<QLineEdit*>(QStringLiteral("edtExternalImportModeFileName"))->setText(r.file);
      w->findChild<QCheckBox*>(QStringLiteral("cbAllOrg"))->setChecked(r.allOrg);
      w->findChild<QComboBox*>(QStringLiteral("cbExternalImportModeOrg"))->setCurrentIndex(r.org);
      // OrgId becomes 7 only together with a chosen institution; otherwise it stays -1 from
      // externalWindow.
      if (r.org >= 0) w->setProperty("OrgId", qint64(7));
      // Index 8 is September, giving the period 2019-09-01 checked below.
      w->findChild<QComboBox*>(QStringLiteral("cbExternalImportModeMonth"))->setCurrentIndex(8);
      w->findChild<QLineEdit*>(QStringLiteral("edtExternalImportModeYear"))->setText(QStringLiteral("2019"));
      if (r.accept)
        static_cast<QDialog*>(w)->accept();
      else
        static_cast<QDialog*>(w)->reject();
    });
    // The cancelled row and the missing-file row must reach no import, and the missing file must
    // be named in an error.
    run(QStringLiteral("miExternalImport"));
    EXPECT_EQ(calls, r.imports ? QStringList{"ExternalImport"} : QStringList());
    if (r.imports) {
      EXPECT_EQ(imported.fileName, existing);
      EXPECT_EQ(imported.period, QDate(2019, 9, 1));
      EXPECT_EQ(imported.finId, 2);
      EXPECT_EQ(imported.orgId, r.orgId);
      EXPECT_EQ(imported.allOrg, r.allOrgPassed);
      // The parameters window had to be hidden or gone by the time the import started.
      EXPECT_TRUE(windowHiddenDuringImport);
    }
    expectShown(QString::fromUtf8(r.message), QString::fromUtf8(r.caption));
    EXPECT_FALSE(external) << "the window is freed";
  }
}

TEST_F(Menus, ProgramUpdateByTheUser) {
  fillEntries();
  startAs(QStringLiteral("ivanov"), QStringLiteral("ivanov"));
  const struct {
    bool ok;
    const char* text;
    const char* caption;  // "" nothing shown
  } rows[] = {
      {true, "", ""},
      {true, "Установлена последняя версия программы", "Сообщение"},
      {false, "Ошибка соединения с сервером", "Ошибка обновления"},
  };
  // The rows cover success with no text, success with a text, and failure; only a non-empty text
  // is shown, under the row's caption.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    // An entry window, a consolidation window and an update notice are set up before each run, so
    // the update's clean-up of all three can be checked.
    run(QStringLiteral("miInput"));
    totalWindow = new QWidget(nullptr, Qt::Window);
    totalWindow->show();
    ShowBalloon(button("tlbtnUpdatePrg"), 1, QStringLiteral("Новая версия программы"), QStringLiteral("Найдена"));
    calls.clear();
    dialogs.messages.clear();
    updateOk = r.ok;
    updateText = QString::fromUtf8(r.text);
    run(QStringLiteral("miPrgUpdate"));
    EXPECT_EQ(calls, QStringList{"UpdatePrg fromUser=1 item=0"}) << "the item is disabled while it runs";
    // The item is disabled only while the update runs and is enabled again afterwards.
    EXPECT_TRUE(action("miPrgUpdate")->isEnabled());
    EXPECT_FALSE(BalloonShown(button("tlbtnUpdatePrg")));
    // tlbtnUpdatePrg stays hidden, as kHidden sets for every mode.
    EXPECT_FALSE(button("tlbtnUpdatePrg")->isVisible());
    EXPECT_FALSE(totalWindow->isVisible()) << "the consolidation window was closed";
    EXPECT_TRUE(waitFor([this] { return !frm->frmInputModeLow; })) << "the entry window was closed";
    expectShown(QString::fromUtf8(r.text), QString::fromUtf8(r.caption));
    // Freed here since it was created for this row; the guarded pointer then reads null for the
    // next row and for TearDown.
    delete totalWindow;
  }
}

TEST_F(Menus, DatabaseUpdateAndRestore) {
  fillEntries();
  startAs(QStringLiteral("admin"), QStringLiteral("secret-admin"));
  const struct {
    bool windowOk;
    bool updateOk;
    const char* error;
    const char* caption;  // "" nothing shown
  } updates[] = {
      {false, true, "", ""},
      {true, true, "Обновление базы данных успешно выполнено!", "Сообщение"},
      {true, false, "Ошибка выполнения скрипта", "Ошибка обновления БД"},
  };
  for (const auto& r : updates) {
    SCOPED_TRACE(r.error);
    calls.clear();
    dialogs.messages.clear();
    data.updateArgs.clear();
    dbUpdateOk = r.windowOk;
    data.updateOk = r.updateOk;
    data.updInstError = QString::fromUtf8(r.error);
    // Counts taken before the command: it must disconnect once and connect once before its window
    // opens.
    const int disconnects = data.disconnects, connects = data.connects;
    run(QStringLiteral("miDBUpdate"));
    EXPECT_EQ(data.disconnects, disconnects + 1);
    EXPECT_EQ(calls, QStringList{QStringLiteral("DBUpdateWindow connects=%1").arg(connects + 1)})
        << "the connection is reopened before the window shows";
    // The update runs with the window's answers only when the window was accepted.
    const QList<QList<bool>> asked = r.windowOk ? QList<QList<bool>>{{true, false, true}} : QList<QList<bool>>();
    EXPECT_EQ(data.updateArgs, asked);
    expectShown(QString::fromUtf8(r.error), QString::fromUtf8(r.caption));
  }

  const struct {
    const char* picked;  // "" cancelled
    bool restoreOk;
    bool updateOk;
    const char* message;
    const char* caption;
  } restores[] = {
      {"", true, true, "", ""},
      {"/elsewhere/archive_2026.FDK", true, true, "Восстановление из архива успешно выполнено!", "Сообщение"},
      {"/elsewhere/archive_2026.FDK", false, true, "Архив поврежден", "Ошибка восстановления БД"},
      {"/elsewhere/archive_2026.FDK", true, false, "Архив поврежден", "Ошибка обновления БД"},
  };
  for (const auto& r : restores) {
    SCOPED_TRACE(std::string(r.picked) + r.caption);
    dialogs.messages.clear();
    dialogs.fileRequests.clear();
    data.restored.clear();
    data.updateArgs.clear();
    data.restoreOk = r.restoreOk;
    data.updateOk = r.updateOk;
    data.updInstError = QStringLiteral("Архив поврежден");
    if (*r.picked) dialogs.answerFile(QString::fromLatin1(r.picked));
    run(QStringLiteral("miDBRestore"));
    ASSERT_EQ(dialogs.fileRequests.size(), 1);
    EXPECT_EQ(dialogs.fileRequests[0].kind, qyv::FileDialogRequest::Open);
    // The open dialog starts in the BACKUP folder under the fixture's folder, whatever folder the
    // picked file came from.
    EXPECT_EQ(dialogs.fileRequests[0].folder, dir + QStringLiteral("/BACKUP/"));
    // Only the base name reaches the restore: "/elsewhere/archive_2026.FDK" is restored as
    // "archive_2026".
    EXPECT_EQ(data.restored, *r.picked ? QStringList{"archive_2026"} : QStringList())
        << "restored from the backup folder by name alone";
    // A successful restore is followed by an update with {false, true, false}; a failed restore
    // runs no update. Each failure is shown under its own caption, with the text from
    // updInstError.
    const QList<QList<bool>> asked =
        *r.picked && r.restoreOk ? QList<QList<bool>>{{false, true, false}} : QList<QList<bool>>();
    EXPECT_EQ(data.updateArgs, asked);
    expectShown(QString::fromUtf8(r.message), QString::fromUtf8(r.caption));
  }
}

TEST_F(Menus, PeriodicChecksFollowTheModeAndRestartAfterOtherSettings) {
  const struct {
    const char* user;
    const char* psw;
    const char* otchInterval;
    bool noAutoUpd;
    bool otchCheck;
  } rows[] = {
      {"admin", "secret-admin", "30", false, true},
      {"petrov", "petrov-secret", "", false, true},
      {"ivanov", "ivanov", "30", false, false},  // report preparation looks for no new reports
      {"admin", "secret-admin", "0", true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.user) + "/" + r.otchInterval);
    // A fresh window for each row, because the settings and program arguments are read at
    // start-up.
    TearDown();
    SetUp();
    setCU(QStringLiteral("UpdateOtchInterval"), QString::fromLatin1(r.otchInterval));
    // 15 is taken in minutes: 15 × 60000 = 900000 ms, unless automatic update is disabled, which
    // gives 0.
    setCU(QStringLiteral("UpdatePrgInterval"), QStringLiteral("15"));
    SetProgramArguments(r.noAutoUpd ? QStringList{"-nologo", "-disableautoupdate"} : QStringList{"-nologo"});
    startAs(QString::fromLatin1(r.user), QString::fromLatin1(r.psw));
    // Restored right after start-up, so later rows and tests see only -nologo.
    SetProgramArguments({QStringLiteral("-nologo")});
    QPointer<TThreadedTimer> otch = frm->UpdateOtchTimer();
    QPointer<TThreadedTimer> prg = frm->UpdatePrgTimer();
    EXPECT_EQ(bool(otch), r.otchCheck);
    if (otch) {
      // 500 ms rather than the setting: the first check comes shortly after login, e.g. for admin
      // with "30".
      EXPECT_EQ(otch->Interval(), 500u) << "the first look follows at once";
      EXPECT_TRUE(otch->Enabled());
    }
    ASSERT_TRUE(prg);
    EXPECT_EQ(prg->Interval(), r.noAutoUpd ? 0u : 15u * 60000u);
    onModal([](QWidget* w) {
      ASSERT_EQ(w->objectName(), QStringLiteral("frmOthers"));
      w->findChild<QPushButton*>(QStringLiteral("btnOthersOK"))->click();
    });
    // OK in the other-settings window replaces both timers: the old ones are freed, and their
    // guarded pointers read null.
    run(QStringLiteral("miOthers"));
    EXPECT_FALSE(prg) << "the version check was restarted";
    ASSERT_TRUE(frm->UpdatePrgTimer());
    EXPECT_EQ(frm->UpdatePrgTimer()->Interval(), r.noAutoUpd ? 0u : 15u * 60000u);
    EXPECT_EQ(bool(frm->UpdateOtchTimer()), r.otchCheck);
    if (r.otchCheck) {
      EXPECT_FALSE(otch) << "the new-reports check was restarted";
    }
    // After the close actions, neither timer is left.
    frm->CloseActions();
    EXPECT_FALSE(frm->UpdateOtchTimer());
    EXPECT_FALSE(frm->UpdatePrgTimer()) << "no check outlives the close actions";
  }
}

TEST_F(Menus, HelpWithoutItsFileSaysSo) {
  startAs(QStringLiteral("ivanov"), QStringLiteral("ivanov"));
  // The help menu item, the toolbar button and the changes item all give the same error when the
  // help file is missing.
  for (const char* command : {"miHelp", "tlbtnHelp", "miWhatsnew"}) {
    SCOPED_TRACE(command);
    dialogs.messages.clear();
    run(QString::fromLatin1(command));
    expectShown(QStringLiteral("Файл помощи не найден!"), QStringLiteral("Ошибка"));
  }
}

namespace {

// A stand-in for the desktop's opener, first on PATH: it records what it was
// asked to open, one line each, and ends with the code given (3: nothing to
// show the file with, as the real one answers then).
class Opener {
 public:
  // Writes an xdg-open script into its own bin folder that appends its first argument to the log
  // and exits with the given code. The folder is put first on PATH so this script is found before
  // any other.
  Opener(const QString& dir, int exitCode) : log_(dir + QStringLiteral("/opened")) {
    const QString bin = dir + QStringLiteral("/bin");
    qyvtest::writeFile(bin + QStringLiteral("/xdg-open"),
                       QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"%1\"\nexit %2\n").arg(log_).arg(exitCode).toUtf8());
    // The script is executable by its owner only, which is enough for the test's own process to
    // run it.
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    oldPath_ = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":" + oldPath_);
  }
  // Restores PATH as it was when the opener was made.
  ~Opener() { qputenv("PATH", oldPath_); }
  // What it was asked to open, once it has been asked count times.
  QStringList opened(int count) const {
    QStringList lines;
    QTest::qWaitFor(
        [&] {
          lines = QString::fromUtf8(qyvtest::readFile(log_)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
          return lines.size() >= count;
        },
        60000);
    return lines;
  }

 private:
  QString log_;
  QByteArray oldPath_;
};

}  // namespace

// The help pages ship in the program folder and open with the opener on a
// file URL: the index from "Помощь", its list of changes from "Что нового",
// the login window's page from its "Помощь".
TEST_F(Menus, HelpPagesOfTheProgramFolderOpenWithTheOpener) {
  // The help pages are checked in the program folder first, so a missing page is reported apart
  // from the opening itself.
  const QString help = QStringLiteral(QYV_PROGRAM_DIR "/help/");
  const QString loginPage = QStringLiteral("вход в программу/vhod v prog.html");
  for (const QString& page : {QStringLiteral("index.html"), QStringLiteral("changes_list.htm"), loginPage})
    EXPECT_TRUE(QFileInfo(help + page).isFile()) << page.toStdString();
  startAs(QStringLiteral("ivanov"), QStringLiteral("ivanov"));
  // Points the program path into its build folder, where the help pages were just found.
  gAppExeName = QStringLiteral(QYV_PROGRAM_DIR "/qyv");
  Opener opener(dir, 0);
  // The first two commands both open index.html, which is why it appears twice among the expected
  // pages.
  for (const char* command : {"miHelp", "tlbtnHelp", "miWhatsnew"}) run(QString::fromLatin1(command));
  // the login window of a user change
  onModal([](QWidget* w) {
    ASSERT_EQ(w->objectName(), QStringLiteral("frmAuth"));
    // Help, then Cancel: the page opens and the user stays the same.
    w->findChild<QPushButton*>(QStringLiteral("btnHelp"))->click();
    w->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
  });
  action("miAuth")->trigger();
  // Fully encoded, so the Cyrillic folder name of the login page becomes percent escapes, matching
  // what the opener is handed.
  auto url = [&](const QString& page) { return QUrl::fromLocalFile(help + page).toString(QUrl::FullyEncoded); };
  // (the openers run side by side: in any order)
  QStringList opened = opener.opened(4);
  // Both lists are sorted because the openers can finish in any order.
  opened.sort();
  QStringList expected{url("index.html"), url("index.html"), url("changes_list.htm"), url(loginPage)};
  expected.sort();
  EXPECT_EQ(opened, expected);
  // An absolute local path gives a file URL with three slashes.
  EXPECT_TRUE(url(loginPage).startsWith(QLatin1String("file:///")));
  EXPECT_TRUE(dialogs.messages.isEmpty());
}

// With nothing to show it, the help is named in a message whose button
// copies the file's path.
TEST_F(Menus, HelpWithNoViewerNamesItsFile) {
  startAs(QStringLiteral("ivanov"), QStringLiteral("ivanov"));
  gAppExeName = QStringLiteral(QYV_PROGRAM_DIR "/qyv");
  const QString index = QStringLiteral(QYV_PROGRAM_DIR "/help/index.html");
  // Exit code 3, which the opener's comment describes as having nothing to show the file with.
  Opener opener(dir, 3);
  dialogs.answer(qyv::dbCopy);
  run(QStringLiteral("miHelp"));
  // Waited for because the message comes only after the opener has finished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.isEmpty(); }, 60000));
  EXPECT_EQ(dialogs.messages[0].text,
            QStringLiteral("Не найдена программа для просмотра справки.\r\rФайл справки: ") + index);
  EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Ошибка"));
  // Copy comes first, and answering it puts the file's path on the clipboard.
  EXPECT_EQ(dialogs.messages[0].buttons, (QList<int>{qyv::dbCopy, qyv::dbOk}));
  EXPECT_EQ(QApplication::clipboard()->text(), index);
  // no opener at all: the same message at once
  dialogs.messages.clear();
  const QByteArray path = qgetenv("PATH");
  // A PATH that holds no opener: the message comes at once, so it is counted without waiting.
  qputenv("PATH", QFile::encodeName(dir + QStringLiteral("/empty")));
  run(QStringLiteral("miWhatsnew"));
  qputenv("PATH", path);
  ASSERT_EQ(dialogs.messages.size(), 1);
  // The changes item names its own file, changes_list.htm, rather than the index.
  EXPECT_TRUE(dialogs.messages[0].text.endsWith(QStringLiteral("/help/changes_list.htm")));
}

// With no server to reach, the remote support's download fails with words;
// its question goes on with Enter.
TEST_F(Menus, RemoteSupportWithNoServerSaysWhy) {
  startAs(QStringLiteral("admin"), QStringLiteral("secret-admin"));
  dialogs.messages.clear();
  run(QStringLiteral("miRemoteSupport"));
  // Exactly two boxes: the question, whose default button is OK, then the error, which has a
  // non-blank text.
  ASSERT_EQ(dialogs.messages.size(), 2);
  EXPECT_EQ(dialogs.messages[0].defaultButton, qyv::dbOk);
  EXPECT_EQ(dialogs.messages[1].caption, QStringLiteral("Ошибка"));
  EXPECT_FALSE(dialogs.messages[1].text.trimmed().isEmpty());
  // A failed download leaves no file behind.
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/nrdn_qs.exe")));
}

// The program's own icon on its windows, and Qt's standard dialogs in
// Russian: the file dialog of the restore from a backup.
TEST_F(Menus, TheProgramsIconAndRussianStandardDialogs) {
  // Points the program path at the build folder, where the icon's SVG and the translations lie.
  gAppExeName = QStringLiteral(QYV_PROGRAM_DIR "/qyv");
  EXPECT_TRUE(QFileInfo(QStringLiteral(QYV_PROGRAM_DIR "/qyv.svg")).isFile());
  EXPECT_TRUE(SetUpApplicationResources(*qApp)) << "Qt's translations";
  // drawn from the program's SVG, not merely named
  EXPECT_FALSE(QApplication::windowIcon().pixmap(32).isNull());
  // Equal cache keys show the main window uses the application's own icon.
  EXPECT_EQ(frm->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
  gAppExeName = dir + QStringLiteral("/qyv");
  startAs(QStringLiteral("admin"), QStringLiteral("secret-admin"));
  QStringList buttons;
  QString icon;
  onModal([&](QWidget* w) {
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
      if (b->isVisible() && !b->text().isEmpty()) buttons << b->text();
    icon = w->windowIcon().isNull() ? QStringLiteral("none") : QString();
    static_cast<QDialog*>(w)->reject();
  });
  // With the scripted service removed, a real Qt file dialog opens; the call returns the previous
  // service, which is put back right after.
  qyv::DialogService* scripted = qyv::setDialogService(nullptr);
  run(QStringLiteral("miDBRestore"));
  qyv::setDialogService(scripted);
  // Russian translations are loaded: the dialog shows "Отмена" and no English "Cancel".
  EXPECT_TRUE(buttons.contains(QStringLiteral("Отмена"))) << buttons.join(QLatin1Char(',')).toStdString();
  EXPECT_FALSE(buttons.contains(QStringLiteral("Cancel")));
  // The handler records "none" only when the dialog has no icon; an empty string means it has one.
  EXPECT_EQ(icon, QString());
}

// At the window's designed size and wider, the report set and the period
// show whole; a long institution name gives way, whole in its tooltip.
TEST_F(Menus, StatusBarPanelsHoldTheirTexts) {
  const QString org = QStringLiteral("Муниципальное бюджетное общеобразовательное учреждение средняя "
                                     "общеобразовательная школа № 1 имени А. С. Пушкина");
  data.sets = {{3, QStringLiteral("Бюджетная отчетность (месячная)")}};
  data.orgs = {{7, QStringLiteral("0101000000000000"), org, QString()}};
  startAs(QStringLiteral("admin"), QStringLiteral("secret-admin"));
  const QSize designed = frm->size();
  // The designed width, then 1024 and 1400, keeping the designed height.
  for (const int width : {designed.width(), 1024, 1400}) {
    SCOPED_TRACE(width);
    frm->resize(width, designed.height());
    QCoreApplication::processEvents();
    // cutTexts must report nothing on the status bar at any of these widths.
    EXPECT_EQ(qyvtest::cutTexts(frm->statusBar()), QStringList());
    auto* set = frm->findChild<QLabel*>(QStringLiteral("sbMainPanel2"));
    EXPECT_EQ(set->text(), QStringLiteral("Набор отчетов: Бюджетная отчетность (месячная)"));
    // The report-set panel never gets narrower than 260.
    EXPECT_GE(set->width(), 260) << "at least as designed";
    EXPECT_EQ(frm->findChild<QLabel*>(QStringLiteral("sbMainPanel3"))->text(),
              QStringLiteral("Отчетный период: Сентябрь 2026"));
    auto* institution = frm->findChild<QLabel*>(QStringLiteral("sbMainPanel1"));
    EXPECT_TRUE(institution->text().startsWith(QStringLiteral("Учреждение: Муниципальное")));
    // When the institution's text is shortened, its full text must be in the tooltip.
    if (institution->text() != QStringLiteral("Учреждение: ") + org)
      EXPECT_EQ(institution->toolTip(), QStringLiteral("Учреждение: ") + org);
  }
}

TEST(Balloon, OnePerButtonUnderItsMiddleUntilClosed) {
  QWidget window;
  auto* bar = new QToolBar(&window);
  auto* b = new QToolButton(bar);
  b->setText(QStringLiteral("Импорт"));
  b->setMinimumSize(111, 44);
  bar->addWidget(b);
  window.resize(400, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_FALSE(BalloonShown(b));
  HideBalloon(b);  // none: nothing happens
  ShowBalloon(b, 1, QStringLiteral("Новые отчеты на сервере"),
              QStringLiteral("Найдены новые отчеты на сервере обмена.\rВыполните их импорт.") + QString(600, 'x'));
  ASSERT_TRUE(BalloonShown(b));
  auto* tip = b->findChild<QWidget*>(QStringLiteral("Balloon"));
  ASSERT_TRUE(tip);
  auto* text = tip->findChild<QLabel*>(QStringLiteral("BalloonText"));
  // The shown text is cut to 511 characters, and the "\r" in it becomes "\n".
  EXPECT_EQ(text->text().length(), 511);
  EXPECT_TRUE(text->text().startsWith(QStringLiteral("Найдены новые отчеты на сервере обмена.\nВыполните")));
  const QPoint anchor = b->mapToGlobal(QPoint(b->width() / 2, b->height()));
  // The balloon's top lies on the button's bottom edge, and its span covers the button's middle.
  EXPECT_EQ(tip->geometry().top(), anchor.y());
  EXPECT_LE(tip->geometry().left(), anchor.x());
  EXPECT_GE(tip->geometry().right(), anchor.x());
  // A second notice for the same button changes nothing.
  ShowBalloon(b, 1, QStringLiteral("Другое"), QStringLiteral("Другой текст"));
  // Still one balloon on the button, still with the first text.
  EXPECT_EQ(b->findChildren<QWidget*>(QStringLiteral("Balloon")).size(), 1);
  EXPECT_TRUE(text->text().startsWith(QStringLiteral("Найдены")));
  // The close button hides the balloon, after which a new one can be shown.
  tip->findChild<QToolButton*>(QStringLiteral("BalloonClose"))->click();
  EXPECT_FALSE(BalloonShown(b));
  ShowBalloon(b, 1, QStringLiteral("Снова"), QStringLiteral("Текст"));
  EXPECT_TRUE(BalloonShown(b));
  HideBalloon(b);
  EXPECT_FALSE(BalloonShown(b));
  ShowBalloon(b, 1, QStringLiteral("Снова"), QStringLiteral("Текст"));
  // The balloon is a child of its button, so deleting the button frees it too.
  delete b;  // the balloon goes with its button
  auto* other = new QToolButton(bar);
  bar->addWidget(other);
  EXPECT_FALSE(BalloonShown(other));
}

// A balloon stays above every window: while a modal window is open it is put
// aside, one asked for meanwhile waits too, and both come back under their
// buttons when the window closes.
TEST(Balloon, NoneCoversAModalWindow) {
  QWidget window;
  auto* bar = new QToolBar(&window);
  auto* update = new QToolButton(bar);
  auto* import = new QToolButton(bar);
  bar->addWidget(update);
  bar->addWidget(import);
  window.resize(400, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ShowBalloon(update, 1, QStringLiteral("Новая версия программы"), QStringLiteral("Текст"));
  auto* updateTip = update->findChild<QWidget*>(QStringLiteral("Balloon"));
  ASSERT_TRUE(updateTip && updateTip->isVisible());
  QDialog others(&window);
  others.setWindowTitle(QStringLiteral("Разное"));
  bool checked = false;
  // A zero-delay timer runs inside exec()'s event loop, that is, while the dialog is open and
  // modal.
  QTimer::singleShot(0, &others, [&] {
    // While a modal window is open the balloon is hidden but still counts as shown.
    EXPECT_FALSE(updateTip->isVisible());
    EXPECT_TRUE(BalloonShown(update)) << "put aside, not closed";
    // A balloon asked for during the modal window is created but not shown.
    ShowBalloon(import, 1, QStringLiteral("Новые отчеты на сервере"), QStringLiteral("Текст"));
    EXPECT_TRUE(BalloonShown(import));
    auto* importTip = import->findChild<QWidget*>(QStringLiteral("Balloon"));
    EXPECT_TRUE(importTip && !importTip->isVisible());
    checked = true;
    others.reject();
  });
  others.exec();
  ASSERT_TRUE(checked);
  for (QToolButton* b : {update, import}) {
    auto* tip = b->findChild<QWidget*>(QStringLiteral("Balloon"));
    ASSERT_TRUE(tip);
    // Once the dialog closes, both balloons come back within 5 s, each with its top on its
    // button's bottom edge.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }, 5000));
    EXPECT_EQ(tip->geometry().top(), b->mapToGlobal(QPoint(0, b->height())).y());
  }
  HideBalloon(update);
  HideBalloon(import);
}
