// The program update against the fake update server: the question, the
// chain or the installer, the signatures, and the start of the patcher.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>

#include "UpdateFixture.h"
#include "core/Session.h"
#include "platform/Cp1251.h"
#include "platform/Signature.h"
#include "shell/AppControl.h"
#include "shell/MainWindow.h"
#include "shell/UpdInstPrg.h"

namespace {

// Adds the publication of the whole chain, the list of stored files the update fetched, and the
// process id the patcher receives as its first argument.
class UpdatePrg : public UpdateFixture {
 public:
  void putChain() {
    putArchive(322, 323);
    putArchive(323, 324);
    putVersionAndInstaller();
  }
  // The requests that fetched a stored file (not the scripts).
  QStringList fetched() const {
    QStringList out;
    for (const auto& r : server->requests())
      if (r.path.startsWith("/QYV/update/")) out << r.path.mid(12);
    return out;
  }
  QString pid() const { return QString::number(QCoreApplication::applicationPid()); }
};

const QStringList kArguments = {"-nologo", "with blank", "say \"hi\"", "", "-platform", "offscreen", "-base\"x y\""};

}  // namespace

TEST_F(UpdatePrg, OutcomesBeforeAnythingIsDownloaded) {
  {
    SCOPED_TRACE("no version file, the client without a text");
    // No version file is published, so the client gives no text and the update reports its generic
    // connection error.
    const Run r = update(true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Ошибка подключения к серверу обновления");
  }
  {
    SCOPED_TRACE("server in maintenance: the client's text");
    server->setMaintenance(true);
    const Run r = update(true);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_NE(r.error, "Ошибка подключения к серверу обновления");
    server->setMaintenance(false);
  }
  // The question is asked when the server's version is newer when compared as numbers (1.10.000
  // above 1.9.000), or for Mode 0 at the user's own request even at an equal version; otherwise
  // the run succeeds with the "latest version" text.
  struct {
    const char* name;
    QString current, server;
    int mode;
    bool fromUser;
    bool asked;
  } rows[] = {
      {"same version", "1.0.322", "1.0.322", 1, true, false},
      {"older on the server", "1.0.322", "1.0.300", 2, true, false},
      {"same version, administrator at start", "1.0.322", "1.0.322", 0, false, false},
      {"versions compared as numbers", "1.9.000", "1.10.000", 1, false, true},
      {"administrator asks for it again", "1.0.322", "1.0.322", 0, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    gSession->PrgVersion = row.current;
    gSession->Mode = row.mode;
    server->putFile("update/prgversion", row.server.toLatin1() + "\r\n");
    const Run r = update(row.fromUser, Answer::Cancel);
    // The server's version is stored whether or not it is newer.
    EXPECT_EQ(gSession->PrgVersionDistrib, row.server);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.asked, row.asked);
    EXPECT_EQ(r.error, row.asked ? "" : "Установлена последняя версия программы");
    EXPECT_FALSE(r.started);
  }
  EXPECT_TRUE(fetched().isEmpty()) << "declined or not offered: nothing is fetched";
}

TEST_F(UpdatePrg, ChainIsDownloadedCheckedAndHandedToThePatcher) {
  putChain();
  // An earlier run's download under an archive's name is not taken for it.
  qyvtest::writeFile(temp + updtest::archiveName(322, 323), "stale");
  qyvtest::writeFile(temp + updtest::archiveName(322, 323) + ".sig", "stale");
  SetProgramArguments(kArguments);
  const Run r = update(false);
  EXPECT_TRUE(r.asked);
  EXPECT_EQ(r.question, "Найдено обновление программы (версия 1.0.324).\n\nВыполнить обновление?");
  EXPECT_FALSE(r.boxShown) << "only an administrator's own request offers the installer";
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.error, "");
  ASSERT_TRUE(r.started);
  // The patcher's arguments are the process id, the list file and "qyv", followed by the program's
  // own arguments.
  EXPECT_EQ(patcherStart(), QStringList({pid(), temp + "patch_qyv.lst", "qyv"}) + kArguments);
  // The list is Windows-1251 text that names each archive in chain order, each name ended by CRLF.
  EXPECT_EQ(qyv::fromCp1251(qyvtest::readFile(temp + "patch_qyv.lst")),
            updtest::archiveName(322, 323) + "\r\n" + updtest::archiveName(323, 324) + "\r\n");
  for (const QString& name : {updtest::archiveName(322, 323), updtest::archiveName(323, 324)}) {
    EXPECT_EQ(qyvtest::readFile(temp + name), server->file("update/" + name)) << name.toStdString();
    EXPECT_TRUE(qyv::VerifyFileSignature(temp + name, qyv::signatureFileOf(temp + name)));
  }
  EXPECT_FALSE(fetched().contains("setup_qyv.exe"));
  // The update itself leaves the program folder at 1.0.322; only the patcher would change it, and
  // here the recorder stands in its place.
  EXPECT_EQ(patchtest::readTree(dir).value("PRGVERSION").bytes, "1.0.322\r\n") << "the patcher changes the folder";
}

