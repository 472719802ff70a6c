#include "shell/Others.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/RegManager.h"
#include "core/Session.h"
#include "core/ThdTimer.h"
#include "core/Utils.h"
#include "exchange/HTTPManager.h"
#include "platform/fb/Database.h"
#include "shell/AppControl.h"
#include "shell/MainWindow.h"
#include "shell/ShellData.h"
#include "shell/ShellWindows.h"

namespace {
// The result with which "Создать БД" leaves the window's loop.
const int kCreateDB = 2;

template <class T>
T* named(T* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QString cu(const char* name) { return ReadRegCU(RegKeyRoot, QString::fromLatin1(name)); }

// A colour box of the standard colours, each with its swatch and name; the
// item data is the colour value.
QComboBox* colorBox(QWidget* parent, const char* name) {
  auto* box = named(new QComboBox(parent), name);
  for (const auto& [value, title] : TfrmOthers::StandardColors()) {
    QPixmap swatch(16, 12);
    swatch.fill(QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF));
    QPainter(&swatch).drawRect(0, 0, 15, 11);
    box->addItem(QIcon(swatch), title, value);
  }
  return box;
}

// A stored colour that is none of the standard ones is kept as it is.
void selectColor(QComboBox* box, int value) {
  int i = box->findData(value);
  if (i < 0) {
    box->addItem(QStringLiteral("Другой"), value);
    i = box->count() - 1;
  }
  box->setCurrentIndex(i);
}

// A stored colour, or the default when it is missing or no number.
int storedColor(const char* name, int def) {
  bool ok = false;
  const int v = cu(name).trimmed().toInt(&ok);
  return ok ? v : def;
}

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

const char* const kPrgIntervalLabel = "Периодичность проверки обновлений программы (в минутах):";
const char* const kOtchIntervalLabel = "Периодичность проверки обновлений отчетов (в минутах):";

// The most minutes whose milliseconds a check's timer holds.
const int kMaxMinutes = int(0xFFFFFFFFu / 60000u);

bool isServerPath(const QString& path) {
  QString host, file;
  qyv::fb::Database::splitName(path, &host, &file);
  return !host.isEmpty();
}

}  // namespace

bool RefuseField(QLineEdit* field, const QString& label) {
  QString name = label.trimmed();
  if (name.endsWith(QLatin1Char(':'))) name.chop(1);
  if (field) {
    field->setFocus();
    field->selectAll();
  }
  gUtils->ErrorDialog(QStringLiteral("Неверно указано значение поля \"%1\"!").arg(name), QStringLiteral("Ошибка"));
  return false;
}

bool ReadMinutesField(QLineEdit* field, const QString& label, int* minutes) {
  const QString text = field->text().trimmed();
  bool digits = !text.isEmpty();
  for (QChar c : text) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  bool ok = false;
  const qint64 v = digits ? text.toLongLong(&ok) : -1;
  if (!ok || v > kMaxMinutes) return RefuseField(field, label);
  *minutes = int(v);
  return true;
}

const QList<QPair<int, QString>>& TfrmOthers::StandardColors() {
  static const QList<QPair<int, QString>> colors = {
      {0x000000, QStringLiteral("Черный")},     {0x000080, QStringLiteral("Темно-красный")},
      {0x008000, QStringLiteral("Зеленый")},    {0x008080, QStringLiteral("Оливковый")},
      {0x800000, QStringLiteral("Темно-синий")}, {0x800080, QStringLiteral("Фиолетовый")},
      {0x808000, QStringLiteral("Сине-зеленый")}, {0x808080, QStringLiteral("Серый")},
      {0xC0C0C0, QStringLiteral("Серебристый")}, {0x0000FF, QStringLiteral("Красный")},
      {0x00FF00, QStringLiteral("Салатовый")},  {0x00FFFF, QStringLiteral("Желтый")},
      {0xFF0000, QStringLiteral("Синий")},      {0xFF00FF, QStringLiteral("Фуксия")},
      {0xFFFF00, QStringLiteral("Голубой")},    {0xFFFFFF, QStringLiteral("Белый")},
  };
  return colors;
}

