#pragma once
// Fixtures of the patcher suites: seeded file contents, BSDIFF40 patches made
// by Debian's bsdiff or assembled here from their parts, and file snapshots.
#include <cstdint>
#include <vector>

#include <sys/types.h>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace patchtest {

// n bytes from a PRNG seeded with seed (same bytes on every run).
QByteArray randomBytes(qsizetype n, std::uint32_t seed);

// The path of a program of the system (bsdiff, bspatch, sleep, ...); '' when absent.
QString systemProgram(const QString& name);

// Runs Debian's bsdiff; the patch bytes ('' when it fails).
QByteArray debianBsdiff(const QString& oldFile, const QString& newFile, const QString& patchFile);

struct Triple {
  std::int64_t x, y, z;
};

// The 8 bytes of a number (sign and magnitude, little-endian).
QByteArray offOut(std::int64_t v);
// A bzip2 stream of the bytes.
QByteArray bz2(const QByteArray& data);

// A patch assembled from its parts: header with the real block lengths.
QByteArray assemblePatch(const std::vector<Triple>& control, const QByteArray& diff, const QByteArray& extra,
                         std::int64_t newSize);

// The files (and folders) of a folder tree by relative path: what "nothing
// changed" and "the folder equals that version" are compared by.
struct Entry {
  QByteArray bytes;  // "<dir>" for a folder
  mode_t mode = 0644;
  bool operator==(const Entry& o) const { return bytes == o.bytes && mode == o.mode; }
};
using Tree = QMap<QString, Entry>;
// Every entry below dir, hidden ones too; links are not followed.
Tree readTree(const QString& dir);
// Writes the files of a tree (folders as needed) with their modes.
void writeTree(const QString& dir, const Tree& tree);
// The paths where two trees differ, for a readable failure.
QStringList treeDifferences(const Tree& a, const Tree& b);

// An Ed25519 key pair made for the test run: its private key in PEM beside
// the public one, which becomes the trusted key of the machine's settings.
QString testSigningKey();
// Makes the test key the trusted one again: a machine settings file of its
// own (holding what the one in use held), read-only in a read-only folder.
void trustTestSigningKey();
// A machine settings file of its own, in use from now on, whose
// "TrustedKey" is the given one; locked: read-only in a read-only folder.
QString writeMachineFile(const QString& trustedKey, bool locked);
// Signs the file with the distribution tool (file + ".sig"), by the test key
// or the given one.
bool signFile(const QString& file, const QString& privateKeyPem = QString());
// Another key pair, not trusted (its private key file), and its public half.
QString untrustedSigningKey();
QString untrustedPublicKey();

// The inner list of an archive taking a program folder from one version to
// the next, with the files it needs: "patch" lines with patches by Debian's
// bsdiff for changed files, "create" for new ones (program files under their
// work names), "delete" for removed ones, "rename" for the pairs given.
struct ArchiveContent {
  QStringList lines;                 // the inner list
  QMap<QString, QByteArray> files;   // stored name -> bytes
  QMap<QString, mode_t> modes;
};
ArchiveContent diffTrees(const Tree& from, const Tree& to, const QMap<QString, QString>& renames = {});
// Writes the archive: the list as "patch2.lst" (or the given name) in
// Windows-1251 with CRLF line ends, the files beside it; signed when asked.
bool writeArchive(const QString& archive, const ArchiveContent& content, bool sign = true,
                  const QString& listName = QStringLiteral("patch2.lst"));
// The outer list of archive names, Windows-1251 with CRLF line ends.
bool writeOuterList(const QString& list, const QStringList& archives);

}  // namespace patchtest
