/*
 * Runs the login dialog and turns a checked name and password into the session's user. btnOKClick
 * validates the fields and asks gShellData to check the pair. It then adds the name to the combo
 * box history when the mode is not 0 and fills gSession. Finally it stores or clears the
 * "DefaultUser" and "DefaultPsw" values that TAppControl::LoadDefaultUser reads at the next start.
 * The dialog also shows or hides the password, forgets a remembered name on Shift+Delete, and
 * opens a page from the program's help folder.
 */
#include "shell/Auth.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/Hstcbo.h"
#include "core/RegManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "core/base/AppPath.h"
#include "platform/DialogService.h"
#include "shell/AppControl.h"
#include "shell/ShellData.h"
#include "shell/ShellWindows.h"

namespace {

// What the users table holds of a name (USERS.USERNAME).
const int kMaxNameLength = 255;

// Draws a 20×20 eye on a transparent pixmap: a 16×8 outlined ellipse with a filled 5×5 pupil, both
// centred at (10, 10).
QIcon eyeIcon() {
  QPixmap pm(20, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1.5));
  p.drawEllipse(QRectF(2, 6, 16, 8));
  p.setBrush(QColor(60, 60, 60));
  p.drawEllipse(QRectF(7.5, 7.5, 5, 5));
  return QIcon(pm);
}

}  // namespace

const QString kHelpChangesPage = QStringLiteral("changes_list.htm");
const QString kHelpLoginPage = QStringLiteral("вход в программу/vhod v prog.html");

bool OpenHelpFile(const QString& page) {
  const QString help = qyv::appDir() + QStringLiteral("help/") + page;
  // Only the file's existence is checked here; the message passed on to OpenFileForUser names the
  // full path.
  if (!QFileInfo(help).isFile()) return false;
  OpenFileForUser(help, QStringLiteral("Не найдена программа для просмотра справки.\r\rФайл справки: ") + help, true);
  return true;
}

