#include "core/SelectionDialog.h"

#include <algorithm>
#include <climits>
#include <functional>

#include <QActionGroup>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "core/DBManager.h"
#include "core/RegManager.h"
#include "core/Utils.h"
#include "platform/fb/Dataset.h"

TfrmSelectionDialog* frmSelectionDialog = nullptr;

namespace {

// The name of the bound search pattern inside the condition text.
const char* const kSearchParam = "SDSEARCHTEXT";

// Numeric fields are right-aligned in the grid and are searched as text through a CAST.
bool isNumeric(qyv::Variant::Kind k) {
  return k == qyv::Variant::Kind::Int32 || k == qyv::Variant::Kind::Int64 || k == qyv::Variant::Kind::Double;
}

}  // namespace

// For a text field and typed "ab", this gives the pattern "%AB%" and " and UPPER(field COLLATE
// PXW_CYRL) LIKE :SDSEARCHTEXT". A closed dataset or an unknown field gets the text treatment.
QString SelectionSearchCondition(qyv::fb::Dataset* ds, const QString& field, const QString& text, QString* pattern) {
  // Upper-casing of Cyrillic letters needs the Russian collation.
  QString p = text;
  QString expr = field + QStringLiteral(" COLLATE PXW_CYRL");
  const int fi = ds && ds->active() ? ds->fieldIndex(field) : -1;
  if (fi >= 0 && isNumeric(ds->fieldDef(fi).kind)) {
    p = TUtils::ReplaceAllButNumbers(p, QLatin1Char('X'));
    expr = QStringLiteral("CAST(") + field + QStringLiteral(" AS VARCHAR(64) CHARACTER SET WIN1251)");
  }
  *pattern = QStringLiteral("%") + p.toUpper() + QStringLiteral("%");
  return QStringLiteral(" and UPPER(") + expr + QStringLiteral(") LIKE :") + QString::fromLatin1(kSearchParam);
}

void SelectionBindSearch(qyv::fb::Dataset* ds, const QString& pattern) {
  // A query built without a search condition has no such parameter and is left alone.
  if (ds->hasParam(QString::fromLatin1(kSearchParam))) ds->setParam(QString::fromLatin1(kSearchParam), qyv::Variant(pattern));
}

bool SelectionRowsRead(const QList<qyv::fb::Dataset*>& DataSets) {
  // Null entries do not count; an empty list gives true.
  for (const qyv::fb::Dataset* ds : DataSets)
    if (ds && !ds->active()) return false;
  return true;
}

// ---------------------------------------------------------------- grid model

void TSelectionGridModel::setSource(qyv::fb::DataSource* source, const QStringList& fields,
                                    const QStringList& titles) {
  // Signals from the previous source are dropped, so a source no longer shown cannot reset this
  // model.
  if (src_) disconnect(src_, nullptr, this, nullptr);
  src_ = source;
  fields_ = fields;
  titles_ = titles;
  if (src_) connect(src_, &qyv::fb::DataSource::dataChanged, this, &TSelectionGridModel::reload);
  reload();
}

qyv::fb::Dataset* TSelectionGridModel::dataSet() const { return src_ ? src_->dataSet() : nullptr; }

void TSelectionGridModel::reload() {
  beginResetModel();
  index_.clear();
  qyv::fb::Dataset* ds = dataSet();
  // Field positions are looked up once per reload; -1 stands for a closed dataset or an unknown
  // field, and data() then shows nothing.
  for (const QString& f : fields_) index_ << (ds && ds->active() ? ds->fieldIndex(f) : -1);
  rows_ = ds && ds->active() ? ds->recordCount() : 0;
  endResetModel();
}

int TSelectionGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TSelectionGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : fields_.size(); }

