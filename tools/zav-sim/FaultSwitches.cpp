/*
 * Turns a module's reply into what goes out on the wire, with or without a fault. Selectors are
 * kept per kind by aim, and shape tests them against the request and the reply's tag for each
 * delivery. Aimed faults come first; a random one is drawn only where none of them has replaced
 * the reply. The random choices and the noise share one generator, so the seed and the order of
 * calls decide the outcome.
 */
#include "FaultSwitches.h"

#include <array>

namespace {

// Its size sets how many selector lists there are, and the lists are indexed by the enum value, so
// a new kind must be added here too.
constexpr std::array AllKinds{FaultSwitches::Kind::Nak,   FaultSwitches::Kind::Silent,
                              FaultSwitches::Kind::Split, FaultSwitches::Kind::Garble,
                              FaultSwitches::Kind::Huge,  FaultSwitches::Kind::Noise};

// The part of a reply that selectors name: three characters for a NAK, otherwise the first four.
QByteArray replyTag(const QByteArray& reply) {
    return reply.startsWith("NAK") ? "NAK" : reply.left(4);
}

} // namespace

FaultSwitches::FaultSwitches(quint32 seed) : selectors_(int(AllKinds.size())), rng_(seed) {}

QString FaultSwitches::name(Kind kind) {
    switch (kind) {
    case Kind::Nak:
        return QStringLiteral("nak");
    case Kind::Silent:
        return QStringLiteral("silent");
    case Kind::Split:
        return QStringLiteral("split");
    case Kind::Garble:
        return QStringLiteral("garble");
    case Kind::Huge:
        return QStringLiteral("huge");
    case Kind::Noise:
        return QStringLiteral("noise");
    }
    return {};
}

// Adds to what is already aimed and works from left to right: "none,SWT2" leaves only SWT2, while
// "SWT2,none" leaves nothing. Duplicates are dropped.
bool FaultSwitches::aim(Kind kind, const QString& selectors) {
    QStringList& list = selectors_[int(kind)];
    const QStringList given = selectors.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (given.isEmpty()) {
        return false;
    }
    for (const QString& s : given) {
        const QString sel = s.trimmed();
        if (sel == QLatin1String("none")) {
            list.clear();
        } else if (!sel.isEmpty() && !list.contains(sel)) {
            list << sel;
        }
    }
    return true;
}

// The split pause and the generator's position are kept.
void FaultSwitches::clear() {
    for (auto& list : selectors_) {
        list.clear();
    }
    randomRate_ = 0.0;
    closeAfter_ = 0;
    hello_ = true;
}

bool FaultSwitches::setRandomRate(double rate) {
    // The negated test refuses a NaN as well.
    if (!(rate >= 0.0 && rate <= 1.0)) {
        return false;
    }
    randomRate_ = rate;
    return true;
}

bool FaultSwitches::matches(Kind kind, const QByteArray& request, const QByteArray& reply) const {
    const QString head = QString::fromLatin1(request.left(7));
    const QString tag = QString::fromLatin1(replyTag(reply));
    for (const QString& sel : selectors_.at(int(kind))) {
        // The greeting has an empty request, so it can be hit only by its tag or by "*".
        if (sel == QLatin1String("*") || sel == tag || (!head.isEmpty() && sel == head)) {
            return true;
        }
    }
    return false;
}

// The first match in the order silent, nak, noise, huge, garble wins. Split is different: it cuts
// whatever the others left. A random fault returns at once and isn't split further.
FaultSwitches::Delivery FaultSwitches::shape(const QByteArray& request, const QByteArray& reply) {
    Delivery d{{reply}, {}, false};
    auto on = [&](Kind k) { return matches(k, request, reply); };

    if (on(Kind::Silent)) {
        return {{}, name(Kind::Silent), false};
    }
    if (on(Kind::Nak)) {
        d = {{QByteArrayLiteral("NAK")}, name(Kind::Nak), false};
    } else if (on(Kind::Noise)) {
        d = {{noise()}, name(Kind::Noise), false};
    } else if (on(Kind::Huge)) {
        // Padded to HugeSize exactly: a reply of 12 bytes gets 1,048,564 times 'X'.
        d = {{reply + QByteArray(HugeSize - reply.size(), 'X')}, name(Kind::Huge), false};
    } else if (on(Kind::Garble)) {
        d = {{garbled(reply)}, name(Kind::Garble), false};
    } else if (randomRate_ > 0.0 && rng_.generateDouble() < randomRate_) {
        // The soak mix: every kind but the 1 MiB reply, plus a dropped connection.
        switch (rng_.bounded(6)) {
        case 0:
            return {{QByteArrayLiteral("NAK")}, QStringLiteral("random nak"), false};
        case 1:
            return {{}, QStringLiteral("random silent"), false};
        case 2:
            return {halves(reply), QStringLiteral("random split"), false};
        case 3:
            return {{garbled(reply)}, QStringLiteral("random garble"), false};
        case 4:
            return {{noise()}, QStringLiteral("random noise"), false};
        default:
            return {{}, QStringLiteral("random close"), true};
        }
    }
    if (on(Kind::Split)) {
        // There is exactly one part at this point. A NAK that is also split goes out as "N" and
        // "AK" with the fault "nak+split".
        d.parts = halves(d.parts.constFirst());
        d.fault = d.fault.isEmpty() ? name(Kind::Split) : d.fault + QStringLiteral("+split");
    }
    return d;
}

// With an odd size the second half is the longer one, 5 bytes giving 2 and 3. Fewer than two bytes
// stay in one part.
QList<QByteArray> FaultSwitches::halves(const QByteArray& text) {
    if (text.size() < 2) {
        return {text};
    }
    const qsizetype cut = text.size() / 2;
    return {text.left(cut), text.mid(cut)};
}

QByteArray FaultSwitches::garbled(const QByteArray& reply) const {
    // Letters where the program expects the first digits of the payload; a reply
    // without payload gets letters added, so nothing readable stays behind the tag.
    const qsizetype tagSize = replyTag(reply).size();
    // "SWT2123" becomes "SWT2ab3"; "NAK" is first lengthened to "NAK00" and becomes "NAKab".
    QByteArray out = reply;
    if (out.size() < tagSize + 2) {
        out.resize(tagSize + 2, '0');
    }
    out[tagSize] = 'a';
    out[tagSize + 1] = 'b';
    return out;
}

QByteArray FaultSwitches::noise() {
    // 8 to 40 bytes; the steps below need at least two.
    QByteArray bytes(8 + rng_.bounded(33), '\0');
    for (char& b : bytes) {
        b = char(rng_.bounded(256));
    }
    // Make sure the two kinds of byte a text reader trips on are in there.
    const int size = int(bytes.size());
    const int nul = rng_.bounded(size);
    bytes[nul] = '\0';
    // The offset runs from 1 to size - 1, so this byte can't land on the NUL: with size 8, nul 6
    // and a draw of 3 it goes to (6 + 1 + 3) % 8 = 2. Its high bit is set, so it isn't ASCII.
    bytes[(nul + 1 + rng_.bounded(size - 1)) % size] = char(0x80 | rng_.bounded(128));
    return bytes;
}
