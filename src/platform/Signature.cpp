#include "platform/Signature.h"

#include <memory>
#include <openssl/evp.h>

#include <QFile>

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

QByteArray trustedPublicKey() {
  const QString setting =
      SettingsStore::read(SettingsHive::User, QStringLiteral("\\SOFTWARE\\QYV\\"), QStringLiteral("TrustedKey"));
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
