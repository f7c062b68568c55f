/*
 * Moves the settings of the three publishers between the store, the controls and the page's owner.
 * The constructor builds the controls and then calls load(). From there chosen() is the one way
 * back from controls to a settings value, and save(), apply() and the connection test all go
 * through it. The password travels apart from that value: passwordEdited_ and storedPassword_
 * record whether the user touched the field and which password is in force. Answers from the
 * secret store and the test thread arrive later and may find the page gone, so both paths allow
 * for that.
 */
#include "config/IntegrationPage.h"

#include "config/SecretStore.h"
#include "core/MsgBox.h"
#include "publish/ListenAddress.h"
#include "publish/OnDemandPublishers.h"
#include "publish/PublishingPlugin.h"
#include "publish/modbus/ModbusSettings.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

using publish::IntegrationSettings;
using publish::Publishers;

namespace {

// The connection test checks the settings too, and these need a cycle within range;
// the test itself publishes nothing that expires.
constexpr int TestCycleSeconds = 5;

// Starts as "Off" because a publisher that isn't running may never report a status. Labels with
// another purpose clear that text after creation. Wrapping keeps a long error message from
// widening the page, and the text can be selected so that it can be copied.
QLabel* statusLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("Off"), parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The range has to be set before load() puts a value in: a QSpinBox starts with 0 to 99, so a
// stored port of 1883 would be cut to 99. For the same reason a stored value outside the range
// shows as the nearest limit, and chosen() then returns that limit.
QSpinBox* spinBox(const QString& name, int lowest, int highest, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(lowest, highest);
    return spin;
}

} // namespace

// Keeps only a reference to the secret store, so the store must outlive the page. The module index
// selects which settings load() reads and which defaults chosen() starts from.
IntegrationPage::IntegrationPage(SecretStore& secrets, quint8 moduleIndex, QWidget* parent)
    : PreferencesPage(parent), secrets_(secrets), moduleIndex_(moduleIndex) {
    setObjectName(QStringLiteral("pageIntegration"));

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("pageIntegrationContent"));
    auto* groups = new QVBoxLayout(content);
    groups->addWidget(mqttGroup());
    groups->addWidget(metricsGroup());
    groups->addWidget(modbusGroup());
    // The stretch takes up spare height, so the groups stay together at the top of a tall window.
    groups->addStretch(1);

    // The MQTT group alone is taller than a small screen.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollIntegration"));
    // Without this the content would keep its own size hint instead of following the width of the
    // scroll area.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Has to come after the three group methods: load() writes to every control they create, and
    // those pointers are null until then.
    load();
}

// The page is only the first parent. Adding the field to a form or to a file row hands it to the
// widget that owns that layout.
QLineEdit* IntegrationPage::lineEdit(const QString& name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    return edit;
}

// Puts a path field and its "..." button into one widget, since a form row takes a single field.
// The dialog opens at the path already entered. Cancelling returns an empty path, which leaves the
// field as it was; a path can still be typed by hand.
QWidget* IntegrationPage::fileRow(QLineEdit* field, const QString& buttonName,
                                  const QString& title) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* choose = new QPushButton(QStringLiteral("..."), row);
    choose->setObjectName(buttonName);
    connect(choose, &QPushButton::clicked, this, [this, field, title] {
        const QString path = QFileDialog::getOpenFileName(this, title, field->text());
        if (!path.isEmpty())
            field->setText(path);
    });
    layout->addWidget(field, 1);
    layout->addWidget(choose);
    return row;
}

