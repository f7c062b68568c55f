// Fuzzes the trend window's feed decoder. The first bytes choose where the stream is
// cut; the rest is the stream. Fed whole or in those pieces, the decoder must give the
// same messages and the same fault; after a fault nothing more comes, whatever follows.
// Each message read, written again, reads back as itself.
#include "FuzzCheck.h"
#include "history/HistorySample.h"
#include "history/TrendFeed.h"

#include <QList>
#include <algorithm>
#include <vector>

namespace {

using trendfeed::Decoder;
using trendfeed::Kind;
using trendfeed::Message;

bool same(const Message& a, const Message& b) {
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Kind::Hello:
        return a.hello == b.hello;
    case Kind::View:
        return a.view == b.view;
    case Kind::Samples:
        return a.samples == b.samples;
    case Kind::Raise:
        return true;
    }
    return false;
}

bool same(const std::vector<Message>& a, const std::vector<Message>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

void drain(Decoder& decoder, std::vector<Message>& into) {
    while (auto message = decoder.next())
        into.push_back(std::move(*message));
    if (!decoder.error().isEmpty())
        fuzz::require(!decoder.next(), "a message after the decoder's fault");
}

QByteArray written(const Message& m) {
    switch (m.kind) {
    case Kind::Hello:
        return trendfeed::hello(m.hello);
    case Kind::View:
        return trendfeed::view(m.view);
    case Kind::Samples:
        return trendfeed::samples(m.samples);
    case Kind::Raise:
        return trendfeed::raise();
    }
    fuzz::fail(QStringLiteral("a message of no kind"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    // Up to eight piece sizes of 0-255 bytes, used in turn; 0 is an empty piece.
    QList<quint8> cuts(in.byte() % 9);
    for (quint8& cut : cuts)
        cut = in.byte();
    const QByteArray stream = in.rest();

    Decoder whole;
    whole.feed(stream);
    std::vector<Message> wholeMessages;
    drain(whole, wholeMessages);

    // Empty pieces alone would never reach the end.
    if (std::all_of(cuts.begin(), cuts.end(), [](quint8 c) { return c == 0; }))
        cuts.clear();
    Decoder pieces;
    std::vector<Message> pieceMessages;
    qsizetype at = 0;
    for (qsizetype turn = 0; !cuts.isEmpty() && at < stream.size(); ++turn) {
        const qsizetype length = cuts[turn % cuts.size()];
        pieces.feed(stream.mid(at, length));
        at += length;
        drain(pieces, pieceMessages);
    }
    if (at < stream.size())
        pieces.feed(stream.mid(at));
    drain(pieces, pieceMessages);

    fuzz::require(same(wholeMessages, pieceMessages),
                  "the stream in pieces gives other messages than whole");
    fuzz::require(whole.error() == pieces.error(),
                  "the stream in pieces ends in another fault than whole");

    if (!whole.error().isEmpty()) {
        // A fault is for good: a sound frame after it is not read.
        const QString fault = whole.error();
        whole.feed(trendfeed::raise());
        fuzz::require(!whole.next() && whole.error() == fault,
                      "the decoder read on after its fault");
    }

    for (const Message& m : wholeMessages) {
        Decoder again;
        again.feed(written(m));
        std::vector<Message> back;
        drain(again, back);
        // No samples make no frame.
        const std::size_t frames = m.kind == Kind::Samples && m.samples.empty() ? 0 : 1;
        fuzz::require(again.error().isEmpty() && back.size() == frames &&
                          (frames == 0 || same(back.front(), m)),
                      "a message read does not read back once written again");
    }
    return 0;
}
