/*
 * Builds the database-update dialog in code and fills it on request. The constructor lays out two
 * read-only version fields, three unchecked option boxes and OK/Cancel wired to accept and reject.
 * It stores each created widget in its public member so callers can reach it. FormCreate must run
 * after construction and before the dialog is shown: it reads the shipped version from the update
 * folder and the current one from the database.
 */
#include "shell/DBUpdate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/UpdInst.h"
#include "shell/ShellData.h"
#include "shell/ShellWindows.h"
#include "shell/Startup.h"

TfrmDBUpdate::TfrmDBUpdate(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDBUpdate"));
  setWindowTitle(QStringLiteral("Обновление базы данных"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* lay = new QVBoxLayout(this);
  // SetFixedSize makes the dialog take its layout's size hint, so the user cannot resize it and it
  // follows its contents.
  lay->setSizeConstraint(QLayout::SetFixedSize);

  auto* versions = new QGroupBox(QStringLiteral("Версия базы данных"), this);
  auto* g = new QGridLayout(versions);
  // Each entry holds a pointer to the member it fills, so the loop below sets edtCurrent and
  // edtDistrib. Each object name repeats its member's name.
  const struct {
    const char* caption;
    QLineEdit** edit;
    const char* name;
  } edits[] = {{"текущая", &edtCurrent, "edtCurrent"}, {"дистрибутивная ", &edtDistrib, "edtDistrib"}};
  int row = 0;
  for (const auto& e : edits) {
    // The caption goes in column 0 and the field in column 1; row++ on the field moves the next
    // pair down one row.
    g->addWidget(new QLabel(QString::fromUtf8(e.caption), versions), row, 0);
    *e.edit = new QLineEdit(versions);
    (*e.edit)->setObjectName(QString::fromLatin1(e.name));
    (*e.edit)->setReadOnly(true);
    g->addWidget(*e.edit, row++, 1);
  }
  lay->addWidget(versions);

  auto* options = new QGroupBox(QStringLiteral("Параметры обновления"), this);
  auto* o = new QVBoxLayout(options);
  // Same table pattern as the version fields: the loop writes cbFullUpd, cbDoBackup and cbDoSweep
  // through these pointers, in this order from top to bottom.
  const struct {
    const char* caption;
    QCheckBox** box;
    const char* name;
  } boxes[] = {{"  Полное обновление", &cbFullUpd, "cbFullUpd"},
               {"  Предварительно создать архив", &cbDoBackup, "cbDoBackup"},
               {"  Сжатие после обновления", &cbDoSweep, "cbDoSweep"}};
  for (const auto& b : boxes) {
    *b.box = new QCheckBox(QString::fromUtf8(b.caption), options);
    (*b.box)->setObjectName(QString::fromLatin1(b.name));
    o->addWidget(*b.box);
  }
  lay->addWidget(options);

  // The button row is created without a parent; addLayout below hands it to the dialog's layout.
  auto* buttons = new QHBoxLayout;
  // The stretch before the buttons pushes OK and Cancel to the right edge.
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("ОК"), this);
  ok->setObjectName(QStringLiteral("btnOK"));
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  lay->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmDBUpdate::FormCreate() {
  // The file name is appended to UpdateFolder() with no separator added between them.
  const QString file = UpdFiles::UpdateFolder() + QStringLiteral("DBVERSION");
  QString shipped;
  // The file is read before either field is set, so a failure leaves both fields empty and the
  // caller does not show the window.
  if (!ReadFirstLine(file, &shipped)) {
    ShowFileNotFound(file);
    return false;
  }
  edtCurrent->setText(gShellData->GetDBVersion());
  edtDistrib->setText(shipped);
  return true;
}