TfrmOthers::TfrmOthers(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmOthers"));
  setWindowTitle(QStringLiteral("Разное"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* lay = new QVBoxLayout(this);
  lay->setSizeConstraint(QLayout::SetFixedSize);
  auto label = [](const QString& text, QWidget* parent) { return new QLabel(text, parent); };

  gbDB = named(new QGroupBox(QStringLiteral("Настройки базы данных"), this), "gbDB");
  auto* g = new QGridLayout(gbDB);
  g->addWidget(label(QStringLiteral("Путь к БД:"), gbDB), 0, 0);
  edtDBPath = named(new QLineEdit(gbDB), "edtDBPath");
  edtDBPath->setMinimumWidth(320);
  g->addWidget(edtDBPath, 0, 1);
  btnCreateDB = named(new QPushButton(QStringLiteral("Создать БД"), gbDB), "btnCreateDB");
  btnCreateDB->setAutoDefault(false);
  g->addWidget(btnCreateDB, 0, 2);
  // The server's administrator (needed to create, upgrade and back up a
  // database on a server); an embedded database needs none.
  lblDBAdminPassword = named(new QLabel(QStringLiteral("Пароль администратора БД:"), gbDB), "lblDBAdminPassword");
  g->addWidget(lblDBAdminPassword, 1, 0);
  edtDBAdminPassword = named(new QLineEdit(gbDB), "edtDBAdminPassword");
  edtDBAdminPassword->setEchoMode(QLineEdit::Password);
  g->addWidget(edtDBAdminPassword, 1, 1);
  connect(edtDBPath, &QLineEdit::textChanged, this, [this] { ShowAdminPassword(); });
  lay->addWidget(gbDB);

  gbServer = named(new QGroupBox(QStringLiteral(" Настройки сервера обмена и обновления"), this), "gbServer");
  auto* s = new QGridLayout(gbServer);
  int row = 0;
  s->addWidget(label(QStringLiteral("Адрес сервера:"), gbServer), row, 0);
  edtServerHost = named(new QLineEdit(gbServer), "edtServerHost");
  s->addWidget(edtServerHost, row++, 1, 1, 2);
  edtUseHTTPS =
      named(new QCheckBox(QStringLiteral("Использовать протокол HTTPS (рекомендуется)"), gbServer), "edtUseHTTPS");
  s->addWidget(edtUseHTTPS, row++, 1, 1, 2);
  s->addWidget(label(QStringLiteral("Прокси:"), gbServer), row, 0);
  edtProxyDetails = named(new QLineEdit(QStringLiteral("не задан"), gbServer), "edtProxyDetails");
  edtProxyDetails->setReadOnly(true);
  edtProxyDetails->setFocusPolicy(Qt::ClickFocus);
  s->addWidget(edtProxyDetails, row, 1);
  btnProxyDetails = named(new QPushButton(QStringLiteral("Настроить"), gbServer), "btnProxyDetails");
  btnProxyDetails->setAutoDefault(false);
  s->addWidget(btnProxyDetails, row++, 2);
  s->addWidget(label(QStringLiteral("Имя пользователя:"), gbServer), row, 0);
  edtProxyUser = named(new QLineEdit(gbServer), "edtProxyUser");
  s->addWidget(edtProxyUser, row++, 1, 1, 2);
  s->addWidget(label(QStringLiteral("Пароль:"), gbServer), row, 0);
  edtProxyPsw = named(new QLineEdit(gbServer), "edtProxyPsw");
  edtProxyPsw->setEchoMode(QLineEdit::Password);
  s->addWidget(edtProxyPsw, row++, 1, 1, 2);
  const struct {
    const char* caption;
    QLineEdit** edit;
    const char* name;
  } numbers[] = {
      {"Таймаут соединения/приема/передачи (в минутах через ;):", &edtTimeouts, "edtTimeouts"},
      {kPrgIntervalLabel, &edtUpdatePrgInterval, "edtUpdatePrgInterval"},
      {kOtchIntervalLabel, &edtUpdateOtchInterval, "edtUpdateOtchInterval"},
  };
  for (const auto& n : numbers) {
    s->addWidget(label(QString::fromUtf8(n.caption), gbServer), row, 0, 1, 2);
    *n.edit = named(new QLineEdit(gbServer), n.name);
    s->addWidget(*n.edit, row++, 2);
  }
  lay->addWidget(gbServer);

  gbOther = named(new QGroupBox(QStringLiteral("Дополнительные настройки"), this), "gbOther");
  auto* o = new QGridLayout(gbOther);
  row = 0;
  const struct {
    const char* caption;
    QCheckBox** box;
    const char* name;
  } flags[] = {
      {"Не использовать логин для входа как код учреждения", &cbNoLoginAsUchr, "cbNoLoginAsUchr"},
      {"Создавать подкаталоги при экспорте на съемный носитель", &cbSubdirsOnImport, "cbSubdirsOnImport"},
      {"Использовать разделитель групп разрядов в суммах", &cbIsThousandSeparator, "cbIsThousandSeparator"},
      {"Полное наименование учреждения в заголовках отчетов", &cbFullOrgName, "cbFullOrgName"},
      {"Не показывать съемные накопители при импорте/экспорте", &cbNoRemovableDrives, "cbNoRemovableDrives"},
      {"Отключить отображение ошибок КС", &cbNoErrorVisible, "cbNoErrorVisible"},
  };
  for (const auto& f : flags) {
    *f.box = named(new QCheckBox(QString::fromUtf8(f.caption), gbOther), f.name);
    o->addWidget(*f.box, row++, 0, 1, 5);
  }
  o->addWidget(label(QStringLiteral("Период хранения архивов:"), gbOther), row, 0);
  rbBackUpYear = named(new QRadioButton(QStringLiteral("1 год"), gbOther), "rbBackUpYear");
  rbBackUpAllTime = named(new QRadioButton(QStringLiteral("Неограниченный"), gbOther), "rbBackUpAllTime");
  rbBackUpYear->setChecked(true);
  auto* backups = new QButtonGroup(gbOther);
  backups->addButton(rbBackUpYear);
  backups->addButton(rbBackUpAllTime);
  o->addWidget(rbBackUpYear, row, 1, 1, 2);
  o->addWidget(rbBackUpAllTime, row++, 3, 1, 2);
  const struct {
    const char* caption;
    QComboBox** back;
    const char* backName;
    QComboBox** text;
    const char* textName;
  } colors[] = {
      {"Цвет ячеек автосуммирования:", &edtColorAutosum, "edtColorAutosum", &edtColorFAutosum, "edtColorFAutosum"},
      {"Цвет ячеек контроля:", &edtColorControl, "edtColorControl", &edtColorFControl, "edtColorFControl"},
  };
  for (const auto& c : colors) {
    o->addWidget(label(QString::fromUtf8(c.caption), gbOther), row, 0);
    o->addWidget(label(QStringLiteral("фон"), gbOther), row, 1);
    *c.back = colorBox(gbOther, c.backName);
    o->addWidget(*c.back, row, 2);
    o->addWidget(label(QStringLiteral("текст"), gbOther), row, 3);
    *c.text = colorBox(gbOther, c.textName);
    o->addWidget(*c.text, row++, 4);
  }
  // The caption takes two lines.
  cbExportFK_0503769_1214_otd =
      named(new QCheckBox(QStringLiteral("Экспорт ФК: показать отдельно строки с ненулевыми графами 12-14\n"
                                         "счетов x40140/60 в формах 0503769/169"),
                          gbOther),
            "cbExportFK_0503769_1214_otd");
  o->addWidget(cbExportFK_0503769_1214_otd, row++, 0, 1, 5);
  lay->addWidget(gbOther);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnOthersOK = named(new QPushButton(QStringLiteral("OK"), this), "btnOthersOK");
  btnOthersCancel = named(new QPushButton(QStringLiteral("Отмена"), this), "btnOthersCancel");
  // No default button: Enter moves on everywhere, on a button it presses it.
  btnOthersOK->setAutoDefault(false);
  btnOthersCancel->setAutoDefault(false);
  buttons->addWidget(btnOthersOK);
  buttons->addWidget(btnOthersCancel);
  lay->addLayout(buttons);
  connect(btnOthersOK, &QPushButton::clicked, this, &TfrmOthers::btnOthersOKClick);
  connect(btnOthersCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnProxyDetails, &QPushButton::clicked, this, &TfrmOthers::btnProxyDetailsClick);
  connect(btnCreateDB, &QPushButton::clicked, this, &TfrmOthers::btnCreateDBClick);
  InstallEnterMovesFocus(this);
}

void TfrmOthers::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
  // Centred on the screen at every showing, at the size its groups give it.
  if (layout()) layout()->activate();
  adjustSize();
  if (QScreen* sc = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(sc->availableGeometry().center());
    move(frame.topLeft());
  }
}

void TfrmOthers::FormShow() {
  FOldDBPath = gSession->DBPath;
  edtDBPath->setText(gSession->DBPath);
  edtDBAdminPassword->setText(gShellData ? gShellData->AdminPassword() : QString());
  ShowAdminPassword();
  gbServer->setVisible(!FOnlyDBSettings);
  gbOther->setVisible(!FOnlyDBSettings);
  const bool admin = FOnlyDBSettings || gSession->Mode == 0;
  for (QWidget* w : std::initializer_list<QWidget*>{edtDBPath, btnCreateDB, edtDBAdminPassword, edtServerHost,
                                                    cbNoLoginAsUchr, cbSubdirsOnImport})
    w->setEnabled(admin);
  if (!FOnlyDBSettings) FillSettings();
}

void TfrmOthers::ShowAdminPassword() {
  const bool server = isServerPath(DatabasePathFromUser(edtDBPath->text()));
  lblDBAdminPassword->setVisible(server);
  edtDBAdminPassword->setVisible(server);
}

void TfrmOthers::WriteAdminPassword() {
  if (!edtDBAdminPassword->isVisibleTo(this) || !gShellData) return;
  const QString typed = edtDBAdminPassword->text();
  if (typed == gShellData->AdminPassword()) return;
  if (TAppControl::WriteProtected(QStringLiteral("DBAdminPassword"), typed)) gShellData->SetAdminPassword(typed);
}

void TfrmOthers::FillSettings() {
  const TSession& s = *gSession;
  edtServerHost->setText(s.ServerHost);
  edtUseHTTPS->setChecked(s.ServerHost.toUpper().contains(QLatin1String("HTTPS://")));
  QString proxy;
  if (gHTTPManager && gHTTPManager->GetProxyInfo(proxy)) edtProxyDetails->setText(proxy);
  edtProxyUser->setText(s.ProxyUser);
  edtProxyPsw->setText(s.ProxyPsw);
  edtTimeouts->setText(cu("Timeouts"));
  edtUpdatePrgInterval->setText(QString::number(s.UpdatePrgInterval));
  edtUpdateOtchInterval->setText(QString::number(s.UpdateOtchInterval));
  const QPair<QCheckBox*, const char*> flags[] = {
      {cbNoLoginAsUchr, "NoLoginAsUchr"},       {cbSubdirsOnImport, "SubdirsOnImport"},
      {cbIsThousandSeparator, "IsThousandSeparator"}, {cbFullOrgName, "FullOrgName"},
      {cbNoRemovableDrives, "NoRemovableDrives"}, {cbNoErrorVisible, "NoErrorVisible"},
      {cbExportFK_0503769_1214_otd, "ExportFK_0503769_1214_otd"},
  };
  for (const auto& [box, name] : flags) box->setChecked(cu(name) == QLatin1String("1"));
  const QString period = cu("PeriodBackUp");
  (period.isEmpty() || period == QLatin1String("1") ? rbBackUpYear : rbBackUpAllTime)->setChecked(true);
  selectColor(edtColorAutosum, storedColor("ColorAutosum", 65535));
  selectColor(edtColorFAutosum, storedColor("ColorFAutosum", 0));
  selectColor(edtColorControl, storedColor("ColorControl", 128));
  selectColor(edtColorFControl, storedColor("ColorFControl", 16777215));
}

bool TfrmOthers::ReadNumbers(int* prgInterval, int* otchInterval) {
  return ReadMinutesField(edtUpdatePrgInterval, QString::fromUtf8(kPrgIntervalLabel), prgInterval) &&
         ReadMinutesField(edtUpdateOtchInterval, QString::fromUtf8(kOtchIntervalLabel), otchInterval);
}

void TfrmOthers::WriteSettings(int prgInterval, int otchInterval) {
  TSession& s = *gSession;
  const int oldPrg = s.UpdatePrgInterval;
  const int oldOtch = s.UpdateOtchInterval;
  // The values share one settings file: once a write fails the others would
  // fail alike, and its message is shown once.
  bool failed = false;
  auto put = [&failed](const char* name, const QString& value) {
    if (!failed) failed = !WriteRegCU(RegKeyRoot, QString::fromLatin1(name), value);
  };
  put("ServerHost", SetURLScheme(edtServerHost->text(), edtUseHTTPS->isChecked()));
  put("ProxyUser", edtProxyUser->text());
  if (!failed) failed = !TAppControl::WriteProtected(QStringLiteral("ProxyPsw"), edtProxyPsw->text());
  put("Timeouts", edtTimeouts->text());

  s.UpdatePrgInterval = prgInterval;
  // Under "-disableautoupdate" the window shows 0 for this run only; the
  // stored interval changes only when the user typed another one.
  if (!(frmMain && frmMain->FNoAutoUpd && s.UpdatePrgInterval == oldPrg))
    put("UpdatePrgInterval", QString::number(s.UpdatePrgInterval));
  if (s.UpdatePrgInterval != oldPrg && frmMain && frmMain->UpdatePrgTimer())
    frmMain->UpdatePrgTimer()->SetInterval(TfrmMain::CheckInterval(s.UpdatePrgInterval));

  s.UpdateOtchInterval = otchInterval;
  put("UpdateOtchInterval", QString::number(s.UpdateOtchInterval));
  if (s.Mode != 1 && s.UpdateOtchInterval != oldOtch && frmMain) {
    if (oldOtch == 0) frmMain->StartCheckUpdateOtch();
    if (frmMain->UpdateOtchTimer())
      frmMain->UpdateOtchTimer()->SetInterval(TfrmMain::CheckInterval(s.UpdateOtchInterval));
  }

  put("NoLoginAsUchr", flag(cbNoLoginAsUchr->isChecked()));
  put("SubdirsOnImport", flag(cbSubdirsOnImport->isChecked()));
  put("IsThousandSeparator", flag(cbIsThousandSeparator->isChecked()));
  put("FullOrgName", flag(cbFullOrgName->isChecked()));
  put("NoRemovableDrives", flag(cbNoRemovableDrives->isChecked()));
  put("NoErrorVisible", flag(cbNoErrorVisible->isChecked()));
  put("PeriodBackUp", flag(rbBackUpYear->isChecked()));
  put("ColorAutosum", QString::number(edtColorAutosum->currentData().toInt()));
  put("ColorControl", QString::number(edtColorControl->currentData().toInt()));
  put("ColorFAutosum", QString::number(edtColorFAutosum->currentData().toInt()));
  put("ColorFControl", QString::number(edtColorFControl->currentData().toInt()));
  put("ExportFK_0503769_1214_otd", flag(cbExportFK_0503769_1214_otd->isChecked()));
}

bool TfrmOthers::TimeoutsTyped() {
  const QString error = TimeoutsSettingError(edtTimeouts->text());
  if (error.isEmpty()) return true;
  gUtils->ErrorDialog(error, QStringLiteral("Ошибка"));
  edtTimeouts->setFocus();
  return false;
}

void TfrmOthers::btnOthersOKClick() {
  if (!FOnlyDBSettings) {
    int prgInterval = 0, otchInterval = 0;
    // Nothing is written while a value cannot be taken; the window stays.
    if (!TimeoutsTyped() || !ReadNumbers(&prgInterval, &otchInterval)) return;
    WriteSettings(prgInterval, otchInterval);
  }
  WriteAdminPassword();
  const QString path = DatabasePathFromUser(edtDBPath->text());
  if (path != FOldDBPath) {
    if (gUtils->ConfirmationDialog(
            QStringLiteral("Для сохранения изменений необходимо перезагрузить программу. Завершить работу?"), 1)) {
      // The default is the absence of the value: it is removed (nothing to do
      // when none was stored) and never written, not even when the removal
      // fails (that shows its message and leaves the old path).
      if (IsDefaultDatabasePath(path)) {
        DeleteRegLM(RegKeyRoot, QStringLiteral("Base"));
      } else {
        WriteRegLM(RegKeyRoot, QStringLiteral("Base"), path);
      }
      done(QDialog::Rejected);
      ShellCloseActions();
      return;
    }
    edtDBPath->setText(FOldDBPath);
  }
  accept();
}

// There is no system dialog of proxy settings: the window closes without
// saving and says where the proxy comes from.
void TfrmOthers::btnProxyDetailsClick() {
  reject();
  QString proxy;
  if (!gHTTPManager || !gHTTPManager->GetProxyInfo(proxy)) proxy = QStringLiteral("не задан");
  gUtils->InformationDialog(QStringLiteral("Прокси-сервер задается переменными окружения http_proxy, https_proxy "
                                           "или all_proxy.\rСейчас: ") +
                            proxy);
}

// Hiding a window ends its modal loop, so the creation runs between two
// showings of the window; the typed path stays in the edit.
void TfrmOthers::btnCreateDBClick() { done(kCreateDB); }

int TfrmOthers::exec() {
  for (;;) {
    const int result = QDialog::exec();
    if (result != kCreateDB) return result;
    CreateDB();
  }
}

void TfrmOthers::CreateDB() {
  const bool wasConnected = gShellData->Connected();
  const QString oldName = gShellData->DatabaseName();
  const QString oldPassword = gShellData->AdminPassword();
  if (wasConnected) gShellData->DisconnectDB();
  gShellData->SetDatabaseName(DatabasePathFromUser(edtDBPath->text()));
  // A server's database is created with the password typed beside it.
  if (edtDBAdminPassword->isVisibleTo(this)) gShellData->SetAdminPassword(edtDBAdminPassword->text());
  if (gShellData->CreateNewDB())
    gUtils->InformationDialog(QStringLiteral("База данных успешно создана!"));
  else
    gUtils->ErrorDialog(gShellData->UpdInstLastError(), QStringLiteral("Ошибка создания БД"));
  if (wasConnected) {
    gShellData->SetDatabaseName(oldName);
    gShellData->SetAdminPassword(oldPassword);
    gShellData->ConnectDB();
  }
}
