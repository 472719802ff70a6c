// Windows-1251, the per-user protection of passwords and the private
// temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "core/Scrambler.h"
#include "core/Session.h"
#include "platform/Cp1251.h"
#include "platform/DataProtection.h"
#include "platform/TempDir.h"

namespace {
// The C library's converter as the independent reference.
QString iconvFrom1251(const QByteArray& in) {
  // Converts through iconv and returns marker text when the converter is missing or a byte has no
  // mapping, so a mismatch shows as readable text in the failure.
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  if (cd == (iconv_t)-1) return QStringLiteral("<no iconv>");
  // Four output bytes per input byte plus slack bound the UTF-8 size; ol counts the space left, so
  // out.size() minus ol is the written length.
  QByteArray src = in, out(in.size() * 4 + 4, '\0');
  char* ip = src.data();
  char* op = out.data();
  size_t il = src.size(), ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == size_t(-1)) return QStringLiteral("<unmapped>");
  return QString::fromUtf8(out.constData(), out.size() - int(ol));
}

// Permission bits only; if stat fails, st stays zeroed and the mode reads as 0.
mode_t modeOf(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 0777;
}
}  // namespace

TEST(Cp1251, EveryByteMatchesTheReferenceAndRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    // Each byte must decode to exactly one character, match iconv except for byte 0x98, and encode
    // back to the same byte.
    const QByteArray one(1, char(b));
    const QString ch = qyv::fromCp1251(one);
    ASSERT_EQ(ch.size(), 1);
    if (b != 0x98) {
      EXPECT_EQ(ch, iconvFrom1251(one)) << "byte " << b;
    }
    EXPECT_EQ(qyv::toCp1251(ch), one) << "byte " << b;
  }
  // A character outside Windows-1251, here ü, is written as '?'; fitsCp1251 tells beforehand
  // whether a text fits.
  EXPECT_EQ(qyv::toCp1251(QStringLiteral("Ёж №5 «ü»")), QByteArray("\xA8\xE6 \xB9" "5 \xAB?\xBB"));
  EXPECT_FALSE(qyv::fitsCp1251(QStringLiteral("日本")));
  EXPECT_TRUE(qyv::fitsCp1251(QStringLiteral("Отчёт 0503127")));
}

class Protection : public ::testing::Test {
 protected:
  void SetUp() override {
    root = qyvtest::freshDir(QStringLiteral("protect"));
    // A fresh config folder gives each test its own key file.
    qputenv("XDG_CONFIG_HOME", root.toUtf8());
  }
  QString root;
};

TEST_F(Protection, RoundTripUnderAPrivateKeyFile) {
  // The empty text is protected and restored too; a stored value longer than two characters must
  // not contain the plain text.
  for (const QString& plain : {QStringLiteral("secret"), QStringLiteral("Пароль, с запятой\\"), QString()}) {
    QString stored, back;
    ASSERT_TRUE(qyv::protectText(plain, &stored));
    EXPECT_TRUE(stored.startsWith("aesgcm1:"));
    EXPECT_FALSE(plain.size() > 2 && stored.contains(plain));
    ASSERT_TRUE(qyv::unprotectText(stored, &back));
    EXPECT_EQ(back, plain);
  }
  // The key file is readable and writable by its owner only.
  EXPECT_EQ(modeOf(qyv::dataProtectionKeyPath()), 0600u);
  QString a, b;
  qyv::protectText("same", &a);
  qyv::protectText("same", &b);
  EXPECT_NE(a, b);  // a fresh nonce each time
}

