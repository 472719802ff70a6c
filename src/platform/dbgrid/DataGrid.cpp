/*
 * A table model maps the named grid columns onto dataset fields by index and is rebuilt with a
 * full reset whenever its source or its columns change or the source reports changed data. The
 * header paints titles in its upper part and, with the filter row on, keeps one line edit per
 * filterable column in a strip below them, moving the edits whenever sections resize, move or
 * scroll sideways. The grid ties the dataset's current record to the view's current row in both
 * directions; the syncing_ flag stops each direction from echoing back. Widths come from
 * neededWidth, are then shared out by fitColumns, and an optional second view lies over the frozen
 * left columns, sharing model, selection and vertical scrolling.
 */
#include "platform/dbgrid/DataGrid.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

namespace {

// Only integers and doubles count, so dates and texts get the left alignment by default.
bool isNumeric(qyv::Variant::Kind k) {
  return k == qyv::Variant::Kind::Int32 || k == qyv::Variant::Kind::Int64 || k == qyv::Variant::Kind::Double;
}

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Only Shift, Ctrl and Alt are tested, so Enter on the keypad, which carries the keypad modifier,
// still counts as a bare key.
bool noModifiers(const QKeyEvent* e) {
  return (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

}  // namespace

// ---------------------------------------------------------------- model

void TDataGridModel::setSource(qyv::fb::DataSource* source) {
  // Every connection from the old source to this model is dropped, so a replaced source's
  // dataChanged no longer triggers reload.
  if (src_) disconnect(src_, nullptr, this, nullptr);
  src_ = source;
  if (src_) connect(src_, &qyv::fb::DataSource::dataChanged, this, &TDataGridModel::reload);
  reload();
}

void TDataGridModel::setColumns(const QList<TGridColumn>& columns) {
  columns_ = columns;
  reload();
}

// Field indexes are looked up by name on each reload, so a dataset reopened with other columns
// maps correctly; without an active dataset every column maps to -1 and there are no rows.
void TDataGridModel::reload() {
  beginResetModel();
  index_.clear();
  qyv::fb::Dataset* ds = dataSet();
  const bool open = ds && ds->active();
  // index_ keeps one entry per grid column in the same order, which data() relies on when it
  // indexes it by view column.
  for (const TGridColumn& c : columns_) index_ << (open ? ds->fieldIndex(c.FieldName) : -1);
  rows_ = open ? ds->recordCount() : 0;
  endResetModel();
}

int TDataGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TDataGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_.size(); }

QVariant TDataGridModel::data(const QModelIndex& index, int role) const {
  qyv::fb::Dataset* ds = dataSet();
  // rows_ is the count cached at the last reload, so rows the dataset gained since then are
  // refused until the next reset.
  if (!ds || !index.isValid() || index.row() >= rows_ || index.column() >= index_.size()) return QVariant();
  const int c = index_[index.column()];
  // A grid column whose field the dataset lacks shows empty cells.
  if (c < 0) return QVariant();
  const TGridColumn& col = columns_[index.column()];
  switch (role) {
    case Qt::DisplayRole: {
      const qyv::Variant v = ds->valueAt(index.row(), c);
      // RowFormat takes priority over Format; with neither, Variant::toString gives the text, ""
      // for empty and null.
      QString text = col.RowFormat ? col.RowFormat(*ds, index.row(), v) : col.Format ? col.Format(v) : v.toString();
      // "a\r\nb" first becomes "a\nb" so a CR LF pair breaks the line once, not twice; a lone "\r"
      // then becomes "\n". Texts without a CR skip both passes.
      if (text.contains(QLatin1Char('\r'))) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
      }
      return text;
    }
    case Qt::TextAlignmentRole:
      // An explicit alignment wins; otherwise the field's kind decides: numbers right, everything
      // else left, both vertically centred.
      if (col.Alignment) return int(col.Alignment);
      return int((isNumeric(ds->fieldDef(c).kind) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
      return QVariant();
  }
}

QVariant TDataGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= columns_.size()) return QVariant();
  return columns_[section].Title;
}

// ---------------------------------------------------------------- header

