// A program that publishes through the MQTT adapter and can be killed from outside:
// the last will is only seen when a process dies without its goodbye.
//   zav-mqtt-probe <host> <port> <node>
#include "publish/mqtt/MqttPublisher.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fputs("usage: zav-mqtt-probe <host> <port> <node>\n", stderr);
        return 2;
    }
    publish::MqttSettings settings = publish::MqttSettings::forModule(1);
    settings.host = args.at(1);
    settings.port = args.at(2).toInt();
    settings.node = args.at(3);
    settings.discovery = false;
    publish::MqttPublisher publisher(settings);
    publisher.setLog([](const QString& line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    });
    QObject::connect(&publisher, &publish::MqttPublisher::statusChanged, [](const auto& status) {
        if (status.connected) {
            std::puts("connected");
            std::fflush(stdout);
        }
    });
    if (!publisher.start())
        return 1;
    return QCoreApplication::exec();
}
