/*
 * Builds the inputs the patch tests compare against: seeded random bytes, BSDIFF40 patches
 * assembled from control triples with sign-magnitude 64-bit fields and bzip2 blocks, folder
 * snapshots as maps from relative path to bytes and mode, and archives made by diffing two
 * snapshots into list lines plus stored files. Signing uses ED25519 keys written as PEM files,
 * with the trusted public key written into a fresh machine settings file that QYV_MACHINE_INI
 * points at. Creating the test key the first time also trusts it, so signing with it works without
 * extra setup.
 */
#include "PatchFixtures.h"

#include <bzlib.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <random>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "TestSupport.h"
#include "core/base/FileUtils.h"
#include "core/base/PatchList.h"
#include "core/base/ZipUtils.h"
#include "platform/Cp1251.h"
#include "platform/SettingsStore.h"

namespace patchtest {

// The same seed and length always give the same bytes; each byte is the low 8 bits of one mt19937
// output.
QByteArray randomBytes(qsizetype n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  QByteArray b(n, Qt::Uninitialized);
  for (qsizetype i = 0; i < n; ++i) b[i] = char(gen() & 0xFF);
  return b;
}

// Empty when the program is not found on PATH.
QString systemProgram(const QString& name) { return QStandardPaths::findExecutable(name); }

QByteArray debianBsdiff(const QString& oldFile, const QString& newFile, const QString& patchFile) {
  QByteArray out;
  if (qyvtest::runProgram(systemProgram(QStringLiteral("bsdiff")), {oldFile, newFile, patchFile}, &out) != 0)
    return {};
  return qyvtest::readFile(patchFile);
}

// The magnitude is written little-endian and the sign goes in the top bit of byte 7, so -5 becomes
// 05 00 00 00 00 00 00 80. Negating through unsigned arithmetic keeps INT64_MIN from overflowing.
QByteArray offOut(std::int64_t v) {
  std::uint64_t m = v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
  QByteArray b(8, '\0');
  for (int i = 0; i < 8; ++i) b[i] = char((m >> (8 * i)) & 0xFF);
  if (v < 0) b[7] = char(b[7] | 0x80);
  return b;
}

QByteArray bz2(const QByteArray& data) {
  // The buffer size follows bzip2's stated bound for its output (input + 1% + 600).
  unsigned int size = unsigned(data.size() + data.size() / 100 + 600);
  QByteArray out(qsizetype(size), '\0');
  BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.constData()), unsigned(data.size()), 9, 0,
                           30);
  out.resize(qsizetype(size));
  return out;
}

// The layout is magic, compressed control and difference lengths, the new size, then the three
// blocks. newSize is passed separately so tests can make it disagree with the triples.
QByteArray assemblePatch(const std::vector<Triple>& control, const QByteArray& diff, const QByteArray& extra,
                         std::int64_t newSize) {
  QByteArray ctrl;
  for (const Triple& t : control) ctrl += offOut(t.x) + offOut(t.y) + offOut(t.z);
  const QByteArray c = bz2(ctrl), d = bz2(diff), e = bz2(extra);
  return QByteArray("BSDIFF40") + offOut(c.size()) + offOut(d.size()) + offOut(newSize) + c + d + e;
}

Tree readTree(const QString& dir) {
  Tree t;
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st;
    // lstat reads a symlink's own mode; entries that cannot be stat'ed are left out.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
    Entry e;
    e.mode = st.st_mode & 0777;
    // Folders are recorded with the marker bytes "<dir>", so their contents never need to be read.
    e.bytes = S_ISDIR(st.st_mode) ? QByteArray("<dir>") : qyvtest::readFile(path);
    t.insert(QDir(dir).relativeFilePath(path), e);
  }
  return t;
}

void writeTree(const QString& dir, const Tree& tree) {
  for (auto it = tree.begin(); it != tree.end(); ++it) {
    const QString path = dir + QLatin1Char('/') + it.key();
    // The "<dir>" marker makes a folder, and no mode is applied to it; files get their mode after
    // writing.
    if (it->bytes == "<dir>") {
      QDir().mkpath(path);
    } else {
      qyvtest::writeFile(path, it->bytes);
      ::chmod(QFile::encodeName(path).constData(), it->mode);
    }
  }
}

