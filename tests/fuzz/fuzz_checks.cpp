// Fuzzes the two input checks: the threshold range check and the IP address check.
//   'T' (any even first byte): byte 1 is the unit code as a digit ('0' is 0, '7' is 7),
//       the rest the warning text, a line break, the alarm text (UTF-8).
//   'I' (any odd first byte): byte 1 is the key code (0xFF: a 16-bit code follows,
//       little-endian), the rest the text of the IP box (UTF-8).
// Both run under their error traps; the event log shows which outcome a call had.
#include "FuzzCheck.h"
#include "core/EventLog.h"
#include "core/IPGueltig.h"
#include "core/ModuleState.h"
#include "core/RuntimeError.h"
#include "core/Zahlenberechnung.h"
#include "support/EventLogTexts.h"
#include "support/MsgBoxRecorder.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// Survives from one fuzz input to the next: LLVMFuzzerInitialize fills it once, and logPath reads
// it from then on.
struct Observed {
    QString folder;
};
Observed& observed() {
    static Observed o;
    return o;
}

// The folder must have been set before; with an empty one the log would land in the current
// directory.
QString logPath() {
    return QDir(observed().folder).filePath(QStringLiteral("Log.txt"));
}

// The texts of the event log's lines, without date and time; the log starts afresh.
QStringList takeLogTexts() {
    // Read first, then removed. Lines left behind would be charged to the next call, whose checks
    // count them exactly.
    const QStringList texts = eventLogTexts(logPath());
    QFile::remove(logPath());
    return texts;
}

// A trap leaves two lines, its name and the error with the number in brackets, such as "[6]
// Overflow".
bool isTrap(const QStringList& lines, const char* trapName) {
    return lines.size() == 2 && lines[0] == QLatin1String(trapName) && lines[1].startsWith(u'[');
}

// ---- thresholds ----

struct Range {
    double lower, upper; // both exclusive
};
// The expected bounds, kept here apart from the code under test, so a change of limits there has
// to be repeated here. A unit above 2 has none, and no pair may pass under it.
std::optional<Range> rangeOf(quint8 unit) {
    switch (unit) {
    case 0:
        return Range{-1, 251};
    case 1:
        return Range{34, 483};
    case 2:
        return Range{274, 524};
    default:
        return std::nullopt;
    }
}

// Neither marker can be a stored threshold, as those lie between -1 and 524.
constexpr qint16 UntouchedWarn = -11111;
constexpr qint16 UntouchedAlarm = -22222;

// A copy of what one call left in the state; the next call on the same state overwrites the
// fields, and fuzzThresholds compares four calls.
struct RangeCall {
    quint8 result;
    qint16 warn, alarm;
};

// Makes one call from a known start and checks what must hold for a single call. What must hold
// between calls is left to fuzzThresholds.
RangeCall rangeCheck(quint8 unit, const QString& warning, const QString& alarm, const EventLog& log,
                     ModuleState& state) {
    state.UnitCode = unit;
    // Outside the codes 0 to 4, so a call that sets no result fails at once.
    state.RangeResult = 99;
    state.WarnThreshold = UntouchedWarn;
    state.AlarmThreshold = UntouchedAlarm;
    Zahlenberechnung(state, log, warning, alarm);
    const RangeCall call{state.RangeResult, state.WarnThreshold, state.AlarmThreshold};
    const QStringList lines = takeLogTexts();
    if (call.result > 4)
        fuzz::fail(QStringLiteral("RangeResult %1").arg(call.result));
    if (call.result == 0)
        fuzz::require(isTrap(lines, "Zahlenberechnungs Sub"), "RangeResult 0 without the trap");
    else
        fuzz::require(lines.isEmpty(), "the range check logged without ending in its trap");
    // This includes 0: an error raised by the second text must not leave the first one's threshold
    // already stored.
    if (call.result != 1)
        fuzz::require(call.warn == UntouchedWarn && call.alarm == UntouchedAlarm,
                      "a rejected pair changed the thresholds");
    if (call.result == 1) {
        const auto range = rangeOf(unit);
        fuzz::require(range.has_value(), "a pair passed under an unknown unit");
        // Rounding can reach a bound (250.6 is stored as 251), never pass it.
        for (const qint16 v : {call.warn, call.alarm})
            fuzz::require(v >= range->lower && v <= range->upper,
                          "a stored threshold beyond its unit's bounds");
    }
    // A 0 stays possible under any unit, because an oversized number raises its error whatever the
    // bounds are.
    if (!rangeOf(unit))
        fuzz::require(call.result == 4 || call.result == 0,
                      "an unknown unit did not reject both texts");
    return call;
}

