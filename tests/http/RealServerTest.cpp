// The server client against a real web server: nginx on ports of the test,
// the stored files in its folder and the size and digest scripts as fixed
// pages, with a shaped rate, a stall, redirects that carry nginx's own
// page, a short file and a dropped connection.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "NginxServer.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "core/RegManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "exchange/HTTPManager.h"
#include "platform/DialogService.h"

namespace {

using qyvtest::NginxServer;
using Announced = NginxServer::Announced;
const auto scriptRules = NginxServer::scriptRules;

std::string s(const QString& t) { return t.toStdString(); }

// Bytes that differ from block to block.
QByteArray content(qint64 size) {
  QByteArray b(size, Qt::Uninitialized);
  char* p = b.data();
  for (qint64 i = 0; i < size; ++i) p[i] = char((i * 7 + i / 251) & 0xff);
  return b;
}

QByteArray md5Hex(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper(); }

QByteArray fileMd5Hex(const QString& path) {
  QFile f(path);
  QCryptographicHash h(QCryptographicHash::Md5);
  if (!f.open(QIODevice::ReadOnly) || !h.addData(&f)) return QByteArray();
  return h.result().toHex().toUpper();
}

// The whole answer of a plain GET, as the server sends it.
QByteArray rawGet(int port, const QByteArray& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  QByteArray reply;
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const QByteArray request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, request.constData(), request.size(), MSG_NOSIGNAL);
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, n);
  }
  if (fd >= 0) ::close(fd);
  return reply;
}

class RealServer : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      qunsetenv(v);
    gSession = &session;
    dir = qyvtest::freshDir(QStringLiteral("real"));
    // A receive limit of 3 s: the old overall deadline would have been 30 s.
    ASSERT_TRUE(WriteRegCU(RegKeyRoot, QStringLiteral("Timeouts"), QStringLiteral(";0.05")));
    TUtils::Progress(-1, QString(), QString(), false, false);
  }
  void TearDown() override { gSession = nullptr; }

  void use(const NginxServer& nginx, int site) { session.ServerHost = nginx.origin(site) + QStringLiteral("/QYV"); }
  // A message the user is shown: its first line in Russian, the library's
  // words only after "Подробности:".
  static void expectMessage(const QString& actual, const QString& expected) {
    EXPECT_TRUE(qyvtest::russianFirstLine(actual)) << s(actual);
    EXPECT_EQ(s(actual), s(expected));
  }

  TSession session;
  qyv::ScriptedDialogService dialogs;
  THTTPManager http;
  QString dir;
};

// The old client cut every transfer at ten receive limits. Two downloads
// with a receive limit of 3 s: 100 MB at the loopback's own rate, and one
// held by nginx at 100 KB/s that lasts longer than those 30 s. Both come
// whole and their digests check.
TEST_F(RealServer, DownloadsLastAsLongAsTheirBytesKeepComing) {
  struct Row {
    const char* name;
    const char* path;
    qint64 size;
    qint64 atLeastMs;  // the rate's own bound on the time
  };
  const Row rows[] = {
      {"100 MB, no rate set", "d/big.zip", qint64(100) << 20, 0},
      {"3.5 MB at 100 KB/s", "slow/f.zip", qint64(3584) << 10, 31000},
  };
  QList<Announced> announced;
  QList<QByteArray> files;
  for (const Row& r : rows) {
    files << content(r.size);
    announced << Announced{QString::fromLatin1(r.path), r.size, md5Hex(files.last())};
  }
  NginxServer nginx({{false, scriptRules(announced) + "location /QYV/slow/ { limit_rate 100k; }"}});
  ASSERT_TRUE(nginx.started()) << s(nginx.why());
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(qyvtest::writeFile(nginx.root() + "/QYV/" + rows[i].path, files[i]));
  files.clear();
  use(nginx, 0);
  for (int i = 0; i < 2; ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    const QString target = dir + "/" + QString::number(i) + ".zip";
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(http.GetFile(QString::fromLatin1(r.path), target, 0, 0)) << s(http.GetLastError());
    const qint64 ms = clock.elapsed();
    RecordProperty(r.name, static_cast<int>(ms));
    EXPECT_GE(ms, r.atLeastMs) << "the rate was held: the download outlasted ten receive limits";
    EXPECT_EQ(fileMd5Hex(target), announced[i].md5);
    QFile::remove(target);
  }
}

