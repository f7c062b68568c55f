#include "service/ModuleRunner.h"

#include "link/Protocol.h"
#include "link/Winsock.h"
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
} // namespace

ModuleRunner::ModuleRunner(const ModuleConfig& module, const FleetShared& shared,
                           std::function<void(bool)> reachableChanged)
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
    monitor_ = std::make_unique<ModuleMonitor>(state_, link_->counts());
    linkSince_ = shared_.clock.now();
    host_.feedInto(monitor_->feed(), [this, told = std::move(reachableChanged)](bool reachable) {
        linkSince_ = shared_.clock.now();
        if (told)
            told(reachable);
    });

    HistoryRecorder::Setup setup;
    setup.folder = shared_.config->historyDir;
    setup.moduleIndex = ModuleIndex;
    setup.keepDays = shared_.config->historyDays;
    setup.namePrefix = node + u'_';
    setup.retention = shared_.retention;
    // Nothing of the service reads a ring: a day of samples per module would be memory
    // for nothing.
    setup.ringLimit = 0;
    ModuleMonitor::Hooks hooks;
    hooks.historyFailed = [&journal, node](const QString& message) {
        journal.error(node + QStringLiteral(": ") + message);
    };
    hooks.alarmLine = [&journal, node](const QString& line, AlarmTransition::Kind kind) {
        const QString entry = node + QStringLiteral(": ") + line;
        if (kind == AlarmTransition::Kind::Raised)
            journal.warning(entry);
        else
            journal.info(entry);
    };
    if (shared_.transitions)
        hooks.transition = [hook = shared_.transitions, node](const AlarmTransition& t) {
            if (*hook)
                (*hook)(node, t);
        };
    monitor_->start(shared_.clock, setup, std::move(hooks),
                    [this] { return shared_.config->alarms; });
    // The journal has every transition's line; a list of the last ones is a window's.
    monitor_->alarms().keepTransitions(0);

    if (shared_.mqtt && shared_.config->mqtt) {
        // Its topics on the fleet's one connection.
        mqtt_ = std::make_unique<publish::MqttNodeFeed>(
            shared_.mqtt, fleetNode(shared_.config->mqtt->settings, node));
        monitor_->addPublisher(
            *mqtt_, [this](const publish::AlarmNotice& notice) { mqtt_->alarm(notice); });
    }
    if (shared_.metrics) {
        metrics_ = std::make_unique<publish::MetricsFeed>(shared_.metrics, node);
        monitor_->addPublisher(*metrics_);
    }
    if (shared_.modbus && module_.modbusUnit > 0)
        addModbus();
}

// Its unit on the fleet's one listener.
void ModuleRunner::addModbus() {
    modbus_ = shared_.modbus->unit(module_.modbusUnit);
    monitor_->addPublisher(*modbus_);
    shared_.journal.info(QStringLiteral("%1: Modbus unit %2 on %3")
                             .arg(module_.node)
                             .arg(module_.modbusUnit)
                             .arg(shared_.config->modbus->listen));
}

ModuleRunner::~ModuleRunner() {
    stop();
    // The monitor stops before the publishers it feeds go; the link, which tells its
    // feed, before the monitor.
    monitor_->stop();
    link_.reset();
}

void ModuleRunner::adopt(const ModuleConfig& module, std::shared_ptr<const ServiceConfig> config) {
    module_ = module;
    shared_.config = std::move(config);
}

void ModuleRunner::tick() {
    if (stopped_)
        return;
    link_->Tick();
    monitor_->tick();
    // Balloons are a desktop's; the transitions are logged as they happen.
    while (monitor_->nextBalloon()) {
    }
}

void ModuleRunner::stop() {
    if (stopped_)
        return;
    stopped_ = true;
    // The command is set before TX_Data(), and LinkEnabled is cleared only after that call.
    state_.TxCommand = protocol::End;
    link_->TX_Data();
    state_.LinkEnabled = 0;
}
