// The trend window's feed: every message back as it was sent, whatever pieces the pipe
// cuts it into; frames out of step refused for good; the program's side sending the
// ring once and then only what changed.
#include "core/ModuleState.h"
#include "history/HistoryRing.h"
#include "history/TrendFeed.h"
#include "history/TrendFeeder.h"

#include <QTest>
#include <QtEndian>
#include <vector>

using trendfeed::Kind;
using trendfeed::Message;

namespace {
// A fixed start in milliseconds, so the sample times compared below don't depend on the clock.
constexpr qint64 T0 = 1'797'000'000'000;

// The relay flags follow from ch1, so neighbouring samples differ in more than their time: 6 sets
// both relays, 7 neither, 8 only the warning and 9 only the alarm.
HistorySample sample(qint64 ms, qint16 ch1, Snapshot::Link link = Snapshot::Link::Ok) {
    HistorySample s;
    s.msecs = ms;
    s.deviceValue = {ch1, 800, -100};
    s.sensorStatus = {1, 2, 3};
    s.sensorOption = 2;
    s.link = link;
    s.warningRelay = ch1 % 2 == 0;
    s.alarmRelay = ch1 % 3 == 0;
    return s;
}

// Channel 1 runs from 0 to 699 and starts again, which keeps it within qint16 for any count. The
// samples at 7, 57, 107 and so on are marked Lost, so a long list carries more than one link
// state. At 4500 ms apart, 19200 samples make exactly 24 hours.
std::vector<HistorySample> samples(qsizetype count) {
    std::vector<HistorySample> all;
    for (qsizetype i = 0; i < count; ++i)
        all.push_back(sample(T0 + i * 4500, qint16(i % 700),
                             i % 50 == 7 ? Snapshot::Link::Lost : Snapshot::Link::Ok));
    return all;
}

// The second text has an umlaut, quotes and a comma, so an encoding that loses one of them fails
// the comparison with the decoded view.
trendfeed::View aView() {
    return {QStringLiteral("127.0.0.64"), QStringLiteral("Prüfstand, \"Halle\" 2"), 1, 2, 375, 448};
}

// Drains the decoder until next() gives nothing. That happens both when a frame is still
// incomplete and when one was refused; only error() tells the two apart.
std::vector<Message> decodeAll(trendfeed::Decoder& decoder) {
    std::vector<Message> messages;
    while (auto message = decoder.next())
        messages.push_back(std::move(*message));
    return messages;
}

// Everything the messages carry, as one list of samples and the kinds in order.
struct Decoded {
    // Holds one entry for a run of Samples messages, not one for each frame.
    QList<Kind> kinds;
    std::vector<HistorySample> samples;
    std::vector<trendfeed::Hello> hellos;
    std::vector<trendfeed::View> views;
};

Decoded decoded(const std::vector<Message>& messages) {
    Decoded d;
    for (const Message& m : messages) {
        // A long list of samples is split over several frames, and how many is not what the tests
        // compare, so a run counts once: Hello, Samples, Samples, View becomes Hello, Samples,
        // View. Other kinds are listed each time, so a View sent twice still shows.
        if (d.kinds.isEmpty() || d.kinds.last() != m.kind || m.kind != Kind::Samples)
            d.kinds << m.kind;
        d.samples.insert(d.samples.end(), m.samples.begin(), m.samples.end());
        if (m.kind == Kind::Hello)
            d.hellos.push_back(m.hello);
        if (m.kind == Kind::View)
            d.views.push_back(m.view);
    }
    return d;
}

// Builds a frame by hand, for contents the encoding functions would not produce. The length is
// four bytes, big-endian, and counts the kind byte and the body but not itself: the body "x" gives
// a length of 2.
QByteArray frameOf(quint8 kind, const QByteArray& body) {
    QByteArray bytes(4, '\0');
    qToBigEndian(quint32(body.size() + 1), bytes.data());
    return bytes + char(kind) + body;
}
} // namespace

class TestTrendFeed : public QObject {
    Q_OBJECT
private slots:
    void backAsSentInAnyPieces_data();
    void backAsSentInAnyPieces();
    void framesOutOfStep_data();
    void framesOutOfStep();
    void feederSendsTheRingOnceThenWhatChanged();
};