QVariant TSelectionGridModel::data(const QModelIndex& index, int role) const {
  qyv::fb::Dataset* ds = dataSet();
  // Rows past rows_ are refused, since the dataset can change before the next reload.
  if (!ds || !index.isValid() || index.row() >= rows_ || index.column() >= index_.size()) return QVariant();
  const int c = index_[index.column()];
  if (c < 0) return QVariant();
  if (role == Qt::DisplayRole) return ds->valueAt(index.row(), c).toString();
  if (role == Qt::TextAlignmentRole && isNumeric(ds->fieldDef(c).kind))
    return int(Qt::AlignRight | Qt::AlignVCenter);
  return QVariant();
}

QVariant TSelectionGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QVariant();
  if (orientation == Qt::Horizontal) return section < titles_.size() ? titles_[section] : QString();
  return QVariant();
}

// ---------------------------------------------------------------- looks

TSelectionToolBar MakeSelectionToolBar(QDialog* owner, const char* findMenuName) {
  TSelectionToolBar t;
  t.bar = new QToolBar(owner);
  t.bar->setObjectName(QStringLiteral("tbSelection"));
  t.bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  auto button = [&](const char* name, const QString& text, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(t.bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setIcon(owner->style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumHeight(44);
    return b;
  };
  t.choice = button("tlbtnChoice", QStringLiteral("Выбрать"), QStyle::SP_DialogApplyButton);
  t.bar->addWidget(t.choice);
  t.filter = button("tlbtnFilter", QStringLiteral("Фильтр"), QStyle::SP_FileDialogListView);
  // The filter button only opens its menu of conditions.
  t.filter->setPopupMode(QToolButton::InstantPopup);
  t.filterAction = t.bar->addWidget(t.filter);
  t.bar->addSeparator();
  t.edit = new QLineEdit(t.bar);
  t.edit->setObjectName(QStringLiteral("edtSearch"));
  t.edit->setFixedSize(250, 44);
  t.edit->setMaxLength(255);
  QFont f = t.edit->font();
  f.setPixelSize(19);
  t.edit->setFont(f);
  t.bar->addWidget(t.edit);
  t.search = button("tlbtnSearch", QStringLiteral("Найти"), QStyle::SP_FileDialogContentsView);
  t.bar->addWidget(t.search);
  t.bar->addSeparator();
  t.cancel = button("tlbtnCancel", QStringLiteral("Отменить"), QStyle::SP_DialogCancelButton);
  t.bar->addWidget(t.cancel);

  t.findMenu = new QMenu(owner);
  t.findMenu->setObjectName(QString::fromLatin1(findMenuName));
  auto* findGroup = new QActionGroup(owner);
  t.find = t.findMenu->addAction(QStringLiteral("Поиск"));
  t.find->setObjectName(QStringLiteral("Find"));
  t.filtr = t.findMenu->addAction(QStringLiteral("Фильтр"));
  t.filtr->setObjectName(QStringLiteral("Filtr"));
  // Both actions are in one exclusive group, so checking one mode unchecks the other.
  for (QAction* a : {t.find, t.filtr}) {
    a->setCheckable(true);
    findGroup->addAction(a);
  }
  t.search->setMenu(t.findMenu);
  // A click on the button searches; its arrow opens the Find/Filter mode menu.
  t.search->setPopupMode(QToolButton::MenuButtonPopup);
  return t;
}

void SetupSelectionGrid(QTableView* grid) {
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setAlternatingRowColors(true);
  QPalette pal = grid->palette();
  pal.setColor(QPalette::AlternateBase, QColor(0xFF, 0xFB, 0xF0));
  // The inactive highlight is copied from the active one, so the selected row stays visible when
  // the grid loses focus.
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
  grid->setPalette(pal);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setHighlightSections(false);
}

// ---------------------------------------------------------------- window

TfrmSelectionDialog::TfrmSelectionDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSelectionDialog"));
  setWindowTitle(QStringLiteral("Выбор"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(784, 562);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  const TSelectionToolBar tb = MakeSelectionToolBar(this, "mnuFind");
  tbSelection = tb.bar;
  tlbtnChoice = tb.choice;
  tlbtnFilter = tb.filter;
  tlbtnFilterAction = tb.filterAction;
  edtSearch = tb.edit;
  tlbtnSearch = tb.search;
  tlbtnCancel = tb.cancel;
  mnuFind = tb.findMenu;
  Find = tb.find;
  Filtr = tb.filtr;
  lay->addWidget(tbSelection);

  dbgSelection = new QTableView(this);
  dbgSelection->setObjectName(QStringLiteral("dbgSelection"));
  SetupSelectionGrid(dbgSelection);
  model_ = new TSelectionGridModel(this);
  dbgSelection->setModel(model_);
  connect(dbgSelection->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& cur) {
            // The column is kept even during syncing. The dataset counts records from 1, hence row
            // + 1.
            if (cur.isValid()) column_ = cur.column();
            qyv::fb::Dataset* ds = model_->dataSet();
            if (syncing_ || !ds || !ds->active() || !cur.isValid()) return;
            syncing_ = true;
            ds->setRecNo(cur.row() + 1);
            syncing_ = false;
          });
  lay->addWidget(dbgSelection, 1);

  mnuFilter = new QMenu(this);
  mnuFilter->setObjectName(QStringLiteral("mnuFilter"));
  auto* filterGroup = new QActionGroup(this);
  // The six items match filterItems; InitSelection later shows only as many as there are condition
  // names.
  for (int i = 0; i < 6; ++i) {
    filterItems[i] = mnuFilter->addAction(QString::number(i + 1));
    filterItems[i]->setObjectName(QStringLiteral("N%1").arg(i + 1));
    filterItems[i]->setCheckable(true);
    filterGroup->addAction(filterItems[i]);
    connect(filterItems[i], &QAction::triggered, this, [this, i] { FilterMenuClick(i); });
  }
  filterItems[0]->setChecked(true);
  tlbtnFilter->setMenu(mnuFilter);

  connect(Find, &QAction::triggered, this, &TfrmSelectionDialog::FindClick);
  connect(Filtr, &QAction::triggered, this, &TfrmSelectionDialog::FiltrClick);

  connect(tlbtnChoice, &QToolButton::clicked, this, &TfrmSelectionDialog::tlbtnChoiceClick);
  connect(tlbtnCancel, &QToolButton::clicked, this, &TfrmSelectionDialog::tlbtnCancelClick);
  connect(tlbtnSearch, &QToolButton::clicked, this, &TfrmSelectionDialog::tlbtnSearchClick);
  connect(dbgSelection, &QTableView::doubleClicked, this, &TfrmSelectionDialog::tlbtnChoiceClick);
  connect(edtSearch, &QLineEdit::textChanged, this, &TfrmSelectionDialog::edtSearchChange);
  // After every re-query the current cell is placed again on the dataset's record.
  connect(model_, &QAbstractItemModel::modelReset, this, &TfrmSelectionDialog::syncGridToDataSet);
  dbgSelection->installEventFilter(this);
  dbgSelection->viewport()->installEventFilter(this);
  edtSearch->installEventFilter(this);

  // FormCreate: the search mode of the last run.
  const QString mode = ReadRegCU(RegKeyRoot, QStringLiteral("SDFindOrFiltr"));
  (mode.isEmpty() || mode == QLatin1String("1") ? Find : Filtr)->setChecked(true);
}

TfrmSelectionDialog::~TfrmSelectionDialog() {
  WriteRegCU(RegKeyRoot, QStringLiteral("SDFindOrFiltr"), FindMode() ? QStringLiteral("1") : QStringLiteral("0"));
  // Clears the global pointer so it never points at a destroyed dialog.
  if (frmSelectionDialog == this) frmSelectionDialog = nullptr;
}

bool TfrmSelectionDialog::FindMode() const { return Find->isChecked(); }

// The grid forgets its current cell whenever the rows are fetched again, so
// the column is kept here.
int TfrmSelectionDialog::SelectedColumn() const { return column_ < 0 ? 0 : column_; }

// The search uses the selected column, and a hidden one (the id) cannot be
// selected by the user: the first visible column stands in for it.
int TfrmSelectionDialog::visibleColumn(int column) const {
  if (column >= 0 && column < model_->columnCount() && !dbgSelection->isColumnHidden(column)) return column;
  for (int i = 0; i < model_->columnCount(); ++i)
    if (!dbgSelection->isColumnHidden(i)) return i;
  return 0;
}

void TfrmSelectionDialog::SetSelectedColumn(int column) {
  column_ = visibleColumn(column);
  // With no current row (-1), row 0 is used.
  const int row = qMax(0, dbgSelection->currentIndex().row());
  if (model_->rowCount() > 0) dbgSelection->setCurrentIndex(model_->index(row, column_));
}

int TfrmSelectionDialog::validIndexGroup() const {
  // Falls back to 0 when IndexGroup is out of range, including when there are no conditions.
  return IndexGroup < 0 || IndexGroup >= FWhereConds.size() ? 0 : IndexGroup;
}

void TfrmSelectionDialog::InitSelection(qyv::fb::DataSource* Source, const QStringList& FieldNames,
                                        const QStringList& Titles, const QStringList& WhereConds,
                                        const QStringList& WhereNames, const QString& Caption) {
  setWindowTitle(Caption);
  dbgSelection->verticalHeader()->setDefaultSectionSize(dbgSelection->fontMetrics().height() + 6);
  qyv::fb::Dataset* ds = Source ? Source->dataSet() : nullptr;
  const QString sql = ds ? ds->sql() : QString();
  // The same query as before keeps the user's column; a new query starts at the first visible
  // column.
  const int keepColumn = sql == OrigSelect ? SelectedColumn() : -1;

  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = Source;
  if (source_) connect(source_, &qyv::fb::DataSource::currentChanged, this, &TfrmSelectionDialog::syncGridToDataSet);
  OrigSelect = sql;
  model_->setSource(Source, FieldNames, Titles);
  designWidths_.clear();
  textWidths_.clear();
  for (int i = 0; i < FieldNames.size(); ++i) {
    int w = 64, text = 0;
    if (ds && ds->active() && !ds->isEmpty()) {
      const qyv::fb::Field fld = ds->findField(FieldNames[i]);
      // what the text takes at the grid's font
      if (fld.valid()) text = dbgSelection->fontMetrics().horizontalAdvance(fld.asString()) + 12;
      // 8 pixels a character, or the text's width
      if (fld.valid() && i + 1 < FieldNames.size()) w = qMax(8 * (fld.asString().length() + 1), text);
    }
    // and never narrower than its title
    if (i < Titles.size() && !Titles[i].isEmpty()) {
      const int title = dbgSelection->horizontalHeader()->fontMetrics().horizontalAdvance(Titles[i]) + 16;
      w = qMax(w, title);
      text = qMax(text, title);
    }
    designWidths_ << w;
    textWidths_ << text;
    // A column without a title (such as an id) is hidden, and fitColumns skips it.
    dbgSelection->setColumnHidden(i, i >= Titles.size() || Titles[i].isEmpty());
  }
  fitColumns();
  FWhereConds = WhereConds;
  column_ = visibleColumn(keepColumn);
  for (QAction* a : filterItems) a->setVisible(false);
  FWhereNames = WhereNames;
  for (int i = 0; i < WhereNames.size() && i < 6; ++i) {
    filterItems[i]->setText(WhereNames[i]);
    filterItems[i]->setVisible(true);
  }
  // The filter button is shown only with at least two conditions. A single condition is applied at
  // once. With none, the query stays as the caller opened it.
  tlbtnFilterAction->setVisible(WhereConds.size() >= 2);
  tlbtnFilter->setVisible(WhereConds.size() >= 2);
  if (WhereConds.size() == 1) ApplyWhere(0, QString());
  syncGridToDataSet();
}

void TfrmSelectionDialog::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= designWidths_.size()) return;
  // negative: fixed by the caller, wide enough for the text of the first row
  designWidths_[column] = -qMax(width, textWidths_.value(column));
  fitColumns();
}