// A stall longer than the receive limit ends at the limit, with the
// setting to raise named; a stall shorter than it is waited out.
TEST_F(RealServer, AStallEndsAtTheReceiveLimitAndNamesTheSetting) {
  const QByteArray bytes = QByteArray(50000, 'a') + QByteArray(50000, 'b');
  const QString halves =
      QStringLiteral("echo_duplicate 50000 \"a\"; echo_flush; echo_sleep %1; echo_duplicate 50000 \"b\";");
  NginxServer nginx({{false, scriptRules({{"d/long.zip", bytes.size(), md5Hex(bytes)},
                                          {"d/short.zip", bytes.size(), md5Hex(bytes)}}) +
                                 "location = /QYV/d/long.zip { " + halves.arg(4) + " }\n" +
                                 "location = /QYV/d/short.zip { " + halves.arg(1) + " }\n"}});
  ASSERT_TRUE(nginx.started()) << s(nginx.why());
  use(nginx, 0);
  ASSERT_TRUE(http.GetFile("d/short.zip", dir + "/short.zip", 0, 0)) << s(http.GetLastError());
  EXPECT_EQ(qyvtest::readFile(dir + "/short.zip"), bytes);

  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(http.GetFile("d/long.zip", dir + "/long.zip", 0, 0));
  const qint64 ms = clock.elapsed();
  RecordProperty("stall_ms", static_cast<int>(ms));
  expectMessage(http.GetLastError(),
                "Ошибка загрузки файла long.zip\r\rСервер не передает данные дольше 3 с (таймаут приема): получено "
                "50000 из 100000 байт.\rЧтобы ждать дольше, увеличьте «Таймаут приема» в поле «Таймаут "
                "соединения/приема/передачи» окна «Разное».");
  // Not before the limit; and soon after it (loosely: the machine is shared).
  EXPECT_GE(ms, 3000);
  EXPECT_LT(ms, 30000);
  EXPECT_FALSE(QFileInfo::exists(dir + "/long.zip"));
}

