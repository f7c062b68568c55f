// Fuzzes the service's configuration check with the bytes of a zavd.conf. Whatever it
// holds, the check must end; a file it accepts names at least one module, each from a
// section [module.<node>] of the file with the one address given there, every node a
// plain name and every address a dotted IPv4 address, no node, address or Modbus unit
// twice.
#include "FuzzCheck.h"
#include "service/IniFile.h"
#include "service/ServiceConfig.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

QString& configFile() {
    static QString path;
    return path;
}

QProcessEnvironment& environment() {
    static QProcessEnvironment env;
    return env;
}

void writeConfig(const QByteArray& content) {
    QFile file(configFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size())
        fuzz::fail(QStringLiteral("cannot write the configuration file"));
}

// The addresses of the section, as the file gives them.
QStringList addressesIn(const IniFile& scan, const QString& section) {
    QStringList found;
    for (const IniFile::Section& s : scan.sections)
        if (s.name == section)
            for (const IniFile::Key& key : s.keys)
                if (key.name == u"address")
                    found << key.value;
    return found;
}

void acceptedFileHolds(const ConfigLoad& load, const IniFile& scan) {
    static const QRegularExpression plainNode(QStringLiteral("\\A[A-Za-z0-9_-]{1,64}\\z"));
    static const QRegularExpression dottedQuad(
        QStringLiteral("\\A((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}"
                       "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\z"));
    const QList<ModuleConfig>& modules = load.config.modules;
    fuzz::require(!modules.isEmpty(), "a file without a module accepted");

    QStringList moduleSections;
    for (const IniFile::Section& s : scan.sections)
        if (s.name.startsWith(QStringLiteral("module.")) && !moduleSections.contains(s.name))
            moduleSections << s.name;
    fuzz::require(moduleSections.size() == modules.size(),
                  "the modules accepted are not the file's module sections");

    QSet<QString> nodes, addresses;
    QSet<int> units;
    for (qsizetype i = 0; i < modules.size(); ++i) {
        const ModuleConfig& m = modules[i];
        fuzz::require(moduleSections[i] == QStringLiteral("module.") + m.node,
                      "a module accepted out of the file's order or under another name");
        fuzz::require(plainNode.match(m.node).hasMatch(),
                      "a module name accepted that is not plain");
        fuzz::require(dottedQuad.match(m.address).hasMatch(),
                      "an address accepted that is no dotted IPv4 address");
        fuzz::require(addressesIn(scan, moduleSections[i]) == QStringList{m.address},
                      "an accepted module's address is not the one its section gives");
        fuzz::require(!nodes.contains(m.node), "a node accepted twice");
        fuzz::require(!addresses.contains(m.address), "an address accepted twice");
        nodes.insert(m.node);
        addresses.insert(m.address);
        if (m.modbusUnit != 0) {
            fuzz::require(!units.contains(m.modbusUnit), "a Modbus unit accepted twice");
            units.insert(m.modbusUnit);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const QTemporaryDir home;
    fuzz::require(home.isValid(), "no temporary folder");
    configFile() = home.filePath(QStringLiteral("zavd.conf"));
    // Defaults point into the temporary folder; no credentials are handed over.
    environment().insert(QStringLiteral("STATE_DIRECTORY"), home.path());
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    writeConfig(bytes);
    const ConfigLoad load = loadConfig(configFile(), environment());
    if (load.ok())
        acceptedFileHolds(load, IniFile::parse(bytes));
    return 0;
}