void TfrmSelectionDialog::fitColumns() {
  int fixed = 0, flexible = 0;
  for (int i = 0; i < designWidths_.size(); ++i) {
    if (dbgSelection->isColumnHidden(i)) continue;
    if (designWidths_[i] < 0)
      fixed += -designWidths_[i];
    else
      flexible += designWidths_[i];
  }
  // Fixed columns keep their widths. The flexible ones share what is left: they are scaled up when
  // there is room and capped when there is not.
  const int avail = qMax(0, dbgSelection->viewport()->width() - fixed);
  // Short of room, the widest columns give way first, so that short ones
  // (the codes) stay whole: none is wider than the cap that makes them fit.
  QList<int> widths;
  for (int i = 0; i < designWidths_.size(); ++i)
    if (!dbgSelection->isColumnHidden(i) && designWidths_[i] >= 0) widths << designWidths_[i];
  std::sort(widths.begin(), widths.end(), std::greater<int>());
  int cap = INT_MAX;
  // For example, with avail 200 and widths 200, 100 and 60: k=0 gives cap 40, below 100; k=1 gives
  // (200-60)/2 = 70, which is at least 60. The widths become 70, 70 and 60.
  if (flexible > avail) {
    int smaller = flexible;
    for (int k = 0; k < widths.size(); ++k) {
      smaller -= widths[k];
      cap = (avail - smaller) / (k + 1);
      if (k + 1 == widths.size() || cap >= widths[k + 1]) break;
    }
    // The cap is never below 20 pixels, even if the columns then overflow.
    cap = qMax(20, cap);
  }
  for (int i = 0; i < designWidths_.size(); ++i) {
    if (dbgSelection->isColumnHidden(i)) continue;
    int w = 64;
    if (designWidths_[i] < 0)
      w = -designWidths_[i];
    else if (flexible > avail)
      w = qMin(designWidths_[i], cap);
    else if (flexible > 0)
      w = qMax(20, designWidths_[i] * avail / flexible);
    dbgSelection->setColumnWidth(i, w);
  }
}