// nginx's "return 302" answers with a page of its own. Followed to the same
// host on another port for a script and a stored file; refused when it
// loops, leads to another host or from https to http.
TEST_F(RealServer, RedirectsWithTheirPageAreFollowedToTheSameHostOnly) {
  const QByteArray bytes = content(5000);
  const QString list = "location = /QYV/filelist.php { return 200 " +
                       NginxServer::scriptPage("nrdn_dir", "f.zip=05.02.2024 10:20:30=5000") + "; }\n";
  NginxServer nginx({
      {false, scriptRules({{"d/f.zip", bytes.size(), md5Hex(bytes)}}) +
                  "location = /QYV/filelist.php {\n"
                  "  if ($arg_dirname = \"loop\") { return 302 http://127.0.0.1:@PORT0@$request_uri; }\n"
                  "  if ($arg_dirname = \"elsewhere\") { return 302 http://localhost:@PORT1@$request_uri; }\n"
                  "  return 302 http://127.0.0.1:@PORT1@$request_uri;\n}\n"
                  "location /QYV/d/ { return 302 http://127.0.0.1:@PORT1@$request_uri; }\n"},
      {false, list},
      {true, "location = /QYV/filelist.php { return 302 http://127.0.0.1:@PORT1@$request_uri; }\n"},
  });
  ASSERT_TRUE(nginx.started()) << s(nginx.why());
  ASSERT_TRUE(qyvtest::writeFile(nginx.root() + "/QYV/d/f.zip", bytes));
  const QByteArray redirect = rawGet(nginx.port(0), "/QYV/d/f.zip");
  ASSERT_TRUE(redirect.startsWith("HTTP/1.1 302")) << redirect.constData();
  ASSERT_TRUE(redirect.contains("<html>")) << "the redirect carries a page";

  use(nginx, 0);
  EXPECT_EQ(http.GetFileList("d", QString()), QStringList({"d/f.zip=05.02.2024 10:20:30=5000"})) << s(http.GetLastError());
  ASSERT_TRUE(http.GetFile("d/f.zip", dir + "/f.zip", 0, 0)) << s(http.GetLastError());
  EXPECT_EQ(qyvtest::readFile(dir + "/f.zip"), bytes);
  const QString moved = QString::number(nginx.port(1));
  EXPECT_TRUE(nginx.requests().contains(moved + " GET /QYV/filelist.php?dirname=d HTTP/1.1"));
  EXPECT_TRUE(nginx.requests().contains(moved + " GET /QYV/d/f.zip HTTP/1.1"));

  const QString refused = QStringLiteral(
      "Ошибка запроса filelist.php к серверу обмена\r\rСервер перенаправил запрос на адрес %1, а переход допускается "
      "только на тот же сервер без отказа от защищенного соединения.");
  EXPECT_TRUE(http.GetFileList("loop", QString()).isEmpty());
  expectMessage(http.GetLastError(),
                "Ошибка запроса filelist.php к серверу обмена\r\rСервер перенаправил запрос больше 5 раз.");
  EXPECT_EQ(nginx.requests().filter("GET /QYV/filelist.php?dirname=loop ").size(), 6) << "the request and 5 redirects";

  EXPECT_TRUE(http.GetFileList("elsewhere", QString()).isEmpty());
  expectMessage(http.GetLastError(), refused.arg("http://localhost:" + moved + "/QYV/filelist.php?dirname=elsewhere"));
  EXPECT_TRUE(nginx.requests().filter(moved + " GET /QYV/filelist.php?dirname=elsewhere").isEmpty());

  use(nginx, 2);
  dialogs.answer(qyv::dbYes);  // its certificate
  EXPECT_TRUE(http.GetFileList("d", QString()).isEmpty());
  expectMessage(http.GetLastError(), refused.arg("http://127.0.0.1:" + moved + "/QYV/filelist.php?dirname=d"));
  EXPECT_EQ(nginx.requests().filter(moved + " GET /QYV/filelist.php?dirname=d ").size(), 1) << "only the first";
  for (const qyv::MessageRequest& m : dialogs.messages) EXPECT_TRUE(qyvtest::russianFirstLine(m.text)) << s(m.text);
}

// A file that comes shorter than the size announced, and a connection
// closed without an answer, each said with what came.
TEST_F(RealServer, AShortFileOrNoAnswerIsToldWithWhatCame) {
  const QByteArray shortBytes = content(463);
  NginxServer nginx({{false, scriptRules({{"d/short.zip", 563, md5Hex(content(563))},
                                          {"d/none.zip", 563, md5Hex(content(563))}}) +
                                 "location = /QYV/d/none.zip { return 444; }\n"}});
  ASSERT_TRUE(nginx.started()) << s(nginx.why());
  ASSERT_TRUE(qyvtest::writeFile(nginx.root() + "/QYV/d/short.zip", shortBytes));
  use(nginx, 0);
  EXPECT_FALSE(http.GetFile("d/short.zip", dir + "/short.zip", 0, 0));
  expectMessage(http.GetLastError(), "Ошибка загрузки файла short.zip\r\rСервер передал не весь файл: получено 463 из "
                                     "563 байт.");
  EXPECT_FALSE(http.GetFile("d/none.zip", dir + "/none.zip", 0, 0));
  expectMessage(http.GetLastError(), "Ошибка загрузки файла none.zip\r\rСервер 127.0.0.1:" +
                                         QString::number(nginx.port(0)) +
                                         " закрыл соединение, не передав ответа.\rПодробности: Empty reply from server");
  EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
