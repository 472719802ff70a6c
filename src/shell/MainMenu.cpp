// The main window's menu, toolbar and status bar, the user modes and
// sub-modes and the commands.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <memory>

#include "core/Session.h"
#include "core/ThdTimer.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "platform/Balloon.h"
#include "platform/DialogService.h"
#include "platform/instance/WindowMessages.h"
#include "shell/AppControl.h"
#include "shell/Auth.h"
#include "shell/MainWindow.h"
#include "shell/Others.h"
#include "shell/ShellData.h"

namespace {

// Visibility by user mode (administrator, report preparation, report
// reception); every other item keeps its designed state, visible.
struct ModeVisibility {
  // Matches the object name of a menu action, of a toolbar button, or the toolbar itself
  // ("tbMain").
  const char* name;
  // Indexed by gSession->Mode: 0 administrator, 1 report preparation, 2 report reception.
  bool inMode[3];
};
// tlbtnUpdatePrg is hidden in every mode. After ApplyUserMode applies this table it posts
// WM_UPDATEHINT, and HandleUpdateHint shows the button again when a newer version is known.
const ModeVisibility kModeVisibility[] = {
    {"miMainSetting", {1, 1, 1}},    {"miCatalog", {1, 0, 0}},       {"miOthers", {1, 1, 1}},
    {"miOrganizations", {1, 0, 0}},  {"miBudgetClassification", {1, 0, 0}},
    {"miUsers", {1, 0, 0}},          {"miReportConfig", {1, 0, 0}},  {"miInput", {1, 1, 1}},
    {"miImport", {1, 0, 1}},         {"miImportSelf", {1, 1, 1}},    {"miExport", {1, 1, 1}},
    {"miReportTotal", {1, 0, 1}},    {"miTableTotal", {1, 0, 1}},    {"miOtherWorks", {1, 1, 1}},
    {"miOtchManager", {1, 1, 1}},    {"miExternalImport", {1, 0, 1}}, {"miAuth", {1, 1, 1}},
    {"miHelp", {1, 1, 1}},           {"miForAdmin", {1, 0, 0}},      {"tbMain", {1, 1, 1}},
    {"tlbtnMainSetting", {1, 1, 1}}, {"tlbtnInputMode", {1, 1, 1}},  {"tlbtnImportMode", {1, 0, 1}},
    {"tlbtnExportMode", {1, 1, 1}},  {"tlbtnTotalMode", {1, 0, 1}},  {"tlbtnUpdatePrg", {0, 0, 0}},
    {"tlbtnHelp", {1, 1, 1}},        {"tlbtnExit", {1, 1, 1}},
};

// Indexed by the same mode. For example, Mode 2 gives a caption ending " [Прием отчетов]".
const char* const kModeSuffix[3] = {" [Администратор]", " [Подготовка отчетов]", " [Прием отчетов]"};

// Function-local statics are built once, on first use. The KBK and account lists extend this one,
// so all three share its first three entries.
const QStringList& kosguTypes() {
  static const QStringList t = {QStringLiteral("Доходы"), QStringLiteral("Расходы"), QStringLiteral("Источники фин")};
  return t;
}
const QStringList& kbkTypes() {
  // Gives four types: the three KOSGU types plus "Прочее".
  static const QStringList t = kosguTypes() + QStringList{QStringLiteral("Прочее")};
  return t;
}
const QStringList& accountTypes() {
  static const QStringList t = kosguTypes() + QStringList{QStringLiteral("Любой")};
  return t;
}
const QStringList& subsidicTypes() {
  static const QStringList t = {QStringLiteral("Для бюджетных"), QStringLiteral("Для казенных")};
  return t;
}

// The toolbar's action of one of its buttons (its visibility is the
// button's).
QAction* barAction(QToolBar* bar, QWidget* w) {
  // A widget placed on a QToolBar is shown and hidden through the QAction that addWidget created
  // for it. This returns nullptr when the widget is not on the bar.
  for (QAction* a : bar->actions())
    if (bar->widgetForAction(a) == w) return a;
  return nullptr;
}

QMenu* subMenu(QMenu* parent, const char* name, const QString& caption) {
  QMenu* m = parent->addMenu(caption);
  // The name goes on both the menu and its menu action, so the findChild<QAction*> in
  // ApplyUserMode finds the submenu item by name.
  m->setObjectName(QString::fromLatin1(name));
  m->menuAction()->setObjectName(QString::fromLatin1(name));
  return m;
}

}  // namespace