void TfrmSelectionDialog::ApplyWhere(int nWhere, const QString& sWhere) {
  qyv::fb::Dataset* ds = model_->dataSet();
  if (!ds) return;
  QString sql = OrigSelect;
  if (!FWhereConds.isEmpty()) {
    // An out-of-range choice falls back to the first condition. Only the first six conditions have
    // menu items to check.
    if (nWhere < 0 || nWhere >= FWhereConds.size()) nWhere = 0;
    IndexGroup = nWhere;
    if (nWhere < 6) filterItems[nWhere]->setChecked(true);
    // The inserted text starts with " and ", so it joins an existing condition at the marker. A
    // query without the marker is reopened unchanged.
    sql.replace(QStringLiteral("/*FILTER*/"), QStringLiteral(" and ") + FWhereConds[nWhere] + sWhere);
  } else {
    sql.replace(QStringLiteral("/*FILTER*/"), sWhere);
  }
  const bool read =
      dmDB->ReopenBrowse(*ds, sql, [this](qyv::fb::Dataset& d) { SelectionBindSearch(&d, searchPattern_); });
  // Rows that cannot be read are no list to choose from (the data module
  // has told why): the picker goes.
  if (!read && isVisible()) reject();
}

int TfrmSelectionDialog::exec() {
  // The dataset may already be closed by a failed reopen during setup.
  if (!SelectionRowsRead({model_->dataSet()})) return QDialog::Rejected;
  return QDialog::exec();
}

