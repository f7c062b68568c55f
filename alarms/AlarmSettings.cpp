/*
 * Moves the alarm settings between the store's texts and a typed struct. Reading starts from the
 * defaults and replaces a field only when its text parses within its range, so one bad value does
 * not affect the others. Writing works the other way round: a single value out of range refuses
 * the whole set. fromStored and toStored work without QSettings; read and write connect them to
 * the store.
 */
#include "alarms/AlarmSettings.h"

#include "alarms/AlarmRanges.h"
#include "alarms/AlarmTexts.h"
#include "core/SettingsNumber.h"

#include <QLocale>
#include <QSettings>

namespace {

// Blanks around a stored value are allowed in this section.
std::optional<int> wholeNumber(const QString& text, alarmranges::Range<int> range) {
    return settings::wholeNumber(text.trimmed(), range.lowest, range.highest);
}

std::optional<double> decimalNumber(const QString& text, alarmranges::Range<double> range) {
    return settings::decimalNumber(text.trimmed(), range.lowest, range.highest);
}

// Reads one key into `field`; a bad stored value keeps the default and is logged.
template <typename T, typename Parse>
void readKey(const AlarmSettings::Lookup& stored, const AlarmSettings::LogLine& log,
             const QString& key, T& field, Parse parse, const QString& defaultText) {
    const std::optional<QString> text = stored(key);
    if (!text)
        return;
    if (const auto v = parse(*text)) {
        // The cast turns the 0 or 1 of a switch into a bool; numbers pass through unchanged.
        field = static_cast<T>(*v);
        return;
    }
    // The log may be an empty function, and calling one would throw.
    if (log)
        log(alarmtexts::invalidSettingLine(key, *text, defaultText));
}

} // namespace

// Each default text is built from the field before readKey can overwrite it, so the log line names
// the value that stays in use. A stored UnreachableSeconds of "5" is below the lowest, 10: the
// field keeps 60 and the line quotes both "5" and 60.
AlarmSettings AlarmSettings::fromStored(const Lookup& stored, const LogLine& log) {
    AlarmSettings s;
    // Switches go through the number parser with the range 0 to 1, so a "2" is refused and not
    // taken as on.
    const auto flag = [](const QString& t) { return wholeNumber(t, {0, 1}); };
    readKey(
        stored, log, QStringLiteral("UnreachableSeconds"), s.unreachableSeconds,
        [](const QString& t) { return wholeNumber(t, alarmranges::UnreachableSeconds); },
        QString::number(s.unreachableSeconds));
    readKey(
        stored, log, QStringLiteral("ReminderMinutes"), s.reminderMinutes,
        [](const QString& t) { return wholeNumber(t, alarmranges::ReminderMinutes); },
        QString::number(s.reminderMinutes));
    readKey(stored, log, QStringLiteral("Plausibility"), s.plausibility, flag,
            QString::number(int(s.plausibility)));
    readKey(
        stored, log, QStringLiteral("PlausibilityMargin"), s.plausibilityMarginCelsius,
        [](const QString& t) { return decimalNumber(t, alarmranges::PlausibilityMarginCelsius); },
        QLocale::c().toString(s.plausibilityMarginCelsius));
    readKey(stored, log, QStringLiteral("Sound"), s.sound, flag, QString::number(int(s.sound)));
    // For whole numbers in general: the switch count goes through it as well as the minutes.
    const auto minutes = [&](const char* key, int& field, alarmranges::Range<int> range) {
        readKey(
            stored, log, QLatin1String(key), field,
            [range](const QString& t) { return wholeNumber(t, range); }, QString::number(field));
    };
    minutes("FlappingSwitches", s.flappingSwitches, alarmranges::FlappingSwitches);
    minutes("FlappingMinutes", s.flappingMinutes, alarmranges::FlappingMinutes);
    minutes("PausedMinutes", s.pausedMinutes, alarmranges::PausedMinutes);
    return s;
}

AlarmSettings AlarmSettings::read(const LogLine& log) {
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                          QStringLiteral("ZAV"));
    // The lookup holds store by reference, which is fine because fromStored calls it only before
    // returning.
    return fromStored(
        [&store](const QString& key) -> std::optional<QString> {
            const QString path = QStringLiteral("Alarms/") + key;
            // Asked separately so that an absent key takes its default silently, while a key
            // stored with an empty text still goes to the parser.
            if (!store.contains(path))
                return std::nullopt;
            return store.value(path).toString();
        },
        log);
}

// The two switches are left out, since both values of a bool are allowed.
bool AlarmSettings::valid() const {
    return alarmranges::UnreachableSeconds.contains(unreachableSeconds) &&
           alarmranges::ReminderMinutes.contains(reminderMinutes) &&
           alarmranges::PlausibilityMarginCelsius.contains(plausibilityMarginCelsius) &&
           alarmranges::FlappingSwitches.contains(flappingSwitches) &&
           alarmranges::FlappingMinutes.contains(flappingMinutes) &&
           alarmranges::PausedMinutes.contains(pausedMinutes);
}

// The keys must match those in fromStored letter by letter, or a written value would be ignored at
// the next read. A new setting belongs in both, and in valid if it has a range.
QList<std::pair<QString, QString>> AlarmSettings::toStored() const {
    // Strings like every other value of the store; the C locale keeps the "." whatever
    // the desktop's language.
    return {
        {QStringLiteral("UnreachableSeconds"), QString::number(unreachableSeconds)},
        {QStringLiteral("ReminderMinutes"), QString::number(reminderMinutes)},
        {QStringLiteral("Plausibility"), QString::number(int(plausibility))},
        {QStringLiteral("PlausibilityMargin"), QLocale::c().toString(plausibilityMarginCelsius)},
        {QStringLiteral("Sound"), QString::number(int(sound))},
        {QStringLiteral("FlappingSwitches"), QString::number(flappingSwitches)},
        {QStringLiteral("FlappingMinutes"), QString::number(flappingMinutes)},
        {QStringLiteral("PausedMinutes"), QString::number(pausedMinutes)},
    };
}

bool AlarmSettings::write(const AlarmSettings& settings) {
    // Checked before the store is opened, so a refused set changes no key.
    if (!settings.valid())
        return false;
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                    QStringLiteral("ZAV"));
    for (const auto& [key, text] : settings.toStored())
        store.setValue(QStringLiteral("Alarms/") + key, text);
    // setValue may only buffer; sync writes the values out, so that status can report a failed
    // write.
    store.sync();
    return store.status() == QSettings::NoError;
}
