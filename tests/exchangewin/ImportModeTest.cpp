// The import window and the report selection dialog through exec(): a
// superior body takes its subordinates' files from the exchange server, an
// institution takes back its own newest file from a folder; and the drive
// lists of both exchange windows following a drive plugged in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

#include "ExchangeWindowTest.h"
#include "ModalSteps.h"
#include "QtPrinters.h"
#include "SchemaFixture.h"
#include "TestSupport.h"
#include "ShippedFkData.h"
#include "core/Confirm.h"
#include "core/DBManager.h"
#include "core/Logi.h"
#include "core/base/AppPath.h"
#include "core/RegManager.h"
#include "core/Utils.h"
#include "exchange/ExportControl.h"
#include "exchange/ExportMode.h"
#include "exchange/FSManager.h"
#include "exchange/HTTPManager.h"
#include "exchange/ImportControl.h"
#include "exchange/ImportMode.h"
#include "exchange/ImportSelectionDialog.h"
#include "exchange/WizardWidgets.h"
#include "exchange/XMLManager.h"
#include "platform/Cp1251.h"
#include "platform/Variant.h"
#include "shell/MainEntries.h"

using qyv::Variant;

namespace {

// Institution codes double as file-name stems; on the server, files sit under kBody and the period
// folder.
const QString kBody = QStringLiteral("0101000000000000");
const QString kSchool = QStringLiteral("0101000100000000");
const QString kKindergarten = QStringLiteral("0101000200000000");
const QString kDone = QStringLiteral("Сообщение: Импорт отчетов успешно завершен!");
// 0101000900000000 is never added as an organization, so a file with that code always gets this
// note.
const QString kUnknownNote = QStringLiteral("0101000900000000: нет в справочнике учреждений");

// Texts of one column of the top-level rows, in order.
QStringList texts(const QTreeWidget* l, int column = 0) {
  QStringList out;
  for (int i = 0; i < l->topLevelItemCount(); ++i) out << l->topLevelItem(i)->text(column);
  return out;
}
// Rows read "x" when checked and "-" otherwise, which includes rows without a check box.
QStringList ticks(const QTreeWidget* l) {
  QStringList out;
  for (int i = 0; i < l->topLevelItemCount(); ++i) out << (l->topLevelItem(i)->checkState(0) == Qt::Checked ? "x" : "-");
  return out;
}
// Both the current item and the selection are set, so the row counts as chosen whichever of the
// two the window reads.
void select(QTreeWidget* l, int row) {
  l->setCurrentItem(l->topLevelItem(row));
  l->topLevelItem(row)->setSelected(true);
}

// Chooses an item of the menu that open() pops up, as a user would: Return
// on the item, or Esc on the menu for no item.
void choose(const std::function<void()>& open, QMenu* menu, QAction* item) {
  // A popped-up menu runs its own event loop inside open(), so the keys cannot be sent after
  // open() returns. A 10 ms timer polls from inside that loop instead. If the menu never pops up,
  // the timer simply ends with this function.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Ticks before this menu is the active popup keep waiting.
    if (QApplication::activePopupWidget() != menu) return;
    // Stopping first makes the timer act once, even though the key below leaves the loop.
    poll.stop();
    if (!item) {
      QTest::keyClick(menu, Qt::Key_Escape);
      return;
    }
    // The item is made active and Return triggers it, as it would for a user.
    menu->setActiveAction(item);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  poll.start();
  open();
}
// The drop-down menu of a button, opened by its click.
void choose(QToolButton* button, QAction* item) {
  // The click pops up the button's own menu, so the poll watches that menu.
  choose([button] { button->click(); }, button->menu(), item);
}

// Two reports, 55 and 61, belong to set 1. Each institution gets sheets for 55 with kinds 2 and 4
// and for 61 with kind 2. Each institution then exports its own file into a scratch folder, and
// the bytes are kept. The session finally stands on the body.
class ImportWindow : public ExchangeWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open({
        "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE) "
        "VALUES (55, '0503737', 'Отчет об исполнении плана', 0, 0)",
        "INSERT INTO REPORTS (ID, CATELCODE, CATELNAME, CATELTYPE, CATELSUBTYPE) "
        "VALUES (61, '0503161', 'Сведения о количестве учреждений', 0, 0)",
        "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (55, 1)",
        "INSERT INTO REPORTRELATIONS (ID_REPORT, ID_REPORTSET) VALUES (61, 1)",
        "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER) "
        "VALUES (902, 55, '2016-01-01', '2099-12-31', '001')",
        "INSERT INTO REPORTVERSIONS (ID, ID_REPORT, DATE_FROM, DATE_TO, VER) "
        "VALUES (903, 61, '2016-01-01', '2099-12-31', '001')",
    }));
    env.session.BackupOnImport = false;
    bodyId = addOrganization(kBody, "Управление образования");
    schoolId = addOrganization(kSchool, "Школа №1");
    kindergartenId = addOrganization(kKindergarten, "Детский сад №2");
    // The values 100, 400 and 7 come back as "55|2|100", "55|4|400" and "61|2|7" in sheets().
    for (qint64 org : {schoolId, kindergartenId}) {
      withReport(org, 55, 2, 100);
      withReport(org, 55, 4, 400);
      withReport(org, 61, 2, 7);
    }
    // "0" starts the selection dialog in the one-row-per-report layout. Switching layouts later
    // stores "1".
    ASSERT_TRUE(WriteRegCU(RegKeyRoot, "ImportSelectionVidFO", "0"));
    // The exchange files as the subordinates export them.
    const QString out = qyvtest::freshDir("out") + "/";
    for (qint64 org : {schoolId, kindergartenId}) {
      // Each export runs with its own institution as the session's institution.
      env.session.OrganizationId = org;
      TExportControl exporter;
      ASSERT_TRUE(exporter.ExecuteExport(out, false, org, EXPORT_XML)) << exporter.GetLastError().toStdString();
    }
    // Back on the body, the import window acts as the superior that takes its subordinates' files.
    env.session.OrganizationId = bodyId;
    schoolFile = read(out + kSchool + "_202603.xml");
    kindergartenFile = read(out + kKindergarten + "_202603.xml");
    ASSERT_FALSE(schoolFile.isEmpty());
    // Messages shown by the exports are dropped, so tests start with none.
    env.dialogs.messages.clear();
  }
  static QByteArray read(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Creates the header and one cell, then sets the header's first date to 3 April 2026 09:15:20
  // and passes -1 for the other two. Server file dates are compared with this date: a file dated
  // earlier, like the kindergarten's of 2 January, is listed unticked.
  static void withReport(qint64 orgId, qint64 reportId, qint64 finId, double value) {
    const qint64 h = dmDB->FormHeaders_Syn(orgId, reportId, Variant::dayNumberOf(QDate(2026, 3, 1)), finId, 2);
    ASSERT_GT(h, 0) << dmDB->GetLastError().toStdString();
    ASSERT_NE(dmDB->FormMetaData_Syn(reportId, h, "AF_2004", "Всего", 2, "", 0, value), -1);
    ASSERT_NE(dmDB->FormHeaders_SetDates(h, Variant::dayNumberOf(QDateTime(QDate(2026, 4, 3), QTime(9, 15, 20))), -1, -1), -1);
  }
  // The FORMDATA rows are found through their headers, so they must be deleted before the headers;
  // the other order would leave them unreachable by this query.
  static void forget(qint64 orgId) {
    const QString id = QString::number(orgId);
    ASSERT_TRUE(dmDB->ExecStatement("DELETE FROM FORMDATA WHERE ID_FORMHEADER IN "
                                    "(SELECT ID FROM FORMHEADERS WHERE ID_ORGANIZATION = " + id + ")"));
    ASSERT_TRUE(dmDB->ExecStatement("DELETE FROM FORMHEADERS WHERE ID_ORGANIZATION = " + id));
  }
  // The institution's stored sheets: report, kind of support, value.
  static QStringList sheets(qint64 orgId) {
    // Rows come out as "report|kind|value", ordered by report and then kind, as the expectations
    // read them.
    return schematest::rows("SELECT H.ID_REPORT, H.ID_FIN, D.VALUEFLT FROM FORMHEADERS H JOIN FORMDATA D ON "
                            "D.ID_FORMHEADER = H.ID WHERE H.ID_ORGANIZATION = " + QString::number(orgId) +
                            " ORDER BY 1, 2");
  }
  // Runs the window modally; the acts answer it and the dialogs it opens.
  void run(bool selfMode, bool lastOtch, std::function<void(TfrmImportMode*)> act,
           const QList<std::function<void(QWidget*)>>& selections = {}) {
    TfrmImportMode frm;
    // selfMode chooses the own-reports window ("Импорт (собственных отчетов)"). Every test here
    // passes false for lastOtch.
    frm.InitImportMode(selfMode, lastOtch);
    ModalSteps steps;
    // This is the expected sequence of windows; each selection step adds one report selection
    // dialog.
    QStringList plan{"frmImportMode"};
    steps.then("frmImportMode", [act](QWidget* w) { act(static_cast<TfrmImportMode*>(w)); });
    for (const auto& s : selections) {
      steps.then("frmImportSelectionDialog", s);
      plan << "frmImportSelectionDialog";
    }
    frm.exec();
    EXPECT_EQ(steps.seen(), plan);
    EXPECT_EQ(gImportControl, nullptr) << "the controller lives while the window is shown";
  }
  // The subordinates' files of March on the server: the kindergarten's is
  // older than its stored reports (imported), the school has none stored;
  // a file of an institution the database does not know.
  void filesOnServer() {
    // The school is cleared so its file is new. The kindergarten's file is dated before its stored
    // reports. The unknown code reuses the school's bytes.
    forget(schoolId);
    server.putFile(kBody + "/202603/" + kSchool + "_202603.xml", schoolFile, QDateTime(QDate(2026, 4, 3), QTime(9, 15, 20)));
    server.putFile(kBody + "/202603/" + kKindergarten + "_202603.xml", kindergartenFile, QDateTime(QDate(2026, 1, 2), QTime(8, 0)));
    server.putFile(kBody + "/202603/0101000900000000_202603.xml", schoolFile, QDateTime(QDate(2026, 4, 1), QTime(8, 0)));
  }
  // The exchange server row must be selected from the start, and Return moves to the institution
  // page.
  static void toInstitutions(TfrmImportMode* w) {
    EXPECT_EQ(w->pnlImportMode->text(), " Выбор ресурса ");
    EXPECT_EQ(wizard::selectedRow(w->lvImportModeResources), 0) << "the exchange server first";
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(w->pnlImportMode->text(), " Выбор учреждений ");
  }
  // rows holds row indexes as text. Every row is set, so rows not listed end up unticked.
  static void tick(QWidget* dialog, const QStringList& rows) {
    auto* l = dialog->findChild<QTreeWidget*>("lvImportSelectionDialog");
    for (int i = 0; i < l->topLevelItemCount(); ++i)
      l->topLevelItem(i)->setCheckState(0, rows.contains(QString::number(i)) ? Qt::Checked : Qt::Unchecked);
  }

  qint64 bodyId = 0, schoolId = 0, kindergartenId = 0;
  QByteArray schoolFile, kindergartenFile;
};

