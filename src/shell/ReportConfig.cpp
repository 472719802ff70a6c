/*
 * Builds the report configuration window with three tabs: all reports, report sets with their
 * member reports, and the versions of each report. Add, Delete and Edit act on the current tab,
 * whose captions RefreshPage swaps; Include and Exclude are visible only on the sets tab. Each
 * action ends by reloading the current tab through RefreshPage. A click in a grid records its
 * number in FLastSelected, which SearchClick uses to choose both the grid and the bookmark to
 * search with. The toolbar actions call dmDB->Fix first, and the loads call Restore after setting
 * a data source.
 */
#include "shell/ReportConfig.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/DBManager.h"
#include "core/Utils.h"
#include "shell/CatalogDialog.h"
#include "shell/ReportVersionDialog.h"

// The alias that TOwned sets when the window is made and clears when it is freed.
TfrmReportConfig* frmReportConfig = nullptr;

namespace {

// The columns shared by the catalog grids (id, code and name); callers append columns or hide
// some.
QList<TGridColumn> codeAndName() {
  return {GridColumn(QStringLiteral("ID"), QStringLiteral("ID"), 50),
          GridColumn(QStringLiteral("CatElCode"), QStringLiteral("Код"), 70),
          GridColumn(QStringLiteral("CatElName"), QStringLiteral("Наименование"), 300)};
}

}  // namespace

// The same list is given to the list query and to the catalog dialog, so both show the same names.
const QStringList& TfrmReportConfig::ReportKindNames() {
  static const QStringList names{QStringLiteral("Обычный"), QStringLiteral("С множ строками")};
  return names;
}

const QStringList& TfrmReportConfig::ReportOrgTypeNames() {
  static const QStringList names{QStringLiteral("Для любых"), QStringLiteral("Для казенных"),
                                 QStringLiteral("Для бюдж/автоном"), QStringLiteral("Для бюдж/автоном без типа")};
  return names;
}

