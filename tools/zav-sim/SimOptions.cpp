/*
 * Turns command line arguments and console lines into changes of the emulator's settings, and
 * prints the help for both. One table holds the name, value hint, help text, scope and action of
 * the options; parseCommandLine() and applyCommand() look a word up in it, check that a value is
 * there when one is needed, and run the action on the SimTargets they were given. Actions report
 * failure as a message and success as an empty string, which both parsers hand on. Because the
 * help is built from the same table, a new entry shows up in all three places.
 */
#include "SimOptions.h"

#include "FaultSwitches.h"
#include "SimModule.h"
#include "SimSeed.h"

#include <QRegularExpression>
#include <functional>
#include <optional>
#include <vector>

namespace simoptions {

namespace {

// There is no console-only scope: CommandLine marks settings that applyCommand() refuses, Both
// those that may also change while the emulator runs.
enum class Scope { CommandLine, Both };

// One row of the table. An empty arg does more than shape the help: it makes both parsers treat
// the option as a switch and decide for themselves which value reaches apply.
struct Option {
    QString name;
    QString arg; // empty: a switch, "on" unless the console says "off"
    QString help;
    Scope scope;
    // Returns an empty string when the value was taken, otherwise the message to show. It gets the
    // targets on each call, so the table itself holds no reference to a module.
    std::function<QString(SimTargets&, const QString&)> apply;
};

// Keeps a failed conversion apart from a real 0, which several options accept as a value.
std::optional<int> toInt(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The two-argument arg() fills both places in one pass, so a value that itself contains %1 or %2
// is shown as typed.
QString badValue(const QString& name, const QString& value) {
    return QStringLiteral("bad value for %1: \"%2\"").arg(name, value);
}

// Builds value1 to value3 from the zero-based channels 0 to 2. The action captures the channel and
// the name by value because it stays in the table long after this function has returned.
Option channelValue(int channel) {
    const QString name = QStringLiteral("value%1").arg(channel + 1);
    return {name, QStringLiteral("N|drift"),
            QStringLiteral("channel %1 fixed at N device units (-999..9999), or drifting "
                           "(the default; a PTC option shows 800/300 instead)")
                .arg(channel + 1),
            Scope::Both, [channel, name](SimTargets& t, const QString& v) {
                // The word is tested before the number, since toInt() would refuse it. Releasing
                // uncovers the drifting temperature at the point it has reached by then, not at
                // the value that was fixed.
                if (v == QLatin1String("drift")) {
                    t.module.releaseChannel(channel);
                    return QString();
                }
                const auto n = toInt(v);
                // The && binds tighter than the ?:, so a text that is no number and a number
                // fixChannel() refuses, such as 10000, end in the same message. In both cases the
                // channel keeps its earlier state.
                return n && t.module.fixChannel(channel, *n) ? QString() : badValue(name, v);
            }};
}

// Builds relay1 and relay2 from the zero-based relays 0 and 1. The setting only picks the mode; in
// auto, relayOn() works out the state anew each time it is asked.
Option relay(int relay) {
    const QString name = QStringLiteral("relay%1").arg(relay + 1);
    return {name, QStringLiteral("auto|on|off"),
            relay == 0 ? QStringLiteral("relay 1 (warning): switched by the warning threshold, "
                                        "or held on or off")
                       : QStringLiteral("relay 2 (alarm): switched by the alarm threshold, "
                                        "or held on or off"),
            Scope::Both, [relay, name](SimTargets& t, const QString& v) {
                using Mode = SimModule::RelayMode;
                if (v == QLatin1String("auto")) {
                    t.module.setRelayMode(relay, Mode::Auto);
                } else if (v == QLatin1String("on")) {
                    t.module.setRelayMode(relay, Mode::On);
                } else if (v == QLatin1String("off")) {
                    t.module.setRelayMode(relay, Mode::Off);
                } else {
                    // Reached before any mode is set, so a mistyped word leaves the relay as it
                    // was. The comparison is case-sensitive: ON is refused.
                    return badValue(name, v);
                }
                return QString();
            }};
}

// Ties one kind of fault to an option named by FaultSwitches::name(), so the name is not repeated
// here. The selector text goes to aim() as it stands, and its false becomes the error message.
Option fault(FaultSwitches::Kind kind, const QString& help) {
    const QString name = FaultSwitches::name(kind);
    return {name, QStringLiteral("SEL"), help, Scope::Both,
            [kind, name](SimTargets& t, const QString& v) {
                return t.faults.aim(kind, v) ? QString() : badValue(name, v);
            }};
}

// Three digits, one per channel, each from the allowed set.
std::optional<QString> threeDigits(const QString& v, const QString& allowed) {
    // The pattern settles the length, the loop below the digits: for an allowed set of 01, the
    // text 012 passes here and is refused there because of the 2.
    static const QRegularExpression form(QStringLiteral("^[0-9]{3}$"));
    if (!form.match(v).hasMatch()) {
        return std::nullopt;
    }
    for (const QChar c : v) {
        if (!allowed.contains(c)) {
            return std::nullopt;
        }
    }
    return v;
}

// The table is built once, on the first call, and never changes afterwards, so pointers into it
// stay valid until the program ends. The order of the push_back calls is the order of the help
// text.
const std::vector<Option>& options() {
    using Kind = FaultSwitches::Kind;
    static const std::vector<Option> table = [] {
        std::vector<Option> list;
        list.push_back({QStringLiteral("listen"), QStringLiteral("ADDRESS"),
                        QStringLiteral("address to listen on, a loopback one only "
                                       "(default 127.0.0.1)"),
                        Scope::CommandLine, [](SimTargets& t, const QString& v) {
                            // Kept as typed; no text is refused at this point, so this action
                            // cannot report an error.
                            t.listen = v;
                            return QString();
                        }});
        list.push_back({QStringLiteral("port"), QStringLiteral("N"),
                        QStringLiteral("TCP port (default 50013)"), Scope::CommandLine,
                        [](SimTargets& t, const QString& v) {
                            const auto n = toInt(v);
                            // The range has to be checked before the cast below: 65536 would wrap
                            // to 0 in a quint16. Port 0 is refused too.
                            if (!n || *n < 1 || *n > 65535) {
                                return badValue(QStringLiteral("port"), v);
                            }
                            t.port = quint16(*n);
                            return QString();
                        }});
        list.push_back({QStringLiteral("count"), QStringLiteral("N"),
                        QStringLiteral("emulate N modules (1..100000, default 1), each on its own "
                                       "address counting up from --listen (in 127.0.0.0/8), with "
                                       "its own values and seeds and the same switches"),
                        Scope::CommandLine, [](SimTargets& t, const QString& v) {
                            const auto n = toInt(v);
                            // Checked on the int, so that zero, negative and overlarge counts
                            // leave the earlier count in place.
                            if (!n || *n < 1 || *n > 100000) {
                                return badValue(QStringLiteral("count"), v);
                            }
                            t.count = *n;
                            return QString();
                        }});
        list.push_back({QStringLiteral("option"), QStringLiteral("N"),
                        QStringLiteral("sensor option 0..4: 0 channels 1-3 PT100, 1 channels "
                                       "1-2 PT100, 2 channel 1 PT100, 3 channels 1-3 PTC, "
                                       "4 channels 1-2 PTC (default 0)"),
                        Scope::Both, [](SimTargets& t, const QString& v) {
                            const auto n = toInt(v);
                            // setSensorOption() does the range check, so 5 comes back as a bad
                            // value and the old option stays. Changing the option also changes
                            // which channels relayOn() looks at.
                            return n && t.module.setSensorOption(*n)
                                       ? QString()
                                       : badValue(QStringLiteral("option"), v);
                        }});
        // The defaults quoted in the help of warn and alarm are plain text. They match what the
        // SimModule constructor computes from 30 and 40 degrees and have to be changed along with
        // it.
        list.push_back({QStringLiteral("warn"), QStringLiteral("N"),
                        QStringLiteral("warning threshold in device units, -999..9999 "
                                       "(default 154, 30 C)"),
                        Scope::Both, [](SimTargets& t, const QString& v) {
                            const auto n = toInt(v);
                            return n && t.module.setWarnThreshold(*n)
                                       ? QString()
                                       : badValue(QStringLiteral("warn"), v);
                        }});
        list.push_back({QStringLiteral("alarm"), QStringLiteral("N"),
                        QStringLiteral("alarm threshold in device units, -999..9999 "
                                       "(default 191, 40 C)"),
                        Scope::Both, [](SimTargets& t, const QString& v) {
                            // Nothing compares the alarm threshold with the warning threshold, so
                            // either may be the higher one and they can be set in any order.
                            const auto n = toInt(v);
                            return n && t.module.setAlarmThreshold(*n)
                                       ? QString()
                                       : badValue(QStringLiteral("alarm"), v);
                        }});
        // Channels count from 0 here and in SimModule; only the option names and the help count
        // from 1.
        for (int ch = 0; ch < 3; ++ch) {
            list.push_back(channelValue(ch));
        }
        list.push_back({QStringLiteral("sensors"), QStringLiteral("DDD"),
                        QStringLiteral("sensor status digit of channels 1, 2, 3: 1 OK, 2 wire "
                                       "breakage, 3 short circuit, any other digit as it is "
                                       "(default 111)"),
                        Scope::Both, [](SimTargets& t, const QString& v) {
                            // All three digits are checked before the first channel is touched, so
                            // a bad text changes none of them. Single digits matter because
                            // handleGet() turns each status into one character by adding it to
                            // '0'.
                            const auto d = threeDigits(v, QStringLiteral("0123456789"));
                            if (!d) {
                                return badValue(QStringLiteral("sensors"), v);
                            }
                            for (int ch = 0; ch < 3; ++ch) {
                                t.module.setSensorStatus(ch, d->at(ch).digitValue());
                            }
                            return QString();
                        }});
        list.push_back({QStringLiteral("ptc"), QStringLiteral("DDD"),
                        QStringLiteral("PTC state of channels 1, 2, 3 for the options 3 and 4: "
                                       "1 switched on (800), 0 off (300) (default 000)"),
                        Scope::Both, [](SimTargets& t, const QString& v) {
                            // Only 0 and 1 pass, so the comparison below can treat whatever is not
                            // 1 as off. The states are stored under any sensor option but show in
                            // readings and relays only under options 3 and 4.
                            const auto d = threeDigits(v, QStringLiteral("01"));
                            if (!d) {
                                return badValue(QStringLiteral("ptc"), v);
                            }
                            for (int ch = 0; ch < 3; ++ch) {
                                t.module.setPtc(ch, d->at(ch) == QLatin1Char('1'));
                            }
                            return QString();
                        }});
        list.push_back(relay(0));
        list.push_back(relay(1));
        list.push_back({QStringLiteral("adc"), QStringLiteral("N|drift"),
                        QStringLiteral("converter reading for GETADC400000, device units "
                                       "-999..9999, or drifting (the default)"),
                        Scope::Both, [](SimTargets& t, const QString& v) {
                            // As with the channels, the converter drifts on while a value is
                            // fixed, and releasing it shows where it has got to.
                            if (v == QLatin1String("drift")) {
                                t.module.releaseAdc();
                                return QString();
                            }
                            const auto n = toInt(v);
                            return n && t.module.fixAdc(*n) ? QString()
                                                            : badValue(QStringLiteral("adc"), v);
                        }});
        list.push_back({QStringLiteral("bye"),
                        {},
                        QStringLiteral("send BYEBYEBYE before closing the connection after END"),
                        Scope::Both,
                        [](SimTargets& t, const QString& v) {
                            // A switch, so the value was already narrowed to on or off by the
                            // parsers: the command line passes only on, the console refuses other
                            // words. That is why no error is needed here.
                            t.module.setByeOnEnd(v == QLatin1String("on"));
                            return QString();
                        }});
        list.push_back({QStringLiteral("seed"), QStringLiteral("N"),
                        QStringLiteral("seed of the drift and of the random faults (default 1); "
                                       "with --count each further module runs on a seed "
                                       "derived from it and its place"),
                        Scope::Both, [](SimTargets& t, const QString& v) {
                            bool ok = false;
                            // toUInt() admits the full range up to 4294967295, where toInt() would
                            // stop at 2147483647; a minus sign makes it fail.
                            const quint32 seed = v.toUInt(&ok);
                            if (!ok) {
                                return badValue(QStringLiteral("seed"), v);
                            }
                            // The seed must be stored first: apply() is handed only the targets
                            // and has no other way to learn the new value.
                            t.seed = seed;
                            simseed::apply(t);
                            return QString();
                        }});
        // The help of the entries after this one says "them" and "their" and means the requests
        // selected here, so this one has to stay first among the faults.
        list.push_back(fault(Kind::Nak, QStringLiteral("answer NAK to the selected requests")));
        list.push_back(fault(Kind::Silent, QStringLiteral("send no reply to them")));
        list.push_back(fault(Kind::Split, QStringLiteral("write their replies in two halves "
                                                         "with a pause between")));
        list.push_back(fault(Kind::Garble, QStringLiteral("unreadable fields: letters in place "
                                                          "of the first two payload characters "
                                                          "(SWT1ab17)")));
        list.push_back(fault(Kind::Huge, QStringLiteral("the reply padded with X to 1 MiB")));
        list.push_back(fault(Kind::Noise, QStringLiteral("8 to 40 random bytes instead, with "
                                                         "at least one NUL and one non-ASCII "
                                                         "byte (seeded)")));
        list.push_back({QStringLiteral("split-pause"), QStringLiteral("MS"),
                        QStringLiteral("pause between the two halves of a split reply "
                                       "(default 50)"),
                        Scope::Both, [](SimTargets& t, const QString& v) {
                            const auto n = toInt(v);
                            // Zero is a valid pause; the upper bound of 60000 ms is one minute.
                            if (!n || *n < 0 || *n > 60000) {
                                return badValue(QStringLiteral("split-pause"), v);
                            }
                            t.faults.setSplitPauseMs(*n);
                            return QString();
                        }});
        list.push_back({QStringLiteral("close-after"), QStringLiteral("N"),
                        QStringLiteral("close each connection after N replies (0: never, the "
                                       "default)"),
                        Scope::Both, [](SimTargets& t, const QString& v) {
                            const auto n = toInt(v);
                            // Zero passes on purpose, as the value that turns the limit off; only
                            // negative numbers and non-numbers are refused.
                            if (!n || *n < 0) {
                                return badValue(QStringLiteral("close-after"), v);
                            }
                            t.faults.setCloseAfter(*n);
                            return QString();
                        }});
        list.push_back({QStringLiteral("no-hello"),
                        {},
                        QStringLiteral("never send ZAV1 when a client connects"),
                        Scope::Both,
                        [](SimTargets& t, const QString& v) {
                            // The option is worded the other way round from the setting: on
                            // disables the greeting, and off on the console enables it again.
                            t.faults.setHelloEnabled(v != QLatin1String("on"));
                            return QString();
                        }});
        list.push_back({QStringLiteral("random-faults"), QStringLiteral("RATE"),
                        QStringLiteral("give this share (0..1) of the replies a fault picked at "
                                       "random from the seed: nak, silent, split, garble, noise "
                                       "or a closed connection (0: off, the default)"),
                        Scope::Both, [](SimTargets& t, const QString& v) {
                            bool ok = false;
                            const double rate = v.toDouble(&ok);
                            return ok && t.faults.setRandomRate(rate)
                                       ? QString()
                                       : badValue(QStringLiteral("random-faults"), v);
                        }});
        return list;
    }();
    return table;
}

// Matches the whole name, case included, with no abbreviations. The result points into the static
// table, so callers may keep it but do not own it; nullptr means there is no such option.
const Option* find(const QString& name) {
    for (const Option& o : options()) {
        if (o.name == name) {
            return &o;
        }
    }
    return nullptr;
}

// The help of one option: the name in the first 25 columns, the text wrapped to 80.
QString helpEntry(const QString& head, const QString& help) {
    constexpr int Indent = 25;
    constexpr int Width = 80;
    QString text = head.leftJustified(Indent - 1) + QLatin1Char(' ');
    // A head of 24 or more characters leaves no room for a gap before column 25, so it gets a line
    // of its own and the text starts on the next one, indented. Shorter heads are padded to 24 and
    // followed by one blank.
    if (head.size() >= Indent - 1) {
        text = head + QLatin1Char('\n') + QString(Indent, QLatin1Char(' '));
    }
    int column = Indent;
    bool first = true;
    for (const QString& word : help.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 counts the blank before the word: at column 70 a word of 9 letters ends exactly at
        // 80 and stays, one of 10 moves down.
        if (!first && column + 1 + word.size() > Width) {
            text += QLatin1Char('\n') + QString(Indent, QLatin1Char(' '));
            column = Indent;
            // Marks the start of a line, which suppresses the blank before the next word. It also
            // lets a word too long for the width stand alone instead of breaking the line again.
            first = true;
        }
        if (!first) {
            text += QLatin1Char(' ');
            ++column;
        }
        text += word;
        column += int(word.size());
        first = false;
    }
    return text + QLatin1Char('\n');
}

} // namespace

// Works from left to right and applies each option at once, so a later repeat wins, and options
// ahead of an error or of --help have already taken effect. The program name must not be in the
// list: it would be refused as an unexpected argument.
Parsed parseCommandLine(const QStringList& arguments, SimTargets& targets) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString word = arguments.at(i);
        if (word == QLatin1String("-h") || word == QLatin1String("--help")) {
            return {true, true, {}};
        }
        if (!word.startsWith(QLatin1String("--"))) {
            return {false, false, QStringLiteral("unexpected argument \"%1\"").arg(word)};
        }
        word = word.mid(2);
        // Empty means no value was given, which differs from an empty value: --port= holds an
        // empty text and fails in the option's action, not with the "needs" message.
        std::optional<QString> value;
        // Only the first equals sign splits, so a value may contain more of them. From port=50014
        // the value is taken before the word is cut down to port; the other order would lose it.
        if (const qsizetype eq = word.indexOf(QLatin1Char('=')); eq >= 0) {
            value = word.mid(eq + 1);
            word = word.left(eq);
        }
        const Option* option = find(word);
        if (!option) {
            return {false, false, QStringLiteral("unknown option --%1").arg(word)};
        }
        if (option->arg.isEmpty()) {
            // On the command line a switch can only be turned on, so even --bye=off is refused;
            // off exists for the console.
            if (value) {
                return {false, false, QStringLiteral("--%1 takes no value").arg(word)};
            }
            value = QStringLiteral("on");
        } else if (!value) {
            if (i + 1 >= arguments.size()) {
                return {false, false, QStringLiteral("--%1 needs %2").arg(word, option->arg)};
            }
            // Takes the next argument whatever it looks like, which lets --value1 -5 work. It also
            // means that --port --count reports --count as a bad port. Advancing i keeps the value
            // from being read as an option.
            value = arguments.at(++i);
        }
        if (const QString error = option->apply(targets, *value); !error.isEmpty()) {
            return {false, false, error};
        }
    }
    // A default-made Parsed is the result for a list that was taken completely, including an empty
    // one.
    return {};
}

