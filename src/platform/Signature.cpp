#include "platform/Signature.h"

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QFile>
#include <QFileInfo>

#include "platform/SettingsStore.h"

#ifndef QYV_TRUSTED_KEY
#error "QYV_TRUSTED_KEY (base64 of the release public key) must be defined by the build"
#endif

namespace qyv {

const char kBuiltInTrustedKey[] = QYV_TRUSTED_KEY;

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

QString signatureFileOf(const QString& File) { return File + QStringLiteral(".sig"); }

namespace {

bool inGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  const int got = ::getgroups(n, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether the user may write the entry. For an ordinary user the system
// answers (permission bits, access lists, read-only mounts); the superuser
// may write anything, so for him the permission bits alone count.
bool userMayWrite(const QByteArray& path, const struct stat& st) {
  if (::geteuid() != 0) return ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0;
  if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
  if (inGroup(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

// A folder in which the user could put another file in place of one owned
// by fileOwner.
bool userMayReplaceIn(const QString& folder, uid_t fileOwner) {
  const QByteArray p = QFile::encodeName(folder);
  struct stat st;
  if (::stat(p.constData(), &st) != 0) return true;
  if (!userMayWrite(p, st)) return false;
  // In a sticky folder only the owners of the file or the folder may.
  return !(st.st_mode & S_ISVTX) || st.st_uid == ::geteuid() || fileOwner == ::geteuid();
}

// The machine's settings file stands for the machine only when the user who
// runs the program can neither write it nor replace it (through its link
// or in its folder).
bool userCannotChange(const QString& path) {
  const QFileInfo link(path);
  const QString real = link.canonicalFilePath();
  if (real.isEmpty()) return false;
  const QByteArray p = QFile::encodeName(real);
  struct stat st;
  if (::stat(p.constData(), &st) != 0 || !S_ISREG(st.st_mode) || userMayWrite(p, st)) return false;
  if (userMayReplaceIn(QFileInfo(real).absolutePath(), st.st_uid)) return false;
  return !link.isSymLink() || !userMayReplaceIn(link.absolutePath(), st.st_uid);
}

}  // namespace

QByteArray trustedPublicKey() {
  // The user's own settings are never asked: whatever can write them would
  // make its own archives pass.
  const QString machine = SettingsStore::machineFilePath();
  QString setting;
  if (userCannotChange(machine))
    setting = SettingsStore::read(SettingsHive::Machine, QStringLiteral("\\SOFTWARE\\QYV\\"), QStringLiteral("TrustedKey"));
  const QByteArray text = setting.trimmed().isEmpty() ? QByteArray(kBuiltInTrustedKey) : setting.trimmed().toLatin1();
  return QByteArray::fromBase64(text);
}

bool VerifyFileSignature(const QString& File, const QString& SignatureFile, QString* error) {
  const QByteArray key = trustedPublicKey();
  if (key.size() != 32) return fail(error, QStringLiteral("Недопустимый открытый ключ проверки подписи"));
  QFile sigFile(SignatureFile);
  if (!sigFile.open(QIODevice::ReadOnly))
    return fail(error, QStringLiteral("Нет подписи файла %1").arg(File));
  const QByteArray sig = sigFile.read(65);
  if (sig.size() != 64) return fail(error, QStringLiteral("Недопустимая подпись файла %1").arg(File));

  QFile f(File);
  if (!f.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("Невозможно прочитать файл %1").arg(File));
  // Mapped, not copied: installers are large.
  const qint64 size = f.size();
  const uchar* data = size > 0 ? f.map(0, size) : nullptr;
  QByteArray whole;
  if (size > 0 && !data) {
    whole = f.readAll();
    if (whole.size() != size) return fail(error, QStringLiteral("Невозможно прочитать файл %1").arg(File));
    data = reinterpret_cast<const uchar*>(whole.constData());
  }

  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), std::size_t(key.size())));
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  static const unsigned char empty = 0;
  const bool ok = pkey && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
                  EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()), 64,
                                   data ? data : &empty, std::size_t(size)) == 1;
  if (!ok) return fail(error, QStringLiteral("Подпись файла %1 не подтверждена").arg(File));
  return true;
}

}  // namespace qyv
