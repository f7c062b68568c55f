// The Windows build of SecretStore.cpp: the MQTT password in the user's Windows
// Credential Manager, a generic credential "ZAV/mqtt-password" kept for this user on
// this machine. The calls answer at once; the answer still comes from the event loop,
// as the store's contract promises its callers.
#include "config/SecretStore.h"

#include <QTimer>
#include <string>
#include <windows.h>

// After windows.h, whose types it uses.
#include <wincred.h>

namespace {

std::wstring targetName() {
    return QStringLiteral("%1/%2")
        .arg(QLatin1String(SecretStore::Service), QLatin1String(SecretStore::MqttPasswordKey))
        .toStdWString();
}

SecretStore::Result failed(DWORD error) {
    return {SecretStore::Outcome::Failed,
            {},
            QStringLiteral("Secret store: Windows error %1").arg(error)};
}

SecretStore::Result notFound() {
    return {SecretStore::Outcome::NotFound, {}, QStringLiteral("No password stored")};
}

// Answers on the event loop, unless the store is gone first.
void answer(SecretStore* store, SecretStore::Done done, SecretStore::Result result) {
    if (!done)
        return;
    QTimer::singleShot(0, store,
                       [done = std::move(done), result = std::move(result)] { done(result); });
}

} // namespace

QString SecretStore::unavailableText() {
    return QStringLiteral("No secret store available: use a password file");
}

void SecretStore::readMqttPassword(Done done) {
    const std::wstring target = targetName();
    PCREDENTIALW credential = nullptr;
    Result result;
    if (::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        // Stored as UTF-16 by the write below.
        result.password =
            QString::fromWCharArray(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                                    int(credential->CredentialBlobSize / sizeof(wchar_t)));
        result.message = QStringLiteral("A password is stored in the secret store");
        ::CredFree(credential);
    } else {
        const DWORD error = ::GetLastError();
        result = error == ERROR_NOT_FOUND ? notFound() : failed(error);
    }
    answer(this, std::move(done), std::move(result));
}

void SecretStore::writeMqttPassword(const QString& password, Done done) {
    std::wstring target = targetName();
    std::wstring secret = password.toStdWString();
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.CredentialBlobSize = DWORD(secret.size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(secret.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    Result result;
    if (::CredWriteW(&credential, 0))
        result.message = QStringLiteral("Password stored in the secret store");
    else
        result = failed(::GetLastError());
    ::SecureZeroMemory(secret.data(), secret.size() * sizeof(wchar_t));
    answer(this, std::move(done), std::move(result));
}

void SecretStore::removeMqttPassword(Done done) {
    const std::wstring target = targetName();
    Result result;
    // Nothing to remove is what was asked for.
    if (::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) || ::GetLastError() == ERROR_NOT_FOUND)
        result.message = QStringLiteral("No password stored");
    else
        result = failed(::GetLastError());
    answer(this, std::move(done), std::move(result));
}
