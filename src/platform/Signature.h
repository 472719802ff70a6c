#pragma once
// Detached Ed25519 signatures of downloaded files (installers, patch
// archives, tools): the file's signature lies beside it as File + ".sig",
// the 64 signature bytes over the whole file. A file is used only when its
// signature verifies against the trusted public key.
#include <QByteArray>
#include <QString>

namespace qyv {

// Base64 of the 32 bytes of the public key built into the programs.
extern const char kBuiltInTrustedKey[];

// File + ".sig".
QString signatureFileOf(const QString& File);

// The trusted public key: "TrustedKey" (base64 of the 32 key bytes) of the
// machine's settings file when it is set there and that file can be neither
// written nor replaced by the user who runs the program; otherwise the
// built-in key. The user's own settings are not read for it.
QByteArray trustedPublicKey();

// True when SignatureFile holds a valid signature of File by the trusted key.
// False with the reason in *error otherwise (a file or signature that cannot
// be read, a malformed key or signature, a signature that does not verify).
bool VerifyFileSignature(const QString& File, const QString& SignatureFile, QString* error = nullptr);

}  // namespace qyv
