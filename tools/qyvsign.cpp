// Signs a file for distribution: writes the detached Ed25519 signature that
// the programs verify before they use a downloaded file.
//
//   qyvsign KEY FILE [SIG]   KEY: the private key in PEM (PKCS#8), as made by
//                            "openssl genpkey -algorithm ed25519";
//                            SIG: the signature file, FILE.sig by default
#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QFile>
#include <QSaveFile>

#include "platform/Signature.h"

namespace {

int fail(const char* what, const QString& name) {
  std::fprintf(stderr, "qyvsign: %s %s\n", what, qPrintable(name));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: qyvsign KEY FILE [SIG]\n");
    return 2;
  }
  const QString keyName = QFile::decodeName(argv[1]);
  const QString fileName = QFile::decodeName(argv[2]);
  const QString sigName = argc == 4 ? QFile::decodeName(argv[3]) : qyv::signatureFileOf(fileName);

  QFile keyFile(keyName);
  if (!keyFile.open(QIODevice::ReadOnly)) return fail("cannot read the key", keyName);
  const QByteArray pem = keyFile.readAll();
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return fail("not an Ed25519 private key:", keyName);

  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return fail("cannot read", fileName);
  const QByteArray data = file.readAll();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char sig[64];
  std::size_t sigLen = sizeof sig;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &sigLen, reinterpret_cast<const unsigned char*>(data.constData()),
                     std::size_t(data.size())) != 1 ||
      sigLen != sizeof sig)
    return fail("cannot sign", fileName);

  QSaveFile out(sigName);
  if (!out.open(QIODevice::WriteOnly) || out.write(reinterpret_cast<const char*>(sig), 64) != 64 || !out.commit())
    return fail("cannot write", sigName);
  return 0;
}
