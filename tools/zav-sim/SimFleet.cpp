/*
 * Builds the emulated modules from one command line and starts their servers. configure parses the
 * words into the first member, derives the address range from its options and then creates the
 * others from the same words. listen comes afterwards and pairs members and addresses by index, so
 * both lists must keep the same order.
 */
#include "SimFleet.h"

#include "SimAddress.h"
#include "SimSeed.h"

// targets and server are made from module and faults, which therefore have to stay declared before
// them in Member.
SimFleet::Member::Member(int index) : targets{module, faults}, server(module, faults) {
    targets.index = index;
}

bool SimFleet::configure(const QStringList& arguments, QString* error) {
    members_.clear();
    members_.push_back(std::make_unique<Member>(0));
    const simoptions::Parsed parsed = simoptions::parseCommandLine(arguments, first().targets);
    if (parsed.help) {
        help_ = true;
        return true;
    }
    if (!parsed.ok) {
        *error = parsed.error;
        return false;
    }
    // This reference stays good while members_ grows, because the vector holds pointers and the
    // Member itself doesn't move.
    const SimTargets& given = first().targets;
    const auto start = simaddress::parse(given.listen);
    if (!start) {
        *error = QStringLiteral("\"%1\" is not an address").arg(given.listen);
        return false;
    }
    const auto range = simfleet::addresses(*start, given.count, error);
    if (!range) {
        return false;
    }
    addresses_ = *range;
    members_.reserve(std::size_t(given.count));
    // Member 0 exists already and has its options, so only the rest are made here.
    for (int i = 1; i < given.count; ++i) {
        auto member = std::make_unique<Member>(i);
        // The same words as the first module's, which took them all.
        simoptions::parseCommandLine(arguments, member->targets);
        simseed::apply(member->targets); // also where no --seed was given
        members_.push_back(std::move(member));
    }
    if (given.count > 1) {
        for (int i = 0; i < given.count; ++i) {
            Member& m = *members_.at(std::size_t(i));
            m.tag = addresses_.at(i).toString();
            m.server.setLogTag(m.tag);
        }
    }
    return true;
}

bool SimFleet::listen(QString* error) {
    // Stops at the first module that can't listen; the ones before it are already listening by
    // then.
    for (std::size_t i = 0; i < members_.size(); ++i) {
        Member& m = *members_.at(i);
        if (!m.server.listen(addresses_.at(qsizetype(i)), m.targets.port, error)) {
            return false;
        }
    }
    return true;
}

namespace simfleet {

std::optional<QList<QHostAddress>> addresses(const QHostAddress& first, int count, QString* error) {
    if (count == 1) {
        return QList<QHostAddress>{first};
    }
    bool isV4 = false;
    const quint32 start = first.toIPv4Address(&isV4);
    constexpr quint32 Lowest = 0x7f000001u;  // 127.0.0.1
    constexpr quint32 Highest = 0x7ffffffeu; // 127.255.255.254
    if (!isV4 || start < Lowest || start > Highest) {
        *error = QStringLiteral("--count %1 needs a first address in 127.0.0.0/8, not %2")
                     .arg(count)
                     .arg(first.toString());
        return std::nullopt;
    }
    // Counted wide: the end of the range may lie past 255.255.255.255.
    const quint64 last = quint64(start) + quint64(count) - 1;
    if (last > Highest) {
        *error = QStringLiteral("--count %1 from %2 leaves 127.0.0.0/8 (the last address "
                                "would be %3 past 127.255.255.254)")
                     .arg(count)
                     .arg(first.toString())
                     .arg(last - Highest);
        return std::nullopt;
    }
    QList<QHostAddress> list;
    list.reserve(count);
    // last is at most Highest here, so narrowing it loses nothing and the counter can't wrap
    // round.
    for (quint32 a = start; a <= quint32(last); ++a) {
        list << QHostAddress(a);
    }
    return list;
}

// Two for each module plus the fixed share: 100 modules need 232.
int descriptorsNeeded(int count) {
    constexpr int Own = 32; // standard streams, the event loop's own, the console
    return 2 * count + Own;
}

} // namespace simfleet
