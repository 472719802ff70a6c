#include "reports/SelectionPanes.h"

#include <QActionGroup>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "core/DBManager.h"
#include "core/RegManager.h"
#include "core/SelectionDialog.h"
#include "platform/fb/Dataset.h"

// Each derived destructor clears its own pointer here, and only when the pointer still holds the
// dialog being destroyed.
TfrmSelection2Dialog* frmSelection2Dialog = nullptr;
TfrmSelection3Dialog* frmSelection3Dialog = nullptr;

namespace {
// An empty or "1" stored value starts the picker in find mode, and any other value in filter mode;
// the destructor writes "1" or "0".
const char* const kModeSetting = "SD2FindOrFiltr";
}

// panes_ is sized to the pane count here, so every later panes_[k] needs k below that count;
// widths gives the width of every pane but the last.
TSelectionPanesDialog::TSelectionPanesDialog(const char* objectName, int panes, const QList<int>& widths,
                                             QWidget* parent)
    : QDialog(parent), panes_(panes) {
  setObjectName(QString::fromLatin1(objectName));
  setWindowTitle(QStringLiteral("Выбор"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(784, 562);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  const TSelectionToolBar tb = MakeSelectionToolBar(this, "mnu2Find");
  tlbtnFilter = tb.filter;
  tlbtnFilterAction = tb.filterAction;
  edtSearch = tb.edit;
  Find = tb.find;
  Filtr = tb.filtr;
  lay->addWidget(tb.bar);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setObjectName(QStringLiteral("Splitter1"));
  lay->addWidget(split, 1);
  QList<int> sizes = widths;
  // The last pane takes what remains of 784 pixels: {380} gives 380 and 404, and {332, 117} gives
  // 332, 117 and 335.
  int rest = 784;
  for (int w : widths) rest -= w;
  sizes << rest;
  for (int k = 0; k < panes; ++k) {
    Pane& p = panes_[k];
    p.grid = new QTableView(split);
    p.grid->setObjectName(QStringLiteral("dbgSelection%1").arg(k + 1));
    SetupSelectionGrid(p.grid);
    p.grid->horizontalHeader()->setStretchLastSection(true);
    p.model = new TSelectionGridModel(this);
    p.grid->setModel(p.model);
    split->addWidget(p.grid);
    // Moving the grid's cell moves the dataset to the same record (grid rows start at 0, record
    // numbers at 1). The column is remembered even while syncing, so searches use the column the
    // user last stood in.
    connect(p.grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, k](const QModelIndex& cur) {
      Pane& q = panes_[k];
      if (cur.isValid()) q.column = cur.column();
      qyv::fb::Dataset* ds = q.model->dataSet();
      if (q.syncing || !ds || !ds->active() || !cur.isValid()) return;
      // While the record moves, syncing stops syncGrid, which the source's currentChanged reaches,
      // from setting the grid back.
      q.syncing = true;
      ds->setRecNo(cur.row() + 1);
      q.syncing = false;
    });
    // A reset model leaves the view without a current index; syncGrid puts it back on the
    // dataset's record.
    connect(p.model, &QAbstractItemModel::modelReset, this, [this, k] { syncGrid(k); });
    connect(p.grid, &QTableView::doubleClicked, this, &TSelectionPanesDialog::tlbtnChoiceClick);
    p.grid->installEventFilter(this);

    p.menu = new QMenu(this);
    p.menu->setObjectName(QStringLiteral("mnuFilter%1").arg(k + 1));
    // A pane's six condition items are exclusive; ApplyPane and PaneEnter read which one is
    // checked.
    auto* group = new QActionGroup(this);
    for (int i = 0; i < 6; ++i) {
      QAction* a = p.menu->addAction(QString::number(i + 1));
      // Pane 0 gets the names N1..N6, pane 1 MenuItem1..MenuItem6, and pane 2
      // MenuItem7..MenuItem12.
      a->setObjectName(k == 0 ? QStringLiteral("N%1").arg(i + 1) : QStringLiteral("MenuItem%1").arg((k - 1) * 6 + i + 1));
      a->setCheckable(true);
      group->addAction(a);
      connect(a, &QAction::triggered, this, [this, k, i] { FilterPaneMenuClick(k, i); });
      p.items[i] = a;
    }
    p.items[0]->setChecked(true);
  }
  split->setSizes(sizes);
  // The condition button starts on the first pane's menu; PaneEnter swaps in the focused pane's
  // menu.
  tlbtnFilter->setMenu(panes_[0].menu);

  connect(Find, &QAction::triggered, this, &TSelectionPanesDialog::FindClick);
  connect(Filtr, &QAction::triggered, this, &TSelectionPanesDialog::FiltrClick);
  connect(tb.choice, &QToolButton::clicked, this, &TSelectionPanesDialog::tlbtnChoiceClick);
  connect(tb.cancel, &QToolButton::clicked, this, &TSelectionPanesDialog::tlbtnCancelClick);
  connect(tb.search, &QToolButton::clicked, this, &TSelectionPanesDialog::tlbtnSearchClick);
  connect(edtSearch, &QLineEdit::textChanged, this, &TSelectionPanesDialog::edtSearchChange);
  // This filter catches Enter and Escape in the search box.
  edtSearch->installEventFilter(this);

  // Both pickers share the one stored mode.
  const QString mode = ReadRegCU(RegKeyRoot, QString::fromLatin1(kModeSetting));
  (mode.isEmpty() || mode == QLatin1String("1") ? Find : Filtr)->setChecked(true);
}

TSelectionPanesDialog::~TSelectionPanesDialog() {
  // The mode in force when the picker closes becomes the next picker's starting mode.
  WriteRegCU(RegKeyRoot, QString::fromLatin1(kModeSetting), FindMode() ? QStringLiteral("1") : QStringLiteral("0"));
}

TfrmSelection2Dialog::TfrmSelection2Dialog(QWidget* parent)
    : TSelectionPanesDialog("frmSelection2Dialog", 2, {380}, parent) {}
TfrmSelection2Dialog::~TfrmSelection2Dialog() {
  if (frmSelection2Dialog == this) frmSelection2Dialog = nullptr;
}
TfrmSelection3Dialog::TfrmSelection3Dialog(QWidget* parent)
    : TSelectionPanesDialog("frmSelection3Dialog", 3, {332, 117}, parent) {}
TfrmSelection3Dialog::~TfrmSelection3Dialog() {
  if (frmSelection3Dialog == this) frmSelection3Dialog = nullptr;
}

qyv::fb::Dataset* TSelectionPanesDialog::PaneDataSet(int k) const { return panes_[k].model->dataSet(); }

bool TSelectionPanesDialog::FindMode() const { return Find->isChecked(); }

// IndexGroup is public and can be set from outside; a negative value is read as the first
// condition.
int TSelectionPanesDialog::validIndexGroup() const { return IndexGroup < 0 ? 0 : IndexGroup; }

void TSelectionPanesDialog::InitPane(int k, qyv::fb::DataSource* Source, const QStringList& FieldNames,
                                     const QStringList& Titles, const QStringList& WhereConds,
                                     const QStringList& WhereNames) {
  Pane& p = panes_[k];
  // Rows are as tall as the grid font's line height plus 6 pixels.
  p.grid->verticalHeader()->setDefaultSectionSize(p.grid->fontMetrics().height() + 6);
  // A pane set up again drops every connection from its previous source, and any handler given to
  // SetDataChange.
  if (p.source) disconnect(p.source, nullptr, this, nullptr);
  p.source = Source;
  p.dataChange = nullptr;
  if (p.source) {
    connect(p.source, &qyv::fb::DataSource::currentChanged, this, [this, k] {
      syncGrid(k);
      if (panes_[k].dataChange) panes_[k].dataChange();
    });
    connect(p.source, &qyv::fb::DataSource::dataChanged, this, [this, k] {
      if (panes_[k].dataChange) panes_[k].dataChange();
    });
  }
  qyv::fb::Dataset* ds = Source ? Source->dataSet() : nullptr;
  // The select text as it stands now is kept as the template that every ApplyPane rewrites from,
  // so conditions never pile up.
  p.origSelect = ds ? ds->sql() : QString();
  p.model->setSource(Source, FieldNames, Titles);
  // The pane starts on its first shown column; the id columns have no title.
  p.column = -1;
  for (int i = 0; i < FieldNames.size(); ++i) {
    const bool hidden = i >= Titles.size() || Titles[i].isEmpty();
    p.grid->setColumnHidden(i, hidden);
    if (!hidden && p.column < 0) p.column = i;
    // A column is 8 pixels per character of the current record's value plus one, so a 5-character
    // value gives 48. A closed or empty dataset, or a field not found, leaves 64.
    int w = 64;
    if (ds && ds->active() && !ds->isEmpty()) {
      const qyv::fb::Field fld = ds->findField(FieldNames[i]);
      if (fld.valid()) w = 8 * (fld.asString().length() + 1);
    }
    p.grid->setColumnWidth(i, w);
  }
  if (p.column < 0) p.column = 0;
  p.whereConds = WhereConds;
  p.whereNames = WhereNames;
  // Only as many condition items show as there are names, at most six.
  for (int i = 0; i < 6; ++i) {
    p.items[i]->setVisible(i < WhereNames.size());
    if (i < WhereNames.size()) p.items[i]->setText(WhereNames[i]);
  }
  // The condition button shows while any pane, not only this one, offers more than one condition.
  bool many = false;
  for (const Pane& q : panes_) many = many || q.whereConds.size() > 1;
  tlbtnFilterAction->setVisible(many);
  tlbtnFilter->setVisible(many);
  // A single condition is applied at once because there is nothing to choose it from; with
  // several, none is applied here.
  if (WhereConds.size() == 1) ApplyPane(k, 0, QString());
  syncGrid(k);
}

void TSelectionPanesDialog::SetDataChange(int k, std::function<void()> handler) {
  panes_[k].dataChange = std::move(handler);
}

void TSelectionPanesDialog::ApplyPane(int k, int nWhere, const QString& sWhere) {
  // A negative condition index leaves the pane unchanged.
  if (nWhere < 0) return;
  Pane& p = panes_[k];
  qyv::fb::Dataset* ds = p.model->dataSet();
  if (!ds) return;
  QString sql = p.origSelect;
  if (!p.whereConds.isEmpty()) {
    // An index past the conditions falls back to the first. The matching item is checked and
    // IndexGroup set, so the menu and later searches agree with what is applied.
    if (nWhere >= p.whereConds.size()) nWhere = 0;
    if (nWhere < 6) p.items[nWhere]->setChecked(true);
    IndexGroup = nWhere;
    // Example: with conditions {"A=1", "B=2"} and nWhere 1, the mark becomes " and B=2" followed
    // by sWhere, so the mark must stand where an and-clause fits.
    sql.replace(QStringLiteral("/*FILTER*/"), QStringLiteral(" and ") + p.whereConds[nWhere] + sWhere);
  } else {
    sql.replace(QStringLiteral("/*FILTER*/"), sWhere);
  }
  // The bound pattern is whatever the last filter-mode search stored in searchPattern_ through
  // SelectionSearchCondition.
  const bool read =
      dmDB->ReopenBrowse(*ds, sql, [this](qyv::fb::Dataset& d) { SelectionBindSearch(&d, searchPattern_); });
  // A pane that cannot read its rows leaves nothing to choose (the data
  // module has told why): the picker goes.
  if (!read && isVisible()) reject();
}

int TSelectionPanesDialog::exec() {
  QList<qyv::fb::Dataset*> sets;
  for (const Pane& p : panes_) sets << p.model->dataSet();
  // Every pane's dataset is checked, so a picker with one unreadable pane never opens.
  if (!SelectionRowsRead(sets)) return QDialog::Rejected;
  return QDialog::exec();
}

void TSelectionPanesDialog::PaneEnter(int k) {
  Pane& p = panes_[k];
  tlbtnFilter->setMenu(p.menu);
  last_ = k;
  IndexGroup = 0;
  // IndexGroup takes the pane's checked item, so switching panes brings back each pane's own
  // condition; it stays 0 when none is checked.
  for (int i = 0; i < 6; ++i)
    if (p.items[i]->isChecked()) {
      IndexGroup = i;
      break;
    }
  // A pane that depends on this one catches up when the focus moves.
  if (panes_.size() == 3 && p.dataChange) p.dataChange();
}

void TSelectionPanesDialog::FilterPaneMenuClick(int k, int index) {
  IndexGroup = index;
  ApplyPane(k, index, QString());
  // ApplyPane above has just dropped any search condition, so in filter mode a standing search
  // text is applied again on top of the new condition.
  if (!FindMode() && !edtSearch->text().isEmpty()) tlbtnSearchClick();
}

void TSelectionPanesDialog::tlbtnSearchClick() {
  // The search acts on the pane that last had the focus, in the column its cell was last in.
  Pane& p = panes_[last_];
  qyv::fb::Dataset* ds = p.model->dataSet();
  if (!ds) return;
  const QStringList& fields = p.model->fields();
  if (p.column < 0 || p.column >= fields.size()) return;
  const QString text = edtSearch->text();
  // The controls of every pane's dataset are disabled for the search and enabled again on both
  // branches.
  for (Pane& q : panes_)
    if (q.model->dataSet()) q.model->dataSet()->disableControls();
  if (FindMode()) {
    bool found = false;
    try {
      const qyv::fb::Field fld = ds->findField(fields[p.column]);
      // FindNext continues from the pane's stored bookmark; a thrown error counts as not found.
      if (fld.valid() && dmDB) found = dmDB->FindNext(p.bookmark, fld, text);
    } catch (const std::exception&) {
    }
    QPalette pal = edtSearch->palette();
    // When nothing is found the search box takes the highlight colour; a hit restores the normal
    // base.
    pal.setColor(QPalette::Base, found ? palette().color(QPalette::Base) : palette().color(QPalette::Highlight));
    edtSearch->setPalette(pal);
    for (Pane& q : panes_)
      if (q.model->dataSet()) q.model->dataSet()->enableControls();
  } else {
    // In filter mode the controls come back before the reopen, and the search condition is added
    // after the current condition in the select.
    const QString cond = SelectionSearchCondition(ds, fields[p.column], text, &searchPattern_);
    for (Pane& q : panes_)
      if (q.model->dataSet()) q.model->dataSet()->enableControls();
    ApplyPane(last_, validIndexGroup(), cond);
  }
  // After either branch the grid moves to the dataset's current record and takes the focus back
  // from the search box.
  syncGrid(last_);
  p.grid->setFocus();
}

void TSelectionPanesDialog::edtSearchChange(const QString& text) {
  // Clearing the text in filter mode reopens the pane without the search condition; in find mode
  // nothing is read again.
  if (!FindMode() && text.isEmpty()) ApplyPane(last_, validIndexGroup(), QString());
}

void TSelectionPanesDialog::FindClick() {
  // Going back to find mode drops any search condition from the active pane's select.
  Find->setChecked(true);
  ApplyPane(last_, validIndexGroup(), QString());
}

// Switching to filter mode reads nothing again; the filter takes effect at the next search.
void TSelectionPanesDialog::FiltrClick() { Filtr->setChecked(true); }

void TSelectionPanesDialog::syncGrid(int k) {
  Pane& p = panes_[k];
  qyv::fb::Dataset* ds = p.model->dataSet();
  if (p.syncing || !ds || !ds->active() || ds->isEmpty()) return;
  p.syncing = true;
  // Record 3 is grid row 2. The column is clamped into the model's columns, so a remembered column
  // past the end still gives a valid index.
  const int row = ds->recNo() - 1;
  const int col = qMax(0, qMin(p.column, p.model->columnCount() - 1));
  if (row >= 0 && row < p.model->rowCount()) p.grid->setCurrentIndex(p.model->index(row, col));
  p.syncing = false;
}

int TSelectionPanesDialog::paneOf(QObject* o) const {
  for (size_t k = 0; k < panes_.size(); ++k)
    if (panes_[k].grid == o) return int(k);
  return -1;
}

bool TSelectionPanesDialog::eventFilter(QObject* o, QEvent* e) {
  const int k = paneOf(o);
  if (k >= 0 && e->type() == QEvent::FocusIn) PaneEnter(k);
  if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    // Only Shift, Ctrl and Alt count, so the keypad Enter, which carries the keypad modifier,
    // still works.
    const bool plain = (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // In a grid, Enter chooses the current row and Escape cancels; in the search box, Enter
    // searches and Escape closes the picker. Returning true keeps the key from reaching the
    // widget.
    if (plain && k >= 0 && (enter || key->key() == Qt::Key_Escape)) {
      enter ? tlbtnChoiceClick() : tlbtnCancelClick();
      return true;
    }
    if (plain && o == edtSearch && (enter || key->key() == Qt::Key_Escape)) {
      enter ? tlbtnSearchClick() : reject();
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}
