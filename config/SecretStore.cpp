/*
 * Keeps one password in the desktop's secret store through QtKeychain jobs. Each call has newJob
 * build a job under the fixed service and key, adds what the job still needs and starts it. When
 * the job finishes, resultOf turns its error code into an outcome and a text, and the caller's
 * function gets the result.
 */
#include "config/SecretStore.h"

#include <qt6keychain/keychain.h>

namespace {

// A bare Result stands for success, since its outcome defaults to Done; its empty message is left
// for the caller to fill. The refusals that break out of the switch, and codes it does not list,
// end in Failed with the library's own text.
SecretStore::Result resultOf(const QKeychain::Job& job) {
    switch (job.error()) {
    case QKeychain::NoError:
        return {};
    case QKeychain::EntryNotFound:
        return {SecretStore::Outcome::NotFound, {}, QStringLiteral("No password stored")};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    // Without a session bus or a secret service the library knows no more than this.
    case QKeychain::OtherError:
        return {SecretStore::Outcome::Unavailable, {}, SecretStore::unavailableText()};
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::CouldNotDeleteEntry:
        break;
    }
    return {SecretStore::Outcome::Failed,
            {},
            QStringLiteral("Secret store: %1").arg(job.errorString())};
}

// The job answers once and deletes itself; a store going first takes its jobs with it.
template <typename Job>
Job* newJob(SecretStore* store, SecretStore::Done done,
            const std::function<void(Job&, SecretStore::Result&)>& onSuccess = {}) {
    auto* job = new Job(QString::fromLatin1(SecretStore::Service), store);
    job->setKey(QString::fromLatin1(SecretStore::MqttPasswordKey));
    job->setInsecureFallback(false); // never a plain-text copy beside the store
    QObject::connect(job, &QKeychain::Job::finished, store,
                     [job, done = std::move(done), onSuccess] {
                         SecretStore::Result result = resultOf(*job);
                         // onSuccess comes before done, so that the password or message it adds is
                         // in the result handed on.
                         if (result.outcome == SecretStore::Outcome::Done && onSuccess)
                             onSuccess(*job, result);
                         if (done)
                             done(result);
                     });
    return job;
}

} // namespace

QString SecretStore::unavailableText() {
    return QStringLiteral("No secret store available: use a password file");
}

void SecretStore::readMqttPassword(Done done) {
    auto* job = newJob<QKeychain::ReadPasswordJob>(
        this, std::move(done), [](QKeychain::ReadPasswordJob& j, Result& result) {
            result.password = j.textData();
            result.message = QStringLiteral("A password is stored in the secret store");
        });
    job->start();
}

void SecretStore::writeMqttPassword(const QString& password, Done done) {
    auto* job = newJob<QKeychain::WritePasswordJob>(
        this, std::move(done), [](QKeychain::WritePasswordJob&, Result& result) {
            result.message = QStringLiteral("Password stored in the secret store");
        });
    // The text has to be in the job before it starts.
    job->setTextData(password);
    job->start();
}

void SecretStore::removeMqttPassword(Done done) {
    // This wraps done instead of passing an onSuccess, which runs for Outcome::Done alone and
    // would miss NotFound.
    auto* job =
        newJob<QKeychain::DeletePasswordJob>(this, [done = std::move(done)](const Result& r) {
            // Nothing to remove is what was asked for.
            Result result = r.outcome == Outcome::NotFound ? Result{} : r;
            if (result.outcome == Outcome::Done)
                result.message = QStringLiteral("No password stored");
            if (done)
                done(result);
        });
    job->start();
}
