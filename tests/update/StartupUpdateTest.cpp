// The program update at start and the change-list question after it.
#include <QAction>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include "UpdateFixture.h"
#include "core/base/ProcessUtils.h"
#include "core/Session.h"
#include "shell/AppControl.h"
#include "shell/MainWindow.h"

namespace {

class StartupUpdate : public UpdateFixture {
 public:
  void SetUp() override {
    UpdateFixture::SetUp();
    setCU(QStringLiteral("ServerHost"), server->baseUrl());
    setCU(QStringLiteral("LastPrgVersion"), QStringLiteral("1.0.322"));
  }
  // One start with a login that succeeds; the questions of the dialog
  // service are answered in order.
  void start(TfrmMain& frm) {
    frm.ShowAuthStep = [this] {
      ++logins;
      gSession->User = QStringLiteral("ivanov");
      gSession->UserId = 2;
      gSession->Mode = 1;
      return true;
    };
    data.orgs = {{7, QStringLiteral("0101000000000000"), QStringLiteral("Школа"), QString()}};
    setCU(QStringLiteral("DefaultOrganization"), QStringLiteral("7"));
    frm.HandleStartup();
    QCoreApplication::processEvents();  // the posted messages
  }
  QStringList versionReads() const {
    QStringList out;
    for (const auto& r : server->requests(QStringLiteral("/QYV/fileread.php"))) out << r.query.value("filename");
    return out;
  }
  int logins = 0;
};

const char* const kWhatsNew =
    "Внимание! Программа была обновлена до версии %1. \rВыполнить просмотр изменений программы?\r\r"
    "Позднее Вы можете просмотреть эту информацию\rв пункте меню \"Сервис\\Что нового\".";

}  // namespace

// At the start nothing is asked before the main window is in use: a server
// whose certificate is not trusted fails the check silently; the user's own
// check later asks about it once.
TEST_F(StartupUpdate, AnUntrustedCertificateIsNotAskedAboutAtStart) {
  server = std::make_unique<qyvtest::FakeExchangeServer>(qyvtest::FakeExchangeServer::Scheme::Https);
  setCU(QStringLiteral("ServerHost"), server->baseUrl());
  putVersionAndInstaller();
  TfrmMain frm;
  ModalSteps steps;
  start(frm);
  EXPECT_TRUE(steps.seen().isEmpty()) << "no confirmation window";
  EXPECT_TRUE(dialogs.messages.isEmpty()) << "no question at start";
  EXPECT_EQ(logins, 1);
  EXPECT_TRUE(frm.CanClose);
  EXPECT_TRUE(versionReads().isEmpty());
  ASSERT_TRUE(gHTTPManager);
  EXPECT_FALSE(gHTTPManager->Quiet());

  // The user's own check of the running program asks, once.
  dialogs.answer(qyv::dbYes);
  gSession->Mode = 0;
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(update(true, Answer::Cancel).asked);
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_EQ(dialogs.messages[0].caption, "Предупреждение системы безопасности");
  frm.CloseActions();
}

