/*
 * Loads a PEM certificate chain and private key and refuses a pair that cannot serve TLS. loadTls
 * reads both files, parses them with Qt, then has libcrypto check the key against the first
 * certificate. The first failure fills the problem and ends the load, so a filled result has
 * passed every step.
 */
#include "web/TlsFiles.h"

#include <QFile>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

// The key flag only lands in TlsProblem::aboutKey, telling the caller which file to blame.
std::optional<QByteArray> readAll(const QString& path, bool key, TlsProblem* problem) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = {QStringLiteral("cannot read %1: %2").arg(path, file.errorString()), key};
        return std::nullopt;
    }
    return file.readAll();
}

// Qt tells of no pair; libcrypto does.
bool keyFitsCertificate(const QSslCertificate& certificate, const QByteArray& keyPem) {
    const QByteArray der = certificate.toDer();
    // d2i_X509 moves this pointer past what it parsed, so it gets a variable of its own.
    const auto* at = reinterpret_cast<const unsigned char*>(der.constData());
    const std::unique_ptr<X509, decltype(&X509_free)> x509(d2i_X509(nullptr, &at, der.size()),
                                                           X509_free);
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())), BIO_free);
    if (!x509 || !bio)
        return false;
    // Without a callback libcrypto may prompt on the terminal for a passphrase; loadTls gets here
    // only after Qt has read a key from the same bytes without one.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    return key && X509_check_private_key(x509.get(), key.get()) == 1;
}

} // namespace

std::optional<TlsFiles> loadTls(const QString& certPath, const QString& keyPath,
                                TlsProblem* problem) {
    const auto certPem = readAll(certPath, false, problem);
    if (!certPem)
        return std::nullopt;
    const auto keyPem = readAll(keyPath, true, problem);
    if (!keyPem)
        return std::nullopt;
    TlsFiles out;
    out.chain = QSslCertificate::fromData(*certPem, QSsl::Pem);
    if (out.chain.isEmpty() || out.chain.front().isNull()) {
        *problem = {QStringLiteral("%1 holds no PEM certificate").arg(certPath)};
        return std::nullopt;
    }
    // QSslKey must be told the algorithm, so each is tried until one yields a key.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        out.key = QSslKey(*keyPem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!out.key.isNull())
            break;
    }
    if (out.key.isNull()) {
        *problem = {QStringLiteral("%1 holds no unencrypted PEM private key").arg(keyPath), true};
        return std::nullopt;
    }
    if (!keyFitsCertificate(out.chain.front(), *keyPem)) {
        *problem = {QStringLiteral("the key %1 is not the one of the certificate %2")
                        .arg(keyPath, certPath),
                    true};
        return std::nullopt;
    }
    return out;
}