// Creates the MQTT controls first and lays them out afterwards, so the order of the rows depends
// only on the addRow calls. Nothing is filled in here; load() does that.
QWidget* IntegrationPage::mqttGroup() {
    auto* group = new QGroupBox(QStringLiteral("MQTT"), this);
    group->setObjectName(QStringLiteral("grpMqtt"));
    chkMqttEnabled_ = new QCheckBox(QStringLiteral("Publish to an MQTT broker"), group);
    chkMqttEnabled_->setObjectName(QStringLiteral("chkMqttEnabled"));
    txtMqttHost_ = lineEdit(QStringLiteral("txtMqttHost"));
    spinMqttPort_ = spinBox(QStringLiteral("spinMqttPort"), 1, 65535, group);
    txtMqttBase_ = lineEdit(QStringLiteral("txtMqttBase"));
    txtMqttNode_ = lineEdit(QStringLiteral("txtMqttNode"));
    txtMqttClientId_ = lineEdit(QStringLiteral("txtMqttClientId"));
    txtMqttClientId_->setPlaceholderText(QStringLiteral("made from the node and this computer"));
    chkMqttDiscovery_ = new QCheckBox(QStringLiteral("Home Assistant discovery"), group);
    chkMqttDiscovery_->setObjectName(QStringLiteral("chkMqttDiscovery"));
    txtMqttDiscoveryPrefix_ = lineEdit(QStringLiteral("txtMqttDiscoveryPrefix"));
    txtMqttUser_ = lineEdit(QStringLiteral("txtMqttUser"));
    txtMqttPassword_ = lineEdit(QStringLiteral("txtMqttPassword"));
    txtMqttPassword_->setEchoMode(QLineEdit::Password);
    // textEdited fires only for changes made by the user, not for setText() or clear(). The
    // clearing in load() and apply() therefore doesn't count as an edit; with textChanged it
    // would, and the next apply() would remove the stored password.
    connect(txtMqttPassword_, &QLineEdit::textEdited, this, [this] { passwordEdited_ = true; });
    lblMqttPasswordStore_ = statusLabel(QStringLiteral("lblMqttPasswordStore"), group);
    // Drops the initial "Off", which would read as a state of the password store; load() sets the
    // real text.
    lblMqttPasswordStore_->clear();
    txtMqttPasswordFile_ = lineEdit(QStringLiteral("txtMqttPasswordFile"));
    chkMqttTls_ = new QCheckBox(QStringLiteral("TLS"), group);
    chkMqttTls_->setObjectName(QStringLiteral("chkMqttTls"));
    txtMqttCaFile_ = lineEdit(QStringLiteral("txtMqttCaFile"));
    txtMqttCertFile_ = lineEdit(QStringLiteral("txtMqttCertFile"));
    txtMqttKeyFile_ = lineEdit(QStringLiteral("txtMqttKeyFile"));
    cmdMqttTest_ = new QPushButton(QStringLiteral("Test connection"), group);
    cmdMqttTest_->setObjectName(QStringLiteral("cmdMqttTest"));
    connect(cmdMqttTest_, &QPushButton::clicked, this, &IntegrationPage::testConnection);
    lblMqttTestResult_ = statusLabel(QStringLiteral("lblMqttTestResult"), group);
    lblMqttTestResult_->clear();
    lblMqttStatus_ = statusLabel(QStringLiteral("lblMqttStatus"), group);

    auto* form = new QFormLayout(group);
    form->addRow(chkMqttEnabled_);
    form->addRow(QStringLiteral("Broker"), txtMqttHost_);
    form->addRow(QStringLiteral("Port"), spinMqttPort_);
    form->addRow(QStringLiteral("Base topic"), txtMqttBase_);
    form->addRow(QStringLiteral("Node"), txtMqttNode_);
    form->addRow(QStringLiteral("Client id"), txtMqttClientId_);
    form->addRow(chkMqttDiscovery_);
    form->addRow(QStringLiteral("Discovery prefix"), txtMqttDiscoveryPrefix_);
    form->addRow(QStringLiteral("User"), txtMqttUser_);
    form->addRow(QStringLiteral("Password"), txtMqttPassword_);
    form->addRow(QString(), lblMqttPasswordStore_);
    form->addRow(QStringLiteral("Password file"),
                 fileRow(txtMqttPasswordFile_, QStringLiteral("cmdMqttPasswordFile"),
                         QStringLiteral("Password file")));
    form->addRow(chkMqttTls_);
    form->addRow(QStringLiteral("CA file"), fileRow(txtMqttCaFile_, QStringLiteral("cmdMqttCaFile"),
                                                    QStringLiteral("CA certificate")));
    form->addRow(QStringLiteral("Client certificate"),
                 fileRow(txtMqttCertFile_, QStringLiteral("cmdMqttCertFile"),
                         QStringLiteral("Client certificate")));
    form->addRow(
        QStringLiteral("Client key"),
        fileRow(txtMqttKeyFile_, QStringLiteral("cmdMqttKeyFile"), QStringLiteral("Client key")));
    form->addRow(cmdMqttTest_, lblMqttTestResult_);
    form->addRow(QStringLiteral("Status"), lblMqttStatus_);
    return group;
}

