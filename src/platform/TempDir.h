#pragma once
// The program's temporary folder (what "TEMP\" is elsewhere): one private
// folder per user, $TMPDIR/qyv-<uid>/ (/tmp without TMPDIR), mode 0700 and
// owned by the user. Both programs compute it with this one function.
#include <QString>

namespace qyv {
// The folder with a trailing "/", created when missing; '' (and *error)
// when it cannot be made or is not safe (not a folder, a link, another
// user's). A folder of ours that others may enter is closed to 0700.
QString privateTempDir(QString* error = nullptr);
}  // namespace qyv