TEST_F(Protection, TamperedOrForeignValuesDoNotOpen) {
  QString stored, back;
  ASSERT_TRUE(qyv::protectText("secret", &stored));
  // Flip one bit of the cipher text inside the Base64.
  QByteArray raw = QByteArray::fromBase64(stored.mid(8).toLatin1());
  // A single flipped bit must fail authentication; a truncated value or text that is not Base64
  // fails as well, and UnprotectDefaultPsw then gives empty text.
  raw[14] = char(raw[14] ^ 1);
  EXPECT_FALSE(qyv::unprotectText("aesgcm1:" + QString::fromLatin1(raw.toBase64()), &back));
  EXPECT_FALSE(qyv::unprotectText(stored.left(stored.size() - 4), &back));
  EXPECT_FALSE(qyv::unprotectText("aesgcm1:***", &back));
  EXPECT_EQ(UnprotectDefaultPsw("aesgcm1:***"), "");
  // Another user's key: the value does not open.
  ASSERT_TRUE(QFile::remove(qyv::dataProtectionKeyPath()));
  EXPECT_FALSE(qyv::unprotectText(stored, &back));
  EXPECT_EQ(UnprotectProxyPsw(stored), "");
}

TEST_F(Protection, EarlierFormsAreStillRead) {
  // "DefaultPsw" of an earlier version: scrambled with the computer name.
  const QString legacy = EncryptStr(QStringLiteral("pass123"), GetLocalComputerName());
  // Seven is one more than a multiple of three, the length the scrambler restores whole.
  EXPECT_EQ(UnprotectDefaultPsw(legacy), "pass123");  // 7 bytes: restored whole
  // "ProxyPsw" of an earlier version: readable text.
  EXPECT_EQ(UnprotectProxyPsw("proxy,pw"), "proxy,pw");
  // ProtectPassword output is read by both readers; an empty password stays empty.
  EXPECT_EQ(UnprotectProxyPsw(ProtectPassword("p2")), "p2");
  EXPECT_EQ(UnprotectDefaultPsw(ProtectPassword("Пароль")), "Пароль");
  EXPECT_EQ(ProtectPassword(""), "");
}

TEST_F(Protection, KeyFileThatIsNoFileFails) {
  // A folder in the key file's place makes protectText fail with an error, and ProtectPassword
  // then gives empty text.
  ASSERT_TRUE(QDir().mkpath(qyv::dataProtectionKeyPath()));
  QString stored, error;
  EXPECT_FALSE(qyv::protectText("x", &stored, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ProtectPassword("x"), "");
}

TEST(PrivateTemp, OneFolderOfTheUserWithMode0700) {
  const QString base = qyvtest::freshDir(QStringLiteral("tmpbase"));
  const QByteArray saved = qgetenv("TMPDIR");
  qputenv("TMPDIR", base.toUtf8());
  // The private folder is qyv- plus the user id under TMPDIR, with a trailing slash.
  const QString expected = base + "/qyv-" + QString::number(::getuid()) + "/";
  QString error;
  EXPECT_EQ(qyv::privateTempDir(&error), expected);
  EXPECT_EQ(modeOf(expected), 0700u);
  EXPECT_EQ(qyv::privateTempDir(), expected);  // the same folder each time

  ::chmod(QFile::encodeName(expected).constData(), 0755);
  EXPECT_EQ(qyv::privateTempDir(), expected);
  EXPECT_EQ(modeOf(expected), 0700u);  // closed again

  // A file or a link in its place is refused.
  QDir(expected).removeRecursively();
  // A plain file in the folder's place gives an empty path and an error; a symbolic link gives an
  // empty path too.
  ASSERT_TRUE(qyvtest::writeFile(base + "/qyv-" + QString::number(::getuid()), "x"));
  EXPECT_EQ(qyv::privateTempDir(&error), "");
  EXPECT_FALSE(error.isEmpty());
  QFile::remove(base + "/qyv-" + QString::number(::getuid()));
  QDir().mkpath(base + "/elsewhere");
  ASSERT_TRUE(QFile::link(base + "/elsewhere", base + "/qyv-" + QString::number(::getuid())));
  EXPECT_EQ(qyv::privateTempDir(), "");
  // TMPDIR is restored for the tests that follow.
  qputenv("TMPDIR", saved);
}