TfrmAuth::TfrmAuth(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAuth"));
  setWindowTitle(QStringLiteral("Вход в систему"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* lay = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  g->addWidget(new QLabel(QStringLiteral("Имя пользователя:"), this), 0, 0);
  edtLogin = new THistoryComboBox(this);
  edtLogin->setObjectName(QStringLiteral("edtLogin"));
  edtLogin->SetKey(QStringLiteral("Software\\QYV\\History_Logon"));
  edtLogin->setMinimumWidth(220);
  // Names are capped at kMaxNameLength (255), the same as the password field below.
  edtLogin->lineEdit()->setMaxLength(kMaxNameLength);
  g->addWidget(edtLogin, 0, 1, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Пароль:"), this), 1, 0);
  edtPassword = new QLineEdit(this);
  edtPassword->setObjectName(QStringLiteral("edtPassword"));
  edtPassword->setMaxLength(255);
  edtPassword->setEchoMode(QLineEdit::Password);
  g->addWidget(edtPassword, 1, 1);
  btnShowPsw = new QToolButton(this);
  btnShowPsw->setObjectName(QStringLiteral("btnShowPsw"));
  btnShowPsw->setAutoRaise(true);
  btnShowPsw->setIcon(eyeIcon());
  btnShowPsw->setToolTip(QStringLiteral("Показать/скрыть пароль"));
  // NoFocus keeps the eye button out of the focus chain between the name and the password.
  btnShowPsw->setFocusPolicy(Qt::NoFocus);
  g->addWidget(btnShowPsw, 1, 2);
  cbUseDefault = new QCheckBox(QStringLiteral("Использовать по умолчанию"), this);
  cbUseDefault->setObjectName(QStringLiteral("cbUseDefault"));
  g->addWidget(cbUseDefault, 2, 1, 1, 2);
  lay->addLayout(g);
  auto* row = new QHBoxLayout;
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnHelp = new QPushButton(QStringLiteral("Помощь"), this);
  btnHelp->setObjectName(QStringLiteral("btnHelp"));
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // None of the buttons is auto-default, so a focused button does not become the default that
  // Enter presses.
  for (QPushButton* b : {btnOK, btnHelp, btnCancel}) b->setAutoDefault(false);
  row->addStretch(1);
  row->addWidget(btnOK);
  row->addWidget(btnHelp);
  row->addWidget(btnCancel);
  lay->addLayout(row);
  connect(btnOK, &QPushButton::clicked, this, &TfrmAuth::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnShowPsw, &QToolButton::clicked, this, &TfrmAuth::btnShowPswClick);
  connect(btnHelp, &QPushButton::clicked, this, &TfrmAuth::btnHelpClick);
  // The filter watches the drop-down list's view, where eventFilter handles Shift+Delete.
  edtLogin->view()->installEventFilter(this);
  InstallEnterMovesFocus(this);

  // The history is read after the widgets are built, so the combo box starts filled with
  // remembered names.
  edtLogin->ReadRegistry();
  edtLogin->setFocus();
}

bool TfrmAuth::eventFilter(QObject* o, QEvent* e) {
  // Shift+Delete in the open list forgets the highlighted name.
  if (o == edtLogin->view() && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // The keypad flag is masked out, so Shift with the keypad Delete also counts; the key is
    // consumed even when no row is highlighted.
    if (k->key() == Qt::Key_Delete && (k->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
      const int row = edtLogin->view()->currentIndex().row();
      if (row >= 0) edtLogin->removeItem(row);
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TfrmAuth::btnOKClick() {
  const QString name = edtLogin->currentText();
  const QString psw = edtPassword->text();
  if (name.isEmpty()) {
    gUtils->ErrorDialog(QStringLiteral("Не указано имя пользователя!"), QStringLiteral("Ошибка"));
    return;
  }
  if (psw.isEmpty()) {
    gUtils->ErrorDialog(QStringLiteral("Не указан пароль пользователя!"), QStringLiteral("Ошибка"));
    return;
  }
  // -1 means the check failed or the pair was rejected; any other value becomes the session's
  // mode.
  const int mode = gShellData->Users_CheckPassword(name, psw);
  if (mode == -1) {
    // A check that could not run is told in the program's words; the
    // engine's text follows as the detail.
    const QString error = gShellData->GetLastError();
    // TdmDB's wrong-login text is shown alone; any other error is prefixed with the program's own
    // sentence.
    gUtils->ErrorDialog(error == TdmDB::WrongLoginText
                            ? error
                            : QStringLiteral("Не удалось проверить имя пользователя и пароль!\r\r") + error,
                        QStringLiteral("Ошибка"));
    return;
  }
  if (mode != 0) edtLogin->WriteRegistry();
  gSession->User = name;
  // The id is looked up by name as text and trimmed; text that is not a number gives 0.
  gSession->UserId = gShellData->Users_GetIdByName(name).trimmed().toLongLong();
  gSession->Password = psw;
  gSession->Mode = mode;
  gSession->SubMode = 255;
  if (cbUseDefault->isChecked()) {
    WriteRegCU(RegKeyRoot, QStringLiteral("DefaultUser"), QString::number(gSession->UserId));
    // The password is stored protected only when it differs from the name; when they are equal, an
    // empty value is written, which LoadDefaultUser reads back as "password equals name".
    if (psw != name)
      TAppControl::WriteProtected(QStringLiteral("DefaultPsw"), psw);
    else
      WriteRegCU(RegKeyRoot, QStringLiteral("DefaultPsw"), QString());
  } else {
    // Unchecking forgets both values: the id becomes "-1" and the password empty.
    WriteRegCU(RegKeyRoot, QStringLiteral("DefaultUser"), QStringLiteral("-1"));
    WriteRegCU(RegKeyRoot, QStringLiteral("DefaultPsw"), QString());
  }
  accept();
}

void TfrmAuth::btnShowPswClick() {
  // Toggles between hidden and plain echo; the typed text is kept.
  edtPassword->setEchoMode(edtPassword->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                                          : QLineEdit::Password);
}

void TfrmAuth::btnHelpClick() {
  if (!OpenHelpFile(kHelpLoginPage)) gUtils->ErrorDialog(QStringLiteral("Файл помощи не найден!"), QStringLiteral("Ошибка"));
}

bool ShowAuth() {
  // The main form is the parent; the result is true only after accept(), which btnOKClick reaches
  // only after a successful check.
  TfrmAuth frm(qyv::mainForm());
  return frm.exec() == QDialog::Accepted;
}
