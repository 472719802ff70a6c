/*
 * Builds the header dialog and fills it from the current row of Headers, then writes the changed
 * header on OK. The constructor loads the session's institutions and the FIN catalog into entity
 * lists and mirrors them in the combos in the same order. This lets a combo index stand for an
 * FList index. btnOKClick rebuilds the values from the controls. It stops on an invalid period, a
 * header that already exists, or a report version differing between the old and new periods;
 * otherwise it updates the header and accepts. The institution box opens the selection dialog
 * through cbOrganizationDropDown.
 */
#include "shell/FormHeaderModDialog.h"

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
#include "core/Utils.h"
#include "shell/AdminWindows.h"
#include "shell/ShellWindows.h"

TfrmFormHeaderMod::TfrmFormHeaderMod(qyv::fb::Dataset* Headers, QWidget* parent) : QDialog(parent), headers_(Headers) {
  setObjectName(QStringLiteral("frmFormHeaderMod"));
  setWindowTitle(QStringLiteral("Изменение заголовка отчета"));
  auto* lay = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  // Puts the label in column 0 and the widget across columns 1–2; the period row instead puts the
  // month in column 1 and the year in column 2.
  auto row = [this, g](const QString& label, QWidget* w, int r) {
    g->addWidget(new QLabel(label, this), r, 0);
    g->addWidget(w, r, 1, 1, 2);
  };
  auto combo = [this](const char* name) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    return c;
  };
  cbReport = combo("cbReport");
  row(QStringLiteral("Отчет"), cbReport, 0);
  // The dropDown signal of this TNoDropDownBox is routed to cbOrganizationDropDown below.
  cbOrganization = new TNoDropDownBox(this);
  cbOrganization->setObjectName(QStringLiteral("cbOrganization"));
  cbOrganization->setMinimumWidth(260);
  row(QStringLiteral("Учреждение"), cbOrganization, 1);
  cbOrgType = combo("cbOrgType");
  cbOrgType->addItems({QStringLiteral("казенное"), QStringLiteral("бюджетное"), QStringLiteral("автономное")});
  row(QStringLiteral("Тип учреждения"), cbOrgType, 2);
  cbFin = combo("cbFin");
  cbFin->setToolTip(QStringLiteral("(1 - если не разделяется)"));
  // Long names of the kinds do not widen the dialog.
  cbFin->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbFin->setMinimumContentsLength(30);
  row(QStringLiteral("Вид фин. обеспечения"), cbFin, 3);
  g->addWidget(new QLabel(QStringLiteral("Период"), this), 4, 0);
  cbMonth = combo("cbMonth");
  // Index 0–11 stands for months 1–12; btnOKClick adds 1 back.
  for (int m = 1; m <= 12; ++m) cbMonth->addItem(TUtils::GetMonthName(m));
  g->addWidget(cbMonth, 4, 1);
  edtYear = new QLineEdit(this);
  edtYear->setObjectName(QStringLiteral("edtYear"));
  edtYear->setMaxLength(4);
  edtYear->setAlignment(Qt::AlignCenter);
  edtYear->setMaximumWidth(70);
  // Only digits are accepted, up to four of them, but an empty field still passes, so btnOKClick
  // must handle a year that does not convert.
  edtYear->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtYear));
  g->addWidget(edtYear, 4, 2);
  lay->addLayout(g);
  AddOkCancel(this, btnOK, btnCancel);
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &TfrmFormHeaderMod::btnOKClick);
  connect(cbOrganization, &TNoDropDownBox::dropDown, this, &TfrmFormHeaderMod::cbOrganizationDropDown);
  InstallEnterMovesFocus(this);
  FixDialogSize(this);

  // The report as the manager's current row has it.
  auto field = [this](const char* f) { return headers_->fieldByName(QString::fromLatin1(f)); };
  // All stored values are read from the current row before the lists are loaded.
  const qint64 orgId = field("ORGID").asInt64();
  const int orgType = field("ORGTYPE").asInteger();
  const qint64 finId = field("FINID").asInt64();
  const QDate period = field("PERIOD").asDateTime().date();

  // The TLinkedData for "Alter2" lives to the end of the constructor; cbOrganizationDropDown also
  // opens its pick under "Alter2".
  const TLinkedData linked(*dmDB, QStringLiteral("Alter2"));
  qyv::fb::DataSource* orgs = dmDB->Organizations_GetAll(SessionOrganizationsCondition(), false);
  if (BrowseRead(orgs)) OrganizationsList.Load(*orgs->dataSet());
  // Items are added in FList order, so combo index i is FList[i]; cbOrganizationDropDown and
  // btnOKClick rely on this.
  for (const TOrganizationEntity& o : OrganizationsList.FList) cbOrganization->addItem(o.OrgName);
  cbOrganization->setCurrentIndex(int(OrganizationsList.GetItemIndexById(orgId)));
  cbReport->addItem(field("REPORTNAME").asString());
  cbReport->setCurrentIndex(0);
  qyv::fb::DataSource* fins = dmDB->Catalog_GetAll(QStringLiteral("FIN"));
  if (BrowseRead(fins)) finList_.Load(*fins->dataSet());
  // Each item reads "code name"; btnOKClick takes the text before the first space to find the id
  // again, for example "12 Something" gives "12".
  for (const TCatalogEntity& f : finList_.FList) cbFin->addItem(f.CatElCode + QLatin1Char(' ') + f.CatElName);
  cbFin->setCurrentIndex(int(finList_.GetItemIndexById(finId)));
  // A header of type 0 shows as "бюджетное".
  cbOrgType->setCurrentIndex(orgType >= 1 && orgType <= 3 ? orgType - 1 : 1);
  // An invalid stored period leaves no month selected and the year empty, which btnOKClick then
  // rejects as a bad date.
  cbMonth->setCurrentIndex(period.isValid() ? period.month() - 1 : -1);
  edtYear->setText(period.isValid() ? QString::number(period.year()) : QString());
}