QWidget* IntegrationPage::metricsGroup() {
    auto* group = new QGroupBox(QStringLiteral("Prometheus"), this);
    group->setObjectName(QStringLiteral("grpMetrics"));
    chkMetricsEnabled_ = new QCheckBox(QStringLiteral("Serve /metrics"), group);
    chkMetricsEnabled_->setObjectName(QStringLiteral("chkMetricsEnabled"));
    txtMetricsListen_ = lineEdit(QStringLiteral("txtMetricsListen"));
    lblMetricsStatus_ = statusLabel(QStringLiteral("lblMetricsStatus"), group);
    auto* form = new QFormLayout(group);
    form->addRow(chkMetricsEnabled_);
    form->addRow(QStringLiteral("Listen on"), txtMetricsListen_);
    form->addRow(QStringLiteral("Status"), lblMetricsStatus_);
    return group;
}

// The limits of the unit id and the idle time come from ModbusSettings, so the boxes can't offer a
// value outside the range named there.
QWidget* IntegrationPage::modbusGroup() {
    auto* group = new QGroupBox(QStringLiteral("Modbus TCP"), this);
    group->setObjectName(QStringLiteral("grpModbus"));
    chkModbusEnabled_ = new QCheckBox(QStringLiteral("Serve the values read-only"), group);
    chkModbusEnabled_->setObjectName(QStringLiteral("chkModbusEnabled"));
    txtModbusListen_ = lineEdit(QStringLiteral("txtModbusListen"));
    spinModbusUnit_ = spinBox(QStringLiteral("spinModbusUnit"), publish::ModbusSettings::LowestUnit,
                              publish::ModbusSettings::HighestUnit, group);
    txtModbusAllow_ = lineEdit(QStringLiteral("txtModbusAllow"));
    txtModbusAllow_->setPlaceholderText(QStringLiteral("every client"));
    spinModbusIdle_ =
        spinBox(QStringLiteral("spinModbusIdle"), publish::ModbusSettings::LowestIdleSeconds,
                publish::ModbusSettings::HighestIdleSeconds, group);
    spinModbusIdle_->setSuffix(QStringLiteral(" s"));
    lblModbusStatus_ = statusLabel(QStringLiteral("lblModbusStatus"), group);
    auto* form = new QFormLayout(group);
    form->addRow(chkModbusEnabled_);
    form->addRow(QStringLiteral("Listen on"), txtModbusListen_);
    form->addRow(QStringLiteral("Unit id"), spinModbusUnit_);
    form->addRow(QStringLiteral("Allowed clients"), txtModbusAllow_);
    form->addRow(QStringLiteral("Close idle after"), spinModbusIdle_);
    form->addRow(QStringLiteral("Status"), lblModbusStatus_);
    return group;
}

// Overwrites whatever the controls show, including edits that were not saved. The settings are in
// place on return, but the password part is finished only when the secret store answers.
void IntegrationPage::load() {
    const IntegrationSettings s = IntegrationSettings::read(moduleIndex_);
    chkMqttEnabled_->setChecked(s.mqttEnabled);
    txtMqttHost_->setText(s.mqttHost);
    spinMqttPort_->setValue(s.mqttPort);
    txtMqttBase_->setText(s.mqttBase);
    txtMqttNode_->setText(s.mqttNode);
    txtMqttClientId_->setText(s.mqttClientId);
    chkMqttDiscovery_->setChecked(s.mqttDiscovery);
    txtMqttDiscoveryPrefix_->setText(s.mqttDiscoveryPrefix);
    txtMqttUser_->setText(s.mqttUser);
    txtMqttPasswordFile_->setText(s.mqttPasswordFile);
    chkMqttTls_->setChecked(s.mqttTls);
    txtMqttCaFile_->setText(s.mqttCaFile);
    txtMqttCertFile_->setText(s.mqttCertFile);
    txtMqttKeyFile_->setText(s.mqttKeyFile);
    chkMetricsEnabled_->setChecked(s.metricsEnabled);
    txtMetricsListen_->setText(s.metricsListen);
    chkModbusEnabled_->setChecked(s.modbusEnabled);
    txtModbusListen_->setText(s.modbusListen);
    spinModbusUnit_->setValue(s.modbusUnit);
    // Joined with the comma that chosen() splits at, so an untouched list comes back with the same
    // entries.
    txtModbusAllow_->setText(s.modbusAllow.join(QStringLiteral(", ")));
    spinModbusIdle_->setValue(s.modbusIdleSeconds);

    // The field waits for the store's answer: typing into a store that turns out to be
    // missing would lose the password.
    txtMqttPassword_->clear();
    txtMqttPassword_->setEnabled(false);
    // Both are reset before the request, so nothing from an earlier load or an abandoned edit
    // remains if the store finds no password or fails.
    passwordEdited_ = false;
    storedPassword_.reset();
    lblMqttPasswordStore_->setText(QStringLiteral("Asking the secret store..."));
    // The store may answer after the dialog has closed.
    secrets_.readMqttPassword([page = QPointer(this)](const SecretStore::Result& r) {
        if (!page)
            return;
        // Set before secretStoreAnswered(), which looks at storedPassword_ to choose the
        // placeholder. With any other outcome it stays empty.
        if (r.outcome == SecretStore::Outcome::Done)
            page->storedPassword_ = r.password;
        page->secretStoreAnswered(r.outcome != SecretStore::Outcome::Unavailable, r.message);
    });
}

