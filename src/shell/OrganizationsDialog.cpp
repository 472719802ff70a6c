/*
 * Adds or changes one institution. The caller must first run MakeCreateDialog or MakeModifyDialog,
 * which set FCurrentOrgId (-1 means adding) and FStoredCode and fill the fields, and then exec()
 * the dialog. OK checks the text fields, the presence of code and name, and the code hierarchy
 * when the code is new or changed. It then calls Organizations_Add or Organizations_Mod. The
 * dialog is accepted only when the save returns a non-negative result, so any refusal keeps the
 * entered values on screen.
 */
#include "shell/OrganizationsDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/StorableText.h"
#include "core/Utils.h"
#include "shell/AdminWindows.h"

TfrmOrganizationsDialog* frmOrganizationsDialog = nullptr;

TfrmOrganizationsDialog::TfrmOrganizationsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmOrganizationsDialog"));
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // A maxLength of 0 leaves the QLineEdit default limit, which is how the full name gets no
  // tighter limit.
  auto edit = [this, form](const char* name, const QString& label, int maxLength) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0) e->setMaxLength(maxLength);
    form->addRow(label, e);
    return e;
  };
  edtOrganizationsCode = edit("edtOrganizationsCode", QStringLiteral("Код:"), 255);
  edtOrganizationsName = edit("edtOrganizationsName", QStringLiteral("Наименование:"), 255);
  edtOrganizationsFullName = edit("edtOrganizationsFullName", QStringLiteral("Полное наименование:"), 0);
  edtOrganizationsFullName->setMinimumWidth(360);
  cbOrganizationsType = new QComboBox(this);
  cbOrganizationsType->setObjectName(QStringLiteral("cbOrganizationsType"));
  // The index of the chosen item is what gets stored as the organisation type, so the order of
  // these items is part of the stored data.
  cbOrganizationsType->addItems(
      {QStringLiteral("Любое"), QStringLiteral("Казенное"), QStringLiteral("Бюджетное"), QStringLiteral("Автономное")});
  form->addRow(QStringLiteral("Тип:"), cbOrganizationsType);
  // The INN field takes at most 10 characters.
  edtOrgINN = edit("edtOrgINN", QStringLiteral("ИНН:"), 10);
  edtOrganizationsSch = edit("edtOrganizationsSch", QStringLiteral("Номер лицевого счета:"), 255);
  edtOrganizationsEMail = edit("edtOrganizationsEMail", QStringLiteral("Электронная почта:"), 255);
  lay->addLayout(form);
  AddOkCancel(this, btnOK, btnCancel);
  connect(btnOK, &QPushButton::clicked, this, &TfrmOrganizationsDialog::btnOKClick);
  InstallEnterAsTab(this);
  FixDialogSize(this);
}

void TfrmOrganizationsDialog::MakeCreateDialog() {
  // -1 marks adding, and the cleared stored code means any code entered will be checked.
  FCurrentOrgId = -1;
  FStoredCode.clear();
  setWindowTitle(QStringLiteral("Добавление элемента"));
  for (QLineEdit* e : {edtOrganizationsCode, edtOrganizationsName, edtOrganizationsFullName, edtOrgINN,
                       edtOrganizationsSch, edtOrganizationsEMail})
    e->clear();
  cbOrganizationsType->setCurrentIndex(0);
}

void TfrmOrganizationsDialog::MakeModifyDialog(qint64 ID, const QString& OrgCode, const QString& OrgName,
                                               const QString& OrgFullName, int OrgType, const QString& OrgSch,
                                               const QString& OrgEMail, const QString& OrgInn) {
  FCurrentOrgId = ID;
  FStoredCode = OrgCode;
  setWindowTitle(QStringLiteral("Редактирование элемента"));
  edtOrganizationsCode->setText(OrgCode);
  edtOrganizationsName->setText(OrgName);
  edtOrganizationsFullName->setText(OrgFullName);
  cbOrganizationsType->setCurrentIndex(OrgType);
  edtOrganizationsSch->setText(OrgSch);
  edtOrganizationsEMail->setText(OrgEMail);
  edtOrgINN->setText(OrgInn);
}

void TfrmOrganizationsDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  edtOrganizationsCode->setFocus();
}

QString TfrmOrganizationsDialog::CheckOrganizationCode(const QString& Code) {
  // Passes only exactly 16 characters, each 0 to 9; for example, a 15-digit code or one with a
  // letter is refused.
  bool digits = Code.size() == 16;
  for (QChar c : Code) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  if (!digits) return QStringLiteral("Код учреждения должен состоять из 16 цифр!");
  // Consolidation, exchange and login read the levels from the groups: the
  // first group is always used, and no used group follows an unused one.
  bool unusedSeen = false;
  // Splits the code into four groups of four. "1234567800000000" passes. "0000123412341234" fails
  // at group 0. "1234000056780000" fails at group 2, because a used group follows an unused one.
  for (int g = 0; g < 4; ++g) {
    const bool unused = Code.mid(g * 4, 4) == QLatin1String("0000");
    if ((g == 0 && unused) || (unusedSeen && !unused))
      return QStringLiteral(
          "Код учреждения нарушает иерархию: первая группа из четырех цифр не может быть \"0000\", "
          "а после группы \"0000\" могут следовать только группы \"0000\"!");
    unusedSeen = unusedSeen || unused;
  }
  return QString();
}

void TfrmOrganizationsDialog::btnOKClick() {
  if (!CheckStorableText(this)) return;
  const QString error = QStringLiteral("Ошибка");
  const QString code = edtOrganizationsCode->text();
  QString refusal;
  // The checks run in order and only the first refusal is shown: an empty code is reported before
  // an empty name.
  if (code.isEmpty())
    refusal = QStringLiteral("Не указан код учреждения!");
  else if (edtOrganizationsName->text().isEmpty())
    refusal = QStringLiteral("Не указано наименование учреждения!");
  else if (FCurrentOrgId < 0 || code != FStoredCode)
    // A stored code (an import's, an older database's) is kept as it is
    // unless it is changed here.
    refusal = CheckOrganizationCode(code);
  if (!refusal.isEmpty()) {
    TUtils::ErrorDialog(refusal, error);
    return;
  }
  // The combo index is saved as the type; for example, the third item is stored as 2.
  const int type = cbOrganizationsType->currentIndex();
  const qint64 r =
      FCurrentOrgId < 0
          ? dmDB->Organizations_Add(code, edtOrganizationsName->text(), edtOrganizationsFullName->text(),
                                    edtOrgINN->text(), type, edtOrganizationsSch->text(), edtOrganizationsEMail->text())
          : dmDB->Organizations_Mod(FCurrentOrgId, code, edtOrganizationsName->text(),
                                    edtOrganizationsFullName->text(), edtOrgINN->text(), type,
                                    edtOrganizationsSch->text(), edtOrganizationsEMail->text());
  // A negative result is a database refusal. Its text is shown and the dialog stays open.
  if (r < 0) {
    TUtils::ErrorDialog(dmDB->GetLastError(), error);
    return;
  }
  accept();
}