TEST_F(StartupUpdate, NewerVersionIsOfferedAtStart) {
  putArchive(322, 323);
  putArchive(323, 324);
  putVersionAndInstaller();
  {
    SCOPED_TRACE("declined: the start goes on");
    TfrmMain frm;
    ModalSteps steps;
    steps.then(QStringLiteral("frmConfirmUpdate"), [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    start(frm);
    EXPECT_EQ(steps.seen(), QStringList{"frmConfirmUpdate"});
    EXPECT_EQ(gSession->PrgVersionDistrib, "1.0.324");
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(frm.CanClose);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << "nothing is reported at start";
    frm.CloseActions();
  }
  {
    SCOPED_TRACE("with -disableautoupdate the server is not asked");
    makeSession();
    gSession->PrgVersion = QStringLiteral("1.0.322");
    SetProgramArguments({QStringLiteral("-nologo"), QStringLiteral("-disableautoupdate")});
    const int reads = versionReads().size();
    TfrmMain frm;
    start(frm);
    EXPECT_EQ(versionReads().size(), reads);
    EXPECT_TRUE(frm.CanClose);
    frm.CloseActions();
  }
  {
    SCOPED_TRACE("accepted: the patcher takes over and the start goes no further");
    makeSession();
    gSession->PrgVersion = QStringLiteral("1.0.322");
    SetProgramArguments({QStringLiteral("-nologo")});
    TfrmMain frm;
    ModalSteps steps;
    steps.then(QStringLiteral("frmConfirmUpdate"),
               [](QWidget* w) { QTest::keyClick(w->focusWidget(), Qt::Key_Return); });
    logins = 0;
    start(frm);
    EXPECT_EQ(steps.seen(), QStringList{"frmConfirmUpdate"});
    EXPECT_EQ(patcherStart().value(2), "qyv");
    EXPECT_EQ(logins, 0);
    EXPECT_FALSE(frm.Deinitialized);
    EXPECT_TRUE(frm.CanClose) << "should the patcher never come, the window can still be closed";
    EXPECT_EQ(cu(QStringLiteral("LastPrgVersion")), "1.0.322");
    frm.CloseActions();
  }
}

// At start only a download refused by its check is reported; the start goes on.
TEST_F(StartupUpdate, RefusedDownloadIsNamedAtStartOtherFailuresAreSilent) {
  struct {
    const char* name;
    bool tampered;  // else no installer on the server
    QStringList messages;
  } rows[] = {
      {"tampered installer", true, {"Ошибка проверки файла setup_qyv.exe"}},
      {"installer missing", false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    if (row.tampered) {
      putVersionAndInstaller();
      server->putFile("update/setup_qyv.exe", server->file("update/setup_qyv.exe") + "appended");
    } else {
      server->putFile("update/prgversion", "1.0.324\r\n");
    }
    dialogs.messages.clear();
    logins = 0;
    TfrmMain frm;
    ModalSteps steps;
    steps.then(QStringLiteral("frmConfirmUpdate"),
               [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("btnOK"))->click(); });
    start(frm);
    QStringList texts;
    for (const auto& m : dialogs.messages) {
      texts << m.text;
      EXPECT_EQ(m.caption, "Ошибка обновления");
    }
    EXPECT_EQ(texts, row.messages);
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(frm.CanClose);
    EXPECT_TRUE(patcherStart(false).isEmpty());
    frm.CloseActions();
  }
}

TEST_F(StartupUpdate, ChangeListQuestionOnceAfterAnUpdate) {
  SetProgramArguments({QStringLiteral("-nologo"), QStringLiteral("-disableautoupdate")});
  struct {
    const char* name;
    QString last, current;
    bool asked;
    QString stored;
  } rows[] = {
      {"first start", "", "1.0.322", true, "1.0.322"},
      {"after an update", "1.0.322", "1.0.324", true, "1.0.324"},
      {"same version", "1.0.324", "1.0.324", false, "1.0.324"},
      {"versions compared as numbers", "1.9.000", "1.10.000", true, "1.10.000"},
      {"started at a newer version before", "1.0.400", "1.0.324", false, "1.0.400"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    makeSession();
    gSession->PrgVersion = row.current;
    setCU(QStringLiteral("LastPrgVersion"), row.last);
    dialogs.messages.clear();
    if (row.asked) dialogs.answer(qyv::dbCancel);
    TfrmMain frm;
    start(frm);
    ASSERT_TRUE(frm.CanClose);
    if (row.asked) {
      ASSERT_EQ(dialogs.messages.size(), 1);
      EXPECT_EQ(dialogs.messages[0].text, QString::fromUtf8(kWhatsNew).arg(row.current));
      EXPECT_EQ(dialogs.messages[0].caption, "Вопрос");
      EXPECT_EQ(dialogs.messages[0].defaultButton, qyv::dbOk);
    } else {
      EXPECT_TRUE(dialogs.messages.isEmpty());
    }
    EXPECT_EQ(cu(QStringLiteral("LastPrgVersion")), row.stored);
    frm.CloseActions();
  }
  // OK runs the "Что нового" command (no help file here).
  makeSession();
  gSession->PrgVersion = QStringLiteral("1.0.500");
  dialogs.messages.clear();
  dialogs.answer(qyv::dbOk);
  TfrmMain frm;
  start(frm);
  ASSERT_EQ(dialogs.messages.size(), 2);
  EXPECT_EQ(dialogs.messages[1].text, "Файл помощи не найден!");
  frm.CloseActions();
}

// The whole road: the update accepted at start, the built restart-and-patch
// program applying the chain to the program folder and starting the program
// again, and the program's next start at the new version.
TEST_F(StartupUpdate, UpdateThroughThePatcherComesBackAtTheNewVersion) {
  putArchive(322, 323);
  putArchive(323, 324);
  putVersionAndInstaller();
  ASSERT_TRUE(QFile::remove(dir + "/Qyvpatch"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(QYV_PATCHER), dir + "/Qyvpatch"));
  const QStringList args = {"-nologo", "with blank"};
  SetProgramArguments(args);
  {
    TfrmMain frm;
    ModalSteps steps;
    steps.then(QStringLiteral("frmConfirmUpdate"),
               [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("btnOK"))->click(); });
    start(frm);
    EXPECT_EQ(steps.seen(), QStringList{"frmConfirmUpdate"});
    EXPECT_EQ(logins, 0);
    // What the patcher's close command does in the program.
    frm.CloseActions();
  }
  // The program file of the folder records how it was started again.
  const QString record = dir + "/qyv.rec";
  QDeadlineTimer deadline(120000);
  while (!QFileInfo::exists(record) && !deadline.hasExpired()) QThread::msleep(20);
  if (!QFileInfo::exists(record)) {
    TerminateProcessesByPath(dir + "/Qyvpatch", 0);  // a message of its own would hold it
    FAIL() << "the program was not started again";
  }
  EXPECT_EQ(updtest::splitRecord(qyvtest::readFile(record)), args);
  const patchtest::Tree now = patchtest::readTree(dir);
  const patchtest::Tree expected = updtest::versionTree(324);
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    EXPECT_EQ(now.value(it.key()).bytes, it->bytes) << it.key().toStdString();
    EXPECT_EQ(now.value(it.key()).mode, it->mode) << it.key().toStdString();
  }

  // The next start reads the new version: the change list is offered once,
  // nothing newer is on the server, and "О программе" shows it.
  dialogs.messages.clear();
  dialogs.answer(qyv::dbCancel);
  TfrmMain frm;
  start(frm);
  ASSERT_TRUE(frm.CanClose);
  EXPECT_EQ(gSession->PrgVersion, "1.0.324");
  EXPECT_EQ(logins, 1);
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_EQ(dialogs.messages[0].text, QString::fromUtf8(kWhatsNew).arg("1.0.324"));
  EXPECT_EQ(cu(QStringLiteral("LastPrgVersion")), "1.0.324");
  QString shown;
  ModalSteps about;
  about.then(QStringLiteral("frmSplash"), [&](QWidget* w) {
    shown = w->findChild<QLabel*>(QStringLiteral("lblVersion"))->text();
    w->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
  });
  frm.findChild<QAction*>(QStringLiteral("miAbout"))->trigger();
  EXPECT_EQ(shown, "версия программы 1.0.324");
  frm.CloseActions();
}