void TfrmSelectionDialog::tlbtnSearchClick() {
  qyv::fb::Dataset* ds = model_->dataSet();
  if (!ds) return;
  const QString text = edtSearch->text();
  const int column = SelectedColumn();
  const QStringList& fields = model_->fields();
  if (column >= fields.size()) return;
  ds->disableControls();
  if (FindMode()) {
    bool found = false;
    try {
      const qyv::fb::Field fld = ds->findField(fields[column]);
      // A lookup that throws counts as not found.
      if (fld.valid() && dmDB) found = dmDB->FindNext(dmDB->BookMarkMain, fld, text);
    } catch (const std::exception&) {
    }
    QPalette p = edtSearch->palette();
    // The search box takes the highlight colour while nothing is found, and its normal colour
    // again once something is.
    p.setColor(QPalette::Base, found ? palette().color(QPalette::Base) : palette().color(QPalette::Highlight));
    edtSearch->setPalette(p);
    ds->enableControls();
  } else {
    // searchPattern_ is set here and bound by ApplyWhere's callback. The query is reopened under
    // the current condition group.
    const QString cond = SelectionSearchCondition(ds, fields[column], text, &searchPattern_);
    ds->enableControls();
    ApplyWhere(validIndexGroup(), cond);
  }
  // Focus returns to the grid so that Enter chooses the found row.
  syncGridToDataSet();
  dbgSelection->setFocus();
}