// Shared by the answers to reading, writing and removing. Only an unavailable store turns the
// field off; after a refusal or when no password is found it stays on, so one can be typed. The
// "unchanged" placeholder shows that a password is held without revealing it or its length.
void IntegrationPage::secretStoreAnswered(bool usable, const QString& message) {
    txtMqttPassword_->setEnabled(usable);
    txtMqttPassword_->setPlaceholderText(usable && storedPassword_ ? QStringLiteral("unchanged")
                                                                   : QString());
    lblMqttPasswordStore_->setText(message);
}

// Starts from the defaults so that a setting without a control here still has a value. Text is
// trimmed, because a space pasted along with a host or path would otherwise become part of it. The
// password is not in the result.
IntegrationSettings IntegrationPage::chosen() const {
    IntegrationSettings s = IntegrationSettings::defaults(moduleIndex_);
    s.mqttEnabled = chkMqttEnabled_->isChecked();
    s.mqttHost = txtMqttHost_->text().trimmed();
    s.mqttPort = spinMqttPort_->value();
    s.mqttBase = txtMqttBase_->text().trimmed();
    s.mqttNode = txtMqttNode_->text().trimmed();
    s.mqttClientId = txtMqttClientId_->text().trimmed();
    s.mqttDiscovery = chkMqttDiscovery_->isChecked();
    s.mqttDiscoveryPrefix = txtMqttDiscoveryPrefix_->text().trimmed();
    s.mqttUser = txtMqttUser_->text().trimmed();
    s.mqttPasswordFile = txtMqttPasswordFile_->text().trimmed();
    s.mqttTls = chkMqttTls_->isChecked();
    s.mqttCaFile = txtMqttCaFile_->text().trimmed();
    s.mqttCertFile = txtMqttCertFile_->text().trimmed();
    s.mqttKeyFile = txtMqttKeyFile_->text().trimmed();
    s.metricsEnabled = chkMetricsEnabled_->isChecked();
    s.metricsListen = txtMetricsListen_->text().trimmed();
    s.modbusEnabled = chkModbusEnabled_->isChecked();
    s.modbusListen = txtModbusListen_->text().trimmed();
    s.modbusUnit = spinModbusUnit_->value();
    s.modbusAllow.clear();
    // SkipEmptyParts drops only parts with no characters at all, so the trimmed text is tested as
    // well: "a, ,b," splits into "a", " " and "b", and ends as the two entries a and b. An empty
    // field gives an empty list.
    for (const QString& client : txtModbusAllow_->text().split(u',', Qt::SkipEmptyParts))
        if (const QString c = client.trimmed(); !c.isEmpty())
            s.modbusAllow << c;
    s.modbusIdleSeconds = spinModbusIdle_->value();
    return s;
}

// Checks only publishers that are switched on, so a half-filled group can be saved while it is
// off. The chain stops at the first problem, and field doubles as the sign that one was found.
bool IntegrationPage::save() {
    const IntegrationSettings s = chosen();
    QLineEdit* field = nullptr;
    QString problem;
    QString error;
    if (s.mqttEnabled && s.mqttHost.isEmpty()) {
        field = txtMqttHost_;
        problem = QStringLiteral("MQTT: the broker host is empty");
    } else if (s.metricsEnabled && !publish::parseListenAddress(s.metricsListen, &error)) {
        field = txtMetricsListen_;
        problem = QStringLiteral("Prometheus: ") + error;
    } else if (s.modbusEnabled && !publish::parseListenAddress(s.modbusListen, &error)) {
        field = txtModbusListen_;
        problem = QStringLiteral("Modbus TCP: ") + error;
    }
    if (field) {
        MsgBox(problem, QStringLiteral("ZAV"), MsgIcon::Critical);
        // Leads the user to the field at fault with its text selected, so typing replaces it.
        // Returning false keeps the dialog open.
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return false;
    }
    apply();
    return true;
}

