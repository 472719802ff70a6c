/*
 * Builds the dialog that adds or edits one report version, made of two date pickers and a version
 * text of up to three characters. A caller prepares it first: MakeCreateDialog sets fresh dates
 * and version id -1, and MakeModifyDialog loads the given values and id. The caller then shows it.
 * On OK, btnOKClick validates the input and writes through dmDB, adding when
 * CurrentReportVersionId is negative and modifying otherwise, and it accepts only after a
 * successful write. One DayFirst filter serves both pickers and sends typed digits to the day on
 * every focus.
 */
#include "shell/ReportVersionDialog.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/StorableText.h"
#include "core/Utils.h"
#include "shell/AdminWindows.h"

TfrmReportVersionDialog* frmReportVersionDialog = nullptr;

namespace {

// Typed digits fill a date from its day however the field got the focus: a
// click or Shift+Tab would leave the caret in the year, where digits do
// nothing.
class DayFirst : public QObject {
 public:
  using QObject::QObject;
  // The selection is deferred with a zero-delay timer so that it runs after the focus event has
  // been handled and any mouse click has placed its caret.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::FocusIn)
      if (auto* edit = qobject_cast<QDateTimeEdit*>(o))
        // after the click that brought the focus has placed the caret
        QTimer::singleShot(0, edit, [edit] { edit->setSelectedSection(QDateTimeEdit::DaySection); });
    // Returning false lets the edit still receive its focus event as usual. The filter only adds
    // the deferred day selection.
    return false;
  }
};

}  // namespace

TfrmReportVersionDialog::TfrmReportVersionDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmReportVersionDialog"));
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // Date pickers: the date is shown, the time of day is kept and compared.
  auto* dayFirst = new DayFirst(this);
  // Each call makes a date picker parented to the dialog, adds it as a form row under the given
  // label, and attaches the shared DayFirst filter.
  auto picker = [this, form, dayFirst](const char* name, const QString& label) {
    auto* p = new QDateTimeEdit(this);
    p->setObjectName(QString::fromLatin1(name));
    p->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    p->setCalendarPopup(true);
    p->installEventFilter(dayFirst);
    form->addRow(label, p);
    return p;
  };
  dtpReportVersionDateFrom = picker("dtpReportVersionDateFrom", QStringLiteral("Дата начала:"));
  dtpReportVersionDateTo = picker("dtpReportVersionDateTo", QStringLiteral("Дата окончания:"));
  edtReportVersionText = new QLineEdit(this);
  edtReportVersionText->setObjectName(QStringLiteral("edtReportVersionText"));
  // An empty text is not blocked here. btnOKClick refuses it with its own message.
  edtReportVersionText->setMaxLength(3);
  form->addRow(QStringLiteral("Версия:"), edtReportVersionText);
  lay->addLayout(form);
  // The connect below uses btnOK, so it has to come after the buttons are made.
  AddOkCancel(this, btnOK, btnCancel);
  connect(btnOK, &QPushButton::clicked, this, &TfrmReportVersionDialog::btnOKClick);
  InstallEnterAsTab(this);
  FixDialogSize(this);
}

// Both dates start at the current moment, so they are equal and pass the start-before-end check
// untouched. Version id -1 makes OK add a version under ReportId.
void TfrmReportVersionDialog::MakeCreateDialog(qint64 ReportId) {
  setWindowTitle(QStringLiteral("Добавление версии"));
  const QDateTime now = QDateTime::currentDateTime();
  dtpReportVersionDateFrom->setDateTime(now);
  dtpReportVersionDateTo->setDateTime(now);
  edtReportVersionText->clear();
  CurrentReportId = ReportId;
  CurrentReportVersionId = -1;
}

// CurrentReportId is left as it was, since modifying needs only the version id. A non-negative
// ReportVersionId makes OK modify that version.
void TfrmReportVersionDialog::MakeModifyDialog(qint64 ReportVersionId, const QDateTime& DateFrom,
                                               const QDateTime& DateTo, const QString& Ver) {
  setWindowTitle(QStringLiteral("Редактирование версии"));
  dtpReportVersionDateFrom->setDateTime(DateFrom);
  dtpReportVersionDateTo->setDateTime(DateTo);
  edtReportVersionText->setText(Ver);
  CurrentReportVersionId = ReportVersionId;
}

// Every time the dialog is shown, the focus lands on the start date, so the filter selects its day
// section.
void TfrmReportVersionDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  dtpReportVersionDateFrom->setFocus();
}

// Each failed check shows an error and returns, leaving the dialog open for correction. The checks
// run in order: storable text, non-empty version, date order, and then the database write.
void TfrmReportVersionDialog::btnOKClick() {
  if (!CheckStorableText(this)) return;
  const QString error = QStringLiteral("Ошибка");
  const QString ver = edtReportVersionText->text();
  const QDateTime from = dtpReportVersionDateFrom->dateTime(), to = dtpReportVersionDateTo->dateTime();
  if (ver.isEmpty()) {
    TUtils::ErrorDialog(QStringLiteral("Не указана версия отчета!"), error);
    return;
  }
  // The comparison uses the full date and time. A start at 14:00 and an end at 09:00 on the same
  // shown day count as start after end and are refused.
  if (from > to) {
    TUtils::ErrorDialog(QStringLiteral("Дата начала должна быть меньше или равна дате окончания!"), error);
    return;
  }
  const qint64 r = CurrentReportVersionId < 0 ? dmDB->ReportVersions_Add(CurrentReportId, from, to, ver)
                                              : dmDB->ReportVersions_Mod(CurrentReportVersionId, from, to, ver);
  // A negative result from either write counts as a failure, and the data module's last error text
  // is shown.
  if (r < 0) {
    TUtils::ErrorDialog(dmDB->GetLastError(), error);
    return;
  }
  accept();
}
