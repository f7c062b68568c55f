#include "service/ModuleRunner.h"

#include "alarms/AlarmTexts.h"
#include "link/Protocol.h"
#include "link/Winsock.h"
#include "publish/ListenAddress.h"
#include "publish/metrics/MetricsFeed.h"
#include "publish/modbus/ModbusAdapter.h"
#include "publish/mqtt/MqttNodeFeed.h"
#include "service/FleetMqtt.h"
#include "service/Journal.h"
#include "service/ModuleSocket.h"

namespace {
// Every module is the first of its own: the node tells them apart.
constexpr quint8 ModuleIndex = 1;
// The desktop's pause between two measuring cycles without -debug: eight ticks.
constexpr quint8 CyclePauseTicks = 8;

publish::AlarmNotice::Change changeOf(AlarmTransition::Kind kind) {
    switch (kind) {
    case AlarmTransition::Kind::Raised:
        return publish::AlarmNotice::Change::Raised;
    case AlarmTransition::Kind::Cleared:
        return publish::AlarmNotice::Change::Cleared;
    case AlarmTransition::Kind::Acknowledged:
        break;
    }
    return publish::AlarmNotice::Change::Acknowledged;
}
} // namespace

ModuleRunner::ModuleRunner(const ModuleConfig& module, const FleetShared& shared)
    : module_(module), shared_(shared), socket_(makeModuleSocket()),
      host_(shared.journal, module.node) {
    const Journal& journal = shared_.journal;
    const QString node = module_.node;
    log_.setLineSink([&journal, node](const QString& text) {
        journal.warning(node + QStringLiteral(": ") + text);
    });

    // As the desktop's load leaves it: read the settings first, then measure.
    state_.ModuleIndex = ModuleIndex;
    state_.ModuleIP = module_.address;
    state_.ModuleAlias = module_.alias;
    state_.CyclePauseLimit = CyclePauseTicks;
    state_.ConnectRequest = 1;
    state_.OperationMode = ModuleState::ModeReadSettings;
    state_.LinkEnabled = 1;
    state_.LastRelay1State = 1;
    state_.LastRelay2State = 0;

    link_ = std::make_unique<Link>(state_, form_, log_, *socket_, host_, host_);

    HistoryRecorder::Setup setup;
    setup.folder = shared_.config->historyDir;
    setup.moduleIndex = ModuleIndex;
    setup.keepDays = shared_.config->historyDays;
    setup.namePrefix = node + u'_';
    history_ = std::make_unique<HistoryRecorder>(
        setup, [&clock = shared_.clock] { return clock.nowUtc(); },
        [&journal, node](const QString& message) {
            journal.error(node + QStringLiteral(": ") + message);
        });
    link_->snapshots().addSink(*history_);

    alarms_ = std::make_unique<AlarmEngine>(shared_.config->alarms, shared_.clock,
                                            [this](const AlarmTransition& t) { onTransition(t); });
    link_->snapshots().addSink(*alarms_);

    if (shared_.mqtt && shared_.config->mqtt) {
        // Its topics on the fleet's one connection.
        mqtt_ = std::make_unique<publish::MqttNodeFeed>(
            shared_.mqtt, fleetNode(shared_.config->mqtt->settings, node));
        link_->snapshots().addSink(*mqtt_);
    }
    if (shared_.metrics) {
        metrics_ = std::make_unique<publish::MetricsFeed>(shared_.metrics, node);
        link_->snapshots().addSink(*metrics_);
    }
    if (shared_.config->modbus && module_.modbusUnit > 0) {
        QString unused;
        const auto base = publish::parseListenAddress(shared_.config->modbus->listen, &unused);
        publish::ModbusSettings settings;
        settings.unit = module_.modbusUnit;
        settings.allow = shared_.config->modbus->allow;
        if (base)
            settings.listen =
                publish::ListenAddress{base->host, quint16(base->port + module_.modbusUnit - 1)}
                    .text();
        modbus_ = publish::makeModbusAdapter(settings);
        if (modbus_->start()) {
            link_->snapshots().addSink(*modbus_);
            journal.info(QStringLiteral("%1: Modbus unit %2 on %3")
                             .arg(node)
                             .arg(settings.unit)
                             .arg(settings.listen));
        } else {
            journal.error(node + QStringLiteral(": ") + modbus_->error());
        }
    }
}

ModuleRunner::~ModuleRunner() {
    stop();
    // The sinks go before the link that feeds them.
    link_.reset();
}

void ModuleRunner::tick() {
    if (stopped_)
        return;
    link_->Tick();
    alarms_->tick();
    // Balloons are a desktop's; the transitions are logged as they happen.
    while (alarms_->balloons().next(shared_.clock.elapsedMs())) {
    }
}

void ModuleRunner::stop() {
    if (stopped_)
        return;
    stopped_ = true;
    state_.TxCommand = protocol::End;
    link_->TX_Data();
    state_.LinkEnabled = 0;
}

bool ModuleRunner::reachable() const {
    return link_->socketState() == Winsock::Connected &&
           link_->snapshots().last().link == Snapshot::Link::Ok &&
           link_->snapshots().last().time.isValid();
}

void ModuleRunner::onTransition(const AlarmTransition& transition) {
    const QString line = module_.node + QStringLiteral(": ") + transition.logLine;
    if (transition.kind == AlarmTransition::Kind::Raised)
        shared_.journal.warning(line);
    else
        shared_.journal.info(line);
    if (mqtt_) {
        publish::AlarmNotice notice;
        notice.kind = alarmtexts::conditionName(transition.condition);
        notice.text = transition.logLine;
        notice.change = changeOf(transition.kind);
        notice.time = transition.time;
        mqtt_->alarm(notice);
    }
}
