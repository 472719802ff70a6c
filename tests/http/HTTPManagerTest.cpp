#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <csignal>
#include <cstring>
#include <functional>

#include "FakeExchangeServer.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "core/Progress.h"
#include "core/RegManager.h"
#include "core/Session.h"
#include "core/Utils.h"
#include "core/base/ZipUtils.h"
#include "exchange/HTTPAuthDialog.h"
#include "exchange/HTTPManager.h"
#include "platform/Cp1251.h"
#include "platform/DialogService.h"

namespace {

using qyvtest::FakeExchangeServer;
using Fault = FakeExchangeServer::Fault;

std::string s(const QString& t) { return t.toStdString(); }

// A message as expected: whole, or up to a closing "*" (the library's own
// detail follows there and varies).
void expectMessage(const QString& actual, const QString& expected) {
  if (!actual.isEmpty()) {
    EXPECT_TRUE(qyvtest::russianFirstLine(actual)) << s(actual);
  }
  if (expected.endsWith(QLatin1Char('*'))) {
    EXPECT_TRUE(actual.startsWith(expected.chopped(1))) << s(actual) << "\n  expected: " << s(expected);
    EXPECT_GT(actual.size(), expected.size() - 1) << "a detail follows";
  } else {
    EXPECT_EQ(s(actual), s(expected));
  }
}

// Bytes that differ from block to block, so a changed or missing block shows.
QByteArray content(int size) {
  QByteArray b(size, '\0');
  for (int i = 0; i < size; ++i) b[i] = char((i * 7 + i / 251) & 0xff);
  return b;
}

// Runs step every few milliseconds on the event loop until it returns true.
void whenReady(const std::function<bool()>& step) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
    if (step()) timer->deleteLater();
  });
  timer->start(10);
}

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The requests take the proxy from the environment: none unless a case sets one.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      qunsetenv(v);
    gSession = &session;
    dir = qyvtest::freshDir(QStringLiteral("http"));
    // The time-outs are process-wide: each case starts at the defaults, and
    // with no progress window that an earlier case left shown.
    ASSERT_TRUE(WriteRegCU(RegKeyRoot, QStringLiteral("Timeouts"), QStringLiteral("1;1;1")));
    TUtils::Progress(-1, QString(), QString(), false, false);
    dialogs.progressCalls.clear();
  }
  void TearDown() override { gSession = nullptr; }

  void use(const FakeExchangeServer& server) { session.ServerHost = server.baseUrl(); }

  // Progress calls made through the dialog service, as "pos text".
  QStringList progressTrail() const {
    QStringList out;
    for (const qyv::ProgressRequest& p : dialogs.progressCalls) out << QString::number(p.pos) + QLatin1Char(' ') + p.text;
    return out;
  }
  // The bar positions of the calls with this text, in order.
  QList<int> positions(const QString& text) const {
    QList<int> out;
    for (const qyv::ProgressRequest& p : dialogs.progressCalls)
      if (p.text == text) out << p.pos;
    return out;
  }

  TSession session;
  qyv::ScriptedDialogService dialogs;
  THTTPManager http;
  QString dir;
};

bool ascending(const QList<int>& v) { return std::is_sorted(v.begin(), v.end()); }

// ---- pure parts of the protocol ----