// Takes one console line without dashes and returns an empty string on success. Words that are not
// in the table, such as restart or state, come back as unknown commands, so they have to be picked
// out before this call.
QString applyCommand(const QString& line, SimTargets& targets) {
    // Tabs and repeated blanks collapse first, so "  warn   160 " gives the two words warn and
    // 160.
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return QStringLiteral("empty command");
    }
    const Option* option = find(words.first());
    // An option meant for the command line gets the same answer as a word that does not exist, so
    // port cannot be changed from the console.
    if (!option || option->scope != Scope::Both) {
        return QStringLiteral("unknown command \"%1\"").arg(words.first());
    }
    if (option->arg.isEmpty()) {
        const QString value = words.size() > 1 ? words.at(1) : QStringLiteral("on");
        // The actions of the switches compare with on alone, so any other word has to be stopped
        // here or it would count as off.
        if (words.size() > 2 || (value != QLatin1String("on") && value != QLatin1String("off"))) {
            return QStringLiteral("%1 takes on or off").arg(option->name);
        }
        return option->apply(targets, value);
    }
    // Exactly one value is allowed, and a blank ends it: a list of selectors must be written
    // without blanks after its commas, or the line is refused.
    if (words.size() != 2) {
        return QStringLiteral("%1 needs %2").arg(option->name, option->arg);
    }
    return option->apply(targets, words.at(1));
}

