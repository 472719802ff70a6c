/*
 * Encrypts texts with AES-256-GCM through OpenSSL under a 32-byte per-user key kept in a file at
 * dataProtectionKeyPath. protectText and unprotectText both load the key on every call through
 * loadOrCreateKey. That function reads an existing file with readKeyFile, or writes a new one
 * through a temporary file and link(), so racing processes end up sharing one key. A stored value
 * is the prefix followed by Base64 of the nonce, the cipher text and the tag.
 */
#include "platform/DataProtection.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace qyv {

namespace {
constexpr int kKeyLen = 32;
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;
// kPrefix is stripped by its length (sizeof minus the terminator) before decoding; kAad is fed in
// as associated data, which is authenticated but never stored.
const char kPrefix[] = "aesgcm1:";
const char kAad[] = "QYV protected value";

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

bool readKeyFile(const QByteArray& path, QByteArray* key, QString* error) {
  // O_NOFOLLOW makes a symbolic link at the key path fail here instead of being followed.
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    setError(error, QStringLiteral("cannot open the key file: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return false;
  }
  struct stat st {};
  // The key must be a regular file owned by the running user; anything else is refused without
  // being read.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
  if (!ok) {
    setError(error, QStringLiteral("the key file is not a file of this user"));
  } else {
    // Any group or other permission bits are cut back to mode 0600.
    if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    char buf[kKeyLen + 1];
    // Reading one byte past the key length tells a 32-byte file from a longer one: only exactly 32
    // bytes pass.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ok = n == kKeyLen;
    if (ok) *key = QByteArray(buf, kKeyLen);
    else setError(error, QStringLiteral("the key file is damaged"));
  }
  ::close(fd);
  return ok;
}

bool loadOrCreateKey(QByteArray* key, QString* error) {
  const QString path = dataProtectionKeyPath();
  const QByteArray p = QFile::encodeName(path);
  // A dangling symbolic link also counts as present, so readKeyFile refuses it instead of a new
  // key being written through it.
  if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) return readKeyFile(p, key, error);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    setError(error, QStringLiteral("cannot create the folder of the key file"));
    return false;
  }
  QByteArray fresh(kKeyLen, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), kKeyLen) != 1) {
    setError(error, QStringLiteral("no random bytes"));
    return false;
  }
  // The temporary file sits beside the key path, so link() stays on one filesystem; it gets mode
  // 0600 and is synced before it appears under the real name.
  QByteArray tmp = p + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    setError(error, QStringLiteral("cannot write the key file"));
    return false;
  }
  bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, fresh.constData(), kKeyLen) == kKeyLen && ::fsync(fd) == 0;
  ::close(fd);
  // link() never replaces: when another process made the key first, use theirs.
  if (ok && ::link(tmp.constData(), p.constData()) != 0 && errno != EEXIST) ok = false;
  ::unlink(tmp.constData());
  if (!ok) {
    setError(error, QStringLiteral("cannot write the key file"));
    return false;
  }
  // The returned key always comes from the file under its final name, never from the fresh bytes,
  // whichever process made it.
  return readKeyFile(p, key, error);
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;
}  // namespace

QString dataProtectionKeyPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/QYV/qyv.key");
}

bool isProtectedText(const QString& stored) { return stored.startsWith(QLatin1String(kPrefix)); }

bool protectText(const QString& plain, QString* out, QString* error) {
  QByteArray key;
  if (!loadOrCreateKey(&key, error)) return false;
  const QByteArray data = plain.toUtf8();
  QByteArray nonce(kNonceLen, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceLen) != 1) {
    setError(error, QStringLiteral("no random bytes"));
    return false;
  }
  Ctx ctx(EVP_CIPHER_CTX_new());
  // GCM adds no padding, so the cipher text is as long as the UTF-8 data and the tag goes right
  // after it. For "abc" that is 3 + 16 bytes; with the 12-byte nonce it is 31 bytes, which makes
  // 44 Base64 characters, or 52 with the prefix.
  QByteArray cipher(data.size() + kTagLen, '\0');
  int len = 0, fin = 0;
  auto u = [](QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); };
  auto cu = [](const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); };
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, cu(key), cu(nonce)) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad),
                              static_cast<int>(sizeof kAad - 1)) == 1 &&
            EVP_EncryptUpdate(ctx.get(), u(cipher), &len, cu(data), static_cast<int>(data.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), u(cipher) + len, &fin) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, u(cipher) + data.size()) == 1;
  if (!ok) {
    setError(error, QStringLiteral("encryption failed"));
    return false;
  }
  *out = QLatin1String(kPrefix) + QString::fromLatin1((nonce + cipher).toBase64());
  return true;
}

bool unprotectText(const QString& stored, QString* out, QString* error) {
  if (!isProtectedText(stored)) {
    setError(error, QStringLiteral("not a protected value"));
    return false;
  }
  const auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(sizeof kPrefix - 1)).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  // 28 bytes is the least a value can hold: the nonce and the tag around an empty cipher text. The
  // form is checked before any key is loaded.
  if (!decoded || decoded.decoded.size() < kNonceLen + kTagLen) {
    setError(error, QStringLiteral("the protected value is damaged"));
    return false;
  }
  QByteArray key;
  if (!loadOrCreateKey(&key, error)) return false;
  const QByteArray& all = decoded.decoded;
  const QByteArray nonce = all.left(kNonceLen);
  const QByteArray cipher = all.mid(kNonceLen, all.size() - kNonceLen - kTagLen);
  QByteArray tag = all.right(kTagLen);
  QByteArray plain(cipher.size(), '\0');
  auto cu = [](const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); };
  Ctx ctx(EVP_CIPHER_CTX_new());
  int len = 0, fin = 0;
  // The expected tag is set before the final step, which fails unless the cipher text, associated
  // data, nonce and key all agree with it.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, cu(key), cu(nonce)) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(kAad),
                              static_cast<int>(sizeof kAad - 1)) == 1 &&
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, cu(cipher),
                              static_cast<int>(cipher.size())) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &fin) == 1;
  if (!ok) {
    setError(error, QStringLiteral("the protected value does not open with this user's key"));
    return false;
  }
  *out = QString::fromUtf8(plain);
  return true;
}

}  // namespace qyv