TDataGridHeader::TDataGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
  // The filter edits have to follow their sections whenever widths, order or the header's layout
  // change.
  connect(this, &QHeaderView::sectionResized, this, &TDataGridHeader::placeFilters);
  connect(this, &QHeaderView::sectionMoved, this, &TDataGridHeader::placeFilters);
  connect(this, &QHeaderView::geometriesChanged, this, &TDataGridHeader::placeFilters);
}

// Font height plus 8 pixels leaves room for the edit's own padding.
int TDataGridHeader::filterHeight() const { return fontMetrics().height() + 8; }

QSize TDataGridHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  // The extra height makes the view reserve the filter strip below the titles.
  if (filterVisible_) s.setHeight(s.height() + filterHeight());
  return s;
}

void TDataGridHeader::setFilterVisible(bool on) {
  if (filterVisible_ == on) return;
  filterVisible_ = on;
  updateGeometry();
  // The parent view recomputes its geometry too, so its viewport shrinks or grows by the strip.
  if (auto* view = qobject_cast<QAbstractItemView*>(parentWidget())) view->updateGeometry();
  // The view lays its header out again when it is told the geometry changed.
  emit geometriesChanged();
  placeFilters();
  viewport()->update();
}

QLineEdit* TDataGridHeader::filterEdit(int section) const {
  // Null both for indexes out of range and for columns without a filter cell; callers check for
  // it.
  return section >= 0 && section < edits_.size() ? edits_[section] : nullptr;
}

// edits_ gets exactly one entry per column, null where Filter is off, so a column index is always
// a valid index into it. The edits are children of the viewport, and this header filters their
// events to catch Enter.
void TDataGridHeader::rebuildFilters(const QList<TGridColumn>& columns) {
  qDeleteAll(edits_);
  edits_.clear();
  for (int i = 0; i < columns.size(); ++i) {
    QLineEdit* e = nullptr;
    if (columns[i].Filter) {
      e = new QLineEdit(viewport());
      e->setObjectName(QStringLiteral("edtFilter") + columns[i].FieldName);
      e->setFrame(false);
      e->installEventFilter(this);
    }
    edits_ << e;
  }
  placeFilters();
}

void TDataGridHeader::placeFilters() {
  const int fh = filterHeight();
  // The strip is the bottom fh pixels of the header.
  const int top = height() - fh;
  for (int i = 0; i < edits_.size(); ++i) {
    QLineEdit* e = edits_[i];
    if (!e) continue;
    // An edit is hidden when the filter row is off, when the header has no such section yet, or
    // when its column is hidden.
    const bool show = filterVisible_ && i < count() && !isSectionHidden(i);
    // sectionViewportPosition already accounts for sideways scrolling and moved sections; the
    // 1-pixel inset on every side keeps the section borders visible.
    if (show) e->setGeometry(sectionViewportPosition(i) + 1, top + 1, sectionSize(i) - 2, fh - 2);
    e->setVisible(show);
  }
}

void TDataGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!filterVisible_) {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    return;
  }
  QRect title = rect;
  // With the filter row on, the title is painted only in the upper part, leaving the strip for the
  // edits.
  title.setHeight(rect.height() - filterHeight());
  QHeaderView::paintSection(painter, title, logicalIndex);
}

bool TDataGridHeader::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Enter without Shift, Ctrl or Alt in a filter edit is consumed here so the edit does not
    // handle it as well; every other event goes on as usual.
    if (isEnter(k->key()) && noModifiers(k)) {
      emit filterConfirmed();
      return true;
    }
  }
  return QHeaderView::eventFilter(o, e);
}

bool TDataGridHeader::viewportEvent(QEvent* e) {
  // The base class handles the event first, so placeFilters sees the new size.
  const bool r = QHeaderView::viewportEvent(e);
  if (e->type() == QEvent::Resize || e->type() == QEvent::Show) placeFilters();
  return r;
}

// ---------------------------------------------------------------- grid

