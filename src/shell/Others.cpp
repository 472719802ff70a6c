/*
 * Builds and runs the "Разное" dialog: a fixed group for the database path and the server
 * administrator's password, then the groups that BuildSettings lays out from the OtherSettings
 * rows. controls_ holds one widget per row in row order, and FillSettings, TypedSettings and
 * WriteSettings pair rows[i] with controls_[i] and typed[i]. The first showing fills the controls.
 * OK validates every typed value before any is written, then stores the settings and the
 * administrator's password, and after confirmation a new database path followed by closing the
 * program. With FOnlyDBSettings only the database group is shown and used. "Создать БД" leaves the
 * modal loop with kCreateDB; exec then creates the database and reopens the window.
 */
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
#include "core/Utils.h"
#include "exchange/HTTPManager.h"
#include "platform/fb/Database.h"
#include "shell/AppControl.h"
#include "shell/OtherSettings.h"
#include "shell/ShellData.h"
#include "shell/ShellWindows.h"

namespace {
// The result with which "Создать БД" leaves the window's loop.
const int kCreateDB = 2;

template <class T>
T* named(T* w, const QString& name) {
  // The object name is how FillSettings and TypedSettings find the HTTPS box and the radio buttons
  // again with findChild.
  w->setObjectName(name);
  return w;
}
template <class T>
T* named(T* w, const char* name) {
  return named(w, QString::fromLatin1(name));
}

// A colour box of the standard colours, each with its swatch and name; the
// item data is the colour value.
QComboBox* colorBox(QWidget* parent, const QString& name) {
  auto* box = named(new QComboBox(parent), name);
  for (const auto& [value, title] : TfrmOthers::StandardColors()) {
    QPixmap swatch(16, 12);
    // The value holds red in its low byte and blue in its high byte: 0x0000FF gives QColor(255, 0,
    // 0), listed as "Красный", and 0xFF0000 gives blue.
    swatch.fill(QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF));
    // Outlines the 16×12 swatch along its last pixel column and row (15, 11).
    QPainter(&swatch).drawRect(0, 0, 15, 11);
    box->addItem(QIcon(swatch), title, value);
  }
  return box;
}

// A stored colour that is none of the standard ones is kept as it is.
void selectColor(QComboBox* box, int value) {
  int i = box->findData(value);
  if (i < 0) {
    // An unknown value such as 12345 gets an extra last item "Другой" carrying it as data, so
    // TypedSettings hands it back unchanged unless another colour is picked.
    box->addItem(QStringLiteral("Другой"), value);
    i = box->count() - 1;
  }
  box->setCurrentIndex(i);
}

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// The most minutes whose milliseconds a check's timer holds.
const int kMaxMinutes = int(0xFFFFFFFFu / 60000u);

// A path names a server database when splitName finds a host in it; only then is the
// administrator's password shown.
bool isServerPath(const QString& path) {
  QString host, file;
  qyv::fb::Database::splitName(path, &host, &file);
  return !host.isEmpty();
}

}  // namespace

// Always returns false, so a check can end with return RefuseField(...); a trailing colon is
// dropped from the label, so "Пароль:" is named "Пароль".
bool RefuseField(QLineEdit* field, const QString& label) {
  QString name = label.trimmed();
  if (name.endsWith(QLatin1Char(':'))) name.chop(1);
  // The field may be null; with one, focus returns to it with its text selected for retyping.
  if (field) {
    field->setFocus();
    field->selectAll();
  }
  gUtils->ErrorDialog(QStringLiteral("Неверно указано значение поля \"%1\"!").arg(name), QStringLiteral("Ошибка"));
  return false;
}

// Accepts only a trimmed, non-empty run of digits: " 15 " gives 15, while "-5", "+5", "1 5" and ""
// are refused.
bool ReadMinutesField(QLineEdit* field, const QString& label, int* minutes) {
  const QString text = field->text().trimmed();
  bool digits = !text.isEmpty();
  for (QChar c : text) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  bool ok = false;
  // A digit run too long for qint64 fails toLongLong and is refused like a number above
  // kMaxMinutes, 0xFFFFFFFF / 60000 = 71582: 71582 passes, 71583 is refused.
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
  // The fixed size follows the layout, so hiding a group or the password line shrinks the window
  // instead of leaving a gap.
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
  // Typing a path shows or hides the administrator's password at once, as the path gains or loses
  // a host.
  connect(edtDBPath, &QLineEdit::textChanged, this, [this] { ShowAdminPassword(); });
  lay->addWidget(gbDB);

  // The settings groups sit between the database group and the buttons, in row order.
  BuildSettings(lay);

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
  connect(btnCreateDB, &QPushButton::clicked, this, &TfrmOthers::btnCreateDBClick);
  InstallEnterMovesFocus(this);
}

