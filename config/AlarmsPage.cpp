/*
 * Lets the user edit the alarm settings and stores them. The constructor builds the fields with
 * limits from alarmranges and fills them through load(); shown() turns the fields back into
 * settings, and apply() checks the typed texts, writes the settings and emits applied. The margin
 * is stored in degrees Celsius but edited in the display unit, so the page remembers the loaded
 * margin together with what the box made of it. Each spin box has a TypedSpinText beside it, which
 * apply() asks about text the box itself would silently drop.
 */
#include "config/AlarmsPage.h"

#include "alarms/AlarmRanges.h"
#include "config/TypedSpinText.h"
#include "core/MsgBox.h"
#include "measure/Umrechnung.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QSpinBox>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <utility>

namespace {

// A difference of one degree Celsius in degrees Fahrenheit; a kelvin is a degree Celsius.
constexpr double FahrenheitPerCelsius = 1.8;
// The boxes and the messages in apply() take their limits from these same constants, so what is
// refused and what the user is told cannot drift apart.
constexpr auto Unreachable = alarmranges::UnreachableSeconds;
constexpr auto Reminder = alarmranges::ReminderMinutes;
constexpr auto FlappingSwitches = alarmranges::FlappingSwitches;
constexpr auto FlappingMinutes = alarmranges::FlappingMinutes;
constexpr auto Paused = alarmranges::PausedMinutes;
constexpr double MarginLowCelsius = alarmranges::PlausibilityMarginCelsius.lowest;
constexpr double MarginHighCelsius = alarmranges::PlausibilityMarginCelsius.highest;

template <typename W> W* named(const char* name, QWidget* parent) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QSpinBox* spin(const char* name, alarmranges::Range<int> range, const QString& suffix,
               QWidget* parent) {
    auto* box = named<QSpinBox>(name, parent);
    box->setRange(range.lowest, range.highest);
    box->setSuffix(suffix);
    return box;
}

// The unit brings its own leading space, since nothing separates it from the upper limit. The
// label must not contain a marker such as %2, because the chained arg() calls would replace it.
QString rangeText(const QString& label, alarmranges::Range<int> range, const QString& unit) {
    return QStringLiteral("%1: %2 to %3%4")
        .arg(label)
        .arg(range.lowest)
        .arg(range.highest)
        .arg(unit);
}

} // namespace

