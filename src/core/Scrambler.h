#pragma once
// The text scrambler: repeating-key XOR over the Windows-1251 form of a text,
// written as Base64 without its last two characters. It loses data (see
// EncryptStr) and is no protection: it only keeps shipped files and earlier
// stored values readable. The built-in key is the setting "ScrambleKey".
#include <QByteArray>
#include <QString>

// Default of "ScrambleKey" (7 printable single-byte characters); the
// preparation of scrambled update files uses the same key.
extern const QString DefaultScrambleKey;

// The key used when a caller passes none.
QString BuiltInScrambleKey();

// Base64 (CR LF after each full 76-character line) of XorStr, minus its last
// two characters. Restores exactly only some lengths (DecryptStr).
QString EncryptStr(const QString& S, const QString& Key);
QString DecryptStr(const QString& S, const QString& Key);
// Byte i combined with key byte (i mod key length); Data unchanged for an empty key.
QByteArray XorStr(const QByteArray& Data, const QByteArray& Key);
QByteArray XorWithBuiltInKey(const QByteArray& Data);
// The one line of a scrambled update file holding Text (built-in key), ended
// by CR LF; DecryptStr of the line gives Text back (a line break after it
// at most).
QByteArray ScrambledFileLine(const QString& Text);
// The machine's host name; '' when there is none.
QString GetLocalComputerName();

namespace qyv {
// Base64 as the scrambler writes and reads it.
QByteArray scramblerBase64Encode(const QByteArray& data);
QByteArray scramblerBase64Decode(const QByteArray& text);
}  // namespace qyv
