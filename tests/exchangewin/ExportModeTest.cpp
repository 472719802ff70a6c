// The export window through exec(): the pages, the checks before a run and
// the runs to a folder and to the exchange server.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include "ExchangeWindowTest.h"
#include "ModalSteps.h"
#include "QtPrinters.h"
#include "SchemaFixture.h"
#include "TestSupport.h"
#include "core/DBManager.h"
#include "core/base/AppPath.h"
#include "core/RegManager.h"
#include "core/Utils.h"
#include "exchange/ExportControl.h"
#include "exchange/ExportMode.h"
#include "exchange/FSManager.h"
#include "exchange/HTTPManager.h"
#include "exchange/XMLManager.h"
#include "platform/Variant.h"

using qyv::Variant;

namespace {

// Institution codes double as file-name stems: a run for March 2026 writes kSchool +
// "_202603.xml", and on the server it lands under kBody and the period folder, as the first test
// expects.
const QString kBody = QStringLiteral("0101000000000000");
const QString kSchool = QStringLiteral("0101000100000000");
const QString kKindergarten = QStringLiteral("0101000200000000");

// Walks dir and its subfolders and lists each file by its path relative to dir. The list is sorted
// so comparisons do not depend on the order the file system yields entries in. A missing or empty
// folder gives an empty list.
QStringList filesBelow(const QString& dir) {
  QStringList out;
  QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(dir).relativeFilePath(it.next());
  out.sort();
  return out;
}

// Whether a tool button is shown on its bar (hidden ones are hidden through
// their actions).
bool shown(QToolButton* b) {
  // The button's own visibility also depends on its window being shown, so the check goes through
  // the bar: widgetForAction maps each action back to its widget, and the matching action's
  // visibility is the answer.
  auto* bar = qobject_cast<QToolBar*>(b->parentWidget());
  for (QAction* a : bar->actions())
    if (bar->widgetForAction(a) == b) return a->isVisible();
  // No action of the bar owns this button.
  return false;
}

// One report, 55, is in set 1, with a version valid across 2026. The body and two institutions are
// added, and each institution gets a March 2026 sheet. The session stands on the school.
class ExportWindow : public ExchangeWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open({
        "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE) "
        "VALUES (55, '0503737', 'Отчет об исполнении плана', 0, 2)",
        "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (55, 1)",
        "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER) "
        "VALUES (902, 55, '2016-01-01', '2099-12-31', '001')",
    }));
    // The body gets no sheet, so only the school and the kindergarten have reports to export; its
    // id is not kept.
    addOrganization(kBody, "Управление образования");
    schoolId = withReport(addOrganization(kSchool, "Школа №1"));
    kindergartenId = withReport(addOrganization(kKindergarten, "Детский сад №2"));
    // With the school as the session's institution, a run without an institution page exports only
    // the school's file.
    env.session.OrganizationId = schoolId;
  }
  // Creates a form header for report 55 dated by the day number of 1 March 2026, then one cell
  // AF_2004 holding 1234.5. It returns orgId so it can wrap addOrganization. EXPECT is used rather
  // than ASSERT because gtest's ASSERT macros only work in functions returning void.
  static qint64 withReport(qint64 orgId) {
    const qint64 h = dmDB->FormHeaders_Syn(orgId, 55, Variant::dayNumberOf(QDate(2026, 3, 1)), 2, 2);
    EXPECT_GT(h, 0) << dmDB->GetLastError().toStdString();
    EXPECT_NE(dmDB->FormMetaData_Syn(55, h, "AF_2004", "Всего", 2, "", 0, 1234.5), -1);
    return orgId;
  }
  // Runs the window modally; act drives it once it is shown.
  void run(std::function<void(TfrmExportMode*)> act, qint64 organizationId = -1) {
    // Every test passes the default -1.
    TfrmExportMode frm;
    frm.FOrganizationId = organizationId;
    ModalSteps steps;
    // The step fires for the widget named "frmExportMode", so act runs while exec() is still
    // running the window's loop.
    steps.then("frmExportMode", [act](QWidget* w) { act(static_cast<TfrmExportMode*>(w)); });
    frm.exec();
    // Exactly one window was seen, so no other modal dialog opened during the run.
    ASSERT_EQ(steps.seen(), QStringList({"frmExportMode"}));
    EXPECT_EQ(gExportControl, nullptr) << "the controller lives while the window is shown";
  }
  // Both the current item and the selection are set, so the row counts as chosen whichever of the
  // two the window reads.
  static void select(QTreeWidget* l, int row) {
    l->setCurrentItem(l->topLevelItem(row));
    l->topLevelItem(row)->setSelected(true);
  }
  qint64 schoolId = 0, kindergartenId = 0;
};

// The text is in the "caption: text" form that messages() builds.
const QString kDone = QStringLiteral("Сообщение: Экспорт отчетов успешно завершен!");

