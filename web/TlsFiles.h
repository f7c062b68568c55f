#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <optional>

// The console's certificate (with any chain after it) and private key, from PEM files.
struct TlsFiles {
    QList<QSslCertificate> chain; // the console's own first
    QSslKey key;
};

struct TlsProblem {
    QString text;
    bool aboutKey = false; // else about the certificate, or the two together
};

// Null with `problem` when a file cannot be read, holds no PEM the console can use, or
// the key is not the certificate's.
std::optional<TlsFiles> loadTls(const QString& certPath, const QString& keyPath,
                                TlsProblem* problem);