void TestTrendFeed::backAsSentInAnyPieces_data() {
    QTest::addColumn<int>("sampleCount");
    QTest::addColumn<int>("piece"); // bytes per feed(); 0: all at once
    // With pieces of 1 and 7 bytes the cuts also fall inside the length field and inside texts.
    for (const int piece : {0, 1, 7, 4096}) {
        QTest::addRow("no samples, pieces of %d", piece) << 0 << piece;
        QTest::addRow("three samples, pieces of %d", piece) << 3 << piece;
    }
    // More than one frame holds.
    QTest::newRow("a day's ring, all at once") << 19200 << 0;
    QTest::newRow("a day's ring, pieces of 65536") << 19200 << 65536;
}

void TestTrendFeed::backAsSentInAnyPieces() {
    QFETCH(int, sampleCount);
    QFETCH(int, piece);
    trendfeed::Hello hello;
    hello.folder = QStringLiteral("/tmp/ZAV history/ü");
    hello.moduleIndex = 3;
    hello.zoneId = "America/St_Johns";
    hello.view = aView();
    hello.samplesToCome = quint32(sampleCount);
    const std::vector<HistorySample> sent = samples(sampleCount);
    trendfeed::View later = aView();
    later.unit = 2;
    // For an empty list samples() must add no Samples message at all; the shorter list of expected
    // kinds below relies on that.
    const QByteArray stream = trendfeed::hello(hello) + trendfeed::samples(sent) +
                              trendfeed::view(later) + trendfeed::raise();

    trendfeed::Decoder decoder;
    std::vector<Message> messages;
    // The stream holds at least a hello, so the step is never 0 and the loop ends.
    const qsizetype step = piece == 0 ? stream.size() : piece;
    for (qsizetype at = 0; at < stream.size(); at += step) {
        // sliced() must not reach past the end, so the last piece is cut to what is left: 10 bytes
        // in steps of 7 go in as 7 and 3.
        decoder.feed(QByteArrayView(stream).sliced(at, std::min(step, stream.size() - at)));
        // Drained after each piece rather than once at the end, so next() is also asked in the
        // middle of a frame, where it must give nothing and report no error.
        for (Message& m : decodeAll(decoder))
            messages.push_back(std::move(m));
    }
    QVERIFY2(decoder.error().isEmpty(), qPrintable(decoder.error()));
    const Decoded got = decoded(messages);
    const QList<Kind> kinds =
        sampleCount == 0 ? QList<Kind>{Kind::Hello, Kind::View, Kind::Raise}
                         : QList<Kind>{Kind::Hello, Kind::Samples, Kind::View, Kind::Raise};
    QCOMPARE(got.kinds, kinds);
    QCOMPARE(got.hellos.size(), 1u);
    QVERIFY(got.hellos[0] == hello);
    QCOMPARE(got.views.size(), 1u);
    QVERIFY(got.views[0] == later);
    QVERIFY(got.samples == sent);
}

void TestTrendFeed::framesOutOfStep_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("error");
    QTest::newRow("no length") << QByteArray(4, '\0') << "a frame of 0 bytes";
    // The size is given because the literal contains zero bytes and would otherwise end at the
    // first. 0x7f000000 is 2130706432, and far fewer bytes than that follow, so the refusal has to
    // come from the length alone instead of waiting for the rest.
    QTest::newRow("longer than any frame")
        << QByteArray("\x7f\0\0\0\x03", 5) << "a frame of 2130706432 bytes";
    QTest::newRow("unknown kind") << frameOf(9, {}) << "a frame of kind 9";
    QTest::newRow("raise with a body") << frameOf(4, "x") << "an unreadable frame of kind 4";
    QTest::newRow("view cut short")
        << frameOf(2, QByteArray(3, '\0')) << "an unreadable frame of kind 2";
    QByteArray badLink = trendfeed::samples(std::vector{sample(T0, 1)});
    // Counted from the end of the frame, so a field added to the sample behind the link moves this
    // offset.
    badLink[badLink.size() - 3] = 7; // the link's byte
    QTest::newRow("link out of range") << badLink << "an unreadable frame of kind 3";
    QByteArray tooMany = trendfeed::samples(std::vector{sample(T0, 1)});
    // The sample count stands behind the four length bytes and the kind byte, hence offset 5. The
    // frame's own length stays right, so it is the count that gets refused.
    qToBigEndian(quint32(trendfeed::SamplesPerFrame + 1), tooMany.data() + 5);
    QTest::newRow("more samples than a frame holds") << tooMany << "an unreadable frame of kind 3";
    trendfeed::Hello other;
    other.version = trendfeed::Version + 1;
    QTest::newRow("another version") << trendfeed::hello(other)
                                     << QStringLiteral("version %1, this window speaks %2")
                                            .arg(trendfeed::Version + 1)
                                            .arg(trendfeed::Version);
}