TDataGrid::TDataGrid(QWidget* parent) : QTableView(parent), model_(new TDataGridModel(this)) {
  header_ = new TDataGridHeader(this);
  setHorizontalHeader(header_);
  setModel(model_);
  // Whole rows, one at a time, and no editing in the cells.
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAlternatingRowColors(true);
  setWordWrap(false);
  QPalette pal = palette();
  pal.setColor(QPalette::AlternateBase, QColor(0xFF, 0xFB, 0xF0));  // cream
  // The current row stays marked when the grid has no focus.
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(pal);
  verticalHeader()->hide();
  // The default row height is kept so that SetRowHeight(0) can restore it.
  defaultRowHeight_ = fontMetrics().height() + 8;
  verticalHeader()->setDefaultSectionSize(defaultRowHeight_);
  // Lets SetRowHeight go down to 8 pixels instead of the header's own minimum.
  verticalHeader()->setMinimumSectionSize(8);
  // After every model reset the dataset's current record is selected again.
  connect(model_, &QAbstractItemModel::modelReset, this, &TDataGrid::syncFromDataSet);
  connect(header_, &TDataGridHeader::filterConfirmed, this, &TDataGrid::FilterConfirmed);
}

void TDataGrid::SetColumns(const QList<TGridColumn>& columns) {
  // The model takes the columns first, because the filter rebuild and the layout read them from
  // it; the working column then falls back to the first visible one.
  model_->setColumns(columns);
  header_->rebuildFilters(columns);
  applyLayout();
  column_ = firstVisible();
}

int TDataGrid::firstVisible() const {
  const QList<TGridColumn>& cols = model_->columns();
  for (int i = 0; i < cols.size(); ++i)
    if (cols[i].Visible) return i;
  // 0 also when no column is visible or there are no columns at all.
  return 0;
}

void TDataGrid::applyLayout() {
  const QList<TGridColumn>& cols = model_->columns();
  for (int i = 0; i < cols.size(); ++i) {
    setColumnHidden(i, !cols[i].Visible);
    // Widths are recomputed from neededWidth on every layout, so a width the user dragged is
    // replaced by any later layout call.
    setColumnWidth(i, neededWidth(i));
  }
  fitColumns();
  header_->placeFilters();
  updateFrozen();
}

