/*
 * Builds the requisites dialog from the kEdits table, one line edit per row, each bound to the
 * requisite whose column matches its name. On first show it fills the institution box, selects the
 * session's institution and loads its stored requisites into FRekv and the edits. Changing the
 * institution compares the edits with FRekv and offers to save first. SaveRekv stores changed
 * values and, if asked, copies them into the period's report headers. OK and Apply both save
 * through SaveRekv; Cancel only rejects.
 */
#include "shell/RekvSetting.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/NoDropDown.h"
#include "core/Session.h"
#include "core/StorableText.h"
#include "core/Utils.h"
#include "shell/AdminWindows.h"
#include "shell/ShellWindows.h"

namespace {

// One row of the form: the edit's name ("edt" followed by the column), an optional heading, the
// label, the edit's maximum length, and whether only digits may be typed.
struct RekvEdit {
  const char* name;
  const char* section;  // a heading above the row, or nullptr
  const char* label;
  int maxLength;
  bool digits;
};

// In tab order. Edits without a length of their own take the column's width,
// so that nothing typed is cut off by the database.
const RekvEdit kEdits[] = {
    {"edtOKPO", nullptr, "ОКПО:", 10, true},
    {"edtOKATO", nullptr, "ОКТМО:", 11, true},
    {"edtINN", nullptr, "ИНН:", 10, true},
    {"edtKPP", nullptr, "КПП:", 9, false},
    {"edtFNSCOD", nullptr, "Код налогового органа:", 4, true},
    {"edtOKVED", nullptr, "ОКВЭД:", 11, false},
    {"edtNameU", nullptr, "Учредитель:", 1000, false},
    {"edtOrganU", nullptr, "Орган, исполняющий обязанности учредителя:", 1000, false},
    {"edtOKPOU", nullptr, "ОКПО:", 10, true},
    {"edtGlBK", nullptr, "Глава по БК:", 10, true},
    {"edtINNU", nullptr, "ИНН:", 10, true},
    {"edtRukDolg", "Руководитель:", "должность", 20, false},
    {"edtRukFio", nullptr, "ФИО (полное)", 255, false},
    {"edtGlbuhFIO", "Главный бухгалтер: ", "ФИО (полное)", 255, false},
    {"edtIspDolg", "Исполнитель:", "должность", 20, false},
    {"edtIspFIO", nullptr, "ФИО (полное)", 255, false},
    {"edtIspTel", nullptr, "телефон", 20, false},
    {"edtRFEFIO", "Руководитель финансово-экономической службы: ", "ФИО (полное)", 255, false},
};

}  // namespace

