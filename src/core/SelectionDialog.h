#pragma once
// The program's one general picker: a grid over a dataset the caller opened,
// an optional menu of named conditions and a search box that finds the next
// matching row or filters the rows. The caller reads the chosen row from its
// own dataset after OK.
#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QStringList>

namespace qyv::fb {
class Dataset;
class DataSource;
}  // namespace qyv::fb

class QAction;
class QActionGroup;
class QLineEdit;
class QMenu;
class QTableView;
class QToolBar;
class QToolButton;

// Columns of a dataset by field name, for the selection grid.
class TSelectionGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TSelectionGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  void setSource(qyv::fb::DataSource* source, const QStringList& fields, const QStringList& titles);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  const QStringList& fields() const { return fields_; }
  qyv::fb::Dataset* dataSet() const;
  void reload();

 private:
  QPointer<qyv::fb::DataSource> src_;
  QStringList fields_, titles_;
  QList<int> index_;
  int rows_ = 0;
};

class TfrmSelectionDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSelectionDialog(QWidget* parent = nullptr);
  ~TfrmSelectionDialog() override;

  void InitSelection(qyv::fb::DataSource* Source, const QStringList& FieldNames, const QStringList& Titles,
                     const QStringList& WhereConds, const QStringList& WhereNames, const QString& Caption);
  void ApplyWhere(int nWhere, const QString& sWhere);
  // Not shown (Rejected) over rows that could not be read.
  int exec() override;

  void tlbtnChoiceClick() { accept(); }
  void tlbtnCancelClick() { reject(); }
  void tlbtnSearchClick();
  void FilterMenuClick(int index);
  void FindClick();
  void FiltrClick();

  bool FindMode() const;
  // Index of the field list of the grid's selected column; never a hidden one.
  int SelectedColumn() const;
  void SetSelectedColumn(int column);
  QTableView* Grid() const { return dbgSelection; }
  // A column's fixed width; wider when the first row's text or the title
  // needs it at the machine's font.
  void SetColumnWidth(int column, int width);
  // Moves the dataset and the grid to the row whose field equals value.
  bool LocateRow(const QString& field, const QVariant& value);

  QString OrigSelect;
  QStringList FWhereConds;
  QStringList FWhereNames;
  int IndexGroup = 0;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void edtSearchChange(const QString& text);
  void syncGridToDataSet();
  void fitColumns();
  // column when it is shown, else the first shown column.
  int visibleColumn(int column) const;
  int validIndexGroup() const;

  QToolBar* tbSelection = nullptr;
  QToolButton* tlbtnChoice = nullptr;
  QToolButton* tlbtnFilter = nullptr;
  QLineEdit* edtSearch = nullptr;
  QToolButton* tlbtnSearch = nullptr;
  QToolButton* tlbtnCancel = nullptr;
  QTableView* dbgSelection = nullptr;
  QMenu* mnuFilter = nullptr;
  QMenu* mnuFind = nullptr;
  QAction* filterItems[6] = {};
  QAction* Find = nullptr;
  QAction* Filtr = nullptr;
  QAction* tlbtnFilterAction = nullptr;
  TSelectionGridModel* model_ = nullptr;
  QPointer<qyv::fb::DataSource> source_;
  QList<int> designWidths_;
  QList<int> textWidths_;  // what the first row's texts and the titles take
  bool syncing_ = false;
  int column_ = 0;
  QString searchPattern_;
};

extern TfrmSelectionDialog* frmSelectionDialog;

// The pickers' tool bar ("Выбрать", "Фильтр", the search box, "Найти" with
// its Find/Filter menu, "Отменить") and grid settings, shared by the one-grid
// and the multi-pane pickers.
struct TSelectionToolBar {
  QToolBar* bar = nullptr;
  QToolButton *choice = nullptr, *filter = nullptr, *search = nullptr, *cancel = nullptr;
  QAction* filterAction = nullptr;  // shows or hides "Фильтр"
  QLineEdit* edit = nullptr;
  QMenu* findMenu = nullptr;
  QAction *find = nullptr, *filtr = nullptr;
};
TSelectionToolBar MakeSelectionToolBar(QDialog* owner, const char* findMenuName);
void SetupSelectionGrid(QTableView* grid);

// The Filter search of a picker: the condition text for field with a bound
// parameter (the typed text never enters the query), and the pattern for it.
QString SelectionSearchCondition(qyv::fb::Dataset* ds, const QString& field, const QString& text, QString* pattern);
// Binds the pattern when the dataset's query has the search parameter.
void SelectionBindSearch(qyv::fb::Dataset* ds, const QString& pattern);
// False when a dataset of a picker is not open: its rows could not be read
// (the data module has told why), and the picker is not shown over them.
bool SelectionRowsRead(const QList<qyv::fb::Dataset*>& DataSets);