AlarmsPage::AlarmsPage(quint8 unitCode, QWidget* parent)
    : PreferencesPage(parent), unitCode_(unitCode) {
    spinUnreachable_ = named<QSpinBox>("spinUnreachableSeconds", this);
    spinUnreachable_->setRange(Unreachable.lowest, Unreachable.highest);
    spinUnreachable_->setSuffix(QStringLiteral(" s"));

    spinReminder_ = named<QSpinBox>("spinReminderMinutes", this);
    spinReminder_->setRange(Reminder.lowest, Reminder.highest);
    spinReminder_->setSuffix(QStringLiteral(" min"));

    chkPlausibility_ = named<QCheckBox>("chkPlausibility", this);
    chkPlausibility_->setText(QStringLiteral("Check the relays against the values (PT100 only)"));

    spinMargin_ = named<QDoubleSpinBox>("spinPlausibilityMargin", this);
    spinMargin_->setDecimals(1);
    spinMargin_->setSingleStep(0.5);
    // The limits are converted like the value, so the box checks in the unit the user reads. It
    // rounds them to its one decimal.
    spinMargin_->setRange(toShown(MarginLowCelsius), toShown(MarginHighCelsius));
    // Without a suffix for the unit code the box says °C. That agrees with toShown(), which
    // converts for code 1 only and passes Celsius through otherwise.
    const QString suffix = QString::fromUtf16(unitSuffixFor(unitCode_));
    spinMargin_->setSuffix(QStringLiteral(" ") +
                           (suffix.isEmpty() ? QStringLiteral("°C") : suffix));
    connect(chkPlausibility_, &QCheckBox::toggled, spinMargin_, &QWidget::setEnabled);

    typedUnreachable_ = new TypedSpinText(spinUnreachable_);
    typedReminder_ = new TypedSpinText(spinReminder_);
    typedMargin_ = new TypedSpinText(spinMargin_);

    chkSound_ = named<QCheckBox>("chkSound", this);
    chkSound_->setText(QStringLiteral("Play a sound with each notice"));

    spinFlappingSwitches_ = spin("spinFlappingSwitches", FlappingSwitches, {}, this);
    spinFlappingMinutes_ =
        spin("spinFlappingMinutes", FlappingMinutes, QStringLiteral(" min"), this);
    spinPaused_ = spin("spinPausedMinutes", Paused, QStringLiteral(" min"), this);
    typedFlappingSwitches_ = new TypedSpinText(spinFlappingSwitches_);
    typedFlappingMinutes_ = new TypedSpinText(spinFlappingMinutes_);
    typedPaused_ = new TypedSpinText(spinPaused_);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Module not reachable after:"), spinUnreachable_);
    form->addRow(QStringLiteral("Repeat unacknowledged notices every (0: never):"), spinReminder_);
    form->addRow(chkPlausibility_);
    form->addRow(QStringLiteral("Margin past the threshold:"), spinMargin_);
    form->addRow(QStringLiteral("A relay is flapping past this many switches:"),
                 spinFlappingSwitches_);
    form->addRow(QStringLiteral("... within:"), spinFlappingMinutes_);
    form->addRow(QStringLiteral("Report monitoring paused by a dialog after:"), spinPaused_);
    form->addRow(chkSound_);

    lblProblem_ = named<QLabel>("lblAlarmsProblem", this);
    lblProblem_->setStyleSheet(QStringLiteral("color: #b00020;"));
    lblProblem_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblProblem_);
    layout->addStretch();

    // Has to come last: load() uses the boxes, their typed texts and the problem label.
    load();
}

// The margin is a difference, so it is scaled without the offset of 32: 20 °C become 36 °F, not
// 68.
double AlarmsPage::toShown(double celsius) const {
    return unitCode_ == 1 ? celsius * FahrenheitPerCelsius : celsius;
}

double AlarmsPage::toCelsius(double shownValue) const {
    const double celsius = unitCode_ == 1 ? shownValue / FahrenheitPerCelsius : shownValue;
    // Hundredths are all a margin needs; they also keep 36 °F from becoming 20.000000001.
    return std::round(celsius * 100.0) / 100.0;
}

// Replaces whatever the fields show with the stored settings, so edits not yet applied are lost.
void AlarmsPage::load(const AlarmSettings::LogLine& log) {
    const AlarmSettings s = AlarmSettings::read(log);
    spinUnreachable_->setValue(s.unreachableSeconds);
    spinReminder_->setValue(s.reminderMinutes);
    chkPlausibility_->setChecked(s.plausibility);
    // The toggled signal comes only on a change. A stored "off" meets a check box that starts
    // unchecked, sends no signal, and would leave the margin enabled without this line.
    spinMargin_->setEnabled(s.plausibility);
    spinMargin_->setValue(toShown(s.plausibilityMarginCelsius));
    chkSound_->setChecked(s.sound);
    spinFlappingSwitches_->setValue(s.flappingSwitches);
    spinFlappingMinutes_->setValue(s.flappingMinutes);
    spinPaused_->setValue(s.pausedMinutes);
    lblProblem_->hide();
    // Done after the values are set, so that text typed earlier no longer counts against the boxes
    // now showing stored values.
    for (TypedSpinText* typed : {typedUnreachable_, typedReminder_, typedMargin_,
                                 typedFlappingSwitches_, typedFlappingMinutes_, typedPaused_})
        typed->forget();
    loadedMarginCelsius_ = s.plausibilityMarginCelsius;
    // Read back from the box because shown() compares against the box: 2.3 °C are 4.14 °F, but the
    // box holds 4.1. Converting that back would give 2.28.
    loadedMarginShown_ = spinMargin_->value();
}