void TfrmOthers::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The controls are filled at the first showing only; when exec reopens the window after a
  // creation, every edit keeps what was typed, saved or not.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
  // Centred on the screen at every showing, at the size its groups give it.
  if (layout()) layout()->activate();
  // Measured again at each showing because the groups or the password line may have been hidden or
  // shown since the size was last set.
  adjustSize();
  if (QScreen* sc = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(sc->availableGeometry().center());
    move(frame.topLeft());
  }
}

void TfrmOthers::FormShow() {
  // Kept for OK, which asks for a restart only when the normalized typed path differs from this
  // one.
  FOldDBPath = gSession->DBPath;
  edtDBPath->setText(gSession->DBPath);
  edtDBAdminPassword->setText(gShellData ? gShellData->AdminPassword() : QString());
  ShowAdminPassword();
  // The database controls and admin-only rows are changeable only in mode 0 or when the window
  // shows the database settings alone.
  const bool admin = FOnlyDBSettings || gSession->Mode == 0;
  for (QWidget* w : std::initializer_list<QWidget*>{edtDBPath, btnCreateDB, edtDBAdminPassword}) w->setEnabled(admin);
  const QList<TOtherSetting>& rows = OtherSettings();
  for (int i = 0; i < rows.size(); ++i) {
    // Hiding a group box hides every control in it, so with only database settings the database
    // group alone stays.
    if (rows[i].kind == TSettingKind::Group) controls_[i]->setVisible(!FOnlyDBSettings);
    if (rows[i].adminOnly) controls_[i]->setEnabled(admin);
  }
  if (!FOnlyDBSettings) FillSettings();
}

void TfrmOthers::ShowAdminPassword() {
  // DatabasePathFromUser is applied first so the host test sees the same path that OK would store.
  const bool server = isServerPath(DatabasePathFromUser(edtDBPath->text()));
  lblDBAdminPassword->setVisible(server);
  edtDBAdminPassword->setVisible(server);
}

void TfrmOthers::WriteAdminPassword() {
  // Nothing is written for a path without a host (hidden field) or without shell data, and an
  // unchanged password is not rewritten.
  if (!edtDBAdminPassword->isVisibleTo(this) || !gShellData) return;
  const QString typed = edtDBAdminPassword->text();
  if (typed == gShellData->AdminPassword()) return;
  // The shell's copy changes only when the protected store took the new password.
  if (TAppControl::WriteProtected(QStringLiteral("DBAdminPassword"), typed)) gShellData->SetAdminPassword(typed);
}

