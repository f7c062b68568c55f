#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What the fuzz targets share. A broken invariant aborts, so libFuzzer keeps the
// input as a crash and the replay test fails on it.
namespace fuzz {

[[noreturn]] inline void fail(const QString& what) {
    std::fprintf(stderr, "fuzz: invariant broken: %s\n", what.toUtf8().constData());
    std::abort();
}

inline void require(bool holds, const char* what) {
    if (!holds)
        fail(QString::fromUtf8(what));
}

// The fuzz input read front to back; bytes past the end read as 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : bytes_(reinterpret_cast<const char*>(data), qsizetype(size)) {}

    quint8 byte() { return pos_ < bytes_.size() ? quint8(bytes_[pos_++]) : 0; }
    qint16 int16() {
        const quint16 low = byte();
        const quint16 high = byte();
        return qint16(quint16(low | high << 8));
    }
    QByteArray rest() {
        const QByteArray r = bytes_.mid(pos_);
        pos_ = bytes_.size();
        return r;
    }

private:
    QByteArray bytes_;
    qsizetype pos_ = 0;
};

// A temporary folder made the settings store's home before the first QSettings use,
// so no input can reach a real user's settings. Returns the folder.
inline QString privateConfigHome() {
    static const QTemporaryDir home;
    static const bool set = qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    if (!home.isValid() || !set)
        fail(QStringLiteral("no temporary settings folder"));
    return home.path();
}

} // namespace fuzz
