#pragma once

#include <QObject>
#include <QString>
#include <functional>

// The MQTT password in the desktop's secret store (the Secret Service, KWallet), never in
// the settings store or the log. Every call is a job of its own that answers later on the
// caller's thread, so the window never waits for the store or the user's unlock prompt.
class SecretStore : public QObject {
    Q_OBJECT
public:
    static constexpr auto Service = "ZAV";
    static constexpr auto MqttPasswordKey = "mqtt-password";

    enum class Outcome : quint8 {
        Done,        // read, written or removed
        NotFound,    // the store works and holds no password
        Unavailable, // no store runs here
        Failed,      // the store refused (locked, access denied)
    };
    struct Result {
        Outcome outcome = Outcome::Done;
        QString password; // what was read
        QString message;  // for the page; never the password
    };
    using Done = std::function<void(const Result& result)>;

    // What the page says where no store runs (a bare desktop, the tests).
    static QString unavailableText();

    using QObject::QObject;

    // `done` is called once, unless the store is gone first.
    virtual void readMqttPassword(Done done);
    virtual void writeMqttPassword(const QString& password, Done done);
    virtual void removeMqttPassword(Done done);
};