// Joins fixed text with entries built from the table. Only the entries pass through helpEntry();
// the fixed blocks are wrapped by hand, and their lists of console commands and output words must
// be kept up to date by hand too.
QString helpText() {
    QString text = QStringLiteral(
        "Usage: zav-sim [--listen ADDRESS] [--port N] [options]\n"
        "\n"
        "Answers in place of the ZAV temperature module on a loopback address: sends\n"
        "ZAV1 to each client, answers the GET and SET requests, NAK to anything else,\n"
        "and closes the connection after END. Temperatures are device units\n"
        "(Celsius = value / 3.673 - 12). Relays switch on when a channel in use reaches\n"
        "the threshold (PTC options: when a PTC in use is on); REL1 carries an unread\n"
        "digit, then relay 1 (0 on, 1 off), then relay 2 (1 on, 0 off). Octets written\n"
        "with SETDIP are taken on a restart; a new loopback address is listened on from\n"
        "then on, any other is printed and ignored.\n"
        "\n"
        "Options (each also a console command on standard input, without the dashes;\n"
        "a switch there takes on or off):\n");
    // A switch shows its name alone, the others their value hint as well, for example "  --port
    // N".
    for (const Option& o : options()) {
        QString head = QStringLiteral("  --") + o.name;
        if (!o.arg.isEmpty()) {
            head += QLatin1Char(' ') + o.arg;
        }
        // The note is added before the wrapping, so it flows with the help text and counts towards
        // the line width.
        text += helpEntry(head, o.scope == Scope::CommandLine
                                    ? o.help + QStringLiteral(" [command line only]")
                                    : o.help);
    }
    // Written out by hand because parseCommandLine() handles these two words before it looks at
    // the table, where they have no entry.
    text += helpEntry(QStringLiteral("  -h, --help"), QStringLiteral("this text"));
    // The backslashes are doubled for the compiler: \\xHH prints as \xHH, whereas a single one
    // would start a hexadecimal escape.
    text += QStringLiteral(
        "\n"
        "SEL picks requests: the first 7 characters of the request (GETSWT2), the tag of\n"
        "the reply it would get (SWT2, NAK, ZAV1 for the greeting) or * for all; several\n"
        "separated by commas; none clears the fault. Only one of nak, noise, huge and\n"
        "garble acts on a reply (in that order), split may act on top; silent wins;\n"
        "random faults act only on replies no switch has changed.\n"
        "\n"
        "Console commands of their own:\n"
        "  restart                  drop all connections and take the written octets\n"
        "  state                    print the module's state\n"
        "  clear                    switch every fault off\n"
        "  help                     print this text\n"
        "  quit                     end the emulator\n"
        "SIGHUP restarts as \"restart\" does.\n"
        "\n"
        "Standard output, one line per event, flushed at once:\n"
        "  TIMESTAMP WORD TEXT      TIMESTAMP is local time yyyy-MM-ddThh:mm:ss.zzz\n"
        "  LISTEN host:port         listening (again after every restart)\n"
        "  CONNECT id host:port     a client connected\n"
        "  RX request               a request as received\n"
        "  TX reply                 a reply or part of one as written\n"
        "  FAULT what               a fault switch acted\n"
        "  CLOSE id why             a connection ended: end, peer, fault or restart\n"
        "  RESTART                  the module restarts\n"
        "  ADDRESS address [ignored: not a loopback address]\n"
        "                           the address taken on a restart\n"
        "  COMMAND line             a console command was taken\n"
        "  STATE key=value ...      answer to state\n"
        "  ERROR text               a console command or a restart failed\n"
        "With --count every line of a module carries the address it was started on\n"
        "after TIMESTAMP (TIMESTAMP ADDRESS WORD TEXT), and each console command acts\n"
        "on every module.\n"
        "Bytes outside printable ASCII appear as \\xHH and a backslash as \\\\; texts\n"
        "longer than 256 bytes are cut and end in ...[N bytes].\n"
        "\n"
        "Requests that arrive in one read are separated at CR or LF and where GET, SET\n"
        "or END follows a digit or an END; blanks around them are dropped.\n");
    return text;
}

} // namespace simoptions
