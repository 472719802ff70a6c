/*
 * Runs the main setting dialog, where the user picks the default institution, report set, month
 * and year. The constructor builds the widgets and wires the buttons. The first display fills the
 * lists from the shell data module and preselects the session's current values. OK checks every
 * field, then writes the choices under the current-user registry root and clears the remembered
 * last choices. If either list cannot be read, the dialog shows an error when needed and rejects
 * itself, so nothing is written.
 */
#include "shell/MainSetting.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/NoDropDown.h"
#include "core/RegManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "shell/ShellWindows.h"

TfrmMainSetting::TfrmMainSetting(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmMainSetting"));
  setWindowTitle(QStringLiteral("Главная настройка"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* lay = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  g->addWidget(new QLabel(QStringLiteral("Учреждение"), this), 0, 0);
  cbDefaultOrganization = new TNoDropDownBox(this);
  cbDefaultOrganization->setObjectName(QStringLiteral("cbDefaultOrganization"));
  cbDefaultOrganization->setMinimumWidth(380);
  g->addWidget(cbDefaultOrganization, 0, 1, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Набор отчетов"), this), 1, 0);
  cbDefaultReportSet = new QComboBox(this);
  cbDefaultReportSet->setObjectName(QStringLiteral("cbDefaultReportSet"));
  g->addWidget(cbDefaultReportSet, 1, 1, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Отчетный период"), this), 2, 0);
  cbDefaultMonth = new QComboBox(this);
  cbDefaultMonth->setObjectName(QStringLiteral("cbDefaultMonth"));
  g->addWidget(cbDefaultMonth, 2, 1);
  edtDefaultYear = new QLineEdit(this);
  edtDefaultYear->setObjectName(QStringLiteral("edtDefaultYear"));
  edtDefaultYear->setAlignment(Qt::AlignCenter);
  edtDefaultYear->setMaxLength(4);
  edtDefaultYear->setMaximumWidth(80);
  // The validator admits only digits and the length is capped at 4, but an empty or out-of-range
  // year can still be typed; the OK handler rejects those.
  edtDefaultYear->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtDefaultYear));
  g->addWidget(edtDefaultYear, 2, 2);
  g->setColumnStretch(1, 1);
  lay->addLayout(g);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  btnMainSettingOK = new QPushButton(QStringLiteral("OK"), this);
  btnMainSettingOK->setObjectName(QStringLiteral("btnMainSettingOK"));
  btnMainSettingOK->setDefault(true);
  btnMainSettingCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnMainSettingCancel->setObjectName(QStringLiteral("btnMainSettingCancel"));
  btnMainSettingCancel->setAutoDefault(false);
  row->addWidget(btnMainSettingOK);
  row->addWidget(btnMainSettingCancel);
  lay->addLayout(row);
  connect(btnMainSettingOK, &QPushButton::clicked, this, &TfrmMainSetting::btnMainSettingOKClick);
  // Cancel closes the dialog without writing any registry key.
  connect(btnMainSettingCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Opening the institution box does not show its list; it goes to the data module's picker, whose
  // result is matched back into this box.
  connect(cbDefaultOrganization, &TNoDropDownBox::dropDown, this, &TfrmMainSetting::cbDefaultOrganizationDropDown);
  InstallEnterMovesFocus(this);
}

// A user whose name is 16 characters long, and who is not barred from logging in as an
// institution, sees only institutions at that user's level. Every other user gets the condition
// 1=1, which matches all rows.
QString TfrmMainSetting::OrganizationFilter() {
  if (!gSession->NoLoginAsUchr && gSession->User.length() == 16)
    return gShellData->Organizations_WhereLevel(gSession->User, true);
  return QStringLiteral("1=1");
}

void TfrmMainSetting::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The lists are filled on the first display only, so a later re-show keeps whatever the user has
  // already chosen.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmMainSetting::FormShow() {
  cbDefaultOrganization->clear();
  cbDefaultReportSet->clear();
  cbDefaultMonth->clear();
  for (int m = 1; m <= 12; ++m) cbDefaultMonth->addItem(gUtils->GetMonthName(m));

  bool orgsRead = false, setsRead = false;
  OrganizationsList = gShellData->Organizations_GetAll(OrganizationFilter(), &orgsRead);
  for (const TShellOrgRow& r : OrganizationsList) cbDefaultOrganization->addItem(r.name);
  // Starting at -1 means that a session institution id missing from the list leaves the box empty,
  // and OK then refuses. A negative session id selects the first row instead.
  cbDefaultOrganization->setCurrentIndex(-1);
  if (!OrganizationsList.isEmpty()) {
    if (gSession->OrganizationId < 0) {
      cbDefaultOrganization->setCurrentIndex(0);
    } else {
      for (int i = 0; i < OrganizationsList.size(); ++i)
        if (OrganizationsList[i].id == gSession->OrganizationId) cbDefaultOrganization->setCurrentIndex(i);
    }
  }

  ReportSetsList = gShellData->ReportSets_GetAll(&setsRead);
  for (const TShellSetRow& r : ReportSetsList) cbDefaultReportSet->addItem(r.name);
  cbDefaultReportSet->setCurrentIndex(-1);
  if (!ReportSetsList.isEmpty()) {
    if (gSession->ReportSetId < 0) {
      cbDefaultReportSet->setCurrentIndex(0);
    } else {
      for (int i = 0; i < ReportSetsList.size(); ++i)
        if (ReportSetsList[i].id == gSession->ReportSetId) cbDefaultReportSet->setCurrentIndex(i);
    }
  }

  bool ok = false;
  const int month = gSession->MonthStr.toInt(&ok);
  // A stored month of "03" gives index 2. Text that is not a number, or a month outside 1..12,
  // leaves the box empty so that OK asks for it.
  cbDefaultMonth->setCurrentIndex(ok && month >= 1 && month <= 12 ? month - 1 : -1);
  edtDefaultYear->setText(gSession->YearStr);
  adjustSize();

  // Lists that could not be read (the connection is lost) must never be
  // saved over the stored choice: the window says so and closes, once its
  // modal loop runs.
  if (!orgsRead || !setsRead) {
    const QString error = gShellData->GetLastError();
    // The data module tells a failed read itself, once.
    const bool told = dmDB && dmDB->WasTold(error);
    QMetaObject::invokeMethod(
        this,
        [this, error, told] {
          if (!told)
            gUtils->ErrorDialog(QStringLiteral("Невозможно подключиться к базе данных!\r\r") + error,
                                QStringLiteral("Ошибка"));
          reject();
        },
        Qt::QueuedConnection);
  }
}

void TfrmMainSetting::cbDefaultOrganizationDropDown() {
  // With at most one institution there is nothing to choose from, so no picker is opened.
  if (cbDefaultOrganization->count() <= 1) return;
  const int cur = cbDefaultOrganization->currentIndex();
  // When nothing is selected, the picker is given 0 as the current id.
  const qint64 currentId = cur >= 0 && cur < OrganizationsList.size() ? OrganizationsList[cur].id : 0;
  const qint64 picked = gShellData->PickOrganization(OrganizationFilter(), currentId);
  // A negative result means no choice was made. An id that is not in the list leaves the selection
  // unchanged.
  if (picked < 0) return;
  for (int i = 0; i < OrganizationsList.size(); ++i)
    if (OrganizationsList[i].id == picked) cbDefaultOrganization->setCurrentIndex(i);
}

void TfrmMainSetting::btnMainSettingOKClick() {
  bool ok = false;
  const int year = edtDefaultYear->text().toInt(&ok);
  // "1999" or an empty field fails this check; "2024" passes.
  if (!ok || year < 2000 || year > 3000) {
    edtDefaultYear->setFocus();
    gUtils->ErrorDialog(QStringLiteral("Неверно введен год"), QStringLiteral("Ошибка"));
    return;
  }
  const int org = cbDefaultOrganization->currentIndex();
  // An empty list skips this check. In that case DefaultOrganization is not written at all,
  // whereas an empty report set list stores "-1".
  if (!OrganizationsList.isEmpty() && (org < 0 || org >= OrganizationsList.size())) {
    cbDefaultOrganization->setFocus();
    gUtils->ErrorDialog(QStringLiteral("Не выбрано учреждение!"), QStringLiteral("Ошибка"));
    return;
  }
  const int set = cbDefaultReportSet->currentIndex();
  if (!ReportSetsList.isEmpty() && (set < 0 || set >= ReportSetsList.size())) {
    cbDefaultReportSet->setFocus();
    gUtils->ErrorDialog(QStringLiteral("Не выбран набор отчетов!"), QStringLiteral("Ошибка"));
    return;
  }
  // An unselected box has index -1, so month becomes 0 and is refused.
  const int month = cbDefaultMonth->currentIndex() + 1;
  if (month < 1) {
    cbDefaultMonth->setFocus();
    gUtils->ErrorDialog(QStringLiteral("Не выбран отчетный период!"), QStringLiteral("Ошибка"));
    return;
  }
  if (!OrganizationsList.isEmpty())
    WriteRegCU(RegKeyRoot, QStringLiteral("DefaultOrganization"), QString::number(OrganizationsList[org].id));
  WriteRegCU(RegKeyRoot, QStringLiteral("DefaultReportSet"),
             ReportSetsList.isEmpty() ? QStringLiteral("-1") : QString::number(ReportSetsList[set].id));
  // Month 3 is stored as "03", the same form that the first display parses back from the session.
  WriteRegCU(RegKeyRoot, QStringLiteral("DefaultMonth"), QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')));
  WriteRegCU(RegKeyRoot, QStringLiteral("DefaultYear"), edtDefaultYear->text());
  // Each of these six keys is set to an empty string whenever the setting is saved.
  for (const char* n : {"Input_LastReport", "Input_LastFin", "Input_LastOrgType", "Total_LastReport", "Total_LastFin",
                        "Total_LastOrgType"})
    WriteRegCU(RegKeyRoot, QString::fromLatin1(n), QString());
  // The dialog is accepted only after every key has been written, so a caller that sees Accepted
  // can reload them.
  accept();
}