TfrmReportConfig::TfrmReportConfig(QWidget* parent) : TListWindow(parent) {
  setObjectName(QStringLiteral("frmReportConfig"));
  setWindowTitle(QStringLiteral("Конфигурация отчетов"));
  tlbtnAdd = AddToolButton("tlbtnAdd", QStringLiteral("Добавить"), QStyle::SP_FileDialogNewFolder);
  tlbtnDelete = AddToolButton("tlbtnDelete", QStringLiteral("Удалить"), QStyle::SP_TrashIcon);
  tlbtnEdit = AddToolButton("tlbtnEdit", QStringLiteral("Изменить"), QStyle::SP_FileDialogDetailedView);
  tlbtnInclude = AddToolButton("tlbtnInclude", QStringLiteral("Включить"), QStyle::SP_ArrowRight);
  tlbtnExclude = AddToolButton("tlbtnExclude", QStringLiteral("Исключить"), QStyle::SP_ArrowLeft);
  connect(tlbtnAdd, &QToolButton::clicked, this, [this] { AddClick(); });
  connect(tlbtnDelete, &QToolButton::clicked, this, [this] { DeleteClick(); });
  connect(tlbtnEdit, &QToolButton::clicked, this, [this] { EditClick(); });
  connect(tlbtnInclude, &QToolButton::clicked, this, &TfrmReportConfig::IncludeClick);
  connect(tlbtnExclude, &QToolButton::clicked, this, &TfrmReportConfig::ExcludeClick);
  AddSearch("edtReportSearch");
  AddCloseButton();

  pcReportConfig = new QTabWidget(this);
  pcReportConfig->setObjectName(QStringLiteral("pcReportConfig"));
  layout_->addWidget(pcReportConfig, 1);
  // Adds a tab and returns the vertical layout of its page.
  auto page = [this](const QString& caption) {
    auto* w = new QWidget(pcReportConfig);
    pcReportConfig->addTab(w, caption);
    return new QVBoxLayout(w);
  };
  // Puts a grid into a titled group box, which is added to the given layout with the given
  // stretch.
  auto titled = [this](QBoxLayout* into, const QString& title, const char* name, int stretch) {
    auto* box = new QGroupBox(title, this);
    into->addWidget(box, stretch);
    return AddGrid(name, new QVBoxLayout(box));
  };

  QVBoxLayout* p0 = page(QStringLiteral("Все отчеты"));
  dbgReports = AddGrid("dbgReports", p0);
  QList<TGridColumn> reports = codeAndName();
  reports << GridColumn(QStringLiteral("CatElType"), QString(), 50, false)
          << GridColumn(QStringLiteral("CatElTypeSTR"), QStringLiteral("Тип отчета"), 130)
          << GridColumn(QStringLiteral("CatElSubtypeSTR"), QStringLiteral("Для учреждений"), 170);
  dbgReports->SetColumns(reports);
  BindListGrid(dbgReports);

  QVBoxLayout* p1 = page(QStringLiteral("Наборы отчетов"));
  dbgReportSets = titled(p1, QStringLiteral("Наборы отчетов"), "dbgReportSets", 1);
  QList<TGridColumn> sets = codeAndName();
  // The code column of the sets grid is hidden; a set's code is always "$".
  sets[1].Visible = false;
  dbgReportSets->SetColumns(sets);
  auto* below = new QHBoxLayout;
  // The lower pair of grids gets stretch 2 against the sets grid's 1, so two thirds of the height.
  p1->addLayout(below, 2);
  dbgReportsForSet = titled(below, QStringLiteral("Все отчеты"), "dbgReportsForSet", 1);
  dbgReportsInSet = titled(below, QStringLiteral("Отчеты в составе выбранного набора"), "dbgReportsInSet", 1);
  dbgReportsForSet->SetColumns(codeAndName());
  dbgReportsInSet->SetColumns(codeAndName());

  QVBoxLayout* p2 = page(QStringLiteral("Версии отчетов"));
  // The report list gets twice the height of the versions grid.
  dbgReportsForVer = titled(p2, QStringLiteral("Отчеты"), "dbgReportsForVer", 2);
  dbgReportsForVer->SetColumns(codeAndName());
  dbgReportVersions = titled(p2, QStringLiteral("Версии выбранного отчета"), "dbgReportVersions", 1);
  dbgReportVersions->SetColumns({GridColumn(QStringLiteral("ID"), QString(), 50, false),
                                 GridColumn(QStringLiteral("Date_From"), QStringLiteral("Дата начала"), 110),
                                 GridColumn(QStringLiteral("Date_To"), QStringLiteral("Дата окончания"), 110),
                                 GridColumn(QStringLiteral("Ver"), QStringLiteral("Версия"), 80)});

  // A click in a grid remembers the rows and which grid it was; the upper
  // grids of the two pages also bring their lower grid along.
  auto clicked = [this](TDataGrid* g, int selected, std::function<void()> then) {
    connect(g, &QAbstractItemView::clicked, this, [this, selected, then] {
      if (then) then();
      dmDB->Fix();
      FLastSelected = quint8(selected);
    });
  };
  // Numbers 0 to 2 are the sets tab's grids, in the order of SearchClick's arrays; 3 and 4 are the
  // versions tab's grids. dbgReports is not registered, because the first tab searches it
  // regardless.
  clicked(dbgReportSets, 0, [this] { RefreshReportsInSet(); });
  clicked(dbgReportsForSet, 1, nullptr);
  clicked(dbgReportsInSet, 2, nullptr);
  clicked(dbgReportsForVer, 3, [this] { RefreshVersions(); });
  clicked(dbgReportVersions, 4, nullptr);
  // The names take the width the other columns leave.
  for (TDataGrid* g : {dbgReports, dbgReportSets, dbgReportsForSet, dbgReportsInSet, dbgReportsForVer})
    g->SetStretchField(QStringLiteral("CatElName"));
  // On the versions tab, EditClick edits the current version, so a double click opens its dialog.
  connect(dbgReportVersions, &QAbstractItemView::doubleClicked, this, [this] { EditClick(); });
  // Reset comes before the newly shown tab's grids are loaded.
  connect(pcReportConfig, &QTabWidget::currentChanged, this, [this] {
    dmDB->Reset();
    RefreshPage();
  });
  resize(904, 572);
  setFixedSize(size());
}

