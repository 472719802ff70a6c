// Prepares the scrambled files of the update folder with the program's own
// scrambler and built-in key.
//
//   qyvscramble encrypt IN OUT          scramble the text of IN (Windows-1251)
//                                        into the first line of OUT
//   qyvscramble decrypt IN              print the text restored from IN's first line
//   qyvscramble users OUT NAME:PASSWORD:MODE ...
//                                        the users table script and reference
//                                        (ids from 1, fresh password hashes)
#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include "core/Scrambler.h"
#include "core/UpdInst.h"
#include "platform/Cp1251.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: qyvscramble encrypt IN OUT\n"
               "       qyvscramble decrypt IN\n"
               "       qyvscramble users OUT NAME:PASSWORD:MODE ...\n");
  return 2;
}

bool readFile(const QString& path, QByteArray& data) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "qyvscramble: cannot read %s: %s\n", qPrintable(path), qPrintable(f.errorString()));
    return false;
  }
  data = f.readAll();
  return true;
}

bool writeScrambled(const QString& path, const QString& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(ScrambledFileLine(text)) < 0) {
    std::fprintf(stderr, "qyvscramble: cannot write %s: %s\n", qPrintable(path), qPrintable(f.errorString()));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.isEmpty()) return usage();
  const QString cmd = args[0];
  if (cmd == QLatin1String("encrypt") && args.size() == 3) {
    QByteArray data;
    if (!readFile(args[1], data)) return 1;
    return writeScrambled(args[2], qyv::fromCp1251(data)) ? 0 : 1;
  }
  if (cmd == QLatin1String("decrypt") && args.size() == 2) {
    QByteArray data;
    if (!readFile(args[1], data)) return 1;
    const int eol = data.indexOf('\n');
    const QString line = QString::fromLatin1(eol < 0 ? data : data.left(eol)).trimmed();
    const QByteArray text = qyv::toCp1251(DecryptStr(line, QString()));
    std::fwrite(text.constData(), 1, text.size(), stdout);
    return 0;
  }
  if (cmd == QLatin1String("users") && args.size() >= 3) {
    QString script;
    int id = 0;
    for (const QString& spec : args.mid(2)) {
      const QStringList p = spec.split(QLatin1Char(':'));
      bool ok = false;
      const int mode = p.size() == 3 ? p[2].toInt(&ok) : -1;
      // the reference quotes every value without doubling apostrophes
      if (!ok || mode < 0 || mode > 2 || p[0].isEmpty() || p[1].isEmpty() || spec.contains(QLatin1Char('\''))) {
        std::fprintf(stderr, "qyvscramble: bad user %s\n", qPrintable(spec));
        return 2;
      }
      const QString hash = UserPasswords::Hash(p[1]);
      if (hash.isEmpty()) return 1;
      script += QStringLiteral("INSERT INTO USERS (ID, USERNAME, USERPASSWORD, MODE) VALUES ('%1', '%2', '%3', '%4');\r\n")
                    .arg(++id)
                    .arg(p[0], hash)
                    .arg(mode);
    }
    return writeScrambled(args[1], script) ? 0 : 1;
  }
  return usage();
}
