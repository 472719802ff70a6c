#include "reports/CheckModeInfo.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/Utils.h"
#include "reports/CheckControl.h"
#include "reports/CheckEntryWindow.h"
#include "reports/CheckModeResults.h"

TfrmCheckModeInfo::TfrmCheckModeInfo(TCheckEntryWindow* Entry, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      FEntry(Entry) {
  setObjectName(QStringLiteral("frmCheckModeInfo"));
  setWindowTitle(QStringLiteral("Контроль"));
  QFont f(QStringLiteral("Tahoma"), 8);
  setFont(f);
  lblCheckModeInfo = new QLabel(QStringLiteral("Найдено ??? предупреждений и ??? ошибок"), this);
  lblCheckModeInfo->setObjectName(QStringLiteral("lblCheckModeInfo"));
  QFont bold = f;
  bold.setPointSize(10);
  bold.setBold(true);
  lblCheckModeInfo->setFont(bold);
  lblCheckModeInfo->setAlignment(Qt::AlignCenter);
  btnCheckModeInfoResults = new QPushButton(QStringLiteral("Просмотреть"), this);
  btnCheckModeInfoResults->setObjectName(QStringLiteral("btnCheckModeInfoResults"));
  btnCheckModeInfoResults->setDefault(true);
  btnCheckModeInfoExit = new QPushButton(QStringLiteral("Выйти"), this);
  btnCheckModeInfoExit->setObjectName(QStringLiteral("btnCheckModeInfoExit"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnCheckModeInfoResults);
  buttons->addWidget(btnCheckModeInfoExit);
  buttons->addStretch();
  auto* box = new QVBoxLayout(this);
  box->addWidget(lblCheckModeInfo);
  box->addLayout(buttons);
  box->setSizeConstraint(QLayout::SetFixedSize);
  connect(btnCheckModeInfoResults, &QPushButton::clicked, this, &TfrmCheckModeInfo::btnCheckModeInfoResultsClick);
  // Escape rejects: "Выйти" is the cancel button.
  connect(btnCheckModeInfoExit, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmCheckModeInfo::InitCheckMode(quint16 WarningsCount, quint16 ErrorsCount, quint16 NotCheckedCount) {
  FWarningsCount = WarningsCount;
  FErrorsCount = ErrorsCount;
  FNotCheckedCount = NotCheckedCount;
}

void TfrmCheckModeInfo::showEvent(QShowEvent* Event) {
  QString text = QStringLiteral("Найдено ") + QString::number(FWarningsCount) + QStringLiteral(" предупреждений и ") +
                 QString::number(FErrorsCount) + QStringLiteral(" ошибок");
  // Rules the run could not check are neither passed nor failed.
  if (FNotCheckedCount > 0) text += QStringLiteral(", не проверено ") + QString::number(FNotCheckedCount);
  lblCheckModeInfo->setText(text);
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
  }
  QDialog::showEvent(Event);
}

void TfrmCheckModeInfo::btnCheckModeInfoResultsClick() {
  if (FEntry) {
    auto* results = new TfrmCheckModeResults(FEntry);
    frmCheckModeResults = results;
    results->showNormal();
  }
  accept();
}

// The summary of the stored results of the set and period.
void TCheckControl::ShowCheckResults(TCheckEntryWindow* Entry) {
  const TLinkedData linked(*dmDB, QStringLiteral("Alter4"));
  qyv::fb::DataSource* source = dmDB->Checks_GetErrorsFromReportSetAndPeriod(FReportSetId, FPeriod);
  qyv::fb::Dataset* ds = source->dataSet();
  ds->setFiltered(false);
  const TCheckCounts n = CountCheckResults(*ds);
  if (n.Errors == 0 && n.Warnings == 0) {
    TUtils::InformationDialog(kCheckSuccessText);
    return;
  }
  TfrmCheckModeInfo info(Entry, Entry ? Entry->EntryWidget() : nullptr);
  info.InitCheckMode(static_cast<quint16>(n.Warnings), static_cast<quint16>(n.Errors),
                     static_cast<quint16>(n.NotChecked));
  info.exec();
}
