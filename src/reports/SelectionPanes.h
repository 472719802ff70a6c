#pragma once
// The pickers of two or three linked catalog codes: the general picker's
// tool bar over two or three grids side by side. One search box and one mode
// serve all panes; the grid that last had the focus is the one searches and
// condition menus act on. Callers link the panes and set the caption.
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

namespace qyv::fb {
class Dataset;
class DataSource;
}  // namespace qyv::fb

class QAction;
class QLineEdit;
class QMenu;
class QTableView;
class QToolButton;
class TSelectionGridModel;

class TSelectionPanesDialog : public QDialog {
  Q_OBJECT
 public:
  ~TSelectionPanesDialog() override;

  // Pane k (0-based) of the picker.
  void InitPane(int k, qyv::fb::DataSource* Source, const QStringList& FieldNames, const QStringList& Titles,
                const QStringList& WhereConds, const QStringList& WhereNames);
  void ApplyPane(int k, int nWhere, const QString& sWhere);
  // Not shown (Rejected) when a pane's rows could not be read.
  int exec() override;
  // Runs when pane k's current row moves (the caller reopens a dependent pane).
  void SetDataChange(int k, std::function<void()> handler);
  void PaneEnter(int k);
  void FilterPaneMenuClick(int k, int index);

  void tlbtnChoiceClick() { accept(); }
  void tlbtnCancelClick() { reject(); }
  void tlbtnSearchClick();
  void FindClick();
  void FiltrClick();
  bool FindMode() const;

  int PaneCount() const { return int(panes_.size()); }
  QTableView* PaneGrid(int k) const { return panes_[k].grid; }
  QMenu* PaneMenu(int k) const { return panes_[k].menu; }
  qyv::fb::Dataset* PaneDataSet(int k) const;
  const QString& PaneSelect(int k) const { return panes_[k].origSelect; }
  int ActivePane() const { return last_; }
  int IndexGroup = 0;

 protected:
  TSelectionPanesDialog(const char* objectName, int panes, const QList<int>& widths, QWidget* parent);
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  struct Pane {
    QTableView* grid = nullptr;
    QMenu* menu = nullptr;
    QAction* items[6] = {};
    TSelectionGridModel* model = nullptr;
    QPointer<qyv::fb::DataSource> source;
    QString origSelect;
    QStringList whereConds, whereNames;
    std::function<void()> dataChange;
    QByteArray bookmark;
    int column = 0;
    bool syncing = false;
  };
  void syncGrid(int k);
  int paneOf(QObject* o) const;
  int validIndexGroup() const;
  void edtSearchChange(const QString& text);

  std::vector<Pane> panes_;
  int last_ = 0;
  QToolButton* tlbtnFilter = nullptr;
  QAction* tlbtnFilterAction = nullptr;
  QLineEdit* edtSearch = nullptr;
  QAction* Find = nullptr;
  QAction* Filtr = nullptr;
  QString searchPattern_;
};

class TfrmSelection2Dialog : public TSelectionPanesDialog {
  Q_OBJECT
 public:
  explicit TfrmSelection2Dialog(QWidget* parent = nullptr);
  ~TfrmSelection2Dialog() override;
  void InitSelection1(qyv::fb::DataSource* s, const QStringList& f, const QStringList& t, const QStringList& wc,
                      const QStringList& wn) { InitPane(0, s, f, t, wc, wn); }
  void InitSelection2(qyv::fb::DataSource* s, const QStringList& f, const QStringList& t, const QStringList& wc,
                      const QStringList& wn) { InitPane(1, s, f, t, wc, wn); }
  void ApplyWhere1(int n, const QString& w) { ApplyPane(0, n, w); }
  void ApplyWhere2(int n, const QString& w) { ApplyPane(1, n, w); }
};

class TfrmSelection3Dialog : public TSelectionPanesDialog {
  Q_OBJECT
 public:
  explicit TfrmSelection3Dialog(QWidget* parent = nullptr);
  ~TfrmSelection3Dialog() override;
  void InitSelection1(qyv::fb::DataSource* s, const QStringList& f, const QStringList& t, const QStringList& wc,
                      const QStringList& wn) { InitPane(0, s, f, t, wc, wn); }
  void InitSelection2(qyv::fb::DataSource* s, const QStringList& f, const QStringList& t, const QStringList& wc,
                      const QStringList& wn) { InitPane(1, s, f, t, wc, wn); }
  void InitSelection3(qyv::fb::DataSource* s, const QStringList& f, const QStringList& t, const QStringList& wc,
                      const QStringList& wn) { InitPane(2, s, f, t, wc, wn); }
  void ApplyWhere1(int n, const QString& w) { ApplyPane(0, n, w); }
  void ApplyWhere2(int n, const QString& w) { ApplyPane(1, n, w); }
  void ApplyWhere3(int n, const QString& w) { ApplyPane(2, n, w); }
};

extern TfrmSelection2Dialog* frmSelection2Dialog;
extern TfrmSelection3Dialog* frmSelection3Dialog;