// In every row the installer is started in the end; outcome is the error text left behind, so a
// failed archive check is reported while the installer is still taken.
TEST_F(UpdatePrg, InstallerIsTakenWhenNoChainFits) {
  struct {
    const char* name;
    std::function<void(UpdatePrg&)> setup;
    bool fromUser;
    Answer answer;
    bool boxShown;
    const char* question;
    const char* outcome;
  } rows[] = {
      {"missing link", [](UpdatePrg& t) { t.putArchive(322, 323), t.putVersionAndInstaller(); }, false, Answer::Ok,
       false, "Выполнить обновление?", ""},
      {"administrator ticks the installer",
       [](UpdatePrg& t) {
         // Mode 0 with the user's own request shows the full-installer box, and OkFull ticks it.
         gSession->Mode = 0;
         t.putChain();
       },
       true, Answer::OkFull, true, "Выполнить обновление?", ""},
      {"administrator repeats the update",
       [](UpdatePrg& t) {
         gSession->Mode = 0;
         t.putChain();
         // With the server at the installed version, the question becomes "Повторить обновление?".
         t.server->putFile("update/prgversion", "1.0.322\r\n");
       },
       true, Answer::Ok, false, "Повторить обновление?", ""},
      {"an archive that does not fit the installed files",
       [](UpdatePrg& t) {
         t.putChain();
         // The edited version file makes the archive 322 -> 323 not fit the folder; its check
         // fails and the installer is taken.
         qyvtest::writeFile(t.dir + "/PRGVERSION", "1.0.322 by hand\r\n");
       },
       false, Answer::Ok, false, "Выполнить обновление?", "Ошибка проверки файла patch_qyv_10322_10323.zip"},
      {"a tampered archive",
       [](UpdatePrg& t) {
         t.putChain();
         const QString path = "update/" + updtest::archiveName(323, 324);
         QByteArray bytes = t.server->file(path);
         // Flipping one bit in the middle of the archive makes its signature check fail.
         bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
         t.server->putFile(path, bytes);
       },
       false, Answer::Ok, false, "Выполнить обновление?", "Ошибка проверки файла patch_qyv_10323_10324.zip"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    // Each row needs a fresh fixture, because each publishes something different and leaves
    // downloads behind.
    SetUp();
    row.setup(*this);
    const Run r = update(row.fromUser, row.answer);
    EXPECT_EQ(r.boxShown, row.boxShown);
    EXPECT_TRUE(r.question.endsWith(row.question)) << r.question.toStdString();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.error, row.outcome);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(patcherStart(), QStringList({pid(), temp + "setup_qyv.exe", "qyv"}) + ProgramArguments());
    EXPECT_EQ(qyvtest::readFile(temp + "setup_qyv.exe"), server->file("update/setup_qyv.exe"));
    EXPECT_TRUE(qyv::VerifyFileSignature(temp + "setup_qyv.exe", qyv::signatureFileOf(temp + "setup_qyv.exe")));
  }
  // This check comes after the loop, so it concerns the last row's tampered archive.
  EXPECT_FALSE(QFileInfo::exists(temp + updtest::archiveName(323, 324))) << "the tampered archive is deleted";
  EXPECT_FALSE(QFileInfo::exists(temp + updtest::archiveName(323, 324) + ".sig"));
}

