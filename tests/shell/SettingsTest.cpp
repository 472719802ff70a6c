// The settings loader and the command-line switches.
#include <QMainWindow>

#include "ShellFixture.h"
#include "platform/Variant.h"
#include "shell/MainWindow.h"

namespace {
// Adds nothing to ShellFixture. Each test still gets the fixture's fresh program folder, private
// settings and fake shell data, and it gets a session only when it calls makeSession.
class Settings : public ShellFixture {};
}  // namespace

// This is a plain TEST with no fixture, so the switch helpers are checked on argument lists alone.
// Switch names match in any case ("-MAXIMIZE", "-FullScreen") but only as whole arguments:
// "-maximizex" sets nothing. Full screen gives both the maximized state and the frameless flag.
TEST(Switches, WholeArgumentsAndValueSwitches) {
  struct Row {
    QStringList args;
    bool maximized;
    bool frameless;
  } rows[] = {
      {{}, false, false},
      {{QStringLiteral("-MAXIMIZE")}, true, false},
      {{QStringLiteral("-maximizex")}, false, false},
      {{QStringLiteral("-fullscreen")}, true, true},
      {{QStringLiteral("-FullScreen"), QStringLiteral("-maximize")}, true, true},
  };
  // Each row builds its own TfrmMain, so the state or flags set by one row cannot carry into the
  // next.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args.join(QLatin1Char(' ')).toStdString());
    TfrmMain frm;
    frm.ApplyWindowSwitches(r.args);
    EXPECT_EQ(bool(frm.windowState() & Qt::WindowMaximized), r.maximized);
    EXPECT_EQ(bool(frm.windowFlags() & Qt::FramelessWindowHint), r.frameless);
  }

  // In every row, skip is the length of sw: 5 for "-base" and 4 for "-org". The value is what
  // follows that many characters, with the switch matched in any case. Surrounding quotes are
  // stripped and anything after the closing quote is dropped, as with the trailing "x". The switch
  // may stand at any position, as "-org" after "-nologo" shows.
  struct ValueRow {
    QStringList args;
    const char* sw;
    int skip;
    bool found;
    QString value;
  } values[] = {
      {{QStringLiteral("-base/srv/Data/Q.fdb")}, "-base", 5, true, QStringLiteral("/srv/Data/Q.fdb")},
      {{QStringLiteral("-BASE\"/home/u/my db/q.fdb\"")}, "-base", 5, true, QStringLiteral("/home/u/my db/q.fdb")},
      {{QStringLiteral("-basehost:/db/q.fdb")}, "-base", 5, true, QStringLiteral("host:/db/q.fdb")},
      {{QStringLiteral("-nologo"), QStringLiteral("-org0101000000000000")}, "-org", 4, true,
       QStringLiteral("0101000000000000")},
      {{QStringLiteral("-org\"0101000000000000\"x")}, "-org", 4, true, QStringLiteral("0101000000000000")},
      {{QStringLiteral("-nologo")}, "-base", 5, false, QString()},
  };
  for (const ValueRow& v : values) {
    SCOPED_TRACE(v.args.join(QLatin1Char(' ')).toStdString());
    QString got;
    // When the switch is absent, the result is false and got stays an empty string.
    EXPECT_EQ(FindValueSwitch(v.args, QString::fromLatin1(v.sw), v.skip, &got), v.found);
    EXPECT_EQ(got, v.value);
  }

  // "-base" also takes its path from the next argument when it stands alone.
  struct BaseRow {
    QStringList args;
    bool found;
    QString value;
  } bases[] = {
      {{QStringLiteral("-base"), QStringLiteral("/srv/Data/Q.fdb")}, true, QStringLiteral("/srv/Data/Q.fdb")},
      {{QStringLiteral("-base/srv/Data/Q.fdb"), QStringLiteral("/other.fdb")}, true, QStringLiteral("/srv/Data/Q.fdb")},
      {{QStringLiteral("-nologo"), QStringLiteral("-BASE"), QStringLiteral("\"/x y/q.fdb\"")}, true,
       QStringLiteral("/x y/q.fdb")},
      {{QStringLiteral("-base"), QStringLiteral("host:/db/q.fdb")}, true, QStringLiteral("host:/db/q.fdb")},
      {{QStringLiteral("-base")}, true, QString()},
      {{QStringLiteral("-base"), QStringLiteral("-noupd")}, true, QString()},
      {{QStringLiteral("-nologo")}, false, QString()},
  };
  // A value glued to "-base" wins over the next argument. A lone "-base" with nothing after it, or
  // followed by another switch such as "-noupd", still reports true but leaves the value empty.
  // Callers therefore have to check the value as well as the result.
  for (const BaseRow& b : bases) {
    SCOPED_TRACE(b.args.join(QLatin1Char(' ')).toStdString());
    QString got;
    EXPECT_EQ(FindBaseSwitch(b.args, &got), b.found);
    EXPECT_EQ(got, b.value);
  }
}

