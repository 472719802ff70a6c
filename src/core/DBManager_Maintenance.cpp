// Data-module methods of the database's creation and upgrade.
#include <QFile>
#include <QSaveFile>

#include "core/DBManager.h"
#include "core/Scrambler.h"
#include "core/UpdInst.h"
#include "core/base/Md5.h"
#include "platform/DiskFull.h"

namespace {

// Without leading and trailing blanks and control characters.
QString trimControls(const QString& s) {
  // Scans inward from both ends and drops every character whose code is 32 or less, which covers
  // spaces, tabs, CR and LF. For example "\t abc\r\n" becomes "abc". Empty or all-blank input
  // gives an empty string.
  int b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 32) ++b;
  while (e > b && s[e - 1].unicode() <= 32) --e;
  return s.mid(b, e - b);
}

// Hashes the trimmed text and upper-cases the hex digest. The two sides of a comparison then match
// even when one ends with a line break or the digests differ only in letter case.
QString md5Upper(const QString& s) { return MD5ToHex(MD5OfString(trimControls(s))).toUpper(); }

}  // namespace

// The monitoring table leaves MON$REMOTE_PROTOCOL null for an attachment that does not use a
// network protocol. The query yields 1 for such a connection, and anything else, including the
// fallback 0, reads as false.
bool TdmDB::IsFBEmbedded() {
  return ExecCommand(qyv::Variant(0),
                     QStringLiteral("SELECT CASE WHEN MON$REMOTE_PROTOCOL IS NULL THEN 1 ELSE 0 END\n"
                                    "FROM MON$ATTACHMENTS\n"
                                    "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"))
             .toInt() == 1;
}

int TdmDB::ConnectionsCount() {
  // Every user attachment counts, idle or busy; the engine's own ones do not.
  return ExecCommand(qyv::Variant(1), QStringLiteral("SELECT COUNT(*)\nFROM MON$ATTACHMENTS\nWHERE MON$SYSTEM_FLAG = 0"))
      .toInt();
}

// An empty NewVer goes to the procedure as SQL NULL, not as an empty string. The procedure's
// output comes back as text, with "00000" passed as the fallback.
QString TdmDB::SetDBVersion(const QString& NewVer) {
  return ExecCommand(qyv::Variant(QStringLiteral("00000")), QStringLiteral("EXECUTE PROCEDURE DBVERSION_SET(:VER)"),
                     {{"VER", NewVer.isEmpty() ? qyv::Variant::null() : qyv::Variant(NewVer)}})
      .toString();
}

// The current value is read first, and the same query object is then reused for the write. The
// previous value is returned, or an empty string when the parameter was absent. An empty
// ParamValue only reads: it writes nothing and deletes nothing.
QString TdmDB::SetSysParam(const QString& ParamName, const QString& ParamValue) {
  return ExecCommandRead(
             qyv::Variant(QString()), QStringLiteral("SELECT PARAMVALUE FROM SYSPARAMS WHERE PARAMNAME = :PARAMNAME"),
             {{"PARAMNAME", ParamName}},
             [&](qyv::fb::Query& q) {
               const bool exists = !q.eof();
               // The old value is taken before setSql swaps the select for the update or insert.
               const qyv::Variant old = exists ? q.field(0) : qyv::Variant(QString());
               if (!ParamValue.isEmpty()) {
                 // An existing row is updated, and a missing one is inserted.
                 q.setSql(exists ? QStringLiteral("UPDATE SYSPARAMS SET PARAMVALUE = :PARAMVALUE WHERE PARAMNAME = :PARAMNAME")
                                 : QStringLiteral("INSERT INTO SYSPARAMS (PARAMNAME, PARAMVALUE) VALUES (:PARAMNAME, :PARAMVALUE)"));
                 q.setParam(QStringLiteral("PARAMNAME"), ParamName);
                 q.setParam(QStringLiteral("PARAMVALUE"), ParamValue);
                 q.execQuery();
               }
               return qyv::Variant(old.toString());
             })
      .toString();
}

