#pragma once

#include "history/HistorySample.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <span>
#include <vector>

struct ModuleState;

// What the program tells the trend window's own process through its standard input:
// where the day files are, what to draw with (unit, thresholds, option), the samples
// of the ring as they come, and a request to come to the front. The window runs in a
// process of its own so that closing it gives back everything it held, its plot
// library included. Frames are a 32-bit length, a kind byte and a QDataStream body.
namespace trendfeed {

inline constexpr quint32 Version = 1;
// More than any one frame the program sends (samples go in batches); a longer length
// is a stream out of step, not a big frame.
inline constexpr quint32 MaxFrameBytes = 1 << 20;
inline constexpr qsizetype SamplesPerFrame = 8192;

// What the window draws with, from the module state.
struct View {
    QString moduleIP;
    QString alias;
    quint8 unit = 0;
    quint8 sensorOption = 0;
    qint16 warning = 0;
    qint16 alarm = 0;

    bool operator==(const View&) const = default;
};
View viewOf(const ModuleState& state);
void applyView(const View& view, ModuleState& state);

// The first frame: the version both sides speak and where the day files are.
struct Hello {
    quint32 version = Version;
    QString folder;
    quint8 moduleIndex = 1;
    QByteArray zoneId; // IANA id; empty: the system's zone
    View view;
    quint32 samplesToCome = 0; // what the ring held: the window waits for them

    bool operator==(const Hello&) const = default;
};

enum class Kind : quint8 { Hello = 1, View = 2, Samples = 3, Raise = 4 };

struct Message {
    Kind kind = Kind::Raise;
    Hello hello;                        // Kind::Hello
    View view;                          // Kind::View
    std::vector<HistorySample> samples; // Kind::Samples, oldest first
};

QByteArray hello(const Hello& hello);
QByteArray view(const View& view);
// As many frames as the samples need.
QByteArray samples(std::span<const HistorySample> samples);
QByteArray raise();

// Takes the bytes as they arrive, in pieces of any size, and gives back whole messages.
// A frame it cannot read stops it for good: what follows would be read out of step.
class Decoder {
public:
    void feed(QByteArrayView bytes);
    // The next whole message; none while a frame is incomplete or after a fault.
    std::optional<Message> next();
    const QString& error() const { return error_; }

private:
    std::optional<Message> fail(const QString& why);

    QByteArray buffer_;
    qsizetype read_ = 0; // bytes of buffer_ already given back as messages
    QString error_;
};

} // namespace trendfeed