// Checks the order in which the database path is chosen. With no setting and no switch it is
// "./qyv.fdb". A machine-wide "Base" value replaces that default and is also handed to the shell
// data as dbName. The -base switch beats both.
TEST_F(Settings, DatabasePathFromSwitchThenMachineFileThenDefault) {
  makeSession();
  TAppControl app;
  app.LoadDBConfig();
  EXPECT_EQ(gSession->DBPath, QStringLiteral("./qyv.fdb"));
  WriteRegLM(RegKeyRoot, QStringLiteral("Base"), QStringLiteral("/data/Base.fdb"));
  app.LoadDBConfig();
  EXPECT_EQ(gSession->DBPath, QStringLiteral("/data/Base.fdb"));
  EXPECT_EQ(data.dbName, QStringLiteral("/data/Base.fdb"));
  // As an earlier version could leave it.
  WriteRegLM(RegKeyRoot, QStringLiteral("Base"), QStringLiteral(".\\qyv.fdb"));
  // Backslashes in the machine value come back as slashes: ".\\qyv.fdb" is loaded as "./qyv.fdb".
  app.LoadDBConfig();
  EXPECT_EQ(data.dbName, QStringLiteral("./qyv.fdb"));
  // The machine value is still stored here, yet the switch wins. The quotes around a path with a
  // space are removed.
  SetProgramArguments({QStringLiteral("-nologo"), QStringLiteral("-base\"/x y/Q.fdb\"")});
  app.LoadDBConfig();
  EXPECT_EQ(gSession->DBPath, QStringLiteral("/x y/Q.fdb"));
}

// LoadDBConfig hands the administrator password from the user settings to the data module without
// connecting, so connects stays 0. The password is therefore already in place when ConnectDB runs
// afterwards.
TEST_F(Settings, DatabaseConfigPassesTheAdministratorPasswordBeforeAnyConnection) {
  makeSession();
  setCU(QStringLiteral("DBAdminPassword"), QStringLiteral("fb-secret"));
  TAppControl app;
  app.LoadDBConfig();
  EXPECT_EQ(data.adminPassword, QStringLiteral("fb-secret"));
  EXPECT_EQ(data.connects, 0);
  app.ConnectDB();
  EXPECT_TRUE(gSession->DBConnected);
}

