/*
 * Both ends of the feed are here: hello, view, samples and raise build frames through frame, and
 * Decoder turns the byte stream back into messages. Each write has a read that takes the same
 * fields in the same order, and nothing in the stream names them, so a change to one needs the
 * same change in the other. Decoder keeps unread bytes between calls: feed appends, next takes at
 * most one frame, so a caller repeats next until it gives nothing.
 */
#include "history/TrendFeed.h"

#include "core/ModuleState.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace trendfeed {
namespace {

// Fixed, and set on the writing and the reading stream alike, so the encoding does not follow the
// Qt release each side runs with.
constexpr auto StreamVersion = QDataStream::Qt_6_4;
constexpr qsizetype LengthBytes = sizeof(quint32);

QByteArray frame(Kind kind, const auto& writeBody) {
    QByteArray bytes(LengthBytes, '\0');
    {
        // Append keeps the placeholder for the length in front; writing from the start would land
        // on it.
        QDataStream out(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        out.setVersion(StreamVersion);
        out << static_cast<quint8>(kind);
        writeBody(out);
    }
    // The length can be filled in only now that the body is written. It counts the kind byte and
    // the body but not itself, so a raise frame is the bytes 00 00 00 01 04.
    qToBigEndian(static_cast<quint32>(bytes.size() - LengthBytes), bytes.data());
    return bytes;
}

void write(QDataStream& out, const View& view) {
    out << view.moduleIP << view.alias << view.unit << view.sensorOption << view.warning
        << view.alarm;
}

void read(QDataStream& in, View& view) {
    in >> view.moduleIP >> view.alias >> view.unit >> view.sensorOption >> view.warning >>
        view.alarm;
}

void write(QDataStream& out, const HistorySample& sample) {
    out << sample.msecs;
    for (const qint16 value : sample.deviceValue)
        out << value;
    for (const quint8 status : sample.sensorStatus)
        out << status;
    out << sample.sensorOption << static_cast<quint8>(sample.link) << sample.warningRelay
        << sample.alarmRelay;
}

bool read(QDataStream& in, HistorySample& sample) {
    quint8 link = 0;
    in >> sample.msecs;
    for (qint16& value : sample.deviceValue)
        in >> value;
    for (quint8& status : sample.sensorStatus)
        in >> status;
    in >> sample.sensorOption >> link >> sample.warningRelay >> sample.alarmRelay;
    sample.link = static_cast<Snapshot::Link>(link);
    // The raw byte is checked, so a link state numbered above Paused makes the whole frame
    // unreadable until this bound moves with it. A body that ends early is not noticed here; next
    // sees it in the stream's status.
    return link <= static_cast<quint8>(Snapshot::Link::Paused);
}

} // namespace

View viewOf(const ModuleState& state) {
    return {state.ModuleIP,     state.ModuleAlias,      state.UnitCode,
            state.SensorOption, state.DevWarnThreshold, state.DevAlarmThreshold};
}

void applyView(const View& view, ModuleState& state) {
    state.ModuleIP = view.moduleIP;
    state.ModuleAlias = view.alias;
    state.UnitCode = view.unit;
    state.SensorOption = view.sensorOption;
    state.DevWarnThreshold = view.warning;
    state.DevAlarmThreshold = view.alarm;
}

QByteArray hello(const Hello& hello) {
    return frame(Kind::Hello, [&hello](QDataStream& out) {
        out << hello.version << hello.folder << hello.moduleIndex << hello.zoneId;
        write(out, hello.view);
        out << hello.samplesToCome;
    });
}

QByteArray view(const View& view) {
    return frame(Kind::View, [&view](QDataStream& out) { write(out, view); });
}

// 20000 samples become three frames, of 8192, 8192 and 3616; an empty span gives no bytes at all,
// not an empty frame.
QByteArray samples(std::span<const HistorySample> samples) {
    QByteArray bytes;
    for (std::size_t first = 0; first < samples.size(); first += SamplesPerFrame) {
        const auto batch =
            samples.subspan(first, std::min<std::size_t>(SamplesPerFrame, samples.size() - first));
        bytes += frame(Kind::Samples, [batch](QDataStream& out) {
            out << static_cast<quint32>(batch.size());
            for (const HistorySample& sample : batch)
                write(out, sample);
        });
    }
    return bytes;
}

QByteArray raise() {
    return frame(Kind::Raise, [](QDataStream&) {});
}

void Decoder::feed(QByteArrayView bytes) {
    // After a fault next never reads again, so later bytes are dropped instead of piling up.
    if (error_.isEmpty())
        buffer_.append(bytes);
}

std::optional<Message> Decoder::fail(const QString& why) {
    error_ = why;
    buffer_.clear();
    read_ = 0;
    return std::nullopt;
}

std::optional<Message> Decoder::next() {
    if (!error_.isEmpty() || buffer_.size() - read_ < LengthBytes)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData() + read_);
    // Judged before the body is waited for: a senseless length would otherwise keep the decoder
    // waiting and buffering. Zero is refused because even the shortest frame has its kind byte.
    if (length == 0 || length > MaxFrameBytes)
        return fail(QStringLiteral("a frame of %1 bytes").arg(length));
    if (buffer_.size() - read_ - LengthBytes < length)
        return std::nullopt;

    // The body borrows the memory of buffer_ without a copy, so the read bytes may be removed from
    // buffer_ only after the last read from the stream.
    const QByteArray body = QByteArray::fromRawData(buffer_.constData() + read_ + LengthBytes,
                                                    static_cast<qsizetype>(length));
    QDataStream in(body);
    in.setVersion(StreamVersion);
    quint8 kind = 0;
    in >> kind;
    Message message;
    message.kind = static_cast<Kind>(kind);
    bool valid = true;
    switch (message.kind) {
    case Kind::Hello:
        in >> message.hello.version >> message.hello.folder >> message.hello.moduleIndex >>
            message.hello.zoneId;
        read(in, message.hello.view);
        in >> message.hello.samplesToCome;
        // Told apart before the general check below, which would call a longer hello of another
        // version merely unreadable.
        if (in.status() == QDataStream::Ok && message.hello.version != Version)
            return fail(QStringLiteral("version %1, this window speaks %2")
                            .arg(message.hello.version)
                            .arg(Version));
        break;
    case Kind::View:
        read(in, message.view);
        break;
    case Kind::Samples: {
        quint32 count = 0;
        in >> count;
        // The count is bounded before the resize, so a damaged one cannot ask for a huge vector.
        valid = count <= SamplesPerFrame;
        if (valid)
            message.samples.resize(count);
        for (HistorySample& sample : message.samples)
            valid = read(in, sample) && valid;
        break;
    }
    case Kind::Raise:
        break;
    default:
        return fail(QStringLiteral("a frame of kind %1").arg(kind));
    }
    // Bytes left over are as much a fault as missing ones: both mean the two sides disagree on the
    // layout.
    if (!valid || in.status() != QDataStream::Ok || !in.atEnd())
        return fail(QStringLiteral("an unreadable frame of kind %1").arg(kind));

    read_ += LengthBytes + length;
    // Read bytes go once they are half of what is held: a long stream is neither kept
    // whole nor moved on every frame.
    if (read_ * 2 >= buffer_.size()) {
        // With 100 bytes held, a first frame of 40 in all stays in place; a second of 20 brings
        // read_ to 60, and the 60 go in one move.
        buffer_.remove(0, read_);
        read_ = 0;
    }
    return message;
}

} // namespace trendfeed
