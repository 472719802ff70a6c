#include "shell/Others.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/RegManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "shell/AppControl.h"
#include "shell/ShellData.h"
#include "shell/ShellWindows.h"

namespace {
// The result with which "Создать БД" leaves the window's loop.
const int kCreateDB = 2;
}  // namespace

TfrmOthers::TfrmOthers(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmOthers"));
  setWindowTitle(QStringLiteral("Разное"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* lay = new QVBoxLayout(this);
  gbDB = new QGroupBox(QStringLiteral("Настройки базы данных"), this);
  gbDB->setObjectName(QStringLiteral("gbDB"));
  auto* g = new QGridLayout(gbDB);
  g->addWidget(new QLabel(QStringLiteral("Путь к БД:"), gbDB), 0, 0);
  edtDBPath = new QLineEdit(gbDB);
  edtDBPath->setObjectName(QStringLiteral("edtDBPath"));
  edtDBPath->setMinimumWidth(320);
  g->addWidget(edtDBPath, 0, 1);
  btnCreateDB = new QPushButton(QStringLiteral("Создать БД"), gbDB);
  btnCreateDB->setObjectName(QStringLiteral("btnCreateDB"));
  btnCreateDB->setAutoDefault(false);
  g->addWidget(btnCreateDB, 0, 2);
  lay->addWidget(gbDB);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  btnOthersOK = new QPushButton(QStringLiteral("OK"), this);
  btnOthersOK->setObjectName(QStringLiteral("btnOthersOK"));
  btnOthersCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnOthersCancel->setObjectName(QStringLiteral("btnOthersCancel"));
  row->addWidget(btnOthersOK);
  row->addWidget(btnOthersCancel);
  lay->addLayout(row);
  connect(btnOthersOK, &QPushButton::clicked, this, &TfrmOthers::btnOthersOKClick);
  connect(btnOthersCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnCreateDB, &QPushButton::clicked, this, &TfrmOthers::btnCreateDBClick);
  InstallEnterMovesFocus(this);
}

void TfrmOthers::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmOthers::FormShow() {
  FOldDBPath = gSession->DBPath;
  edtDBPath->setText(gSession->DBPath);
  const bool admin = FOnlyDBSettings || gSession->Mode == 0;
  edtDBPath->setEnabled(admin);
  btnCreateDB->setEnabled(admin);
  adjustSize();
}

void TfrmOthers::btnOthersOKClick() {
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
  if (wasConnected) gShellData->DisconnectDB();
  gShellData->SetDatabaseName(DatabasePathFromUser(edtDBPath->text()));
  if (gShellData->CreateNewDB())
    gUtils->InformationDialog(QStringLiteral("База данных успешно создана!"));
  else
    gUtils->ErrorDialog(gShellData->UpdInstLastError(), QStringLiteral("Ошибка создания БД"));
  if (wasConnected) {
    gShellData->SetDatabaseName(oldName);
    gShellData->ConnectDB();
  }
}