TEST_F(ExportWindow, ReportPreparationExportsToTheServerAtOnceAndToAFolderThroughTheFormatPage) {
  // Mode 1 opens on the resource page and has no institution page, which is why "Назад" is
  // disabled here.
  env.session.Mode = 1;
  run([](TfrmExportMode* w) {
    EXPECT_EQ(w->pnlExportMode->text(), " Выбор ресурса ");
    // Row 0 is the exchange server and row 1 is the last export folder, read from the registry
    // value that open() wrote.
    ASSERT_EQ(w->lvExportModeResources->topLevelItemCount(), 2);
    EXPECT_EQ(w->lvExportModeResources->topLevelItem(0)->text(0), "Сервер обмена");
    EXPECT_TRUE(shown(w->tlbtnExportModeExecute));
    EXPECT_FALSE(shown(w->tlbtnExportModeNext));
    EXPECT_FALSE(w->tlbtnExportModePrev->isEnabled());
    // The server row is chosen from the start, so "Выполнить" runs at once. The server receives a
    // zipped file (.xml.zip), while a folder gets a plain .xml.
    w->tlbtnExportModeExecute->click();
  });
  EXPECT_EQ(messages(), QStringList({kDone}));
  EXPECT_EQ(server.files(), QStringList({kBody + "/202603/" + kSchool + "_202603.xml.zip"}));

  // Clearing the messages makes the next expectation see only the second run's messages.
  env.dialogs.messages.clear();
  run([this](TfrmExportMode* w) {
    select(w->lvExportModeResources, 1);
    EXPECT_EQ(w->lvExportModeResources->topLevelItem(1)->text(0), folder);
    EXPECT_TRUE(shown(w->tlbtnExportModeNext));
    EXPECT_TRUE(shown(w->tlbtnExportFolder));
    EXPECT_FALSE(shown(w->tlbtnExportModeExecute));
    // Return presses the visible "Далее".
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(w->pnlExportMode->text(), " Выбор формата ");
    EXPECT_EQ(w->lvExportModeFormats->currentItem()->text(0), "Формат, используемый в системе ЖЫВ");
    // Back to the folder, which stays chosen; without an institution page
    // "Назад" goes no further.
    w->tlbtnExportModePrev->click();
    EXPECT_EQ(w->pnlExportMode->text(), " Выбор ресурса ");
    // Page 2 is the resource page in this mode.
    EXPECT_EQ(w->FPageNumber, 2);
    EXPECT_EQ(w->lvExportModeResources->currentItem()->text(0), folder);
    EXPECT_TRUE(shown(w->tlbtnExportModeNext));
    EXPECT_FALSE(shown(w->tlbtnExportModeExecute));
    EXPECT_FALSE(w->tlbtnExportModePrev->isEnabled());
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(w->pnlExportMode->text(), " Выбор формата ");
    // "Далее" is hidden on the format page, so Return reaches "Выполнить".
    QTest::keyClick(w, Qt::Key_Return);  // only "Выполнить" is left
  });
  EXPECT_EQ(messages(), QStringList({kDone}));
  EXPECT_EQ(filesBelow(folder), QStringList({kSchool + "_202603.xml"}));

  // "Новая" twice in the same folder, then "Выбор": the new folder is the
  // target from now on.
  run([this](TfrmExportMode* w) {
    select(w->lvExportModeResources, 1);
    // The folder page opens with the tree on the current folder.
    w->tlbtnExportFolder->click();
    EXPECT_EQ(w->pnlExportMode->text(), " Выбор папки ");
    QTreeView* tree = w->ShellTreeView();
    auto* model = static_cast<QFileSystemModel*>(tree->model());
    // cleanPath drops the trailing slash, matching how QFileSystemModel reports paths.
    const QString parent = QDir::cleanPath(folder);
    EXPECT_EQ(model->filePath(tree->currentIndex()), parent);
    // The new folder is created inside the current one and becomes current. A second one beside it
    // gets the suffix " (1)".
    w->tlbtnExportNewFolder->click();
    EXPECT_EQ(model->filePath(tree->currentIndex()), parent + "/Новая папка");
    // Going back to the parent makes the second folder a sibling of the first rather than a child
    // of it.
    tree->setCurrentIndex(model->index(parent));
    w->tlbtnExportNewFolder->click();
    EXPECT_EQ(model->filePath(tree->currentIndex()), parent + "/Новая папка (1)");
    QTest::keyClick(w, Qt::Key_Return);  // "Выбор"
    EXPECT_EQ(w->pnlExportMode->text(), " Выбор ресурса ");
    // The chosen folder replaces row 1 and keeps the trailing slash the other paths use.
    EXPECT_EQ(w->lvExportModeResources->topLevelItem(1)->text(0), folder + "Новая папка (1)/");
    QTest::keyClick(w, Qt::Key_Escape);
  });
  // Escape closed the window without a run, yet the chosen folder was already stored as the last
  // export folder.
  EXPECT_EQ(ReadRegCU(RegKeyRoot, "LastExportFolder"), folder + "Новая папка (1)/");
  // The first new folder stays on disk although it was not chosen.
  EXPECT_TRUE(QFileInfo(folder + "Новая папка").isDir());
}