void TfrmFormHeaderMod::cbOrganizationDropDown() {
  // With one institution or none there is nothing to choose, so no dialog opens.
  if (cbOrganization->count() <= 1) return;
  const int cur = cbOrganization->currentIndex();
  const qint64 picked = PickOrganization(QStringLiteral("Alter2"), SessionOrganizationsCondition(),
                                         cur >= 0 ? OrganizationsList.FList[cur].Id : 0);
  // The pick decides, whether or not the session has an institution yet.
  if (picked >= 0) cbOrganization->setCurrentIndex(int(OrganizationsList.GetItemIndexById(picked)));
}

void TfrmFormHeaderMod::btnOKClick() {
  const QString error = QStringLiteral("Ошибка");
  auto field = [this](const char* f) { return headers_->fieldByName(QString::fromLatin1(f)); };
  const qint64 headId = field("HEADID").asInt64();
  const qint64 reportId = field("REPORTID").asInt64();
  const QDate oldPeriod = field("PERIOD").asDateTime().date();
  const int org = cbOrganization->currentIndex();
  // With no institution selected, the header keeps its stored ORGID.
  const qint64 orgId = org >= 0 ? OrganizationsList.FList[org].Id : field("ORGID").asInt64();
  // This reverses the constructor's mapping: index 0–2 becomes type 1–3.
  const int orgType = cbOrgType->currentIndex() + 1;
  const qint64 finId = dmDB->Catalog_GetIdByCode(QStringLiteral("FIN"), cbFin->currentText().section(QLatin1Char(' '), 0, 0));
  bool ok = false;
  const int year = edtYear->text().toInt(&ok);
  // A year that does not convert becomes 0, and no selected month gives month 0; either one makes
  // the date invalid, so the check below stops.
  const QDate period(ok ? year : 0, cbMonth->currentIndex() + 1, 1);
  if (!period.isValid()) {
    ShowConversionError(QStringLiteral("Неверный аргумент для кодирования даты"));
    return;
  }
  // The period is stored as a day number, and the same value goes to both the existence check and
  // the update.
  const double day = qyv::Variant::dayNumberOf(period);
  if (dmDB->FormHeaders_Exist(orgId, reportId, day, finId, orgType)) {
    TUtils::ErrorDialog(QStringLiteral("В базе уже существует отчет с такими параметрами!"), error);
    return;
  }
  // The old period comes from the stored row and the new one from the controls; the two must give
  // the same report version.
  if (dmDB->Reports_GetVersionByReportIdAndPeriod(reportId, oldPeriod) !=
      dmDB->Reports_GetVersionByReportIdAndPeriod(reportId, period)) {
    TUtils::ErrorDialog(
        QStringLiteral("Невозможно изменение периода отчета \rиз-за несовпадения версий отчета в периодах!"), error);
    return;
  }
  // The stored values stay with the header; a failure shows in the reloaded list.
  dmDB->FormHeaders_Upd(headId, orgId, reportId, day, finId, orgType);
  accept();
}