// Does no checking of its own; save() does that before calling it. The secret store's answer is
// not awaited, so both signals go out while the write or removal may still be running.
void IntegrationPage::apply() {
    const IntegrationSettings s = chosen();
    s.write();
    if (passwordEdited_) {
        const QString typed = txtMqttPassword_->text();
        const auto answered = [page = QPointer(this)](const SecretStore::Result& r) {
            if (page)
                page->secretStoreAnswered(r.outcome != SecretStore::Outcome::Unavailable,
                                          r.message);
        };
        // An empty field alone means nothing, as load() leaves it empty even when a password is
        // stored. Only together with passwordEdited_ does it mean that the user wants the password
        // removed.
        if (typed.isEmpty()) {
            storedPassword_.reset();
            secrets_.removeMqttPassword(answered);
            emit mqttPasswordChanged(std::nullopt);
        } else {
            // Updated at once rather than on the answer, so a connection test started right after
            // this uses the new password.
            storedPassword_ = typed;
            secrets_.writeMqttPassword(typed, answered);
            emit mqttPasswordChanged(typed);
        }
        txtMqttPassword_->clear();
        // Must be reset along with the cleared field: if it stayed true, the next apply() would
        // find an empty edited field and remove the password just written.
        passwordEdited_ = false;
    }
    // Comes last, so a directly connected receiver has already been told of a changed password
    // when the settings arrive.
    emit applied(s);
}

// Each adapter has its own label, and there is no default case: an adapter added to the enum
// changes nothing on the page until it gets a case here.
void IntegrationPage::setStatus(Publishers::Adapter adapter, const QString& text) {
    switch (adapter) {
    case Publishers::Adapter::Mqtt:
        lblMqttStatus_->setText(text);
        return;
    case Publishers::Adapter::Metrics:
        lblMetricsStatus_->setText(text);
        return;
    case Publishers::Adapter::Modbus:
        lblModbusStatus_->setText(text);
        return;
    }
}

// Tests what the controls show, saved or not. An edited password field wins over the stored
// password, even when it is empty; with neither, the test gets no password at all. The outcome
// appears beside the button and goes out as connectionTested, also when the plugin can't be
// loaded.
void IntegrationPage::testConnection() {
    const publish::MqttSettings settings = chosen().mqtt(TestCycleSeconds);
    const std::optional<QString> password =
        passwordEdited_ ? std::optional<QString>(txtMqttPassword_->text()) : storedPassword_;

    // The MQTT library comes with the plugin, loaded here on this thread.
    const auto loaded = publish::OnDemandPublishers::loadPlugin();
    publish::PublishingPlugin* plugin = loaded.plugin;
    if (!plugin) {
        const QString text = QStringLiteral("MQTT off: ") + loaded.error;
        lblMqttTestResult_->setText(text);
        emit connectionTested(false, text);
        return;
    }

    // Off until the finished handler turns it on again, so the button can't start a second test
    // while one is running.
    cmdMqttTest_->setEnabled(false);
    lblMqttTestResult_->setText(QStringLiteral("Testing..."));
    // The test waits for the broker for up to ten seconds: on a thread of its own, which
    // outlives the page if need be and then only deletes itself.
    auto result = std::make_shared<publish::ConnectionTestResult>();
    // The settings and password are captured as copies, because widgets may not be read from
    // another thread. The thread has no parent: a page closed during the test would otherwise
    // destroy a running QThread, which aborts the program.
    QThread* worker = QThread::create([plugin, settings, password, result] {
        *result = plugin->testConnection(settings, password);
    });
    worker->setObjectName(QStringLiteral("mqtt-test"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // With the page as context the handler runs on the page's thread, where widgets may be
    // touched, and the connection disappears with the page. The result is read only after the
    // worker has finished writing it; the shared pointer keeps it alive for whichever side lasts
    // longer.
    connect(worker, &QThread::finished, this, [this, result] {
        cmdMqttTest_->setEnabled(true);
        lblMqttTestResult_->setText(result->text);
        emit connectionTested(result->ok, result->text);
    });
    // Started only once both connections exist; a test that failed at once could otherwise finish
    // unnoticed and leave the button off.
    worker->start();
}
