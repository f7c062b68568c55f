/*
 * Turns the module records into Prometheus metric families, built afresh on each call. A list of
 * families with names, help texts and types but no series is made first; then each record gets a
 * ModuleSeries, which labels its values with the module's name and appends them to the family
 * concerned. The measured values depend on the link being up, while the up flag, the counters and
 * the info series are written for each module regardless. Families left without a series are
 * dropped at the end.
 */
#include "publish/metrics/MetricFamilies.h"

#include "Version.h"
#include "core/Channels.h"
#include "core/DeviceUnits.h"
#include "publish/PeerNumbers.h"

#include <string>

namespace publish {

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// Two decimals, as the other adapters and the history carry a temperature.
double celsius(qint16 device) {
    return rounded(devunits::toCelsius(device), 2);
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

std::string programVersion() {
    return std::to_string(zav::version::Major) + '.' + std::to_string(zav::version::Minor) + '.' +
           std::to_string(zav::version::Revision);
}

// The families in a fixed order, so a scrape reads the same from one call to the next.
enum Family : std::size_t {
    Temperature,
    DeviceValue,
    SensorStatus,
    SensorFault,
    PtcOn,
    RelayOn,
    Threshold,
    ModuleUp,
    LastSample,
    Cycles,
    SocketErrors,
    Stalls,
    Reconnects,
    ModuleInfo,
};

// The entries must stand in the order of Family, whose values are the indexes into this vector:
// Temperature is 0 and picks the first entry, ModuleInfo is 13 and picks the last. An entry added
// or moved in only one of the two puts series under the wrong name or past the end.
std::vector<MetricFamily> emptyFamilies() {
    const auto gauge = MetricType::Gauge;
    const auto counter = MetricType::Counter;
    return {
        {"zav_temperature_celsius", "Temperature of a PT100 channel in degrees Celsius", gauge, {}},
        {"zav_device_value",
         "Channel value in device units, or the PTC code (800 on, 300 off)",
         gauge,
         {}},
        {"zav_sensor_status",
         "Sensor status digit: 1 OK, 2 wire breakage, 3 short circuit",
         gauge,
         {}},
        {"zav_sensor_fault",
         "1 while the sensor reports wire breakage or short circuit",
         gauge,
         {}},
        {"zav_ptc_on", "1 while the PTC sensor has switched on", gauge, {}},
        {"zav_relay_on", "1 while the relay is on", gauge, {}},
        {"zav_threshold_celsius",
         "Relay threshold stored in the module, degrees Celsius",
         gauge,
         {}},
        {"zav_module_up", "1 while the module answers its measuring cycles", gauge, {}},
        {"zav_last_sample_timestamp_seconds",
         "Time of the last completed measuring cycle",
         gauge,
         {}},
        {"zav_cycles_total", "Completed measuring cycles since the program started", counter, {}},
        {"zav_socket_errors_total",
         "Socket errors of the link since the program started",
         counter,
         {}},
        {"zav_stalls_total",
         "Times the module stopped answering since the program started",
         counter,
         {}},
        {"zav_reconnects_total", "Rebuilt connections since the program started", counter, {}},
        {"zav_module_info", "The module's address, alias and sensor option", gauge, {}},
    };
}

// Adds the series of one module to the families.
class ModuleSeries {
public:
    ModuleSeries(std::vector<MetricFamily>& families, const ModuleRecord& record)
        : families_(families), module_(utf8(record.module)) {}

    void gauge(Family family, double value, const ClientMetric::Label& extra = {}) {
        ClientMetric metric = labelled(extra);
        metric.gauge.value = value;
        families_[family].metric.push_back(std::move(metric));
    }

    // A sample is a double, so counts stay exact up to 2^53.
    void counter(Family family, quint64 value) {
        ClientMetric metric = labelled({});
        metric.counter.value = double(value);
        families_[family].metric.push_back(std::move(metric));
    }

    // The option only once a cycle has told it: before that it would be a default.
    void info(const Snapshot& s, bool everReached) {
        ClientMetric metric = labelled({"ip", utf8(s.moduleIP)});
        metric.label.push_back({"alias", utf8(s.alias)});
        if (everReached)
            metric.label.push_back({"sensor_option", std::to_string(s.sensorOption)});
        metric.label.push_back({"version", programVersion()});
        // The value is a constant 1; what the series tells is in its labels.
        metric.gauge.value = 1;
        families_[ModuleInfo].metric.push_back(std::move(metric));
    }

private:
    ClientMetric labelled(const ClientMetric::Label& extra) const {
        ClientMetric metric;
        metric.label.push_back({"module", module_});
        // An empty name stands for no extra label, which is what the default argument of gauge()
        // and the {} in counter() pass.
        if (!extra.name.empty())
            metric.label.push_back(extra);
        return metric;
    }

    // Refers to the caller's vector, which has to outlive this object and keep all its families
    // while series are added.
    std::vector<MetricFamily>& families_;
    std::string module_;
};

void addChannels(ModuleSeries& series, const Snapshot& s) {
    for (int i = 0; i < 3; ++i) {
        const sensors::ChannelKind kind = sensors::channelKind(s.sensorOption, i);
        if (kind == sensors::ChannelKind::Unused)
            continue;
        // Channels count from 1 in the label and from 0 in the arrays, so i = 2 is written as
        // channel 3.
        const ClientMetric::Label channel{"channel", std::to_string(i + 1)};
        const auto at = std::size_t(i);
        const qint16 value = s.deviceValue[at];
        if (kind == sensors::ChannelKind::Pt100)
            series.gauge(Temperature, celsius(value), channel);
        // A PTC code other than on or off says nothing about the sensor's state.
        else if (value == sensors::PtcOn || value == sensors::PtcOff)
            series.gauge(PtcOn, value == sensors::PtcOn ? 1 : 0, channel);
        // Written for each channel in use, so a PTC code that gives no zav_ptc_on series still
        // shows here as it came.
        series.gauge(DeviceValue, value, channel);
        series.gauge(SensorStatus, s.sensorStatus[at], channel);
        series.gauge(SensorFault, sensors::isSensorFault(s.sensorStatus[at]) ? 1 : 0, channel);
    }
}

void addValues(ModuleSeries& series, const Snapshot& s) {
    addChannels(series, s);
    series.gauge(RelayOn, s.warningRelay ? 1 : 0, {"relay", "warning"});
    series.gauge(RelayOn, s.alarmRelay ? 1 : 0, {"relay", "alarm"});
    // Under the PTC options the module switches at the sensors' own resistance: its
    // stored thresholds are no temperatures then.
    if (sensors::isPt100(s.sensorOption)) {
        series.gauge(Threshold, celsius(s.devWarnThreshold), {"level", "warning"});
        series.gauge(Threshold, celsius(s.devAlarmThreshold), {"level", "alarm"});
    }
}

} // namespace

std::vector<MetricFamily> metricFamilies(const std::vector<ModuleRecord>& modules) {
    std::vector<MetricFamily> families = emptyFamilies();
    for (const ModuleRecord& record : modules) {
        ModuleSeries series(families, record);
        const Snapshot& s = record.latest;
        const bool up = s.link == Snapshot::Link::Ok;
        if (up)
            addValues(series, s);
        series.gauge(ModuleUp, up ? 1 : 0);
        // Prometheus times are in seconds: 1500 ms becomes 1.5, the division by a double keeping
        // the fraction. A module that has not completed a cycle gets no such series rather than a
        // time of zero.
        if (record.lastSample)
            series.gauge(LastSample, double(record.lastSample->toMSecsSinceEpoch()) / 1000.0);
        series.counter(Cycles, s.cycles);
        series.counter(SocketErrors, s.socketErrors);
        series.counter(Stalls, s.stalls);
        series.counter(Reconnects, s.reconnects);
        series.info(s, record.lastSample.has_value());
    }
    // Comes last, since removing a family shifts those behind it and Family would no longer index
    // them. With only PTC channels, for instance, zav_temperature_celsius goes, and with no
    // modules the result is empty.
    std::erase_if(families, [](const MetricFamily& f) { return f.metric.empty(); });
    return families;
}

} // namespace publish