// An empty result means the two trees match; each entry is compared as a whole, and keys present
// on only one side are named with the side that holds them.
QStringList treeDifferences(const Tree& a, const Tree& b) {
  QStringList d;
  for (auto it = a.begin(); it != a.end(); ++it)
    if (!b.contains(it.key())) d << "only in the first: " + it.key();
    else if (!(b.value(it.key()) == *it)) d << "differs: " + it.key();
  for (auto it = b.begin(); it != b.end(); ++it)
    if (!a.contains(it.key())) d << "only in the second: " + it.key();
  return d;
}

namespace {

QString gTrustedKeyText;  // base64 of the test key's public half

// The folders of read-only machine files, opened again at exit so that the
// process's temporary folder can go.
struct LockedFolders {
  QStringList dirs;
  // Runs at static destruction and restores write permission, so the locked folders can be
  // deleted.
  ~LockedFolders() {
    for (const QString& d : dirs) {
      ::chmod(QFile::encodeName(d).constData(), 0755);
      ::chmod(QFile::encodeName(d + "/qyv.ini").constData(), 0644);
    }
  }
};

QString publicHalf(EVP_PKEY* key) {
  unsigned char pub[32];
  std::size_t len = sizeof pub;
  // An ED25519 public key is 32 raw bytes, which encode to 44 base64 characters.
  EVP_PKEY_get_raw_public_key(key, pub, &len);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pub), 32).toBase64());
}

QString makeKey(const QString& name, QString* publicKey) {
  const QString path = qyvtest::processTempRoot() + QLatin1Char('/') + name;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                          EVP_PKEY_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  // The memory BIO is not NUL-terminated, so its reported length is used.
  qyvtest::writeFile(path, QByteArray(data, int(n)));
  *publicKey = publicHalf(key.get());
  return path;
}

QString untrustedPublic;

}  // namespace

QString testSigningKey() {
  static const QString key = [] {
    // makeKey fills gTrustedKeyText before trustTestSigningKey runs, which is why that call writes
    // the key instead of coming back here.
    const QString k = makeKey(QStringLiteral("trusted.pem"), &gTrustedKeyText);
    trustTestSigningKey();
    return k;
  }();
  return key;
}

QString writeMachineFile(const QString& trustedKey, bool locked) {
  static LockedFolders lockedFolders;
  // Each call makes a new folder and file instead of changing the previous one.
  const QString dir = qyvtest::freshDir(QStringLiteral("machine"));
  const QString file = dir + "/qyv.ini";
  // What the machine's file held (the database path), with the key added.
  const QString previous = qyv::SettingsStore::machineFilePath();
  // Copying keeps the settings already in effect; with no previous file the new one holds only the
  // key.
  if (QFileInfo::exists(previous)) QFile::copy(previous, file);
  qputenv("QYV_MACHINE_INI", file.toUtf8());
  qyv::SettingsStore::write(qyv::SettingsHive::Machine, QStringLiteral("\\SOFTWARE\\QYV\\"),
                            QStringLiteral("TrustedKey"), trustedKey);
  if (locked) {
    // Locked folders are recorded so that they can be opened again at exit; the file becomes 0444
    // and its folder 0555.
    lockedFolders.dirs << dir;
    ::chmod(QFile::encodeName(file).constData(), 0444);
    ::chmod(QFile::encodeName(dir).constData(), 0555);
  }
  return file;
}

void trustTestSigningKey() {
  // Each call writes a new locked machine file naming the test key.
  if (gTrustedKeyText.isEmpty()) testSigningKey();
  writeMachineFile(gTrustedKeyText, true);
}

QString untrustedSigningKey() {
  static const QString key = makeKey(QStringLiteral("untrusted.pem"), &untrustedPublic);
  return key;
}

QString untrustedPublicKey() {
  untrustedSigningKey();
  return untrustedPublic;
}