TEST_F(UpdatePrg, RefusedInstallerAndFailedDownloadsStartNothing) {
  auto tamper = [](UpdatePrg& t, const QString& path) {
    // Appending bytes keeps the old signature, so the check fails.
    t.server->putFile(path, t.server->file(path) + "appended");
  };
  struct {
    const char* name;
    std::function<void(UpdatePrg&)> setup;
    const char* error;  // "" any text of the client
  } rows[] = {
      {"tampered installer",
       [&](UpdatePrg& t) {
         t.putVersionAndInstaller();
         tamper(t, "update/setup_qyv.exe");
       },
       "Ошибка проверки файла setup_qyv.exe"},
      {"installer signed by another key",
       [](UpdatePrg& t) {
         t.server->putFile("update/prgversion", "1.0.324\r\n");
         // A signature by a key the run does not trust.
         t.putSigned("update/setup_qyv.exe", "#!/bin/sh\n", patchtest::untrustedSigningKey());
       },
       "Ошибка проверки файла setup_qyv.exe"},
      {"installer without a signature",
       [](UpdatePrg& t) {
         t.server->putFile("update/prgversion", "1.0.324\r\n");
         // The installer has no ".sig" on the server.
         t.server->putFile("update/setup_qyv.exe", "#!/bin/sh\n");
       },
       "Ошибка проверки файла setup_qyv.exe"},
      {"tampered archive, then a tampered installer",
       [&](UpdatePrg& t) {
         t.putChain();
         tamper(t, "update/" + updtest::archiveName(322, 323));
         // Both are tampered, so the archive fails first, the installer taken in its place fails
         // too, and the error names the installer.
         tamper(t, "update/setup_qyv.exe");
       },
       "Ошибка проверки файла setup_qyv.exe"},
      {"no installer on the server", [](UpdatePrg& t) { t.server->putFile("update/prgversion", "1.0.324\r\n"); }, ""},
      {"an archive arrives damaged",
       [](UpdatePrg& t) {
         t.putChain();
         // The download itself fails, so the error is the client's text and not a check failure.
         t.server->setFault("update/" + updtest::archiveName(323, 324), qyvtest::FakeExchangeServer::Fault::CorruptBytes);
       },
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    row.setup(*this);
    const Run r = update(false);
    EXPECT_TRUE(r.asked);
    EXPECT_FALSE(r.ok);
    // An empty expected error accepts any nonempty text that is not a check failure.
    if (*row.error)
      EXPECT_EQ(r.error, row.error);
    else
      EXPECT_TRUE(!r.error.isEmpty() && !r.error.contains("Ошибка проверки")) << r.error.toStdString();
    EXPECT_FALSE(r.started);
    EXPECT_TRUE(patcherStart(false).isEmpty());
    // Even a refused installer leaves neither it nor its signature in the temporary folder.
    EXPECT_FALSE(QFileInfo::exists(temp + "setup_qyv.exe")) << "a refused installer is deleted";
    EXPECT_FALSE(QFileInfo::exists(temp + "setup_qyv.exe.sig"));
  }
}

// The listing of "update" names each file's size: an installer announced
// larger than that is refused before a byte of it is fetched.
TEST_F(UpdatePrg, AnInstallerLargerThanItsListedSizeIsNotFetched) {
  putVersionAndInstaller();
  const qint64 size = server->file("update/setup_qyv.exe").size();
  // The listing gives 1000 bytes for the installer, while the server announces its real size of
  // 400010 bytes, so the fetch is refused before the body is read.
  server->setScriptReply("filelist.php", "<title>nrdn_dir</title><body>setup_qyv.exe=01.02.2026 10:00:00=1000<br>"
                                         "setup_qyv.exe.sig=01.02.2026 10:00:00=64</body>");
  // No archives are published, so the installer is what the administrator's run would fetch.
  gSession->Mode = 0;
  const Run r = update(true, Answer::OkFull);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.toStdString(), QStringLiteral("Ошибка загрузки файла setup_qyv.exe (размер)\r\rСервер объявил размер "
                                                  "файла %1 байт, а в списке файлов указано 1000 байт.")
                                       .arg(size)
                                       .toStdString());
  EXPECT_FALSE(fetched().contains("setup_qyv.exe"));
  EXPECT_FALSE(r.started);
}

TEST_F(UpdatePrg, PatcherThatCannotStart) {
  putChain();
  // Without Qyvpatch the chain is downloaded, but the launch fails and the error names the
  // patcher.
  QFile::remove(dir + "/Qyvpatch");
  const Run r = update(false);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Ошибка запуска приложения Qyvpatch");
  EXPECT_FALSE(r.started);
}

// The patcher closes the program without a question, so the windows close
// first with theirs; a window that stays open holds the update.
TEST_F(UpdatePrg, AWindowThatStaysOpenCancelsTheUpdate) {
  class Unsaved : public QWidget {
   public:
    bool keep = true;
    // While keep is set, closing is refused, as a window with unsaved edits would do.
    void closeEvent(QCloseEvent* e) override { keep ? e->ignore() : e->accept(); }
  };
  putChain();
  TfrmMain main;
  Unsaved edits;
  edits.show();
  Run r = update(false);
  // A refused close leaves ok set and the error empty, but the patcher is not started.
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.error, "");
  EXPECT_FALSE(r.started);
  EXPECT_TRUE(patcherStart(false).isEmpty());
  edits.keep = false;
  // Once the window accepts its close, the same update closes it and starts the patcher.
  r = update(false);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(edits.isVisible());
}