void TfrmSelectionDialog::edtSearchChange(const QString& text) {
  // Clearing the box in Filter mode removes the search condition. The unused pattern is not bound,
  // because the query lacks the parameter.
  if (!FindMode() && text.isEmpty()) ApplyWhere(validIndexGroup(), QString());
}

void TfrmSelectionDialog::FilterMenuClick(int index) {
  IndexGroup = index;
  ApplyWhere(index, QString());
  // The typed search is applied again under the newly chosen condition.
  if (!FindMode() && !edtSearch->text().isEmpty()) tlbtnSearchClick();
}

void TfrmSelectionDialog::FindClick() {
  Find->setChecked(true);
  // Switching to Find drops any search filter while keeping the condition group. FiltrClick only
  // changes the mode, and the rows stay until the next search.
  ApplyWhere(validIndexGroup(), QString());
}

void TfrmSelectionDialog::FiltrClick() { Filtr->setChecked(true); }

bool TfrmSelectionDialog::LocateRow(const QString& field, const QVariant& value) {
  qyv::fb::Dataset* ds = model_->dataSet();
  if (!ds || !ds->active()) return false;
  // The value is compared as a 64-bit integer. When it is not found, the first row becomes
  // current.
  const bool ok = ds->locate(field, qyv::Variant(value.toLongLong()));
  if (!ok) ds->first();
  syncGridToDataSet();
  return ok;
}

void TfrmSelectionDialog::syncGridToDataSet() {
  if (syncing_) return;
  qyv::fb::Dataset* ds = model_->dataSet();
  if (!ds || !ds->active() || ds->isEmpty()) return;
  syncing_ = true;
  const int row = ds->recNo() - 1;
  // Keeps the column inside the grid when the field list has fewer columns than before.
  const int col = qMax(0, qMin(SelectedColumn(), model_->columnCount() - 1));
  column_ = col;
  if (row >= 0 && row < model_->rowCount()) dbgSelection->setCurrentIndex(model_->index(row, col));
  syncing_ = false;
}

bool TfrmSelectionDialog::eventFilter(QObject* o, QEvent* e) {
  // The columns follow the grid's width, also the first time it gets one.
  if (o == dbgSelection->viewport() && e->type() == QEvent::Resize) fitColumns();
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Only Enter or Escape with no Shift, Ctrl or Alt is handled here.
    const bool plain = (k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    // In the grid, Enter chooses and Escape cancels. In the search box, Enter searches and Escape
    // closes the picker. Returning true keeps the dialog from also acting on the key.
    if (plain && o == dbgSelection && (enter || k->key() == Qt::Key_Escape)) {
      enter ? tlbtnChoiceClick() : tlbtnCancelClick();
      return true;
    }
    if (plain && o == edtSearch && (enter || k->key() == Qt::Key_Escape)) {
      enter ? tlbtnSearchClick() : reject();
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}