// Built once, in TCatalogOpening's field order. Example: the miAccount row opens table ACCOUNT
// with code length 9 and the four account types titled "Тип КБК". Its row height is 30, and its
// code column width of 0 keeps the default.
const QList<TCatalogOpening>& TfrmMain::CatalogOpenings() {
  // item, table, caption, code length, short names, types, types' title,
  // row height, code column width
  static const QList<TCatalogOpening> list = {
      {QStringLiteral("miAccount"), QStringLiteral("ACCOUNT"), QStringLiteral("План счетов"), 9, false,
       accountTypes(), QStringLiteral("Тип КБК"), 30, 0},
      {QStringLiteral("miFin"), QStringLiteral("FIN"), QStringLiteral("Виды финансового обеспечения"), 1, true, {},
       {}, 0, 0},
      {QStringLiteral("miKOSGU"), QStringLiteral("KOSGU"), QStringLiteral("КОСГУ"), 3, false, kosguTypes(),
       QStringLiteral("Тип"), 0, 0},
      {QStringLiteral("miKBK"), QStringLiteral("KBK"), QStringLiteral("КБК"), 20, false, kbkTypes(),
       QStringLiteral("Тип"), 30, 0},
      {QStringLiteral("miKGBK"), QStringLiteral("KGBK"), QStringLiteral("Коды глав по БК"), 3, false, {}, {}, 0, 60},
      {QStringLiteral("miRazdB"), QStringLiteral("RAZDB"), QStringLiteral("Разделы/подразделы расходов бюджета"), 4,
       false, {}, {}, 0, 60},
      {QStringLiteral("miCSRB"), QStringLiteral("CSRB"), QStringLiteral("Целевые статьи расходов бюджета"), 7, false,
       {}, {}, 0, 60},
      {QStringLiteral("miElemB"), QStringLiteral("ELEMB"), QStringLiteral("Коды элемента бюджета"), 2, false, {}, {},
       0, 60},
      {QStringLiteral("miDealTypes"), QStringLiteral("DEALTYPES"), QStringLiteral("Типы сделок"), 1, false, {}, {}, 0,
       0},
      {QStringLiteral("miSubsidic"), QStringLiteral("SUBSIDIC"), QStringLiteral("Целевые программы"), 9, true,
       subsidicTypes(), QStringLiteral("Тип"), 43, 0},
      {QStringLiteral("miFinvl"), QStringLiteral("FINVL"), QStringLiteral("Виды финансовых вложений"), 2, false, {},
       {}, 0, 40},
      {QStringLiteral("miOKATO"), QStringLiteral("OKATO"), QStringLiteral("ОКТМО/ОКАТО"), 8, false, {}, {}, 0, 90},
      {QStringLiteral("miITStr"), QStringLiteral("ITSTR"), QStringLiteral("Строки информационно-комм. технологий"), 3,
       false, {}, {}, 0, 60},
  };
  return list;
}

QAction* TfrmMain::AddCommand(QMenu* menu, const char* name, const QString& caption, void (TfrmMain::*handler)(),
                              std::function<bool()> available) {
  // The action is parented to menu, so ApplyUserMode's recursive findChild from the menu bar
  // reaches it by name.
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  // The handler is optional. The catalog items pass nullptr and connect their own lambda.
  if (handler) connect(a, &QAction::triggered, this, handler);
  // Only actions with a predicate are re-evaluated by RefreshCommands. The others keep whatever
  // enabled state they have.
  if (available) available_.append({a, std::move(available)});
  return a;
}

// icon is cast to QStyle::StandardPixmap. Every button is recorded, even one without a predicate,
// and RefreshCommands treats an empty predicate as available.
QToolButton* TfrmMain::AddButton(const char* name, const QString& caption, int icon, void (TfrmMain::*handler)(),
                                 std::function<bool()> available) {
  auto* b = new QToolButton(tbMain);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(caption);
  b->setIcon(tbMain->style()->standardIcon(QStyle::StandardPixmap(icon)));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // At least the designed size; wider where the caption needs it.
  b->setMinimumSize(111, 44);
  tbMain->addWidget(b);
  if (handler) connect(b, &QToolButton::clicked, this, handler);
  buttonAvailable_.append({b, std::move(available)});
  return b;
}

