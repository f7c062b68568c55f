/*
 * Turns the module state into captions. Each call on MeasurementDisplay builds a short-lived Grid
 * over the same state, form variables and surface, and runs one pass of it. A refresh settles min
 * and max first, then the header, the unit suffix and the thresholds, and last the captions of
 * each channel, chosen by the sensor option. ChannelValue is only read here: the conversions work
 * in place, so they run on display copies that are taken afresh from the device values.
 */
#include "measure/Display.h"

#include "core/Channels.h"
#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/Surface.h"
#include "measure/Umrechnung.h"

namespace {
const QString Blank = QStringLiteral("---");
const QString BlankMinMax = QStringLiteral("--- / ---");

// Puts a blank before the suffix, so 25 and "K" give "25 K"; the threshold captions join number
// and suffix without one.
QString withSuffix(qint16 value, const QString& suffix) {
    return QString::number(value) + u' ' + suffix;
}

QString minMaxText(qint16 minimum, qint16 maximum, const QString& suffix) {
    return withSuffix(minimum, suffix) + QStringLiteral(" / ") + withSuffix(maximum, suffix);
}

// The grid's captions and the display copies behind them.
struct Grid {
    // Grid is built as an aggregate, Grid{state_, form_, surface_}, so the order of these three
    // members has to match those calls.
    ModuleState& state;
    MainFormVars& form;
    Surface& surface;