TEST_F(ImportWindow, ASuperiorImportsTheNewFilesOfItsSubordinatesAllAndThenSelectedReports) {
  // These are the school's sheets after a full import of its file.
  const QStringList schoolSheets = {"55|2|100", "55|4|400", "61|2|7"};
  filesOnServer();

  // An empty folder, then the server: only the known institutions, the new
  // file ticked; none ticked is refused; Return opens the menu of the run.
  run(false, false, [&](TfrmImportMode* w) {
    EXPECT_EQ(w->windowTitle(), "Импорт");
    // The "all" item is hidden on the resource page of the superior's window and appears on the
    // institution page.
    EXPECT_FALSE(w->miImportModeExecuteAll->isVisible()) << "only for own reports on the first page";
    // The folder from open() holds no exchange files, so "Далее" reports that none were found.
    select(w->lvImportModeResources, 1);
    EXPECT_TRUE(wizard::shown(w->tlbtnImportFolder));
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(messages(), QStringList({"Ошибка: Не найдены файлы с данными!"}));
    env.dialogs.messages.clear();
    // Choosing the server hides the folder button.
    select(w->lvImportModeResources, 0);
    EXPECT_FALSE(wizard::shown(w->tlbtnImportFolder));
    toInstitutions(w);
    // The file of an institution the database does not know is listed with
    // the reason, without a box to tick.
    EXPECT_EQ(texts(w->lvImportModeOrg), QStringList({"Школа №1", "Детский сад №2", kUnknownNote}));
    // Column 1 shows each file's date as dd.MM.yyyy hh:mm:ss.
    EXPECT_EQ(texts(w->lvImportModeOrg, 1), QStringList({"03.04.2026 09:15:20", "02.01.2026 08:00:00", "01.04.2026 08:00:00"}));
    EXPECT_EQ(w->lvImportModeOrg->topLevelItem(2)->toolTip(0),
              "Файл 0101000900000000_202603.xml: учреждения с кодом 0101000900000000 нет в справочнике учреждений");
    EXPECT_EQ(w->lvImportModeOrg->headerItem()->text(1), "Дата изменения отчета");
    // Only the school is ticked: the kindergarten's file is older than its stored reports, and the
    // note row has no box.
    EXPECT_EQ(ticks(w->lvImportModeOrg), QStringList({"x", "-", "-"}));
    EXPECT_FALSE(w->lvImportModeOrg->topLevelItem(2)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(w->HeaderChecked());
    EXPECT_TRUE(wizard::shown(w->tlbtnImportShowLastReports));
    EXPECT_TRUE(w->miImportModeExecuteAll->isVisible());

    w->lvImportModeOrg->setFocus();
    // Keypad "-" unticks everything, so running "all" is refused and the window stays.
    QTest::keyClick(w->lvImportModeOrg, Qt::Key_Minus, Qt::KeypadModifier);
    choose(w->tlbtnImportModeExecute, w->miImportModeExecuteAll);
    EXPECT_EQ(messages(), QStringList({"Ошибка: Не выбраны учреждения для импорта!"}));
    EXPECT_EQ(w->windowTitle(), "Импорт");
    env.dialogs.messages.clear();
    // Only "Выполнить" is left for Return: it opens the menu.
    choose([w] { QTest::keyClick(w, Qt::Key_Return); }, w->pmImportMode, nullptr);
    EXPECT_EQ(messages(), QStringList());
    QTest::keyClick(w, Qt::Key_Escape);
  });

  // The kindergarten's report is accepted: a notice, nothing imported for
  // it, and the run goes on.
  ASSERT_TRUE(dmDB->ExecStatement("UPDATE FORMHEADERS SET DATEACCEPT = '2026-04-05 10:00:00' WHERE ID_ORGANIZATION = " +
                                  QString::number(kindergartenId)));
  // A snapshot to prove the kindergarten's sheets stay untouched.
  const QStringList kindergartenSheets = sheets(kindergartenId);
  run(false, false, [&](TfrmImportMode* w) {
    toInstitutions(w);
    w->lvImportModeOrg->setFocus();
    // "+" ticks both known rows, and the header counts as checked although the note row has no
    // box.
    QTest::keyClick(w->lvImportModeOrg, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_TRUE(w->HeaderChecked());
    choose([w] { QTest::keyClick(w, Qt::Key_Return); }, w->pmImportMode, w->miImportModeExecuteAll);
  });
  EXPECT_EQ(messages(), QStringList({"Сообщение: Внимание! Отчет по указанному ниже учреждению принят 05.04.2026:\r" +
                                         kKindergarten + " Детский сад №2.\r\rИмпорт отчетов по этому учреждению не выполнен.",
                                     kDone}));
  EXPECT_EQ(sheets(schoolId), schoolSheets);
  EXPECT_EQ(sheets(kindergartenId), kindergartenSheets);

  // Selected reports, one row per report: "ОК" without a tick does nothing.
  forget(schoolId);
  env.dialogs.messages.clear();
  run(false, false, [&](TfrmImportMode* w) {
    toInstitutions(w);
    // "Выбрать" opens the report selection dialog, which the step below answers.
    choose(w->tlbtnImportModeExecute, w->miImportModeExecuteSelected);
  }, {[&](QWidget* d) {
    auto* dialog = static_cast<TfrmImportSelectionDialog*>(d);
    EXPECT_EQ(dialog->windowTitle(), "Выбор отчетов");
    EXPECT_EQ(texts(dialog->lvImportSelectionDialog),
              QStringList({"Отчет об исполнении плана", "Сведения о количестве учреждений"}));
    EXPECT_TRUE(dialog->miShowWoFO->isChecked());
    // Return with nothing ticked keeps the dialog open.
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible()) << "nothing ticked";
    // Row 1 is report 61, so only its sheet comes back.
    tick(dialog, {"1"});
    QTest::keyClick(dialog, Qt::Key_Return);
  }});
  EXPECT_EQ(messages(), QStringList({kDone}));
  EXPECT_EQ(sheets(schoolId), QStringList({"61|2|7"}));

  // One row per report and kind of support, once a report carries its kinds
  // (FINDIV): switching the layout closes the dialog, the next one shows it.
  forget(schoolId);
  env.dialogs.messages.clear();
  // With FINDIV on report 55, the per-kind layout splits it by kind.
  ASSERT_TRUE(dmDB->ExecStatement("UPDATE REPORTS SET FINDIV = '24' WHERE ID = 55"));
  run(false, false, [&](TfrmImportMode* w) {
    toInstitutions(w);
    // The first dialog only switches the layout, which closes it and stores "1"; the window stays
    // open for a second try.
    choose(w->tlbtnImportModeExecute, w->miImportModeExecuteSelected);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(ReadRegCU(RegKeyRoot, "ImportSelectionVidFO"), "1");
    choose(w->tlbtnImportModeExecute, w->miImportModeExecuteSelected);
  }, {[&](QWidget* d) {
        // Chosen without the menu's own loop, in which the next step would
        // take this dialog for the next one.
        static_cast<TfrmImportSelectionDialog*>(d)->miShowWithFO->trigger();
      },
      [&](QWidget* d) {
        auto* dialog = static_cast<TfrmImportSelectionDialog*>(d);
        EXPECT_TRUE(dialog->miShowWithFO->isChecked());
        // The rows are 55 kind 2, 55 kind 4, and 61 with no kind, so ticking row 1 imports only
        // "55|4|400".
        EXPECT_EQ(texts(dialog->lvImportSelectionDialog, 1), QStringList({"2", "4", ""}));
        tick(dialog, {"1"});
        QTest::keyClick(dialog, Qt::Key_Return);
      }});
  // The notice about the layout switch comes before the success message.
  EXPECT_EQ(messages(), QStringList({"Сообщение: Для изменения отображения заново откройте\r форму выбора отчетов!", kDone}));
  EXPECT_EQ(sheets(schoolId), QStringList({"55|4|400"}));

  // From the new-reports notice: straight to the server's files not yet
  // imported, through the main window's entry; "Все" lists all again.
  forget(schoolId);
  TMainEntries entries;
  // InstallMainEntries fills in the entries, including the import window's.
  InstallMainEntries(entries);
  ASSERT_TRUE(entries.ImportWindow);
  ModalSteps steps;
  steps.then("frmImportMode", [&](QWidget* w) {
    auto* frm = static_cast<TfrmImportMode*>(w);
    // Called this way, the window opens straight on page 3, the institution page, with only the
    // file not yet imported, which is the school's, listed and ticked.
    EXPECT_EQ(frm->FPageNumber, 3);
    EXPECT_TRUE(frm->miImportLastReports->isChecked());
    EXPECT_EQ(texts(frm->lvImportModeOrg), QStringList({"Школа №1"}));
    EXPECT_TRUE(frm->HeaderChecked());
    // The controller exists while the window is shown, and its FilesList follows the rows: 1 file
    // here, 3 after "Все".
    EXPECT_EQ(gImportControl->FilesList.size(), 1);
    choose(frm->tlbtnImportShowLastReports, frm->miImportAllReports);
    EXPECT_EQ(texts(frm->lvImportModeOrg), QStringList({"Школа №1", "Детский сад №2", kUnknownNote}));
    EXPECT_EQ(gImportControl->FilesList.size(), 3);
    QTest::keyClick(frm, Qt::Key_Escape);
  });
  entries.ImportWindow(nullptr, false, true);
  EXPECT_EQ(steps.seen(), QStringList({"frmImportMode"}));
  // Escape closed the window without a run, so the school still has nothing stored.
  EXPECT_EQ(sheets(schoolId), QStringList());
}

// A folder whose only file is of an institution the database does not
// know: listed with that reason (not "no files"), nothing to tick; and a
// file without any institution's reports says so by its name, never
// "success".
TEST_F(ImportWindow, AFileOfAnUnknownInstitutionOrWithoutReportsIsToldWhy) {
  // A file named by the unknown code is the folder's only file.
  ASSERT_TRUE(qyvtest::writeFile(folder + "0101000900000000_202603.xml", schoolFile));
  run(false, false, [&](TfrmImportMode* w) {
    select(w->lvImportModeResources, 1);
    QTest::keyClick(w, Qt::Key_Return);
    // There is no "no files" error: the note row stands in the list instead.
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(w->pnlImportMode->text(), " Выбор учреждений ");
    EXPECT_EQ(texts(w->lvImportModeOrg), QStringList({kUnknownNote}));
    w->lvImportModeOrg->setFocus();
    QTest::keyClick(w->lvImportModeOrg, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(ticks(w->lvImportModeOrg), QStringList({"-"})) << "a note takes no tick";
    choose(w->tlbtnImportModeExecute, w->miImportModeExecuteAll);
    EXPECT_EQ(messages(), QStringList({"Ошибка: Не выбраны учреждения для импорта!"}));
    QTest::keyClick(w, Qt::Key_Escape);
  });

  env.dialogs.messages.clear();
  QFile::remove(folder + "0101000900000000_202603.xml");
  // A file with the root element and version but no institution or report inside.
  ASSERT_TRUE(qyvtest::writeFile(folder + kSchool + "_202603.xml", "<QYV VER=\"1.0.410\"></QYV>"));
  forget(schoolId);
  run(false, false, [&](TfrmImportMode* w) {
    select(w->lvImportModeResources, 1);
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(texts(w->lvImportModeOrg), QStringList({"Школа №1"}));
    EXPECT_EQ(ticks(w->lvImportModeOrg), QStringList({"x"}));
    choose(w->tlbtnImportModeExecute, w->miImportModeExecuteAll);
    // A failed file leaves the window open.
    EXPECT_TRUE(w->isVisible()) << "no success closes it";
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_EQ(messages(), QStringList({"Ошибка: В файле " + kSchool + "_202603.xml нет отчетов для импорта: в нем нет ни "
                                     "одного учреждения (ORG) с отчетом (REPORT).\rИмпорт файла не выполнен."}));
  EXPECT_EQ(sheets(schoolId), QStringList());
  // Every message must start with a Russian line.
  for (const qyv::MessageRequest& m : env.dialogs.messages) EXPECT_TRUE(qyvtest::russianFirstLine(m.text));
}

TEST_F(ImportWindow, AServerThatCannotBeReachedIsToldAsSuch) {
  // Nothing listens on this port, so the connection is refused.
  qyvtest::ClosedPort closed;
  env.session.ServerHost = closed.baseUrl();
  run(false, false, [&](TfrmImportMode* w) {
    // The server's listing fails on "Далее", and the window stays on its first page.
    QTest::keyClick(w, Qt::Key_Return);
    ASSERT_EQ(env.dialogs.messages.size(), 1);
    const qyv::MessageRequest& m = env.dialogs.messages[0];
    EXPECT_EQ(m.caption, "Ошибка");
    const QString reason = QStringLiteral("Ошибка подключения к серверу\r\rСервер 127.0.0.1:%1 отказал в соединении."
                                          "\rПодробности: ").arg(closed.port());
    EXPECT_TRUE(m.text.startsWith(reason)) << m.text.toStdString();
    EXPECT_EQ(w->pnlImportMode->text(), " Выбор ресурса ") << "the window stays on its first page";
    QTest::keyClick(w, Qt::Key_Escape);
  });
}

TEST_F(ImportWindow, OwnReportsTakeOnlyTheNewestOwnFileOfThePeriod) {
  // Three own files of March whose newest date is not the greatest text,
  // one of February, one of another institution.
  struct File {
    QString name;
    QDateTime date;
  } files[] = {
      {kSchool + "_202603.xml", QDateTime(QDate(2026, 3, 30), QTime(10, 0))},
      {kSchool + "_202603_1.xml", QDateTime(QDate(2026, 4, 2), QTime(9, 0))},
      {kSchool + "_202603_2.xml", QDateTime(QDate(2026, 3, 15), QTime(18, 30))},
      {kSchool + "_202602.xml", QDateTime(QDate(2026, 3, 1), QTime(8, 0))},
      {kKindergarten + "_202603.xml", QDateTime(QDate(2026, 4, 5), QTime(8, 0))},
  };
  // School names get the school's bytes and all other names the kindergarten's.
  for (const File& f : files) {
    QFile out(folder + f.name);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(f.name.startsWith(kSchool) ? schoolFile : kindergartenFile);
    // Flushing before the time is set keeps buffered bytes from being written afterwards, which
    // would move the modification time again.
    ASSERT_TRUE(out.flush());
    ASSERT_TRUE(out.setFileTime(f.date, QFileDevice::FileModificationTime));
  }
  // Own reports are the school's: the session stands on it and its stored sheets are cleared.
  env.session.OrganizationId = schoolId;
  forget(schoolId);
  run(true, false, [&](TfrmImportMode* w) {
    EXPECT_EQ(w->windowTitle(), "Импорт (собственных отчетов)");
    EXPECT_TRUE(w->miImportModeExecuteAll->isVisible());
    select(w->lvImportModeResources, 1);
    QTest::keyClick(w, Qt::Key_Return);
    // A folder leads to the format page, with row 0 chosen.
    EXPECT_EQ(w->pnlImportMode->text(), " Выбор формата ");
    EXPECT_EQ(wizard::selectedRow(w->lvImportModeFormats), 0);
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(w->pnlImportMode->text(), " Выбор учреждений ");
    EXPECT_TRUE(wizard::shown(w->tlbtnImportPeriod));
    // The current period is the default, so only the newest own March file is listed.
    EXPECT_TRUE(w->miImportNowPeriod->isChecked());
    EXPECT_EQ(texts(w->lvImportModeOrg), QStringList({"Школа №1"}));
    // Column 1 is the period and column 2 the file's date.
    EXPECT_EQ(texts(w->lvImportModeOrg, 1), QStringList({"03.2026"}));
    EXPECT_EQ(texts(w->lvImportModeOrg, 2), QStringList({"02.04.2026 09:00:00"}));

    // Every period of the own institution, then the current one again.
    choose(w->tlbtnImportPeriod, w->miImportAllPeriod);
    // All periods list the February file and all three March files of the school, and never the
    // kindergarten's.
    EXPECT_EQ(texts(w->lvImportModeOrg, 1), QStringList({"02.2026", "03.2026", "03.2026", "03.2026"}));
    choose(w->tlbtnImportPeriod, w->miImportNowPeriod);
    ASSERT_EQ(w->lvImportModeOrg->topLevelItemCount(), 1);

    // A row of the current period, once ticked, stays ticked.
    w->lvImportModeOrg->setFocus();
    select(w->lvImportModeOrg, 0);
    QTest::keyClick(w->lvImportModeOrg, Qt::Key_Space);
    QTest::keyClick(w->lvImportModeOrg, Qt::Key_Space);
    EXPECT_EQ(ticks(w->lvImportModeOrg), QStringList({"x"}));

    // Back to the format page and forth again.
    QTest::keyClick(w, Qt::Key_Backspace);
    EXPECT_EQ(w->pnlImportMode->text(), " Выбор формата ");
    QTest::keyClick(w, Qt::Key_Return);
    select(w->lvImportModeOrg, 0);
    QTest::keyClick(w->lvImportModeOrg, Qt::Key_Space);
    choose(w->tlbtnImportModeExecute, w->miImportModeExecuteAll);
  });
  EXPECT_EQ(messages(), QStringList({kDone}));
  // All three sheets come back from the newest March file.
  EXPECT_EQ(sheets(schoolId), QStringList({"55|2|100", "55|4|400", "61|2|7"}));

  // From the server over every period: the listing names the files without
  // their period folder, the import puts it back.
  forget(schoolId);
  env.dialogs.messages.clear();
  // The February file's content is not a report; it stays unticked below, so the import never
  // reads it.
  server.putFile(kBody + "/202602/" + kSchool + "_202602.xml", "not imported", QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
  server.putFile(kBody + "/202603/" + kSchool + "_202603.xml", schoolFile, QDateTime(QDate(2026, 4, 3), QTime(9, 15, 20)));
  server.putFile(kBody + "/202603/" + kKindergarten + "_202603.xml", kindergartenFile, QDateTime(QDate(2026, 4, 5), QTime(8, 0)));
  run(true, false, [&](TfrmImportMode* w) {
    QTest::keyClick(w, Qt::Key_Return);
    // The server has no format page, so Return leads straight to the institutions.
    EXPECT_EQ(w->pnlImportMode->text(), " Выбор учреждений ") << "no format page for the server";
    // The current period shows only the school's March file; the kindergarten's file is not its
    // own.
    EXPECT_EQ(texts(w->lvImportModeOrg, 1), QStringList({"03.2026"}));
    choose(w->tlbtnImportPeriod, w->miImportAllPeriod);
    EXPECT_EQ(texts(w->lvImportModeOrg, 1), QStringList({"02.2026", "03.2026"}));
    // Row 1 is March, since the periods sort February first.
    w->lvImportModeOrg->topLevelItem(1)->setCheckState(0, Qt::Checked);
    choose(w->tlbtnImportModeExecute, w->miImportModeExecuteAll);
  });
  EXPECT_EQ(messages(), QStringList({kDone}));
  // The same sheets as from the folder, so the March file was found under its period folder.
  EXPECT_EQ(sheets(schoolId), QStringList({"55|2|100", "55|4|400", "61|2|7"}));
}

// Own reports in Treasury text from a folder: the shipped forms, the
// Treasury files the Treasury export writes for the institution.
class TreasuryImport : public ExchangeWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open({}, schematest::Configuration::Shipped));
    // This is set after open(), which points gAppExeName at a fresh folder, so it overrides that.
    gAppExeName = QStringLiteral(QYV_PROGRAM_DIR "/qyv");  // the shipped import templates
    shippedfk::SetSession(env.session);
    shippedfk::Seed(env.dm);
    // Two Treasury text files from the reference set are copied into the export folder.
    for (const char* name : {"0503127M01.TXT", "0503737M01.TXT"})
      ASSERT_TRUE(QFile::copy(QStringLiteral(QYV_FK_GOLDEN "/") + name, folder + name));
    // The global dialog pointers point at the fixture's own dialogs. TearDown clears them before
    // these members are destroyed.
    frmConfirm = &confirm;
    frmLogi = &logi;
  }
  void TearDown() override {
    frmConfirm = nullptr;
    frmLogi = nullptr;
    // The base TearDown releases the managers.
    ExchangeWindowTest::TearDown();
  }
  TfrmConfirm confirm;
  TfrmLogi logi;
};

TEST_F(TreasuryImport, SelectedFilesImportAndTheLogIsOffered) {
  TfrmImportMode frm;
  frm.InitImportMode(true, false);
  ModalSteps steps;
  steps.then("frmImportMode", [](QWidget* w) {
         auto* frm = static_cast<TfrmImportMode*>(w);
         // Row 1 picks the folder and format row 1 the Treasury text.
         select(frm->lvImportModeResources, 1);
         QTest::keyClick(frm, Qt::Key_Return);
         select(frm->lvImportModeFormats, 1);
         QTest::keyClick(frm, Qt::Key_Return);
         EXPECT_EQ(frm->pnlImportMode->text(), " Выбор учреждений ");
         // "Школа" and the period 03.2024 come from the seeded data and the copied files.
         EXPECT_EQ(texts(frm->lvImportModeOrg), QStringList({"Школа"}));
         EXPECT_EQ(texts(frm->lvImportModeOrg, 1), QStringList({"03.2024"}));
         // In this format "all" is disabled and there is no period choice.
         EXPECT_FALSE(frm->miImportModeExecuteAll->isEnabled());
         EXPECT_FALSE(wizard::shown(frm->tlbtnImportPeriod));
         frm->lvImportModeOrg->topLevelItem(0)->setCheckState(0, Qt::Checked);
         choose(frm->tlbtnImportModeExecute, frm->miImportModeExecuteSelected);
       })
      .then("frmImportSelectionDialog", [](QWidget* d) {
        auto* dialog = static_cast<TfrmImportSelectionDialog*>(d);
        // Treasury files are listed one per row with their file names in column 2; the
        // one-row-per-report layout is not offered.
        EXPECT_FALSE(dialog->miShowWoFO->isEnabled());
        EXPECT_TRUE(dialog->miShowWithFO->isChecked());
        EXPECT_EQ(texts(dialog->lvImportSelectionDialog, 2), QStringList({"0503127M01.TXT", "0503737M01.TXT"}));
        // Only the first file is ticked, so organization 501 ends up with headers of report 58
        // alone.
        dialog->lvImportSelectionDialog->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QTest::keyClick(dialog, Qt::Key_Return);
      })
      .then("frmConfirm", [](QWidget* w) {
        auto* c = static_cast<TfrmConfirm*>(w);
        EXPECT_EQ(c->windowTitle(), "Информация");
        EXPECT_EQ(c->lblConfirm->text(), "Импорт отчетов успешно завершен!");
        // The cancel button, labelled "Подробнее", opens the log.
        EXPECT_EQ(c->btnCancel->text(), "Подробнее");
        c->btnCancel->click();
      })
      .then("frmLogi", [](QWidget* w) {
        EXPECT_TRUE(w->findChild<QTextEdit*>("RLogi")->toPlainText().contains("Успешно!"));
        // btnOkClick closes the log and ends the run.
        static_cast<TfrmLogi*>(w)->btnOkClick();
      });
  frm.exec();
  EXPECT_EQ(steps.seen(), QStringList({"frmImportMode", "frmImportSelectionDialog", "frmConfirm", "frmLogi"}));
  EXPECT_EQ(schematest::rows("SELECT DISTINCT ID_REPORT FROM FORMHEADERS WHERE ID_ORGANIZATION = 501"),
            QStringList({"58"}))
      << "only the chosen file";
  // Nothing was stored for the layout, not even the "0" written elsewhere in this fixture's base.
  EXPECT_EQ(ReadRegCU(RegKeyRoot, "ImportSelectionVidFO"), QString()) << "the Treasury listing writes no setting";
}

// Treasury files as other programs write them: CR alone at the ends of the
// lines, UTF-8; both listed and imported as the import reads them. A file
// with a line longer than the reader takes is listed with that reason, in
// the window and in "Выбор отчетов".
TEST_F(TreasuryImport, OtherLineEndsAndUtf8AreReadAndARefusedFileSaysWhy) {
  const QByteArray lines = qyvtest::readFile(folder + "0503127M01.TXT");
  // The reference file has CRLF line ends; they are turned into a bare CR.
  ASSERT_TRUE(lines.contains("\r\n"));
  ASSERT_TRUE(qyvtest::writeFile(folder + "0503127M01.TXT", QByteArray(lines).replace("\r\n", "\r")));
  // The second file is converted from CP1251 to UTF-8.
  ASSERT_TRUE(qyvtest::writeFile(
      folder + "0503737M01.TXT", qyv::fromCp1251(qyvtest::readFile(folder + "0503737M01.TXT")).toUtf8()));
  QList<QByteArray> longLine = qyvtest::readFile(QStringLiteral(QYV_FK_GOLDEN "/0503769M01.TXT")).split('\n');
  longLine.insert(3, QByteArray(65537, 'x') + '\r');
  ASSERT_TRUE(qyvtest::writeFile(folder + "0503769M01.TXT", longLine.join('\n')));
  // 65537 bytes exceed the 65536 the reader takes.
  const QString refusal = "Файл 0503769M01.TXT, строка 4: строка длиннее 65536 байт";

  TfrmImportMode frm;
  frm.InitImportMode(true, false);
  ModalSteps steps;
  steps.then("frmImportMode", [&](QWidget* w) {
         auto* frm = static_cast<TfrmImportMode*>(w);
         select(frm->lvImportModeResources, 1);
         QTest::keyClick(frm, Qt::Key_Return);
         select(frm->lvImportModeFormats, 1);
         QTest::keyClick(frm, Qt::Key_Return);
         // The refused file is a row of its own, after the readable one; its tooltip gives the
         // full path.
         EXPECT_EQ(texts(frm->lvImportModeOrg), QStringList({"Школа", refusal}));
         EXPECT_EQ(frm->lvImportModeOrg->topLevelItem(1)->toolTip(0),
                   "Файл " + folder + "0503769M01.TXT, строка 4: строка длиннее 65536 байт");
         frm->lvImportModeOrg->topLevelItem(0)->setCheckState(0, Qt::Checked);
         choose(frm->tlbtnImportModeExecute, frm->miImportModeExecuteSelected);
       })
      .then("frmImportSelectionDialog", [&](QWidget* d) {
        auto* dialog = static_cast<TfrmImportSelectionDialog*>(d);
        // The refused row has no file name in column 2 and no box: "+" ticks only the two readable
        // files.
        EXPECT_EQ(texts(dialog->lvImportSelectionDialog, 2), QStringList({"0503127M01.TXT", "0503737M01.TXT", ""}));
        EXPECT_EQ(texts(dialog->lvImportSelectionDialog).last(), refusal);
        QTest::keyClick(dialog->lvImportSelectionDialog, Qt::Key_Plus, Qt::KeypadModifier);
        EXPECT_EQ(ticks(dialog->lvImportSelectionDialog), QStringList({"x", "x", "-"}));
        QTest::keyClick(dialog, Qt::Key_Return);
      })
      .then("frmConfirm", [](QWidget* w) {
        auto* c = static_cast<TfrmConfirm*>(w);
        EXPECT_EQ(c->lblConfirm->text(), "Импорт отчетов успешно завершен!");
        // OK ends the run without the log.
        c->btnOK->click();
      });
  frm.exec();
  EXPECT_EQ(steps.seen(), QStringList({"frmImportMode", "frmImportSelectionDialog", "frmConfirm"}));
  // Both readable files were imported despite their line ends and encoding.
  EXPECT_EQ(schematest::rows("SELECT DISTINCT ID_REPORT FROM FORMHEADERS WHERE ID_ORGANIZATION = 501 ORDER BY 1"),
            QStringList({"55", "58"}));
}

// A mount table with a USB stick plugged in or not; the stick's mount point
// is a folder of the test.
class PluggedDrive : public ImportWindow {
 protected:
  void plug(bool in) {
    // The root entry is always present. Plugging in adds a vfat mount of /dev/sdb1, device 8:17,
    // at the stick folder.
    QByteArray table = "20 1 259:1 / / rw - ext4 /dev/nvme0n1p1 rw\n";
    if (in) table += "31 20 8:17 / " + stick.toUtf8() + " rw - vfat /dev/sdb1 rw\n";
    // DriveRoots.proc redirects where the mount table is read from.
    ASSERT_TRUE(qyvtest::writeFile(TUtils::DriveRoots.proc + "/self/mountinfo", table));
  }
  void SetUp() override {
    ImportWindow::SetUp();
    const QString fixture = qyvtest::freshDir("vol");
    // Both the mount table and the device tree are read from the fixture instead of the system.
    TUtils::DriveRoots = SystemRoots{fixture + "/proc", fixture + "/sys"};
    // The device tree marks sdb as removable and sdb1 as a partition. /sys/dev/block/8:17 links to
    // sdb1, matching the device number in the mount table.
    const QString disk = fixture + "/sys/devices/pci0000:00/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
    ASSERT_TRUE(qyvtest::writeFile(disk + "/removable", "1\n"));
    ASSERT_TRUE(qyvtest::writeFile(disk + "/sdb1/partition", "1\n"));
    ASSERT_TRUE(QDir().mkpath(fixture + "/sys/dev/block"));
    ASSERT_TRUE(QFile::link(disk + "/sdb1", fixture + "/sys/dev/block/8:17"));
    stick = fixture + "/media/STICK";
    ASSERT_TRUE(QDir().mkpath(stick));
    // The stick starts unplugged. Turning off NoRemovableDrives, which open() set, lets drives be
    // listed at all.
    plug(false);
    env.session.NoRemovableDrives = false;
  }
  void TearDown() override {
    // Restoring the defaults keeps later tests on the real system roots.
    TUtils::DriveRoots = SystemRoots();
    ImportWindow::TearDown();
  }
  QString stick;
};

TEST_F(PluggedDrive, AppearsInTheListsOfTheExchangeWindowsWhileTheyAreOpen) {
  // Checks one resource list: it starts with the server and the folder. Plugging the stick in must
  // add it as a third row while the window stays open, without moving the chosen row; unplugging
  // must remove it again.
  const auto follows = [this](QTreeWidget* resources) {
    EXPECT_EQ(texts(resources), QStringList({"Сервер обмена", folder}));
    select(resources, 1);
    plug(true);
    // qWaitFor keeps processing events while it waits, so the window can notice the change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return resources->topLevelItemCount() == 3; }, 60000));
    EXPECT_EQ(texts(resources), QStringList({"Сервер обмена", folder, stick + "/"}));
    EXPECT_EQ(wizard::selectedRow(resources), 1) << "the chosen row stays";
    plug(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return resources->topLevelItemCount() == 2; }, 60000));
  };
  run(false, false, [&](TfrmImportMode* w) {
    follows(w->lvImportModeResources);
    QTest::keyClick(w, Qt::Key_Escape);
  });
  // Mode 1 makes the export window open on its resource page, so the same check applies.
  env.session.Mode = 1;
  TfrmExportMode frm;
  ModalSteps steps;
  steps.then("frmExportMode", [&](QWidget* w) {
    follows(static_cast<TfrmExportMode*>(w)->lvExportModeResources);
    QTest::keyClick(w, Qt::Key_Escape);
  });
  frm.exec();
  EXPECT_EQ(steps.seen(), QStringList({"frmExportMode"}));
}

}  // namespace