void TfrmMain::CreateMenus() {
  // The returned predicate reads the std::function by reference at refresh time. An entry
  // installed after CreateMenus is therefore seen on the next RefreshCommands. This relies on the
  // entry being a member that outlives the menus.
  auto has = [](const auto& entry) { return [&entry] { return bool(entry); }; };
  auto inputAvailable = [this] {
    // Mode 1 needs the report-preparation entry. Any other mode, and a null session, needs the
    // reception entry.
    return gSession && gSession->Mode == 1 ? bool(Entries.InputModeLow) : bool(Entries.InputModeHigh);
  };
  // The Свод button stays usable while either of its two menu items has an entry.
  auto totalAvailable = [this] { return Entries.TotalParameters || Entries.TableParameters; };

  // The top menus open with Alt and their first letter.
  miSettings = menuBar()->addMenu(QStringLiteral("&Настройка"));
  miSettings->setObjectName(QStringLiteral("miSettings"));
  // As in subMenu, the name is set on both objects so the visibility table can find the top menu.
  miSettings->menuAction()->setObjectName(QStringLiteral("miSettings"));
  AddCommand(miSettings, "miMainSetting", QStringLiteral("Главная настройка"), &TfrmMain::miMainSettingClick);
  AddCommand(miSettings, "miRekvSetting", QStringLiteral("Реквизиты учреждения"), &TfrmMain::miRekvSettingClick,
             has(Entries.RekvSetting));
  QMenu* miCatalog = subMenu(miSettings, "miCatalog", QStringLiteral("Справочники"));
  AddCommand(miCatalog, "miUsers", QStringLiteral("Пользователи системы"), &TfrmMain::miUsersClick,
             has(Entries.Users));
  AddCommand(miCatalog, "miReportConfig", QStringLiteral("Конфигурация отчетов"), &TfrmMain::miReportConfigClick,
             has(Entries.ReportConfig));
  miCatalog->addSeparator();
  AddCommand(miCatalog, "miOrganizations", QStringLiteral("Учреждения"), &TfrmMain::miOrganizationsClick,
             has(Entries.Organizations));
  // Each catalog item opens the catalog window as its row of the openings
  // table says.
  auto addCatalogs = [&](QMenu* parent, std::initializer_list<std::pair<const char*, const char*>> items) {
    // For each requested name the openings table is scanned. A name without a row adds no item.
    for (const auto& [name, caption] : items) {
      for (const TCatalogOpening& o : CatalogOpenings()) {
        if (o.item != QLatin1String(name)) continue;
        QAction* a = AddCommand(parent, name, QString::fromUtf8(caption), nullptr, has(Entries.Catalog));
        // The row is copied into the lambda, so each item passes its own opening to
        // miCatalogClick.
        connect(a, &QAction::triggered, this, [this, o] { miCatalogClick(o); });
      }
    }
  };
  addCatalogs(miCatalog, {{"miAccount", "План счетов"}});
  addCatalogs(subMenu(miCatalog, "miBudgetClassification", QStringLiteral("Бюджетная классификация")),
              {{"miFin", "Виды финансового обеспечения"},
               {"miKOSGU", "КОСГУ"},
               {"miKBK", "КБК"},
               {"miKGBK", "Коды глав по БК"},
               {"miRazdB", "Разделы/подразделы"},
               {"miCSRB", "Целевые статьи расходов"},
               {"miElemB", "Коды элемента бюджета"}});
  QMenu* miCatalogOthers = subMenu(miCatalog, "miCatalogOthers", QStringLiteral("Прочие"));
  AddCommand(miCatalogOthers, "miCombinations", QStringLiteral("Комбинации для ввода задолженностей"),
             &TfrmMain::miCombinationsClick, has(Entries.Combinations));
  addCatalogs(miCatalogOthers, {{"miDealTypes", "Типы сделок"},
                                {"miSubsidic", "Целевые программы"},
                                {"miFinvl", "Виды финансовых вложений"},
                                {"miOKATO", "ОКАТО"},
                                {"miITStr", "Строки информационно-комм. технологий"}});
  // No predicate is given, so this command is never disabled by RefreshCommands.
  AddCommand(miSettings, "miOthers", QStringLiteral("Разное"), &TfrmMain::miOthersClick);

  miWork = menuBar()->addMenu(QStringLiteral("&Работа"));
  miWork->setObjectName(QStringLiteral("miWork"));
  miWork->menuAction()->setObjectName(QStringLiteral("miWork"));
  // The same predicate drives this item and the Ввод toolbar button.
  AddCommand(miWork, "miInput", QStringLiteral("Ввод"), &TfrmMain::miInputClick, inputAvailable);
  AddCommand(miWork, "miImport", QStringLiteral("Импорт"), &TfrmMain::miImportClick, has(Entries.ImportWindow));
  AddCommand(miWork, "miImportSelf", QStringLiteral("Импорт собственных отчетов"), &TfrmMain::miImportSelfClick,
             has(Entries.ImportWindow));
  AddCommand(miWork, "miExport", QStringLiteral("Экспорт"), &TfrmMain::miExportClick, has(Entries.ExportWindow));
  AddCommand(miWork, "miReportTotal", QStringLiteral("Сводный отчет"), &TfrmMain::miReportTotalClick,
             has(Entries.TotalParameters));
  AddCommand(miWork, "miTableTotal", QStringLiteral("Сводная таблица"), &TfrmMain::miTableTotalClick,
             has(Entries.TableParameters));
  miWork->addSeparator();
  QMenu* miOtherWorks = subMenu(miWork, "miOtherWorks", QStringLiteral("Разное"));
  AddCommand(miOtherWorks, "miOtchManager", QStringLiteral("Управление отчетами"), &TfrmMain::miOtchManagerClick,
             has(Entries.OtchManager));
  // Needs both the parameters window and the import operation; either one missing disables the
  // item.
  AddCommand(miOtherWorks, "miExternalImport", QStringLiteral("Импорт 0503127 из внешней бюджетной программы"),
             &TfrmMain::miExternalImportClick,
             [this] { return Entries.ExternalImportWindow && Entries.ExternalImport; });
  AddCommand(miOtherWorks, "miMinus769169", QStringLiteral("Преобразовать 0503169/0503769 2015 года"),
             &TfrmMain::miMinus769169Click, has(Entries.Minus169_769All));
  AddCommand(miOtherWorks, "miChgAccount2018", QStringLiteral("Преобразование счетов"),
             &TfrmMain::miChgAccount2018Click, has(Entries.ChgAccountAll));
  AddCommand(miOtherWorks, "miChgDealtype2019", QStringLiteral("Раздвоение строк в сводах 0503769/0503169"),
             &TfrmMain::miChgDealtype2019Click, has(Entries.ChgDealtypeAll));

  miService = menuBar()->addMenu(QStringLiteral("&Сервис"));
  miService->setObjectName(QStringLiteral("miService"));
  miService->menuAction()->setObjectName(QStringLiteral("miService"));
  AddCommand(miService, "miHelp", QStringLiteral("Помощь"), &TfrmMain::miHelpClick);
  AddCommand(miService, "miWhatsnew", QStringLiteral("Что нового"), &TfrmMain::miWhatsnewClick);
  miService->addSeparator();
  // Kept in a member so miPrgUpdateClick can disable it while an update runs.
  miPrgUpdate = AddCommand(miService, "miPrgUpdate", QStringLiteral("Обновить программу"),
                           &TfrmMain::miPrgUpdateClick, has(Entries.UpdatePrg));
  AddCommand(miService, "miRemoteSupport", QStringLiteral("Удаленная поддержка"), &TfrmMain::miRemoteSupportClick,
             has(Entries.RemoteSupport));
  miForAdmin = subMenu(miService, "miForAdmin", QStringLiteral("Для администратора"));
  AddCommand(miForAdmin, "miDBUpdate", QStringLiteral("Обновление базы данных"), &TfrmMain::miDBUpdateClick,
             has(Entries.DBUpdateWindow));
  AddCommand(miForAdmin, "miDBRestore", QStringLiteral("Восстановить базу данных из архива"),
             &TfrmMain::miDBRestoreClick);
  AddCommand(miForAdmin, "miKSEditor", QStringLiteral("Редактор КС"), nullptr);
  miService->addSeparator();
  AddCommand(miService, "miAbout", QStringLiteral("О программе"), &TfrmMain::miAboutClick);

  miExit = menuBar()->addMenu(QStringLiteral("&Выход"));
  miExit->setObjectName(QStringLiteral("miExit"));
  miExit->menuAction()->setObjectName(QStringLiteral("miExit"));
  AddCommand(miExit, "miAuth", QStringLiteral("Смена пользователя"), &TfrmMain::miAuthClick);
  AddCommand(miExit, "miShutdown", QStringLiteral("Завершение работы"), &TfrmMain::miShutdownClick);

  tbMain = new QToolBar(this);
  tbMain->setObjectName(QStringLiteral("tbMain"));
  // A fixed bar; addToolBar places it in the top area.
  tbMain->setMovable(false);
  addToolBar(tbMain);
  tlbtnMainSetting = AddButton("tlbtnMainSetting", QStringLiteral("Главная настройка"),
                               QStyle::SP_FileDialogDetailedView, &TfrmMain::miMainSettingClick);
  tlbtnInputMode = AddButton("tlbtnInputMode", QStringLiteral("Ввод"), QStyle::SP_FileDialogContentsView,
                             &TfrmMain::miInputClick, inputAvailable);
  tlbtnExportMode = AddButton("tlbtnExportMode", QStringLiteral("Экспорт"), QStyle::SP_ArrowUp,
                              &TfrmMain::miExportClick, has(Entries.ExportWindow));
  tlbtnImportMode = AddButton("tlbtnImportMode", QStringLiteral("Импорт"), QStyle::SP_ArrowDown,
                              &TfrmMain::miImportClick, has(Entries.ImportWindow));
  // No click handler is given; the button only opens pmSvod.
  tlbtnTotalMode = AddButton("tlbtnTotalMode", QStringLiteral("Свод"), QStyle::SP_FileDialogListView, nullptr,
                             totalAvailable);
  auto* pmSvod = new QMenu(tlbtnTotalMode);
  pmSvod->setObjectName(QStringLiteral("pmSvod"));
  AddCommand(pmSvod, "pmiReport", QStringLiteral("Сводный отчет"), &TfrmMain::miReportTotalClick,
             has(Entries.TotalParameters));
  AddCommand(pmSvod, "pmiTable", QStringLiteral("Сводная таблица"), &TfrmMain::miTableTotalClick,
             has(Entries.TableParameters));
  tlbtnTotalMode->setMenu(pmSvod);
  // A click on the button itself opens its menu.
  tlbtnTotalMode->setPopupMode(QToolButton::InstantPopup);
  tlbtnUpdatePrg = AddButton("tlbtnUpdatePrg", QStringLiteral("Обновление"), QStyle::SP_BrowserReload,
                             &TfrmMain::miPrgUpdateClick, has(Entries.UpdatePrg));
  tlbtnHelp = AddButton("tlbtnHelp", QStringLiteral("Помощь"), QStyle::SP_DialogHelpButton, &TfrmMain::miHelpClick);
  // The main part of this button shuts down directly; its arrow offers the user change as well.
  tlbtnExit = AddButton("tlbtnExit", QStringLiteral("Выход"), QStyle::SP_DialogCloseButton,
                        &TfrmMain::miShutdownClick);
  auto* pmExit = new QMenu(tlbtnExit);
  pmExit->setObjectName(QStringLiteral("pmExit"));
  AddCommand(pmExit, "pmiAuth", QStringLiteral("Смена пользователя"), &TfrmMain::miAuthClick);
  AddCommand(pmExit, "pmiShutdown", QStringLiteral("Завершение работы"), &TfrmMain::miShutdownClick);
  tlbtnExit->setMenu(pmExit);
  // MenuButtonPopup splits the button: a click runs miShutdownClick, and the arrow opens pmExit.
  tlbtnExit->setPopupMode(QToolButton::MenuButtonPopup);
  // The update button and the whole bar stay hidden until ApplyUserMode shows what the session's
  // mode allows.
  ShowUpdateButton(false);
  tbMain->hide();
}

