#pragma once
// Per-user protection of the remembered passwords: AES-256-GCM under a random
// key that lives in a file of the user's own (mode 0600) beside the user
// settings. A protected value is "aesgcm1:" followed by Base64 of the 12-byte
// nonce, the cipher text and the 16-byte tag.
#include <QString>

namespace qyv {

// $XDG_CONFIG_HOME/QYV/qyv.key
QString dataProtectionKeyPath();

// True when the text has the protected form (whether or not it opens).
bool isProtectedText(const QString& stored);

// Creates the key file on first use. False (and *error) when the key file
// cannot be made or read.
bool protectText(const QString& plain, QString* out, QString* error = nullptr);

// False when the value is not in the protected form, was changed, or was
// made under another key.
bool unprotectText(const QString& stored, QString* out, QString* error = nullptr);

}  // namespace qyv