void TfrmOthers::BuildSettings(QVBoxLayout* lay) {
  QGroupBox* group = nullptr;
  QGridLayout* grid = nullptr;
  int line = 0;
  // The line of the colour boxes being filled, and its next column.
  int colourLine = 0, colourColumn = 0;
  auto label = [&](const QString& text, int column, int span = 1) {
    grid->addWidget(new QLabel(text, group), line, column, 1, span);
  };
  // Each pass appends exactly one widget to controls_ (for a group the box itself), so
  // controls_[i] stays paired with row i.
  for (const TOtherSetting& row : OtherSettings()) {
    const QString name = row.Control();
    QWidget* control = nullptr;
    switch (row.kind) {
      case TSettingKind::Group:
        group = named(new QGroupBox(row.Caption(), this), name);
        grid = new QGridLayout(group);
        line = 0;
        lay->addWidget(group);
        control = group;
        break;
      case TSettingKind::Text:
      case TSettingKind::Password:
      case TSettingKind::Address: {
        label(row.Caption(), 0);
        auto* edit = named(new QLineEdit(group), name);
        if (row.kind == TSettingKind::Password) edit->setEchoMode(QLineEdit::Password);
        // Edits span columns 1 and 2; an address puts its HTTPS box on its own line below.
        grid->addWidget(edit, line++, 1, 1, 2);
        if (row.kind == TSettingKind::Address) {
          const TSettingPart& https = row.parts.at(0);
          grid->addWidget(named(new QCheckBox(QString::fromUtf8(https.caption), group), https.control), line++, 1, 1, 2);
        }
        control = edit;
        break;
      }
      case TSettingKind::Proxy: {
        label(row.Caption(), 0);
        // Starts with the row's default "не задан", which FillSettings replaces only when the HTTP
        // manager reports a proxy.
        auto* edit = named(new QLineEdit(row.def, group), name);
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::ClickFocus);
        grid->addWidget(edit, line, 1);
        const TSettingPart& button = row.parts.at(0);
        auto* btn = named(new QPushButton(QString::fromUtf8(button.caption), group), button.control);
        btn->setAutoDefault(false);
        connect(btn, &QPushButton::clicked, this, &TfrmOthers::btnProxyDetailsClick);
        grid->addWidget(btn, line++, 2);
        control = edit;
        break;
      }
      case TSettingKind::Timeouts:
      case TSettingKind::Minutes:
        // The long caption spans columns 0 and 1, leaving column 2 to the short edit.
        label(row.Caption(), 0, 2);
        control = named(new QLineEdit(group), name);
        grid->addWidget(control, line++, 2);
        break;
      case TSettingKind::Flag:
        control = named(new QCheckBox(row.Caption(), group), name);
        // A column span of -1 stretches the box to the grid's last column.
        grid->addWidget(control, line++, 0, 1, -1);
        break;
      case TSettingKind::Choice: {
        label(row.Caption(), 0);
        // The button group makes the radio buttons exclusive; the first is checked and serves as
        // the row's control.
        auto* choices = new QButtonGroup(group);
        int column = 1;
        for (const TSettingPart& part : row.parts) {
          auto* rb = named(new QRadioButton(QString::fromUtf8(part.caption), group), part.control);
          if (!control) rb->setChecked(true);
          choices->addButton(rb);
          // Radio buttons go to columns 1, 3, 5 and so on, each spanning two.
          grid->addWidget(rb, line, column, 1, 2);
          column += 2;
          if (!control) control = rb;
        }
        ++line;
        break;
      }
      case TSettingKind::Colour:
        // A captioned colour row starts a line with its caption in column 0, note in 1 and box in
        // 2. The next row without a caption continues that line with note in 3 and box in 4, as
        // ColorAutosum and ColorFAutosum do.
        if (*row.caption) {
          colourLine = line++;
          colourColumn = 1;
          grid->addWidget(new QLabel(row.Caption(), group), colourLine, 0);
        }
        grid->addWidget(new QLabel(QString::fromUtf8(row.note), group), colourLine, colourColumn++);
        control = colorBox(group, name);
        grid->addWidget(control, colourLine, colourColumn++);
        break;
    }
    controls_ << control;
  }
}

void TfrmOthers::FillSettings() {
  const QList<TOtherSetting>& rows = OtherSettings();
  for (int i = 0; i < rows.size(); ++i) {
    const TOtherSetting& row = rows[i];
    QWidget* control = controls_[i];
    // The proxy is asked of the HTTP manager each time; no stored value is read.
    if (row.kind == TSettingKind::Proxy) {
      QString proxy;
      if (gHTTPManager && gHTTPManager->GetProxyInfo(proxy)) static_cast<QLineEdit*>(control)->setText(proxy);
      continue;
    }
    // Rows without a key (groups, the proxy) hold nothing to show.
    if (!row.key) continue;
    // Live rows show what this run holds in the session, such as an interval changed earlier in
    // the run; the others show the stored value or its default.
    const QString value = row.live ? SessionSetting(row) : StoredSetting(row);
    switch (row.kind) {
      case TSettingKind::Address:
        findChild<QCheckBox*>(QString::fromLatin1(row.parts.at(0).control))
            ->setChecked(value.toUpper().contains(QLatin1String("HTTPS://")));
        [[fallthrough]];
      case TSettingKind::Text:
      case TSettingKind::Password:
      case TSettingKind::Timeouts:
      case TSettingKind::Minutes:
        static_cast<QLineEdit*>(control)->setText(value);
        break;
      case TSettingKind::Flag:
        static_cast<QCheckBox*>(control)->setChecked(value == QLatin1String("1"));
        break;
      case TSettingKind::Choice: {
        // A value matching no part chooses the last: for PeriodBackUp "1" checks rbBackUpYear,
        // while "0" or e.g. "5" checks rbBackUpAllTime.
        const TSettingPart* chosen = &row.parts.last();
        for (const TSettingPart& part : row.parts)
          if (value == QLatin1String(part.value)) chosen = &part;
        findChild<QRadioButton*>(QString::fromLatin1(chosen->control))->setChecked(true);
        break;
      }
      case TSettingKind::Colour:
        selectColor(static_cast<QComboBox*>(control), value.toInt());
        break;
      case TSettingKind::Group:
      case TSettingKind::Proxy:
        break;
    }
  }
}