TEST(ServerAddress, OneSchemeHostAndPortForEveryRequest) {
  struct Row {
    const char* url;
    bool valid, https;
    const char* host;
    int port;
    const char* path;
  };
  const Row rows[] = {
      {"https://srv.example/QYV", true, true, "srv.example", 443, "/QYV"},
      {"HTTPS://srv.example/QYV/", true, true, "srv.example", 443, "/QYV"},
      {"http://user:pa%40ss@srv.example/QYV", true, false, "srv.example", 80, "/QYV"},
      {"srv.example/QYV", true, false, "srv.example", 80, "/QYV"},
      {"http://127.0.0.1:8080/QYV", true, false, "127.0.0.1", 8080, "/QYV"},
      {"https://srv.example:8443", true, true, "srv.example", 8443, ""},
      // "HTTPS://" in the query names no scheme
      {"http://srv.example/QYV?next=HTTPS://other", true, false, "srv.example", 80, "/QYV"},
      {"ftp://srv.example/QYV", false, false, "", 0, ""},
      {"", false, false, "", 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    const TServerAddress a = ParseServerAddress(QString::fromLatin1(r.url));
    EXPECT_EQ(a.Valid, r.valid);
    if (!r.valid) continue;
    EXPECT_EQ(a.Https, r.https);
    EXPECT_EQ(s(a.Host), r.host);
    EXPECT_EQ(a.Port, r.port);
    EXPECT_EQ(s(a.Path), r.path);
  }
  const TServerAddress withUser = ParseServerAddress(QStringLiteral("http://user:pa%40ss@srv.example/QYV"));
  EXPECT_EQ(withUser.User, QStringLiteral("user"));
  EXPECT_EQ(withUser.Password, QStringLiteral("pa@ss"));
  EXPECT_EQ(withUser.Origin(), QStringLiteral("http://srv.example:80"));
}

TEST(ServerTimeouts, SettingFieldsInMinutesReplaceOnlyTheirValue) {
  const THTTPTimeouts start{1000, 2000, 3000};
  struct Row {
    const char* setting;
    int connect, receive, send;
  };
  const Row rows[] = {
      {"1;;0.5", 60000, 2000, 30000},
      {"", 1000, 2000, 3000},
      {"0,5", 30000, 2000, 3000},
      {";2", 1000, 120000, 3000},
      {"0.001;0;", 60, 2000, 3000},  // zero would switch the limit off
      // beyond any sane value: saturated, never wrapped or undefined
      {"1e308;-0;12,5,6", 36000000, 2000, 3000},
      {"40000;abc;-5", 36000000, 2000, 3000},
      {"inf;nan;1e-9", 1000, 2000, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.setting);
    const THTTPTimeouts t = ApplyTimeoutsSetting(QString::fromLatin1(r.setting), start);
    EXPECT_EQ(t.Connect, r.connect);
    EXPECT_EQ(t.Receive, r.receive);
    EXPECT_EQ(t.Send, r.send);
  }
}

TEST(ServerTimeouts, TheSettingsWindowNamesTheFieldItRefuses) {
  struct Row {
    const char* typed;
    const char* field;  // empty: accepted
  };
  const Row rows[] = {
      {"", ""},           {"1;;0.5", ""},          {" 0,1 ; 600 ; ", ""}, {"0.05", "соединения"},
      {";700", "приема"}, {";;abc", "передачи"},   {"1e308", "соединения"}, {"-0", "соединения"},
      {"1;2,5,6", "приема"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    const QString error = TimeoutsSettingError(QString::fromUtf8(r.typed));
    if (!*r.field) {
      EXPECT_TRUE(error.isEmpty()) << s(error);
      continue;
    }
    EXPECT_TRUE(error.startsWith(QStringLiteral("Таймаут ") + QString::fromUtf8(r.field) + " задан неверно")) << s(error);
    EXPECT_TRUE(error.contains(QStringLiteral("от 0,1 до 600"))) << s(error);
  }
  EXPECT_TRUE(TimeoutsSettingError("1;2;3;4").startsWith(QStringLiteral("Таймауты заданы неверно")));
}

TEST(ServerReplies, MarkerBodyAndListItems) {
  struct Row {
    const char* reply;
    bool marked;
    QStringList items;
  };
  const Row rows[] = {
      {"<title>nrdn_dir</title><body>a=1<br>b=2<br></body>", true, {"a=1", "b=2"}},
      {"<title>nrdn_dir</title><body>a<br><br>b</body>", true, {"a", "b"}},
      {"<title>nrdn_dir</title><body>a|b</body>", true, {"a", "b"}},
      {"<title>nrdn_dir</title><body>a<br>b", true, {}},           // no "</body>"
      {"<title>nrdn_dir</title><BODY>a</BODY>", true, {}},         // lower case only
      {"<title>other</title><body>a</body>", false, {}},
      {"<body>x</body><p>nrdn_dir</p><body>y</body>", true, {"x"}},  // the first body
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reply);
    QString payload;
    EXPECT_EQ(ReplyPayload(QString::fromLatin1(r.reply), QStringLiteral("nrdn_dir"), &payload), r.marked);
    EXPECT_EQ(ReplyItems(payload), r.items);
  }
}

TEST(ServerReplies, SizeDateDigestAndLoginFromTheBytes) {
  qint64 size = -1;
  QDateTime date;
  ParseSizeDateReply("<title>nrdn_szdt</title><body>1 234=05.02.2024 10:20:30</body>", &size, &date);
  EXPECT_EQ(size, 1234);
  EXPECT_EQ(date, QDateTime(QDate(2024, 2, 5), QTime(10, 20, 30)));
  // more digits than a size holds, a negative one: no size
  ParseSizeDateReply("<title>nrdn_szdt</title><body>99999999999999999999999=x</body>", &size, &date);
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(date.isValid());
  ParseSizeDateReply("<body>12=05.02.2024 10:20:30</body>", &size, &date);  // no marker
  EXPECT_EQ(size, 0);
  EXPECT_EQ(ParseDigestReply("<title>nrdn_filemd</title><body> 0a1B-c2 </body>"), QStringLiteral("01B2"));
  QString text;
  EXPECT_EQ(ParseAuthReply(qyv::toCp1251(QStringLiteral("<title>nrdn_auth</title><body>1;Нет доступа</body>")), &text),
            TAuthReply::Refused);
  EXPECT_EQ(text, QStringLiteral("Нет доступа"));
  EXPECT_EQ(ParseAuthReply("<title>nrdn_auth</title><body>0;</body>", &text), TAuthReply::Accepted);
  EXPECT_EQ(ParseAuthReply("<title>nrdn_auth</title><body>0</body>", &text), TAuthReply::Unreadable);
}

// ---- scripts ----

TEST_F(HttpTest, ListsAFolderAndAnInstitutionsPeriods) {
  FakeExchangeServer server;
  use(server);
  const QDateTime date(QDate(2024, 2, 5), QTime(10, 20, 30));
  server.putFile("0101000000000000/202401/b_202401.xml.zip", "bbb", date);
  server.putFile("0101000000000000/202401/A_202401.xml.zip", "aaaa", date);
  server.putFile("0101000000000000/202401/deeper/c.zip", "c", date);
  server.putFile("0101000000000000/202312/0101000100000000_202312.xml.zip", "d", date);
  server.putFile("0101000000000000/202401/0101000100000000_202401.xml.zip", "ee", date);

  EXPECT_EQ(http.GetFileList("0101000000000000/202401", QString()),
            QStringList({"0101000000000000/202401/0101000100000000_202401.xml.zip=05.02.2024 10:20:30=2",
                         "0101000000000000/202401/A_202401.xml.zip=05.02.2024 10:20:30=4",
                         "0101000000000000/202401/b_202401.xml.zip=05.02.2024 10:20:30=3"}));
  EXPECT_EQ(http.GetFileList("0101000000000000", "0101000100000000"),
            QStringList({"0101000000000000/0101000100000000_202312.xml.zip=05.02.2024 10:20:30=1",
                         "0101000000000000/0101000100000000_202401.xml.zip=05.02.2024 10:20:30=2"}));
  EXPECT_TRUE(http.GetLastError().isEmpty());
  EXPECT_EQ(http.ServerName(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(http.ServerPort(), server.port());
  EXPECT_FALSE(http.IsHttps());

  // Each operation probes the server root first, with the session's agent text.
  const QList<FakeExchangeServer::Request> probes = server.requests("/");
  ASSERT_EQ(probes.size(), 2);
  EXPECT_EQ(probes[0].headers.value("user-agent"), session.HTTPUserAgent);
  const QList<FakeExchangeServer::Request> lists = server.requests("/QYV/filelist.php");
  ASSERT_EQ(lists.size(), 2);
  EXPECT_EQ(lists[1].query.value("code"), QStringLiteral("0101000100000000"));
  // A path goes with its "/" as it is, which servers reading the raw query expect.
  EXPECT_TRUE(lists[0].target.contains("dirname=0101000000000000/202401")) << lists[0].target.toStdString();
}

TEST_F(HttpTest, ListedNamesThatAreNoPlainFileNamesAreLeftOut) {
  FakeExchangeServer server;
  use(server);
  server.setScriptReply("filelist.php",
                        "<title>nrdn_dir</title><body>ok_1.zip=01.01.2024 00:00:00=3<br>..=01.01.2024 00:00:00=1<br>"
                        "../../x=01.01.2024 00:00:00=1<br>sub/y.zip=01.01.2024 00:00:00=1<br>"
                        "\xd0\xf3\xf1.zip=01.01.2024 00:00:00=1<br>a b.zip=01.01.2024 00:00:00=1</body>");
  EXPECT_EQ(http.GetFileList("update", QString()), QStringList({"update/ok_1.zip=01.01.2024 00:00:00=3"}));
}

TEST_F(HttpTest, ReadsTheLinesOfAServerFile) {
  FakeExchangeServer server;
  use(server);
  server.putFile("update/prgversion", "3.0.001\r\n\r\nsecond line\r\n");
  EXPECT_EQ(http.FileRead("update/prgversion"), QStringList({"3.0.001", "second line"}));
  EXPECT_TRUE(http.FileRead("update/none").isEmpty());
  server.setScriptReply("fileread.php", "<html><body>3.0.001</body></html>");  // no marker
  EXPECT_TRUE(http.FileRead("update/prgversion").isEmpty());
  EXPECT_TRUE(http.GetLastError().isEmpty());
}

TEST_F(HttpTest, LoginValuesArriveIntactAndNeverRawInTheAddress) {
  FakeExchangeServer server;
  use(server);
  session.User = QStringLiteral("Бухгалтер 1");
  session.Password = QStringLiteral("a&b+c#d e=Ж%");
  server.addUser(session.User, session.Password);
  EXPECT_TRUE(http.Auth()) << s(http.GetLastError());
  const QList<FakeExchangeServer::Request> auth = server.requests("/QYV/auth.php");
  ASSERT_EQ(auth.size(), 1);
  EXPECT_EQ(auth[0].query.value("user"), session.User);
  EXPECT_EQ(auth[0].query.value("psw"), session.Password);
  EXPECT_FALSE(auth[0].target.contains("b+c"));
  EXPECT_FALSE(auth[0].target.contains("#"));

  session.Password = QStringLiteral("wrong");
  EXPECT_FALSE(http.Auth());
  EXPECT_EQ(http.GetLastError(), FakeExchangeServer::refusalText());  // read as Windows-1251
}

TEST_F(HttpTest, LoginReplyNeedsExactlyTwoFields) {
  FakeExchangeServer server;
  use(server);
  struct Row {
    const char* page;
    bool ok;
    const char* error;
  };
  const Row rows[] = {
      {"<title>nrdn_auth</title><body>0;ok</body>", true, ""},
      {"<title>nrdn_auth</title><body>1;Доступ закрыт</body>", false, "Доступ закрыт"},
      {"<title>nrdn_auth</title><body>0</body>", false, ""},
      {"<title>nrdn_auth</title><body>0;a;b</body>", false, ""},
      {"<title>other</title><body>0;ok</body>", false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.page);
    server.setScriptReply("auth.php", qyv::toCp1251(QString::fromUtf8(r.page)));
    EXPECT_EQ(http.Auth(), r.ok);
    EXPECT_EQ(s(http.GetLastError()), r.error);
  }
}

// ---- downloads ----

TEST_F(HttpTest, DownloadTakesTheServerDateAndChecksSizeAndDigest) {
  FakeExchangeServer server;
  use(server);
  const QByteArray bytes = content(10000);
  const QDateTime date(QDate(2024, 3, 4), QTime(5, 6, 8));
  server.putFile("0101000000000000/202402/x.xml.zip", bytes, date);
  const QString target = dir + "/x.xml.zip";
  ASSERT_TRUE(http.GetFile("0101000000000000/202402/x.xml.zip", target, 0, 0)) << s(http.GetLastError());
  EXPECT_EQ(qyvtest::readFile(target), bytes);
  EXPECT_EQ(QFileInfo(target).lastModified(), date);

  // The operation owned the progress window: opened, moved up to 100, closed.
  const QStringList trail = progressTrail();
  ASSERT_GE(trail.size(), 4);
  EXPECT_EQ(trail.first(), QStringLiteral("0 Начало загрузки"));
  EXPECT_EQ(trail.mid(trail.size() - 2), QStringList({"100 Отключение", "-1 "}));
  const QList<int> bar = positions(QStringLiteral("Идет загрузка файла x.xml.zip"));
  EXPECT_TRUE(ascending(bar));
  EXPECT_EQ(bar.last(), 100);
}

TEST_F(HttpTest, FailedDownloadsNameTheirReasonAndLeaveTheTargetAsItWas) {
  FakeExchangeServer server;
  use(server);
  const QByteArray bytes = content(50000);
  struct Row {
    Fault fault;
    const char* error;  // empty: the download passes
  };
  const Row rows[] = {
      {Fault::ZeroSize, "Ошибка загрузки файла f.zip (размер)"},
      {Fault::LowerCaseDigest, "Ошибка загрузки файла f.zip (сумма md5)"},
      {Fault::WrongDigest, "Ошибка загрузки файла f.zip (повреждение)"},
      {Fault::CorruptBytes, "Ошибка загрузки файла f.zip (повреждение)"},
      {Fault::StopMidTransfer,
       "Ошибка загрузки файла f.zip\r\rСервер прервал передачу ответа: получено 25000 из 50000 байт.\rПодробности: *"},
      // more bytes than announced: taken no further
      {Fault::SmallerSize, "Ошибка загрузки файла f.zip (повреждение)\r\rСервер передает больше объявленных 25000 байт: "
                           "в ответе объявлено 50000 байт."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.fault));
    server.putFile("d/f.zip", bytes);
    server.setFault("d/f.zip", r.fault);
    const QString fresh = dir + QStringLiteral("/fresh%1/f.zip").arg(static_cast<int>(r.fault));
    const QString kept = dir + QStringLiteral("/kept%1/f.zip").arg(static_cast<int>(r.fault));
    ASSERT_TRUE(qyvtest::writeFile(kept, "earlier"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fresh).path()));
    const bool ok = *r.error == 0;
    EXPECT_EQ(http.GetFile("d/f.zip", fresh, 0, 0), ok);
    expectMessage(http.GetLastError(), QString::fromUtf8(r.error));
    EXPECT_EQ(http.GetFile("d/f.zip", kept, 0, 0), ok);
    if (ok) {
      EXPECT_EQ(qyvtest::readFile(fresh), bytes);
    } else {
      EXPECT_FALSE(QFileInfo::exists(fresh));
      EXPECT_EQ(qyvtest::readFile(kept), QByteArray("earlier"));
      // nothing half-written stays beside it either
      EXPECT_EQ(QDir(QFileInfo(fresh).path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
  }
  EXPECT_FALSE(http.GetFile("d/none.zip", dir + "/none.zip", 0, 0));
  EXPECT_EQ(http.GetLastError(), QStringLiteral("Ошибка загрузки файла none.zip (размер)"));
}

// An exchange file announced larger than the bound of the settings is
// refused before a byte of it is asked for.
TEST_F(HttpTest, AFileAnnouncedLargerThanTheBoundIsNotFetched) {
  FakeExchangeServer server;
  use(server);
  server.putFile("d/f.zip", content(2 << 20));
  ASSERT_TRUE(WriteRegCU(RegKeyRoot, QStringLiteral("MaxDownloadMB"), QStringLiteral("1")));
  EXPECT_FALSE(http.GetFile("d/f.zip", dir + "/f.zip", 0, 0));
  ASSERT_TRUE(WriteRegCU(RegKeyRoot, QStringLiteral("MaxDownloadMB"), QString()));
  expectMessage(http.GetLastError(), "Ошибка загрузки файла f.zip (размер)\r\rСервер объявил размер файла 2097152 байт, а "
                                     "загрузка допускается не больше 1 МБ (настройка MaxDownloadMB).");
  EXPECT_TRUE(server.requests("/QYV/d/f.zip").isEmpty());
  EXPECT_EQ(DownloadSizeLimit(), kHTTPDefaultMaxDownloadMB << 20);
  ASSERT_TRUE(http.GetFile("d/f.zip", dir + "/f.zip", 0, 0)) << s(http.GetLastError());
}

TEST_F(HttpTest, LocalFileErrorsAreReturnedWithTheirReason) {
  FakeExchangeServer server;
  use(server);
  server.putFile("d/f.zip", content(100));
  EXPECT_FALSE(http.GetFile("d/f.zip", dir + "/no/such/folder/f.zip", 0, 0));
  EXPECT_TRUE(http.GetLastError().startsWith(
      QStringLiteral("Ошибка загрузки файла f.zip\r\rНе удается записать файл ") + dir + "/no/such/folder/f.zip ("))
      << s(http.GetLastError());
  EXPECT_EQ(progressTrail().last(), QStringLiteral("-1 "));  // its window closed on the way out

  ASSERT_TRUE(QDir().mkpath(dir + "/0101000100000000_202401.xml.zip"));
  EXPECT_FALSE(http.PutFile(dir + "/0101000100000000_202401.xml.zip", QString(), 0, 0));
  EXPECT_TRUE(http.GetLastError().startsWith(
      QStringLiteral("Ошибка отправки файла 0101000100000000_202401.xml.zip\r\rНе удается прочитать файл ")))
      << s(http.GetLastError());
  EXPECT_TRUE(server.uploads().isEmpty());
}

// A download onto a full disk names it and leaves the previous file.
TEST_F(HttpTest, ADownloadOntoAFullDiskNamesIt) {
  qyvtest::SmallDisk disk(1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.why().toStdString();
  FakeExchangeServer server;
  use(server);
  server.putFile("d/f.zip", content(400000));
  const QString target = disk.path() + "/f.zip";
  ASSERT_TRUE(qyvtest::writeFile(target, "previous"));
  ASSERT_TRUE(disk.fill(64 << 10));
  EXPECT_FALSE(http.GetFile("d/f.zip", target, 0, 0));
  EXPECT_EQ(http.GetLastError(),
            QStringLiteral("Ошибка загрузки файла f.zip\r\rНедостаточно места на диске для файла \"") + target + "\"");
  EXPECT_EQ(qyvtest::readFile(target), QByteArray("previous"));
}

TEST_F(HttpTest, AnUnreadableServerDateLeavesTheFileTimeAlone) {
  FakeExchangeServer server;
  use(server);
  server.putFile("d/f.zip", content(100));
  server.setFault("d/f.zip", Fault::BadDate);
  const QDateTime before = QDateTime::currentDateTime().addSecs(-5);
  ASSERT_TRUE(http.GetFile("d/f.zip", dir + "/f.zip", 0, 0)) << s(http.GetLastError());
  EXPECT_GT(QFileInfo(dir + "/f.zip").lastModified(), before);
}

TEST_F(HttpTest, DownloadInTheCallersWindowMovesItsShareOnly) {
  FakeExchangeServer server;
  use(server);
  server.putFile("d/f.zip", content(40000));
  ASSERT_TRUE(http.GetFile("d/f.zip", dir + "/f.zip", 50, 20)) << s(http.GetLastError());
  const QList<int> bar = positions(QStringLiteral("Идет загрузка файла f.zip"));
  ASSERT_FALSE(bar.isEmpty());
  EXPECT_EQ(bar.first(), 20);
  EXPECT_EQ(bar.last(), 70);
  EXPECT_TRUE(ascending(bar));
  // The window is the caller's: neither opened nor closed here.
  EXPECT_EQ(dialogs.progressCalls.size(), bar.size()) << s(progressTrail().join("|"));
}

TEST_F(HttpTest, CancelStopsADownload) {
  FakeExchangeServer server;
  use(server);
  server.putFile("d/f.zip", content(100000));
  dialogs.answerStopped(true);
  EXPECT_FALSE(http.GetFile("d/f.zip", dir + "/f.zip", 0, 0));
  EXPECT_EQ(http.GetLastError(), QStringLiteral("Загрузка файла f.zip прервана"));
  EXPECT_FALSE(QFileInfo::exists(dir + "/f.zip"));
  EXPECT_EQ(progressTrail().last(), QStringLiteral("-1 "));
}

TEST_F(HttpTest, AStalledTransferEndsAtTheReceiveTimeoutAndAnEmptiedFieldMeansItsDefault) {
  FakeExchangeServer server;
  use(server);
  server.putFile("d/f.zip", content(100000));
  server.setFault("d/f.zip", Fault::StallMidTransfer);
  ASSERT_TRUE(WriteRegCU(RegKeyRoot, QStringLiteral("Timeouts"), QStringLiteral(";0.05")));
  EXPECT_FALSE(http.GetFile("d/f.zip", dir + "/f.zip", 0, 0));
  expectMessage(http.GetLastError(),
                "Ошибка загрузки файла f.zip\r\rСервер не передает данные дольше 3 с (таймаут приема): получено 50000 из "
                "100000 байт.\rЧтобы ждать дольше, увеличьте «Таймаут приема» в поле «Таймаут соединения/приема/передачи» "
                "окна «Разное».");
  EXPECT_FALSE(QFileInfo::exists(dir + "/f.zip"));
  // The next operation reads the setting over the defaults: what is
  // emptied is the default at once.
  const struct {
    const char* setting;
    THTTPTimeouts in;
  } rows[] = {{"", THTTPTimeouts()}, {"2;;0.5", {120000, THTTPTimeouts().Receive, 30000}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.setting);
    ASSERT_TRUE(WriteRegCU(RegKeyRoot, QStringLiteral("Timeouts"), QString::fromLatin1(r.setting)));
    EXPECT_TRUE(http.FileRead("none").isEmpty());
    EXPECT_EQ(CurrentHTTPTimeouts().Connect, r.in.Connect);
    EXPECT_EQ(CurrentHTTPTimeouts().Receive, r.in.Receive);
    EXPECT_EQ(CurrentHTTPTimeouts().Send, r.in.Send);
  }
}

TEST_F(HttpTest, ProgressWindowCancelStopsAStalledDownloadAndKeepsOtherOperationsOut) {
  FakeExchangeServer server;
  use(server);
  server.putFile("d/f.zip", content(100000));
  server.setFault("d/f.zip", Fault::StallMidTransfer);
  dialogs.setRealProgress(true);
  bool busySeen = false;
  QStringList nested{QStringLiteral("not tried")};
  whenReady([&] {
    if (!frmProgress || !frmProgress->isVisible()) return false;
    if (frmProgress->prgBar->value() < 50) return false;  // half is in, the rest does not come
    // A window pumped meanwhile (a periodic check) finds the client busy.
    busySeen = http.IsBusy();
    nested = http.FileRead("update/prgversion");
    QTest::mouseClick(frmProgress->btnCancel, Qt::LeftButton);
    return true;
  });
  EXPECT_FALSE(http.GetFile("d/f.zip", dir + "/f.zip", 0, 0));
  EXPECT_TRUE(busySeen);
  EXPECT_TRUE(nested.isEmpty());
  EXPECT_EQ(http.GetLastError(), QStringLiteral("Загрузка файла f.zip прервана"));
  EXPECT_TRUE(frmProgress.isNull());
  EXPECT_FALSE(http.IsBusy());
  EXPECT_TRUE(server.requests("/QYV/fileread.php").isEmpty());
}

TEST_F(HttpTest, BatchDownloadChecksEachFileAndStopsAtTheFirstRefusal) {
  FakeExchangeServer server;
  use(server);
  const QByteArray a = content(3000), b = content(5000), c = content(7000);
  server.putFile("update/patch_a.zip", a);
  server.putFile("update/patch_b.zip", b);
  server.putFile("update/patch_c.zip", c);
  const QStringList list = http.GetFileList("update", QString());
  ASSERT_EQ(list.size(), 3);

  QStringList checked;
  const QStringList unsafe{"update/..=01.01.2024 00:00:00=5", "update/Отчет.zip=01.01.2024 00:00:00=5"};
  ASSERT_TRUE(http.GetFiles(list + unsafe, dir,
                            [&](const QString& path) {
                              checked << path;
                              return true;
                            }))
      << s(http.GetLastError());
  EXPECT_EQ(checked, QStringList({dir + "/patch_a.zip", dir + "/patch_b.zip", dir + "/patch_c.zip"}));
  EXPECT_EQ(qyvtest::readFile(dir + "/patch_c.zip"), c);
  EXPECT_EQ(server.requests("/QYV/filemd.php").size(), 3);
  // One bar over the whole batch, by the sizes of the list.
  QList<int> bar;
  for (const qyv::ProgressRequest& p : dialogs.progressCalls)
    if (p.text.startsWith(QStringLiteral("Идет загрузка файла"))) bar << p.pos;
  EXPECT_TRUE(ascending(bar));
  EXPECT_EQ(bar.last(), 100);
  EXPECT_EQ(progressTrail().first(), QStringLiteral("0 Начало загрузки"));
  EXPECT_EQ(progressTrail().last(), QStringLiteral("-1 "));

  const QString second = qyvtest::freshDir("batch");
  checked.clear();
  EXPECT_FALSE(http.GetFiles(list, second, [&](const QString& path) {
    checked << path;
    return checked.size() < 2;
  }));
  EXPECT_EQ(http.GetLastError(), QStringLiteral("Ошибка проверки файла patch_b.zip"));
  EXPECT_EQ(checked.size(), 2);
  EXPECT_FALSE(QFileInfo::exists(second + "/patch_c.zip"));

  server.setFault("update/patch_b.zip", Fault::LowerCaseDigest);
  EXPECT_FALSE(http.GetFiles(list, qyvtest::freshDir("batch"), nullptr));
  EXPECT_EQ(http.GetLastError(), QStringLiteral("Ошибка загрузки файла patch_b.zip (сумма md5)"));
}

// ---- uploads ----

const QByteArray kHead1 = "------WebkitFormBoundaryAaB03x\r\nContent-Disposition: form-data; name=\"userfile\"; filename=\"";
const QByteArray kHead2 = "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
const QByteArray kTail = "\r\n------WebkitFormBoundaryAaB03x--\r\n";

TEST_F(HttpTest, UploadLandsInTheSuperiorsPeriodFolder) {
  FakeExchangeServer server;
  use(server);
  const QString xml = dir + "/0101000100000000_202401.xml";
  ASSERT_TRUE(qyvtest::writeFile(xml, content(6000)));
  const QString zip = dir + "/0101000100000000_202401.XML.ZIP";
  ASSERT_TRUE(ZipFiles(zip, {xml}, true));
  const QByteArray bytes = qyvtest::readFile(zip);

  ASSERT_TRUE(http.ThrowFile(zip, "ignored/path", 0, 0)) << s(http.GetLastError());
  EXPECT_FALSE(QFileInfo::exists(zip));
  const QString stored = "0101000000000000/202401/0101000100000000_202401.xml.zip";
  EXPECT_EQ(server.file(stored), bytes);
  const QList<FakeExchangeServer::Upload> up = server.uploads();
  ASSERT_EQ(up.size(), 1);
  EXPECT_EQ(up[0].fieldName, QStringLiteral("userfile"));
  EXPECT_EQ(up[0].fileName, QStringLiteral("0101000100000000_202401.xml.zip"));  // announced in small letters
  EXPECT_EQ(up[0].contentType, QStringLiteral("application/octet-stream"));
  EXPECT_EQ(up[0].storedPath, stored);
  EXPECT_EQ(up[0].contentLength, kHead1.size() + up[0].fileName.size() + kHead2.size() + bytes.size() + kTail.size());
  const QMap<QString, QString> h = up[0].headers;
  EXPECT_EQ(h.value("content-type"), QStringLiteral("multipart/form-data; boundary=----WebkitFormBoundaryAaB03x"));
  EXPECT_EQ(h.value("accept"), QStringLiteral("*/*"));
  EXPECT_EQ(h.value("dnt"), QStringLiteral("1"));
  EXPECT_EQ(h.value("referer"), server.baseUrl() + "/upload.html");
  EXPECT_EQ(h.value("accept-language"), QStringLiteral("ru-RU"));
  EXPECT_EQ(h.value("accept-charset"), QStringLiteral("windows-1251,utf-8;q=0.7,*;q=0.7"));
  EXPECT_EQ(h.value("connection"), QStringLiteral("Keep-Alive"));
  EXPECT_FALSE(h.contains("expect"));
  EXPECT_EQ(server.requests("/QYV/upload.php")[0].method, QStringLiteral("POST"));
  EXPECT_EQ(progressTrail().first(), QStringLiteral("0 Начало отправки"));
  EXPECT_EQ(progressTrail().last(), QStringLiteral("-1 "));
}

TEST_F(HttpTest, UploadInTheCallersWindowAndOfAnEmptyFile) {
  FakeExchangeServer server;
  use(server);
  const QString big = dir + "/0101000100000000_202402.xml.zip";
  ASSERT_TRUE(qyvtest::writeFile(big, content(9000)));
  ASSERT_TRUE(http.PutFile(big, QString(), 40, 10)) << s(http.GetLastError());
  EXPECT_TRUE(QFileInfo::exists(big));
  const QList<int> bar = positions(QStringLiteral("Идет отправка файла 0101000100000000_202402.xml.zip"));
  // A step after each block of 2048 bytes of the file's 9000.
  EXPECT_EQ(QSet<int>(bar.begin(), bar.end()), QSet<int>({19, 28, 37, 46, 50}));
  EXPECT_TRUE(ascending(bar));
  for (const qyv::ProgressRequest& p : dialogs.progressCalls) EXPECT_NE(p.pos, -1);

  const QString empty = dir + "/0101000100000000_202403.xml.zip";
  ASSERT_TRUE(qyvtest::writeFile(empty, QByteArray()));
  ASSERT_TRUE(http.PutFile(empty, QString(), 0, 0)) << s(http.GetLastError());
  const FakeExchangeServer::Upload u = server.uploads().last();
  EXPECT_TRUE(u.content.isEmpty());
  EXPECT_EQ(u.contentLength, kHead1.size() + u.fileName.size() + kHead2.size() + kTail.size());
}

TEST_F(HttpTest, RefusedOrMissingUploadsKeepTheSource) {
  FakeExchangeServer server;
  use(server);
  const QString file = dir + "/0101000100000000_202401.xml.zip";
  ASSERT_TRUE(qyvtest::writeFile(file, content(3000)));
  server.setRefuseUploads(true);
  EXPECT_FALSE(http.ThrowFile(file, QString(), 0, 0));
  EXPECT_EQ(http.GetLastError(), QStringLiteral("Ошибка отправки файла 0101000100000000_202401.xml.zip"));
  EXPECT_TRUE(QFileInfo::exists(file));

  server.setRefuseUploads(false);
  dialogs.answerStopped(true);
  EXPECT_FALSE(http.ThrowFile(file, QString(), 0, 0));
  EXPECT_EQ(http.GetLastError(), QStringLiteral("Загрузка файла 0101000100000000_202401.xml.zip прервана"));
  EXPECT_TRUE(QFileInfo::exists(file));
  EXPECT_TRUE(server.files().isEmpty());

  EXPECT_FALSE(http.PutFile(dir + "/none.zip", QString(), 0, 0));
  EXPECT_TRUE(http.GetLastError().isEmpty());
}

// ---- the probe ----

TEST_F(HttpTest, ServerInMaintenanceRefusesWithoutAsking) {
  FakeExchangeServer server;
  use(server);
  server.putFile("d/f", "x");
  server.setMaintenance(true);
  int asked = 0;
  http.SetCredentialsPrompt([&](const THTTPCredentialsRequest&) {
    ++asked;
    return std::optional<THTTPCredentials>();
  });
  EXPECT_TRUE(http.GetFileList("d", QString()).isEmpty());
  EXPECT_EQ(http.GetLastError(), QStringLiteral("Сервер находится на обслуживании!\r\rПопытайтесь подключиться позже."));
  EXPECT_FALSE(http.GetFile("d/f", dir + "/f", 0, 0));
  EXPECT_EQ(http.GetLastError(), QStringLiteral("Сервер находится на обслуживании!\r\rПопытайтесь подключиться позже."));
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_TRUE(server.requests("/QYV/filelist.php").isEmpty());
}

TEST_F(HttpTest, ServerCredentialsAreAskedUntilAcceptedAndThenKept) {
  FakeExchangeServer server;
  use(server);
  server.putFile("d/a.zip", "abc");
  server.requireHttpAuth("obmen", "Пароль 7");
  QList<THTTPCredentialsRequest> asked;
  QList<THTTPCredentials> answers{{"obmen", "wrong"}, {"obmen", "Пароль 7"}};
  http.SetCredentialsPrompt([&](const THTTPCredentialsRequest& r) -> std::optional<THTTPCredentials> {
    asked << r;
    if (answers.isEmpty()) return std::nullopt;
    return answers.takeFirst();
  });
  EXPECT_EQ(http.GetFileList("d", QString()).size(), 1) << s(http.GetLastError());
  ASSERT_EQ(asked.size(), 2);
  EXPECT_FALSE(asked[0].Proxy);
  EXPECT_EQ(asked[0].Host, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(asked[0].Realm, QStringLiteral("QYV"));
  // The next operation sends what was entered without asking.
  EXPECT_TRUE(http.GetFile("d/a.zip", dir + "/a.zip", 0, 0)) << s(http.GetLastError());
  EXPECT_EQ(asked.size(), 2);

  THTTPManager other;
  other.SetCredentialsPrompt([&](const THTTPCredentialsRequest&) { return std::optional<THTTPCredentials>(); });
  EXPECT_TRUE(other.GetFileList("d", QString()).isEmpty());
  EXPECT_EQ(other.GetLastError(), QStringLiteral("Отказ при вводе данных авторизации"));
}

TEST_F(HttpTest, CredentialsWindowAnswersTheServer) {
  FakeExchangeServer server;
  use(server);
  server.putFile("d/a.zip", "abc");
  server.requireHttpAuth("obmen", "secret");
  QString caption, prompt;
  whenReady([&] {
    auto* w = qobject_cast<TfrmHTTPAuth*>(QApplication::activeModalWidget());
    if (!w) return false;
    caption = w->windowTitle();
    prompt = w->lblPrompt->text();
    QTest::keyClicks(w->findChild<QLineEdit*>("edtUser"), "obmen");
    QTest::keyClicks(w->findChild<QLineEdit*>("edtPassword"), "secret");
    QTest::mouseClick(w->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    return true;
  });
  EXPECT_EQ(http.GetFileList("d", QString()).size(), 1) << s(http.GetLastError());
  EXPECT_EQ(caption, QStringLiteral("Авторизация на сервере"));
  EXPECT_TRUE(prompt.contains("127.0.0.1"));

  THTTPManager other;
  whenReady([&] {
    auto* w = qobject_cast<TfrmHTTPAuth*>(QApplication::activeModalWidget());
    if (!w) return false;
    QTest::mouseClick(w->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    return true;
  });
  EXPECT_FALSE(other.Auth());
  EXPECT_EQ(other.GetLastError(), QStringLiteral("Отказ при вводе данных авторизации"));
}

TEST_F(HttpTest, ProxyCredentialsFromTheSettingsOrAsked) {
  FakeExchangeServer server;
  use(server);
  server.putFile("d/a.zip", "abc");
  qyvtest::FakeProxy proxy("proxyuser", "proxy pw");
  qputenv("http_proxy", proxy.url().toUtf8());
  QString details;
  ASSERT_TRUE(http.GetProxyInfo(details));
  EXPECT_EQ(details, "http=" + proxy.url());

  session.ProxyUser = "proxyuser";
  session.ProxyPsw = "proxy pw";
  EXPECT_EQ(http.GetFileList("d", QString()).size(), 1) << s(http.GetLastError());
  ASSERT_FALSE(proxy.forwarded().isEmpty());
  for (const QByteArray& target : proxy.forwarded()) EXPECT_FALSE(target.contains("proxyuser"));

  session.ProxyUser.clear();
  session.ProxyPsw.clear();
  THTTPManager asking;
  QList<THTTPCredentialsRequest> asked;
  asking.SetCredentialsPrompt([&](const THTTPCredentialsRequest& r) {
    asked << r;
    return std::optional<THTTPCredentials>({"proxyuser", "proxy pw"});
  });
  EXPECT_TRUE(asking.GetFile("d/a.zip", dir + "/a.zip", 0, 0)) << s(asking.GetLastError());
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].Proxy);
  EXPECT_EQ(asked[0].Realm, QStringLiteral("proxy"));

  THTTPManager refusing;
  refusing.SetCredentialsPrompt([](const THTTPCredentialsRequest&) { return std::optional<THTTPCredentials>(); });
  EXPECT_TRUE(refusing.FileRead("d/a.zip").isEmpty());
  EXPECT_EQ(refusing.GetLastError(), QStringLiteral("Отказ при вводе данных авторизации"));

  qunsetenv("http_proxy");
  EXPECT_FALSE(http.GetProxyInfo(details));
}

// ---- certificates ----

TEST_F(HttpTest, AnUntrustedCertificateIsAskedOnceAndAcceptedForTheRun) {
  FakeExchangeServer server(FakeExchangeServer::Scheme::Https);
  use(server);
  server.putFile("d/a.zip", "abc");
  dialogs.answer(qyv::dbNo);
  EXPECT_TRUE(http.GetFileList("d", QString()).isEmpty());
  EXPECT_EQ(http.GetLastError(), QStringLiteral("Ошибка подключения к серверу"));
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Предупреждение системы безопасности"));
  EXPECT_TRUE(dialogs.messages[0].text.contains("127.0.0.1"));
  EXPECT_TRUE(dialogs.messages[0].text.contains("Тестовый сервер"));
  EXPECT_TRUE(dialogs.messages[0].text.contains("SHA-256"));
  EXPECT_TRUE(dialogs.messages[0].text.endsWith("Принять сертификат до завершения работы программы?"));
  EXPECT_EQ(dialogs.messages[0].defaultButton, qyv::dbNo);
  EXPECT_TRUE(server.requests("/QYV/filelist.php").isEmpty());

  // Accepted: every later operation of the run takes it without a question.
  dialogs.answer(qyv::dbYes);
  EXPECT_EQ(http.GetFileList("d", QString()).size(), 1) << s(http.GetLastError());
  EXPECT_TRUE(http.IsHttps());
  EXPECT_EQ(http.ServerPort(), server.port());
  EXPECT_TRUE(http.GetFile("d/a.zip", dir + "/a.zip", 0, 0)) << s(http.GetLastError());
  EXPECT_FALSE(http.FileRead("d/a.zip").isEmpty());
  EXPECT_EQ(dialogs.messages.size(), 2);

  // Another certificate of the same host is another question; while quiet
  // (the check at the start) none is asked and the reason is told.
  FakeExchangeServer renewed(FakeExchangeServer::Scheme::Https);
  use(renewed);
  http.SetQuiet(true);
  EXPECT_TRUE(http.GetFileList("d", QString()).isEmpty());
  expectMessage(http.GetLastError(), "Ошибка подключения к серверу\r\rСертификат сервера 127.0.0.1 отклонен: он выдан "
                                     "центром сертификации, которому этот компьютер не доверяет.\rПодробности: "
                                     "self-signed certificate");
  EXPECT_EQ(dialogs.messages.size(), 2);
  http.SetQuiet(false);
  dialogs.answer(qyv::dbYes);
  EXPECT_TRUE(http.GetFileList("d", QString()).isEmpty()) << "an empty folder";
  EXPECT_EQ(http.GetLastError(), QString());
  EXPECT_EQ(dialogs.messages.size(), 3);
}

TEST_F(HttpTest, ExpiredOrMisnamedCertificatesAreNeverOfferedAndSaySo) {
  const QString yesterday =
      QDateTime::currentDateTimeUtc().addDays(-1).toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
  const struct {
    qyvtest::TestCertificate::Kind kind;
    QString reason;
  } rows[] = {
      // the detail is the check's own text of the same fault
      {qyvtest::TestCertificate::Expired, "срок его действия истек " + yesterday + ".\rПодробности: certificate has expired"},
      {qyvtest::TestCertificate::OtherHost, "он выдан для другого сервера (other.example).\rПодробности: hostname mismatch"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(s(r.reason));
    FakeExchangeServer server(FakeExchangeServer::Scheme::Https, qyvtest::TestCertificate::make(r.kind));
    use(server);
    server.addUser("u", "p");
    session.User = "u";
    session.Password = "p";
    dialogs.answer(qyv::dbYes);
    EXPECT_FALSE(http.Auth());
    expectMessage(http.GetLastError(), "Ошибка подключения к серверу\r\rСертификат сервера 127.0.0.1 отклонен: " + r.reason);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(server.requests("/QYV/auth.php").isEmpty());
  }
}

// ---- hostile servers ----

using Hostile = FakeExchangeServer::Hostile;

// A server on 127.0.0.1 that answers the probe and drops every other
// request in the middle of its answer with a reset; what is no request of
// HTTP (a TLS handshake) it never answers.
class ResettingServer {
 public:
  ResettingServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ResettingServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/QYV").arg(port_); }
  int port() const { return port_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      QByteArray request;
      char buf[4096];
      while (!request.contains("\r\n\r\n")) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, n);
      }
      if (request.startsWith("GET / ")) {
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(c, ok.constData(), ok.size(), MSG_NOSIGNAL);
      } else {
        const QByteArray part = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(100, 'x');
        ::send(c, part.constData(), part.size(), MSG_NOSIGNAL);
        const linger reset{1, 0};
        ::setsockopt(c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      }
      ::close(c);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One table of answers a server should never give, each with the message the
// user then sees; no operation answers True after one and nothing of a
// refused download is kept.
TEST_F(HttpTest, HostileAnswersEndWithTheMessageTheUserSees) {
  FakeExchangeServer other, secure(FakeExchangeServer::Scheme::Https);
  qyvtest::ClosedPort closed;
  const QString upload = dir + "/0101000100000000_202401.xml.zip";
  ASSERT_TRUE(qyvtest::writeFile(upload, content(3000)));
  const QString target = dir + "/f.zip";
  enum Op { List, Get, Put };
  struct Row {
    const char* name;
    Op op;
    std::function<void(FakeExchangeServer&)> arrange;
    QString message;  // a closing "*": the library's detail follows
  };
  const QString port = QString::number(closed.port());
  const QString elsewhere = QStringLiteral("http://other.example:") + QString::number(other.port());
  const QString refusedRedirect = QStringLiteral(
      "Сервер перенаправил запрос на адрес %1, а переход допускается только на тот же сервер без отказа от "
      "защищенного соединения.");
  ResettingServer resetting;
  // A label longer than a name may have: refused by the resolver itself,
  // without asking the network.
  const QString unresolvable = QString(64, QLatin1Char('a')) + ".invalid";
  const Row rows[] = {
      {"closed port", List, [&](FakeExchangeServer&) { session.ServerHost = closed.baseUrl(); },
       "Ошибка подключения к серверу\r\rСервер 127.0.0.1:" + port + " отказал в соединении.\rПодробности: *"},
      {"name that does not resolve", List,
       [&](FakeExchangeServer&) { session.ServerHost = "http://" + unresolvable + "/QYV"; },
       "Ошибка подключения к серверу\r\rНе удается найти сервер " + unresolvable + " по его имени.\rПодробности: *"},
      {"reset in the middle", List, [&](FakeExchangeServer&) { session.ServerHost = resetting.baseUrl(); },
       "Ошибка запроса filelist.php к серверу обмена\r\rСервер разорвал соединение*"},
      // a TLS handshake that is never answered, under a connect limit of 1,2 s
      {"no handshake", List,
       [&](FakeExchangeServer&) {
         session.ServerHost = resetting.baseUrl().replace("http:", "https:");
         ASSERT_TRUE(WriteRegCU(RegKeyRoot, QStringLiteral("Timeouts"), QStringLiteral("0.02")));
       },
       "Ошибка подключения к серверу\r\rСервер 127.0.0.1:" + QString::number(resetting.port()) +
           " не ответил на соединение за 1,2 с (таймаут соединения).\rЧтобы ждать дольше, увеличьте «Таймаут "
           "соединения» в поле «Таймаут соединения/приема/передачи» окна «Разное».\rПодробности: *"},
      {"500 to a script", List, [](FakeExchangeServer& srv) { srv.setHostile("filelist.php", Hostile::ServerError); },
       "Ошибка запроса filelist.php к серверу обмена\r\rСервер ответил 500 Internal Server Error."},
      {"500 to a download", Get, [](FakeExchangeServer& srv) { srv.setHostile("d/f.zip", Hostile::ServerError); },
       "Ошибка загрузки файла f.zip\r\rСервер ответил 500 Internal Server Error."},
      {"body larger than announced", Get, [](FakeExchangeServer& srv) { srv.setHostile("d/f.zip", Hostile::Endless); },
       "Ошибка загрузки файла f.zip (повреждение)\r\rСервер передает больше объявленных 6 байт."},
      {"larger body announced", Get,
       [](FakeExchangeServer& srv) { srv.setHostile("d/f.zip", Hostile::EndlessAnnounced); },
       "Ошибка загрузки файла f.zip (повреждение)\r\rСервер передает больше объявленных 6 байт: в ответе объявлено "
       "2147483648 байт."},
      {"302 to another host, script", List, [&](FakeExchangeServer& srv) { srv.setRedirect("filelist.php", elsewhere); },
       "Ошибка запроса filelist.php к серверу обмена\r\r" +
           refusedRedirect.arg(elsewhere + "/QYV/filelist.php?dirname=d")},
      {"302 to another host, download", Get, [&](FakeExchangeServer& srv) { srv.setRedirect("d/f.zip", elsewhere); },
       "Ошибка загрузки файла f.zip\r\r" + refusedRedirect.arg(elsewhere + "/QYV/d/f.zip")},
      {"302 from https to http", List,
       [&](FakeExchangeServer&) {
         use(secure);
         dialogs.answer(qyv::dbYes);  // its certificate accepted
         secure.setRedirect("filelist.php", other.origin());
       },
       "Ошибка запроса filelist.php к серверу обмена\r\r" +
           refusedRedirect.arg(other.origin() + "/QYV/filelist.php?dirname=d")},
      {"302 without end", List, [](FakeExchangeServer& srv) { srv.setRedirect("filelist.php", srv.origin()); },
       "Ошибка запроса filelist.php к серверу обмена\r\rСервер перенаправил запрос больше 5 раз."},
      {"upload without confirmation", Put, [](FakeExchangeServer& srv) { srv.setRefuseUploads(true); },
       "Ошибка отправки файла 0101000100000000_202401.xml.zip"},
      {"500 to an upload", Put, [](FakeExchangeServer& srv) { srv.setHostile("upload.php", Hostile::ServerError); },
       "Ошибка отправки файла 0101000100000000_202401.xml.zip\r\rСервер ответил 500 Internal Server Error."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FakeExchangeServer server;
    use(server);
    server.putFile("d/f.zip", "abcdef");
    ASSERT_TRUE(WriteRegCU(RegKeyRoot, QStringLiteral("Timeouts"), QStringLiteral("1;1;1")));
    r.arrange(server);
    switch (r.op) {
      case List:
        EXPECT_TRUE(http.GetFileList("d", QString()).isEmpty());
        break;
      case Get:
        EXPECT_FALSE(http.GetFile("d/f.zip", target, 0, 0));
        EXPECT_FALSE(QFileInfo::exists(target)) << "nothing of it is kept";
        break;
      case Put:
        EXPECT_FALSE(http.ThrowFile(upload, QString(), 0, 0));
        EXPECT_TRUE(QFileInfo::exists(upload)) << "the source stays";
        break;
    }
    expectMessage(http.GetLastError(), r.message);
    if (r.message.endsWith('*')) {
      EXPECT_TRUE(http.GetLastError().contains("\rПодробности: ")) << "the library's text";
    }
    RecordProperty(r.name, s(http.GetLastError()));
  }
}

TEST_F(HttpTest, RedirectsToTheSameHostAreFollowedAndTheCredentialsStayWithTheirServer) {
  FakeExchangeServer server, moved;  // one host, two ports
  use(server);
  const QByteArray bytes = content(5000);
  const QDateTime date(QDate(2024, 2, 5), QTime(10, 20, 30));
  for (FakeExchangeServer* srv : {&server, &moved}) srv->putFile("d/f.zip", bytes, date);
  server.requireHttpAuth("obmen", "secret");
  http.SetCredentialsPrompt([](const THTTPCredentialsRequest&) { return std::optional<THTTPCredentials>({"obmen", "secret"}); });
  server.setRedirect("filelist.php", moved.origin());
  server.setRedirect("d/f.zip", moved.origin());
  EXPECT_EQ(http.GetFileList("d", QString()), QStringList({"d/f.zip=05.02.2024 10:20:30=5000"})) << s(http.GetLastError());
  ASSERT_TRUE(http.GetFile("d/f.zip", dir + "/f.zip", 0, 0)) << s(http.GetLastError());
  EXPECT_EQ(qyvtest::readFile(dir + "/f.zip"), bytes);
  QStringList arrived;
  for (const FakeExchangeServer::Request& r : moved.requests()) {
    arrived << r.path;
    EXPECT_FALSE(r.headers.contains("authorization")) << s(r.path);
  }
  EXPECT_EQ(arrived, QStringList({"/QYV/filelist.php", "/QYV/d/f.zip"}));
  EXPECT_TRUE(server.requests("/QYV/filemd.php")[0].headers.contains("authorization"));
}

TEST_F(HttpTest, ASlowAnswerEndsAtOnceOnCancel) {
  FakeExchangeServer server;
  use(server);
  server.setHostile("filelist.php", Hostile::Trickle);  // a byte every 100 ms, never the end
  dialogs.setRealProgress(true);
  QElapsedTimer sincePressed;
  bool windowShown = false;
  whenReady([&] {
    // The request waits under the progress window, the event loop running.
    if (!frmProgress || !frmProgress->isVisible()) return false;
    windowShown = true;
    EXPECT_EQ(frmProgress->lblProgress->text(), QStringLiteral("Ожидание ответа сервера обмена"));
    EXPECT_TRUE(frmProgress->btnCancel->isEnabled());
    sincePressed.start();
    QTest::mouseClick(frmProgress->btnCancel, Qt::LeftButton);
    return true;
  });
  EXPECT_TRUE(http.GetFileList("d", QString()).isEmpty());
  ASSERT_TRUE(windowShown);
  const qint64 afterPress = sincePressed.elapsed();
  RecordProperty("cancel_ms", static_cast<int>(afterPress));
  EXPECT_LT(afterPress, 1000);
  EXPECT_EQ(http.GetLastError(), QStringLiteral("Запрос filelist.php к серверу обмена прерван"));
  EXPECT_TRUE(frmProgress.isNull());
  EXPECT_FALSE(http.IsBusy());
}

long peakKilobytes() {
  rusage u = {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST_F(HttpTest, HugeAnswersAreRefusedWithoutBeingHeld) {
  const long before = peakKilobytes();
  const QString limit = QStringLiteral("Ответ сервера больше допустимого размера 4 МБ");
  struct Row {
    const char* script;
    Hostile answer;
    std::function<bool(THTTPManager&)> call;
    QString message;
  };
  const auto list = [](THTTPManager& h) { return !h.GetFileList("d", QString()).isEmpty(); };
  const auto get = [this](THTTPManager& h) { return h.GetFile("d/f.zip", dir + "/f.zip", 0, 0); };
  const Row rows[] = {
      {"filelist.php", Hostile::Endless, list, "Ошибка запроса filelist.php к серверу обмена\r\r" + limit + "."},
      {"filelist.php", Hostile::EndlessAnnounced, list,
       "Ошибка запроса filelist.php к серверу обмена\r\r" + limit + " (объявлено 2048 МБ)."},
      {"fileread.php", Hostile::Endless, [](THTTPManager& h) { return !h.FileRead("d/f.zip").isEmpty(); },
       "Ошибка запроса fileread.php к серверу обмена\r\r" + limit + "."},
      {"auth.php", Hostile::Endless, [](THTTPManager& h) { return h.Auth(); },
       "Ошибка запроса auth.php к серверу обмена\r\r" + limit + "."},
      {"fileszdt.php", Hostile::Endless, get, "Ошибка загрузки файла f.zip (запрос fileszdt.php)\r\r" + limit + "."},
      {"filemd.php", Hostile::Endless, get, "Ошибка загрузки файла f.zip (запрос filemd.php)\r\r" + limit + "."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.script);
    FakeExchangeServer server;
    use(server);
    server.putFile("d/f.zip", "abcdef");
    server.setHostile(r.script, r.answer);
    EXPECT_FALSE(r.call(http));
    EXPECT_EQ(s(http.GetLastError()), s(r.message));
    // The reading stopped soon after the limit: the server could not send the 2 GB.
    EXPECT_LT(server.hostileBytesSent(), 256 << 20);
  }
  const long after = peakKilobytes();
  RecordProperty("peak_kb_before", static_cast<int>(before));
  RecordProperty("peak_kb_after", static_cast<int>(after));
  EXPECT_LT(after, 100 * 1024) << "peak memory of the test process in kB";
  EXPECT_LT(after - before, 100 * 1024) << "peak memory grew by " << (after - before) << " kB";
}

TEST_F(HttpTest, ADownloadTheDiskCannotTakeGivesTheSystemsReason) {
  FakeExchangeServer server;
  use(server);
  server.putFile("d/f.zip", content(200000));
  // The largest file this process may write, as a full disk would stop it.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old = {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 50000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = http.GetFile("d/f.zip", dir + "/f.zip", 0, 0);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(s(http.GetLastError()), s("Ошибка загрузки файла f.zip\r\rНе удается записать файл " + dir +
                                      "/f.zip: превышен допустимый размер файла (" +
                                      QString::fromLocal8Bit(strerror(EFBIG)) + ")"));
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList());
}

}  // namespace
