#pragma once

#include "config/PreferencesPage.h"
#include "publish/IntegrationSettings.h"
#include "publish/Publishers.h"

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class SecretStore;

// The "Integration" page of the preferences: one group per publisher (MQTT, Prometheus,
// Modbus TCP) with its switch, addresses and names, and a status line its owner feeds
// from the running publishers. The MQTT password goes to the secret store, never to the
// settings; where no store runs the field is off and a password file is the way.
class IntegrationPage : public PreferencesPage {
    Q_OBJECT
public:
    IntegrationPage(SecretStore& secrets, quint8 moduleIndex, QWidget* parent = nullptr);

    // The stored settings into the controls, and whether the secret store holds a password.
    void load();
    // The controls into the settings store, a typed password into the secret store; then
    // mqttPasswordChanged (when one was typed or cleared) and applied.
    void apply();
    // Refuses, in a message box and with nothing written, what cannot work: MQTT on
    // without a broker host, a listener on with an address that does not parse.
    bool save() override;

    // What the controls say now.
    publish::IntegrationSettings chosen() const;

    void setStatus(publish::Publishers::Adapter adapter, const QString& text);

signals:
    void mqttPasswordChanged(const std::optional<QString>& password);
    void applied(const publish::IntegrationSettings& settings);
    void connectionTested(bool ok, const QString& text);

private:
    QWidget* mqttGroup();
    QWidget* metricsGroup();
    QWidget* modbusGroup();
    QLineEdit* lineEdit(const QString& name);
    QWidget* fileRow(QLineEdit* field, const QString& buttonName, const QString& title);
    void testConnection();
    void secretStoreAnswered(bool usable, const QString& message);

    SecretStore& secrets_;
    const quint8 moduleIndex_;
    std::optional<QString> storedPassword_; // as read at load, for the connection test
    bool passwordEdited_ = false;

    QCheckBox* chkMqttEnabled_ = nullptr;
    QLineEdit* txtMqttHost_ = nullptr;
    QSpinBox* spinMqttPort_ = nullptr;
    QLineEdit* txtMqttBase_ = nullptr;
    QLineEdit* txtMqttNode_ = nullptr;
    QLineEdit* txtMqttClientId_ = nullptr;
    QCheckBox* chkMqttDiscovery_ = nullptr;
    QLineEdit* txtMqttDiscoveryPrefix_ = nullptr;
    QLineEdit* txtMqttUser_ = nullptr;
    QLineEdit* txtMqttPassword_ = nullptr;
    QLabel* lblMqttPasswordStore_ = nullptr;
    QLineEdit* txtMqttPasswordFile_ = nullptr;
    QCheckBox* chkMqttTls_ = nullptr;
    QLineEdit* txtMqttCaFile_ = nullptr;
    QLineEdit* txtMqttCertFile_ = nullptr;
    QLineEdit* txtMqttKeyFile_ = nullptr;
    QPushButton* cmdMqttTest_ = nullptr;
    QLabel* lblMqttTestResult_ = nullptr;
    QLabel* lblMqttStatus_ = nullptr;

    QCheckBox* chkMetricsEnabled_ = nullptr;
    QLineEdit* txtMetricsListen_ = nullptr;
    QLabel* lblMetricsStatus_ = nullptr;

    QCheckBox* chkModbusEnabled_ = nullptr;
    QLineEdit* txtModbusListen_ = nullptr;
    QSpinBox* spinModbusUnit_ = nullptr;
    QSpinBox* spinModbusIdle_ = nullptr;
    QLineEdit* txtModbusAllow_ = nullptr;
    QLabel* lblModbusStatus_ = nullptr;
};