// Plain decimals, where the outcome is plain: blanks, a sign, digits, a fraction.
std::optional<double> plainDecimal(const QString& text) {
    // Six digits on each side keep overflow out of play. Texts such as "+5", "1e2" or ".5" do not
    // match and get no expected value; \A and \z tie the pattern to the whole text, where $ would
    // also match before a final line break.
    static const QRegularExpression plain(QStringLiteral("\\A *-?[0-9]{1,6}(\\.[0-9]{1,6})? *\\z"));
    // With another decimal separator the numeric test judges a text like 2.5 differently, so no
    // expectation is given then.
    if (QLocale::system().decimalPoint() != QStringLiteral(".") || !plain.match(text).hasMatch())
        return std::nullopt;
    return text.trimmed().toDouble();
}

void fuzzThresholds(fuzz::Input& in, const EventLog& log, ModuleState& state) {
    // The subtraction wraps within a byte: '/' lies one below '0' and gives 255, so every unit
    // code can be reached.
    const quint8 unit = quint8(in.byte() - '0');
    const QByteArray rest = in.rest();
    // Only the first line break separates; later ones belong to the alarm text. Without any, the
    // whole rest is the warning and the alarm is empty.
    const qsizetype cut = rest.indexOf('\n');
    const QString w = QString::fromUtf8(rest.left(cut < 0 ? rest.size() : cut));
    const QString a = cut < 0 ? QString() : QString::fromUtf8(rest.mid(cut + 1));

    // Both orders of the pair, then each text with itself. The last two give a text's own verdict:
    // 1 if valid, 4 if not, 0 if it overflows.
    const RangeCall wa = rangeCheck(unit, w, a, log, state);
    const RangeCall aw = rangeCheck(unit, a, w, log, state);
    const RangeCall ww = rangeCheck(unit, w, w, log, state);
    const RangeCall aa = rangeCheck(unit, a, a, log, state);

    // Each text is valid or not on its own: swapping the boxes swaps the verdicts,
    // and a text's threshold does not depend on the other box.
    static constexpr quint8 swapped[] = {0, 1, 3, 2, 4};
    // Swapping the boxes turns 2 into 3 and back, while 0, 1 and 4 stay. With 100 and 300 under
    // unit 0, wa is 2 (alarm refused) and aw is 3 (warning refused).
    fuzz::require(aw.result == swapped[wa.result], "the verdict depends on the other box");
    if (wa.result == 0) {
        // One text must have caused the error alone, so it has to do so again when paired with
        // itself.
        fuzz::require(ww.result == 0 || aa.result == 0, "a trap that neither text causes");
    } else {
        // Codes 1 and 2 mean that the warning text was valid, so w with itself must give 1; after
        // 3 or 4 it must give 4.
        fuzz::require(ww.result == (wa.result == 1 || wa.result == 2 ? 1 : 4),
                      "the warning text's verdict changed with the alarm text");
        // For the alarm text the codes that mean valid are 1 and 3.
        fuzz::require(aa.result == (wa.result == 1 || wa.result == 3 ? 1 : 4),
                      "the alarm text's verdict changed with the warning text");
    }
    if (ww.result == 1)
        fuzz::require(ww.warn == ww.alarm, "one text, two thresholds");
    // A 1 for wa forces a 1 for the other three calls through the checks above, so the values
    // compared here are stored thresholds and not markers.
    if (wa.result == 1)
        fuzz::require(wa.warn == ww.warn && wa.alarm == aa.alarm && aw.warn == wa.alarm,
                      "a threshold depends on the other box");

    const auto range = rangeOf(unit);
    // The comparisons so far would also hold for a check that is wrong in a consistent way. Here
    // plain decimals are held against a value worked out independently.
    for (const auto& [text, call] : {std::pair{w, ww}, std::pair{a, aa}}) {
        const auto v = plainDecimal(text);
        if (!v)
            continue;
        // Without a range, as under unit 7, no value is valid and 4 is expected.
        const bool valid = range && *v > range->lower && *v < range->upper;
        if (call.result != (valid ? 1 : 4))
            fuzz::fail(QStringLiteral("\"%1\" under unit %2 gave %3")
                           .arg(text)
                           .arg(unit)
                           .arg(call.result));
        // nearbyint in its default mode sends ties to the even number, so 250.5 is expected as
        // 250.
        if (valid && call.warn != std::nearbyint(*v))
            fuzz::fail(QStringLiteral("\"%1\" stored as %2").arg(text).arg(call.warn));
    }
}

