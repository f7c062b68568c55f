#pragma once

#include <QString>
#include <optional>

namespace publish {

struct PasswordRead {
    QString password;
    QString error; // empty when the password was read
};

// The broker password from a file of its own: the first line, without its line end.
// Refused when the group or others may read the file, as a password others can read
// is no secret; the error names the file and the fix, never the content.
PasswordRead readPasswordFile(const QString& path);

// The password to use: the one given (the secret store's), else the password file's
// when the settings name one, else none.
PasswordRead resolvePassword(const std::optional<QString>& given, const QString& passwordFile);

} // namespace publish
