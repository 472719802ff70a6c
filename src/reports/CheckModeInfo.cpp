/*
 * Builds the summary dialog shown after a check run and the text it shows.
 * TCheckControl::ShowCheckResults counts the stored results of the set and period. With no error
 * and no warning it shows only the success message; otherwise it fills a modal TfrmCheckModeInfo
 * through InitCheckMode. The counts become text only in showEvent, so InitCheckMode has to be
 * called before exec. "Просмотреть" opens the results window over the entry window and accepts the
 * dialog, while "Выйти" rejects it.
 */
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
  // The placeholder counts are always replaced in showEvent before the dialog is seen.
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
  // The fixed size constraint makes the dialog take the size of its content. The label's length
  // varies with the counts and with the extra line on rules not checked.
  box->setSizeConstraint(QLayout::SetFixedSize);
  connect(btnCheckModeInfoResults, &QPushButton::clicked, this, &TfrmCheckModeInfo::btnCheckModeInfoResultsClick);
  // Escape rejects: "Выйти" is the cancel button.
  connect(btnCheckModeInfoExit, &QPushButton::clicked, this, &QDialog::reject);
}

// Only stores the counts; the label is not touched until the dialog is shown.
void TfrmCheckModeInfo::InitCheckMode(quint16 WarningsCount, quint16 ErrorsCount, quint16 NotCheckedCount) {
  FWarningsCount = WarningsCount;
  FErrorsCount = ErrorsCount;
  FNotCheckedCount = NotCheckedCount;
}

namespace {

// "1 ошибка", "3 ошибки", "11 ошибок": the forms of one, of two to four and
// of five, by the number's last two digits.
QString counted(int n, const QString& one, const QString& few, const QString& many) {
  // Worked cases: for n = 112, tens is 12, which lies in 11..14, so the many form is used ("112
  // ошибок") although the last digit is 2. For n = 22, units is 2, so the few form is used ("22
  // ошибки"). For n = 21, units is 1, so the one form is used ("21 ошибка").
  const int tens = n % 100, units = n % 10;
  const QString& form = tens >= 11 && tens <= 14 ? many : units == 1 ? one : units >= 2 && units <= 4 ? few : many;
  return QString::number(n) + QLatin1Char(' ') + form;
}

}  // namespace

QString CheckSummaryText(int Warnings, int Errors, int NotChecked) {
  QString text = QStringLiteral("Найдено ") +
                 counted(Warnings, QStringLiteral("предупреждение"), QStringLiteral("предупреждения"),
                         QStringLiteral("предупреждений")) +
                 QStringLiteral(" и ") +
                 counted(Errors, QStringLiteral("ошибка"), QStringLiteral("ошибки"), QStringLiteral("ошибок"));
  // Rules the run skipped are neither passed nor failed: said what they are.
  if (NotChecked > 0) {
    // Uses the same rule as counted to pick the pronoun. So 1 and 21 take the singular "оно не
    // относится", while 11 and 12 take the plural.
    const bool one = NotChecked % 10 == 1 && NotChecked % 100 != 11;
    text += QStringLiteral(".\nНе проверено ") +
            counted(NotChecked, QStringLiteral("правило"), QStringLiteral("правила"), QStringLiteral("правил")) +
            (one ? QStringLiteral(": оно не относится") : QStringLiteral(": они не относятся")) +
            QStringLiteral(" к этому набору отчетов, периоду или типу учреждения.");
  }
  return text;
}

void TfrmCheckModeInfo::showEvent(QShowEvent* Event) {
  // The text is rebuilt on each show from the stored counts. adjustSize then runs so that the
  // centring below uses the new size.
  lblCheckModeInfo->setText(CheckSummaryText(FWarningsCount, FErrorsCount, FNotCheckedCount));
  adjustSize();
  // The dialog is centred on the primary screen's available area, not over its parent. Without a
  // primary screen its position is left to Qt.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
  }
  QDialog::showEvent(Event);
}

void TfrmCheckModeInfo::btnCheckModeInfoResultsClick() {
  if (FEntry) {
    // The results window is parented to the entry window by its own constructor, so it outlives
    // this dialog. The global pointer is a QPointer and goes null when that window deletes itself
    // on close.
    auto* results = new TfrmCheckModeResults(FEntry);
    frmCheckModeResults = results;
    results->showNormal();
  }
  accept();
}

// The summary of the stored results of the set and period.
void TCheckControl::ShowCheckResults(TCheckEntryWindow* Entry) {
  const TLinkedData linked(*dmDB, QStringLiteral("Alter4"));
  // This is the same query the results window reads. Filtering is switched off so the counts cover
  // every stored rule, not only the rows a results-window filter left visible.
  qyv::fb::DataSource* source = dmDB->Checks_GetErrorsFromReportSetAndPeriod(FReportSetId, FPeriod);
  qyv::fb::Dataset* ds = source->dataSet();
  ds->setFiltered(false);
  const TCheckCounts n = CountCheckResults(*ds);
  // Rules that were not checked never bring up the summary on their own. With zero errors and
  // warnings, only the success message appears, even if some rules were skipped.
  if (n.Errors == 0 && n.Warnings == 0) {
    TUtils::InformationDialog(kCheckSuccessText);
    return;
  }
  // The dialog is modal and lives on the stack. exec returns after either button, and the dialog
  // is destroyed on leaving this method.
  TfrmCheckModeInfo info(Entry, Entry ? Entry->EntryWidget() : nullptr);
  info.InitCheckMode(static_cast<quint16>(n.Warnings), static_cast<quint16>(n.Errors),
                     static_cast<quint16>(n.NotChecked));
  info.exec();
}
