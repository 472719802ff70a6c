// The session: defaults, version texts, user agent; the version blocks of
// our executables.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "TestSupport.h"
#include "core/Session.h"
#include "core/base/FileVersion.h"

// A fresh TSession starts with no connection or logon, the listed texts empty, ids and modes zero,
// BackupOnImport as the only true flag among those checked, and set update and backup folders. The
// user agent carries a Windows NT version that is not fixed here, so only its fixed start and end
// are checked.
TEST(Session, DefaultsAfterConstruction) {
  TSession s;
  EXPECT_FALSE(s.DBConnected);
  EXPECT_FALSE(s.LoggedOn);
  for (const QString* t : {&s.DBPath, &s.User, &s.Password, &s.Organization, &s.ReportSet, &s.MonthStr, &s.YearStr,
                           &s.TemplatesDir, &s.ServerHost, &s.ProxyUser, &s.ProxyPsw})
    EXPECT_TRUE(t->isEmpty());
  EXPECT_EQ(s.UserId, 0);
  EXPECT_EQ(s.OrganizationId, 0);
  EXPECT_EQ(s.ReportSetId, 0);
  EXPECT_EQ(s.Mode, 0);
  EXPECT_EQ(s.SubMode, 0);
  EXPECT_EQ(s.UpdateDir, "UPDATE/");
  EXPECT_EQ(s.BackupDir, "BACKUP/");
  for (bool f : {s.ShowAllForms, s.NoLoginAsUchr, s.SubdirsOnImport, s.IsThousandSeparator, s.FullOrgName,
                 s.NoRemovableDrives, s.ExportFK_0503769_1214_otd})
    EXPECT_FALSE(f);
  EXPECT_TRUE(s.BackupOnImport);
  EXPECT_EQ(s.UpdatePrgInterval, 0);
  EXPECT_EQ(s.UpdateOtchInterval, 0);
  EXPECT_EQ(s.PeriodBackUp, 0);
  EXPECT_EQ(s.ColorAutosum, 65535u);
  EXPECT_EQ(s.ColorControl, 128u);
  EXPECT_EQ(s.ColorFAutosum, 0u);
  EXPECT_EQ(s.ColorFControl, 16777215u);
  EXPECT_TRUE(s.HTTPUserAgent.startsWith("Mozilla/5.0 (Windows; U; MSIE 8.0; Windows NT "));
  EXPECT_TRUE(s.HTTPUserAgent.endsWith("; ru-RU)"));
  EXPECT_TRUE(DefaultServerHost.startsWith("https://") && DefaultServerHost.endsWith("/QYV"));
}

// The session's version text and the version block inside the test executable both come from
// compiledVersion; ExeVersion leaves out the release number that the block carries.
TEST(Session, ExecutableVersionIsCompiledIn) {
  const qyv::VersionNumbers v = qyv::compiledVersion();
  TSession s;
  EXPECT_EQ(s.ExeVersion, TSession::MakeExeVersion(v.major, v.minor, v.build));
  int a = -1, b = -1, c = -1, d = -1;
  ASSERT_TRUE(GetFileVersionNumbers(QCoreApplication::applicationFilePath(), a, b, c, d));
  EXPECT_EQ(QList<int>({a, b, c, d}), QList<int>({v.major, v.minor, v.release, v.build}));
}

// MakeExeVersion pads the build to three digits: 5 gives "005", and 1234 stays whole. ReadVersions
// takes the program version from the first line of PRGVERSION and the needed executable version
// from its third line. It accepts CRLF or LF, a missing final newline and three leading bytes
// before the first line. Without the file, the program version is the executable's own.
TEST(Session, VersionTexts) {
  EXPECT_EQ(TSession::MakeExeVersion(1, 0, 847), "1.0.847");
  EXPECT_EQ(TSession::MakeExeVersion(1, 0, 5), "1.0.005");
  EXPECT_EQ(TSession::MakeExeVersion(2, 11, 1234), "2.11.1234");
  const QString dir = qyvtest::freshDir(QStringLiteral("prg"));
  struct Case { QByteArray file; bool present; QString prg, need; } cases[] = {
      {"", false, "1.0.847", ""},
      {"1.0.900\r\nchanges\r\n", true, "1.0.900", ""},
      {"1.0.900\nchanges\n1.0.850\n", true, "1.0.900", "1.0.850"},
      {"1.0.900\nchanges\n1.0.850", true, "1.0.900", "1.0.850"},
      {"\xEF\xBB\xBF" "1.0.901\n", true, "1.0.901", ""}};
  for (const auto& c : cases) {
    // Removing the file first keeps a case without it from reading the file left by the case
    // before.
    QFile::remove(dir + "/PRGVERSION");
    if (c.present) {
      ASSERT_TRUE(qyvtest::writeFile(dir + "/PRGVERSION", c.file));
    }
    TSession s;
    s.ReadVersions(dir, 1, 0, 847);
    EXPECT_EQ(s.ExeVersion, "1.0.847");
    EXPECT_EQ(s.PrgVersion, c.prg) << c.file.constData();
    EXPECT_EQ(s.PrgVersionDistrib, c.prg);
    EXPECT_EQ(s.NeedExeVersion, c.need) << c.file.constData();
  }
  EXPECT_EQ(TSession::MakeHTTPUserAgent("6.1"), "Mozilla/5.0 (Windows; U; MSIE 8.0; Windows NT 6.1; ru-RU)");
}

TEST(FileVersion, BlocksAreFoundInsideFiles) {
  const QString dir = qyvtest::freshDir(QStringLiteral("ver"));
  // A block past a read chunk and after a false start.
  QByteArray big(3 * 1024 * 1024 - 10, 'x');
  // A zero byte ends each block's text, so "garbage" is tried and rejected as a version before the
  // search moves on to the next marker.
  big += QByteArray("QYV-FILE-VERSION:garbage") + '\0' + "QYV-FILE-VERSION:" + "2.7.1.847" + '\0' + "tail";
  ASSERT_TRUE(qyvtest::writeFile(dir + "/prog", big));
  int a = 0, b = 0, c = 0, d = 0;
  QString error;
  ASSERT_TRUE(GetFileVersionNumbers(dir + "/prog", a, b, c, d, &error));
  EXPECT_EQ(QList<int>({a, b, c, d}), QList<int>({2, 7, 1, 847}));
  // A missing file, a file without the marker and a directory all fail with the same message
  // naming the path. The plain file is written inside the loop, so it exists before its turn
  // comes.
  for (const QString& bad : {dir + "/none", dir + "/plain", dir})
  {
    qyvtest::writeFile(dir + "/plain", "no version here");
    EXPECT_FALSE(GetFileVersionNumbers(bad, a, b, c, d, &error));
    EXPECT_EQ(error, "Can't get file version information for " + bad);
  }
}