void TfrmMain::RefreshCommands() {
  // Each predicate is called again on every refresh.
  for (const auto& [a, available] : available_) a->setEnabled(available());
  // The buttons a report window locks while it is open.
  const QToolButton* const lockable[] = {tlbtnMainSetting, tlbtnInputMode, tlbtnImportMode, tlbtnExportMode,
                                         tlbtnTotalMode};
  for (const auto& [b, available] : buttonAvailable_) {
    // locked_ comes from SwitchSubMode and affects only these five buttons.
    const bool locked = locked_ && std::find(std::begin(lockable), std::end(lockable), b) != std::end(lockable);
    // Example: in sub-mode 0 the Импорт button is disabled even when ImportWindow is set, while
    // Помощь and Выход stay enabled.
    b->setEnabled((!available || available()) && !locked);
  }
}

void TfrmMain::ApplyUserMode() {
  const TSession& s = *gSession;
  QString caption = QStringLiteral("ЖЫВ - Пользователь: ") + s.User;
  // A mode above 2 gets only the bare caption and skips the menus, the visibility table and the
  // status bar. The timers and the update hint below still run.
  if (s.Mode <= 2) {
    caption += QString::fromUtf8(kModeSuffix[s.Mode]);
    // Enabling all four first and then re-disabling two means miService and miExit stay usable
    // under a lock.
    for (QMenu* m : {miSettings, miWork, miService, miExit}) m->setEnabled(true);
    // An open report window keeps its lock.
    for (QMenu* m : {miSettings, miWork}) m->setEnabled(!locked_);
    // Lookup order is the bar itself, then its direct child buttons through their actions, then
    // any menu-bar action. A name that none of these find is skipped.
    for (const ModeVisibility& v : kModeVisibility) {
      const QString name = QString::fromLatin1(v.name);
      const bool on = v.inMode[s.Mode];
      if (name == QLatin1String("tbMain"))
        tbMain->setVisible(on);
      else if (auto* b = tbMain->findChild<QToolButton*>(name, Qt::FindDirectChildrenOnly))
        barAction(tbMain, b)->setVisible(on);
      else if (auto* a = menuBar()->findChild<QAction*>(name))  // not the report windows' items
        a->setVisible(on);
    }
    RefreshCommands();
    sbPanel[0]->setFullText(QStringLiteral("Учреждение: ") + s.Organization);
    sbPanel[1]->setFullText(QStringLiteral("Набор отчетов: ") + s.ReportSet);
    // The stored month string is turned into a number for the month name; for example, "03" gives
    // 3.
    sbPanel[2]->setFullText(QStringLiteral("Отчетный период: ") + gUtils->GetMonthName(s.MonthStr.toInt()) +
                            QLatin1Char(' ') + s.YearStr);
  }
  setWindowTitle(caption);
  // The new-reports check is restarted from scratch. Mode 1 never gets it, and an interval of 0
  // leaves it stopped.
  if (FUpdateOtchTimer && FUpdateOtchTimer->Enabled()) StopCheckUpdateOtch();
  if (s.Mode != 1 && s.UpdateOtchInterval != 0) StartCheckUpdateOtch();
  // Posted rather than called, so the hint runs after this pass. It brings back the update button
  // the table has just hidden, when a newer version is known.
  qyv::postWindowMessage(this, qyv::WM_UPDATEHINT, 1, 0);
}