int TfrmReportConfig::Page() const { return pcReportConfig->currentIndex(); }

// -1 for an empty grid. The actions check IsEmpty first; the refreshes may pass -1 when the upper
// grid is empty.
qint64 TfrmReportConfig::CurrentId(TDataGrid* grid) {
  return grid->IsEmpty() ? -1 : grid->DataSet()->fieldByName(QStringLiteral("ID")).asInt64();
}

// Shows the reports of the set selected in dbgReportSets.
void TfrmReportConfig::RefreshReportsInSet() {
  const TLinkedData linked(*dmDB, QStringLiteral("Alter2"));
  dbgReportsInSet->SetDataSource(dmDB->Reports_GetFromSet(CurrentId(dbgReportSets), 0, false));
}

void TfrmReportConfig::RefreshVersions() {
  const TLinkedData linked(*dmDB, QStringLiteral("Alter1"));
  dbgReportVersions->SetDataSource(dmDB->Reports_GetVersionsByReportId(CurrentId(dbgReportsForVer)));
}

void TfrmReportConfig::RefreshPage() {
  // Rows are the tabs (reports, sets, versions); columns are Add, Delete and Edit.
  const char* captions[3][3] = {{"Добавить отчет", "Удалить отчет", "Изменить отчет"},
                                {"Добавить набор", "Удалить набор", "Изменить набор"},
                                {"Добавить версию", "Удалить версию", "Изменить версию"}};
  const int page = Page();
  tlbtnAdd->setText(QString::fromUtf8(captions[page][0]));
  tlbtnDelete->setText(QString::fromUtf8(captions[page][1]));
  tlbtnEdit->setText(QString::fromUtf8(captions[page][2]));
  // The tool buttons sit on the toolbar as widgets, so they are hidden through the QAction that
  // widgetForAction matches to each one.
  for (QToolButton* b : {tlbtnInclude, tlbtnExclude})
    for (QAction* a : tbList_->actions())
      if (tbList_->widgetForAction(a) == b) a->setVisible(page == 1);
  const QString name = QStringLiteral("CatElName");
  if (page == 0) {
    const TLinkedData linked(*dmDB, QStringLiteral("Main"));
    dbgReports->SetDataSource(dmDB->Catalog_GetAllWithTypesParsing(
        QStringLiteral("REPORTS"), ReportKindNames(), ReportOrgTypeNames(), QStringLiteral("CATELCODE")));
    dmDB->Restore();
    dbgReports->SetSelectedField(name);
  } else if (page == 1) {
    // The lists after one that could not be read are not asked for.
    const TLinkedData linked(*dmDB, QStringLiteral("Main"));
    qyv::fb::DataSource* sets = dmDB->ReportSets_GetAll();
    dbgReportSets->SetDataSource(sets);
    dmDB->Restore();
    if (BrowseRead(sets)) {
      const TLinkedData linked(*dmDB, QStringLiteral("Alter1"));
      qyv::fb::DataSource* reports = dmDB->Catalog_GetAll(QStringLiteral("REPORTS"));
      dbgReportsForSet->SetDataSource(reports);
      // The set's members are loaded only once both the sets and the reports could be read.
      if (BrowseRead(reports)) RefreshReportsInSet();
      dmDB->Restore();
    }
    for (TDataGrid* g : {dbgReportSets, dbgReportsForSet, dbgReportsInSet}) g->SetSelectedField(name);
  } else {
    const TLinkedData linked(*dmDB, QStringLiteral("Main"));
    qyv::fb::DataSource* reports = dmDB->Catalog_GetAll(QStringLiteral("REPORTS"));
    dbgReportsForVer->SetDataSource(reports);
    dmDB->Restore();
    // The versions are loaded only when the report list could be read.
    if (BrowseRead(reports)) RefreshVersions();
    dmDB->Restore();
    dbgReportsForVer->SetSelectedField(name);
    dbgReportVersions->SetSelectedField(QStringLiteral("Ver"));
  }
}