// Reads the values the boxes have accepted, not text still being typed; apply() therefore has them
// interpret their text first. The margin is included even while its check is off, so it survives
// switching the check off and on.
AlarmSettings AlarmsPage::shown() const {
    AlarmSettings s;
    s.unreachableSeconds = spinUnreachable_->value();
    s.reminderMinutes = spinReminder_->value();
    s.plausibility = chkPlausibility_->isChecked();
    // Opening and saving must not turn 2.3 °C into the 4.1 °F it shows.
    s.plausibilityMarginCelsius = spinMargin_->value() == loadedMarginShown_
                                      ? loadedMarginCelsius_
                                      : toCelsius(spinMargin_->value());
    s.sound = chkSound_->isChecked();
    s.flappingSwitches = spinFlappingSwitches_->value();
    s.flappingMinutes = spinFlappingMinutes_->value();
    s.pausedMinutes = spinPaused_->value();
    return s;
}

// Returns true only once the settings are stored. The first refused box ends it before anything is
// written, so there is no partial save.
bool AlarmsPage::apply() {
    // Text typed but out of range (a box takes "5" while it waits for more digits) is
    // refused: the box keeps its last value otherwise, and the user would not know.
    struct Box {
        QAbstractSpinBox* box;
        TypedSpinText* typed;
        QString range;
    };
    // The order is that of the form, so the topmost wrong entry is reported first. A new spin box
    // needs an entry here and in the list in load().
    const std::array<Box, 6> boxes{{
        {spinUnreachable_, typedUnreachable_,
         QStringLiteral("Module not reachable after: %1 to %2 s")
             .arg(Unreachable.lowest)
             .arg(Unreachable.highest)},
        {spinReminder_, typedReminder_,
         QStringLiteral("Repeat every: %1 to %2 min (0: no reminders)")
             .arg(Reminder.lowest)
             .arg(Reminder.highest)},
        {spinMargin_, typedMargin_,
         QStringLiteral("Margin: %1 to %2%3")
             .arg(QLocale().toString(toShown(MarginLowCelsius), 'f', 1),
                  QLocale().toString(toShown(MarginHighCelsius), 'f', 1), spinMargin_->suffix())},
        {spinFlappingSwitches_, typedFlappingSwitches_,
         rangeText(QStringLiteral("Flapping past"), FlappingSwitches, QStringLiteral(" switches"))},
        {spinFlappingMinutes_, typedFlappingMinutes_,
         rangeText(QStringLiteral("Flapping within"), FlappingMinutes, QStringLiteral(" min"))},
        {spinPaused_, typedPaused_,
         rangeText(QStringLiteral("Monitoring paused after"), Paused, QStringLiteral(" min"))},
    }};
    for (const auto& [box, typed, range] : boxes) {
        // A disabled margin box is not checked: with the relay check off, a half-typed margin must
        // not block saving the rest.
        if (box->isEnabled() && !typed->acceptable()) {
            // Set before the message box, which blocks until it is closed; the label then still
            // tells the range while the user corrects the entry.
            lblProblem_->setText(range);
            lblProblem_->show();
            MsgBox(range, QStringLiteral("ZAV"), MsgIcon::Critical);
            box->setFocus(Qt::OtherFocusReason);
            box->selectAll();
            return false;
        }
        // Turns text still being edited into the box's value, which shown() reads next.
        box->interpretText();
    }
    const AlarmSettings s = shown();
    // On a failed write the remembered margin stays as it was and applied is not emitted, so
    // listeners hear only of settings that were stored.
    if (!AlarmSettings::write(s))
        return false;
    lblProblem_->hide();
    // The saved pair becomes the new reference, so applying again without an edit writes exactly
    // the same margin.
    loadedMarginCelsius_ = s.plausibilityMarginCelsius;
    loadedMarginShown_ = spinMargin_->value();
    emit applied(s);
    return true;
}