// Goes through barAction, because the button's visibility is its toolbar action's.
void TfrmMain::ShowUpdateButton(bool on) { barAction(tbMain, tlbtnUpdatePrg)->setVisible(on); }

void TfrmMain::SwitchSubMode() {
  if (!gSession) return;
  const int sm = gSession->SubMode;
  // Only 0, 1 and 255 are acted on. Any other value keeps the previous lock.
  if (sm != 0 && sm != 1 && sm != 255) return;
  // 255 unlocks; 0 and 1 lock.
  locked_ = sm != 255;
  // Unlike ApplyUserMode, this also covers miForAdmin.
  for (QMenu* m : {miSettings, miWork, miForAdmin}) m->setEnabled(!locked_);
  RefreshCommands();
}

// ---- commands ----

bool TfrmMain::PasswordRechecked(const QString& refusal) {
  // The session's stored user and password are checked again against the users data. Only -1
  // refuses.
  if (gShellData->Users_CheckPassword(gSession->User, gSession->Password) != -1) return true;
  gUtils->ErrorDialog(refusal, QStringLiteral("Ошибка"));
  return false;
}

void TfrmMain::miMainSettingClick() {
  // More than one visible form means something besides the main window is open. Declining leaves
  // everything as it is.
  if (gUtils->VisibleFormCount() > 1) {
    if (!gUtils->ConfirmationDialog(
            QStringLiteral("Для перехода к главной настройке необходимо закрыть все окна. Продолжить?"), 1))
      return;
    CloseAllWindows();
  }
  // The context is reloaded and the mode reapplied only when the setting step reports true.
  if (RunMainSetting()) {
    ReloadContext();
    ApplyUserMode();
  }
}

