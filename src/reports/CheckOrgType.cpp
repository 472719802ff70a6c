/*
 * Builds the fixed-size parameters dialog of a check run, with every control at an absolute pixel
 * position. OK turns the checked type button into OrgType and accepts. Cancel rejects and leaves
 * OrgType as it was. The two checkboxes are not read here; the caller reads them from the public
 * members. On showing, the dialog centres itself and then runs the base show handling.
 */
#include "reports/CheckOrgType.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

TfrmCheckOrgType::TfrmCheckOrgType(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmCheckOrgType"));
  setWindowTitle(QStringLiteral("Параметры контроля"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  setFixedSize(368, 225);

  Label1 = new QLabel(QStringLiteral("Если в наборе отчетов содержатся отчеты разных типов учреждений, выберите "
                                     "необходимый тип учреждения!"),
                      this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(16, 10, 336, 40);
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);

  const auto radio = [this](const char* name, const char* text, int top) {
    auto* b = new QRadioButton(QString::fromUtf8(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(40, top, 290, 18);
    // Every type button starts disabled and unchecked, so OK yields OrgType 0 unless the caller
    // enables and checks one.
    b->setEnabled(false);
    return b;
  };
  RadioButton1 = radio("RadioButton1", "Казенные", 58);
  RadioButton2 = radio("RadioButton2", "Бюджетные", 80);
  RadioButton3 = radio("RadioButton3", "Автономные", 102);

  const auto check = [this](const char* name, const char* text, int top) {
    auto* b = new QCheckBox(QString::fromUtf8(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(16, top, 336, 18);
    return b;
  };
  cbBeginOfYear = check("cbBeginOfYear", "Контроль показателей на начало года", 134);
  cbEndOfYear = check("cbEndOfYear", "Контроль показателей на конец предыдущего года", 156);

  btnOK = new QPushButton(QStringLiteral("ОК"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setGeometry(104, 188, 75, 25);
  // OK is the default and Cancel is not auto-default, so Enter goes to btnOKClick even while
  // Cancel has focus.
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(189, 188, 75, 25);
  btnCancel->setAutoDefault(false);
  connect(btnOK, &QPushButton::clicked, this, &TfrmCheckOrgType::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmCheckOrgType::btnOKClick() {
  // Radio buttons sharing this parent are auto-exclusive, so at most one branch matches.
  if (RadioButton1->isChecked())
    OrgType = 1;
  else if (RadioButton2->isChecked())
    OrgType = 2;
  else if (RadioButton3->isChecked())
    OrgType = 3;
  else
    OrgType = 0;
  accept();
}

void TfrmCheckOrgType::showEvent(QShowEvent* e) {
  // Centred on the window that owns it, else on the screen.
  const QRect area = parentWidget() ? parentWidget()->window()->frameGeometry()
                     : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect();
  // Example: a 1000×800 area at 0,0 has centre (499,399), and this dialog's rect centre is
  // (183,112), so it moves to (316,287). With no owner and no screen, the rect is empty and
  // invalid, and the position stays as it is.
  if (area.isValid()) move(area.center() - rect().center());
  QDialog::showEvent(e);
}
