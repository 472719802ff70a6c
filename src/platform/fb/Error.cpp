/*
 * Turns the status codes of a Firebird failure into the program's messages and into the tests
 * Error offers. serverErrorMeaning checks groups of codes in a fixed order and returns the first
 * that matches. A status with several codes is therefore named by the earliest group listed.
 * fromServer joins that meaning with the server's text, and the predicates test the codes the
 * Error keeps.
 */
#include "platform/fb/Error.h"

#include <ibase.h>

#include <algorithm>
#include <initializer_list>

namespace qyv::fb {

namespace {

// This is true when any code in the status is in wanted; the order of either list plays no part.
bool anyOf(const std::vector<long>& codes, std::initializer_list<long> wanted) {
  return std::any_of(codes.begin(), codes.end(),
                     [&](long c) { return std::find(wanted.begin(), wanted.end(), c) != wanted.end(); });
}

// The server could not be reached to begin with.
bool refused(const std::vector<long>& codes) {
  // These codes say the connection was never set up. A plain isc_network_error alongside them
  // therefore does not count as a lost connection.
  return anyOf(codes, {isc_net_connect_err, isc_net_connect_listen_err, isc_net_init_error, isc_net_lookup_err,
                       isc_host_unknown});
}

}  // namespace

QString detailed(const QString& meaning, const QString& serverText) {
  // Example: meaning "A" and server text "B" give "A", two carriage returns, then "Подробности:
  // B". An empty server text gives "A" alone.
  return serverText.isEmpty() ? meaning : meaning + QStringLiteral("\r\rПодробности: ") + serverText;
}

bool connectionLostCodes(const std::vector<long>& codes) {
  // A request that could not reach the server any more, or an attachment
  // ended by the server, its shutdown or an administrator; a network failure
  // that is no refused connection came after the connection was made.
  return anyOf(codes, {isc_net_read_err, isc_net_write_err, isc_lost_db_connection, isc_conn_lost, isc_att_shutdown,
                       isc_shutdown, isc_shutinprog, isc_net_server_shutdown, isc_bad_db_handle}) ||
         (anyOf(codes, {isc_network_error}) && !refused(codes));
}

QString serverErrorMeaning(const std::vector<long>& codes) {
  // This is tested before the network test, so a network error after connecting reads as a lost
  // connection rather than a server that does not answer.
  if (connectionLostCodes(codes)) return QStringLiteral("Соединение с базой данных потеряно");
  if (anyOf(codes, {isc_network_error}) || refused(codes))
    return QStringLiteral("Сервер базы данных не отвечает");
  if (anyOf(codes, {isc_login}))
    return QStringLiteral("Сервер базы данных не принял пароль администратора базы данных");
  if (anyOf(codes, {isc_io_error, isc_io_open_err, isc_io_create_err, isc_io_access_err}))
    return QStringLiteral("Нет доступа к файлу базы данных: файла или папки нет, или на них нет прав");
  if (anyOf(codes, {isc_bad_db_format, isc_wrong_ods, isc_db_corrupt}))
    return QStringLiteral("Файл не является базой данных этой версии или поврежден");
  // Lock, deadlock, update and timeout conflicts all get one message that asks the user to retry.
  if (anyOf(codes, {isc_lock_conflict, isc_deadlock, isc_update_conflict, isc_lock_timeout}))
    return QStringLiteral("Эти данные сейчас изменяет другой пользователь, повторите действие позже");
  // A change of the structure names its own failure first (a column or
  // table made twice says "duplicate" as well).
  if (anyOf(codes, {isc_no_meta_update})) return QStringLiteral("Не удалось изменить структуру базы данных");
  // Unique key and duplicate index failures read alike.
  if (anyOf(codes, {isc_unique_key_violation, isc_no_dup})) return QStringLiteral("Такая запись в базе данных уже есть");
  if (anyOf(codes, {isc_foreign_key})) return QStringLiteral("Запись связана с другими данными базы данных");
  if (anyOf(codes, {isc_not_valid, isc_check_constraint}))
    return QStringLiteral("Значение не допускается базой данных");
  if (anyOf(codes, {isc_no_priv})) return QStringLiteral("Недостаточно прав в базе данных");
  if (anyOf(codes, {isc_convert_error, isc_arith_except, isc_string_truncation}))
    return QStringLiteral("Значение не подходит к данным базы данных по виду или размеру");
  return QStringLiteral("Ошибка базы данных");
}

Error Error::fromServer(std::vector<long> codes, const QString& serverText, const QString& meaning) {
  // The first code becomes gdsCode, or 0 for an empty list. A non-empty meaning replaces the one
  // taken from the codes, and the server's text still follows it.
  Error e(detailed(meaning.isEmpty() ? serverErrorMeaning(codes) : meaning, serverText), codes.empty() ? 0 : codes.front());
  e.codes_ = std::move(codes);
  e.serverText_ = serverText;
  return e;
}

bool Error::connectionLost() const { return connectionLostCodes(codes_); }

bool Error::statementRefused() const { return anyOf(codes_, {isc_dsql_error}); }

bool Error::valueRefused() const {
  return anyOf(codes_, {isc_convert_error, isc_arith_except, isc_string_truncation, isc_exception_integer_divide_by_zero,
                        isc_exception_float_divide_by_zero});
}

Error Error::withLine(const QString& place, int line) const {
  Error e(*this);
  e.message_ += place;
  // what() returns utf8_'s data, so the message is encoded again here; without this, what() would
  // still show the message without the place.
  e.utf8_ = e.message_.toUtf8();
  e.line_ = line;
  return e;
}

}  // namespace qyv::fb