TEST_F(ExportWindow, ChoosingInstitutionsAndTheChecksBeforeARun) {
  // Mode 2 opens on the institution page, with both institutions listed and none ticked.
  env.session.Mode = 2;
  run([this](TfrmExportMode* w) {
    EXPECT_EQ(w->pnlExportMode->text(), " Выбор учреждений ");
    QTreeWidget* orgs = w->lvExportModeOrg;
    ASSERT_EQ(orgs->topLevelItemCount(), 2);
    // "Далее" with no tick is refused with an error, and the page stays.
    w->tlbtnExportModeNext->click();
    EXPECT_EQ(messages(), QStringList({"Ошибка: Не выбраны учреждения для экспорта!"}));

    // The header box follows the rows; numeric-pad "+" and "-", Space.
    orgs->setFocus();
    // Keypad "+" ticks every row, and the header box follows.
    QTest::keyClick(orgs, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_TRUE(w->HeaderChecked());
    select(orgs, 1);
    // Space toggles the current row, so unticking the kindergarten clears the header box.
    QTest::keyClick(orgs, Qt::Key_Space);
    EXPECT_FALSE(w->HeaderChecked());
    EXPECT_EQ(orgs->topLevelItem(1)->checkState(0), Qt::Unchecked);
    // Emitting sectionClicked(0) acts as a header click: the first click ticks all rows (the
    // header is checked), the second unticks all of them.
    emit orgs->header()->sectionClicked(0);
    EXPECT_TRUE(w->HeaderChecked());
    emit orgs->header()->sectionClicked(0);
    EXPECT_EQ(orgs->topLevelItem(0)->checkState(0), Qt::Unchecked);
    // Both rows are ticked again before going on.
    QTest::keyClick(orgs, Qt::Key_Plus, Qt::KeypadModifier);

    w->tlbtnExportModeNext->click();
    EXPECT_EQ(w->pnlExportMode->text(), " Выбор ресурса ");
    // Two institutions to a folder go in the exchange format, no format page.
    select(w->lvExportModeResources, 1);
    EXPECT_TRUE(shown(w->tlbtnExportModeExecute));
    EXPECT_FALSE(shown(w->tlbtnExportModeNext));

    // Back to the institutions with Backspace; one ticked leads to formats.
    QTest::keyClick(w, Qt::Key_Backspace);
    EXPECT_EQ(w->pnlExportMode->text(), " Выбор учреждений ");
    // Keypad "-" unticks all rows; Space on row 0 then ticks the school alone.
    QTest::keyClick(orgs, Qt::Key_Minus, Qt::KeypadModifier);
    select(orgs, 0);
    QTest::keyClick(orgs, Qt::Key_Space);
    QTest::keyClick(w, Qt::Key_Return);
    select(w->lvExportModeResources, 1);
    EXPECT_TRUE(shown(w->tlbtnExportModeNext));

    // A folder that is gone.
    ASSERT_TRUE(folder.endsWith("/") && QDir(folder).removeRecursively());
    env.dialogs.messages.clear();
    w->tlbtnExportModeNext->click();
    // "\r" is the line break the window's messages use.
    EXPECT_EQ(messages(), QStringList({"Ошибка: Папка " + folder +
                                    " недоступна!\rВыберите другую или вставьте необходимый носитель."}));
    // The failed check leaves the window on the resource page.
    EXPECT_EQ(w->FPageNumber, 2);
    // The folder is made again for the final run.
    ASSERT_TRUE(QDir().mkpath(folder));

    // Back, tick both institutions, forward, choose the folder, and run.
    QTest::keyClick(w, Qt::Key_Backspace);
    QTest::keyClick(orgs, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(w, Qt::Key_Return);
    select(w->lvExportModeResources, 1);
    env.dialogs.messages.clear();
    w->tlbtnExportModeExecute->click();
  });
  EXPECT_EQ(messages(), QStringList({kDone}));
  // Each institution gets its own file, named by its code and the period.
  EXPECT_EQ(filesBelow(folder), QStringList({kSchool + "_202603.xml", kKindergarten + "_202603.xml"}));
}

TEST_F(ExportWindow, AFailedRunLeavesTheWindowOpenWithItsToolBar) {
  env.session.Mode = 1;
  // The server is put in maintenance, so the run fails and shows exactly one error.
  server.setMaintenance(true);
  run([this](TfrmExportMode* w) {
    w->tlbtnExportModeExecute->click();
    EXPECT_EQ(env.dialogs.messages.size(), 1);
    EXPECT_EQ(env.dialogs.messages.value(0).caption, "Ошибка");
    EXPECT_TRUE(w->isVisible());
    // After the failure the tool bar is usable again and the title is back to "Экспорт", so the
    // user can retry or close.
    EXPECT_TRUE(w->tbExportMode->isEnabled());
    EXPECT_EQ(w->windowTitle(), "Экспорт");
    QTest::keyClick(w, Qt::Key_Escape);
  });
}

}  // namespace
