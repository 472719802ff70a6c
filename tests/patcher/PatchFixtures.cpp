#include "PatchFixtures.h"

#include <bzlib.h>
#include <random>

#include <QStandardPaths>

#include "TestSupport.h"

namespace patchtest {

QByteArray randomBytes(qsizetype n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  QByteArray b(n, Qt::Uninitialized);
  for (qsizetype i = 0; i < n; ++i) b[i] = char(gen() & 0xFF);
  return b;
}

QString systemProgram(const QString& name) { return QStandardPaths::findExecutable(name); }

QByteArray debianBsdiff(const QString& oldFile, const QString& newFile, const QString& patchFile) {
  QByteArray out;
  if (qyvtest::runProgram(systemProgram(QStringLiteral("bsdiff")), {oldFile, newFile, patchFile}, &out) != 0)
    return {};
  return qyvtest::readFile(patchFile);
}

QByteArray offOut(std::int64_t v) {
  std::uint64_t m = v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
  QByteArray b(8, '\0');
  for (int i = 0; i < 8; ++i) b[i] = char((m >> (8 * i)) & 0xFF);
  if (v < 0) b[7] = char(b[7] | 0x80);
  return b;
}

QByteArray bz2(const QByteArray& data) {
  unsigned int size = unsigned(data.size() + data.size() / 100 + 600);
  QByteArray out(qsizetype(size), '\0');
  BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.constData()), unsigned(data.size()), 9, 0,
                           30);
  out.resize(qsizetype(size));
  return out;
}

QByteArray assemblePatch(const std::vector<Triple>& control, const QByteArray& diff, const QByteArray& extra,
                         std::int64_t newSize) {
  QByteArray ctrl;
  for (const Triple& t : control) ctrl += offOut(t.x) + offOut(t.y) + offOut(t.z);
  const QByteArray c = bz2(ctrl), d = bz2(diff), e = bz2(extra);
  return QByteArray("BSDIFF40") + offOut(c.size()) + offOut(d.size()) + offOut(newSize) + c + d + e;
}

}  // namespace patchtest