bool TdmDB::ReadDBVersion(int& Version) {
  const qyv::Variant r = ExecCommandRead(
      qyv::Variant(-1), QStringLiteral("SELECT PARAMVALUE FROM SYSPARAMS WHERE PARAMNAME = 'DBVERSION'"), {},
      [](qyv::fb::Query& q) { return qyv::Variant(q.eof() ? QString() : q.field(0).toString()); });
  // The lambda always yields text, even an empty one. A non-text result, such as the integer
  // fallback -1, counts as a failed read.
  if (!r.isText()) return false;
  const QString text = r.toString().trimmed();
  // A missing row or a blank value means version 0 and still succeeds.
  if (text.isEmpty()) {
    Version = 0;
    return true;
  }
  // " 12 " parses to 12. Text such as "1.2" or "v3" fails and records an error naming that text.
  bool ok = false;
  Version = text.toInt(&ok);
  if (!ok) {
    FLastError = QStringLiteral("Неверная версия базы данных: \"%1\"").arg(text);
    return false;
  }
  return true;
}

// Builds one INSERT line per user in ID order, with every value quoted as text and each line
// ending in CRLF. For example: INSERT INTO USERS (ID, USERNAME, USERPASSWORD, MODE) VALUES ('3',
// 'x', 'y', '1');. An empty USERS table gives empty text and true. A failed read leaves the null
// fallback, which is not text, so the method returns false.
bool TdmDB::Users_ReferenceText(QString& Text) {
  const qyv::Variant table = ExecCommandRead(
      qyv::Variant::null(), QStringLiteral("SELECT ID, USERNAME, USERPASSWORD, MODE FROM USERS ORDER BY ID"), {},
      [](qyv::fb::Query& q) {
        QString text;
        for (; !q.eof(); q.next()) {
          QStringList v;
          for (int i = 0; i < 4; ++i) v << QLatin1Char('\'') + q.field(i).toString() + QLatin1Char('\'');
          text += QStringLiteral("INSERT INTO USERS (ID, USERNAME, USERPASSWORD, MODE) VALUES (") +
                  v.join(QStringLiteral(", ")) + QStringLiteral(");\r\n");
        }
        return qyv::Variant(text);
      });
  if (!table.isText()) return false;
  Text = table.toString();
  return true;
}

// Only the first line of the file is used. Its decrypted content is compared with the live USERS
// text by digest. The trailing CRLF of the table text and the newline kept by readLine are both
// removed before hashing, so they never decide the result.
bool TdmDB::Check_UsersMD5(const QString& FileName) {
  QString table;
  if (!Users_ReferenceText(table)) return false;
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly)) {
    FLastError = QStringLiteral("Не удается открыть файл \"%1\": %2").arg(FileName, qyv::FileErrorText(f));
    return false;
  }
  QByteArray first = f.readLine();
  const QString restored = DecryptStr(QString::fromLatin1(first).trimmed(), QString());
  return md5Upper(table) == md5Upper(restored);
}

// Produces the file that Check_UsersMD5 reads back, built from the same USERS text.
bool TdmDB::Users_WriteReference(const QString& FileName) {
  QString table;
  if (!Users_ReferenceText(table)) return false;
  // Written whole or not at all: a half-written reference would lock the
  // database as surely as a stale one.
  QSaveFile f(FileName);
  // The checks short-circuit, so commit runs only after a successful open and write. An
  // uncommitted QSaveFile discards its temporary file, which leaves the old file in place.
  if (!f.open(QIODevice::WriteOnly) || f.write(ScrambledFileLine(table)) < 0 || !f.commit()) {
    FLastError = QStringLiteral("Не удается записать файл \"%1\": %2").arg(FileName, qyv::FileErrorText(f));
    return false;
  }
  return true;
}