void TestTrendFeed::framesOutOfStep() {
    QFETCH(QByteArray, frame);
    QFETCH(QString, error);
    trendfeed::Decoder decoder;
    // A good frame before is given back; nothing after the bad one is.
    decoder.feed(trendfeed::raise() + frame + trendfeed::raise());
    // The first next() returns the good raise; the second meets the bad frame and sets the error.
    QVERIFY(decoder.next());
    QVERIFY(!decoder.next());
    QCOMPARE(decoder.error(), error);
    // Even a good frame fed later is not read: after a refusal the decoder stays stopped.
    decoder.feed(trendfeed::raise());
    QVERIFY(!decoder.next());
}

void TestTrendFeed::feederSendsTheRingOnceThenWhatChanged() {
    ModuleState state;
    state.ModuleIP = QStringLiteral("127.0.0.64");
    state.UnitCode = 0;
    state.DevWarnThreshold = 375;
    // Six samples go into four places, so 0 and 1 are overwritten and the oldest left is sample 2,
    // at T0 + 9000 ms.
    HistoryRing ring(4); // wraps: only the newest four are there to send
    for (int i = 0; i < 6; ++i)
        ring.append(sample(T0 + i * 4500, qint16(i)));
    // The feeder reads the state and the ring as they are at each poll(), which is how the later
    // changes reach it; both have to outlive it.
    TrendFeeder feeder(state, &ring);

    trendfeed::Decoder decoder;
    decoder.feed(feeder.start(QStringLiteral("/h"), 1, QTimeZone::systemTimeZone()));
    Decoded got = decoded(decodeAll(decoder));
    QCOMPARE(got.kinds, (QList<Kind>{Kind::Hello, Kind::Samples}));
    QCOMPARE(got.hellos[0].samplesToCome, 4u);
    QVERIFY(got.hellos[0].zoneId.isEmpty()); // the system's own: the window's too
    QCOMPARE(got.samples.size(), 4u);
    QCOMPARE(got.samples.front().msecs, T0 + 2 * 4500);

    // start() counts as having sent the samples and the view, so without a change poll() returns
    // no bytes.
    QVERIFY(feeder.poll().isEmpty());
    // The ring now holds samples 4 to 7, but 4 and 5 went out with start(), so only the two new
    // ones may follow.
    ring.append(sample(T0 + 6 * 4500, 6));
    ring.append(sample(T0 + 7 * 4500, 7, Snapshot::Link::Paused));
    decoder.feed(feeder.poll());
    got = decoded(decodeAll(decoder));
    QCOMPARE(got.kinds, QList<Kind>{Kind::Samples});
    QCOMPARE(got.samples.size(), 2u);
    QCOMPARE(got.samples.back().link, Snapshot::Link::Paused);

    // Two fields changed between polls make one View message that carries both.
    state.UnitCode = 1;
    state.DevAlarmThreshold = 448;
    decoder.feed(feeder.poll());
    got = decoded(decodeAll(decoder));
    QCOMPARE(got.kinds, QList<Kind>{Kind::View});
    QCOMPARE(got.views[0].unit, quint8(1));
    QCOMPARE(got.views[0].alarm, qint16(448));
    QVERIFY(feeder.poll().isEmpty());
    QVERIFY(decoder.error().isEmpty());

    // Without a ring: the hello alone, the day files are the window's.
    TrendFeeder filesOnly(state, nullptr);
    // The same decoder goes on reading, so a second hello within one stream has to be accepted.
    decoder.feed(filesOnly.start(QStringLiteral("/h"), 2, QTimeZone("America/St_Johns")));
    got = decoded(decodeAll(decoder));
    QCOMPARE(got.kinds, QList<Kind>{Kind::Hello});
    QCOMPARE(got.hellos[0].zoneId, QByteArray("America/St_Johns"));
    QCOMPARE(got.hellos[0].samplesToCome, 0u);
}

QTEST_APPLESS_MAIN(TestTrendFeed)
#include "test_trendfeed.moc"