void TfrmMain::miRekvSettingClick() {
  if (Entries.RekvSetting) Entries.RekvSetting(this);
}

void TfrmMain::miUsersClick() {
  if (Entries.Users) Entries.Users(this);
}

void TfrmMain::miReportConfigClick() {
  if (Entries.ReportConfig) Entries.ReportConfig(this);
}

void TfrmMain::miOrganizationsClick() {
  if (Entries.Organizations) Entries.Organizations(this);
}

void TfrmMain::miCombinationsClick() {
  if (Entries.Combinations) Entries.Combinations(this);
}

void TfrmMain::miCatalogClick(const TCatalogOpening& opening) {
  if (Entries.Catalog) Entries.Catalog(this, opening);
}

void TfrmMain::miOthersClick() {
  TfrmOthers frm(this);
  // false asks for the full dialog.
  frm.FOnlyDBSettings = false;
  // Deinitialized is checked after the modal loop, in case shutdown began while it ran.
  if (frm.exec() != QDialog::Accepted || Deinitialized) return;
  gAppControl->LoadOtherSettings();
  // Restarting makes the new interval take effect. StartCheckUpdatePrg also applies FNoAutoUpd.
  StopCheckUpdatePrg();
  StartCheckUpdatePrg();
  // The version already found keeps its button.
  qyv::postWindowMessage(this, qyv::WM_UPDATEHINT, 1, 0);
  // An interval of 0 leaves the new-reports check stopped.
  if (FUpdateOtchTimer) StopCheckUpdateOtch();
  if (gSession->Mode != 1 && gSession->UpdateOtchInterval != 0) StartCheckUpdateOtch();
}

void TfrmMain::miInputClick() {
  const int mode = gSession->Mode;
  if (mode == 1) {
    // The returned window is kept in frmInputModeLow, which miPrgUpdateClick closes before an
    // update.
    if (Entries.InputModeLow) frmInputModeLow = Entries.InputModeLow(this);
  } else if (mode == 0 || mode == 2) {
    // Opening the reception window removes the new-reports notice.
    if (BalloonShown(tlbtnImportMode)) HideBalloon(tlbtnImportMode);
    if (Entries.InputModeHigh) frmInputModeHigh = Entries.InputModeHigh(this);
  }
}

