#pragma once
// The one exception of the access layer: a server's message or our own.
#include <QByteArray>
#include <QString>

#include <exception>

namespace qyv::fb {

class Error : public std::exception {
 public:
  explicit Error(QString message, long gdsCode = 0, int line = 0)
      : message_(std::move(message)), utf8_(message_.toUtf8()), gds_(gdsCode), line_(line) {}
  const char* what() const noexcept override { return utf8_.constData(); }
  const QString& message() const { return message_; }
  // First error code of the server's status (0 for our own errors).
  long gdsCode() const { return gds_; }
  // Script line of the failing statement (script runner only).
  int line() const { return line_; }

 private:
  QString message_;
  QByteArray utf8_;
  long gds_;
  int line_;
};

}  // namespace qyv::fb