void TDataGrid::SetFrozenColumns(int n) {
  frozenCount_ = n;
  // The overlay is built only once, on the first n > 0; later calls with n <= 0 only hide it.
  if (n > 0 && !frozen_) {
    // A second view over the same model and selection lies over the left
    // part of the grid and shows only the frozen columns.
    frozen_ = new QTableView(this);
    frozen_->setObjectName(objectName() + QStringLiteral("Frozen"));
    frozen_->setModel(model_);
    // A shared selection model highlights the same row in both views.
    frozen_->setSelectionModel(selectionModel());
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->verticalHeader()->hide();
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setSelectionBehavior(selectionBehavior());
    frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    frozen_->setAlternatingRowColors(true);
    frozen_->setPalette(palette());
    frozen_->setWordWrap(wordWrap());
    frozen_->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    // The main viewport goes under the overlay so the overlay stays on top.
    viewport()->stackUnder(frozen_);
    // Both scroll bars feed each other; setValue with an unchanged value emits nothing, so the
    // pair does not loop.
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // Clicks in the overlay reach listeners as the grid's own signals.
    connect(frozen_, &QAbstractItemView::clicked, this, &QAbstractItemView::clicked);
    connect(frozen_, &QAbstractItemView::doubleClicked, this, &QAbstractItemView::doubleClicked);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { updateFrozen(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { updateFrozen(); });
  }
  if (frozen_) frozen_->setVisible(n > 0);
  updateFrozen();
}

// The first frozenCount_ columns that are not hidden are shown in the overlay with the grid's
// widths, the rest hidden. With frozenCount_ 2, column 0 hidden and columns 1 to 3 visible, the
// overlay shows columns 1 and 2 and is as wide as both together. It covers the header and the
// viewport but not the horizontal scroll bar.
void TDataGrid::updateFrozen() {
  if (!frozen_ || frozenCount_ <= 0) return;
  const QList<TGridColumn>& cols = model_->columns();
  int left = 0, width = 0;
  for (int i = 0; i < cols.size(); ++i) {
    const bool frozen = !isColumnHidden(i) && left < frozenCount_;
    if (frozen) {
      ++left;
      width += columnWidth(i);
      frozen_->setColumnWidth(i, columnWidth(i));
    }
    frozen_->setColumnHidden(i, !frozen);
  }
  // Equal row heights keep the rows of both views in line.
  frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
  frozen_->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
  frozen_->setGeometry(frameWidth() + (verticalHeader()->isVisible() ? verticalHeader()->width() : 0), frameWidth(),
                       width, viewport()->height() + horizontalHeader()->height());
}

void TDataGrid::SetDataSource(qyv::fb::DataSource* source) {
  // The grid's own connection to the old source (currentChanged) is dropped before the model
  // switches.
  if (model_->source()) disconnect(model_->source(), nullptr, this, nullptr);
  model_->setSource(source);
  if (source) connect(source, &qyv::fb::DataSource::currentChanged, this, &TDataGrid::syncFromDataSet);
}

bool TDataGrid::IsEmpty() const {
  const qyv::fb::Dataset* ds = DataSet();
  return !ds || !ds->active() || ds->isEmpty();
}

int TDataGrid::ColumnOf(const QString& fieldName) const {
  const QList<TGridColumn>& cols = model_->columns();
  for (int i = 0; i < cols.size(); ++i)
    if (cols[i].FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void TDataGrid::SetSelectedIndex(int column) {
  // An index out of range or a hidden column falls back to the first visible column; the view's
  // current cell then moves there.
  if (column < 0 || column >= model_->columnCount() || !model_->columns()[column].Visible) column = firstVisible();
  column_ = column;
  syncFromDataSet();
}

void TDataGrid::SetSelectedField(const QString& fieldName) { SetSelectedIndex(ColumnOf(fieldName)); }

qyv::fb::Field TDataGrid::SelectedField() const {
  qyv::fb::Dataset* ds = DataSet();
  const QList<TGridColumn>& cols = model_->columns();
  // An invalid Field without an active dataset or with no selected column; otherwise the dataset
  // looks the field up by name.
  if (!ds || !ds->active() || column_ < 0 || column_ >= cols.size()) return qyv::fb::Field();
  return ds->findField(cols[column_].FieldName);
}

void TDataGrid::SetColumnVisible(const QString& fieldName, bool visible) {
  const int c = ColumnOf(fieldName);
  if (c < 0) return;
  // The whole list goes back to the model, which resets it and so selects the current record
  // again; unknown field names leave everything unchanged.
  QList<TGridColumn> cols = model_->columns();
  cols[c].Visible = visible;
  model_->setColumns(cols);
  applyLayout();
}

void TDataGrid::SetColumnTitle(const QString& fieldName, const QString& title) {
  const int c = ColumnOf(fieldName);
  if (c < 0) return;
  QList<TGridColumn> cols = model_->columns();
  cols[c].Title = title;
  model_->setColumns(cols);
  applyLayout();
}

void TDataGrid::SetColumnWidth(const QString& fieldName, int width) {
  const int c = ColumnOf(fieldName);
  if (c < 0) return;
  QList<TGridColumn> cols = model_->columns();
  cols[c].Width = width;
  model_->setColumns(cols);
  applyLayout();
}

void TDataGrid::SetRowHeight(int height) {
  // Zero or a negative height brings back the height computed from the font.
  verticalHeader()->setDefaultSectionSize(height > 0 ? height : defaultRowHeight_);
  updateFrozen();
}

void TDataGrid::SetAutoFitColumns(bool on) {
  autoFit_ = on;
  applyLayout();
}

int TDataGrid::neededWidth(int column) const {
  const TGridColumn& c = model_->columns()[column];
  // With MinDigits 5 and a "0" 7 pixels wide, the digit width is 35 + 12 = 47, taken when it
  // exceeds both the configured width and the title's.
  int w = qMax(c.Width, header_->titleWidth(column));
  // the cell's margins as the title's
  if (c.MinDigits > 0) w = qMax(w, fontMetrics().horizontalAdvance(QString(c.MinDigits, QLatin1Char('0'))) + 12);
  return w;
}

void TDataGrid::SetStretchField(const QString& fieldName) {
  stretchField_ = fieldName;
  applyLayout();
}

// Auto-fit takes precedence; the stretch column applies only with auto-fit off and only when its
// field is named, found and visible. With a viewport of 800, the other columns at 500 and a needed
// width of 120, the stretch column gets 300.
void TDataGrid::fitColumns() {
  const QList<TGridColumn>& cols = model_->columns();
  if (!autoFit_) {
    const int stretch = stretchField_.isEmpty() ? -1 : ColumnOf(stretchField_);
    if (stretch < 0 || isColumnHidden(stretch)) return;
    int others = 0;
    for (int i = 0; i < cols.size(); ++i)
      if (i != stretch && !isColumnHidden(i)) others += columnWidth(i);
    setColumnWidth(stretch, qMax(neededWidth(stretch), viewport()->width() - others));
    return;
  }
  int total = 0;
  for (int i = 0; i < cols.size(); ++i)
    if (!isColumnHidden(i)) total += neededWidth(i);
  const int avail = viewport()->width();
  // Shared out while every column keeps its width; narrower, the grid scrolls.
  if (total <= 0 || avail <= total) return;
  // Needed widths 100 and 300 in a viewport of 800 become 200 and 600; integer division can leave
  // a few pixels over.
  for (int i = 0; i < cols.size(); ++i)
    if (!isColumnHidden(i)) setColumnWidth(i, neededWidth(i) * avail / total);
}

void TDataGrid::resizeEvent(QResizeEvent* e) {
  QTableView::resizeEvent(e);
  // After a resize the widths are shared out again and the overlay is fitted to the new viewport.
  fitColumns();
  updateFrozen();
}

bool TDataGrid::viewportEvent(QEvent* e) {
  const bool r = QTableView::viewportEvent(e);
  // a scroll bar that comes or goes changes the width to share
  if (e->type() == QEvent::Resize && !stretchField_.isEmpty()) fitColumns();
  return r;
}

void TDataGrid::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  // Only sideways scrolling moves the sections, so only then do the filter edits have to follow.
  if (dx) header_->placeFilters();
}

void TDataGrid::SetFilterRowVisible(bool on) {
  header_->setFilterVisible(on);
  // The view lays its header and viewport out again for the new header height.
  updateGeometries();
}

QString TDataGrid::FilterValue(int column) const {
  QLineEdit* e = header_->filterEdit(column);
  // An empty string for columns without a filter cell.
  return e ? e->text() : QString();
}

void TDataGrid::SetFilterValue(int column, const QString& value) {
  if (QLineEdit* e = header_->filterEdit(column)) e->setText(value);
}

void TDataGrid::ClearFilterValues() {
  // Columns without a filter cell are skipped inside SetFilterValue.
  for (int i = 0; i < model_->columnCount(); ++i) SetFilterValue(i, QString());
}

void TDataGrid::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  if (OnCommandKey && noModifiers(e) && (isEnter(key) || key == Qt::Key_Insert || key == Qt::Key_Delete)) {
    // Keypad Enter reaches the handler as Key_Return, so the handler sees one code for both Enter
    // keys; a key it declines gets the table's usual handling.
    if (OnCommandKey(isEnter(key) ? int(Qt::Key_Return) : key)) {
      e->accept();
      return;
    }
  }
  QTableView::keyPressEvent(e);
}

void TDataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (!current.isValid()) return;
  // column_ follows the user even while syncing; the dataset moves only when the change did not
  // come from syncFromDataSet.
  column_ = current.column();
  qyv::fb::Dataset* ds = DataSet();
  if (syncing_ || !ds || !ds->active()) return;
  syncing_ = true;
  // Dataset records count from 1, view rows from 0; syncing_ stops any currentChanged this causes
  // from moving the view back.
  ds->setRecNo(current.row() + 1);
  syncing_ = false;
}

void TDataGrid::syncFromDataSet() {
  if (syncing_) return;
  qyv::fb::Dataset* ds = DataSet();
  // Nothing moves for an empty or inactive dataset or a record outside the rows cached at the last
  // reload.
  if (!ds || !ds->active() || ds->isEmpty()) return;
  const int row = ds->recNo() - 1;
  if (row < 0 || row >= model_->rowCount()) return;
  syncing_ = true;
  // The column is clamped to the existing columns: column_ 7 with 5 columns gives 4; with no
  // columns it is 0 and the index invalid.
  const int col = qBound(0, column_, qMax(0, model_->columnCount() - 1));
  // setCurrentIndex calls currentChanged, which with syncing_ set updates column_ but does not
  // write back to the dataset.
  setCurrentIndex(model_->index(row, col));
  column_ = col;
  syncing_ = false;
}
