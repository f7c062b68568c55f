// zav-plugin-check: the plugins named on the command line, loaded from the program
// folder as the program loads them (core/PluginLoader), so a DLL they need that is
// missing beside zav.exe shows before a user's first click. Exit code 0 when each loads.
#include "core/PluginLoader.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QPluginLoader>
#include <cstdio>

int main(int argc, char* argv[]) {
    // The publishers' plugin has no windows: Qt Core is all it is loaded into.
    const QCoreApplication app(argc, argv);
    int failures = 0;
    const QString folder = QCoreApplication::applicationDirPath();
    for (const QString& name : QCoreApplication::arguments().mid(1)) {
        QPluginLoader loader(plugins::pluginFile(folder, name));
        const QObject* instance = loader.instance();
        const QString iid = loader.metaData().value(QLatin1String("IID")).toString();
        std::printf("%s %s %s\n", instance ? "ok  " : "FAIL", qPrintable(name),
                    qPrintable(instance ? iid : loader.errorString()));
        failures += instance ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
