// The remote-support command: the tool fetched (signed) on first use and
// started afresh, a running one ended first.
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "UpdateFixture.h"
#include "shell/RemoteSupport.h"

namespace {

const char* const kFetchQuestion = "Необходимо предварительно загрузить\rутилиту удаленной поддержки.\r\rПродолжить?";

class RemoteSupportCommand : public UpdateFixture {
 public:
  // The tool's place in the installation folder; download() is where it is fetched in the
  // temporary folder.
  QString tool() const { return dir + QStringLiteral("/nrdn_qs.exe"); }
  QString download() const { return temp + QStringLiteral("nrdn_qs.exe"); }
  // The tool's record of its start (it records its arguments into "$0.rec").
  bool started() const {
    QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(tool() + ".rec") && !deadline.hasExpired()) QThread::msleep(10);
    return QFileInfo::exists(tool() + ".rec");
  }
  QStringList fetched() const {
    QStringList out;
    for (const auto& r : server->requests())
      if (r.path.startsWith("/QYV/update/")) out << r.path.mid(12);
    return out;
  }
};

}  // namespace

TEST_F(RemoteSupportCommand, ToolIsFetchedOnceCheckedAndStarted) {
  // The tool is put on the server with a signature, so the accepted download below passes its
  // check.
  putSigned("update/nrdn_qs.exe", updtest::kRecorder);
  {
    SCOPED_TRACE("declined: nothing fetched or started");
    dialogs.answer(qyv::dbCancel);
    RemoteSupport(nullptr);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, kFetchQuestion);
    EXPECT_EQ(dialogs.messages[0].defaultButton, qyv::dbOk) << "Enter goes on";
    EXPECT_TRUE(fetched().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tool()));
  }
  {
    SCOPED_TRACE("accepted: an earlier download is replaced, the tool copied and started");
    // A stale file at the download path must be replaced by the fetched tool.
    qyvtest::writeFile(download(), "stale");
    dialogs.messages.clear();
    dialogs.answer(qyv::dbOk);
    RemoteSupport(nullptr);
    EXPECT_EQ(dialogs.messages.size(), 1) << "only the question";
    EXPECT_EQ(qyvtest::readFile(tool()), updtest::kRecorder);
    EXPECT_TRUE(QFileInfo(tool()).isExecutable());
    EXPECT_EQ(qyvtest::readFile(download()), updtest::kRecorder);
    EXPECT_TRUE(started());
  }
  {
    SCOPED_TRACE("present: started without a question or a download");
    // The old record is removed so started() can only see a new start.
    QFile::remove(tool() + ".rec");
    // Counting the requests before shows the call below fetches nothing more.
    const qsizetype requests = fetched().size();
    dialogs.messages.clear();
    RemoteSupport(nullptr);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(fetched().size(), requests);
    EXPECT_TRUE(started());
  }
}

TEST_F(RemoteSupportCommand, RefusedDownloadsStartNothing) {
  struct {
    const char* name;
    std::function<void(RemoteSupportCommand&)> setup;
    // An empty error text means any non-empty message is accepted.
    const char* error;  // "" any text of the client
  } rows[] = {
      {"tampered tool",
       [](RemoteSupportCommand& t) {
         t.putSigned("update/nrdn_qs.exe", updtest::kRecorder);
         t.server->putFile("update/nrdn_qs.exe", updtest::kRecorder + "echo more\n");
       },
       "Ошибка проверки файла nrdn_qs.exe"},
      {"tool without a signature",
       [](RemoteSupportCommand& t) { t.server->putFile("update/nrdn_qs.exe", updtest::kRecorder); },
       "Ошибка проверки файла nrdn_qs.exe"},
      {"signed by another key",
       [](RemoteSupportCommand& t) {
         t.putSigned("update/nrdn_qs.exe", updtest::kRecorder, patchtest::untrustedSigningKey());
       },
       "Ошибка проверки файла nrdn_qs.exe"},
      {"no tool on the server", [](RemoteSupportCommand&) {}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Tearing down and setting up per row gives each row a fresh server and folders, with nothing
    // left by the previous one.
    TearDown();
    SetUp();
    row.setup(*this);
    dialogs.messages.clear();
    dialogs.answer(qyv::dbOk);
    RemoteSupport(nullptr);
    // The first message is the fetch question, and the second is the error.
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages[1].caption, "Ошибка");
    if (*row.error)
      EXPECT_EQ(dialogs.messages[1].text, row.error);
    else
      EXPECT_FALSE(dialogs.messages[1].text.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tool()));
    EXPECT_FALSE(QFileInfo::exists(download())) << "a refused download is deleted";
    EXPECT_FALSE(QFileInfo::exists(download() + ".sig"));
  }
}

TEST_F(RemoteSupportCommand, RunningToolEndsFirstAndAFailedStartIsShown) {
  // A real program at the tool's path, so that it runs as that file.
  ASSERT_TRUE(QFile::copy(patchtest::systemProgram("sleep"), tool()));
  QProcess running;
  running.start(tool(), {"300"});
  ASSERT_TRUE(running.waitForStarted());
  RemoteSupport(nullptr);
  // The running tool is ended and the new start shows no message.
  EXPECT_TRUE(running.waitForFinished(30000)) << "the running tool is ended";
  EXPECT_TRUE(dialogs.messages.isEmpty());

  // Without the execute bit the start fails, which shows the error box.
  QFile::setPermissions(tool(), QFile::ReadOwner | QFile::WriteOwner);
  RemoteSupport(nullptr);
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_EQ(dialogs.messages[0].text, "Ошибка запуска утилиты удаленной поддержки ");
  EXPECT_EQ(dialogs.messages[0].caption, "Ошибка");
}