// The tab is switched with signals blocked, so currentChanged does not cause a second load; Reset
// and RefreshPage then run once.
void TfrmReportConfig::FormShow() {
  ResetSearchColour();
  {
    const QSignalBlocker block(pcReportConfig);
    pcReportConfig->setCurrentIndex(0);
  }
  dmDB->Reset();
  RefreshPage();
}

// The shared catalog dialog is set up with the report kinds and institution types as its choices.
void TfrmReportConfig::SetupReportDialog() {
  frmCatalogDialog->SetupDialog(false, true, ReportKindNames(), QStringLiteral("Шаблон отчета"), true,
                                ReportOrgTypeNames(), QStringLiteral("Для учреждений"));
}

void TfrmReportConfig::EditReportSet(bool adding) {
  // A set's code is always "$" and never asked for.
  frmCatalogDialog->SetupDialog(false, false, {}, QString(), false, {}, QString());
  if (adding) {
    frmCatalogDialog->MakeCreateDialog(QStringLiteral("REPORTSETS"), 100);
  } else {
    qyv::fb::Dataset* ds = dbgReportSets->DataSet();
    frmCatalogDialog->MakeModifyDialog(QStringLiteral("REPORTSETS"), 100, CurrentId(dbgReportSets),
                                       QStringLiteral("$"), ds->fieldByName(QStringLiteral("CatElName")).asString(),
                                       QString(), -1, -1);
  }
  // The code is preset to "$" and its label and edit are hidden while the dialog runs.
  frmCatalogDialog->edtCatElCode->setText(QStringLiteral("$"));
  frmCatalogDialog->lblCatElCode->hide();
  frmCatalogDialog->edtCatElCode->hide();
  frmCatalogDialog->exec();
  // Shown again after exec, because frmCatalogDialog is shared with other windows that ask for a
  // code.
  frmCatalogDialog->lblCatElCode->show();
  frmCatalogDialog->edtCatElCode->show();
}

void TfrmReportConfig::AddClick() {
  // The page is reloaded after the dialog, whether it was accepted or cancelled.
  dmDB->Fix();
  switch (Page()) {
    case 0:
      SetupReportDialog();
      frmCatalogDialog->MakeCreateDialog(QStringLiteral("REPORTS"), 5);
      frmCatalogDialog->exec();
      break;
    case 1:
      EditReportSet(true);
      break;
    default:
      // A version needs a selected report; without one nothing opens, but the page is still
      // reloaded.
      if (dbgReportsForVer->IsEmpty()) break;
      frmReportVersionDialog->MakeCreateDialog(CurrentId(dbgReportsForVer));
      frmReportVersionDialog->exec();
      break;
  }
  RefreshPage();
}