// Collects one text per row, empty for groups and the proxy, so typed[i] matches rows[i]. The
// first value that cannot be taken is reported with focus on its field, and the result is false.
bool TfrmOthers::TypedSettings(QStringList* typed) {
  const QList<TOtherSetting>& rows = OtherSettings();
  typed->clear();
  for (int i = 0; i < rows.size(); ++i) {
    const TOtherSetting& row = rows[i];
    QWidget* control = controls_[i];
    auto* edit = qobject_cast<QLineEdit*>(control);
    QString value;
    switch (row.kind) {
      case TSettingKind::Text:
      case TSettingKind::Password:
        value = edit->text();
        break;
      case TSettingKind::Address:
        // The HTTPS box sets the address's scheme through SetURLScheme.
        value = SetURLScheme(edit->text(),
                             findChild<QCheckBox*>(QString::fromLatin1(row.parts.at(0).control))->isChecked());
        break;
      case TSettingKind::Timeouts: {
        value = edit->text();
        const QString error = TimeoutsSettingError(value);
        if (!error.isEmpty()) {
          gUtils->ErrorDialog(error, QStringLiteral("Ошибка"));
          edit->setFocus();
          return false;
        }
        break;
      }
      case TSettingKind::Minutes: {
        int minutes = 0;
        if (!ReadMinutesField(edit, row.Caption(), &minutes)) return false;
        // Normalized to decimal, so "007" is stored as "7".
        value = QString::number(minutes);
        break;
      }
      case TSettingKind::Flag:
        value = flag(static_cast<QCheckBox*>(control)->isChecked());
        break;
      case TSettingKind::Choice:
        // As in FillSettings, with no checked button the last part's value stands.
        value = QString::fromLatin1(row.parts.last().value);
        for (const TSettingPart& part : row.parts)
          if (findChild<QRadioButton*>(QString::fromLatin1(part.control))->isChecked())
            value = QString::fromLatin1(part.value);
        break;
      case TSettingKind::Colour:
        value = QString::number(static_cast<QComboBox*>(control)->currentData().toInt());
        break;
      case TSettingKind::Group:
      case TSettingKind::Proxy:
        break;
    }
    *typed << value;
  }
  return true;
}

void TfrmOthers::WriteSettings(const QStringList& typed) {
  const QList<TOtherSetting>& rows = OtherSettings();
  // The values share one settings file: once a write fails the others would
  // fail alike, and its message is shown once.
  bool failed = false;
  for (int i = 0; i < rows.size(); ++i) {
    const TOtherSetting& row = rows[i];
    if (!row.key) continue;
    // An apply row goes into the session before its function runs, with the session's previous
    // value as before, e.g. 30 and then 45; the function then decides whether 45 is also written.
    // Other rows are written here but not put into the session.
    if (row.apply) {
      const int before = SessionSetting(row).toInt();
      KeepSetting(row, typed[i]);
      if (!row.apply(before, typed[i].toInt())) continue;
    }
    // After the first failed write no further row is written.
    if (!failed) failed = !WriteSetting(row, typed[i]);
  }
}

void TfrmOthers::btnOthersOKClick() {
  if (!FOnlyDBSettings) {
    QStringList typed;
    // Nothing is written while a value cannot be taken; the window stays.
    if (!TypedSettings(&typed)) return;
    WriteSettings(typed);
  }
  // The administrator's password is written even when the window shows only database settings.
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
      // The window ends rejected before ShellCloseActions runs the program's closing.
      done(QDialog::Rejected);
      ShellCloseActions();
      return;
    }
    // Declining restores the old path in the edit; the other settings, already written, stay, and
    // the window is accepted.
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
    // Any other result, OK or cancel, ends the loop; kCreateDB creates the database and shows the
    // window again with its edits as they were left.
    if (result != kCreateDB) return result;
    CreateDB();
  }
}

void TfrmOthers::CreateDB() {
  // The connection's state, name and password are saved so an open connection can be restored
  // after the creation.
  const bool wasConnected = gShellData->Connected();
  const QString oldName = gShellData->DatabaseName();
  const QString oldPassword = gShellData->AdminPassword();
  if (wasConnected) gShellData->DisconnectDB();
  gShellData->SetDatabaseName(DatabasePathFromUser(edtDBPath->text()));
  // A server's database is created with the password typed beside it.
  if (edtDBAdminPassword->isVisibleTo(this)) gShellData->SetAdminPassword(edtDBAdminPassword->text());
  // Success or failure is reported; on failure UpdInstLastError supplies the text.
  if (gShellData->CreateNewDB())
    gUtils->InformationDialog(QStringLiteral("База данных успешно создана!"));
  else
    gUtils->ErrorDialog(gShellData->UpdInstLastError(), QStringLiteral("Ошибка создания БД"));
  // Without an earlier connection nothing is restored: the new name, and a password typed for a
  // server, stay set in the shell data.
  if (wasConnected) {
    gShellData->SetDatabaseName(oldName);
    gShellData->SetAdminPassword(oldPassword);
    gShellData->ConnectDB();
  }
}
