#include "history/HistoryParse.h"

#include "core/FormulaText.h"
#include "history/HistoryCsv.h"
#include "history/HistoryTime.h"

#include <array>
#include <charconv>

namespace history {

namespace {
using Fields = std::array<QByteArrayView, ColumnCount>;

// The end of the field that starts at `at`: past the closing quote of a quoted field
// (quotes inside doubled), at the comma or the end after a bare one (no quote in
// it); -1 when the field is neither.
qsizetype fieldEnd(QByteArrayView record, qsizetype at) {
    if (at < record.size() && record[at] == '"') {
        for (++at; at < record.size(); ++at) {
            if (record[at] != '"')
                continue;
            if (at + 1 < record.size() && record[at + 1] == '"')
                ++at; // a doubled quote
            else
                return at + 1;
        }
        return -1;
    }
    const qsizetype comma = record.indexOf(',', at);
    const qsizetype end = comma < 0 ? record.size() : comma;
    return record.sliced(at, end - at).contains('"') ? -1 : end;
}

// Splits by RFC 4180 into exactly ColumnCount fields. A quoted field must close
// right before a comma or the end. Quoted fields are kept with their quotes, as no
// field the sample needs is ever quoted.
bool split(QByteArrayView record, Fields& fields) {
    qsizetype at = 0;
    for (int i = 0; i < ColumnCount; ++i) {
        const qsizetype start = at;
        at = fieldEnd(record, at);
        if (at < 0)
            return false;
        fields[i] = record.sliced(start, at - start);
        const bool last = i == ColumnCount - 1;
        if (last)
            return at == record.size();
        if (at >= record.size() || record[at] != ',')
            return false;
        ++at;
    }
    return false;
}

// A whole decimal integer in [low, high]: an optional minus, digits, nothing else.
std::optional<int> integer(QByteArrayView text, int low, int high) {
    if (text.isEmpty() || text.size() > 6 || text[0] == '+')
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Empty, or a plain decimal number as the store writes degrees.
bool celsiusField(QByteArrayView text) {
    qsizetype at = text.startsWith('-') ? 1 : 0;
    if (text.isEmpty())
        return true;
    const auto digits = [&] {
        const qsizetype start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at > start;
    };
    if (!digits())
        return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    return at == text.size();
}

std::optional<HistorySample> sampleFrom(const Fields& f) {
    HistorySample sample;
    const auto time = parseTimeText(f[0]);
    if (!time)
        return std::nullopt;
    sample.msecs = *time;
    const QByteArrayView link = f[15];
    if (link == "lost" || link == "paused") {
        sample.link = link == "lost" ? Snapshot::Link::Lost : Snapshot::Link::Paused;
        return sample; // values, if any, are stale
    }
    if (link != "ok")
        return std::nullopt;
    const auto option = integer(f[3], 0, 255);
    if (!option)
        return std::nullopt;
    sample.sensorOption = quint8(*option);
    for (int ch = 0; ch < 3; ++ch) {
        const auto value = integer(f[4 + ch], -32768, 32767);
        const auto status = integer(f[10 + ch], 0, 255);
        if (!value || !status || !celsiusField(f[7 + ch]))
            return std::nullopt;
        sample.deviceValue[ch] = qint16(*value);
        sample.sensorStatus[ch] = quint8(*status);
    }
    const auto warning = integer(f[13], 0, 1);
    const auto alarm = integer(f[14], 0, 1);
    if (!warning || !alarm)
        return std::nullopt;
    sample.warningRelay = *warning == 1;
    sample.alarmRelay = *alarm == 1;
    return sample;
}
} // namespace

std::optional<HistoryRecord> parseFullRecord(QByteArrayView record) {
    Fields f;
    if (!split(record, f))
        return std::nullopt;
    const auto sample = sampleFrom(f);
    if (!sample)
        return std::nullopt;
    return HistoryRecord{*sample, f[1], f[2], record};
}

std::optional<HistorySample> parseRecord(QByteArrayView record) {
    const auto full = parseFullRecord(record);
    if (!full)
        return std::nullopt;
    return full->sample;
}

std::optional<HistoryRow> parseRow(QByteArrayView record) {
    const auto full = parseFullRecord(record);
    if (!full)
        return std::nullopt;
    return HistoryRow{full->sample, fieldText(full->moduleIP), fieldText(full->alias)};
}

QString fieldText(QByteArrayView field) {
    QString text;
    if (field.size() >= 2 && field.startsWith('"') && field.endsWith('"'))
        text = QString::fromUtf8(field.sliced(1, field.size() - 2))
                   .replace(QStringLiteral("\"\""), QStringLiteral("\""));
    else
        text = QString::fromUtf8(field);
    if (text.startsWith(u'\'') && formulatext::takenForFormula(text))
        text.remove(0, 1);
    return text;
}

} // namespace history
