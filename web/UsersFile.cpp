/*
 * Parses the users file into a map from name to hash and checks passwords against those hashes
 * with libcrypt. A faulty line adds a numbered problem and is skipped, so one typing error does
 * not lock out the other users. The caller gets both the accepted users and the problems.
 */
#include "web/UsersFile.h"

#include <QFile>
#include <algorithm>
#include <crypt.h>
#include <memory>

namespace webauth {

namespace {

bool userNameOk(const QByteArray& user) {
    if (user.isEmpty() || user.size() > 64)
        return false;
    // The cast matters where char is signed: UTF-8 bytes above 0x7f would be negative and fail the
    // comparison.
    return std::all_of(user.begin(), user.end(),
                       [](char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7f; });
}

// An empty text means the hash is accepted. Only the method and settings are judged here; no
// password is computed.
QString hashProblem(const QByteArray& hash) {
    switch (crypt_checksalt(hash.constData())) {
    case CRYPT_SALT_OK:
        return {};
    case CRYPT_SALT_METHOD_LEGACY:
        return QStringLiteral("a legacy hash, make it again with mkpasswd -m yescrypt");
    case CRYPT_SALT_TOO_CHEAP:
        return QStringLiteral("a hash too cheap to compute, make it again with mkpasswd");
    case CRYPT_SALT_METHOD_DISABLED:
        return QStringLiteral("a hash of a method this system has disabled");
    default:
        break;
    }
    return QStringLiteral("not a password hash libcrypt knows");
}

} // namespace

UsersFile parseUsers(const QByteArray& text) {
    UsersFile out;
    int number = 0;
    for (const QByteArray& raw : text.split('\n')) {
        ++number;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Splits at the first colon, so "ann:x:y" gives the user "ann" and the hash "x:y".
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            out.problems.append({number, QStringLiteral("not \"user:hash\"")});
            continue;
        }
        const QByteArray user = line.left(colon);
        const QByteArray hash = line.mid(colon + 1);
        if (!userNameOk(user)) {
            out.problems.append({number, QStringLiteral("a user name must be 1-64 characters "
                                                        "without spaces")});
            continue;
        }
        const QString name = QString::fromUtf8(user);
        // The first accepted line wins. A line refused for its hash was never inserted, so a later
        // good line for the same name still counts.
        if (out.hashes.contains(name)) {
            out.problems.append({number, QStringLiteral("user \"%1\" given twice").arg(name)});
            continue;
        }
        if (const QString problem = hashProblem(hash); !problem.isEmpty()) {
            out.problems.append({number, QStringLiteral("user \"%1\": %2").arg(name, problem)});
            continue;
        }
        out.hashes.insert(name, hash);
    }
    return out;
}

UsersFile readUsers(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        UsersFile out;
        out.problems.append(
            {0, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())});
        return out;
    }
    return parseUsers(file.readAll());
}

bool passwordMatches(const QByteArray& hash, const QByteArray& password) {
    // crypt_rn reads a C string and would stop at a NUL, so a password with bytes after one would
    // match its shorter beginning.
    if (password.contains('\0') || hash.isEmpty())
        return false;
    // Large (about 32 KiB): not on the stack.
    const auto data = std::make_unique<crypt_data>();
    const char* result =
        crypt_rn(password.constData(), hash.constData(), data.get(), int(sizeof(crypt_data)));
    // libcrypt reports failure by null or by a string starting with '*', which is never a valid
    // hash.
    if (!result || result[0] == '*')
        return false;
    const QByteArray computed(result);
    if (computed.size() != hash.size())
        return false;
    // Gathers the differing bits of all bytes instead of stopping at the first mismatch; a single
    // unequal byte leaves it nonzero.
    unsigned char differ = 0;
    for (qsizetype i = 0; i < hash.size(); ++i)
        differ |= static_cast<unsigned char>(computed[i] ^ hash[i]);
    return differ == 0;
}

} // namespace webauth