TEST_F(Settings, LoadersFallBackToTheirDefaults) {
  setCU(QStringLiteral("ServerHost"), QString());  // the fixture's address
  makeSession();
  // Organisations and report sets exist in the fake data, but no default id is stored yet. Both
  // loaders therefore fall back to "---" with id -1.
  data.orgs = {{7, QStringLiteral("0101000000000000"), QStringLiteral("Школа"), QString()}};
  data.sets = {{3, QStringLiteral("Годовая")}};
  TAppControl app;
  app.LoadDefaultOrganization();
  app.LoadDefaultReportSet();
  app.LoadDefaultMonth();
  app.LoadDefaultYear();
  app.LoadTemplatesDir();
  app.LoadOtherSettings();
  const TSession& s = *gSession;
  EXPECT_EQ(s.Organization, QStringLiteral("---"));
  EXPECT_EQ(s.OrganizationId, -1);
  EXPECT_EQ(s.ReportSet, QStringLiteral("---"));
  EXPECT_EQ(s.ReportSetId, -1);
  // Month and year default to today's date, with the month zero-padded to two digits and the year
  // given in four.
  EXPECT_EQ(s.MonthStr, QDate::currentDate().toString(QStringLiteral("MM")));
  EXPECT_EQ(s.YearStr, QDate::currentDate().toString(QStringLiteral("yyyy")));
  // The default templates folder carries a trailing slash.
  EXPECT_EQ(s.TemplatesDir, QStringLiteral("TEMPLATES/"));
  EXPECT_EQ(s.ServerHost, DefaultServerHost);
  EXPECT_EQ(s.UpdatePrgInterval, 30);
  EXPECT_EQ(s.UpdateOtchInterval, 30);
  EXPECT_EQ(s.PeriodBackUp, 1);
  EXPECT_EQ(s.ColorAutosum, 65535u);
  EXPECT_EQ(s.ColorFAutosum, 0u);
  EXPECT_EQ(s.ColorControl, 128u);
  EXPECT_EQ(s.ColorFControl, 16777215u);
  EXPECT_FALSE(s.NoLoginAsUchr);

  // The second round stores values the loaders must check. "often" is not a number, so its
  // interval falls back to 30. "0" is accepted as a real zero. " 1" with a leading space does not
  // count as true, while "1" does. "red" leaves the colour at its default.
  setCU(QStringLiteral("DefaultOrganization"), QStringLiteral("7"));
  setCU(QStringLiteral("DefaultReportSet"), QStringLiteral("3"));
  setCU(QStringLiteral("DefaultMonth"), QStringLiteral("09"));
  setCU(QStringLiteral("TemplatesDir"), QStringLiteral("My\\Templates"));
  setCU(QStringLiteral("UpdateOtchInterval"), QStringLiteral("often"));
  setCU(QStringLiteral("UpdatePrgInterval"), QStringLiteral("0"));
  setCU(QStringLiteral("NoLoginAsUchr"), QStringLiteral(" 1"));
  setCU(QStringLiteral("FullOrgName"), QStringLiteral("1"));
  setCU(QStringLiteral("ColorControl"), QStringLiteral("red"));
  // WriteProtected stores the proxy password in protected form. The loader returns the plain text,
  // while the raw stored value differs from it.
  TAppControl::WriteProtected(QStringLiteral("ProxyPsw"), QStringLiteral("p;x"));
  app.LoadDefaultOrganization();
  app.LoadDefaultReportSet();
  app.LoadDefaultMonth();
  app.LoadTemplatesDir();
  app.LoadOtherSettings();
  EXPECT_EQ(s.Organization, QStringLiteral("Школа"));
  EXPECT_EQ(s.OrganizationId, 7);
  EXPECT_EQ(s.ReportSet, QStringLiteral("Годовая"));
  EXPECT_EQ(s.MonthStr, QStringLiteral("09"));
  // A stored "My\\Templates" becomes "My/Templates/": backslashes are turned into slashes and the
  // trailing slash is added.
  EXPECT_EQ(s.TemplatesDir, QStringLiteral("My/Templates/"));
  EXPECT_EQ(s.UpdateOtchInterval, 30);
  EXPECT_EQ(s.UpdatePrgInterval, 0);
  EXPECT_FALSE(s.NoLoginAsUchr);
  EXPECT_TRUE(s.FullOrgName);
  EXPECT_EQ(s.ColorControl, 128u);
  EXPECT_EQ(s.ProxyPsw, QStringLiteral("p;x"));
  EXPECT_NE(cu(QStringLiteral("ProxyPsw")), QStringLiteral("p;x"));
  // A readable proxy password of an earlier version is still read.
  setCU(QStringLiteral("ProxyPsw"), QStringLiteral("old-plain"));
  // A value not in protected form is taken as it stands.
  app.LoadOtherSettings();
  EXPECT_EQ(s.ProxyPsw, QStringLiteral("old-plain"));
}

// Both the -org switch and the stored DefaultOrganization point at id 7 at first. The second start
// has a code that matches no organisation: the switch still wins, and the session gets id -1 with
// an empty name rather than the stored default or "---".
TEST_F(Settings, OrgSwitchWinsAndAnUnknownCodeGivesNoInstitution) {
  makeSession();
  data.orgs = {{7, QStringLiteral("0101000000000000"), QStringLiteral("Школа"), QString()}};
  setCU(QStringLiteral("DefaultOrganization"), QStringLiteral("7"));
  TAppControl app;
  SetProgramArguments({QStringLiteral("-org0101000000000000")});
  app.LoadDefaultOrganization();
  EXPECT_EQ(gSession->OrganizationId, 7);
  SetProgramArguments({QStringLiteral("-org9999999999999999")});
  app.LoadDefaultOrganization();
  EXPECT_EQ(gSession->OrganizationId, -1);
  EXPECT_EQ(gSession->Organization, QString());
}

// With IsThousandSeparator set, a '.' or ',' separator is replaced by a no-break space (U+00A0),
// while a plain space is kept. formatSettings() hands out a shared object, so its separator is
// saved first and put back after the loop.
TEST_F(Settings, ThousandSeparatorNeverLooksLikeADecimalOne) {
  makeSession();
  setCU(QStringLiteral("IsThousandSeparator"), QStringLiteral("1"));
  qyv::FormatSettings& fs = qyv::formatSettings();
  const QChar saved = fs.thousandSeparator;
  for (QChar sep : {QLatin1Char('.'), QLatin1Char(','), QLatin1Char(' ')}) {
    fs.thousandSeparator = sep;
    // A temporary TAppControl is enough: only its effect on the shared format settings is checked.
    TAppControl().LoadOtherSettings();
    EXPECT_EQ(fs.thousandSeparator, sep == QLatin1Char(' ') ? QChar(' ') : QChar(0x00A0));
  }
  fs.thousandSeparator = saved;
}