void TfrmReportConfig::EditClick() {
  dmDB->Fix();
  switch (Page()) {
    case 0: {
      // An empty grid returns at once, without the reload that AddClick always does.
      if (dbgReports->IsEmpty()) return;
      qyv::fb::Dataset* ds = dbgReports->DataSet();
      auto field = [ds](const char* f) { return ds->fieldByName(QString::fromLatin1(f)); };
      SetupReportDialog();
      frmCatalogDialog->MakeModifyDialog(QStringLiteral("REPORTS"), 5, field("ID").asInt64(),
                                         field("CatElCode").asString(), field("CatElName").asString(), QString(),
                                         field("CatElType").asInteger(), field("CatElSubType").asInteger());
      frmCatalogDialog->exec();
      break;
    }
    case 1:
      if (dbgReportSets->IsEmpty()) return;
      EditReportSet(false);
      break;
    default: {
      if (dbgReportVersions->IsEmpty()) return;
      qyv::fb::Dataset* ds = dbgReportVersions->DataSet();
      auto field = [ds](const char* f) { return ds->fieldByName(QString::fromLatin1(f)); };
      frmReportVersionDialog->MakeModifyDialog(field("ID").asInt64(), field("DATE_FROM").asDateTime(),
                                               field("DATE_TO").asDateTime(), field("VER").asString());
      frmReportVersionDialog->exec();
      break;
    }
  }
  RefreshPage();
}

void TfrmReportConfig::DeleteClick() {
  dmDB->Fix();
  // The grid by tab: 0 is reports, 1 is sets, anything else is versions. The row is deleted
  // without a question.
  TDataGrid* grid = Page() == 0 ? dbgReports : Page() == 1 ? dbgReportSets : dbgReportVersions;
  if (grid->IsEmpty()) return;
  const qint64 id = CurrentId(grid);
  const qint64 r = Page() == 0   ? dmDB->Catalog_Rem(QStringLiteral("REPORTS"), id)
                   : Page() == 1 ? dmDB->Catalog_Rem(QStringLiteral("REPORTSETS"), id)
                                 : dmDB->ReportVersions_Rem(id);
  // A negative result is a failure, shown with the database's last error; the page is reloaded
  // either way.
  if (r < 0) TUtils::ErrorDialog(dmDB->GetLastError(), QStringLiteral("Ошибка"));
  RefreshPage();
}

void TfrmReportConfig::IncludeClick() {
  // Needs a report in the all-reports grid and a selected set; otherwise the page is only
  // reloaded.
  if (Page() == 1 && !dbgReportsForSet->IsEmpty() && !dbgReportSets->IsEmpty()) {
    dmDB->Fix();
    // The report comes from the left grid and the set from the upper grid; a negative result shows
    // the last error.
    if (dmDB->Reports_Include(CurrentId(dbgReportsForSet), CurrentId(dbgReportSets)) < 0)
      TUtils::ErrorDialog(dmDB->GetLastError(), QStringLiteral("Ошибка"));
  }
  RefreshPage();
}

void TfrmReportConfig::ExcludeClick() {
  if (Page() == 1 && !dbgReportsInSet->IsEmpty() && !dbgReportSets->IsEmpty()) {
    dmDB->Fix();
    // A refusal shows in the reloaded set.
    dmDB->Reports_Exclude(CurrentId(dbgReportsInSet), CurrentId(dbgReportSets));
  }
  RefreshPage();
}

// On the sets tab the grid last clicked is searched with its matching bookmark; for example, 2
// searches dbgReportsInSet with BookMarkAlter2. On the versions tab a search happens only when the
// last click was in one of that tab's grids.
void TfrmReportConfig::SearchClick() {
  const int page = Page();
  if (page == 0) {
    SearchIn(dbgReports, dmDB->BookMarkMain);
  } else if (page == 1 && FLastSelected <= 2) {
    TDataGrid* grids[] = {dbgReportSets, dbgReportsForSet, dbgReportsInSet};
    QByteArray* marks[] = {&dmDB->BookMarkMain, &dmDB->BookMarkAlter1, &dmDB->BookMarkAlter2};
    SearchIn(grids[FLastSelected], *marks[FLastSelected]);
  } else if (page == 2 && (FLastSelected == 3 || FLastSelected == 4)) {
    // 3 searches the report list with BookMarkMain; 4 searches the versions with BookMarkAlter1.
    FLastSelected == 3 ? SearchIn(dbgReportsForVer, dmDB->BookMarkMain)
                       : SearchIn(dbgReportVersions, dmDB->BookMarkAlter1);
  }
}
