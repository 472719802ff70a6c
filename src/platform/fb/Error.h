#pragma once
// The one exception of the access layer: a server's message or our own.
#include <QByteArray>
#include <QString>

#include <exception>
#include <vector>

namespace qyv::fb {

class Error : public std::exception {
 public:
  explicit Error(QString message, long gdsCode = 0, int line = 0)
      : message_(std::move(message)), utf8_(message_.toUtf8()), gds_(gdsCode), line_(line) {
    if (gdsCode) codes_.push_back(gdsCode);
  }
  // A failure the server reported: its codes in order and its own text. The
  // message says in the program's words what it means, the server's text
  // following as the detail; a meaning given (a full disk) takes the place
  // of the one the codes tell.
  static Error fromServer(std::vector<long> codes, const QString& serverText, const QString& meaning = QString());

  const char* what() const noexcept override { return utf8_.constData(); }
  const QString& message() const { return message_; }
  // First error code of the server's status (0 for our own errors).
  long gdsCode() const { return gds_; }
  // The server's own text (empty for our own errors).
  const QString& serverText() const { return serverText_; }
  // The connection is gone: the network failed under it, or the server or
  // an administrator ended it.
  bool connectionLost() const;
  // The server refused the statement as written: its syntax, or a name or
  // type it does not know.
  bool statementRefused() const;
  // A value could not be used as the statement asked: a conversion, an
  // overflow, a division by zero, a text too long.
  bool valueRefused() const;
  // Script line of the failing statement (script runner only).
  int line() const { return line_; }
  // The same failure with the script's place appended to the message.
  Error withLine(const QString& place, int line) const;

 private:
  QString message_;
  QByteArray utf8_;
  long gds_;
  int line_;
  std::vector<long> codes_;
  QString serverText_;
};

// What a failure of the server means, in the program's words, for codes of
// its status; "Ошибка базы данных" for those it does not tell apart.
QString serverErrorMeaning(const std::vector<long>& codes);
// A message in the program's words with the server's text as its detail:
// meaning, an empty line, "Подробности: " and the text.
QString detailed(const QString& meaning, const QString& serverText);
// True when codes tell of a lost connection.
bool connectionLostCodes(const std::vector<long>& codes);

}  // namespace qyv::fb