TfrmRekvSetting::TfrmRekvSetting(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmRekvSetting"));
  setWindowTitle(QStringLiteral("Реквизиты учреждения"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* lay = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  int row = 0;
  g->addWidget(new QLabel(QStringLiteral("Учреждение"), this), row, 0);
  cbDefaultOrganization = new TNoDropDownBox(this);
  cbDefaultOrganization->setObjectName(QStringLiteral("cbDefaultOrganization"));
  g->addWidget(cbDefaultOrganization, row++, 1);
  // The tab order: the institution box, then each edit in table order, then OK, Apply and Cancel;
  // handed to SetTabOrder once all are built.
  QList<QWidget*> order{cbDefaultOrganization};
  for (const RekvEdit& d : kEdits) {
    if (d.section) {
      auto* s = new QLabel(QString::fromUtf8(d.section), this);
      s->setWordWrap(true);
      // A heading takes a grid row of its own across both columns, so the edit's row comes after
      // it.
      g->addWidget(s, row++, 0, 1, 2);
    }
    // On one line: the column is as wide as its longest label.
    auto* l = new QLabel(QString::fromUtf8(d.label), this);
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(d.name));
    e->setMaxLength(d.maxLength);
    // An empty text is accepted; text such as "12a" cannot be typed.
    if (d.digits) e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    l->setBuddy(e);
    g->addWidget(l, row, 0);
    g->addWidget(e, row++, 1);
    order << e;
    // Bound to its requisite by name: "edt" and the column, without regard to case.
    const QString column = QString::fromLatin1(d.name).mid(3);
    for (int i = 0; i < RekvAttribCount; ++i)
      if (!RekvAttribDescs[i].FldName.isEmpty() && column.compare(RekvAttribDescs[i].FldName, Qt::CaseInsensitive) == 0)
        edits_[i] = e;
  }
  g->setColumnStretch(1, 1);
  g->setColumnMinimumWidth(1, 230);
  lay->addLayout(g);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnApply = new QPushButton(QStringLiteral("Применить"), this);
  btnApply->setObjectName(QStringLiteral("btnApply"));
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  for (QPushButton* b : {btnOK, btnApply, btnCancel}) {
    // OK alone stays the default button; Apply and Cancel do not take that role when they get the
    // focus.
    if (b != btnOK) b->setAutoDefault(false);
    buttons->addWidget(b);
    order << b;
  }
  lay->addLayout(buttons);
  SetTabOrder(order);
  connect(btnOK, &QPushButton::clicked, this, &TfrmRekvSetting::btnOKClick);
  connect(btnApply, &QPushButton::clicked, this, &TfrmRekvSetting::btnApplyClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // activated comes only from a user choice, so the programmatic selections made through
  // SelectEntry do not run the change handler.
  connect(cbDefaultOrganization, &QComboBox::activated, this, &TfrmRekvSetting::cbDefaultOrganizationChange);
  connect(cbDefaultOrganization, &TNoDropDownBox::dropDown, this, &TfrmRekvSetting::cbDefaultOrganizationDropDown);
  InstallEnterMovesFocus(this);
  // The designed size, larger where the labels need it at the window's font.
  resize(QSize(434, 601).expandedTo(sizeHint()));
}

void TfrmRekvSetting::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // FormShow runs on the first show only; later shows keep the list and the edits as they were
  // left.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmRekvSetting::FormShow() {
  OrganizationsList.FList.clear();
  cbDefaultOrganization->clear();
  {
    // The read is scoped to this block, so linked ends right after it. When BrowseRead fails, the
    // list and the box stay empty.
    const TLinkedData linked(*dmDB, QStringLiteral("Alter1"));
    qyv::fb::DataSource* src = dmDB->Organizations_GetAll(SessionOrganizationsCondition(), false);
    if (BrowseRead(src)) OrganizationsList.Load(*src->dataSet());
  }
  {
    // Signals stay blocked while the items are added and the entry is selected, so no handler sees
    // the intermediate selections.
    const QSignalBlocker block(cbDefaultOrganization);
    for (const TOrganizationEntity& o : OrganizationsList.FList) cbDefaultOrganization->addItem(o.OrgName);
    // A session without an institution (a negative id) gets the first entry.
    SelectEntry(gSession->OrganizationId < 0 ? 0 : EntryOf(gSession->OrganizationId));
  }
  const int cur = cbDefaultOrganization->currentIndex();
  // With nothing selected the id is -1, and LoadRekv then leaves the edits empty.
  FOrganizationId = cur >= 0 ? OrganizationsList.FList[cur].Id : -1;
  LoadRekv();
}

// The institution's index in OrganizationsList, which is also its index in the box, since the
// items were added from that list in order.
int TfrmRekvSetting::EntryOf(qint64 id) const { return int(OrganizationsList.GetItemIndexById(id)); }

void TfrmRekvSetting::SelectEntry(int index) {
  const QSignalBlocker block(cbDefaultOrganization);
  // An index out of range clears the selection. For example, with 3 items an index of 5 or -1
  // becomes -1.
  cbDefaultOrganization->setCurrentIndex(index >= 0 && index < cbDefaultOrganization->count() ? index : -1);
}

void TfrmRekvSetting::LoadRekv() {
  // Without a stored row, or when the row cannot be read, the edits are empty.
  FRekv = TRekvArray();
  // The array is cleared again after a failed read, so that no partly read values remain.
  if (FOrganizationId < 0 || !dmDB->OrgRekv_GetRekv(FOrganizationId, FRekv)) FRekv = TRekvArray();
  for (int i = 0; i < RekvAttribCount; ++i)
    if (edits_[i]) edits_[i]->setText(FRekv[i].toString());
}

TRekvArray TfrmRekvSetting::ReadEdits() const {
  TRekvArray values;
  for (int i = 0; i < RekvAttribCount; ++i)
    if (edits_[i]) values[i] = edits_[i]->text();
  return values;
}

bool TfrmRekvSetting::EditsDiffer() const {
  const TRekvArray values = ReadEdits();
  for (int i = 0; i < RekvAttribCount; ++i)
    if (edits_[i] && values[i].toString() != FRekv[i].toString()) return true;
  return false;
}

bool TfrmRekvSetting::SaveRekv() {
  // An unstorable character stops the save before FRekv or the database is touched.
  if (!CheckStorableText(this)) return false;
  const bool changed = EditsDiffer();
  const TRekvArray values = ReadEdits();
  // FRekv takes the typed values even when nothing is written, so later comparisons are made
  // against what was typed.
  FRekv = values;
  // With no institution selected nothing is stored, but true is still returned, so OK closes the
  // window.
  if (!changed || FOrganizationId < 0) return true;
  // Failures stay with the data module's message; nothing is shown.
  dmDB->OrgRekv_Syn(FOrganizationId, values);
  // Only when this question is answered yes are the report headers of the session's period
  // rewritten, with the period passed as a day number.
  if (TUtils::ConfirmationDialog(QStringLiteral("Обновить реквизиты внутри всех отчетов текущего периода?"), 1))
    dmDB->FormHeaders_SetRekv(FOrganizationId, qyv::Variant::dayNumberOf(gSession->GetPeriod()), values);
  return true;
}

void TfrmRekvSetting::cbDefaultOrganizationChange() {
  if (EditsDiffer()) {
    // The typed values belong to the institution they were typed for.
    const int picked = cbDefaultOrganization->currentIndex();
    SelectEntry(EntryOf(FOrganizationId));
    // A refused value keeps the window on the institution it was typed for.
    if (TUtils::ConfirmationDialog(QStringLiteral("Реквизиты учреждения не сохранены. Сохранить?"), 1) && !SaveRekv())
      return;
    // When the question is answered no, the typed values are dropped: the new pick is selected
    // again and LoadRekv overwrites the edits.
    SelectEntry(picked);
  }
  const int cur = cbDefaultOrganization->currentIndex();
  FOrganizationId = cur >= 0 ? OrganizationsList.FList[cur].Id : -1;
  LoadRekv();
}

void TfrmRekvSetting::cbDefaultOrganizationDropDown() {
  // With one institution or none there is nothing to choose, so the picker is not opened.
  if (cbDefaultOrganization->count() <= 1) return;
  const int cur = cbDefaultOrganization->currentIndex();
  // The current institution's id, or 0 when none is selected, is handed to the picker. A negative
  // result means nothing was picked.
  const qint64 picked = PickOrganization(QStringLiteral("Alter1"), SessionOrganizationsCondition(),
                                         cur >= 0 ? OrganizationsList.FList[cur].Id : 0);
  // The pick decides, whether or not the session has an institution yet.
  if (picked >= 0) SelectEntry(EntryOf(picked));
  // The pick goes through the same path as a choice in the box, so unsaved edits are offered for
  // saving before the switch.
  if (picked >= 0) cbDefaultOrganizationChange();
}

void TfrmRekvSetting::btnOKClick() {
  // The window stays open when SaveRekv refuses.
  if (SaveRekv()) accept();
}

// Saves without closing; the window stays open whatever the result.
void TfrmRekvSetting::btnApplyClick() { SaveRekv(); }