bool signFile(const QString& file, const QString& privateKeyPem) {
  // An empty key means the test key; the signing tool's zero exit is success.
  const QString key = privateKeyPem.isEmpty() ? testSigningKey() : privateKeyPem;
  return qyvtest::runProgram(QStringLiteral(QYV_SIGN_TOOL), {key, file}) == 0;
}

ArchiveContent diffTrees(const Tree& from, const Tree& to, const QMap<QString, QString>& renames) {
  ArchiveContent c;
  const QString work = qyvtest::freshDir(QStringLiteral("diff"));
  auto split = [](const QString& path, QString& name, QString& folder) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    name = path.mid(slash + 1);
    // Folders written the way the lists have always written them.
    folder = slash < 0 ? QString() : path.left(slash + 1).replace(QLatin1Char('/'), QLatin1Char('\\'));
  };
  Tree before = from;
  for (auto it = renames.begin(); it != renames.end(); ++it) {
    QString name, folder, newName, newFolder;
    split(it.key(), name, folder);
    split(it.value(), newName, newFolder);
    c.lines << name + ";" + folder + ";rename;" + newName;
    // Applying the renames to a copy first means the later comparisons see files under their new
    // paths.
    before.insert(it.value(), before.take(it.key()));
  }
  for (auto it = to.begin(); it != to.end(); ++it) {
    if (it->bytes == "<dir>") continue;
    QString name, folder;
    split(it.key(), name, folder);
    if (!before.contains(it.key())) {
      // The main program and the patcher are stored under their work names, while the list line
      // keeps the real name.
      const bool program = name == qyv::kMainProgramFile || name == qyv::kPatcherFile;
      const QString stored = program ? qyv::PatchWorkName(name) : name;
      c.lines << name + ";" + folder + ";create";
      c.files.insert(stored, it->bytes);
      c.modes.insert(stored, it->mode);
    } else if (before.value(it.key()).bytes != it->bytes) {
      qyvtest::writeFile(work + "/old", before.value(it.key()).bytes);
      qyvtest::writeFile(work + "/new", it->bytes);
      const QByteArray patch = debianBsdiff(work + "/old", work + "/new", work + "/p");
      // Changed files get a bsdiff patch and the MD5 of both versions; unchanged files and folders
      // produce no line.
      c.lines << name + ";" + folder + ";patch;" + GetFileMD5(work + "/old") + ";" + GetFileMD5(work + "/new");
      c.files.insert(name + ".patch", patch);
    }
  }
  // Files found only on the old side become deletions; folders never produce one.
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (it->bytes == "<dir>" || to.contains(it.key())) continue;
    QString name, folder;
    split(it.key(), name, folder);
    c.lines << name + ";" + folder + ";delete";
  }
  return c;
}

bool writeArchive(const QString& archive, const ArchiveContent& content, bool sign, const QString& listName) {
  const QString work = qyvtest::freshDir(QStringLiteral("zip"));
  QStringList files;
  if (!listName.isEmpty()) {
    // The list is CP1251 text with CRLF after every line, including the last; an empty listName
    // leaves the list out of the archive.
    qyvtest::writeFile(work + "/" + listName, qyv::toCp1251(content.lines.join("\r\n") + "\r\n"));
    files << work + "/" + listName;
  }
  for (auto it = content.files.begin(); it != content.files.end(); ++it) {
    qyvtest::writeFile(work + "/" + it.key(), *it);
    ::chmod(QFile::encodeName(work + "/" + it.key()).constData(), content.modes.value(it.key(), 0644));
    files << work + "/" + it.key();
  }
  // Removing the old archive first ensures the new one is not built on top of it.
  QFile::remove(archive);
  if (!ZipFiles(archive, files, false)) return false;
  return !sign || signFile(archive);
}

bool writeOuterList(const QString& list, const QStringList& archives) {
  // An empty archive list gives an empty file, not a lone CRLF.
  return qyvtest::writeFile(list, qyv::toCp1251(archives.join("\r\n") + (archives.isEmpty() ? "" : "\r\n")));
}

}  // namespace patchtest
