// libFuzzer target: any bytes as the exchange server's answers (the pages of
// the file list, file lines, auth, size/date and MD5 scripts, then a file's
// bytes) go through the client's operations over a real loopback server:
// lists, lines, a verdict or a refusal, a file written whole or not at all,
// and no file outside the target folder, never a crash.
//
// The input is read with FuzzedDataProvider: each page ends at a backslash
// followed by any other character ("\\" stands for one backslash); what
// remains is the file.
#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>

#include <cstdlib>

#include "FakeExchangeServer.h"
#include "FuzzEnv.h"
#include "core/Session.h"
#include "exchange/HTTPManager.h"
#include "platform/DialogService.h"

namespace {

struct Client {
  qyvtest::FakeExchangeServer server;
  TSession session;
  THTTPManager manager;
  qyv::ScriptedDialogService dialogs;
};
Client* gClient = nullptr;

const QString kFolder = QStringLiteral("0101000100000000/202403");

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzenv::Start();
  gClient = new Client;
  gClient->session.ServerHost = gClient->server.baseUrl();
  gClient->session.User = QStringLiteral("user");
  gClient->session.Password = QStringLiteral("secret");
  gSession = &gClient->session;
  gHTTPManager = &gClient->manager;
  // no prompt may wait for a person
  gClient->manager.SetCredentialsPrompt([](const THTTPCredentialsRequest&) { return std::nullopt; });
  gClient->manager.SetCertificatePrompt([](const THTTPCertificate&) { return false; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  qyvtest::FakeExchangeServer& server = gClient->server;
  for (const char* script : {"filelist.php", "fileread.php", "auth.php", "fileszdt.php", "filemd.php"}) {
    const std::string page = in.ConsumeRandomLengthString(1 << 16);
    server.setScriptReply(QString::fromLatin1(script), QByteArray(page.data(), static_cast<qsizetype>(page.size())));
  }
  const std::string file = in.ConsumeRemainingBytesAsString();
  server.putFile(kFolder + QStringLiteral("/a.xml"), QByteArray(file.data(), static_cast<qsizetype>(file.size())));

  THTTPManager& m = gClient->manager;
  const QStringList list = m.GetFileList(kFolder, QString());
  (void)m.GetFileList(QStringLiteral("0101000100000000"), QStringLiteral("a"));
  (void)m.FileRead(kFolder + QStringLiteral("/a.txt"));
  (void)m.Auth();
  const QString target = fuzzenv::Dir() + QStringLiteral("/got");
  QDir(target).removeRecursively();
  QDir().mkpath(target + QStringLiteral("/list"));
  (void)m.GetFile(kFolder + QStringLiteral("/a.xml"), target + QStringLiteral("/a.xml"), 0, 0);
  (void)m.GetFiles(list.mid(0, 3), target + QStringLiteral("/list"), nullptr);
  // what the list named lands in the target folder itself, nowhere deeper or beside it
  const QDir below(target + QStringLiteral("/list"));
  if (!below.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) std::abort();
  if (QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() > 2) std::abort();
  server.clearRecords();
  gClient->dialogs.messages.clear();
  gClient->dialogs.progressCalls.clear();
  return 0;
}