// ---- IP address ----

class Box : public IPTextBox {
public:
    QString text() const override { return text_; }
    void setText(const QString& text) override { text_ = text; }
    void setFocus() override { ++focused; }
    void select(int start, int length) override { selection = {start, length}; }

    QString text_;
    int focused = 0;
    // No rejection selects from -1, so a select that was never called cannot pass for one.
    std::pair<int, int> selection{-1, -1};
};

// The code IPCheck must leave in its key argument. Negative codes, which the 16-bit form can
// bring, fall through to 0.
qint16 filtered(qint16 key) {
    if ((key >= '0' && key <= '9') || key == 8 || key == '.')
        return key;
    return key == ',' ? qint16('.') : qint16(0); // Enter too ends as 0
}

// The four parts of an accepted address, or none when the text is not one.
std::optional<std::array<int, 4>> normalisedParts(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("\\A(0|[1-9][0-9]{0,2})\\.(0|[1-9][0-9]{0,2})\\.(0|[1-9][0-9]{0,2})\\.(0|[1-"
                       "9][0-9]{0,2})\\z"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    std::array<int, 4> parts{};
    // Group 0 is the whole match, so the parts are groups 1 to 4.
    for (int i = 0; i < 4; ++i)
        parts[std::size_t(i)] = m.captured(i + 1).toInt();
    return parts;
}

bool partsInRange(const std::array<int, 4>& p) {
    return p[0] >= 10 && p[0] <= 255 && p[1] <= 255 && p[2] <= 255 && p[3] >= 1 && p[3] <= 255;
}

const QString UntouchedIP = QStringLiteral("untouched");

// Makes one IPCheck call and sorts the outcome by IPValid: 1 is accepted, 0 rejected, and a 2 left
// standing after Enter means the trap. Each branch checks box, state, messages and log together,
// so a mix of two outcomes is caught.
void fuzzIP(fuzz::Input& in, const EventLog& log, ModuleState& state) {
    quint8 first = in.byte();
    // 0xFF works as a prefix: the bytes FF 0D 00 give key 13, FF FF FF give -1, and the key 255
    // itself needs FF FF 00.
    const qint16 keyIn = first == 0xFF ? in.int16() : qint16(first);
    const QString text = QString::fromUtf8(in.rest());

    Box box;
    box.text_ = text;
    state.IPValid = 2; // neither outcome writes 2
    state.AcceptedIP = UntouchedIP;
    qint16 key = keyIn;

    // Must exist before the call, so that the message box and the beep of a rejection are
    // recorded.
    MsgBoxRecorder recorder;
    IPCheck(state, log, box, key);

    const QStringList lines = takeLogTexts();
    const int boxes = int(recorder.calls.size());
    const int beeps = recorder.beeps;
    if (key != filtered(keyIn))
        fuzz::fail(QStringLiteral("key %1 left the filter as %2").arg(keyIn).arg(key));

    // Only Enter, code 13, starts the address check. With any other key, box, state, messages and
    // log must stay as they were.
    if (keyIn != 13) {
        fuzz::require(box.text_ == text && state.IPValid == 2 && state.AcceptedIP == UntouchedIP &&
                          boxes == 0 && beeps == 0 && lines.isEmpty(),
                      "a key other than Enter did more than filter");
    } else if (state.IPValid == 1) {
        const auto parts = normalisedParts(box.text_);
        fuzz::require(parts && partsInRange(*parts), "accepted an address outside the rules");
        fuzz::require(box.text_.size() <= 15, "accepted more than 15 characters");
        fuzz::require(state.AcceptedIP == box.text_, "AcceptedIP is not the box's text");
        // Looks at the text as typed, not the normalised one: dropping leading zeros must not
        // rescue an entry that was too long.
        fuzz::require(text.size() <= 15 && text.split(u'.').size() == 4,
                      "accepted a text that is too long or has no four parts");
        fuzz::require(boxes == 0 && beeps == 0 && lines.isEmpty(),
                      "an accepted address complained");
        // The normal form is a fixed point, and splits into the same octets.
        QString again = box.text_;
        // A copy of the text and a box of its own leave the first box as the reference to compare
        // with.
        Box other;
        fuzz::require(ValidateIPText(again, other) && again == box.text_,
                      "the normalised address does not pass unchanged");
        // parts holds a value here, because the require above aborts without one.
        SplitIPOctets(state, box.text_);
        for (std::size_t i = 0; i < 4; ++i)
            fuzz::require(state.IPOctets[i] == (*parts)[i], "the octets differ from the address");
    } else if (state.IPValid == 0) {
        // The count is tested first, so last() is not reached with an empty list.
        fuzz::require(boxes == 1 &&
                          recorder.texts.last() == QStringLiteral("Invalid IP-Adress input"),
                      "a rejection without its message");
        fuzz::require(beeps == 1 && box.focused == 1, "a rejection without beep or focus");
        // For an empty text the selection is {0, 0}, which still differs from the box's starting
        // {-1, -1}.
        fuzz::require(box.selection == std::pair{0, int(text.size())},
                      "a rejection does not select the whole text");
        fuzz::require(box.text_ == text && state.AcceptedIP == UntouchedIP && lines.isEmpty(),
                      "a rejection changed the box or AcceptedIP");
    } else {
        fuzz::require(state.IPValid == 2 && state.AcceptedIP == UntouchedIP && box.text_ == text,
                      "the trap changed the outcome variables");
        fuzz::require(boxes == 0 && beeps == 0, "the trap showed a message");
        fuzz::require(isTrap(lines, "IP check Sub"), "no outcome and no trap lines");
    }

    // A second judgement made from the typed text alone, whichever branch was taken above.
    if (keyIn == 13) {
        const auto plain = normalisedParts(text);
        static const QRegularExpression digits(
            QStringLiteral("\\A[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\z"));
        if (digits.match(text).hasMatch()) {
            std::array<int, 4> p{};
            const QStringList parts = text.split(u'.');
            for (int i = 0; i < 4; ++i)
                p[std::size_t(i)] = parts[i].toInt();
            fuzz::require(state.IPValid == (partsInRange(p) ? 1 : 0),
                          "a dotted address of plain numbers judged wrongly");
            // Holds for a refused address too, since a rejection leaves the box alone.
            if (plain)
                fuzz::require(box.text_ == text, "an address already normal was rewritten");
        }
        // These texts must end in a plain rejection, not in the trap. Empty parts count, so "..."
        // has four and is not covered here.
        if (text.size() > 15 || text.isEmpty() || text.split(u'.').size() != 4)
            fuzz::require(state.IPValid == 0,
                          "too long, empty or not four parts, yet not rejected");
    }

    // The octet split raises only the program's own runtime errors; an escaping other
    // exception would end the process here.
    if (const auto error = attempt([&] { SplitIPOctets(state, text); }))
        fuzz::require(error->number == 6 || error->number == 13, "an unexpected error number");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Static, because the folder is deleted along with the object; a plain local would take it
    // away before the first input.
    static const QTemporaryDir folder;
    fuzz::require(folder.isValid(), "no temporary folder");
    observed().folder = folder.path();
    return 0;
}

// State and log object are new for each input and the log file is emptied after each checked call.
// An outcome thus depends on its bytes alone, and a saved crash can be replayed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    ModuleState state;
    state.LogFilePath = logPath();
    const EventLog log(state);
    // An empty input also goes to the thresholds, since missing bytes read as 0. Its unit becomes
    // 0 - 48, wrapped to 208, and its two empty texts must give 4.
    if (in.byte() % 2 == 0)
        fuzzThresholds(in, log, state);
    else
        fuzzIP(in, log, state);
    return 0;
}