void TfrmMain::miImportClick() {
  if (!Entries.ImportWindow ||
      !PasswordRechecked(QStringLiteral("Импорт невозможен из-за неверного пароля пользователя!\r"
                                        "Смените пароль или обратитесь к разработчику!")))
    return;
  // The import window is told whether the new-reports notice was showing when the command was
  // chosen.
  const bool lastOtch = BalloonShown(tlbtnImportMode);
  if (lastOtch) HideBalloon(tlbtnImportMode);
  Entries.ImportWindow(this, false, lastOtch);
}

void TfrmMain::miImportSelfClick() {
  if (!Entries.ImportWindow ||
      !PasswordRechecked(QStringLiteral("Импорт невозможен из-за неверного пароля пользователя!\r"
                                        "Смените пароль или обратитесь к разработчику!")))
    return;
  // The self-import mode never starts from the notice.
  Entries.ImportWindow(this, true, false);
}

void TfrmMain::miExportClick() {
  if (!Entries.ExportWindow ||
      !PasswordRechecked(QStringLiteral("Экспорт невозможен из-за неверного пароля пользователя!\r"
                                        "Смените пароль или обратитесь к разработчику!")))
    return;
  Entries.ExportWindow(this);
}

void TfrmMain::miReportTotalClick() {
  if (Entries.TotalParameters) Entries.TotalParameters(this);
}

void TfrmMain::miTableTotalClick() {
  if (Entries.TableParameters) Entries.TableParameters(this);
}

void TfrmMain::miOtchManagerClick() {
  if (Entries.OtchManager) Entries.OtchManager(this);
}

void TfrmMain::miExternalImportClick() {
  if (!Entries.ExternalImportWindow || !Entries.ExternalImport) return;
  // The unique_ptr frees the dialog on every return path, including after the import.
  std::unique_ptr<QDialog> frm(Entries.ExternalImportWindow(this));
  if (!frm || frm->exec() != QDialog::Accepted) return;
  auto* file = frm->findChild<QLineEdit*>(QStringLiteral("edtExternalImportModeFileName"));
  TExternalImportArgs args;
  args.fileName = file ? file->text() : QString();
  // An empty name also fails isFile, so a missing field ends here too.
  if (!QFileInfo(args.fileName).isFile()) {
    gUtils->ErrorDialog(QStringLiteral("Файл для импорта не найден!"), QStringLiteral("Ошибка"));
    return;
  }
  auto* allOrg = frm->findChild<QCheckBox*>(QStringLiteral("cbAllOrg"));
  args.allOrg = allOrg && allOrg->isChecked();
  auto* org = frm->findChild<QComboBox*>(QStringLiteral("cbExternalImportModeOrg"));
  // With no combo or no selection, all institutions are imported with orgId 0, whatever the check
  // box says.
  if (!org || org->currentIndex() < 0) {
    args.orgId = 0;
    args.allOrg = true;
  } else {
    args.orgId = frm->property("OrgId").toLongLong();
  }
  auto* month = frm->findChild<QComboBox*>(QStringLiteral("cbExternalImportModeMonth"));
  auto* year = frm->findChild<QLineEdit*>(QStringLiteral("edtExternalImportModeYear"));
  // The combo index is zero-based. For example, index 2 gives "3", and a missing combo gives "1".
  args.period = TUtils::GeneratePeriod(QString::number((month ? month->currentIndex() : 0) + 1),
                                       year ? year->text() : QString());
  args.finId = frm->property("FinId").toLongLong();
  // Hidden before the import runs, so the dialog does not stay on screen during it.
  frm->hide();
  if (Entries.ExternalImport(args)) gUtils->InformationDialog(QStringLiteral("Импорт успешно завершен!"));
}

void TfrmMain::ShowConversionOutcome(const QString& outcome) {
  // An empty outcome shows nothing.
  if (!outcome.isEmpty()) gUtils->InformationDialog(outcome);
}

void TfrmMain::miMinus769169Click() {
  if (Entries.Minus169_769All &&
      gUtils->ConfirmationDialog(QStringLiteral("Преобразовать данные отчетов 0503169 и 0503769 в 2015 году\r\n"
                                                " (перенос отрицательных сумм)?")))
    ShowConversionOutcome(Entries.Minus169_769All());
}

void TfrmMain::miChgAccount2018Click() {
  if (Entries.ChgAccountAll &&
      gUtils->ConfirmationDialog(QStringLiteral("Преобразовать счета в отчетах текущего периода?")))
    ShowConversionOutcome(Entries.ChgAccountAll());
}

void TfrmMain::miChgDealtype2019Click() {
  if (Entries.ChgDealtypeAll &&
      gUtils->ConfirmationDialog(
          QStringLiteral("Устранить раздвоение строк в сводах отчетов 0503769/0503169 текущего периода?")))
    ShowConversionOutcome(Entries.ChgDealtypeAll());
}