    void refresh();
    void showPT100(int i);
    void showPTC(int i);
    void showDisabled(int i);
    void showMinMax(int i);
    void clear();
    void resetMinMax();
};

// Later steps lean on earlier ones: min and max are settled before they are shown, and the suffix
// before any threshold or reading uses it. An Overflow raised by a conversion ends the pass
// midway, so the captions already set are new and the others keep what they showed before.
void Grid::refresh() {
    surface.addLogLine(QStringLiteral("Anzeigen akutalisieren"));
    surface.addLogLine(QStringLiteral("Modus= ") + QString::number(state.OperationMode));

    if (form.MinMaxInitDone == 0) {
        // The first cycle's readings may have moved min and max already: start afresh.
        form.MinMaxInitDone = 1;
        for (int i = 0; i < 3; ++i) {
            state.ChannelMin[i] = state.ChannelValue[i];
            state.ChannelMax[i] = state.ChannelValue[i];
        }
    }

    surface.setCaption(Ctl::lblIP, state.ModuleIP);
    surface.setCaption(Ctl::lblalias, state.ModuleAlias);

    // unitSuffixFor gives an empty text for codes above 2; the guard keeps the last known suffix
    // instead of wiping it.
    if (state.UnitCode <= 2)
        state.UnitSuffix = QString::fromUtf16(unitSuffixFor(state.UnitCode));

    if (!sensors::isPt100(state.SensorOption)) {
        // PTC sensors switch at a resistance, not at a temperature.
        surface.setCaption(Ctl::lblgrenzWarnung, QStringLiteral("3.0 kOhm"));
        surface.setCaption(Ctl::lblgrenzalarm, QStringLiteral("3.0 kOhm"));
    } else {
        // Copied from the device values on every refresh because DevPairToUnit converts in place;
        // converting the previous cycle's copies again would shift the thresholds each time.
        state.WarnThreshold = state.DevWarnThreshold;
        state.AlarmThreshold = state.DevAlarmThreshold;
        DevPairToUnit(state.UnitCode, state.WarnThreshold, state.AlarmThreshold);
        surface.setCaption(Ctl::lblgrenzWarnung,
                           QString::number(state.WarnThreshold) + state.UnitSuffix);
        surface.setCaption(Ctl::lblgrenzalarm,
                           QString::number(state.AlarmThreshold) + state.UnitSuffix);
    }

    // A channel shows what the option puts on it; options 5 and more change no channel
    // caption. The counter ends at 3 as the loop leaves it for the window's other
    // procedures.
    const quint8 option = state.SensorOption;
    for (form.ChannelIndex = 0; form.ChannelIndex <= 2; ++form.ChannelIndex) {
        // Skips the channel but not the count, so the form's counter still runs to 3 for these
        // options.
        if (option >= sensors::OptionCount)
            continue;
        switch (sensors::channelKind(option, form.ChannelIndex)) {
        case sensors::ChannelKind::Pt100:
            showPT100(form.ChannelIndex);
            break;
        case sensors::ChannelKind::Ptc:
            showPTC(form.ChannelIndex);
            break;
        case sensors::ChannelKind::Unused:
            showDisabled(form.ChannelIndex);
            break;
        }
    }
    // PTC on channels 1-2 blanks every min / max; PTC on all three keeps the last shown.
    if (option == 4) {
        // Has to follow the channel loop, so that it overrides a min / max caption a channel has
        // just set.
        for (int i = 0; i < 3; ++i)
            surface.setCaption(Ctl::lblMinMax, BlankMinMax, i);
    }
}

void Grid::showPT100(int i) {
    surface.setCaption(Ctl::lblSensorOptions, QStringLiteral("PT100"), i);

    // The copy is converted in place, so ChannelValue keeps the device units that min, max and the
    // next refresh start from.
    state.ChannelDisplay[i] = state.ChannelValue[i];
    DevToUnit(state.UnitCode, state.ChannelDisplay[i]);
    surface.setCaption(Ctl::lblChannelwert, withSuffix(state.ChannelDisplay[i], state.UnitSuffix),
                       i);

    showMinMax(i);

    switch (state.SensorStatus[i]) {
    case 1:
        surface.setCaption(Ctl::lblSensorstatus, QStringLiteral("OK"), i);
        break;
    case 2:
        surface.setCaption(Ctl::lblSensorstatus, QStringLiteral("wire breakage possible"), i);
        break;
    case 3:
        surface.setCaption(Ctl::lblSensorstatus, QStringLiteral("short circuit possible"), i);
        break;
    default:
        break; // an unknown digit keeps the last status shown
    }
}

// The code goes into the display copy unconverted, and the export writes it from there as it is.
// Status and min / max captions are not touched, and a code other than PtcOn or PtcOff leaves the
// last value caption standing.
void Grid::showPTC(int i) {
    surface.setCaption(Ctl::lblSensorOptions, QStringLiteral("PTC"), i);
    // A PTC channel carries a state code, not a temperature.
    state.ChannelDisplay[i] = state.ChannelValue[i];
    if (state.ChannelDisplay[i] == sensors::PtcOn)
        surface.setCaption(Ctl::lblChannelwert, QStringLiteral("ON"), i);
    else if (state.ChannelDisplay[i] == sensors::PtcOff)
        surface.setCaption(Ctl::lblChannelwert, QStringLiteral("OFF"), i);
}

void Grid::showDisabled(int i) {
    // The display copies keep their last values; the export still writes them.
    surface.setCaption(Ctl::lblSensorOptions, QStringLiteral("disable"), i);
    surface.setCaption(Ctl::lblChannelwert, Blank, i);
    surface.setCaption(Ctl::lblSensorstatus, Blank, i);
    surface.setCaption(Ctl::lblMinMax, BlankMinMax, i);
}

// ChannelMin and ChannelMax stay in device units, so after a change of unit the same extremes are
// simply converted anew. The caption is set only once both conversions have succeeded.
void Grid::showMinMax(int i) {
    state.ChannelMinDisplay[i] = state.ChannelMin[i];
    state.ChannelMaxDisplay[i] = state.ChannelMax[i];
    DevToUnit(state.UnitCode, state.ChannelMinDisplay[i]);
    DevToUnit(state.UnitCode, state.ChannelMaxDisplay[i]);
    surface.setCaption(
        Ctl::lblMinMax,
        minMaxText(state.ChannelMinDisplay[i], state.ChannelMaxDisplay[i], state.UnitSuffix), i);
}

// Only captions go blank. Readings, min, max and the display copies stay in the state, so the next
// refresh fills the grid again; IP and alias captions stay as well.
void Grid::clear() {
    for (int i = 0; i < 3; ++i) {
        surface.setCaption(Ctl::lblSensorOptions, Blank, i);
        surface.setCaption(Ctl::lblChannelwert, Blank, i);
        surface.setCaption(Ctl::lblSensorstatus, Blank, i);
        surface.setCaption(Ctl::lblMinMax, BlankMinMax, i);
    }
    surface.setCaption(Ctl::lblRelaisstatus1, Blank);
    surface.setCaption(Ctl::lblRelaisstatus2, Blank);
    surface.setCaption(Ctl::lblgrenzWarnung, Blank);
    surface.setCaption(Ctl::lblgrenzalarm, Blank);
}

// Both extremes collapse onto the current reading: with a reading of 300 device units, min and max
// become 300 whatever they were. The captions change at once, with the suffix the last refresh
// stored.
void Grid::resetMinMax() {
    // Every channel, whatever the sensor option; the next Display blanks unused ones.
    for (form.ChannelIndex = 0; form.ChannelIndex <= 2; ++form.ChannelIndex) {
        const int i = form.ChannelIndex;
        state.ChannelMin[i] = state.ChannelValue[i];
        state.ChannelMax[i] = state.ChannelValue[i];
        showMinMax(i);
    }
}

} // namespace

// Keeps references only, so all four objects have to outlive the display.
MeasurementDisplay::MeasurementDisplay(ModuleState& state, MainFormVars& form, Surface& surface,
                                       const EventLog& log)
    : state_(state), form_(form), surface_(surface), log_(log) {}

void MeasurementDisplay::Display() {
    log_.trap(QStringLiteral("Display Sub"), [&] { Grid{state_, form_, surface_}.refresh(); });
}

void MeasurementDisplay::ClearDisplay() {
    Grid{state_, form_, surface_}.clear();
}

// Runs outside the trap, so an Overflow from converting min or max reaches the caller.
void MeasurementDisplay::ResetMinMax() {
    Grid{state_, form_, surface_}.resetMinMax();
}