void TfrmMain::miHelpClick() {
  if (!OpenHelpFile()) gUtils->ErrorDialog(QStringLiteral("Файл помощи не найден!"), QStringLiteral("Ошибка"));
}

void TfrmMain::miWhatsnewClick() {
  // Opens the help at its changes page; the error is the same one miHelpClick shows.
  if (!OpenHelpFile(kHelpChangesPage)) gUtils->ErrorDialog(QStringLiteral("Файл помощи не найден!"), QStringLiteral("Ошибка"));
}

void TfrmMain::miPrgUpdateClick() {
  if (!Entries.UpdatePrg) return;
  // Open report windows are closed before the update starts.
  if (frmInputModeLow && frmInputModeLow->isVisible()) frmInputModeLow->close();
  if (Entries.TotalModeWindow)
    if (QWidget* total = Entries.TotalModeWindow(); total && total->isVisible()) total->close();
  HideBalloon(tlbtnUpdatePrg);
  ShowUpdateButton(false);
  // Disabled during the call so the update cannot be started again from the menu.
  miPrgUpdate->setEnabled(false);
  QString error;
  bool started = false;
  if (Entries.UpdatePrg(true, &error, &started)) {
    // A success with empty text shows no dialog.
    if (!error.isEmpty()) gUtils->InformationDialog(error);
  } else {
    gUtils->ErrorDialog(error, QStringLiteral("Ошибка обновления"));
  }
  // If shutdown began during the update, the window is left untouched.
  if (Deinitialized) return;
  qyv::postWindowMessage(this, qyv::WM_UPDATEHINT, 1, 0);
  miPrgUpdate->setEnabled(true);
}

void TfrmMain::miRemoteSupportClick() {
  if (Entries.RemoteSupport) Entries.RemoteSupport(this);
}

void TfrmMain::miDBUpdateClick() {
  if (!Entries.DBUpdateWindow) return;
  // Reconnects before showing the dialog; DBConnected records whether that worked.
  gShellData->DisconnectDB();
  gSession->DBConnected = gShellData->ConnectDB();
  bool fullUpd = false, doBackup = false, doSweep = false;
  // A cancel leaves the database reconnected but not updated.
  if (!Entries.DBUpdateWindow(this, &fullUpd, &doBackup, &doSweep)) return;
  // UpdInstLastError supplies the text both on success and on failure.
  if (gShellData->UpdateDB(fullUpd, doBackup, doSweep))
    gUtils->InformationDialog(gShellData->UpdInstLastError());
  else
    gUtils->ErrorDialog(gShellData->UpdInstLastError(), QStringLiteral("Ошибка обновления БД"));
}

void TfrmMain::miDBRestoreClick() {
  qyv::FileDialogRequest r;
  r.kind = qyv::FileDialogRequest::Open;
  // The dialog opens in the backup folder under the program's directory.
  r.folder = qyv::appDir() + gSession->BackupDir;
  const QString file = qyv::dialogs().fileDialog(r);
  if (file.isEmpty()) return;
  // Restored from the backup folder by name, whichever folder it was picked in.
  QString name = QFileInfo(file).fileName();
  // The last four characters are dropped; for example, "name.ext" becomes "name".
  name.chop(4);
  if (!gShellData->RestoreDB(name, false, true)) {
    gUtils->ErrorDialog(gShellData->UpdInstLastError(), QStringLiteral("Ошибка восстановления БД"));
    return;
  }
  // The flags follow the order miDBUpdateClick passes: no full update, a backup, and no sweep.
  if (gShellData->UpdateDB(false, true, false))
    gUtils->InformationDialog(QStringLiteral("Восстановление из архива успешно выполнено!"));
  else
    gUtils->ErrorDialog(gShellData->UpdInstLastError(), QStringLiteral("Ошибка обновления БД"));
}

void TfrmMain::miAboutClick() {
  // Frees the start-up splash if it is still alive, and the QPointer turns null. A new splash is
  // then shown modally as the about box.
  delete frmSplash_;
  TfrmSplash about(this);
  about.exec();
}

void TfrmMain::miAuthClick() {
  if (gUtils->VisibleFormCount() > 1) {
    if (!gUtils->ConfirmationDialog(
            QStringLiteral("Для смены пользователя необходимо закрыть все окна. Продолжить?"), 1))
      return;
    CloseAllWindows();
  }
  // If the authorization step returns false, the current user stays and no institution is
  // selected.
  if (!ShowAuthStep()) return;
  SelectLoginOrganization();
}

// Closing goes through closeEvent, the one shutdown path.
void TfrmMain::miShutdownClick() { close(); }
